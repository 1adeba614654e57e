// Pages 228 and 251 of VantorDownload.exe under Wine against a loopback
// nginx configuration server: the contacted list, the user's own sites,
// the country filter, the context menu worked by keyboard and label edits
// through the list's edit control, failed and stalled contacts, the
// snapshot choice and the whole Custom road, without a proxy and through
// squid.
#include "gui_driver.h"
#include "loopback_peers.h"
#include "sheet_driver.h"
#include "texts.h"
#include "wizard_sheet.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <algorithm>

using namespace guitest;
using namespace wizardtest;

namespace
{

enum {
    kBackButton = 0x3023,
    kCustom = 225,
    kDirectory = 203,
    kNoProxy = 213,
    kUseProxy = 215,
    kHost = 216,
    kPort = 217,
    kList = 229,
    kContacting = 233,
    kError = 243,
    kCountry = 304,
    kSnapshots = 293,
};

// The context menu's commands, by their place in it.
enum MenuItem { kSelectAll = 1, kUnselectAll, kInvert, kAdd, kEdit, kDelete };

std::string stored(const char *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, vantor::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    char value[2048] = {};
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

std::string fixtureConfig()
{
    return ReadFile(BuildPath(WIZARD_FIXTURES) + "\\vdConfig");
}

const std::vector<std::string> kServerUrls = {"http://127.51.0.3/pub",
                                              "ftp://ftp.example.org/mirrors/merovia",
                                              "http://127.51.0.4/pub/merovia"};

} // namespace

class Locations : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(InCase()) << "runs in a case prefix of its own (wine-case)";
        exe_ = "E:\\Vantor\\VantorDownload.exe";
        ASSERT_TRUE(MakeDirs("E:\\Vantor") && CopyTo(BuildPath(VANTOR_EXE), exe_));
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\VantorDownload");
        store("Path", "E:\\dl");
        store("ProxyType", "0");
    }
    void ServeConfiguration(const std::string &address, const std::string &config,
                            const std::vector<std::string> &more = {})
    {
        ASSERT_TRUE(peers_.Serve("/install/vantor/vdConfig", config));
        std::vector<std::string> peers = {"nginx:" + address};
        peers.insert(peers.end(), more.begin(), more.end());
        ASSERT_EQ(peers_.Start(peers), "");
        configUrl_ = address + "/install/vantor";
    }
    // Starts the wizard (the earlier download in E:\dl is not resumed) and
    // goes along the Custom road to page 108.
    Window StartToProxyPage()
    {
        MakeDirs("E:\\dl");
        EXPECT_TRUE(program_.StartRaw(exe_, "", "E:\\Vantor", {{"VANTOR_CONFIG_URL", configUrl_}}));
        MessageBoxWindow earlier = WaitForMessageBox(program_.Pid());
        EXPECT_TRUE(earlier);
        earlier.Press(IDNO);
        Window sheet = WaitForSheet();
        if (!sheet)
            return sheet;
        Page(sheet).Item(kCustom).Click();
        Next(sheet);
        EXPECT_TRUE(On(sheet, 105));
        Next(sheet);
        EXPECT_TRUE(On(sheet, 108));
        return sheet;
    }
    // On to page 228 and its list, contacted.
    Window StartToLocations()
    {
        Window sheet = StartToProxyPage();
        if (!sheet)
            return sheet;
        Next(sheet);
        EXPECT_TRUE(On(sheet, 228));
        EXPECT_TRUE(eventually([&] { return Page(sheet).Item(kList).Visible(); }));
        return sheet;
    }
    Window WaitForSheet() { return wizardtest::WaitForSheet(program_.Pid()); }
    DWORD CancelWizard(const Window &sheet) { return wizardtest::CancelWizard(sheet, program_); }
    // The context menu at the middle of the list, an item chosen by keys.
    void Menu(const Window &page, MenuItem item)
    {
        const RECT list = page.Item(kList).Rect();
        const int x = (list.left + list.right) / 2, y = (list.top + list.bottom) / 2;
        PostMessageA(page.Handle(), WM_CONTEXTMENU,
                     reinterpret_cast<WPARAM>(page.Item(kList).Handle()), MAKELPARAM(x, y));
        // The menu's own loop takes the keys of the page's thread.
        ASSERT_TRUE(eventually([&] { return FindWindowA("#32768", nullptr) != nullptr; }));
        for (int i = 0; i < item; ++i)
            page.PostKey(VK_DOWN);
        page.PostKey(VK_RETURN);
        ASSERT_TRUE(eventually([&] { return FindWindowA("#32768", nullptr) == nullptr; }));
    }
    // Types into the label edit that runs and ends it with the key.
    void EditLabel(const Window &page, const std::string &text, UINT key, bool ends = true)
    {
        Window edit;
        ASSERT_TRUE(
            eventually([&] { return bool(edit = page.Item(kList).ListViewEditControl()); }));
        SetWindowTextA(edit.Handle(), text.c_str());
        edit.PostKey(key);
        if (ends) {
            ASSERT_TRUE(eventually([&] { return !edit; })) << "editing to '" << text << "'";
        }
    }
    std::vector<std::string> Urls(const Window &sheet)
    {
        return Page(sheet).Item(kList).ListViewItems(0);
    }
    std::vector<bool> Checks(const Window &sheet)
    {
        return Page(sheet).Item(kList).ListViewChecks();
    }

    std::string exe_;
    std::string configUrl_ = "127.51.9.9/install/vantor";
    wizardtest::LoopbackPeers peers_{
        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    Program program_;
};

