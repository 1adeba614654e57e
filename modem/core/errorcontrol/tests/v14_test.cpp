// The start-stop packer's own rules: emission only while more than one
// word's bits are held, characters only while more than 10 positions are
// free, framing errors, refused widths and counts that cannot go negative.
#include "errorcontrol/ec_module.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(V14, PackingFromTheLoadState)
{
    V14State v14;
    uint32_t need = 99;
    V14_GetRequiredCharNum(&v14, 8, &need);
    EXPECT_EQ(need, 1u);
    const uint8_t a = 0x41;
    uint32_t word = 0;
    int32_t delivered = 0;
    EXPECT_EQ(V14_Pack(&v14, &a, 1, &word, &delivered, 8), 0);
    EXPECT_EQ(delivered, 8);
    // Start bit, then 0x41's seven low bits least significant first.
    EXPECT_EQ(word, 0b01000001u);
    EXPECT_EQ(v14.OutBitNum, 30); // its last data bit and the stop bit stay

    V14State idle;
    uint32_t words[2] = {};
    EXPECT_EQ(V14_Pack(&idle, nullptr, 0, words, &delivered, 16), 0);
    EXPECT_EQ(words[0], 0xFFu);
    EXPECT_EQ(words[1], 0xFFu);
    EXPECT_EQ(idle.OutBitNum, 31);
}

TEST(V14, RequiredCharacters)
{
    struct Case {
        int32_t OutBitNum; // free positions before
        int32_t bits;
        uint32_t need;
    };
    const Case cases[] = {
        {32, 0, 0},
        {32, -5, 0},
        {32, 8, 1},
        {32, 160, 17},
        {32, 9, 1},
        {32, 10, 2},
        // Plenty held already: none, never a negative count.
        {2, 8, 0},
        {2, 1, 0},
    };
    for (const Case &c : cases) {
        V14State v14;
        v14.OutBitNum = c.OutBitNum;
        uint32_t need = 1234;
        EXPECT_EQ(V14_GetRequiredCharNum(&v14, c.bits, &need), 0);
        EXPECT_EQ(need, c.need) << c.OutBitNum << " " << c.bits;
    }
}

TEST(V14, Unpacking)
{
    struct Case {
        std::vector<uint32_t> bits; // one-bit words
        std::vector<uint8_t> chars;
        int32_t result;
    };
    std::vector<uint32_t> good = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}; // 0x55, stop
    std::vector<uint32_t> noStop = good;
    noStop[9] = 0;
    const Case cases[] = {
        {good, {0x55}, 0},
        {noStop, {}, 2},
        {std::vector<uint32_t>(40, 1), {}, 0},
    };
    for (const Case &c : cases) {
        V14State v14;
        V14_SetBaud(&v14, 1);
        std::vector<uint32_t> in = c.bits;
        uint8_t chars[16];
        uint32_t count = 77;
        EXPECT_EQ(V14_UnPack(&v14, in.data(), int32_t(in.size()), chars, &count), c.result);
        EXPECT_EQ(std::vector<uint8_t>(chars, chars + count), c.chars);
    }
}

TEST(V14, WidthsOutsideOneTo21AreRefused)
{
    V14State v14;
    V14_SetBaud(&v14, 5);
    for (int32_t w : {0, -1, 22, 32, 40})
        EXPECT_EQ(V14_SetBaud(&v14, w), 0);
    EXPECT_EQ(v14.NumberOfBit, 5);
    V14_SetBaud(&v14, 21);
    EXPECT_EQ(v14.NumberOfBit, 21);
    // The widest words still carry their bits alone.
    const uint8_t text[6] = {0xFF, 0x00, 0xAA, 0x55, 0x0F, 0xF0};
    uint32_t need = 0;
    V14_GetRequiredCharNum(&v14, 42, &need);
    uint32_t words[2];
    int32_t delivered = 0;
    EXPECT_EQ(V14_Pack(&v14, text, int32_t(need), words, &delivered, 42), 0);
    EXPECT_EQ(words[0] >> 21, 0u);
    EXPECT_EQ(words[1] >> 21, 0u);
}

// Two packers interleaved word for word give what each gives alone.
TEST(V14, TwoPackersShareNothing)
{
    auto run = [](V14State &s, int32_t width, int block, std::vector<uint32_t> &out,
                  std::vector<uint8_t> &back) {
        V14_SetBaud(&s, width);
        uint32_t need = 0;
        V14_GetRequiredCharNum(&s, 10 * width, &need);
        std::vector<uint8_t> chars(need, static_cast<uint8_t>('a' + block % 26));
        std::vector<uint32_t> words(10);
        int32_t delivered = 0;
        V14_Pack(&s, chars.data(), int32_t(need), words.data(), &delivered, 10 * width);
        out.insert(out.end(), words.begin(), words.end());
        uint8_t got[32];
        uint32_t count = 0;
        V14_UnPack(&s, words.data(), 10 * width, got, &count);
        back.insert(back.end(), got, got + count);
    };
    std::vector<uint32_t> a1, a2, m1, m2;
    std::vector<uint8_t> b1, b2, n1, n2;
    {
        V14State s;
        for (int i = 0; i < 50; ++i)
            run(s, 3, i, a1, b1);
    }
    {
        V14State s;
        for (int i = 0; i < 50; ++i)
            run(s, 17, i, a2, b2);
    }
    V14State s1, s2;
    for (int i = 0; i < 50; ++i) {
        run(s1, 3, i, m1, n1);
        run(s2, 17, i, m2, n2);
    }
    EXPECT_EQ(m1, a1);
    EXPECT_EQ(m2, a2);
    EXPECT_EQ(n1, b1);
    EXPECT_EQ(n2, b2);
    EXPECT_FALSE(b1.empty());
}

} // namespace
