// Server time stamps read as UTC whatever the local time zone.
#include "engine/servertime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{

void setZone(const char *zone)
{
#if defined(_WIN32)
    _putenv_s("TZ", zone);
    _tzset();
#else
    setenv("TZ", zone, 1);
    tzset();
#endif
}

struct Stamp {
    const char *text;
    int64_t seconds;
};

// The same instants in RFC 1123, RFC 850 and asctime form, winter and summer.
const Stamp kHttpDates[] = {
    {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
    {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
    {"Sun Nov  6 08:49:37 1994", 784111777},
    {"Wed, 15 Jul 2026 12:30:05 GMT", 1784118605},
    {"Wednesday, 15-Jul-26 12:30:05 GMT", 1784118605},
    {"Wed Jul 15 12:30:05 2026", 1784118605},
    {"Thu, 15 Jan 2026 23:59:59 GMT", 1768521599},
    {"tue, 29 FEB 2000 00:00:00 gmt", -1}, // "GMT" itself is matched as written
    {"tue, 29 FEB 2000 00:00:00", 951782400},
    {"Friday, 31-Dec-99 23:59:59 GMT", 946684799},
    {"Mon, 31 Dec 2068 23:59:59 GMT", 3124223999},
    {"Sun, 06 Nov 1994 08:49:37 +0100", 784111777}, // the zone is not applied
    {"Sun, 06 Nov 1994 08:49:37 -0500", 784111777},
    {"Sun, 06 Nov 1994 08:49:37   ", 784111777},
    {"Sun, 06 Nov 1994 08:49:37 UTC", -1},
    {"Sun, 06 Nov 1994 08:49:37 -X", -1},
    {"Sun, 06 Nov 1994 08:49", -1},
    {"Sun, 32 Nov 1994 08:49:37 GMT", -1},
    {"Sun, 06 Nox 1994 08:49:37 GMT", -1},
    {"Sun, 06 Nov 1994 24:00:00 GMT", -1},
    {"", -1},
    {"yesterday", -1},
};

const char *const kZones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                              "JST-9", "NZST-12NZDT,M9.5.0,M4.1.0/3"};

TEST(ServerTime, HttpDatesAreUtcInEveryZone)
{
    for (const char *zone : kZones) {
        setZone(zone);
        for (const Stamp &s : kHttpDates)
            EXPECT_EQ(ParseHttpDate(s.text), s.seconds) << zone << ": " << s.text;
    }
    setZone("UTC0");
}

TEST(ServerTime, MdtmReplies)
{
    const Stamp replies[] = {
        {"213 19941106084937", 784111777},
        {"213 20260715123005", 1784118605},
        {"213 20260715123005\r\n", 1784118605},
        {"213 20260715123005.123", -1},
        {"213 2026071512", -1},
        {"213", -1},
        {"213 not a time", -1},
    };
    for (const char *zone : kZones) {
        setZone(zone);
        for (const Stamp &s : replies)
            EXPECT_EQ(ParseMdtmReply(s.text), s.seconds) << zone << ": " << s.text;
    }
    setZone("UTC0");
}

TEST(ServerTime, UtcSecondsCarriesOverflowingFields)
{
    EXPECT_EQ(UtcSeconds(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(UtcSeconds(1994, 11, 36, 8, 49, 37), UtcSeconds(1994, 12, 6, 8, 49, 37));
    EXPECT_EQ(UtcSeconds(1994, 11, 6, 8, 49, 60), UtcSeconds(1994, 11, 6, 8, 50, 0));
    EXPECT_EQ(UtcSeconds(1999, 13, 1, 0, 0, 0), UtcSeconds(2000, 1, 1, 0, 0, 0));
}

} // namespace
