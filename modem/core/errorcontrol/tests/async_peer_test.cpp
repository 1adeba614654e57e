// Start-stop characters (8 data bits, no parity, one stop bit) against
// spandsp's asynchronous framer, for every symbol width from 1 to 21 bits:
// the framing layer's dense characters and the V.14 packer, both ways.
#include "errorcontrol/tests/line.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

namespace
{

// Runs pseudo-random text through the project's start-stop framing on one side and spandsp's on
// the other, and compares the bytes that arrive. The callbacks feed spandsp's transmitter from a
// Source and collect its receiver's output, while line_bit turns the transmitter into an endless
// line that idles at mark. Bits are regrouped into symbols of the tested width between the two
// sides. The last test uses a V14State directly, to see that a reset leaves nothing of an earlier
// call.
class AsyncPeer : public ::testing::TestWithParam<uint32_t>
{
  protected:
    linux24::Kernel kernel;
};

// Deterministic for a given seed, so a failing width fails the same way on each run. The byte
// comes from bits 16 to 23 because the low bits of such a generator repeat with short periods.
std::vector<uint8_t> text_of(size_t length, uint32_t seed)
{
    std::vector<uint8_t> t(length);
    uint32_t x = seed + 7;
    for (auto &b : t) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return t;
}

struct Source {
    const std::vector<uint8_t> *bytes;
    size_t next;
    bool done; // the last character has gone out whole
};

// The transmitter asks for a byte only when it needs a new character, so the request that finds
// none left also marks the end of the previous stop bit.
int get_byte(void *user)
{
    auto *s = static_cast<Source *>(user);
    if (s->next >= s->bytes->size()) {
        s->done = true;
        return SIG_STATUS_END_OF_DATA;
    }
    return (*s->bytes)[s->next++];
}

// spandsp's next line bit, marks once the text has gone out.
int line_bit(async_tx_state_t *tx, Source *src)
{
    // Checked before and after the call: the first check stops asking a transmitter that has
    // ended, the second replaces the end status, which is not a line bit, with a mark.
    if (src->done)
        return 1;
    int bit = async_tx_get_bit(tx);
    return src->done || bit != 0 ? 1 : 0;
}

void put_byte(void *user, int byte)
{
    // Negative values are spandsp status reports, not characters.
    if (byte >= 0)
        static_cast<std::vector<uint8_t> *>(user)->push_back(static_cast<uint8_t>(byte));
}

TEST_P(AsyncPeer, DenseCharactersBothWays)
{
    const uint32_t width = GetParam();
    const std::vector<uint8_t> text = text_of(3000, width);

    // spandsp to our receiver.
    {
        EcDouble d;
        VmiInstance *line = engine_line(d, VMI_FRAMING_ASYNC, width);
        Source src{&text, 0, false};
        async_tx_state_t *tx = async_tx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, get_byte, &src);
        // Fifty whole symbols per block, so no partial symbol is left when the bits are regrouped.
        std::vector<int> bits(width * 50);
        while (d.dceBytes.size() < text.size() && src.next <= text.size()) {
            for (int &b : bits)
                b = line_bit(tx, &src);
            std::vector<uint32_t> symbols = to_symbols(bits, width);
            VMI_symbols_unpack(d.ec.get(), line, symbols.data(),
                               static_cast<uint32_t>(symbols.size()), width);
            // The last byte has been handed to the transmitter but may still be on its way. Four
            // more blocks are 200 symbols, which even at width 1 is 200 bits, or 20 characters of
            // ten bits.
            if (src.next == text.size() && d.dceBytes.size() < text.size()) {
                for (int i = 0; i < 4; ++i) { // flush the last characters out
                    for (int &b : bits)
                        b = line_bit(tx, &src);
                    symbols = to_symbols(bits, width);
                    VMI_symbols_unpack(d.ec.get(), line, symbols.data(),
                                       static_cast<uint32_t>(symbols.size()), width);
                }
                break;
            }
        }
        async_tx_free(tx);
        EXPECT_EQ(first_difference(d.dceBytes, text), "equal");
    }

    // Ours to spandsp's receiver.
    {
        EcDouble d;
        VmiInstance *line = engine_line(d, VMI_FRAMING_ASYNC, width);
        std::vector<uint8_t> got;
        async_rx_state_t *rx = async_rx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, put_byte, &got);
        size_t written = 0;
        uint32_t symbols[50];
        std::vector<int> bits;
        // The round limit turns a lost character into a failed comparison instead of an endless
        // loop. Width 1 carries 5 characters per round, so 3000 need about 600 rounds.
        for (int round = 0; round < 100000 && got.size() < text.size(); ++round) {
            if (written < text.size())
                written += VMI_data_in(
                    d.ec.get(), line, text.data() + written,
                    static_cast<uint32_t>(std::min<size_t>(text.size() - written, 200)));
            VMI_symbols_pack(d.ec.get(), line, symbols, 50, width);
            bits.clear();
            append_bits(bits, symbols, 50, width);
            for (int b : bits)
                async_rx_put_bit(rx, b);
        }
        async_rx_free(rx);
        EXPECT_EQ(first_difference(got, text), "equal");
    }
}

