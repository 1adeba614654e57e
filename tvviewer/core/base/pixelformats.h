// Pixel formats and visuals: which X visual the TV picture has to match
// (for the device object and the overlay screen), and the rearranging of
// captured frames into the layouts the clip files store.  Free functions
// without state; the caller gives an output buffer of the output size.
// Includes Xlib: include it after Qt's headers.
#pragma once

#include <X11/Xlib.h>

// The visual of greatest depth of the default screen (the first listed of
// equal depth); writes it and its class (-1 when the screen lists none).
int chooseVisual(Display *display, Visual **visual, int *visualClass);

// blue, green, red -> red, green, blue, width x height pixels
void swapRGB24(char *out, const char *in, int width, int height);
// 4 bytes a pixel -> its bytes 1, 2, 3
void convertRGB32toRGB24(char *out, const char *in, int width, int height);
// packed Y0 U Y1 V -> Y plane, U plane, V plane (4:2:2)
void packedToPlanar422(char *out, const char *in, int width, int height);
// packed Y0 U Y1 V -> Y plane, U and V of every other row (4:2:0)
void packedToPlanar420(char *out, const char *in, int width, int height);
