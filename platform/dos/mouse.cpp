// The mouse driver (INT 33h) with its text-mode cursor, and the few video
// BIOS functions (INT 10h) a text-mode program asks for.
#include "machine_internal.h"

namespace dos
{

namespace
{

int text_row(const Mouse &m, int y)
{
    return y / m.yscale;
}

// Writes straight to the planes, past the adapter's CPU write path. The CRTC start address counts
// cells and a cell takes two offsets, so with start 0 cell 81 lies at offset 162.
void put_text(Vga &v, int i, uint16_t cell)
{
    uint32_t start = uint32_t(v.crtc[0x0C] << 8 | v.crtc[0x0D]);
    uint32_t off = ((start + uint32_t(i)) * 2) & 0xFFFF;
    v.planes[0][off] = uint8_t(cell);
    v.planes[1][off] = uint8_t(cell >> 8);
    v.dirty = true;
}

} // namespace

// Takes the old cursor away and draws it anew when it may show. The cell below it lives in saved
// between calls.
void Machine::mouse_draw(bool show)
{
    Mouse &m = mouse;
    // Must come first: otherwise the cell saved below could be the cursor itself, which would then
    // stay on the screen.
    if (m.drawn) {
        put_text(vga, int(m.drawn_at), m.saved);
        m.drawn = false;
    }
    if (!show || m.shown < 0 || !m.installed)
        return;
    // The start position 320, 96 gives column 40 and row 12, cell 1000. The limits keep the cursor
    // on an 80 by 25 screen.
    int col = std::min(m.x / 8, 79), row = std::min(text_row(m, m.y), 24);
    int i = row * 80 + col;
    m.saved = vga.text_cell(i);
    m.drawn_at = uint32_t(i);
    m.drawn = true;
    // With the default masks 1F41h becomes 6041h: the colours change, the character stays.
    put_text(vga, i, uint16_t((m.saved & m.screen_mask) ^ m.cursor_mask));
}

// Takes a text cell, turns it into driver coordinates and compares it with the last state to find
// what happened.
void Machine::mouse_event(int buttons, int column, int row)
{
    Mouse &m = mouse;
    if (!m.installed)
        return;
    int x = std::clamp(column, 0, 79) * m.xscale;
    int y = std::clamp(row, 0, 24) * m.yscale;
    x = std::min(x, m.xmax);
    y = std::min(y, m.ymax);
    uint16_t condition = 0;
    if (x != m.x || y != m.y)
        condition |= 1;
    static const int bit_of[3] = {1, 2, 4};
    static const uint16_t press_of[3] = {0x02, 0x08, 0x20};
    for (int b = 0; b < 3; ++b) {
        bool was = m.buttons & bit_of[b], is = buttons & bit_of[b];
        if (is && !was) {
            condition |= press_of[b];
            ++m.presses[b];
        } else if (was && !is) {
            // The release bit is the one above the press bit: 02h and 04h for the first button,
            // 08h and 10h for the second.
            condition |= uint16_t(press_of[b] << 1);
            ++m.releases[b];
        }
    }
    // Stored before the handler is called, so that a handler asking for the position gets the new
    // one.
    m.x = x;
    m.y = y;
    m.buttons = buttons & 7;
    if (condition & 1)
        mouse_draw(true);
    // Only conditions the program asked for reach its handler. The call may be held until
    // interrupts are on again.
    if (condition & m.handler_mask && m.handler) {
        Regs r;
        r.ax = condition;
        r.bx = uint16_t(m.buttons);
        r.cx = uint16_t(x);
        r.dx = uint16_t(y);
        call(m.handler, r);
    }
}

void int33(Regs &r)
{
    Machine &m = the_machine();
    Mouse &mo = m.mouse;
    m.poll();
    switch (r.ax) {
    case 0x00: {
        // Has to precede the reset, which forgets the saved cell and where it belongs.
        m.mouse_draw(false);
        bool graphics = m.memory[0x449] == 0x12;
        mo = Mouse{};
        mo.installed = true;
        mo.xscale = 8;
        mo.yscale = graphics ? 16 : 8;
        mo.xmax = 639;
        mo.ymax = graphics ? 479 : 199;
        mo.x = 320;
        mo.y = graphics ? 240 : 96;
        r.ax = 0xFFFF;
        r.bx = 3;
        break;
    }
    case 0x01:
        // The counter does not rise above 0. Two hides take it from 0 to -2, and two shows are
        // needed to bring the cursor back.
        if (mo.shown < 0 && ++mo.shown == 0)
            m.mouse_draw(true);
        break;
    case 0x02:
        if (mo.shown-- == 0)
            m.mouse_draw(false);
        break;
    case 0x03:
        r.bx = uint16_t(mo.buttons);
        r.cx = uint16_t(mo.x);
        r.dx = uint16_t(mo.y);
        break;
    case 0x04:
        // Read as signed, so that FFFFh is -1 and becomes 0, not the right edge.
        mo.x = std::clamp(int(int16_t(r.cx)), 0, mo.xmax);
        mo.y = std::clamp(int(int16_t(r.dx)), 0, mo.ymax);
        m.mouse_draw(true);
        break;
    case 0x0A:
        if (r.bx == 0) {
            mo.screen_mask = r.cx;
            mo.cursor_mask = r.dx;
            m.mouse_draw(true);
        }
        break;
    case 0x0C:
        mo.handler_mask = r.cx;
        mo.handler = uint32_t(r.es) << 16 | r.dx;
        break;
    }
}

void int10(Regs &r)
{
    Machine &m = the_machine();
    Vga &v = m.vga;
    switch (r.ah()) {
    // The shape goes to the CRTC for the display and to the BIOS data area, from which function
    // 03h answers.
    case 0x01:
        v.crtc[0x0A] = uint8_t(r.cx >> 8);
        v.crtc[0x0B] = uint8_t(r.cx);
        m.memory[0x460] = uint8_t(r.cx);
        m.memory[0x461] = uint8_t(r.cx >> 8);
        v.dirty = true;
        break;
    case 0x02: {
        m.memory[0x450] = r.dl();
        m.memory[0x451] = r.dh();
        // Row 12, column 40 is cell 1000 or 03E8h: 03h goes to register 0Eh and E8h to 0Fh.
        uint16_t pos = uint16_t(r.dh() * 80 + r.dl());
        v.crtc[0x0E] = uint8_t(pos >> 8);
        v.crtc[0x0F] = uint8_t(pos);
        v.dirty = true;
        break;
    }
    case 0x03:
        r.cx = uint16_t(m.memory[0x461] << 8 | m.memory[0x460]);
        r.dx = uint16_t(m.memory[0x451] << 8 | m.memory[0x450]);
        break;
    case 0x0F:
        r.set_al(m.memory[0x449]);
        r.set_ah(80);
        r.bx &= 0x00FF;
        break;
    case 0x1A:
        // Without the VGA registers AL is left as it was, which tells the program that the
        // function is not there.
        if (r.al() == 0 && v.present) {
            r.set_al(0x1A);
            r.bx = 0x0008; // VGA with a colour display
        }
        break;
    }
}

} // namespace dos
