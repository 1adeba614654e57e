// CD images from a download directory under Wine: the trees, the mkisofs
// command lines, the parameters file and image list, the files moved back
// (or left in the images), failing tools, refused list lines, packages too
// large for a CD, too little room, the progress dialog, and a replay of the
// logged command with genisoimage.
#include "setup_fixture.h"
#include "winsetup/setup_params.h"

#include <algorithm>

using namespace guitest;
using namespace setuptest;

namespace
{

const uint64_t kBootImageSize = 1474560; // a 1.44 MB diskette

// The files of a tree while mkisofs ran: the lines after "tree:" of the
// image file the stand-in wrote.
std::vector<std::string> treeOfImage(const std::string &image)
{
    std::string text = ReadFile(image);
    std::vector<std::string> lines;
    size_t at = text.find("tree:\n");
    if (at == std::string::npos)
        return lines;
    at += 6;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> arguments(const ToolRun &run)
{
    return std::vector<std::string>(run.args.begin() + 1, run.args.end());
}

} // namespace

class CdImages : public SetupTest
{
  protected:
    // A download directory: the required files, two trees' package lists
    // and additional packages that spill over into a third tree.
    void PutDownload(bool large_addons = true)
    {
        Put(".req_files_list", "boot\\boot.img\r\nzimage\r\ninitrd.img\r\nautorun.inf\r\n"
                               "winsetup.exe\r\nmkisofs.exe\r\n");
        PutSized("boot.img", kBootImageSize);
        Put("zimage", "kernel");
        Put("initrd.img", "initrd");
        Put("autorun.inf", "[autorun]\r\n");
        PutTree(1, {"a.rpm", "b.rpm"});
        Put("CD_ROM1\\Merovia\\RPMS\\Packages", "index");
        Put("a.rpm", "package a");
        Put("b.rpm", "package b");
        if (large_addons) {
            Put(".unresolved", "x1.rpm\r\nx2.rpm\r\nx3.rpm\r\nx4.rpm\r\n");
            PutSized("x1.rpm", 400 * kMiB);
            PutSized("x2.rpm", 400 * kMiB);
            PutSized("x3.rpm", 200 * kMiB);
            PutSized("x4.rpm", 200 * kMiB);
        }
    }

    // Starts the CD image job and answers whether the packages go into the
    // images; gives the next message box.
    MessageBoxWindow RunJob(bool into_image, const std::map<std::string, std::string> &env = {})
    {
        Start("-images", env);
        Window dialog = MainDialog();
        EXPECT_TRUE(dialog);
        EXPECT_TRUE(dialog.Item(kCdImages).Checked());
        dialog.Item(IDOK).PostClick();
        MessageBoxWindow question = WaitForMessageBox(setup_.Pid());
        EXPECT_EQ(question.caption, "Setup");
        EXPECT_EQ(question.text, Text(winsetup::kTextDeletePackages));
        question.Press(into_image ? IDYES : IDNO);
        EXPECT_TRUE(eventually([&] { return !question.window; }));
        return WaitForMessageBox(setup_.Pid(), 30000);
    }

    // Closes the box (if any) and the dialog.
    void Finish(MessageBoxWindow box, bool images_made)
    {
        if (box)
            box.Press(IDOK);
        Window dialog = MainDialog();
        ASSERT_TRUE(dialog);
        // The dialog stays; after images were made the install job is open.
        EXPECT_TRUE(eventually([&] { return NoMessageBox(setup_.Pid()); }));
        if (images_made) {
            EXPECT_TRUE(eventually([&] { return dialog.Item(kInstall).Enabled(); }));
        }
        dialog.Item(IDCANCEL).PostClick();
        DWORD code = 0;
        ASSERT_TRUE(setup_.Wait(&code));
    }

