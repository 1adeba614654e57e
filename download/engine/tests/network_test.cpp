// Downloads through the API against real servers on loopback: nginx as
// configuration server and mirrors, squid as a proxy with Basic
// authorization, and a server of our own that misbehaves on purpose.  The
// servers run port 80 (the engine has no port field), which needs root.
// Each case takes loopback addresses 127.<case>.x.y of its own.
#include "engine/vd_wrapper.h"
#include "merovia/eventually.h"

#include "engine/md5.h"
#include "engine/vdMain.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

using enginetest::FixturePath;
using enginetest::ReadFile;
using enginetest::TestBytes;
using enginetest::WriteFile;

namespace
{

// Runs the engine through its API against servers that a Python script starts on loopback, then
// compares the fetched files, the engine's log, the servers' records and the engine's own state. A
// case serves its files, starts the servers, starts an engine, names the mirrors and downloads, in
// that order. The kill cases run the engine in a separate console program instead. The factory
// that SetUp installs stores the engine it makes in g_made, through which the cases read
// locations, parts and status; each new engine replaces the pointer.
vdMain *g_made = nullptr;

// Drops the drive and turns the separators: "Z:\a\b" becomes "/a/b". That names the same file only
// for Wine's drive Z:, which stands for the root.
std::string unixPath(const std::string &windowsPath)
{
    std::string path =
        windowsPath.size() > 2 && windowsPath[1] == ':' ? windowsPath.substr(2) : windowsPath;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// True for folders as well as files, since both have attributes.
bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits at most seconds for test() to hold.
bool eventually(const std::function<bool()> &test, double seconds = 30)
{
    return merovia::eventually(test, seconds);
}

// Works depth first, because Windows removes only empty folders. The entries "." and ".." are left
// out, or the recursion would not end. A folder that does not exist passes through without harm,
// and failures to delete are not reported.
void removeTree(const std::string &dir)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        // The search handle is closed before the folder is removed, since an open one keeps the
        // folder in use.
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

void makeDirs(const std::string &path)
{
    // Starts behind the drive's root, so the path must be absolute with a drive: "Z:\a\b" creates
    // "Z:\a" and then "Z:\a\b". Folders that are there already just make the call fail, which is
    // ignored.
    size_t at = 3;
    while ((at = path.find('\\', at)) != std::string::npos) {
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
        ++at;
    }
    CreateDirectoryA(path.c_str(), nullptr);
}

// Atomic, so the counts hold whichever thread the engine calls back on.
std::atomic<int> g_proxyAsked{0}, g_errors{0};
std::atomic<bool> g_firstRetry{true};
std::string g_user = "Aladdin", g_password = "open sesame";
int g_proxyAnswer = 1;

// Stands for the wizard's password dialog. It keeps the retry flag of the first call only, and
// fills in the user and password even when the answer tells that the dialog was cancelled.
int proxyCallback(std::string &user, std::string &password, bool retry)
{
    if (g_proxyAsked++ == 0)
        g_firstRetry = retry;
    user = g_user;
    password = g_password;
    return g_proxyAnswer;
}

void errorCallback(const std::string &)
{
    ++g_errors;
}

// Writes a configuration with one snapshot that holds one entry. The mirrors are numbered from 0,
// and the entry must bring its own line ends, as it is appended unchanged.
std::string imageConfig(const std::vector<std::string> &urls, const char *entry)
{
    std::string text = "[Locations]\nCount=" + std::to_string(urls.size()) + "\n";
    for (size_t i = 0; i < urls.size(); ++i)
        text += "URL" + std::to_string(i) + "=" + urls[i] + "\n";
    return text + "[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\n[/i386/rc2]\nCount=1\n" + entry;
}

// Gives each case a folder tree of its own, with the download folder and the servers' folder side
// by side, and owns the life of the engine and of the server script. The helpers that use ASSERT
// return only from themselves when a check fails.
class Network : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // An engine left from an earlier case is ended before the tree is cleared, because files
        // it holds open could not be deleted.
        DoneVantor();
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(sizeof cwd, cwd);
        // The case's name keeps the folders apart when cases run side by side.
        m_root = std::string(cwd) + "\\net_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        removeTree(m_root);
        m_dir = m_root + "\\dl";
        m_peers = m_root + "\\peers";
        makeDirs(m_dir);
        makeDirs(m_peers + "\\www");
        SetVantorEngineFactory([]() -> vdMain * { return g_made = new vdMain; });
        // The callbacks' settings are global, so a case that changed them must not pass them on to
        // the next.
        g_proxyAsked = g_errors = 0;
        g_user = "Aladdin";
        g_password = "open sesame";
        g_proxyAnswer = 1;
    }
    void TearDown() override
    {
        // The order matters: the engine ends first, so that its log is complete when it is
        // printed. The servers are stopped through a file inside the tree, so the tree goes last.
        DoneVantor();
        SetVantorEngineFactory(nullptr);
        if (HasFailure()) {
            // The end of the engine's log tells why.
            const std::string text = log();
            std::fprintf(stderr, "%s\n",
                         text.substr(text.size() > 6000 ? text.size() - 6000 : 0).c_str());
        }
        stopPeers();
        removeTree(m_root);
    }
    // A file the servers serve, under www.
    void serve(const std::string &path, const std::string &bytes)
    {
        // The path must begin with a slash, as it is appended directly to the www folder.
        std::string local = m_peers + "\\www" + path;
        for (char &c : local)
            if (c == '/')
                c = '\\';
        // Creates the folders up to the last separator; the file's own name is left out.
        makeDirs(local.substr(0, local.rfind('\\')));
        ASSERT_TRUE(WriteFile(local, bytes));
    }
    // Starts tests/peers/peers.py with these servers and waits until they are up.
    void startPeers(const std::vector<std::string> &peers)
    {
        // Cuts nine characters off the end of the fixture folder's path and puts the script's
        // relative path there, so the line depends on the length of that folder's name.
        const std::string script =
            unixPath(FixturePath("")).substr(0, unixPath(FixturePath("")).size() - 9) +
            "peers/peers.py";
        std::string command = "python3 " + script + " " + unixPath(m_peers);
        for (const std::string &peer : peers)
            command += " " + peer;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // CreateProcessA takes the command line as a writable buffer, hence the address of the
        // first character and not c_str().
        ASSERT_TRUE(CreateProcessA("Z:\\usr\\bin\\python3", &command[0], nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process));
        // The handles are not needed: from here on the script and the case talk through files in
        // the peers folder, and closing a handle does not end the process.
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        // Set before the wait, so that TearDown stops the script even when the servers do not come
        // up.
        m_started = true;
        // Waits for either file, so that a failed start is reported at once and not after the full
        // 40 seconds.
        ASSERT_TRUE(eventually(
            [&] { return exists(m_peers + "\\peers.ready") || exists(m_peers + "\\peers.failed"); },
            40));
        ASSERT_FALSE(exists(m_peers + "\\peers.failed")) << ReadFile(m_peers + "\\peers.failed");
    }
    // Does nothing when no script was started, or when it was stopped before. Otherwise it asks
    // for the stop with a file and waits up to 20 seconds for the answer. The result of the wait
    // is ignored: a script that hangs delays the case but does not fail it.
    void stopPeers()
    {
        if (!m_started)
            return;
        WriteFile(m_peers + "\\peers.stop", "");
        eventually([&] { return exists(m_peers + "\\peers.done"); }, 20);
        m_started = false;
    }
    // A new engine run as the wizard starts one, on the download folder.
    void startEngine(const std::string &configUrl = "127.0.0.1/none")
    {
        // The earlier engine is ended first, while the files in the download folder stay. Calling
        // this again is how the cases stand for a restarted wizard that finds what the last run
        // left.
        DoneVantor();
        // The variable is set before the engine is made and cleared right after, so the address
        // does not pass on to a later start.
        _putenv(("VANTOR_CONFIG_URL=" + configUrl).c_str());
        ASSERT_TRUE(InitVantorLog(m_dir.c_str()));
        ASSERT_TRUE(InitVantor());
        _putenv("VANTOR_CONFIG_URL=");
        // Set again for each new engine, after InitVantor has made it.
        SetProxyAuthCallback(proxyCallback);
    }
    // The configuration in the download folder and these mirrors.
    void useMirrors(const std::vector<std::string> &urls, const std::string &config = "")
    {
        // An empty text selects the fixture's configuration. The file is written before the
        // settings are applied, so that the folder is complete when the engine is pointed at it.
        ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig",
                              config.empty() ? ReadFile(FixturePath("vdConfig")) : config));
        ASSERT_TRUE(ApplyVantorSettings(m_dir.c_str(), nullptr, 0, nullptr, nullptr));
        // This list gives the locations their order: the cases look at Locations()[0] for the
        // first address passed here.
        ASSERT_TRUE(SetVantorSourcesList(&urls));
        ASSERT_TRUE(SetVantorSnapshotPath("/i386/rc2"));
    }
    std::string local(const char *name) const { return ReadFile(m_dir + "\\" + name); }
    // Removes the carriage returns, so that searches need not care how the line ends were written.
    // It reads the file anew on each call and can be polled while the engine works.
    std::string log() const
    {
        std::string text;
        for (char c : ReadFile(m_dir + "\\.vantor.log"))
            if (c != '\r')
                text += c;
        return text;
    }
    std::string accessLog() const { return ReadFile(m_peers + "\\nginx_access.log"); }

    // The console driver over urls, killed with kill -9 three times at
    // random moments and then run to its end: the last run's status and the
    // kills made.
    void runKillLoop(const std::vector<std::string> &urls, int &status, int &kills)
    {
        // The engine of this run lives in the driver's process, so no engine is started here, and
        // g_made tells nothing about it. Only files report the outcome.
        ASSERT_TRUE(WriteFile(m_dir + "\\vdConfig", imageConfig(urls, "Image0=/merovia.img1\n")));
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, sizeof self);
        std::string driver = self;
        // The driver is expected in the same folder as this test program.
        driver = unixPath(driver.substr(0, driver.rfind('\\')) + "\\engine_fetch.exe");
        const std::string script =
            unixPath(FixturePath("")).substr(0, unixPath(FixturePath("")).size() - 9) +
            "peers/killloop.py";
        // The script gets the peers folder, the number of kills, the part map and the access log,
        // and after "--" the command to run. Its own paths are Unix ones, but the download folder
        // after the driver's name stays a Windows path, because the driver runs under Wine.
        std::string command = "python3 " + script + " " + unixPath(m_peers) + " 3 " +
                              unixPath(m_dir + "\\.merovia.img1.map") + " " +
                              unixPath(m_peers + "\\nginx_access.log") + " -- wine " + driver +
                              " " + m_dir;
        for (const std::string &url : urls)
            command += " " + url;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessA("Z:\\usr\\bin\\python3", &command[0], nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process));
        CloseHandle(process.hThread);
        // The outcome of the wait is kept and checked only after the process handle is closed, so
        // that a time-out does not leave it open.
        const bool ended = eventually([&] { return exists(m_peers + "\\result"); }, 200);
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hProcess);
        ASSERT_TRUE(ended);
        // The file holds the last run's exit status and the number of kills. If it cannot be read,
        // the caller's starting values stay, -1 and 0, and these fail the caller's checks.
        std::sscanf(ReadFile(m_peers + "\\result").c_str(), "%d %d", &status, &kills);
    }

    std::string m_root, m_dir, m_peers;
    bool m_started = false;
};

