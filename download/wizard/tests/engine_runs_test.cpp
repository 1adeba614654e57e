// The sheet's two short engine runs against real servers on loopback, in
// the test's own process: the sites contacted on a configuration server
// (nginx), and one file fetched from two nginx mirrors, directly and
// through squid with Basic authorization.  The servers are the engine
// tests' peers; each case takes loopback addresses 127.51.<case>.x.
#include "dialogs.h"
#include "engine_link.h"
#include "gui_driver.h"
#include "loopback_peers.h"
#include "resource.h"
#include "texts.h"
#include "wizard_sheet.h"

#include "engine/md5.h"
#include "engine/vdMain.h"
#include "engine/vd_wrapper.h"

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace vantor;
using guitest::eventually;

namespace
{

std::string fixture(const char *name)
{
    return guitest::ReadFile(guitest::BuildPath(WIZARD_FIXTURES) + "\\" + name);
}

// Gives each case an engine message window owned by the test's thread. Text set from a worker
// arrives there as a window message, so this thread has to keep serving messages while work runs;
// onWorker does that.
class EngineRuns : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Stands before the registry delete: outside a case prefix the ASSERT returns here, the
        // user's own settings stay, and the test body is not run.
        ASSERT_TRUE(guitest::InCase()) << "uses the drives of a case prefix of its own";
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\VantorDownload");
        DoneVantor();
        // The engine message window: a page with its label 243.
        m_window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                   nullptr, nullptr);
        // For a child window the menu argument is its control id, which lets the label be found by
        // number.
        m_label = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 200, 20, m_window,
                                  reinterpret_cast<HMENU>(kEngineErrorLabel), nullptr, nullptr);
        SetEngineWindow(m_window);
    }
    void TearDown() override
    {
        DoneVantor();
        // The window is withdrawn from the engine before it is destroyed, so no stale handle stays
        // registered.
        SetEngineWindow(nullptr);
        DestroyWindow(m_window);
        // An empty value removes the variable, so the next case does not inherit this server.
        _putenv("VANTOR_CONFIG_URL=");
    }
    // A failing ASSERT in a helper records the failure but returns from the helper alone; the
    // calling test body goes on.
    void serve(const std::string &path, const std::string &bytes)
    {
        ASSERT_TRUE(m_peers.Serve(path, bytes));
    }
    void startPeers(const std::vector<std::string> &peers) { ASSERT_EQ(m_peers.Start(peers), ""); }
    void stopPeers() { m_peers.Stop(); }

    // Runs the work on a worker thread, as the pages do, while this thread
    // serves the engine message window.
    template <typename Work> void onWorker(Work work, int timeout_ms = 60000)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        const bool ended = eventually([&] { return done.load(); }, timeout_ms);
        // Asks the overdue work to give up; without it the join below could wait for ever.
        if (!ended)
            StopDownload();
        // The join comes before the ASSERT, because returning with a joinable thread ends the
        // process, and the worker still uses this frame's variables by reference.
        worker.join();
        ASSERT_TRUE(ended);
    }
    std::string label() const
    {
        char text[1024] = {};
        GetWindowTextA(m_label, text, sizeof text);
        return text;
    }

    wizardtest::LoopbackPeers m_peers{
        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    HWND m_window = nullptr, m_label = nullptr;
};

} // namespace

