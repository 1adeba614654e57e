// Frames a second the card's overlay paints at 768 x 576 into the screen of
// $DISPLAY (a 24-bit Xvfb: Xvfb :N -screen 0 1024x768x24), unpaced.  The
// card paints 25 a second, so it needs at least 25 here.
//   v4l_overlay_bench [SECONDS]
#include "../src/overlay.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::atomic<int> frames{0};
    auto start = std::chrono::steady_clock::now();
    {
        emu::Overlay overlay(
            [&](emu::OverlayFrame *f) {
                f->x = 16;
                f->y = 16;
                f->width = 768;
                f->height = 576;
                f->base = f->machineBase = 0xd8000000ul;
                f->bytesPerLine = 1024 * 4;
                f->depth = 32;
                f->palette = v4l1::VIDEO_PALETTE_RGB32;
                f->scene.kind = tvpicture::Scene::Station;
                f->scene.number = 1;
                frames++;
                return true;
            },
            std::chrono::milliseconds(0));
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("overlay 768x576 RGB32: %.1f frames/s\n", frames / elapsed);
    return 0;
}
