// The setup program's start and main dialog under Wine: the job chosen by
// the option word and by what the directory holds, the parameters file
// against the command line, one instance at a time, the language, the drive
// and diskette-image choices.
#include "setup_fixture.h"
#include "winsetup/setup_params.h"

using namespace guitest;
using namespace setuptest;
using winsetup::kSetupTexts;

namespace
{

// One reading of the main dialog's state, kept together so that a whole row can be compared at
// once. combos_enabled is true just when the image combo and the drive combo are both enabled, so
// a false does not tell which of them is off.
struct Controls {
    bool install_enabled, install_checked, images_enabled, images_checked, diskette_enabled,
        diskette_checked, combos_enabled;
};

Controls readControls(const Window &dialog)
{
    // The values fill the struct by position, so their order has to follow the order of its
    // fields.
    return {dialog.Item(kInstall).Enabled(),
            dialog.Item(kInstall).Checked(),
            dialog.Item(kCdImages).Enabled(),
            dialog.Item(kCdImages).Checked(),
            dialog.Item(kDiskette).Enabled(),
            dialog.Item(kDiskette).Checked(),
            dialog.Item(kImage).Enabled() && dialog.Item(kDrive).Enabled()};
}

std::string describe(const Controls &c)
{
    std::string s;
    // One digit per field, in field order: "1110100" is the install job enabled and checked, the
    // two other jobs enabled but unchecked, and the combos not both enabled. A failed comparison
    // then shows the state of all controls together.
    for (bool b : {c.install_enabled, c.install_checked, c.images_enabled, c.images_checked,
                   c.diskette_enabled, c.diskette_checked, c.combos_enabled})
        s += b ? '1' : '0';
    return s;
}

} // namespace

// Adds nothing to SetupTest; TEST_F takes the suite's name from the class it is given.
class SetupDialog : public SetupTest
{
};

// The rows run one after another in the same directory, each with its own start of the program.
// merovia.img enables the install job, Files.lst in a CD tree the CD images job, and boot.img the
// diskette job. With all three there and no option word, install is the one checked.
TEST_F(SetupDialog, JobFollowsTheOptionWordAndWhatTheDirectoryHolds)
{
    // Controls: install enabled/checked, CD images enabled/checked, diskette
    // enabled/checked, both combos enabled.
    struct Case {
        const char *arguments;
        std::vector<std::string> files;
        const char *controls;
    } cases[] = {
        {"", {"merovia.img"}, "1100000"},
        {"", {"CD_ROM1\\Merovia\\RPMS\\Files.lst"}, "0011000"},
        {"", {"boot.img"}, "0000111"},
        {"", {"merovia.img", "boot.img", "CD_ROM1\\Merovia\\RPMS\\Files.lst"}, "1110100"},
        {"", {}, "0000000"},
        {"-IMAGES", {"merovia.img", "CD_ROM1\\Merovia\\RPMS\\Files.lst"}, "1011000"},
        {"-images", {"boot.img"}, "0000111"}, // no packages: the diskette job
        {"/disk", {"merovia.img", "boot.img"}, "0000111"},
        // /disk takes the install job away; without a diskette image none is left.
        {"/disk", {"merovia.img"}, "0000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + " with " + std::to_string(c.files.size()));
        // Files of the row before would enable jobs of their own, so everything but the two
        // programs copied by SetUp goes. rm -rf is needed because an entry may be a whole tree
        // such as CD_ROM1.
        for (const std::string &name : ListDir(dir_)) {
            if (name != "winsetup.exe" && name != "mkisofs.exe")
                RunLinux({"rm", "-rf", LinuxPath(At(name))}, nullptr, nullptr);
        }
        for (const std::string &name : c.files)
            Put(name);
        Start(c.arguments);
        Window dialog = MainDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog.Text(), "Setup");
        EXPECT_EQ(describe(readControls(dialog)), c.controls);
        // Cancel ends the program with 1.
        dialog.Item(IDCANCEL).PostClick();
        DWORD code = 0;
        // The wait has to come before the next row: while one instance runs, another start ends at
        // once without a dialog.
        ASSERT_TRUE(setup_.Wait(&code));
        EXPECT_EQ(code, 1u);
    }
}

