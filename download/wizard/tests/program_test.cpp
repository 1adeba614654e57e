// VantorDownload.exe under Wine: its switches, one instance at a time, the
// language of page 227, the exit confirmation and its shortcut, the saved
// settings, the header strip and the banner control, also from another
// process.
#include "banner/html_ctrl.h"
#include "gui_driver.h"
#include "loopback_peers.h"
#include "sheet_driver.h"
#include "start.h"
#include "texts.h"
#include "wizard_sheet.h"

#include "engine/md5.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <winsock.h>

#include <cstdio>

using namespace guitest;
using namespace wizardtest;

namespace
{

// Control ids on the sheet's pages. 251 is a page id as well: here it names a control of page 227,
// in SettingsSavedAfterFinish the page that follows 228.
enum { kTypical = 224, kCustom = 225, kGroup = 250, kTypicalHelp = 242, kCustomHelp = 251 };

// TRUE makes the shell create the folder if it is missing. The buffer starts zeroed, so a failed
// call gives an empty string.
std::string desktop()
{
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, TRUE);
    return path;
}

std::string resumeShortcut()
{
    return desktop() + "\\Resume Merovia Downloading.lnk";
}

// A null name reads the key's default value. An absent key, an absent value and data longer than
// the 1024-byte buffer all come back as "<missing>", so a test that must tell a bare key from no
// key uses keyExists.
std::string registryText(HKEY root, const std::string &path, const char *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<missing>";
    char value[1024] = {};
    DWORD size = sizeof value;
    LONG result =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? value : "<missing>";
}

// Succeeds for a key that holds no values at all, which registryText would report as "<missing>".
bool keyExists(HKEY root, const std::string &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

const char kClassKey[] = "CLSID\\{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}";

} // namespace

// Fixture that runs a copy of the program from E:\Vantor. One Program object serves several runs
// in a test, one after another, so a run is brought to its end with Ended() before the next
// StartRaw. Tests that are done with the wizard call Kill(), because leaving through Cancel would
// raise the exit confirmation.
class Vantor : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(InCase()) << "runs in a case prefix of its own (wine-case)";
        // The tests call COM in their own process too, for instance CoCreateInstance in
        // BannerControlFromAnotherProcess.
        CoInitialize(nullptr);
        exe_ = "E:\\Vantor\\VantorDownload.exe";
        ASSERT_TRUE(MakeDirs("E:\\Vantor") && CopyTo(BuildPath(VANTOR_EXE), exe_));
    }
    void TearDown() override { CoUninitialize(); }

    // Starts the program and waits for its sheet.
    Window StartWizard(const std::string &arguments = "")
    {
        // The log path goes into the program's environment, and
        // BannerFromTheAdvertisingServerAndItsLink reads that file to see which browser was
        // opened. The check is EXPECT because a fatal ASSERT cannot be used in a function that
        // returns a value; callers assert on the returned sheet instead.
        EXPECT_TRUE(program_.StartRaw(exe_, arguments, "E:\\Vantor",
                                      {{"MEROVIA_TOOL_LOG", CaseDir() + "\\tools.log"}}));
        return WaitForSheet();
    }
    Window WaitForSheet() { return wizardtest::WaitForSheet(program_.Pid()); }
    DWORD Ended()
    {
        // Starts at a value no test expects, so a wait that fails cannot pass for exit code 0 or
        // 1.
        DWORD code = 0xFFFF;
        EXPECT_TRUE(program_.Wait(&code));
        return code;
    }

    std::string exe_;
    Program program_;
};

TEST_F(Vantor, VersionSwitch)
{
    ASSERT_TRUE(program_.StartRaw(exe_, "/version", "E:\\Vantor"));
    MessageBoxWindow box = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(box.caption, "VantorDownload");
    EXPECT_EQ(box.text, vantor::kVersionText);
    box.Press(IDOK);
    // The version box ends with exit code 1, unlike the registration switches and a finished
    // wizard, which give 0.
    EXPECT_EQ(Ended(), 1u);

    // Text behind the word: no switch, the wizard starts.
    Window sheet = StartWizard("-version x");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet.Text(), "VantorDownload");
    program_.Kill();
}

