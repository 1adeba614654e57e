// Terminal input (xterm and tmux forms) to what a PC keyboard and mouse give:
// BIOS keystrokes (scan code, character) with the shift flags held for
// them, mouse reports and focus changes.
#include "machine_internal.h"

#include <cstdlib>

namespace dos
{

namespace
{

constexpr uint8_t shift = 0x02, ctrl = 0x04, alt = 0x08; // as 0040:0017

// shifted says that Shift has to be held for the character; character() turns it into the flag.
struct KeyPos {
    uint8_t scan;
    bool shifted;
};

// The key a printable ASCII character is typed on.
KeyPos key_of(uint8_t c)
{
    static const char *rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const char *shifted_rows[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                         "|ZXCVBNM<>?"};
    // Scan code of the first key of each row; the codes run on without a gap, so the index in the
    // row is added. ';' is index 9 of the third row: 1Eh + 9 = 27h. The backquote follows the
    // quote and the backslash precedes z because their codes, 29h and 2Bh, do.
    static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ')
        return {0x39, false};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; rows[r][i]; ++i) {
            if (rows[r][i] == c)
                return {uint8_t(first[r] + i), false};
            if (shifted_rows[r][i] == c)
                return {uint8_t(first[r] + i), true};
        }
    return {0, false};
}

// The scan code an Alt combination gives in place of the key's own.
uint8_t alt_scan(uint8_t scan)
{
    if (scan >= 0x02 && scan <= 0x0D)
        return uint8_t(scan + 0x76); // Alt-1 .. Alt-= are 78h .. 83h
    return scan;
}

// A 0 in with_alt means the key has no Alt form. cursor_key() tests for it, function_key() does
// not, so each row of function_keys needs all three codes.
struct Special {
    uint8_t plain, with_ctrl, with_alt;
};

// F1-F12 and the cursor block as BIOS scan codes.
const Special function_keys[12] = {{0x3B, 0x5E, 0x68}, {0x3C, 0x5F, 0x69}, {0x3D, 0x60, 0x6A},
                                   {0x3E, 0x61, 0x6B}, {0x3F, 0x62, 0x6C}, {0x40, 0x63, 0x6D},
                                   {0x41, 0x64, 0x6E}, {0x42, 0x65, 0x6F}, {0x43, 0x66, 0x70},
                                   {0x44, 0x67, 0x71}, {0x85, 0x89, 0x8B}, {0x86, 0x8A, 0x8C}};
const uint8_t shifted_function_keys[12] = {0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
                                           0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88};

// The order is the index into cursor_keys, so a key added here needs its row at the same place
// there.
enum Cursor { up, down, right, left, home, end, ins, del, pgup, pgdn, five };
const Special cursor_keys[] = {{0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4D, 0x74, 0x9D},
                               {0x4B, 0x73, 0x9B}, {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F},
                               {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3}, {0x49, 0x84, 0x99},
                               {0x51, 0x76, 0xA1}, {0x4C, 0x8F, 0x00}};

// xterm sends 1 plus a bit set of 1 Shift, 2 Alt, 4 Ctrl, 8 Meta, while the BIOS flags use other
// bits. For 6, bits is 5, Shift and Ctrl, and the result is 06h.
uint8_t flags_of_modifier(int m)
{
    if (m < 2)
        return 0;
    int bits = m - 1;
    uint8_t f = 0;
    if (bits & 1)
        f |= shift;
    if (bits & (2 | 8))
        f |= alt;
    if (bits & 4)
        f |= ctrl;
    return f;
}

Decoder::Event key_event(uint8_t scan, uint8_t character, uint8_t flags)
{
    Decoder::Event e{Decoder::Event::key};
    e.scan = scan;
    e.character = character;
    e.flags = flags;
    return e;
}

// n counts from 0 for F1 and must stay below 12. One code is chosen when several modifiers are
// held, Alt before Ctrl before Shift: Ctrl-Shift-F1 gives 5Eh, with both in the flags.
Decoder::Event function_key(int n, uint8_t flags)
{
    const Special &k = function_keys[n];
    if (flags & alt)
        return key_event(k.with_alt, 0, flags);
    if (flags & ctrl)
        return key_event(k.with_ctrl, 0, flags);
    if (flags & shift)
        return key_event(shifted_function_keys[n], 0, flags);
    return key_event(k.plain, 0, flags);
}

Decoder::Event cursor_key(Cursor c, uint8_t flags)
{
    const Special &k = cursor_keys[c];
    if ((flags & alt) && k.with_alt)
        return key_event(k.with_alt, 0, flags);
    if (flags & ctrl)
        return key_event(k.with_ctrl, c == five ? 0 : 0xE0, flags);
    // Character E0h marks the separate cursor keys of an enhanced keyboard, keypad 5 excepted; the
    // Alt forms above carry 0.
    return key_event(k.plain, c == five ? 0 : 0xE0, flags);
}

} // namespace

