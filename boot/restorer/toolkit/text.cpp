// Strings with hot-key marks, their measuring and drawing, static texts.
#include "widgets.h"

#include <cstring>

namespace
{

size_t wide_length(const uint16_t *t)
{
    size_t n = 0;
    while (t[n])
        ++n;
    return n;
}

} // namespace

TString::TString(const char *t)
{
    SetText(t);
}

// Delegates to the default constructor first, so only the characters come over from the source,
// into a buffer of the copy's own. An empty source leaves the copy empty.
TString::TString(const TString &other) : TString()
{
    if (other.text)
        SetText(other.text);
    else if (other.wide)
        SetWideText(other.wide);
}

TString::~TString()
{
    tk::Free(text);
    tk::Free(wide);
}

// At most one of text and wide is set, and an empty string is kept as both null. Setting an equal
// string returns early without calling Changed; a failed allocation leaves the string empty but
// still reports the change.
void TString::SetText(const char *t)
{
    bool empty = !t || !*t;
    if (!wide && (empty ? !text : (text && std::strcmp(text, t) == 0)))
        return;
    tk::Free(text);
    tk::Free(wide);
    text = nullptr;
    wide = nullptr;
    if (!empty) {
        size_t n = std::strlen(t);
        if ((text = static_cast<char *>(tk::Allocate(n + 1))))
            std::memcpy(text, t, n + 1);
    }
    Changed(text);
}

void TString::SetWideText(const uint16_t *t)
{
    bool empty = !t || !*t;
    if (!text && (empty ? !wide
                        : (wide && wide_length(wide) == wide_length(t) &&
                           std::memcmp(wide, t, 2 * wide_length(t)) == 0)))
        return;
    tk::Free(text);
    tk::Free(wide);
    text = nullptr;
    wide = nullptr;
    if (!empty) {
        size_t n = wide_length(t);
        // n counts 16-bit cells, so the copy takes 2 * n bytes plus 2 for the zero cell: 3 cells
        // need 8 bytes.
        if ((wide = static_cast<uint16_t *>(tk::Allocate(2 * n + 2))))
            std::memcpy(wide, t, 2 * n + 2);
    }
    Changed(nullptr);
}

namespace
{

// The characters of a string one by one (16-bit form for both).
struct Chars {
    const TString &s;
    size_t i = 0;
    explicit Chars(const TString &str) : s(str) {}
    // Stops at the terminator without moving i, so further calls keep returning false. A copy of
    // the struct walks on by itself from the same place, which is how DrawText looks ahead.
    bool next(uint16_t &c)
    {
        if (s.text) {
            if (!s.text[i])
                return false;
            c = uint8_t(s.text[i++]);
            return true;
        }
        if (s.wide) {
            if (!s.wide[i])
                return false;
            c = s.wide[i++];
            return true;
        }
        return false;
    }
};

} // namespace

// The line count starts at 1, so an empty string measures 0 by 1 and "ab\n" measures 2 by 2.
void TextExtent(const TString &s, int16_t &width, int16_t &lines)
{
    width = 0;
    lines = 1;
    int16_t line = 0;
    Chars chars(s);
    uint16_t c;
    while (chars.next(c)) {
        // In the wide form the low byte is the character and the high bits carry colour flags, so
        // only the low byte is compared.
        uint8_t ch = uint8_t(c);
        if (ch == '\n') {
            ++lines;
            line = 0;
        } else if (ch != '\a' && ch != '\r') {
            ++line;
        }
        if (line > width)
            width = line;
    }
}

uint8_t HotKeyOf(const TString &s)
{
    if (s.text) {
        const char *a = std::strchr(s.text, '\a');
        // Only the first mark counts. When it ends the string, a[1] is the terminator and the
        // return below gives 0 as well.
        if (!a || a[1] == '\n' || a[1] == '\a')
            return 0;
        return uint8_t(a[1]);
    }
    if (s.wide)
        for (size_t i = 0; s.wide[i]; ++i) {
            uint16_t c = s.wide[i];
            bool after_mark = i > 0 && uint8_t(s.wide[i - 1]) == '\a';
            // A wide string can name its key by flag or by mark: 0x1046 gives 'F', and so does a
            // '\a' cell followed by 0x0046.
            if ((c & 0x1000) || after_mark) {
                uint8_t ch = uint8_t(c);
                if (ch == '\n' || ch == '\a' || ch == 0 || (c & 0xE000 & ~0x1000))
                    return 0;
                return ch;
            }
        }
    return 0;
}

