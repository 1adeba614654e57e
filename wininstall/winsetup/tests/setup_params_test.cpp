// The setup program's option word, parameters line, image list and file
// lists, and the plan that fills a CD tree with additional packages.
#include "winsetup/setup_params.h"

#include <gtest/gtest.h>

using namespace winsetup;

namespace
{

// A code page where 0x81 leads a two-byte character whose second byte may
// be any byte, '-' included.
const char *nextLeadByte(const char *text)
{
    // The end of the text is returned unchanged, so a scan cannot step past the closing zero.
    if (!*text)
        return text;
    // A lead byte right before the closing zero counts as a single byte, or the step would skip
    // the zero. The cast is needed because a plain char may be signed, and 0x81 would then be
    // negative.
    if (static_cast<unsigned char>(*text) == 0x81 && text[1])
        return text + 2;
    return text + 1;
}

} // namespace

TEST(SetupOptions, WordAfterDashOrSlashChoosesTheJob)
{
    struct Case {
        const char *arguments;
        SetupJob job;
        // The line without the separator, the word and one character after it. "/image" is enough
        // for the CD images job, so in "a-images b" the s is that one character and the space
        // stays: "a b". A dash with no known word after it is kept and the scan goes on, as in
        // "--install".
        const char *rest;
    } cases[] = {
        {"", kNoJob, ""},
        {"path='C:\\dl'", kNoJob, ""},
        {"-IMAGES", kCdImagesJob, ""},
        {"/disk", kDisketteJob, ""},
        {"-install", kInstallJob, ""},
        {"-Install path='C:\\My dl'", kInstallJob, "path='C:\\My dl'"},
        {"path='x' -images", kCdImagesJob, "path='x' "},
        {"-imag", kNoJob, ""},
        {"--install", kInstallJob, "-"},
        {"-x /Disk", kDisketteJob, "-x "},
        {"-disk", kDisketteJob, ""}, // the option at the very end
        {"-di", kNoJob, ""},
        {"a-images b", kCdImagesJob, "a b"},
        {"/image", kCdImagesJob, ""},
        {"-imagesX", kCdImagesJob, "X"},
    };
    for (const Case &c : cases) {
        OptionScan scan = ScanOptions(c.arguments);
        EXPECT_EQ(scan.job, c.job) << c.arguments;
        EXPECT_EQ(scan.rest, c.rest) << c.arguments;
    }
    EXPECT_EQ(ScanOptions(nullptr).job, kNoJob);
}

TEST(SetupOptions, ScanStepsByCharactersOfTheCodePage)
{
    // A '-' that is the second byte of a character is no separator.
    EXPECT_EQ(ScanOptions("\x81-disk", nextLeadByte).job, kNoJob);
    EXPECT_EQ(ScanOptions("\x81-disk").job, kDisketteJob);
    // A hex escape takes in all hex digits that follow it, so the letters right after \x81 in
    // these literals must not be a to f.
    OptionScan scan = ScanOptions("\x81x-disk\x81z", nextLeadByte);
    EXPECT_EQ(scan.job, kDisketteJob);
    EXPECT_EQ(scan.rest, "\x81x"); // the one character after the word is two bytes
}

// Tokens are taken in pairs, key and value, and an odd count discards the whole line. "path=  x"
// gives four: path, two empty ones and x, so path gets an empty value. A separator at the very end
// adds no token, an unclosed quote runs to the end of the line, and of two equal keys the later
// one wins.
TEST(SetupParamsLine, TokensAndPairs)
{
    struct Case {
        const char *line;
        std::vector<std::string> tokens;
        // True for each even number of tokens, also for none, so an empty line counts as used with
        // all values empty.
        bool used;
        const char *path, *image1, *image2;
    } cases[] = {
        {"path='C:\\My dl' image1='merov-1.iso'",
         {"path", "C:\\My dl", "image1", "merov-1.iso"},
         true,
         "C:\\My dl",
         "merov-1.iso",
         ""},
        {"path=x image1", {"path", "x", "image1"}, false, "", "", ""},
        {"path='a=b c' image2=two", {"path", "a=b c", "image2", "two"}, true, "a=b c", "", "two"},
        // Every separator outside quotes ends a token, also an empty one.
        {"path=  x", {"path", "", "", "x"}, true, "", "", ""},
        {"path=x ", {"path", "x"}, true, "x", "", ""},
        {"", {}, true, "", "", ""},
        {"'unbalanced=x y", {"unbalanced=x y"}, false, "", "", ""},
        // A line end read with the line stays in the last value.
        {"path='D:\\dl' image1='merov-1.iso'\r\n",
         {"path", "D:\\dl", "image1", "merov-1.iso\r\n"},
         true,
         "D:\\dl",
         "merov-1.iso\r\n",
         ""},
        // Keys are found by what they contain; image10 is not image1.
        {"mypath=p xIMAGE1=no image10=ten image2x=two",
         {"mypath", "p", "xIMAGE1", "no", "image10", "ten", "image2x", "two"},
         true,
         "p",
         "",
         "two"},
        {"image1=a image1=b", {"image1", "a", "image1", "b"}, true, "", "b", ""},
        {"\x01\xff=\x7f path=''", {"\x01\xff", "\x7f", "path"}, false, "", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SplitParams(c.line), c.tokens) << c.line;
        SetupParams params = ParseParams(c.line);
        EXPECT_EQ(params.used, c.used) << c.line;
        EXPECT_EQ(params.path, c.path) << c.line;
        EXPECT_EQ(params.image1, c.image1) << c.line;
        EXPECT_EQ(params.image2, c.image2) << c.line;
    }
}

