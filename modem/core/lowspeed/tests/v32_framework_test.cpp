// The V.32 segment framework without a line: the start-up patterns, the
// sequence detector and the rate words, the transmit and receive modes,
// segments that end inside a block, the silent steps, and the detectors'
// failure statuses at the segment limit.
#include "lowspeed/v32_framework.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

// Boots the linux24 host before each test and shuts it down afterwards, so nothing kept in the
// host carries over. The plain TEST cases for sequences and registers run without it.
class V32Framework : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

// Starts a new generator on each call, so the result begins at the pattern's first symbol. `width`
// is the pattern's length in bits and `bits` the size of one symbol; a `count` above width / bits
// runs into the repeat.
std::vector<int> symbols(uint32_t pattern, int width, int bits, int count)
{
    V32_GEN g;
    InitGenSequence(&g, pattern, width, bits);
    std::vector<int> out;
    for (int n = 0; n < count; ++n)
        out.push_back(GenSequence(&g));
    return out;
}

TEST(V32Sequences, PatternsAreSentHighestBitsFirstAndRepeated)
{
    // The two-bit values of the four start-up states. C is 3 and D is 2, so the pattern 14 (binary
    // 1110) splits into 11 and 10 and reads C, D.
    const int A = 0, B = 1, C = 3, D = 2;
    EXPECT_EQ(symbols(0, 4, 2, 4), std::vector<int>({A, A, A, A}));
    EXPECT_EQ(symbols(3, 4, 2, 4), std::vector<int>({A, C, A, C}));
    EXPECT_EQ(symbols(12, 4, 2, 4), std::vector<int>({C, A, C, A}));
    EXPECT_EQ(symbols(15, 4, 2, 2), std::vector<int>({C, C}));
    EXPECT_EQ(symbols(1, 4, 2, 4), std::vector<int>({A, B, A, B}));
    EXPECT_EQ(symbols(14, 4, 2, 4), std::vector<int>({C, D, C, D}));
    // A 16-bit word as 8 symbols, then again.
    EXPECT_EQ(symbols(0x0D11, 16, 2, 10), std::vector<int>({0, 0, 3, 1, 0, 1, 0, 1, 0, 0}));
    // With 8-bit symbols a 16-bit word lasts two calls: the high byte 0, the low byte 0xFF, then
    // the high byte again.
    EXPECT_EQ(symbols(0xFF, 16, 8, 3), std::vector<int>({0, 0xFF, 0}));
}

// Feeds a word's 8 symbols; answers whether the last one matched.
bool feed(V32_DET *d, uint16_t word)
{
    // Overwritten at each symbol, so a match on one of the first seven symbols is dropped and only
    // a match that falls on the word's end is reported.
    bool matched = false;
    for (int s : symbols(word, 16, 2, 8))
        matched = DetSequence(d, static_cast<uint16_t>(s));
    return matched;
}

