// Bounded formatting and the check that keeps a stored format from reading
// arguments that are not there.
#include <gtest/gtest.h>

#include <cstring>

#include <string>

#include "controller/at/textfmt.h"

// Checks formatting into a fixed buffer, the comparison that decides whether a stored format may
// replace another, and decimal parsing. The formatter returns the number of characters kept,
// without the terminator. The comparison looks at the conversions, so translated wording passes
// while a changed argument type does not.
TEST(TextFormat, ConversionsOfTheStringTable)
{
    char buf[64];
    struct Case {
        // Every call reuses buf, so its text is copied into a string before the next call
        // overwrites it.
        std::string got, want;
    } cases[] = {
        {(mdm_format(buf, sizeof(buf), "%-2i  %02i   %-7s   %s%s", 3, 7, "555", "x", "!"), buf),
         "3   07   555       x!"},
        {(mdm_format(buf, sizeof(buf), "S%02u=%03u", 5u, 44u), buf), "S05=044"},
        {(mdm_format(buf, sizeof(buf), "Serial Number: %x%s", 0xBEEFu, "\n\r"), buf),
         "Serial Number: beef\n\r"},
        {(mdm_format(buf, sizeof(buf), "%3smin.", "5"), buf), "  5min."},
        {(mdm_format(buf, sizeof(buf), "%d|%i|%X|%c|%%", -42, 0, 255u, 'Z'), buf), "-42|0|FF|Z|%"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(TextFormat, NeverWritesPastTheBuffer)
{
    char buf[8];
    std::memset(buf, 'X', sizeof(buf));
    // Size 5 leaves room for four characters and the terminator, so buf[5] must keep its X.
    EXPECT_EQ(mdm_format(buf, 5, "%s", "CONNECT 28800"), 4);
    EXPECT_STREQ(buf, "CONN");
    EXPECT_EQ(buf[5], 'X');
    EXPECT_EQ(mdm_format(buf, sizeof(buf), "%999999d", 1), 7); // width bounded too
    EXPECT_EQ(mdm_format(buf, 1, "%s", "abc"), 0);
    EXPECT_STREQ(buf, "");
}

TEST(TextFormat, StoredFormatMustTakeTheSameArguments)
{
    EXPECT_TRUE(mdm_same_conversions("Phone%i=%s", "Tel %d: %s"));
    EXPECT_TRUE(mdm_same_conversions("Dialing... %s", "Wahl %-10s"));
    EXPECT_FALSE(mdm_same_conversions("Dialing... %s", "Dialing... %s%s"));
    EXPECT_FALSE(mdm_same_conversions("Stored Profile %u:", "Stored Profile %s:"));
    EXPECT_FALSE(mdm_same_conversions("Stored Profile %u:", "Stored Profile %n:"));
    EXPECT_TRUE(mdm_same_conversions("Active Profile:", "Aktives Profil:"));
}

TEST(TextFormat, DecimalNumbersReadGreedily)
{
    const char *end = nullptr;
    EXPECT_EQ(mdm_parse_decimal("300=1", &end), 300u);
    EXPECT_STREQ(end, "=1");
    // Without a digit the value is 0 and end stays at the start, which tells this from a real 0.
    EXPECT_EQ(mdm_parse_decimal("?", &end), 0u);
    EXPECT_STREQ(end, "?");
}