TEST(SetupParamsLine, OnlyTheFirst259CharactersCount)
{
    // path=' with 250 letters, the closing quote and the space make 258 characters, so only the i
    // of image1 is still read.
    std::string line = "path='" + std::string(250, 'p') + "' image1='merov-1.iso'";
    SetupParams params = ParseParams(line);
    // The cut leaves the key image1 without its value: three tokens, all ignored.
    EXPECT_FALSE(params.used);
    // 7 characters and 252 make 259, so the value stays whole and xyz is dropped.
    std::string fits = "image1=" + std::string(252, 'i');
    ASSERT_EQ(fits.size(), kParamsLineLimit);
    EXPECT_EQ(ParseParams(fits + "xyz").image1, std::string(252, 'i'));
}

// Images are numbered from 1, and the quotes keep the space in the path from ending a token.
// image3 is written too; when read back, its pair keeps the count even but fills no field.
TEST(SetupParamsLine, WrittenLineReadsBack)
{
    std::string line = BuildParamsLine("E:\\My dl", {"merov-1.iso", "merov-2.iso", "merov-3.iso"});
    EXPECT_EQ(line, "path='E:\\My dl' image1='merov-1.iso' image2='merov-2.iso' "
                    "image3='merov-3.iso'");
    SetupParams params = ParseParams(line);
    EXPECT_TRUE(params.used);
    EXPECT_EQ(params.path, "E:\\My dl");
    EXPECT_EQ(params.image1, "merov-1.iso");
    EXPECT_EQ(params.image2, "merov-2.iso");
    EXPECT_EQ(BuildParamsLine("C:\\dl", {}), "path='C:\\dl'");
}

// Numbers start at 0 here, unlike the image1 of the parameters line. The first two characters of
// the path are dropped and backslashes become slashes.
TEST(ImageList, LinesNameThePathWithoutDriveAndEveryImage)
{
    EXPECT_EQ(ImageListText("E:\\My dl\\cd", {"merov-1.iso", "merov-2.iso"}),
              "MeroviaImage0=/My dl/cd/merov-1.iso\nMeroviaImage1=/My dl/cd/merov-2.iso\n");
    EXPECT_EQ(ImageListText("D:", {"merovia.img"}), "MeroviaImage0=/merovia.img\n");
    // A path shorter than its drive part leaves nothing of it.
    EXPECT_EQ(ImageListText("x", {"a"}), "MeroviaImage0=/a\n");
    EXPECT_EQ(ImageListText("", {"a", "b", "c"}),
              "MeroviaImage0=/a\nMeroviaImage1=/b\nMeroviaImage2=/c\n");
}

