// Frames a second the clip writers take at 768 x 576 from the emulated
// card (nextFrame(false) and writeFrame, unpaced), in every format, beside
// ffmpeg writing the same frames as a raw-video AVI, with the ratio of the
// 24-bit AVI to it; then the conversions' time per frame.  The goal is at
// least 25 frames a second for the 24 and 32-bit AVI.  Runs its own X
// server and emulated machine.
//   telvan_clip_bench [SECONDS per format]
#include "imageclip.h"
#include "v4lxif.h"
#include "videoclip.h"

#include "fixture/display.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pixelformats.h"

namespace
{

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
    fixture::Display display;
    display.makeCurrent();
    fixture::Session session(fixture::kStandardMachine);
    v4lxif *device = v4lxif::instance("/dev/video0", 0, 0);
    device->setFreq(884);
    const int w = 768, h = 576;
    std::string out;
    double avi24 = 0, avi32 = 0;
    for (int type = 0; type < kClipTypeCount; type++) {
        for (int row = 0; row < clipTypes[type].count; row++) {
            clipSettings s;
            s.clipType = type;
            s.formatIndex = row;
            s.width = w;
            s.height = h;
            s.fps = 25;
            s.captureAudio = false;
            videoClip *clip = makeVideoClip(type);
            clip->open(QString::fromStdString(session.folder() + "/bench"), &s);
            int gw = w, gh = h;
            device->setupGrab(true, &gw, &gh, clipFormatOf(s).palette);
            int frames = 0;
            auto start = Clock::now();
            while (since(start) < seconds)
                if (const char *frame = device->nextFrame(false))
                    frames += clip->writeFrame(frame) == 0;
            double rate = frames / since(start);
            clip->close();
            std::string name = clipTypes[type].formats[row].extension + 1;
            if (type == kClipAvi)
                name += std::to_string(clipFormatOf(s).numerator * 8);
            if (type == kClipAvi && row == 1)
                avi24 = rate;
            if (type == kClipAvi && row == 2)
                avi32 = rate;
            char figure[64];
            std::snprintf(figure, sizeof figure, "%s %.1f, ", name.c_str(), rate);
            out += figure;
            fixture::run({"rm", "-rf", session.folder() + "/bench" + clipFormatOf(s).extension,
                          session.folder() + "/bench00000" + clipFormatOf(s).extension});
            delete clip;
        }
    }
    // ffmpeg writing 50 such frames (24-bit, as the card delivers them)
    int gw = w, gh = h;
    device->setupGrab(true, &gw, &gh, 4);
    std::string raw = session.folder() + "/frames.bgr";
    {
        FILE *f = std::fopen(raw.c_str(), "w");
        for (int i = 0; i < 50; i++)
            std::fwrite(device->nextFrame(false), 1, std::size_t(w) * h * 3, f);
        std::fclose(f);
    }
    auto start = Clock::now();
    int status = fixture::run({"ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgr24", "-s",
                               "768x576", "-r", "25", "-i", raw, "-c:v", "rawvideo", "-y",
                               session.folder() + "/ffmpeg.avi"})
                     .status;
    double ffmpeg = status == 0 ? 50 / since(start) : 0;
    // conversions
    std::vector<char> in(std::size_t(w) * h * 3), conv(std::size_t(w) * h * 3);
    auto perFrame = [&](void (*convert)(char *, const char *, int, int)) {
        auto t = Clock::now();
        for (int i = 0; i < 50; i++)
            convert(conv.data(), in.data(), w, h);
        return since(t) * 1000 / 50;
    };
    std::printf("clip frames/s at 768x576: %sffmpeg rawvideo avi %.1f, ratio avi24/ffmpeg %.2f; "
                "ms a frame: swapRGB24 %.2f, planar 4:2:2 %.2f, planar 4:2:0 %.2f\n",
                out.c_str(), ffmpeg, ffmpeg > 0 ? avi24 / ffmpeg : 0.0, perFrame(swapRGB24),
                perFrame(packedToPlanar422), perFrame(packedToPlanar420));
    delete device;
    return avi24 >= 25 && avi32 >= 25 ? 0 : 1;
}
