// The sheet's download directory, disk and engine services.
#include "engine_link.h"
#include "resource.h"
#include "system.h"
#include "texts.h"
#include "wizard_sheet.h"

#include "engine/vd_wrapper.h"

#include <winioctl.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace vantor
{

namespace
{

std::string productName()
{
    char text[261] = {};
    LoadStringA(GetModuleHandleA(nullptr), IDS_PRODUCT, text, sizeof text);
    return text;
}

int directoryBox(HWND owner, const std::string &text, UINT style)
{
    return MessageBoxExA(owner, text.c_str(), productName().c_str(), style,
                         GetSystemDefaultLangID());
}

std::string systemMessage(DWORD error)
{
    char *text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = text ? text : "";
    if (text)
        LocalFree(text);
    return message;
}

bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

// The files an installation without CD images needs, with the snapshot
// they depend on.
enum class When { kAlways, kRc3, kNotRc3, kNotRc3With72, kNotRc3Without72, kWithout72 };
struct RequiredFile {
    const char *path;
    When when;
};
const RequiredFile kRequiredFiles[] = {
    {"/../merovia/Merovia/base/live.img", When::kAlways},
    {"/../merovia/GPG-KEY", When::kAlways},
    {"/../merovia/LICENSE", When::kAlways},
    {"/../merovia/README", When::kAlways},
    {"/../merovia/RELEASE_NOTES", When::kAlways},
    {"/../merovia/autorun.inf", When::kAlways},
    {"/../merovia/dosutils/autoboot.bat", When::kAlways},
    {"/../merovia/dosutils/copying", When::kAlways},
    {"/../merovia/dosutils/fips.exe", When::kAlways},
    {"/../merovia/dosutils/fipsdocs/errors.txt", When::kAlways},
    {"/../merovia/dosutils/fipsdocs/fips.doc", When::kAlways},
    {"/../merovia/dosutils/fipsdocs/fips.faq", When::kAlways},
    {"/../merovia/dosutils/fipsdocs/history.txt", When::kAlways},
    {"/../merovia/dosutils/fipsdocs/readme.1st", When::kAlways},
    {"/../merovia/dosutils/fipsdocs/special.doc", When::kAlways},
    {"/../merovia/dosutils/fipsdocs/techinfo.txt", When::kAlways},
    {"/../merovia/dosutils/gzip.exe", When::kAlways},
    {"/../merovia/dosutils/loadlin.exe", When::kAlways},
    {"/../merovia/dosutils/lodlin16.tgz", When::kAlways},
    {"/../merovia/dosutils/rawrite.exe", When::kAlways},
    {"/../merovia/dosutils/rawrite3.doc", When::kAlways},
    {"/../merovia/dosutils/rdev.exe", When::kAlways},
    {"/../merovia/dosutils/restorrb.exe", When::kAlways},
    {"/../merovia/boot/boot.img", When::kRc3},
    {"/../merovia/floppy/modules.img", When::kRc3},
    {"/../merovia/floppy/initrd.img", When::kRc3},
    {"/../merovia/floppy/zimage", When::kRc3},
    {"/../merovia/boot/boot.cd", When::kNotRc3},
    {"/../merovia/boot/boot.img", When::kNotRc3},
    {"/../merovia/boot/bootnet.img", When::kNotRc3With72},
    {"/../merovia/boot/drivers.img", When::kNotRc3With72},
    {"/../merovia/boot/pcmciadd.img", When::kNotRc3With72},
    {"/../merovia/boot/modules.img", When::kNotRc3Without72},
    {"/../merovia/winutils/initrd.img", When::kNotRc3},
    {"/../merovia/winutils/zimage", When::kNotRc3},
    {"/../merovia/winutils/MRVStart.pif", When::kWithout72},
    {"/../merovia/winutils/Merovia.url", When::kAlways},
    {"/../merovia/winutils/MRVStart.exe", When::kAlways},
    {"/../merovia/winutils/VantorDownload.exe", When::kAlways},
    {"/../merovia/winutils/winsetup.exe", When::kAlways},
    {"/../merovia/winutils/mrvldr.exe", When::kAlways},
    {"/../merovia/winutils/mrvldr.sys", When::kAlways},
    {"/../merovia/winutils/bootmenu.exe", When::kAlways},
    {"/../merovia/winutils/bootsect.sys", When::kAlways},
    {"/../merovia/winutils/mbr.sys", When::kAlways},
    {"/../merovia/winutils/mouse.com", When::kAlways},
    {"/../merovia/winutils/mkisofs.exe", When::kAlways},
    {"/../merovia/winutils/cygwin1.dll", When::kAlways},
};
constexpr unsigned long kRequiredFilesEstimate = 90ul * 1048576ul;

bool applies(When when, const std::string &snapshot)
{
    const bool rc3 = contains(snapshot, "/rc3"), with72 = contains(snapshot, "/7.2");
    switch (when) {
    case When::kAlways:
        return true;
    case When::kRc3:
        return rc3;
    case When::kNotRc3:
        return !rc3;
    case When::kNotRc3With72:
        return !rc3 && with72;
    case When::kNotRc3Without72:
        return !rc3 && !with72;
    case When::kWithout72:
        return !with72;
    }
    return false;
}

// The engine settings of a run: the proxy only when one is to be used.
struct RunSettings {
    std::string dir, host, user, password;
    uint16_t port = 0;
    bool proxy = false;
};

RunSettings runSettings(const WizardSettings &s)
{
    RunSettings r;
    r.dir = s.downloadDir;
    if (s.proxyType == 1) {
        r.proxy = true;
        r.host = s.proxyHost;
        r.port = static_cast<uint16_t>(s.proxyPort);
        r.user = s.proxyUser;
        r.password = s.proxyPassword;
    }
    return r;
}

bool initPhase1(const RunSettings &r)
{
    return InitVantorPhase1(r.dir.c_str(), r.host.c_str(), r.port,
                            r.proxy ? r.user.c_str() : nullptr,
                            r.proxy ? r.password.c_str() : nullptr);
}

// The error callback of the single-file run in progress, and whether it
// has reported since the run began.
void (*g_singleFileError)(const std::string &) = nullptr;
std::atomic<bool> g_singleFileReported{false};

void singleFileErrorCallback(const std::string &message)
{
    g_singleFileReported = true;
    if (g_singleFileError)
        g_singleFileError(message);
}

} // namespace

bool WizardSheet::PrepareDirectory(std::string *path, HWND owner, bool ask)
{
    std::string &p = *path;
    if (!p.empty() && p.back() == '\\')
        p.pop_back();
    if (p.size() < 2 || p[1] != ':') {
        directoryBox(owner, UiString(54), MB_OK | MB_ICONERROR);
        return false;
    }
    const std::string root = p.substr(0, 2) + "\\";
    switch (GetDriveTypeA(root.c_str())) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        break;
    default:
        directoryBox(owner, UiString(54), MB_OK | MB_ICONERROR);
        return false;
    }
    if (p.size() == 2 || exists(p))
        return true;
    if (ask && directoryBox(owner, UiString(58), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    for (size_t at = 0; at < p.size(); ++at) {
        if (p[at] != '\\' && p[at] != '/')
            continue;
        const std::string level = p.substr(0, at);
        if (!exists(level))
            CreateDirectoryA(level.c_str(), nullptr);
    }
    if (!CreateDirectoryA(p.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        // A path ending in '/' names the level just made: that is no failure.
        const DWORD attributes = GetFileAttributesA(p.c_str());
        if (error != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES ||
            !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            directoryBox(owner, std::string(UiString(59)) + systemMessage(error),
                         MB_OK | MB_ICONERROR);
            return false;
        }
    }
    const DWORD attributes = TheSystem().getFileAttributes(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        directoryBox(owner, UiString(55), MB_OK | MB_ICONERROR);
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_COMPRESSED) {
        HANDLE dir =
            CreateFileA(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (dir == INVALID_HANDLE_VALUE) {
            directoryBox(owner, UiString(56), MB_OK | MB_ICONERROR);
            return false;
        }
        USHORT format = COMPRESSION_FORMAT_NONE;
        DWORD returned = 0;
        const BOOL done = TheSystem().deviceIoControl(
            dir, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
        CloseHandle(dir);
        if (!done) {
            directoryBox(owner, UiString(57), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return true;
}

void WizardSheet::DeleteStateFiles()
{
    const std::string &dir = m_settings.downloadDir;
    for (const char *name : {"\\.info", "\\.ok", "\\md5sums", "\\.md5sums.map"})
        DeleteFileA((dir + name).c_str());
}

bool WizardSheet::IsDownloadDriveAllowed(bool only_for_72)
{
    const WizardSettings &s = m_settings;
    if (only_for_72 && !contains(s.snapshot, "/7.2"))
        return true;
    const std::string root = s.downloadDir.size() > 1 ? s.downloadDir.substr(0, 3) : "";
    char file_system[MAX_PATH] = {};
    DWORD serial = 0, component = 0, flags = 0;
    if (TheSystem().getVolumeInformation(root.empty() ? nullptr : root.c_str(), nullptr, 0, &serial,
                                         &component, &flags, file_system, sizeof file_system) &&
        _strnicmp(file_system, "NTFS", 4) == 0)
        return false;
    return true;
}

unsigned long long WizardSheet::GetFreeDiskSpace()
{
    const std::string &dir = m_settings.downloadDir;
    if (FreeSpaceExCall extended = TheSystem().findFreeSpaceEx()) {
        ULARGE_INTEGER available{}, total{}, free{};
        return extended(dir.c_str(), &available, &total, &free) ? free.QuadPart : 0;
    }
    const std::string root = dir.substr(0, 2) + "\\";
    DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
    if (!TheSystem().getDiskFreeSpace(root.c_str(), &sectors, &bytes, &free_clusters, &clusters))
        return 0;
    return static_cast<unsigned long long>(bytes) * sectors * free_clusters;
}

unsigned long WizardSheet::BuildRequiredFilesList()
{
    WizardSettings &s = m_settings;
    s.requiredFiles.clear();
    for (const RequiredFile &file : kRequiredFiles)
        if (applies(file.when, s.snapshot))
            s.requiredFiles.push_back(file.path);
    FILE *list = std::fopen((s.downloadDir + "\\.req_files_list").c_str(), "wbc");
    for (std::string &path : s.requiredFiles) {
        s.downloadFiles.push_back(path);
        if (list) {
            // A path relative to the download directory: the setup program
            // refuses rooted names in its lists.
            std::string line = path;
            const size_t prefix = line.find("/../merovia/");
            if (prefix != std::string::npos)
                line.erase(prefix, std::strlen("/../merovia/"));
            for (char &c : line)
                if (c == '/')
                    c = '\\';
            line += "\n";
            std::fwrite(line.data(), 1, line.size(), list);
        }
        path = path.substr(path.rfind('/') + 1);
    }
    if (list)
        std::fclose(list);
    return kRequiredFilesEstimate;
}

bool WizardSheet::FileExists(const char *path, bool report)
{
    if (!path || !*path)
        return false;
    if (exists(path))
        return true;
    if (report) {
        char text[MAX_PATH + 16];
        std::snprintf(text, sizeof text, "File: %s", path);
        ShowSystemError(text);
    }
    return false;
}

void WizardSheet::ShowSystemError(const char *text)
{
    char *message = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<char *>(&message), 0, nullptr);
    const std::string box = std::string(message ? message : "") + "\r\n" + text;
    if (message)
        LocalFree(message);
    MessageBoxA(nullptr, box.c_str(), m_title, MB_OK | MB_ICONERROR);
}

int WizardSheet::ContactSites()
{
    WizardSettings &s = m_settings;
    siteUrls.clear();
    siteDescriptions.clear();
    InitVantorLog(s.downloadDir.c_str());
    ResetContactError();
    LockEngineLife();
    const bool ready = InitVantor();
    UnlockEngineLife();
    if (ready) {
        SetErrorCallback(ContactErrorCallback, 0);
        SetProxyAuthCallback(GuiProxyAuthCallback);
        std::vector<std::string> urls, descriptions;
        if (initPhase1(runSettings(s)) && GetVantorSourcesList(&urls, &descriptions) &&
            !urls.empty()) {
            for (size_t i = 0; i < urls.size(); ++i) {
                siteUrls.push_back(urls[i]);
                siteDescriptions.push_back(i < descriptions.size() ? descriptions[i] : "");
            }
            snapshotPaths.clear();
            snapshotDescriptions.clear();
            if (GetVantorSnapshotsList(&snapshotPaths, &snapshotDescriptions)) {
                s.imagesCount = GetVantorImagesCount(&s.imageNames);
                s.configLoaded = true;
            }
        }
    }
    // A failure the engine did not report itself still shows a reason.
    if (siteUrls.empty())
        ReportUnreportedContactFailure(ready);
    LockEngineLife();
    DoneVantor();
    UnlockEngineLife();
    return static_cast<int>(siteUrls.size());
}

bool WizardSheet::DownloadSingleFile(const char *name, bool install_callbacks)
{
    WizardSettings &s = m_settings;
    InitVantorLog(s.downloadDir.c_str());
    bool done = false;
    LockEngineLife();
    const bool ready = InitVantor();
    UnlockEngineLife();
    if (ready) {
        if (install_callbacks) {
            g_singleFileError = indexErrorCallback;
            g_singleFileReported = false;
            SetErrorCallback(singleFileErrorCallback, 0);
            SetDialogMesgFuncCallback(indexQuestionCallback);
            SetProxyAuthCallback(GuiProxyAuthCallback);
        }
        std::vector<std::string> urls, descriptions;
        done = (!s.configLoaded || initPhase1(runSettings(s))) &&
               (s.selectedSites.empty() ? GetVantorSourcesList(&urls, &descriptions)
                                        : SetVantorSourcesList(&s.selectedSites)) &&
               SetVantorSnapshotPath(s.snapshot.c_str()) &&
               DownloadPackages(s.downloadDir, {name ? name : ""}, true);
        // A failure the engine did not report itself (a file missing on
        // every mirror, say) still shows the engine's status.
        if (!done && install_callbacks && indexErrorCallback && !g_singleFileReported)
            indexErrorCallback(std::string());
        // A failed run leaves nothing the next one would trust: the engine
        // would hold another mirror's copy to the sizes and times it
        // noted, or take the failed copy for a finished one.
        DeleteStateFiles();
        if (!done && name && *name) {
            DeleteFileA((s.downloadDir + "\\" + name).c_str());
            DeleteFileA((s.downloadDir + "\\." + name + "_ok").c_str());
        }
    }
    LockEngineLife();
    DoneVantor();
    UnlockEngineLife();
    return done;
}

} // namespace vantor
