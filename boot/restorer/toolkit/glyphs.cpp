// The toolkit's own 8x16 character shapes: frame pieces, boxes of the title
// row, button faces and shadows, menu marks and the mouse cursor.  They go
// into the first font area; a cell selects them with attribute bit 3.
#include "screen.h"

#include <cstring>
#include <initializer_list>

namespace
{

struct Glyphs {
    uint8_t bytes[8192];
    uint8_t *g(int c) { return bytes + c * 32; }
    void rows(int c, int r0, int r1, uint8_t bits)
    {
        for (int r = r0; r <= r1; ++r)
            g(c)[r] |= bits;
    }
    void copy(int to, int from) { std::memcpy(g(to), g(from), 32); }
    void invert(int c)
    {
        for (int r = 0; r < 16; ++r)
            g(c)[r] = uint8_t(~g(c)[r]);
    }

    Glyphs()
    {
        std::memset(bytes, 0, sizeof bytes);
        rows(0x01, 7, 8, 0xFF);   // separator line
        rows(0x02, 4, 15, 0xF0);  // button shadow, right side
        rows(0x05, 0, 1, 0xFF);   // top edge
        rows(0x06, 14, 15, 0xFF); // bottom edge
        rows(0x07, 0, 3, 0x0F);   // button shadow, bottom left
        rows(0x08, 0, 3, 0xFF);   // button shadow, bottom
        rows(0x09, 0, 15, 0xC0);  // left border
        rows(0x0A, 0, 15, 0x03);  // right border
        rows(0x0B, 0, 1, 0xFF);   // top left corner
        rows(0x0B, 2, 15, 0xC0);
        rows(0x0C, 0, 1, 0xFF); // top right corner
        rows(0x0C, 2, 15, 0x03);
        rows(0x0D, 0, 15, 0xC0); // separator, left end
        rows(0x0D, 7, 8, 0xFF);
        rows(0x0E, 0, 15, 0x03); // separator, right end
        rows(0x0E, 7, 8, 0xFF);
        rows(0x0F, 0, 13, 0xC0); // bottom left corner
        rows(0x0F, 14, 15, 0xFF);
        rows(0x10, 0, 13, 0x03); // bottom right corner
        rows(0x10, 14, 15, 0xFF);
        rows(0x11, 14, 15, 0xFF); // resize grip, left half
        rows(0x11, 10, 13, 0x0C);
        rows(0x12, 0, 13, 0x03); // resize grip, corner
        rows(0x12, 14, 15, 0xFF);
        rows(0x12, 10, 13, 0xCC);
        for (int r = 1; r < 15; ++r) { // button ends, rounded
            uint8_t edge = (r == 1 || r == 14) ? 0x0F : (r == 2 || r == 13) ? 0x3F : 0x7F;
            g(0x13)[r] = edge;
            g(0x14)[r] = uint8_t(((edge & 1) << 7) | ((edge & 2) << 5) | ((edge & 4) << 3) |
                                 ((edge & 8) << 1) | ((edge & 16) >> 1) | ((edge & 32) >> 3) |
                                 ((edge & 64) >> 5) | ((edge & 128) >> 7));
        }
        copy(0x15, 0x13); // pressed button ends: one row lower
        copy(0x16, 0x14);
        std::memmove(g(0x15) + 1, g(0x15), 15);
        std::memmove(g(0x16) + 1, g(0x16), 15);
        g(0x15)[0] = g(0x16)[0] = 0;
        for (int r = 3; r < 13; ++r) { // selected menu item, half-round ends
            g(0x17)[r] = (r == 3 || r == 12) ? 0x07 : 0x1F;
            g(0x18)[r] = (r == 3 || r == 12) ? 0xE0 : 0xF8;
        }
        // System-menu box: a bar across both cells.
        rows(0x35, 7, 8, 0x3F);
        rows(0x36, 7, 8, 0xFC);
        copy(0x37, 0x35);
        copy(0x38, 0x36);
        // Zoom box: a triangle pointing up; zoomed, pointing down.
        for (int r = 0; r < 6; ++r) {
            uint8_t left = uint8_t(0xFF >> (7 - r)) & 0x7F, right = uint8_t(0xFF << (7 - r));
            g(0x39)[5 + r] = left;
            g(0x3A)[5 + r] = right;
            g(0x3D)[10 - r] = left;
            g(0x3E)[10 - r] = right;
        }
        copy(0x3B, 0x39);
        copy(0x3C, 0x3A);
        copy(0x3F, 0x3D);
        copy(0x40, 0x3E);
        // Close box: a cross across both cells.
        for (int r = 0; r < 8; ++r) {
            uint16_t bits = uint16_t((0x8000 >> (r * 2)) | (0x0001 << (r * 2)));
            g(0x41)[4 + r] = uint8_t(bits >> 8);
            g(0x42)[4 + r] = uint8_t(bits);
        }
        copy(0x43, 0x41);
        copy(0x44, 0x42);
        for (int c : {0x37, 0x38, 0x3B, 0x3C, 0x3F, 0x40, 0x43, 0x44})
            invert(c); // pressed boxes
        // Mouse cursor shapes.
        static const uint8_t arrow[16] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xF8,
                                          0xD8, 0x8C, 0x0C, 0x06, 0x06, 0,    0,    0};
        std::memcpy(g(0xFF), arrow, 16);
        static const uint8_t cross[16] = {0x10, 0x38, 0x7C, 0x10, 0x10, 0x92, 0xFE, 0x92,
                                          0x10, 0x10, 0x7C, 0x38, 0x10, 0,    0,    0};
        std::memcpy(g(0xFE), cross, 16);
        static const uint8_t hand[16] = {0x10, 0x28, 0x28, 0x28, 0x2E, 0x2B, 0xE9, 0x99,
                                         0x81, 0x81, 0x42, 0x42, 0x3C, 0,    0,    0};
        std::memcpy(g(0xFD), hand, 16);
        rows(0xFC, 7, 8, 0xFF); // left-right
        g(0xFC)[6] = g(0xFC)[9] = 0x42;
        g(0xFC)[5] = g(0xFC)[10] = 0x24;
        rows(0xFB, 2, 13, 0x18); // up-down
        g(0xFB)[3] = g(0xFB)[12] = 0x3C;
        g(0xFB)[4] = g(0xFB)[11] = 0x7E;
        for (int r = 0; r < 8; ++r) {
            g(0xFA)[4 + r] = uint8_t(0x80 >> r); // diagonal
            g(0xF9)[4 + r] = uint8_t(0x01 << r); // other diagonal
        }
    }
};

