// Samples per second, on one core, of the fax receive chain's blocks on
// 20 ms blocks: the 9/10 receive filter, the AGC and a 33-tap equaliser at
// 7200 Hz (a fax receiver runs all three on every block).
#include "blocks/fax_dsp.h"

#include "linux24/host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

// The units are the caller's own count of the work, here input samples. The steady clock keeps a
// change of the system time out of the result.
template <typename F> double perSecond(double units, F run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return units / took.count();
}

// Decides by phase alone: the turn is cut into quadrants and the phase is moved to the middle of
// its own, with magnitude 1. A phase of 2.0 gives 2.0 / 1.5708 = 1.27, so k is 1 and the phase
// becomes 2.356.
int16_t nearest(faxdsp::FSE *, float *phase, float *magnitude)
{
    const float quarter = 1.57079637f;
    int k = static_cast<int>(*phase / quarter);
    // A phase of a full turn divides to 4, which would be a fifth quadrant; it is held in the last
    // one.
    k = k > 3 ? 3 : k;
    *phase = quarter * (k + 0.5f);
    *magnitude = 1.0f;
    return static_cast<int16_t>(k);
}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    const int seconds = 50;
    // One second of input, replayed on each pass. The 1800 Hz tone makes whole cycles in 8000
    // samples, so the replay has no jump at the seam.
    std::vector<float> x(8000), mid(7200 + 16);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 1800 * i / 8000));

    MRF filter = {};
    MRF_init(&filter, &faxdsp::MRF_CFG, 1);
    const double filtered = perSecond(seconds * 8000.0, [&] {
        for (int s = 0; s < seconds; ++s)
            for (size_t b = 0; b < x.size(); b += 160)
                faxdsp::MRFc3x_filter(&filter, x.data() + b, mid.data(), 160);
    });
    MRF_free(&filter);

    faxdsp::AGC agc;
    faxdsp::AGC_init(&agc, nullptr);
    std::vector<float> block(160);
    const double levelled = perSecond(seconds * 8000.0, [&] {
        for (int s = 0; s < seconds; ++s)
            for (size_t b = 0; b < x.size(); b += 160) {
                // The AGC gets a scratch copy, so x stays the same for the later passes and the
                // equaliser. The copying is counted in the AGC's time.
                for (int i = 0; i < 160; ++i)
                    block[i] = x[b + i];
                faxdsp::AGC_agc(&agc, block.data(), 160, 2);
            }
    });

    std::vector<float> taps(33, 0.0f);
    // Tap 16 is the middle of 33, with 16 on either side.
    taps[16] = 1.0f;
    faxdsp::FSE_CONFIG c = faxdsp::FSE_CFG;
    c.initialI = taps.data();
    c.initialQ = taps.data();
    c.taps = 33;
    c.stepSize[0] = c.stepSize[1] = 0.001f;
    c.decide = nearest;
    faxdsp::FSE fse;
    faxdsp::FSE_init(&fse, &c, 1);
    int16_t symbols[50];
    const double equalised = perSecond(seconds * 7200.0, [&] {
        // 144 samples are 20 ms at 7200 Hz, so a second is 50 blocks and only the first 7200
        // samples of x are read.
        for (int s = 0; s < seconds; ++s)
            for (int b = 0; b + 144 <= 7200; b += 144)
                faxdsp::FSE_receive(&fse, x.data() + b, symbols, 144);
    });
    faxdsp::FSE_free(&fse);
    std::printf("receive filter %.0f samples/s; AGC %.0f samples/s; equaliser (33 taps) %.0f "
                "samples/s\n",
                filtered, levelled, equalised);
    linux24::shutdown();
    return 0;
}
