// The top threads through the API with an engine whose transfers follow a
// script (no network): events and log lines in order, a file fetched again
// after a failed check, the finished marker, StopDownload during each top
// thread, a transfer thread that shuts the engine down while it is being
// cancelled, host names and FTP error codes.
#include "engine/vdMain.h"

#include "engine/vdLog.h"
#include "engine/vd_wrapper.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

using enginetest::FixturePath;
using enginetest::ReadFile;
using enginetest::WriteFile;

namespace
{

class ScriptedEngine;
ScriptedEngine *g_engine = nullptr;

class ScriptedEngine : public vdMain
{
  public:
    using vdMain::m_urls;

    bool SetStatus(int event, unsigned long argument) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            events.push_back(event);
        }
        return vdMain::SetStatus(event, argument);
    }
    bool LookUpHost(const char *host, char *address) override
    {
        if (std::strstr(host, ".invalid"))
            return false; // a name nobody knows, without asking the network
        return vdMain::LookUpHost(host, address);
    }
    bool RunSimultaneousLogic(bool infoMode) override
    {
        ReleaseCurFileLock();
        wait(infoMode ? stallInfo : stallFetch);
        if (infoMode) {
            for (vdFileInfo &file : m_files) {
                file.remoteSize = static_cast<uint32_t>(content(file.name).size());
                file.remoteTime = 1009843200;
            }
            return infoOk;
        }
        if (transferShutsDown)
            return runTransferThatShutsDown();
        if (raiseError)
            throw stdError("test", "thread wasn't inited!");
        const std::string name = CurFileInfo->name;
        ++fetches[name];
        return WriteFile(LocalPath(name.c_str()), content(name));
    }
    bool VerifyFile(vdFileInfo *file) override
    {
        if (verifyFailures[file->name] > 0) {
            --verifyFailures[file->name];
            return false;
        }
        return true;
    }
    bool AssembleFile(vdFileInfo *) override
    {
        wait(stallAssemble);
        return true;
    }
    bool CheckFileByParts(vdFileInfo *) override { return true; }
    bool MakeSubImages() override { return true; }

    std::string content(const std::string &name)
    {
        auto found = contents.find(name);
        return found != contents.end() ? found->second : "data of " + name;
    }
    // A stall: the top thread waits at its shutdown checks until stopped.
    void wait(bool stall)
    {
        if (!stall)
            return;
        stalled = true;
        for (;;) {
            CheckShutdown();
            Sleep(10);
        }
    }
    // A transfer thread that meets a fatal event with no error callback,
    // so it runs the shutdown itself, while this thread cancels it.
    bool runTransferThatShutsDown()
    {
        auto *thread = new stdThread(
            [](void *engine) {
                stdThread::PermitCancel(true);
                static_cast<ScriptedEngine *>(engine)->SetStatus(0, 0);
            },
            this, nullptr, nullptr);
        m_urls[0].Thread = thread;
        thread->start();
        while (!ShuttingDown())
            Sleep(1);
        KillAllThreads();
        transferEnded = thread->state() == stdThread::STATE_TERMINATED;
        m_urls[0].Thread = nullptr;
        return false;
    }
    std::vector<int> eventsSeen()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }

    std::mutex lock;
    std::vector<int> events;
    std::map<std::string, std::string> contents;
    std::map<std::string, int> fetches;
    std::map<std::string, int> verifyFailures;
    bool infoOk = true;
    bool stallInfo = false, stallFetch = false, stallAssemble = false;
    bool transferShutsDown = false;
    bool raiseError = false;
    std::atomic<bool> stalled{false};
    std::atomic<bool> transferEnded{false};
};

// Is every event of want in seen, in this order?
bool inOrder(const std::vector<int> &seen, const std::vector<int> &want)
{
    size_t at = 0;
    for (int event : seen)
        if (at < want.size() && event == want[at])
            ++at;
    return at == want.size();
}

