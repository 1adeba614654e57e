// registry-dump: prints the modem core's built-in registry tree as text.
#include <cstdio>

#include "controller/registry/registry.h"
#include "controller/registry/tools/registry_dump.h"
#include "linux24/host.h"

int main(int argc, char **)
{
    if (argc != 1) {
        std::fputs("usage: registry-dump\n", stderr);
        return 2;
    }
    linux24::Kernel kernel;
    if (reg_init() != 0) {
        std::fputs("registry-dump: the built-in registry tree has no HKEY_LOCAL_MACHINE\n", stderr);
        return 1;
    }
    std::fputs(registry_dump_text().c_str(), stdout);
    reg_exit();
    return 0;
}