// The same size and seed give the same bytes on each run. Two seeds give contents that differ in
// every byte, since each byte is combined with the seed by exclusive or, so files of one size
// cannot be mistaken for each other.
std::string bytesOf(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v = TestBytes(n);
    for (uint8_t &b : v)
        b = static_cast<uint8_t>(b ^ seed);
    return std::string(v.begin(), v.end());
}

TEST_F(Network, ConfigurationFromNginxAndTheRequestBytes)
{
    serve("/install/vantor/vdConfig", ReadFile(FixturePath("vdConfig")));
    startPeers({"nginx:127.11.0.2", "fault:127.11.0.3:good", "fault:127.11.0.4:bighead",
                "fault:127.11.0.5:head1023", "fault:127.11.0.6:head1024"});

    startEngine("127.11.0.2/install/vantor");
    ASSERT_TRUE(InitVantorPhase1(m_dir.c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(local("vdConfig"), ReadFile(FixturePath("vdConfig")));
    std::vector<std::string> urls, descriptions;
    ASSERT_TRUE(GetVantorSourcesList(&urls, &descriptions));
    EXPECT_EQ(urls.size(), 4u);

    // The same from the server that keeps the bytes it was sent.
    std::remove((m_dir + "\\vdConfig").c_str());
    // The ok mark goes together with the file, so that nothing of the previous run can stand in
    // for a new fetch.
    std::remove((m_dir + "\\vdConfig.ok").c_str());
    startEngine("127.11.0.3/install/vantor");
    ASSERT_TRUE(InitVantorPhase1(m_dir.c_str(), nullptr, 0, nullptr, nullptr));
    // The whole record is compared, so this also proves that exactly one HEAD and one GET were
    // sent, in this order.
    EXPECT_EQ(ReadFile(m_peers + "\\fault_127.11.0.3.requests"),
              "HEAD /install/vantor/vdConfig HTTP/1.0\r\nHost: 127.11.0.3\r\n"
              "Pragma: no-cache\r\nCache-Control: no-cache\r\nConnection: Keep-Alive\r\n\r\n"
              "GET /install/vantor/vdConfig HTTP/1.0\r\nHost: 127.11.0.3\r\n"
              "Connection: Keep-Alive\r\n\r\n");

    // A HEAD reply past its 1023-byte block is a server error.
    std::remove((m_dir + "\\vdConfig").c_str());
    std::remove((m_dir + "\\vdConfig.ok").c_str());
    startEngine("127.11.0.4/install/vantor");
    EXPECT_FALSE(InitVantorPhase1(m_dir.c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_NE(log().find("header block from 127.11.0.4 is longer than 1023 bytes"),
              std::string::npos);
    EXPECT_EQ(g_made->Locations()[0].SrvErr, 1);

    // A block of exactly 1023 bytes, its empty line included, is read; one
    // byte more is refused like the far longer one.
    struct {
        const char *address;
        bool ok;
    } bounds[] = {{"127.11.0.5", true}, {"127.11.0.6", false}};
    for (const auto &b : bounds) {
        std::remove((m_dir + "\\vdConfig").c_str());
        std::remove((m_dir + "\\vdConfig.ok").c_str());
        startEngine(std::string(b.address) + "/install/vantor");
        EXPECT_EQ(InitVantorPhase1(m_dir.c_str(), nullptr, 0, nullptr, nullptr), b.ok) << b.address;
        const std::string refused =
            "header block from " + std::string(b.address) + " is longer than 1023 bytes";
        // The message must be there exactly when the fetch is expected to fail. It names the
        // address, so the refusal of an earlier server cannot satisfy the check.
        EXPECT_EQ(log().find(refused) == std::string::npos, b.ok) << b.address;
        if (b.ok) {
            EXPECT_EQ(local("vdConfig"), ReadFile(FixturePath("vdConfig")));
        }
    }
}

TEST_F(Network, SmallPackagesFromThreeMirrors)
{
    // The sizes are a middling one, one byte less than a 102400-byte part, and a single byte.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.rpm", bytesOf(50000, 1)}, {"b.rpm", bytesOf(102399, 2)}, {"c.rpm", bytesOf(1, 3)}};
    std::string sums;
    for (const auto &f : files) {
        serve("/pub/i386/rc2/RPMS/" + f.first, f.second);
        std::string md5;
        Md5OfMemory(f.second.data(), f.second.size(), md5);
        // Two spaces between digest and name, as md5sum writes its lines.
        sums += md5 + "  " + f.first + "\n";
    }
    serve("/pub/i386/rc2/RPMS/md5sums", sums);
    startPeers({"nginx:127.12.0.2,127.12.0.3,127.12.0.4"});
    startEngine();
    useMirrors({"http://127.12.0.2/pub", "http://127.12.0.3/pub", "http://127.12.0.4/pub"});
    // From here on three things are checked for each file: the bytes, that no numbered piece is
    // left beside it, and that its ok mark exists.
    ASSERT_TRUE(DownloadPackages(m_dir, {"a.rpm", "b.rpm", "c.rpm"}, false));
    for (const auto &f : files) {
        EXPECT_EQ(local(f.first.c_str()), f.second) << f.first;
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(exists(m_dir + "\\" + f.first + "_." + std::to_string(k))) << f.first;
        EXPECT_TRUE(exists(m_dir + "\\." + f.first + "_ok")) << f.first; // checked against md5sums
    }
    // The mirrors are asked for sizes and dates at once; the first to answer
    // for every file ends the others' asking, so only that one surely
    // answered for all.  None of those that answered disagreed.
    const std::string access = accessLog();
    for (const Location &location : g_made->Locations())
        EXPECT_EQ(location.SrvErr, 0) << location.host;
    for (const auto &f : files)
        EXPECT_NE(access.find("\"HEAD /pub/i386/rc2/RPMS/" + f.first), std::string::npos)
            << f.first;
}

TEST_F(Network, AFileFetchedAnewIsCheckedAgain)
{
    // A checked copy leaves its ok mark; when the mirror's file changes, the
    // new bytes must pass their own checksum, here a wrong one.
    const auto sumLine = [](const std::string &bytes) {
        // Builds the md5sums text for a.rpm from any bytes, which lets the case serve a sum that
        // belongs to other contents.
        std::string md5;
        Md5OfMemory(bytes.data(), bytes.size(), md5);
        return md5 + "  a.rpm\n";
    };
    const std::string first = bytesOf(20000, 4), second = bytesOf(30000, 5);
    serve("/pub/i386/rc2/RPMS/a.rpm", first);
    serve("/pub/i386/rc2/RPMS/md5sums", sumLine(first));
    startPeers({"nginx:127.19.0.2"});
    startEngine();
    useMirrors({"http://127.19.0.2/pub"});
    ASSERT_TRUE(DownloadPackages(m_dir, {"a.rpm"}, false));
    // The mark must exist now, or the second half would prove nothing about a mark left behind.
    ASSERT_TRUE(exists(m_dir + "\\.a.rpm_ok"));

    serve("/pub/i386/rc2/RPMS/a.rpm", second);
    serve("/pub/i386/rc2/RPMS/md5sums", sumLine(first));
    // A new download: no stored sizes, dates or checksums.
    for (const char *state : {"\\.info", "\\.ok", "\\md5sums"})
        std::remove((m_dir + state).c_str());
    // The file's own mark, .a.rpm_ok, is still on disk. The new run must not let it vouch for
    // bytes that arrived after it was written.
    startEngine();
    useMirrors({"http://127.19.0.2/pub"});
    EXPECT_FALSE(DownloadPackages(m_dir, {"a.rpm"}, false));
    EXPECT_NE(log().find("VF(): Checksum verification FAILED on the a.rpm file!"),
              std::string::npos);
    EXPECT_EQ(log().find("VF(): .a.rpm_ok file is detected"), std::string::npos);
}

TEST_F(Network, StoppedDownloadResumesFromTheStoredBytes)
{
    // 30u << 20 is 31457280 bytes, or 307 full parts of 102400 bytes and a last one of 20480.
    const std::string big = bytesOf(30u << 20, 7);
    serve("/pub/i386/rc2/RPMS/big.iso", big);
    std::string md5;
    Md5OfMemory(big.data(), big.size(), md5);
    serve("/pub/i386/rc2/RPMS/md5sums", md5 + "  big.iso\n");
    // A checksum per 102400-byte part as well, named by the configuration.
    std::string partSums;
    for (size_t offset = 0; offset < big.size(); offset += 102400) {
        // The last part is shorter, so its size is what remains: 31457280 - 307 * 102400 = 20480.
        const size_t size = std::min<size_t>(102400, big.size() - offset);
        std::string sum;
        Md5OfMemory(big.data() + offset, size, sum);
        partSums += std::to_string(offset) + " " + std::to_string(size) + " " + sum + "\n";
    }
    serve("/pub/i386/rc2/RPMS/big.iso.md5", partSums);
    const std::string config = "[Locations]\nCount=1\nURL0=http://127.13.0.2/pub\n"
                               "[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\n"
                               "[/i386/rc2]\nCount=1\nPackage0=/big.iso\n"
                               "ChecksumFile0=big.iso.md5\n";
    startPeers({"nginx-slow:127.13.0.2", "fault:127.13.0.3:norange"});
    startEngine();
    useMirrors({"http://127.13.0.2/pub"}, config);

    // -1 means still running. The download blocks its caller, so it needs a thread of its own if
    // this one is to stop it on the way.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = DownloadPackages(m_dir, {"big.iso"}, false) ? 1 : 0; });
    ASSERT_TRUE(
        eventually([&] { return log().find("RFP() thread spawned") != std::string::npos; }));
    // Also ends when the download finishes too early; the check of the result after the join then
    // fails the case, and no stop in the middle is assumed.
    ASSERT_TRUE(eventually([&] {
        const std::vector<FilePart> &parts = g_made->Parts();
        return result >= 0 || (!parts.empty() && parts[0].SizeLoaded > (4u << 20));
    }));
    // The difference of two tick counts stays right when the counter wraps, because the arithmetic
    // is unsigned.
    const DWORD stopped = GetTickCount();
    EXPECT_TRUE(StopDownload());
    worker.join();
    // Well inside the 30-second socket time-out, which a stop must not wait
    // out; the margin is for a loaded machine, not a speed goal.
    EXPECT_LT(GetTickCount() - stopped, 10000u);
    ASSERT_EQ(result, 0);
    const std::string map = local(".big.iso.map");
    // 46 characters are a single map line, so one part stands for the whole file here. The ten
    // characters from position 22 hold its third number, the bytes stored.
    ASSERT_EQ(map.size(), 46u);
    const unsigned long stored = std::strtoul(map.substr(22, 10).c_str(), nullptr, 10);
    // Both bounds are needed: only a count between nothing and everything makes the next runs true
    // resumes.
    EXPECT_GT(stored, 0u);
    EXPECT_LT(stored, big.size());

    // A server that answers the resume with the whole file is a server
    // error; the stored bytes stay as they were.
    startEngine();
    useMirrors({"http://127.13.0.3/pub"}, config);
    EXPECT_FALSE(DownloadPackages(m_dir, {"big.iso"}, false));
    // The map must be the same to the byte, so the third run can still go on from the number read
    // above.
    EXPECT_EQ(local(".big.iso.map"), map);
    EXPECT_NE(log().find("Wrong HTTP ret_code: 200"), std::string::npos);

    startEngine();
    useMirrors({"http://127.13.0.2/pub"}, config);
    ASSERT_TRUE(DownloadPackages(m_dir, {"big.iso"}, false));
    // Compared inside EXPECT_TRUE, so that a failure does not print 30 MB of bytes.
    EXPECT_TRUE(local("big.iso") == big);
    ASSERT_EQ(g_made->Files().size(), 1u);
    EXPECT_EQ(g_made->Files()[0].partChecksums.size(), 308u); // the part checksums were read
    // The range must begin at the first byte not yet stored and end at the last one, size - 1, as
    // both ends are included.
    EXPECT_NE(accessLog().find("\"bytes=" + std::to_string(stored) + "-" +
                               std::to_string(big.size() - 1) + "\""),
              std::string::npos);
    EXPECT_EQ(log().find("FAILED"), std::string::npos);
}

TEST_F(Network, MisbehavingMirrorBesideTwoGoodOnes)
{
    // The good mirrors crawl, so the misbehaving one is always heard first.
    const std::string file = bytesOf(90000, 9);
    serve("/pub/i386/rc2/RPMS/p.rpm", file);
    // The first four modes must leave the mirror marked with a server error and the last three
    // must not, yet in all seven the file has to arrive whole.
    struct Case {
        const char *mode;
        bool serverError; // the misbehaving mirror is marked with a server error
    } cases[] = {{"length", true}, {"date", true},   {"baddate", true}, {"nodate", true},
                 {"short", false}, {"close", false}, {"noconn", false}};
    std::vector<std::string> peers{"nginx-crawl:127.14.0.2,127.14.0.3"};
    // Each mode gets an address of its own, with i + 1 in the third place, because all of these
    // servers run at the same time.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        peers.push_back("fault:127.14." + std::to_string(i + 1) + ".4:" + cases[i].mode);
    startPeers(peers);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        // File and stored information are removed, so that each mode meets a download that starts
        // from nothing.
        std::remove((m_dir + "\\p.rpm").c_str());
        std::remove((m_dir + "\\.info").c_str());
        startEngine();
        // The misbehaving one first, so that it is asked.
        useMirrors({"http://127.14." + std::to_string(i + 1) + ".4/pub", "http://127.14.0.2/pub",
                    "http://127.14.0.3/pub"});
        ASSERT_TRUE(DownloadPackages(m_dir, {"p.rpm"}, false)) << c.mode;
        EXPECT_TRUE(local("p.rpm") == file) << c.mode;
        // Index 0 is the misbehaving mirror, since it is the first one passed to useMirrors.
        EXPECT_EQ(g_made->Locations()[0].SrvErr, c.serverError ? 1 : 0) << c.mode;
    }
}

TEST_F(Network, StopDuringAStallEndsBeforeTheSocketTimeOut)
{
    serve("/pub/i386/rc2/RPMS/s.rpm", bytesOf(5000, 4));
    startPeers({"fault:127.15.0.2:stall"});
    startEngine();
    useMirrors({"http://127.15.0.2/pub"});
    std::atomic<int> result{-1};
    std::thread worker([&] { result = DownloadPackages(m_dir, {"s.rpm"}, false) ? 1 : 0; });
    // Waits for the GET and not for the HEAD before it, so that the stop falls into the transfer
    // of the file.
    ASSERT_TRUE(eventually([&] {
        return ReadFile(m_peers + "\\fault_127.15.0.2.requests").find("GET ") != std::string::npos;
    }));
    const DWORD stopped = GetTickCount();
    EXPECT_TRUE(StopDownload());
    worker.join();
    EXPECT_EQ(result, 0);
    // The stalled receive would otherwise last the 30-second time-out.
    EXPECT_LT(GetTickCount() - stopped, 10000u);
}

TEST_F(Network, ThroughSquidWithBasicAuthorization)
{
    const std::string file = bytesOf(40000, 5);
    serve("/pub/i386/rc2/RPMS/q.rpm", file);
    // Written before the servers start, into the folder that the script is given.
    ASSERT_TRUE(WriteFile(m_peers + "\\proxy_user", "Aladdin\nopen sesame\n"));
    startPeers({"nginx:127.16.0.2", "squid:127.16.0.5:3216"});

    startEngine();
    useMirrors({"http://127.16.0.2/pub"});
    // useMirrors has just applied settings without a proxy, so the proxy must be given in a second
    // call after it.
    ASSERT_TRUE(ApplyVantorSettings(m_dir.c_str(), "127.16.0.5", 3216, nullptr, nullptr));
    SetErrorCallback(errorCallback, 0);
    ASSERT_TRUE(DownloadPackages(m_dir, {"q.rpm"}, false));
    EXPECT_TRUE(local("q.rpm") == file);
    // One question serves the whole download: the credentials are kept for the requests that
    // follow, and the first call is not announced as a retry.
    EXPECT_EQ(g_proxyAsked, 1);
    EXPECT_FALSE(g_firstRetry);

    // Wrong credentials three times: message 44, class 2.
    std::remove((m_dir + "\\q.rpm").c_str());
    // The marks go as well as the file, so that the next run has to ask the proxy again and cannot
    // finish from what is on disk.
    std::remove((m_dir + "\\.ok").c_str());
    std::remove((m_dir + "\\.q.rpm_ok").c_str());
    g_proxyAsked = 0;
    g_password = "wrong";
    startEngine();
    useMirrors({"http://127.16.0.2/pub"});
    ASSERT_TRUE(ApplyVantorSettings(m_dir.c_str(), "127.16.0.5", 3216, nullptr, nullptr));
    SetErrorCallback(errorCallback, 0);
    EXPECT_FALSE(DownloadPackages(m_dir, {"q.rpm"}, false));
    // After the third refusal the engine gives up and does not ask a fourth time.
    EXPECT_EQ(g_proxyAsked, 3);
    EXPECT_EQ(g_made->Status().messageId, 44);
    EXPECT_EQ(g_made->Status().statusClass, 2);
    EXPECT_GE(g_errors, 1);

    // The dialog cancelled: the error callback.
    g_errors = 0;
    // The callback still fills in a user and password, so the returned 0 alone must end the
    // download.
    g_proxyAnswer = 0;
    startEngine();
    useMirrors({"http://127.16.0.2/pub"});
    ASSERT_TRUE(ApplyVantorSettings(m_dir.c_str(), "127.16.0.5", 3216, nullptr, nullptr));
    SetErrorCallback(errorCallback, 0);
    EXPECT_FALSE(DownloadPackages(m_dir, {"q.rpm"}, false));
    // Exactly one report, where the case of wrong credentials above only asks for at least one.
    EXPECT_EQ(g_errors, 1);
    EXPECT_EQ(log().find("open sesame"), std::string::npos);
    EXPECT_EQ(log().find("QWxhZGRpbjpvcGVuIHNlc2FtZQ"), std::string::npos);
}

TEST_F(Network, StaleProxyReplyBringsTheNoCachePragma)
{
    const std::string file = bytesOf(30000, 6);
    serve("/pub/i386/rc2/RPMS/r.rpm", file);
    startPeers({"fault:127.17.0.5:stale"});
    startEngine();
    // The origin named is never reached: the proxy answers itself.
    useMirrors({"http://127.17.0.2/pub"});
    ASSERT_TRUE(ApplyVantorSettings(m_dir.c_str(), "127.17.0.5", 80, nullptr, nullptr));
    ASSERT_TRUE(DownloadPackages(m_dir, {"r.rpm"}, false));
    EXPECT_TRUE(local("r.rpm") == file);
    const std::string requests = ReadFile(m_peers + "\\fault_127.17.0.5.requests");
    const size_t first = requests.find("GET http://127.17.0.2/pub/i386/rc2/RPMS/r.rpm");
    ASSERT_NE(first, std::string::npos);
    // The search starts one character later, or it would find the first request again.
    const size_t second = requests.find("GET http://", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(requests.substr(first, second - first).find("Pragma"), std::string::npos);
    // The empty line at the end of the searched text shows that the two headers close the request.
    EXPECT_NE(requests.find("Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n", second),
              std::string::npos);
}

TEST_F(Network, ImageHeadersMustAgreeAcrossMirrors)
{
    std::string image = bytesOf(60000, 8);
    std::string other = image;
    // Byte 33000 lies inside the image header, which covers 32769 to 34816: it is byte 231 of the
    // kept copy. A change outside that range would not make the headers differ.
    other[33000] = static_cast<char>(other[33000] ^ 0x55);
    serve("/a/i386/rc2/RPMS/merovia.img1", image);
    serve("/b/i386/rc2/RPMS/merovia.img1", other);
    startPeers({"nginx:127.18.0.2"});
    startEngine();
    useMirrors({"http://127.18.0.2/a"});
    ASSERT_TRUE(DownloadPackages(m_dir, {"merovia.img1"}, false));
    EXPECT_TRUE(local("merovia.img1") == image);
    const std::string header = local(".merovia.img1_header");
    // The kept header is the image's 2048 bytes from offset 32769, the same range that the engine
    // asks a server for.
    EXPECT_TRUE(header == image.substr(32769, 2048));

    // The file and its marks are removed, but the kept header stays, because the second mirror's
    // header has to be compared with it.
    std::remove((m_dir + "\\merovia.img1").c_str());
    std::remove((m_dir + "\\.merovia.img1_ok").c_str());
    std::remove((m_dir + "\\.ok").c_str());
    startEngine();
    useMirrors({"http://127.18.0.2/b"});
    EXPECT_FALSE(DownloadPackages(m_dir, {"merovia.img1"}, false));
    EXPECT_NE(log().find("RFP(): FATAL IMAGE ERROR: ImageHeaders mismatch!"), std::string::npos);
    EXPECT_TRUE(local(".merovia.img1_header") == header); // written once
}

// The image header kept from an earlier mirror is read back through a
// buffer of its 2048 bytes: a kept header of exactly that size is compared,
// bytes past its size are not read, and a shorter one ends the download
// with its error (the engine's shutdown from the transfer thread that
// found it once waited for ever).
TEST_F(Network, KeptImageHeaderAtAndPastItsSize)
{
    const std::string image = bytesOf(60000, 9);
    const std::string header = image.substr(32769, 2048);
    serve("/a/i386/rc2/RPMS/merovia.img1", image);
    startPeers({"nginx:127.18.0.3"});
    // The kept files have 2048, 2049 and 102048 bytes. The first 2048 agree with the image in all
    // three, so each download must succeed.
    for (const std::string &kept : {header, header + "x", header + std::string(100000, 'x')}) {
        SCOPED_TRACE(kept.size());
        for (const char *name : {"merovia.img1", ".merovia.img1_ok", ".ok", ".info"})
            std::remove((m_dir + "\\" + name).c_str());
        // Put in place before the engine starts, as if an earlier run had written it.
        ASSERT_TRUE(WriteFile(m_dir + "\\.merovia.img1_header", kept));
        startEngine();
        useMirrors({"http://127.18.0.3/a"});
        EXPECT_TRUE(DownloadPackages(m_dir, {"merovia.img1"}, false));
        EXPECT_TRUE(local("merovia.img1") == image);
        EXPECT_TRUE(local(".merovia.img1_header") == kept); // never rewritten
    }
    for (const char *name : {"merovia.img1", ".merovia.img1_ok", ".ok", ".info"})
        std::remove((m_dir + "\\" + name).c_str());
    // One byte too few, 2047: nothing in it is wrong, but it cannot fill the buffer.
    ASSERT_TRUE(WriteFile(m_dir + "\\.merovia.img1_header", header.substr(0, 2047)));
    startEngine();
    useMirrors({"http://127.18.0.3/a"});
    std::atomic<int> result{-1};
    std::thread worker([&] { result = DownloadPackages(m_dir, {"merovia.img1"}, false) ? 1 : 0; });
    // The download runs in a thread so that its end can be waited for with a limit, which records
    // a failure when it does not end within 60 seconds.
    EXPECT_TRUE(eventually([&] { return result != -1; }, 60));
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_made->Status().messageId, 18);
}

// 30 MB of random bytes, made once.
const std::string &randomImage()
{
    // Made at the first call and shared by the cases that follow. The fixed seed gives the same
    // bytes on each run. The size is a multiple of 4, so the last copy of four bytes ends exactly
    // at the end.
    static const std::string bytes = [] {
        std::mt19937 generator(64);
        std::string b(30u << 20, '\0');
        for (size_t i = 0; i < b.size(); i += 4) {
            const uint32_t v = generator();
            std::memcpy(&b[i], &v, 4);
        }
        return b;
    }();
    return bytes;
}

// Cuts the size at the end of the text, so the default covers everything from offset on, and a
// full part's size may be passed for the last, shorter part. The offset must not lie past the end,
// or the subtraction would wrap.
std::string md5Of(const std::string &bytes, size_t offset = 0, size_t size = std::string::npos)
{
    std::string md5;
    Md5OfMemory(bytes.data() + offset, std::min(size, bytes.size() - offset), md5);
    return md5;
}

// "offset size md5" for every 102400-byte part.
std::string partSums(const std::string &bytes)
{
    // The last line states the shorter size that remains, matching the bytes that md5Of takes for
    // it.
    std::string sums;
    for (size_t offset = 0; offset < bytes.size(); offset += 102400)
        sums += std::to_string(offset) + " " +
                std::to_string(std::min<size_t>(102400, bytes.size() - offset)) + " " +
                md5Of(bytes, offset, 102400) + "\n";
    return sums;
}

// A configuration of mirrors and one image with two sub-images.

const char kImageEntry[] = "Image0=/merovia.img1\nChecksumFile0=merovia.img1.md5\n"
                           "Image0SubImageCount=2\n"
                           "Image0SubImage0=boot.img\nImage0SubImage0Offset=0\n"
                           "Image0SubImage0Size=1474560\n"
                           "Image0SubImage1=drivers.img\nImage0SubImage1Offset=1474560\n"
                           "Image0SubImage1Size=1474560\n";

// The access log's ranged GETs of path: address and range, the image
// header's range left out.
std::vector<std::pair<std::string, std::string>> rangedGets(const std::string &log,
                                                            const std::string &path)
{
    std::vector<std::pair<std::string, std::string>> gets;
    size_t at = 0;
    // The space behind the path is part of the search, so that a request for the same name with
    // .md5 added does not match.
    while ((at = log.find("\"GET " + path + " ", at)) != std::string::npos) {
        // Goes back to the start of the line, where the client-facing address stands. In the first
        // line there is no line end to find, and it starts at 0.
        const size_t begin = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(begin, end - begin);
        const size_t range = line.find("\"bytes=");
        // Only answers with status 206 count, so a request that was refused or answered with the
        // whole file is left out.
        if (range != std::string::npos && line.find(" 206 ") != std::string::npos) {
            // 7 is the length of the opening quote and "bytes=" together; the text up to the next
            // quote is the range.
            const std::string r = line.substr(range + 7, line.find('"', range + 7) - range - 7);
            if (r != "32769-34816")
                gets.emplace_back(line.substr(0, line.find(' ')), r);
        }
        // Goes on behind this line. If the log ends without a line end, end is npos, the next
        // search finds nothing and the loop stops.
        at = end;
    }
    return gets;
}

TEST_F(Network, ImageFromFourMirrorsWithSubImagesThenARepairedPart)
{
    const std::string &image = randomImage();
    serve("/pub/i386/rc2/merovia.img1", image);
    serve("/pub/i386/rc2/md5sums", md5Of(image) + "  merovia.img1\n");
    serve("/pub/i386/rc2/merovia.img1.md5", partSums(image));
    std::vector<std::string> urls;
    std::string mirrors = "nginx:";
    for (int m = 2; m <= 5; ++m) {
        urls.push_back("http://127.64.1." + std::to_string(m) + "/pub");
        // Builds a single server argument from four addresses, with a comma before each but the
        // first and the rate after "@". The same number goes into the URL, so servers and mirrors
        // agree.
        mirrors += (m > 2 ? ",127.64.1." : "127.64.1.") + std::to_string(m) + "@4m";
    }
    // An ASSERT that fails inside startPeers returns only from startPeers. This macro turns it
    // into the end of the case, which would otherwise run on without servers.
    ASSERT_NO_FATAL_FAILURE(startPeers({mirrors}));
    // At detail level, for the part bookkeeping's lines.
    _putenv("VANTOR_LOGLEVEL=3");
    startEngine();
    _putenv("VANTOR_LOGLEVEL=");
    useMirrors(urls, imageConfig(urls, kImageEntry));
    ASSERT_TRUE(DownloadImages(m_dir.c_str()));
    EXPECT_TRUE(local("merovia.img1") == image);
    EXPECT_TRUE(exists(m_dir + "\\.merovia.img1_ok"));
    EXPECT_TRUE(local("boot.img") == image.substr(0, 1474560));
    EXPECT_TRUE(local("drivers.img") == image.substr(1474560, 1474560));
    // Every mirror was asked for ranges.
    const auto gets = rangedGets(accessLog(), "/pub/i386/rc2/merovia.img1");
    for (int m = 2; m <= 5; ++m) {
        const std::string address = "127.64.1." + std::to_string(m);
        bool asked = false;
        for (const auto &get : gets)
            asked = asked || get.first == address;
        EXPECT_TRUE(asked) << address;
    }
    // Chains grew past one part for the fast mirrors.
    const std::string text = log();
    // Takes the largest size from all the lines about adjusted blocks; 12 is the length of
    // "BlockSize = ". More than 204800 means a chain longer than two parts.
    uint32_t largest = 0;
    for (size_t at = 0; (at = text.find("Block sizes adjusted:", at)) != std::string::npos; ++at) {
        const size_t line = text.find("BlockSize = ", at);
        if (line != std::string::npos)
            largest =
                std::max<uint32_t>(largest, std::strtoul(text.c_str() + line + 12, nullptr, 10));
    }
    EXPECT_GT(largest, 2u * 102400);
    // The bookkeeping of data running over from one part of a chain into
    // the next, and of the chains settled at their threads' ends.
    for (const char *line :
         {"memmoving(1) to: SL=", "... filling(1) with ", "calculating tsize: SL=",
          "tsize calculated: tsize = ", "cfp->buffer deleted.", "from part[", "moved to part[",
          "creating(2) cfp->buffer", "memmoving(2) to: SL=", "... filling(2) with ",
          "OnCancel_GetFileProc(): Chain detected starting from part[",
          " is marked as done = 1, InProgress = 0", "cfp reassigned, idx=", "while done"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // One byte of part 12 goes bad on disk: joining fetches that part only.
    const std::string path = m_dir + "\\merovia.img1";
    {
        // Opened for update, so the other bytes stay and only one is overwritten.
        std::FILE *f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 12 * 102400 + 777, SEEK_SET);
        // Flipping one bit makes the byte surely differ from the image. Its offset, 12 * 102400 +
        // 777 = 1229577, lies inside part 12, which covers 1228800 to 1331199.
        std::fputc(image[12 * 102400 + 777] ^ 0x40, f);
        std::fclose(f);
    }
    // With its mark gone the file counts as unchecked, so that joining has to look at its parts
    // again.
    std::remove((m_dir + "\\.merovia.img1_ok").c_str());
    // The log's length now: what stands behind it afterwards was asked for by the repair alone.
    const size_t logged = accessLog().size();
    ASSERT_TRUE(AssemblingFiles());
    EXPECT_TRUE(local("merovia.img1") == image);
    EXPECT_TRUE(exists(m_dir + "\\.merovia.img1_ok"));
    const auto repairs = rangedGets(accessLog().substr(logged), "/pub/i386/rc2/merovia.img1");
    // One request proves that the good parts were kept. Its range is exactly part 12, both ends
    // included.
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(repairs[0].second, "1228800-1331199");
    // The piece fetched for the repair is named by its offset, and must be gone once it has been
    // put into the image.
    EXPECT_FALSE(exists(m_dir + "\\.merovia.img1_1228800"));
}

TEST_F(Network, ASlowMirrorLosesItsPartToAFastOne)
{
    // 4 MB are enough here: the third mirror is so much slower that the others run out of work
    // while it still holds its first part.
    const std::string image = randomImage().substr(0, 4u << 20);
    serve("/pub/i386/rc2/merovia.img1", image);
    serve("/pub/i386/rc2/md5sums", md5Of(image) + "  merovia.img1\n");
    const std::vector<std::string> urls = {"http://127.64.2.2/pub", "http://127.64.2.3/pub",
                                           "http://127.64.2.4/pub"};
    ASSERT_NO_FATAL_FAILURE(startPeers({"nginx:127.64.2.2@4m,127.64.2.3@4m,127.64.2.4@5k"}));
    startEngine();
    useMirrors(urls, imageConfig(urls, "Image0=/merovia.img1\n"));
    ASSERT_TRUE(DownloadImages(m_dir.c_str()));
    EXPECT_TRUE(local("merovia.img1") == image);
    const std::string text = log();
    EXPECT_NE(text.find("RCL(): worst location to kill has been found: '127.64.2.4'"),
              std::string::npos);
    EXPECT_NE(text.find("RCL(): running new location on breaked FilePart"), std::string::npos);
    // Index 2 is the slow mirror, the last of the three URLs.
    EXPECT_EQ(g_made->Locations()[2].Killed, 1);
    // The rest of the slow mirror's first part (part 2) came from another one.
    const auto gets = rangedGets(accessLog(), "/pub/i386/rc2/merovia.img1");
    bool taken = false;
    for (const auto &get : gets) {
        const unsigned long first = std::strtoul(get.second.c_str(), nullptr, 10);
        // Looks for a request to another address that starts inside part 2, bytes 204800 to
        // 307199. It may start in the middle, because what the slow mirror had delivered need not
        // be fetched again.
        taken = taken || (get.first != "127.64.2.4" && first >= 204800 && first < 307200);
    }
    EXPECT_TRUE(taken);
}

TEST_F(Network, AMirrorWithBadPartsIsMarkedThenExcluded)
{
    const std::string image = randomImage().substr(0, 3u << 20);
    std::string bad = image;
    // Parts 0 to 6 stay good. From part 7 on the byte at position 5 of each part is changed, so
    // each of those parts fails its own checksum. The last part, number 30, is shorter but still
    // long enough for it.
    for (size_t part = 7; part * 102400 < bad.size(); ++part)
        bad[part * 102400 + 5] = static_cast<char>(bad[part * 102400 + 5] ^ 1);
    const std::string md5sums = md5Of(image) + "  merovia.img1\n";
    serve("/pub/i386/rc2/merovia.img1", image);
    serve("/pub/i386/rc2/md5sums", md5sums);
    serve("/pub/i386/rc2/merovia.img1.md5", partSums(image));
    // The bad mirror's folder of its own: the same sums, the changed copy.
    const std::string own = m_peers + "\\www-127.64.3.2\\pub\\i386\\rc2";
    makeDirs(own);
    ASSERT_TRUE(WriteFile(own + "\\merovia.img1", bad));
    ASSERT_TRUE(WriteFile(own + "\\md5sums", md5sums));
    // The sums are those of the good image, so this mirror differs in its data alone and is found
    // out only by checking the parts.
    ASSERT_TRUE(WriteFile(own + "\\merovia.img1.md5", partSums(image)));
    const std::vector<std::string> urls = {"http://127.64.3.2/pub", "http://127.64.3.3/pub",
                                           "http://127.64.3.4/pub"};
    // The bad mirror is quick, so that it takes the parts past its first
    // while the others still fetch their first ones.
    ASSERT_NO_FATAL_FAILURE(startPeers({"nginx:127.64.3.2@8m,127.64.3.3@300k,127.64.3.4@300k"}));
    startEngine();
    useMirrors(urls, imageConfig(urls, "Image0=/merovia.img1\nChecksumFile0=merovia.img1.md5\n"));
    ASSERT_TRUE(DownloadImages(m_dir.c_str()));
    EXPECT_TRUE(local("merovia.img1") == image);
    const std::string text = log();
    EXPECT_NE(text.find("RFP(): url 127.64.3.2 is marked as failed due to failed download(crc)"),
              std::string::npos);
    EXPECT_NE(text.find("RFP(): url 127.64.3.2 is excluding due to second failed download(crc)"),
              std::string::npos);
    // The first bad part only marks the mirror, and the second excludes it, which shows here as a
    // server error. The next line checks that a good mirror is not blamed for them.
    EXPECT_EQ(g_made->Locations()[0].SrvErr, 1);
    EXPECT_EQ(g_made->Locations()[1].CrcFailed, 0);
}

// One request of the access log.
struct Request {
    std::string address;
    // The first byte asked for and the number of bytes the server counted as sent, which may be
    // less than the range when the client went away.
    uint64_t first = 0, sent = 0;
    double start = 0; // seconds since the epoch
};

// Unlike rangedGets, this keeps the amount sent and the time, which the kill case needs to tell
// what was on its way when the process died. The order is that of the log, in which requests stand
// as they ended.
std::vector<Request> requestsOf(const std::string &log, const std::string &path)
{
    std::vector<Request> requests;
    size_t begin = 0;
    while (begin < log.size()) {
        size_t end = log.find('\n', begin);
        // A last line without a line end is still read.
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(begin, end - begin);
        begin = end + 1;
        const size_t range = line.find("\"bytes=");
        if (line.find("\"GET " + path + " ") == std::string::npos || range == std::string::npos)
            continue;
        Request r;
        r.address = line.substr(0, line.find(' '));
        r.first = std::strtoull(line.c_str() + range + 7, nullptr, 10);
        if (r.first == 32769)
            continue; // the image header
        // Behind the closing quote of the range come the status, the bytes sent, the end time and
        // the duration. Each number is read from where the one before it stopped, so the order of
        // these reads must follow the log's format.
        const size_t after = line.find("\" ", range + 7);
        char *next = nullptr;
        std::strtoul(line.c_str() + after + 2, &next, 10); // status
        r.sent = std::strtoull(next, &next, 10);
        const double endTime = std::strtod(next, &next);
        // The log gives the end and the duration, so the start is their difference: an end at
        // 1000.50 after 0.25 seconds gives 1000.25.
        r.start = endTime - std::strtod(next, nullptr);
        requests.push_back(r);
    }
    return requests;
}

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

// Joins ranges that overlap or touch; the second number is the first byte past the range. {0,10},
// {5,20} and {20,30} become {0,30}. Sorting comes first, since each range is compared only with
// the last one written.
Ranges merged(Ranges ranges)
{
    std::sort(ranges.begin(), ranges.end());
    Ranges out;
    for (const auto &range : ranges)
        if (!out.empty() && range.first <= out.back().second)
            out.back().second = std::max(out.back().second, range.second);
        else
            out.push_back(range);
    return out;
}

// Adds up the common bytes of each pair: {0,100} and {60,150} share 40. Each list must be merged
// before, or a byte that appears twice in one of them would be counted twice.
uint64_t overlap(const Ranges &a, const Ranges &b)
{
    uint64_t bytes = 0;
    for (const auto &x : a)
        for (const auto &y : b) {
            const uint64_t lo = std::max(x.first, y.first), hi = std::min(x.second, y.second);
            if (hi > lo)
                bytes += hi - lo;
        }
    return bytes;
}

TEST_F(Network, KilledAndRestartedDownloadKeepsWhatItHad)
{
    const std::string &image = randomImage();
    serve("/pub/i386/rc2/merovia.img1", image);
    serve("/pub/i386/rc2/md5sums", md5Of(image) + "  merovia.img1\n");
    std::vector<std::string> urls;
    std::string mirrors = "nginx:";
    for (int m = 2; m <= 5; ++m) {
        urls.push_back("http://127.64.4." + std::to_string(m) + "/pub");
        mirrors += (m > 2 ? ",127.64.4." : "127.64.4.") + std::to_string(m) + "@2m";
    }
    ASSERT_NO_FATAL_FAILURE(startPeers({mirrors}));
    int status = -1, kills = 0;
    ASSERT_NO_FATAL_FAILURE(runKillLoop(urls, status, kills));
    EXPECT_EQ(status, 0);
    // Three kills are asked for, but the last may find the download already finished, so two are
    // enough.
    EXPECT_GE(kills, 2);
    EXPECT_TRUE(local("merovia.img1") == image);

    // Each kill: its moment and the parts the map held done.
    struct Kill {
        double moment = 0;
        std::vector<uint64_t> done; // offsets
    };
    std::vector<Kill> record;
    const std::string text = ReadFile(m_peers + "\\kills.txt");
    size_t at = 0;
    while ((at = text.find("kill ", at)) != std::string::npos) {
        // An entry starts with "kill" and the moment, goes on with the lines of the part map at
        // that time, and closes with "end".
        Kill k;
        k.moment = std::strtod(text.c_str() + at + 5, nullptr);
        const size_t end = text.find("end\n", at);
        size_t line = text.find('\n', at) + 1;
        while (line < end) {
            unsigned long rb, size, stored, loaded;
            int done;
            // A line counts only when all five numbers read and the last one, the done flag, is
            // not 0. The first number is the part's offset.
            if (std::sscanf(text.c_str() + line, "%lu %lu %lu %lu %d", &rb, &size, &stored, &loaded,
                            &done) == 5 &&
                done)
                k.done.push_back(rb);
            line = text.find('\n', line) + 1;
        }
        record.push_back(k);
        at = end;
    }
    // Each kill that the script reports must have its entry, or a kill could go unchecked below.
    ASSERT_EQ(record.size(), static_cast<size_t>(kills));
    const std::vector<Request> requests = requestsOf(accessLog(), "/pub/i386/rc2/merovia.img1");
    for (size_t i = 0; i < record.size(); ++i) {
        const double from = record[i].moment;
        // The window reaches to the next kill. After the last one it stays open, with a time far
        // beyond any in the log.
        const double to = i + 1 < record.size() ? record[i + 1].moment : 1e12;
        EXPECT_FALSE(record[i].done.empty()) << "kill " << i;
        // Nothing the map held done is asked for again.
        for (const Request &r : requests) {
            // Leaves only the requests of the run that followed this kill, the one that read the
            // map recorded here.
            if (r.start <= from || r.start >= to)
                continue;
            // Two ranges meet when each starts before the other ends. With part 204800 done, a
            // request from 307200 on passes, while one from 300000 that was sent any bytes fails.
            for (uint64_t offset : record[i].done)
                EXPECT_FALSE(r.first < offset + 102400 && r.first + r.sent > offset)
                    << "kill " << i << ": " << r.address << " asked for " << r.first
                    << " over the done part at " << offset;
        }
        // What the killed run was sent comes again, in any later run, for at
        // most one part per transfer thread.
        const double runStart = i > 0 ? record[i - 1].moment : 0;
        // Splits the requests around the kill: those started in the killed run, and those of all
        // runs after it. Earlier runs are in neither list.
        Ranges sentInRun, later;
        for (const Request &r : requests) {
            if (r.start > runStart && r.start < from)
                sentInRun.emplace_back(r.first, r.first + r.sent);
            else if (r.start > from)
                later.emplace_back(r.first, r.first + r.sent);
        }
        // nginx counts as sent what was still in the sockets' buffers when
        // the process died, which the engine never had: up to 64 KB a thread.
        const uint64_t again = overlap(merged(sentInRun), merged(later));
        // Merged first, so a byte sent several times counts once. The bound for four threads is 4
        // * (102400 + 65536) = 671744 bytes.
        EXPECT_LE(again, 4u * (102400 + 65536)) << "kill " << i;
    }
}

} // namespace

// FTP mirrors: vsftpd, and an FTP server of our own that misbehaves on
// purpose.  Each case takes loopback addresses 127.76.x.y of its own.

TEST(FtpClient, ErrorNamesAndAHostThatIsNotDotted)
{
    // In the order of the codes: index 0 belongs to -1 and index 13 to -14. The two checks after
    // the loop take the codes just outside, 0 and -15, which share the general text.
    const char *names[] = {"Bad server response",
                           "Server IO error",
                           "Server timeout expired",
                           "Bad host address",
                           "Bad host name",
                           "Could not connect",
                           "Input/output error to local file",
                           "Error setting remote server to passive mode",
                           "Could not open data connection",
                           "File not found on server",
                           "Authorization failure",
                           "error sending request",
                           "error reading response",
                           "no ftp error, thread has been canceled"};
    for (int k = 0; k < 14; ++k)
        EXPECT_STREQ(ftpErrorName(-1 - k), names[k]) << k;
    EXPECT_STREQ(ftpErrorName(0), "Unknown download error");
    EXPECT_STREQ(ftpErrorName(-15), "Unknown download error");
    EXPECT_STREQ(kFtpAnonymousPassword, "torvemdequibaly@");

    // Refused before any socket is made.
    for (const char *host : {"localhost", "127.0.0", "127.0.0.1.5", "127.0.0.256", "1x.0.0.1"}) {
        // In turn: a name, too few numbers, too many, a number over 255, and a number followed by
        // a letter. The engine does not look names up for FTP.
        FtpSession session;
        std::strcpy(session.host, host);
        EXPECT_EQ(ftpOpen(session, kFtpAnonymousPassword), kFtpBadResponse) << host;
        // -1 is the mark of a session without a socket, so this shows that the address was refused
        // before a connection was tried.
        EXPECT_EQ(session.control, -1) << host;
    }
}

namespace
{
// The same frame as imageConfig, but the entry is a package, and its name is passed without the
// slash, which is added here.
std::string packageConfig(const std::vector<std::string> &urls, const char *name)
{
    std::string text = "[Locations]\nCount=" + std::to_string(urls.size()) + "\n";
    for (size_t i = 0; i < urls.size(); ++i)
        text += "URL" + std::to_string(i) + "=" + urls[i] + "\n";
    return text + "[Snapshots]\nCount=1\nSnapshot0=/i386/rc2\n[/i386/rc2]\nCount=1\nPackage0=/" +
           name + "\n";
}

// Goes on one character behind each match, so matches that overlap would count as well.
size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST_F(Network, FtpFaultServer)
{
    const std::string file = bytesOf(70000, 11);
    serve("/pub/i386/rc2/RPMS/f.rpm", file);
    // The marks follow the kind of failure. A refused login and a reply line that cannot be read
    // count as network errors, a missing file and a size that does not read as server errors. A
    // failed passive mode or a transfer that ends early leaves both at 0.
    struct Case {
        const char *mode;
        bool ok;
        const char *logged;   // a line the engine logs
        unsigned char srvErr; // the mirror's marks afterwards
        unsigned char netErr;
    } cases[] = {
        {"good", true, "RFP(): ftp download ok: f.rpm, 0-70000, got 70000", 0, 0},
        {"multiline", true, "ftpOpen: all done", 0, 0},
        {"split", true, "RFP(): ftp download ok", 0, 0},
        {"retr550", false, "error GetFileDesc(): File not found on server", 1, 0},
        {"login530", false, "Poss. reason: 'Authorization failure'", 0, 1},
        {"noparen", false, "error GetFileDesc(): Error setting remote server to passive mode", 0,
         0},
        {"otherhost", false, "passive reply names 127.99.99.99, not the server", 0, 0},
        {"early", false, "RFP(): ftp download FAILED: f.rpm, 0-70000, got 35000", 0, 0},
        // Bytes past the file's end go nowhere.
        {"past", true, "RFP(): ftp download ok: f.rpm, 0-70000, got 70000", 0, 0},
        {"longline", false, "reply line longer than 4096 bytes", 0, 1},
        // At the reply buffer's bound and one byte past it.
        {"line4096", true, "RFP(): ftp download ok: f.rpm, 0-70000, got 70000", 0, 0},
        {"line4097", false, "reply line longer than 4096 bytes", 0, 1},
        {"badcode", false, "reply line without a code: '22 ready'", 0, 1},
        {"bigpasv", false, "error GetFileDesc(): Error setting remote server to passive mode", 0,
         0},
        {"port0", false, "error GetFileDesc(): Error setting remote server to passive mode", 0, 0},
        {"badsize", false, "ftpGetFileInfo(): size reply '213 12a' does not read", 1, 0},
        {"hugesize", false, "ftpGetFileInfo(): size reply '213 4294967296' does not read", 1, 0},
    };
    std::vector<std::string> peers;
    // The address follows from the position in the table, i + 2, and the loop below computes it
    // the same way. A new mode can be added anywhere.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        peers.push_back("ftpfault:127.76.1." + std::to_string(i + 2) + ":" + cases[i].mode);
    ASSERT_NO_FATAL_FAILURE(startPeers(peers));
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        const std::string address = "127.76.1." + std::to_string(i + 2);
        std::remove((m_dir + "\\f.rpm").c_str());
        std::remove((m_dir + "\\.info").c_str());
        std::remove((m_dir + "\\.vantor.log").c_str());
        startEngine();
        useMirrors({"ftp://" + address + "/pub"},
                   packageConfig({"ftp://" + address + "/pub"}, "f.rpm"));
        EXPECT_EQ(DownloadPackages(m_dir, {"f.rpm"}, false), c.ok) << c.mode;
        // The contents are compared only when the download should succeed; after a failure nothing
        // is said about what is on disk.
        if (c.ok) {
            EXPECT_TRUE(local("f.rpm") == file) << c.mode;
        }
        EXPECT_NE(log().find(c.logged), std::string::npos) << c.mode;
        ASSERT_FALSE(g_made->Locations().empty());
        EXPECT_EQ(g_made->Locations()[0].SrvErr, c.srvErr) << c.mode;
        // Both marks are checked for each mode, so an error booked under the wrong kind fails even
        // when the download ends as expected.
        EXPECT_EQ(g_made->Locations()[0].NetErr, c.netErr) << c.mode;
    }
}

TEST_F(Network, VsftpdAndNginxAgreeOnSizeAndDate)
{
    const std::string file = bytesOf(250000, 12);
    serve("/pub/i386/rc2/RPMS/g.rpm", file);
    ASSERT_NO_FATAL_FAILURE(startPeers({"vsftpd:127.76.2.2", "nginx:127.76.2.3"}));
    // SIZE and MDTM from vsftpd, then Content-Length and Last-Modified from
    // nginx, each alone.
    uint32_t sizes[2] = {};
    // Filled in turn by the FTP run and the HTTP run, and compared after the loop, when both
    // engines have reported.
    int64_t times[2] = {};
    const char *urls[] = {"ftp://127.76.2.2/pub", "http://127.76.2.3/pub"};
    for (int k = 0; k < 2; ++k) {
        std::remove((m_dir + "\\g.rpm").c_str());
        std::remove((m_dir + "\\.info").c_str());
        std::remove((m_dir + "\\.ok").c_str());
        // The file, its stored information and both marks are removed, so the second run has to
        // ask its own server and cannot repeat what the first one learned.
        std::remove((m_dir + "\\.g.rpm_ok").c_str());
        startEngine();
        useMirrors({urls[k]}, packageConfig({urls[k]}, "g.rpm"));
        ASSERT_TRUE(DownloadPackages(m_dir, {"g.rpm"}, false)) << urls[k];
        EXPECT_TRUE(local("g.rpm") == file) << urls[k];
        ASSERT_EQ(g_made->Files().size(), 1u);
        sizes[k] = g_made->Files()[0].remoteSize;
        times[k] = g_made->Files()[0].remoteTime;
    }
    EXPECT_EQ(sizes[0], file.size());
    EXPECT_EQ(sizes[1], file.size());
    // Checked before the comparison: two times that were never read would be equal as well.
    EXPECT_GT(times[0], 0);
    EXPECT_EQ(times[0], times[1]);
    const std::string ftpLog = ReadFile(m_peers + "\\vsftpd_127.76.2.2.log");
    EXPECT_NE(ftpLog.find("\"MDTM g.rpm\""), std::string::npos);
    EXPECT_NE(ftpLog.find("\"SIZE g.rpm\""), std::string::npos);
    EXPECT_NE(ftpLog.find("\"USER anonymous\""), std::string::npos);
}

TEST_F(Network, ThirtyMegabytesFromTwoVsftpdAndTwoNginxMirrors)
{
    const std::string big = bytesOf(30u << 20, 13);
    serve("/pub/i386/rc2/RPMS/big.iso", big);
    std::string md5;
    Md5OfMemory(big.data(), big.size(), md5);
    serve("/pub/i386/rc2/RPMS/md5sums", md5 + "  big.iso\n");
    ASSERT_NO_FATAL_FAILURE(startPeers(
        {"vsftpd:127.76.3.2", "vsftpd-async:127.76.3.3", "nginx:127.76.3.4,127.76.3.5"}));
    // Two FTP and two HTTP mirrors serve the same file, so parts that came over different
    // protocols must fit together to the byte.
    const std::vector<std::string> urls = {"ftp://127.76.3.2/pub", "ftp://127.76.3.3/pub",
                                           "http://127.76.3.4/pub", "http://127.76.3.5/pub"};
    startEngine();
    useMirrors(urls, packageConfig(urls, "big.iso"));
    ASSERT_TRUE(DownloadPackages(m_dir, {"big.iso"}, false));
    EXPECT_TRUE(local("big.iso") == big);
    const std::string text = log();
    EXPECT_EQ(text.find("FAILED"), std::string::npos);
    // Both FTP mirrors fetched parts at offsets, ended by an abort, on
    // sessions that lived on from part to part.
    size_t rests = 0, logins = 0, retrs = 0;
    for (const char *address : {"127.76.3.2", "127.76.3.3"}) {
        const std::string ftpLog = ReadFile(m_peers + "\\vsftpd_" + address + ".log");
        // Every offset asked for is a part's start.
        for (size_t at = ftpLog.find("\"REST "); at != std::string::npos;
             at = ftpLog.find("\"REST ", at + 1), ++rests)
            EXPECT_EQ(std::strtoul(ftpLog.c_str() + at + 6, nullptr, 10) % 102400, 0u) << address;
        // A part ends before the file does, and the FTP server would go on sending, so the client
        // has to break the transfer off. More than one abort shows that the session was used again
        // after the first.
        EXPECT_GT(count(ftpLog, "ABOR\""), 1u) << address;
        EXPECT_NE(ftpLog.find("\"200 NOOP ok.\""), std::string::npos) << address;
        // Counted over both mirrors together, since a single mirror may have got only a few parts.
        logins += count(ftpLog, "\"USER anonymous\"");
        retrs += count(ftpLog, "\"RETR ");
    }
    // Fewer logins than parts: sessions went on from part to part (a mirror
    // that got few parts may have had to log in again after a failed one).
    EXPECT_LT(logins, retrs);
    EXPECT_GT(rests, 2u);
    // Without and with async_abor_enable the replies differ.
    EXPECT_NE(ReadFile(m_peers + "\\vsftpd_127.76.3.2.log").find("\"225 No transfer to ABOR.\""),
              std::string::npos);
    EXPECT_NE(ReadFile(m_peers + "\\vsftpd_127.76.3.3.log").find("\"226 ABOR successful.\""),
              std::string::npos);
    // The engine's own log must tell the same as the servers' logs: on both mirrors a later part
    // went on in a session that was already open.
    EXPECT_NE(text.find("continuing prev ftp session with 127.76.3.2"), std::string::npos);
    EXPECT_NE(text.find("continuing prev ftp session with 127.76.3.3"), std::string::npos);
}

TEST_F(Network, StopDuringASilentFtpDataConnection)
{
    serve("/pub/i386/rc2/RPMS/s.rpm", bytesOf(5000, 14));
    ASSERT_NO_FATAL_FAILURE(startPeers({"ftpfault:127.76.4.2:silent"}));
    startEngine();
    useMirrors({"ftp://127.76.4.2/pub"}, packageConfig({"ftp://127.76.4.2/pub"}, "s.rpm"));
    std::atomic<int> result{-1};
    std::thread worker([&] { result = DownloadPackages(m_dir, {"s.rpm"}, false) ? 1 : 0; });
    ASSERT_TRUE(eventually(
        [&] { return log().find("RFP(): attempting to use ftp download") != std::string::npos; }));
    const DWORD stopped = GetTickCount();
    EXPECT_TRUE(StopDownload());
    worker.join();
    EXPECT_EQ(result, 0);
    // Ten silent 5-second waits would last 50 seconds; the margin is for
    // the engine's own shutdown on a loaded machine, not a speed goal.
    EXPECT_LT(GetTickCount() - stopped, 10000u);
    // The result alone could also come from a failed transfer. This line shows that the stop ended
    // the thread.
    EXPECT_NE(log().find("OnCancel_GetFileProc(): location 127.76.4.2 has been killed"),
              std::string::npos);
}

TEST_F(Network, SmallPackagesFromThreeVsftpdMirrors)
{
    // The middle size is one byte more than a 102400-byte part, where the HTTP case above uses one
    // byte less.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.rpm", bytesOf(50000, 21)}, {"b.rpm", bytesOf(102401, 22)}, {"c.rpm", bytesOf(1, 23)}};
    std::string sums;
    for (const auto &f : files) {
        serve("/pub/i386/rc2/RPMS/" + f.first, f.second);
        std::string md5;
        Md5OfMemory(f.second.data(), f.second.size(), md5);
        sums += md5 + "  " + f.first + "\n";
    }
    serve("/pub/i386/rc2/RPMS/md5sums", sums);
    ASSERT_NO_FATAL_FAILURE(startPeers({"vsftpd:127.76.5.2,127.76.5.3,127.76.5.4"}));
    startEngine();
    useMirrors({"ftp://127.76.5.2/pub", "ftp://127.76.5.3/pub", "ftp://127.76.5.4/pub"});
    ASSERT_TRUE(DownloadPackages(m_dir, {"a.rpm", "b.rpm", "c.rpm"}, false));
    for (const auto &f : files) {
        EXPECT_TRUE(local(f.first.c_str()) == f.second) << f.first;
        EXPECT_TRUE(exists(m_dir + "\\." + f.first + "_ok")) << f.first; // checked against md5sums
    }
    for (const Location &location : g_made->Locations())
        EXPECT_EQ(location.SrvErr, 0) << location.host;
}

TEST_F(Network, FtpLocationThroughSquid)
{
    const std::string file = bytesOf(60000, 24);
    serve("/pub/i386/rc2/RPMS/q.rpm", file);
    ASSERT_TRUE(WriteFile(m_peers + "\\proxy_user", "Aladdin\nopen sesame\n"));
    ASSERT_NO_FATAL_FAILURE(startPeers({"vsftpd:127.76.6.2", "squid:127.76.6.5:3276"}));
    startEngine();
    useMirrors({"ftp://127.76.6.2/pub"}, packageConfig({"ftp://127.76.6.2/pub"}, "q.rpm"));
    // Again after useMirrors, whose own call applies settings without a proxy.
    ASSERT_TRUE(ApplyVantorSettings(m_dir.c_str(), "127.76.6.5", 3276, nullptr, nullptr));
    ASSERT_TRUE(DownloadPackages(m_dir, {"q.rpm"}, false));
    EXPECT_TRUE(local("q.rpm") == file);
    // squid fetched it from vsftpd; the engine spoke HTTP to squid alone.
    EXPECT_NE(ReadFile(m_peers + "\\vsftpd_127.76.6.2.log").find("\"RETR "), std::string::npos);
    // A direct session logs lines that start with this word, as the fault server's case shows, so
    // none may be there.
    EXPECT_EQ(log().find("ftpOpen:"), std::string::npos);
}

TEST_F(Network, KilledAndRestartedDownloadFromFtpAndHttpMirrors)
{
    const std::string &image = randomImage();
    serve("/pub/i386/rc2/merovia.img1", image);
    serve("/pub/i386/rc2/md5sums", md5Of(image) + "  merovia.img1\n");
    const std::vector<std::string> urls = {"ftp://127.76.7.2/pub", "ftp://127.76.7.3/pub",
                                           "http://127.76.7.4/pub", "http://127.76.7.5/pub"};
    // The same rate for all four, so that neither protocol is left without parts to fetch.
    ASSERT_NO_FATAL_FAILURE(
        startPeers({"vsftpd:127.76.7.2@2m,127.76.7.3@2m", "nginx:127.76.7.4@2m,127.76.7.5@2m"}));
    int status = -1, kills = 0;
    ASSERT_NO_FATAL_FAILURE(runKillLoop(urls, status, kills));
    EXPECT_EQ(status, 0);
    EXPECT_GE(kills, 2);
    // Only the outcome is checked here. The account of bytes sent twice is left to the HTTP case,
    // as it is worked out from nginx's log, which does not show what the FTP mirrors sent.
    EXPECT_TRUE(local("merovia.img1") == image);
    // A REST command shows that this mirror served a part away from the file's start.
    EXPECT_NE(ReadFile(m_peers + "\\vsftpd_127.76.7.2.log").find("\"REST "), std::string::npos);
}

TEST_F(Network, SilentFtpDataConnectionEndsThePartAfterTenWaits)
{
    serve("/pub/i386/rc2/RPMS/t.rpm", bytesOf(5000, 15));
    ASSERT_NO_FATAL_FAILURE(startPeers({"ftpfault:127.76.8.2:silent"}));
    startEngine();
    useMirrors({"ftp://127.76.8.2/pub"}, packageConfig({"ftp://127.76.8.2/pub"}, "t.rpm"));
    std::atomic<int> result{-1};
    std::thread worker([&] { result = DownloadPackages(m_dir, {"t.rpm"}, false) ? 1 : 0; });
    // Ten 5-second waits: some 50 seconds.
    const bool failed = eventually(
        [&] { return log().find("RFP(): ftp download FAILED: t.rpm") != std::string::npos; }, 90);
    // Called whether the line appeared or not, so that the worker ends and can be joined. The
    // failure is asserted only afterwards: leaving the case with a running thread object would end
    // the whole program.
    StopDownload();
    worker.join();
    ASSERT_TRUE(failed);
    EXPECT_EQ(result, 0);
    const std::string text = log();
    const size_t end = text.find("RFP(): ftp download FAILED: t.rpm, 0-5000, got 0");
    ASSERT_NE(end, std::string::npos);
    // Only the text up to the failure counts, because a later attempt at the same part would log
    // waits of its own. In it there must be a tenth wait and no eleventh.
    const std::string before = text.substr(0, end);
    EXPECT_NE(before.find("waiting on the ftp data socket, count = 10"), std::string::npos);
    EXPECT_EQ(before.find("waiting on the ftp data socket, count = 11"), std::string::npos);
}

// With another mirror free, the silent one does not keep the part for its
// ten waits: the other fetches it, and the silent one's thread is ended.
TEST_F(Network, SilentFtpMirrorLosesItsPartToAnother)
{
    const std::string file = bytesOf(5000, 16);
    serve("/pub/i386/rc2/RPMS/s.rpm", file);
    ASSERT_NO_FATAL_FAILURE(startPeers({"ftpfault:127.76.8.4:silent", "ftpfault:127.76.8.5:good"}));
    startEngine();
    // The silent mirror stands first, so that it is asked and holds the part when the other one is
    // free.
    const std::vector<std::string> urls = {"ftp://127.76.8.4/pub", "ftp://127.76.8.5/pub"};
    useMirrors(urls, packageConfig(urls, "s.rpm"));
    ASSERT_TRUE(DownloadPackages(m_dir, {"s.rpm"}, false));
    EXPECT_TRUE(local("s.rpm") == file);
    const std::string text = log();
    EXPECT_NE(text.find("OnCancel_GetFileProc(): location 127.76.8.4 has been killed"),
              std::string::npos);
    // The part was taken away before the tenth wait, so the download did not simply outlast the
    // silent mirror.
    EXPECT_EQ(text.find("waiting on the ftp data socket, count = 10"), std::string::npos);
}

TEST_F(Network, FtpMirrorWithAnotherDateIsAServerError)
{
    const std::string big = bytesOf(8u << 20, 16);
    serve("/pub/i386/rc2/RPMS/d.iso", big);
    ASSERT_NO_FATAL_FAILURE(startPeers(
        {"nginx-slow:127.76.10.2", "ftpfault:127.76.10.3:date", "ftpfault:127.76.10.4:good"}));
    // A download from nginx, stopped on the way: its size and date stay known.
    startEngine();
    useMirrors({"http://127.76.10.2/pub"}, packageConfig({"http://127.76.10.2/pub"}, "d.iso"));
    std::atomic<int> result{-1};
    std::thread worker([&] { result = DownloadPackages(m_dir, {"d.iso"}, false) ? 1 : 0; });
    // More than 1 MB must have arrived, so that the runs below find a part to go on with. An early
    // end also leaves the wait and is caught by the check of the result.
    ASSERT_TRUE(eventually([&] {
        const std::vector<FilePart> &parts = g_made->Parts();
        return result >= 0 || (!parts.empty() && parts[0].SizeLoaded > (1u << 20));
    }));
    EXPECT_TRUE(StopDownload());
    worker.join();
    // Fatal, because the rest of the case needs a download that was stopped and not one that was
    // finished.
    ASSERT_EQ(result, 0);

    // The FTP mirror whose MDTM is a day later disagrees with it.
    startEngine();
    // The download folder is kept as the stop left it, so this mirror's date is held against the
    // one learned from nginx.
    useMirrors({"ftp://127.76.10.3/pub"}, packageConfig({"ftp://127.76.10.3/pub"}, "d.iso"));
    EXPECT_FALSE(DownloadPackages(m_dir, {"d.iso"}, false));
    EXPECT_NE(log().find("RFIP(): Last-Modified info for the file d.iso on location 127.76.10.3 "
                         "is wrong!"),
              std::string::npos);
    // The mirror that disagrees is marked, and as it is the only one, the download fails.
    EXPECT_EQ(g_made->Locations()[0].SrvErr, 1);

    // One with the file's own date agrees, and ends the download.
    startEngine();
    useMirrors({"ftp://127.76.10.4/pub"}, packageConfig({"ftp://127.76.10.4/pub"}, "d.iso"));
    ASSERT_TRUE(DownloadPackages(m_dir, {"d.iso"}, false));
    EXPECT_TRUE(local("d.iso") == big);
    // REST shows that the last mirror went on from an offset, so the bytes that came from nginx
    // before the stop were kept.
    EXPECT_NE(ReadFile(m_peers + "\\ftpfault_127.76.10.4.commands").find("REST "),
              std::string::npos);
}
