// Joining part files made here, stopped midway by a cancel and run again,
// and cutting sub-images out of an image, on an engine thread.
#include "engine/vdMain.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

using enginetest::ReadFile;
using enginetest::TestBytes;
using enginetest::WriteFile;

namespace
{

class Joiner : public vdMain
{
  public:
    using vdMain::m_files;
};

std::atomic<stdThread *> g_thread{nullptr};
std::atomic<int> g_calls{0}, g_cancelAt{0};

int assemblePercent(int)
{
    if (++g_calls == g_cancelAt && g_thread.load())
        g_thread.load()->RequestCancel();
    return 0;
}

// Runs work on an engine thread and waits for its end.
void onEngineThread(const std::function<void()> &work)
{
    struct Arg {
        const std::function<void()> *work;
    } arg{&work};
    stdThread *thread = new stdThread(
        [](void *a) -> int {
            (*static_cast<Arg *>(a)->work)();
            return 0;
        },
        &arg);
    g_thread = thread;
    thread->start();
    thread->join(nullptr);
    g_thread = nullptr;
}

class Assemble : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        m_dir = std::string(cwd) + "\\asm_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(m_dir.c_str(), nullptr);
        // What an earlier run left.
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((m_dir + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA(path(found.cFileName).c_str());
            while (FindNextFileA(h, &found));
            FindClose(h);
        }
        ASSERT_TRUE(m_engine.SetInstallDir(m_dir));
        m_engine.SetAssemblePercentCallback(assemblePercent);
        g_calls = 0;
        g_cancelAt = 0;
    }
    std::string path(const std::string &name) const { return m_dir + "\\" + name; }

    std::string m_dir;
    Joiner m_engine;
};

TEST_F(Assemble, StoppedJoinContinuesAtTheFirstPartLeft)
{
    const uint32_t P = 204800; // two copy blocks a part
    const std::vector<uint8_t> bytes = TestBytes(5 * P + 1000);
    const std::string source(bytes.begin(), bytes.end());
    vdFileInfo file;
    std::strcpy(file.name, "a.bin");
    file.remoteSize = static_cast<uint32_t>(source.size());
    file.partSize = P;
    for (int k = 0; k < 6; ++k) {
        std::string part = source.substr(k * P, P);
        if (k == 5)
            part += "overlong!"; // a last part with bytes past the file's end
        ASSERT_TRUE(WriteFile(path("a.bin_." + std::to_string(k)), part));
    }
    // Stopped in part 1, after its first block.
    g_cancelAt = 5;
    // The cancel ends the thread inside the join.
    bool ok = false;
    onEngineThread([&] { ok = m_engine.AssembleFile(&file); });
    EXPECT_TRUE(ReadFile(path("a.bin_.tmp")) == source.substr(0, P + 102400));
    EXPECT_TRUE(ReadFile(path("a.bin_.0")).empty());
    EXPECT_EQ(ReadFile(path("a.bin_.1")).size(), P);
    // What was joined agrees with the part it emptied; one byte short of it
    // does not.
    EXPECT_TRUE(m_engine.CheckFileStatsAfterInterruptedAssembling(&file));
    {
        const std::string joined = ReadFile(path("a.bin_.tmp"));
        ASSERT_TRUE(WriteFile(path("a.bin_.tmp"), joined.substr(0, P - 1)));
        EXPECT_FALSE(m_engine.CheckFileStatsAfterInterruptedAssembling(&file));
        ASSERT_TRUE(WriteFile(path("a.bin_.tmp"), joined));
    }

    g_cancelAt = 0;
    onEngineThread([&] { ok = m_engine.AssembleFile(&file); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ReadFile(path("a.bin")) == source);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(GetFileAttributesA(path("a.bin_." + std::to_string(k)).c_str()),
                  INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(path("a.bin_.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Assemble, SubImagesInsideTheirImageOnly)
{
    const std::vector<uint8_t> bytes = TestBytes(300000);
    const std::string image(bytes.begin(), bytes.end());
    ASSERT_TRUE(WriteFile(path("m.img1"), image));
    ASSERT_TRUE(WriteFile(path("boot.img"), "stale"));
    vdFileInfo file;
    std::strcpy(file.name, "m.img1");
    file.image = 1;
    file.remoteSize = static_cast<uint32_t>(image.size());
    file.subImages = {{"boot.img", 1000, 150000}, {"drivers.img", 200000, 100001}};
    m_engine.m_files.push_back(file);
    bool ok = true;
    onEngineThread([&] { ok = m_engine.MakeSubImages(); });
    EXPECT_FALSE(ok); // the second one would run past the image's end
    EXPECT_TRUE(ReadFile(path("boot.img")) == image.substr(1000, 150000));
    EXPECT_EQ(GetFileAttributesA(path("drivers.img").c_str()), INVALID_FILE_ATTRIBUTES);

    // Exactly at the end is inside.
    m_engine.m_files[0].subImages[1].size = 100000;
    onEngineThread([&] { ok = m_engine.MakeSubImages(); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ReadFile(path("drivers.img")) == image.substr(200000));
}

} // namespace
