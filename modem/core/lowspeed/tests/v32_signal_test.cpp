// The V.32/V.32bis signal blocks on their own: the scramblers against the
// serial recursion, the encoders' rotation and the slicers' ties and
// training decisions, the trellis code against its defining properties
// and against spandsp's V.17 transmitter (whose trellis rates are
// V.32bis's), the decoder on clean, turned and hostile points, and the
// retrain monitor.
#include "lowspeed/v32_signal.h"
#include "lowspeed/v32_tables.h"

#include <gtest/gtest.h>
#include <spandsp.h>
#include <spandsp/private/logging.h>
#include <spandsp/private/v17tx.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;

// An equaliser record whose only point is the one handed to a slicer.
struct Slicing {
    V32_SLICING s{};
    float outI[2] = {0, 0}, outQ[2] = {0, 0};
    Slicing()
    {
        s.fse.outI = outI;
        s.fse.outQ = outQ;
        DECv32_init(&s.dec, 5 - 2); // the calling modem's descrambler
    }
    int16_t slice(FSE_SLICER slicer, float i, float q, float *phase = nullptr)
    {
        outI[0] = i;
        outQ[0] = q;
        float angle = static_cast<float>(std::atan2(q, i));
        if (angle < 0)
            angle += static_cast<float>(2 * kPi);
        float magnitude = std::sqrt(i * i + q * q);
        const int16_t code = slicer(&s.fse, &angle, &magnitude);
        if (phase)
            *phase = angle;
        return code;
    }
};

// Takes the carrier's quarter turns of symbol n off a transmitted point.
void derotate(int32_t word, int n, float *i, float *q)
{
    V32_word_point(word, i, q);
    const int turns = (-1 - n) & 3;
    for (int t = 0; t < turns; ++t) {
        const float x = *i;
        *i = *q;
        *q = -x;
    }
}

TEST(V32Scrambler, EqualsTheSerialRecursionAndDescramblingRestores)
{
    for (int tap1 : {5, 18})
        for (int bits = 2; bits <= 6; ++bits) {
            SCOPED_TRACE(testing::Message() << "taps " << tap1 << ", " << bits << " bits");
            std::mt19937 random(static_cast<unsigned>(tap1 * 10 + bits));
            const int symbols = 100000 / bits;
            std::vector<uint16_t> in(static_cast<size_t>(symbols));
            for (uint16_t &x : in)
                x = static_cast<uint16_t>(random() & ((1u << bits) - 1));
            const SDMv32_CONFIG c = {static_cast<int16_t>(bits), static_cast<int16_t>(tap1), 23};
            SDMv32 s;
            ASSERT_EQ(SDMv32_init(&s, &c), 1);
            std::vector<uint16_t> out = in;
            SDMv32_scrambler(&s, out.data(), symbols);
            // y(t) = x(t) ^ y(t - t1) ^ y(t - 23), the first bit in time the
            // most significant.
            std::vector<int> y;
            int mismatches = 0;
            for (int n = 0; n < symbols; ++n) {
                int word = 0;
                for (int b = bits - 1; b >= 0; --b) {
                    const int t = static_cast<int>(y.size());
                    int v = (in[static_cast<size_t>(n)] >> b) & 1;
                    v ^= t >= tap1 ? y[static_cast<size_t>(t - tap1)] : 0;
                    v ^= t >= 23 ? y[static_cast<size_t>(t - 23)] : 0;
                    y.push_back(v);
                    word = word << 1 | v;
                }
                mismatches += word != out[static_cast<size_t>(n)];
            }
            EXPECT_EQ(mismatches, 0);
            SDMv32 d;
            ASSERT_EQ(SDMv32_init(&d, &c), 1);
            SDMv32_descrambler(&d, out.data(), symbols);
            EXPECT_EQ(out, in);
        }
}

