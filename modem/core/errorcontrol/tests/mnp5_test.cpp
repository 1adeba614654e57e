// MNP class 5 against its worked examples (codes as bit strings, most
// significant bit first) and in round trips through the receive ring.
#include "errorcontrol/tests/mnp5_codec.h"
#include "errorcontrol/tests/pair.h"
#include "errorcontrol/tests/v42bis_codec.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class Mnp5 : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

std::string bits(const std::vector<uint8_t> &bytes)
{
    std::string s;
    for (uint8_t b : bytes)
        for (int i = 7; i >= 0; --i)
            s += ((b >> i) & 1) ? '1' : '0';
    return s;
}

// The flush code and padding that end a stream of `n` bits.
std::string flushed(std::string s)
{
    if (s.size() % 8) {
        s += "11111111111";
        while (s.size() % 8)
            s += '1';
    }
    return s;
}

TEST_F(Mnp5, WorkedExamples)
{
    const std::string a65 = "110000001", rank0 = "0000", b66 = "110000010";
    struct Case {
        const char *name;
        std::vector<uint8_t> input;
        std::string expect;
    };
    std::vector<uint8_t> run300(300, 'A');
    const Case cases[] = {
        {"AA", {'A', 'A'}, flushed(a65 + rank0)},
        {"A once, then at rank 0", {'A', 'B', 'A'}, flushed(a65 + b66 + rank0)},
        {"four equal", {'A', 'A', 'A', 'A', 'B'}, flushed(a65 + rank0 + rank0 + "0001" + b66)},
        {"three equal", {'A', 'A', 'A', 'B'}, flushed(a65 + rank0 + rank0 + "0000" + b66)},
        // Three codes, the count 250 (header 7, body 122), then three
        // codes again and the count 44 (header 5, body 12) at the flush.
        {"300 equal", run300,
         flushed(a65 + rank0 + rank0 + "1111111010" + rank0 + rank0 + rank0 + "10101100")},
        // 0xFF starts at rank 255: header 7 and 0xFE, not the flush code.
        {"rank 255", {0xFF}, flushed("11111111110")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mnp5Codec k;
        std::vector<uint8_t> out = k.code(c.input);
        EXPECT_EQ(bits(out), c.expect);
        EXPECT_EQ(k.decode(out), c.input);
    }
    Mnp5Codec k;
    EXPECT_EQ(k.code({'A', 'A'}), (std::vector<uint8_t>{0xC0, 0x87, 0xFF}));
    // Two codes of rank 0 fill a byte; with no count pending the flush
    // then sends nothing.
    EXPECT_EQ(k.code({'A', 'A'}, false), std::vector<uint8_t>{0x00});
    EXPECT_TRUE(k.code({}).empty());
}

std::vector<uint8_t> runs(size_t n, uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        size_t len = 1 + r() % 600;
        uint8_t b = static_cast<uint8_t>(r() % 4);
        v.insert(v.end(), std::min(len, n - v.size()), b);
    }
    return v;
}

// Text, random bytes and runs in chunks of 1 to 300 bytes with a flush
// after each come back as they went.
TEST_F(Mnp5, RoundTripsInFlushedChunks)
{
    std::vector<uint8_t> text = text_fixture();
    ASSERT_FALSE(text.empty());
    const std::pair<const char *, std::vector<uint8_t>> inputs[] = {
        {"text", text}, {"random", random_bytes(60000, 3)}, {"runs", runs(60000, 4)}};
    for (const auto &in : inputs) {
        SCOPED_TRACE(in.first);
        Mnp5Codec k;
        std::mt19937 r(9);
        std::vector<uint8_t> codes;
        for (size_t at = 0; at < in.second.size();) {
            size_t n = std::min<size_t>(1 + r() % 300, in.second.size() - at);
            std::vector<uint8_t> chunk(in.second.begin() + at, in.second.begin() + at + n);
            std::vector<uint8_t> c = k.code(chunk);
            codes.insert(codes.end(), c.begin(), c.end());
            at += n;
        }
        EXPECT_TRUE(k.decode(codes) == in.second);
        EXPECT_LE(k.largestWrite, 128u);
    }
    Mnp5Codec k;
    std::vector<uint8_t> codes = k.code(text);
    EXPECT_LT(codes.size(), text.size() * 3 / 4); // text compresses
}

// Whatever arrives, the decoder writes toward the DTE in steps of about
// 110 bytes and only while the DTE has room.
TEST_F(Mnp5, AnyInputIsDecodedInBoundedSteps)
{
    Mnp5Codec k;
    std::vector<uint8_t> junk = random_bytes(20000, 11);
    std::vector<uint8_t> repeats;
    for (int i = 0; i < 2000; ++i)
        repeats.insert(repeats.end(), {0x00, 0x1F, 0xFF}); // long counts
    for (const auto &in : {junk, repeats}) {
        k.decode(in);
        EXPECT_LE(k.largestWrite, 128u);
    }
}

} // namespace
