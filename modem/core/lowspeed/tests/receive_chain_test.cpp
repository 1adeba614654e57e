// The QAM pumps' receive chain end to end: QPSK at 8000 Hz (600 baud on a
// 1200- or 2400-Hz carrier, 2400 baud on 1800 Hz) with raised-cosine
// pulses, through a fixed three-tap channel, with a carrier offset and
// spandsp's white noise at 20 dB SNR, into the receive filter to 7200 Hz,
// the AGC, the symbol timing recovery and the equaliser with its carrier
// loop and a nearest-point slicer.
#include "lowspeed/dsp_templates.h"
#include "lowspeed/equaliser.h"
#include "lowspeed/fsk_filters.h"
#include "lowspeed/qrk.h"
#include "lowspeed/timing.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

// Sends known QPSK symbols through a simulated line and checks what the receive blocks make of
// them. transmit builds the noisy samples and keeps the symbol codes; Chain::run passes the
// samples block by block through filter, gain control, timing recovery and equaliser, collecting
// decisions and the carrier loop's modes. The blocks keep their state from one call to the next,
// so samples must arrive in order. errors then aligns the decisions with the codes sent, since
// neither the delay nor the absolute carrier phase is known to the receiver.
const double kPi = 3.14159265358979323846;
const float kStay[2] = {0.99f, 0.99f};

class ReceiveChain : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

double raisedCosine(double t, double rollOff) // t in symbols
{
    // The formula is 0/0 at t = 0, where the pulse is 1.
    if (std::fabs(t) < 1e-9)
        return 1;
    const double d = 1 - 4 * rollOff * rollOff * t * t;
    const double sinc = std::sin(kPi * t) / (kPi * t);
    // At t = 1/(2 * rollOff) the cosine and d both reach zero; their quotient tends to pi/4.
    if (std::fabs(d) < 1e-9)
        return sinc * kPi / 4;
    return sinc * std::cos(kPi * rollOff * t) / d;
}

// Nearest QPSK point at pi/4 + k pi/2, magnitude 1.
int16_t nearest(FSE *, float *phase, float *magnitude)
{
    // The points lie at the quadrants' centres, so the quadrant decides. A phase of -0.1 gives k =
    // -1, which the double remainder below turns into 3, the point at 7pi/4. The decided phase and
    // magnitude replace the caller's values.
    int k = static_cast<int>(std::floor(*phase / (kPi / 2)));
    k = ((k % 4) + 4) % 4;
    *phase = static_cast<float>(kPi / 4 + k * kPi / 2);
    *magnitude = 1;
    return static_cast<int16_t>(k);
}

struct Kind {
    const char *name;
    const SRE_CONFIG *timing;
    const float *bandEdge;
    double baud, carrier, rollOff;
};

struct Transmission {
    std::vector<int> codes;
    std::vector<float> samples; // 8000 Hz, 16-bit scale
};

Transmission transmit(const Kind &kind, double offsetHz, double seconds)
{
    const double rate = 8000, period = rate / kind.baud; // samples per symbol
    const int n = static_cast<int>(seconds * rate);
    // The 20 spare symbols let the pulses near the end overlap later symbols, as they do in the
    // middle.
    const int symbols = static_cast<int>(n / period) + 20;
    // The fixed seed gives the same symbols on each run, so a failure can be repeated.
    std::mt19937 random(17);
    Transmission t;
    for (int k = 0; k < symbols; ++k)
        t.codes.push_back(static_cast<int>(random() % 4));
    std::vector<double> passband(n);
    for (int i = 0; i < n; ++i) {
        // The period is fractional (13.33 samples at 600 baud, 3.33 at 2400), so each sample is
        // computed from its time in symbols, summing the pulses of the 10 symbols on either side
        // and the centre one.
        const int centre = static_cast<int>(i / period);
        std::complex<double> base = 0;
        for (int k = centre - 10; k <= centre + 10; ++k)
            if (k >= 0 && k < symbols)
                base += std::polar(1.0, kPi / 4 + t.codes[k] * kPi / 2) *
                        raisedCosine(i / period - k, kind.rollOff);
        passband[i] =
            (base * std::polar(1.0, 2 * kPi * (kind.carrier + offsetHz) * i / rate)).real();
    }
    // The channel, then noise 20 dB below the signal.
    const double channel[3] = {1.0, 0.3, -0.15};
    std::vector<double> line(n, 0);
    double power = 0;
    for (int i = 0; i < n; ++i) {
        for (int m = 0; m < 3 && m <= i; ++m)
            line[i] += 3000 * channel[m] * passband[i - m];
        power += line[i] * line[i];
    }
    power /= n;
    // The level asked for here does not affect the result, because the noise is measured and
    // rescaled below.
    awgn_state_t *noise = awgn_init_dbov(nullptr, 1234, -30.0f);
    std::vector<double> w(n);
    double noisePower = 0;
    for (int i = 0; i < n; ++i) {
        w[i] = awgn(noise);
        noisePower += w[i] * w[i];
    }
    awgn_free(noise);
    noisePower /= n;
    // 20 dB is a power ratio of 100, and the square root turns the power ratio into a factor for
    // the samples.
    const double scale = std::sqrt(power / noisePower / 100);
    t.samples.resize(n);
    for (int i = 0; i < n; ++i)
        t.samples[i] = static_cast<float>(line[i] + scale * w[i]);
    return t;
}

