// The CD launcher under Wine: the installation start (files of the family
// copied to the temporary folder, winsetup started there), its refusals, the
// other commands, the keyboard, hover pictures and the scaling of dialog 141.
#include "autorun/layout.h"
#include "autorun/messages.h"
#include "gui_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace guitest;

namespace
{

// Control identifiers repeated from resource.h; a change there has to be made here too.
enum {
    kWeb = 1007,
    kDownload = 1008,
    kDiskette = 1009,
    kInstall = 1010,
    kAbout = 1011,
    kExit = 1012
};
// Same order as the launcher's ButtonType, which Tab follows. It is not the order of the numbers:
// the first four run downwards from 1010 to 1007.
const int kFocusOrder[] = {kInstall, kDiskette, kDownload, kWeb, kAbout, kExit};

std::string tool(const std::string &name)
{
    return BuildPath(MEROVIA_OUTSIDE_TOOLS) + "\\" + name;
}

// Reads row 0 of the table, so the comparisons hold as long as the launcher has picked that
// language.
std::string text(autorun::LauncherText n)
{
    return autorun::kLauncherTexts[0][n];
}

// In alphabetical order, unlike the list in InstallFiles, because the tests compare it as a whole
// with a directory listing.
const std::vector<std::string> kNtFiles{"bootmenu.exe", "bootsect.sys", "initrd.img", "mbr.sys",
                                        "mbrundo.exe",  "mouse.com",    "mrvldr.exe", "mrvldr.sys",
                                        "winsetup.exe", "zimage"};
const std::vector<std::string> k9xFiles{"initrd.img", "loadlin.exe", "winsetup.exe", "zimage"};

} // namespace

// SetUp lays out a CD on D: and a temporary folder on E:. A test then calls Start, presses
// buttons, reads from the log what was started, and ends with Exit, which also checks the exit
// code.
class Launcher : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(InCase()) << "runs in a case prefix of its own (wine-case)";
        log_ = CaseDir() + "\\tools.log";
        // The CD on D:.
        ASSERT_TRUE(MakeDirs("D:\\winutils") && MakeDirs("D:\\dosutils") && MakeDirs("E:\\tmp"));
        ASSERT_TRUE(CopyTo(BuildPath(AUTORUN_EXE), "D:\\autorun.exe"));
        // Short texts are enough for files that are just copied, and they let a test recognise the
        // content later.
        for (const std::string &name : kNtFiles)
            ASSERT_TRUE(WriteFile("D:\\winutils\\" + name, "cd file " + name));
        ASSERT_TRUE(WriteFile("D:\\dosutils\\loadlin.exe", "loadlin"));
        // Has to follow the loop, which has written a text file under this name; here it becomes a
        // program that can run.
        ASSERT_TRUE(CopyTo(tool("winsetup.exe"), "D:\\winutils\\winsetup.exe"));
        ASSERT_TRUE(CopyTo(tool("VantorDownload.exe"), "D:\\winutils\\VantorDownload.exe"));
        ASSERT_TRUE(WriteFile("D:\\winutils\\Merovia.url",
                              "[InternetShortcut]\r\nURL=http://merovia.example/\r\n"));
        // CD files are read-only; the copies must not be.
        SetFileAttributesA("D:\\winutils\\zimage", FILE_ATTRIBUTE_READONLY);
    }

    void Start(const std::string &temp = "E:\\tmp")
    {
        ASSERT_TRUE(launcher_.Start("D:\\autorun.exe", {}, "D:\\",
                                    {{"MEROVIA_TOOL_LOG", log_}, {"TEMP", temp}, {"TMP", temp}}));
        // Waits until all eight controls exist, among them the picture 1017 and the text area
        // 1028, so that tests can use them right away.
        dialog_ = WaitForDialog(launcher_.Pid(),
                                {kInstall, kDiskette, kDownload, kWeb, kAbout, kExit, 1017, 1028});
        ASSERT_TRUE(dialog_);
    }

    // Waits for the n-th start of an outside program.
    ToolRun WaitForRun(size_t n)
    {
        std::vector<ToolRun> runs;
        // n counts from 1 over the whole test, since the log keeps its earlier entries. If the
        // wait runs out, an empty ToolRun comes back and the caller's comparisons fail instead of
        // reading past the end.
        eventually([&] { return (runs = ReadToolLog(log_)).size() >= n; });
        return runs.size() >= n ? runs[n - 1] : ToolRun();
    }

    void Exit()
    {
        dialog_.Item(kExit).PostClick();
        // Starts at 1, so that a code which was not filled in cannot pass for a clean exit.
        DWORD code = 1;
        ASSERT_TRUE(launcher_.Wait(&code));
        EXPECT_EQ(code, 0u);
    }

    std::string log_;
    Program launcher_;
    Window dialog_;
};

