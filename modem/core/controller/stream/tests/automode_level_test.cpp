// The automode adapter over the real detector: the samples reach it on the
// full scale of its thresholds, so a V.23 answer mark just under the
// detector's band threshold is not heard and one just over it is.
#include <cmath>
#include <complex>
#include <cstdint>

#include "controller/stream/strm_lowspeed.h"
#include "controller/stream/strm_proto.h"
#include "lowspeed/tone.h"
#include "stream_fixture.h"

namespace
{

class AutomodeLevel : public StreamFixture
{
  protected:
    void TearDown() override
    {
        in_kernel([] {
            STRM_AUTO_Delete();
            CurrentModemProtocol = 0;
        });
        StreamFixture::TearDown();
    }
};

const double kMark = 1300.0;        // the V.23 answer mark
const double kBandThreshold = 1e-5; // the detector's band power, full scale ±1

// The amplitude (full scale ±1) at which the mark's band power reaches the
// threshold: the band-pass is the tone prefilter shifted to the mark.
double thresholdAmplitude()
{
    const double w = 2 * M_PI * kMark / 8000;
    std::complex<double> h = 0;
    for (int i = 0; i < 53; ++i)
        h += 2.0 * ToneLPF[i] * std::cos((i + 1) * w) * std::polar(1.0, -w * i);
    return std::sqrt(2 * kBandThreshold) / std::abs(h);
}

// Two seconds of the mark at `amplitude` through the adapter, originating
// in the V.21 mode (V.23 permitted); answers the record it chose, -1 none.
int32_t chosenRecord(double amplitude)
{
    fake_ctl::sreg(SREG_MODULATION) = 21;
    fake_ctl::sreg(7) = 60;
    int32_t chosen = -1;
    linux24::call_in_kernel([&] {
        STRM_AUTO_Create(0);
        CurrentModemProtocol = STRM_DP_V21;
        STRM_MDM_GetCurrentModemData()->ptcRequested = 160;
        int16_t *rx = nullptr;
        GetSamplesBufsADR(&rx, nullptr);
        for (int block = 0; block < 100 && chosen < 0; ++block) {
            for (int i = 0; i < 160; ++i)
                rx[i] = static_cast<int16_t>(std::lround(
                    32767 * amplitude * std::sin(2 * M_PI * kMark * (block * 160 + i) / 8000)));
            StrmAutoFlags next{};
            STRM_AUTO_Monitor(0, &next);
            chosen = next.record;
        }
    });
    return chosen;
}

TEST_F(AutomodeLevel, AMarkJustUnderTheThresholdIsNotHeardOneJustOverIs)
{
    const double a = thresholdAmplitude();
    // 1.3 dB either side: about 146 and 126 or 169 on the 16-bit scale.
    EXPECT_EQ(-1, chosenRecord(a * 0.86));
    EXPECT_EQ(int32_t(STRM_DP_V23), chosenRecord(a * 1.16));
}

} // namespace
