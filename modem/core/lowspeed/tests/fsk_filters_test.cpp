// FSK modulator and demodulator against spandsp's Bell 103 modems through
// the receive filter at 7200/8000 Hz, the receive filter and the pulse
// shaper against direct double-precision polyphase sums, and a burst
// shorter than half a bit.
#include "lowspeed/fsk_filters.h"

#include "lowspeed/dsp_templates.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

// Checks the FSK building blocks in two ways: sample by sample against sums recomputed in double
// precision, and end to end against spandsp as the far modem. Bits pass through a modulator, a
// rate change by `resample` between 7200 and 8000 Hz, and a demodulator. `align` then finds the
// delay of the chain and `errorsAfter` counts the differing bits at that delay. The random
// sequences use fixed seeds, so a failure repeats.
const double kPi = 3.14159265358979323846;

class Fsk : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

// Interpolating low-pass for rate L/M (L phases, K taps each) with gain L.
std::vector<float> interpolator(int L, int M, int K)
{
    // Taken as a fraction of half the upsampled rate. For 10/9 and 9/10 that rate is 72000 Hz, so
    // 0.9 / 10 gives 3240 Hz, below the 3600 Hz limit of the 7200 Hz side in both directions.
    const double cutoff = 0.9 / std::max(L, M);
    LowPassFIR<float> lp(L * K, cutoff, WindowBlackman, L);
    EXPECT_TRUE(lp.ok());
    return std::vector<float>(lp.taps(), lp.taps() + L * K);
}

std::vector<float> resample(int L, int M, const std::vector<float> &h, const std::vector<float> &x)
{
    MRF f;
    MRF_CONFIG c{static_cast<int16_t>(L), static_cast<int16_t>(M), h.data(),
                 static_cast<int32_t>(h.size()), 0};
    EXPECT_EQ(MRF_init(&f, &c, 0), 1);
    // Room for the rounded-up ratio per input sample, 2 for 10/9 and 1 for 9/10, plus one. The
    // count returned by the filter then trims the vector.
    std::vector<float> y(x.size() * ((L + M - 1) / M) + 1);
    y.resize(MRF_filter(&f, x.data(), y.data(), static_cast<int>(x.size())));
    MRF_free(&f);
    return y;
}

TEST_F(Fsk, ReceiveFilterIsTheDirectPolyphaseSum)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1000, 1000);
    std::vector<float> x(500);
    for (float &v : x)
        v = value(random);
    // 4/4 is deliberately left unreduced: t is then a multiple of 4, so only phase 0 is used. 1/1
    // is a plain FIR.
    const struct {
        int L, M;
    } rates[] = {{10, 9}, {9, 10}, {4, 4}, {1, 1}};
    for (const auto &r : rates) {
        SCOPED_TRACE(testing::Message() << r.L << "/" << r.M);
        std::vector<float> h(r.L * 7);
        for (float &v : h)
            v = value(random) / 1000;
        const std::vector<float> y = resample(r.L, r.M, h, x);
        // Output j sits at time jM of the L-times upsampled input.
        EXPECT_NEAR(static_cast<double>(y.size()), x.size() * double(r.L) / r.M, 1.0);
        for (size_t j = 0; j < y.size(); ++j) {
            const long t = static_cast<long>(j) * r.M;
            // i is the newest input sample and m the filter phase. At 10/9, output 1 has t = 9, so
            // input 0 at phase 9; output 2 has t = 18, so input 1 at phase 8. Inputs before the
            // first count as zero.
            const long i = t / r.L, m = t % r.L;
            double want = 0;
            for (int k = 0; k < 7; ++k)
                if (i - k >= 0)
                    want += h[m + k * r.L] * double(x[i - k]);
            ASSERT_NEAR(y[j], want, 1e-3) << j;
        }
    }
    MRF bad;
    // A ratio with L = 0 must be refused, since L is the divisor in the phase walk.
    MRF_CONFIG none{0, 1, x.data(), 10, 0};
    EXPECT_EQ(MRF_init(&bad, &none, 0), 0);
}

