// Pages 107 and 245 of VantorDownload.exe under Wine: a download resumed
// from the desktop shortcut runs both stages against nginx mirrors on
// loopback, ends on the results page and hands over to the setup program;
// the retry of an unreachable configuration server, an error without
// retry and the question about missing checksums.  Each case takes the
// loopback addresses 127.51.<30 + case>.x.
#include "banner/html_ctrl.h"
#include "engine_link.h"
#include "gui_driver.h"
#include "loopback_peers.h"
#include "progress_page.h"
#include "sheet_driver.h"
#include "texts.h"
#include "wizard_sheet.h"

#include "engine/md5.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <map>
#include <random>
#include <thread>

using namespace guitest;
using namespace wizardtest;

namespace
{

enum {
    kStage1Icon = 211,
    kStage2Icon = 212,
    kBar = 206,
    kTotal = 207,
    kRate = 209,
    kDownloaded = 208,
    kTimeLeft = 210,
    kStatus = 221,
    kOutcome = 248,
    kResults = 249,
    kRetryButton = 269,
    kRetryText = 268,
    kFinishButton = 0x3025,
    kBackButton = 0x3023,
};

// Two floppy-sized sub-images of random bytes.
const std::string &image()
{
    static const std::string bytes = [] {
        std::mt19937 generator(84);
        std::string b(2 * 1474560, '\0');
        for (char &c : b)
            c = static_cast<char>(generator());
        return b;
    }();
    return bytes;
}

std::string md5Of(const std::string &bytes, size_t offset = 0, size_t size = std::string::npos)
{
    std::string md5;
    Md5OfMemory(bytes.data() + offset, std::min(size, bytes.size() - offset), md5);
    return md5;
}

std::string partSums(const std::string &bytes)
{
    std::string sums;
    for (size_t offset = 0; offset < bytes.size(); offset += 102400)
        sums += std::to_string(offset) + " " +
                std::to_string(std::min<size_t>(102400, bytes.size() - offset)) + " " +
                md5Of(bytes, offset, 102400) + "\n";
    return sums;
}

std::string desktop()
{
    char path[MAX_PATH] = {};
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, TRUE);
    return path;
}

// A top-level window of any process with this title, and its process.
struct TitleSearch {
    std::string title;
    HWND found;
    DWORD pid;
};

BOOL CALLBACK matchTitle(HWND w, LPARAM parameter)
{
    auto *search = reinterpret_cast<TitleSearch *>(parameter);
    if (!IsWindowVisible(w) || Window(w).Text() != search->title)
        return TRUE;
    search->found = w;
    GetWindowThreadProcessId(w, &search->pid);
    return FALSE;
}

HWND findTitle(const std::string &title, DWORD *pid = nullptr)
{
    TitleSearch search{title, nullptr, 0};
    EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
    if (pid)
        *pid = search.pid;
    return search.found;
}

} // namespace