TEST(V32Scrambler, SixBitsAreTwoThreeBitGroupsAndBadConfigurationsAreRefused)
{
    const SDMv32_CONFIG six = {6, 18, 23}, three = {3, 18, 23};
    SDMv32 a, b;
    ASSERT_EQ(SDMv32_init(&a, &six), 1);
    ASSERT_EQ(SDMv32_init(&b, &three), 1);
    std::mt19937 random(3);
    for (int n = 0; n < 1000; ++n) {
        const uint16_t x = static_cast<uint16_t>(random() & 63);
        uint16_t whole = x,
                 halves[2] = {static_cast<uint16_t>(x >> 3), static_cast<uint16_t>(x & 7)};
        SDMv32_scrambler(&a, &whole, 1);
        SDMv32_scrambler(&b, halves, 2);
        ASSERT_EQ(whole, halves[0] << 3 | halves[1]) << n;
    }
    const SDMv32_CONFIG bad[] = {{0, 5, 23}, {7, 5, 23}, {5, 4, 23}, {4, 5, 32}};
    for (const SDMv32_CONFIG &c : bad) {
        SDMv32 s = a;
        EXPECT_EQ(SDMv32_init(&s, &c), 0);
        EXPECT_EQ(s.shiftRegister, a.shiftRegister);
    }
    // The receive mode's width change keeps the register.
    EXPECT_EQ(SDMv32_set_bits(&a, 4), 1);
    EXPECT_EQ(a.mask, 15u);
    EXPECT_EQ(a.shift1, 14);
    EXPECT_EQ(a.shift2, 19);
}

TEST(V32Encoder, TheCarrierTurnsAQuarterPerSymbolAndSilenceKeepsItTurning)
{
    SMCv32 e;
    SMCv32_init(&e, 0);
    V32_RING_T ring{};
    const uint16_t same[3] = {2, 2, 2};
    SMCv32_encoder_abs(&e, same, 3, &ring);
    for (int n = 0; n < 2; ++n) {
        float i0, q0, i1, q1;
        V32_word_point(ring.words[n], &i0, &q0);
        V32_word_point(ring.words[n + 1], &i1, &q1);
        // A quarter turn clockwise: (i, q) -> (q, -i).
        EXPECT_EQ(i1, q0);
        EXPECT_EQ(q1, -i0);
        EXPECT_EQ(ring.words[n] >> 8, 0);
    }
    SMCv32_silence(&e, 2, &ring);
    EXPECT_EQ(ring.words[3], V32_SILENCE);
    EXPECT_EQ(ring.words[4], V32_SILENCE);
    SMCv32_encoder_abs(&e, same, 1, &ring);
    EXPECT_EQ(ring.words[5], ring.words[1]); // five turns on: one turn on
    // Words wider than the mode are masked.
    SMCv32 t;
    SMCv32_init(&t, 1);
    SMCv32_set_trellis(&t, V32_SEL_9600T);
    const uint16_t wide[1] = {0xFFF0};
    SMCv32_encoder_tcm(&t, wide, 1, &ring);
    EXPECT_LT(ring.words[6] & 0xFF, 32);
    EXPECT_EQ(ring.words[6] >> 8, V32_SEL_9600T);
}

TEST(V32Slicers, NearestPointTiesAndTheDifferentialRoundTrip)
{
    Slicing s;
    // At (0, 0) every start-up point is 10 away: none strictly nearer
    // than the start value, point 0.
    EXPECT_EQ(DECv32_nearest4(0, 0), 0);
    EXPECT_EQ(DECv32_nearest4(3, 1), 3);
    EXPECT_EQ(DECv32_nearest4(-2.9f, -1.2f), 1);
    float phase;
    s.slice(FSE_decision_4pt, 0, 0, &phase);
    EXPECT_NEAR(phase, 1.892547, 1e-5);

    // Differential 2-bit and 4-bit symbols through the encoder, the carrier
    // taken off, back through the 4- and 16-point slicers.
    for (int selector : {0, 1}) {
        SCOPED_TRACE(selector);
        SMCv32 e;
        SMCv32_init(&e, selector);
        Slicing r;
        std::mt19937 random(9);
        int errors = 0;
        for (int n = 0; n < 400; ++n) {
            V32_RING_T ring{};
            const uint16_t x = static_cast<uint16_t>(random() & (selector ? 15 : 3));
            SMCv32_encoder_dif(&e, &x, 1, &ring);
            float i, q;
            derotate(ring.words[0], n, &i, &q);
            const int16_t got =
                r.slice(selector ? FSE_decision_16pt : FSE_decision_4pt, i + 0.3f, q - 0.2f);
            errors += n > 0 && got != x;
        }
        EXPECT_EQ(errors, 0);
    }
}