TEST_F(Fsk, ModulatorBitsAreWholeSamplesAndThePhaseRunsOn)
{
    FSM m;
    // Tone for a 0, tone for a 1, whole samples per bit, fraction of a sample, amplitude. 24
    // samples are one bit of 300 bit/s at 7200 Hz.
    FSM_CONFIG c{1070, 1270, 24, 0, 1000};
    FSM_init(&m, &c);
    const uint32_t bits[5] = {1, 0, 0, 1, 1};
    std::vector<float> out(5 * 25);
    EXPECT_EQ(FSM_modulate(&m, bits, out.data(), 5), 5 * 24);
    // The first sample is sin(0), and the phase advances after each sample. It is not reset at a
    // bit boundary, so a modulator that restarted its phase per bit would fail here.
    double phase = 0;
    for (int b = 0; b < 5; ++b)
        for (int i = 0; i < 24; ++i) {
            EXPECT_NEAR(out[b * 24 + i], 1000 * std::sin(phase), 0.05) << b << " " << i;
            phase += 2 * kPi * (bits[b] ? 1270 : 1070) / 7200;
        }
    // A fraction of a half makes bits of 24 and 25 samples in turn.
    FSM_CONFIG half{1070, 1270, 24, 0.5f, 1000};
    FSM_init(&m, &half);
    EXPECT_EQ(FSM_modulate(&m, bits, out.data(), 4), 24 + 25 + 24 + 25);
}

struct BitSource {
    std::vector<uint32_t> bits;
    size_t next = 0;
};

// Once the bits run out it answers 1, so the transmitter idles on mark while the last real bits
// pass through the filters.
int getBit(void *user)
{
    BitSource *s = static_cast<BitSource *>(user);
    return s->next < s->bits.size() ? static_cast<int>(s->bits[s->next++]) : 1;
}

void putBit(void *user, int bit)
{
    // spandsp reports status changes through the same callback as negative values; these are not
    // data and must not shift the bit positions.
    if (bit >= 0)
        static_cast<std::vector<uint32_t> *>(user)->push_back(static_cast<uint32_t>(bit));
}

// Where `sent` appears in `received` (64 bits matched), or -1.
long align(const std::vector<uint32_t> &sent, const std::vector<uint32_t> &received)
{
    for (size_t start = 0; start + 64 < received.size(); ++start) {
        bool same = true;
        // Matching starts at sent bit 100, so bits lost while the receiver settles do no harm.
        // `sent` needs at least 164 bits.
        for (size_t k = 0; k < 64 && same; ++k)
            same = received[start + k] == sent[100 + k];
        // The result satisfies received[i + offset] == sent[i]. It is negative when bits were lost
        // at the start: a match at 97 gives -3.
        if (same)
            return static_cast<long>(start) - 100;
    }
    return -1;
}

size_t errorsAfter(const std::vector<uint32_t> &sent, const std::vector<uint32_t> &received,
                   long offset, size_t from, size_t to)
{
    size_t errors = 0;

    for (size_t i = from; i < to; ++i) {
        const long r = static_cast<long>(i) + offset;
        // A position outside the received bits counts as an error, so a reception that ends early
        // cannot pass as clean.
        if (r < 0 || r >= static_cast<long>(received.size()))
            ++errors;
        else
            errors += received[r] != sent[i];
    }
    return errors;
}

std::vector<uint32_t> randomBits(size_t n)
{
    std::mt19937 random(11);
    std::vector<uint32_t> bits(n);
    for (uint32_t &b : bits)
        b = random() & 1;
    return bits;
}

