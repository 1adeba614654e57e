// The emulated card's picture: colour bars with the channel number, noise,
// the inputs' own patterns, and the palettes.
#include "merovia/tvpicture.h"
#include "merovia/videodev.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvpicture
{
namespace
{

// 5 x 7 digits, one row a byte, bit 4 the leftmost column.
const std::uint8_t kDigits[10][7] = {
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}, {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},
    {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}, {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e},
    {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}, {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e},
    {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}, {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}, {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c},
};

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// 75 % colour bars: white, yellow, cyan, green, magenta, red, blue, black.
const Rgb kBars[8] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                      {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};

// The two colours of each input's chequerboard.
const Rgb kInputColours[8][2] = {
    {{200, 40, 40}, {40, 40, 200}},   {{40, 160, 40}, {220, 220, 220}},
    {{220, 140, 0}, {30, 30, 30}},    {{120, 0, 160}, {200, 200, 60}},
    {{0, 140, 140}, {240, 240, 240}}, {{160, 80, 40}, {60, 120, 200}},
    {{90, 90, 90}, {230, 120, 160}},  {{20, 60, 20}, {180, 220, 120}},
};

std::uint8_t clamp(double v)
{
    return std::uint8_t(std::lround(std::min(255.0, std::max(0.0, v))));
}

// The card's picture controls, applied in YUV as a decoder would.
class Adjust
{
  public:
    // A control of 32768 is neutral: contrast and saturation become 1, brightness and the hue
    // angle 0. Brightness 0 subtracts 128 from the luma, and hue 49152 turns the colour by 90
    // degrees.
    explicit Adjust(const Scene &s)
        : identity_(s.brightness == 32768 && s.hue == 32768 && s.colour == 32768 &&
                    s.contrast == 32768),
          contrast_(s.contrast / 32768.0), brightness_((s.brightness - 32768) / 256.0),
          saturation_(s.colour / 32768.0)
    {
        double angle = (s.hue - 32768) * 2.0 * M_PI / 65536.0;
        cos_ = std::cos(angle);
        sin_ = std::sin(angle);
    }
    Rgb operator()(Rgb in)
    {
        // Neutral controls skip the YUV round trip, whose rounding could shift a colour by a step.
        if (identity_)
            return in;
        // Remembers one colour, which is enough for the long runs of equal pixels in bars and
        // squares. The call therefore changes the object, so threads must not share one.
        if (haveLast_ && in == lastIn_)
            return lastOut_;
        double y = 0.299 * in.r + 0.587 * in.g + 0.114 * in.b;
        double u = (in.b - y) * 0.564, v = (in.r - y) * 0.713;
        // Contrast spreads around mid-grey: at 1.5 a luma of 191 becomes 63 * 1.5 + 128 = 222.5,
        // while 128 stays put.
        y = (y - 128.0) * contrast_ + 128.0 + brightness_;
        // Hue rotates the (u, v) pair and saturation scales it; saturation 0 leaves a grey.
        double u2 = saturation_ * (u * cos_ - v * sin_);
        double v2 = saturation_ * (u * sin_ + v * cos_);
        Rgb out{clamp(y + 1.403 * v2), clamp(y - 0.344 * u2 - 0.714 * v2), clamp(y + 1.773 * u2)};
        haveLast_ = true;
        lastIn_ = in;
        lastOut_ = out;
        return out;
    }

  private:
    bool identity_;
    double contrast_, brightness_, saturation_, cos_ = 1, sin_ = 0;
    bool haveLast_ = false;
    Rgb lastIn_{}, lastOut_{};
};

// Integer hash in which each step can be undone, so different inputs give different results. Zero
// maps to zero, which is why render() passes frame + 1.
std::uint32_t mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Whether (x, y) lies on a stroke of the number drawn into the box.
class Digits
{
  public:
    // Limits the number to 0..999 and splits it from the right: 42 fills digits_[2] with 2 and
    // digits_[1] with 4, then the loop below moves them to the front. The do-while gives 0 one
    // digit.
    Digits(int number, int width, int height)
    {
        count_ = 0;
        int n = std::max(0, std::min(number, 999));
        do {
            digits_[2 - count_] = n % 10;
            n /= 10;
            count_++;
        } while (n && count_ < 3);
        for (int i = 0; i < count_; i++)
            digits_[i] = digits_[3 - count_ + i];
        // The box is half the width and two fifths of the height, centred a third of the way down.
        // For 640 x 480 that is 320 x 192 at (160, 64).
        boxW_ = width / 2;
        boxH_ = height * 2 / 5;
        boxX_ = (width - boxW_) / 2;
        boxY_ = height / 3 - boxH_ / 2;
        // a digit is 5 x 7 cells and one cell apart
        int cellW = std::max(1, boxW_ / (count_ * 6 + 1));
        int cellH = std::max(1, boxH_ / 9);
        // The smaller side keeps cells square and the text inside the box: two digits in 320 x 192
        // allow 24 and 21, so 21. The minimum of 1 also keeps onStroke() from dividing by zero.
        cell_ = std::min(cellW, cellH);
        textX_ = boxX_ + (boxW_ - cell_ * (count_ * 6 - 1)) / 2;
        textY_ = boxY_ + (boxH_ - cell_ * 7) / 2;
    }
    bool inBox(int x, int y) const
    {
        return x >= boxX_ && x < boxX_ + boxW_ && y >= boxY_ && y < boxY_ + boxH_;
    }
    bool onStroke(int x, int y) const
    {
        int cx = (x - textX_), cy = (y - textY_);
        // Must come before the division, which rounds toward zero and would put -3 into cell 0.
        if (cx < 0 || cy < 0)
            return false;
        cx /= cell_;
        cy /= cell_;
        if (cy >= 7 || cx >= count_ * 6)
            return false;
        // Each digit takes six columns, of which column 5 is the gap: cell column 8 is column 2 of
        // the second digit.
        int digit = cx / 6, column = cx % 6;
        if (column == 5)
            return false;
        return kDigits[digits_[digit]][cy] & (0x10 >> column);
    }

  private:
    int digits_[3] = {0, 0, 0};
    int count_;
    int boxX_, boxY_, boxW_, boxH_, cell_, textX_, textY_;
};

Rgb stationPixel(const Digits &digits, int x, int y, int width, int height)
{
    if (digits.inBox(x, y))
        return digits.onStroke(x, y) ? Rgb{235, 235, 235} : Rgb{16, 16, 16};
    // Bars fill the upper two thirds and a 16-step grey ramp the rest. At width 640, x=100 falls
    // in bar 1 above and step 2 below, a grey of 34.
    if (y < height * 2 / 3)
        return kBars[std::min(7, x * 8 / width)];
    std::uint8_t grey = std::uint8_t(std::min(15, x * 16 / width) * 17);
    return Rgb{grey, grey, grey};
}

Rgb inputPixel(const Digits &digits, int input, int x, int y, int width, int height)
{
    if (digits.inBox(x, y))
        return digits.onStroke(x, y) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    // Inputs beyond the eighth reuse the colour pairs, so input 9 looks like input 1 apart from
    // its number. The squares form an 8 x 6 grid at any size.
    const Rgb *c = kInputColours[input & 7];
    int square = (x * 8 / width + y * 6 / height) & 1;
    return c[square];
}

} // namespace

