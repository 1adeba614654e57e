// A small program of the screen layer (not shipped): draws a frame in font
// or plain mode, sets the title and shows the code of every key and mouse
// record; 'q' or the host's Close ends it.  The terminal tests drive it.
#include "screen.h"

#include "dos.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

// Writes into the shadow buffer, so the text shows at the next Flush. Characters past the right
// edge are dropped; row and col themselves must lie on the screen. A cell holds the attribute in
// its high byte: attribute 0x1F and 'L' (0x4C) give 0x1F4C.
void text(TScreen &s, int col, int row, const std::string &t, uint16_t attr)
{
    for (size_t i = 0; i < t.size() && col + int(i) < s.columns; ++i)
        s.shadow[row * s.columns + col + int(i)] = uint16_t(attr << 8 | uint8_t(t[i]));
}

int demo(const std::vector<std::string> &arguments)
{
    if (!arguments.empty())
        if (FILE *f = std::fopen(arguments[0].c_str(), "w")) {
            // The file is closed before the screen is set up, so a test that sees the demo's text
            // can read the whole number and signal the process.
            std::fprintf(f, "%d\n", int(getpid()));
            std::fclose(f);
        }
    auto *s = new TDOSScreen;
    if (!s || !s->shadow)
        return 1;
    static const uint8_t palette[16] = {0, 1, 2, 14, 15, 8, 9, 7, 0, 4, 10, 11, 12, 8, 9, 7};
    s->SetPalette(palette);
    s->SetTitle("Layer demo");
    bool font = s->font_mode();
    uint16_t attr = font ? 0x70 : 0x1F;
    for (int row = 5; row <= 15; ++row)
        for (int col = 10; col <= 60; ++col) {
            uint16_t c = ' ';
            bool top = row == 5, bottom = row == 15, left = col == 10, right = col == 60;
            if (font) {
                c = top      ? (left    ? 0x80B
                                : right ? 0x80C
                                        : 0x805)
                    : bottom ? (left    ? 0x80F
                                : right ? 0x810
                                        : 0x806)
                    : left   ? 0x809
                    : right  ? 0x80A
                             : ' ';
            } else if (top || bottom || left || right) {
                c = top && !left && !right ? 0xDF : bottom && !left && !right ? 0xDC : 0xDB;
            }
            // Font codes are wider than a byte and reach into the attribute: 0x70 << 8 | 0x80B
            // gives 0x780B.
            s->shadow[row * s->columns + col] = uint16_t(attr << 8 | c);
        }
    text(*s, 12, 7, font ? "Layer demo: font mode" : "Layer demo: plain mode", attr);
    for (;;) {
        // The frame loop and text write cells without marking them, so the whole screen is set as
        // the box before each Flush.
        s->x0 = 0;
        s->y0 = 0;
        s->x1 = s->columns;
        s->y1 = s->rows;
        s->Flush(s->shadow);
        uint16_t code;
        int16_t a, b;
        if (!s->GetInput(code, a, b, 0x7FFFFFFF))
            continue;
        char line[48];
        if (code == cmKeyInput)
            std::snprintf(line, sizeof line, "key 0x%03X           ", unsigned(uint16_t(a)));
        else if (code < 4096)
            std::snprintf(line, sizeof line, "mouse %u at %d,%d     ", code, a, b);
        else
            std::snprintf(line, sizeof line, "input %u             ", code);
        // The spaces at the end of line wipe out what a longer record left there. On 'q' the loop
        // ends before the next Flush, so that last line is not shown.
        text(*s, 12, 9, line, attr);
        if ((code == cmKeyInput && a == 'q') || code == cmQuitRequest)
            break;
    }
    delete s;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return dos::run(argc, argv, demo);
}