TEST_F(Launcher, InstallCopiesTheFamilysFilesAndStartsSetupThere)
{
    struct Case {
        const char *version;
        const std::vector<std::string> &files;
    } cases[] = {{"win2k", kNtFiles}, {"win98", k9xFiles}};
    // Goes on counting over both versions, because they share one log: the win98 start is run 2.
    size_t runs = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // The launcher replaces the files on its list and leaves others alone, so without this the
        // win98 listing would still hold the NT files.
        RunLinux({"rm", "-rf", LinuxPath("E:\\tmp\\MRVBoot")}, nullptr, nullptr);
        // A read-only file of an earlier start is replaced.
        ASSERT_TRUE(MakeDirs("E:\\tmp\\MRVBoot") && WriteFile("E:\\tmp\\MRVBoot\\zimage", "old"));
        SetFileAttributesA("E:\\tmp\\MRVBoot\\zimage", FILE_ATTRIBUTE_READONLY);
        // Must come before Start, as the launcher asks for the Windows version once, at its start.
        SetProgramVersion("autorun.exe", c.version);
        Start();
        dialog_.Item(kInstall).PostClick();
        ToolRun setup = WaitForRun(++runs);
        EXPECT_EQ(setup.program, "winsetup.exe");
        // Shows that the launcher changed its directory before it started setup.
        EXPECT_EQ(setup.cwd, "E:\\tmp\\MRVBoot");
        ASSERT_EQ(setup.args.size(), 2u);
        EXPECT_EQ(setup.args[1], "-install");
        EXPECT_EQ(ListDir("E:\\tmp\\MRVBoot"), c.files);
        // The content tells a fresh copy from the old file planted above; the name alone would
        // not.
        EXPECT_EQ(ReadFile("E:\\tmp\\MRVBoot\\zimage"), "cd file zimage");
        EXPECT_EQ(GetFileAttributesA("E:\\tmp\\MRVBoot\\zimage") & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_TRUE(NoMessageBox(launcher_.Pid()));
        // The first launcher must be gone before the next round, or the new one would find its
        // mutex and exit with 1.
        Exit();
    }
}

TEST_F(Launcher, InstallDoesNothingWhileSetupRuns)
{
    // Takes the part of a running setup program. The name has to match kSetupMutexName in the
    // launcher.
    HANDLE setup = CreateMutexA(nullptr, TRUE, "Setup_MeroviaInstall_app_mutex");
    ASSERT_TRUE(setup);
    Start();
    dialog_.Item(kInstall).PostClick();
    // The commands run in order: once the diskette's setup has started, the
    // install command before it is done.
    dialog_.Item(kDiskette).PostClick();
    ToolRun disk = WaitForRun(1);
    // The size test covers a timeout, where the returned run has no arguments.
    EXPECT_EQ(disk.args.size() > 1 ? disk.args[1] : "", "-disk");
    // The one entry is the diskette's run, so the install command before it started nothing.
    EXPECT_EQ(ReadToolLog(log_).size(), 1u);
    EXPECT_FALSE(Exists("E:\\tmp\\MRVBoot"));
    EXPECT_TRUE(NoMessageBox(launcher_.Pid()));
    // Held until here so that the name exists while the install command is handled.
    CloseHandle(setup);
    Exit();
}

TEST_F(Launcher, InstallRefusals)
{
    // The long folder has 3 + 252 = 255 characters and a backslash after it; the 8 of \MRVBoot
    // bring it to 264, above the limit of 259.
    struct Case {
        const char *version;
        std::string temp, text, caption;
    } cases[] = {
        {"winme", "E:\\tmp", text(autorun::kTextNoWindowsMe), text(autorun::kTextError)},
        {"win2k", "E:\\" + std::string(252, 't'), "system's max_path is too small", "TODO"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // The folder really exists, so a refusal cannot come from a missing one.
        ASSERT_TRUE(MakeDirs(c.temp));
        SetProgramVersion("autorun.exe", c.version);
        Start(c.temp);
        dialog_.Item(kInstall).PostClick();
        MessageBoxWindow box = WaitForMessageBox(launcher_.Pid());
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, c.caption);
        box.Press(IDOK);
        // Neither a started program nor a boot folder: both refusals come before anything is
        // written.
        EXPECT_TRUE(ReadToolLog(log_).empty());
        EXPECT_FALSE(Exists(c.temp + "\\MRVBoot"));
        Exit();
    }
}