TEST(V32Sequences, RateWordsAndEAreFoundAlsoAfterErrors)
{
    std::mt19937 random(8);
    for (int code = 0; code < V32_RATE_NONE; ++code) {
        SCOPED_TRACE(code);
        V32_DET d;
        // The fourth argument selects which bits of the matched register are left in `word`. All
        // 32 bits keep both rate words here; the E detector below passes 0xFFFF and keeps only the
        // last word.
        InitDetSequence(&d, V32_PATTERN_TWO_RATES, V32_MASK_TWO_WORDS, 0xFFFFFFFF, 2);
        // Noise first, then a damaged word: no match; two good words match.
        for (int n = 0; n < 40; ++n)
            DetSequence(&d, static_cast<uint16_t>(random() & 3));
        EXPECT_FALSE(feed(&d, static_cast<uint16_t>(V32_RATE_SEQ[code] ^ 0x0100)));
        // This good word still has the damaged one in front of it. The pattern spans 32 bits, so
        // two good words in a row are needed.
        EXPECT_FALSE(feed(&d, V32_RATE_SEQ[code]));
        EXPECT_TRUE(feed(&d, V32_RATE_SEQ[code]));
        // Multiplying by 0x10001 puts the same word in both halves: 0x0D11 would give 0x0D110D11.
        EXPECT_EQ(d.word, static_cast<uint32_t>(V32_RATE_SEQ[code]) * 0x10001u);
        // An E word after a rate word.
        V32_DET e;
        InitDetSequence(&e, V32_PATTERN_RATE_THEN_E, V32_MASK_TWO_WORDS, 0xFFFF, 2);
        // Thirteen symbols are 26 bits, so the words that follow do not start on a multiple of 16
        // bits from the detector's start. The match must come from the sliding register, not from
        // a count of whole words.
        for (int n = 0; n < 13; ++n)
            DetSequence(&e, static_cast<uint16_t>(random() & 3));
        EXPECT_FALSE(feed(&e, V32_RATE_SEQ[code]));
        // Two equal rate words must not satisfy this detector: its second half has to be an E
        // word.
        EXPECT_FALSE(feed(&e, V32_RATE_SEQ[code]));
        EXPECT_TRUE(feed(&e, V32_ESEQ[code]));
        EXPECT_EQ(e.word, V32_ESEQ[code]);
        EXPECT_EQ(DecodeRateSeq(static_cast<uint16_t>(e.word)), code);
    }
    // The all-ones register never matches, even a pattern of ones.
    V32_DET ones;
    InitDetSequence(&ones, 0xFFFF, 0xFFFF, 0xFFFF, 2);
    int matches = 0;
    for (int n = 0; n < 100; ++n)
        matches += DetSequence(&ones, 3);
    EXPECT_EQ(matches, 0);
    // One zero symbol breaks the run of ones. After eight more 3s the low 16 bits are ones while
    // the zero sits just above them, so the register as a whole is not all ones and the eighth
    // symbol gives the single match.
    DetSequence(&ones, 0);
    for (int n = 0; n < 8; ++n)
        matches += DetSequence(&ones, 3);
    EXPECT_EQ(matches, 1);
}

TEST(V32Sequences, RateCodesWordsAndTheRateChoice)
{
    EXPECT_EQ(V32_rate_code(4800, 0), V32_RATE_4800);
    EXPECT_EQ(V32_rate_code(9600, 0), V32_RATE_9600);
    EXPECT_EQ(V32_rate_code(9600, 1), V32_RATE_9600T);
    EXPECT_EQ(V32_rate_code(7200, 0), V32_RATE_7200);
    EXPECT_EQ(V32_rate_code(12000, 0), V32_RATE_12000);
    EXPECT_EQ(V32_rate_code(14400, 0), V32_RATE_14400);
    // A speed without a code of its own, such as 2400, falls back to the 4800 code. The second
    // argument chooses the trellis variant at 9600.
    EXPECT_EQ(V32_rate_code(2400, 0), V32_RATE_4800);
    for (int code = 0; code < V32_RATE_NONE; ++code)
        EXPECT_EQ(DecodeRateSeq(V32_RATE_SEQ[code]), code);
    // The table's entry 6 stays; the word sent without a common rate is
    // 0x0111.
    EXPECT_EQ(V32_RATE_SEQ[6], 0x0997);
    EXPECT_EQ(DecodeRateSeq(V32_RATE_SEQ[6]), V32_RATE_NONE);
    struct Case {
        uint16_t received;
        int own;
        uint16_t answer;
    };
    // In these cases the answer sets no bit that the received word lacks: it is what the far end
    // offers, cut down to our own highest rate. Received 0x0FF9 with 9600 trellis gives 0x0FD1,
    // while received 0x0F11 stays as it is because it already offers less.
    const Case cases[] = {
        {0x0FF9, V32_RATE_14400, 0x0FF9}, {0x0FF9, V32_RATE_9600T, 0x0FD1},
        {0x0FF9, V32_RATE_9600, 0x0F11},  {0x0F11, V32_RATE_9600T, 0x0F11},
        {0x0DD1, V32_RATE_12000, 0x0DD1}, {0x0D11, V32_RATE_14400, 0x0D11},
        {0x0111, V32_RATE_14400, 0x0111}, {0x0FF9, V32_RATE_NONE, 0x0111},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CodeRateSeq(c.received, c.own), c.answer) << std::hex << c.received;
    // For this word the E form sets the top four bits and clears 0x0400 and 0x0040. 0x0111 has
    // neither of those two bits, so only its top four change.
    EXPECT_EQ(CodeESeq(0x0FD1), 0xFB91);
    EXPECT_EQ(CodeESeq(0x0111), 0xF111);
    EXPECT_EQ(V32_CONNECT[V32_RATE_14400], 27);
}

