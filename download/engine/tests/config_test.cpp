// Lookups in INI-style files: prefix matching, section bounds, line ends, sizes.
#include "engine/vdConfig.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using enginetest::FixturePath;
using enginetest::WriteFile;

namespace
{

std::string lookup(vdConfig &config, const char *section, const char *key, uint32_t size = 252)
{
    char out[300];
    std::memset(out, 'x', sizeof out);
    int n = config.getString(section, key, out, size);
    EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
    return out;
}

TEST(Config, PrefixRulesOnFixture)
{
    vdConfig config;
    ASSERT_TRUE(config.Init("", FixturePath("servers.ini").c_str()));
    ASSERT_TRUE(config.IsConfigFileExist());
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"Locations", "Count", "3"}, // section line goes on after "]"; first "Count=" wins
        {"General", "Count", "99"},  // a key before its own section is not taken
        {"Images", "Count", "2"},
        {"Images", "Name", "disk1.iso"},
        {"Locations", "Url1", "http://mirror.example.org/pub/merovia"},
        {"Locations", "Description1", "Main mirror=fast"}, // after the first "="
        {"Locations", "Empty", ""},
        {"Locations", "Only2", ""}, // stops at the next section line
        {"Locations2", "Only2", "yes"},
        {"Locations2", "Count", ""},
        {"locations", "Count", ""}, // case-sensitive
        {"Missing", "Count", ""},
        {"Locations", "Coun", ""}, // "Coun=" is no line's start
    };
    for (const Case &c : cases)
        EXPECT_EQ(lookup(config, c.section, c.key), c.value) << c.section << "/" << c.key;

    EXPECT_EQ(config.getInt("Locations", "Count"), 3);
    EXPECT_EQ(config.getInt("Locations", "Counter"), 12);
    EXPECT_EQ(config.getInt("Locations", "Signed"), -42);
    EXPECT_EQ(config.getInt("Locations", "Port"), 0);
    EXPECT_EQ(config.getInt("Locations", "Big"), 0);
    EXPECT_EQ(config.getInt("Locations", "Missing"), 0);
}

TEST(Config, CrLfLinesAndValueSizes)
{
    const std::string path = "crlf.ini";
    // A line is read in pieces of at most 254 characters, "\r\n" included:
    // "Long=" + 247 + "\r\n" is the longest; a longer line's value is too
    // long, and its rest ("[Main]", "Url=...") is no line of its own.
    ASSERT_TRUE(WriteFile(path, "[Main]\r\nNote=" + std::string(249, 'n') + "[Main]\r\nNote2=" +
                                    std::string(248, 'n') + "Number=99\r\nUrl=http://a/b\r\n" +
                                    "Number=17\r\nLong=" + std::string(247, 'v') +
                                    "\r\nLonger=" + std::string(248, 'w') + "\r\n"));
    vdConfig config;
    ASSERT_TRUE(config.Init(nullptr, path.c_str()));
    EXPECT_EQ(lookup(config, "Main", "Url"), "http://a/b");
    EXPECT_EQ(config.getInt("Main", "Number"), 17);
    EXPECT_EQ(lookup(config, "Main", "Url", 11), "http://a/b"); // exactly fits with its zero
    EXPECT_EQ(lookup(config, "Main", "Url", 10), "");           // one byte short
    EXPECT_EQ(lookup(config, "Main", "Long", 300).size(), 247u);
    EXPECT_EQ(lookup(config, "Main", "Longer", 300), ""); // its line is over-long
    EXPECT_EQ(lookup(config, "Main", "Note", 300), "");
    EXPECT_EQ(config.getInt("Main", "Note2"), 0);
    std::remove(path.c_str());
}

TEST(Config, InitAndMissingFile)
{
    vdConfig config;
    EXPECT_FALSE(config.IsConfigFileExist());
    EXPECT_FALSE(config.Init("dir", ""));
    EXPECT_FALSE(config.Init("dir", nullptr));
    // 251 + "\" + 8 is 260 characters: with its zero too long; one less fits.
    EXPECT_FALSE(config.Init(std::string(251, 'd').c_str(), "name.ini"));
    EXPECT_TRUE(config.Init(std::string(250, 'd').c_str(), "name.ini"));
    ASSERT_TRUE(config.Init("nodir", "missing.ini"));
    EXPECT_STREQ(config.FullName(), "nodir\\missing.ini");
    EXPECT_FALSE(config.IsConfigFileExist());
    char out[16] = "junk";
    EXPECT_EQ(config.getString("A", "B", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(config.getInt("A", "B"), 0);
}

} // namespace