// Takes an ASCII byte or a decoded code point and appends at most one key event. The switch comes
// first because Enter, Tab and Backspace arrive as the same bytes as Ctrl-M, Ctrl-I and Ctrl-H and
// must not reach the letter rule below it.
void Decoder::character(uint32_t c, bool with_alt, std::vector<Event> &out)
{
    uint8_t a = with_alt ? alt : 0;
    switch (c) {
    case 0x0D:
        out.push_back(key_event(0x1C, with_alt ? 0 : 0x0D, a));
        return;
    case 0x0A:
        out.push_back(key_event(0x1C, 0x0A, uint8_t(ctrl | a)));
        return;
    case 0x09:
        out.push_back(with_alt ? key_event(0xA5, 0, alt) : key_event(0x0F, 0x09, 0));
        return;
    case 0x08:
    case 0x7F:
        out.push_back(key_event(0x0E, with_alt ? 0 : 0x08, a));
        return;
    case 0x1B:
        out.push_back(key_event(0x01, with_alt ? 0 : 0x1B, a));
        return;
    case 0x00:
        out.push_back(key_event(0x03, 0, uint8_t(ctrl | a)));
        return;
    // The letter rule below would turn 1Ch into 'a' + 1Bh, which is '|', so this and the next
    // three cases name their keys directly: \, ], 6 and -.
    case 0x1C:
        out.push_back(key_event(0x2B, with_alt ? 0 : 0x1C, uint8_t(ctrl | a)));
        return;
    case 0x1D:
        out.push_back(key_event(0x1B, with_alt ? 0 : 0x1D, uint8_t(ctrl | a)));
        return;
    case 0x1E:
        out.push_back(key_event(0x07, with_alt ? 0 : 0x1E, uint8_t(ctrl | a)));
        return;
    case 0x1F:
        out.push_back(key_event(0x0C, with_alt ? 0 : 0x1F, uint8_t(ctrl | a)));
        return;
    }
    if (c < 0x20) {
        // Ctrl-A to Ctrl-Z are 1 to 26: for 3 the key is 'c', scan code 2Eh, and the character
        // stays 3.
        KeyPos k = key_of(uint8_t('a' + c - 1));
        out.push_back(key_event(k.scan, with_alt ? 0 : uint8_t(c), uint8_t(ctrl | a)));
        return;
    }
    if (c < 0x7F) {
        KeyPos k = key_of(uint8_t(c));
        uint8_t f = uint8_t(a | (k.shifted ? shift : 0));
        if (with_alt && c == ' ')
            out.push_back(key_event(0x39, 0x20, f));
        else if (with_alt)
            out.push_back(key_event(alt_scan(k.scan), 0, f));
        else
            out.push_back(key_event(k.scan, uint8_t(c), f));
        return;
    }
    // Beyond ASCII: the character of the code page, typed as on the keypad.
    for (int i = 0x80; i < 0x100; ++i)
        if (cp437(uint8_t(i)) == c) {
            // Scan code 0 says that the character came from no single key. U+00E9 is found at 82h.
            // A character outside the code page gives no event.
            out.push_back(key_event(0, uint8_t(i), a));
            return;
        }
}

