// The installation start under Wine: the video mode dialog, the boot
// manager's configuration and installer on the NT family with the MBR kept
// and the backup diskette made, the start files of Windows 98 and their
// undo, Windows ME refused; the diskette writer.
#include "setup_fixture.h"
#include "winsetup/start_texts.h"

#include <shlobj.h>

using namespace guitest;
using namespace setuptest;

namespace
{

enum {
    kStatusText = 1005,
    kRebootText = 1010,
    kVideoList = 1014,
};

std::string sectorOf(const std::string &bytes, size_t from, size_t to)
{
    return bytes.substr(from, to - from);
}

// A disk image of 64 sectors whose MBR is filled with one byte, ending in
// the boot signature.
std::string diskImage(char fill)
{
    std::string disk(64 * 512, '\0');
    for (size_t i = 0; i < 510; ++i)
        disk[i] = fill;
    disk[510] = '\x55', disk[511] = '\xAA';
    return disk;
}

} // namespace

class InstallStart : public SetupTest
{
  protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        Put("merovia.img");
        for (const char *name : {"mrvldr.exe", "rawrite.exe"})
            ASSERT_TRUE(CopyTo(BuildPath(MEROVIA_OUTSIDE_TOOLS) + "\\" + name, At(name)));
        machine_log_ = CaseDir() + "\\machine.log";
    }

    // Starts the install job; the video mode dialog.
    Window StartInstall(const std::map<std::string, std::string> &env = {})
    {
        std::map<std::string, std::string> all{{"MEROVIA_MACHINE_LOG", machine_log_}};
        for (const auto &entry : env)
            all[entry.first] = entry.second;
        Start("-install", all);
        return WaitForDialog(setup_.Pid(), {kVideoList});
    }
    static void ChooseMode(const Window &dialog, int mode)
    {
        SendMessageA(dialog.Item(kVideoList).Handle(), LB_SETCURSEL, mode - 1, 0);
        dialog.Item(IDOK).PostClick();
    }
    DWORD ExitCode()
    {
        DWORD code = 999;
        EXPECT_TRUE(setup_.Wait(&code));
        return code;
    }

    std::string machine_log_;
};

namespace
{

// The download utility's resume shortcut, in the case prefix's desktop
// folder (never one outside the prefix).
std::string resumeShortcut()
{
    char desktop[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE))
        return "";
    const std::string in_case = LinuxPath(CaseDir()), here = LinuxPath(desktop);
    if (in_case.empty() || here.compare(0, in_case.size(), in_case) != 0)
        return "";
    return std::string(desktop) + "\\Resume Merovia Installation.lnk";
}

} // namespace

TEST_F(InstallStart, VideoModeListAndCancelTouchesNothing)
{
    Window dialog = StartInstall();
    ASSERT_TRUE(dialog);
    const std::vector<std::string> rows = dialog.Item(kVideoList).ListItems();
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], "640x480, \t60 Hz");
    EXPECT_EQ(rows[5], "1024x768,\t43 Hz (" + Text(winsetup::kTextInterlaced) + ")");
    EXPECT_EQ(rows[11], "1024x768,\tFrameBuffer");
    EXPECT_EQ(rows[12], Text(winsetup::kTextTextMode));
    EXPECT_EQ(rows[13], Text(winsetup::kTextRecoveryConsole));
    EXPECT_GE(dialog.Item(kVideoList).ListSelection(), 0);
    dialog.Item(IDCANCEL).PostClick();
    EXPECT_EQ(ExitCode(), 1u);
    EXPECT_FALSE(Exists(At("mrvldr.conf")));
    EXPECT_TRUE(ToolRuns().empty());
}

TEST_F(InstallStart, NtfsStopsOnlyWithTheParametersFile)
{
    Put(".setup_params", "path='E:\\My dl'\n");
    Start("-install");
    MessageBoxWindow box = WaitForMessageBox(setup_.Pid());
    ASSERT_TRUE(box);
    EXPECT_EQ(box.caption, "Warning!");
    EXPECT_EQ(box.text, Text(winsetup::kTextNoNtfs));
    box.Press(IDOK);
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_FALSE(Exists(At("mrvldr.conf")));
}

