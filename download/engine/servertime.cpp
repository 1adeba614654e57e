#include "servertime.h"

#include <cctype>
#include <cstring>

namespace
{

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

const char *const kDays[7][2] = {{"sun", "sunday"},    {"mon", "monday"},   {"tue", "tuesday"},
                                 {"wed", "wednesday"}, {"thu", "thursday"}, {"fri", "friday"},
                                 {"sat", "saturday"}};
const char *const kMonths[12][2] = {{"jan", "january"}, {"feb", "february"}, {"mar", "march"},
                                    {"apr", "april"},   {"may", "may"},      {"jun", "june"},
                                    {"jul", "july"},    {"aug", "august"},   {"sep", "september"},
                                    {"oct", "october"}, {"nov", "november"}, {"dec", "december"}};

bool startsNoCase(const char *text, const char *word)
{
    for (; *word; ++word, ++text)
        if (std::tolower(static_cast<unsigned char>(*text)) != *word)
            return false;
    return true;
}

void skipBlanks(const char *&p)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
}

// A name of the table, full or abbreviated (longest first); its index or -1.
template <size_t N> int readName(const char *&p, const char *const (&names)[N][2])
{
    skipBlanks(p);
    for (size_t i = 0; i < N; ++i)
        for (int form = 1; form >= 0; --form)
            if (startsNoCase(p, names[i][form])) {
                p += std::strlen(names[i][form]);
                return static_cast<int>(i);
            }
    return -1;
}

// Up to maxDigits digits after optional blanks, in [low, high].
bool readNumber(const char *&p, int maxDigits, int low, int high, int &out)
{
    skipBlanks(p);
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    int value = 0;
    for (int n = 0; n < maxDigits && std::isdigit(static_cast<unsigned char>(*p)); ++n, ++p)
        value = value * 10 + (*p - '0');
    if (value < low || value > high)
        return false;
    out = value;
    return true;
}

// The conversions the server formats use: %a %b %d %m %y %Y %H %M %S %T; a
// blank in the pattern matches any run of blanks, other characters themselves.
bool scan(const char *p, const char *pattern, Fields &f, const char *&rest)
{
    for (; *pattern; ++pattern) {
        if (*pattern == ' ') {
            skipBlanks(p);
            continue;
        }
        if (*pattern != '%') {
            if (*p != *pattern)
                return false;
            ++p;
            continue;
        }
        bool ok = true;
        switch (*++pattern) {
        case 'a':
            ok = readName(p, kDays) >= 0;
            break;
        case 'b': {
            int m = readName(p, kMonths);
            ok = m >= 0;
            f.month = m + 1;
            break;
        }
        case 'd':
            ok = readNumber(p, 2, 1, 31, f.day);
            break;
        case 'm':
            ok = readNumber(p, 2, 1, 12, f.month);
            break;
        case 'y': {
            int y = 0;
            ok = readNumber(p, 2, 0, 99, y);
            f.year = y >= 69 ? 1900 + y : 2000 + y;
            break;
        }
        case 'Y':
            ok = readNumber(p, 4, 0, 9999, f.year);
            break;
        case 'H':
            ok = readNumber(p, 2, 0, 23, f.hour);
            break;
        case 'M':
            ok = readNumber(p, 2, 0, 59, f.minute);
            break;
        case 'S':
            ok = readNumber(p, 2, 0, 61, f.second);
            break;
        case 'T':
            ok = readNumber(p, 2, 0, 23, f.hour) && *p++ == ':' &&
                 readNumber(p, 2, 0, 59, f.minute) && *p++ == ':' &&
                 readNumber(p, 2, 0, 61, f.second);
            break;
        default:
            return false;
        }
        if (!ok)
            return false;
    }
    rest = p;
    return true;
}

// What may follow the time: blanks, then nothing, "GMT", or a sign and a digit.
bool restAcceptable(const char *rest)
{
    skipBlanks(rest);
    if (!*rest || std::strncmp(rest, "GMT", 3) == 0)
        return true;
    return (*rest == '+' || *rest == '-') && std::isdigit(static_cast<unsigned char>(rest[1]));
}

int64_t parseWith(const char *text, const char *const *patterns, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        Fields f;
        const char *rest = nullptr;
        if (scan(text, patterns[i], f, rest) && restAcceptable(rest))
            return UtcSeconds(f.year, f.month, f.day, f.hour, f.minute, f.second);
    }
    return -1;
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // Carry months into years so that the day arithmetic starts from a valid month.
    int64_t y = year + (month - 1) / 12;
    int64_t m = (month - 1) % 12;
    if (m < 0) {
        m += 12;
        --y;
    }
    int64_t days = daysFromCivil(y, m + 1, 1) + (day - 1);
    return days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
}

int64_t ParseHttpDate(const std::string &value)
{
    static const char *const patterns[] = {"%a, %d %b %Y %T", "%a, %d-%b-%y %T", "%a %b %d %T %Y"};
    return parseWith(value.c_str(), patterns, 3);
}

int64_t ParseMdtmReply(const std::string &reply)
{
    size_t blank = reply.find(' ');
    if (blank == std::string::npos)
        return -1;
    static const char *const patterns[] = {"%Y%m%d%H%M%S"};
    return parseWith(reply.c_str() + blank + 1, patterns, 1);
}