// Parses the pending sequence; false while it is not complete yet.
bool Decoder::sequence(std::vector<Event> &out)
{
    // pending starts with Esc, and byte() calls this after each byte it adds. True means finished,
    // with an event or dropped, and makes byte() clear pending; a dead end that gave false would
    // swallow the input after it.
    const std::string &s = pending;
    if (s.size() < 2)
        return false;
    char kind = s[1];
    if (kind != '[' && kind != 'O') {
        // Esc and a character: that character with Alt.
        uint8_t b = uint8_t(s[1]);
        if (b >= 0x80)
            return true; // Alt with a non-ASCII byte: dropped
        character(b, true, out);
        return true;
    }
    // The old mouse form has three raw bytes after its M, so it has to be caught before the
    // general parse, which would take M as the final byte. Bytes 32, 43, 38 mean left pressed at
    // column 10, row 5, counted from 0.
    if (kind == '[' && s.size() >= 3 && s[2] == 'M') {
        if (s.size() < 6)
            return false;
        int b = uint8_t(s[3]) - 32, x = uint8_t(s[4]) - 33, y = uint8_t(s[5]) - 33;
        if ((b & 64) == 0) {
            // A release here does not say which button, so all are cleared. For the other codes
            // bit 32 marks motion and leaves the buttons as they are; 0, 1, 2 are left, middle,
            // right and become mask bits 1, 4, 2.
            if ((b & 3) == 3)
                mouse_buttons = 0;
            else if (!(b & 32))
                mouse_buttons |= (b & 3) == 0 ? 1 : (b & 3) == 2 ? 2 : 4;
            Event e{Event::mouse};
            e.buttons = mouse_buttons;
            e.column = x;
            e.row = y;
            out.push_back(e);
        }
        return true;
    }
    if (kind == '[' && s.size() >= 3 && s[2] == '[') {
        // The Linux console's F1-F5.
        if (s.size() < 4)
            return false;
        if (s[3] >= 'A' && s[3] <= 'E')
            out.push_back(function_key(s[3] - 'A', 0));
        return true;
    }
    // CSI or SS3: parameters, then one final byte.
    size_t i = 2;
    while (i < s.size() && uint8_t(s[i]) >= 0x20 && uint8_t(s[i]) <= 0x3F)
        ++i;
    if (i >= s.size())
        return false;
    char final = s[i];
    if (uint8_t(final) < 0x40 || uint8_t(final) > 0x7E)
        return true; // broken: dropped
    std::string body = s.substr(2, i - 2);
    if (!body.empty() && body[0] == '<') {
        // SGR mouse report: button;column;row, M pressed or moved, m released.
        int p[3] = {0, 0, 0};
        int n = 0;
        // The loop stops at a third semicolon, before p[3] could be written, and the cap at 100000
        // keeps long runs of digits from overflowing int.
        for (size_t k = 1; k < body.size() && n < 3; ++k) {
            if (body[k] == ';')
                ++n;
            else if (body[k] >= '0' && body[k] <= '9')
                p[n] = std::min(p[n] * 10 + (body[k] - '0'), 100000);
            else
                return true;
        }
        if (n != 2 || (final != 'M' && final != 'm') || (p[0] & 64))
            return true;
        // Unlike in the old form, a release names its button, so the others stay down. Code 3,
        // motion with none held, gives bit 0 and changes nothing.
        int bit = (p[0] & 3) == 0 ? 1 : (p[0] & 3) == 2 ? 2 : (p[0] & 3) == 1 ? 4 : 0;
        if (final == 'm')
            mouse_buttons &= ~bit;
        else if (!(p[0] & 32))
            mouse_buttons |= bit;
        Event e{Event::mouse};
        e.buttons = mouse_buttons;
        e.column = p[1] - 1;
        e.row = p[2] - 1;
        out.push_back(e);
        return true;
    }
    int params[4] = {0, 0, 0, 0};
    int n = 0;
    for (char c : body) {
        if (c == ';') {
            if (++n >= 4)
                return true;
        } else if (c >= '0' && c <= '9') {
            params[n] = std::min(params[n] * 10 + (c - '0'), 10000);
        } else {
            return true; // private forms we do not know
        }
    }
    // The second number is the modifier: in ESC [ 1 ; 5 A it is 5, so f is Ctrl and Up gives scan
    // code 8Dh.
    uint8_t f = flags_of_modifier(n >= 1 ? params[1] : 0);
    if (kind == 'O' && body.size() == 1 && body[0] >= '2' && body[0] <= '8')
        f = flags_of_modifier(body[0] - '0'); // SS3 with a modifier: ESC O 5 P
    switch (final) {
    case 'A':
        out.push_back(cursor_key(up, f));
        return true;
    case 'B':
        out.push_back(cursor_key(down, f));
        return true;
    case 'C':
        out.push_back(cursor_key(right, f));
        return true;
    case 'D':
        out.push_back(cursor_key(left, f));
        return true;
    case 'H':
        out.push_back(cursor_key(home, f));
        return true;
    case 'F':
        out.push_back(cursor_key(end, f));
        return true;
    case 'E':
        out.push_back(cursor_key(five, f));
        return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        out.push_back(function_key(final - 'P', f));
        return true;
    case 'Z':
        out.push_back(key_event(0x0F, 0, uint8_t(shift | f)));
        return true;
    case 'M':
        if (kind == 'O')
            out.push_back(key_event(0xE0, 0x0D, f)); // keypad Enter
        return true;
    case 'I':
        if (kind == '[' && body.empty())
            out.push_back(Event{Event::focus_in});
        return true;
    case 'O':
        if (kind == '[' && body.empty())
            out.push_back(Event{Event::focus_out});
        return true;
    case '~':
        switch (params[0]) {
        case 1:
        case 7:
            out.push_back(cursor_key(home, f));
            break;
        case 2:
            out.push_back(cursor_key(ins, f));
            break;
        case 3:
            out.push_back(cursor_key(del, f));
            break;
        case 4:
        case 8:
            out.push_back(cursor_key(end, f));
            break;
        case 5:
            out.push_back(cursor_key(pgup, f));
            break;
        case 6:
            out.push_back(cursor_key(pgdn, f));
            break;
        // The numbering skips 16 and 22, hence the three offsets: 15 is F5 (index 4), 17 is F6
        // (5), 23 is F11 (10).
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            out.push_back(function_key(params[0] - 11, f));
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            out.push_back(function_key(params[0] - 12, f));
            break;
        case 23:
        case 24:
            out.push_back(function_key(params[0] - 13, f));
            break;
        }
        return true;
    }
    return true;
}

