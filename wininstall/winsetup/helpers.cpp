#include "resource.h"
#include "setup.h"

#include <cmath>
#include <cstdio>

namespace winsetup
{

SetupState &Setup()
{
    static SetupState state;
    return state;
}

void CenterWindow(HWND window)
{
    RECT desktop, own;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(window, &own);
    int x = desktop.left + ((desktop.right - desktop.left) - (own.right - own.left)) / 2;
    int y = desktop.top + ((desktop.bottom - desktop.top) - (own.bottom - own.top)) / 2;
    SetWindowPos(window, nullptr, x < 0 ? 0 : x, y < 0 ? 0 : y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string FormatText(const char *format, const std::string &argument)
{
    int size = std::snprintf(nullptr, 0, format, argument.c_str());
    if (size < 0)
        return format;
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(&text[0], text.size(), format, argument.c_str());
    text.resize(static_cast<size_t>(size));
    return text;
}

bool FileExists(const std::string &path, bool report)
{
    if (path.empty())
        return false;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        return true;
    }
    if (report)
        ShowLastError(FormatText("File: %s", path));
    return false;
}

int ShowText(const std::string &text, UINT flags)
{
    return MessageBoxA(Setup().owner, text.c_str(), Text(kTextCaption), flags);
}

void ShowLastError(const std::string &text, bool disk_context)
{
    const DWORD code = GetLastError();
    if (code == ERROR_SUCCESS || code == ERROR_REQUEST_ABORTED)
        return;
    if (code == ERROR_INVALID_PARAMETER && disk_context) {
        ShowText(kTextNoDisk, MB_OK | MB_ICONERROR);
        return;
    }
    char *system_text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<char *>(&system_text), 0, nullptr);
    std::string message = system_text ? system_text : "";
    if (system_text)
        LocalFree(system_text);
    ShowText(message + "\r\n" + text, MB_OK | MB_ICONERROR);
}

// The progress dialog -----------------------------------------------------------

namespace
{

HANDLE g_progressEvent = nullptr;

enum { kCheckTimer = 0, kHandTimer = 1 };

const int kDialX = 30, kDialY = 26, kDialRadius = 20, kHandLength = 18;

struct ProgressDialog {
    HANDLE event;
    bool painted = false;
    int counter = 0;
};

POINT handEnd(int counter)
{
    const double angle = (90.0 - counter * 6.0) * 3.14159265358979 / 180.0;
    return {kDialX + static_cast<int>(std::lround(kHandLength * std::cos(angle))),
            kDialY - static_cast<int>(std::lround(kHandLength * std::sin(angle)))};
}

void drawHand(HDC dc, int counter, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    POINT end = handEnd(counter);
    MoveToEx(dc, kDialX, kDialY, nullptr);
    LineTo(dc, end.x, end.y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void paintDial(HWND dialog, ProgressDialog *progress)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    for (int k = 0; k < 12; ++k) {
        const double angle = k * 30.0 * 3.14159265358979 / 180.0;
        int x = kDialX + static_cast<int>(std::lround(kDialRadius * std::cos(angle)));
        int y = kDialY - static_cast<int>(std::lround(kDialRadius * std::sin(angle)));
        MoveToEx(dc, x, y, nullptr);
        LineTo(dc, x + 1, y + 1);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
    if (!progress->painted) {
        progress->painted = true;
        drawHand(dc, 0, RGB(0, 0, 0));
        SetTimer(dialog, kHandTimer, 1000, nullptr);
    }
    EndPaint(dialog, &paint);
}

INT_PTR CALLBACK progressProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    ProgressDialog *progress =
        reinterpret_cast<ProgressDialog *>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        SetWindowTextA(dialog, Text(kTextCaption));
        const std::string &text = Setup().progress_text;
        SetDlgItemTextA(dialog, IDC_PROGRESS_TEXT,
                        text.empty() ? Text(kTextCreatingDiskette) : text.c_str());
        CenterWindow(dialog);
        SetTimer(dialog, kCheckTimer, 300, nullptr);
        return TRUE;
    }
    case WM_PAINT:
        paintDial(dialog, progress);
        return TRUE;
    case WM_TIMER:
        if (wparam == kHandTimer) {
            HDC dc = GetDC(dialog);
            drawHand(dc, progress->counter, GetSysColor(COLOR_BTNFACE));
            ++progress->counter;
            drawHand(dc, progress->counter, RGB(0, 0, 0));
            ReleaseDC(dialog, dc);
        } else if (wparam == kCheckTimer) {
            if (!progress->event || WaitForSingleObject(progress->event, 0) == WAIT_OBJECT_0) {
                KillTimer(dialog, kCheckTimer);
                KillTimer(dialog, kHandTimer);
                if (progress->event)
                    CloseHandle(progress->event);
                progress->event = nullptr;
                EndDialog(dialog, IDOK);
            }
        }
        return TRUE;
    case WM_CLOSE:
        return TRUE; // only the job closes it
    }
    return FALSE;
}

DWORD WINAPI progressThread(void *context)
{
    ProgressDialog progress{static_cast<HANDLE>(context)};
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS), Setup().owner,
                    progressProc, reinterpret_cast<LPARAM>(&progress));
    if (progress.event)
        CloseHandle(progress.event);
    return 0;
}

} // namespace

void ShowProgress(bool on)
{
    if (!on) {
        // The dialog holds its own handle of the event and closes itself.
        if (g_progressEvent) {
            SetEvent(g_progressEvent);
            CloseHandle(g_progressEvent);
        }
        g_progressEvent = nullptr;
        return;
    }
    if (g_progressEvent)
        return;
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE own = nullptr;
    if (!event || !DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &own, 0, FALSE,
                                   DUPLICATE_SAME_ACCESS)) {
        if (event)
            CloseHandle(event);
        return;
    }
    HANDLE thread = CreateThread(nullptr, 0, progressThread, own, 0, nullptr);
    if (!thread) {
        CloseHandle(own);
        CloseHandle(event);
        return;
    }
    CloseHandle(thread);
    g_progressEvent = event;
}

} // namespace winsetup