TEST_F(InstallStart, NtKeepsTheChangedMbrAndMakesTheBackupDiskette)
{
    struct Case {
        int exit;
        bool reboot_enabled;
        const char *status_end;
    } cases[] = {{0, true, "done\n"}, {2, false, "failed\n2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exit);
        const std::string disk0 = diskImage('\x11'), disk1 = diskImage('\x22');
        ASSERT_TRUE(WriteFile(At("disk0.img"), disk0) && WriteFile(At("disk1.img"), disk1));
        RunLinux({"rm", "-f", LinuxPath(At("mbrback.dat")), LinuxPath(At("fd.img"))}, nullptr,
                 nullptr);
        int status = -1;
        ASSERT_TRUE(RunLinux({"mformat", "-i", LinuxPath(At("fd.img")), "-C", "-f", "1440", "::"},
                             nullptr, &status));
        ASSERT_EQ(status, 0);
        const std::string fd_before = ReadFile(At("fd.img"));
        for (const char *name : {"mbrundo.exe", "mrvldr.sys", "bootmenu.exe", "mouse.com"})
            Put(name, std::string("file ") + name);
        Window video = StartInstall({{"MEROVIA_DISK0", At("disk0.img")},
                                     {"MEROVIA_DISK1", At("disk1.img")},
                                     {"MEROVIA_DISKETTE_A", At("fd.img")},
                                     {"MEROVIA_TOOL_MBR_DISK", At("disk1.img")},
                                     {"MEROVIA_TOOL_DELAY_MS", "1200"},
                                     {"MEROVIA_TOOL_EXIT_MRVLDR", std::to_string(c.exit)}});
        ASSERT_TRUE(video);
        ChooseMode(video, 10);
        MessageBoxWindow ask = WaitForMessageBox(setup_.Pid());
        ASSERT_TRUE(ask);
        EXPECT_EQ(ask.caption, Text(winsetup::kTextAttention));
        EXPECT_EQ(ask.text, Text(winsetup::kTextReplaceMbr));
        Window status_dialog = WaitForDialog(setup_.Pid(), {kStatusText});
        ASSERT_TRUE(status_dialog);
        ask.Press(IDOK);
        // The spinner turns while the installer runs.
        EXPECT_TRUE(eventually([&] {
            const std::string t = status_dialog.Item(kStatusText).Text();
            return !t.empty() && t.back() == '\\';
        }));
        MessageBoxWindow offer = WaitForMessageBox(setup_.Pid());
        ASSERT_TRUE(offer);
        EXPECT_EQ(offer.text, Text(winsetup::kTextWriteBackup));
        // The second disk's sector as it was.
        EXPECT_EQ(ReadFile(At("mbrback.dat")), disk1.substr(0, 512));
        EXPECT_EQ(ReadFile(At("mrvldr.conf")), winsetup::LoaderConfig(10, "\r\n"));
        std::vector<ToolRun> runs = ToolRuns();
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back().command_line, "mrvldr -c mrvldr.conf");
        EXPECT_EQ(runs.back().cwd, dir_);
        offer.Press(IDYES);
        MessageBoxWindow done = WaitForMessageBox(setup_.Pid());
        ASSERT_TRUE(done);
        EXPECT_EQ(done.text, Text(winsetup::kTextBackupDone));
        done.Press(IDOK);

        const std::string fd = ReadFile(At("fd.img"));
        const std::string code = ReadFile(WINSETUP_BOOT_SECTOR);
        ASSERT_EQ(code.size(), 512u);
        EXPECT_EQ(sectorOf(fd, 0, 11), sectorOf(code, 0, 11));
        EXPECT_EQ(sectorOf(fd, 11, 62), sectorOf(fd_before, 11, 62));
        EXPECT_EQ(sectorOf(fd, 62, 512), sectorOf(code, 62, 512));
        EXPECT_EQ(ListDir("A:\\"),
                  (std::vector<std::string>{"bootmenu.exe", "mbrback.dat", "mbrundo.exe",
                                            "mouse.com", "mrvldr.cfg", "mrvldr.sys"}));
        EXPECT_EQ(ReadFile("A:\\mrvldr.cfg"), "[mbr_rest@Restore MBR]\r\nrun mbrundo.exe\r\n");
        EXPECT_EQ(ReadFile("A:\\mbrback.dat"), disk1.substr(0, 512));

        EXPECT_TRUE(eventually([&] { return status_dialog.Item(IDCANCEL).Enabled(); }));
        EXPECT_EQ(status_dialog.Item(IDOK).Enabled(), c.reboot_enabled);
        const std::string text = status_dialog.Item(kStatusText).Text();
        EXPECT_EQ(text.substr(text.size() - std::string(c.status_end).size()), c.status_end);
        if (c.reboot_enabled) {
            const std::string shortcut = resumeShortcut();
            ASSERT_FALSE(shortcut.empty()) << "the desktop folder lies outside the case prefix";
            ASSERT_TRUE(WriteFile(shortcut, "shortcut"));
            status_dialog.Item(IDOK).PostClick();
            EXPECT_EQ(ExitCode(), 0u);
            EXPECT_EQ(ReadFile(machine_log_), "reboot\n");
            EXPECT_FALSE(Exists(shortcut));
        } else {
            status_dialog.Item(IDCANCEL).PostClick();
            EXPECT_EQ(ExitCode(), 0u);
        }
        RunLinux({"sh", "-c", "rm -f " + LinuxPath("A:\\") + "/*"}, nullptr, nullptr);
        RunLinux({"rm", "-f", LinuxPath(machine_log_), LinuxPath(log_)}, nullptr, nullptr);
    }
}