// At most one of two states is open: an escape sequence in pending or a UTF-8 character in
// utf8_code. Both live in the object, so input may be split anywhere between calls of feed().
void Decoder::byte(uint8_t b, uint64_t now, std::vector<Event> &out)
{
    if (!pending.empty()) {
        if (b == 0x1B && pending.size() == 1) {
            // Esc Esc: Alt-Esc.
            pending.clear();
            character(0x1B, true, out);
            return;
        }
        // The byte is then handled afresh, so an Enter after a broken sequence is not lost. Right
        // after Esc a control byte goes to sequence() instead, which makes Esc, Enter into
        // Alt-Enter.
        if (b == 0x1B || (pending.size() >= 2 && b < 0x20)) {
            // A new escape (or a control byte) inside a sequence ends it.
            pending.clear();
            byte(b, now, out);
            return;
        }
        pending += char(b);
        if (sequence(out) || pending.size() >= longest)
            pending.clear();
        return;
    }
    if (utf8_left) {
        if ((b & 0xC0) == 0x80) {
            // For C3h A9h the first byte leaves 3, and 3 << 6 | 29h is E9h.
            utf8_code = utf8_code << 6 | (b & 0x3F);
            if (--utf8_left == 0)
                character(utf8_code, false, out);
            return;
        }
        utf8_left = 0; // broken: the bytes so far are dropped
    }
    if (b == 0x1B) {
        pending = "\x1b";
        pending_since = now;
        return;
    }
    if (b < 0x80) {
        character(b, false, out);
    } else if ((b & 0xE0) == 0xC0) {
        utf8_left = 1;
        utf8_code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        utf8_left = 2;
        utf8_code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        utf8_left = 3;
        utf8_code = b & 0x07;
    }
}

void Decoder::feed(const std::string &bytes, uint64_t now, std::vector<Event> &out)
{
    for (char c : bytes)
        byte(uint8_t(c), now, out);
}

// Has to be called as time passes: a lone Esc could be the key or the start of a sequence, and
// only here does silence make it the key. Longer unfinished sequences give no event.
void Decoder::expire(uint64_t now, std::vector<Event> &out)
{
    if (pending == "\x1b" && now >= pending_since + escape_ms) {
        pending.clear();
        character(0x1B, false, out);
    } else if (pending.size() > 1 && now >= pending_since + 10 * escape_ms) {
        pending.clear(); // a sequence that never ended
    }
}

} // namespace dos
