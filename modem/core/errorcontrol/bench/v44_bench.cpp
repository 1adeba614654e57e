// Our V.44 encoder and decoder on the text fixture (2048 codewords,
// strings of 255, a 6144-byte history, as two of our engines agree them)
// beside our V.42bis and spandsp's V.42bis (2048 codewords, strings of
// 34): megabytes per second on one core and the compressed size, each
// with its ratio to the others.
#include "errorcontrol/tests/v42bis_codec.h"
#include "errorcontrol/tests/v44_codec.h"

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

// Appends each block to the vector behind the user pointer, so the output grows in order across
// many calls. Both directions use it, each with a vector of its own.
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

// One codec's results on the shared text. The times serve as divisors in the printout, so both
// must be filled in before it; size is the compressed length in bytes.
struct Figures {
    double encode, decode; // seconds
    size_t size;
};

} // namespace

int main()
{
    linux24::Kernel kernel;
    std::vector<uint8_t> fixture = text_fixture(), text;
    if (fixture.empty()) {
        std::printf("v44.text: no fixture\n");
        return 1;
    }
    // The loop tests the size before each copy, so the text ends on a whole fixture and may exceed
    // 4 MiB.
    while (text.size() < 4u * 1024 * 1024)
        text.insert(text.end(), fixture.begin(), fixture.end());
    const double mb = text.size() / 1e6;

    auto t = std::chrono::steady_clock::now();
    V44Codec enc(2048, 255, 6144);
    std::vector<uint8_t> ours = enc.encode(text);
    // The encode time is read here, before decoding starts; the 0 holds the place of the decode
    // time until that has run.
    Figures v44 = {seconds_since(t), 0, ours.size()};
    t = std::chrono::steady_clock::now();
    // The decoder must be built with the same three limits as the encoder, or the two would not
    // agree on how to read the codes.
    V44Codec dec(2048, 255, 6144);
    bool exact = dec.decode(ours) == text;
    v44.decode = seconds_since(t);

    t = std::chrono::steady_clock::now();
    BisCodec bisEnc(2048, 34);
    std::vector<uint8_t> bis = bisEnc.encode(text);
    Figures ourBis = {seconds_since(t), 0, bis.size()};
    t = std::chrono::steady_clock::now();
    BisCodec bisDec(2048, 34);
    exact = exact && bisDec.decode(bis) == text;
    ourBis.decode = seconds_since(t);

    auto state = std::make_unique<v42bis_state_t>();
    std::vector<uint8_t> theirs, theirsBack;
    t = std::chrono::steady_clock::now();
    // This prepares compression and decompression together, and its cost falls within the encode
    // time.
    v42bis_init(state.get(), 3, 2048, 34, sink, &theirs, 1024, sink, &theirsBack, 1024);
    for (size_t at = 0; at < text.size(); at += 300)
        v42bis_compress(state.get(), text.data() + at,
                        static_cast<int>(std::min<size_t>(300, text.size() - at)));
    // Must come before the size is taken on the next line, since the flush can still add bytes to
    // theirs.
    v42bis_compress_flush(state.get());
    Figures spandsp = {seconds_since(t), 0, theirs.size()};
    t = std::chrono::steady_clock::now();
    v42bis_decompress(state.get(), theirs.data(), static_cast<int>(theirs.size()));
    v42bis_decompress_flush(state.get());
    spandsp.decode = seconds_since(t);
    // Released after the last use of the state; the unique_ptr frees the memory itself at the end
    // of main.
    v42bis_release(state.get());
    // One flag gathers the outcome of all three codecs, so a mismatch in any of them marks the
    // whole run.
    exact = exact && theirsBack == text;

    // Compressed size as a share of the text, lower being better: 1 MB left of 4 MB gives 25.0.
    auto percent = [&](const Figures &f) { return 100.0 * f.size / text.size(); };
    // Each speed ratio is the other codec's time over V.44's, so above 1 means V.44 is faster: 3 s
    // against 2 s prints x1.50. Size ratios put V.44 on top, so there below 1 is better: 30%
    // against 40% prints x0.750.
    std::printf("v44.text: encoder %.1f MB/s (our V.42bis %.1f, x%.2f; spandsp V.42bis %.1f, "
                "x%.2f), decoder %.1f MB/s (our V.42bis %.1f, x%.2f; spandsp V.42bis %.1f, "
                "x%.2f), compressed to %.1f%% (our V.42bis %.1f%%, x%.3f; spandsp V.42bis "
                "%.1f%%, x%.3f)%s\n",
                mb / v44.encode, mb / ourBis.encode, ourBis.encode / v44.encode,
                mb / spandsp.encode, spandsp.encode / v44.encode, mb / v44.decode,
                mb / ourBis.decode, ourBis.decode / v44.decode, mb / spandsp.decode,
                spandsp.decode / v44.decode, percent(v44), percent(ourBis),
                percent(v44) / percent(ourBis), percent(spandsp), percent(v44) / percent(spandsp),
                exact ? "" : ", NOT byte-exact");
    // The exit status depends on exactness alone; a slow run or a poor ratio still returns 0.
    return exact ? 0 : 1;
}
