// The engine API: readiness, try sections in the log, the server
// configuration as the wizard reads it, sources, proxy and directories.
#include "engine/vd_wrapper.h"

#include "engine/vdLog.h"
#include "engine/vdMain.h"
#include "engine/vdText.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

using enginetest::FixturePath;
using enginetest::ReadFile;
using enginetest::WriteFile;

namespace
{

vdMain *g_made = nullptr;

vdMain *makePlainEngine()
{
    g_made = new vdMain;
    return g_made;
}

// Starts a program of the Linux host (Wine runs them as they are, but
// gives no handle to wait on): the caller waits for its effect.
bool runUnix(const char *program, std::string commandLine)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

// The Linux path of a folder under Z:.
std::string unixPath(const std::string &windowsPath)
{
    std::string path = windowsPath.substr(2);
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string testName()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A download folder of its own under the working folder, with the
// configuration fixture in it when asked for.
class ApiTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        DoneVantor();
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        m_dir = std::string(cwd) + "\\api_" + testName();
        removeTree(m_dir);
        CreateDirectoryA(m_dir.c_str(), nullptr);
        SetVantorEngineFactory(makePlainEngine);
    }
    void TearDown() override
    {
        DoneVantor();
        SetVantorEngineFactory(nullptr);
        g_made = nullptr;
        removeTree(m_dir);
    }
    static void removeTree(const std::string &dir)
    {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name == "." || name == "..")
                    continue;
                std::string path = dir + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(path);
                else
                    DeleteFileA(path.c_str());
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }
    void placeConfig(const char *fixture = "vdConfig")
    {
        ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig", ReadFile(FixturePath(fixture))));
    }
    // Logger, engine and download folder, as the wizard starts a run.
    void start()
    {
        ASSERT_TRUE(InitVantorLog(m_dir.c_str()));
        ASSERT_TRUE(InitVantor());
        ASSERT_TRUE(ApplyVantorSettings(m_dir.c_str(), nullptr, 0, nullptr, nullptr));
    }
    std::string log() const
    {
        std::string text;
        for (char c : ReadFile(m_dir + "\\.vantor.log"))
            if (c != '\r')
                text += c;
        return text;
    }
    std::string m_dir;
};

TEST_F(ApiTest, EveryCallBeforeAndAfterInitVantor)
{
    std::vector<std::string> a, b;
    ProgressInfo progress;
    unsigned id = 0;
    EngineSettings settings;
    settings.installDir = m_dir;
    struct Call {
        const char *name;
        std::function<int()> run;
        int notReady;
        int ready; // -1: not looked at here
    } calls[] = {
        {"ApplyVantorSettings", [&] { return ApplyVantorSettings(m_dir.c_str(), "", 0, "", ""); },
         0, 1},
        {"SetVantorSettings", [&] { return SetVantorSettings(settings); }, 0, 1},
        {"GetVantorSourcesList", [&] { return GetVantorSourcesList(&a, &b); }, 0, 1},
        {"SetVantorSourcesList",
         [&] {
             std::vector<std::string> urls{"http://127.0.0.2/x"};
             return SetVantorSourcesList(&urls);
         },
         0, 1},
        {"GetVantorSnapshotsList", [&] { return GetVantorSnapshotsList(&a, &b); }, 0, 1},
        {"SetVantorSnapshotPath", [&] { return SetVantorSnapshotPath("/i386/rc2"); }, 0, 1},
        {"GetVantorImagesCount", [&] { return GetVantorImagesCount(&a); }, 0, 2},
        {"SetVantorAllImagesFlag", [&] { return SetVantorAllImagesFlag(true); }, 0, 1},
        {"GetVantorProgress", [&] { return GetVantorProgress(&progress); }, 0, 1},
        {"GetVantorStatus", [&] { return GetVantorStatus(&id, &a, &b); }, 0, 1},
        {"InitVantorPhase1",
         [&] { return InitVantorPhase1(m_dir.c_str(), nullptr, 0, nullptr, nullptr); }, 0, -1},
        {"DownloadPackages", [&] { return DownloadPackages(m_dir, {"/RedHat/a"}, false); }, 0, -1},
        {"DownloadImages", [&] { return DownloadImages(nullptr); }, 0, -1},
        {"AssemblingFiles", [&] { return AssemblingFiles(); }, 0, -1},
        {"PauseDownload", [&] { return PauseDownload(); }, 1, 1},
        {"ResumeDownload", [&] { return ResumeDownload(); }, 1, 1},
        {"StopDownload", [&] { return StopDownload(); }, 1, 1},
    };
    for (Call &call : calls)
        EXPECT_EQ(call.run(), call.notReady) << call.name << " before InitVantor";
    EXPECT_TRUE(DoneVantor());

    placeConfig();
    // The configuration server is one of the test's own, so nothing is
    // looked up on the network.
    _putenv("VANTOR_CONFIG_URL=127.0.0.9/install/vantor");
    start();
    _putenv("VANTOR_CONFIG_URL=");
    for (Call &call : calls) {
        const int result = call.run();
        if (call.ready >= 0) {
            EXPECT_EQ(result, call.ready) << call.name << " after InitVantor";
        }
    }
    EXPECT_FALSE(GetVantorProgress(nullptr));

    const std::string text = log();
    const char *sections[] = {"InitVantor",           "SetVantorSettings", "GetVantorSourcesList",
                              "SetVantorSourcesList", "DownloadFiles",     "AssemblingFiles"};
    for (const char *name : sections) {
        const std::string entering = std::string("):\t") + name + "(): Entering try section\n";
        const std::string leaving = std::string("):\t") + name + "(): Leaving try section\n";
        EXPECT_NE(text.find(entering), std::string::npos) << name;
        if (std::string(name) != "DownloadFiles" && std::string(name) != "AssemblingFiles") {
            EXPECT_NE(text.find(leaving, text.find(entering)), std::string::npos) << name;
        }
    }
    // The long calls end, until their bodies exist, as failures.
    EXPECT_NE(text.find("):\tBreaked with some error.\n"), std::string::npos);
    EXPECT_NE(text.find("):\t\terror has occured, so stoping now!\n"), std::string::npos);
    EXPECT_NE(text.find("Progress structure wasn't initialized!"), std::string::npos);
    EXPECT_TRUE(DoneVantor());
    EXPECT_TRUE(DoneVantor());
    EXPECT_FALSE(GetVantorStatus(&id, &a, &b));
}

