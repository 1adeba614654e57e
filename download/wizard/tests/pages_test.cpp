// Pages 227, 105, 108 and 106 of VantorDownload.exe under Wine, worked as a
// user does: the earlier-download question, the Typical road with Wine's
// NTFS drives, the directory checks, the proxy fields and the content
// choice with the state files it deletes.
#include "gui_driver.h"
#include "loopback_peers.h"
#include "sheet_driver.h"
#include "texts.h"
#include "wizard_sheet.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

using namespace guitest;
using namespace wizardtest;

namespace
{

enum {
    kCustom = 225,
    kTypical = 224,
    kDirectory = 203,
    kNoProxy = 213,
    kUseProxy = 215,
    kHost = 216,
    kPort = 217,
    kLogin = 298,
    kBothImages = 270,
    kImages = 286,
    kPackages = 287,
    kImagesCount = 271,
};

std::string stored(const char *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, vantor::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    char value[1024] = {};
    DWORD size = sizeof value;
    LONG result =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? value : "<missing>";
}

void store(const char *name, const std::string &value)
{
    SetRegistryText(HKEY_CURRENT_USER, vantor::kSettingsKey, name, value);
}

} // namespace

class Pages : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(InCase()) << "runs in a case prefix of its own (wine-case)";
        exe_ = "E:\\Vantor\\VantorDownload.exe";
        ASSERT_TRUE(MakeDirs("E:\\Vantor") && CopyTo(BuildPath(VANTOR_EXE), exe_));
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\VantorDownload");
    }

    Window Start(const std::string &arguments = "")
    {
        EXPECT_TRUE(
            program_.StartRaw(exe_, arguments, "E:\\Vantor", {{"VANTOR_CONFIG_URL", configUrl_}}));
        return WaitForSheet();
    }
    // A configuration server with this configuration at the address.
    void ServeConfiguration(const std::string &address, const std::string &config)
    {
        ASSERT_TRUE(peers_.Serve("/install/vantor/vdConfig", config));
        ASSERT_EQ(peers_.Start({"nginx:" + address}), "");
        configUrl_ = address + "/install/vantor";
    }
    Window WaitForSheet() { return wizardtest::WaitForSheet(program_.Pid()); }
    // Cancel without a shortcut left behind.
    DWORD CancelWizard(const Window &sheet) { return wizardtest::CancelWizard(sheet, program_); }
    // From page 227 along the Custom road to page 108.
    bool ToProxyPage(const Window &sheet)
    {
        Page(sheet).Item(kCustom).Click();
        Next(sheet);
        if (!On(sheet, 105))
            return false;
        SetWindowTextA(Page(sheet).Item(kDirectory).Handle(), "E:\\dl");
        Next(sheet);
        return On(sheet, 108);
    }

    std::string exe_;
    // Where the program asks for its configuration: nothing listens there
    // unless a case serves one.
    std::string configUrl_ = "127.51.9.9/install/vantor";
    wizardtest::LoopbackPeers peers_{
        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    Program program_;
};

TEST_F(Pages, EarlierDownloadOnTheFirstPage)
{
    // Neither the directory nor a shortcut: no question, Typical checked.
    store("Path", "E:\\dl");
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(NoMessageBox(program_.Pid()));
    EXPECT_EQ(SheetPageId(sheet.Handle()), 227);
    EXPECT_TRUE(Page(sheet).Item(kTypical).Checked());
    EXPECT_EQ(CancelWizard(sheet), 0u);

    // The directory there and "-resume": straight on to the progress page.
    ASSERT_TRUE(MakeDirs("E:\\dl"));
    sheet = Start("-resume");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(On(sheet, 107));
    EXPECT_TRUE(NoMessageBox(program_.Pid()));
    // No configuration server: the download ends on the results page.
    EXPECT_TRUE(FailsToResults(sheet, program_.Pid()));
    EXPECT_EQ(CancelWizard(sheet), 0u);

    // Without it the question; Cancel ends the program and saves nothing.
    SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\VantorDownload");
    store("Path", "E:\\dl");
    store("Custom", "1");
    ASSERT_TRUE(program_.StartRaw(exe_, "", "E:\\Vantor"));
    MessageBoxWindow box = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(box.caption, "VantorDownload");
    EXPECT_NE(box.text.find("attempted to download Merovia to E:\\dl."), std::string::npos);
    box.Press(IDCANCEL);
    DWORD code = 0;
    ASSERT_TRUE(program_.Wait(&code));
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(stored("Custom"), "1");
    EXPECT_EQ(stored("ProxyType"), "<missing>");
}

