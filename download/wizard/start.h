// The program start's helpers: the registration and version switches of
// the command line, the common-controls check, window centring, and the
// wizard's plain text rules (site lists, the browser's proxy text, the
// working directory of a shortcut).  Main thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vantor
{

enum class Switch { kNone, kUnregServer, kRegServer, kVersion };

// The first '-' or '/' whose text up to the end of the line equals
// "UnregServer", "RegServer" or "version" (any case).
Switch FindSwitch(const char *command_line);

constexpr char kVersionText[] =
    "VantorDownload utility:\n - API version\t 1.222.34.21.0\n - GUI version\t 1.74.53.58.0";

// The library's DllGetVersion as (major << 16) | (minor & 0xFFFF); 0 when the
// library, the function or the call fails.
DWORD GetCommonControlsVersion(const char *library);
// 5.80 or later; otherwise UI text 94 in a warning box and false.
bool CheckCommonControls(const char *library = "comctl32.dll");

// Where a window of that size goes centred in its parent: each coordinate
// raised to 0 when the window is larger.
POINT CenteredPosition(SIZE window, SIZE parent);
// Moves the window (null: the foreground window) to the centre of the parent
// (null: the desktop) without resizing, activating or reordering it.
void CenterWindow(HWND window, HWND parent);

// A ';'-separated list of sites, empty pieces dropped, and back.
std::vector<std::string> SplitSites(const std::string &text);
std::string JoinSites(const std::vector<std::string> &sites);
// The browser's "ProxyServer" text: the host up to the first ':' (leading
// ':' skipped) and the port behind it (0 without one).
void SplitProxyServer(const std::string &text, std::string *host, int *port);
// The working directory of a shortcut to `target`: up to its last '\'
// without it, but a drive root keeps its '\'; "" without a '\'.
std::string WorkingDirectoryOf(const std::string &target);
// The decimal value of a registry text, 0 when it does not parse.
int DecimalOf(const std::string &text);

} // namespace vantor
