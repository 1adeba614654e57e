// libFuzzer target for the data receiver: the first two bytes choose the
// symbol rate, the data rate, shaping, the decision delay, non-linear
// decoding and a precoder; every following group of four bytes is one
// float coordinate (any bit pattern: NaN, infinities, huge values), sixteen
// coordinates a mapping frame.  The receiver must stay inside its tables and
// never deliver more bits than a frame holds.
#include "v34pump/coding/v34_data.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_v34data: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const uint32_t symbolRates[] = {2400, 2743, 2800, 3000, 3200, 3429, 1234, 3429};
    const uint32_t symbolRate = symbolRates[data[0] & 7];
    const uint32_t rate = 2400 + 200 * (data[1] % 160);
    const std::string keys = "MAPPING_FRAME_DELAY " + std::to_string((data[0] >> 3) & 3) +
                             " USE_NON_LINEAR " + std::to_string((data[0] >> 5) & 1);
    V34Context ctx;
    v34_context_init(&ctx);
    v34_set_runtime_params_ctx(&ctx, keys.c_str());
    static const float coefs[2][6] = {{0, 0, 0, 0, 0, 0},
                                      {-1.875f, 0.8789f, 0, 0.125f, -0.125f, 0}};
    static modem_rec_t rx;
    init_receive_data_ctx(&ctx, &rx, symbolRate, rate, (data[0] >> 6) & 1, coefs[data[0] >> 7],
                          V34_DATA_CALLER);
    for (size_t at = 2; at + sizeof(float_complex[8]) <= size; at += sizeof(float_complex[8])) {
        float_complex symbols[8];
        std::memcpy(symbols, data + at, sizeof(symbols));
        uint32_t bits[V34_DATA_SCRAMBLER_BITS], count = 0;
        float phase;
        float_complex error;
        receive_data(bits, 0, &count, 0, &rx, symbols, &phase, &error);
        if (count > rx.params.b || count > V34_DATA_SCRAMBLER_BITS)
            fail("more bits than a frame holds");
        for (uint32_t i = 0; i < count; ++i)
            if (bits[i] > 1)
                fail("a bit that is not 0 or 1");
        if (rx.demapper.M > V34_MAX_RINGS || rx.code.delay >= V34_SURVIVORS)
            fail("decoder out of its bounds");
        for (uint32_t m : rx.code.metrics)
            if (m > 0x7FFFFFFFu)
                fail("path metric beyond its limit");
    }
    return 0;
}