TEST_F(Pages, TypicalRoadOnWinesNtfsDrive)
{
    // Wine calls every hard disk NTFS: the warning, whose Cancel stays.
    store("Path", "E:\\typical\\dl");
    store("Custom", "0");
    store("ProxyAddress", "stored.example");
    store("SitesUser", "http://a.example/pub");
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    Next(sheet);
    MessageBoxWindow warning = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(warning.caption, "Warning!");
    EXPECT_EQ(warning.text, vantor::kUiTexts[0][vantor::kTextNoNtfs]);
    warning.Press(IDCANCEL);
    EXPECT_EQ(SheetPageId(sheet.Handle()), 227);
    EXPECT_FALSE(Exists("E:\\typical"));
    // OK: the Typical settings, the directory made without a question.
    Next(sheet);
    WaitForMessageBox(program_.Pid()).Press(IDOK);
    EXPECT_TRUE(On(sheet, 107));
    EXPECT_TRUE(NoMessageBox(program_.Pid()));
    EXPECT_TRUE(Exists("E:\\typical\\dl"));
    EXPECT_TRUE(FailsToResults(sheet, program_.Pid()));
    EXPECT_EQ(CancelWizard(sheet), 0u);
    EXPECT_EQ(stored("Custom"), "0");
    EXPECT_EQ(stored("ProxyType"), "1");
    EXPECT_EQ(stored("ProxyAddress"), ""); // the browser's, which has none
    EXPECT_EQ(stored("SitesUser"), "");
    EXPECT_EQ(stored("CDCount"), "0");
}

TEST_F(Pages, DirectoryAndProxyPages)
{
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    Page(sheet).Item(kCustom).Click();
    Next(sheet);
    ASSERT_TRUE(On(sheet, 105));
    // The CD-ROM drive: refused, the page stays.
    SetWindowTextA(Page(sheet).Item(kDirectory).Handle(), "D:\\dl");
    Next(sheet);
    MessageBoxWindow box = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(box.text, vantor::kUiTexts[0][54]);
    box.Press(IDOK);
    EXPECT_EQ(SheetPageId(sheet.Handle()), 105);
    // A new directory after Yes, kept without its trailing '\'.
    SetWindowTextA(Page(sheet).Item(kDirectory).Handle(), "E:\\new\\dl\\");
    Next(sheet);
    box = WaitForMessageBox(program_.Pid());
    EXPECT_NE(box.text.find("does not exist"), std::string::npos);
    box.Press(IDYES);
    ASSERT_TRUE(On(sheet, 108));
    EXPECT_TRUE(Exists("E:\\new\\dl"));

    // The stored proxy type 1 without a host: the fields open, Next waits
    // for an address and a port of 1 to 65535.
    Window page = Page(sheet);
    EXPECT_TRUE(page.Item(kUseProxy).Checked());
    EXPECT_TRUE(page.Item(kHost).Enabled() && page.Item(kPort).Enabled() &&
                page.Item(kLogin).Enabled());
    EXPECT_EQ(page.Item(kPort).Text(), "3128");
    EXPECT_TRUE(NextEnabled(sheet, false));
    SetWindowTextA(page.Item(kHost).Handle(), "127.0.0.1");
    EXPECT_TRUE(NextEnabled(sheet, true));
    for (const char *port : {"", "70000", "0", "65536"}) {
        SetWindowTextA(page.Item(kPort).Handle(), port);
        EXPECT_TRUE(NextEnabled(sheet, false)) << port;
        SetWindowTextA(page.Item(kPort).Handle(), "8080");
        EXPECT_TRUE(NextEnabled(sheet, true)) << port;
    }
    // No proxy: stored as type 0, the host and port kept.
    page.Item(kNoProxy).Click();
    EXPECT_FALSE(page.Item(kHost).Enabled());
    EXPECT_TRUE(NextEnabled(sheet, true));
    Next(sheet);
    ASSERT_TRUE(On(sheet, 228));
    Back(sheet);
    ASSERT_TRUE(On(sheet, 108));
    EXPECT_TRUE(page.Item(kNoProxy).Checked());
    EXPECT_EQ(page.Item(kHost).Text(), "127.0.0.1");
    EXPECT_EQ(CancelWizard(sheet), 0u);
    EXPECT_EQ(stored("ProxyType"), "0");
    EXPECT_EQ(stored("ProxyAddress"), "127.0.0.1");
    EXPECT_EQ(stored("ProxyPort"), "8080");
    EXPECT_EQ(stored("Path"), "E:\\new\\dl");
}