TEST_F(Locations, ListUserSitesAndCountries)
{
    ServeConfiguration("127.51.20.2", fixtureConfig());
    store("SitesUnselected", "FTP://ftp.example.org/mirrors/merovia;http://gone.example/pub");
    store("SitesUser", "HTTP://127.51.0.3/PUB;http://user.example/pub");
    Window sheet = StartToLocations();
    ASSERT_TRUE(sheet);
    Window page = Page(sheet);
    EXPECT_EQ(Urls(sheet), (std::vector<std::string>{kServerUrls[0], kServerUrls[1], kServerUrls[2],
                                                     "http://user.example/pub"}));
    EXPECT_EQ(page.Item(kList).ListViewItems(1),
              (std::vector<std::string>{"Germany, Berlin", "Poland, Warsaw", "Germany, Bonn",
                                        "User's location"}));
    EXPECT_EQ(Checks(sheet), (std::vector<bool>{true, false, true, true}));
    EXPECT_TRUE(NextEnabled(sheet, true));
    EXPECT_FALSE(page.Item(kContacting).Visible());

    Window country = page.Item(kCountry);
    EXPECT_EQ(country.ComboItems(),
              (std::vector<std::string>{"do not use selection by country", "Germany", "Poland"}));
    EXPECT_EQ(country.ComboSelection(), 0);
    country.SelectCombo(2);
    EXPECT_TRUE(eventually([&] {
        return Checks(sheet) == std::vector<bool>{false, true, false, false};
    }));
    country.SelectCombo(1);
    EXPECT_TRUE(eventually([&] {
        return Checks(sheet) == std::vector<bool>{true, false, true, false};
    }));
    country.SelectCombo(0);
    EXPECT_TRUE(eventually([&] {
        return Checks(sheet) == std::vector<bool>{true, false, true, true};
    }));

    // The menu: Unselect All disables Next, one check enables it again.
    Menu(page, kUnselectAll);
    EXPECT_TRUE(eventually([&] { return Checks(sheet) == std::vector<bool>(4, false); }));
    EXPECT_TRUE(NextEnabled(sheet, false));
    page.Item(kList).ListViewCheck(1, true);
    EXPECT_TRUE(NextEnabled(sheet, true));
    Menu(page, kInvert);
    EXPECT_TRUE(eventually([&] {
        return Checks(sheet) == std::vector<bool>{true, false, true, true};
    }));
    Menu(page, kSelectAll);
    EXPECT_TRUE(eventually([&] { return Checks(sheet) == std::vector<bool>(4, true); }));
    page.Item(kList).ListViewCheck(2, false);

    // Next and Cancel: the unchecked one is kept for the next run.
    Next(sheet);
    ASSERT_TRUE(On(sheet, 251));
    EXPECT_EQ(CancelWizard(sheet), 0u);
    EXPECT_EQ(stored("SitesUnselected"), kServerUrls[2]);
    EXPECT_EQ(stored("SitesUser"), "HTTP://127.51.0.3/PUB;http://user.example/pub");
}

