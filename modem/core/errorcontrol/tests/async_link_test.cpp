// A buffered link against spandsp's start-stop transmitter and receiver as
// the far end: what the DTE sends reaches spandsp, and what spandsp sends
// reaches the DTE, both byte-exact; and an answerer that hears only text
// during detection.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" {
#include <spandsp.h>
}

namespace
{

struct Text {
    std::vector<uint8_t> bytes;
    size_t next = 0;
    bool done = false;
};

int next_byte(void *user)
{
    auto *t = static_cast<Text *>(user);
    if (t->next >= t->bytes.size()) {
        t->done = true;
        return SIG_STATUS_END_OF_DATA;
    }
    return t->bytes[t->next++];
}

void take_byte(void *user, int byte)
{
    if (byte >= 0)
        static_cast<std::vector<uint8_t> *>(user)->push_back(static_cast<uint8_t>(byte));
}

class AsyncLink : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

TEST_F(AsyncLink, SpandspAtTheFarEnd)
{
    const uint32_t width = 4, perBlock = 12;
    EngineSide s;
    EcEngine *e = &s.engine;
    s.sregs[100] = (s.sregs[100] & ~7) | 6; // auto-reliable: falls back to buffered
    V42VMI_create(e, 3, width, 0, 0, 500, 100);

    Text far;
    std::mt19937 r(9);
    for (int i = 0; i < 3000; ++i)
        far.bytes.push_back(static_cast<uint8_t>(r()));
    std::vector<uint8_t> near(3000);
    for (auto &b : near)
        b = static_cast<uint8_t>(r());
    async_tx_state_t *tx = async_tx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, next_byte, &far);
    std::vector<uint8_t> atFar, atNear;
    async_rx_state_t *rx = async_rx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, take_byte, &atFar);

    size_t fed = 0;
    uint32_t symbols[perBlock];
    std::vector<int> bits;
    bool started = false;
    bool linked = false; // the far end starts once detection has given up
    int linkedBlocks = 0;
    for (int block = 0; block < 3000 && (atFar.size() < near.size() || atNear.size() < 3000);
         ++block) {
        if (linked && ++linkedBlocks == 5)
            atFar.clear(); // the last detection character, cut short
        while (linkedBlocks > 5 && fed < near.size() && GetQueAvailableSize(&s.fromDte) > 0) {
            PutQue(&s.fromDte, &near[fed], 1, 0);
            ++fed;
        }
        V42VMI_main(e, V42VMI_EV_RUN, nullptr);
        TCI_timer_10ms(e);
        V42VMI_getbits(e, symbols, perBlock, 0);
        bits.clear();
        append_bits(bits, symbols, perBlock, width);
        for (int b : bits)
            async_rx_put_bit(rx, b);
        bits.clear();
        for (uint32_t i = 0; i < perBlock * width; ++i) {
            int bit = far.done || !linked ? 1 : async_tx_get_bit(tx);
            bits.push_back(far.done || bit != 0 ? 1 : 0);
        }
        std::vector<uint32_t> in = to_symbols(bits, width);
        uint32_t answer = V42VMI_main(e, started ? V42VMI_EV_RUN : V42VMI_EV_START_LINK, nullptr);
        if (linked) {
            ASSERT_EQ(answer, 2u);
        } else if (answer == 2) {
            linked = true;
        }
        started = true;
        V42VMI_putbits(e, in.data(), static_cast<uint32_t>(in.size()), 0);
        TCI_timer_10ms(e);
        std::vector<uint8_t> x = s.drainToDte();
        atNear.insert(atNear.end(), x.begin(), x.end());
    }
    async_tx_free(tx);
    async_rx_free(rx);
    EXPECT_TRUE(atFar == near);
    EXPECT_TRUE(atNear == far.bytes);
}

// An answerer asking for error control hears only text from spandsp's
// start-stop transmitter: after its detection time it falls back to a
// buffered link, and the text received meanwhile reaches the DTE, and
// then what follows it.  In mode 4 (no fallback) the link is released.
TEST_F(AsyncLink, AnswererFallsBackOnText)
{
    for (int mode : {6, 4}) {
        SCOPED_TRACE(mode);
        const uint32_t width = 4, perBlock = 12;
        EngineSide s;
        EcEngine *e = &s.engine;
        s.sregs[100] = (s.sregs[100] & ~7) | mode;
        V42VMI_create(e, 3, width, 1, 0, 500, 100);
        Text far;
        const char *line1 = "hello from a modem without error control";
        far.bytes.assign(line1, line1 + strlen(line1));
        async_tx_state_t *tx = async_tx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, next_byte, &far);
        std::vector<uint8_t> atNear;
        uint32_t symbols[perBlock];
        std::vector<int> bits;
        uint32_t answer = 0;
        int block = 0;
        bool more = false;
        for (; block < 1500; ++block) {
            V42VMI_main(e, V42VMI_EV_RUN, nullptr);
            TCI_timer_10ms(e);
            V42VMI_getbits(e, symbols, perBlock, 0);
            if (answer == 2 && !more) {
                const char *line2 = " and more";
                far.bytes.insert(far.bytes.end(), line2, line2 + strlen(line2));
                far.done = false;
                more = true;
                async_tx_free(tx); // a fresh transmitter after its end of data
                tx = async_tx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, next_byte, &far);
            }
            bits.clear();
            for (uint32_t i = 0; i < perBlock * width; ++i) {
                int bit = far.done ? 1 : async_tx_get_bit(tx);
                bits.push_back(far.done || bit != 0 ? 1 : 0);
            }
            std::vector<uint32_t> in = to_symbols(bits, width);
            answer = V42VMI_main(e, block ? V42VMI_EV_RUN : V42VMI_EV_START_LINK, nullptr);
            V42VMI_putbits(e, in.data(), static_cast<uint32_t>(in.size()), 0);
            TCI_timer_10ms(e);
            std::vector<uint8_t> x = s.drainToDte();
            atNear.insert(atNear.end(), x.begin(), x.end());
            if (answer != V42VMI_MODE_ESTABLISHING && (mode == 4 || far.done) && block > 300)
                break;
        }
        async_tx_free(tx);
        EXPECT_GE(block, 250); // 500 ticks of detection
        if (mode == 6) {
            EXPECT_EQ(answer, 2u);
            EXPECT_EQ(std::string(atNear.begin(), atNear.end()),
                      "hello from a modem without error control and more");
        } else {
            EXPECT_EQ(answer, 1u);
        }
    }
}

} // namespace
