// The emulated card's overlay: while capture is on, a thread with its own
// X connection writes the picture 25 times a second into the screen's
// frame buffer, as the card's DMA would, by drawing on the root window
// through all windows (X does not know).  Where it lands follows the frame
// buffer the card was given (VIDIOCSFBUF) and the window and clips of
// VIDIOCSWIN.
#pragma once

#include "merovia/tvpicture.h"
#include "merovia/videodev.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace emu
{

struct OverlayFrame {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<v4l1::video_clip> clips;
    unsigned long base = 0; // the frame buffer the card was given
    int bytesPerLine = 0, depth = 0;
    int palette = 0;
    unsigned long machineBase = 0; // where the screen's memory really starts
    tvpicture::Scene scene;
};

class Overlay
{
  public:
    // next() fills the frame to paint; false stops the thread.  A frame
    // every period (25 a second; 0: as fast as it goes, for benchmarks).
    explicit Overlay(std::function<bool(OverlayFrame *)> next,
                     std::chrono::milliseconds period = std::chrono::milliseconds(40));
    ~Overlay();
    Overlay(const Overlay &) = delete;
    Overlay &operator=(const Overlay &) = delete;

  private:
    void run();
    std::function<bool(OverlayFrame *)> next_;
    std::chrono::milliseconds period_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace emu
