// The kernel's text library: the character-class table, simple_strtoul and
// the formatter behind sprintf and printk.  Written freestanding, as the
// kernel's own lib/ is.
#include "linux24/kernel.h"

extern "C" {

// Character classes of ISO 8859-1, as the kernel's table has them.
unsigned char _ctype[] = {LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C, // 0-7
                          LINUX24_CT_C,
                          LINUX24_CT_C | LINUX24_CT_S,
                          LINUX24_CT_C | LINUX24_CT_S,
                          LINUX24_CT_C | LINUX24_CT_S,
                          LINUX24_CT_C | LINUX24_CT_S,
                          LINUX24_CT_C | LINUX24_CT_S,
                          LINUX24_CT_C,
                          LINUX24_CT_C, // 8-15
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C, // 16-23
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C,
                          LINUX24_CT_C, // 24-31
                          LINUX24_CT_S | LINUX24_CT_SP,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P, // 32-39
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P, // 40-47
                          LINUX24_CT_D,
                          LINUX24_CT_D,
                          LINUX24_CT_D,
                          LINUX24_CT_D,
                          LINUX24_CT_D,
                          LINUX24_CT_D,
                          LINUX24_CT_D,
                          LINUX24_CT_D, // 48-55
                          LINUX24_CT_D,
                          LINUX24_CT_D,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P, // 56-63
                          LINUX24_CT_P,
                          LINUX24_CT_U | LINUX24_CT_X,
                          LINUX24_CT_U | LINUX24_CT_X,
                          LINUX24_CT_U | LINUX24_CT_X,
                          LINUX24_CT_U | LINUX24_CT_X,
                          LINUX24_CT_U | LINUX24_CT_X,
                          LINUX24_CT_U | LINUX24_CT_X,
                          LINUX24_CT_U, // 64-71
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U, // 72-79
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U, // 80-87
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P, // 88-95
                          LINUX24_CT_P,
                          LINUX24_CT_L | LINUX24_CT_X,
                          LINUX24_CT_L | LINUX24_CT_X,
                          LINUX24_CT_L | LINUX24_CT_X,
                          LINUX24_CT_L | LINUX24_CT_X,
                          LINUX24_CT_L | LINUX24_CT_X,
                          LINUX24_CT_L | LINUX24_CT_X,
                          LINUX24_CT_L, // 96-103
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L, // 104-111
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L, // 112-119
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_C, // 120-127
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0, // 128-143
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0, // 144-159
                          LINUX24_CT_S | LINUX24_CT_SP,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P, // 160-175
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P,
                          LINUX24_CT_P, // 176-191
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U, // 192-207
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_P,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_U,
                          LINUX24_CT_L, // 208-223
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L, // 224-239
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_P,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L,
                          LINUX24_CT_L}; // 240-255

} // extern "C"

