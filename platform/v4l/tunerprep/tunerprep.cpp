// tunerprep: tells the TV card where the X screen's frame buffer is, so
// that its overlay writes the picture into it.
//   tunerprep [-q] -l DEVICE [-b BPP] [-s SHIFT]
// -b forces the bits per pixel, -s moves the base by SHIFT bytes.  The base
// comes from XFree86-DGA when the server has direct video, else the card
// keeps the one it knows.  Exits non-zero without display or device.
#include "merovia/devio.h"
#include "merovia/emu.h"
#include "merovia/videodev.h"
#include "merovia/xext.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

void usage()
{
    std::fprintf(stderr, "usage: tunerprep [-q] -l DEVICE [-b BPP] [-s SHIFT]\n");
}

// Accepts decimal, 0x and octal numbers: 0x190 is 400. Empty text, trailing characters and
// overflow are refused; overflow shows only in errno, which is why it is cleared first. *value is
// written even on failure, so callers must check the result.
bool number(const char *text, long *value)
{
    char *end = nullptr;
    errno = 0;
    *value = std::strtol(text, &end, 0);
    return *text && !*end && !errno;
}

} // namespace

// Exits with 2 for a bad command line and with 1 when the display or the device fails. All facts
// about the screen are gathered before the device is opened, so a display failure leaves the card
// untouched.
int main(int argc, char **argv)
{
    bool quiet = false;
    const char *device = nullptr;
    long bpp = 0, shift = 0;
    // Put together before getopt runs, since getopt may reorder argv.
    std::string command = "tunerprep";
    for (int i = 1; i < argc; i++)
        command += std::string(" ") + argv[i];
    int c;
    while ((c = getopt(argc, argv, "ql:b:s:")) != -1) {
        switch (c) {
        case 'q':
            quiet = true;
            break;
        case 'l':
            device = optarg;
            break;
        case 'b':
            if (!number(optarg, &bpp) || bpp < 1 || bpp > 32) {
                std::fprintf(stderr, "tunerprep: bad bits per pixel '%s'\n", optarg);
                return 2;
            }
            break;
        case 's':
            if (!number(optarg, &shift)) {
                std::fprintf(stderr, "tunerprep: bad shift '%s'\n", optarg);
                return 2;
            }
            break;
        default:
            usage();
            return 2;
        }
    }
    // Words left over after the options are refused, as is a missing -l.
    if (!device || optind != argc) {
        usage();
        return 2;
    }
    if (devio::emulated())
        emu::note(command);

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "tunerprep: can't open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    int screen = DefaultScreen(display);
    int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    int planes = DefaultDepth(display, screen);
    // The depth counts the colour bits, but the card needs the bits a pixel takes up in memory: 24
    // planes are commonly stored in 32 bits. The format list gives that figure.
    int bitsPerPixel = 0, count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    for (int i = 0; i < count; i++)
        if (formats[i].depth == planes)
            bitsPerPixel = formats[i].bits_per_pixel;
    if (formats)
        XFree(formats);
    // A forced value wins. 15 planes stay 15 although such pixels usually take 16 bits, so the
    // card can tell them from 16-plane ones. The bytes below are rounded up, so 15 gives 2.
    int depth = bpp ? int(bpp) : (planes == 15 ? 15 : bitsPerPixel);
    int bytesPerPixel = (depth + 7) / 8;

    int flags = 0;
    unsigned long dgaBase = 0;
    int lineWidth = width, bank = 0, ram = 0;
    // The base is asked for only if the server reports direct video. If any step fails, dga is
    // false and neither dgaBase nor lineWidth is used below.
    bool dga = xext::dgaQueryDirectVideo(display, screen, &flags) &&
               (flags & xext::kDgaDirectPresent) &&
               xext::dgaGetVideo(display, screen, &dgaBase, &lineWidth, &bank, &ram);
    XCloseDisplay(display);

    int fd = devio::open(device, O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "tunerprep: open %s: %s\n", device, std::strerror(errno));
        return 1;
    }
    v4l1::video_buffer buffer{};
    // Read first because the base already known to the card is needed when there is no DGA.
    if (devio::ioctl(fd, v4l1::VIDIOCGFBUF, &buffer) < 0) {
        std::fprintf(stderr, "tunerprep: VIDIOCGFBUF on %s: %s\n", device, std::strerror(errno));
        devio::close(fd);
        return 1;
    }
    unsigned long base = dga ? dgaBase : reinterpret_cast<unsigned long>(buffer.base);
    // Without DGA, repeated shifts add up: 0xd8000000 with -s 400 gives 0xd8000190, and the same
    // call again 0xd8000320. A negative shift wraps round in unsigned arithmetic and so moves the
    // base down.
    buffer.base = reinterpret_cast<void *>(base + static_cast<unsigned long>(shift));
    buffer.width = width;
    buffer.height = height;
    buffer.depth = depth;
    // A line in memory may be longer than the visible width, and DGA reports its length in pixels.
    // Without DGA the two are taken as equal: 1024 pixels of 4 bytes give 4096.
    buffer.bytesperline = (dga ? lineWidth : width) * bytesPerPixel;
    if (devio::ioctl(fd, v4l1::VIDIOCSFBUF, &buffer) < 0) {
        std::fprintf(stderr, "tunerprep: VIDIOCSFBUF on %s: %s\n", device, std::strerror(errno));
        devio::close(fd);
        return 1;
    }
    devio::close(fd);
    if (!quiet)
        std::printf("tunerprep: %s: frame buffer at %p, %dx%d, depth %d, %d bytes per line\n",
                    device, buffer.base, buffer.width, buffer.height, buffer.depth,
                    buffer.bytesperline);
    return 0;
}
