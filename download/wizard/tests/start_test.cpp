// The program start's rules: switches, languages and texts, the common
// controls check, window centring and the settings' text rules.
#include "gui_driver.h"
#include "start.h"
#include "texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <thread>

using namespace vantor;

TEST(WizardStart, SwitchesOfTheCommandLine)
{
    struct Case {
        const char *line;
        Switch expected;
    } cases[] = {
        {"VantorDownload.exe", Switch::kNone},
        {"VantorDownload.exe /version", Switch::kVersion},
        {"VantorDownload.exe -VERSION", Switch::kVersion},
        {"VantorDownload.exe -version x", Switch::kNone}, // the text must end the line
        {"VantorDownload.exe /regserver", Switch::kRegServer},
        {"VantorDownload.exe -UnregServer", Switch::kUnregServer},
        {"\"C:\\my-dir\\VantorDownload.exe\" -resume /RegServer", Switch::kRegServer},
        {"x -resume", Switch::kNone},
        {"-", Switch::kNone},
        {"", Switch::kNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindSwitch(c.line), c.expected) << c.line;
    EXPECT_EQ(FindSwitch(nullptr), Switch::kNone);
    EXPECT_STREQ(kVersionText,
                 "VantorDownload utility:\n - API version\t 1.222.34.21.0\n - GUI version\t "
                 "1.74.53.58.0");
}

TEST(WizardStart, LanguagesAndTheirTables)
{
    struct Case {
        unsigned short id;
        Language language;
        const char *code;
    } cases[] = {{0x0412, kKorean, "ko"},  {0x0812, kKorean, "ko"},    {0x0415, kPolish, "pl"},
                 {0x0419, kRussian, "ru"}, {0x0422, kUkrainian, "uk"}, {0x0407, kEnglish, ""},
                 {0x0409, kEnglish, ""},   {0x0000, kEnglish, ""}};
    for (const Case &c : cases) {
        EXPECT_EQ(LanguageOf(c.id), c.language) << std::hex << c.id;
        EXPECT_STREQ(LanguageCodeOf(LanguageOf(c.id)), c.code);
    }
    // Placeholders are the same in every language; Korean keeps text 140
    // in English.
    const std::regex format("%[-0-9.]*l?[sdufi%]");
    for (int language = 1; language < kLanguageCount; ++language) {
        for (int n = 0; n < kUiTextCount; ++n) {
            auto count = [&](const char *text) {
                std::string s = text;
                return std::distance(std::sregex_iterator(s.begin(), s.end(), format),
                                     std::sregex_iterator());
            };
            EXPECT_EQ(count(kUiTexts[language][n]), count(kUiTexts[kEnglish][n]))
                << language << " " << n;
        }
        for (int n = 0; n < kEngineTextCount; ++n)
            EXPECT_NE(kEngineTexts[language][n][0], '\0') << language << " " << n;
    }
    EXPECT_STREQ(kUiTexts[kKorean][kTextNoNtfs], kUiTexts[kEnglish][kTextNoNtfs]);
    EXPECT_STRNE(kUiTexts[kRussian][kTextNoNtfs], kUiTexts[kEnglish][kTextNoNtfs]);
    EXPECT_STREQ(kUiTexts[kEnglish][3],
                 "VantorDownload will download Merovia installation files to the C:\\Merovia "
                 "directory from all Merovia registered mirrors using Internet Explorer proxy "
                 "settings.");
    EXPECT_STREQ(kUiTexts[kEnglish][48], "");
    EXPECT_STREQ(kEngineTexts[kEnglish][21],
                 "Error! Disk is full. Press \"Back\" to change download directory and try again. "
                 "Press \"Cancel\" to postpone the download and try again later.");
    // Russian "Обычная" in code page 1251.
    EXPECT_STREQ(kUiTexts[kRussian][kTextTypical], "\xce\xe1\xfb\xf7\xed\xe0\xff");
}

TEST(WizardStart, LoadLangStringTakesTheBufferSize)
{
    SelectUiLanguage();
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LoadLangString(kTextCustom, buffer, 4), 1);
    EXPECT_STREQ(buffer, std::string(UiString(kTextCustom)).substr(0, 3).c_str());
    EXPECT_EQ(buffer[4], 'x');
    EXPECT_EQ(LoadLangString(kTextCustom, nullptr, 8), 0);
    EXPECT_EQ(LoadLangString(141, buffer, sizeof buffer), 0);
    EXPECT_EQ(LoadLangString(-1, buffer, sizeof buffer), 0);
}

