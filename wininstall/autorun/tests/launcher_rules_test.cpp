// The CD launcher's temporary folder, free-space check and file lists.
#include "autorun/launcher_rules.h"

#include <gtest/gtest.h>

using namespace autorun;

// Each row runs against a Windows directory on C:, so an expected "C:" means that the folder was
// moved off the CD drive.
TEST(LauncherRules, TemporaryFolder)
{
    // dir is also checked for the kNoDrive rows, where the rule still returns the path without its
    // trailing backslash.
    struct Case {
        const char *temp, *cd;
        TempCheck check;
        const char *dir;
    } cases[] = {
        {"C:\\Temp\\", "D:", TempCheck::kOk, "C:\\Temp"},
        {"E:\\tmp", "D:", TempCheck::kOk, "E:\\tmp"},
        // On the CD drive: the drive of the Windows directory.
        {"D:\\TEMP\\", "D:", TempCheck::kOk, "C:"},
        {"d:\\x", "D:", TempCheck::kOk, "C:"},
        {"\\\\server\\tmp\\", "D:", TempCheck::kNoDrive, "\\\\server\\tmp"},
        {"", "D:", TempCheck::kNoDrive, ""},
        {"T", "D:", TempCheck::kNoDrive, "T"},
    };
    for (const Case &c : cases) {
        TempFolder folder = ChooseTempFolder(c.temp, c.cd, "C:\\WINDOWS");
        EXPECT_EQ(folder.check, c.check) << c.temp;
        EXPECT_EQ(folder.dir, c.dir) << c.temp;
    }
    // T plus "\MRVBoot" may hold 259 characters, not one more.
    std::string fits = "C:\\" + std::string(259 - 8 - 3, 't');
    EXPECT_EQ(ChooseTempFolder(fits, "D:", "C:\\WINDOWS").check, TempCheck::kOk);
    EXPECT_EQ(ChooseTempFolder(fits + "t", "D:", "C:\\WINDOWS").check, TempCheck::kTooLong);
}

// The comparison is strict: exactly 1048576 bytes are refused and one byte more is enough.
TEST(LauncherRules, MoreThanOneMebibyteFreeIsNeeded)
{
    EXPECT_FALSE(EnoughFreeSpace(0));
    EXPECT_FALSE(EnoughFreeSpace(1048576));
    EXPECT_TRUE(EnoughFreeSpace(1048577));
}

TEST(LauncherRules, FilesOfEachFamily)
{
    // InstallFiles looks at nt alone, so every family without it gets the shorter list with
    // loadlin.exe.
    wininstall::WindowsFamily nt, win98;
    nt.nt = true;
    win98.win9x = true;
    std::vector<std::string> names;
    for (const InstallFile &file : InstallFiles(nt))
        names.push_back(std::string(file.folder) + "\\" + file.name);
    // Vectors compare in order, so reordering the list in InstallFiles fails here even when the
    // files are the same.
    EXPECT_EQ(names,
              (std::vector<std::string>{"\\winutils\\zimage", "\\winutils\\initrd.img",
                                        "\\winutils\\winsetup.exe", "\\winutils\\mrvldr.exe",
                                        "\\winutils\\mrvldr.sys", "\\winutils\\bootmenu.exe",
                                        "\\winutils\\bootsect.sys", "\\winutils\\mbr.sys",
                                        "\\winutils\\mouse.com", "\\winutils\\mbrundo.exe"}));
    // Otherwise the ten NT names would stay in front of the second list.
    names.clear();
    for (const InstallFile &file : InstallFiles(win98))
        names.push_back(std::string(file.folder) + "\\" + file.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"\\winutils\\zimage", "\\winutils\\initrd.img",
                                        "\\winutils\\winsetup.exe", "\\dosutils\\loadlin.exe"}));
}