    std::vector<std::string> DirectoryFiles()
    {
        std::vector<std::string> files;
        for (const std::string &name : ListDir(dir_))
            if (name.compare(0, 6, "CD_ROM") != 0)
                files.push_back(name);
        return files;
    }
};

TEST_F(CdImages, TreesImagesAndFilesMovedBack)
{
    PutDownload();
    MessageBoxWindow done = RunJob(false);
    EXPECT_EQ(done.caption, "Setup");
    EXPECT_EQ(done.text, Text(winsetup::kTextImagesCreated) +
                             std::string("\nmerov-1.iso\nmerov-2.iso\nmerov-3.iso"));

    // One mkisofs per tree, in the download directory, the directory with
    // its blank as one argument; only the first tree has the boot image.
    std::vector<ToolRun> runs = ToolRuns();
    ASSERT_EQ(runs.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        const ToolRun &run = runs[n - 1];
        EXPECT_EQ(run.program, "mkisofs.exe");
        EXPECT_EQ(run.cwd, dir_);
        std::vector<std::string> expected{"-no-cache-inodes", "-J", "-R", "-pad"};
        if (n == 1) {
            expected.push_back("-b");
            expected.push_back("boot/boot.img");
        }
        for (const std::string &arg : {std::string("-o"), "merov-" + std::to_string(n) + ".iso",
                                       At("CD_ROM" + std::to_string(n))})
            expected.push_back(arg);
        EXPECT_EQ(arguments(run), expected) << run.command_line;
    }

    // The trees as mkisofs saw them: the first with the required files and
    // its packages, then the additional packages in list order as they fit.
    const std::string list =
        std::to_string(ReadFile(At("CD_ROM1\\Merovia\\RPMS\\Files.lst")).size());
    EXPECT_EQ(treeOfImage(At("merov-1.iso")),
              (std::vector<std::string>{
                  "Merovia\\Addons\\x1.rpm 419430400", "Merovia\\RPMS\\Files.lst " + list,
                  "Merovia\\RPMS\\Packages 5", "Merovia\\RPMS\\a.rpm 9", "Merovia\\RPMS\\b.rpm 9",
                  "autorun.inf 11", "boot\\boot.img 1474560", "initrd.img 6",
                  "mkisofs.exe " + std::to_string(FileSize(At("mkisofs.exe"))),
                  "winsetup.exe " + std::to_string(FileSize(At("winsetup.exe"))), "zimage 6"}));
    EXPECT_EQ(treeOfImage(At("merov-2.iso")),
              (std::vector<std::string>{"Merovia\\Addons\\x2.rpm 419430400",
                                        "Merovia\\Addons\\x3.rpm 209715200"}));
    EXPECT_EQ(treeOfImage(At("merov-3.iso")),
              (std::vector<std::string>{"Merovia\\Addons\\x4.rpm 209715200"}));

    // Recorded for the installation.
    EXPECT_EQ(ReadFile(At(".setup_params")),
              "path='E:\\My dl' image1='merov-1.iso' image2='merov-2.iso' image3='merov-3.iso'");
    EXPECT_EQ(ReadFile("E:\\merovia.$$$"), "MeroviaImage0=/My dl/merov-1.iso\r\n"
                                           "MeroviaImage1=/My dl/merov-2.iso\r\n"
                                           "MeroviaImage2=/My dl/merov-3.iso\r\n");

    // Everything went back; the copies in the trees are gone.
    EXPECT_EQ(DirectoryFiles(), (std::vector<std::string>{
                                    ".req_files_list", ".setup_params", ".unresolved", "a.rpm",
                                    "autorun.inf", "b.rpm", "boot.img", "initrd.img", "merov-1.iso",
                                    "merov-2.iso", "merov-3.iso", "mkisofs.exe", "winsetup.exe",
                                    "x1.rpm", "x2.rpm", "x3.rpm", "x4.rpm", "zimage"}));
    EXPECT_EQ(FileSize(At("x1.rpm")), 400 * kMiB);
    EXPECT_EQ(ListTree(At("CD_ROM1")),
              (std::vector<std::string>{"Merovia\\RPMS\\Files.lst", "Merovia\\RPMS\\Packages"}));
    EXPECT_TRUE(ListTree(At("CD_ROM2")).empty());
    EXPECT_TRUE(ListTree(At("CD_ROM3")).empty());
    Finish(done, true);
}

TEST_F(CdImages, PackagesMovedIntoTheImagesStayThere)
{
    PutDownload();
    MessageBoxWindow done = RunJob(true);
    EXPECT_EQ(done.text, Text(winsetup::kTextImagesCreated) +
                             std::string("\nmerov-1.iso\nmerov-2.iso\nmerov-3.iso"));
    std::vector<ToolRun> runs = ToolRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(arguments(runs[1]),
              (std::vector<std::string>{"-no-cache-inodes", "--move-files", "-J", "-R", "-pad",
                                        "-o", "merov-2.iso", At("CD_ROM2")}));
    // No package is left in the download directory; the files the CD only
    // needs a copy of are still here.
    EXPECT_EQ(DirectoryFiles(),
              (std::vector<std::string>{".req_files_list", ".setup_params", ".unresolved",
                                        "boot.img", "initrd.img", "merov-1.iso", "merov-2.iso",
                                        "merov-3.iso", "mkisofs.exe", "winsetup.exe", "zimage"}));
    EXPECT_TRUE(Exists(At("CD_ROM1\\Merovia\\RPMS\\a.rpm")));
    EXPECT_TRUE(Exists(At("CD_ROM1\\autorun.inf")));
    EXPECT_TRUE(Exists(At("CD_ROM3\\Merovia\\Addons\\x4.rpm")));
    Finish(done, true);
}

TEST_F(CdImages, FailingMkisofsRecordsNothing)
{
    // 259 is the code Windows also uses for "still running".
    for (const char *code : {"1", "259"}) {
        SCOPED_TRACE(code);
        RunLinux({"rm", "-rf", LinuxPath(dir_)}, nullptr, nullptr);
        DeleteFileA(log_.c_str());
        SetUp();
        PutDownload(false);
        MessageBoxWindow failed = RunJob(false, {{"MEROVIA_TOOL_EXIT_MKISOFS", code}});
        EXPECT_EQ(failed.caption, "Setup");
        EXPECT_EQ(failed.text, Text(winsetup::kTextImagesFailed));
        EXPECT_EQ(ToolRuns().size(), 1u);
        EXPECT_FALSE(Exists(At(".setup_params")));
        EXPECT_FALSE(Exists("E:\\merovia.$$$"));
        EXPECT_TRUE(Exists(At("a.rpm")));
        EXPECT_TRUE(Exists(At("initrd.img")));
        EXPECT_FALSE(Exists(At("CD_ROM1\\initrd.img")));
        Finish(failed, false);
    }
}

TEST_F(CdImages, ListLinesOutsideTheDirectoryAreRefused)
{
    struct Case {
        const char *file, *content, *name;
        bool failed; // the job's failure text 17 follows
    } cases[] = {
        {"CD_ROM1\\Merovia\\RPMS\\Files.lst", "a.rpm\r\n..\\secret.rpm\r\n", "..\\secret.rpm",
         false},
        {".req_files_list", "zimage\r\nC:\\windows\\win.ini\r\n", "C:\\windows\\win.ini", false},
        {".req_files_list", "\\secret.rpm\r\n", "\\secret.rpm", false},
        {".unresolved", "sub/../../secret.rpm\r\n", "sub/../../secret.rpm", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunLinux({"rm", "-rf", LinuxPath(dir_)}, nullptr, nullptr);
        SetUp();
        PutDownload(false);
        ASSERT_TRUE(WriteFile("E:\\secret.rpm", "secret"));
        Put(c.file, c.content);
        MessageBoxWindow refused = RunJob(false);
        EXPECT_EQ(refused.caption, "Setup");
        const std::string tail = std::string("\r\nFile: ") + c.name;
        ASSERT_GE(refused.text.size(), tail.size());
        EXPECT_EQ(refused.text.substr(refused.text.size() - tail.size()), tail) << refused.text;
        refused.Press(IDOK);
        if (c.failed) {
            MessageBoxWindow failed = WaitForMessageBox(setup_.Pid());
            EXPECT_EQ(failed.text, Text(winsetup::kTextImagesFailed));
            failed.Press(IDOK);
        }
        EXPECT_EQ(ReadFile("E:\\secret.rpm"), "secret");
        EXPECT_TRUE(ToolRuns().empty());
        Finish(WaitForMessageBox(setup_.Pid(), 500), false);
    }
}

TEST_F(CdImages, UnwritableTargetOrNoRequiredList)
{
    PutDownload(false);
    // A folder where a package should go: the move fails and is named.
    ASSERT_TRUE(MakeDirs(At("CD_ROM1\\Merovia\\RPMS\\b.rpm")));
    MessageBoxWindow refused = RunJob(false);
    EXPECT_NE(refused.text.find("\r\nFile: b.rpm"), std::string::npos) << refused.text;
    refused.Press(IDOK);
    EXPECT_TRUE(ToolRuns().empty());
    Finish(WaitForMessageBox(setup_.Pid(), 500), false);

    RunLinux({"rm", "-rf", LinuxPath(dir_)}, nullptr, nullptr);
    SetUp();
    PutDownload(false);
    DeleteFileA(At(".req_files_list").c_str());
    MessageBoxWindow missing = RunJob(false);
    EXPECT_EQ(missing.text, Text(winsetup::kTextNoRequiredList));
    EXPECT_TRUE(ToolRuns().empty());
    Finish(missing, false);
}

TEST_F(CdImages, PackageLargerThanACdEndsTheTrees)
{
    PutDownload(false);
    Put(".unresolved", "small.rpm\r\nhuge.rpm\r\nafter.rpm\r\n");
    PutSized("small.rpm", kMiB);
    PutSized("huge.rpm", winsetup::kCdCapacity + 1);
    PutSized("after.rpm", kMiB);
    MessageBoxWindow done = RunJob(false);
    EXPECT_EQ(done.text, Text(winsetup::kTextImagesCreated) +
                             std::string("\nmerov-1.iso\nCan't copy particular file (huge.rpm)"));
    EXPECT_EQ(ToolRuns().size(), 1u);
    EXPECT_EQ(ReadFile(At(".setup_params")), "path='E:\\My dl' image1='merov-1.iso'");
    EXPECT_EQ(ReadFile("E:\\merovia.$$$"), "MeroviaImage0=/My dl/merov-1.iso\r\n");
    EXPECT_EQ(FileSize(At("huge.rpm")), winsetup::kCdCapacity + 1);
    EXPECT_TRUE(Exists(At("after.rpm")));
    EXPECT_FALSE(Exists(At("CD_ROM2")));
    Finish(done, true);
}

TEST_F(CdImages, TooLittleRoomAsksFirst)
{
    PutDownload(false);
    // More than any disk here holds (the file itself is a hole).
    PutTree(1, {"a.rpm", "b.rpm", "giant.rpm"});
    PutSized("giant.rpm", 15ull << 40);
    MessageBoxWindow room = RunJob(false);
    EXPECT_EQ(room.text, Text(winsetup::kTextNoFreeSpace));
    // The progress dialog is hidden while the question is open.
    EXPECT_TRUE(eventually([&] { return !WaitForDialog(setup_.Pid(), {kProgressText}, 0); }));
    room.Press(IDCANCEL);
    EXPECT_TRUE(ToolRuns().empty());
    EXPECT_FALSE(Exists(At(".setup_params")));
    Finish(WaitForMessageBox(setup_.Pid(), 500), false);
}

TEST_F(CdImages, ProgressDialogWithItsDial)
{
    PutDownload(false);
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, "MeroviaSetupTestHold");
    ASSERT_TRUE(hold);
    Start("-images", {{"MEROVIA_TOOL_HOLD", "MeroviaSetupTestHold"}});
    Window dialog = MainDialog();
    ASSERT_TRUE(dialog);
    dialog.Item(IDOK).PostClick();
    WaitForMessageBox(setup_.Pid()).Press(IDNO);

    Window progress = WaitForDialog(setup_.Pid(), {kProgressText});
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress.Text(), "Setup");
    EXPECT_EQ(progress.Item(kProgressText).Text(), Text(winsetup::kTextCreatingImages));
    // Twelve dots on a circle of radius 20 around (30, 26): the four on the
    // axes, in black.
    const POINT dots[] = {{50, 26}, {30, 6}, {10, 26}, {30, 46}};
    for (POINT dot : dots) {
        EXPECT_TRUE(eventually(
            [&] { return ClientPixel(progress.Handle(), dot.x, dot.y) == RGB(0, 0, 0); }, 5000))
            << dot.x << "," << dot.y;
    }
    // The event stays open until the stand-in had it, which may come later.
    // Between the dots, the dialog's face.
    EXPECT_NE(ClientPixel(progress.Handle(), 40, 26), RGB(0, 0, 0));
    SetEvent(hold);
    MessageBoxWindow done = WaitForMessageBox(setup_.Pid(), 30000);
    CloseHandle(hold);
    EXPECT_EQ(done.text, Text(winsetup::kTextImagesCreated) + std::string("\nmerov-1.iso"));
    EXPECT_TRUE(eventually([&] { return !progress; }));
    Finish(done, true);
}

