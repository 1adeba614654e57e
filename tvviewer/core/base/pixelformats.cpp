/*
 * Picks the deepest X visual of the default screen and rearranges packed pixels into other byte
 * orders or into planes. The converters walk the input once from front to back and trust the
 * caller for the buffer sizes.
 */
#include "pixelformats.h"

#include <X11/Xutil.h>
#include <cstdio>

int chooseVisual(Display *display, Visual **visual, int *visualClass)
{
    XVisualInfo wanted;
    wanted.screen = DefaultScreen(display);
    int count = 0;
    // The mask makes Xlib look at the screen field alone, so the rest of wanted may stay unset.
    XVisualInfo *list = XGetVisualInfo(display, VisualScreenMask, &wanted, &count);
    if (!list || count == 0) {
        std::printf(
            "fatal: qt_visual: No visuals available with class name \"%s\", using default\n",
            "any");
        if (list)
            XFree(list);
        *visual = DefaultVisual(display, wanted.screen);
        *visualClass = -1;
        return DefaultDepth(display, wanted.screen);
    }
    int best = 0;
    for (int i = 1; i < count; i++)
        if (list[i].depth > list[best].depth)
            best = i;
    *visual = list[best].visual;
    *visualClass = list[best].c_class;
    // Read before XFree, which releases the list but not the Visual that was handed out.
    int depth = list[best].depth;
    XFree(list);
    return depth;
}

void swapRGB24(char *out, const char *in, int width, int height)
{
    // The buffers must differ: in place, out[0] would overwrite the byte that out[2] still needs.
    for (long n = long(width) * height; n > 0; n--, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

void convertRGB32toRGB24(char *out, const char *in, int width, int height)
{
    for (long n = long(width) * height; n > 0; n--, in += 4, out += 3) {
        out[0] = in[1];
        out[1] = in[2];
        out[2] = in[3];
    }
}

// The YUV layouts work on pixel pairs, 4:2:0 also on row pairs.  With an
// odd size the last pixel (4:2:2: of the frame; 4:2:0: of each row) and an
// odd last row stay out, so nothing is read or written outside the frame.
void packedToPlanar422(char *out, const char *in, int width, int height)
{
    long n = long(width) * height;
    // The U and V planes hold half as many bytes as Y.
    char *y = out, *u = out + n, *v = out + n + n / 2;
    for (long i = n / 2; i > 0; i--, in += 4) {
        *y++ = in[0];
        *u++ = in[1];
        *y++ = in[2];
        *v++ = in[3];
    }
}

void packedToPlanar420(char *out, const char *in, int width, int height)
{
    long n = long(width) * height;
    // A 4x2 frame has n = 8: Y fills bytes 0 to 7, U 8 and 9, V 10 and 11.
    char *y = out, *u = out + n, *v = out + n + n / 4;
    int pairs = width / 2;
    for (int row = 0; row + 1 < height; row += 2) {
        const char *p = in + long(row) * width * 2;
        for (int i = 0; i < pairs; i++, p += 4) {
            *y++ = p[0];
            *u++ = p[1];
            *y++ = p[2];
            *v++ = p[3];
        }
        // The second row of a pair gives its Y bytes only; its colour bytes are dropped.
        p = in + long(row + 1) * width * 2;
        for (int i = 0; i < pairs; i++, p += 4) {
            *y++ = p[0];
            *y++ = p[2];
        }
    }
}
