// The picture of the emulated TV card: what a tuned station, the noise
// between stations and each input without a tuner look like, and the
// layouts of the Video4Linux palettes.  The card grabs and overlays with
// it; tests use it as the reference a grabbed frame must equal.
//
// Pure functions; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvpicture
{

struct Scene {
    enum Kind { Station, Noise, Input } kind = Noise;
    int number = 0;         // the station's channel number, or the input
    std::uint32_t seed = 1; // of the noise
    std::uint32_t frame = 0;
    // picture values of the card, 0..65535 (32768 leaves the picture as is)
    int brightness = 32768, hue = 32768, colour = 32768, contrast = 32768;
};

// The scene at width x height, 3 bytes a pixel in the order red, green, blue.
void render(const Scene &scene, int width, int height, std::uint8_t *rgb);

// Bytes of a frame in a Video4Linux palette (0 for a palette the card lacks).
std::size_t frameSize(int palette, int width, int height);
// Bytes of one pixel of an overlay palette (GREY, HI240, RGB555, RGB565,
// RGB24, RGB32), else 0.
int overlayBytesPerPixel(int palette);

// Lays out the rendered picture in a palette: GREY, HI240 (the 225-colour
// cube from pixel 16 on), RGB555 and RGB565 (little-endian words), RGB24
// (blue, green, red), RGB32 (blue, green, red, 0), YUV422 (Y0 U Y1 V) and
// RAW (8-bit composite samples).  Writes frameSize() bytes.
void convert(int palette, const std::uint8_t *rgb, int width, int height, std::uint8_t *out);

// The HI240 cube: cell 16 + (green x 25 + red x 5 + blue) with red and blue
// 0..4, green 0..8.
std::uint8_t hi240(std::uint8_t r, std::uint8_t g, std::uint8_t b);

} // namespace tvpicture