TEST_F(CdImages, LoggedCommandReplayedWithGenisoimage)
{
    PutDownload(false);
    Put("CD_ROM1\\boot\\boot.cd", std::string(2048, '\0'));
    Put("CD_ROM1\\Merovia\\base\\long file name.txt", "Joliet and Rock Ridge keep this name");
    MessageBoxWindow done = RunJob(true);
    std::vector<ToolRun> runs = ToolRuns();
    ASSERT_EQ(runs.size(), 1u);
    std::vector<std::string> args = arguments(runs[0]);
    EXPECT_EQ(args,
              (std::vector<std::string>{"-no-cache-inodes", "--move-files", "-J", "-R", "-pad",
                                        "-b", "boot/boot.cd", "-o", "merov-1.iso", At("CD_ROM1")}));

    // genisoimage has no --move-files; paths become the machine's own.
    std::vector<std::string> replay{"genisoimage", "-quiet"};
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--move-files")
            continue;
        if (i > 0 && args[i - 1] == "-o")
            replay.push_back(LinuxPath(CaseDir()) + "/replay.iso");
        else if (i + 1 == args.size())
            replay.push_back(LinuxPath(args[i]));
        else
            replay.push_back(args[i]);
    }
    // El Torito without emulation for the 2048-byte boot.cd.
    replay.insert(replay.end() - 1, "-no-emul-boot");
    std::string output;
    int status = -1;
    ASSERT_TRUE(RunLinux(replay, &output, &status));
    ASSERT_EQ(status, 0) << output;

    const std::string iso = LinuxPath(CaseDir()) + "/replay.iso";
    for (const char *names : {"-J", "-R"}) {
        ASSERT_TRUE(RunLinux({"isoinfo", names, "-f", "-i", iso}, &output, &status));
        ASSERT_EQ(status, 0) << output;
        for (const char *file :
             {"/Merovia/RPMS/a.rpm", "/Merovia/RPMS/b.rpm", "/Merovia/RPMS/Files.lst",
              "/Merovia/RPMS/Packages", "/Merovia/base/long file name.txt", "/boot/boot.img",
              "/boot/boot.cd", "/autorun.inf", "/zimage", "/initrd.img", "/winsetup.exe",
              "/mkisofs.exe"})
            EXPECT_NE(output.find(std::string(file) + "\n"), std::string::npos)
                << names << " " << file << "\n"
                << output;
    }
    ASSERT_TRUE(RunLinux({"isoinfo", "-d", "-i", iso}, &output, &status));
    EXPECT_NE(output.find("El Torito"), std::string::npos) << output;
    Finish(done, true);
}
