// The call-waiting detector: its band filters, its block rule and its C
// entries over the context's detector, including a failing allocator; the
// tone and data signals on the two-way line.
#include "v34pump/signal/v34_waitcall.h"

#include "linux24/testing.h"
#include "v34pump/signal/v34_modulator.h"
#include "v34pump/tests/line_simulator.h"
#include "v34pump/v34_pump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace v34test;

namespace
{

const float kHalf8000[20] = {-7.94101e-05f, -0.00074327f, -0.00220908f, -0.0044572f, -0.00682794f,
                             -0.00795103f,  -0.00648127f, -0.00239942f, 0.00201259f, 0.00254376f,
                             -0.00485007f,  -0.0209981f,  -0.0412362f,  -0.0556617f, -0.0525787f,
                             -0.0240161f,   0.0292561f,   0.0959949f,   0.157474f,   0.19433f};
const float kHalf9600[20] = {-0.00242634f,  -0.00288575f, -0.00320837f, -0.00303183f, -0.00199773f,
                             -0.000195582f, 0.00147512f,  0.00134118f,  -0.00244514f, -0.0108706f,
                             -0.0230095f,   -0.0355125f,  -0.043067f,   -0.0398944f,  -0.0218784f,
                             0.0114469f,    0.0558899f,   0.103132f,    0.142794f,    0.165431f};

double gain_db(const float *h, double f, double rate)
{
    std::complex<double> sum = 0;
    for (int k = 0; k < WCD_TAPS; ++k)
        sum += static_cast<double>(h[k]) * std::polar(1.0, -2 * M_PI * f * k / rate);
    return 20 * std::log10(std::abs(sum));
}

std::vector<float> tone(double f, float rms, int n, double rate = 8000)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(rms * std::sqrt(2.0) * std::sin(2 * M_PI * f * i / rate));
    return x;
}

class Detector : public linux24::testing::KernelTest
{
};

} // namespace

TEST(WaitingCallFilters, TapsAreTheTablesAndMeetTheirResponsePoints)
{
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(kHalf8000[k], b_fir_8000[k]);
        EXPECT_EQ(kHalf8000[k], b_fir_8000[WCD_TAPS - 1 - k]);
        EXPECT_EQ(kHalf9600[k], b_fir_9600[k]);
        EXPECT_EQ(kHalf9600[k], b_fir_9600[WCD_TAPS - 1 - k]);
    }
    for (double f = 400; f <= 600; f += 50)
        EXPECT_NEAR(0, gain_db(b_fir_8000, f, 8000), 0.5) << f;
    EXPECT_NEAR(-6, gain_db(b_fir_8000, 0, 8000), 1);
    EXPECT_NEAR(-6, gain_db(b_fir_8000, 900, 8000), 1);
    EXPECT_NEAR(-12, gain_db(b_fir_8000, 1000, 8000), 1);
    for (double f = 1250; f <= 4000; f += 50)
        EXPECT_LT(gain_db(b_fir_8000, f, 8000), -35) << f;
    for (double f = 400; f <= 600; f += 50)
        EXPECT_NEAR(0, gain_db(b_fir_9600, f, 9600), 0.5) << f;
    EXPECT_NEAR(-11, gain_db(b_fir_9600, 1000, 9600), 1);
    for (double f = 1350; f <= 4800; f += 50)
        EXPECT_LT(gain_db(b_fir_9600, f, 9600), -40) << f;
}

TEST_F(Detector, BlockRuleEdgeCases)
{
    ASSERT_NE(nullptr, waitingCallDetector_Create(8000, 150, 0.85f));
    const std::vector<float> in_band = tone(500, 1, 50), out_of_band = tone(2000, 1, 50);
    // 23 passing blocks, one failing, 23 passing: no report.
    int reports = 0;
    for (int b = 0; b < 47; ++b)
        reports += waitingCallDetector_Process(b == 23 ? out_of_band.data() : in_band.data(), 50);
    EXPECT_EQ(0, reports);
    // Silence passes: 24 silent blocks report once, at the last.
    waitingCallDetector_Reset();
    const std::vector<float> silence(50, 0.0f);
    for (int b = 0; b < 23; ++b)
        EXPECT_EQ(0, waitingCallDetector_Process(silence.data(), 50));
    EXPECT_EQ(1, waitingCallDetector_Process(silence.data(), 50));
    // After a reset the first block of a tone holds the filter's fill and
    // fails, so 24 passing blocks end at sample 1250.  Leftover samples
    // carry over: in calls of 7 samples the report comes in the call that
    // holds sample 1250.
    waitingCallDetector_Reset();
    const std::vector<float> long_tone = tone(500, 1, 2800);
    int first = -1;
    for (int at = 0; at + 7 <= 1400 && first < 0; at += 7)
        if (waitingCallDetector_Process(long_tone.data() + at, 7))
            first = at + 7;
    EXPECT_EQ(1253, first);
    // A new block length waits for a new detection time: with blocks of
    // 100 the run still needs 24 blocks (after the failing first), then 12.
    waitingCallDetector_SetBlockLength(100);
    const auto blocks_to_report = [&] {
        waitingCallDetector_Reset();
        for (int b = 0; b < 40; ++b)
            if (waitingCallDetector_Process(long_tone.data() + 100 * (b % 20), 100))
                return b + 1;
        return 0;
    };
    EXPECT_EQ(25, blocks_to_report());
    waitingCallDetector_SetDetectionTime(150);
    EXPECT_EQ(13, blocks_to_report());
    // A block length of 0 is refused, and the detection time still divides.
    waitingCallDetector_SetBlockLength(0);
    waitingCallDetector_SetDetectionTime(150);
    EXPECT_EQ(13, blocks_to_report());
    waitingCallDetector_Delete();
    EXPECT_EQ(nullptr, v34_module_context()->waitCallDetector);
}

