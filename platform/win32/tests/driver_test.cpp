// The GUI test driver's own ground: the case prefix (drives, shell folders,
// per-program versions, locale) and the outside-program stand-in.
#include "gui_driver.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdlib>

using namespace guitest;

namespace
{

std::string tool(const std::string &name)
{
    return BuildPath(MEROVIA_OUTSIDE_TOOLS) + "\\" + name;
}

} // namespace

TEST(CasePrefix, DrivesAndShellFoldersAreTheCasesOwn)
{
    ASSERT_TRUE(InCase());
    EXPECT_EQ(GetDriveTypeA("A:\\"), DRIVE_REMOVABLE);
    EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeA("E:\\"), DRIVE_FIXED);
    ASSERT_TRUE(WriteFile("D:\\probe", "cd"));
    EXPECT_EQ(ReadFile(CaseDir() + "\\d\\probe"), "cd");

    // The desktop is a folder of the case prefix, not the machine user's.
    char desktop[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE));
    std::string probe = std::string(desktop) + "\\probe.txt";
    ASSERT_TRUE(WriteFile(probe, "x"));
    DWORD attributes = GetFileAttributesA(desktop);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << desktop;
    DeleteFileA(probe.c_str());
}

TEST(OutsideTool, LogsItsArgumentsDirectoryAndExitsAsTold)
{
    ASSERT_TRUE(InCase());
    const std::string log = CaseDir() + "\\tools.log";
    ASSERT_TRUE(MakeDirs("E:\\My dl"));
    Program run;
    ASSERT_TRUE(run.Start(tool("mkisofs.exe"),
                          {"-J", "E:\\My dl\\CD_ROM1", "say \"hi\"", "a\\\\", "", "-o", "out.iso"},
                          "E:\\My dl", {{"MEROVIA_TOOL_LOG", log}, {"MEROVIA_TOOL_EXIT", "3"}}));
    DWORD code = 0;
    ASSERT_TRUE(run.Wait(&code));
    EXPECT_EQ(code, 3u);
    std::vector<ToolRun> runs = ReadToolLog(log);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "mkisofs.exe");
    EXPECT_EQ(runs[0].cwd, "E:\\My dl");
    std::vector<std::string> expected{
        "-J", "E:\\My dl\\CD_ROM1", "say \"hi\"", "a\\\\", "", "-o", "out.iso"};
    ASSERT_EQ(runs[0].args.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(runs[0].args.begin() + 1, runs[0].args.end()), expected);
    // As mkisofs it writes the -o file in its current directory.
    EXPECT_TRUE(Exists("E:\\My dl\\out.iso"));

    // A name-specific exit code wins over the common one.
    Program again;
    ASSERT_TRUE(again.Start(tool("rawrite.exe"), {}, "E:\\",
                            {{"MEROVIA_TOOL_LOG", log},
                             {"MEROVIA_TOOL_EXIT", "3"},
                             {"MEROVIA_TOOL_EXIT_RAWRITE", "259"}}));
    ASSERT_TRUE(again.Wait(&code));
    EXPECT_EQ(code, 259u);
    EXPECT_EQ(ReadToolLog(log).size(), 2u);
}

TEST(CasePrefix, WindowsVersionIsSetPerProgram)
{
    ASSERT_TRUE(InCase());
    const std::string log = CaseDir() + "\\tools.log";
    SetProgramVersion("mkisofs.exe", "win98");
    SetProgramVersion("rawrite.exe", "winme");
    for (const char *name : {"mkisofs.exe", "rawrite.exe", "mrvldr.exe"}) {
        Program run;
        ASSERT_TRUE(run.Start(tool(name), {}, "E:\\", {{"MEROVIA_TOOL_LOG", log}}));
        ASSERT_TRUE(run.Wait(nullptr));
    }
    std::vector<ToolRun> runs = ReadToolLog(log);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].version, "4.10 1");
    EXPECT_EQ(runs[1].version, "4.90 1");
    EXPECT_EQ(runs[2].version.substr(runs[2].version.size() - 1), "2"); // the NT family
}

TEST(CaseLocale_pl_PL, PolishLocaleGivesPolishLanguageAndCodePage)
{
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0415);
    EXPECT_EQ(GetACP(), 1250u);
}

TEST(CasePrefix, LinuxProgramsAndDriveRemoval)
{
    ASSERT_TRUE(InCase());
    std::string output;
    int status = -1;
    ASSERT_TRUE(
        RunLinux({"sh", "-c", "echo \"$1\"; exit 3", "sh", "it's E:\\x"}, &output, &status));
    EXPECT_EQ(output, "it's E:\\x\n");
    EXPECT_EQ(status, 3);
    ASSERT_TRUE(MakeDirs("E:\\My dl") && WriteFile("E:\\My dl\\probe", "on E:"));
    ASSERT_TRUE(RunLinux({"cat", LinuxPath("E:\\My dl\\probe")}, &output, &status));
    EXPECT_EQ(output, "on E:");

    EXPECT_TRUE(GetLogicalDrives() & 1);
    ASSERT_TRUE(RemoveDrive('A'));
    EXPECT_FALSE(GetLogicalDrives() & 1);
    EXPECT_FALSE(Exists("A:\\"));
}
