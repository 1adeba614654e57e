// The kernel's text library: formatter, simple_strtoul and the ctype table.
#include "linux24/kernel.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{

// Compares the formatter, the number parser and the character table with fixed expected results.
// The formatter tests mostly go through fmt, which formats into a local buffer and also checks the
// returned length against the text; truncation is tested apart, because there the two differ. The
// parser cases run from a table that gives both the value and the number of characters used.
template <typename... A> std::string fmt(const char *f, A... args)
{
    char buf[128];
    int n = linux24_snprintf(buf, sizeof buf, f, args...);
    // Holds only for results shorter than the 128-byte buffer, since the return value counts
    // characters that did not fit as well.
    EXPECT_EQ(n, (int)std::string(buf).size());
    return buf;
}

TEST(KernelFormatter, FormatsAsTheKernelDoes)
{
    EXPECT_EQ(fmt("%d|%i|%u", -5, 7, 4000000000u), "-5|7|4000000000");
    EXPECT_EQ(fmt("%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 3, 3), "   42|42   |-0042|+3| 3");
    EXPECT_EQ(fmt("%x|%X|%#x|%#o|%o", 255, 255, 255, 8, 8), "ff|FF|0xff|010|10");
    EXPECT_EQ(fmt("%s|%.2s|%5s|%-5s|", "abc", "abc", "ab", "ab"), "abc|ab|   ab|ab   |");
    EXPECT_EQ(fmt("%c%c|%%", 'o', 'k'), "ok|%");
    // The h modifier narrows the int to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(fmt("%ld|%lu|%lld|%hd|%hu", -1L, 1UL, -9000000000LL, 70000, 70000),
              "-1|1|-9000000000|4464|4464");
    EXPECT_EQ(fmt("%p", reinterpret_cast<void *>(0x1234)), "00001234");
    EXPECT_EQ(fmt("%s", static_cast<const char *>(nullptr)), "<NULL>");
    // A precision sets the least number of digits, and * takes the width from the arguments: 4
    // pads 1 on the left, 3 with a minus flag pads 2 on the right.
    EXPECT_EQ(fmt("%.3d|%*d|%-*d|", 7, 4, 1, 3, 2), "007|   1|2  |");
    EXPECT_EQ(fmt("%d", INT_MIN), "-2147483648");
    // A percent sign at the end of the format, or before an unknown letter, is printed as it
    // stands.
    EXPECT_EQ(fmt("100%"), "100%");
    EXPECT_EQ(fmt("%q"), "%q");
}

TEST(KernelFormatter, StopsAtTheBufferButCountsEverything)
{
    char buf[6];
    // Six bytes hold five characters and the terminator, yet the result is the full length, 8.
    EXPECT_EQ(linux24_snprintf(buf, sizeof buf, "%s", "abcdefgh"), 8);
    EXPECT_STREQ(buf, "abcde");
    char big[32];
    EXPECT_EQ(linux24_sprintf(big, "AT%c%d", 'S', 7), 4);
    EXPECT_STREQ(big, "ATS7");
}

TEST(KernelLibrary, SimpleStrtoul)
{
    // Base 0 picks the base from the prefix. "0x" without a digit after it reads as a plain 0 and
    // uses one character; "089" is octal and stops at the 8. Where no digit is found, the value is
    // 0 and the end pointer stays at the start.
    struct Case {
        const char *text;
        unsigned base;
        unsigned long value;
        size_t used;
    } cases[] = {
        {"123abc", 10, 123, 3},
        {"0x1F", 0, 31, 4},
        {"0X1f", 0, 31, 4},
        {"017", 0, 15, 3},
        {"0", 0, 0, 1},
        {"0x", 0, 0, 1},
        {"ff", 16, 255, 2},
        {"0xff", 16, 255, 4},
        {"089", 0, 0, 1},
        {"12", 8, 10, 2},
        {"", 10, 0, 0},
        {"-5", 10, 0, 0},
        {"4294967295", 10, 4294967295UL, 10},
    };
    for (const Case &c : cases) {
        char *end = nullptr;
        EXPECT_EQ(simple_strtoul(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ((size_t)(end - c.text), c.used) << c.text;
    }
    // The signed variant accepts the minus sign that simple_strtoul stops at in the "-5" case.
    EXPECT_EQ(simple_strtol("-0x10", nullptr, 0), -16);
}

TEST(KernelLibrary, CtypeTable)
{
    EXPECT_EQ(_ctype['7'] & LINUX24_CT_D, LINUX24_CT_D);
    EXPECT_EQ(_ctype['a'] & (LINUX24_CT_L | LINUX24_CT_X), LINUX24_CT_L | LINUX24_CT_X);
    // The mask includes the hex bit but the expected value does not, so this also proves that G is
    // no hex digit.
    EXPECT_EQ(_ctype['G'] & (LINUX24_CT_U | LINUX24_CT_X), LINUX24_CT_U);
    EXPECT_EQ(_ctype[' '] & (LINUX24_CT_S | LINUX24_CT_SP), LINUX24_CT_S | LINUX24_CT_SP);
    EXPECT_EQ(_ctype['\t'] & (LINUX24_CT_C | LINUX24_CT_S), LINUX24_CT_C | LINUX24_CT_S);
    EXPECT_EQ(_ctype[0xC0] & LINUX24_CT_U, LINUX24_CT_U); // Latin-1 capital A grave
    EXPECT_EQ(_ctype[0xE9] & LINUX24_CT_L, LINUX24_CT_L);
    EXPECT_EQ(_ctype[0xD7], LINUX24_CT_P); // multiplication sign
    EXPECT_EQ(_ctype[0x80], 0);
}

} // namespace
