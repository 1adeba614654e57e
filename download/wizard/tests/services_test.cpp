// The sheet's directory, disk and list services, the status formatting and
// the modal dialogs, in the test's own process: each service or dialog runs
// on a thread of its own while the test answers its boxes as a user does.
#include "dialogs.h"
#include "engine_link.h"
#include "gui_driver.h"
#include "resource.h"
#include "system.h"
#include "texts.h"
#include "wizard_sheet.h"

#include "engine/vdMain.h"
#include "engine/vd_wrapper.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlwapi.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

using namespace vantor;
using guitest::eventually;

namespace
{

DWORD self()
{
    return GetCurrentProcessId();
}

// Runs work on a thread of its own; the test answers what it shows.
class Background
{
  public:
    // Members are built in declaration order, so m_done exists before the thread that sets it
    // starts. The work itself is copied, but what its lambda captures by reference is not: such
    // locals must be declared before the Background, so that they are destroyed after it.
    explicit Background(std::function<void()> work)
        : m_thread([this, work] {
              work();
              // Set only after the work has returned, so once Done() is true a result stored by
              // the work can be read.
              m_done = true;
          })
    {
    }
    ~Background()
    {
        // Whatever is left open must not hold the thread: cancelled until
        // the work returns.
        eventually(
            [&] {
                if (m_done)
                    return true;
                // Each poll lists the windows afresh, so a box that opens only after another was
                // cancelled gets its Cancel too.
                for (const guitest::Window &w : guitest::TopWindows(self()))
                    PostMessageA(w.Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return false;
            },
            60000);
        // Needed on every path, because destroying a std::thread that is still joinable ends the
        // process. The join has no time limit of its own: work that outlasts the 60 seconds above
        // keeps the test here.
        m_thread.join();
    }
    bool Done(int timeout_ms = 15000)
    {
        // The explicit load() gives the lambda a bool to return; a bare m_done would make it
        // return a std::atomic, which cannot be copied.
        return eventually([&] { return m_done.load(); }, timeout_ms);
    }

  private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

bool isDirectory(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so a missing path
    // would pass for a directory without the first comparison.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class Services : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is created or
        // deleted on drives outside a case prefix.
        ASSERT_TRUE(guitest::InCase()) << "uses the drives of a case prefix of its own";
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\VantorDownload");
        ResetSystem();
    }
    // Tests below put fakes into TheSystem(). This runs even when an ASSERT has left the body
    // early, so a fake does not reach the next test.
    void TearDown() override { ResetSystem(); }
};

} // namespace

// Each spelling of a number place counts through the numbers for itself: with 7 and 9, "%lu of
// %lu, %u, %i" uses 7 and 9 for the two %lu, then starts again at 7 for %u and again for %i.
// Places without a parameter stay in the text, and surplus parameters are dropped.
TEST(StatusText, PlacesFilledLeftToRight)
{
    struct Case {
        const char *format;
        std::vector<std::string> strings, numbers;
        const char *text;
    } cases[] = {
        {"File %s of %s", {"a", "b"}, {}, "File a of b"},
        {"%s and %s", {"only"}, {}, "only and %s"}, // more places than parameters
        {"%lu of %lu, %u, %i", {}, {"7", "9"}, "7 of 9, 7, 7"},
        {"%s: %lu bytes", {"x.rpm"}, {"12"}, "x.rpm: 12 bytes"},
        // A server's file name holding places is inserted as it stands.
        {"Get %s from %s", {"%s%lu", "m"}, {"5"}, "Get %s%lu from m"},
        {"%s %u", {"%u"}, {"3"}, "%u 3"},
        {"no places", {"a"}, {"1"}, "no places"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FillPlaces(c.format, c.strings, c.numbers), c.text) << c.format;
}

namespace
{
// An engine whose status the test sets.
class StatusEngine : public vdMain
{
  public:
    void Set(int id, std::vector<std::string> strings, std::vector<std::string> numbers)
    {
        m_status.messageId = id;
        m_status.params1 = std::move(strings);
        m_status.params2 = std::move(numbers);
    }
};
// InitVantor() reports only success, so the factory leaves the engine here under its derived type
// for the test to call Set() on.
StatusEngine *g_statusEngine = nullptr;
} // namespace

TEST(StatusText, EngineStatusInTheCurrentLanguage)
{
    // Has to come before InitVantor(), which obtains its engine from the factory. The return type
    // is spelled out because the assignment would otherwise make it StatusEngine * instead of
    // vdMain *.
    SetVantorEngineFactory([]() -> vdMain * { return g_statusEngine = new StatusEngine; });
    ASSERT_TRUE(InitVantor());
    std::string text;
    g_statusEngine->Set(0, {}, {});
    EXPECT_EQ(FormatStatusMessage(&text), 0u);
    EXPECT_EQ(text, EngineMessage(0));
    for (int id = 0; id < kEngineTextCount; ++id) {
        // Every place of every text with a parameter of its own.
        g_statusEngine->Set(id, {"S1", "S2", "S3"}, {"11", "22", "33"});
        EXPECT_EQ(FormatStatusMessage(&text), static_cast<unsigned>(id));
        // The expected text goes through FillPlaces too, so this checks that the id selects the
        // right text and that params1 and params2 arrive as strings and numbers; the filling
        // itself is covered by the test above.
        EXPECT_EQ(text, FillPlaces(EngineMessage(id), {"S1", "S2", "S3"}, {"11", "22", "33"}));
    }
    g_statusEngine->Set(54, {"x"}, {});
    EXPECT_EQ(FormatStatusMessage(&text), 54u);
    // The id comes back unchanged even though the text is only the fallback, and the parameter "x"
    // leaves no trace in it.
    EXPECT_EQ(text, "Undefined message");
    DoneVantor();
    // Clears the factory so that a later InitVantor() in this process does not get a StatusEngine.
    SetVantorEngineFactory(nullptr);
}

// PrepareDirectory() takes the path by pointer and may rewrite it: "E:\" comes back as "E:" and
// "E:\have\" without its last backslash. A forward slash at the end stays in the string, although
// the directory made for "E:\slash/" is E:\slash.
TEST_F(Services, PrepareDirectory)
{
    WizardSheet sheet;
    // Three characters of "E:\" and 256 letters make 259, which with the terminating null is
    // exactly MAX_PATH (260). The table expects this length to be refused with UI text 59.
    const std::string long_dir = "E:\\" + std::string(256, 'l'); // 259 characters
    ASSERT_EQ(long_dir.size(), 259u);
    ASSERT_TRUE(guitest::MakeDirs("E:\\have"));
    struct Case {
        std::string path;
        bool ask;
        int answer; // the button pressed in the question, 0: none asked
        int box;    // the UI text of an error box, -1: none
        bool result;
        std::string after;   // the path afterwards
        std::string created; // a directory that must exist afterwards ("" none)
    } cases[] = {
        {"E:\\", true, 0, -1, true, "E:", ""},
        {"E:\\have\\", true, 0, -1, true, "E:\\have", "E:\\have"},
        {"D:\\dl", true, 0, 54, false, "D:\\dl", ""}, // the CD-ROM drive
        {"dl", true, 0, 54, false, "dl", ""},
        {"1:\\x", true, 0, 54, false, "1:\\x", ""},
        {"Q:\\x", true, 0, 54, false, "Q:\\x", ""}, // no such drive
        {"E:\\no\\such", true, IDNO, -1, false, "E:\\no\\such", ""},
        {"E:\\one\\two\\three", true, IDYES, -1, true, "E:\\one\\two\\three",
         "E:\\one\\two\\three"},
        {"E:\\quiet\\dir", false, 0, -1, true, "E:\\quiet\\dir", "E:\\quiet\\dir"},
        {"E:\\slash/", false, 0, -1, true, "E:\\slash/", "E:\\slash"},
        {long_dir, false, 0, 59, false, long_dir, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        // Starts at -1, which is neither of the values compared later, so a call that never
        // returned cannot pass for true or false.
        std::atomic<int> result{-1};
        {
            // The path is a plain string written by the other thread. The block around this line
            // ends with the join, and only then are the path and the result read.
            Background run([&] { result = sheet.PrepareDirectory(&path, nullptr, c.ask); });
            if (c.answer) {
                guitest::MessageBoxWindow box = guitest::WaitForMessageBox(self());
                EXPECT_EQ(box.caption, "VantorDownload");
                EXPECT_EQ(box.text, UiString(58));
                box.Press(c.answer);
            }
            if (c.box >= 0) {
                guitest::MessageBoxWindow box = guitest::WaitForMessageBox(self());
                // Only the beginning is compared, so the box may add details after the UI text.
                EXPECT_EQ(box.text.substr(0, std::strlen(UiString(c.box))), UiString(c.box));
                box.Press(IDOK);
            }
            ASSERT_TRUE(run.Done());
        }
        EXPECT_EQ(result, c.result ? 1 : 0);
        EXPECT_EQ(path, c.after);
        if (!c.created.empty()) {
            EXPECT_TRUE(isDirectory(c.created));
        }
    }
    // Nothing made where the answer was No or the path was refused.
    EXPECT_FALSE(guitest::Exists("E:\\no"));
    EXPECT_FALSE(guitest::Exists("D:\\dl"));
    std::vector<std::string> made = guitest::ListDir("E:\\");
    // Takes the 256-letter name out of the listing, so the comparison below holds whether or not
    // that directory exists. The rest must match completely, which also shows that no refused path
    // left anything on the drive.
    made.erase(std::remove(made.begin(), made.end(), std::string(256, 'l')), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"have", "one", "quiet", "slash"}));
}

namespace
{
std::string g_compressed;
// Atomic because the fake runs on the Background thread while the test resets and reads the count
// on its own.
std::atomic<int> g_uncompressCalls{0};
bool g_uncompressWorks = true;
DWORD WINAPI compressedAttributes(LPCSTR path)
{
    const DWORD attributes = GetFileAttributesA(path);
    // The flag is added only once the path exists, so PrepareDirectory() first finds the directory
    // missing, makes it, and then sees it as compressed. The comparison ignores case, as Windows
    // paths do.
    return lstrcmpiA(path, g_compressed.c_str()) == 0 && attributes != INVALID_FILE_ATTRIBUTES
               ? attributes | FILE_ATTRIBUTE_COMPRESSED
               : attributes;
}
DWORD WINAPI noAttributes(LPCSTR)
{
    return INVALID_FILE_ATTRIBUTES;
}
BOOL WINAPI uncompress(HANDLE, DWORD code, LPVOID in, DWORD in_size, LPVOID, DWORD, LPDWORD,
                       LPOVERLAPPED)
{
    // Only a request to switch compression off is counted; the size is checked before the buffer
    // is read as a USHORT. Another control code or format would leave the count at 0 and fail the
    // test.
    if (code == FSCTL_SET_COMPRESSION && in_size == sizeof(USHORT) &&
        *static_cast<USHORT *>(in) == COMPRESSION_FORMAT_NONE)
        ++g_uncompressCalls;
    return g_uncompressWorks;
}
} // namespace

// On NTFS a new directory takes over the compression of its parent. No compressed parent is set up
// here: the fake reports the new directory itself as compressed, which is the state
// PrepareDirectory() has to deal with.
TEST_F(Services, NewDirectoryUnderACompressedParent)
{
    WizardSheet sheet;
    TheSystem().getFileAttributes = compressedAttributes;
    TheSystem().deviceIoControl = uncompress;
    struct Case {
        const char *path;
        bool works;
        int box;
    } cases[] = {{"E:\\packed\\dl", true, -1}, {"E:\\packed\\dl2", false, 57}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The globals are set before the Background starts, since the fakes read them on its
        // thread.
        g_compressed = c.path;
        g_uncompressWorks = c.works;
        g_uncompressCalls = 0;
        std::string path = c.path;
        std::atomic<int> result{-1};
        {
            Background run([&] { result = sheet.PrepareDirectory(&path, nullptr, false); });
            if (c.box >= 0) {
                guitest::MessageBoxWindow box = guitest::WaitForMessageBox(self());
                EXPECT_EQ(box.text, UiString(c.box));
                box.Press(IDOK);
            }
            ASSERT_TRUE(run.Done());
        }
        EXPECT_EQ(result, c.box < 0 ? 1 : 0);
        // One attempt in both cases: a failed request is reported with text 57 and not repeated.
        EXPECT_EQ(g_uncompressCalls, 1);
    }
    // The new directory's attributes cannot be read.
    TheSystem().getFileAttributes = noAttributes;
    std::string path = "E:\\unread";
    std::atomic<int> result{-1};
    {
        Background run([&] { result = sheet.PrepareDirectory(&path, nullptr, false); });
        guitest::MessageBoxWindow box = guitest::WaitForMessageBox(self());
        // Text 55, not 57, although g_uncompressWorks is still false from the last case:
        // unreadable attributes are reported as an error of their own.
        EXPECT_EQ(box.text, UiString(55));
        box.Press(IDOK);
        ASSERT_TRUE(run.Done());
    }
    EXPECT_EQ(result, 0);
}

namespace
{
const char *g_fileSystem = "NTFS";
std::string g_root;
BOOL WINAPI volumeInformation(LPCSTR root, LPSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPSTR name,
                              DWORD size)
{
    // A null root asks about the current drive. It is recorded under a name of its own, which
    // keeps it apart from "", the mark for a call that never came.
    g_root = root ? root : "<current>";
    if (!g_fileSystem)
        return FALSE;
    lstrcpynA(name, g_fileSystem, static_cast<int>(size));
    return TRUE;
}
// Takes the place of the lookup of the extended call. A null result makes GetFreeDiskSpace() fall
// back to getDiskFreeSpace, which the test replaces as well.
FreeSpaceExCall noFreeSpaceEx()
{
    return nullptr;
}
// 8 sectors of 512 bytes times 1,000,000 free clusters give 4,096,000,000 bytes. Taking the total
// clusters by mistake would give twice that, so the test notices a mix-up.
BOOL WINAPI oldFreeSpace(LPCSTR root, LPDWORD sectors, LPDWORD bytes, LPDWORD free_clusters,
                         LPDWORD clusters)
{
    g_root = root;
    *sectors = 8;
    *bytes = 512;
    *free_clusters = 1000000;
    *clusters = 2000000;
    return TRUE;
}
BOOL WINAPI failingFreeSpace(LPCSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD)
{
    return FALSE;
}
} // namespace

TEST_F(Services, DownloadDriveAndFreeSpace)
{
    WizardSheet sheet;
    WizardSettings &s = sheet.Settings();
    // Wine's own answer for a hard disk.
    s.downloadDir = "E:\\dl";
    s.snapshot = "/i386/7.2";
    // With a 7.2 snapshot both values of the argument lead to the file system check, so Wine's
    // NTFS answer refuses the drive either way.
    EXPECT_FALSE(sheet.IsDownloadDriveAllowed(false));
    EXPECT_FALSE(sheet.IsDownloadDriveAllowed(true));

    TheSystem().getVolumeInformation = volumeInformation;
    struct Case {
        const char *dir, *snapshot;
        // When true, only a 7.2 snapshot is checked: rc2 is allowed without a question to the
        // system, hence the empty root in the first case. The name is matched by its beginning and
        // without regard to case, so "ntfs5" is refused, while a file system that cannot be read
        // is allowed.
        bool only72;
        const char *file_system;
        bool allowed;
        const char *root; // asked, "" when not asked at all
    } cases[] = {
        {"E:\\dl", "/i386/rc2", true, "NTFS", true, ""},
        {"E:\\dl", "/i386/rc2", false, "NTFS", false, "E:\\"},
        {"E:\\dl", "/i386/7.2", true, "ntfs5", false, "E:\\"},
        {"E:\\dl", "/i386/7.2", true, "FAT32", true, "E:\\"},
        {"E:\\dl", "/i386/7.2", true, nullptr, true, "E:\\"}, // unreadable
        {"E", "/7.2", false, "NTFS", false, "<current>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + c.snapshot);
        s.downloadDir = c.dir;
        s.snapshot = c.snapshot;
        g_fileSystem = c.file_system;
        g_root = "";
        EXPECT_EQ(sheet.IsDownloadDriveAllowed(c.only72), c.allowed);
        EXPECT_EQ(g_root, c.root);
    }

    s.downloadDir = "E:\\dl";
    ASSERT_TRUE(guitest::MakeDirs(s.downloadDir));
    EXPECT_GT(sheet.GetFreeDiskSpace(), 0u); // the extended call, for real
    TheSystem().findFreeSpaceEx = noFreeSpaceEx;
    TheSystem().getDiskFreeSpace = oldFreeSpace;
    EXPECT_EQ(sheet.GetFreeDiskSpace(), 8ull * 512 * 1000000);
    // The older call accepts only the root of a drive, so the directory must have been cut from
    // "E:\dl" to "E:\".
    EXPECT_EQ(g_root, "E:\\");
    TheSystem().getDiskFreeSpace = failingFreeSpace;
    EXPECT_EQ(sheet.GetFreeDiskSpace(), 0u);
}

TEST_F(Services, RequiredFilesList)
{
    WizardSheet sheet;
    WizardSettings &s = sheet.Settings();
    s.downloadDir = "E:\\req";
    ASSERT_TRUE(guitest::MakeDirs(s.downloadDir));
    struct Case {
        const char *snapshot;
        size_t count;
        bool pif;
    } cases[] = {{"/i386/rc3", 40, true}, {"/i386/7.2", 42, false}, {"/i386/rc2", 41, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.snapshot);
        s.snapshot = c.snapshot;
        s.downloadFiles = {"kept"};
        // The same value is expected for 40, 41 and 42 files, so it does not follow the length of
        // the list.
        EXPECT_EQ(sheet.BuildRequiredFilesList(), 94371840u);
        ASSERT_EQ(s.requiredFiles.size(), c.count);
        // The download list is appended to, so "kept" stays in front and makes one entry more. The
        // list of required files is replaced: it has the exact count in each round without being
        // cleared here.
        ASSERT_EQ(s.downloadFiles.size(), c.count + 1);
        EXPECT_EQ(s.downloadFiles[0], "kept");
        // One file in three spellings: a server path with forward slashes here, the bare name in
        // requiredFiles, and a relative path with backslashes in .req_files_list.
        EXPECT_EQ(s.downloadFiles[1], "/../merovia/Merovia/base/live.img");
        EXPECT_EQ(s.requiredFiles[0], "live.img");
        const std::string list = guitest::ReadFile(s.downloadDir + "\\.req_files_list");
        EXPECT_EQ(list.substr(0, list.find('\n') + 1), "Merovia\\base\\live.img\n");
        size_t lines = 0;
        for (char ch : list)
            lines += ch == '\n';
        EXPECT_EQ(lines, c.count);
        EXPECT_EQ(list.find('/'), std::string::npos);
        EXPECT_EQ(std::count(s.requiredFiles.begin(), s.requiredFiles.end(), "MRVStart.pif"),
                  c.pif ? 1 : 0);
        // The line breaks at both ends make this match a whole line, not the end of a longer path.
        EXPECT_NE(list.find("\nwinutils\\winsetup.exe\n"), std::string::npos);
    }
    // A list that cannot be written: the files still go to the download list.
    s.downloadDir = "E:\\missing";
    s.downloadFiles.clear();
    EXPECT_EQ(sheet.BuildRequiredFilesList(), 94371840u);
    // The snapshot is still /i386/rc2 from the last round of the loop, hence 41 files.
    EXPECT_EQ(s.downloadFiles.size(), 41u);
}

TEST_F(Services, StateFilesAndFileExists)
{
    WizardSheet sheet;
    WizardSettings &s = sheet.Settings();
    s.downloadDir = "E:\\state";
    ASSERT_TRUE(guitest::MakeDirs(s.downloadDir));
    for (const char *name : {".info", ".ok", "md5sums", ".md5sums.map", "base.img"})
        ASSERT_TRUE(guitest::WriteFile(s.downloadDir + "\\" + name, "x"));
    sheet.DeleteStateFiles();
    EXPECT_EQ(guitest::ListDir(s.downloadDir), std::vector<std::string>{"base.img"});

    // Called on the test's own thread: a box for a null or empty path would block the test here,
    // so these lines also show that none comes despite the true.
    EXPECT_FALSE(sheet.FileExists(nullptr, true));
    EXPECT_FALSE(sheet.FileExists("", true));
    EXPECT_TRUE(sheet.FileExists("E:\\state\\base.img", true));
    EXPECT_FALSE(sheet.FileExists("E:\\state\\none", false));
    std::atomic<int> result{-1};
    Background run([&] { result = sheet.FileExists("E:\\state\\none", true); });
    guitest::MessageBoxWindow box = guitest::WaitForMessageBox(self());
    EXPECT_EQ(box.caption, "VantorDownload");
    const std::string tail = "\r\nFile: E:\\state\\none";
    // Keeps the subtraction below from wrapping around when the text is shorter than the tail.
    ASSERT_GE(box.text.size(), tail.size());
    EXPECT_EQ(box.text.substr(box.text.size() - tail.size()), tail);
    box.Press(IDOK);
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(result, 0);
}

// The modal dialogs ------------------------------------------------------------

TEST_F(Services, ProxyLoginAndInstallSplitDialogs)
{
    {
        ProxyLoginDialog login("user", "secret");
        // -5 is none of the button ids compared below, nor the -1 with which Windows reports a
        // dialog that could not be created.
        std::atomic<INT_PTR> result{-5};
        Background run([&] { result = login.DoModal(nullptr); });
        guitest::Window dialog =
            guitest::WaitForDialog(self(), {IDC_PROXY_USER, IDC_PROXY_PASSWORD});
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog.Text(), "VantorDownload");
        EXPECT_EQ(dialog.Item(IDC_PROXY_USER_LABEL).Text(), UiString(129));
        EXPECT_EQ(dialog.Item(IDC_PROXY_USER).Text(), "user");
        EXPECT_EQ(dialog.Item(IDCANCEL).Text(), UiString(120));
        // Edited and then cancelled: the text must not reach User(), which still returns "user"
        // afterwards.
        SetWindowTextA(dialog.Item(IDC_PROXY_USER).Handle(), "other");
        dialog.Item(IDCANCEL).PostClick();
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(login.User(), "user");
        EXPECT_EQ(login.Password(), "secret");
    }
    {
        ProxyLoginDialog login;
        std::atomic<INT_PTR> result{-5};
        Background run([&] { result = login.DoModal(nullptr); });
        guitest::Window dialog =
            guitest::WaitForDialog(self(), {IDC_PROXY_USER, IDC_PROXY_PASSWORD});
        ASSERT_TRUE(dialog);
        SetWindowTextA(dialog.Item(IDC_PROXY_USER).Handle(), "Aladdin");
        SetWindowTextA(dialog.Item(IDC_PROXY_PASSWORD).Handle(), "open sesame");
        dialog.Item(IDOK).PostClick();
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(login.User(), "Aladdin");
        EXPECT_EQ(login.Password(), "open sesame");
    }
    {
        // The names are matched without regard to case: "b" takes "B" out of the three, which
        // leaves 2 to install and 1 to download only. The second list shows the name as it was
        // passed, "b".
        InstallSplitDialog split({"A", "B", "C"}, {"b"});
        EXPECT_EQ(split.InstallCount(), 2);
        EXPECT_EQ(split.DownloadOnlyCount(), 1);
        std::atomic<INT_PTR> result{-5};
        Background run([&] { result = split.DoModal(nullptr); });
        guitest::Window dialog = guitest::WaitForDialog(self(), {IDC_SPLIT_INSTALL_LIST});
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog.Item(IDC_SPLIT_INSTALL_LIST).Text(), "A\r\nC\r\n");
        EXPECT_EQ(dialog.Item(IDC_SPLIT_DOWNLOAD_LIST).Text(), "b\r\n");
        EXPECT_EQ(dialog.Item(IDC_SPLIT_INSTALL_COUNT).Text(),
                  "Packages to install automatically (2):");
        EXPECT_EQ(dialog.Item(IDC_SPLIT_DOWNLOAD_COUNT).Text(), "Packages to download only (1):");
        EXPECT_EQ(dialog.Item(IDC_SPLIT_TEXT).Text(), UiString(124));
        dialog.Item(IDOK).PostClick();
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(result, IDOK);
    }
}