// Needs width * height * 3 bytes at rgb, written as R, G, B without row padding, the layout
// convert() reads. An empty size writes nothing.
void render(const Scene &scene, int width, int height, std::uint8_t *rgb)
{
    if (width <= 0 || height <= 0)
        return;
    Adjust adjust(scene);
    Digits digits(scene.number, width, height);
    std::uint8_t *p = rgb;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++, p += 3) {
            Rgb c;
            switch (scene.kind) {
            case Scene::Station:
                c = stationPixel(digits, x, y, width, height);
                break;
            case Scene::Input:
                c = inputPixel(digits, scene.number, x, y, width, height);
                break;
            default: {
                // Noise depends only on seed, frame and pixel position, so the same scene gives
                // the same picture again.
                std::uint8_t grey =
                    std::uint8_t(mix(scene.seed * 0x9e3779b9u ^ mix(scene.frame + 1) ^
                                     std::uint32_t(y * width + x)));
                c = Rgb{grey, grey, grey};
            }
            }
            c = adjust(c);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
}

// Returns 0 for an unknown palette as well as for an empty size; the card calls it with 1 x 1 to
// test whether a palette is supported.
std::size_t frameSize(int palette, int width, int height)
{
    std::size_t n = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height));
    switch (palette) {
    case v4l1::VIDEO_PALETTE_GREY:
    case v4l1::VIDEO_PALETTE_HI240:
    case v4l1::VIDEO_PALETTE_RAW:
        return n;
    case v4l1::VIDEO_PALETTE_RGB555:
    case v4l1::VIDEO_PALETTE_RGB565:
    case v4l1::VIDEO_PALETTE_YUV422:
        return n * 2;
    case v4l1::VIDEO_PALETTE_RGB24:
        return n * 3;
    case v4l1::VIDEO_PALETTE_RGB32:
        return n * 4;
    default:
        return 0;
    }
}

// Unlike frameSize(), gives 0 for YUV422 and RAW, which makes the overlay's paint() draw nothing.
int overlayBytesPerPixel(int palette)
{
    switch (palette) {
    case v4l1::VIDEO_PALETTE_GREY:
    case v4l1::VIDEO_PALETTE_HI240:
        return 1;
    case v4l1::VIDEO_PALETTE_RGB555:
    case v4l1::VIDEO_PALETTE_RGB565:
        return 2;
    case v4l1::VIDEO_PALETTE_RGB24:
        return 3;
    case v4l1::VIDEO_PALETTE_RGB32:
        return 4;
    default:
        return 0;
    }
}

