// The framing layer's own rules: flags ignored after a reconfiguration,
// zero insertion, aborts, bad and overlong frames, a full FIFO, line
// breaks both ways, the combined step's status bits, refused input, and
// two instances side by side.
#include "errorcontrol/tests/line.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

class Framing : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
    EcDouble d;
};

const std::vector<uint8_t> kFrame = {0x01, 0xFF, 0x7E, 0x3F, 0x80};

TEST_F(Framing, HdlcReceiverIgnoresSixFlagsAfterReconfiguring)
{
    struct Case {
        int flags;
        size_t delivered;
    };
    for (Case c : {Case{5, 0}, Case{6, 1}, Case{20, 1}}) {
        EcDouble e;
        VmiInstance *line = engine_line(e, VMI_FRAMING_HDLC, 8);
        std::vector<int> bits;
        put_flags(bits, c.flags);
        put_frame_bytes(bits, with_fcs(kFrame));
        put_flags(bits, 1);
        feed(e, line, bits);
        ASSERT_EQ(e.dceFrames.size(), c.delivered) << c.flags << " flags";
        if (c.delivered) {
            EXPECT_EQ(e.dceFrames[0], kFrame);
        }
        // Reconfiguring starts the count again.
        VmiControl control = {1, 0, 0, 1, VMI_FRAMING_HDLC, 0, 1};
        VMI_control(e.ec.get(), line, &control);
        e.dceFrames.clear();
        bits.clear();
        put_flags(bits, 5);
        put_frame_bytes(bits, with_fcs(kFrame));
        put_flags(bits, 1);
        feed(e, line, bits);
        EXPECT_TRUE(e.dceFrames.empty());
    }
}

TEST_F(Framing, ZeroInsertionAbortAndFlags)
{
    VmiInstance *line = engine_line(d, VMI_FRAMING_HDLC, 8);
    const std::vector<uint8_t> ones = {0xFF, 0xFF};
    ASSERT_EQ(VMI_data_in(d.ec.get(), line, ones.data(), 2), 1u);
    std::vector<int> bits = sent_bits(d, line, 64, 1);
    while (line->fifo->txBits != 0) // up to the end of a flag
        bits.push_back(static_cast<int>(sent_bits(d, line, 1, 1)[0]));
    // Opening flag, then five ones and an inserted zero, three times over
    // the sixteen ones of data.
    const std::vector<int> want = {0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0,
                                   1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1};
    EXPECT_EQ(std::vector<int>(bits.begin(), bits.begin() + want.size()), want);

    // Our own bits come back as the frame.
    EcDouble far;
    VmiInstance *rx = engine_line(far, VMI_FRAMING_HDLC, 8);
    std::vector<int> line_bits;
    put_flags(line_bits, 6);
    line_bits.insert(line_bits.end(), bits.begin(), bits.end());
    put_flags(line_bits, 1);
    feed(far, rx, line_bits);
    ASSERT_EQ(far.dceFrames.size(), 1u);
    EXPECT_EQ(far.dceFrames[0], ones);

    // Seven ones abort a frame: nothing is delivered and nothing counted.
    far.dceFrames.clear();
    line_bits.clear();
    put_flags(line_bits, 1);
    put_frame_bytes(line_bits, {0x12, 0x34, 0x56});
    for (int i = 0; i < 7; ++i)
        line_bits.push_back(1);
    put_flags(line_bits, 1);
    feed(far, rx, line_bits);
    EXPECT_TRUE(far.dceFrames.empty());
    EXPECT_EQ(far.ec->counters.iTotalBadFrames, 0u);
}

