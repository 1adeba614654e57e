// libFuzzer target for the key texts: the input as a 160-byte record (cut
// or padded, without its NUL), as a text of any length, and split at its
// first NUL into a key and a text for both readers.  The sanitizers catch
// a read past the record or the text.
#include "v34pump/params/v34_params.h"
#include "v34pump/v34_pump.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_v34params: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The record: exactly 160 bytes on the heap, so a read past it is seen.
    std::vector<char> record(V34_RUNTIME_PARAMS_SIZE, ' ');
    std::memcpy(record.data(), data, size < record.size() ? size : record.size());
    v34_set_runtime_params(record.data());
    if (GetV34ParamPtr()->MMX_EQ_ENABLE != 0)
        fail("a key text left an integer path on");

    std::vector<char> text(data, data + size);
    text.push_back(0);
    V34Context ctx;
    v34_context_init(&ctx);
    v34_set_runtime_params_ctx(&ctx, text.data());
    if (!ctx.bRuntimeEnvironmentStrucInitialized)
        fail("the text was not applied");
    v34_equ_taps(&ctx.v34params_obj);
    v34_mapping_frame_delay(&ctx.v34params_obj);

    const char *key = text.data();
    const char *rest = key + std::strlen(key) + 1;
    if (rest <= &text.back()) {
        int32_t i = 0;
        float f = 0;
        Vparser_read_int(rest, key, &i);
        Vparser_read_float(rest, key, &f);
    }
    return 0;
}