TEST_F(Detector, ThePumpsForwardersAndAFailingAllocator)
{
    V34WaitingCallDetector *d = V34_WaitingCallDetector_Create(8000, 150, 0.85f);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d, v34_module_context()->waitCallDetector);
    EXPECT_EQ(d, V34_WaitingCallDetector_Create(8000, 150, 0.85f)); // one held: kept
    // Another pointer is left alone.
    V34_WaitingCallDetector_Delete(reinterpret_cast<V34WaitingCallDetector *>(&d));
    EXPECT_EQ(d, v34_module_context()->waitCallDetector);
    V34_WaitingCallDetector_Delete(d);
    EXPECT_EQ(nullptr, v34_module_context()->waitCallDetector);
    V34_WaitingCallDetector_Delete(nullptr);
    // The detector or its filter line failing: null, and nothing held.
    for (unsigned skip = 0; skip < 2; ++skip) {
        linux24::fail_allocations(1, skip);
        EXPECT_EQ(nullptr, V34_WaitingCallDetector_Create(8000, 150, 0.85f)) << skip;
        linux24::fail_allocations(0);
        EXPECT_EQ(nullptr, v34_module_context()->waitCallDetector);
        const std::vector<float> x = tone(500, 1, 2000);
        EXPECT_EQ(0, waitingCallDetector_Process(x.data(), 2000));
        waitingCallDetector_Reset();
        waitingCallDetector_SetDetectionTime(150);
    }
}

namespace
{

// Four-point symbols at 2400 or 3429 baud, as a far modem sends in data
// mode, at `level` times the line's level.
class DataSender
{
  public:
    DataSender(float symbol_rate, float carrier, float level, int seed)
        : level_(level), random_(static_cast<unsigned>(seed))
    {
        mod_.taps = 32;
        mod_.coefficient_offset = 0;
        init_mod_sym_2_samp(&mod_, symbol_rate, -carrier, 8000);
    }
    int operator()(const float *, float *tx, int n)
    {
        while (static_cast<int>(ready_.size()) < n) {
            const int a = static_cast<int>(random_() % 4), b = static_cast<int>(random_() % 4);
            float_complex s = {static_cast<float>(2 * a - 3), static_cast<float>(2 * b - 3)};
            float samples[16];
            int count = 0;
            mod_sym_2_samp(&mod_, &s, 1, &count, samples);
            for (int i = 0; i < count; ++i)
                ready_.push_back(samples[i] * 100.0f * level_);
        }
        std::copy(ready_.begin(), ready_.begin() + n, tx);
        ready_.erase(ready_.begin(), ready_.begin() + n);
        return 160;
    }

  private:
    symbol_2_samp_t mod_{};
    float level_;
    std::mt19937 random_;
    std::vector<float> ready_;
};

} // namespace

TEST_F(Detector, ACallWaitingBurstIsReportedAfter150msAndOnEveryFurtherBlock)
{
    ASSERT_NE(nullptr, waitingCallDetector_Create(8000, 150, 0.85f));
    LineSettings2 s;
    s.direction[1].snr_db = 30;
    s.direction[1].band = Band::Telephone;
    LineSimulator line(s);
    const long start = 8000, length = 2400; // 300 ms
    line.add_call_waiting(0, start, length, 0.3f);
    Harness harness(line, 50);
    DataSender far(2400, 1800, 1, 3);
    std::vector<long> reports;
    long at = 0;
    Side near = [&](const float *rx, float *tx, int n) {
        std::fill(tx, tx + n, 0.0f);
        at += n;
        if (waitingCallDetector_Process(rx, n))
            reports.push_back(at);
        return 50;
    };
    harness.run(near, std::ref(far), start + length + 4000);
    ASSERT_FALSE(reports.empty());
    // The burst reaches the detector at start (the line has no delay): the
    // first block wholly in it ends at start + 50 (or one block later while
    // the filter fills), and 24 passing blocks take 1200 samples.
    EXPECT_GE(reports.front(), start + 1200);
    EXPECT_LE(reports.front(), start + 1300);
    // Then every further block inside the burst reports.
    for (size_t k = 1; k < reports.size(); ++k)
        EXPECT_EQ(reports[k - 1] + 50, reports[k]);
    EXPECT_GE(reports.back(), start + length - 50);
    EXPECT_LE(reports.back(), start + length + 50);
    waitingCallDetector_Delete();
}

TEST_F(Detector, DataAtAnyLevelWithNoiseIsNotReportedInSixtySeconds)
{
    ASSERT_NE(nullptr, waitingCallDetector_Create(8000, 150, 0.85f));
    struct Case {
        float symbol_rate, carrier, level, snr;
    };
    const Case cases[] = {{2400, 1800, 0.01f, 20},
                          {2400, 1800, 1, 30},
                          {2400.0f * 10 / 7, 1959, 0.1f, 20},
                          {2400.0f * 10 / 7, 1959, 30, 40}};
    for (const Case &c : cases) {
        waitingCallDetector_Reset();
        LineSettings2 s;
        s.direction[1].snr_db = c.snr;
        s.direction[1].band = Band::Telephone;
        s.reference_rms = c.level;
        LineSimulator line(s);
        Harness harness(line);
        DataSender far(c.symbol_rate, c.carrier, c.level, 5);
        int reports = 0;
        Side near = [&](const float *rx, float *tx, int n) {
            std::fill(tx, tx + n, 0.0f);
            reports += waitingCallDetector_Process(rx, n);
            return 160;
        };
        harness.run(near, std::ref(far), 60L * 8000);
        EXPECT_EQ(0, reports) << c.symbol_rate << " baud at " << c.level;
    }
    waitingCallDetector_Delete();
}