TEST_F(InstallStart, NtWithoutAReadableMbrDoesNotStartTheInstaller)
{
    Window video = StartInstall();
    ChooseMode(video, 13);
    MessageBoxWindow ask = WaitForMessageBox(setup_.Pid());
    ASSERT_TRUE(ask);
    Window status_dialog = WaitForDialog(setup_.Pid(), {kStatusText});
    ask.Press(IDOK);
    EXPECT_TRUE(eventually([&] { return status_dialog.Item(IDCANCEL).Enabled(); }));
    const std::string text = status_dialog.Item(kStatusText).Text();
    EXPECT_EQ(text.substr(text.size() - 7), "failed\n");
    EXPECT_TRUE(ToolRuns().empty());
    EXPECT_FALSE(status_dialog.Item(IDOK).Enabled());
    EXPECT_EQ(ReadFile(At("mrvldr.conf")), winsetup::LoaderConfig(13, "\r\n"));
    status_dialog.Item(IDCANCEL).PostClick();
    EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(InstallStart, WindowsMeIsRefused)
{
    SetProgramVersion("winsetup.exe", "winme");
    Window video = StartInstall();
    ChooseMode(video, 1);
    MessageBoxWindow box = WaitForMessageBox(setup_.Pid());
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, Text(winsetup::kTextNoWindowsMe));
    box.Press(IDOK);
    EXPECT_EQ(ExitCode(), 1u);
}