TEST_F(Pages, ContentPageAndTheStateFiles)
{
    ServeConfiguration("127.51.10.2", ReadFile(BuildPath(WIZARD_FIXTURES) + "\\vdConfig"));
    store("Snapshot", "/i386/7.2");
    store("SelectPackages", "0");
    store("CDCount", "1");
    ASSERT_TRUE(MakeDirs("E:\\dl"));
    Window sheet = Start();
    MessageBoxWindow earlier = WaitForMessageBox(program_.Pid());
    earlier.Press(IDNO); // start afresh
    sheet = WaitForSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(ToProxyPage(sheet));
    Page(sheet).Item(kNoProxy).Click();
    Next(sheet);
    ASSERT_TRUE(On(sheet, 228));
    ASSERT_TRUE(NextEnabled(sheet, true)); // the sites contacted
    for (int id : {251, 106}) {
        Next(sheet);
        ASSERT_TRUE(On(sheet, id));
    }
    Window page = Page(sheet);
    EXPECT_EQ(page.Item(kImagesCount).Text(),
              "VantorDownload detected that Merovia distribution contains 2 CD-ROMs.");
    EXPECT_TRUE(page.Item(kImages).Checked());
    EXPECT_TRUE(page.Item(kBothImages).Checked() && page.Item(kBothImages).Enabled());
    page.Item(kPackages).Click();
    EXPECT_FALSE(page.Item(kBothImages).Enabled());

    // Packages after images: the state files go, once.
    const char *state[] = {"E:\\dl\\.info", "E:\\dl\\.ok", "E:\\dl\\md5sums",
                           "E:\\dl\\.md5sums.map"};
    for (const char *file : state)
        ASSERT_TRUE(WriteFile(file, "x"));
    Next(sheet);
    ASSERT_TRUE(On(sheet, 249));
    for (const char *file : state)
        EXPECT_FALSE(Exists(file)) << file;
    Back(sheet);
    ASSERT_TRUE(On(sheet, 106));
    for (const char *file : state)
        ASSERT_TRUE(WriteFile(file, "x"));
    Next(sheet);
    ASSERT_TRUE(On(sheet, 249));
    for (const char *file : state)
        EXPECT_TRUE(Exists(file)) << file;

    // Back to images with a 7.2 snapshot on Wine's NTFS: the warning; Cancel
    // stays, OK goes on to the download.
    Back(sheet);
    ASSERT_TRUE(On(sheet, 106));
    page.Item(kImages).Click();
    EXPECT_TRUE(page.Item(kBothImages).Enabled());
    page.Item(kBothImages).Click();
    Next(sheet);
    MessageBoxWindow warning = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(warning.caption, "Warning!");
    warning.Press(IDCANCEL);
    EXPECT_EQ(SheetPageId(sheet.Handle()), 106);
    Next(sheet);
    WaitForMessageBox(program_.Pid()).Press(IDOK);
    EXPECT_TRUE(On(sheet, 107));
    for (const char *file : state)
        EXPECT_FALSE(Exists(file)) << file;
    // The mirrors of the configuration are not there.
    EXPECT_TRUE(FailsToResults(sheet, program_.Pid()));
    EXPECT_EQ(CancelWizard(sheet), 0u);
    EXPECT_EQ(stored("SelectPackages"), "0");
    EXPECT_EQ(stored("CDCount"), "0");
}
