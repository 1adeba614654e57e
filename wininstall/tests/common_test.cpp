// What the setup program and the CD launcher share: the language of their
// message tables, the Windows family, command lines of outside programs, and
// the tables themselves.
#include "autorun/messages.h"
#include "command_line.h"
#include "language.h"
#include "winsetup/messages.h"

#include <gtest/gtest.h>

#include <string>

using namespace wininstall;

TEST(InstallLanguage, TableBySystemLanguage)
{
    struct Case {
        unsigned short id;
        TableLanguage table;
    } cases[] = {{0x412, kKorean},  {0x812, kKorean},    {0x415, kPolish},
                 {0x419, kRussian}, {0x422, kUkrainian}, {0x409, kEnglish},
                 {0x407, kEnglish}, {0x819, kEnglish},   {0x0, kEnglish}};
    for (const Case &c : cases)
        EXPECT_EQ(TableFor(c.id), c.table) << std::hex << c.id;
}

TEST(InstallLanguage, WindowsFamily)
{
    struct Case {
        unsigned long platform, major, minor;
        bool nt, win9x, me;
    } cases[] = {{2, 5, 0, true, false, false},  {2, 4, 0, true, false, false},
                 {1, 4, 10, false, true, false}, {1, 4, 0, false, true, false},
                 {1, 4, 90, false, true, true},  {2, 4, 90, true, false, false},
                 {0, 3, 10, false, false, false}};
    for (const Case &c : cases) {
        WindowsFamily family = FamilyOf(c.platform, c.major, c.minor);
        EXPECT_EQ(family.nt, c.nt);
        EXPECT_EQ(family.win9x, c.win9x);
        EXPECT_EQ(family.me, c.me);
    }
}

TEST(CommandLines, ArgumentsQuotedForTheCRunTime)
{
    struct Case {
        const char *argument, *quoted;
    } cases[] = {
        {"-J", "-J"},
        {"D:\\My dl\\CD_ROM1", "\"D:\\My dl\\CD_ROM1\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteArgument(c.argument), c.quoted) << c.argument;
    EXPECT_EQ(BuildCommandLine({"mkisofs.exe", "-o", "merov-1.iso", "E:\\My dl\\CD_ROM1"}),
              "mkisofs.exe -o merov-1.iso \"E:\\My dl\\CD_ROM1\"");
}

namespace
{

int count(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(MessageTables, SetupRowsKeptEnglishAndPlaceholders)
{
    using winsetup::kSetupTexts;
    const std::string english_second_sentence =
        "If you've downloaded custom set of packages, then in order to install Merovia you should "
        "create CD images.";
    struct Rows {
        TableLanguage language;
        std::vector<int> english;
    } kept[] = {{kKorean, {25, 55, 60, 61, 62, 63, 64}},
                {kPolish, {9, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64}},
                {kRussian, {25}},
                {kUkrainian, {55, 60, 61, 62, 63, 64}}};
    for (const Rows &rows : kept) {
        for (int n = 0; n < winsetup::kTextCount; ++n) {
            const std::string text = kSetupTexts[rows.language][n];
            const std::string english = kSetupTexts[kEnglish][n];
            bool kept_english = false;
            for (int e : rows.english)
                kept_english = kept_english || e == n;
            if (kept_english) {
                EXPECT_EQ(text, english) << rows.language << " row " << n;
            } else if (!(rows.language == kPolish && n == 3)) {
                EXPECT_NE(text, english) << rows.language << " row " << n;
            }
            EXPECT_EQ(count(text, "%"), count(english, "%")) << rows.language << " row " << n;
        }
    }
    EXPECT_STREQ(kSetupTexts[kEnglish][0], "Setup");
    EXPECT_STREQ(kSetupTexts[kEnglish][7],
                 "In order to continue Merovia installation press \"Reboot\"");
    EXPECT_STREQ(
        kSetupTexts[kEnglish][59],
        "There is no disk in drive or disk is not formatted.\r\n\r\nInsert a disk, and then "
        "try again.");
    EXPECT_STREQ(kSetupTexts[kPolish][3], kSetupTexts[kPolish][2]);
    EXPECT_STREQ(kSetupTexts[kUkrainian][15], kSetupTexts[kRussian][15]);
    EXPECT_STREQ(kSetupTexts[kUkrainian][23], kSetupTexts[kRussian][23]);
    for (TableLanguage language : {kKorean, kPolish}) {
        const std::string text = kSetupTexts[language][10];
        ASSERT_GE(text.size(), english_second_sentence.size());
        EXPECT_EQ(text.substr(text.size() - english_second_sentence.size()),
                  english_second_sentence);
    }
    // "Anuluj" in code page 1250 is plain ASCII; "Ł" is 0xA3 there.
    EXPECT_STREQ(kSetupTexts[kPolish][2], "Anuluj");
    EXPECT_NE(std::string(kSetupTexts[kPolish][4]).find('\xb3'), std::string::npos); // "ł"
    EXPECT_EQ(std::string(kSetupTexts[kRussian][2]), "\xce\xf2\xec\xe5\xed\xe0"); // "Отмена"
}

TEST(MessageTables, LauncherTexts)
{
    using autorun::kLauncherTexts;
    EXPECT_STREQ(kLauncherTexts[kEnglish][2], "Merovia Install");
    EXPECT_STREQ(kLauncherTexts[kEnglish][25],
                 "Insufficient free space! The program requires 2Mb on temporary or first drive in "
                 "the system");
    const char *starts[] = {"Install Merovia\n\n", "Diskette\n\n", "VantorDownload\n\n", "Web\n\n"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(kLauncherTexts[kEnglish][13 + i]).rfind(starts[i], 0), 0u);
    for (int language = 0; language < kLanguageCount; ++language) {
        for (int n = 0; n < autorun::kTextCount; ++n) {
            const std::string text = kLauncherTexts[language][n];
            EXPECT_EQ(count(text, "%"), count(kLauncherTexts[kEnglish][n], "%"));
            EXPECT_EQ(text.empty(), std::string(kLauncherTexts[kEnglish][n]).empty())
                << language << " row " << n;
        }
    }
}
