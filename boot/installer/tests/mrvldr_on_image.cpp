// mrvldr working on a disk image instead of this machine, for tests:
//   mrvldr_on_image key=value ... -- mrvldr-arguments
// (keys of image_settings).  With count=FILE the number of calls that can
// be made to fail is written there at the end.
#include "image_system.h"
#include "installer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    image_settings settings;
    std::string count_file;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string a = argv[i];
        if (a.compare(0, 6, "count=") == 0)
            count_file = a.substr(6);
        else if (!settings.set(a)) {
            std::fprintf(stderr, "mrvldr_on_image: unknown setting %s\n", argv[i]);
            return 2;
        }
    }
    std::vector<char *> args{argv[0]};
    for (++i; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    image_system os(settings);
    int status = run_installer(int(args.size()) - 1, args.data(), os);
    if (!count_file.empty())
        std::ofstream(count_file) << os.calls() << "\n";
    return status;
}