TEST_F(V32Framework, ModesAreRateCodePlusOneAndOthersFail)
{
    V32_TX tx;
    ASSERT_EQ(V32_tx_init(&tx, V32_ROLE_CALLING, 0, 1000), 1);
    // Scrambler width in bits per symbol, indexed by mode. Modes 0 and 1 both use 2 bits, and the
    // 3-bit mode comes after the two 4-bit ones, so a mode number does not rank the speeds.
    const int bits[7] = {2, 2, 4, 4, 3, 5, 6};
    for (int mode = 0; mode <= 6; ++mode) {
        EXPECT_EQ(SetTxModeV32(&tx, mode), 1);
        EXPECT_EQ(tx.scrambler.bits, bits[mode]);
    }
    EXPECT_EQ(tx.flags, 0);
    EXPECT_EQ(SetTxModeV32(&tx, 7), 0);
    // A refused mode leaves the last good one in force; only the status and the failure flag
    // change.
    EXPECT_EQ(tx.mode, 6);
    EXPECT_EQ(tx.status, V32_ST_BAD_MODE);
    EXPECT_EQ(tx.flags, V32_FLAG_FAILED);
    V32_tx_free(&tx);

    // Each mode gets a new receiver, so 9 has to raise its own failure instead of inheriting the
    // one from 7. Mode 8 is accepted although it is no rate code plus one; the link test selects
    // it for a second training.
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 8, 7, 9}) {
        SCOPED_TRACE(mode);
        V32_RX rx;
        ASSERT_EQ(V32_rx_init(&rx, V32_ROLE_ANSWERING, 0, 1000), 1);
        const bool ok = mode <= 6 || mode == 8;
        EXPECT_EQ(SetRxModeV32(&rx, mode), ok ? 1 : 0);
        EXPECT_EQ(rx.status, ok ? 0 : V32_ST_BAD_MODE);
        EXPECT_EQ(rx.flags, ok ? 0 : V32_FLAG_FAILED);
        EXPECT_EQ(rx.slicing.dec.decoderOn, mode >= 3 && mode <= 6 ? 1 : 0);
        V32_rx_free(&rx);
    }
}

struct Segments {
    V32_TX *tx;
    std::vector<int> ends; // symbols into the block at each segment end
    int length;
    int pattern = 0;
};

// The transmitter calls this when a segment's symbols run out, which may be in the middle of a
// block. It loads the generator before starting the segment, since the rest of that block is sent
// from both.
void nextSegment(void *context)
{
    Segments &s = *static_cast<Segments *>(context);
    // `symbolsLeft` is what the 12-symbol block still has to send: 7 left means the segment ended
    // after 5 symbols, 2 left means after 10.
    s.ends.push_back(12 - s.tx->symbolsLeft);
    s.pattern = s.pattern == 0 ? 15 : 0; // AA, then CC, ...
    InitGenSequence(&s.tx->gen, static_cast<uint32_t>(s.pattern), 4, 2);
    V32_tx_segment(s.tx, TxHdxCarrierState, s.length);
}

TEST_F(V32Framework, ASegmentEndsInsideABlockAndTheNextFillsTheRest)
{
    V32_TX tx;
    ASSERT_EQ(V32_tx_init(&tx, V32_ROLE_CALLING, 0, 1000), 1);
    Segments s{&tx, {}, 5};
    tx.next = nextSegment;
    tx.context = &s;
    InitGenSequence(&tx.gen, 0, 4, 2);
    V32_tx_segment(&tx, TxHdxCarrierState, 5);
    float out[40];
    EXPECT_EQ(V32TxHdxModem(&tx, nullptr, out), 40);
    EXPECT_EQ(s.ends, std::vector<int>({5, 10}));
    EXPECT_EQ(tx.remaining, 3); // the third segment has sent 2 of its 5
    // A (index 1) and C (index 9) turning with the carrier, by segment.
    for (int n = 0; n < 12; ++n) {
        const int sent = n < 5 || n >= 10 ? 1 : 9;
        // An 1800 Hz carrier at 2400 symbols a second moves three quarters of a turn per symbol,
        // the same as one quarter back. Each quarter adds 4 to an index modulo 16: symbol 0 has 3
        // turns and gives 1 + 12 = 13, symbol 5 has 2 turns and gives 9 + 8 = 17, which wraps to
        // 1.
        const int turns = (-1 - n) & 3;
        EXPECT_EQ(tx.ring.words[n], (sent + 4 * turns) & 15) << n;
    }
    V32_tx_free(&tx);
}

