#include "dialogs.h"

#include "resource.h"
#include "start.h"
#include "texts.h"

#include <commctrl.h>

#include <cmath>
#include <cstdio>

namespace vantor
{

namespace
{

HINSTANCE module()
{
    return GetModuleHandleA(nullptr);
}

std::string itemText(HWND dialog, int id, size_t capacity)
{
    std::string text(capacity, '\0');
    const int length = GetDlgItemTextA(dialog, id, &text[0], static_cast<int>(capacity));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

bool sameName(const std::string &a, const std::string &b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

} // namespace

// DependencyDialog ------------------------------------------------------------

DependencyDialog::DependencyDialog(const char *dependencies)
    : m_text(dependencies ? dependencies : "")
{
}

INT_PTR DependencyDialog::DoModal(HWND owner)
{
    return Dialog::DoModal(module(), IDD_DEPENDENCIES, owner);
}

INT_PTR DependencyDialog::OnMessage(UINT message, WPARAM wparam, LPARAM, bool *handled)
{
    HWND w = Handle();
    switch (message) {
    case WM_INITDIALOG:
        CenterWindow(w, GetParent(w));
        SetDlgItemTextA(w, IDC_DEPENDENCY_TEXT1, UiString(116));
        SetDlgItemTextA(w, IDC_DEPENDENCY_TEXT2, UiString(117));
        SetDlgItemTextA(w, IDC_DEPENDENCY_LIST, m_text.c_str());
        SetDlgItemTextA(w, IDC_RESOLVE, UiString(118));
        SetDlgItemTextA(w, IDC_CONTINUE, UiString(119));
        SetDlgItemTextA(w, IDCANCEL, UiString(120));
        *handled = true;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED &&
            (LOWORD(wparam) == IDC_RESOLVE || LOWORD(wparam) == IDC_CONTINUE ||
             LOWORD(wparam) == IDCANCEL)) {
            End(LOWORD(wparam));
            *handled = true;
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// ProxyLoginDialog ------------------------------------------------------------

ProxyLoginDialog::ProxyLoginDialog(const char *user, const char *password)
    : m_user(user ? user : ""), m_password(password ? password : "")
{
    if (m_user.size() > 1023)
        m_user.resize(1023);
    if (m_password.size() > 1023)
        m_password.resize(1023);
}

INT_PTR ProxyLoginDialog::DoModal(HWND owner)
{
    return Dialog::DoModal(module(), IDD_PROXY_LOGIN, owner);
}

INT_PTR ProxyLoginDialog::OnMessage(UINT message, WPARAM wparam, LPARAM, bool *handled)
{
    HWND w = Handle();
    switch (message) {
    case WM_INITDIALOG:
        CenterWindow(w, GetParent(w));
        SetDlgItemTextA(w, IDC_PROXY_USER_LABEL, UiString(129));
        SetDlgItemTextA(w, IDC_PROXY_PASSWORD_LABEL, UiString(130));
        SetDlgItemTextA(w, IDCANCEL, UiString(120));
        SendDlgItemMessageA(w, IDC_PROXY_USER, EM_LIMITTEXT, 1023, 0);
        SendDlgItemMessageA(w, IDC_PROXY_PASSWORD, EM_LIMITTEXT, 1023, 0);
        SetDlgItemTextA(w, IDC_PROXY_USER, m_user.c_str());
        SetDlgItemTextA(w, IDC_PROXY_PASSWORD, m_password.c_str());
        *handled = true;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wparam) != BN_CLICKED)
            break;
        if (LOWORD(wparam) == IDOK) {
            m_user = itemText(w, IDC_PROXY_USER, 1024);
            m_password = itemText(w, IDC_PROXY_PASSWORD, 1024);
            End(IDOK);
            *handled = true;
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            End(IDCANCEL);
            *handled = true;
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// RetryDialog -------------------------------------------------------------------

namespace
{
constexpr UINT_PTR kRetryTimer = 102;
constexpr int kRetryTicks = 1000;
} // namespace

RetryDialog::RetryDialog(const char *text) : m_text(text ? text : "") {}

INT_PTR RetryDialog::DoModal(HWND owner)
{
    return Dialog::DoModal(module(), IDD_RETRY, owner);
}

INT_PTR RetryDialog::OnMessage(UINT message, WPARAM wparam, LPARAM, bool *handled)
{
    HWND w = Handle();
    switch (message) {
    case WM_INITDIALOG: {
        CenterWindow(w, GetParent(w));
        const std::string text = m_text + "\r\n" + UiString(91);
        SetDlgItemTextA(w, IDC_RETRY_TEXT, text.c_str());
        SetDlgItemTextA(w, IDCANCEL, UiString(40));
        SetDlgItemTextA(w, IDC_RETRY, UiString(122));
        SendDlgItemMessageA(w, IDC_RETRY_BAR, PBM_SETRANGE32, 0, kRetryTicks);
        SetTimer(w, kRetryTimer, 30, nullptr);
        *handled = true;
        return TRUE;
    }
    case WM_TIMER:
        if (wparam != kRetryTimer)
            break;
        m_counter = m_counter + 1;
        SendDlgItemMessageA(w, IDC_RETRY_BAR, PBM_SETPOS, static_cast<WPARAM>(m_counter), 0);
        if (m_counter >= kRetryTicks) {
            KillTimer(w, kRetryTimer);
            End(IDOK);
        }
        *handled = true;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED &&
            (LOWORD(wparam) == IDC_RETRY || LOWORD(wparam) == IDCANCEL)) {
            End(LOWORD(wparam) == IDC_RETRY ? IDOK : IDCANCEL);
            *handled = true;
            return TRUE;
        }
        break;
    case WM_DESTROY:
        KillTimer(w, kRetryTimer);
        break;
    }
    return FALSE;
}

// InstallSplitDialog ------------------------------------------------------------

InstallSplitDialog::InstallSplitDialog(const std::vector<std::string> &selected,
                                       const std::vector<std::string> &download_only)
{
    for (const std::string &name : selected) {
        bool only = false;
        for (const std::string &other : download_only)
            only = only || sameName(name, other);
        if (only)
            continue;
        m_installText += name + "\r\n";
        ++m_installCount;
    }
    for (const std::string &name : download_only) {
        m_downloadOnlyText += name + "\r\n";
        ++m_downloadOnlyCount;
    }
}

INT_PTR InstallSplitDialog::DoModal(HWND owner)
{
    return Dialog::DoModal(module(), IDD_INSTALL_SPLIT, owner);
}

INT_PTR InstallSplitDialog::OnMessage(UINT message, WPARAM wparam, LPARAM, bool *handled)
{
    HWND w = Handle();
    switch (message) {
    case WM_INITDIALOG: {
        CenterWindow(w, GetParent(w));
        char text[512];
        SetDlgItemTextA(w, IDC_SPLIT_TEXT, UiString(124));
        std::snprintf(text, sizeof text, UiString(125), m_installCount);
        SetDlgItemTextA(w, IDC_SPLIT_INSTALL_COUNT, text);
        std::snprintf(text, sizeof text, UiString(126), m_downloadOnlyCount);
        SetDlgItemTextA(w, IDC_SPLIT_DOWNLOAD_COUNT, text);
        SetDlgItemTextA(w, IDC_SPLIT_INSTALL_LIST, m_installText.c_str());
        SetDlgItemTextA(w, IDC_SPLIT_DOWNLOAD_LIST, m_downloadOnlyText.c_str());
        SetDlgItemTextA(w, IDCANCEL, UiString(120));
        *handled = true;
        return TRUE;
    }
    case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED &&
            (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
            End(LOWORD(wparam));
            *handled = true;
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// WaitDialog --------------------------------------------------------------------

namespace
{
constexpr UINT_PTR kPollTimer = 0, kHandTimer = 1;
constexpr double kPi = 3.14159265358979323846;
// The clock: centre, face radius, hand length, in client pixels.
constexpr int kCentre = 30, kFaceRadius = 20, kHandLength = 18, kUprightEnd = 12;

volatile LONG g_handStep = 0;
volatile LONG g_firstPaint = 1;

void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void hand(HDC dc, int step, COLORREF colour)
{
    const double a = kPi / 2 - step * kPi / 30;
    line(dc, kCentre, kCentre, static_cast<int>(kCentre + kHandLength * std::cos(a)),
         static_cast<int>(kCentre - kHandLength * std::sin(a)), colour);
}
} // namespace

int WaitDialog::HandStep()
{
    return g_handStep;
}

bool WaitDialog::FirstPaintPending()
{
    return g_firstPaint != 0;
}

WaitDialog::WaitDialog(HANDLE handle, const char *text) : m_handle(handle), m_text(text ? text : "")
{
}

INT_PTR WaitDialog::DoModal(HWND owner)
{
    return Dialog::DoModal(module(), IDD_WAIT, owner);
}

void WaitDialog::paintFace(HDC dc)
{
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < 12; ++i) {
        const double b = i * kPi / 6;
        const int x = static_cast<int>(kCentre + kFaceRadius * std::cos(b));
        const int y = static_cast<int>(kCentre + kFaceRadius * std::sin(b));
        line(dc, x, y, x + 1, y + 1, RGB(0, 0, 0));
    }
    if (InterlockedExchange(&g_firstPaint, 0))
        line(dc, kCentre, kCentre, kCentre, kUprightEnd, RGB(0, 0, 0));
}

void WaitDialog::stepHand()
{
    HDC dc = GetDC(Handle());
    SetBkMode(dc, TRANSPARENT);
    hand(dc, g_handStep, GetSysColor(COLOR_BTNFACE));
    InterlockedIncrement(&g_handStep);
    hand(dc, g_handStep, RGB(0, 0, 0));
    ReleaseDC(Handle(), dc);
}

INT_PTR WaitDialog::OnMessage(UINT message, WPARAM wparam, LPARAM, bool *handled)
{
    HWND w = Handle();
    switch (message) {
    case WM_INITDIALOG:
        CenterWindow(w, GetParent(w));
        SetDlgItemTextA(w, IDC_WAIT_TEXT, m_text.c_str());
        SetDlgItemTextA(w, IDCANCEL, UiString(42));
        *handled = true;
        return TRUE;
    case WM_PAINT: {
        if (!m_paintStarted) {
            m_paintStarted = true;
            SetTimer(w, kPollTimer, 300, nullptr);
            SetTimer(w, kHandTimer, 1000, nullptr);
        }
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(w, &paint);
        paintFace(dc);
        EndPaint(w, &paint);
        *handled = true;
        return TRUE;
    }
    case WM_TIMER:
        if (wparam == kPollTimer) {
            if (!m_handle || WaitForSingleObject(m_handle, 0) == WAIT_OBJECT_0) {
                KillTimer(w, kPollTimer);
                KillTimer(w, kHandTimer);
                if (m_handle)
                    CloseHandle(m_handle);
                m_handle = nullptr;
                End(IDOK);
            }
        } else if (wparam == kHandTimer) {
            stepHand();
        }
        *handled = true;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED && LOWORD(wparam) == IDCANCEL) {
            // The owner decides what a cancelled wait means; nothing is
            // ended here but the dialog.
            KillTimer(w, kPollTimer);
            KillTimer(w, kHandTimer);
            m_handle = nullptr;
            End(IDCANCEL);
            *handled = true;
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// BusyCursor --------------------------------------------------------------------

BusyCursor::BusyCursor() : m_previous(GetCursor()), m_wait(LoadCursorA(nullptr, IDC_WAIT))
{
    SetCursor(m_wait);
}

BusyCursor::~BusyCursor()
{
    SetCursor(m_previous);
}

void BusyCursor::Reapply()
{
    SetCursor(m_wait);
}

// Tooltips ----------------------------------------------------------------------

HWND AddToolTip(HWND page, int control_id, const char *text)
{
    HWND control = GetDlgItem(page, control_id);
    HWND tip =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, control, nullptr, module(), nullptr);
    if (!tip)
        return nullptr;
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = control;
    tool.hinst = module();
    tool.lpszText = const_cast<char *>(text);
    GetClientRect(control, &tool.rect);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageA(tip, TTM_ACTIVATE, TRUE, 0);
    return tip;
}

} // namespace vantor