TEST(WizardStart, CommonControlsVersion)
{
    const std::string dir = guitest::BuildPath(WIZARD_TEST_DLLS);
    EXPECT_EQ(GetCommonControlsVersion((dir + "\\cc579.dll").c_str()), 0x5004Fu);
    EXPECT_EQ(GetCommonControlsVersion((dir + "\\cc580.dll").c_str()), 0x50050u);
    EXPECT_EQ(GetCommonControlsVersion("no-such-library.dll"), 0u);
    EXPECT_EQ(GetCommonControlsVersion("kernel32.dll"), 0u); // no DllGetVersion
    EXPECT_GE(GetCommonControlsVersion("comctl32.dll"), 0x50050u);
    EXPECT_TRUE(CheckCommonControls((dir + "\\cc580.dll").c_str()));
    EXPECT_TRUE(CheckCommonControls());

    // 5.79 is refused with UI text 94 in a warning box.
    bool accepted = true;
    std::thread check([&] { accepted = CheckCommonControls((dir + "\\cc579.dll").c_str()); });
    guitest::MessageBoxWindow box = guitest::WaitForMessageBox(GetCurrentProcessId());
    EXPECT_EQ(box.caption, "VantorDownload");
    EXPECT_EQ(box.text, UiString(kTextNeedCommonControls));
    box.Press(IDOK);
    check.join();
    EXPECT_FALSE(accepted);
}

TEST(WizardStart, CenteredPositions)
{
    struct Case {
        SIZE window, parent;
        POINT at;
    } cases[] = {
        {{200, 100}, {1024, 768}, {412, 334}},
        {{1025, 100}, {1024, 768}, {0, 334}}, // wider than the parent: at its left
        {{200, 800}, {1024, 768}, {412, 0}},
        {{1024, 768}, {1024, 768}, {0, 0}},
        {{201, 101}, {1024, 768}, {411, 333}},
    };
    for (const Case &c : cases) {
        POINT at = CenteredPosition(c.window, c.parent);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
    }
}

TEST(WizardStart, SettingsTextRules)
{
    EXPECT_EQ(SplitSites("a;;b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitSites(";http://x/;"), (std::vector<std::string>{"http://x/"}));
    EXPECT_TRUE(SplitSites("").empty());
    EXPECT_EQ(JoinSites({"a", "b"}), "a;b");
    EXPECT_EQ(JoinSites({}), "");

    struct Proxy {
        const char *text, *host;
        int port;
    } proxies[] = {{"proxy.example:8080", "proxy.example", 8080},
                   {"proxy", "proxy", 0},
                   {"::host:81", "host", 81},
                   {"host:", "host", 0},
                   {"host:x1", "host", 0},
                   {":", "", 0}};
    for (const Proxy &p : proxies) {
        std::string host;
        int port = -1;
        SplitProxyServer(p.text, &host, &port);
        EXPECT_EQ(host, p.host) << p.text;
        EXPECT_EQ(port, p.port) << p.text;
    }

    struct Dir {
        const char *target, *dir;
    } dirs[] = {{"C:\\x.exe", "C:\\"},
                {"x.exe", ""},
                {"C:\\Program Files\\Vantor\\VantorDownload.exe", "C:\\Program Files\\Vantor"},
                {"\\\\server\\share\\a.exe", "\\\\server\\share"},
                {"E:\\dl\\", "E:\\dl"}};
    for (const Dir &d : dirs)
        EXPECT_EQ(WorkingDirectoryOf(d.target), d.dir) << d.target;
    EXPECT_EQ(DecimalOf("3128"), 3128);
    EXPECT_EQ(DecimalOf("abc"), 0);
}
