// One way over a test line: our transmitter sends S, S-bar, TRN and the
// scrambled ones as the start-up does, a rate word and E, then data at a
// rate; the line has loss, three-tap echoes, spandsp's white noise, a
// sample-clock offset and a carrier offset; our receiver follows S, finds
// the S-bar reversal, trains on TRN, matches the rate words and E and
// takes the data at the rate.  Also the sequence framework on its own.
#include "lowspeed/v32_framework.h"

#include "linux24/host.h"
#include "v32_link_scripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

using namespace v32link;

const double kPi = 3.14159265358979323846;

class V32Link : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

struct LinkRate {
    const char *name;
    int code;
};
const LinkRate kLinkRates[] = {{"4800", V32_RATE_4800},   {"7200", V32_RATE_7200},
                               {"9600", V32_RATE_9600},   {"9600 trellis", V32_RATE_9600T},
                               {"12000", V32_RATE_12000}, {"14400", V32_RATE_14400}};

struct Line {
    bool answererSends = false; // else the calling modem sends
    double snrDb = 30;
    double ppm = 100;
    double offsetHz = 3;
    unsigned seed = 1;
};

// Loss, echoes, clock and carrier offsets, then noise at the SNR.
std::vector<float> line(const std::vector<float> &x, const Line &l)
{
    const size_t n = x.size();
    // Analytic signal by a windowed Hilbert filter, turned by the offset.
    const int half = 64;
    std::vector<double> hilbert(2 * half + 1, 0);
    for (int k = -half; k <= half; ++k)
        if (k % 2)
            hilbert[static_cast<size_t>(k + half)] =
                2 / (kPi * k) * (0.54 + 0.46 * std::cos(kPi * k / (half + 1)));
    std::vector<double> shifted(n, 0);
    for (size_t i = 0; i < n; ++i) {
        double h = 0;
        for (int k = -half; k <= half; ++k) {
            const long j = static_cast<long>(i) - k;
            if (j >= 0 && j < static_cast<long>(n))
                h += hilbert[static_cast<size_t>(k + half)] * x[static_cast<size_t>(j)];
        }
        const long c = static_cast<long>(i) - 0; // the real part is not delayed
        const double re = c >= 0 ? x[static_cast<size_t>(c)] : 0;
        const double w = 2 * kPi * l.offsetHz * static_cast<double>(i) / 8000;
        shifted[i] = re * std::cos(w) - h * std::sin(w);
    }
    // Sample clock off by ppm: windowed-sinc interpolation.
    std::vector<double> clocked;
    const double step = 1 + l.ppm * 1e-6;
    const int span = 24;
    for (double t = span; t < static_cast<double>(n) - span - 1; t += step) {
        const long i = static_cast<long>(t);
        const double f = t - static_cast<double>(i);
        double y = 0;
        for (long k = -span + 1; k <= span; ++k) {
            const double d = static_cast<double>(k) - f;
            const double sinc = std::fabs(d) < 1e-12 ? 1 : std::sin(kPi * d) / (kPi * d);
            const double w =
                0.42 + 0.5 * std::cos(kPi * d / span) + 0.08 * std::cos(2 * kPi * d / span);
            y += shifted[static_cast<size_t>(i + k)] * sinc * w;
        }
        clocked.push_back(y);
    }
    const double echo[3] = {0.5, 0.15, -0.08}; // 6 dB of loss, two echoes
    std::vector<double> y(clocked.size(), 0);
    double power = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        for (size_t m = 0; m < 3 && m <= i; ++m)
            y[i] += echo[m] * clocked[i - m];
        power += y[i] * y[i];
    }
    power /= static_cast<double>(y.size());
    awgn_state_t *noise = awgn_init_dbov(nullptr, static_cast<int>(l.seed), -30.0f);
    std::vector<double> w(y.size());
    double noisePower = 0;
    for (double &v : w) {
        v = awgn(noise);
        noisePower += v * v;
    }
    awgn_free(noise);
    noisePower /= static_cast<double>(w.size());
    const double scale = std::sqrt(power / noisePower / std::pow(10.0, l.snrDb / 10));
    std::vector<float> out(y.size());
    for (size_t i = 0; i < y.size(); ++i)
        out[i] = static_cast<float>(y[i] + scale * w[i]);
    return out;
}