TEST_F(Locations, AddEditAndDelete)
{
    ServeConfiguration("127.51.21.2", fixtureConfig());
    Window sheet = StartToLocations();
    ASSERT_TRUE(sheet);
    Window page = Page(sheet);
    // Added without its '/', checked, the user's.
    Menu(page, kAdd);
    EditLabel(page, "http://127.0.1.9/pub/", VK_RETURN);
    EXPECT_TRUE(eventually([&] { return Urls(sheet).size() == 4; }));
    EXPECT_EQ(Urls(sheet)[3], "http://127.0.1.9/pub");
    EXPECT_EQ(page.Item(kList).ListViewItems(1)[3], "User's location");
    EXPECT_TRUE(Checks(sheet)[3]);
    // The same in capitals: the warning, the edit again, Escape drops the row.
    Menu(page, kAdd);
    EditLabel(page, "HTTP://127.0.1.9/PUB", VK_RETURN, false); // the box comes first
    MessageBoxWindow duplicate = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(duplicate.text, "Location HTTP://127.0.1.9/PUB already exist in the locations list.");
    duplicate.Press(IDOK);
    EditLabel(page, "HTTP://127.0.1.9/PUB", VK_ESCAPE);
    EXPECT_TRUE(eventually([&] { return Urls(sheet).size() == 4; }));
    // An edit ended empty changes nothing.
    page.Item(kList).ListViewSelect(3);
    Menu(page, kEdit);
    EditLabel(page, "", VK_RETURN);
    EXPECT_EQ(Urls(sheet)[3], "http://127.0.1.9/pub");
    // Edit: the user's site renamed in the list and in the lists kept.
    Menu(page, kEdit);
    EditLabel(page, "http://127.0.1.10/pub", VK_RETURN);
    EXPECT_TRUE(eventually([&] { return Urls(sheet)[3] == "http://127.0.1.10/pub"; }));
    // Delete a server location: gone until the country filter is reset.
    page.Item(kList).ListViewSelect(0);
    Menu(page, kDelete);
    EXPECT_TRUE(eventually([&] { return Urls(sheet).size() == 3; }));
    EXPECT_EQ(Urls(sheet)[0], kServerUrls[1]);
    page.Item(kList).ListViewCheck(0, false);
    page.Item(kCountry).SelectCombo(1);
    page.Item(kCountry).SelectCombo(0);
    EXPECT_TRUE(eventually([&] { return Urls(sheet)[0] == kServerUrls[0]; }));
    EXPECT_TRUE(Checks(sheet)[0]);
    EXPECT_EQ(Urls(sheet).back(), "http://127.0.1.10/pub");
    EXPECT_EQ(CancelWizard(sheet), 0u);
    EXPECT_EQ(stored("SitesUser"), "http://127.0.1.10/pub");
}

