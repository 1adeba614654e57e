// The wizard sheet in the test's own process: its header record and title
// font, and the settings it loads from the registry and saves back.
#include "banner/html_ctrl.h"
#include "gui_driver.h"
#include "wizard_sheet.h"

#include <gtest/gtest.h>

#include <ocidl.h>
#include <shlwapi.h>

#include <memory>

using namespace vantor;

namespace
{

// Deletes the key with its subkeys, which matters because a case below leaves a "Bounds" subkey
// behind. The result is ignored, since on a first run there may be nothing to delete.
void removeKey(const char *path)
{
    SHDeleteKeyA(HKEY_CURRENT_USER, path);
}

void setText(const char *key, const char *name, const std::string &value)
{
    guitest::SetRegistryText(HKEY_CURRENT_USER, key, name, value);
}

// RegCreateKeyExA opens the key or creates it, so this works on a key that removeKey has just
// deleted.
void setDword(const char *path, const char *name, DWORD value)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
}

const char kInternet[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

} // namespace

// Starts each of its tests from the state of a first run: no stored settings and no browser proxy
// in use. A sheet saves its settings when destroyed, so without this one test's values would be
// loaded by the next.
class SheetSettings : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp before the deletion below and keeps the test body from
        // running, so outside a case prefix the user's own registry stays untouched.
        ASSERT_TRUE(guitest::InCase()) << "writes the registry of a case prefix of its own";
        removeKey("Software\\VantorDownload");
        // An enabled browser proxy becomes the default for proxyHost and proxyPort, which would
        // upset the defaults expected below. A "ProxyServer" left by an earlier case does no harm
        // while this is 0.
        setDword(kInternet, "ProxyEnable", 0);
    }
};

TEST_F(SheetSettings, HeaderRecordAndTitleFont)
{
    WizardSheet sheet;
    const PROPSHEETHEADERA &header = sheet.Header();
    // The 32-bit structure up to its header bitmap: 13 fields of 4 bytes, 13 * 4 = 52.
    EXPECT_EQ(header.dwSize, 52u);
    // The flags are compared as a whole, so an extra one fails as well. PSH_USEHICON makes the
    // sheet take hIcon as a handle, which is why it must not be null.
    EXPECT_EQ(header.dwFlags,
              static_cast<DWORD>(PSH_USEHICON | 0x2000 | PSH_WATERMARK | PSH_HEADER));
    EXPECT_EQ(header.hwndParent, nullptr);
    EXPECT_NE(header.hIcon, nullptr);
    EXPECT_EQ(header.nPages, 9u);
    EXPECT_EQ(header.nStartPage, 0u);
    EXPECT_EQ(header.pfnCallback, nullptr);
    EXPECT_STREQ(sheet.Title(), "VantorDownload");
    EXPECT_STREQ(sheet.DistributionName(), "Merovia");
    LOGFONTA font{};
    ASSERT_TRUE(GetObjectA(sheet.GetTitleFont(), sizeof font, &font));
    HDC screen = GetDC(nullptr);
    // 12 points in pixels, negative because that asks for character height rather than cell
    // height. At 96 dots per inch this is -(12 * 96) / 72 = -16.
    EXPECT_EQ(font.lfHeight, -(12 * GetDeviceCaps(screen, LOGPIXELSY)) / 72);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
}

