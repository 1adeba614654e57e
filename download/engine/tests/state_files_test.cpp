// Texts of the state files, byte for byte against golden files, read back
// into the same records; damaged texts; md5sums and checksum files; the
// progress arithmetic.
#include "engine/vdProgress.h"
#include "engine/vdStateFiles.h"

#include "testutil.h"

#include <gtest/gtest.h>

using enginetest::FixturePath;
using enginetest::ReadFile;

namespace
{

std::string golden(const char *name)
{
    return ReadFile(FixturePath(std::string("state/") + name));
}

TEST(StateFiles, InfoFileGolden)
{
    InfoFile info;
    info.locationCount = 0; // written as 3
    info.snapshot = "/i386/rc2";
    info.files = {{"/images/", "merovia.img1", 681574400, 1009843200},
                  {"/RedHat/base/", "hdlist", 102401, 1009843201}};
    EXPECT_EQ(FormatInfoFile(info), golden("info"));

    InfoFile back;
    std::string why;
    ASSERT_TRUE(ParseInfoFile(golden("info"), back, why)) << why;
    EXPECT_EQ(back.locationCount, 3);
    EXPECT_TRUE(back.hasSnapshot);
    EXPECT_EQ(back.snapshot, "/i386/rc2");
    ASSERT_EQ(back.files.size(), 2u);
    EXPECT_EQ(back.files[1].directory, "/RedHat/base/");
    EXPECT_EQ(back.files[1].name, "hdlist");
    EXPECT_EQ(back.files[1].remoteSize, 102401u);
    EXPECT_EQ(back.files[1].remoteTime, 1009843201u);

    // No snapshot line; a name that is no plain file name is left out.
    ASSERT_TRUE(ParseInfoFile("2\n/a/b 1 2\n/a/..\\x 3 4\n/c 5 6\n", back, why));
    EXPECT_FALSE(back.hasSnapshot);
    ASSERT_EQ(back.files.size(), 2u);
    EXPECT_EQ(back.files[1].name, "c");

    const char *damaged[] = {"",
                             "x\n/s\n",
                             "3\n/s\n/a/b 1\n",
                             "3\n/s\n/a/b 1 x\n",
                             "3\n/s\n/a/b 1 2\n/a/c 3",
                             "3\n/s\n/a/b 99999999999 2\n"};
    for (const char *text : damaged)
        EXPECT_FALSE(ParseInfoFile(text, back, why)) << text;
}

TEST(StateFiles, PartMapsGolden)
{
    const std::vector<PartMapLine> lines = {
        {0, 0, 102400, 0, 1}, {102400, 102400, 51200, 0, 0}, {204800, 45200, 0, 0, 0}};
    const std::string text = FormatPartMap(lines);
    EXPECT_EQ(text, golden("partmap"));
    EXPECT_EQ(text.size(), 3u * 46);
    std::vector<PartMapLine> back;
    std::string why;
    ASSERT_TRUE(ParsePartMap(text, back, why)) << why;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].rangeBegin, 102400u);
    EXPECT_EQ(back[1].storedSize, 51200u);
    EXPECT_EQ(back[0].done, 1u);

    const std::vector<PartMapLine> checked = {
        {0, 0, 102400, 0, 1}, {102400, 102400, 0, 0, 0}, {204800, 0, 45200, 0, 1}};
    EXPECT_EQ(FormatCheckedPartMap(checked), golden("checkedmap"));
    ASSERT_TRUE(ParsePartMap(golden("checkedmap"), back, why)) << why;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].size, 102400u);
    EXPECT_EQ(back[2].storedSize, 45200u);
    EXPECT_EQ(back[2].done, 1u);

    const char *damaged[] = {
        "0000000000 0000000000 0000102400 0000000000 1\n0000102400 00001024", // torn
        "0000000000 0000000000 0000102400 0000000000 2\n",                    // flag
        "0000000000 abc 0000102400 0000000000 1\n",
        "0000000000 0000000000 0000102400 1\n",
        "0 0 99999999999 0 1\n",
    };
    for (const char *bad : damaged)
        EXPECT_FALSE(ParsePartMap(bad, back, why)) << bad;
}

TEST(StateFiles, StatsGolden)
{
    const std::vector<StatsLine> lines = {{"127.0.0.2", "/pub/merovia/i386/rc2", 12.5},
                                          {"ftp.example.org", "", 0}};
    EXPECT_EQ(FormatStats(lines), golden("stats"));
    const std::vector<StatsLine> back = ParseStats(golden("stats") + "junk\nhost path -1\n");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].path, "/pub/merovia/i386/rc2");
    EXPECT_DOUBLE_EQ(back[0].meanRate, 12.5);
    EXPECT_EQ(back[1].host, "ftp.example.org");
    EXPECT_EQ(back[1].path, "");
}

TEST(StateFiles, Md5SumsAndChecksumFiles)
{
    const std::string text = "0123456789abcdef0123456789abcdef  hdlist\n"   // md5sum(1)
                             "fedcba9876543210fedcba9876543210 *comps.gz\n" // binary mode
                             "00112233445566778899aabbccddeeff\tbase.img\n"
                             "not-a-sum  other\n"
                             "0123456789abcdef0123456789abcde  short\n"
                             "0123456789abcdef0123456789abcdef\n";
    const std::vector<Md5SumLine> sums = ParseMd5Sums(text);
    ASSERT_EQ(sums.size(), 3u);
    EXPECT_EQ(sums[0].name, "hdlist");
    EXPECT_EQ(sums[1].name, "comps.gz");
    EXPECT_EQ(sums[1].md5, "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(sums[2].name, "base.img");

    std::vector<PartSumLine> parts;
    std::string why;
    ASSERT_TRUE(ParseChecksumFile(
        "0 102400 0123456789abcdef0123456789abcdef\r\n102400\t5\t00112233445566778899aabbccddeeff",
        parts, why));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].offset, 102400u);
    EXPECT_EQ(parts[1].size, 5u);
    EXPECT_FALSE(ParseChecksumFile("0 1 nothex\n", parts, why));
}

TEST(Progress, PositionRateAndTimeLeft)
{
    struct Case {
        uint64_t total, loaded, stored;
        double elapsed;
        int position;
        bool loadedOnly;
        long secondsLeft;
    } cases[] = {
        {1000, 0, 0, 0, 0, false, 0},
        {1000, 500, 0, 10, 50, false, 10},     // 50 B/s, 500 to go
        {1000, 995, 4, 1, 99, false, 1},       // 99.9 %: still 99
        {1000, 999, 1, 1, 100, false, 1},      // every byte
        {1000, 300, 900, 3, 30, true, 7},      // stored bytes counted twice: loaded only
        {1000, 1200, 0, 1, 100, false, 1},     // more than the total
        {100000, 1, 0, 1000, 0, false, 99999}, // a rate below 1 B/s counts as 1
    };
    for (const Case &c : cases) {
        ProgressFigures f = ComputeProgress(c.total, c.loaded, c.stored, c.elapsed);
        EXPECT_EQ(f.position, c.position) << c.loaded << "+" << c.stored;
        EXPECT_EQ(f.loadedOnly, c.loadedOnly) << c.loaded << "+" << c.stored;
        EXPECT_EQ(f.secondsLeft, c.secondsLeft) << c.loaded << "+" << c.stored;
    }
    EXPECT_DOUBLE_EQ(ComputeProgress(1000, 500, 0, 10).rate, 50);
}

} // namespace