class Progress : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(InCase()) << "runs in a case prefix of its own (wine-case)";
        CoInitialize(nullptr);
        exe_ = "E:\\Vantor\\VantorDownload.exe";
        ASSERT_TRUE(MakeDirs("E:\\Vantor") && CopyTo(BuildPath(VANTOR_EXE), exe_));
        ASSERT_TRUE(MakeDirs(kDir));
        ASSERT_TRUE(CopyTo(BuildPath(WINSETUP_IMAGES_EXE), std::string(kDir) + "\\winsetup.exe"));
        storeSettings(false);
    }
    // A custom download of snapshot /i386/rc2, resumed.
    static void storeSettings(bool packages)
    {
        const std::pair<const char *, const char *> values[] = {
            {"Path", kDir},   {"Custom", "1"},           {"SelectPackages", packages ? "1" : "0"},
            {"CDCount", "0"}, {"Snapshot", "/i386/rc2"}, {"ProxyType", "0"}};
        for (const auto &value : values)
            SetRegistryText(HKEY_CURRENT_USER, vantor::kSettingsKey, value.first, value.second);
    }
    void TearDown() override { CoUninitialize(); }

    // The configuration server and four mirrors of case n, rate-limited.
    void serveMirrors(int n, bool checksums, bool with_image = true, const char *rate = "400k")
    {
        const std::string net = "127.51." + std::to_string(30 + n) + ".";
        std::string config = "[Locations]\nCount=4\n";
        for (int m = 0; m < 4; ++m)
            config += "URL" + std::to_string(m) + "=http://" + net + std::to_string(3 + m) +
                      "/pub\nDescription" + std::to_string(m) + "=Mirror\n";
        config += "[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\nDescription0=RC 2\n"
                  "[/i386/rc2]\nCount=1\nImage0=/merovia.img1\nChecksumFile0=merovia.img1.md5\n"
                  "Image0SubImageCount=2\n"
                  "Image0SubImage0=boot.img\nImage0SubImage0Offset=0\n"
                  "Image0SubImage0Size=1474560\n"
                  "Image0SubImage1=drivers.img\nImage0SubImage1Offset=1474560\n"
                  "Image0SubImage1Size=1474560\n";
        ASSERT_TRUE(peers_.Serve("/install/vantor/vdConfig", config));
        if (with_image) {
            ASSERT_TRUE(peers_.Serve("/pub/i386/rc2/merovia.img1", image()));
        }
        if (checksums) {
            ASSERT_TRUE(peers_.Serve("/pub/i386/rc2/md5sums", md5Of(image()) + "  merovia.img1\n"));
            ASSERT_TRUE(peers_.Serve("/pub/i386/rc2/merovia.img1.md5", partSums(image())));
        }
        std::string nginx = "nginx:" + net + "2";
        for (int m = 0; m < 4; ++m)
            nginx += "," + net + std::to_string(3 + m) + "@" + rate;
        ASSERT_EQ(peers_.Start({nginx}), "");
        configUrl_ = net + "2/install/vantor";
    }

    Window Start(const char *arguments = "-resume")
    {
        EXPECT_TRUE(program_.StartRaw(
            exe_, arguments, "E:\\Vantor",
            {{"VANTOR_CONFIG_URL", configUrl_}, {"MEROVIA_TOOL_LOG", toolLog()}}));
        return WaitForSheet(program_.Pid());
    }

    // The results page's outcome: its label, text and buttons.
    void expectResults(const Window &sheet, const char *outcome, const std::string &text,
                       bool finish)
    {
        ASSERT_TRUE(eventually([&] { return SheetPageId(sheet.Handle()) == 245; }, 60000))
            << Page(sheet).Item(kStatus).Text();
        EXPECT_EQ(Page(sheet).Item(kOutcome).Text(), outcome);
        EXPECT_EQ(Page(sheet).Item(kResults).Text(), text);
        EXPECT_EQ(sheet.Item(kFinishButton).Text(), "&Install Now");
        EXPECT_TRUE(eventually([&] { return sheet.Item(kFinishButton).Enabled() == finish; }));
        EXPECT_EQ(sheet.Item(kBackButton).Enabled(), !finish);
    }

    static std::string toolLog() { return CaseDir() + "\\tools.log"; }
    static constexpr const char *kDir = "E:\\dl";
    std::string exe_, configUrl_ = "127.51.29.1/install/vantor";
    Program program_;
    LoopbackPeers peers_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(Progress, ImagesDownloadHandsOverToTheSetupProgram)
{
    serveMirrors(0, true);
    ASSERT_TRUE(WriteFile(desktop() + "\\Resume Merovia Downloading.lnk", "stale"));
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(On(sheet, 107));
    // Both stages run: the bar, the caption and the details move.
    bool stage_icon = false, caption = false, details = false;
    int bar = 0;
    eventually(
        [&] {
            if (SheetPageId(sheet.Handle()) != 107)
                return true;
            Window page = Page(sheet);
            stage_icon =
                stage_icon || SendMessageA(page.Item(kStage2Icon).Handle(), STM_GETICON, 0, 0) != 0;
            const std::string text = sheet.Text();
            caption = caption || (text.size() > 16 && text[0] == '(' &&
                                  text.find(" %) VantorDownload") != std::string::npos &&
                                  text != "(0 %) VantorDownload");
            details = details || (page.Item(kTotal).Text().find(" kBytes") != std::string::npos &&
                                  page.Item(kRate).Text().find(" kBytes/s") != std::string::npos);
            bar = std::max(
                bar, static_cast<int>(SendMessageA(page.Item(kBar).Handle(), PBM_GETPOS, 0, 0)));
            return false;
        },
        60000);
    EXPECT_TRUE(stage_icon);
    EXPECT_TRUE(caption);
    EXPECT_TRUE(details);
    EXPECT_GT(bar, 0);
    expectResults(sheet, "Download complete", vantor::kEngineTexts[0][48], true);
    EXPECT_TRUE(ReadFile(std::string(kDir) + "\\merovia.img1") == image());
    EXPECT_TRUE(ReadFile(std::string(kDir) + "\\boot.img") == image().substr(0, 1474560));
    EXPECT_TRUE(ReadFile(std::string(kDir) + "\\drivers.img") == image().substr(1474560));
    EXPECT_EQ(ReadFile(std::string(kDir) + "\\.setup_params"),
              "path='E:\\dl' image1='merovia.img1'");

    // Install Now: the setup program starts in the download directory and
    // reads the hand-over file there (its NTFS warning shows it did).
    PressSheetButton(sheet.Handle(), PSBTN_FINISH);
    DWORD code = 0xFFFF;
    EXPECT_TRUE(program_.Wait(&code));
    EXPECT_EQ(code, 0u);
    HWND warning = nullptr;
    EXPECT_TRUE(eventually([&] { return (warning = findTitle("Warning!")) != nullptr; }));
    if (warning)
        MessageBoxWindow{Window(warning), "Warning!", ""}.Press(IDOK);
    EXPECT_FALSE(Exists(desktop() + "\\Resume Merovia Downloading.lnk"));
    EXPECT_TRUE(Exists(desktop() + "\\Resume Merovia Installation.lnk"));
}