TEST_F(SheetSettings, FirstRunDefaults)
{
    {
        // The sheet lives in a block of its own because the registry checks after it need its
        // destructor to have run.
        WizardSheet sheet;
        const WizardSettings &s = sheet.Settings();
        char system[MAX_PATH] = {};
        GetSystemDirectoryA(system, MAX_PATH);
        // The default folder is on the drive that holds the system directory:
        // "C:\Windows\system32" gives "C:\Merovia".
        EXPECT_EQ(s.downloadDir, std::string(1, system[0]) + ":\\Merovia");
        EXPECT_EQ(s.proxyType, 1);
        EXPECT_EQ(s.proxyHost, "");
        EXPECT_EQ(s.proxyPort, 3128);
        EXPECT_FALSE(s.custom);
        EXPECT_FALSE(s.allImages); // true only for a key without "CDCount"
        EXPECT_FALSE(s.selectPackages);
        EXPECT_TRUE(s.userSites.empty() && s.unselectedSites.empty());
    }
    // The destructor saved all ten values.
    HKEY key = nullptr;
    // Fatal on failure, because the calls below need an open key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    EXPECT_EQ(values, 10u);
    struct Value {
        const char *name, *text;
    } expected[] = {{"SelectPackages", "0"}, {"Custom", "0"},      {"CDCount", "0"},
                    {"ProxyType", "1"},      {"ProxyAddress", ""}, {"Snapshot", ""},
                    {"ProxyPort", "3128"},   {"SitesUser", ""},    {"SitesUnselected", ""}};
    // Numbers and flags are compared as text too, since that is how they are saved. "Path" is not
    // in this table, as its default depends on the machine.
    for (const Value &v : expected) {
        std::string text;
        EXPECT_TRUE(ReadRegistryText(key, v.name, &text, kPathCapacity)) << v.name;
        EXPECT_EQ(text, v.text) << v.name;
    }
    // With no data buffer the call reports only type and size. The number 1 is stored as the text
    // "1" with its zero, hence 2 bytes.
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "ProxyType", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, 2u);
    RegCloseKey(key);
}