TEST_F(V32Framework, SilentStepsKeepTheScramblerAndTheCarrierTurning)
{
    V32_TX tx;
    ASSERT_EQ(V32_tx_init(&tx, V32_ROLE_CALLING, 0, 1000), 1);
    SeedScramblerV32(&tx, 0x12345);
    V32_tx_segment(&tx, TxHdxNoCarrier, 100);
    float out[40];
    V32TxHdxModem(&tx, nullptr, out);
    EXPECT_NE(tx.scrambler.shiftRegister, 0x12345u);
    EXPECT_EQ(tx.encoder.counter, 0); // 12 turns
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(tx.ring.words[n], V32_SILENCE);
    // Null: zero samples, the block's symbols counted.
    V32_tx_segment(&tx, TxHdxNull, 30);
    // Starting the null segment replaced the 88 symbols left of the one before. Its 30 symbols are
    // 12 + 12 + 6, so it ends halfway through the third block.
    for (int b = 0; b < 3; ++b) {
        V32TxHdxModem(&tx, nullptr, out);
        if (b == 2) {
            float peak = 0;
            for (float v : out)
                peak = std::max(peak, std::fabs(v));
            EXPECT_LT(peak, 1e-3f);
        }
    }
    EXPECT_EQ(tx.remaining, 0x7FFFFFFF); // ended after 30, no next state
    V32_tx_free(&tx);
}

TEST_F(V32Framework, TheToneStepSendsTheToneObjectsToneForTheBlock)
{
    TONE_CONFIG c = TONE_CFG;
    c.frequency = 2100;
    c.amplitude = 1000;
    // Two generators with the same settings: one is lent to the transmitter, the other gives the
    // expected samples. Both advance 160 samples per block and so stay in phase.
    TONE *ours = TONE_create(nullptr, &c), *reference = TONE_create(nullptr, &c);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(reference, nullptr);
    V32_TX tx;
    ASSERT_EQ(V32_tx_init(&tx, V32_ROLE_ANSWERING, 1, 1000), 1);
    tx.tone = ours;
    V32_tx_segment(&tx, TxHdxTone, 180);
    // Block index 1 has 48 symbols, so 180 symbols end 36 into the fourth block. The tone is still
    // expected in all 160 samples of that block.
    for (int b = 0; b < 4; ++b) {
        float out[160], expected[160];
        EXPECT_EQ(V32TxHdxModem(&tx, nullptr, out), 160);
        TONE_generate(reference, expected, 160);
        for (int n = 0; n < 160; ++n)
            ASSERT_FLOAT_EQ(out[n], expected[n]) << b << " " << n;
    }
    V32_tx_free(&tx);
    TONE_delete(ours);
    TONE_delete(reference);
}

struct Failure {
    const char *name;
    V32_RX_DETECTOR detector;
    int status;
};

TEST_F(V32Framework, DetectorsFailAtTheSegmentLimitWithTheirStatus)
{
    const Failure cases[] = {
        {"tone", RxHdxTone, V32_ST_NO_TONE},
        {"S tones", RxHdxSTone, V32_ST_NO_S},
        {"rate sequence", RxHdxRateSequence, V32_ST_NO_SEQUENCE},
        {"sequence", RxHdxSequence, V32_ST_NO_SEQUENCE},
        {"E", RxHdxSequenceE, V32_ST_NO_SEQUENCE},
        {"epoch", RxHdxEpoch, V32_ST_NO_EPOCH},
        {"tone and data", RxHdxToneData, V32_ST_NO_S},
        {"null", RxHdxNull, V32_ST_NO_TONE},
    };
    const std::vector<float> quiet(40, 0.0f);
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.name);
        V32_TX tx;
        V32_RX rx;
        ASSERT_EQ(V32_tx_init(&tx, V32_ROLE_CALLING, 0, 1000), 1);
        // 100 ms: 240 symbols, 20 blocks of 12.
        ASSERT_EQ(V32_rx_init(&rx, V32_ROLE_ANSWERING, 0, 100), 1);
        EXPECT_EQ(rx.limit, 240);
        // The link through which a failing receiver can silence its transmitter, checked below by
        // the transmitter's step.
        rx.tx = &tx;
        V32_rx_detector(&rx, c.detector);
        uint32_t data[64];
        int blocks = 0;
        // The bound of 100 blocks ends the loop if a detector never fails.
        while (rx.detector != RxHdxError && blocks < 100) {
            V32RxHdxModem(&rx, quiet.data(), data);
            ++blocks;
        }
        EXPECT_EQ(blocks, 20);
        EXPECT_EQ(rx.status, c.status);
        EXPECT_EQ(rx.flags, V32_FLAG_FAILED);
        EXPECT_EQ(tx.step, TxHdxNoCarrier);
        // The error detector delivers nothing.
        EXPECT_EQ(V32RxHdxModem(&rx, quiet.data(), data), 0);
        V32_rx_free(&rx);
        V32_tx_free(&tx);
    }
    // No signal completes after more than 60 symbols; data never ends.
    V32_RX rx;
    ASSERT_EQ(V32_rx_init(&rx, V32_ROLE_ANSWERING, 0, 100), 1);
    int completed = 0;
    rx.next = [](void *c) { ++*static_cast<int *>(c); };
    rx.context = &completed;
    V32_rx_detector(&rx, RxHdxNoSignal);
    uint32_t data[64];
    // Five blocks are exactly 60 symbols, which is not yet more than 60, so the callback must wait
    // for the sixth block.
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(completed, 0) << b;
        V32RxHdxModem(&rx, quiet.data(), data);
        EXPECT_EQ(data[0], 255u); // clamped
    }
    EXPECT_EQ(completed, 1);
    V32_rx_detector(&rx, RxHdxData);
    // 100 blocks are 1200 symbols, five times the 240-symbol limit, and data mode must neither
    // fail nor call back.
    for (int b = 0; b < 100; ++b)
        V32RxHdxModem(&rx, quiet.data(), data);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(rx.flags, 0);
    V32_rx_free(&rx);
}

