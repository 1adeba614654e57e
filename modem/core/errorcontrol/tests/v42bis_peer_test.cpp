// Our V.42bis codec against spandsp's: our encoder into its decoder and
// its encoder (dynamic, always compressed, never compressed) into ours,
// for every dictionary size and three string lengths, on text, random
// bytes, runs and a mix of them, cut into chunks of 1 to 300 bytes with a
// flush after each.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/v42bis_codec.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
#include <spandsp/private/logging.h>
#include <spandsp/private/v42bis.h>
}

namespace
{

// spandsp 0.0.6's v42bis_free does not free what v42bis_init allocated:
// the state is ours.
struct SpandspCodec {
    std::unique_ptr<v42bis_state_t> state{new v42bis_state_t()};
    v42bis_state_t *get() { return state.get(); }
};

struct Sink {
    std::vector<uint8_t> bytes;
};

void sink_put(void *user, const uint8_t *msg, int len)
{
    if (msg && len > 0)
        static_cast<Sink *>(user)->bytes.insert(static_cast<Sink *>(user)->bytes.end(), msg,
                                                msg + len);
}

std::vector<uint8_t> runs(size_t n, uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        uint8_t b = static_cast<uint8_t>(r());
        size_t len = 1 + r() % 400;
        v.insert(v.end(), std::min(len, n - v.size()), b);
    }
    return v;
}

std::vector<uint8_t> mix(size_t n, uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<uint8_t> text = text_fixture(), v;
    while (v.size() < n) {
        size_t len = std::min<size_t>(1 + r() % 3000, n - v.size());
        std::vector<uint8_t> part;
        switch (r() % 3) {
        case 0: {
            size_t at = r() % (text.size() - len);
            part.assign(text.begin() + at, text.begin() + at + len);
            break;
        }
        case 1:
            part = random_bytes(len, r());
            break;
        default:
            part = runs(len, r());
            break;
        }
        v.insert(v.end(), part.begin(), part.end());
    }
    return v;
}

struct Data {
    const char *name;
    std::vector<uint8_t> bytes;
};

std::vector<Data> data_sets()
{
    return {{"text", text_fixture()},
            {"random", random_bytes(24 * 1024, 3)},
            {"runs", runs(24 * 1024, 4)},
            {"mix", mix(48 * 1024, 5)}};
}

// Chunks of 1 to 300 bytes.
std::vector<size_t> chunk_sizes(size_t total, uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<size_t> sizes;
    for (size_t at = 0; at < total;) {
        size_t n = std::min<size_t>(1 + r() % 300, total - at);
        sizes.push_back(n);
        at += n;
    }
    return sizes;
}

struct Params {
    uint16_t p1, p2;
};
const Params kParams[] = {{512, 6},   {512, 32}, {512, 69},  {1024, 6}, {1024, 32},
                          {1024, 69}, {2048, 6}, {2048, 32}, {2048, 69}};

class V42bisPeer : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

TEST_F(V42bisPeer, OursIntoSpandsp)
{
    std::vector<Data> sets = data_sets();
    for (const Params &p : kParams) {
        for (const Data &d : sets) {
            SCOPED_TRACE(std::string(d.name) + " P1 " + std::to_string(p.p1) + " P2 " +
                         std::to_string(p.p2));
            BisCodec ours(p.p1, p.p2);
            Sink decoded;
            SpandspCodec theirs;
            v42bis_state_t *s = v42bis_init(theirs.get(), 3, p.p1, p.p2, nullptr, nullptr, 1024,
                                            sink_put, &decoded, 1024);
            ASSERT_TRUE(s);
            size_t at = 0, sent = 0;
            for (size_t n : chunk_sizes(d.bytes.size(), 7)) {
                std::vector<uint8_t> chunk(d.bytes.begin() + at, d.bytes.begin() + at + n);
                at += n;
                std::vector<uint8_t> coded = ours.encode(chunk);
                sent += coded.size();
                v42bis_decompress(s, coded.data(), static_cast<int>(coded.size()));
                v42bis_decompress_flush(s);
            }
            v42bis_release(s);
            EXPECT_EQ(first_difference(decoded.bytes, d.bytes), "equal");
            if (std::string(d.name) == "runs") {
                EXPECT_LT(sent, d.bytes.size() / 4);
            }
        }
    }
}

TEST_F(V42bisPeer, SpandspIntoOurs)
{
    std::vector<Data> sets = data_sets();
    const int kModes[] = {V42BIS_COMPRESSION_MODE_DYNAMIC, V42BIS_COMPRESSION_MODE_ALWAYS,
                          V42BIS_COMPRESSION_MODE_NEVER};
    for (int mode : kModes) {
        for (const Params &p : kParams) {
            for (const Data &d : sets) {
                SCOPED_TRACE(std::string(d.name) + " P1 " + std::to_string(p.p1) + " P2 " +
                             std::to_string(p.p2) + " mode " + std::to_string(mode));
                BisCodec ours(p.p1, p.p2);
                Sink coded;
                SpandspCodec theirs;
                v42bis_state_t *s = v42bis_init(theirs.get(), 3, p.p1, p.p2, sink_put, &coded, 1024,
                                                nullptr, nullptr, 1024);
                ASSERT_TRUE(s);
                v42bis_compression_control(s, mode);
                std::vector<uint8_t> decoded;
                size_t at = 0;
                for (size_t n : chunk_sizes(d.bytes.size(), 8)) {
                    v42bis_compress(s, d.bytes.data() + at, static_cast<int>(n));
                    v42bis_compress_flush(s);
                    at += n;
                    std::vector<uint8_t> got = ours.decode(coded.bytes);
                    coded.bytes.clear();
                    decoded.insert(decoded.end(), got.begin(), got.end());
                }
                v42bis_release(s);
                EXPECT_EQ(ours.decodeErrors, 0u);
                EXPECT_EQ(first_difference(decoded, d.bytes), "equal");
            }
        }
    }
}

} // namespace
