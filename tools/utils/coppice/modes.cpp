#include "modes.h"

#include <cstring>

namespace coppice
{

namespace
{

constexpr mode_t all_bits = 07777;

mode_t class_bits(char who)
{
    switch (who) {
    case 'u':
        return 04700;
    case 'g':
        return 02070;
    case 'o':
        return 01007;
    default:
        return all_bits;
    }
}

bool octal(const char *text, mode_t &value)
{
    if (*text == '\0')
        return false;
    unsigned long v = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '7')
            return false;
        v = v * 8 + unsigned(*p - '0');
        if (v > 0177777)
            v = 0177777; // far above the limit; stays invalid
    }
    value = mode_t(v);
    return true;
}

} // namespace

bool compile_mode(const char *text, std::vector<mode_change> &changes)
{
    changes.clear();
    mode_t absolute;
    if (octal(text, absolute)) {
        if (absolute > all_bits)
            return false;
        changes.push_back({'=', all_bits, absolute, false, 0});
        return true;
    }
    const char *p = text;
    for (;;) {
        // One clause: who letters, then one or more operations.
        mode_t affected = 0;
        for (; *p && std::strchr("ugoa", *p); ++p)
            affected |= class_bits(*p);
        if (affected == 0)
            affected = all_bits;
        if (!*p || !std::strchr("+-=", *p))
            return false;
        while (*p && std::strchr("+-=", *p)) {
            mode_change c;
            c.op = *p++;
            c.affected = affected;
            if (*p && std::strchr("ugo", *p)) {
                c.copy_from = *p++;
            } else {
                for (; *p && std::strchr("rwxXst", *p); ++p) {
                    switch (*p) {
                    case 'r':
                        c.bits |= 0444;
                        break;
                    case 'w':
                        c.bits |= 0222;
                        break;
                    case 'x':
                        c.bits |= 0111;
                        break;
                    case 'X':
                        c.search = true;
                        break;
                    case 's':
                        c.bits |= 06000;
                        break;
                    case 't':
                        c.bits |= 01000;
                        break;
                    }
                }
                c.bits &= affected;
            }
            changes.push_back(c);
        }
        if (*p == '\0')
            return true;
        if (*p != ',')
            return false;
        ++p; // a clause must follow the comma
    }
}

mode_t adjust_mode(mode_t mode, bool directory, const std::vector<mode_change> &changes)
{
    mode_t m = mode & all_bits;
    for (const mode_change &c : changes) {
        mode_t bits = c.bits;
        if (c.copy_from) {
            mode_t v = c.copy_from == 'u'   ? (m >> 6) & 7
                       : c.copy_from == 'g' ? (m >> 3) & 7
                                            : m & 7;
            bits = (v | v << 3 | v << 6) & c.affected;
        }
        if (c.search && (directory || (m & 0111)))
            bits |= 0111 & c.affected;
        switch (c.op) {
        case '=':
            m = (m & ~c.affected) | bits;
            break;
        case '+':
            m |= bits;
            break;
        default:
            m &= ~bits;
            break;
        }
    }
    return m;
}

} // namespace coppice