std::string testName()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class TopThreads : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        DoneVantor();
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        m_dir = std::string(cwd) + "\\top_" + testName();
        clean();
        CreateDirectoryA(m_dir.c_str(), nullptr);
        SetVantorEngineFactory([]() -> vdMain * { return g_engine = new ScriptedEngine; });
        _putenv("VANTOR_CONFIG_URL=127.0.0.2/install/vantor");
        ASSERT_TRUE(InitVantorLog(m_dir.c_str()));
        ASSERT_TRUE(InitVantor());
        _putenv("VANTOR_CONFIG_URL=");
        ASSERT_TRUE(ApplyVantorSettings(m_dir.c_str(), nullptr, 0, nullptr, nullptr));
        g_engine->contents["vdConfig"] = ReadFile(FixturePath("vdConfig"));
        g_engine->contents["md5sums"] = "0123456789abcdef0123456789abcdef  hdlist\n";
        g_engine->contents["merovia.img1.md5"] = "0 100 0123456789abcdef0123456789abcdef\n";
        g_engine->contents["merovia.img2.md5"] = "0 100 0123456789abcdef0123456789abcdef\n";
    }
    void TearDown() override
    {
        DoneVantor();
        SetVantorEngineFactory(nullptr);
        clean();
    }
    void clean()
    {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((m_dir + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((m_dir + "\\" + found.cFileName).c_str());
            while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(m_dir.c_str());
    }
    bool exists(const char *name) const
    {
        return GetFileAttributesA((m_dir + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::string log() const
    {
        std::string text;
        for (char c : ReadFile(m_dir + "\\.vantor.log"))
            if (c != '\r')
                text += c;
        return text;
    }
    // Mirrors of the test's own, so that nothing is looked up on the network.
    void ownMirrors()
    {
        std::vector<std::string> urls{"http://127.0.0.2/pub", "http://127.0.0.3/pub"};
        ASSERT_TRUE(SetVantorSourcesList(&urls));
    }
    std::string m_dir;
};

TEST_F(TopThreads, InitVantorPhase1FetchesTheConfiguration)
{
    ASSERT_TRUE(InitVantorPhase1(nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(inOrder(g_engine->eventsSeen(), {61, 49, 51, 2}));
    EXPECT_EQ(ReadFile(m_dir + "\\vdConfig"), ReadFile(FixturePath("vdConfig")));
    EXPECT_TRUE(exists("vdConfig.ok"));
    std::vector<std::string> urls, descriptions;
    ASSERT_TRUE(GetVantorSourcesList(&urls, &descriptions));
    EXPECT_EQ(urls.size(), 4u);

    // Fetched already: not again.
    g_engine->events.clear();
    ASSERT_TRUE(InitVantorPhase1(nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(g_engine->eventsSeen(), std::vector<int>{1});
    EXPECT_EQ(g_engine->fetches["vdConfig"], 1);

    // No location answers: event 60, the call fails.
    std::remove((m_dir + "\\vdConfig.ok").c_str());
    g_engine->infoOk = false;
    EXPECT_FALSE(InitVantorPhase1(nullptr, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(inOrder(g_engine->eventsSeen(), {61, 60}));
}

TEST_F(TopThreads, DownloadImagesAndAFileFetchedAgain)
{
    ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig", ReadFile(FixturePath("vdConfig"))));
    ownMirrors();
    g_engine->verifyFailures["merovia.img2"] = 1;
    ASSERT_TRUE(DownloadImages(nullptr));
    EXPECT_TRUE(inOrder(g_engine->eventsSeen(), {61, 4, 5, 56, 64, 80, 49, 51, 84}));
    EXPECT_EQ(g_engine->fetches["merovia.img1"], 1);
    EXPECT_EQ(g_engine->fetches["merovia.img2"], 2);
    EXPECT_EQ(g_engine->fetches["comps.gz"], 0); // an information error
    EXPECT_EQ(ReadFile(m_dir + "\\hdlist"), "data of hdlist");
    EXPECT_STREQ(g_engine->Files()[2].checksum, "0123456789abcdef0123456789abcdef");
    ASSERT_EQ(g_engine->Files()[0].partChecksums.size(), 1u);
    EXPECT_TRUE(exists(".ok"));
    EXPECT_TRUE(exists(".info"));
    EXPECT_TRUE(exists(".stats"));
    const std::string text = log();
    size_t at = 0;
    for (const char *line :
         {"SDP(): Loading saved internal information...", "SDP(): Getting file's list...",
          "SDP(): Resolving mirrors names...", "SDP(): Loading saved statistics...",
          "Loading required files information...", "attempting to check free space...",
          "Loading checksum information...", "SDP(): Saving internal information...",
          "SDP(): Entering files download loop...",
          "SDP(): First crc check of file merovia.img2 failed! Trying again...",
          "SDP(): Loop finished, saving statistics...",
          "StartDownloadProcess() thread finished with... success"}) {
        at = text.find(line, at);
        EXPECT_NE(at, std::string::npos) << line;
        if (at == std::string::npos)
            break;
    }

    // The finished marker ends the next download at once.
    g_engine->events.clear();
    ASSERT_TRUE(DownloadImages(nullptr));
    EXPECT_EQ(g_engine->eventsSeen(), std::vector<int>{84});
    EXPECT_NE(log().find("RFsI(): .ok file detected! Finishing process..."), std::string::npos);
}

TEST_F(TopThreads, SecondFailedCheckEndsTheDownload)
{
    ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig", ReadFile(FixturePath("vdConfig"))));
    ownMirrors();
    g_engine->verifyFailures["merovia.img1"] = 2;
    EXPECT_FALSE(DownloadImages(nullptr));
    EXPECT_TRUE(inOrder(g_engine->eventsSeen(), {80, 49, 51, 49, 51, 42}));
    EXPECT_EQ(g_engine->fetches["merovia.img1"], 2);
    EXPECT_EQ(g_engine->fetches["hdlist"], 0);
    EXPECT_EQ(g_engine->Status().statusClass, kStatusIntegrity);
    EXPECT_FALSE(exists(".ok"));
}

TEST_F(TopThreads, StopDownloadEndsEachTopThread)
{
    ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig", ReadFile(FixturePath("vdConfig"))));
    struct Case {
        const char *name;
        bool ScriptedEngine::*stall;
        std::function<bool()> call;
    } cases[] = {
        {"InitVantorPhase1", &ScriptedEngine::stallInfo,
         [] { return InitVantorPhase1(nullptr, nullptr, 0, nullptr, nullptr); }},
        {"DownloadImages", &ScriptedEngine::stallFetch, [] { return DownloadImages(nullptr); }},
        {"AssemblingFiles", &ScriptedEngine::stallAssemble, [] { return AssemblingFiles(); }},
    };
    for (Case &c : cases) {
        ASSERT_TRUE(DoneVantor());
        _putenv("VANTOR_CONFIG_URL=127.0.0.2/install/vantor");
        ASSERT_TRUE(InitVantor());
        _putenv("VANTOR_CONFIG_URL=");
        ASSERT_TRUE(ApplyVantorSettings(m_dir.c_str(), nullptr, 0, nullptr, nullptr));
        std::remove((m_dir + "\\vdConfig.ok").c_str());
        std::remove((m_dir + "\\.stats").c_str());
        std::remove((m_dir + "\\.ok").c_str());
        if (c.stall != &ScriptedEngine::stallInfo)
            ownMirrors();
        g_engine->contents["vdConfig"] = ReadFile(FixturePath("vdConfig"));
        if (c.stall == &ScriptedEngine::stallAssemble) {
            std::vector<std::string> images;
            GetVantorImagesCount(&images);
        }
        g_engine->*c.stall = true;
        std::atomic<int> result{-1};
        std::thread worker([&] { result = c.call() ? 1 : 0; });
        while (!g_engine->stalled)
            Sleep(1);
        const DWORD stopped = GetTickCount();
        EXPECT_TRUE(StopDownload()) << c.name;
        while (result < 0 && GetTickCount() - stopped < 10000)
            Sleep(5);
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_LT(GetTickCount() - stopped, 5000u) << c.name;
        if (result < 0) {
            worker.detach();
            FAIL() << c.name << " did not end";
        }
        worker.join();
        EXPECT_TRUE(exists(".stats")) << c.name;
        EXPECT_EQ(g_engine->TopThread(), nullptr) << c.name;
    }
    EXPECT_TRUE(DoneVantor());
    EXPECT_TRUE(InitVantor());
}

TEST_F(TopThreads, TransferThreadRunningShutdownWhileCancelled)
{
    ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig", ReadFile(FixturePath("vdConfig"))));
    ownMirrors();
    g_engine->transferShutsDown = true;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = DownloadImages(nullptr) ? 1 : 0; });
    const DWORD started = GetTickCount();
    while (result < 0 && GetTickCount() - started < 20000)
        Sleep(5);
    ASSERT_EQ(result, 0);
    worker.join();
    EXPECT_TRUE(g_engine->transferEnded);
    EXPECT_TRUE(DoneVantor());
}

TEST_F(TopThreads, EngineErrorOnTheTopThreadIsAFatalError)
{
    ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig", ReadFile(FixturePath("vdConfig"))));
    ownMirrors();
    g_engine->raiseError = true;
    EXPECT_FALSE(DownloadImages(nullptr));
    EXPECT_EQ(g_engine->Status().statusClass, kStatusFatal);
    EXPECT_EQ(g_engine->TopThread(), nullptr);
    EXPECT_NE(log().find("top thread stopped by an engine error: thread wasn't inited!"),
              std::string::npos);
    // The engine goes on working.
    g_engine->raiseError = false;
    EXPECT_TRUE(DownloadImages(nullptr));
}

TEST_F(TopThreads, HostNamesAndFtpErrors)
{
    struct Run : stdThread {
        explicit Run(std::function<void()> f) : stdThread(body, this), work(std::move(f)) {}
        static int body(void *self)
        {
            static_cast<Run *>(self)->work();
            static_cast<Run *>(self)->returned = true;
            return 0;
        }
        std::function<void()> work;
        bool returned = false;
    };
    auto onEngineThread = [](std::function<void()> f) {
        Run *run = new Run(std::move(f));
        run->start();
        WaitForSingleObject(run->handle(), INFINITE);
        bool returned = run->returned;
        delete run;
        return returned;
    };

    std::vector<std::string> urls{"http://127.0.0.2/a", "http://localhost/b",
                                  "http://unknown.invalid/c"};
    ASSERT_TRUE(SetVantorSourcesList(&urls));
    bool resolved = false;
    EXPECT_TRUE(onEngineThread([&] { resolved = g_engine->ResolveUrlsNames(); }));
    EXPECT_TRUE(resolved);
    EXPECT_STREQ(g_engine->Locations()[0].address, "127.0.0.2");
    EXPECT_STREQ(g_engine->Locations()[1].address, "127.0.0.1");
    EXPECT_EQ(g_engine->Locations()[1].NetErr, 0);
    EXPECT_EQ(g_engine->Locations()[2].NetErr, 1);
    EXPECT_EQ(g_engine->Locations()[2].SrvErr, 1);

    urls = {"http://a.invalid/", "ftp://b.invalid/"};
    ASSERT_TRUE(SetVantorSourcesList(&urls));
    EXPECT_FALSE(onEngineThread([&] { g_engine->ResolveUrlsNames(); }));
    EXPECT_EQ(g_engine->eventsSeen().back(), 62);
    EXPECT_EQ(g_engine->Status().messageId, 2);

    EngineSettings settings;
    settings.installDir = m_dir;
    settings.proxyHost = "proxy.invalid";
    settings.proxyPort = 3128;
    ASSERT_TRUE(SetVantorSettings(settings));
    EXPECT_FALSE(onEngineThread([&] { g_engine->ResolveUrlsNames(); }));
    EXPECT_EQ(g_engine->eventsSeen().back(), 63);

    const int table[][2] = {{-13, 44}, {-8, 44}, {-7, 44},  {-12, 43}, {-10, 54},
                            {-9, 27},  {-6, 27}, {-5, 27},  {-4, 27},  {-3, 41},
                            {-2, 76},  {-1, 76}, {-11, 40}, {0, 40},   {5, 40}};
    for (const auto &row : table) {
        onEngineThread([&] { g_engine->ReportFtpError(row[0]); });
        EXPECT_EQ(g_engine->eventsSeen().back(), row[1]) << row[0];
    }
}

} // namespace