TEST_F(Progress, UnreachableConfigurationServerOffersRetry)
{
    // Nothing listens at the configuration server's address.
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(On(sheet, 107));
    Window retry = WaitForDialog(program_.Pid(), {kRetryButton, kRetryText}, 60000);
    ASSERT_TRUE(retry);
    const std::string error = retry.Item(kRetryText).Text();
    EXPECT_NE(error, "");
    // Retry: the page starts over at stage 1, and the same error comes.
    retry.Item(kRetryButton).PostClick();
    EXPECT_TRUE(eventually([&] { return !retry; }));
    retry = WaitForDialog(program_.Pid(), {kRetryButton, kRetryText}, 60000);
    ASSERT_TRUE(retry);
    EXPECT_EQ(SheetPageId(sheet.Handle()), 107);
    retry.Item(IDCANCEL).PostClick();
    // The text of the retry dialog is the error and a line of its own.
    const std::string shown = error.substr(0, error.find("\r\n"));
    ASSERT_TRUE(On(sheet, 245));
    EXPECT_EQ(Page(sheet).Item(kResults).Text(), shown);
    expectResults(sheet, "Download failed", shown, false);
    EXPECT_FALSE(Exists(std::string(kDir) + "\\.setup_params"));
    // Back from a resumed download leads to the first page.
    Back(sheet);
    EXPECT_TRUE(On(sheet, 227));
}

