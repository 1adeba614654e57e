// libFuzzer target for the mode and owner arguments of install and the
// other coppice programs: any text as a mode (octal or symbolic clauses,
// applied to files and directories of several modes), and as a number the
// way owner and group ids are read.  A mode that reads never sets a bit
// outside 07777.
#include "modes.h"
#include "numbers.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<coppice::mode_change> changes;
    if (coppice::compile_mode(text.c_str(), changes)) {
        for (mode_t start : {mode_t(0), mode_t(0644), mode_t(0755), mode_t(07777)})
            for (bool directory : {false, true})
                if (coppice::adjust_mode(start, directory, changes) & ~mode_t(07777)) {
                    std::fprintf(stderr, "fuzz_arguments: a mode outside 07777\n");
                    std::abort();
                }
    }
    for (int base : {0, 8, 10, 16, 36}) {
        long l = 0;
        unsigned long ul = 0;
        coppice::xstrtol(text.c_str(), base, l);
        coppice::xstrtoul(text.c_str(), base, ul);
    }
    static const char *const words[] = {"none",     "off", "simple",   "never",
                                        "existing", "nil", "numbered", "t"};
    static const int values[] = {0, 0, 1, 1, 2, 2, 3, 3};
    coppice::argmatch(text.c_str(), words, values, sizeof values / sizeof values[0]);
    return 0;
}
