// Input of the DOS screen: BIOS keystrokes as toolkit key codes, shift keys
// pressed alone, the mouse driver's handler, and the multitasking host's
// Close, focus and idle services.
#include "screen.h"

#include "dos.h"

namespace
{

// Which character each key gives, by scan code, unshifted and shifted.
char base_of(uint8_t scan, bool shifted)
{
    static const char *rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const char *shifted_rows[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                         "|ZXCVBNM<>?"};
    static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    static const uint8_t length[] = {12, 12, 12, 11};
    if (scan >= 0x78 && scan <= 0x83)
        scan = uint8_t(scan - 0x76); // Alt-1 .. Alt-=
    if (scan == 0x39)
        return ' ';
    for (int r = 0; r < 4; ++r)
        if (scan >= first[r] && scan < first[r] + length[r])
            return (shifted ? shifted_rows[r] : rows[r])[scan - first[r]];
    return 0;
}

struct ScanKey {
    uint8_t scan;
    uint16_t code;
};

const ScanKey extended_keys[] = {
    // cursor block, plain (Shift comes from the flags)
    {0x47, 0x112},
    {0x48, 0x118},
    {0x49, 0x114},
    {0x4B, 0x116},
    {0x4C, 0x11A},
    {0x4D, 0x117},
    {0x4F, 0x113},
    {0x50, 0x119},
    {0x51, 0x115},
    {0x52, 0x110},
    {0x53, 0x111},
    // with Ctrl
    {0x73, 0x516},
    {0x74, 0x517},
    {0x75, 0x513},
    {0x76, 0x515},
    {0x77, 0x512},
    {0x84, 0x514},
    {0x8D, 0x518},
    {0x8F, 0x51A},
    {0x91, 0x519},
    {0x92, 0x510},
    {0x93, 0x511},
    // with Alt
    {0x97, 0x912},
    {0x98, 0x918},
    {0x99, 0x914},
    {0x9B, 0x916},
    {0x9D, 0x917},
    {0x9F, 0x913},
    {0xA0, 0x919},
    {0xA1, 0x915},
    {0xA2, 0x910},
    {0xA3, 0x911},
    // function keys 11 and 12 in their four forms
    {0x85, 0x10E},
    {0x86, 0x10F},
    {0x87, 0x30E},
    {0x88, 0x30F},
    {0x89, 0x50E},
    {0x8A, 0x50F},
    {0x8B, 0x90E},
    {0x8C, 0x90F},
    // Tab, Esc, Enter and Backspace forms without a character
    {0x0F, 0x301},
    {0x94, 0x501},
    {0xA5, 0x901},
    {0x01, 0x903},
    {0x1C, 0x902},
    {0x0E, 0x900},
    {0xA6, 0x902},
    {0x03, 0x400 | '2'}};

} // namespace

uint16_t TDOSScreen::Translate(uint16_t bios_key, uint8_t flags)
{
    uint8_t scan = uint8_t(bios_key >> 8), ch = uint8_t(bios_key);
    uint16_t s = (flags & 3) ? 0x200 : 0, c = (flags & 4) ? 0x400 : 0, a = (flags & 8) ? 0x800 : 0;
    if ((ch == 0 || ch == 0xE0) && scan != 0 && !(ch == 0xE0 && scan == 0xE0)) {
        if (scan >= 0x3B && scan <= 0x44)
            return uint16_t((0x104 + scan - 0x3B) | s | c | a);
        if (scan >= 0x54 && scan <= 0x5D)
            return uint16_t((0x104 + scan - 0x54) | 0x200 | c | a);
        if (scan >= 0x5E && scan <= 0x67)
            return uint16_t((0x104 + scan - 0x5E) | 0x400 | s | a);
        if (scan >= 0x68 && scan <= 0x71)
            return uint16_t((0x104 + scan - 0x68) | 0x800 | s | c);
        for (const auto &k : extended_keys)
            if (k.scan == scan)
                return uint16_t(k.code | (k.code < 0x200 ? s | c | a : 0));
        char base = base_of(scan, s != 0);
        if (base) // Alt with a character key
            return uint16_t(uint8_t(base) | 0x800 | c);
        return 0;
    }
    if (scan == 0x1C || (scan == 0xE0 && (ch == 0x0D || ch == 0x0A)))
        return uint16_t(ch == 0x0A ? 0x502 : (0x102 | s | c | a));
    if (ch == 0x1B)
        return uint16_t(0x103 | s | c | a);
    if (ch == 0x09)
        return uint16_t(0x101 | s | c);
    if (scan == 0x0E && (ch == 0x08 || ch == 0x7F))
        return uint16_t(ch == 0x7F ? 0x500 : (0x100 | s | c | a));
    if (ch < 0x20 && scan) {
        char base = base_of(scan, false);
        return uint16_t(uint8_t(base ? base : ch + 0x60) | 0x400 | a);
    }
    return uint16_t(ch | c | a);
}

