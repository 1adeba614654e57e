// libFuzzer target for the voice decoder: any words, at any width and
// sample limit, decode without reading past the words or writing past the
// limit (the sanitizers watch both buffers, each allocated to its size).
#include "lowspeed/adpcm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int bits = static_cast<int8_t>(data[0]); // any width: all but 2 and 3 mean 4
    const int limit = data[1] * 16;
    std::vector<uint16_t> words((size - 2) / 2);
    if (!words.empty())
        std::memcpy(words.data(), data + 2, words.size() * 2);
    std::vector<int16_t> samples(static_cast<size_t>(limit));
    init_rockwell2pcm(bits);
    const int n =
        rockwell2pcm(bits, words.data(), static_cast<int>(words.size()), samples.data(), limit);
    if (n < 0 || n > limit) {
        std::fprintf(stderr, "fuzz_adpcm: %d samples for a limit of %d\n", n, limit);
        std::abort();
    }
    return 0;
}