TEST_F(Progress, MissingImageEndsWithoutRetry)
{
    serveMirrors(2, true, false);
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(On(sheet, 245)) << "no retry dialog";
    EXPECT_EQ(Page(sheet).Item(kOutcome).Text(), "Download failed");
    EXPECT_NE(Page(sheet).Item(kResults).Text(), "");
    EXPECT_FALSE(sheet.Item(kFinishButton).Enabled());
    EXPECT_FALSE(Exists(std::string(kDir) + "\\.setup_params"));
    EXPECT_EQ(CancelWizard(sheet, program_), 0u);
}

TEST_F(Progress, MissingChecksumsAskTheUser)
{
    serveMirrors(3, false);
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    // No: back to the first page (the download was resumed).
    MessageBoxWindow question = WaitForMessageBox(program_.Pid(), 60000);
    ASSERT_TRUE(question);
    EXPECT_EQ(question.caption, "Warning !");
    EXPECT_EQ(question.text, vantor::kEngineTexts[0][30]);
    question.Press(IDNO);
    EXPECT_TRUE(On(sheet, 227));
    EXPECT_EQ(CancelWizard(sheet, program_), 0u);

    // Yes: the download finishes unverified.
    sheet = Start();
    ASSERT_TRUE(sheet);
    question = WaitForMessageBox(program_.Pid(), 60000);
    ASSERT_TRUE(question);
    question.Press(IDYES);
    expectResults(sheet, "Download complete", vantor::kEngineTexts[0][48], true);
    EXPECT_TRUE(ReadFile(std::string(kDir) + "\\merovia.img1") == image());
}