// The image list goes to E:\merovia.$$$ and is expected to be there once the dialog is found. Its
// paths lose the drive and use slashes: E:\From line with other.img becomes /From line/other.img.
// image2 is given nowhere, so the second line falls back to merovia2.img, although the test
// creates no such file.
TEST_F(SetupDialog, ParametersFileWinsOverTheCommandLine)
{
    // The images are put into E:\My dl, and the folders named by path= are not created; the list
    // is expected all the same.
    Put("merovia.img");
    Put("other.img");
    Put("mine.img");
    const char arguments[] = "/disk path='E:\\From line' image1='other.img'";
    struct Case {
        const char *params; // nullptr: no parameters file
        const char *image_list;
    } cases[] = {
        {nullptr,
         "MeroviaImage0=/From line/other.img\r\nMeroviaImage1=/From line/merovia2.img\r\n"},
        {"path='E:\\From file' image1='mine.img'",
         "MeroviaImage0=/From file/mine.img\r\nMeroviaImage1=/From file/merovia2.img\r\n"},
        // Read but unusable (odd token count): neither it nor the line counts.
        {"path=x image1",
         "MeroviaImage0=/My dl/merovia.img\r\nMeroviaImage1=/My dl/merovia2.img\r\n"},
        // The first image named does not exist: no image list.
        {"image1='missing.img'", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params ? c.params : "no parameters file");
        // The last case expects no list, so one left by the case before would fail it. When there
        // is nothing to delete the call just fails, and its result is not looked at.
        DeleteFileA("E:\\merovia.$$$");
        DeleteFileA(At(".setup_params").c_str());
        if (c.params)
            Put(".setup_params", c.params);
        Start(arguments);
        Window dialog = MainDialog();
        ASSERT_TRUE(dialog);
        if (c.image_list) {
            EXPECT_EQ(ReadFile("E:\\merovia.$$$"), c.image_list);
        } else {
            EXPECT_FALSE(Exists("E:\\merovia.$$$"));
        }
        dialog.Item(IDCANCEL).PostClick();
        ASSERT_TRUE(setup_.Wait(nullptr));
    }
}

// The parameters file's line is read into a buffer of 259 characters and
// its zero: a line of 259 counts whole; one character more, a far longer
// line, or more lines after it, and only its first 259 count.
TEST_F(SetupDialog, ParametersLineAtAndPastItsBound)
{
    Put("mine.img");
    // 24 characters and 235 times p make 259. The path comes last so that the bound falls at the
    // end of its value: a q kept from beyond it would show up in both lines of the list.
    const std::string fits = "image1=mine.img path=E:\\" + std::string(235, 'p');
    ASSERT_EQ(fits.size(), winsetup::kParamsLineLimit);
    const std::string list = "MeroviaImage0=/" + std::string(235, 'p') +
                             "/mine.img\r\nMeroviaImage1=/" + std::string(235, 'p') +
                             "/merovia2.img\r\n";
    // The lengths are 259, 260, 260, 5259 and 3278, so the trace shows 260 for two of them. The
    // last one names other.img, which is not in the directory, on a second line that must not be
    // reached.
    const std::string lines[] = {fits, fits + "\n", fits + "q", fits + std::string(5000, 'q'),
                                 fits + "q\nimage1=other.img\n" + std::string(3000, 'r')};
    for (const std::string &line : lines) {
        SCOPED_TRACE(line.size());
        // All the lines expect the same list, so one left from the run before would hide a run
        // that wrote none.
        DeleteFileA("E:\\merovia.$$$");
        Put(".setup_params", line);
        Start("");
        Window dialog = MainDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(ReadFile("E:\\merovia.$$$"), list);
        dialog.Item(IDCANCEL).PostClick();
        ASSERT_TRUE(setup_.Wait(nullptr));
    }
}

TEST_F(SetupDialog, SecondInstanceEndsWithOneWithoutAWindow)
{
    Put("merovia.img");
    Start("");
    Window first = MainDialog();
    ASSERT_TRUE(first);
    // A Program of its own, because setup_ still stands for the first instance. It starts after
    // the first dialog was found, so the first instance is known to be running.
    Program second;
    ASSERT_TRUE(second.StartRaw(At("winsetup.exe"), "-images", dir_));
    DWORD code = 0;
    ASSERT_TRUE(second.Wait(&code));
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(TopWindows(second.Pid()).empty());
    // The second start must not close the first dialog; a Window tests false once its window is
    // gone.
    EXPECT_TRUE(first);
    first.Item(IDCANCEL).PostClick();
    ASSERT_TRUE(setup_.Wait(nullptr));
}