TEST_F(Services, DependencyDialogAndToolTip)
{
    DependencyDialog dependencies("libfoo.so.1\r\nlibbar.so.2\r\n");
    std::atomic<INT_PTR> result{-5};
    {
        Background run([&] { result = dependencies.DoModal(nullptr); });
        guitest::Window dialog = guitest::WaitForDialog(self(), {IDC_DEPENDENCY_LIST});
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog.Item(IDC_DEPENDENCY_LIST).Text(), "libfoo.so.1\r\nlibbar.so.2\r\n");
        EXPECT_EQ(dialog.Item(IDC_DEPENDENCY_TEXT1).Text(), UiString(116));
        EXPECT_EQ(dialog.Item(IDC_RESOLVE).Text(), "Resolve");
        EXPECT_EQ(dialog.Item(IDC_CONTINUE).Text(), "Continue");
        dialog.Item(IDC_CONTINUE).PostClick();
        ASSERT_TRUE(run.Done());
    }
    // The dialog returns the id of the button itself, so the caller can tell Continue from
    // Resolve.
    EXPECT_EQ(result, IDC_CONTINUE);

    // A tooltip over a control of a page: one tool with the text.
    HWND page = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    // For a child window the menu argument carries the control id, here the 42 by which
    // AddToolTip() finds the button.
    CreateWindowExA(0, "BUTTON", "Find", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, page,
                    reinterpret_cast<HMENU>(42), nullptr, nullptr);
    HWND tip = AddToolTip(page, 42, "Find the package");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    char text[80] = {};
    TOOLINFOA tool{};
    // cbSize must be set before the message is sent, and lpszText must point to a buffer of the
    // caller, into which the control copies the text.
    tool.cbSize = sizeof tool;
    tool.lpszText = text;
    ASSERT_TRUE(SendMessageA(tip, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_STREQ(text, "Find the package");
    EXPECT_EQ(tool.hwnd, GetDlgItem(page, 42));
    // With TTF_SUBCLASS the tooltip intercepts the mouse messages of the button itself, so the
    // page need not relay them.
    EXPECT_TRUE(tool.uFlags & TTF_SUBCLASS);
    DestroyWindow(page);
}

TEST_F(Services, RetryDialogCountsDownAndRetries)
{
    {
        RetryDialog retry("Server error");
        std::atomic<INT_PTR> result{-5};
        Background run([&] { result = retry.DoModal(nullptr); });
        guitest::Window dialog = guitest::WaitForDialog(self(), {IDC_RETRY_BAR});
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog.Item(IDC_RETRY_TEXT).Text(),
                  std::string("Server error\r\n") + UiString(91));
        EXPECT_EQ(dialog.Item(IDC_RETRY).Text(), "Retry");
        dialog.Item(IDCANCEL).PostClick();
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(result, IDCANCEL);
    }
    // Left alone: the bar fills and the dialog retries by itself.
    RetryDialog retry;
    std::atomic<INT_PTR> result{-5};
    Background run([&] { result = retry.DoModal(nullptr); });
    guitest::Window dialog = guitest::WaitForDialog(self(), {IDC_RETRY_BAR});
    ASSERT_TRUE(dialog);
    int highest = 0;
    bool followed = true;
    eventually(
        [&] {
            if (!dialog)
                return true;
            // The count goes on while the bar is read, so it is taken on both sides: with 412
            // before and 413 after, a bar at 412 or 413 is right and one at 411 is not. A negative
            // count is compared as 0, the lowest position of the bar.
            const int before = retry.Counter();
            const int bar = static_cast<int>(
                SendMessageA(dialog.Item(IDC_RETRY_BAR).Handle(), PBM_GETPOS, 0, 0));
            // The bar shows the count of a tick between the two readings.
            const int after = retry.Counter();
            // At 1000 the dialog closes and a reading from its vanished bar would mean nothing, so
            // the last count is left out.
            if (after < 1000 && (bar < std::max(before, 0) || bar > std::max(after, 0))) {
                followed = false;
                std::fprintf(stderr, "bar %d between %d and %d\n", bar, before, after);
            }
            highest = std::max(highest, bar);
            return false;
        },
        120000);
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(retry.Counter(), 1000);
    EXPECT_TRUE(followed);
    // Not 1000, since the polling may miss the last ticks before the window goes.
    EXPECT_GT(highest, 900);
}