// Takes one sheet through three contacts in turn: a working server, the same server stopped, and
// no engine to ask. The later stages rely on what the earlier ones left in the sheet and in the
// label.
TEST_F(EngineRuns, ContactSites)
{
    serve("/install/vantor/vdConfig", fixture("vdConfig"));
    startPeers({"nginx:127.51.0.2"});
    _putenv("VANTOR_CONFIG_URL=127.51.0.2/install/vantor");
    WizardSheet sheet;
    WizardSettings &s = sheet.Settings();
    s.downloadDir = "E:\\contact";
    s.proxyType = 0;
    s.proxyHost = "127.51.0.9"; // no proxy is used with type 0
    s.proxyPort = 3128;
    ASSERT_TRUE(guitest::MakeDirs(s.downloadDir));
    // No contact returns -1 here, so a worker that never stored its answer cannot pass for one
    // that found nothing.
    int sites = -1;
    onWorker([&] { sites = sheet.ContactSites(); });
    EXPECT_EQ(sites, 3);
    EXPECT_EQ(sheet.siteUrls, (std::vector<std::string>{"http://127.51.0.3/pub",
                                                        "ftp://ftp.example.org/mirrors/merovia",
                                                        "http://127.51.0.4/pub/merovia"}));
    EXPECT_EQ(sheet.siteDescriptions,
              (std::vector<std::string>{"Germany, Berlin", "Poland, Warsaw", "Germany, Bonn"}));
    EXPECT_EQ(sheet.snapshotPaths, (std::vector<std::string>{"/i386/rc2", "/i386/7.2"}));
    EXPECT_EQ(sheet.snapshotDescriptions,
              (std::vector<std::string>{"Release candidate 2", "Merovia 7.2"}));
    EXPECT_EQ(s.imagesCount, 2);
    EXPECT_EQ(s.imageNames.size(), 2u);
    EXPECT_TRUE(s.configLoaded);
    EXPECT_EQ(label(), "");
    // The server's own log proves that the configuration was fetched over the network.
    EXPECT_NE(
        guitest::ReadFile(m_peers.Folder() + "\\nginx_access.log").find("/install/vantor/vdConfig"),
        std::string::npos);

    // The server gone: no sites, the engine's reason in label 243.
    stopPeers();
    // The engine keeps a configuration it has fetched in the download directory. A new directory
    // forces a real contact, which now has to fail.
    s.downloadDir = "E:\\contact2";
    ASSERT_TRUE(guitest::MakeDirs(s.downloadDir));
    // sites still holds 3 from the first contact, so the 0 expected next must come from this one.
    onWorker([&] { sites = sheet.ContactSites(); });
    EXPECT_EQ(sites, 0);
    EXPECT_TRUE(sheet.siteUrls.empty());
    EXPECT_NE(label(), "") << guitest::ReadFile(s.downloadDir + "\\.vantor.log");
    EXPECT_EQ(label(), LastContactError());
    // Which reason appears depends on how the connection fails, so any one of the engine's texts
    // is accepted.
    bool engine_text = false;
    for (int id = 0; id < kEngineTextCount; ++id)
        engine_text = engine_text || label() == EngineMessage(id);
    EXPECT_TRUE(engine_text) << label();

    // No engine at all: the wizard's own words.
    SetVantorEngineFactory([]() -> vdMain * { return nullptr; });
    onWorker([&] { sites = sheet.ContactSites(); });
    // Undone before the checks, since later cases in this process need a working engine.
    SetVantorEngineFactory(nullptr);
    EXPECT_EQ(sites, 0);
    // The label held an engine text from the stage before, so this also shows that it was
    // replaced.
    EXPECT_EQ(label(), UiString(69));
}

namespace
{

// Shared by the cases of this process and atomic because the downloads that report errors run on a
// worker thread.
std::atomic<int> g_indexErrors{0};
void indexError(const std::string &)
{
    ++g_indexErrors;
}

// The file the mirrors serve: a gzip file and what it unpacks to.
struct Index {
    std::string packed, unpacked;
};
Index packagesIndex()
{
    return Index{guitest::ReadFile(guitest::BuildPath(ENGINE_GZIP_SAMPLE) + ".gz"),
                 guitest::ReadFile(guitest::BuildPath(ENGINE_GZIP_SAMPLE))};
}

// A printf format: the two %s take the mirrors' addresses in order, and a literal percent sign
// would have to be doubled.
const char kConfig[] = "[Locations]\nCount=2\nURL0=http://%s/pub\nDescription0=One\n"
                       "URL1=http://%s/pub\nDescription1=Two\n"
                       "[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\nDescription0=RC 2\n";

} // namespace

TEST_F(EngineRuns, DownloadSingleFileFromTwoMirrors)
{
    const Index index = packagesIndex();
    // A missing or tiny sample would make the comparison of the unpacked file prove little.
    ASSERT_GT(index.packed.size(), 1000u);
    char config[512];
    std::snprintf(config, sizeof config, kConfig, "127.51.1.3", "127.51.1.4");
    serve("/install/vantor/vdConfig", config);
    serve("/pub/i386/rc2/RPMS/Packages.gz", index.packed);
    std::string md5;
    // The sum is taken over the packed bytes, because the mirrors serve the .gz and the list names
    // that file.
    Md5OfMemory(index.packed.data(), index.packed.size(), md5);
    serve("/pub/i386/rc2/RPMS/md5sums", md5 + "  Packages.gz\n");
    startPeers({"nginx:127.51.1.2,127.51.1.3,127.51.1.4"});
    _putenv("VANTOR_CONFIG_URL=127.51.1.2/install/vantor");

    WizardSheet sheet;
    WizardSettings &s = sheet.Settings();
    s.downloadDir = "E:\\index";
    s.proxyType = 0;
    s.snapshot = "/i386/rc2";
    // The settings are filled in by hand as a successful ContactSites would leave them, so this
    // case starts at the download itself.
    s.configLoaded = true;
    s.selectedSites = {"http://127.51.1.3/pub", "http://127.51.1.4/pub"};
    sheet.indexErrorCallback = indexError;
    ASSERT_TRUE(guitest::MakeDirs(s.downloadDir));
    bool done = false;
    onWorker([&] { done = sheet.DownloadSingleFile("Packages.gz", true); });
    EXPECT_TRUE(done);
    EXPECT_EQ(g_indexErrors, 0);
    // The file is asked for as Packages.gz and ends up unpacked under the name without .gz.
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files whole.
    EXPECT_TRUE(guitest::ReadFile(s.downloadDir + "\\Packages") == index.unpacked);
    // The working files of the download must be gone afterwards, leaving the unpacked index.
    for (const char *name : {".info", ".ok", "md5sums", ".md5sums.map"})
        EXPECT_FALSE(guitest::Exists(s.downloadDir + "\\" + name)) << name;
    // No engine is left behind.
    EXPECT_FALSE(SetVantorSnapshotPath("/i386/rc2"));
}