TEST(V32Registers, FiveRegistersAndNothingBeyond)
{
    V32_REGS regs = {};
    for (int i = 0; i < 5; ++i)
        StoreReg(&regs, i, 100 + i);
    // The value 7 differs from everything stored, so a write that landed on a valid register would
    // show in the loop below.
    StoreReg(&regs, 5, 7);
    StoreReg(&regs, -1, 7);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadReg(&regs, i), 100 + i);
    EXPECT_EQ(ReadReg(&regs, 5), 0);
    EXPECT_EQ(ReadReg(&regs, 1000), 0);
    EXPECT_EQ(ReadReg(&regs, -1), 0);
}

TEST_F(V32Framework, STonesAreHeardOnTheLineAndAt7200Hertz)
{
    // S from our transmitter, heard as 600, 1800, 3000 Hz on the line's
    // samples and as 666.67, 2000, 3333.33 Hz on the receiver's 7200 Hz
    // signal taken at the line's rate.
    const float line[3] = {600, 1800, 3000}, data[3] = {666.67f, 2000, 3333.33f};
    for (int onData = 0; onData < 2; ++onData) {
        SCOPED_TRACE(onData);
        V32_TX tx;
        ASSERT_EQ(V32_tx_init(&tx, V32_ROLE_CALLING, 0, 900), 1);
        InitGenSequence(&tx.gen, 1, 4, 2);
        V32_tx_segment(&tx, TxHdxCarrierState, 0x7FFFFFFF);
        V32_RX rx;
        ASSERT_EQ(V32_rx_init(&rx, V32_ROLE_ANSWERING, 0, 1000), 1);
        const MTD_CONFIG c = {onData ? data : line, 3, 0.75f, 0.0075f, 0.9375f};
        rx.sTones = MTD_create(nullptr, &c);
        ASSERT_NE(rx.sTones, nullptr);
        rx.sOnData = static_cast<int16_t>(onData);
        int completed = 0;
        rx.next = [](void *p) { ++*static_cast<int *>(p); };
        rx.context = &completed;
        V32_rx_detector(&rx, RxHdxSTone);
        float out[40];
        uint32_t received[V32_RX_SYMBOLS_MAX];
        int blocks = 0;
        // 50 blocks are 600 symbols, well under the receiver's limit of 1000 ms or 2400 symbols,
        // so the loop ends before a timeout could.
        for (; blocks < 50 && !completed; ++blocks) {
            V32TxHdxModem(&tx, nullptr, out);
            V32RxHdxModem(&rx, out, received);
        }
        EXPECT_EQ(completed, 1);
        EXPECT_LT(blocks, 20);
        EXPECT_EQ(rx.flags, 0);
        // The test owns the tone detector and deletes it itself; the receiver only borrows the
        // pointer.
        MTD_delete(rx.sTones);
        V32_rx_free(&rx);
        V32_tx_free(&tx);
    }
}

} // namespace