TEST_F(SetupDialog, OkWithTheInstallJobEndsTheDialog)
{
    // The installation start follows: its video mode dialog, whose Cancel
    // ends the program with 1.
    Put("merovia.img");
    // With merovia.img alone the install job is already checked, so OK needs no choice before it.
    Start("");
    Window dialog = MainDialog();
    ASSERT_TRUE(dialog);
    // Clicks that close a dialog are posted in these tests, and the test then waits for what
    // follows. Click is used where the next line reads the changed state.
    dialog.Item(IDOK).PostClick();
    Window video = WaitForDialog(setup_.Pid(), {1014});
    ASSERT_TRUE(video);
    // The main dialog has to be gone by the time the video mode dialog is found.
    EXPECT_FALSE(dialog);
    video.Item(IDCANCEL).PostClick();
    DWORD code = 0;
    ASSERT_TRUE(setup_.Wait(&code));
    EXPECT_EQ(code, 1u);
}

TEST_F(SetupDialog, DrivesAreTheRemovableOnes)
{
    Put("boot.img");
    // The order matters: the removal of A: is not undone, so the pass that needs the drive comes
    // first.
    for (bool floppy : {true, false}) {
        SCOPED_TRACE(floppy ? "with A:" : "without a removable drive");
        if (!floppy) {
            ASSERT_TRUE(RemoveDrive('A'));
        }
        Start("/disk");
        Window dialog = MainDialog();
        ASSERT_TRUE(dialog);
        const std::vector<std::string> drives = dialog.Item(kDrive).ComboItems();
        EXPECT_EQ(drives, floppy ? std::vector<std::string>{"A:\\"} : std::vector<std::string>{});
        // An empty combo has no selection, which reads as CB_ERR; with A: there, its row is
        // preselected.
        EXPECT_EQ(dialog.Item(kDrive).ComboSelection(), floppy ? 0 : CB_ERR);
        dialog.Item(IDCANCEL).PostClick();
        ASSERT_TRUE(setup_.Wait(nullptr));
    }
}

// In the first case pcmciadd.img lies in E:\boot but is not offered, while drivers.img from
// E:\floppy is. In the second, E:\boot also holds boot.cd: now pcmciadd.img is offered and
// drivers.img is not. The boot diskette appears once there, although boot.img lies in the current
// directory too.
TEST_F(SetupDialog, DisketteImagesAreLookedUpOnTheDriveThenHere)
{
    // The drive of the current directory is E:.
    struct Case {
        std::vector<std::string> files; // paths from E:\ (or, plain, in the directory)
        // The rows in the order of the combo, which is not the order of the files: the backup
        // diskette comes after the boot diskette even where mbrback.dat is put first.
        std::vector<winsetup::SetupText> shown;
    } cases[] = {
        {{"E:\\floppy\\drivers.img", "E:\\boot\\pcmciadd.img", "bootnet.img"},
         {winsetup::kTextNetworkDiskette, winsetup::kTextDriversDiskette}},
        {{"E:\\boot\\boot.cd", "E:\\boot\\pcmciadd.img", "E:\\floppy\\drivers.img", "boot.img"},
         {winsetup::kTextBootDiskette, winsetup::kTextPcmciaDiskette}},
        {{"mbrback.dat", "boot.img"}, {winsetup::kTextBootDiskette, winsetup::kTextBackupDiskette}},
    };
    for (const Case &c : cases) {
        // Cleared are the two folders on the drive and the plain names that the cases use. A new
        // case with another name has to add it here, or its file stays for the cases after it.
        RunLinux({"rm", "-rf", LinuxPath("E:\\floppy"), LinuxPath("E:\\boot")}, nullptr, nullptr);
        for (const char *name : {"boot.img", "bootnet.img", "mbrback.dat"})
            DeleteFileA(At(name).c_str());
        for (const std::string &name : c.files) {
            if (name.compare(0, 3, "E:\\") == 0) {
                // Put works below the download directory, so a path from the drive's root gets its
                // folder here: E:\floppy\drivers.img needs E:\floppy.
                ASSERT_TRUE(MakeDirs(name.substr(0, name.find_last_of('\\'))));
                ASSERT_TRUE(WriteFile(name, "image"));
            } else {
                Put(name);
            }
        }
        Start("/disk");
        Window dialog = MainDialog();
        ASSERT_TRUE(dialog);
        std::vector<std::string> expected;
        for (winsetup::SetupText n : c.shown)
            expected.push_back(Text(n));
        EXPECT_EQ(dialog.Item(kImage).ComboItems(), expected);
        EXPECT_EQ(dialog.Item(kImage).ComboSelection(), 0);
        dialog.Item(IDCANCEL).PostClick();
        ASSERT_TRUE(setup_.Wait(nullptr));
    }
}

