// A caller without error control: spandsp's start-stop transmitter types
// text at 2400 bit/s into our answerer, which waits for a detection
// pattern that never comes.  Where fallback is allowed it ends detection
// (at the detection time, or earlier at the kept limit) with a buffered
// link and hands the DTE the whole text in order; in LAPM-only mode the
// link is given up and the stream layer is told it is down.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

namespace
{

class PlainPeer : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

// The peer's keyboard: text up to `typed` is there to send.
struct Keyboard {
    std::vector<uint8_t> text;
    size_t typed = 0;
    size_t next = 0;
};

int next_key(void *user)
{
    Keyboard &k = *static_cast<Keyboard *>(user);
    if (k.next >= k.typed)
        return SIG_STATUS_END_OF_DATA;
    return k.text[k.next++];
}

struct PlainLine {
    static const uint32_t kWidth = 4, kPerBlock = 12; // 2400 bit/s
    EngineSide s;
    Keyboard keys;
    async_tx_state_t *tx;
    int bitsLeft = 0; // of the character going out
    bool started = false;
    uint32_t answer = 0;

    PlainLine(int mode, const std::vector<uint8_t> &text)
    {
        s.sregs[100] = (s.sregs[100] & ~7) | mode;
        keys.text = text;
        tx = async_tx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, next_key, &keys);
        V42VMI_create(&s.engine, 3, kWidth, 1, 0, 500, 100);
    }
    ~PlainLine() { async_tx_free(tx); }

    // Marks between characters while nothing is typed.
    int line_bit()
    {
        if (bitsLeft == 0) {
            if (keys.next >= keys.typed)
                return 1;
            bitsLeft = 10;
        }
        --bitsLeft;
        return async_tx_get_bit(tx) ? 1 : 0;
    }

    // One 20 ms block in the stream layer's calling order.
    void block()
    {
        EcEngine *e = &s.engine;
        uint32_t symbols[kPerBlock];
        V42VMI_main(e, V42VMI_EV_RUN, nullptr);
        TCI_timer_10ms(e);
        V42VMI_getbits(e, symbols, kPerBlock, 0);
        for (uint32_t &sym : symbols) {
            sym = 0;
            for (uint32_t b = 0; b < kWidth; ++b)
                sym = (sym << 1) | static_cast<uint32_t>(line_bit());
        }
        answer = V42VMI_main(e, started ? V42VMI_EV_RUN : V42VMI_EV_START_LINK, nullptr);
        started = true;
        V42VMI_putbits(e, symbols, kPerBlock, 0);
        TCI_timer_10ms(e);
    }
};

std::vector<uint8_t> text_of(size_t n)
{
    static const char kWords[] = "the quick brown fox jumps over the lazy dog ";
    std::vector<uint8_t> t(n);
    for (size_t i = 0; i < n; ++i)
        t[i] = static_cast<uint8_t>(kWords[i % (sizeof kWords - 1)]);
    return t;
}

// With fallback allowed (mode 6, the default options: data kept during
// detection, 129 at most before it ends), the answerer makes a buffered
// link after its 500-tick detection time when the peer types little, or
// once it has kept more than 129 characters when the peer types on; the
// DTE gets every character, those kept during detection first.
TEST_F(PlainPeer, AnswererFallsBackAndDeliversTheText)
{
    struct Case {
        const char *name;
        size_t first;      // typed at once; the rest once the link is there
        uint32_t from, to; // the blocks in which the link comes
    };
    const Case cases[] = {
        {"a few words, then the detection time", 60, 248, 256},
        {"typing on, the kept limit", 1200, 26, 34},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> text = text_of(1200);
        PlainLine line(6, text);
        line.keys.typed = c.first;
        uint32_t blocks = 0;
        for (; blocks < 400 && line.answer != 2; ++blocks) {
            line.block();
            ASSERT_TRUE(line.answer == 2 || line.answer == V42VMI_MODE_ESTABLISHING) << line.answer;
        }
        EXPECT_GE(blocks, c.from);
        EXPECT_LE(blocks, c.to);
        EXPECT_EQ(line.s.engine.interface_data.code, EC_IF_CHARACTERS);
        EXPECT_EQ(line.s.engine.BMRregisters[EC_BMR_MODE], 0); // neither LAPM nor MNP
        line.keys.typed = text.size();
        std::vector<uint8_t> got;
        for (int i = 0; i < 800 && got.size() < text.size(); ++i) {
            line.block();
            EXPECT_EQ(line.answer, 2u);
            std::vector<uint8_t> more = line.s.drainToDte();
            got.insert(got.end(), more.begin(), more.end());
        }
        EXPECT_EQ(got, text) << first_difference(got, text);
    }
}

// LAPM only (mode 4): no fallback; after the detection time the answerer
// tries LAPM for 1200 ticks, gives the link up, and the stream layer sees
// 1.  Nothing of the peer's text reaches the DTE.
TEST_F(PlainPeer, LapmOnlyAnswererReleasesTheLink)
{
    PlainLine line(4, text_of(3000));
    line.keys.typed = 3000;
    uint32_t blocks = 0;
    for (; blocks < 1200 && line.answer != 1; ++blocks) {
        line.block();
        if (line.answer != 1) {
            ASSERT_EQ(line.answer, (uint32_t)V42VMI_MODE_ESTABLISHING) << "block " << blocks;
        }
    }
    EXPECT_EQ(line.answer, 1u);
    EXPECT_GE(blocks, 250u + 600u);
    EXPECT_LE(blocks, 250u + 600u + 10u);
    for (int i = 0; i < 20; ++i) {
        line.block();
        EXPECT_EQ(line.answer, 1u);
    }
    EXPECT_TRUE(line.s.drainToDte().empty());
}

} // namespace