namespace
{

// Compares the character directly instead of indexing _ctype, so a negative char needs no cast.
inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool is_xdigit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The two ASCII cases lie 32 apart: 'x' is 120 and becomes 88, 'X'. Characters outside a to z come
// back unchanged.
inline char to_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Output into a bounded buffer; counts what would have been written.
struct Out {
    // Owned by the caller. It is not touched when size is 0, so a call that only measures the
    // output needs no storage.
    char *buf;
    size_t size;
    // Index of the next character in the full output, not in the buffer; it goes on past size when
    // the output is cut.
    size_t pos = 0;
    void put(char c)
    {
        // One place is held back for the terminator, which linux24_vsnprintf writes at the end.
        // With size 4, only indexes 0 to 2 are filled here, yet five calls leave pos at 5.
        if (pos + 1 < size)
            buf[pos] = c;
        ++pos;
    }
};

// Single bits, so that a conversion can combine them in one int. SIGN means the argument is
// signed; PLUS and SPACE have an effect in number only together with it. LARGE selects upper-case
// hexadecimal digits and prefix.
constexpr int ZEROPAD = 1, SIGN = 2, PLUS = 4, SPACE = 8, LEFT = 16, SPECIAL = 32, LARGE = 64;

// Writes one integer as padding, sign, prefix, zeros and digits. size is the field width and is
// used up as a budget: each part takes its share first, and what is left becomes padding. For
// "%05d" and -42 the sign leaves 4, the two digits leave 2, and the output is "-0042". A width or
// precision of -1 means that none was given.
void number(Out &o, unsigned long long num, int base, int size, int precision, int type,
            bool negative_allowed)
{
    const char *digits = (type & LARGE) ? "0123456789ABCDEF" : "0123456789abcdef";
    // Zeros after the digits would change the value, so left alignment cancels zero padding.
    if (type & LEFT)
        type &= ~ZEROPAD;
    char c = (type & ZEROPAD) ? '0' : ' ';
    char sign = 0;
    if ((type & SIGN) && negative_allowed) {
        // num carries the bits of a sign-extended value, so the cast brings the sign back. The
        // magnitude is then formed in unsigned arithmetic, which is defined even for the most
        // negative long long.
        if ((long long)num < 0) {
            sign = '-';
            num = 0ULL - num;
            size--;
        } else if (type & PLUS) {
            sign = '+';
            size--;
        } else if (type & SPACE) {
            sign = ' ';
            size--;
        }
    }
    // Takes the room for "0x" or for the octal "0" out of the width before any padding is written.
    if (type & SPECIAL) {
        if (base == 16)
            size -= 2;
        else if (base == 8)
            size--;
    }
    // Digits are produced from the lowest up and stored in that order. The longest case from
    // linux24_vsnprintf is a 64-bit value in octal, which takes 22 digits.
    char tmp[66];
    int i = 0;
    // The division loop yields no digit for zero, so it is stored by hand.
    if (num == 0)
        tmp[i++] = '0';
    else
        while (num != 0) {
            tmp[i++] = digits[num % (unsigned)base];
            num /= (unsigned)base;
        }
    // From here on precision is the number of digit places, never less than the digits there are.
    // With "%.5d" and 42, i is 2 and precision stays 5, so three zeros go in front.
    if (i > precision)
        precision = i;
    size -= precision;
    // Spaces belong before the sign and prefix, zeros after them; hence padding in two places.
    // This loop leaves size at -1 or below, so the later padding loops add nothing.
    if (!(type & (ZEROPAD | LEFT)))
        while (size-- > 0)
            o.put(' ');
    if (sign)
        o.put(sign);
    if (type & SPECIAL) {
        if (base == 8) {
            o.put('0');
        } else if (base == 16) {
            o.put('0');
            o.put((type & LARGE) ? 'X' : 'x');
        }
    }
    // Reached with width left only when zero padding is on, so c is '0' whenever this loop writes.
    if (!(type & LEFT))
        while (size-- > 0)
            o.put(c);
    // Fills up to the precision: with i at 2 and precision at 5 the test holds for 5, 4 and 3,
    // giving three zeros.
    while (i < precision--)
        o.put('0');
    // Walks tmp backwards, which puts the highest digit first.
    while (i-- > 0)
        o.put(tmp[i]);
    // Width is left here only for left-aligned output, since the loops above have used it up
    // otherwise.
    while (size-- > 0)
        o.put(' ');
}

// Reads a decimal number and moves the caller's pointer to the first character after it. Callers
// check that a digit is there; without one the result is 0 and the pointer stays.
int skip_atoi(const char **s)
{
    int i = 0;
    while (is_digit(**s))
        i = i * 10 + *((*s)++) - '0';
    return i;
}

} // namespace