TEST(FileLists, LinesAndTheirSafety)
{
    // CR and LF each end a line and empty lines are skipped, so CR LF does not give an extra
    // entry. The last line needs no line end.
    EXPECT_EQ(ReadListLines("a.rpm\r\nb.rpm\n\nc.rpm"),
              (std::vector<std::string>{"a.rpm", "b.rpm", "c.rpm"}));
    EXPECT_EQ(ReadListLines("x\ry\n"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(ReadListLines("").empty());

    // Refused are an empty name, a leading slash or backslash, a drive letter, and .. as a whole
    // part of the path. "a\.." is refused though it would not leave the folder, while "..a.rpm"
    // and "a..b" merely contain dots.
    struct Case {
        const char *name;
        bool safe;
    } cases[] = {
        {"a.rpm", true},
        {"boot\\boot.img", true},
        {"dir/x", true},
        {"..a.rpm", true},
        {"a..b", true},
        {"", false},
        {"\\windows\\x", false},
        {"/etc/x", false},
        {"C:x", false},
        {"d:\\x", false},
        {"..", false},
        {"..\\x", false},
        {"a\\..\\..\\x", false},
        {"a/../x", false},
        {"a\\..", false},
        {"a/..\\x", false},
        {"\\\\server\\share", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsSafeListedName(c.name), c.safe) << c.name;
}

// The directory keeps its closing backslash and is ".\" when the name has none, so directory and
// name can be joined as they are.
TEST(FileLists, RequiredFilesSplitAndCopyOnlyNames)
{
    RequiredFile boot = SplitRequiredFile("boot\\boot.img");
    EXPECT_EQ(boot.directory, "boot\\");
    EXPECT_EQ(boot.name, "boot.img");
    RequiredFile deep = SplitRequiredFile("Merovia\\base\\hdlist");
    EXPECT_EQ(deep.directory, "Merovia\\base\\");
    EXPECT_EQ(deep.name, "hdlist");
    RequiredFile plain = SplitRequiredFile("autorun.inf");
    EXPECT_EQ(plain.directory, ".\\");
    EXPECT_EQ(plain.name, "autorun.inf");

    for (const char *name : {"boot.img", "mkisofs.exe", "cygwin1.dll", "zimage", "WinSetup.EXE"})
        EXPECT_TRUE(IsCopyOnlyName(name)) << name;
    for (const char *name : {"boot.cd", "hdlist", "zimage.old", "mkisofs", ""})
        EXPECT_FALSE(IsCopyOnlyName(name)) << name;

    // Packages may have up to two more characters: Packages.g and Packages12 stay, Packages.gz and
    // Packages123 do not. Case counts here, so files.lst is not Files.lst, unlike WinSetup.EXE
    // above.
    for (const char *name : {"Files.lst", "Packages", "Packages.g", "Packages12"})
        EXPECT_TRUE(StaysInPackageFolder(name)) << name;
    for (const char *name : {"Packages.gz", "Packages123", "files.lst", "a.rpm"})
        EXPECT_FALSE(StaysInPackageFolder(name)) << name;
}

// Packages are taken from the front until one does not fit. With 120 MiB of room, a leaves 20; b
// needs 50 and ends the taking, so c is left as well, though its 10 would fit.
TEST(CdPlan, AdditionalPackagesFillTheTreeInOrder)
{
    const uint64_t mib = 1 << 20;
    std::vector<Addon> waiting{{"a", 100 * mib}, {"b", 50 * mib}, {"c", 10 * mib}};
    struct Case {
        uint64_t tree_size;
        size_t take;
        uint64_t size;
    } cases[] = {
        {0, 3, 160 * mib},
        {kCdCapacity - 160 * mib, 3, 160 * mib}, // exactly full
        {kCdCapacity - 150 * mib, 2, 150 * mib}, // c would fit, but b stops the taking
        {kCdCapacity - 120 * mib, 1, 100 * mib},
        {kCdCapacity - 99 * mib, 0, 0},
        {kCdCapacity, 0, 0},
        {kCdCapacity + 1, 0, 0},
    };
    for (const Case &c : cases) {
        AddonPlan plan = PlanAddons(c.tree_size, waiting);
        EXPECT_EQ(plan.take, c.take) << c.tree_size;
        EXPECT_EQ(plan.size, c.size) << c.tree_size;
        EXPECT_FALSE(plan.oversize);
    }
    EXPECT_EQ(PlanAddons(0, {}).take, 0u);
}

TEST(CdPlan, PackageLargerThanACdEndsTheTrees)
{
    // small is still taken and counted; oversize reports the package that ended the taking. It is
    // set for a package larger than a whole CD, not for one that merely exceeds the room left.
    std::vector<Addon> waiting{{"small", 1}, {"huge", kCdCapacity + 1}, {"after", 1}};
    AddonPlan plan = PlanAddons(0, waiting);
    EXPECT_EQ(plan.take, 1u);
    EXPECT_TRUE(plan.oversize);
    // Exactly a CD's size still fits an empty tree.
    EXPECT_FALSE(PlanAddons(10, {{"full", kCdCapacity}}).oversize);
    EXPECT_EQ(PlanAddons(0, {{"full", kCdCapacity}}).take, 1u);
}