TEST_F(Progress, PackagesDownloadResumedFromItsLists)
{
    // What the packages page left before a restart: the index, the chosen
    // packages and the one whose dependencies stay unresolved.
    const std::string dir = kDir;
    DeleteFileA((dir + "\\winsetup.exe").c_str());
    ASSERT_TRUE(CopyTo(BuildPath(PACKAGES_FIXTURES) + "\\Packages", dir + "\\Packages"));
    ASSERT_TRUE(WriteFile(dir + "\\Files.lst", "glibc-2.2.4.i386.rpm\ncoreutils-4.1.i386.rpm\n"
                                               "no-such-package.rpm\nbase-files-7.2.noarch.rpm\n"));
    ASSERT_TRUE(WriteFile(dir + "\\.unresolved", "coreutils-4.1.i386.rpm\n"));

    // The mirrors: the packages and the required files, among them the
    // setup program and the stand-in mkisofs.
    const std::map<std::string, size_t> packages = {{"glibc-2.2.4.i386.rpm", 3048},
                                                    {"coreutils-4.1.i386.rpm", 20000},
                                                    {"base-files-7.2.noarch.rpm", 100}};
    for (const auto &package : packages)
        ASSERT_TRUE(peers_.Serve("/pub/i386/rc2/RPMS/" + package.first,
                                 std::string(package.second, package.first[0])));
    std::vector<std::string> required;
    {
        vantor::WizardSheet lists;
        lists.Settings().snapshot = "/i386/rc2";
        lists.Settings().downloadDir = CaseDir();
        lists.BuildRequiredFilesList();
        required = lists.Settings().downloadFiles;
    } // (which saves its settings)
    storeSettings(true);
    ASSERT_FALSE(required.empty());
    for (const std::string &path : required) {
        const std::string name = path.substr(path.rfind('/') + 1);
        std::string bytes = "required " + name;
        if (name == "winsetup.exe")
            bytes = ReadFile(BuildPath(WINSETUP_IMAGES_EXE));
        else if (name == "mkisofs.exe")
            bytes = ReadFile(BuildPath(MEROVIA_OUTSIDE_TOOLS) + "\\mkisofs.exe");
        else if (name == "boot.img")
            bytes = std::string(1474560, 'b');
        // The server resolves the ".." of "RPMS/../merovia".
        ASSERT_TRUE(peers_.Serve("/pub/i386/rc2" + path.substr(path.find("/merovia")), bytes));
    }
    serveMirrors(4, false, false);

    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(On(sheet, 107));
    // No checksums on these mirrors: the download goes on unverified.
    eventually(
        [&] {
            MessageBoxWindow box = WaitForMessageBox(program_.Pid(), 0);
            if (box && box.text == vantor::kEngineTexts[0][30])
                box.Press(IDYES);
            return SheetPageId(sheet.Handle()) == 245;
        },
        90000);
    expectResults(sheet, "Download complete", vantor::kEngineTexts[0][48], true);
    for (const auto &package : packages)
        EXPECT_EQ(FileSize(dir + "\\" + package.first), package.second) << package.first;
    EXPECT_TRUE(ReadFile(dir + "\\winsetup.exe") == ReadFile(BuildPath(WINSETUP_IMAGES_EXE)));

    // The installation tree: CD 1 without the download-only package.
    const std::string rpms = dir + "\\CD_ROM1\\Merovia\\RPMS\\";
    EXPECT_EQ(ReadFile(dir + "\\CD_ROM1\\.disk\\info"), "Merovia CD1");
    EXPECT_EQ(ReadFile(rpms + "Files.lst"), "glibc-2.2.4.i386.rpm\nbase-files-7.2.noarch.rpm\n");
    EXPECT_NE(ReadFile(rpms + "Packages1").find("Package: glibc\n"), std::string::npos);
    EXPECT_EQ(ReadFile(rpms + "Packages1").find("Package: coreutils\n"), std::string::npos);
    EXPECT_TRUE(Exists(rpms + "Packages2"));
    EXPECT_EQ(FileSize(rpms + "Packages2"), 0u);
    EXPECT_NE(
        ReadFile(rpms + "Packages").find("Set: Custom\nPackages: glibc, coreutils, base-files\n"),
        std::string::npos)
        << ReadFile(rpms + "Packages");
    EXPECT_TRUE(Exists(dir + "\\CD_ROM1\\Merovia\\base"));
    EXPECT_EQ(ReadFile(dir + "\\.setup_params").compare(0, 12, "path='E:\\dl'"), 0);

    // Install Now: the setup program comes up for the CD image job and
    // makes the image of the one tree.
    PressSheetButton(sheet.Handle(), PSBTN_FINISH);
    DWORD code = 0xFFFF;
    EXPECT_TRUE(program_.Wait(&code));
    HWND setup = nullptr;
    DWORD pid = 0;
    ASSERT_TRUE(eventually([&] {
        setup = findTitle("Setup", &pid);
        return setup && Window(setup).Item(1012 /* CD images */);
    }));
    Window dialog(setup);
    EXPECT_TRUE(dialog.Item(1012).Checked());
    dialog.Item(IDOK).PostClick();
    MessageBoxWindow question = WaitForMessageBox(pid); // the packages into the image?
    ASSERT_TRUE(question);
    question.Press(IDNO);
    MessageBoxWindow done = WaitForMessageBox(pid, 30000);
    EXPECT_TRUE(done);
    int mkisofs = 0;
    for (const ToolRun &run : ReadToolLog(toolLog()))
        mkisofs += run.program == "mkisofs.exe" && run.cwd == dir;
    EXPECT_EQ(mkisofs, 1) << done.text;
    if (done)
        done.Press(IDOK);
    dialog.Item(IDCANCEL).PostClick();
}