bool TDOSScreen::Queue(uint16_t code, int16_t a, int16_t b)
{
    if (code == 1 && queue_count) {
        // Moves in a row: only the last counts.
        Input &last = queue[(queue_first + queue_count - 1) % queue_size];
        if (last.code == 1) {
            last.a = a;
            last.b = b;
            return true;
        }
    }
    if (queue_count == queue_size)
        return false;
    queue[(queue_first + queue_count) % queue_size] = {code, a, b};
    ++queue_count;
    return true;
}

void TDOSScreen::MouseHandler(uint16_t condition, uint16_t, uint16_t x, uint16_t y)
{
    int16_t a = int16_t((x / 8) * 100 + (x % 8) * 100 / 8);
    int16_t b = int16_t((y / 16) * 100 + (y % 16) * 100 / 16);
    if (condition & 1)
        Queue(1, a, b);
    static const uint16_t press_bit[3] = {0x02, 0x08, 0x20};
    static const uint16_t press[3] = {8, 64, 512}, release[3] = {16, 128, 1024},
                          twice[3] = {32, 256, 2048};
    for (int k = 0; k < 3; ++k) {
        if (condition & press_bit[k]) {
            uint32_t now = BiosMilliseconds();
            int cell = (x / 8) | (y / 16) << 8;
            if (cell == last_press_cell[k] && now - last_press_time[k] <= 440) {
                Queue(twice[k], a, b);
                last_press_cell[k] = -1;
            } else {
                Queue(press[k], a, b);
                last_press_cell[k] = cell;
                last_press_time[k] = now;
            }
        }
        if (condition & (press_bit[k] << 1))
            Queue(release[k], a, b);
    }
}

int TDOSScreen::ShiftAlone(uint16_t &code)
{
    dos::Regs r;
    r.ax = 0x1200;
    dos::int86(0x16, r);
    uint8_t flags = r.al(), ext = r.ah();
    uint16_t mask = uint16_t(((flags & 3) ? 0x02 : 0) | (flags & 0x0C) | ((ext & 0x04) ? 0x10 : 0) |
                             ((ext & 0x08) ? 0x20 : 0) | ((ext & 0x80) ? 0x40 : 0));
    r = {};
    r.ax = 0x1100;
    dos::int86(0x16, r);
    if (!r.zero || mask == last_mask) {
        last_mask = mask;
        return 0;
    }
    uint16_t before = last_mask & 0x0E, now = mask & 0x0E;
    last_mask = mask;
    if (!before && now)
        key_since_modifier = (now & (now - 1)) != 0; // two at once: neither alone
    else if (now & ~before)
        key_since_modifier = true; // a second modifier joined: neither is alone
    uint16_t released = before & ~now;
    if (key_since_modifier || !released || before != released)
        return 0;
    code = uint16_t((released == 0x02 ? 283 : released == 0x04 ? 284 : 285) | now << 8);
    return 1;
}

int TDOSScreen::GetInput(uint16_t &code, int16_t &a, int16_t &b, uint32_t timeout)
{
    uint32_t start = BiosMilliseconds();
    for (;;) {
        if (queue_count) {
            Input in = queue[queue_first];
            queue_first = (queue_first + 1) % queue_size;
            --queue_count;
            code = in.code;
            a = in.a;
            b = in.b;
            return 1;
        }
        dos::Regs r;
        if (close_aware) {
            r.ax = 0x168F;
            r.dx = 0x0100;
            dos::int86(0x2F, r);
            if (r.ax == 0) {
                r = {};
                r.ax = 0x168F;
                r.dx = 0x0300;
                dos::int86(0x2F, r);
                code = cmQuitRequest;
                a = b = 0;
                return 1;
            }
        }
        r = {};
        r.ax = 0x16F0;
        dos::int86(0x2F, r);
        if (r.bx == 1 || r.bx == 2) {
            code = r.bx == 1 ? cmActivated : cmDeactivated;
            a = b = 0;
            return 1;
        }
        uint16_t alone = 0;
        if (ShiftAlone(alone)) {
            code = cmKeyInput;
            a = int16_t(alone);
            b = int16_t(last_mask);
            return 1;
        }
        r = {};
        r.ax = 0x1100;
        dos::int86(0x16, r);
        if (!r.zero) {
            r = {};
            r.ax = 0x1200;
            dos::int86(0x16, r);
            uint8_t flags = r.al();
            r = {};
            r.ax = 0x1000;
            dos::int86(0x16, r);
            key_since_modifier = true;
            uint16_t key = Translate(r.ax, flags);
            if (!key)
                continue;
            code = cmKeyInput;
            a = int16_t(key);
            b = int16_t(last_mask);
            return 1;
        }
        if (queue_count)
            continue;
        uint32_t elapsed = BiosMilliseconds() - start;
        if (int32_t(elapsed) < 0)
            elapsed += 86517200; // past midnight
        if (timeout == 0 || elapsed >= timeout)
            return 0;
        uint32_t left = timeout - elapsed;
        if (idle) {
            r = {};
            r.ax = 0x1680;
            r.cx = uint16_t(left >> 16);
            r.dx = uint16_t(left);
            dos::int86(0x2F, r);
            if (r.al() == 0x80)
                idle = false; // the host cannot: poll from now on
        }
    }
}