TEST_F(Fsk, OurModulatorReachesSpandspsReceiver)
{
    const std::vector<uint32_t> bits = randomBits(2000);
    FSM m;
    FSM_CONFIG c{1070, 1270, 24, 0, 8000};
    FSM_init(&m, &c);
    std::vector<float> at7200(bits.size() * 24);
    FSM_modulate(&m, bits.data(), at7200.data(), static_cast<int>(bits.size()));
    const std::vector<float> h = interpolator(10, 9, 12);
    const std::vector<float> at8000 = resample(10, 9, h, at7200);
    // The receiver takes 16-bit samples; the amplitude of 8000 leaves room for filter overshoot
    // before the conversion.
    std::vector<int16_t> pcm(at8000.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(at8000[i]);

    std::vector<uint32_t> received;
    fsk_rx_state_t *rx = fsk_rx_init(nullptr, &preset_fsk_specs[FSK_BELL103CH2],
                                     FSK_FRAME_MODE_SYNC, putBit, &received);
    fsk_rx(rx, pcm.data(), static_cast<int>(pcm.size()));
    fsk_rx_free(rx);
    const long offset = align(bits, received);
    ASSERT_GE(offset, -100);
    // The first 100 bits are left to settling, and the last 10 may still be inside the delay of
    // the filters and the receiver when the samples end.
    EXPECT_EQ(errorsAfter(bits, received, offset, 100, bits.size() - 10), 0u);
}

// The toolkit's biquad form (a2, b2, a1, b1, b0; feedback added) of a
// Butterworth low-pass at fc, by the bilinear transform.
void butterworth(double fc, double rate, float *c)
{
    // The tangent prewarps the frequency so that the digital corner falls exactly on fc; a Q of
    // sqrt(0.5) makes the section Butterworth.
    const double k = std::tan(kPi * fc / rate), q = std::sqrt(0.5);
    const double norm = 1 / (1 + k / q + k * k);
    const double b0 = k * k * norm, b1 = 2 * b0, b2 = b0;
    const double a1 = 2 * (k * k - 1) * norm, a2 = (1 - k / q + k * k) * norm;
    // The feedback terms are negated because this form adds them. The gain at zero frequency is 1,
    // so cascading sections does not change the level.
    const float v[5] = {static_cast<float>(-a2), static_cast<float>(b2), static_cast<float>(-a1),
                        static_cast<float>(b1), static_cast<float>(b0)};
    for (int i = 0; i < 5; ++i)
        c[i] = v[i];
}

// Band-pass around the channel centre, 26 taps, and two low-pass sections.
struct DemodulatorFilters {
    std::vector<float> bandPass;
    float lowPass[10];
    DemodulatorFilters()
    {
        LowPassFIR<float> lp(26, 350.0 / 3600, WindowHamming, 1);
        // Multiplying the 350 Hz low-pass by a cosine moves it to 1170 Hz, and the factor 2 makes
        // up for the gain split between the positive and negative frequencies. Centring on 12.5
        // keeps the taps symmetric, hence the constant delay of 12.5 samples.
        for (int i = 0; i < 26; ++i)
            bandPass.push_back(static_cast<float>(2 * lp.taps()[i] *
                                                  std::cos(2 * kPi * 1170 / 7200 * (i - 12.5))));
        butterworth(250, 7200, lowPass);
        butterworth(250, 7200, lowPass + 5);
    }
    // The result points into this object, which must outlive its use. Over 7.5 samples 1070 Hz
    // turns 401.25 degrees and 1270 Hz 476.25 degrees; their cosines, about 0.75 and -0.44, give
    // the two signs.
    FSD_CONFIG config() const
    {
        // The band-pass delays by 12.5 samples: 7.5 samples against the
        // delay of 5 puts 1070 Hz above and 1270 Hz below zero.
        return FSD_CONFIG{bandPass.data(), 26, 5, lowPass, 2, 1000, 0, 24, 32};
    }
};

// spandsp's Bell 103 originating channel, with noise of the given SNR
// (none when 0), through the receive filter to our demodulator; answers
// the bit errors after alignment and the bits compared.
std::pair<size_t, size_t> demodulateSpandsp(double snrDb)
{
    BitSource source;
    source.bits = randomBits(3000);
    fsk_tx_state_t *tx = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_BELL103CH2], getBit, &source);
    // 20 extra bit times of idle mark push the last data bits through the chain: 3020 * 8000 / 300
    // = 80533 samples.
    std::vector<int16_t> pcm((source.bits.size() + 20) * 8000 / 300);
    fsk_tx(tx, pcm.data(), static_cast<int>(pcm.size()));
    fsk_tx_free(tx);
    std::vector<float> at8000(pcm.begin(), pcm.end());
    if (snrDb > 0) {
        double signal = 0, noise = 0;
        std::vector<float> n(at8000.size());
        awgn_state_t *g = awgn_init_dbm0(nullptr, 77, -10.0f);
        for (size_t i = 0; i < n.size(); ++i) {
            n[i] = awgn(g);
            signal += double(at8000[i]) * at8000[i];
            noise += double(n[i]) * n[i];
        }
        awgn_free(g);
        // Scaling uses the measured energies, so the generator's own level does not matter. At 10
        // dB the added noise has a tenth of the signal's energy.
        const double scale = std::sqrt(signal / noise / std::pow(10, snrDb / 10));
        for (size_t i = 0; i < n.size(); ++i)
            at8000[i] += static_cast<float>(scale * n[i]);
    }
    const std::vector<float> at7200 = resample(9, 10, interpolator(9, 10, 12), at8000);

    DemodulatorFilters filters;
    FSD_CONFIG c = filters.config();
    FSD d;
    EXPECT_EQ(FSD_init(&d, &c, 0), 1);
    // One entry per sample is far more than the roughly one bit per 24 samples that comes out.
    std::vector<uint32_t> received(at7200.size());
    received.resize(
        FSD_demodulate(&d, at7200.data(), received.data(), static_cast<int>(at7200.size())));
    FSD_free(&d);
    const long offset = align(source.bits, received);
    EXPECT_GE(offset, -100);
    const size_t to = source.bits.size() - 10;
    return {errorsAfter(source.bits, received, offset, 100, to), to - 100};
}