// The receive blocks with the tables their configurations point to. The tables are members, so
// those pointers stay valid for as long as the blocks are in use.
struct Chain {
    std::vector<float> filter; // 9 phases of 24 taps, 8000 to 7200 Hz
    MRF mrf;
    AGC agc;
    SRE sre;
    FSE fse;
    int taps, samplesPerSymbol;
    std::vector<float> initialI, initialQ, phases;
    float steps[1] = {0.01f};
    float k1[3] = {0.2f, 0.1f, 0.05f};
    float k2[3] = {0, 0.01f, 0.002f};
    std::vector<int> modes; // the carrier loop's, as they change
    std::vector<int16_t> decisions;
    bool fine = false;  // timing in fine tracking at the end of each block since
    long fineFrom = -1; // the block when fine tracking was reached for good
    long blocks = 0;

    explicit Chain(const Kind &kind)
    {
        LowPassFIR<float> lp(9 * 24, 0.95 / 10, WindowBlackman, 9);
        EXPECT_TRUE(lp.ok());
        filter.assign(lp.taps(), lp.taps() + 9 * 24);
        // 9 up and 10 down: 8000 * 9/10 = 7200 Hz, so a block of 160 samples gives 144.
        MRF_CONFIG m{9, 10, filter.data(), static_cast<int32_t>(filter.size()), 0};
        EXPECT_EQ(MRF_init(&mrf, &m, 0), 1);

        AGC_CFG a{};
        a.target = 0.5f;
        a.onThreshold = 100;
        a.offThreshold = 50;
        a.maxGain = 1;
        a.minGain = 0.00001f;
        a.subBlockLength = 48;
        a.stayProbabilities = kStay;
        a.lambda[0] = 0.5f;
        a.lambda[1] = 0.9f;
        a.varianceFactor = 0.1f;
        AGC_init(&agc, &a);

        // A copy, so that setting the band-edge table leaves the shared configuration unchanged.
        SRE_CONFIG s = *kind.timing;
        s.bandEdge = kind.bandEdge;
        EXPECT_EQ(SRE_init(&sre, &s, 0), 1);

        samplesPerSymbol = static_cast<int>(7200 / kind.baud);
        // An odd count gives a true centre tap: 12 samples per symbol make 73 taps, 3 make 19.
        taps = 6 * samplesPerSymbol + 1;
        const int centre = taps / 2;
        for (int k = 0; k < taps; ++k) {
            const int d = k - centre;
            const double w = 0.54 + 0.46 * std::cos(kPi * d / (centre + 1));
            // The in-phase filter starts as a pure delay and the quadrature filter as a windowed
            // Hilbert transformer, 2/(pi d) at odd d and zero elsewhere. Together they turn the
            // real passband signal into a complex one before any adaptation.
            initialI.push_back(d == 0 ? 1.0f : 0.0f);
            initialQ.push_back(d % 2 ? static_cast<float>(2 / (kPi * d) * w) : 0.0f);
        }
        // The accumulator has moved on by one at the symbol instant.
        const int modulus =
            static_cast<int>(std::lround(7200 / std::gcd(7200, static_cast<int>(kind.carrier))));
        // The table covers the samples after which the carrier repeats: 6 at 1200 Hz, 3 at 2400, 4
        // at 1800. Entry i holds the phase of sample i - 1, and adding the modulus keeps entry 0
        // from being negative. At 1800 Hz the entries are 3pi/2, 0, pi/2 and pi.
        for (int i = 0; i < modulus; ++i)
            phases.push_back(static_cast<float>(
                std::fmod(2 * kPi * kind.carrier * (i - 1 + modulus) / 7200, 2 * kPi)));
        FSE_CONFIG f{};
        f.maxSamples = 480;
        f.samplesPerSymbol = static_cast<int16_t>(samplesPerSymbol);
        f.initialI = initialI.data();
        f.initialQ = initialQ.data();
        f.taps = static_cast<int16_t>(taps);
        f.steps = steps;
        f.phaseTable = phases.data();
        f.timingModulus = static_cast<int16_t>(modulus);
        f.timingIncrement = 1;
        f.acquisition = 100;
        f.highThreshold = 0.05f;
        f.lowThreshold = 0.01f;
        f.k1 = k1;
        f.k2 = k2;
        f.slicer = nearest;
        EXPECT_EQ(FSE_init(&fse, &f, 0), 1);
    }
    ~Chain()
    {
        MRF_free(&mrf);
        SRE_free(&sre);
        FSE_free(&fse);
    }
    void run(const std::vector<float> &x)
    {
        for (size_t b = 0; b + 160 <= x.size(); b += 160) {
            // The filter gives 144 samples per block; the second array is larger because timing
            // recovery may deliver a different number than it takes.
            float at7200[200], timed[210];
            int n = MRF_filter(&mrf, x.data() + b, at7200, 160);
            AGC_agc(&agc, at7200, n);
            n = SRE_recover(&sre, at7200, timed, n);
            // A symbol at a time, to see each mode the carrier loop takes.
            for (int i = 0; i < n; i += samplesPerSymbol) {
                int16_t codes[4];
                const int got =
                    FSE_receive(&fse, timed + i, codes, std::min(samplesPerSymbol, n - i));
                decisions.insert(decisions.end(), codes, codes + got);
                // Only changes are recorded, so a mode held over many symbols appears once.
                if (modes.empty() || modes.back() != fse.loopMode)
                    modes.push_back(fse.loopMode);
            }
            const bool nowFine = sre.state == 2 && sre.locked;
            // Set on each entry into fine tracking. If lock is lost and regained the value moves
            // on, so at the end it marks the start of the last unbroken stretch.
            if (nowFine && !fine)
                fineFrom = blocks;
            fine = nowFine;
            ++blocks;
        }
    }
};

