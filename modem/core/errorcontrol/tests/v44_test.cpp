// Our V.44 codec on its own: the words its encoder sends for small inputs,
// what its decoder makes of hand-built streams (and of the peer's faults),
// the monitor's mode switches, flushes and budgets, and round trips over
// every parameter range.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/v42bis_codec.h"
#include "errorcontrol/tests/v44_codec.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

class V44 : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

std::vector<uint8_t> bytes(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

const Bits kCodeword = {1, 1};      // prefix
const Bits kOrdinal = {0, 1};       // prefix
const Bits kAfterCodeword = {0, 2}; // ordinal prefix right after a codeword
const Bits kExtension = {2, 2};     // 0, then 1
const Bits kFlush = {1, 6};         // FLUSH at 6 bits

// The encoder's words for small inputs, each flushed at its end.
TEST_F(V44, EncoderWords)
{
    std::string letters = "abcdefghijklmnopq";
    std::vector<Bits> distinct;
    for (char c : letters) {
        distinct.push_back(kOrdinal);
        distinct.push_back({static_cast<uint32_t>(c), 7});
    }
    std::vector<Bits> extension = distinct;
    // "ab" again is codeword 4; "c" to "o" follow it in the history: an
    // extension of 13 (0 0 0 1 and eight 0 bits); "Z" after it takes the
    // 1-bit prefix.
    for (Bits b : std::vector<Bits>{
             kCodeword, {4, 6}, kExtension, {8, 4}, {0, 8}, kOrdinal, {'Z', 7}, kCodeword, kFlush})
        extension.push_back(b);
    struct Case {
        const char *name;
        std::string input;
        std::vector<Bits> words;
    };
    const Case cases[] = {
        {"a first byte below 128: 1-bit prefix and 7 bits",
         "A",
         {kOrdinal, {'A', 7}, kCodeword, kFlush}},
        {"a repeated two-byte string: one codeword",
         "abab",
         {kOrdinal, {'a', 7}, kOrdinal, {'b', 7}, kCodeword, {4, 6}, kCodeword, kFlush}},
        {"an ordinal of 0x80 or above follows STEPUP",
         "\xC3\x41",
         {kCodeword, {V44_STEPUP, 6}, kOrdinal, {0xC3, 8}, kOrdinal, {0x41, 8}, kCodeword, kFlush}},
        {"a codeword then an ordinal: the 2-bit prefix",
         "ababx",
         {kOrdinal,
          {'a', 7},
          kOrdinal,
          {'b', 7},
          kCodeword,
          {4, 6},
          kAfterCodeword,
          {'x', 7},
          kCodeword,
          kFlush}},
        {"a 13-byte extension at P2 255", letters + "abcdefghijklmnoZ", extension},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        V44Codec codec;
        std::vector<uint8_t> got = codec.encode(bytes(c.input));
        EXPECT_EQ(first_difference(got, pack(c.words)), "equal");
        V44Codec far;
        EXPECT_EQ(first_difference(far.decode(got), bytes(c.input)), "equal");
        EXPECT_EQ(far.errors, 0u);
    }
}

// Hand-built streams through the decoder: what a valid one yields, and
// the peer's faults failing their word without writing past a table.
TEST_F(V44, DecoderStreams)
{
    struct Case {
        const char *name;
        uint16_t n2;
        uint8_t p2;
        uint16_t p3;
        std::vector<Bits> words;
        std::string output;
        uint32_t errors;
    };
    std::vector<Bits> six; // ordinals a to f: defining 4 to 7 and then 8
    for (char c = 'a'; c <= 'f'; ++c) {
        six.push_back(kOrdinal);
        six.push_back({static_cast<uint32_t>(c), 7});
    }
    const std::string kEsc1 = std::string(1, '\0') + "\x33";
    const Case cases[] = {
        {"codeword C1 right after c: c's string and its first byte",
         1024,
         255,
         3072,
         {kOrdinal, {'x', 7}, kOrdinal, {'y', 7}, kCodeword, {4, 6}, kCodeword, {6, 6}},
         "xyxyxyx",
         0},
        {"codeword C1 right after an ordinal: the ordinal twice",
         1024,
         255,
         3072,
         {kOrdinal, {'x', 7}, kCodeword, {4, 6}},
         "xxx",
         0},
        {"STEPUP to 7-bit codewords",
         1024,
         255,
         3072,
         {kOrdinal, {'x', 7}, kOrdinal, {'y', 7}, kCodeword, {V44_STEPUP, 6}, kCodeword, {4, 7}},
         "xyxy",
         0},
        {"a codeword above C1",
         1024,
         255,
         3072,
         {kOrdinal, {'x', 7}, kCodeword, {5, 6}, kOrdinal, {'y', 7}},
         "xy",
         1},
        {"C1 moved past N2R (code 3 never sent)", 8, 255, 3072, six, "abcdef", 1},
        {"STEPUP past N2R",
         64,
         255,
         3072,
         {kOrdinal, {'x', 7}, kCodeword, {V44_STEPUP, 6}, kCodeword, {4, 6}},
         "xxx",
         1},
        {"a string longer than P2R",
         1024,
         13,
         3072,
         {kOrdinal, {'a', 7}, kOrdinal, {'b', 7}, kCodeword, {4, 6}, kExtension, {0, 4}, {7, 3}},
         "abab",
         1},
        {"history past P3R", 1024, 255, 4, six, "abcd", 2},
        {"code 3 empties the dictionary",
         1024,
         255,
         3072,
         {kOrdinal, {'x', 7}, kOrdinal, {'y', 7}, kCodeword, {V44_REINIT, 6}, kCodeword, {4, 6}},
         "xy",
         1},
        {"transparent mode: EID, the escape moved by 51, ECM with an empty dictionary",
         1024,
         255,
         3072,
         {kOrdinal,
          {'a', 7},
          kCodeword,
          {V44_ETM, 6},
          {0, 1},
          {'h', 8},
          {'i', 8},
          {0, 8},
          {V44_EID, 8},
          {51, 8},
          {V44_EID, 8},
          {102, 8},
          {V44_ECM, 8},
          kOrdinal,
          {'z', 7},
          kCodeword,
          {5, 6}},
         "ahi" + kEsc1 + "z",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        V44Codec codec(c.n2, c.p2, c.p3);
        std::vector<uint8_t> stream = pack(c.words);
        EXPECT_EQ(first_difference(codec.decode(stream), bytes(c.output)), "equal");
        EXPECT_EQ(codec.errors, c.errors);
    }
}

// A stream fed one octet at a time, and split at every bit boundary of a
// word, decodes as when it arrives whole.
TEST_F(V44, WordSplitBetweenFrames)
{
    std::vector<uint8_t> text = text_fixture();
    text.resize(4000);
    V44Codec enc;
    std::vector<uint8_t> stream = enc.encode(text);
    for (uint32_t frame : {1u, 2u, 3u, 7u}) {
        SCOPED_TRACE(frame);
        V44Codec dec;
        std::mt19937 r(frame);
        std::vector<uint8_t> got =
            frame == 7 ? dec.decode(stream, &r, frame) : std::vector<uint8_t>();
        if (frame != 7) {
            // Fixed frames of `frame` octets.
            EcLapm &l = dec.engine.lapm;
            for (size_t at = 0; at < stream.size();) {
                for (uint32_t i = 0; i < frame && at < stream.size(); ++i) {
                    l.RR_BUFFER[dec.engine.RR_WRITE++] = stream[at++];
                    ++l.RR_CNT;
                }
                uint8_t space[EC_DTE_TX_STAGING];
                uint32_t n;
                while (dec.dec().Decoder_Main(space, sizeof space, &n) != V44_EXHAUSTED)
                    got.insert(got.end(), space, space + n);
                got.insert(got.end(), space, space + n);
            }
        }
        EXPECT_EQ(first_difference(got, text), "equal");
        EXPECT_EQ(dec.errors, 0u);
    }
}

// At C1 = N2T the encoder sends code 3 and starts again at codeword 4
// with 6-bit codewords: a decoder of exactly N2T codewords follows it
// through many restarts without an error.
TEST_F(V44, RestartAtFullDictionary)
{
    for (uint16_t n2 : {uint16_t(1024), uint16_t(512)}) {
        SCOPED_TRACE(n2);
        std::vector<uint8_t> data = random_bytes(20000, n2);
        V44Codec enc(n2, 255, 6144, 500, 1000); // the monitor never leaves compressed mode
        std::vector<uint8_t> stream = enc.encode(data);
        EXPECT_FALSE(enc.enc().transparent());
        V44Codec dec(n2, 255, 6144);
        EXPECT_EQ(first_difference(dec.decode(stream), data), "equal");
        EXPECT_EQ(dec.errors, 0u);
        EXPECT_GT(stream.size(), data.size()); // random data: every codeword used
    }
}

// Random data: three 500-byte checks with more bits out than in send ETM
// and the bytes go as they are; text after it brings ESC ECM back.
TEST_F(V44, MonitorSwitchesModes)
{
    std::vector<uint8_t> data = random_bytes(3000, 7);
    std::vector<uint8_t> text = text_fixture();
    text.resize(6000);
    data.insert(data.end(), text.begin(), text.end());
    V44Codec enc;
    size_t transparentAt = 0, compressedAt = 0;
    std::vector<uint8_t> stream = enc.encode(data, nullptr, 100, 300, [&](size_t at) {
        if (enc.enc().transparent() && !transparentAt)
            transparentAt = at;
        if (transparentAt && !enc.enc().transparent() && !compressedAt)
            compressedAt = at;
    });
    EXPECT_GE(transparentAt, 1500u);
    EXPECT_LE(transparentAt, 1600u);
    EXPECT_GT(compressedAt, 3000u);
    EXPECT_LT(compressedAt, 4600u);
    V44Codec dec;
    EXPECT_EQ(first_difference(dec.decode(stream), data), "equal");
    EXPECT_EQ(dec.errors, 0u);
    EXPECT_LT(stream.size(), data.size());
}

// A flush in the middle of a match sends the pending word, FLUSH and an
// octet boundary: the far end has every byte so far.  With a budget of 0
// the octets are held and leave, in order, on later calls.
TEST_F(V44, FlushAndBudget)
{
    std::vector<uint8_t> text = bytes("the cat sat on the mat; the cat sat on the ma");
    V44Codec codec;
    EXPECT_EQ(codec.enc().Encoder_Main(text.data(), static_cast<uint32_t>(text.size()), 300), 0u);
    std::vector<uint8_t> stream = codec.take();
    codec.enc().Flush_Request(0);
    EXPECT_TRUE(codec.take().empty());
    EXPECT_FALSE(codec.enc().finished());
    codec.enc().Flush_Complete(1);
    std::vector<uint8_t> one = codec.take();
    EXPECT_EQ(one.size(), 1u);
    codec.enc().Flush_Complete(300);
    EXPECT_TRUE(codec.enc().finished());
    stream.insert(stream.end(), one.begin(), one.end());
    std::vector<uint8_t> rest = codec.take();
    stream.insert(stream.end(), rest.begin(), rest.end());
    V44Codec far;
    EXPECT_EQ(first_difference(far.decode(stream), text), "equal");
    // The same words over budgets of 1, then 0, then 300: a call with no
    // budget takes no input.
    V44Codec held;
    uint32_t n = static_cast<uint32_t>(text.size());
    uint32_t left = held.enc().Encoder_Main(text.data(), n, 1);
    EXPECT_GT(left, 0u);
    std::vector<uint8_t> again = held.take();
    EXPECT_EQ(again.size(), 1u);
    EXPECT_EQ(held.enc().Encoder_Main(text.data() + n - left, left, 0), left);
    EXPECT_TRUE(held.take().empty());
    while (left) {
        if (!held.enc().finished())
            held.enc().Flush_Complete(300);
        else
            left = held.enc().Encoder_Main(text.data() + n - left, left, 300);
        std::vector<uint8_t> got = held.take();
        again.insert(again.end(), got.begin(), got.end());
    }
    held.enc().Flush_Request(300);
    std::vector<uint8_t> got = held.take();
    again.insert(again.end(), got.begin(), got.end());
    EXPECT_EQ(first_difference(again, stream), "equal");
}

std::vector<uint8_t> runs(size_t n, uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<uint8_t> v;
    while (v.size() < n)
        v.insert(v.end(), 1 + r() % 400, static_cast<uint8_t>(r() % 3 ? r() : 0));
    v.resize(n);
    return v;
}

// Text, random bytes, runs and mixes of them, in chunks of 1 to 300 bytes
// with budgets of 0 to 300 and frames of 1 to 300 bytes, cross byte-exact
// at every string length with a width change, and at the smallest and
// largest dictionaries and histories.
TEST_F(V44, RoundTrips)
{
    std::vector<uint8_t> text = text_fixture();
    std::vector<uint8_t> mix;
    for (int i = 0; i < 6; ++i) {
        const std::vector<uint8_t> part =
            i % 3 == 0 ? random_bytes(2500, i)
            : i % 3 == 1
                ? runs(3000, i)
                : std::vector<uint8_t>(text.begin() + 1000 * i, text.begin() + 1000 * i + 4000);
        mix.insert(mix.end(), part.begin(), part.end());
    }
    struct Data {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const Data data[] = {
        {"text", text}, {"random", random_bytes(12000, 3)}, {"runs", runs(20000, 4)}, {"mix", mix}};
    struct Params {
        uint16_t n2;
        uint8_t p2;
        uint16_t p3;
    };
    const Params params[] = {{1024, 13, 3072},  {1024, 46, 3072},  {2048, 47, 6144},
                             {512, 78, 1024},   {1024, 79, 4096},  {2048, 142, 6144},
                             {1536, 143, 2000}, {2048, 255, 6144}, {512, 255, 512}};
    uint32_t seed = 1;
    for (const Data &d : data) {
        for (const Params &p : params) {
            SCOPED_TRACE(std::string(d.name) + " N2 " + std::to_string(p.n2) + " P2 " +
                         std::to_string(p.p2) + " P3 " + std::to_string(p.p3));
            std::mt19937 r(seed++);
            V44Codec enc(p.n2, p.p2, p.p3);
            std::vector<uint8_t> stream = enc.encode(d.bytes, &r);
            V44Codec dec(p.n2, p.p2, p.p3);
            EXPECT_EQ(first_difference(dec.decode(stream, &r), d.bytes), "equal");
            EXPECT_EQ(dec.errors, 0u);
        }
    }
}

} // namespace