struct LinkResult {
    bool reachedData = false;
    int rateCode = -1;
    long errors = -1; // symbols wrong at the best delay
    long bitErrors = -1;
    long compared = 0;
    int slicerOrder = 0; // AB, CD, TRN, 4-point, the rate's, in that order
    int retrain = 0;
    bool secondTrainingDone = false; // back on 4-point decisions
    float tapEnergy = 0;
};

LinkResult runLink(int code, const Line &l, int dataSymbols, int retrainAfter = 0,
                   int blockIndex = 0, bool secondTraining = false)
{
    LinkResult result;
    Transmission t = transmit(code, dataSymbols, retrainAfter, l.seed, blockIndex, secondTraining,
                              l.answererSends ? V32_ROLE_ANSWERING : V32_ROLE_CALLING);
    EXPECT_FALSE(t.samples.empty());
    std::vector<float> &samples = t.samples;
    const std::vector<uint32_t> &sentData = t.sentData;
    // A moment of line noise first.
    samples.insert(samples.begin(), 32, 0.0f);
    const std::vector<float> received = line(samples, l);

    V32_RX rx;
    EXPECT_EQ(V32_rx_init(&rx, l.answererSends ? V32_ROLE_CALLING : V32_ROLE_ANSWERING, blockIndex,
                          120000),
              1);
    const size_t block = static_cast<size_t>(V32_SAMPLE_LEN[blockIndex]);
    Receiving r{&rx};
    startReceiver(&rx, &r);
    std::vector<uint32_t> got;
    FSE_SLICER last = nullptr;
    const FSE_SLICER order[5] = {FSE_decision_AB, FSE_decision_CD, FSE_decision_trn,
                                 FSE_decision_4pt, nullptr};
    int seen = 0;
    long dataSeen = 0;
    bool second = false;
    for (size_t b = 0; b + block <= received.size(); b += block) {
        uint32_t rxData[V32_MAX_SYMBOLS + 8];
        const int n = receive(&rx, &r, received.data() + b, rxData);
        const FSE_SLICER now = rx.slicing.fse.cfg.slicer;
        if (now != last) {
            if (seen < 4 && now == order[seen])
                ++seen;
            else if (seen == 4)
                ++seen; // the rate's slicer
            else
                seen = 100;
            last = now;
        }
        if (r.step >= kDataStep) {
            result.reachedData = true;
            if (!retrainAfter)
                got.insert(got.end(), rxData, rxData + n);
            dataSeen += n;
            // Into the far end's new S: the second training's slicer.
            if (secondTraining && !second && dataSeen >= retrainAfter + 64) {
                SetRxModeV32(&rx, 8);
                second = true;
            }
        }
        if (rx.slicing.dec.retrain > result.retrain && r.step >= kDataStep)
            result.retrain = rx.slicing.dec.retrain;
    }
    result.slicerOrder = seen;
    result.rateCode = rx.rateCode;
    result.secondTrainingDone = second && rx.slicing.fse.cfg.slicer == FSE_decision_4pt;
    result.tapEnergy = rx.slicing.dec.tapEnergy;
    V32_rx_free(&rx);
    // Errors over the last data symbols at the best delay.
    const long count = std::min<long>(dataSymbols - 400, static_cast<long>(got.size()) - 400);
    if (retrainAfter)
        return result;
    if (count <= 0)
        return result;
    long best = count + 1, bestDelay = 0;
    const long end = static_cast<long>(got.size());
    const long sentCount = static_cast<long>(sentData.size());
    for (long delay = -200; delay < 400; ++delay) {
        long e = 0;
        for (long k = end - count; k < end && e < best; ++k) {
            const long j = sentCount - (end - k) - delay;
            e += j < 0 || j >= sentCount ||
                 got[static_cast<size_t>(k)] != sentData[static_cast<size_t>(j)];
        }
        if (e < best) {
            best = e;
            bestDelay = delay;
        }
    }
    result.errors = best;
    result.bitErrors = 0;
    for (long k = end - count; k < end; ++k) {
        const long j = sentCount - (end - k) - bestDelay;
        const uint32_t sentSymbol =
            j >= 0 && j < sentCount ? sentData[static_cast<size_t>(j)] : ~0u;
        result.bitErrors += __builtin_popcount((got[static_cast<size_t>(k)] ^ sentSymbol) &
                                               ((1u << bitsOf(code)) - 1));
    }
    result.compared = count;
    return result;
}