// Errors over the last `count` decisions at the best delay and quarter
// turn.
int errors(const std::vector<int16_t> &decided, const std::vector<int> &sent, int count)
{
    int best = count;
    const int end = static_cast<int>(decided.size());
    // QPSK looks the same after a quarter turn, so the carrier loop may settle on any of four
    // phases; each is tried at each delay.
    for (int delay = 0; delay < 40; ++delay)
        for (int turn = 0; turn < 4; ++turn) {
            int e = 0;
            // Counting stops once this alignment can no longer beat the best one.
            for (int k = end - count; k < end && e < best; ++k) {
                const int j = k - delay;
                // Positions outside the sent symbols count as errors. This test comes first, so
                // with fewer decisions than count a negative k is never used as an index.
                e += j < 0 || j >= static_cast<int>(sent.size()) ||
                     decided[k] != (sent[j] + turn) % 4;
            }
            best = std::min(best, e);
        }
    return best;
}

TEST_F(ReceiveChain, TimingLocksTheCarrierLoopSettlesAndDecisionsAreErrorFree)
{
    const Kind kinds[] = {{"V.22 low band", &SREv22_CFG, SREv22_XB_COFFS_FC1200, 600, 1200, 0.5},
                          {"V.22 high band", &SREv22_CFG, SREv22_XB_COFFS_FC2400, 600, 2400, 0.5},
                          {"V.32", &SREv32_CFG, SREv32_XB_COFFS, 2400, 1800, 0.25}};
    for (const Kind &kind : kinds)
        for (double offset : {7.0, -7.0}) {
            SCOPED_TRACE(::testing::Message() << kind.name << ", " << offset << " Hz");
            const Transmission t = transmit(kind, offset, 12);
            Chain chain(kind);
            chain.run(t.samples);
            EXPECT_TRUE(chain.fine);
            EXPECT_GE(chain.fineFrom, 0);
            // 12 seconds make 600 blocks, so lock must come, and hold, from within the first 6
            // seconds.
            EXPECT_LT(chain.fineFrom, chain.blocks / 2);
            // Acquisition, then the wide and the narrow loop.
            ASSERT_GE(chain.modes.size(), 3u);
            EXPECT_EQ(std::vector<int>(chain.modes.begin(), chain.modes.begin() + 3),
                      std::vector<int>({0, 1, 2}));
            EXPECT_EQ(chain.modes.back(), 2);
            // The loop's frequency is in radians per symbol: 7 Hz is about 0.073 at 600 baud and
            // 0.018 at 2400.
            const double perSymbol = 2 * kPi * offset / kind.baud;
            EXPECT_NEAR(chain.fse.frequency, perSymbol, 0.1 * std::fabs(perSymbol));
            // The last 5 seconds are judged, 3000 or 12000 decisions, which lie wholly after the
            // latest lock time allowed above.
            EXPECT_EQ(errors(chain.decisions, t.codes, static_cast<int>(5 * kind.baud)), 0);
        }
}

} // namespace