TEST_F(Fsk, SpandspsModulatorReachesOurDemodulator)
{
    EXPECT_EQ(demodulateSpandsp(0).first, 0u);
    const std::pair<size_t, size_t> noisy = demodulateSpandsp(10);
    // Fewer than one error in 1000: with 2890 bits compared, at most 2 errors pass.
    EXPECT_LT(noisy.first * 1000, noisy.second) << noisy.first << " errors";
}

TEST_F(Fsk, ABurstShorterThanHalfABitFlipsNothing)
{
    DemodulatorFilters filters;
    FSD_CONFIG c = filters.config();
    // Mark for a long time with a burst of space in the middle: a third of
    // a bit flips nothing, a bit and a half does.
    for (int burst : {8, 36}) {
        FSD d;
        ASSERT_EQ(FSD_init(&d, &c, 0), 1);
        FSM m;
        FSM_CONFIG mc{1070, 1270, 24, 0, 8000};
        FSM_init(&m, &mc);
        std::vector<uint32_t> ones(60, 1);
        std::vector<float> x(60 * 24);
        FSM_modulate(&m, ones.data(), x.data(), 60);
        // The phase the mark tone has reached at sample 700, so the burst begins without a jump.
        // At its end the 36-sample burst lags by exactly one cycle and rejoins smoothly, while the
        // 8-sample one ends with a jump of 80 degrees.
        const double markPhase = 2 * kPi * 1270 / 7200 * 700;
        for (int i = 0; i < burst; ++i)
            x[700 + i] = static_cast<float>(8000 * std::sin(markPhase + 2 * kPi * 1070 / 7200 * i));
        std::vector<uint32_t> bits(x.size());
        bits.resize(FSD_demodulate(&d, x.data(), bits.data(), static_cast<int>(x.size())));
        // The burst starts in bit 29, so more than 40 bits prove that the count below reaches past
        // it.
        ASSERT_GT(bits.size(), 40u);
        size_t zeros = 0;
        // The first 10 bits are skipped while the filters fill from silence.
        for (size_t i = 10; i < bits.size(); ++i)
            zeros += bits[i] == 0;
        EXPECT_EQ(zeros > 0, burst > 24) << burst;
        FSD_free(&d);
    }

    FSD d;
    FSD_CONFIG bad = c;
    // The delay has to be shorter than the 26-tap band-pass; a delay equal to its length is
    // refused.
    bad.delay = 26;
    EXPECT_EQ(FSD_init(&d, &bad, 0), 0);
    // Fails the first, second and third allocation in turn; each must make the init report 0.
    for (unsigned skip = 0; skip < 3; ++skip) {
        linux24::fail_allocations(1, skip);
        EXPECT_EQ(FSD_init(&d, &c, 0), 0) << skip;
        linux24::fail_allocations(0);
    }
}