TEST_F(V32Link, ErrorFreeAtThirtyDecibelsAtEveryRate)
{
    // The calling modem sends on a fast clock, the answering one (with the
    // other scrambler) on a slow one.
    Line fast, slow;
    slow.answererSends = true;
    slow.ppm = -100;
    slow.offsetHz = -5;
    slow.seed = 2;
    for (const Line &l : {fast, slow})
        for (const LinkRate &rate : kLinkRates) {
            SCOPED_TRACE(testing::Message() << rate.name << ", " << l.ppm << " ppm");
            const LinkResult r = runLink(rate.code, l, 4000);
            EXPECT_TRUE(r.reachedData);
            EXPECT_EQ(r.rateCode, rate.code);
            // AB, CD, TRN, 4-point, then the rate's slicer (4800's is the
            // 4-point one).
            EXPECT_EQ(r.slicerOrder, rate.code == V32_RATE_4800 ? 4 : 5);
            EXPECT_EQ(r.errors, 0) << "of " << r.compared;
            // A steady link never reports a retrain.
            EXPECT_EQ(r.retrain, 0);
        }
}

TEST_F(V32Link, BlocksOfFortyEightSymbolsCarryTheSame)
{
    for (int code : {V32_RATE_4800, V32_RATE_9600T, V32_RATE_14400}) {
        SCOPED_TRACE(code);
        const LinkResult r = runLink(code, Line{}, 4000, 0, 1);
        EXPECT_EQ(r.rateCode, code);
        EXPECT_EQ(r.errors, 0) << "of " << r.compared;
    }
}

TEST_F(V32Link, TheFarEndsRetrainInDataModeIsReported)
{
    for (int code : {V32_RATE_4800, V32_RATE_9600, V32_RATE_14400}) {
        SCOPED_TRACE(code);
        const LinkResult r = runLink(code, Line{}, 3000, 1500);
        EXPECT_TRUE(r.reachedData);
        EXPECT_EQ(r.retrain, 2);
    }
}

TEST_F(V32Link, ASecondTrainingFindsSBarAndReturnsToFourPoints)
{
    for (int code : {V32_RATE_4800, V32_RATE_9600}) {
        SCOPED_TRACE(code);
        const LinkResult r = runLink(code, Line{}, 3000, 1500, 0, true);
        EXPECT_TRUE(r.secondTrainingDone);
        EXPECT_GT(r.tapEnergy, 12);
    }
}

TEST_F(V32Link, BitErrorRatesFromThirtyToFifteenDecibels)
{
    std::printf("bit error rate by SNR (dB)\n%-14s", "rate");
    for (int snr = 30; snr >= 15; snr -= 3)
        std::printf("%10d", snr);
    std::printf("\n");
    for (const LinkRate &rate : kLinkRates) {
        std::printf("%-14s", rate.name);
        for (int snr = 30; snr >= 15; snr -= 3) {
            Line l;
            l.snrDb = snr;
            l.seed = static_cast<unsigned>(snr);
            const LinkResult r = runLink(rate.code, l, 2000);
            const double ber = r.bitErrors < 0
                                   ? 0.5
                                   : static_cast<double>(r.bitErrors) /
                                         (static_cast<double>(r.compared) * bitsOf(rate.code));
            std::printf("%10.2g", ber);
            if (snr == 30) {
                EXPECT_EQ(ber, 0.0) << rate.name;
            }
        }
        std::printf("\n");
    }
}

} // namespace