uint8_t NormaliseKey(int c)
{
    // The key a character 20h..7Eh is typed on, unshifted; '/' and '?'
    // both give '?', '^' stays.
    static const char shifted[] = "!@#$%&*()_+{}|:\"<>~";
    static const char unshifted[] = "123457890-=[]\\;',.`";
    if (c < 0x20 || c > 0x7E)
        return 0;
    if (c >= 'A' && c <= 'Z')
        return uint8_t(c - 'A' + 'a');
    if (c == '/')
        return '?';
    // Both tables run in parallel: '&' is at index 5, which gives '7'. Zero would match the
    // table's terminator, but the range check has already turned it away.
    if (const char *p = std::strchr(shifted, c))
        return uint8_t(unshifted[p - shifted]);
    return uint8_t(c);
}

// cells holds w * h entries for the window at (x, y) of a text area width columns wide. The
// colours are OR-ed with the character, so their low bytes must be zero.
void DrawText(const TString &s, uint16_t *cells, int16_t x, int16_t y, int16_t w, int16_t h,
              int16_t width, uint16_t normal, uint16_t hot, uint16_t third)
{
    if (w <= 0 || h <= 0)
        return;
    for (int i = 0; i < w * h; ++i)
        cells[i] = uint16_t(normal | 0x20);
    bool centre = true, highlight = false;
    Chars chars(s);
    uint16_t c = 0;
    bool more = chars.next(c);
    for (int line = 0; more; ++line) {
        // Measure this line; a '\r' before its first character counts for it.
        Chars measure = chars;
        int16_t length = 0;
        uint16_t m = c;
        bool any = true, centred = centre, leading = true;
        while (any && uint8_t(m) != '\n') {
            if (uint8_t(m) == '\r' && leading)
                centred = !centred;
            else if (uint8_t(m) != '\a' && uint8_t(m) != '\r')
                ++length, leading = false;
            any = measure.next(m);
        }
        int row = line - y;
        // A line of 4 in a width of 10 starts at column 3; with the window at x = 2, col is 1.
        // Characters outside the window are skipped below but still advance col.
        int col = (centred ? (width - length) / 2 : 0) - x;
        while (more && uint8_t(c) != '\n') {
            uint8_t ch = uint8_t(c);
            if (ch == '\a') {
                highlight = !highlight;
            } else if (ch == '\r') {
                // Changes later lines only, as col is already fixed for this one. Like highlight,
                // the setting carries over line ends, so lines above the window must be walked
                // too.
                centre = !centre;
            } else {
                if (row >= 0 && row < h && col >= 0 && col < w) {
                    uint16_t colour = highlight && hot ? hot : normal;
                    if (s.wide) {
                        if (c & 0x1000)
                            colour = hot ? hot : normal;
                        else if (c & 0x2000)
                            colour = third;
                    }
                    cells[row * w + col] = uint16_t(colour | ch);
                }
                ++col;
            }
            more = chars.next(c);
        }
        if (more)
            more = chars.next(c); // past the '\n'
        if (row >= h)
            break;
    }
}

TStatic::TStatic(const char *t) : TView(0, 0), text(this, [](TView *v) { InvalidateView(v); })
{
    text.SetText(t);
    int16_t w, lines;
    TextExtent(text, w, lines);
    // Set directly rather than through Resize, so no cmResized is sent. The callback given to text
    // only invalidates, so a later change of text does not measure the view again.
    width = w;
    height = lines;
}

void TStatic::Draw()
{
    int16_t x0, y0, w, h;
    ClipExtent(this, x0, y0, w, h);
    if (w <= 0 || h <= 0)
        return;
    // Covers just the extent from ClipExtent, not the whole view; x0 and y0 tell DrawText which
    // part of the text that is.
    auto *cells = static_cast<uint16_t *>(tk::Allocate(size_t(w) * size_t(h) * 2));
    if (!cells)
        return;
    DrawText(text, cells, x0, y0, w, h, width, Attribute(this, 1, 0), Attribute(this, 2, 0),
             Attribute(this, 1, 0));
    PutCells(this, x0, y0, w, h, cells);
    tk::Free(cells);
}
