// telvan_device_probe DEVICE [BPP [FORMAT]]: builds the viewer's device
// object as the overlay screen does and prints "format N", the overlay
// format it chose; the object ends the program itself when it is unusable.
#include "v4lxif.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    int bpp = argc > 2 ? std::atoi(argv[2]) : 0;
    int format = argc > 3 ? std::atoi(argv[3]) : 0;
    auto *device = static_cast<v4l1if *>(v4lxif::instance(argv[1], bpp, format));
    std::printf("format %d\n", device->overlayFormat());
    delete device;
    return 0;
}
