#include "wizard_sheet.h"

#include "banner/html_ctrl.h"
#include "pages.h"
#include "resource.h"
#include "start.h"
#include "texts.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>

namespace vantor
{

namespace
{

WizardSheet *g_wizard = nullptr;
std::string g_programPath;

const char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kResumeFormat[] = "%s\\Resume %s Downloading.lnk";
const char kInstallFormat[] = "%s\\Resume %s Installation.lnk";

std::string loadResourceString(UINT id)
{
    char text[512] = {};
    LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
    return text;
}

void writeText(HKEY key, const char *name, const std::string &value)
{
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

bool desktopFolder(HWND owner, std::string *path)
{
    char folder[MAX_PATH] = {};
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(owner, CSIDL_DESKTOPDIRECTORY, &items)) || !items)
        return false;
    bool found = SHGetPathFromIDListA(items, folder) != 0;
    CoTaskMemFree(items);
    if (found)
        *path = folder;
    return found;
}

std::string formatted(const char *format, const std::string &a, const std::string &b)
{
    char text[MAX_PATH * 2] = {};
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

} // namespace

WizardSheet *TheWizard()
{
    return g_wizard;
}
void SetTheWizard(WizardSheet *wizard)
{
    g_wizard = wizard;
}

const std::string &ProgramPath()
{
    return g_programPath;
}
void SetProgramPath(const std::string &path)
{
    g_programPath = path;
}

bool ReadRegistryText(HKEY key, const char *name, std::string *text, size_t capacity)
{
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    std::vector<char> data(size + 1, '\0');
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    std::string value(data.data(), strnlen(data.data(), size));
    // A value that does not fit its field is refused, not cut.
    if (value.size() + 1 > capacity)
        return false;
    *text = value;
    return true;
}

bool ReadRegistryByte(HKEY key, const char *name, unsigned char *value)
{
    BYTE data[64] = {};
    DWORD size = sizeof data;
    LONG result = RegQueryValueExA(key, name, nullptr, nullptr, data, &size);
    if (result == ERROR_MORE_DATA) {
        std::vector<BYTE> big(size);
        if (RegQueryValueExA(key, name, nullptr, nullptr, big.data(), &size) != ERROR_SUCCESS)
            return false;
        *value = size ? big[0] : 0;
        return true;
    }
    if (result != ERROR_SUCCESS)
        return false;
    *value = size ? data[0] : 0;
    return true;
}

WizardSheet::WizardSheet()
{
    std::strcpy(m_title, "VantorDownload");
    HINSTANCE module = GetModuleHandleA(nullptr);
    m_pages = CreatePages(*this, module);
    for (const auto &page : m_pages)
        m_handles.push_back(page->Page());
    m_header.dwSize = 52; // the layout with the header and watermark fields
    m_header.dwFlags = PSH_USEHICON | 0x2000 /* PSH_WIZARD97 */ | PSH_WATERMARK | PSH_HEADER;
    m_header.hwndParent = nullptr;
    m_header.hInstance = module;
    m_header.hIcon = LoadIconA(module, MAKEINTRESOURCEA(IDI_VANTOR));
    m_header.nPages = static_cast<UINT>(m_handles.size());
    m_header.nStartPage = 0;
    m_header.phpage = m_handles.data();
    m_header.pfnCallback = nullptr;
    std::strcpy(m_distribution, "Merovia");

    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTA font = metrics.lfMessageFont;
    font.lfWeight = FW_BOLD;
    HDC screen = GetDC(nullptr);
    font.lfHeight = -(12 * GetDeviceCaps(screen, LOGPIXELSY)) / 72;
    ReleaseDC(nullptr, screen);
    m_boldTitleFont = CreateFontIndirectA(&font);
    m_banner = nullptr;
    LoadSettings();
}

WizardSheet::~WizardSheet()
{
    SaveSettings();
    m_pages.clear();
    if (m_banner)
        m_banner->Release();
    if (m_boldTitleFont)
        DeleteObject(m_boldTitleFont);
    if (g_wizard == this)
        g_wizard = nullptr;
}

INT_PTR WizardSheet::Run()
{
    m_running = true;
    INT_PTR result = PropertySheetA(&m_header);
    m_running = false;
    return result;
}

int WizardSheet::ShowMessage(HWND owner, int text_index, UINT style)
{
    return MessageBoxExA(owner, UiString(text_index), m_title, style, GetSystemDefaultLangID());
}

HWND WizardSheet::CreateHeader(HWND sheet)
{
    RECT client;
    GetClientRect(sheet, &client);
    HINSTANCE module = GetModuleHandleA(nullptr);
    m_headerWindow = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_WHITERECT, 0, 0,
                                     client.right, 70, sheet, nullptr, module, nullptr);
    m_headerBitmapWindow =
        CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_DISABLED | SS_BITMAP, 0, 0,
                        client.right, 70, m_headerWindow, nullptr, module, nullptr);
    HANDLE bitmap = LoadImageA(module, MAKEINTRESOURCEA(IDB_HEADER), IMAGE_BITMAP, 498, 70, 0);
    SendMessageA(m_headerBitmapWindow, STM_SETIMAGE, IMAGE_BITMAP,
                 reinterpret_cast<LPARAM>(bitmap));
    CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, 70, client.right + 2,
                    1, sheet, nullptr, module, nullptr);
    return m_headerBitmapWindow;
}

