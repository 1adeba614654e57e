#include "controller/at/textfmt.h"

namespace
{

struct Out {
    char *buf;
    unsigned long size;
    unsigned long len;

    void put(char c)
    {
        if (len + 1 < size)
            buf[len++] = c;
    }
    void pad(int n, char c)
    {
        while (n-- > 0)
            put(c);
    }
};

// One parsed conversion.
struct Conversion {
    bool left;
    bool zero;
    int width;
    int precision; // -1: none
    char conv;     // 0 at the end of the format, '?' for an unknown one
};

const int kMaxWidth = 256;

// Parses the conversion after a '%'; *p is left past it.
Conversion parse_conversion(const char *&p)
{
    Conversion s = {false, false, 0, -1, 0};
    for (;; ++p) {
        if (*p == '-')
            s.left = true;
        else if (*p == '0')
            s.zero = true;
        else
            break;
    }
    while (*p >= '0' && *p <= '9') {
        if (s.width < kMaxWidth)
            s.width = s.width * 10 + (*p - '0');
        ++p;
    }
    if (s.width > kMaxWidth)
        s.width = kMaxWidth;
    if (*p == '.') {
        ++p;
        s.precision = 0;
        while (*p >= '0' && *p <= '9') {
            if (s.precision < kMaxWidth)
                s.precision = s.precision * 10 + (*p - '0');
            ++p;
        }
    }
    while (*p == 'l' || *p == 'h')
        ++p;
    if (*p == 0)
        return s;
    switch (*p) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'c':
    case 's':
    case '%':
        s.conv = *p;
        break;
    default:
        s.conv = '?';
        break;
    }
    ++p;
    return s;
}

void put_field(Out &o, const Conversion &s, const char *text, int n, bool negative)
{
    int body = n + (negative ? 1 : 0);
    int fill = s.width > body ? s.width - body : 0;
    if (!s.left && !s.zero)
        o.pad(fill, ' ');
    if (negative)
        o.put('-');
    if (!s.left && s.zero)
        o.pad(fill, '0');
    for (int i = 0; i < n; ++i)
        o.put(text[i]);
    if (s.left)
        o.pad(fill, ' ');
}

void put_number(Out &o, const Conversion &s, unsigned long value, bool negative)
{
    char digits[24];
    int n = 0;
    unsigned base = (s.conv == 'x' || s.conv == 'X') ? 16 : 10;
    const char *set = s.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        digits[n++] = set[value % base];
        value /= base;
    } while (value != 0 && n < (int)sizeof(digits));
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    put_field(o, s, text, n, negative);
}

// The kind of argument a conversion takes: 'n' number, 's' text, 0 none.
char arg_kind(char conv)
{
    switch (conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'c':
        return 'n';
    case 's':
        return 's';
    default:
        return 0;
    }
}

} // namespace

int mdm_vformat(char *buf, unsigned long size, const char *fmt, va_list args)
{
    if (buf == 0 || size == 0)
        return 0;
    Out o = {buf, size, 0};
    const char *p = fmt ? fmt : "";
    while (*p) {
        if (*p != '%') {
            o.put(*p++);
            continue;
        }
        ++p;
        Conversion s = parse_conversion(p);
        if (s.conv == 0 || s.conv == '?')
            break; // a conversion we cannot take an argument for: stop here
        switch (s.conv) {
        case '%':
            o.put('%');
            break;
        case 'c': {
            char c = (char)va_arg(args, int);
            put_field(o, s, &c, 1, false);
            break;
        }
        case 's': {
            const char *t = va_arg(args, const char *);
            if (t == 0)
                t = "";
            int n = 0;
            while (t[n] && (s.precision < 0 || n < s.precision))
                ++n;
            put_field(o, s, t, n, false);
            break;
        }
        case 'd':
        case 'i': {
            long v = va_arg(args, int);
            bool neg = v < 0;
            unsigned long mag = neg ? 0UL - (unsigned long)v : (unsigned long)v;
            put_number(o, s, mag, neg);
            break;
        }
        default:
            put_number(o, s, va_arg(args, unsigned int), false);
            break;
        }
    }
    buf[o.len] = 0;
    return (int)o.len;
}

int mdm_format(char *buf, unsigned long size, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = mdm_vformat(buf, size, fmt, args);
    va_end(args);
    return n;
}

int mdm_same_conversions(const char *a, const char *b)
{
    if (a == 0 || b == 0)
        return 0;
    for (;;) {
        while (*a && *a != '%')
            ++a;
        while (*b && *b != '%')
            ++b;
        if (*a == 0 || *b == 0)
            return *a == *b;
        ++a;
        ++b;
        Conversion sa = parse_conversion(a);
        Conversion sb = parse_conversion(b);
        if (sa.conv == 0 || sb.conv == 0 || sa.conv == '?' || sb.conv == '?')
            return 0;
        if (arg_kind(sa.conv) != arg_kind(sb.conv))
            return 0;
    }
}

unsigned mdm_parse_decimal(const char *text, const char **end)
{
    unsigned n = 0;
    const char *p = text ? text : "";
    while (*p >= '0' && *p <= '9')
        n = n * 10u + (unsigned)(*p++ - '0');
    if (end)
        *end = p;
    return n;
}