TEST_F(SetupDialog, FormatDriveOnlyForTheBackupDiskette)
{
    Put("boot.img");
    Put("mbrback.dat", std::string(512, '\0'));
    // merovia.img makes install the job checked at the start, so the diskette choices begin
    // disabled.
    Put("merovia.img");
    Start("");
    Window dialog = MainDialog();
    ASSERT_TRUE(dialog);
    Window format = dialog.Item(kFormat);
    EXPECT_EQ(format.Text(), "Format drive");
    EXPECT_FALSE(format.Checked());
    EXPECT_FALSE(format.Enabled()); // the install job
    EXPECT_FALSE(dialog.Item(kImage).Enabled());

    dialog.Item(kDiskette).Click();
    EXPECT_TRUE(dialog.Item(kImage).Enabled() && dialog.Item(kDrive).Enabled());
    EXPECT_FALSE(format.Enabled()); // boot.img is selected
    // Row 0 is the boot diskette and row 1 the backup diskette. The button is polled after a
    // selection, since its state may follow a little later.
    dialog.Item(kImage).SelectCombo(1);
    EXPECT_TRUE(eventually([&] { return format.Enabled(); }));
    dialog.Item(kImage).SelectCombo(0);
    EXPECT_TRUE(eventually([&] { return !format.Enabled(); }));

    // Another job disables the diskette choices; back to the diskette job,
    // the image selected decides again.
    dialog.Item(kImage).SelectCombo(1);
    EXPECT_TRUE(eventually([&] { return format.Enabled(); }));
    dialog.Item(kInstall).Click();
    EXPECT_FALSE(format.Enabled());
    EXPECT_FALSE(dialog.Item(kDrive).Enabled());
    dialog.Item(kDiskette).Click();
    EXPECT_TRUE(format.Enabled());
    EXPECT_TRUE(dialog.Item(kImage).Enabled());
    dialog.Item(IDCANCEL).PostClick();
    ASSERT_TRUE(setup_.Wait(nullptr));
}

// A suite apart from SetupDialog, because its test needs a system whose language is Polish.
class SetupDialog_pl_PL : public SetupTest
{
};

TEST_F(SetupDialog_pl_PL, PolishTextsWithTheRowsKeptEnglish)
{
    // The test does not set the language itself. Where the system default is not 0x415, Polish, it
    // stops here before the program is started.
    ASSERT_EQ(GetSystemDefaultLangID(), 0x415);
    // Text() reads row 0 of the table, the English one, so the Polish row is taken directly.
    const char *const *polish = kSetupTexts[wininstall::kPolish];
    Put("boot.img");
    Put("mbrback.dat");
    Start("/disk");
    Window dialog = MainDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog.Text(), polish[winsetup::kTextCaption]);
    EXPECT_EQ(dialog.Item(kMainText).Text(), polish[winsetup::kTextMainDialog]);
    EXPECT_EQ(dialog.Item(kInstall).Text(), polish[winsetup::kTextInstall]);
    EXPECT_EQ(dialog.Item(kCdImages).Text(), polish[winsetup::kTextCdImages]);
    EXPECT_EQ(dialog.Item(kDiskette).Text(), polish[winsetup::kTextDiskette]);
    EXPECT_EQ(dialog.Item(IDCANCEL).Text(), "Anuluj");
    EXPECT_EQ(dialog.Item(kImage).ComboItems(),
              (std::vector<std::string>{polish[winsetup::kTextBootDiskette],
                                        polish[winsetup::kTextBackupDiskette]}));
    // Kept English in the Polish table: "Format drive" and "Status".
    EXPECT_EQ(dialog.Item(kFormat).Text(), "Format drive");
    // Checked in the table alone, as none of the controls read above shows this text.
    EXPECT_STREQ(polish[winsetup::kTextStatus], "Status");
    dialog.Item(IDCANCEL).PostClick();
    ASSERT_TRUE(setup_.Wait(nullptr));
}
