// Frames a second of the device object's continuous grabbing
// (nextFrame(false)) at 768 x 576 in RGB24 and RGB32 on the emulated card;
// at least 25 each.  Needs $DISPLAY and the machine of MEROVIA_MACHINE
// (a card on /dev/video0, e.g. the tests' standard machine).
//   telvan_grab_bench [SECONDS]
#include "v4lxif.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    v4lxif *device = v4lxif::instance("/dev/video0", 0, 0);
    device->setFreq(772);
    for (int palette : {int(v4l1::VIDEO_PALETTE_RGB24), int(v4l1::VIDEO_PALETTE_RGB32)}) {
        int w = 768, h = 576;
        device->setupGrab(true, &w, &h, palette);
        int frames = 0;
        auto start = std::chrono::steady_clock::now();
        double elapsed = 0;
        while (elapsed < seconds) {
            if (device->nextFrame(false))
                frames++;
            elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        std::printf("nextFrame(false) 768x576 %s: %.1f frames/s\n",
                    palette == v4l1::VIDEO_PALETTE_RGB24 ? "RGB24" : "RGB32", frames / elapsed);
    }
    delete device;
    return 0;
}