HWND WizardSheet::CreateBanner(HWND owner)
{
    m_bannerWindow = nullptr;
    IVantorHtmlCtrl *banner = nullptr;
    long window = 0;
    HRESULT result = CoCreateInstance(CLSID_VantorHtmlCtrl, nullptr, CLSCTX_ALL,
                                      IID_IVantorHtmlCtrl, reinterpret_cast<void **>(&banner));
    if (SUCCEEDED(result))
        result = banner->BannerWindow(
            static_cast<long>(reinterpret_cast<INT_PTR>(m_headerWindow)),
            static_cast<long>(reinterpret_cast<INT_PTR>(m_headerBitmapWindow)), &window);
    if (SUCCEEDED(result) && window) {
        m_banner = banner;
        m_bannerWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(window));
    } else {
        if (banner)
            banner->Release();
        ShowMessage(owner, kTextBannerFailed, MB_OK | MB_ICONWARNING);
    }
    return m_bannerWindow;
}

void WizardSheet::RefreshBanner()
{
    HWND shown = nullptr;
    if (m_bannerWindow && IsWindowVisible(m_bannerWindow))
        shown = m_bannerWindow;
    else if (m_headerBitmapWindow && IsWindowVisible(m_headerBitmapWindow))
        shown = m_headerBitmapWindow;
    if (shown) {
        ShowWindow(shown, SW_HIDE);
        ShowWindow(shown, SW_SHOW);
    }
}

int WizardSheet::ConfirmExit(HWND owner)
{
    bool keep = false;
    if (ResumeShortcutExists(owner)) {
        if (ShowMessage(owner, kTextSureToExit, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
        keep = true;
    } else {
        const std::string caption = loadResourceString(IDS_PRODUCT);
        int answer = MessageBoxExA(owner, UiString(kTextLeaveShortcut), caption.c_str(),
                                   MB_YESNOCANCEL | MB_ICONQUESTION, GetSystemDefaultLangID());
        if (answer == IDCANCEL)
            return 0;
        keep = answer == IDYES;
    }
    SetResumeShortcut(owner, keep);
    return 1;
}

int WizardSheet::SetResumeShortcut(HWND owner, bool keep)
{
    if (keep)
        CreateShortcut(owner);
    else
        DeleteResumeShortcut(owner);
    return 1;
}

void WizardSheet::CreateShortcut(HWND owner, const char *name_format, const char *target)
{
    const bool resume = name_format == nullptr;
    const std::string format = name_format ? name_format : kResumeFormat;
    const std::string path = target ? target : g_programPath;
    IShellLinkA *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&link))))
        return;
    link->SetPath(path.c_str());
    link->SetDescription(m_title);
    link->SetWorkingDirectory(WorkingDirectoryOf(path).c_str());
    if (resume)
        link->SetArguments("-resume");
    std::string desktop;
    IPersistFile *file = nullptr;
    if (desktopFolder(owner, &desktop) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        WCHAR name[MAX_PATH * 2] = {};
        MultiByteToWideChar(CP_ACP, 0, formatted(format.c_str(), desktop, m_distribution).c_str(),
                            -1, name, MAX_PATH * 2);
        file->Save(name, TRUE);
        file->Release();
    }
    link->Release();
}

void WizardSheet::CreateInstallShortcut(HWND owner)
{
    if (ResumeShortcutExists(owner))
        DeleteResumeShortcut(owner);
    const std::string setup = m_settings.downloadDir + "\\winsetup.exe";
    CreateShortcut(owner, kInstallFormat, setup.c_str());
}

