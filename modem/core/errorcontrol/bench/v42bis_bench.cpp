// Our V.42bis encoder and decoder on the text fixture (2048 codewords,
// strings of 34) beside spandsp's codec on the same data: megabytes per
// second on one core and the compressed size, each with its ratio to
// spandsp's.
#include "errorcontrol/tests/v42bis_codec.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdio>
#include <memory>

extern "C" {
#include <spandsp.h>
#include <spandsp/private/logging.h>
#include <spandsp/private/v42bis.h>
}

namespace
{

// Output callback for both directions of spandsp's codec. The user pointer must be the byte vector
// given to v42bis_init; each block is appended to it, and a null or empty block is ignored.
void sink(void *user, const uint8_t *msg, int len)
{
    auto *v = static_cast<std::vector<uint8_t> *>(user);
    if (msg && len > 0)
        v->insert(v->end(), msg, msg + len);
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main()
{
    linux24::Kernel kernel;
    std::vector<uint8_t> fixture = text_fixture(), text;
    if (fixture.empty()) {
        std::printf("v42bis.text: no fixture\n");
        return 1;
    }
    while (text.size() < 4u * 1024 * 1024)
        text.insert(text.end(), fixture.begin(), fixture.end());
    const double mb = text.size() / 1e6;

    // The clock starts before the codec is built, so its set-up counts as encoding time.
    auto t = std::chrono::steady_clock::now();
    BisCodec enc(2048, 34);
    std::vector<uint8_t> ours = enc.encode(text);
    double ourEncode = seconds_since(t);
    t = std::chrono::steady_clock::now();
    BisCodec dec(2048, 34);
    std::vector<uint8_t> back = dec.decode(ours);
    double ourDecode = seconds_since(t);

    // The private headers supply the full type that make_unique needs to allocate the state here.
    auto state = std::make_unique<v42bis_state_t>();
    std::vector<uint8_t> theirs, theirsBack;
    t = std::chrono::steady_clock::now();
    // One state serves both directions: compressed bytes are collected in theirs and decompressed
    // bytes in theirsBack. Both vectors must outlive the calls below, since the state keeps their
    // addresses.
    v42bis_init(state.get(), 3, 2048, 34, sink, &theirs, 1024, sink, &theirsBack, 1024);
    // The text goes in as pieces of 300 bytes, the last one shorter: 4194304 bytes would end with
    // a piece of 4.
    for (size_t at = 0; at < text.size(); at += 300)
        v42bis_compress(state.get(), text.data() + at,
                        static_cast<int>(std::min<size_t>(300, text.size() - at)));
    // Pushes out what the encoder still holds. Without it the end of the text could be missing
    // from theirs, and the size and the comparison would be wrong.
    v42bis_compress_flush(state.get());
    double theirEncode = seconds_since(t);
    t = std::chrono::steady_clock::now();
    v42bis_decompress(state.get(), theirs.data(), static_cast<int>(theirs.size()));
    v42bis_decompress_flush(state.get());
    double theirDecode = seconds_since(t);
    v42bis_release(state.get());

    bool exact = back == text && theirsBack == text;
    double ourRatio = 100.0 * ours.size() / text.size();
    double theirRatio = 100.0 * theirs.size() / text.size();
    // Speed ratios divide spandsp's time by ours, so 1 s against its 2 s prints x2.00 and higher
    // is better. The size ratio is ours over spandsp's, so below 1 means a smaller result.
    std::printf("v42bis.text: encoder %.1f MB/s (spandsp %.1f, x%.2f), decoder %.1f MB/s "
                "(spandsp %.1f, x%.2f), compressed to %.1f%% (spandsp %.1f%%, x%.3f)%s\n",
                mb / ourEncode, mb / theirEncode, theirEncode / ourEncode, mb / ourDecode,
                mb / theirDecode, theirDecode / ourDecode, ourRatio, theirRatio,
                ourRatio / theirRatio, exact ? "" : ", NOT byte-exact");
    return exact ? 0 : 1;
}
