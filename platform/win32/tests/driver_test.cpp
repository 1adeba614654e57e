// The GUI test driver's own ground: the case prefix (drives, shell folders,
// per-program versions, locale) and the outside-program stand-in.
#include "gui_driver.h"

#include <gtest/gtest.h>

#include <commctrl.h>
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

TEST(ControlItems, ListAndTreeViewsReadThroughTheirProcessMemory)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | WS_VISIBLE | LVS_REPORT, 0, 0, 300,
                                200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(list);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 100;
    column.pszText = const_cast<char *>("Location");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
    const char *sites[] = {"http://a.example/", "ftp://b.example/"};
    for (int i = 0; i < 2; ++i) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char *>(sites[i]);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        item.iSubItem = 1;
        item.pszText = const_cast<char *>(i ? "Poland" : "Korea");
        SendMessageA(list, LVM_SETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
    }
    LVITEMA state{};
    state.stateMask = LVIS_STATEIMAGEMASK;
    state.state = INDEXTOSTATEIMAGEMASK(2);
    SendMessageA(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    Window view(list);
    EXPECT_EQ(view.ListViewItems(), (std::vector<std::string>{sites[0], sites[1]}));
    EXPECT_EQ(view.ListViewItems(1), (std::vector<std::string>{"Korea", "Poland"}));
    EXPECT_EQ(view.ListViewChecks(), (std::vector<bool>{false, true}));

    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(tree);
    auto add = [&](HTREEITEM parent, const char *text) {
        TVINSERTSTRUCTA insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<char *>(text);
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    };
    HTREEITEM base = add(TVI_ROOT, "Base");
    add(base, "glibc");
    add(add(base, "X11"), "xterm");
    add(TVI_ROOT, "Games");
    EXPECT_EQ(Window(tree).TreeItems(),
              (std::vector<std::string>{"Base", "  glibc", "  X11", "    xterm", "Games"}));
    DestroyWindow(tree);
    DestroyWindow(list);
}
