// Files of the download folder as the engine object makes them: space
// allocation, gunzip, truncation, and server names that must stay inside.
#include "engine/vdMain.h"

#include "engine/vdText.h"
#include "engine/vd_wrapper.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

using enginetest::FixturePath;
using enginetest::ReadFile;
using enginetest::WriteFile;

namespace
{

std::string testName()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::string workDir()
{
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    return cwd;
}

std::set<std::string> listing(const std::string &dir)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do
            names.insert(found.cFileName);
        while (FindNextFileA(h, &found));
        FindClose(h);
    }
    return names;
}

void removeFolder(const std::string &dir)
{
    for (const std::string &name : listing(dir))
        if (name != "." && name != "..")
            DeleteFileA((dir + "\\" + name).c_str());
    RemoveDirectoryA(dir.c_str());
}

// Keeps the events it is given instead of acting on them.
class RecordingEngine : public vdMain
{
  public:
    bool SetStatus(int event, unsigned long argument) override
    {
        events.emplace_back(event, argument);
        return true;
    }
    std::vector<std::pair<int, unsigned long>> events;
};

// An engine on a download folder of its own inside a parent folder of the
// test's, so that whatever lands beside the download folder shows.
class EngineFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_parent = workDir() + "\\files_" + testName();
        m_dir = m_parent + "\\dl";
        removeFolder(m_dir);
        removeFolder(m_parent);
        CreateDirectoryA(m_parent.c_str(), nullptr);
        ASSERT_TRUE(m_engine.Init());
        ASSERT_TRUE(m_engine.SetInstallDir(m_dir));
    }
    void TearDown() override
    {
        removeFolder(m_dir);
        removeFolder(m_parent);
    }
    RecordingEngine m_engine;
    std::string m_parent, m_dir;
};

TEST_F(EngineFiles, CreateWithSizeAndTruncate)
{
    const uint32_t size = 30u << 20;
    DWORD started = GetTickCount();
    ASSERT_TRUE(m_engine.CreateFileWithSize("big.img", size, true));
    DWORD took = GetTickCount() - started;
    EXPECT_EQ(m_engine.LocalFileSize("big.img"), static_cast<int64_t>(size));
    EXPECT_EQ(m_engine.AllocatedBytes(), size);
    const auto events = m_engine.events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, 29);
    EXPECT_EQ(events[1].first, 30);
    EXPECT_LT(took, 20000u) << "the pauses between steps dominate";

    // Again: nothing more to allocate; a smaller size cuts it.
    ASSERT_TRUE(m_engine.CreateFileWithSize("big.img", size, true));
    EXPECT_EQ(m_engine.AllocatedBytes(), size);
    ASSERT_TRUE(m_engine.CreateFileWithSize("big.img", 1000, false));
    EXPECT_EQ(m_engine.LocalFileSize("big.img"), 1000);
    ASSERT_TRUE(m_engine.TruncateFileToSize(m_engine.LocalPath("big.img").c_str(), 10));
    EXPECT_EQ(m_engine.LocalFileSize("big.img"), 10);
    EXPECT_FALSE(m_engine.TruncateFileToSize(m_engine.LocalPath("none").c_str(), 10));
}

TEST_F(EngineFiles, DecompressGzipFiles)
{
    // Made by gzip(1) in the tests' folder when they are built.
    const std::string plain = ReadFile("gzip_sample.txt");
    const std::string packed = ReadFile("gzip_sample.txt.gz");
    ASSERT_GT(plain.size(), 2u * kGunzipBlock);
    ASSERT_TRUE(WriteFile(m_dir + "\\Packages.gz", packed));
    ASSERT_TRUE(WriteFile(m_dir + "\\cut.gz", packed.substr(0, packed.size() / 2)));
    ASSERT_TRUE(WriteFile(m_dir + "\\plain.gz", plain));
    ASSERT_TRUE(WriteFile(m_dir + "\\hdlist", "not packed"));

    struct Case {
        const char *name;
        bool ok;
        const char *made; // the file it leaves, or null
    } cases[] = {{"Packages.gz", true, "Packages"},
                 {"cut.gz", false, nullptr},
                 {"plain.gz", false, nullptr},
                 {"hdlist", true, nullptr},
                 {"missing.gz", false, nullptr}};
    for (const Case &c : cases) {
        vdFileInfo file;
        std::strcpy(file.name, c.name);
        EXPECT_EQ(m_engine.DecompressFile(&file), c.ok) << c.name;
    }
    EXPECT_EQ(ReadFile(m_dir + "\\Packages"), plain);
    EXPECT_EQ(ReadFile(m_dir + "\\Packages.gz"), packed); // the packed file stays
    EXPECT_FALSE(m_engine.FileExists("cut"));
    EXPECT_FALSE(m_engine.FileExists("plain"));
    EXPECT_TRUE(m_engine.FileExists("cut.gz"));
}

