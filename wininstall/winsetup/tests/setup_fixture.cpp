/*
 * Prepares a download directory, runs the setup program in it and finds its main dialog. SetUp
 * copies the two programs, the Put methods add what a test needs, and Start then launches the
 * copy. setup_ holds the running program for MainDialog, and log_ names the file that ToolRuns
 * reads, so both depend on an earlier Start.
 */
#include "setup_fixture.h"

#include <algorithm>

using namespace guitest;

namespace setuptest
{

namespace
{

std::string tool(const std::string &name)
{
    return BuildPath(MEROVIA_OUTSIDE_TOOLS) + "\\" + name;
}

std::string folderOf(const std::string &path)
{
    // "E:\My dl\boot.img" gives "E:\My dl"; a name without a backslash gives an empty string.
    const size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? "" : path.substr(0, cut);
}

} // namespace

void SetupTest::SetUp()
{
    ASSERT_TRUE(InCase()) << "runs in a case prefix of its own (wine-case)";
    log_ = CaseDir() + "\\tools.log";
    ASSERT_TRUE(MakeDirs(dir_));
    ASSERT_TRUE(CopyTo(BuildPath(WINSETUP_EXE), At("winsetup.exe")));
    ASSERT_TRUE(CopyTo(tool("mkisofs.exe"), At("mkisofs.exe")));
}

void SetupTest::Put(const std::string &name, const std::string &bytes)
{
    const std::string path = At(name);
    ASSERT_TRUE(MakeDirs(folderOf(path)));
    ASSERT_TRUE(WriteFile(path, bytes)) << path;
}

void SetupTest::PutSized(const std::string &name, uint64_t size)
{
    const std::string path = At(name);
    ASSERT_TRUE(MakeDirs(folderOf(path)));
    ASSERT_TRUE(WriteSparseFile(path, size)) << path;
}

void SetupTest::PutTree(int n, const std::vector<std::string> &packages)
{
    std::string list;
    for (const std::string &name : packages)
        list += name + "\r\n";
    Put("CD_ROM" + std::to_string(n) + "\\Merovia\\RPMS\\Files.lst", list);
}

void SetupTest::Start(const std::string &arguments, const std::map<std::string, std::string> &env)
{
    std::map<std::string, std::string> all{{"MEROVIA_TOOL_LOG", log_}};
    // The caller's entries come second and so replace a default of the same name.
    for (const auto &entry : env)
        all[entry.first] = entry.second;
    ASSERT_TRUE(setup_.StartRaw(At("winsetup.exe"), arguments, dir_, all));
}

Window SetupTest::MainDialog()
{
    return WaitForDialog(setup_.Pid(), {kInstall, kCdImages, kDiskette});
}

std::vector<std::string> TreeWithSizes(const std::string &dir)
{
    std::vector<std::string> lines;
    for (const std::string &name : ListTree(dir))
        lines.push_back(name + " " + std::to_string(FileSize(dir + "\\" + name)));
    // Sorted, so that two trees compare equal whatever order ListTree gives.
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace setuptest
