// A stand-in for the documentation catalogue program, which lies outside
// this system: it links the uninstall step, shows its warnings on standard
// error when verbose, and runs it from its command line:
//   pageloft [-v] uninstall OMF_NAME DATA_DIR
#include "uninstall.h"

#include <cstdio>
#include <cstring>

extern "C" void pgl_warning(int verbose, const char *format, const char *argument)
{
    if (verbose)
        std::fprintf(stderr, format, argument);
}

int main(int argc, char **argv)
{
    int first = 1, verbose = 0;
    if (argc > 1 && std::strcmp(argv[1], "-v") == 0) {
        verbose = 1;
        first = 2;
    }
    if (argc - first != 3 || std::strcmp(argv[first], "uninstall") != 0) {
        std::fprintf(stderr, "usage: pageloft [-v] uninstall OMF_NAME DATA_DIR\n");
        return 2;
    }
    uninstall(argv[first + 1], argv[first + 2], verbose);
    return 0;
}