// Registers the control, compares the registry with the expected entries, loads the type library
// through them, then unregisters and checks that the entries are gone. The parts build on each
// other: the type library can be found only while the registration stands.
TEST_F(Vantor, RegistrationSwitches)
{
    ASSERT_TRUE(program_.StartRaw(exe_, "/regserver", "E:\\Vantor"));
    EXPECT_EQ(Ended(), 0u);
    const std::string path = exe_;
    EXPECT_EQ(
        registryText(HKEY_CLASSES_ROOT, "AppID\\{4EE223A2-81AB-4474-AEF4-8626216F48FB}", nullptr),
        "VantorNew");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "AppID\\VantorNew.EXE", "AppID"),
              "{4EE223A2-81AB-4474-AEF4-8626216F48FB}");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "VantorNew.VantorHtmlCtrl.1\\CLSID", nullptr),
              "{65BB837D-1DDA-44EF-A0F9-1B476278DBDB}");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, "VantorNew.VantorHtmlCtrl\\CurVer", nullptr),
              "VantorNew.VantorHtmlCtrl.1");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, kClassKey, nullptr), "VantorHtmlCtrl Class");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, kClassKey, "AppID"),
              "{4EE223A2-81AB-4474-AEF4-8626216F48FB}");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\LocalServer32", nullptr),
              path);
    EXPECT_EQ(
        registryText(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\ToolboxBitmap32", nullptr),
        path + ", 101");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\MiscStatus", nullptr),
              "0");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\MiscStatus\\1", nullptr),
              "131473");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\TypeLib", nullptr),
              "{17B01BCC-01F0-47C2-A4BC-DF4BEBA22657}");
    EXPECT_EQ(registryText(HKEY_CLASSES_ROOT, std::string(kClassKey) + "\\Version", nullptr),
              "1.0");
    // Only the presence of these keys is checked, hence keyExists and not registryText.
    for (const char *empty : {"\\Programmable", "\\Control", "\\Insertable"})
        EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, std::string(kClassKey) + empty)) << empty;
    EXPECT_TRUE(
        keyExists(HKEY_CLASSES_ROOT, "TypeLib\\{17B01BCC-01F0-47C2-A4BC-DF4BEBA22657}\\1.0"));
    // The type library says what the interfaces are.
    ITypeLib *library = nullptr;
    // LoadRegTypeLib finds version 1.0 through the registry, so this also proves that the
    // registered path leads to a library that loads.
    ASSERT_EQ(LoadRegTypeLib(vantor::LIBID_VANTORNEWLib, 1, 0, 0, &library), S_OK);
    ITypeInfo *info = nullptr;
    ASSERT_EQ(library->GetTypeInfoOfGuid(vantor::CLSID_VantorHtmlCtrl, &info), S_OK);
    TYPEATTR *attributes = nullptr;
    info->GetTypeAttr(&attributes);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    // Two interfaces belong to the class. Index 1 below is the second of them, and its flags mark
    // it as the default source, the interface through which the control fires events.
    EXPECT_EQ(attributes->cImplTypes, 2);
    info->ReleaseTypeAttr(attributes);
    INT flags = 0;
    info->GetImplTypeFlags(1, &flags);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    info->Release();
    library->Release();

    // Written with '-' and mixed case here and with '/' and lower case above, so both prefixes are
    // covered and the case of the letters must not matter.
    ASSERT_TRUE(program_.StartRaw(exe_, "-UnregServer", "E:\\Vantor"));
    EXPECT_EQ(Ended(), 0u);
    for (const char *gone :
         {"AppID\\{4EE223A2-81AB-4474-AEF4-8626216F48FB}", "AppID\\VantorNew.EXE",
          "VantorNew.VantorHtmlCtrl.1", "VantorNew.VantorHtmlCtrl", kClassKey,
          "TypeLib\\{17B01BCC-01F0-47C2-A4BC-DF4BEBA22657}\\1.0"})
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, gone)) << gone;
    // Unregistering has to remove the control's own subkey and leave the shared CLSID parent,
    // which holds the classes of other components.
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "CLSID"));
}

