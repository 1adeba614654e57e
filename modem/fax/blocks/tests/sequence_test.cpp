// The training-sequence generator and detector, the 16-bit FIFO and the
// V.21 demodulator's bit synchroniser: the listed edge cases as one table,
// then the generators, the detectors and their bad input.
#include "blocks/fax_dsp.h"
#include "tests/fax_test.h"

#include <gtest/gtest.h>

#include <string>

namespace faxdsp
{
namespace
{

using fax_test::sine;

class FaxSequences : public fax_test::FaxKernelTest
{
};

// The bits bit_sync gives for a run of decisions.
std::vector<uint32_t> synchronise(const std::string &decisions)
{
    FSD d = {};
    d.cfg = FSD_CFG;
    d.timing = 12;
    std::vector<uint32_t> out(decisions.size() + 1);
    int n = 0;
    for (const char c : decisions)
        n = bit_sync(&d, static_cast<uint32_t>(c - '0'), out.data(), n);
    out.resize(n);
    return out;
}

TEST_F(FaxSequences, TheListedEdgeCases)
{
    const struct Case {
        const char *what;
        std::function<void()> check;
    } cases[] = {
        {"MTD_detect: silence 2, a configured tone 0",
         [] {
             MTD *m = MTD_create(nullptr, nullptr);
             std::vector<float> x(800);
             EXPECT_EQ(MTD_detect(m, x.data(), 800), MTD_TOO_QUIET);
             x = sine(1100, 0.5, 800);
             EXPECT_EQ(MTD_detect(m, x.data(), 800), MTD_TONES);
             MTD_delete(m);
         }},
        {"TONE_generate with period 0 never reverses",
         [] {
             TONE_CONFIG c = TONE_CFG;
             c.period = 0;
             TONE *gen = TONE_create(nullptr, &c);
             TONE *finder = TONE_create(nullptr, nullptr);
             std::vector<float> x(160);
             for (int block = 0; block < 250; ++block) {
                 TONE_generate(gen, x.data(), 160);
                 EXPECT_EQ(TONE_find_rev(finder, x.data(), 160), 0.0f) << block;
             }
             TONE_delete(gen);
             TONE_delete(finder);
         }},
        {"FIFO_read on an empty FIFO: 0, every output the fill value",
         [] {
             const FIFO_CONFIG c = {0, 4, 7};
             FIFO *f = FIFO_create(nullptr, &c);
             int16_t out[5] = {1, 1, 1, 1, 1};
             EXPECT_EQ(FIFO_read(f, out, 5), 0);
             for (const int16_t v : out)
                 EXPECT_EQ(v, 7);
             FIFO_delete(f);
         }},
        {"FIFO_write on a full FIFO: 0",
         [] {
             const FIFO_CONFIG c = {0, 3, 0};
             FIFO *f = FIFO_create(nullptr, &c);
             const int16_t in[4] = {1, 2, 3, 4};
             EXPECT_EQ(FIFO_write(f, in, 4), 3);
             EXPECT_EQ(FIFO_write(f, in, 1), 0);
             int16_t out[3];
             EXPECT_EQ(FIFO_read(f, out, 3), 3);
             EXPECT_EQ(out[2], 3);
             FIFO_delete(f);
         }},
        {"SGD_sequence_det stops at the first exact offset",
         [] {
             const int16_t reference[3] = {0x12, 0x34, 0x56};
             SGD_CONFIG c = SGD_CFG;
             c.maxReference = 3;
             c.maxBlock = 8;
             c.detector = {reference, 3, 0.75f, 0, 0, 0};
             SGD *s = SGD_create(nullptr, &c);
             // Two exact copies; the first wins.  The offset is that of
             // the new symbol that ends the match.
             const int16_t in[8] = {0, 0x12, 0x34, 0x56, 0x12, 0x34, 0x56, 0};
             EXPECT_EQ(SGD_sequence_det(s, in, 8), 3);
             SGD_STATUS st;
             SGD_status(s, &st);
             EXPECT_EQ(st.found, 1);
             EXPECT_FLOAT_EQ(st.quality, 1.0f);
             EXPECT_EQ(st.match[0], 0x12);
             EXPECT_EQ(st.match[2], 0x56);
             SGD_delete(s);
         }},
        {"fewer than half a bit of disagreeing samples keep the bit, consecutive or not",
         [] {
             // 24 samples per bit: 11 ones among the zeros, 11 in a row.
             const std::string scattered = "010101010101010101010100";
             const std::string run = "000011111111111000000000";
             EXPECT_EQ(synchronise(scattered), std::vector<uint32_t>({0}));
             EXPECT_EQ(synchronise(run), std::vector<uint32_t>({0}));
             // The twelfth disagreeing sample, scattered too, turns it.
             EXPECT_EQ(synchronise("010101010101010101010101"), std::vector<uint32_t>({1}));
         }},
    };
    in_float([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            c.check();
        }
    });
}

TEST_F(FaxSequences, BitSyncKeepsItsTimingAverage)
{
    // A bit that changed 6 samples late: average 12 * 127/128 + 6/128.
    FSD d = {};
    d.cfg = FSD_CFG;
    d.timing = 12;
    uint32_t out[4];
    int n = 0;
    for (int i = 0; i < 6; ++i)
        n = bit_sync(&d, 0, out, n);
    EXPECT_EQ(n, 0);
    for (int i = 0; i < 12; ++i)
        n = bit_sync(&d, 1, out, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(out[0], 1u);
    EXPECT_FLOAT_EQ(d.timing, 12.0f * 127 / 128 + 6.0f / 128);
}

TEST_F(FaxSequences, SymbolAndSequenceGenerators)
{
    in_float([&] {
        const int16_t sequence[3] = {5, 6, 7};
        SGD_CONFIG c = SGD_CFG;
        c.bits = 4;
        c.generator = {sequence, 3, 1, 9, 0x0321, 3};
        SGD *s = SGD_create(nullptr, &c);
        ASSERT_NE(s, nullptr);
        int16_t out[7];
        // The pattern from its most significant symbol down, around again.
        EXPECT_EQ(SGD_symbol_gen(s, out, 4), 1);
        EXPECT_EQ(std::vector<int16_t>(out, out + 4), std::vector<int16_t>({3, 2, 1, 3}));
        // Repeating: 5 6 7 5 6 7 5, two repeats.
        EXPECT_EQ(SGD_sequence_gen(s, out, 7), 2);
        EXPECT_EQ(std::vector<int16_t>(out, out + 7), std::vector<int16_t>({5, 6, 7, 5, 6, 7, 5}));
        SGD_STATUS st;
        SGD_status(s, &st);
        EXPECT_EQ(st.repeats, 2);
        SGD_status(s, &st);
        EXPECT_EQ(st.repeats, 0) << "status clears the results";
        // Single: the fill follows, the count is 1.
        SGD_GENERATOR once = c.generator;
        once.repeat = 0;
        const SGD_CONTROL control = {&once, nullptr};
        EXPECT_EQ(SGD_control(s, &control), 1);
        EXPECT_EQ(SGD_sequence_gen(s, out, 5), 0);
        EXPECT_EQ(std::vector<int16_t>(out, out + 5), std::vector<int16_t>({5, 6, 7, 9, 9}));
        SGD_status(s, &st);
        EXPECT_EQ(st.repeats, 1);
        // Pattern shifts of 16 bits or more give 0.
        SGD_GENERATOR wide = c.generator;
        wide.pattern = 0xffff;
        wide.patternLength = 6; // shifts 20 and 16 first
        const SGD_CONTROL widen = {&wide, nullptr};
        SGD_control(s, &widen);
        SGD_symbol_gen(s, out, 6);
        EXPECT_EQ(std::vector<int16_t>(out, out + 6), std::vector<int16_t>({0, 0, 15, 15, 15, 15}));
        SGD_delete(s);
    });
}

TEST_F(FaxSequences, DetectorsFindTheirReferenceAndPattern)
{
    in_float([&] {
        const int16_t reference[4] = {1, 0, 1, 1};
        SGD_CONFIG c = SGD_CFG;
        c.bits = 1;
        c.maxReference = 4;
        c.maxBlock = 4;
        c.detector = {reference, 4, 0.75f, 0x5, 0x7, 0x3};
        SGD *s = SGD_create(nullptr, &c);
        ASSERT_NE(s, nullptr);
        // Ten symbols in blocks of 4: the reference (one bit off, within
        // tolerance) ends at symbol 8; the history is never left.
        const int16_t in[10] = {0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
        EXPECT_EQ(SGD_sequence_det(s, in, 10), 8);
        SGD_STATUS st;
        SGD_status(s, &st);
        EXPECT_EQ(st.found, 1);
        EXPECT_FLOAT_EQ(st.quality, 0.75f);
        // Nothing close: -1.
        const int16_t zeros[4] = {};
        EXPECT_EQ(SGD_sequence_det(s, zeros, 4), -1);
        // The pattern 101 ends at the symbol of index 2; 11 captured.
        const int16_t bits[4] = {1, 0, 1, 1};
        EXPECT_EQ(SGD_pattern_det(s, bits, 4), 2);
        SGD_status(s, &st);
        EXPECT_EQ(st.patternFound, 1);
        EXPECT_EQ(st.captured, 0x1u);
        EXPECT_EQ(SGD_pattern_det(s, zeros, 4), -1);
        // Correlation over bits.
        const int16_t other[4] = {0, 0, 1, 0};
        EXPECT_FLOAT_EQ(SGD_correlate(1, reference, other, 4), 0.5f);
        EXPECT_FLOAT_EQ(SGD_correlate(1, reference, reference, 4), 1.0f);
        // A reference beyond the maximum changes nothing.
        SGD_DETECTOR big = c.detector;
        big.referenceLength = 5;
        const SGD_CONTROL control = {nullptr, &big};
        EXPECT_EQ(SGD_control(s, &control), 0);
        EXPECT_EQ(s->cfg.detector.referenceLength, 4);
        SGD_delete(s);
        // And the same in a create.
        c.detector.referenceLength = 5;
        EXPECT_EQ(SGD_create(nullptr, &c), nullptr);
        for (int n = 0; n < 2; ++n) {
            fake_core_state.failAfter = n;
            EXPECT_EQ(SGD_create(nullptr, nullptr), nullptr);
            EXPECT_EQ(FIFO_create(nullptr, nullptr), nullptr);
        }
        fake_core_state.failAfter = -1;
    });
}

} // namespace
} // namespace faxdsp