namespace
{
bool blackAround(HWND window, int x, int y)
{
    // Looks at a square of 3 by 3 pixels, because rounding in the drawing or in handPoint() can
    // shift a line by a pixel.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (guitest::ClientPixel(window, x + dx, y + dy) == RGB(0, 0, 0))
                return true;
    return false;
}
// The dialog painted: its background (not the screen's before it) in a
// corner and the face's dot at three o'clock.
bool painted(HWND window)
{
    return guitest::ClientPixel(window, 3, 3) == GetSysColor(COLOR_BTNFACE) &&
           guitest::ClientPixel(window, 30, 58) == GetSysColor(COLOR_BTNFACE) &&
           blackAround(window, 50, 30);
}
// A point on the hand of a step, 12 pixels from the centre.
POINT handPoint(int step)
{
    // A step is a sixtieth of a turn, clockwise from upright; the sine is subtracted because y
    // grows downwards on the screen. Step 0 gives (30, 18), step 1 gives (31, 18) and step 15
    // gives (42, 30).
    const double a = 3.14159265358979323846 / 2 - step * 3.14159265358979323846 / 30;
    return POINT{static_cast<int>(30 + 12 * std::cos(a)), static_cast<int>(30 - 12 * std::sin(a))};
}
} // namespace

TEST_F(Services, WaitDialogClockGoesOnFromRunToRun)
{
    // The step and the first-paint flag are static and outlive a dialog, so this test must be the
    // first in its process to show a WaitDialog.
    ASSERT_EQ(WaitDialog::HandStep(), 0);
    ASSERT_TRUE(WaitDialog::FirstPaintPending());
    HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    int stopped = 0;
    {
        WaitDialog wait(first, "Allocating disk space");
        std::atomic<INT_PTR> result{-5};
        Background run([&] { result = wait.DoModal(nullptr); });
        guitest::Window dialog = guitest::WaitForDialog(self(), {IDC_WAIT_TEXT});
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog.Item(IDC_WAIT_TEXT).Text(), "Allocating disk space");
        EXPECT_EQ(dialog.Item(IDCANCEL).Text(), UiString(42));
        // The upright hand of the first paint, then the hand turning.
        ASSERT_TRUE(eventually([&] { return painted(dialog.Handle()); }));
        EXPECT_TRUE(eventually([&] { return blackAround(dialog.Handle(), 30, 20); }));
        EXPECT_TRUE(eventually([&] { return WaitDialog::HandStep() >= 2; }));
        dialog.Item(IDCANCEL).PostClick();
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(result, IDCANCEL);
        // Read only after the dialog has ended, when no further tick can move the hand; the second
        // dialog has to start from this value.
        stopped = WaitDialog::HandStep();
    }
    // Cancelled: the event is the owner's still.
    EXPECT_TRUE(SetEvent(first));
    CloseHandle(first);
    ASSERT_FALSE(WaitDialog::FirstPaintPending());

    HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WaitDialog wait(second, "again");
    std::atomic<INT_PTR> result{-5};
    Background run([&] { result = wait.DoModal(nullptr); });
    guitest::Window dialog = guitest::WaitForDialog(self(), {IDC_WAIT_TEXT});
    ASSERT_TRUE(dialog);
    // The face's dot at three o'clock on the painted background; no upright
    // hand this time.
    ASSERT_TRUE(eventually([&] { return painted(dialog.Handle()); }));
    EXPECT_EQ(WaitDialog::HandStep(), stopped);
    // (30, 18) is the tip of the upright hand, the point handPoint(0) gives; it must stay clear
    // now that the first paint is over.
    EXPECT_FALSE(blackAround(dialog.Handle(), 30, 18));
    ASSERT_TRUE(eventually([&] { return WaitDialog::HandStep() == stopped + 1; }));
    const POINT at = handPoint(stopped + 1);
    EXPECT_TRUE(eventually([&] { return blackAround(dialog.Handle(), at.x, at.y); }));
    // The event set: the dialog ends by itself.
    SetEvent(second);
    ASSERT_TRUE(run.Done());
    // IDOK tells the end of the wait from a cancelled one, which gave IDCANCEL above.
    EXPECT_EQ(result, IDOK);
}