TEST_F(Vantor, SecondInstanceEndsSilently)
{
    Window sheet = StartWizard();
    ASSERT_TRUE(sheet);
    Program second;
    ASSERT_TRUE(second.StartRaw(exe_, "", "E:\\Vantor"));
    // Preset to 1 so that the 0 expected below must come from the second process.
    DWORD code = 1;
    ASSERT_TRUE(second.Wait(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(TopWindows(second.Pid()).empty());
    program_.Kill();
}

TEST_F(Vantor, ExitConfirmationAndTheResumeShortcut)
{
    // A shortcut left on the desktop would change the start: the program would ask about the
    // earlier download before showing the sheet, and the exit question would be the other one.
    DeleteFileA(resumeShortcut().c_str());
    // Cancel, then Cancel again: the wizard stays.
    Window sheet = StartWizard();
    ASSERT_TRUE(sheet);
    PressSheetButton(sheet.Handle(), PSBTN_CANCEL);
    MessageBoxWindow leave = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(leave.caption, "VantorDownload");
    EXPECT_EQ(leave.text, vantor::kUiTexts[0][vantor::kTextLeaveShortcut]);
    leave.Press(IDCANCEL);
    EXPECT_TRUE(sheet);
    // No: the wizard ends and leaves no shortcut.
    PressSheetButton(sheet.Handle(), PSBTN_CANCEL);
    WaitForMessageBox(program_.Pid()).Press(IDNO);
    EXPECT_EQ(Ended(), 0u);
    EXPECT_FALSE(Exists(resumeShortcut()));

    // Yes: the shortcut that resumes.
    sheet = StartWizard();
    ASSERT_TRUE(sheet);
    PressSheetButton(sheet.Handle(), PSBTN_CANCEL);
    WaitForMessageBox(program_.Pid()).Press(IDYES);
    EXPECT_EQ(Ended(), 0u);
    wizardtest::Link link;
    ASSERT_TRUE(wizardtest::ReadLink(resumeShortcut(), &link));
    EXPECT_EQ(link.target, exe_);
    EXPECT_EQ(link.arguments, "-resume");
    EXPECT_EQ(link.directory, "E:\\Vantor");
    EXPECT_EQ(link.description, "VantorDownload");

    // With the shortcut there: the earlier download is offered at the start
    // (Yes resumes); Cancel asks only whether to exit, and Yes keeps the
    // shortcut.
    program_.StartRaw(exe_, "", "E:\\Vantor");
    // The question comes before the sheet, so it must be answered before WaitForSheet can succeed.
    // That is why this run uses StartRaw and not StartWizard.
    MessageBoxWindow earlier = WaitForMessageBox(program_.Pid());
    EXPECT_NE(earlier.text.find("VantorDownload found Merovia files"), std::string::npos);
    earlier.Press(IDYES);
    sheet = WaitForSheet();
    ASSERT_TRUE(sheet);
    // No configuration server: the download ends on the results page.
    ASSERT_TRUE(FailsToResults(sheet, program_.Pid()));
    DeleteFileA(resumeShortcut().c_str());
    // The file's presence alone selects the shorter exit question. Since the copied program is no
    // shell link, the ReadLink after the exit succeeds only if the wizard has written the shortcut
    // anew.
    CopyTo(BuildPath(VANTOR_EXE), desktop() + "\\Resume Merovia Downloading.lnk"); // any file
    PressSheetButton(sheet.Handle(), PSBTN_CANCEL);
    MessageBoxWindow sure = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(sure.text, vantor::kUiTexts[0][vantor::kTextSureToExit]);
    sure.Press(IDYES);
    EXPECT_EQ(Ended(), 0u);
    ASSERT_TRUE(wizardtest::ReadLink(resumeShortcut(), &link));
    EXPECT_EQ(link.arguments, "-resume");
}

TEST_F(Vantor, SettingsSavedAfterFinish)
{
    // The directory has to exist beforehand, or page 105 would ask whether to create it and the
    // wait for page 108 would fail.
    ASSERT_TRUE(MakeDirs("E:\\dl"));
    wizardtest::LoopbackPeers peers("SettingsSavedAfterFinish");
    // One mirror with a package index.
    ASSERT_TRUE(peers.Serve("/install/vantor/vdConfig",
                            "[Locations]\nCount=1\nURL0=http://127.51.11.3/pub\n"
                            "Description0=Germany, Berlin\n[Snapshots]\nCount=1\n"
                            "Snapshot0=/i386/rc2\nDescription0=Release candidate 2\n"));
    const std::string index = wizardtest::Gzipped(wizardtest::OnePackageIndex());
    std::string md5;
    // The sum is taken over the compressed bytes, because md5sums lists Packages.gz itself and not
    // its unpacked content.
    Md5OfMemory(index.data(), index.size(), md5);
    ASSERT_TRUE(peers.Serve("/pub/i386/rc2/RPMS/Packages.gz", index));
    ASSERT_TRUE(peers.Serve("/pub/i386/rc2/RPMS/md5sums", md5 + "  Packages.gz\n"));
    ASSERT_EQ(peers.Start({"nginx:127.51.11.2,127.51.11.3"}), "");
    ASSERT_TRUE(program_.StartRaw(exe_, "", "E:\\Vantor",
                                  {{"VANTOR_CONFIG_URL", "127.51.11.2/install/vantor"}}));
    Window sheet = WaitForSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(SheetPageId(sheet.Handle()), 227);
    Page(sheet).Item(kCustom).Click();
    PressSheetButton(sheet.Handle(), PSBTN_NEXT);
    ASSERT_TRUE(eventually([&] { return SheetPageId(sheet.Handle()) == 105; }));
    SetWindowTextA(Page(sheet).Item(203).Handle(), "E:\\dl");
    PressSheetButton(sheet.Handle(), PSBTN_NEXT);
    ASSERT_TRUE(eventually([&] { return SheetPageId(sheet.Handle()) == 108; }));
    Page(sheet).Item(213).Click(); // no proxy
    // The pages in the order Next reaches them from 108. In the loop id is the page about to be
    // entered, so whatever is done before the press acts on the page being left: the click for 249
    // happens on page 106, the wait for 107 on page 249.
    const int order[] = {228, 251, 106, 249, 107, 245};
    for (int id : order) {
        if (id == 251 || id == 107) { // once the sites are contacted, the index loaded
            EXPECT_TRUE(eventually([&] { return sheet.Item(0x3024).Enabled(); }, 60000));
        }
        if (id == 249)
            Page(sheet).Item(287).Click(); // individual packages
        PressSheetButton(sheet.Handle(), PSBTN_NEXT);
        EXPECT_TRUE(eventually([&] { return SheetPageId(sheet.Handle()) == id; })) << id;
    }
    PressSheetButton(sheet.Handle(), PSBTN_FINISH);
    EXPECT_EQ(Ended(), 0u);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, vantor::kSettingsKey, 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    // An exact count: a setting added to or dropped from what the program saves needs this number
    // changed too.
    EXPECT_EQ(values, 10u);
    DWORD size = 0;
    RegQueryValueExA(key, "ProxyType", nullptr, nullptr, nullptr, &size);
    // Without a buffer the query returns just the size. Two bytes are one digit and its
    // terminating NUL, so the value is stored as text with the NUL counted.
    EXPECT_EQ(size, 2u);
    RegCloseKey(key);
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, vantor::kSettingsKey, "Custom"), "1");
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, vantor::kSettingsKey, "SelectPackages"), "1");
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, vantor::kSettingsKey, "Path"), "E:\\dl");
}