// Downloads the same file twice through the proxy, first with the right stored login and then with
// a wrong password that the login dialog corrects.
TEST_F(EngineRuns, DownloadSingleFileThroughSquid)
{
    const Index index = packagesIndex();
    char config[512];
    std::snprintf(config, sizeof config, kConfig, "127.51.2.3", "127.51.2.4");
    serve("/install/vantor/vdConfig", config);
    serve("/pub/i386/rc2/RPMS/Packages.gz", index.packed);
    // User name and password on a line each, the same pair the settings and the dialog use below;
    // written before the proxy starts.
    ASSERT_TRUE(guitest::WriteFile(m_peers.Folder() + "\\proxy_user", "Aladdin\nopen sesame\n"));
    startPeers({"nginx:127.51.2.2,127.51.2.3,127.51.2.4", "squid:127.51.2.5:3151"});
    _putenv("VANTOR_CONFIG_URL=127.51.2.2/install/vantor");

    WizardSheet sheet;
    SetTheWizard(&sheet);
    WizardSettings &s = sheet.Settings();
    s.proxyType = 1;
    s.proxyHost = "127.51.2.5";
    s.proxyPort = 3151;
    s.snapshot = "/i386/rc2";
    s.configLoaded = true;
    s.selectedSites = {"http://127.51.2.3/pub", "http://127.51.2.4/pub"};
    sheet.indexErrorCallback = indexError;
    // No checksums on these mirrors: the engine's own answer goes on, where
    // the packages page would ask the user.
    sheet.indexQuestionCallback = nullptr;
    g_indexErrors = 0;

    // The stored login answers the proxy's first question: no dialog.
    s.downloadDir = "E:\\stored";
    s.proxyUser = "Aladdin";
    s.proxyPassword = "open sesame";
    ASSERT_TRUE(guitest::MakeDirs(s.downloadDir));
    bool done = false, dialog_seen = false;
    {
        std::atomic<bool> ended{false};
        // Written out instead of using onWorker, because the waiting loop must also watch for a
        // dialog.
        std::thread worker([&] {
            done = sheet.DownloadSingleFile("Packages.gz", true);
            ended = true;
        });
        eventually(
            [&] {
                // A timeout of 0 looks once and returns, so the loop keeps turning. The flag stays
                // set once a dialog was seen, even if it has closed again.
                dialog_seen = dialog_seen || bool(guitest::WaitForDialog(GetCurrentProcessId(),
                                                                         {IDC_PROXY_USER}, 0));
                return ended.load();
            },
            60000);
        if (!ended)
            StopDownload();
        worker.join();
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(dialog_seen);
    EXPECT_TRUE(guitest::ReadFile(s.downloadDir + "\\Packages") == index.unpacked);
    // The user name in the proxy's log shows that the download went through it with the login.
    EXPECT_NE(guitest::ReadFile(m_peers.Folder() + "\\squid_access.log").find("Aladdin"),
              std::string::npos);

    // A wrong stored password: the proxy asks again, dialog 253 comes up
    // with the stored values, and its answer is used and kept.
    s.downloadDir = "E:\\asked";
    s.proxyPassword = "wrong";
    // In a directory of its own the run cannot pass on the file the first one left; done is
    // cleared below for the same reason.
    ASSERT_TRUE(guitest::MakeDirs(s.downloadDir));
    done = false;
    {
        std::atomic<bool> ended{false};
        std::thread worker([&] {
            done = sheet.DownloadSingleFile("Packages.gz", true);
            ended = true;
        });
        guitest::Window login =
            guitest::WaitForDialog(GetCurrentProcessId(), {IDC_PROXY_USER, IDC_PROXY_PASSWORD});
        EXPECT_TRUE(login);
        // An if and not an ASSERT: returning here would leave the worker unjoined and end the
        // process.
        if (login) {
            EXPECT_EQ(login.Item(IDC_PROXY_USER).Text(), "Aladdin");
            EXPECT_EQ(login.Item(IDC_PROXY_PASSWORD).Text(), "wrong");
            SetWindowTextA(login.Item(IDC_PROXY_PASSWORD).Handle(), "open sesame");
            login.Item(IDOK).PostClick();
        }
        eventually([&] { return ended.load(); }, 60000);
        if (!ended)
            StopDownload();
        worker.join();
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(s.proxyPassword, "open sesame");
    EXPECT_TRUE(guitest::ReadFile(s.downloadDir + "\\Packages") == index.unpacked);
    EXPECT_EQ(g_indexErrors, 0);
    // The sheet is a local variable, so its registration is withdrawn before it goes out of scope.
    SetTheWizard(nullptr);
}
