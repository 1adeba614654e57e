// The mkcountry tool: file layout, defaults, and descriptions it refuses.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "controller/country/country.h"
#include "country_testutil.h"

namespace
{

using namespace country_test;

// Joins four bytes, lowest first. The top byte is cast before its shift because bytes promote to
// int, where 0x80 << 24 would not fit. Nothing checks the range, so `at` + 3 must lie inside `b`.
unsigned int get32(const Bytes &b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned int>(b[at + 3]) << 24;
}

// UK (180) is described before GERMANY (4) on purpose: the writer must sort by code, so GERMANY's
// block has to come first although it was read last.
TEST(Mkcountry, IndexAndBlocks)
{
    const std::string path = make_country_file("layout", "country 180 UK   # comment\n"
                                                         "\n"
                                                         "  ring_frequency_1 0x19\n"
                                                         "beep_voice_attenuation -3\n"
                                                         "spare_157 aa bb\n"
                                                         "country 4 GERMANY\n"
                                                         "digital_impairments_mask 4294967295\n");
    const Bytes b = read_bytes(path);
    // The index is 512 entries of 32 bytes, 16384 in all, followed by one block of 194 bytes for
    // each of the two countries.
    ASSERT_EQ(b.size(), 16384u + 2 * 194);
    // Entries in code order, blocks after the index in the same order.
    EXPECT_EQ(get32(b, 4 * 32), 4u);
    // An entry holds the code at byte 0, the name at 4 and the block's offset at 28. Comparing as
    // a C string also checks that a zero byte ends the name.
    EXPECT_STREQ(reinterpret_cast<const char *>(&b[4 * 32 + 4]), "GERMANY");
    // Block offsets count from the end of the index, not from the start of the file: 0 for the
    // first block, 194 for the second.
    EXPECT_EQ(get32(b, 4 * 32 + 28), 0u);
    EXPECT_EQ(get32(b, 180 * 32), 180u);
    EXPECT_STREQ(reinterpret_cast<const char *>(&b[180 * 32 + 4]), "UK");
    EXPECT_EQ(get32(b, 180 * 32 + 28), 194u);
    // Codes without a country keep an empty name. 5 and 181 sit right after the described entries,
    // so a name running over its entry would show here; 511 is the last entry.
    for (int k : {0, 5, 181, 511})
        EXPECT_EQ(b[k * 32 + 4], 0) << k;

    const unsigned char *germany = &b[16384], *uk = &b[16384 + 194];
    const CountrySet &usa = builtin();
    // Settings are numbered by their offset in the record, and the block starts at record offset
    // 28, so setting 143 lies at block byte 115.
    EXPECT_EQ(get32(b, 16384 + 143 - 28), 0xffffffffu);
    // The mask fills record bytes 143 to 146; what lies before it and from 147 on must still be
    // the built-in values.
    EXPECT_EQ(0, std::memcmp(germany, usa.data, 143 - 28));
    EXPECT_EQ(0, std::memcmp(germany + 147 - 28, usa.data + 147 - 28, 194 - (147 - 28)));
    EXPECT_EQ(uk[153 - 28], 0x19);
    // -3 is stored as a two's complement byte: 256 - 3 = 253 = 0xFD.
    EXPECT_EQ(uk[147 - 28], 0xFD);
    EXPECT_EQ(uk[157 - 28], 0xAA);
    EXPECT_EQ(uk[158 - 28], 0xBB);
    EXPECT_EQ(uk[159 - 28], 0); // the rest of the spare bytes cleared
    EXPECT_EQ(uk[161 - 28], 0);
    // The lowest setting that UK changes is at 147, so its block must match the built-in one up to
    // there.
    EXPECT_EQ(0, std::memcmp(uk, usa.data, 147 - 28));
}

// The sample description that users start from is the built-in set.
TEST(Mkcountry, SampleDescriptionIsTheBuiltInSet)
{
    const std::string out = scratch("usa.dat");
    const ToolResult r = run_mkcountry({USA_COUNTRY_PATH, out});
    ASSERT_EQ(r.status, 0) << r.errors;
    const Bytes b = read_bytes(out);
    // A single country leaves the index at its full size, with its block directly after it.
    ASSERT_EQ(b.size(), 16384u + 194);
    EXPECT_STREQ(reinterpret_cast<const char *>(&b[181 * 32 + 4]), "USA");
    EXPECT_EQ(0, std::memcmp(&b[16384], builtin().data, 194));
}

// Each case runs the tool against an output that already holds "old", and expects status 1, the
// exact error text and the old bytes. The case with a zero byte inside the name passes its length,
// 18, since a plain literal would be cut at that byte.
TEST(Mkcountry, RefusesBadDescriptionsAndKeepsTheOldFile)
{
    const std::string out = scratch("refused.dat");
    write_text(out, "old");
    struct Case {
        std::string description;
        const char *error;
    } cases[] = {
        {"", "mkcountry: no country in the description\n"},
        {"a_law 1\n", "mkcountry: line 1: `a_law' before the first country line\n"},
        {"country 256 BIG\n", "mkcountry: line 1: bad country code `256' (0..255)\n"},
        {"country -1 NEG\n", "mkcountry: line 1: bad country code `-1' (0..255)\n"},
        {"country x NAN\n", "mkcountry: line 1: bad country code `x' (0..255)\n"},
        {"country 1\n", "mkcountry: line 1: country name must have 1..23 characters\n"},
        {"country 1 ABCDEFGHIJKLMNOPQRSTUVWX\n",
         "mkcountry: line 1: country name must have 1..23 characters\n"},
        // A zero byte would cut the name in the file; other control
        // characters would reach the kernel log.
        {std::string("country 0 JA\0chie\n", 18),
         "mkcountry: line 1: country name holds a control character\n"},
        {"country 0 JA\tchie\x01\n", "mkcountry: line 1: country name holds a control character\n"},
        {"country 1 A\ncountry 1 B\n", "mkcountry: line 2: country code 1 given twice\n"},
        {"country 1 Spain\ncountry 2 SPAIN\n",
         "mkcountry: line 2: country name `SPAIN' given twice\n"},
        {"country 1 A\nno_such_key 1\n", "mkcountry: line 2: unknown setting `no_such_key'\n"},
        {"country 1 A\na_law 256\n", "mkcountry: line 2: bad value `256' for a_law (0..255)\n"},
        {"country 1 A\na_law\n", "mkcountry: line 2: bad value `' for a_law (0..255)\n"},
        {"country 1 A\na_law 1 2\n", "mkcountry: line 2: one value expected after a_law\n"},
        {"country 1 A\nbeep_voice_attenuation 128\n",
         "mkcountry: line 2: bad value `128' for beep_voice_attenuation (-128..127)\n"},
        {"country 1 A\ndigital_impairments_mask 0x100000000\n",
         "mkcountry: line 2: bad value `0x100000000' for digital_impairments_mask "
         "(0..4294967295)\n"},
        {"country 1 A\nspare_157 1g\n",
         "mkcountry: line 2: bad byte `1g' in spare_157 (hexadecimal 00..ff)\n"},
    };
    const std::string desc = scratch("refused.txt");
    for (const Case &c : cases) {
        // One description file is rewritten for each case, while the output file is written only
        // once, before the loop, so damage by one case would show in the next ones too.
        write_text(desc, c.description);
        const ToolResult r = run_mkcountry({desc, out});
        EXPECT_EQ(r.status, 1) << c.description;
        EXPECT_EQ(r.errors, c.error) << c.description;
        EXPECT_EQ(read_bytes(out), (Bytes{'o', 'l', 'd'})) << c.description;
    }
    // A wrong number of arguments answers 2, apart from the 1 that stands for an unreadable or
    // refused description.
    EXPECT_EQ(run_mkcountry({desc}).status, 2);
    EXPECT_EQ(run_mkcountry({scratch("no_such.txt"), out}).status, 1);
}

} // namespace
