// install with one failing system call, for tests:
//   install_failing fail_call=N [count=FILE] -- install-arguments...
// (the first install argument is its program name).  With count=FILE the
// number of calls that could have failed is written there when the run
// returns.
#include "diagnostics.h"
#include "failing_system.h"
#include "install.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

int main(int argc, char **argv)
{
    long fail_call = 0;
    std::string count_file;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string a = argv[i];
        if (a.compare(0, 10, "fail_call=") == 0)
            fail_call = std::stol(a.substr(10));
        else if (a.compare(0, 6, "count=") == 0)
            count_file = a.substr(6);
        else {
            std::fprintf(stderr, "install_failing: unknown setting %s\n", argv[i]);
            return 2;
        }
    }
    if (i + 1 >= argc)
        return 2;
    failing_system os(fail_call);
    int status;
    try {
        status = run_install(argc - i - 1, argv + i + 1, os);
    } catch (const std::bad_alloc &) {
        coppice::memory_exhausted();
    }
    if (!count_file.empty())
        std::ofstream(count_file) << os.calls() << "\n";
    return status;
}
