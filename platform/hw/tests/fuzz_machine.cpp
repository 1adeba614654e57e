// libFuzzer target for the machine-file language: any text read as a
// machine file of the machines folder (so its include lines reach the real
// machine files), on a fresh PC each time.  A text it refuses must say where
// and why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hw/pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string origin = std::string(HW_MACHINE_DIR) + "/fuzz.machine";
    hw::Pc pc;
    std::string error;
    if (!pc.load_text(text, origin, error) && error.empty()) {
        std::fprintf(stderr, "fuzz_machine: a machine file refused without a reason\n");
        std::abort();
    }
    return 0;
}