std::uint8_t hi240(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // Rounds to 5 levels of red, 9 of green and 5 of blue, 225 colours in all. Black gives index
    // 16 and white 16 + 200 + 20 + 4 = 240.
    int ri = (r * 4 + 127) / 255, gi = (g * 8 + 127) / 255, bi = (b * 4 + 127) / 255;
    return std::uint8_t(16 + gi * 25 + ri * 5 + bi);
}

namespace
{
inline int luma(const std::uint8_t *p)
{
    // The weights add up to 256, so white stays 255 and the result fits a byte.
    return (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8;
}
inline std::uint8_t chromaU(const std::uint8_t *p)
{
    // The weights cancel out for equal r, g and b, so greys give exactly 128 here and in
    // chromaV().
    return clamp(128 + (-43 * p[0] - 85 * p[1] + 128 * p[2]) / 256.0);
}
inline std::uint8_t chromaV(const std::uint8_t *p)
{
    return clamp(128 + (128 * p[0] - 107 * p[1] - 21 * p[2]) / 256.0);
}
} // namespace

// Needs frameSize() bytes at out for the same palette and size; an unknown palette leaves out
// untouched.
void convert(int palette, const std::uint8_t *rgb, int width, int height, std::uint8_t *out)
{
    if (width <= 0 || height <= 0)
        return;
    std::size_t n = std::size_t(width) * std::size_t(height);
    const std::uint8_t *p = rgb;
    switch (palette) {
    case v4l1::VIDEO_PALETTE_GREY:
        for (std::size_t i = 0; i < n; i++, p += 3)
            out[i] = std::uint8_t(luma(p));
        break;
    case v4l1::VIDEO_PALETTE_HI240:
        for (std::size_t i = 0; i < n; i++, p += 3)
            out[i] = hi240(p[0], p[1], p[2]);
        break;
    case v4l1::VIDEO_PALETTE_RGB555:
        for (std::size_t i = 0; i < n; i++, p += 3) {
            unsigned w = unsigned(p[0] >> 3) << 10 | unsigned(p[1] >> 3) << 5 | unsigned(p[2] >> 3);
            // Low byte first whatever the host's byte order: pure red is 0x7c00 and is stored as
            // 00 7c.
            out[2 * i] = std::uint8_t(w);
            out[2 * i + 1] = std::uint8_t(w >> 8);
        }
        break;
    case v4l1::VIDEO_PALETTE_RGB565:
        for (std::size_t i = 0; i < n; i++, p += 3) {
            unsigned w = unsigned(p[0] >> 3) << 11 | unsigned(p[1] >> 2) << 5 | unsigned(p[2] >> 3);
            out[2 * i] = std::uint8_t(w);
            out[2 * i + 1] = std::uint8_t(w >> 8);
        }
        break;
    case v4l1::VIDEO_PALETTE_RGB24:
        for (std::size_t i = 0; i < n; i++, p += 3, out += 3) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
        break;
    case v4l1::VIDEO_PALETTE_RGB32:
        for (std::size_t i = 0; i < n; i++, p += 3, out += 4) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = 0;
        }
        break;
    case v4l1::VIDEO_PALETTE_YUV422:
        // Y0 U Y1 V per pair; an odd last pixel keeps its Y and U.
        for (int y = 0; y < height; y++) {
            // Both pixels of a pair share the chroma of the first. A width of 5 gives two groups
            // of 4 bytes and one of 2, the 10 bytes a row that frameSize() counts.
            for (int x = 0; x < width; x += 2, p += 6, out += 4) {
                out[0] = std::uint8_t(luma(p));
                out[1] = chromaU(p);
                if (x + 1 >= width) {
                    p += 3;
                    out += 2;
                    break;
                }
                out[2] = std::uint8_t(luma(p + 3));
                out[3] = chromaV(p);
            }
        }
        break;
    case v4l1::VIDEO_PALETTE_RAW:
        // composite samples: luma with the colour carrier at a quarter of the
        // sampling rate
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++, p += 3, out++) {
                int u = chromaU(p) - 128, v = chromaV(p) - 128;
                static const int kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
                // The phase moves on one step a pixel and two a line, so the carrier is inverted
                // from one line to the next. Steps 0 to 3 add u/2, v/2, -u/2 and -v/2; greys carry
                // none.
                int phase = (x + 2 * y) & 3;
                int sample = luma(p) + (u * kCos[phase] + v * kSin[phase]) / 2;
                out[0] = std::uint8_t(std::min(255, std::max(0, sample)));
            }
        break;
    default:
        break;
    }
}

} // namespace tvpicture