TEST_F(Framing, BadFramesAndOverlongFrames)
{
    VmiInstance *line = engine_line(d, VMI_FRAMING_HDLC, 8);
    EAInit(d.ec.get(), 0);
    EAResumeCountingErrors(&d.ec->oErrorAnalyser);
    struct Case {
        std::vector<uint8_t> onLine;
        std::vector<uint8_t> delivered; // empty: length 0
        bool arrives;
        uint32_t badBytes; // added to the bad-byte counts
        bool overflow;
    };
    std::vector<uint8_t> bad = with_fcs(kFrame);
    bad[1] ^= 0x10;
    std::vector<uint8_t> longest(261, 0x5A), tooLong(262, 0x5A);
    const Case cases[] = {
        {with_fcs(kFrame), kFrame, true, 0, false},
        {bad, {}, true, 5, false},
        {{0x42}, {}, true, 0, false}, // shorter than its FCS: nothing to count
        {with_fcs(longest), longest, true, 0, false},
        {with_fcs(tooLong), {}, false, 0, true},
        {with_fcs(kFrame), kFrame, true, 0, false}, // the next one is fine
    };
    std::vector<int> bits;
    put_flags(bits, 6);
    feed(d, line, bits);
    for (const Case &c : cases) {
        d.dceFrames.clear();
        uint32_t badBefore = d.ec->counters.iTotalBadBytes;
        uint32_t thrownBefore = d.ec->counters.number_of_thrown_bytes;
        bits.clear();
        put_frame_bytes(bits, c.onLine);
        put_flags(bits, 1);
        feed(d, line, bits);
        ASSERT_EQ(d.dceFrames.size(), c.arrives ? 1u : 0u) << c.onLine.size();
        if (c.arrives) {
            EXPECT_EQ(d.dceFrames[0], c.delivered);
        }
        EXPECT_EQ(d.ec->counters.iTotalBadBytes - badBefore, c.badBytes);
        EXPECT_EQ(d.ec->counters.number_of_thrown_bytes - thrownBefore, c.badBytes);
        EXPECT_EQ(line->rxOverflow, c.overflow ? 1u : 0u);
    }
    EXPECT_EQ(d.ec->counters.iTotalBadFrames, 2u);
    // The overlong frame had a good FCS: counted, but not delivered.
    EXPECT_EQ(d.ec->counters.iTotalGoodFrames, 4u);
    EXPECT_EQ(d.ec->oErrorAnalyser.periodBad, 1u);
}

// Without an FCS (synchronous access) a frame longer than the receive
// buffer is dropped whole, not delivered as its wrapped tail.
TEST_F(Framing, FrameLongerThanTheBufferIsDropped)
{
    VmiInstance *line = engine_line(d, VMI_FRAMING_HDLC, 8, 2);
    d.ec->v42vmi_submode = 1; // to the recording sink
    std::vector<int> bits;
    put_flags(bits, 6);
    put_frame_bytes(bits, std::vector<uint8_t>(1100, 0x33));
    put_flags(bits, 1);
    put_frame_bytes(bits, kFrame);
    put_flags(bits, 1);
    for (size_t at = 0; at < bits.size(); at += 2000)
        feed(d, line,
             std::vector<int>(bits.begin() + at, bits.begin() + std::min(bits.size(), at + 2000)));
    ASSERT_EQ(d.dceFrames.size(), 1u);
    EXPECT_EQ(d.dceFrames[0], kFrame);
}

