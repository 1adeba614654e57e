// Pixel formats and visuals on frames of known bytes.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "pixelformats.h" // Xlib after gtest

namespace
{

// Takes ints instead of a string literal so that zero bytes survive: bytes({0, 1}) has size 2,
// where a C string would end at once.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

TEST(PixelFormats, Conversions)
{
    using Convert = void (*)(char *, const char *, int, int);
    // In the 422 and 420 rows the input mixes luma and chroma byte by byte, and the output holds
    // the luma first, then one plane for each chroma: 10, 20, 11, 30 becomes 10, 11, then 20, then
    // 30.
    const struct {
        const char *what;
        Convert convert;
        int width, height;
        std::string in, out;
    } cases[] = {
        {"swapRGB24 1x1", swapRGB24, 1, 1, bytes({1, 2, 3}), bytes({3, 2, 1})},
        {"swapRGB24 2x2", swapRGB24, 2, 2, bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10})},
        {"RGB32 to RGB24 2x1", convertRGB32toRGB24, 2, 1, bytes({0, 1, 2, 3, 9, 4, 5, 6}),
         bytes({1, 2, 3, 4, 5, 6})},
        {"422 2x1", packedToPlanar422, 2, 1, bytes({10, 20, 11, 30}), bytes({10, 11, 20, 30})},
        {"422 2x2", packedToPlanar422, 2, 2, bytes({1, 2, 3, 4, 5, 6, 7, 8}),
         bytes({1, 3, 5, 7, 2, 6, 4, 8})},
        // the second row's chroma is dropped
        {"420 4x2", packedToPlanar420, 4, 2,
         bytes({1, 50, 2, 60, 3, 51, 4, 61, 5, 90, 6, 91, 7, 92, 8, 93}),
         bytes({1, 2, 3, 4, 5, 6, 7, 8, 50, 51, 60, 61})},
    };
    for (auto &c : cases) {
        // Filled with 0x7f, a value no expected output contains, so a byte the converter leaves
        // unwritten fails the comparison.
        std::string out(c.out.size(), '\x7f');
        c.convert(&out[0], c.in.data(), c.width, c.height);
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST(PixelFormats, OddSizesStayInsideTheirBuffers)
{
    // exactly sized buffers: the sanitizer catches any byte outside them
    for (int w : {1, 3, 5})
        for (int h : {1, 2, 3}) {
            std::vector<char> in(std::size_t(w) * h * 2, 1);
            std::vector<char> out422(std::size_t(w) * h * 2);
            packedToPlanar422(out422.data(), in.data(), w, h);
            // Each chroma plane has w * h / 4 bytes, rounded down: 5 x 3 gives 15 + 2 * 3 = 21,
            // and 1 x 1 leaves no room for chroma.
            std::vector<char> out420(std::size_t(w) * h + 2 * (std::size_t(w) * h / 4));
            packedToPlanar420(out420.data(), in.data(), w, h);
        }
}

TEST(PixelFormats, ChoosesTheDeepestVisual)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    Visual *visual = nullptr;
    // X visual classes start at 0, so -2 shows up if the call leaves it unset.
    int visualClass = -2;
    int depth = chooseVisual(display, &visual, &visualClass);
    // a 24-bit Xvfb also lists Composite's 32-bit visuals: those are the deepest
    EXPECT_EQ(DefaultDepth(display, DefaultScreen(display)), 24);
    EXPECT_EQ(depth, 32);
    EXPECT_TRUE(visual);
    EXPECT_EQ(visualClass, TrueColor);
    XCloseDisplay(display);
}

} // namespace