TEST(V32Slicers, StartUpSlicersFollowSThenSBarThenTrn)
{
    // S (ABAB) from the start-up encoder, S-bar (CDCD), then the TRN of the
    // scrambled ones, as the answering modem sends them (first tap 5).
    SMCv32 e;
    SMCv32_init(&e, 0);
    SDMv32 scrambler;
    const SDMv32_CONFIG c = {2, 5, 23};
    ASSERT_EQ(SDMv32_init(&scrambler, &c), 1);
    std::vector<uint16_t> symbols;
    for (int n = 0; n < 256; ++n)
        symbols.push_back(n % 2 ? 1 : 0);
    for (int n = 0; n < 16; ++n)
        symbols.push_back(n % 2 ? 2 : 3);
    std::vector<uint16_t> trn;
    for (int n = 0; n < 1280 + 4; ++n) {
        uint16_t ones = 3;
        SDMv32_scrambler(&scrambler, &ones, 1);
        trn.push_back(ones);
        symbols.push_back(n < 256 ? (ones >= 2 ? 3 : 0) : ones);
    }
    Slicing s;
    s.s.fse.cfg.slicer = FSE_decision_AB;
    std::vector<int> decided;
    int reversalAt = -1, trnAt = -1, fourAt = -1;
    for (size_t n = 0; n < symbols.size(); ++n) {
        V32_RING_T ring{};
        SMCv32_encoder_abs(&e, &symbols[n], 1, &ring);
        float i, q;
        derotate(ring.words[0], static_cast<int>(n), &i, &q);
        const FSE_SLICER before = s.s.fse.cfg.slicer;
        float phase;
        s.slice(before, i, q, &phase);
        decided.push_back(DECv32_nearest4(static_cast<float>(3.1622777 * std::cos(phase)),
                                          static_cast<float>(3.1622777 * std::sin(phase))));
        if (before == FSE_decision_AB && s.s.fse.cfg.slicer == FSE_decision_CD)
            reversalAt = static_cast<int>(n);
        if (before == FSE_decision_CD && s.s.fse.cfg.slicer == FSE_decision_trn)
            trnAt = static_cast<int>(n) + 1;
        if (before == FSE_decision_trn && s.s.fse.cfg.slicer == FSE_decision_4pt)
            fourAt = static_cast<int>(n) + 1;
    }
    EXPECT_EQ(reversalAt, 256);
    EXPECT_EQ(trnAt, 272);
    EXPECT_EQ(fourAt, 272 + 1280);
    // Each decision names the point sent; TRN's first 256 only points 1
    // and 3 (A and C).
    int wrong = 0;
    for (int n = 0; n < 272 + 1280; ++n) {
        const float i = SMCv32_IMAP16[SMCv32_PMAP_ABS16[symbols[static_cast<size_t>(n)]]];
        const float q = SMCv32_QMAP16[SMCv32_PMAP_ABS16[symbols[static_cast<size_t>(n)]]];
        wrong += decided[static_cast<size_t>(n)] != DECv32_nearest4(i, q);
        if (n >= 272 && n < 272 + 256) {
            EXPECT_TRUE(decided[static_cast<size_t>(n)] == 1 ||
                        decided[static_cast<size_t>(n)] == 3);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(V32Slicers, TheSecondTrainingNeedsTrainedTaps)
{
    // S then S-bar: with taps whose energy is not above 12 the slicer
    // stays; with trained taps it returns to 4-point decisions.
    for (float gain : {2.0f, 4.0f}) {
        SCOPED_TRACE(gain);
        float tapsI[2] = {gain, 0}, tapsQ[2] = {0, gain};
        Slicing s;
        s.s.fse.cfg.taps = 2;
        s.s.fse.coefficientsI = tapsI;
        s.s.fse.coefficientsQ = tapsQ;
        s.s.fse.cfg.slicer = FSE_decision_2nd_trn;
        for (int n = 0; n < 272; ++n) {
            const int point = n < 256 ? (n % 2 ? 2 : 1) : (n % 2 ? 0 : 3);
            s.slice(s.s.fse.cfg.slicer, DECv32_IMAP4[point], DECv32_QMAP4[point]);
        }
        EXPECT_EQ(s.s.fse.cfg.slicer == FSE_decision_4pt, gain * gain * 2 > 12);
    }
}

struct Rate {
    int bitRate, selector, uncoded;
    FSE_SLICER slicer;
    const VTB_RATE *set;
    int32_t bound;
};
const Rate kRates[] = {
    {7200, V32_SEL_7200, 1, FSE_decision_16Tpt, &VTBv32_RATE_7200, VTB_BOUND_7200},
    {9600, V32_SEL_9600T, 2, FSE_decision_32pt, &VTBv32_RATE_9600, VTB_BOUND_9600},
    {12000, V32_SEL_12000, 3, FSE_decision_64pt, &VTBv32_RATE_12000, VTB_BOUND_12000},
    {14400, V32_SEL_14400, 4, FSE_decision_128pt, &VTBv32_RATE_14400, VTB_BOUND_14400},
};

// The subset label of a transmitted trellis point.
int labelOf(int32_t word, int k)
{
    return (word & 0xFF) >> k;
}

TEST(V32Trellis, TheCodeIsSystematicRotationInvariantAndItsPointsSplitBySubset)
{
    for (const Rate &r : kRates) {
        SCOPED_TRACE(r.bitRate);
        EXPECT_EQ(r.set->bound, r.bound);
        // Subsets are cosets of 4Z^2: any two points of one subset are at
        // least 4 apart, and a quarter turn of a point keeps its uncoded
        // bits and turns its label as SMCv32_MOD says.
        const int points = 8 << r.uncoded;
        for (int a = 0; a < points; ++a) {
            const float x = r.set->imap[a], y = r.set->qmap[a];
            for (int b = a + 1; b < points; ++b)
                if (a >> r.uncoded == b >> r.uncoded) {
                    const float dx = x - r.set->imap[b], dy = y - r.set->qmap[b];
                    EXPECT_GE(dx * dx + dy * dy, 16);
                }
            const int turned =
                (a & ((1 << r.uncoded) - 1)) + (SMCv32_MOD[a >> r.uncoded][1] << r.uncoded);
            EXPECT_EQ(r.set->imap[turned], -y);
            EXPECT_EQ(r.set->qmap[turned], x);
        }
    }
    // V.32's code, written as its trellis: from each state the four dibits
    // reach four different states, states below 4 reach even states and
    // carry labels below 4; the redundant bit (label bit 2) is the present
    // state's top bit, so the differentially coded dibit passes unchanged.
    int reached[8] = {};
    for (int s = 0; s < 8; ++s)
        for (int d = 0; d < 4; ++d) {
            const int n = transition[d + 4 * s];
            ++reached[n];
            EXPECT_EQ(n % 2, s >= 4 ? 1 : 0);
        }
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(reached[s], 4);
    // The encoder's subset sequence is such a path, turned by the carrier.
    SMCv32 e;
    SMCv32_init(&e, 1);
    SMCv32_set_trellis(&e, V32_SEL_9600T);
    std::mt19937 random(5);
    int state = 0, dibit = 0;
    for (int n = 0; n < 2000; ++n) {
        const uint16_t x = static_cast<uint16_t>(random() & 15);
        V32_RING_T ring{};
        SMCv32_encoder_tcm(&e, &x, 1, &ring);
        dibit = enc_dif[(x >> 2) * 4 + dibit];
        const int label = dibit + (state >= 4 ? 4 : 0);
        state = transition[dibit + 4 * state];
        ASSERT_EQ(labelOf(ring.words[0], 2), SMCv32_MOD[label][(-1 - n) & 3]) << n;
        ASSERT_EQ(ring.words[0] & 3, x & 3);
    }
}

struct Decoded {
    std::vector<int> sent, got;
};

// Random data through the trellis encoder and a rate's slicer (the
// carrier taken off), optionally with the received plane turned by a
// quarter from symbol `turnAt` on.
Decoded decode(const Rate &r, int symbols, int turnAt, float noise, unsigned seed)
{
    SMCv32 e;
    SMCv32_init(&e, 1);
    SMCv32_set_trellis(&e, r.selector);
    Slicing s;
    DECv32_trellis(&s.s.dec, r.bitRate);
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0, noise);
    Decoded d;
    const int width = r.uncoded + 2;
    for (int n = 0; n < symbols; ++n) {
        const uint16_t x = static_cast<uint16_t>(random() & ((1u << width) - 1));
        d.sent.push_back(x);
        V32_RING_T ring{};
        SMCv32_encoder_tcm(&e, &x, 1, &ring);
        float i, q;
        derotate(ring.words[0], n, &i, &q);
        if (turnAt >= 0 && n >= turnAt) {
            const float t = i;
            i = -q;
            q = t;
        }
        if (noise > 0) {
            i += gauss(random);
            q += gauss(random);
        }
        d.got.push_back(s.slice(r.slicer, i, q));
    }
    return d;
}

TEST(V32Trellis, CleanPointsDecodeExactlySixteenSymbolsLate)
{
    for (const Rate &r : kRates) {
        SCOPED_TRACE(r.bitRate);
        const Decoded d = decode(r, 3000, -1, 0, 11);
        int errors = 0;
        for (size_t n = 16; n < d.got.size(); ++n)
            errors += d.got[n] != d.sent[n - 16];
        EXPECT_EQ(errors, 0);
    }
}

TEST(V32Trellis, AQuarterTurnMidStreamCostsABurstAndNoMore)
{
    for (const Rate &r : kRates) {
        SCOPED_TRACE(r.bitRate);
        const Decoded d = decode(r, 3000, 1500, 0, 12);
        int before = 0, after = 0, last = 0;
        for (size_t n = 16; n < d.got.size(); ++n) {
            const bool wrong = d.got[n] != d.sent[n - 16];
            if (n < 1500)
                before += wrong;
            else
                after += wrong;
            if (wrong)
                last = static_cast<int>(n);
        }
        EXPECT_EQ(before, 0);
        EXPECT_GT(after, 0);
        EXPECT_LT(last, 1500 + 16 + 40);
    }
}

// spandsp's V.17 transmitter fed random bits: its points after the
// training, one per symbol as its pulse shaper takes them, and its
// scrambler register when it asked for the first data bit.
struct V17Reference {
    v17_tx_state_t *tx = nullptr;
    std::mt19937 random{17};
    std::vector<int> bits;
    uint32_t registerAtData = 0;
    std::vector<std::complex<float>> points;

    static int nextBit(void *user)
    {
        V17Reference *r = static_cast<V17Reference *>(user);
        if (r->bits.empty())
            r->registerAtData = r->tx->scramble_reg;
        r->bits.push_back(static_cast<int>(r->random() & 1));
        return r->bits.back();
    }
    V17Reference(int bitRate, int samples)
    {
        tx = v17_tx_init(nullptr, bitRate, 0, nextBit, this);
        int step = tx->rrc_filter_step;
        for (int n = 0; n < samples; ++n) {
            int16_t sample;
            v17_tx(tx, &sample, 1);
            if (tx->rrc_filter_step == step)
                continue;
            step = tx->rrc_filter_step;
            if (!bits.empty()) {
                const complexf_t p =
                    tx->rrc_filter[(step + V17_TX_FILTER_STEPS - 1) % V17_TX_FILTER_STEPS];
                points.emplace_back(p.re, p.im);
            }
        }
        v17_tx_free(tx);
    }
};

TEST(V32Trellis, SpandspsV17TransmitterIsTheReference)
{
    // The trellis rates, with the size of spandsp's points in ours.
    const struct {
        const Rate &rate;
        float scale;
    } kPeer[] = {{kRates[0], 2}, {kRates[1], 2}, {kRates[2], 2.049f}, {kRates[3], 2.025f}};
    for (const auto &c : kPeer) {
        const Rate &r = c.rate;
        SCOPED_TRACE(r.bitRate);
        const V17Reference ref(r.bitRate, 8000 * 3);
        const int width = r.uncoded + 2;
        const size_t count = ref.points.size();
        ASSERT_GT(count, 2000u);
        ASSERT_EQ(ref.bits.size(), count * static_cast<size_t>(width));
        // Its data as our symbols (the first bit in time the most
        // significant), scrambled by ours (V.17's polynomial is the calling
        // modem's, 1 + x^-18 + x^-23) from its register.
        std::vector<uint16_t> data(count), scrambled(count);
        for (size_t n = 0; n < count; ++n)
            for (int b = 0; b < width; ++b)
                data[n] = static_cast<uint16_t>(data[n] << 1 | ref.bits[n * width + b]);
        const SDMv32_CONFIG config = {static_cast<int16_t>(width), 18, 23};
        SDMv32 scrambler;
        ASSERT_EQ(SDMv32_init(&scrambler, &config), 1);
        scrambler.shiftRegister = ref.registerAtData;
        scrambled = data;
        SDMv32_scrambler(&scrambler, scrambled.data(), static_cast<int>(count));
        // From one of the 32 trellis and differential states, and from no
        // other, our encoder sends its points.
        int matches = 0;
        for (int start = 0; start < 32; ++start) {
            SMCv32 e;
            SMCv32_init(&e, 1);
            SMCv32_set_trellis(&e, r.selector);
            e.state = static_cast<int16_t>(start >> 2);
            e.dibit = static_cast<int16_t>(start & 3);
            bool same = true;
            for (size_t n = 0; n < count && same; ++n) {
                V32_RING_T ring{};
                SMCv32_encoder_tcm(&e, &scrambled[n], 1, &ring);
                float i, q;
                derotate(ring.words[0], static_cast<int>(n), &i, &q);
                same = std::fabs(i * c.scale - ref.points[n].real()) < 1e-3f &&
                       std::fabs(q * c.scale - ref.points[n].imag()) < 1e-3f;
            }
            matches += same;
        }
        EXPECT_EQ(matches, 1);
        // Our slicer and decoder read its points, our descrambler restores
        // the bits it was given, 16 symbols late, once the decoder has a
        // previous symbol and the descrambler 23 bits of it.
        Slicing s;
        DECv32_trellis(&s.s.dec, r.bitRate);
        SDMv32 descrambler;
        SDMv32_init(&descrambler, &config);
        int errors = 0;
        const size_t settled =
            17 + (23 + static_cast<size_t>(width) - 1) / static_cast<size_t>(width);
        for (size_t n = 0; n < count; ++n) {
            uint16_t bits = static_cast<uint16_t>(
                s.slice(r.slicer, ref.points[n].real() / c.scale, ref.points[n].imag() / c.scale));
            SDMv32_descrambler(&descrambler, &bits, 1);
            if (n >= settled)
                errors += bits != data[n - 16];
        }
        EXPECT_EQ(errors, 0);
    }
}

TEST(V32Trellis, AnyReceivedPointStaysInsideTheTables)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float hostile[][2] = {{nan, 0},   {0, nan},   {inf, -inf}, {1e30f, -1e30f},
                                {-1e9f, 3}, {nan, nan}, {-0.0f, 0},  {40, -40}};
    for (const Rate &r : kRates) {
        SCOPED_TRACE(r.bitRate);
        Slicing s;
        DECv32_trellis(&s.s.dec, r.bitRate);
        for (int round = 0; round < 40; ++round)
            for (const auto &p : hostile) {
                float phase;
                const int16_t bits = s.slice(r.slicer, p[0], p[1], &phase);
                EXPECT_GE(bits, 0);
                EXPECT_LT(bits, 1 << (r.uncoded + 2));
                EXPECT_LT(s.s.dec.vtb.position, VTB_DEPTH);
            }
        // And it recovers on clean points afterwards.
        SMCv32 e;
        SMCv32_init(&e, 1);
        SMCv32_set_trellis(&e, r.selector);
        std::vector<int> sent, got;
        for (int n = 0; n < 200; ++n) {
            const uint16_t x = static_cast<uint16_t>(n * 7 % (1 << (r.uncoded + 2)));
            V32_RING_T ring{};
            SMCv32_encoder_tcm(&e, &x, 1, &ring);
            float i, q;
            derotate(ring.words[0], n, &i, &q);
            sent.push_back(x);
            got.push_back(s.slice(r.slicer, i, q));
        }
        int errors = 0;
        for (int n = 100; n < 200; ++n)
            errors += got[static_cast<size_t>(n)] != sent[static_cast<size_t>(n - 16)];
        EXPECT_EQ(errors, 0);
    }
}

// Symbol errors at 14400 over white noise at an SNR (point power over
// noise power): through the trellis decoder, and by the nearest point
// with the same differential decoding of the top bits.
struct Rates {
    double decoder, nearest;
};
Rates errorRates14400(double snrDb, int symbols)
{
    const Rate &r = kRates[3];
    const float sigma = static_cast<float>(std::sqrt(10 / std::pow(10.0, snrDb / 10) / 2));
    SMCv32 e;
    SMCv32_init(&e, 1);
    SMCv32_set_trellis(&e, r.selector);
    Slicing s;
    DECv32_trellis(&s.s.dec, r.bitRate);
    std::mt19937 random(static_cast<unsigned>(snrDb * 100));
    std::normal_distribution<float> gauss(0, sigma);
    std::vector<int> sent;
    long viterbi = 0, nearest = 0;
    int top = 0;
    for (int n = 0; n < symbols; ++n) {
        const uint16_t x = static_cast<uint16_t>(random() & 63);
        sent.push_back(x);
        V32_RING_T ring{};
        SMCv32_encoder_tcm(&e, &x, 1, &ring);
        float i, q;
        derotate(ring.words[0], n, &i, &q);
        i += gauss(random);
        q += gauss(random);
        const int16_t got = s.slice(r.slicer, i, q);
        if (n >= 16)
            viterbi += got != sent[static_cast<size_t>(n - 16)];
        // The nearest of the 128 points.
        int best = 0;
        float bestD = 0;
        for (int p = 0; p < 128; ++p) {
            const float di = i * 2.025f - VTBv32_IMAP128[p], dq = q * 2.025f - VTBv32_QMAP128[p];
            const float d = di * di + dq * dq;
            if (p == 0 || d < bestD) {
                best = p;
                bestD = d;
            }
        }
        const int bits = best & 63, t = bits >> 4;
        const int decided = VTB_DIFF_TBL[top * 4 + t] << 4 | (bits & 15);
        top = t;
        nearest += n > 0 && decided != x;
    }
    return {static_cast<double>(viterbi) / symbols, static_cast<double>(nearest) / symbols};
}

TEST(V32Trellis, AtOneInTenThousandTheDecoderNeedsTwoDecibelsLessThanNearestPoint)
{
    // Where the decoder reaches 1e-4, nearest-point slicing 2 dB stronger
    // is still above it.
    double snr = 21;
    Rates at{1, 1};
    while (snr < 30) {
        at = errorRates14400(snr, 100000);
        if (at.decoder <= 1e-4)
            break;
        snr += 0.5;
    }
    ASSERT_LE(at.decoder, 1e-4);
    const Rates stronger = errorRates14400(snr + 2, 100000);
    std::printf("14400: decoder %.2g at %.1f dB; nearest point %.2g there, %.2g at %.1f dB\n",
                at.decoder, snr, at.nearest, stronger.nearest, snr + 2);
    EXPECT_GT(stronger.nearest, 1e-4);
}

TEST(V32Slicers, DataSlicersReferToTheNearestPointInsideAndOutside)
{
    // The reference point (magnitude and angle) is a nearest constellation
    // point of the received one, in the groups, across the wedges and
    // beyond the corners of the crosses.
    struct Case {
        FSE_SLICER slicer;
        int selector, points;
    };
    const Case cases[] = {{FSE_decision_16pt, V32_SEL_4BIT, 16},
                          {FSE_decision_32pt, V32_SEL_9600T, 32},
                          {FSE_decision_64pt, V32_SEL_12000, 64},
                          {FSE_decision_128pt, V32_SEL_14400, 128}};
    std::mt19937 random(21);
    std::uniform_real_distribution<float> where(-6, 6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points);
        std::vector<float> pi, pq;
        for (int k = 0; k < c.points; ++k) {
            float i, q;
            V32_word_point((c.selector << 8) | k, &i, &q);
            pi.push_back(i);
            pq.push_back(q);
        }
        Slicing s;
        DECv32_trellis(&s.s.dec, c.points == 32 ? 9600 : c.points == 64 ? 12000 : 14400);
        int wrong = 0;
        for (int n = 0; n < 20000; ++n) {
            // Near the constellation mostly, some far outside.
            const float scale = n % 10 == 0 ? 3.0f : 0.75f;
            const float i = where(random) * scale, q = where(random) * scale;
            float phase = 0, magnitude = 0;
            s.outI[0] = i;
            s.outQ[0] = q;
            phase = static_cast<float>(std::atan2(q, i));
            magnitude = std::sqrt(i * i + q * q);
            c.slicer(&s.s.fse, &phase, &magnitude);
            // The constellation point the reference names (the magnitude
            // factors are rounded), and the nearest one to the received.
            const float ri = magnitude * std::cos(phase), rq = magnitude * std::sin(phase);
            const auto distance = [&](size_t k, float x, float y) {
                return (x - pi[k]) * (x - pi[k]) + (y - pq[k]) * (y - pq[k]);
            };
            size_t named = 0, nearest = 0;
            for (size_t k = 1; k < pi.size(); ++k) {
                if (distance(k, ri, rq) < distance(named, ri, rq))
                    named = k;
                if (distance(k, i, q) < distance(nearest, i, q))
                    nearest = k;
            }
            const float best = distance(nearest, i, q);
            // Beyond the start distance (10, or 100 on the 64-point grid)
            // the first candidate stays.
            if ((c.points == 16 && best >= 10) || (c.points == 64 && best * 2.049f * 2.049f >= 100))
                continue;
            wrong += std::fabs(distance(named, i, q) - best) > 1e-4f * (1 + best);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(V32Slicers, RetrainMonitorSeesAReversalAfterASteadyToneNotData)
{
    // Data: the monitor never reports.
    Slicing data;
    std::mt19937 random(4);
    for (int n = 0; n < 5000; ++n) {
        const int p = static_cast<int>(random() % 16);
        data.slice(FSE_decision_16pt, DECv32_IMAP16[p], DECv32_QMAP16[p]);
    }
    EXPECT_EQ(data.s.dec.retrain, 0);
    // Data, then the remote's AC (two points alternating), then CA: the
    // reversal inside the window reports a retrain.
    Slicing ac;
    for (int n = 0; n < 200; ++n) {
        const int p = static_cast<int>(random() % 16);
        ac.slice(FSE_decision_4pt, DECv32_IMAP16[p], DECv32_QMAP16[p]);
    }
    for (int n = 0; n < 50; ++n)
        ac.slice(FSE_decision_4pt, n % 2 ? 3.0f : -3.0f, n % 2 ? 1.0f : -1.0f);
    EXPECT_EQ(ac.s.dec.retrain, 0);
    for (int n = 0; n < 4; ++n)
        ac.slice(FSE_decision_4pt, n % 2 ? 3.0f : -3.0f, n % 2 ? 1.0f : -1.0f);
    ac.slice(FSE_decision_4pt, 3, 1); // the reversal: C where A was due
    EXPECT_EQ(ac.s.dec.retrain, 2);
    // A tone that stays steady reports the long form once its count is 60.
    Slicing tone;
    for (int n = 0; n < 200; ++n)
        tone.slice(FSE_decision_4pt, n % 2 ? 3.0f : -3.0f, n % 2 ? 1.0f : -1.0f);
    EXPECT_EQ(tone.s.dec.retrain, 1);
}

TEST(V32Helpers, TurnaroundDelayAndClampedData)
{
    EXPECT_EQ(CalcTurnAroundDelay(100, 10.2f, 5.4f, 3.0f), 81);
    EXPECT_EQ(CalcTurnAroundDelay(100, 10.3f, 5.4f, 3.0f), 81);
    EXPECT_EQ(CalcTurnAroundDelay(100, 10.4f, 5.4f, 3.0f), 81);
    EXPECT_EQ(CalcTurnAroundDelay(10, 10.2f, 5.4f, 3.0f), 0);
    uint32_t rx[5] = {};
    RxClampV32(rx, 4);
    EXPECT_EQ(rx[3], 255u);
    EXPECT_EQ(rx[4], 0u);
}

} // namespace