// TEMP lies on D:, the same drive as the CD, so the rule takes the drive of the Windows directory
// and the files go to C:\MRVBoot.
TEST_F(Launcher, TemporaryFolderOnTheCdGivesTheWindowsDrive)
{
    ASSERT_TRUE(MakeDirs("D:\\temp"));
    SetProgramVersion("autorun.exe", "win98");
    Start("D:\\temp");
    dialog_.Item(kInstall).PostClick();
    ToolRun setup = WaitForRun(1);
    EXPECT_EQ(setup.cwd, "C:\\MRVBoot");
    EXPECT_EQ(ListDir("C:\\MRVBoot"), k9xFiles);
    EXPECT_FALSE(Exists("D:\\temp\\MRVBoot"));
    Exit();
}

TEST_F(Launcher, DisketteDownloadAndWeb)
{
    // The web link opens through whatever handles .url files.
    SetRegistryText(HKEY_LOCAL_MACHINE, "Software\\Classes\\.url", "", "MeroviaTestLink");
    SetRegistryText(HKEY_LOCAL_MACHINE, "Software\\Classes\\MeroviaTestLink\\shell\\open\\command",
                    "", "\"" + tool("browser.exe") + "\" \"%1\"");
    Start();
    dialog_.Item(kDiskette).PostClick();
    ToolRun disk = WaitForRun(1);
    EXPECT_EQ(disk.program, "winsetup.exe");
    // The diskette command changes no directory, so setup inherits the CD's root. That is also
    // what lets the path without a drive in the arguments resolve to D:.
    EXPECT_EQ(disk.cwd, "D:\\");
    EXPECT_EQ(disk.args, (std::vector<std::string>{"\\winutils\\winsetup.exe", "-disk"}));

    // The download utility runs from a copy in the temporary folder.
    dialog_.Item(kDownload).PostClick();
    ToolRun download = WaitForRun(2);
    EXPECT_EQ(download.program, "VantorDownload.exe");
    // The path shows which file was started: had the copy failed, the one on the CD would appear
    // here.
    EXPECT_EQ(download.args, (std::vector<std::string>{"E:\\tmp\\VantorDownload.exe"}));
    EXPECT_EQ(FileSize("E:\\tmp\\VantorDownload.exe"),
              FileSize("D:\\winutils\\VantorDownload.exe"));

    dialog_.Item(kWeb).PostClick();
    ToolRun web = WaitForRun(3);
    EXPECT_EQ(web.program, "browser.exe");
    // The command registered above puts the link's path in place of %1, here as a full path with
    // its drive.
    EXPECT_EQ(web.args,
              (std::vector<std::string>{tool("browser.exe"), "D:\\winutils\\Merovia.url"}));
    EXPECT_TRUE(NoMessageBox(launcher_.Pid()));
    Exit();
}

// Tab moves hover and focus together, so the focused button tells which one Enter will act on.
TEST_F(Launcher, TabCyclesTheSixButtonsAndEnterActivates)
{
    Start();
    // Seven rounds for six buttons: the last has index 6 % 6 = 0 and checks the wrap from Exit to
    // Install.
    for (int round = 0; round < 7; ++round) {
        dialog_.PostKey(VK_TAB);
        const int expected = kFocusOrder[round % 6];
        EXPECT_TRUE(eventually([&] {
            return FocusOf(dialog_.Handle()) == dialog_.Item(expected).Handle();
        })) << "Tab "
            << round + 1;
    }
    // Now on Install again; Shift+Tab goes back to Exit, then About.
    for (int expected : {kExit, kAbout}) {
        // The second argument asks for Shift. From Install at the front, going back wraps to Exit.
        dialog_.PostKey(VK_TAB, true);
        EXPECT_TRUE(eventually(
            [&] { return FocusOf(dialog_.Handle()) == dialog_.Item(expected).Handle(); }));
    }
    // Back to Web, and Enter opens it.
    SetRegistryText(HKEY_LOCAL_MACHINE, "Software\\Classes\\.url", "", "MeroviaTestLink");
    SetRegistryText(HKEY_LOCAL_MACHINE, "Software\\Classes\\MeroviaTestLink\\shell\\open\\command",
                    "", "\"" + tool("browser.exe") + "\" \"%1\"");
    dialog_.PostKey(VK_TAB, true);
    EXPECT_TRUE(
        eventually([&] { return FocusOf(dialog_.Handle()) == dialog_.Item(kWeb).Handle(); }));
    // Enter runs the hovered button's command, which after the last step is Web.
    dialog_.PostKey(VK_RETURN);
    EXPECT_EQ(WaitForRun(1).program, "browser.exe");
    Exit();
}