void WizardSheet::DeleteResumeShortcut(HWND owner)
{
    std::string path;
    if (GetResumeShortcutPath(owner, &path))
        DeleteFileA(path.c_str());
}

bool WizardSheet::GetResumeShortcutPath(HWND owner, std::string *path)
{
    std::string desktop;
    if (!desktopFolder(owner, &desktop))
        return false;
    *path = formatted(kResumeFormat, desktop, m_distribution);
    return true;
}

bool WizardSheet::ResumeShortcutExists(HWND owner)
{
    std::string path;
    return GetResumeShortcutPath(owner, &path) &&
           GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WizardSheet::LoadSettings()
{
    WizardSettings &s = m_settings;
    s.proxyType = 1;
    s.proxyHost.clear();
    s.snapshot.clear();
    s.proxyPort = 3128;
    s.selectedSites.clear();
    s.userSites.clear();
    s.unselectedSites.clear();

    s.downloadDir = loadResourceString(IDS_DEFAULT_DIRECTORY);
    char system[MAX_PATH] = {};
    if (GetSystemDirectoryA(system, MAX_PATH) && !s.downloadDir.empty())
        s.downloadDir[0] = system[0];

    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        std::string text;
        ReadRegistryText(key, "Path", &s.downloadDir, kPathCapacity);
        if (ReadRegistryText(key, "Custom", &text, kPathCapacity))
            s.custom = DecimalOf(text) != 0;
        if (ReadRegistryText(key, "ProxyType", &text, kPathCapacity))
            s.proxyType = DecimalOf(text);
        s.allImages = true;
        if (ReadRegistryText(key, "CDCount", &text, kPathCapacity))
            s.allImages = DecimalOf(text) != 0;
        s.selectPackages = false;
        if (ReadRegistryText(key, "SelectPackages", &text, kPathCapacity))
            s.selectPackages = DecimalOf(text) == 1;
        ReadRegistryText(key, "ProxyAddress", &s.proxyHost, kPathCapacity);
        ReadRegistryText(key, "Snapshot", &s.snapshot, kPathCapacity);
        if (ReadRegistryText(key, "ProxyPort", &text, kPathCapacity))
            s.proxyPort = DecimalOf(text);
        // The site lists have no fixed capacity.
        if (ReadRegistryText(key, "SitesUser", &text, SIZE_MAX))
            s.userSites = SplitSites(text);
        if (ReadRegistryText(key, "SitesUnselected", &text, SIZE_MAX))
            s.unselectedSites = SplitSites(text);
        RegCloseKey(key);
    }
    ReadBrowserProxy();
}

int WizardSheet::ReadBrowserProxy()
{
    WizardSettings &s = m_settings;
    s.browserProxyHost.clear();
    s.browserProxyPort = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kInternetSettings, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    int result = 0;
    unsigned char enabled = 0;
    std::string server;
    if (ReadRegistryByte(key, "ProxyEnable", &enabled) && enabled &&
        ReadRegistryText(key, "ProxyServer", &server, kPathCapacity) && !server.empty()) {
        SplitProxyServer(server, &s.browserProxyHost, &s.browserProxyPort);
        if (s.proxyHost.empty()) {
            s.proxyHost = s.browserProxyHost;
            s.proxyPort = s.browserProxyPort;
        }
        result = 1;
    }
    RegCloseKey(key);
    return result;
}

void WizardSheet::SaveSettings()
{
    const WizardSettings &s = m_settings;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS &&
        RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, const_cast<char *>(""),
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    writeText(key, "SelectPackages", s.selectPackages ? "1" : "0");
    writeText(key, "Custom", s.custom ? "1" : "0");
    writeText(key, "CDCount", s.allImages ? "1" : "0");
    writeText(key, "Path", s.downloadDir);
    // One digit and its terminating zero.
    const char type[2] = {static_cast<char>('0' + (s.proxyType % 10 + 10) % 10), '\0'};
    RegSetValueExA(key, "ProxyType", 0, REG_SZ, reinterpret_cast<const BYTE *>(type), 2);
    writeText(key, "ProxyAddress", s.proxyHost);
    writeText(key, "Snapshot", s.snapshot);
    writeText(key, "ProxyPort", std::to_string(s.proxyPort));
    writeText(key, "SitesUser", JoinSites(s.userSites));
    writeText(key, "SitesUnselected", JoinSites(s.unselectedSites));
    RegCloseKey(key);
}

} // namespace vantor