class FailingEngine : public vdMain
{
  public:
    bool Init() override { return false; }
};

TEST_F(ApiTest, FailedInitVantorLeavesTheLayerNotReady)
{
    SetVantorEngineFactory([]() -> vdMain * { return new FailingEngine; });
    ASSERT_TRUE(InitVantorLog(m_dir.c_str()));
    EXPECT_FALSE(InitVantor());
    EXPECT_FALSE(SetVantorSnapshotPath("/x"));
    EXPECT_EQ(GetVantorImagesCount(nullptr), 0);
    EXPECT_TRUE(StopDownload());
    const std::string text = log();
    const size_t entering = text.find("InitVantor(): Entering try section");
    const size_t failed = text.find("Can't init vdMain!");
    const size_t stopping = text.find("\terror has occured, so stoping now!");
    ASSERT_NE(entering, std::string::npos);
    ASSERT_NE(failed, std::string::npos);
    ASSERT_NE(stopping, std::string::npos);
    EXPECT_LT(entering, failed);
    EXPECT_LT(failed, stopping);
    EXPECT_NE(text.find("):\tCan't init vdMain!"), std::string::npos);
    EXPECT_EQ(text.find("InitVantor(): Leaving try section"), std::string::npos);
}

TEST_F(ApiTest, ConfigurationFromTheDownloadFolder)
{
    placeConfig();
    start();
    std::vector<std::string> urls{"kept"}, descriptions;
    ASSERT_TRUE(GetVantorSourcesList(&urls, &descriptions));
    const std::vector<std::string> expectedUrls{
        "kept", "http://127.0.0.2/pub/merovia", "ftp://ftp.example.org/mirrors/merovia",
        "http://mirror.example.net/merovia", "ftp://bare.example.org"};
    EXPECT_EQ(urls, expectedUrls);
    EXPECT_EQ(descriptions, (std::vector<std::string>{"First mirror", "FTP mirror", "No scheme",
                                                      "FTP without path"}));

    std::vector<std::string> names, texts;
    ASSERT_TRUE(GetVantorSnapshotsList(&names, &texts));
    EXPECT_EQ(names, (std::vector<std::string>{"/i386/rc1", "/i386/rc2"}));
    EXPECT_EQ(texts[0], "Release candidate 1");

    std::vector<std::string> images{"cleared"};
    EXPECT_EQ(GetVantorImagesCount(&images), 2);
    EXPECT_EQ(images, (std::vector<std::string>{"merovia.img1", "merovia.img2"}));
    EXPECT_STREQ(g_made->SnapshotPath(), "/i386/rc2"); // the latest

    EXPECT_TRUE(SetVantorAllImagesFlag(false));
    EXPECT_FALSE(SetVantorAllImagesFlag(true));
    EXPECT_NE(log().find("DownloadAllImages flag already set!"), std::string::npos);

    const std::vector<vdFileInfo> &files = g_made->Files();
    ASSERT_EQ(files.size(), 5u);
    EXPECT_STREQ(files[0].name, "merovia.img1");
    EXPECT_STREQ(files[0].directory, "/images/");
    EXPECT_STREQ(files[0].checksum, "0123456789abcdef0123456789ABCDEF");
    EXPECT_STREQ(files[0].checksumFile, "merovia.img1.md5");
    EXPECT_EQ(files[0].skipped, 0);
    ASSERT_EQ(files[0].subImages.size(), 2u);
    EXPECT_EQ(files[0].subImages[0].name, "boot.img");
    EXPECT_EQ(files[0].subImages[0].size, 1474560u);
    // Only the first image: the second is left out and loses its checksum file.
    EXPECT_EQ(files[1].skipped, 1);
    EXPECT_STREQ(files[1].checksumFile, "");
    EXPECT_STREQ(files[1].checksum, "fedcba9876543210fedcba9876543210");
    EXPECT_STREQ(files[2].name, "hdlist");
    EXPECT_EQ(files[2].status, kFileReady);
    EXPECT_EQ(files[3].status, kFileInfoError); // a checksum that is no MD5 text
    EXPECT_EQ(files[3].skipped, 1);
    EXPECT_NE(log().find("image merovia.img2 excluded"), std::string::npos);
}

