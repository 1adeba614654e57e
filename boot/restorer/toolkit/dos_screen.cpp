// The DOS text-mode screen: VGA programming for 8-dot cells, 16-line
// characters and the toolkit's font; the shadow-buffer update.
#include "screen.h"

#include "dos.h"

#include <cstring>

namespace
{

// Switches a VGA text screen to 8-dot cells, 16-line characters and the toolkit's glyphs, and
// copies changed cells from a shadow buffer to text memory at B800. The constructor records what
// it finds, such as the text, timing, font area and interrupt vectors, before changing it, and the
// destructor puts these back. Flush takes the dirty rectangle, finds the mouse row and hands both
// to Update. Registers are reached through index and data port pairs, so an index must survive
// until its data access; several sequences run with interrupts off for that.
uint8_t seq_read(uint8_t i)
{
    dos::outp(0x3C4, i);
    return dos::inp(0x3C5);
}
void seq_write(uint8_t i, uint8_t v)
{
    dos::outp(0x3C4, i);
    dos::outp(0x3C5, v);
}
uint8_t crtc_read(uint8_t i)
{
    dos::outp(0x3D4, i);
    return dos::inp(0x3D5);
}
void crtc_write(uint8_t i, uint8_t v)
{
    dos::outp(0x3D4, i);
    dos::outp(0x3D5, v);
}
void gfx_write(uint8_t i, uint8_t v)
{
    dos::outp(0x3CE, i);
    dos::outp(0x3CF, v);
}
// Port 3C0 takes index and data in turn, and reading 3DA makes the next write an index. An index
// without bit 5 blanks the display, so the closing 20h is needed to bring the picture back.
uint8_t attr_read(uint8_t i)
{
    dos::inp(0x3DA);
    dos::outp(0x3C0, i);
    uint8_t v = dos::inp(0x3C1);
    dos::inp(0x3DA);
    dos::outp(0x3C0, 0x20);
    return v;
}
void attr_write(uint8_t i, uint8_t v)
{
    dos::inp(0x3DA);
    dos::outp(0x3C0, i);
    dos::outp(0x3C0, v);
    dos::inp(0x3DA);
    dos::outp(0x3C0, 0x20); // video on again
}

// Lets a retrace already under way run out first, so the caller gets the start of a new one and
// not the tail of the old.
void wait_retrace()
{
    while (dos::inp(0x3DA) & 0x08) {
    }
    while (!(dos::inp(0x3DA) & 0x08)) {
    }
}

// The neutral value depends on the cell width: 0 for 8-dot cells, 8 for 9-dot cells. A wrong one
// shifts the picture sideways.
void panning(uint8_t value)
{
    dos::inp(0x3DA);
    dos::outp(0x3C0, 0x13);
    dos::outp(0x3C0, value);
    dos::inp(0x3DA);
    dos::outp(0x3C0, 0x20);
}

// Writes CRTC 0-5 with the write protection of index 11h lifted.
void write_timing(const uint8_t *values)
{
    uint8_t v11 = crtc_read(0x11);
    // Bit 7 of index 11h locks CRTC 0-7; while it is set, the writes below would be ignored.
    crtc_write(0x11, v11 & 0x7F);
    for (uint8_t i = 0; i < 6; ++i)
        crtc_write(i, values[i]);
    crtc_write(0x13, crtc_read(0x13));
    crtc_write(0x11, v11);
}

// Moves 256 glyphs of 32 bytes, 8192 in all, in 32 pieces through a small buffer. Plane 2 must be
// mapped at A000 by PlaneTwo(true) first.
void copy_font_area(uint16_t from, uint16_t to)
{
    uint8_t piece[256];
    for (unsigned off = 0; off < 8192; off += 256) {
        dos::copy_out(0xA000, uint16_t(from + off), piece, sizeof piece);
        dos::copy_in(0xA000, uint16_t(to + off), piece, sizeof piece);
    }
}

// Palette register values for the 16 text colours. They are not a plain count: colour 6 is 14h
// (brown), and the bright colours start at 38h.
const uint8_t ega_code[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                              0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

} // namespace

// Counts BIOS ticks of about 55 ms, so 18 ticks give 990. The tick count starts again at midnight,
// so a later call can return a smaller value.
uint32_t BiosMilliseconds()
{
    return dos::peekd(0x40, 0x6C) * 55;
}

TScreen::~TScreen()
{
    tk::Free(shadow);
}

void TScreen::Allocate(int16_t layout_value, int16_t c, int16_t r, int16_t reserved_columns,
                       int16_t reserved_rows)
{
    // Everything is cleared first, so a bad size or a failed allocation leaves an empty screen
    // with a null shadow.
    tk::Free(shadow);
    shadow = nullptr;
    columns = rows = width = height = layout = 0;
    x0 = y0 = x1 = y1 = 0;
    if (c - reserved_columns <= 0 || r - reserved_rows <= 0)
        return;
    size_t cells = size_t(c) * size_t(r);
    shadow = static_cast<uint16_t *>(tk::Allocate(cells * 2));
    if (!shadow)
        return;
    std::memset(shadow, 0, cells * 2);
    columns = c;
    rows = r;
    width = int16_t(c - reserved_columns);
    height = int16_t(r - reserved_rows);
    // The inverted rectangle means nothing is dirty: Flush returns at once while x0 >= x1.
    x0 = c;
    y0 = r;
    x1 = y1 = 0;
    layout = layout_value;
}

// Returns 0 if cells are already 8 dots wide, 1 if they are 9 dots wide on the 28 MHz clock, and 2
// for 9 dots on another clock. The result is the argument for EightDot.
int TDOSScreen::CellWidth()
{
    dos::disable();
    int result;
    if (seq_read(1) & 1)
        result = 0;
    else
        result = (dos::inp(0x3CC) & 0x0C) == 4 ? 1 : 2;
    dos::enable();
    return result;
}

void TDOSScreen::EightDot(int how)
{
    dos::disable();
    wait_retrace();
    seq_write(1, seq_read(1) | 1);
    panning(0);
    // With 1, dropping from the 28 MHz to the 25 MHz clock offsets the narrower cell, so the line
    // timing stays the same. Otherwise the horizontal timing is stretched by 9/8, rounded and
    // capped at 255: a value of 95 becomes (855 + 4) / 8 = 107.
    if (how == 1) {
        dos::outp(0x3C2, dos::inp(0x3CC) & 0xF3);
    } else {
        uint8_t scaled[6];
        for (uint8_t i = 0; i < 6; ++i) {
            saved_timing[i] = crtc_read(i);
            unsigned v = (saved_timing[i] * 9u + 4) / 8;
            scaled[i] = uint8_t(v > 255 ? 255 : v);
        }
        write_timing(scaled);
    }
    switched = how;
    dos::enable();
}

void TDOSScreen::NineDot()
{
    dos::disable();
    wait_retrace();
    seq_write(1, seq_read(1) & ~1);
    panning(8);
    // saved_timing was filled only on the other path of EightDot, so the choice must follow
    // switched.
    if (switched == 1)
        dos::outp(0x3C2, uint8_t((dos::inp(0x3CC) & 0xF3) | 4));
    else
        write_timing(saved_timing);
    switched = 0;
    dos::enable();
}

int TDOSScreen::CharacterHeight()
{
    return (crtc_read(9) & 0x1F) + 1;
}

void TDOSScreen::SetSixteenLines()
{
    int h = CharacterHeight();
    if (h == 16)
        return;
    saved_height = h;
    // The low five bits hold the height minus one; the top three have other uses and are kept. The
    // BIOS copy at 40:85 is changed to match.
    crtc_write(9, uint8_t((crtc_read(9) & 0xE0) | 15));
    dos::pokeb(0x40, 0x85, 16);
}

void TDOSScreen::RestoreHeight()
{
    if (!saved_height)
        return;
    crtc_write(9, uint8_t((crtc_read(9) & 0xE0) | (saved_height - 1)));
    dos::pokeb(0x40, 0x85, uint8_t(saved_height));
    saved_height = 0;
}

// While on, plane 2 lies linearly at A000 and text memory is not at B800, so nothing may write to
// the screen until the matching call with false. That call sets fixed text-mode values, not saved
// ones.
void TDOSScreen::PlaneTwo(bool on)
{
    if (on) {
        seq_write(2, 4);
        seq_write(4, 6);
        gfx_write(4, 2);
        gfx_write(5, 0);
        gfx_write(6, 4);
    } else {
        seq_write(2, 3);
        seq_write(4, 2);
        gfx_write(4, 0);
        gfx_write(5, 0x10);
        gfx_write(6, 0x0E);
    }
}

void TDOSScreen::LoadFont()
{
    dos::disable();
    PlaneTwo(true);
    // What lay in the second font area goes back there at the end.
    dos::copy_out(0xA000, 0x4000, saved_second_area, sizeof saved_second_area);
    // The adapter's font moves to area 1 before our glyphs overwrite area 0, so both stay
    // available.
    copy_font_area(0x0000, 0x4000);
    dos::copy_in(0xA000, 0x0000, ToolkitGlyphs(), 8192);
    PlaneTwo(false);
    dos::enable();
    // Attribute bit 3 set: our glyphs (area 0); clear: the adapter's (area 1).
    saved_map_select = seq_read(3);
    seq_write(3, 0x01);
    dos::set_glyph_standins(ToolkitStandins());
    font_loaded = true;
}

void TDOSScreen::RestoreFont()
{
    if (!font_loaded)
        return;
    dos::disable();
    PlaneTwo(true);
    // The adapter's font must leave area 1 before that area's old contents go back.
    copy_font_area(0x4000, 0x0000);
    dos::copy_in(0xA000, 0x4000, saved_second_area, sizeof saved_second_area);
    PlaneTwo(false);
    dos::enable();
    seq_write(3, saved_map_select);
    dos::set_glyph_standins(nullptr);
    font_loaded = false;
}

TDOSScreen::TDOSScreen()
{
    dos::Regs r;
    r.ax = 0x1A00;
    dos::int86(0x10, r);
    // Display codes 7 and 8 are VGA with a monochrome and a colour monitor. Others keep their font
    // and cell size, and 25 rows are assumed.
    vga = r.al() == 0x1A && (r.bl() == 7 || r.bl() == 8);

    int16_t c = int16_t(dos::peekw(0x40, 0x4A));
    int16_t rows_on_screen = int16_t(vga ? dos::peekb(0x40, 0x84) + 1 : 25);
    size_t cells = size_t(c) * size_t(rows_on_screen);
    saved_screen = static_cast<uint16_t *>(tk::Allocate(cells * 2));
    if (saved_screen)
        for (size_t i = 0; i < cells; ++i)
            saved_screen[i] = dos::peekw(0xB800, uint16_t(i * 2));

    int16_t layout_value = 17;
    if (vga) {
        int w = CellWidth();
        if (w)
            EightDot(w);
        SetSixteenLines();
        LoadFont();
        layout_value = 16;
    }
    TScreen::Allocate(layout_value, c, rows_on_screen, 0, 0);

    r = {};
    r.ax = 0x0300;
    dos::int86(0x10, r);
    saved_cursor_shape = r.cx;
    saved_cursor_position = r.dx;
    r.ax = 0x0100;
    r.cx = 0x2000; // no text cursor
    dos::int86(0x10, r);

    // Reset the mouse as if in 640x480 graphics: the driver then counts 8
    // pixels per column and 16 per row.
    uint8_t mode = dos::peekb(0x40, 0x49);
    dos::pokeb(0x40, 0x49, 18);
    r = {};
    dos::int86(0x33, r);
    // The real mode number goes back right after the reset, so other BIOS users do not see mode
    // 18.
    dos::pokeb(0x40, 0x49, mode);
    mouse = r.ax == 0xFFFF;
    if (mouse) {
        r = {};
        r.ax = 0x0C;
        r.cx = 0x7F;
        uint32_t handler =
            dos::far_handler([this](dos::Regs &m) { MouseHandler(m.ax, m.bx, m.cx, m.dx); });
        r.es = uint16_t(handler >> 16);
        r.dx = uint16_t(handler);
        dos::int86(0x33, r);
        SetMouseShape(0);
        r = {};
        r.ax = 0x01;
        dos::int86(0x33, r);
    }

    r = {};
    r.ax = 0x168F;
    r.dx = 0x0001;
    dos::int86(0x2F, r);
    close_aware = true;

    saved_break = dos::getvect(0x23);
    saved_critical = dos::getvect(0x24);
    dos::setvect(0x23, dos::far_handler([](dos::Regs &) {}));                // Ctrl-C is a key
    dos::setvect(0x24, dos::far_handler([](dos::Regs &m) { m.set_al(3); })); // fail
}

TDOSScreen::~TDOSScreen()
{
    dos::Regs r;
    if (mouse) {
        // The pointer is hidden before the old text goes back, or the driver could later write its
        // saved cell over it.
        r.ax = 0x02;
        dos::int86(0x33, r);
        r = {};
        dos::int86(0x33, r); // reset: the handler is gone
    }
    if (saved_screen) {
        int16_t c = int16_t(dos::peekw(0x40, 0x4A));
        size_t cells = size_t(c) * size_t(rows);
        for (size_t i = 0; i < cells; ++i)
            dos::pokew(0xB800, uint16_t(i * 2), saved_screen[i]);
        tk::Free(saved_screen);
    }
    r = {};
    r.ax = 0x0100;
    r.cx = saved_cursor_shape;
    dos::int86(0x10, r);
    if (palette_saved) {
        for (uint8_t i = 0; i < 16; ++i)
            attr_write(i, saved_palette[i]);
        attr_write(0x10, saved_mode_control);
    }
    RestoreFont();
    if (switched)
        NineDot();
    RestoreHeight();
    if (close_aware) {
        r = {};
        r.ax = 0x168F;
        r.dx = 0x0000;
        dos::int86(0x2F, r);
    }
    dos::setvect(0x23, saved_break);
    dos::setvect(0x24, saved_critical);
}

void TDOSScreen::SetTitle(const char *title)
{
    if (!title)
        return;
    size_t n = std::strlen(title);
    // With 255 characters the closing zero lands at offset FFFF, the last byte of the segment.
    if (n > 255)
        n = 255;
    dos::copy_in(dos::transfer_segment, 0xFF00, title, n);
    dos::pokeb(dos::transfer_segment, uint16_t(0xFF00 + n), 0);
    dos::Regs r;
    r.ax = 0x168E;
    r.dx = 0;
    r.es = dos::transfer_segment;
    r.di = 0xFF00;
    dos::int86(0x2F, r);
}

void TDOSScreen::SetPalette(const uint8_t *table)
{
    if (!font_mode())
        return;
    // Saved once, so a second table does not replace the original colours with our own.
    if (!palette_saved) {
        for (uint8_t i = 0; i < 16; ++i)
            saved_palette[i] = attr_read(i);
        saved_mode_control = attr_read(0x10);
        palette_saved = true;
    }
    if (table) {
        for (uint8_t i = 0; i < 16; ++i)
            attr_write(i, ega_code[table[i] & 15]);
        attr_write(0x10, saved_mode_control & ~0x08); // 16 background colours
    } else {
        for (uint8_t i = 0; i < 16; ++i)
            attr_write(i, saved_palette[i]);
        attr_write(0x10, saved_mode_control);
    }
}

void TDOSScreen::SetMouseShape(int shape)
{
    if (!mouse)
        return;
    dos::Regs r;
    r.ax = 0x0A;
    r.bx = 0;
    // The driver ANDs the cell with CX, then XORs it with DX. With shape 102, cell 1F41 becomes
    // 1700, then 1FFD: same colours, glyph FD from our font. The last branch keeps the character
    // and inverts its colours, so 1F41 becomes 6041.
    if (font_mode()) {
        // Our glyph of the shape, in the colours of the cell beneath.
        r.cx = 0xF700;
        r.dx = uint16_t(0x0800 | MouseGlyph(shape));
    } else if (shape == 103 || shape == 104) {
        r.cx = 0x7700;
        r.dx = uint16_t(0x7700 | (shape == 103 ? 0x1D : 0x12));
    } else {
        r.cx = 0x77FF;
        r.dx = 0x7700;
    }
    dos::int86(0x33, r);
}

void TDOSScreen::Update(const uint16_t *cells, int16_t first_row, int16_t last_row, int16_t x,
                        int16_t w, int16_t protected_first, int16_t protected_last)
{
    auto pass = [&](int from, int to) {
        for (int row = from; row <= to; ++row)
            for (int col = x; col < x + w; ++col)
                dos::pokew(0xB800, uint16_t((row * columns + col) * 2),
                           cells[size_t(row) * size_t(columns) + size_t(col)]);
    };
    // Rows are split so that the pointer is hidden only while its own row is written. For rows
    // 0-24 and mouse row 10 the passes are 0-9, 10 and 11-24. With -1 for no mouse, the first two
    // are empty and the last takes all rows.
    pass(first_row, std::min<int>(last_row, protected_first - 1));
    int from = std::max<int>(first_row, protected_first),
        to = std::min<int>(last_row, protected_last);
    if (from <= to) {
        dos::Regs r;
        if (mouse) {
            r.ax = 0x02;
            dos::int86(0x33, r);
        }
        pass(from, to);
        if (mouse) {
            r = {};
            r.ax = 0x01;
            dos::int86(0x33, r);
        }
    }
    pass(std::max<int>(first_row, protected_last + 1), last_row);
}

void TDOSScreen::Flush(const uint16_t *cells)
{
    if (!cells || x0 >= x1 || y0 >= y1)
        return;
    int16_t mouse_row = -1;
    if (mouse) {
        dos::Regs r;
        r.ax = 0x03;
        dos::int86(0x33, r);
        // The driver counts 16 units per row since the reset in the constructor, so 168 is row 10.
        mouse_row = int16_t(r.dx / 16);
    }
    Update(cells, y0, int16_t(y1 - 1), x0, int16_t(x1 - x0), mouse_row, mouse_row);
}
