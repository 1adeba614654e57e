// Reading a command line: the cursor the command handlers advance, and the
// small parsers they share.  Only the command interpreter's own files
// (atcmd.cpp, atext.cpp) include this.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_ATPARSE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_ATPARSE_H

#include "controller/at/modem.h"

struct clModem::Cursor {
    const char *p;
    unsigned left;

    char peek(unsigned at = 0) const { return at < left ? p[at] : 0; }
    void skip(unsigned n = 1)
    {
        if (n > left)
            n = left;
        p += n;
        left -= n;
    }
    bool digit() const { return left && *p >= '0' && *p <= '9'; }
    // AsciiToInt10: decimal digits read greedily, none reads 0.  The value
    // saturates instead of wrapping, so a long run of digits cannot come
    // round to a small accepted value.
    unsigned AsciiToInt10()
    {
        unsigned n = 0;
        while (digit()) {
            const unsigned d = (unsigned)(*p - '0');
            n = n > (0xFFFFFFFFu - d) / 10u ? 0xFFFFFFFFu : n * 10u + d;
            skip();
        }
        return n;
    }
    static int hex_value(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    bool hex_digit() const { return left && hex_value(*p) >= 0; }
    // Hexadecimal digits read greedily (saturating), none reads 0.
    unsigned hex()
    {
        unsigned n = 0;
        while (hex_digit()) {
            n = n > 0x0FFFFFFFu ? 0xFFFFFFFFu : n * 16u + (unsigned)hex_value(*p);
            skip();
        }
        return n;
    }
    // Skips the text when it comes next (exact case); true when it did.
    bool take(const char *text)
    {
        unsigned n = 0;
        while (text[n]) {
            if (n >= left || p[n] != text[n])
                return false;
            ++n;
        }
        skip(n);
        return true;
    }
};

// Every byte above 96 loses 32, so "{" and "|" act as "[" and "\".
inline char uprchar(char c)
{
    unsigned char u = (unsigned char)c;
    return (char)(u > 96 ? u - 32 : u);
}

// What follows a command name.
enum CommandForm {
    FORM_NONE = 0,  // none of these: a plain value, or nothing
    FORM_QUERY = 1, // "?": report the setting
    FORM_RANGE = 2, // "=?": report what the command takes
    FORM_SET = 3,   // "=": take a value
};

inline CommandForm GetCommandType1(const clModem::Cursor &c)
{
    if (c.left == 0)
        return FORM_NONE;
    if (c.p[0] == '?')
        return FORM_QUERY;
    if (c.p[0] == '=')
        return (c.left > 1 && c.p[1] == '?') ? FORM_RANGE : FORM_SET;
    return FORM_NONE;
}

// The form, with its characters skipped ("?", "=?" or "="; nothing for
// FORM_NONE).
inline CommandForm take_form(clModem::Cursor &c)
{
    const CommandForm form = GetCommandType1(c);
    c.skip(form == FORM_RANGE ? 2 : form == FORM_NONE ? 0 : 1);
    return form;
}

// Skips the command name when the next characters are it, upper-cased.
inline bool take_name(clModem::Cursor &c, const char *name)
{
    unsigned n = 0;
    while (name[n]) {
        if (n >= c.left || uprchar(c.p[n]) != name[n])
            return false;
        ++n;
    }
    c.skip(n);
    return true;
}

#endif