extern "C" {

// Reads digits until one does not fit the base, and reports the stopping place through endp if
// that is not null. Leading blanks and signs are not skipped. Without any digit the result is 0,
// and a value too large for unsigned long wraps around.
unsigned long simple_strtoul(const char *cp, char **endp, unsigned int base)
{
    unsigned long result = 0;
    // Base 0 takes the base from the prefix: "0x1F" gives 31, "017" gives 15 and "17" gives 17.
    // The x counts only when a hexadecimal digit follows; "0xg" is read as octal 0 with endp on
    // the x.
    if (!base) {
        base = 10;
        if (*cp == '0') {
            base = 8;
            cp++;
            if (to_upper(*cp) == 'X' && is_xdigit(cp[1])) {
                cp++;
                base = 16;
            }
        }
    } else if (base == 16 && cp[0] == '0' && to_upper(cp[1]) == 'X') {
        cp += 2;
    }
    while (is_xdigit(*cp)) {
        unsigned value =
            is_digit(*cp) ? (unsigned)(*cp - '0') : (unsigned)(to_upper(*cp) - 'A' + 10);
        // is_xdigit lets a to f through for every base, so this test ends the number: "12f" in
        // base 10 gives 12 and leaves endp on the f.
        if (value >= base)
            break;
        result = result * base + value;
        cp++;
    }
    if (endp)
        *endp = const_cast<char *>(cp);
    return result;
}

long simple_strtol(const char *cp, char **endp, unsigned int base)
{
    // Only a leading minus is handled here. The negation is done in unsigned arithmetic, so "-5"
    // becomes 0 - 5 modulo the word size and the cast gives -5.
    if (*cp == '-')
        return (long)(0UL - simple_strtoul(cp + 1, endp, base));
    return (long)simple_strtoul(cp, endp, base);
}

// Walks the format once, sending plain characters and converted arguments through Out. Returns the
// length the full output would have, without the terminator, so a result of size or more means the
// text was cut.
int linux24_vsnprintf(char *buf, size_t size, const char *fmt, va_list args)
{
    Out o{buf, size};
    for (; *fmt; ++fmt) {
        if (*fmt != '%') {
            o.put(*fmt);
            continue;
        }
        int flags = 0;
        // Flags may come in any order and may repeat. A '0' is taken here, before the width is
        // read: "%08x" sets ZEROPAD and then finds width 8. The loop ends with fmt on the first
        // character that is not a flag.
        for (;;) {
            ++fmt;
            if (*fmt == '-')
                flags |= LEFT;
            else if (*fmt == '+')
                flags |= PLUS;
            else if (*fmt == ' ')
                flags |= SPACE;
            else if (*fmt == '#')
                flags |= SPECIAL;
            else if (*fmt == '0')
                flags |= ZEROPAD;
            else
                break;
        }
        int field_width = -1;
        if (is_digit(*fmt)) {
            field_width = skip_atoi(&fmt);
        } else if (*fmt == '*') {
            ++fmt;
            field_width = va_arg(args, int);
            // A negative width from the argument list means left alignment: "%*d" with -6 acts
            // like "%-6d".
            if (field_width < 0) {
                field_width = -field_width;
                flags |= LEFT;
            }
        }
        int precision = -1;
        if (*fmt == '.') {
            ++fmt;
            if (is_digit(*fmt))
                precision = skip_atoi(&fmt);
            else if (*fmt == '*') {
                ++fmt;
                precision = va_arg(args, int);
            }
            // A dot with no number, or a negative argument for '*', counts as precision 0. Only a
            // missing dot leaves -1, which means no limit.
            if (precision < 0)
                precision = 0;
        }
        int qualifier = -1;
        if (*fmt == 'h' || *fmt == 'l' || *fmt == 'L' || *fmt == 'Z') {
            qualifier = *fmt;
            ++fmt;
            // "ll" is folded into 'L', so the argument fetch below has a single case for long
            // long.
            if (qualifier == 'l' && *fmt == 'l') {
                qualifier = 'L';
                ++fmt;
            }
        }
        int base = 10;
        switch (*fmt) {
        case 'c':
            if (!(flags & LEFT))
                while (--field_width > 0)
                    o.put(' ');
            o.put(static_cast<char>(va_arg(args, int)));
            while (--field_width > 0)
                o.put(' ');
            continue;
        case 's': {
            const char *s = va_arg(args, const char *);
            if (!s)
                s = "<NULL>";
            int len = 0;
            // The precision limits how much is taken from the string: "%.3s" with "abcdef" writes
            // "abc".
            while (s[len] && (precision < 0 || len < precision))
                ++len;
            if (!(flags & LEFT))
                while (len < field_width--)
                    o.put(' ');
            for (int i = 0; i < len; ++i)
                o.put(s[i]);
            while (len < field_width--)
                o.put(' ');
            continue;
        }
        case 'p':
            // Without a width a pointer is filled with zeros to two digits per byte: with 8-byte
            // pointers, 0x10 is written as sixteen digits ending in 10.
            if (field_width == -1) {
                field_width = 2 * (int)sizeof(void *);
                flags |= ZEROPAD;
            }
            number(o, (unsigned long)va_arg(args, void *), 16, field_width, precision, flags,
                   false);
            continue;
        case 'n':
            // Stores the count so far, including characters that did not fit. No output is
            // written.
            if (qualifier == 'l')
                *va_arg(args, long *) = (long)o.pos;
            else
                *va_arg(args, int *) = (int)o.pos;
            continue;
        case '%':
            o.put('%');
            continue;
        case 'o':
            base = 8;
            break;
        case 'X':
            flags |= LARGE;
            base = 16;
            break;
        case 'x':
            base = 16;
            break;
        case 'd':
        case 'i':
            flags |= SIGN;
            break;
        case 'u':
            break;
        default:
            // An unknown conversion is copied to the output as a percent sign and its letter. If
            // the format ends here, fmt steps back by one, so the increment of the outer loop
            // lands on the terminator and not beyond it.
            o.put('%');
            if (*fmt)
                o.put(*fmt);
            else
                --fmt;
            continue;
        }
        unsigned long long num;
        bool is_signed = (flags & SIGN) != 0;
        // The type fetched has to match what the caller passed, or the later arguments would be
        // read wrongly. Signed values are widened with their sign and unsigned ones with zeros: an
        // int of -1 prints as -1 with "%d", while the same bits print as 4294967295 with "%u". For
        // 'h' an int is fetched, because short arguments are promoted, and then cut to 16 bits:
        // 65535 gives -1 with "%hd".
        if (qualifier == 'L')
            num = is_signed ? (unsigned long long)va_arg(args, long long)
                            : va_arg(args, unsigned long long);
        else if (qualifier == 'l' || qualifier == 'Z')
            num = is_signed ? (unsigned long long)(long long)va_arg(args, long)
                            : (unsigned long long)va_arg(args, unsigned long);
        else if (qualifier == 'h')
            num = is_signed ? (unsigned long long)(long long)(short)va_arg(args, int)
                            : (unsigned long long)(unsigned short)va_arg(args, unsigned int);
        else
            num = is_signed ? (unsigned long long)(long long)va_arg(args, int)
                            : (unsigned long long)va_arg(args, unsigned int);
        number(o, num, base, field_width, precision, flags, true);
    }
    if (size > 0)
        buf[o.pos < size ? o.pos : size - 1] = '\0';
    return (int)o.pos;
}

// The size passed on is the largest 32-bit signed value and says nothing about buf. The caller
// must provide room for the whole text and its terminator.
int linux24_vsprintf(char *buf, const char *fmt, va_list args)
{
    // The kernel's vsprintf trusts the caller's buffer, as the original did.
    return linux24_vsnprintf(buf, (size_t)0x7FFFFFFF, fmt, args);
}

int linux24_sprintf(char *buf, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // Goes through the va_list form, so the same rule about the room in buf holds here.
    int n = linux24_vsprintf(buf, fmt, ap);
    va_end(ap);
    return n;
}

int linux24_snprintf(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The result is the full length even when the text was cut, so it is not always the number of
    // characters in buf.
    int n = linux24_vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

} // extern "C"
