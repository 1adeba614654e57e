// libFuzzer target for the country file as the module reads it at start:
// any bytes as the file, a country chosen by code and by name.  Whatever the
// file holds, the record in force is whole: its name ends within its field.
#include <cstdint>
#include <cstring>

#include "fuzz_country_kernel.h"

using namespace country_fuzz;

namespace
{

void check_whole(const CountrySet &set)
{
    if (!std::memchr(set.name, '\0', sizeof set.name))
        fail("the country name in force has no end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Round round;
    write_scratch(data, size);
    // The codes and the name come from the file's own first bytes, so the
    // fuzzer steers them with the rest; codes above the index are asked too.
    const int code = size >= 2 ? (data[0] | (data[1] << 8)) & 0x3ff : 4;
    check_whole(select_country(code, nullptr));
    char name[COUNTRY_NAME_SIZE + 8] = "GERMANY";
    if (size >= 4 + sizeof name - 1)
        std::memcpy(name, data + 4, sizeof name - 1);
    name[sizeof name - 1] = '\0';
    check_whole(select_country(-1, name));
    return 0;
}