TEST_F(Vantor, HeaderStripAndBannerWindow)
{
    Window sheet = StartWizard();
    ASSERT_TRUE(sheet);
    RECT client;
    GetClientRect(sheet.Handle(), &client);
    // The white strip, the bitmap inside it, the banner host beside the bitmap.
    HWND strip = nullptr, banner = nullptr;
    // Looks at direct children only and tells the strip from other Static windows by its height of
    // 70. The banner lies one level deeper, so it needs the second loop over the strip's children.
    for (HWND child = GetWindow(sheet.Handle(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        if (Window(child).ClassName() == "Static" && r.bottom - r.top == 70)
            strip = child;
    }
    ASSERT_TRUE(strip);
    RECT r = Window(strip).Rect();
    EXPECT_EQ(r.right - r.left, client.right);
    for (HWND child = GetWindow(strip, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (Window(child).ClassName() == "Vantor_HtmlCtrl")
            banner = child;
    ASSERT_TRUE(banner);
    EXPECT_EQ(GetDlgCtrlID(banner), 100);
    r = Window(banner).Rect();
    EXPECT_EQ(r.right - r.left, 498);
    EXPECT_EQ(r.bottom - r.top, 70);
    // The window rectangle is in screen coordinates, while the expected position is relative to
    // the strip.
    POINT at{r.left, r.top};
    ScreenToClient(strip, &at);
    // Centred in the client width and moved 3 pixels to the right: a client 598 wide would give
    // (598 - 498) / 2 + 3 = 53.
    EXPECT_EQ(at.x, (client.right - 498) / 2 + 3);
    EXPECT_EQ(at.y, 0);
    // No advertising server answers here: the header bitmap shows.
    EXPECT_TRUE(eventually([&] { return !IsWindowVisible(banner); }));
    program_.Kill();
}

TEST_F(Vantor, BannerControlFromAnotherProcess)
{
    // COM finds a local server through its LocalServer32 key, so the control has to be registered
    // before CoCreateInstance.
    ASSERT_TRUE(program_.StartRaw(exe_, "/RegServer", "E:\\Vantor"));
    EXPECT_EQ(Ended(), 0u);
    Window sheet = StartWizard();
    ASSERT_TRUE(sheet);
    IVantorHtmlCtrl *control = nullptr;
    ASSERT_EQ(CoCreateInstance(vantor::CLSID_VantorHtmlCtrl, nullptr, CLSCTX_LOCAL_SERVER,
                               vantor::IID_IVantorHtmlCtrl, reinterpret_cast<void **>(&control)),
              S_OK);
    // Preset to -1 so that the 0 below must have been written by the control.
    long window = -1;
    EXPECT_EQ(control->get_Window(&window), S_OK);
    EXPECT_EQ(window, 0);
    // Through its dispatch side as well.
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(control->Invoke(vantor::kDispWindow, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                              &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 0);
    // Released while the wizard still runs, since the pointer is a proxy to an object in another
    // process.
    control->Release();
    EXPECT_TRUE(sheet);
    program_.Kill();
}

// Page 227 in each system language: the texts as the tables hold them.
class VantorLanguage : public Vantor
{
  protected:
    // Compares the controls of page 227 with the text table of the system language. The order of
    // expected_code has to match the values of vantor::Language, which index both it and kUiTexts.
    // SelectUiLanguage sets the language in the test process; the wizard makes its own choice in
    // its own process.
    void CheckPage227()
    {
        const vantor::Language language = vantor::LanguageOf(GetSystemDefaultLangID());
        vantor::SelectUiLanguage();
        const char *expected_code[] = {"", "ko", "pl", "ru", "uk"};
        EXPECT_STREQ(vantor::LanguageCode(), expected_code[language]);
        const char *const *texts = vantor::kUiTexts[language];
        Window sheet = StartWizard();
        ASSERT_TRUE(sheet);
        Window page = Page(sheet);
        EXPECT_EQ(page.Item(kTypical).Text(), texts[0]);
        EXPECT_EQ(page.Item(kCustom).Text(), texts[1]);
        EXPECT_EQ(page.Item(kGroup).Text(), texts[2]);
        EXPECT_EQ(page.Item(kCustomHelp).Text(), texts[4]);
        char typical[1024];
        // Entry 64 is a format string that takes the download directory, so the raw table entry
        // would not match the control. The directory expected is the one proposed when no path has
        // been stored.
        std::snprintf(typical, sizeof typical, texts[64], "C:\\Merovia");
        EXPECT_EQ(page.Item(kTypicalHelp).Text(), typical);
        EXPECT_TRUE(page.Item(kTypical).Checked());
        program_.Kill();
    }
};

// The language fixtures are empty: they give each language a suite name of its own, so that its
// test can be run by itself under a system set to that language.
class VantorLanguage_uk_UA : public VantorLanguage
{
};
class VantorLanguage_ru_RU : public VantorLanguage
{
};
class VantorLanguage_ko_KR : public VantorLanguage
{
};
class VantorLanguage_pl_PL : public VantorLanguage
{
};
class VantorLanguage_de_DE : public VantorLanguage
{
};

TEST_F(VantorLanguage_uk_UA, Page227)
{
    // CheckPage227 derives its expectation from this same call and would also pass under a wrong
    // language, so the id is pinned here first. 0x0422 is primary language 0x22 with sublanguage 1
    // shifted left by 10 bits.
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0422);
    // The texts are compared as char strings, whose bytes depend on the ANSI code page.
    EXPECT_EQ(GetACP(), 1251u);
    CheckPage227();
}
TEST_F(VantorLanguage_ru_RU, Page227)
{
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0419);
    CheckPage227();
}
TEST_F(VantorLanguage_ko_KR, Page227)
{
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0412);
    EXPECT_EQ(GetACP(), 949u);
    CheckPage227();
    // For this warning the Korean interface uses the text of table 0. The check relies on
    // CheckPage227 having called SelectUiLanguage in this process.
    EXPECT_STREQ(vantor::UiString(vantor::kTextNoNtfs), vantor::kUiTexts[0][vantor::kTextNoNtfs]);
}
TEST_F(VantorLanguage_pl_PL, Page227)
{
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0415);
    EXPECT_EQ(GetACP(), 1250u);
    CheckPage227();
}
// German has no code among those in expected_code, so this covers a system language without a
// table of its own.
TEST_F(VantorLanguage_de_DE, Page227)
{
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0407);
    CheckPage227();
}

