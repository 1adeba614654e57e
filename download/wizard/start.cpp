/*
 * Supports the program start with small functions that keep no state of their own.
 * CheckCommonControls judges the number that GetCommonControlsVersion packs, and CenterWindow
 * applies the arithmetic of CenteredPosition to real windows. The text functions return new
 * strings or numbers and answer unusable input with an empty string or 0, not with an error.
 */
#include "start.h"

#include "texts.h"

#include <shlwapi.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace vantor
{

namespace
{

bool equalsNoCase(const char *a, const char *b)
{
    // tolower is undefined for negative values, which a plain char above 127 would give, hence the
    // casts.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // Both are at their terminator only when the lengths agree: "version" against "versions"
    // compares '\0' with 's'.
    return *a == *b;
}

} // namespace

Switch FindSwitch(const char *command_line)
{
    if (!command_line)
        return Switch::kNone;
    for (const char *p = command_line; *p; ++p) {
        if (*p != '-' && *p != '/')
            continue;
        // The whole rest of the line must match, so a switch counts only at the very end: "/s
        // -RegServer" fails at '/' and matches at '-'.
        if (equalsNoCase(p + 1, "UnregServer"))
            return Switch::kUnregServer;
        if (equalsNoCase(p + 1, "RegServer"))
            return Switch::kRegServer;
        if (equalsNoCase(p + 1, "version"))
            return Switch::kVersion;
    }
    return Switch::kNone;
}

DWORD GetCommonControlsVersion(const char *library)
{
    HMODULE module = LoadLibraryA(library);
    if (!module)
        return 0;
    DWORD version = 0;
    using DllGetVersionProc = HRESULT(CALLBACK *)(DLLVERSIONINFO *);
    DllGetVersionProc get = reinterpret_cast<DllGetVersionProc>(
        reinterpret_cast<void *>(GetProcAddress(module, "DllGetVersion")));
    if (get) {
        DLLVERSIONINFO info{};
        // DllGetVersion learns from cbSize which structure it got; DLLVERSIONINFO is five DWORDs,
        // 20 bytes.
        info.cbSize = 20;
        if (get(&info) >= 0)
            version = (info.dwMajorVersion << 16) | (info.dwMinorVersion & 0xFFFF);
    }
    FreeLibrary(module);
    return version;
}

bool CheckCommonControls(const char *library)
{
    SelectUiLanguage();
    // 5.79 packs to 0x5004F and 5.80 to 0x50050. A failed lookup gives 0 and so ends in the
    // warning too.
    if (GetCommonControlsVersion(library) > 0x5004F)
        return true;
    MessageBoxExA(nullptr, UiString(kTextNeedCommonControls), "VantorDownload",
                  MB_OK | MB_ICONWARNING, GetSystemDefaultLangID());
    return false;
}

POINT CenteredPosition(SIZE window, SIZE parent)
{
    POINT at{(parent.cx - window.cx) / 2, (parent.cy - window.cy) / 2};
    if (at.x < 0)
        at.x = 0;
    if (at.y < 0)
        at.y = 0;
    return at;
}

void CenterWindow(HWND window, HWND parent)
{
    if (!window)
        window = GetForegroundWindow();
    if (!parent)
        parent = GetDesktopWindow();
    RECT own, outer;
    if (!GetWindowRect(window, &own) || !GetWindowRect(parent, &outer))
        return;
    POINT at = CenteredPosition({own.right - own.left, own.bottom - own.top},
                                {outer.right - outer.left, outer.bottom - outer.top});
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

std::vector<std::string> SplitSites(const std::string &text)
{
    std::vector<std::string> sites;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            sites.push_back(text.substr(start, end - start));
        // After the last piece end is the text's size, so start passes it and the loop ends:
        // "a;;b" gives "a" and "b".
        start = end + 1;
    }
    return sites;
}

std::string JoinSites(const std::vector<std::string> &sites)
{
    std::string text;
    for (size_t i = 0; i < sites.size(); ++i)
        text += (i ? ";" : "") + sites[i];
    return text;
}

void SplitProxyServer(const std::string &text, std::string *host, int *port)
{
    size_t start = text.find_first_not_of(':');
    if (start == std::string::npos)
        start = text.size();
    // "::proxy:3128" starts at 2 and finds this colon at 7: host "proxy", port 3128. A text of
    // colons alone gives "" and 0.
    const size_t colon = text.find(':', start);
    *host = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    *port = colon == std::string::npos ? 0 : DecimalOf(text.substr(colon + 1));
}

std::string WorkingDirectoryOf(const std::string &target)
{
    const size_t cut = target.rfind('\\');
    if (cut == std::string::npos)
        return "";
    // "C:\a.exe" has its last '\' at 2 and keeps it, since "C:" alone would mean the drive's
    // current directory.
    if (cut == 2)
        return target.substr(0, 3);
    return target.substr(0, cut);
}

int DecimalOf(const std::string &text)
{
    return std::atoi(text.c_str());
}

} // namespace vantor
