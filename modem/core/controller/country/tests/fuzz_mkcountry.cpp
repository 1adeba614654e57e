// libFuzzer target for mkcountry's description language: any text through
// the tool's own parser and file writer, and every country of a description
// it accepts loaded back by the module's reader, by code and by name, to the
// very record that was described.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <strings.h>

// The tool is one file; its parser and writer are taken as they are.
#define main mkcountry_main
#include "../tools/mkcountry.cpp"
#undef main

#include "fuzz_country_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::vector<Country> countries;
    try {
        countries = parse(in);
    } catch (const Error &e) {
        if (e.text.empty())
            country_fuzz::fail("an error without its text");
        return 0;
    }
    const std::vector<unsigned char> bytes = country_file(countries);
    country_fuzz::Round round;
    country_fuzz::write_scratch(bytes.data(), bytes.size());
    for (const Country &c : countries) {
        for (bool by_name : {false, true}) {
            // Asking for the built-in record's code or name keeps it, file
            // or not.
            const CountrySet &builtin = country_fuzz::builtin_country();
            const bool keeps =
                by_name ? strcasecmp(c.name.c_str(), builtin.name) == 0 : c.code == builtin.code;
            const CountrySet set = country_fuzz::select_country(by_name ? -1 : c.code,
                                                                by_name ? c.name.c_str() : nullptr);
            if (keeps ? std::memcmp(&set, &builtin, sizeof set) != 0
                      : set.code != c.code || c.name != set.name ||
                            std::memcmp(set.data, c.block.data(), COUNTRY_BLOCK_SIZE) != 0) {
                std::fprintf(stderr, "country %d `%s' by %s loads as %d `%.*s'\n", c.code,
                             c.name.c_str(), by_name ? "name" : "code", set.code, COUNTRY_NAME_SIZE,
                             set.name);
                country_fuzz::fail("a described country does not load back as described");
            }
        }
    }
    return 0;
}