namespace
{

// A 468 x 60 banner as a 24-bit bitmap file, all one colour.
std::string bannerBitmap(COLORREF colour)
{
    // Bitmap rows are padded to a multiple of 4 bytes. Here 468 * 3 = 1404 is one already, so the
    // file is 54 + 1404 * 60 = 84294 bytes long.
    const int width = 468, height = 60, stride = (width * 3 + 3) & ~3;
    // Zero filled, so header fields not set below stay 0, among them the compression field, where
    // 0 means plain pixels.
    std::string file(54 + stride * height, '\0');
    // Writes the value lowest byte first, as the format demands: a height of 60 becomes 3C 00 00
    // 00.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    // Pixels start after the 14-byte file header and the 40-byte info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1;
    file[28] = 24;
    put32(34, static_cast<uint32_t>(stride * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            size_t at = 54 + y * stride + x * 3;
            // Pixels are stored blue, green, red: RGB(200, 30, 40) goes out as 40, 30, 200.
            file[at] = static_cast<char>(GetBValue(colour));
            file[at + 1] = static_cast<char>(GetGValue(colour));
            file[at + 2] = static_cast<char>(GetRValue(colour));
        }
    return file;
}

// EnumChildWindows also visits children of children, so the banner is found inside the strip.
// Returning FALSE ends the search at the first match.
BOOL CALLBACK findBanner(HWND child, LPARAM context)
{
    if (Window(child).ClassName() == "Vantor_HtmlCtrl") {
        *reinterpret_cast<HWND *>(context) = child;
        return FALSE;
    }
    return TRUE;
}

HWND FindBanner(HWND sheet)
{
    HWND banner = nullptr;
    EnumChildWindows(sheet, findBanner, reinterpret_cast<LPARAM>(&banner));
    return banner;
}

// Binding with port 0 lets the system choose a port, and getsockname tells which. The socket is
// closed before returning so that nginx can bind the same number.
int freePort()
{
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    closesocket(s);
    WSACleanup();
    return ntohs(address.sin_port);
}

// nginx on the loopback as the advertising server, started and stopped by
// the test; the banner image goes out slowly, so the load can be watched.
class AdServer
{
  public:
    // Prepares the folders, the image and the configuration before nginx starts. Files are written
    // through Wine paths, but nginx is a Linux program, so its configuration and command line
    // carry the LinuxPath form. At 30k a second the 84294 bytes of the image take between two and
    // three seconds.
    AdServer()
    {
        dir_ = CaseDir() + "\\nginx";
        MakeDirs(dir_ + "\\www");
        MakeDirs(dir_ + "\\temp");
        WriteFile(dir_ + "\\www\\banner.bmp", bannerBitmap(RGB(200, 30, 40)));
        port_ = freePort();
        const std::string d = LinuxPath(dir_);
        const std::string conf =
            // The case folder is the test user's own: so are the workers.
            "daemon on;\nuser " + std::string(std::getenv("USER") ? std::getenv("USER") : "root") +
            ";\nworker_processes 1;\npid " + d + "/nginx.pid;\nerror_log " + d +
            "/error.log;\nevents {}\nhttp {\n  access_log " + d + "/access.log;\n" +
            "  client_body_temp_path " + d + "/temp;\n  proxy_temp_path " + d + "/temp;\n" +
            "  fastcgi_temp_path " + d + "/temp;\n  uwsgi_temp_path " + d + "/temp;\n" +
            "  scgi_temp_path " + d +
            "/temp;\n  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n    root " +
            d + "/www;\n" +
            "    location /ex/s/50/ { limit_rate 30k; default_type image/bmp; try_files "
            "/banner.bmp =404; }\n    location / { return 404; }\n  }\n}\n";
        WriteFile(dir_ + "\\nginx.conf", conf);
        int status = -1;
        std::string output;
        // With "daemon on" the command returns once nginx has gone into the background, so its
        // exit status tells whether the start worked.
        started_ =
            RunLinux({"nginx", "-c", d + "/nginx.conf", "-p", d}, &output, &status) && status == 0;
        if (!started_)
            std::fprintf(stderr, "nginx: %s\n", output.c_str());
    }
    // Passes the same configuration and prefix as the start, since "-s stop" finds the running
    // server through the pid file named there. This also runs when a failed ASSERT leaves the test
    // early.
    ~AdServer()
    {
        if (started_)
            RunLinux({"nginx", "-c", LinuxPath(dir_) + "/nginx.conf", "-p", LinuxPath(dir_), "-s",
                      "stop"},
                     nullptr, nullptr);
    }
    bool Started() const { return started_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // nginx logs a request when it is finished, so the image's line appears only after the whole
    // file has gone out.
    std::string AccessLog() const { return ReadFile(dir_ + "\\access.log"); }

  private:
    std::string dir_;
    int port_ = 0;
    bool started_ = false;
};

} // namespace

TEST_F(Vantor, BannerFromTheAdvertisingServerAndItsLink)
{
    AdServer server;
    ASSERT_TRUE(server.Started());
    // Stored before the start, so that the wizard finds the address when it comes to load its
    // banner.
    SetRegistryText(HKEY_CURRENT_USER, vantor::kSettingsKey, "BannerServer", server.Url());
    // Links open in whatever handles http: here the browser stand-in.
    SetRegistryText(HKEY_LOCAL_MACHINE, "Software\\Classes\\http\\shell\\open\\command", "",
                    "\"" + BuildPath(MEROVIA_OUTSIDE_TOOLS) + "\\browser.exe\" \"%1\"");
    Window sheet = StartWizard();
    ASSERT_TRUE(sheet);
    HWND strip = nullptr, bitmap = nullptr, banner = nullptr;
    ASSERT_TRUE(eventually([&] {
        banner = FindBanner(sheet.Handle());
        return banner != nullptr;
    }));
    strip = GetParent(banner);
    // Takes the strip's child that is not the banner as the header bitmap; a further child in the
    // strip would make this choice ambiguous.
    for (HWND child = GetWindow(strip, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (child != banner)
            bitmap = child;
    ASSERT_TRUE(bitmap);
    // While the image comes the header bitmap shows; then the banner.
    // (the image takes seconds at the server's rate).
    EXPECT_TRUE(
        eventually([&] { return IsWindowVisible(bitmap) && !IsWindowVisible(banner); }, 2000));
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(banner) && !IsWindowVisible(bitmap); }));
    // The banner shows the image inside its margins (12, 5).
    EXPECT_TRUE(eventually([&] { return ClientPixel(banner, 100, 30) == RGB(200, 30, 40); }));
    // The point (4, 2) lies in the margin, left of 12 and above 5, so it has to stay white.
    EXPECT_EQ(ClientPixel(banner, 4, 2), RGB(255, 255, 255));

    // The image came from /ex/s/50/<n>; a click opens /ex/c/50/<n>.
    const std::string log = server.AccessLog();
    const size_t at = log.find("GET /ex/s/50/");
    ASSERT_NE(at, std::string::npos) << log;
    // "GET /ex/s/50/" is 13 characters long, so the number runs from at + 13 to the next space:
    // "GET /ex/s/50/1234 HTTP/1.1" gives "1234".
    const std::string number = log.substr(at + 13, log.find(' ', at + 13) - at - 13);
    // Button messages carry client coordinates; (100, 30) is the point whose pixel was checked
    // above, inside the image.
    PostMessageA(banner, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 30));
    PostMessageA(banner, WM_LBUTTONUP, 0, MAKELPARAM(100, 30));
    std::vector<ToolRun> runs;
    ASSERT_TRUE(
        eventually([&] { return !(runs = ReadToolLog(CaseDir() + "\\tools.log")).empty(); }));
    EXPECT_EQ(runs[0].program, "browser.exe");
    ASSERT_EQ(runs[0].args.size(), 2u);
    // args[1] is what the registered command received for "%1". It must carry the number of the
    // image that was shown, so that the click belongs to that banner.
    EXPECT_EQ(runs[0].args[1], server.Url() + "/ex/c/50/" + number);
    program_.Kill();
}