TEST_F(Framing, FullFifoRefusesAWholeFrame)
{
    VmiInstance *line = engine_line(d, VMI_FRAMING_HDLC, 8);
    std::vector<uint8_t> big(250, 0x11);
    ASSERT_EQ(VMI_data_in(d.ec.get(), line, big.data(), 250), 1u); // 253 words
    VmiStatus s;
    VMI_status(d.ec.get(), line, &s);
    ASSERT_EQ(s.freeWords, 520u - 253);
    // A frame is taken while its length, the words queued and 3 stay
    // below the FIFO's size.
    std::vector<uint8_t> fits(263, 0x22), refused(264, 0x22);
    EXPECT_EQ(VMI_data_in(d.ec.get(), line, refused.data(), uint32_t(refused.size())), 0u);
    VMI_status(d.ec.get(), line, &s);
    EXPECT_EQ(s.writeRefused, 1u);
    EXPECT_EQ(s.freeWords, 267u);
    EXPECT_EQ(VMI_data_in(d.ec.get(), line, fits.data(), uint32_t(fits.size())), 1u);
    VMI_status(d.ec.get(), line, &s);
    EXPECT_EQ(s.writeRefused, 0u);
    EXPECT_EQ(s.freeWords, 1u);

    // With the 32-bit FCS a frame needs two words more.
    EcDouble w;
    VmiInstance *wide = engine_line(w, VMI_FRAMING_HDLC, 8, 1, true);
    ASSERT_EQ(VMI_data_in(w.ec.get(), wide, big.data(), 250), 1u); // 255 words
    std::vector<uint8_t> wideFits(259, 0x22), wideRefused(260, 0x22);
    EXPECT_EQ(VMI_data_in(w.ec.get(), wide, wideRefused.data(), 260), 0u);
    EXPECT_EQ(VMI_data_in(w.ec.get(), wide, wideFits.data(), 259), 1u);
    VMI_status(w.ec.get(), wide, &s);
    EXPECT_EQ(s.freeWords, 1u);

    // Start-stop writes take what fits and say the rest was refused.
    EcDouble e;
    VmiInstance *async = engine_line(e, VMI_FRAMING_ASYNC, 8);
    std::vector<uint8_t> text(600, 'x');
    EXPECT_EQ(VMI_data_in(e.ec.get(), async, text.data(), 600), 520u);
    VMI_status(e.ec.get(), async, &s);
    EXPECT_EQ(s.writeRefused, 1u);
    EXPECT_EQ(s.freeWords, 0u);
}

TEST_F(Framing, LineBreaks)
{
    VmiInstance *line = engine_line(d, VMI_FRAMING_ASYNC, 8);
    VmiStatus s;
    struct Case {
        int spaces;
        bool breakSeen;
        std::vector<uint8_t> after; // what a following 'A' gives
    };
    for (const Case &c : {Case{21, false, {0, 0, 'A'}}, Case{22, true, {0, 0, 'A'}},
                          Case{23, true, {0, 0, 'A'}}, Case{40, true, {0, 0, 'A'}}}) {
        d.dceBytes.clear();
        std::vector<int> bits(16, 1);
        for (int i = 0; i < c.spaces; ++i)
            bits.push_back(0);
        for (int i = 0; i < 16; ++i)
            bits.push_back(1);
        bits.push_back(0);
        for (int b = 0; b < 8; ++b)
            bits.push_back(('A' >> b) & 1);
        bits.push_back(1);
        feed(d, line, bits);
        VMI_status(d.ec.get(), line, &s);
        EXPECT_EQ(s.breakSeen, c.breakSeen ? 1u : 0u) << c.spaces;
        // 23 or more spaces restart the assembly: no character is left
        // half-built, and the 'A' comes through.
        ASSERT_FALSE(d.dceBytes.empty());
        EXPECT_EQ(d.dceBytes.back(), 'A') << c.spaces;
    }

    // Sending: the break's length in spaces, then 23 spaces and a mark.
    EcDouble e;
    VmiInstance *tx = engine_line(e, VMI_FRAMING_ASYNC, 8);
    VmiControl control = {0, 1, 30, 0, VMI_FRAMING_ASYNC, 0, 1};
    VMI_control(e.ec.get(), tx, &control);
    std::vector<int> bits = sent_bits(e, tx, 8);
    std::vector<int> want(53, 0);
    want.push_back(1);
    EXPECT_EQ(std::vector<int>(bits.begin(), bits.begin() + 54), want);
    EXPECT_EQ(std::vector<int>(bits.begin() + 54, bits.end()), std::vector<int>(10, 1));
}