TEST_F(Locations, FailedContactThenRetried)
{
    // Nothing answers yet: the engine's reason, Back alone.
    configUrl_ = "127.51.22.2/install/vantor";
    Window sheet = StartToProxyPage();
    ASSERT_TRUE(sheet);
    Next(sheet);
    ASSERT_TRUE(On(sheet, 228));
    Window page = Page(sheet);
    // The contacting texts go; the error label (shown empty meanwhile) stays.
    ASSERT_TRUE(eventually([&] { return !page.Item(kContacting).Visible(); }));
    EXPECT_TRUE(page.Item(kError).Visible());
    EXPECT_NE(page.Item(kError).Text(), "");
    EXPECT_FALSE(page.Item(kList).Visible());
    EXPECT_FALSE(page.Item(kContacting).Visible());
    EXPECT_TRUE(NextEnabled(sheet, false));
    EXPECT_TRUE(sheet.Item(kBackButton).Enabled());
    // The server up, Back and Next: contacted again.
    ServeConfiguration("127.51.22.2", fixtureConfig());
    Back(sheet);
    ASSERT_TRUE(On(sheet, 108));
    Next(sheet);
    ASSERT_TRUE(On(sheet, 228));
    EXPECT_TRUE(eventually([&] { return page.Item(kList).Visible(); }));
    EXPECT_FALSE(page.Item(kError).Visible());
    EXPECT_EQ(Urls(sheet), kServerUrls);
    auto requests = [&] {
        const std::string log = peers_.File("nginx_access.log");
        size_t count = 0;
        for (size_t at = log.find("GET /install/vantor/vdConfig"); at != std::string::npos;
             at = log.find("GET /install/vantor/vdConfig", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(requests(), 1u);
    // A successful contact is not repeated.
    Back(sheet);
    ASSERT_TRUE(On(sheet, 108));
    Next(sheet);
    ASSERT_TRUE(On(sheet, 228));
    EXPECT_TRUE(NextEnabled(sheet, true));
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(CancelWizard(sheet), 0u);
}

TEST_F(Locations, BackAndCancelWhileAServerStalls)
{
    // The configuration server sends its header and then nothing.
    ASSERT_TRUE(peers_.Serve("/install/vantor/vdConfig", fixtureConfig()));
    ASSERT_EQ(peers_.Start({"fault:127.51.23.2:stall"}), "");
    configUrl_ = "127.51.23.2/install/vantor";
    Window sheet = StartToProxyPage();
    ASSERT_TRUE(sheet);
    Next(sheet);
    ASSERT_TRUE(On(sheet, 228));
    ASSERT_TRUE(eventually([&] {
        return peers_.File("fault_127.51.23.2.requests").find("GET ") != std::string::npos;
    }));
    Back(sheet);
    EXPECT_TRUE(On(sheet, 108));
    // The next contact in the same run works once the server does.
    peers_.Stop();
    ServeConfiguration("127.51.23.2", fixtureConfig());
    Next(sheet);
    ASSERT_TRUE(On(sheet, 228));
    EXPECT_TRUE(eventually([&] { return Page(sheet).Item(kList).Visible(); }))
        << ReadFile("E:\\dl\\.vantor.log");
    EXPECT_EQ(Urls(sheet), kServerUrls);
    EXPECT_EQ(CancelWizard(sheet), 0u);

    // Cancel while stalled: the wizard ends.
    peers_.Stop();
    ASSERT_TRUE(peers_.Serve("/install/vantor/vdConfig", fixtureConfig()));
    ASSERT_EQ(peers_.Start({"fault:127.51.23.2:stall"}), "");
    sheet = StartToProxyPage();
    ASSERT_TRUE(sheet);
    Next(sheet);
    ASSERT_TRUE(On(sheet, 228));
    EXPECT_EQ(CancelWizard(sheet), 0u);
}

TEST_F(Locations, SnapshotPage)
{
    // A second configuration with a snapshot path that no setting holds.
    std::string config = fixtureConfig();
    config.replace(config.find("Count=2\nSnapshot0"), 7, "Count=3");
    config.replace(config.find("[/i386/rc2]"), 0,
                   "Snapshot2=/" + std::string(299, 'x') + "\nDescription2=Too long\n");
    ASSERT_TRUE(peers_.Serve("/long/vantor/vdConfig", config));
    ServeConfiguration("127.51.24.2", fixtureConfig());
    store("Snapshot", "/I386/RC2");
    Window sheet = StartToLocations();
    ASSERT_TRUE(sheet);
    Next(sheet);
    ASSERT_TRUE(On(sheet, 251));
    Window list = Page(sheet).Item(kSnapshots);
    EXPECT_EQ(list.ListViewItems(0), (std::vector<std::string>{"/i386/rc2", "/i386/7.2"}));
    EXPECT_EQ(list.ListViewItems(1),
              (std::vector<std::string>{"Release candidate 2", "Merovia 7.2"}));
    EXPECT_EQ(SendMessageA(list.Handle(), LVM_GETNEXTITEM, -1, LVNI_SELECTED), 0);
    EXPECT_TRUE(NextEnabled(sheet, true));
    // A click below the items: Back alone.
    const RECT client = list.ClientRect();
    const POINT empty{(client.right - client.left) / 2, client.bottom - client.top - 5};
    PostMessageA(list.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(empty.x, empty.y));
    PostMessageA(list.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(empty.x, empty.y));
    EXPECT_TRUE(NextEnabled(sheet, false));
    EXPECT_TRUE(sheet.Item(kBackButton).Enabled());
    // Back stores the marked one.
    list.ListViewSelect(1);
    Back(sheet);
    ASSERT_TRUE(On(sheet, 228));
    Next(sheet);
    ASSERT_TRUE(On(sheet, 251));
    EXPECT_EQ(SendMessageA(list.Handle(), LVM_GETNEXTITEM, -1, LVNI_SELECTED), 1);
    EXPECT_EQ(list.ListViewItems(0).size(), 2u); // the first visit's list
    EXPECT_EQ(CancelWizard(sheet), 0u);
    EXPECT_EQ(stored("Snapshot"), "/i386/7.2");

    // None matching: the last preselected, and Next stores it.
    store("Snapshot", "/i386/none");
    sheet = StartToLocations();
    ASSERT_TRUE(sheet);
    Next(sheet);
    ASSERT_TRUE(On(sheet, 251));
    list = Page(sheet).Item(kSnapshots);
    EXPECT_EQ(SendMessageA(list.Handle(), LVM_GETNEXTITEM, -1, LVNI_SELECTED), 1);
    Next(sheet);
    ASSERT_TRUE(On(sheet, 106));
    EXPECT_EQ(CancelWizard(sheet), 0u);
    EXPECT_EQ(stored("Snapshot"), "/i386/7.2");

    // The over-long path: nothing offered that names another snapshot, and
    // no Next.  (The engine keeps a configuration it has fetched.)
    DeleteFileA("E:\\dl\\vdConfig");
    DeleteFileA("E:\\dl\\vdConfig.ok");
    configUrl_ = "127.51.24.2/long/vantor";
    sheet = StartToLocations();
    ASSERT_TRUE(sheet);
    Next(sheet);
    ASSERT_TRUE(On(sheet, 251));
    list = Page(sheet).Item(kSnapshots);
    for (const std::string &path : list.ListViewItems(0))
        EXPECT_LT(path.size(), 260u);
    EXPECT_EQ(list.ListViewItems(0).size(), 0u); // the engine refuses the section
    EXPECT_TRUE(NextEnabled(sheet, false));
    EXPECT_EQ(CancelWizard(sheet), 0u);
    EXPECT_EQ(stored("Snapshot"), "/i386/7.2");
}

TEST_F(Locations, CustomRoadThroughSquid)
{
    ASSERT_TRUE(peers_.Serve("/install/vantor/vdConfig", fixtureConfig()));
    ASSERT_TRUE(WriteFile(peers_.Folder() + "\\proxy_user", "Aladdin\nopen sesame\n"));
    ASSERT_EQ(peers_.Start({"nginx:127.51.25.2", "squid:127.51.25.5:3152"}), "");
    configUrl_ = "127.51.25.2/install/vantor";
    store("SitesUser", "http://user.example/pub");
    Window sheet = StartToProxyPage();
    ASSERT_TRUE(sheet);
    Window page = Page(sheet);
    page.Item(kUseProxy).Click();
    SetWindowTextA(page.Item(kHost).Handle(), "127.51.25.5");
    SetWindowTextA(page.Item(kPort).Handle(), "3152");
    ASSERT_TRUE(NextEnabled(sheet, true));
    Next(sheet);
    ASSERT_TRUE(On(sheet, 228));
    // No login stored: the proxy's question comes as dialog 253.
    Window login = WaitForDialog(program_.Pid(), {306, 308});
    ASSERT_TRUE(login);
    SetWindowTextA(login.Item(306).Handle(), "Aladdin");
    SetWindowTextA(login.Item(308).Handle(), "open sesame");
    login.Item(IDOK).PostClick();
    ASSERT_TRUE(eventually([&] { return Page(sheet).Item(kList).Visible(); }));
    EXPECT_NE(peers_.File("squid_access.log").find("Aladdin"), std::string::npos);
    Page(sheet).Item(kList).ListViewCheck(1, true);
    Page(sheet).Item(kList).ListViewCheck(2, false);
    for (int id : {251, 106}) {
        Next(sheet);
        ASSERT_TRUE(On(sheet, id));
    }
    EXPECT_EQ(CancelWizard(sheet), 0u);
    EXPECT_EQ(stored("SitesUser"), "http://user.example/pub");
    EXPECT_EQ(stored("SitesUnselected"), kServerUrls[2]);
    EXPECT_EQ(stored("Snapshot"), "/i386/7.2");
    EXPECT_EQ(stored("ProxyAddress"), "127.51.25.5");

    // The next run lists the same choices (no proxy this time).
    store("ProxyType", "0");
    sheet = StartToLocations();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(Urls(sheet), (std::vector<std::string>{kServerUrls[0], kServerUrls[1], kServerUrls[2],
                                                     "http://user.example/pub"}));
    EXPECT_EQ(Checks(sheet), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(CancelWizard(sheet), 0u);
}

TEST_F(Locations, OddDescriptionsAndAHundredLocations)
{
    std::string config = "[Locations]\nCount=100\n";
    for (int i = 0; i < 100; ++i) {
        const int host = i == 3 ? 0 : i; // the fourth names the first's URL again
        std::string description = "Land " + std::to_string(i % 7) + ", City " + std::to_string(i);
        if (i == 0)
            description = "Plain";
        else if (i == 1)
            description = ",leading comma";
        else if (i == 2)
            description = "";
        else if (i == 4)
            description = "Far, " + std::string(300, 'd');
        config += "URL" + std::to_string(i) + "=http://127.51.26." + std::to_string(10 + host) +
                  "/pub\nDescription" + std::to_string(i) + "=" + description + "\n";
    }
    config += "[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\nDescription0=RC 2\n";
    ServeConfiguration("127.51.26.2", config);
    store("SitesUnselected", "http://127.51.26.10/pub;http://not.listed/pub");
    Window sheet = StartToLocations();
    ASSERT_TRUE(sheet);
    Window page = Page(sheet);
    const std::vector<std::string> urls = Urls(sheet);
    ASSERT_GE(urls.size(), 90u);
    EXPECT_EQ(urls[0], "http://127.51.26.10/pub");
    // Both items of the URL listed twice are unchecked by the stored choice.
    const std::vector<bool> checks = Checks(sheet);
    for (size_t i = 0; i < urls.size(); ++i)
        EXPECT_EQ(checks[i], urls[i] != "http://127.51.26.10/pub") << urls[i];
    const std::vector<std::string> countries = page.Item(kCountry).ComboItems();
    ASSERT_GE(countries.size(), 3u);
    EXPECT_EQ(countries[0], "do not use selection by country");
    EXPECT_EQ(countries[1], "Plain");
    EXPECT_EQ(countries[2], ""); // the text before a leading ','
    EXPECT_EQ(std::count(countries.begin(), countries.end(), "Land 5"), 1);
    // A country: exactly its items; the one without a description keeps
    // its state.
    const auto land5 = std::find(countries.begin(), countries.end(), "Land 5") - countries.begin();
    page.Item(kCountry).SelectCombo(static_cast<int>(land5));
    const std::vector<std::string> descriptions = page.Item(kList).ListViewItems(1);
    EXPECT_TRUE(eventually([&] {
        const std::vector<bool> now = Checks(sheet);
        for (size_t i = 0; i < now.size(); ++i) {
            const bool want =
                descriptions[i].empty() ? checks[i] : descriptions[i].rfind("Land 5,", 0) == 0;
            if (now[i] != want)
                return false;
        }
        return true;
    }));
    EXPECT_TRUE(NextEnabled(sheet, true));
    EXPECT_EQ(CancelWizard(sheet), 0u);
}