TEST_F(Progress, CancelAndBackWhileDownloading)
{
    serveMirrors(5, true, true, "20k");
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(On(sheet, 107));
    ASSERT_TRUE(eventually(
        [&] {
            return SendMessageA(Page(sheet).Item(kStage2Icon).Handle(), STM_GETICON, 0, 0) != 0;
        },
        30000));
    // Cancel, then Cancel in the question: the download goes on.
    PressSheetButton(sheet.Handle(), PSBTN_CANCEL);
    MessageBoxWindow leave = WaitForMessageBox(program_.Pid());
    EXPECT_EQ(leave.text, vantor::kUiTexts[0][vantor::kTextLeaveShortcut]);
    leave.Press(IDCANCEL);
    EXPECT_EQ(SheetPageId(sheet.Handle()), 107);
    const std::string before = Page(sheet).Item(kDownloaded).Text();
    EXPECT_TRUE(eventually([&] { return Page(sheet).Item(kDownloaded).Text() != before; }, 30000));
    // Back: a resumed download goes back to the first page.
    Back(sheet);
    EXPECT_TRUE(On(sheet, 227));
    EXPECT_EQ(CancelWizard(sheet, program_), 0u);

    // Cancel and Yes: the wizard ends and leaves the resume shortcut.
    sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(On(sheet, 107));
    PressSheetButton(sheet.Handle(), PSBTN_CANCEL);
    WaitForMessageBox(program_.Pid()).Press(IDYES);
    DWORD code = 0xFFFF;
    EXPECT_TRUE(program_.Wait(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(Exists(desktop() + "\\Resume Merovia Downloading.lnk"));
}

TEST(ProgressTexts, DetailsInTheUiFormats)
{
    struct Case {
        ProgressInfo info;
        const char *total, *downloaded, *rate, *timeLeft, *caption;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0},
         "Unknown",
         "0 kBytes (0 %)",
         "0 kBytes/s",
         "Unknown",
         "(0 %) VantorDownload"},
        {{2880, 1440.4, 50, 12.345, 1, 5, 9},
         "2880 kBytes",
         "1440 kBytes (50 %)",
         "12.35 kBytes/s",
         "01:05:09",
         "(50 %) VantorDownload"},
        {{100, 100, 99, 0, 0, 0, 1},
         "100 kBytes",
         "100 kBytes (99 %)",
         "0 kBytes/s",
         "00:00:01",
         "(99 %) VantorDownload"},
    };
    for (const Case &c : cases) {
        const vantor::ProgressTexts texts = vantor::FormatProgress(c.info, "VantorDownload");
        EXPECT_EQ(texts.total, c.total);
        EXPECT_EQ(texts.downloaded, c.downloaded);
        EXPECT_EQ(texts.rate, c.rate);
        EXPECT_EQ(texts.timeLeft, c.timeLeft);
        EXPECT_EQ(texts.caption, c.caption);
    }
}

// The page in this process, its engine held in stage 1 by a configuration
// server that stalls: the waiter callback from a thread of the test.
TEST_F(Progress, WaitDialogOnlyForAWaitOfMoreThanASecond)
{
    ASSERT_TRUE(peers_.Serve("/install/vantor/vdConfig", "[Locations]\nCount=0\n"));
    ASSERT_EQ(peers_.Start({"fault:127.51.37.2:stall"}), "");
    _putenv("VANTOR_CONFIG_URL=127.51.37.2/install/vantor");
    SetRegistryText(HKEY_CURRENT_USER, vantor::kSettingsKey, "Path", "E:\\waits");
    std::thread ui([] {
        CoInitialize(nullptr);
        DWORD cookie = 0;
        vantor::RegisterBannerClass(&cookie);
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_USEREX_CLASSES};
        InitCommonControlsEx(&controls);
        {
            vantor::WizardSheet sheet;
            vantor::SetTheWizard(&sheet);
            sheet.Run();
            vantor::SetTheWizard(nullptr);
        }
        vantor::RevokeBannerClass(cookie);
        CoUninitialize();
    });
    const DWORD self = GetCurrentProcessId();
    Window sheet = WaitForSheet(self);
    ASSERT_TRUE(sheet);
    SendMessageA(sheet.Handle(), PSM_SETCURSELID, 0, 107);
    ASSERT_TRUE(On(sheet, 107));
    ASSERT_TRUE(eventually([&] {
        return peers_.File("fault_127.51.37.2.requests").find("GET ") != std::string::npos;
    }));

    // A wait that is over at once: no dialog comes in the second after.
    vantor::GuiWaiterCallback("");
    vantor::GuiWaiterCallback("");
    EXPECT_FALSE(WaitForDialog(self, {240 /* wait text */}, 1500));
    // One that lasts: the dialog with the engine's status, until it ends.
    vantor::GuiWaiterCallback("");
    Window wait = WaitForDialog(self, {240}, 5000);
    EXPECT_TRUE(wait);
    std::string status;
    vantor::FormatStatusMessage(&status);
    EXPECT_EQ(wait.Item(240).Text(), status);
    vantor::GuiWaiterCallback("");
    EXPECT_TRUE(eventually([&] { return !wait; }));

    PressSheetButton(sheet.Handle(), PSBTN_CANCEL);
    MessageBoxWindow leave = WaitForMessageBox(self);
    EXPECT_TRUE(leave);
    leave.Press(IDNO);
    ui.join();
    _putenv("VANTOR_CONFIG_URL=");
}