TEST_F(Framing, CharacterShapes)
{
    struct Case {
        uint32_t dense;
        std::vector<int> bits; // of 0x41
    };
    const Case cases[] = {
        {1, {0, 1, 0, 0, 0, 0, 0, 1, 0, 1}},
        {0, {0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        EcDouble e;
        VmiInstance *tx = engine_line(e, VMI_FRAMING_ASYNC, 8);
        VmiControl control = {0, 0, 0, 0, VMI_FRAMING_ASYNC, 0, c.dense};
        VMI_control(e.ec.get(), tx, &control);
        const uint8_t a[2] = {0x41, 0x41};
        VMI_data_in(e.ec.get(), tx, a, 2);
        std::vector<int> bits = sent_bits(e, tx, 8);
        std::vector<int> want = c.bits;
        want.insert(want.end(), c.bits.begin(), c.bits.end());
        want.resize(64, 1);
        EXPECT_EQ(bits, want) << "dense " << c.dense;
        VmiStatus s;
        VMI_status(e.ec.get(), tx, &s);
        EXPECT_EQ(s.txDry, 1u);
    }
}

// Symbols exchanged through the instance's own buffer: frames (length,
// bytes) in, three flags before each, status bits out.
TEST_F(Framing, CombinedStepAndItsStatus)
{
    VmiInstance *a = engine_line(d, VMI_FRAMING_HDLC, 8);
    EcDouble far;
    VmiInstance *b = engine_line(far, VMI_FRAMING_HDLC, 8);
    for (VmiInstance *i : {a, b}) {
        i->io->txBits = 8;
        i->io->rxBits = 8;
        i->io->count = 40;
    }
    std::vector<uint32_t> data(1024);
    uint32_t length = 0;
    // Idle flags first, for the six the far end ignores.
    VMI_process(d.ec.get(), a, data.data(), 0, &length);
    std::copy(a->io->symbols, a->io->symbols + 40, b->io->symbols);
    length = 0;
    VMI_process(far.ec.get(), b, data.data(), 0, &length);

    const uint32_t frames[] = {3, 'a', 'b', 'c', 2, 0x19, 0x7E};
    std::copy(std::begin(frames), std::end(frames), data.begin());
    length = 7;
    uint32_t status = VMI_process(d.ec.get(), a, data.data(), 0, &length);
    EXPECT_EQ(status & VMI_STATUS_WRITE_REFUSED, 0u);
    EXPECT_EQ(length, 0u);
    std::vector<int> bits;
    append_bits(bits, a->io->symbols, 40, 8);
    std::vector<int> three;
    put_flags(three, 3);
    EXPECT_EQ(std::vector<int>(bits.begin(), bits.begin() + 24), three);

    std::copy(a->io->symbols, a->io->symbols + 40, b->io->symbols);
    length = 0;
    status = VMI_process(far.ec.get(), b, data.data(), 0, &length);
    ASSERT_EQ(length, 7u);
    EXPECT_EQ(std::vector<uint32_t>(data.begin(), data.begin() + 7),
              std::vector<uint32_t>(std::begin(frames), std::end(frames)));
    EXPECT_TRUE(status & VMI_STATUS_TX_DRY);
    EXPECT_FALSE(status & VMI_STATUS_FIFO_LOW);

    // A write that does not fit; a FIFO with less room than a frame.
    std::vector<uint32_t> big(1024);
    big[0] = 600;
    length = 601;
    status = VMI_process(d.ec.get(), a, big.data(), 0, &length);
    EXPECT_TRUE(status & VMI_STATUS_WRITE_REFUSED);
    big[0] = 250;
    length = 251;
    VMI_process(d.ec.get(), a, big.data(), 0, &length);
    big[0] = 250;
    length = 251;
    status = VMI_process(d.ec.get(), a, big.data(), 0, &length);
    EXPECT_TRUE(status & VMI_STATUS_FIFO_LOW);
    EXPECT_FALSE(status & VMI_STATUS_TX_DRY);
    length = 1025;
    EXPECT_EQ(VMI_process(d.ec.get(), a, big.data(), 0, &length), VMI_STATUS_WRITE_REFUSED);
    EXPECT_EQ(length, 0u);

    // A break on the line of a start-stop instance.
    EcDouble e;
    VmiInstance *c = engine_line(e, VMI_FRAMING_ASYNC, 8);
    c->io->rxBits = 8;
    c->io->txBits = 8;
    c->io->count = 4;
    const uint32_t twentyTwo[4] = {0xFF, 0x00, 0x00, 0x03}; // marks, 22 spaces, marks
    std::copy(std::begin(twentyTwo), std::end(twentyTwo), c->io->symbols);
    length = 0;
    status = VMI_process(e.ec.get(), c, data.data(), 0, &length);
    EXPECT_TRUE(status & VMI_STATUS_BREAK_SEEN);
}

TEST_F(Framing, RefusedInput)
{
    VmiInstance *line = engine_line(d, VMI_FRAMING_ASYNC, 8);
    uint32_t symbols[4] = {1, 2, 3, 4};
    for (uint32_t width : {0u, 22u, 32u, 33u}) {
        EXPECT_EQ(VMI_symbols_pack(d.ec.get(), line, symbols, 4, width), 0u) << width;
        EXPECT_EQ(symbols[0], 1u);
        EXPECT_EQ(VMI_symbols_unpack(d.ec.get(), line, symbols, 4, width), 0u) << width;
    }
    std::vector<uint8_t> tooMuch(1025, 'a');
    EXPECT_EQ(VMI_data_in(d.ec.get(), line, tooMuch.data(), 1025), 0u);
    VmiStatus s;
    VMI_status(d.ec.get(), line, &s);
    EXPECT_EQ(s.freeWords, 520u);
    EXPECT_EQ(s.writeRefused, 1u);
    EXPECT_EQ(VMI_control(d.ec.get(), line, nullptr), -1);
    EXPECT_EQ(VMI_status(d.ec.get(), line, nullptr), -1);

    // At most 3000 symbols are read per call, and the output stays within
    // the maximum per call (262 bytes), the rest flagged as overflow.
    std::vector<int> bits;
    for (int c = 0; c < 400; ++c) {
        bits.push_back(0);
        for (int b = 0; b < 8; ++b)
            bits.push_back(('z' >> b) & 1);
        bits.push_back(1);
    }
    std::vector<uint32_t> many = to_symbols(bits, 1);
    many.resize(5000, 1);
    EXPECT_EQ(VMI_symbols_unpack(d.ec.get(), line, many.data(), 5000, 1), 262u);
    EXPECT_EQ(line->rxOverflow, 1u);
    EXPECT_EQ(d.dceBytes.size(), 262u);
}

// Two framers interleaved block by block give what each gives alone.
TEST_F(Framing, TwoInstancesShareNothing)
{
    auto run = [](EcDouble &e, VmiInstance *line, uint32_t width, int block,
                  const std::vector<uint8_t> &frame, std::vector<uint32_t> &out) {
        if (block % 3 == 0)
            VMI_data_in(e.ec.get(), line, frame.data(), uint32_t(frame.size()));
        uint32_t symbols[32];
        VMI_symbols_pack(e.ec.get(), line, symbols, 32, width);
        out.insert(out.end(), symbols, symbols + 32);
        VMI_symbols_unpack(e.ec.get(), line, symbols, 32, width);
    };
    const std::vector<uint8_t> f1 = {1, 2, 3, 0xFF, 0xFF}, f2 = {9, 8, 7};
    std::vector<uint32_t> alone1, alone2, mixed1, mixed2;
    {
        EcDouble e;
        VmiInstance *l = engine_line(e, VMI_FRAMING_HDLC, 5);
        for (int i = 0; i < 60; ++i)
            run(e, l, 5, i, f1, alone1);
    }
    {
        EcDouble e;
        VmiInstance *l = engine_line(e, VMI_FRAMING_ASYNC, 13);
        for (int i = 0; i < 60; ++i)
            run(e, l, 13, i, f2, alone2);
    }
    EcDouble e1, e2;
    VmiInstance *l1 = engine_line(e1, VMI_FRAMING_HDLC, 5);
    VmiInstance *l2 = engine_line(e2, VMI_FRAMING_ASYNC, 13);
    for (int i = 0; i < 60; ++i) {
        run(e1, l1, 5, i, f1, mixed1);
        run(e2, l2, 13, i, f2, mixed2);
    }
    EXPECT_EQ(mixed1, alone1);
    EXPECT_EQ(mixed2, alone2);
    EXPECT_FALSE(e1.dceFrames.empty());
    EXPECT_EQ(e1.dceFrames.front(), f1);
    EXPECT_EQ(std::vector<uint8_t>(e2.dceBytes.begin(), e2.dceBytes.begin() + 3), f2);
}

} // namespace
