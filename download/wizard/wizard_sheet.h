// The download wizard's one sheet: a Wizard97 property sheet of nine pages
// with the settings it loads from the registry when built and saves when
// destroyed, the white header strip with the banner above every page, and
// the services the pages share (message boxes, the exit confirmation with
// its resume shortcut, the installation shortcut, the bold title font).
//
// Built, run and destroyed by the program entry on the main thread; pages
// reach the settings only through it.
#pragma once

#include "prop_page.h"

#include "packages/PackageIndex.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

struct IVantorHtmlCtrl;

namespace vantor
{

// Capacities of the settings' text fields, terminating zero included.
constexpr size_t kPathCapacity = 260;
constexpr size_t kLoginCapacity = 1024;

struct WizardSettings {
    int imagesCount = 0;
    bool custom = false, allImages = false, selectPackages = false, configLoaded = false;
    std::string downloadDir;
    int proxyType = 0;
    std::string proxyHost;
    int proxyPort = 0;
    std::string proxyUser, proxyPassword;
    std::string browserProxyHost;
    int browserProxyPort = 0;
    std::string snapshot;
    std::vector<std::string> selectedSites, unselectedSites, userSites;
    std::string lastError, lastStatus;
    std::vector<std::string> imageNames, downloadFiles, downloadOnlyPackages;
    std::vector<const PackageRecord *> selectedPackages; // records of PackageManager()
    std::vector<std::string> requiredFiles;
};

// The registry key of the settings under HKEY_CURRENT_USER.
constexpr char kSettingsKey[] = "Software\\VantorDownload\\Merovia";

class WizardSheet
{
  public:
    WizardSheet();
    ~WizardSheet(); // saves the settings
    WizardSheet(const WizardSheet &) = delete;
    WizardSheet &operator=(const WizardSheet &) = delete;

    // Runs the sheet modally; true while it runs (the server's shutdown
    // monitor leaves a running sheet alone).
    INT_PTR Run();
    bool Running() const { return m_running; }

    WizardSettings &Settings() { return m_settings; }
    const char *Title() const { return m_title; }
    const char *DistributionName() const { return m_distribution; }
    HFONT GetTitleFont() const { return m_boldTitleFont; }
    const PROPSHEETHEADERA &Header() const { return m_header; }
    HWND HeaderWindow() const { return m_headerWindow; }
    HWND HeaderBitmapWindow() const { return m_headerBitmapWindow; }
    HWND BannerWindowHandle() const { return m_bannerWindow; }
    bool resumeRequested = false;

    int ShowMessage(HWND owner, int text_index, UINT style);
    HWND CreateHeader(HWND sheet);
    HWND CreateBanner(HWND owner);
    void RefreshBanner();
    int ConfirmExit(HWND owner);
    int SetResumeShortcut(HWND owner, bool keep);
    void CreateShortcut(HWND owner, const char *name_format = nullptr,
                        const char *target = nullptr);
    void CreateInstallShortcut(HWND owner);
    void DeleteResumeShortcut(HWND owner);
    bool GetResumeShortcutPath(HWND owner, std::string *path);
    bool ResumeShortcutExists(HWND owner);

    void LoadSettings();
    void SaveSettings();
    int ReadBrowserProxy();

    // The download directory and the engine runs the pages share
    // (sheet_services.cpp).  Main thread, except ContactSites and
    // DownloadSingleFile, which block for a whole engine run on a page's
    // worker thread.
    //
    // Checks, and after asking when `ask` is set creates, the download
    // directory; a trailing '\' is taken off `path`.  The reasons against
    // it are shown in message boxes over `owner`.
    bool PrepareDirectory(std::string *path, HWND owner, bool ask);
    // Deletes the engine's state files in the download directory.
    void DeleteStateFiles();
    // False on an NTFS download drive (only for a 7.2 snapshot when
    // `only_for_72` is set).
    bool IsDownloadDriveAllowed(bool only_for_72);
    // Free bytes on the download directory's volume, 0 when unknown.
    unsigned long long GetFreeDiskSpace();
    // The files an installation without CD images needs: into
    // requiredFiles (base names) and downloadFiles, and ".req_files_list";
    // returns their size estimate in bytes.
    unsigned long BuildRequiredFilesList();
    bool FileExists(const char *path, bool report);
    void ShowSystemError(const char *text);
    // Loads the server configuration: the sites, snapshots and images; the
    // number of sites.
    int ContactSites();
    // Fetches one file of the snapshot into the download directory.  The
    // engine's state files go afterwards, and after a failure the file's
    // copy too; with the callbacks installed, a failure the engine did not
    // report itself still reaches the error callback.
    bool DownloadSingleFile(const char *name, bool install_callbacks);

    // Filled by ContactSites; the locations page adds the user's sites.
    std::vector<std::string> siteUrls, siteDescriptions;
    std::vector<std::string> snapshotPaths, snapshotDescriptions;
    // The package manager of the packages download.  The packages page owns
    // it and hands it over when it is made; its records live as long as that
    // page (until the next index load).
    PackageIndex &PackageManager() { return *m_packages; }
    void SetPackageManager(PackageIndex *index) { m_packages = index; }

    // The packages page's error and question callbacks for
    // DownloadSingleFile (set by that page).
    void (*indexErrorCallback)(const std::string &) = nullptr;
    int (*indexQuestionCallback)(const std::string &, bool) = nullptr;

  private:
    WizardSettings m_settings;
    PackageIndex *m_packages = nullptr;
    char m_title[261];
    char m_distribution[263];
    HFONT m_boldTitleFont = nullptr;
    HWND m_headerWindow = nullptr, m_headerBitmapWindow = nullptr, m_bannerWindow = nullptr;
    IVantorHtmlCtrl *m_banner = nullptr;
    std::vector<std::unique_ptr<win32::PropPage>> m_pages;
    std::vector<HPROPSHEETPAGE> m_handles;
    PROPSHEETHEADERA m_header{};
    bool m_running = false;
};

// The one wizard of the process (set by the program entry).
WizardSheet *TheWizard();
void SetTheWizard(WizardSheet *wizard);

// Reads a value of any type as text: false when it is missing or does not
// fit a field of `capacity` bytes (the field then keeps what it had).
bool ReadRegistryText(HKEY key, const char *name, std::string *text, size_t capacity);
// The first data byte of a value: false when it is missing.
bool ReadRegistryByte(HKEY key, const char *name, unsigned char *value);

// Program path of the running executable (set at start).
const std::string &ProgramPath();
void SetProgramPath(const std::string &path);

} // namespace vantor