TEST_F(ApiTest, SourcesListAsTheUserGivesIt)
{
    placeConfig();
    start();
    std::vector<std::string> none;
    EXPECT_FALSE(SetVantorSourcesList(&none));
    EXPECT_NE(log().find("List of sources is empty!"), std::string::npos);
    std::vector<std::string> urls{"ftp://ftp.example.org/pub/merovia", "mirror.example.org",
                                  "http://127.0.0.3"};
    ASSERT_TRUE(SetVantorSourcesList(&urls));
    const std::vector<Location> &locations = g_made->Locations();
    ASSERT_EQ(locations.size(), 3u);
    struct Expected {
        int protocol;
        const char *host, *path;
    } expected[] = {{kProtoFtp, "ftp.example.org", "/pub/merovia"},
                    {kProtoUnknown, "mirror.example.org", "/"},
                    {kProtoHttp, "127.0.0.3", "/"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(locations[i].protocol, expected[i].protocol) << i;
        EXPECT_STREQ(locations[i].host, expected[i].host) << i;
        EXPECT_STREQ(locations[i].path, expected[i].path) << i;
        EXPECT_STREQ(locations[i].description, "") << i;
    }
}

TEST_F(ApiTest, UserSpecifiedConfigurationUrl)
{
    _putenv("VANTOR_CONFIG_URL=\"127.0.0.2/install/\"vantor\"");
    ASSERT_TRUE(InitVantorLog(m_dir.c_str()));
    ASSERT_TRUE(InitVantor());
    _putenv("VANTOR_CONFIG_URL=");
    ASSERT_EQ(g_made->Locations().size(), 1u);
    const Location &location = g_made->Locations()[0];
    EXPECT_STREQ(location.description, "User-specified url");
    EXPECT_STREQ(location.host, "127.0.0.2");
    EXPECT_STREQ(location.path, "/install/vantor");
    EXPECT_EQ(location.protocol, kProtoHttp);

    ASSERT_TRUE(DoneVantor());
    ASSERT_TRUE(InitVantorLog(m_dir.c_str()));
    ASSERT_TRUE(InitVantor());
    ASSERT_EQ(g_made->Locations().size(), 3u);
    EXPECT_STREQ(g_made->Locations()[0].path, "/install/vantor");
    EXPECT_STREQ(g_made->Locations()[0].description, g_made->Locations()[0].host);
}

TEST_F(ApiTest, ProxyCredentialsAreNeverLogged)
{
    start();
    EngineSettings settings;
    settings.installDir = m_dir;
    settings.proxyHost = "http://proxy.example.org/";
    settings.proxyPort = 0; // no port: the proxy is ignored
    EXPECT_TRUE(SetVantorSettings(settings));
    EXPECT_FALSE(g_made->ProxyInUse());

    settings.proxyPort = 3128;
    settings.proxyUser = "Aladdin";
    settings.proxyPassword = "open sesame";
    ASSERT_TRUE(SetVantorSettings(settings));
    EXPECT_TRUE(g_made->ProxyInUse());
    EXPECT_STREQ(g_made->ProxyHost(), "proxy.example.org");
    EXPECT_EQ(g_made->ProxyPort(), 3128);
    EXPECT_EQ(g_made->ProxyAuthLine(),
              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");

    settings.proxyUser = "user";
    settings.proxyPassword = "";
    ASSERT_TRUE(SetVantorSettings(settings));
    EXPECT_EQ(g_made->ProxyAuthLine(), "Proxy-Authorization: Basic dXNlcjo=\r\n");

    const std::string text = log();
    EXPECT_NE(text.find("proxy server set to 'proxy.example.org', port = 3128"), std::string::npos);
    EXPECT_EQ(text.find("open sesame"), std::string::npos);
    EXPECT_EQ(text.find("QWxhZGRpbjpvcGVuIHNlc2FtZQ=="), std::string::npos);
    EXPECT_EQ(text.find("dXNlcjo="), std::string::npos);
}

TEST_F(ApiTest, DownloadDirectories)
{
    start();
    EngineSettings settings;
    settings.installDir = "dl";
    EXPECT_FALSE(SetVantorSettings(settings));
    EXPECT_NE(log().find("Can't set up specified dir"), std::string::npos);
    EXPECT_STREQ(g_made->Status().text, "The specified drive is invalid.");
    settings.installDir = "q:\\nowhere";
    EXPECT_FALSE(SetVantorSettings(settings)); // no drive Q
    settings.installDir = m_dir + "\\new\\deeper\\";
    ASSERT_TRUE(SetVantorSettings(settings));
    EXPECT_EQ(g_made->GetInstallDir(), m_dir + "\\new\\deeper");
    EXPECT_NE(GetFileAttributesA((m_dir + "\\new\\deeper").c_str()), INVALID_FILE_ATTRIBUTES);
    // A file where a folder must be made.
    ASSERT_TRUE(WriteFile(m_dir + "\\file", "x"));
    settings.installDir = m_dir + "\\file\\sub";
    EXPECT_FALSE(SetVantorSettings(settings));

    settings.installDir = "";
    ASSERT_TRUE(SetVantorSettings(settings));
    EXPECT_STREQ(g_made->GetInstallDir(), "c:\\temp");

    // The root of a drive D that the test maps in its Wine prefix onto a
    // folder of its own (a drive is a link in the prefix's dosdevices).
    const std::string root = m_dir + "\\drive_d";
    CreateDirectoryA(root.c_str(), nullptr);
    const char *prefix = std::getenv("WINEPREFIX");
    ASSERT_NE(prefix, nullptr);
    const std::string link = std::string(prefix) + "/dosdevices/d:";
    ASSERT_TRUE(runUnix("Z:\\bin\\ln", "ln -sfn " + unixPath(root) + " " + link));
    for (int i = 0; i < 1000 && GetDriveTypeA("d:\\") != DRIVE_FIXED; ++i)
        Sleep(10);
    ASSERT_EQ(GetDriveTypeA("d:\\"), static_cast<UINT>(DRIVE_FIXED));
    settings.installDir = "d:\\";
    const bool ok = SetVantorSettings(settings);
    const std::string dir = g_made->GetInstallDir();
    const std::string config = g_made->LocalPath("vdConfig");
    runUnix("Z:\\bin\\rm", "rm -f " + link);
    for (int i = 0; i < 1000 && GetDriveTypeA("d:\\") == DRIVE_FIXED; ++i)
        Sleep(10);
    EXPECT_TRUE(ok);
    EXPECT_EQ(dir, "d:");
    EXPECT_EQ(config, "d:\\vdConfig");
}

// A top thread that logs in a loop until told to stop, and pauses the
// engine itself once (which must not pause it).
std::atomic<int> g_ticks{0};
std::atomic<bool> g_stop{false};

class LoopingEngine : public vdMain
{
  public:
    int StartInit() override
    {
        while (!g_stop) {
            vdLog("loop", 1, "tick %d", g_ticks.load());
            if (++g_ticks == 3)
                Pause();
            CheckShutdown();
            Sleep(1);
        }
        SetMessage("done");
        m_status.statusClass = kStatusWorking;
        return 0;
    }
};

TEST_F(ApiTest, PauseTakesEffectAtWaitPointsAndNothingHangs)
{
    SetVantorEngineFactory([]() -> vdMain * { return g_made = new LoopingEngine; });
    start();
    g_ticks = 0;
    g_stop = false;
    std::atomic<bool> phase1{false};
    std::thread worker([&] { phase1 = InitVantorPhase1(nullptr, nullptr, 0, nullptr, nullptr); });
    while (g_ticks < 10)
        Sleep(1);
    ASSERT_TRUE(PauseDownload());
    ASSERT_NE(g_made->TopThread(), nullptr);
    EXPECT_TRUE(g_made->TopThread()->paused());
    ProgressInfo progress;
    for (int i = 0; i < 200; ++i) {
        vdLog("main", 1, "main thread line %d", i);
        ASSERT_TRUE(GetVantorProgress(&progress));
    }
    const int paused = g_ticks;
    ASSERT_TRUE(ResumeDownload());
    while (g_ticks < paused + 10)
        Sleep(1);
    g_stop = true;
    worker.join();
    EXPECT_TRUE(phase1);
}

} // namespace