const Glyphs glyphs;

} // namespace

const uint8_t *ToolkitGlyphs()
{
    return glyphs.bytes;
}

int MouseGlyph(int shape)
{
    switch (shape) {
    case 100:
    case 101:
        return 0xFE;
    case 102:
        return 0xFD;
    case 103:
        return 0xFC;
    case 104:
        return 0xFB;
    case 105:
        return 0xFA;
    case 106:
        return 0xF9;
    default:
        return 0xFF;
    }
}

// What each glyph shows as on a terminal.
namespace
{
struct Standins {
    char32_t table[256] = {};
    Standins()
    {
        const struct {
            int slot;
            char32_t c;
        } rows[] = {{0x01, U'─'}, {0x02, U'▐'}, {0x05, U'▔'}, {0x06, U'▁'}, {0x07, U'▝'},
                    {0x08, U'▀'}, {0x09, U'▏'}, {0x0A, U'▕'}, {0x0B, U'┌'}, {0x0C, U'┐'},
                    {0x0D, U'├'}, {0x0E, U'┤'}, {0x0F, U'└'}, {0x10, U'┘'}, {0x11, U'▁'},
                    {0x12, U'◢'}, {0x13, U'▐'}, {0x14, U'▌'}, {0x15, U'▐'}, {0x16, U'▌'},
                    {0x17, U'▐'}, {0x18, U'▌'}, {0x35, U'['}, {0x36, U']'}, {0x37, U'['},
                    {0x38, U']'}, {0x39, U'▲'}, {0x3A, U' '}, {0x3B, U'▲'}, {0x3C, U' '},
                    {0x3D, U'▼'}, {0x3E, U' '}, {0x3F, U'▼'}, {0x40, U' '}, {0x41, U'×'},
                    {0x42, U' '}, {0x43, U'×'}, {0x44, U' '}, {0xF9, U'⤢'}, {0xFA, U'⤡'},
                    {0xFB, U'↕'}, {0xFC, U'↔'}, {0xFD, U'☚'}, {0xFE, U'✥'}, {0xFF, U'↖'}};
        for (const auto &r : rows)
            table[r.slot] = r.c;
    }
};
const Standins standins;
} // namespace

const char32_t *ToolkitStandins()
{
    return standins.table;
}