TEST_F(EngineFiles, ServerNamesStayInsideTheDownloadFolder)
{
    ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig", ReadFile(FixturePath("vdConfig.evil"))));
    const std::set<std::string> before = listing(m_parent);
    ASSERT_TRUE(m_engine.ParseConfigFile());
    ASSERT_TRUE(m_engine.GetLocalFilesInfo());
    std::vector<vdFileInfo> files = m_engine.Files();
    ASSERT_EQ(files.size(), 5u);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].status, kFileInfoError) << i;
        EXPECT_EQ(files[i].skipped, 1) << i;
    }
    EXPECT_EQ(m_engine.Status().messageId, 26);
    EXPECT_EQ(m_engine.Status().statusClass, kStatusServerError);

    // The caller's list is held to the same rule.
    ASSERT_TRUE(m_engine.SetLocalFilesInfo({"/pub/..\\evil", "c:evil", "/pub/", "/pub/good.gz"}));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_engine.Files()[i].status, kFileInfoError) << i;
    EXPECT_EQ(m_engine.Files()[3].status, kFileReady);

    // Even asked directly, nothing is made of such a name.
    for (vdFileInfo &file : files) {
        file.remoteSize = 100;
        std::strcat(file.name, ".gz");
        const bool plain = IsPlainFileName(file.name);
        EXPECT_EQ(m_engine.CreateFileOfRecord(&file, false), plain) << file.name;
        if (!plain) {
            EXPECT_FALSE(m_engine.DecompressFile(&file)) << file.name;
        }
    }
    for (const char *name : {"..\\evil", "c:evil", "..\\evil.gz"})
        EXPECT_FALSE(m_engine.CreateFileWithSize(name, 10, false)) << name;
    EXPECT_EQ(listing(m_parent), before);
    EXPECT_EQ(GetFileAttributesA((workDir() + "\\evil").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A listed name and its server folder go into fields of kPathSize
// characters with their zero: what fits is taken whole, one character more
// or far more marks the file as an information error, its fields still
// ended within their size.
TEST_F(EngineFiles, ListedNamesAtAndPastTheirFields)
{
    const std::string fits(kPathSize - 1, 'n'),
        folder = "/" + std::string(kPathSize - 3, 'd') + "/";
    ASSERT_EQ(folder.size(), kPathSize - 1);
    struct {
        std::string listed, directory, name; // empty directory: refused
    } cases[] = {
        {"/pub/" + fits, "/pub/", fits},
        {"/pub/" + fits + "n", "", ""},
        {"/pub/" + std::string(20 * kPathSize, 'n'), "", ""},
        {folder + "a.rpm", folder, "a.rpm"},
        {"/d" + folder + "a.rpm", "", ""},
        {"/" + std::string(20 * kPathSize, 'd') + "/a.rpm", "", ""},
    };
    std::vector<std::string> listed;
    for (const auto &c : cases)
        listed.push_back(c.listed);
    ASSERT_TRUE(m_engine.SetLocalFilesInfo(listed));
    const std::vector<vdFileInfo> files = m_engine.Files();
    ASSERT_EQ(files.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < files.size(); ++i) {
        const vdFileInfo &file = files[i];
        EXPECT_LT(strnlen(file.name, sizeof file.name), sizeof file.name) << i;
        EXPECT_LT(strnlen(file.directory, sizeof file.directory), sizeof file.directory) << i;
        if (cases[i].directory.empty()) {
            EXPECT_EQ(file.status, kFileInfoError) << i;
            EXPECT_EQ(file.skipped, 1) << i;
        } else {
            EXPECT_EQ(file.status, kFileReady) << i;
            EXPECT_EQ(file.directory, cases[i].directory) << i;
            EXPECT_EQ(file.name, cases[i].name) << i;
        }
    }
}

// The same fields filled from a server configuration, whose reader takes
// lines of at most 253 characters before their line end (read in text
// mode here, so CR LF is one "\n"): the longest name or checksum file such
// a line holds is taken whole; a listed name one character longer or far
// longer refuses the list, a checksum file that long counts as none.
TEST_F(EngineFiles, ConfiguredNamesAtAndPastTheirFields)
{
    const size_t line = 253;
    const std::string head =
        "[Locations]\r\nCount=1\r\nURL0=http://127.0.0.2/pub\r\n[Snapshots]\r\n"
        "Count=1\r\nSnapshot0=/s\r\n[/s]\r\n";
    const std::string name(line - std::strlen("Package0=/pub/"), 'n');
    const std::string sum(line - std::strlen("ChecksumFile1="), 'c');
    ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig",
                          head + "Count=3\r\nPackage0=/pub/" + name +
                              "\r\nPackage1=/pub/a.rpm\r\nChecksumFile1=" + sum +
                              "\r\nPackage2=/pub/b.rpm\r\nChecksumFile2=" + sum + "c\r\n"));
    ASSERT_TRUE(m_engine.ParseConfigFile());
    ASSERT_TRUE(m_engine.GetLocalFilesInfo());
    const std::vector<vdFileInfo> files = m_engine.Files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(std::string(files[0].name), name);
    EXPECT_EQ(std::string(files[1].checksumFile), sum);
    EXPECT_TRUE(files[1].hasChecksumFile);
    EXPECT_EQ(files[2].checksumFile[0], '\0');
    EXPECT_FALSE(files[2].hasChecksumFile);
    for (const vdFileInfo &file : files)
        EXPECT_NE(file.status, kFileInfoError) << file.name;

    for (size_t size : {name.size() + 1, 20 * kPathSize}) {
        RecordingEngine engine;
        ASSERT_TRUE(engine.Init() && engine.SetInstallDir(m_dir));
        ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig", head + "Count=1\r\nPackage0=/pub/" +
                                                        std::string(size, 'n') + "\r\n"));
        ASSERT_TRUE(engine.ParseConfigFile()) << size;
        EXPECT_FALSE(engine.GetLocalFilesInfo()) << size;
        EXPECT_TRUE(engine.Files().empty()) << size;
    }
}

} // namespace