TEST_F(InstallStart, Windows98StartFilesAndTheirUndo)
{
    SetProgramVersion("winsetup.exe", "win98");
    struct Case {
        int mode;
        const char *start;
    } cases[] = {
        {1, "loadlin zImage root=/dev/ram initrd=initrd.img videomode=1"},
        {12, "loadlin zImage root=/dev/ramdisk initrd=initrd.img vga=773"},
        {13, "loadlin zImage root=/dev/ramdisk initrd=initrd.img videomode=text console=tty3"},
        {14, "loadlin zImage root=/dev/ramdisk initrd=initrd.img RECOVERY"},
    };
    // The user's autoexec.bat is hidden and read-only; there is no config.sys.
    ASSERT_TRUE(WriteFile("C:\\autoexec.bat", "user's autoexec\r\n"));
    ASSERT_TRUE(
        SetFileAttributesA("C:\\autoexec.bat", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    const DWORD attributes = GetFileAttributesA("C:\\autoexec.bat");
    char short_dir[MAX_PATH] = {};
    ASSERT_TRUE(GetShortPathNameA(dir_.c_str(), short_dir, MAX_PATH));
    const std::string dir = short_dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Window video = StartInstall();
        ASSERT_TRUE(video);
        ChooseMode(video, c.mode);
        Window reboot = WaitForDialog(setup_.Pid(), {kRebootText});
        ASSERT_TRUE(reboot);
        EXPECT_EQ(reboot.Item(kRebootText).Text(), Text(winsetup::kTextFirstPartDone));
        EXPECT_EQ(ReadFile("C:\\autoexec.bat"), "call " + dir + "\\MRVSetup.bat\r\n");
        EXPECT_EQ(ReadFile("C:\\autoexec.$$$"), "user's autoexec\r\n");
        EXPECT_FALSE(Exists("C:\\config.$$$"));
        EXPECT_EQ(ReadFile(At("MRVSetup.bat")),
                  "del c:\\autoexec.bat\r\nmove c:\\autoexec.$$$ c:\\autoexec.bat\r\n"
                  "attrib +h +r c:\\autoexec.bat\r\ndel c:\\config.sys\r\n"
                  "move c:\\config.$$$ c:\\config.sys\r\nattrib c:\\config.sys\r\nE:\r\ncd " +
                      dir + "\r\n" + c.start + "\r\n");
        reboot.Item(IDCANCEL).PostClick();
        EXPECT_EQ(ExitCode(), 1u);
        EXPECT_EQ(ReadFile("C:\\autoexec.bat"), "user's autoexec\r\n");
        EXPECT_EQ(GetFileAttributesA("C:\\autoexec.bat"), attributes);
        EXPECT_FALSE(Exists("C:\\autoexec.$$$"));
        EXPECT_FALSE(Exists("C:\\config.sys"));
    }

    // A copy put aside earlier stops the start before anything is touched.
    ASSERT_TRUE(WriteFile("C:\\autoexec.$$$", "earlier"));
    Window video = StartInstall();
    ChooseMode(video, 1);
    MessageBoxWindow box = WaitForMessageBox(setup_.Pid());
    ASSERT_TRUE(box);
    EXPECT_EQ(box.text, Text(winsetup::kTextNoAutoexec));
    box.Press(IDOK);
    EXPECT_EQ(ExitCode(), 1u);
    EXPECT_EQ(ReadFile("C:\\autoexec.bat"), "user's autoexec\r\n");
    EXPECT_EQ(ReadFile("C:\\autoexec.$$$"), "earlier");
}

TEST_F(InstallStart, DisketteWriterRunsRawriteOnTheImageItFinds)
{
    struct Case {
        const char *image, *where, *argument;
        int exit;
        winsetup::SetupText shown_as, text;
    } cases[] = {
        {"drivers.img", "E:\\floppy\\drivers.img", "E:\\floppy\\drivers.img", 0,
         winsetup::kTextDriversDiskette, winsetup::kTextDriversDisketteDone},
        // Not on the drive: the current directory's.
        {"bootnet.img", "E:\\My dl\\bootnet.img", "bootnet.img", 0, winsetup::kTextNetworkDiskette,
         winsetup::kTextNetworkDisketteDone},
        {"pcmciadd.img", "E:\\floppy\\pcmciadd.img", "E:\\floppy\\pcmciadd.img", 3,
         winsetup::kTextPcmciaDiskette, winsetup::kTextPcmciaDisketteFailed},
    };
    size_t runs = 0;
    ASSERT_TRUE(MakeDirs("E:\\floppy"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        ASSERT_TRUE(WriteFile(c.where, std::string("image ") + c.image));
        Start("-disk", {{"MEROVIA_TOOL_EXIT_RAWRITE", std::to_string(c.exit)},
                        {"MEROVIA_TOOL_DISKETTE", At("written.img")}});
        Window dialog = MainDialog();
        ASSERT_TRUE(dialog);
        const std::vector<std::string> images = dialog.Item(kImage).ComboItems();
        int index = -1;
        for (size_t i = 0; i < images.size(); ++i) {
            if (images[i] == Text(c.shown_as))
                index = int(i);
        }
        ASSERT_GE(index, 0);
        dialog.Item(kImage).SelectCombo(index);
        dialog.Item(IDOK).PostClick();
        MessageBoxWindow box = WaitForMessageBox(setup_.Pid());
        ASSERT_TRUE(box);
        EXPECT_EQ(box.text, Text(c.text));
        std::vector<ToolRun> all = ToolRuns();
        ASSERT_EQ(all.size(), ++runs);
        EXPECT_EQ(all.back().args,
                  (std::vector<std::string>{"rawrite.exe", "-f", c.argument, "-d", "A", "-n"}));
        EXPECT_EQ(ReadFile(At("written.img")), std::string("image ") + c.image);
        box.Press(IDOK);
        dialog.Item(IDCANCEL).PostClick();
        DWORD code = 0;
        EXPECT_TRUE(setup_.Wait(&code));
        RunLinux({"rm", "-f", LinuxPath(c.where), LinuxPath(At("written.img"))}, nullptr, nullptr);
    }
}

TEST_F(InstallStart, BackupJobWritesOnlyADiskettesBootSector)
{
    // What lies in drive A: a wrong size, an unformatted diskette, a USB
    // stick's MBR on a diskette-sized image.
    std::string mbr(1474560, '\0');
    for (size_t i = 0; i < 446; ++i)
        mbr[i] = char(0xFA + i % 3);
    mbr[446] = '\x80', mbr[450] = '\x06', mbr[510] = '\x55', mbr[511] = '\xAA';
    const std::string cases[] = {std::string(100000, '\xF6'), std::string(1474560, '\0'), mbr,
                                 std::string(100, '\xF6')};
    Put("mbrback.dat", std::string(512, '\x22'));
    for (const std::string &image : cases) {
        SCOPED_TRACE(image.size());
        ASSERT_TRUE(WriteFile(At("fd.img"), image));
        Start("-disk", {{"MEROVIA_DISKETTE_A", At("fd.img")}});
        Window dialog = MainDialog();
        ASSERT_TRUE(dialog);
        const std::vector<std::string> images = dialog.Item(kImage).ComboItems();
        ASSERT_FALSE(images.empty());
        ASSERT_EQ(images.back(), Text(winsetup::kTextBackupDiskette));
        dialog.Item(kImage).SelectCombo(int(images.size()) - 1);
        dialog.Item(IDOK).PostClick();
        MessageBoxWindow box = WaitForMessageBox(setup_.Pid());
        ASSERT_TRUE(box);
        // A medium shorter than a sector cannot be read: the system's text.
        if (image.size() < 512)
            EXPECT_NE(box.text, "");
        else
            EXPECT_EQ(box.text, Text(winsetup::kTextNoDisk));
        EXPECT_EQ(ReadFile(At("fd.img")), image);
        EXPECT_TRUE(ListDir("A:\\").empty());
        box.Press(IDOK);
        dialog.Item(IDCANCEL).PostClick();
        EXPECT_TRUE(setup_.Wait(nullptr));
    }
}

TEST_F(InstallStart, BootDisketteOffersTheRebootInDisketteMode)
{
    ASSERT_TRUE(MakeDirs("E:\\floppy"));
    ASSERT_TRUE(WriteFile("E:\\floppy\\boot.img", "image boot.img"));
    Start("-disk",
          {{"MEROVIA_TOOL_DISKETTE", At("written.img")}, {"MEROVIA_MACHINE_LOG", machine_log_}});
    Window dialog = MainDialog();
    ASSERT_TRUE(dialog);
    const std::vector<std::string> images = dialog.Item(kImage).ComboItems();
    ASSERT_FALSE(images.empty());
    ASSERT_EQ(images[0], Text(winsetup::kTextBootDiskette));
    dialog.Item(kImage).SelectCombo(0);
    dialog.Item(IDOK).PostClick();
    Window reboot = WaitForDialog(setup_.Pid(), {kRebootText});
    ASSERT_TRUE(reboot);
    EXPECT_EQ(reboot.Item(kRebootText).Text(), Text(winsetup::kTextBootDisketteReady));
    EXPECT_FALSE(reboot.Item(1011).Visible());
    EXPECT_EQ(ReadFile(At("written.img")), "image boot.img");
    reboot.Item(IDOK).PostClick();
    EXPECT_TRUE(eventually([&] { return ReadFile(machine_log_) == "reboot\n"; }));
    dialog.Item(IDCANCEL).PostClick();
    EXPECT_TRUE(setup_.Wait(nullptr));
}