TEST_F(Fsk, PulseShaperIsTheDirectModulatedConvolution)
{
    const int L = 10, K = 6, step = 3;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<float> cosTable(L * K), sinTable(L * K);
    for (int i = 0; i < L * K; ++i) {
        cosTable[i] = value(random);
        sinTable[i] = value(random);
    }
    const float pointsI[4] = {1, -1, -1, 1}, pointsQ[4] = {1, 1, -1, -1};
    PPS_CONFIG c{L, step, 1, 2.5f, 0.0f, pointsI, pointsQ, cosTable.data(), sinTable.data(), L * K};
    PPS p;
    ASSERT_EQ(PPS_init(&p, &c, 0), 1);
    std::vector<int32_t> codes(40);
    for (int32_t &v : codes)
        v = static_cast<int32_t>(random() & 3);
    SMC_BUFFER buffer{nullptr, nullptr, codes.data(), 0, 40};
    // With L = 10 and a step of 3 a symbol yields 3 or 4 samples, so 4 per symbol is the upper
    // bound.
    std::vector<float> out(40 * (L / step + 1) + 1);
    const int n = PPS_filter(&p, &buffer, out.data(), 40);
    EXPECT_EQ(buffer.position, 0); // wrapped after 40 symbols

    // Reference: the same phase walk in double precision.
    std::vector<double> lineI, lineQ; // newest last
    // The phase starts one step in: symbol 0 gives phases 3, 6, 9, then 12 wraps to 2 and takes
    // the next symbol. 40 symbols give 133 samples.
    double acc = step;
    bool want = true;
    size_t taken = 0;
    int produced = 0;
    for (;;) {
        if (want) {
            // Ends only when a further symbol is needed, so the last symbol still yields all its
            // samples.
            if (taken == codes.size())
                break;
            lineI.push_back(pointsI[codes[taken]]);
            lineQ.push_back(pointsQ[codes[taken]]);
            ++taken;
            want = false;
        }
        const int q = static_cast<int>(acc);
        double s = 0, cq = 0;
        for (int k = 0; k < K && k < static_cast<int>(lineI.size()); ++k) {
            s += lineI[lineI.size() - 1 - k] * cosTable[q + k * L];
            cq += lineQ[lineQ.size() - 1 - k] * sinTable[q + k * L];
        }
        const double y = 2.5 * (s - cq);
        ASSERT_LT(produced, n);
        // The tolerance is relative above 1 because the output is single precision.
        EXPECT_NEAR(out[produced], y, 1e-5 * std::max(1.0, std::fabs(y))) << produced;
        ++produced;
        acc += step;
        if (acc >= L) {
            acc -= L;
            want = true;
        }
    }
    // Together with the bound inside the loop this catches both missing and surplus samples.
    EXPECT_EQ(produced, n);
    PPS_free(&p);
}

} // namespace