TEST_F(SheetSettings, StoredValuesAndTheirBadForms)
{
    setText(kSettingsKey, "Path", "E:\\dl");
    setText(kSettingsKey, "Custom", "1");
    setText(kSettingsKey, "ProxyType", "0");
    setText(kSettingsKey, "SelectPackages", "2"); // only 1 means packages
    setText(kSettingsKey, "ProxyPort", "port");   // does not parse: 0
    setText(kSettingsKey, "SitesUser", "http://a/;;http://b/;");
    setText(kSettingsKey, "SitesUnselected", "ftp://c/");
    setText(kSettingsKey, "Snapshot", std::string(300, 's')); // longer than its field
    setDword(kSettingsKey, "ProxyAddress", 1);                // another type
    {
        WizardSheet sheet;
        const WizardSettings &s = sheet.Settings();
        EXPECT_EQ(s.downloadDir, "E:\\dl");
        EXPECT_TRUE(s.custom);
        EXPECT_EQ(s.proxyType, 0);
        EXPECT_FALSE(s.selectPackages);
        EXPECT_TRUE(s.allImages); // the key exists without "CDCount"
        EXPECT_EQ(s.proxyPort, 0);
        EXPECT_EQ(s.userSites, (std::vector<std::string>{"http://a/", "http://b/"}));
        EXPECT_EQ(s.unselectedSites, (std::vector<std::string>{"ftp://c/"}));
        // The over-long text is refused rather than cut to fit, so the field keeps its empty
        // default.
        EXPECT_EQ(s.snapshot, "");
        // The DWORD 1 is stored as the bytes 01 00 00 00, and the text ends at the first zero,
        // leaving one character.
        EXPECT_EQ(s.proxyHost, "\x01"); // a DWORD read as text
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    std::string text;
    // The destructor has written the list back in clean form: one semicolon between sites and none
    // at the end. "CDCount", absent before, now records the true allImages as "1".
    EXPECT_TRUE(ReadRegistryText(key, "SitesUser", &text, kPathCapacity));
    EXPECT_EQ(text, "http://a/;http://b/");
    EXPECT_TRUE(ReadRegistryText(key, "CDCount", &text, kPathCapacity));
    EXPECT_EQ(text, "1");
    RegCloseKey(key);
}

// Registry values come into fields of kPathCapacity characters with their
// zero and a first byte read through a 64-byte buffer: a text that fits is
// read, one character more or far more is refused whole (never cut), a
// value without its zero is read to its size, and a byte value of any
// length gives its first byte.
TEST_F(SheetSettings, RegistryValuesAtAndPastTheirBounds)
{
    const char kKey[] = "Software\\VantorDownload\\Bounds";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // Stores exactly the bytes given and adds no zero, so the caller decides whether a text is
    // terminated. A failed ASSERT_EQ returns from this lambda only, not from the test.
    auto put = [&](const char *name, DWORD type, const std::string &bytes) {
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE *>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    };
    struct {
        size_t size;
        bool zero; // stored with its terminating zero
        bool read;
    } texts[] = {{kPathCapacity - 1, true, true},   {kPathCapacity, true, false},
                 {kPathCapacity * 80, true, false}, {kPathCapacity - 1, false, true},
                 {kPathCapacity, false, false},     {0, true, true}};
    // The capacity counts the zero: kPathCapacity - 1 characters just fit, with or without a
    // stored zero, while kPathCapacity characters are refused even when stored without one, as no
    // room is left to terminate them.
    for (const auto &t : texts) {
        const std::string value(t.size, 'v');
        put("Text", REG_SZ, t.zero ? value + '\0' : value);
        // A marker that tells a refusal, which must leave the output alone, from reading an empty
        // text, which must succeed and replace it.
        std::string text = "before";
        EXPECT_EQ(ReadRegistryText(key, "Text", &text, kPathCapacity), t.read) << t.size;
        EXPECT_EQ(text, t.read ? value : "before") << t.size;
    }
    // The sizes 63, 64 and 65 lie around the end of the 64-byte buffer, and 100000 is far beyond
    // it. The filler differs from 7, so a byte from the wrong place would show.
    for (size_t size : {size_t(1), size_t(4), size_t(63), size_t(64), size_t(65), size_t(100000)}) {
        put("Byte", REG_BINARY, '\x07' + std::string(size - 1, '\x55'));
        unsigned char byte = 0;
        EXPECT_TRUE(ReadRegistryByte(key, "Byte", &byte)) << size;
        EXPECT_EQ(byte, 7) << size;
    }
    // A value with no bytes still counts as read and gives 0. Starting from 9 shows that the
    // output is really written.
    put("Byte", REG_BINARY, "");
    unsigned char byte = 9;
    EXPECT_TRUE(ReadRegistryByte(key, "Byte", &byte));
    EXPECT_EQ(byte, 0);
    RegCloseKey(key);

    // The same bound through the sheet's own settings.
    for (size_t size : {kPathCapacity - 1, kPathCapacity}) {
        // Overwrites what the previous round's sheet saved when it was destroyed at the end of the
        // loop body.
        setText(kSettingsKey, "Snapshot", std::string(size, 's'));
        WizardSheet sheet;
        EXPECT_EQ(sheet.Settings().snapshot, size < kPathCapacity ? std::string(size, 's') : "")
            << size;
    }
}

TEST_F(SheetSettings, BrowserProxy)
{
    // A null stored_host means no stored proxy. An enabled browser proxy then fills the sheet's
    // own fields, while a stored one wins over it, with the browser fields still filled. A
    // disabled or empty browser proxy leaves the default port 3128, but "bare", a host without a
    // port, gives port 0.
    struct Case {
        DWORD enabled;
        const char *server;
        const char *stored_host, *stored_port;
        const char *host;
        int port;
        const char *browser_host;
        int browser_port;
    } cases[] = {
        {1, "proxy.example:8080", nullptr, nullptr, "proxy.example", 8080, "proxy.example", 8080},
        {1, "proxy.example:8080", "stored.example", "1080", "stored.example", 1080, "proxy.example",
         8080},
        {0, "proxy.example:8080", nullptr, nullptr, "", 3128, "", 0},
        {1, "", nullptr, nullptr, "", 3128, "", 0},
        {1, "bare", nullptr, nullptr, "bare", 0, "bare", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        // Needed in each round: the last sheet saved its proxy on destruction, and
        // "stored.example" from the second case would otherwise count as stored in the third.
        removeKey("Software\\VantorDownload");
        setDword(kInternet, "ProxyEnable", c.enabled);
        setText(kInternet, "ProxyServer", c.server);
        if (c.stored_host) {
            setText(kSettingsKey, "ProxyAddress", c.stored_host);
            setText(kSettingsKey, "ProxyPort", c.stored_port);
        }
        WizardSheet sheet;
        const WizardSettings &s = sheet.Settings();
        EXPECT_EQ(s.proxyHost, c.host);
        EXPECT_EQ(s.proxyPort, c.port);
        EXPECT_EQ(s.browserProxyHost, c.browser_host);
        EXPECT_EQ(s.browserProxyPort, c.browser_port);
    }
}

TEST(BannerControl, BannerWindowsInTheHeaderStrip)
{
    ASSERT_TRUE(guitest::InCase());
    CoInitialize(nullptr);
    DWORD cookie = 0;
    // The class has to be registered before CoCreateInstance can find it. The cookie names this
    // registration and is handed back to RevokeBannerClass at the end.
    ASSERT_EQ(vantor::RegisterBannerClass(&cookie), S_OK);
    IVantorHtmlCtrl *control = nullptr;
    ASSERT_EQ(CoCreateInstance(vantor::CLSID_VantorHtmlCtrl, nullptr, CLSCTX_LOCAL_SERVER,
                               vantor::IID_IVantorHtmlCtrl, reinterpret_cast<void **>(&control)),
              S_OK);
    // A strip 500 pixels wide: the banner at (4, 0).
    HWND strip = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_WHITERECT, 0, 0, 500,
                                 70, nullptr, nullptr, nullptr, nullptr);
    RECT client;
    GetClientRect(strip, &client);
    ASSERT_EQ(client.right, 500);
    HWND bitmap = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, 500, 70,
                                  strip, nullptr, nullptr, nullptr);
    long first = 0, second = 0;
    // The interface passes window handles as long. Handles have only 32 significant bits, so going
    // through INT_PTR both ways gives the same window back.
    ASSERT_EQ(control->BannerWindow(static_cast<long>(reinterpret_cast<INT_PTR>(strip)),
                                    static_cast<long>(reinterpret_cast<INT_PTR>(bitmap)), &first),
              S_OK);
    HWND banner = reinterpret_cast<HWND>(static_cast<INT_PTR>(first));
    ASSERT_TRUE(IsWindow(banner));
    RECT r;
    GetWindowRect(banner, &r);
    // From screen to strip coordinates. The count of 2 treats the RECT as its two corner points,
    // so both are moved.
    MapWindowPoints(nullptr, strip, reinterpret_cast<POINT *>(&r), 2);
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 498);
    EXPECT_EQ(r.bottom - r.top, 70);
    EXPECT_EQ(GetDlgCtrlID(banner), 100);
    char name[64] = {};
    GetClassNameA(banner, name, sizeof name);
    EXPECT_STREQ(name, "Vantor_HtmlCtrl");
    // A second call makes a second window.
    ASSERT_EQ(control->BannerWindow(static_cast<long>(reinterpret_cast<INT_PTR>(strip)),
                                    static_cast<long>(reinterpret_cast<INT_PTR>(bitmap)), &second),
              S_OK);
    EXPECT_NE(second, first);
    EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(static_cast<INT_PTR>(second))));
    EXPECT_TRUE(IsWindow(banner));
    // The control is windowless until a container places it.
    long window = -1;
    // Starting from -1 shows that the 0 was written by the call and is not just left over.
    EXPECT_EQ(control->get_Window(&window), S_OK);
    EXPECT_EQ(window, 0);
    // The standard control interfaces.
    for (const IID *iid :
         {&IID_IOleObject, &IID_IOleInPlaceObject, &IID_IOleInPlaceActiveObject, &IID_IViewObject2,
          &IID_IPersistStreamInit, &IID_IProvideClassInfo2, &IID_IConnectionPointContainer}) {
        IUnknown *part = nullptr;
        EXPECT_EQ(control->QueryInterface(*iid, reinterpret_cast<void **>(&part)), S_OK);
        if (part)
            part->Release();
    }
    IProvideClassInfo2 *info = nullptr;
    control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void **>(&info));
    // The default source interface is what a container asks for to learn which events it can
    // connect to.
    GUID source{};
    EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_TRUE(IsEqualGUID(source, vantor::DIID__IVantorHtmlCtrlEvents));
    info->Release();
    IOleObject *object = nullptr;
    control->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object));
    DWORD status = 0;
    EXPECT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    EXPECT_EQ(status, 131473u);
    object->Release();
    // The interfaces are released before the class is revoked and COM is closed, since no COM
    // pointer may be used after CoUninitialize. Destroying the strip takes its child windows with
    // it, the bitmap among them.
    control->Release();
    DestroyWindow(strip);
    vantor::RevokeBannerClass(cookie);
    CoUninitialize();
}