TEST_F(Launcher, HoverShowsTheButtonsOtherPicture)
{
    Start();
    Window install = dialog_.Item(kInstall);
    // Colours expected near the corner of the Install picture, plain and hovered. Other artwork
    // needs other values here.
    const COLORREF normal = RGB(40, 70, 160), hover = RGB(230, 140, 20);
    EXPECT_TRUE(eventually([&] { return ClientPixel(install.Handle(), 5, 5) == normal; }));
    // Sent straight to the dialog with the button as the window under the mouse, so the test does
    // not depend on where the real pointer is.
    SendMessageA(dialog_.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(install.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_TRUE(eventually([&] { return ClientPixel(install.Handle(), 5, 5) == hover; }));
    // Over another button the first one is normal again; over none, all are.
    Window web = dialog_.Item(kWeb);
    SendMessageA(dialog_.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(web.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_TRUE(eventually([&] {
        return ClientPixel(install.Handle(), 5, 5) == normal &&
               ClientPixel(web.Handle(), 5, 5) == hover;
    }));
    // The dialog itself is no button, so this means that the mouse has left them all.
    SendMessageA(dialog_.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(dialog_.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_TRUE(eventually([&] { return ClientPixel(web.Handle(), 5, 5) == normal; }));
    Exit();
}

// Uses the launcher's own ratio, tolerance and rounding; a change in scaleControls has to be
// repeated here.
TEST_F(Launcher, DialogScaledOnlyWhenTheClientAreaDiffersFromThePicture)
{
    // At 96 dots per inch the client area is the picture's size; at 144 the
    // dialog grows and the buttons and text area with it.
    for (DWORD dpi : {96u, 144u}) {
        SCOPED_TRACE(dpi);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Written before Start, so that the new process finds the value when it begins.
        RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dpi),
                       sizeof dpi);
        RegCloseKey(key);
        Start();
        RECT client = dialog_.ClientRect();
        const double rx = double(client.right - client.left) / autorun::kPictureWidth;
        const double ry = double(client.bottom - client.top) / autorun::kPictureHeight;
        if (dpi == 96) {
            EXPECT_TRUE(rx > 0.99 && rx < 1.01 && ry > 0.99 && ry < 1.01) << rx << " " << ry;
        } else {
            // Makes sure that the higher setting took effect; otherwise both rounds would test the
            // unscaled case.
            EXPECT_GT(rx, 1.01);
        }
        const bool scaled = !(rx > 0.99 && rx < 1.01 && ry > 0.99 && ry < 1.01);
        auto size = [](const Window &w) {
            RECT r = w.Rect();
            return std::make_pair(r.right - r.left, r.bottom - r.top);
        };
        // At a ratio of 1.5 both ways, 210 by 40 becomes 315 by 60. Adding 0.5 before the cast
        // rounds to the nearest pixel.
        auto expected = [&](int w, int h) {
            return scaled ? std::make_pair(static_cast<LONG>(w * rx + 0.5),
                                           static_cast<LONG>(h * ry + 0.5))
                          : std::make_pair(static_cast<LONG>(w), static_cast<LONG>(h));
        };
        for (int id : kFocusOrder)
            EXPECT_EQ(size(dialog_.Item(id)),
                      expected(autorun::kButtonWidth, autorun::kButtonHeight))
                << id;
        EXPECT_EQ(size(dialog_.Item(1028)),
                  expected(autorun::kTextAreaWidth, autorun::kTextAreaHeight));
        // The picture 1017 is the client area.
        EXPECT_EQ(size(dialog_.Item(1017)),
                  std::make_pair(client.right - client.left, client.bottom - client.top));
        // The next round needs a new process, for the new setting as well as for the
        // single-launcher mutex.
        Exit();
    }
}

TEST_F(Launcher, OneLauncherAtATimeAndAbout)
{
    Start();
    Program second;
    ASSERT_TRUE(second.Start("D:\\autorun.exe", {}, "D:\\"));
    // Starts at 0, so the expected 1 must really come from the second process.
    DWORD code = 0;
    ASSERT_TRUE(second.Wait(&code));
    EXPECT_EQ(code, 1u);

    dialog_.Item(kAbout).PostClick();
    Window about = WaitForDialog(launcher_.Pid(), {1018, 1019, 1021});
    ASSERT_TRUE(about);
    EXPECT_EQ(about.Text(), text(autorun::kTextAbout));
    EXPECT_EQ(about.Item(1018).Text(), "Merovia Install");
    EXPECT_EQ(about.Item(1019).Text(), text(autorun::kTextAboutLine2));
    EXPECT_EQ(about.Item(1021).Text(), text(autorun::kTextAboutLine3));
    about.Item(IDOK).PostClick();
    // The window object turns false once its window is gone. Waiting for that keeps the next
    // search from finding the old box.
    EXPECT_TRUE(eventually([&] { return !about; }));
    // The system menu's About opens the same dialog.
    PostMessageA(dialog_.Handle(), WM_SYSCOMMAND, 104, 0);
    about = WaitForDialog(launcher_.Pid(), {1018, 1019, 1021});
    ASSERT_TRUE(about);
    about.Item(IDOK).PostClick();
    EXPECT_TRUE(eventually([&] { return !about; }));
    Exit();
}

// The temporary folder comes from the environment into a buffer of
// MAX_PATH + 1 characters: a folder whose MRVBoot path just fits is used
// (the files are copied; the setup program's own path is then too long to
// start), one character more is refused as too long, and a name as long as
// the buffer or far longer is refused as no folder, before any copy.
TEST_F(Launcher, TemporaryFolderAtAndPastItsBound)
{
    // GetTempPath ends the folder with "\"; "\MRVBoot" follows it.
    auto folder = [](size_t with_backslash) {
        return "E:\\" + std::string(with_backslash - 4, 't');
    };
    // At 251 the check sees 251 + 8 = 259 and lets it pass, but the path of winsetup.exe then has
    // 250 + 8 + 13 = 271 characters. At 252 the sum is 260. With MAX_PATH + 1 there is no room
    // left for the ending null.
    struct Case {
        size_t size;
        std::string text;
    } cases[] = {
        {251, text(autorun::kTextCannotRunSetup)},
        {252, "system's max_path is too small"},
        {MAX_PATH + 1, text(autorun::kTextBadTempPath)},
        {4000, text(autorun::kTextBadTempPath)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const std::string temp = folder(c.size);
        const std::string boot = LinuxPath("E:\\") + temp.substr(3) + "/MRVBoot";
        // Made through Linux, because the longer paths go beyond what the ordinary Windows calls
        // accept.
        ASSERT_TRUE(
            RunLinux({"mkdir", "-p", LinuxPath("E:\\") + temp.substr(3)}, nullptr, nullptr));
        SetProgramVersion("autorun.exe", "win2k");
        Start(temp);
        dialog_.Item(kInstall).PostClick();
        MessageBoxWindow box = WaitForMessageBox(launcher_.Pid());
        ASSERT_TRUE(box.window);
        EXPECT_EQ(box.text, c.text);
        box.Press(IDOK);
        // Holds for all four sizes: even where the files were copied, no program has started.
        EXPECT_TRUE(ReadToolLog(log_).empty());
        std::string listed;
        int status = -1;
        // Looks for the folder from the Linux side too; ls ends with 0 if it exists and with
        // another status if not.
        ASSERT_TRUE(RunLinux({"ls", boot}, &listed, &status));
        if (c.size == 251) {
            EXPECT_EQ(status, 0);
            // ls writes one name per line when its output is not a terminal, so the line breaks
            // count the copied files.
            EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), long(kNtFiles.size()));
        } else {
            EXPECT_NE(status, 0) << listed; // no MRVBoot folder
        }
        Exit();
    }
}