TEST_F(Progress, KilledMidDownloadThenResumed)
{
    serveMirrors(8, true, true, "100k");
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(eventually(
        [&] {
            return FileSize(std::string(kDir) + "\\merovia.img1") > 0 ||
                   Exists(std::string(kDir) + "\\.merovia.img1.map");
        },
        30000));
    program_.Kill();
    // Started as the resume shortcut says: no question, on to the end.
    sheet = Start();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(NoMessageBox(program_.Pid()));
    EXPECT_TRUE(On(sheet, 107));
    expectResults(sheet, "Download complete", vantor::kEngineTexts[0][48], true);
    EXPECT_TRUE(ReadFile(std::string(kDir) + "\\merovia.img1") == image());
    EXPECT_TRUE(ReadFile(std::string(kDir) + "\\drivers.img") == image().substr(1474560));
}

TEST_F(Progress, UnusableDirectoryStillEndsTheRoad)
{
    // The engine refuses a directory on a drive that is not there, without
    // an error of its own: the page still reports and moves on.
    SetRegistryText(HKEY_CURRENT_USER, vantor::kSettingsKey, "Path", "Q:\\dl");
    ASSERT_TRUE(WriteFile(desktop() + "\\Resume Merovia Downloading.lnk", "any"));
    Window sheet = Start();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(eventually([&] { return SheetPageId(sheet.Handle()) == 245; }, 30000));
    EXPECT_EQ(Page(sheet).Item(kOutcome).Text(), "Download failed");
    EXPECT_NE(Page(sheet).Item(kResults).Text(), "");
    EXPECT_FALSE(sheet.Item(kFinishButton).Enabled());
}

TEST_F(Progress, TypicalDownloadOfTheLastSnapshot)
{
    serveMirrors(9, true);
    SetRegistryText(HKEY_CURRENT_USER, vantor::kSettingsKey, "Path", "E:\\typical");
    SetRegistryText(HKEY_CURRENT_USER, vantor::kSettingsKey, "Custom", "0");
    Window sheet = Start("");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(SheetPageId(sheet.Handle()), 227);
    Next(sheet);
    // Wine's drives are NTFS: the warning, answered OK.
    WaitForMessageBox(program_.Pid()).Press(IDOK);
    ASSERT_TRUE(On(sheet, 107));
    expectResults(sheet, "Download complete", vantor::kEngineTexts[0][48], true);
    EXPECT_TRUE(ReadFile("E:\\typical\\merovia.img1") == image());
    EXPECT_EQ(ReadFile("E:\\typical\\.setup_params"), "path='E:\\typical' image1='merovia.img1'");
    // Back after a typical download: the first page.
    Back(sheet);
    EXPECT_TRUE(On(sheet, 227));
    EXPECT_EQ(CancelWizard(sheet, program_), 0u);
}
