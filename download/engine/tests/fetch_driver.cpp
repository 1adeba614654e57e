// A console program over the engine's API, as the wizard drives it: fetches
// the images of the configuration in DIR (its file vdConfig) from the
// mirrors given, and exits 0 when they are whole and checked.
//
//     engine_fetch DIR URL...
//
// The kill loop of the tests and the benchmark run it.
#include "engine/vd_wrapper.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: engine_fetch DIR URL...\n");
        return 2;
    }
    const char *dir = argv[1];
    std::vector<std::string> urls(argv + 2, argv + argc);
    _putenv("VANTOR_CONFIG_URL=127.0.0.1/none");
    if (!InitVantorLog(dir) || !InitVantor() ||
        !ApplyVantorSettings(dir, nullptr, 0, nullptr, nullptr) || !SetVantorSourcesList(&urls) ||
        !SetVantorSnapshotPath("/i386/rc2")) {
        std::fprintf(stderr, "engine_fetch: the engine could not be set up\n");
        return 1;
    }
    const bool ok = DownloadImages(dir);
    DoneVantor();
    std::printf("%s\n", ok ? "done" : "failed");
    return ok ? 0 : 1;
}