// The stream layer's calling order: per block, V14_Pack with the
// characters V14_GetRequiredCharNum asked for; 64 KB each way.
TEST_P(AsyncPeer, V14PackerBothWays)
{
    const int32_t width = static_cast<int32_t>(GetParam());
    const std::vector<uint8_t> text = text_of(65536, 99 + width);
    const int32_t bauds = 40;
    // A block is 40 bits at width 1, or 4 characters, and 840 bits at width 21, or 84 characters;
    // the 128 bytes of chars below hold either.
    const int32_t bits = bauds * width;

    // Ours to spandsp.
    {
        V14State v14;
        V14_SetBaud(&v14, width);
        std::vector<uint8_t> got;
        async_rx_state_t *rx = async_rx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, put_byte, &got);
        size_t next = 0;
        std::vector<uint32_t> words(bauds);
        while (got.size() < text.size()) {
            uint32_t need = 0;
            V14_GetRequiredCharNum(&v14, bits, &need);
            // Near the end fewer characters remain than the packer asks for, finally none; the
            // block must still come out full, which the check on delivered confirms.
            int32_t n = static_cast<int32_t>(std::min<size_t>(need, text.size() - next));
            int32_t delivered = 0;
            EXPECT_EQ(V14_Pack(&v14, text.data() + next, n, words.data(), &delivered, bits), 0);
            EXPECT_EQ(delivered, bits);
            next += static_cast<size_t>(n);
            for (uint32_t w : words) {
                // Nothing may be set above the symbol's width; the bits below go to the line
                // highest first.
                ASSERT_EQ(w >> width, 0u);
                for (int32_t b = width; b-- > 0;)
                    async_rx_put_bit(rx, (w >> b) & 1);
            }
        }
        async_rx_free(rx);
        EXPECT_EQ(first_difference(got, text), "equal");
    }

    // spandsp to ours.
    {
        V14State v14;
        V14_SetBaud(&v14, width);
        Source src{&text, 0, false};
        async_tx_state_t *tx = async_tx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, get_byte, &src);
        std::vector<uint8_t> got;
        std::vector<int> line(static_cast<size_t>(bits));
        uint8_t chars[128];
        int32_t framingErrors = 0;
        for (int round = 0; round < 1000000 && got.size() < text.size(); ++round) {
            for (int &b : line)
                b = line_bit(tx, &src);
            std::vector<uint32_t> words = to_symbols(line, static_cast<uint32_t>(width));
            uint32_t count = 0;
            // A result of 2 is counted as a framing error, yet the characters of that block are
            // still collected, so both checks at the end have their say.
            if (V14_UnPack(&v14, words.data(), bits, chars, &count) == 2)
                ++framingErrors;
            got.insert(got.end(), chars, chars + count);
        }
        async_tx_free(tx);
        EXPECT_EQ(first_difference(got, text), "equal");
        EXPECT_EQ(framingErrors, 0);
    }
}

// The upper bound of Range is exclusive, so the widths run from 1 to 21.
INSTANTIATE_TEST_SUITE_P(Widths, AsyncPeer, ::testing::Range(1u, 22u));

// A call that ends mid-character leaves bits in both accumulators; after
// the reset of a new connection the next peer gets only its own bytes.
TEST(V14NextCall, StartsClean)
{
    V14State v14;
    V14_SetBaud(&v14, 7);
    const uint8_t first[3] = {0x55, 0xAA, 0x0F};
    uint32_t words[4];
    int32_t delivered = 0;
    // Three characters make 30 bits with start and stop, and 28 are taken, which leaves 2 in the
    // accumulator.
    V14_Pack(&v14, first, 3, words, &delivered, 28); // bits of the third stay behind
    ASSERT_LT(v14.OutBitNum, 32);
    // In 7 bits this is 0111100, sent from the left: the start bit and six data bits, too few to
    // complete a character.
    const uint32_t half[1] = {0x3C}; // a start bit and some data
    uint8_t chars[8];
    uint32_t count = 0;
    V14_UnPack(&v14, half, 7, chars, &count);
    ASSERT_GT(v14.num_of_bit_in_q, 0);

    // Both assertions above have shown leftovers in each direction, so what follows really depends
    // on this reset.
    V14_Reset(&v14);
    std::vector<uint8_t> got;
    async_rx_state_t *rx = async_rx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, put_byte, &got);
    const uint8_t second[2] = {0x41, 0x42};
    uint32_t need = 0;
    V14_GetRequiredCharNum(&v14, 7 * 8, &need);
    // 56 bits hold 5.6 characters of ten bits, rounded up to 6.
    EXPECT_EQ(need, 6u); // more than the two there are
    uint32_t out[16];
    V14_Pack(&v14, second, 2, out, &delivered, 7 * 8);
    // Two characters fill only 20 of the first 56 bits. This call without input adds 8 more
    // symbols behind them, so the receiver sees the line idle after the text.
    V14_Pack(&v14, nullptr, 0, out + 8, &delivered, 7 * 8);
    for (int i = 0; i < 16; ++i)
        for (int b = 7; b-- > 0;)
            async_rx_put_bit(rx, (out[i] >> b) & 1);
    async_rx_free(rx);
    EXPECT_EQ(got, std::vector<uint8_t>({0x41, 0x42}));

    // Receiving: the half character of the last call is gone.
    std::vector<int> line;
    // Builds the line by hand: start bit 0, data from the lowest bit up, stop bit 1.
    for (uint8_t c : second) {
        line.push_back(0);
        for (int b = 0; b < 8; ++b)
            line.push_back((c >> b) & 1);
        line.push_back(1);
    }
    // The 20 bits are padded with marks to 21, a multiple of 7; the 14 marks after that make 35
    // bits, or 5 symbols.
    while (line.size() % 7)
        line.push_back(1);
    for (int i = 0; i < 14; ++i)
        line.push_back(1);
    std::vector<uint32_t> in = to_symbols(line, 7);
    count = 0;
    // Leftover bits of the old half character would shift the start of the first new one, so both
    // the result 0 and the exact bytes matter.
    EXPECT_EQ(V14_UnPack(&v14, in.data(), static_cast<int32_t>(in.size() * 7), chars, &count), 0);
    EXPECT_EQ(std::vector<uint8_t>(chars, chars + count), std::vector<uint8_t>({0x41, 0x42}));
}

} // namespace
