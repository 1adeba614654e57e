/*
 * Carries status text, progress and login questions from the engine to one window, and ends an
 * engine worker on request. Status parameters pass through FormatStatusMessage and FillPlaces; the
 * text then goes into a label through showContactError or, as a heap string, through
 * PostEngineText to TakeEngineText. The window handle and the reported flag are atomics, while the
 * error buffer and the engine's life have a critical section each. ResetContactError belongs
 * before a contact and ReportUnreportedContactFailure after it, since the flag decides whether the
 * latter shows a text.
 */
#include "engine_link.h"

#include "dialogs.h"
#include "texts.h"
#include "wizard_sheet.h"

#include "engine/vd_wrapper.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace vantor
{

namespace
{

std::atomic<HWND> g_engineWindow{nullptr};

// ContactErrorCallback's buffer.
CRITICAL_SECTION *contactErrorLock()
{
    static CRITICAL_SECTION lock;
    // A local static is initialised once even when two threads arrive together, so no caller gets
    // the section before it is ready.
    static bool made = [] {
        InitializeCriticalSection(&lock);
        return true;
    }();
    (void)made;
    return &lock;
}
char g_contactError[1024];
std::atomic<bool> g_contactReported{false};

void showContactError(const std::string &text)
{
    EnterCriticalSection(contactErrorLock());
    // strncpy writes no terminator when the text fills the room, so the last byte is set by hand:
    // a text of 1500 characters keeps its first 1023.
    std::strncpy(g_contactError, text.c_str(), sizeof g_contactError - 1);
    g_contactError[sizeof g_contactError - 1] = '\0';
    LeaveCriticalSection(contactErrorLock());
    // Setting text in another thread's window waits for that thread to answer. The lock is
    // released first, because a window thread waiting for it in LastContactError could not answer.
    SetDlgItemTextA(EngineWindow(), kEngineErrorLabel, text.c_str());
}

struct Piece {
    std::string text;
    bool original;
};

// Replaces places of one kind in the original pieces, left to right.
void fillKind(std::vector<Piece> *pieces, const char *place, const std::vector<std::string> &values)
{
    const size_t length = std::strlen(place);
    size_t next = 0;
    // Each match splits one piece into before, value and after. "%s of %s" with the values a and b
    // ends as "", a, " of ", b, "". The loop stops when the values run out.
    for (size_t i = 0; i < pieces->size() && next < values.size(); ++i) {
        if (!(*pieces)[i].original)
            continue;
        const size_t at = (*pieces)[i].text.find(place);
        if (at == std::string::npos)
            continue;
        const std::string before = (*pieces)[i].text.substr(0, at);
        const std::string after = (*pieces)[i].text.substr(at + length);
        (*pieces)[i].text = before;
        pieces->insert(pieces->begin() + static_cast<long>(i) + 1, Piece{values[next++], false});
        pieces->insert(pieces->begin() + static_cast<long>(i) + 2, Piece{after, true});
        ++i; // on to the rest behind the inserted text
    }
}

} // namespace

HWND EngineWindow()
{
    return g_engineWindow.load();
}

void SetEngineWindow(HWND window)
{
    g_engineWindow.store(window);
}

std::string FillPlaces(const std::string &format, const std::vector<std::string> &strings,
                       const std::vector<std::string> &numbers)
{
    std::vector<Piece> pieces{{format, true}};
    fillKind(&pieces, "%s", strings);
    // Each call starts again at the first number, so a "%lu" and a "%u" in one format both receive
    // numbers[0].
    fillKind(&pieces, "%lu", numbers);
    fillKind(&pieces, "%u", numbers);
    fillKind(&pieces, "%i", numbers);
    std::string text;
    for (const Piece &piece : pieces)
        text += piece.text;
    return text;
}

unsigned FormatStatusMessage(std::string *text)
{
    unsigned id = 0;
    std::vector<std::string> strings, numbers;
    GetVantorStatus(&id, &strings, &numbers);
    const std::string format = id < static_cast<unsigned>(kEngineTextCount)
                                   ? EngineMessage(static_cast<int>(id))
                                   : "Undefined message";
    *text = FillPlaces(format, strings, numbers);
    return id;
}

bool PostEngineText(UINT message, WPARAM wparam, const std::string &text)
{
    auto *copy = new std::string(text);
    if (PostMessageA(EngineWindow(), message, wparam, reinterpret_cast<LPARAM>(copy)))
        return true;
    delete copy;
    return false;
}

std::string TakeEngineText(LPARAM lparam)
{
    // The string is freed on return, so an lParam may be taken only once; a zero lParam gives an
    // empty text.
    std::unique_ptr<std::string> text(reinterpret_cast<std::string *>(lparam));
    return text ? *text : std::string();
}

int GuiPercentCallback(int position)
{
    // Only 16 bits travel: -1 arrives as 65535.
    return PostMessageA(EngineWindow(), WM_ENGINE_PERCENT,
                        static_cast<WPARAM>(static_cast<unsigned>(position) & 0xFFFFu), 0);
}

int GuiProxyAuthCallback(std::string &user, std::string &password, bool retry)
{
    WizardSheet *sheet = TheWizard();
    if (!sheet)
        return 0;
    WizardSettings &s = sheet->Settings();
    // On a retry the stored pair is not handed out again; the dialog opens with it filled in. It
    // also opens when either half is empty.
    if (!retry && !s.proxyUser.empty() && !s.proxyPassword.empty()) {
        user = s.proxyUser;
        password = s.proxyPassword;
        return 1;
    }
    ProxyLoginDialog dialog(s.proxyUser.c_str(), s.proxyPassword.c_str());
    if (dialog.DoModal(EngineWindow()) != IDOK)
        return 0;
    // Reached only after OK, so a cancelled dialog changes neither the settings nor the caller's
    // strings.
    s.proxyUser = dialog.User();
    s.proxyPassword = dialog.Password();
    user = s.proxyUser;
    password = s.proxyPassword;
    return 1;
}

void ContactErrorCallback(const std::string &)
{
    std::string text;
    FormatStatusMessage(&text);
    g_contactReported = true;
    showContactError(text);
}

void ResetContactError()
{
    g_contactReported = false;
}

void ReportUnreportedContactFailure(bool engine_ready)
{
    if (g_contactReported)
        return;
    unsigned id = 0;
    std::vector<std::string> strings, numbers;
    std::string text;
    if (engine_ready && GetVantorStatus(&id, &strings, &numbers))
        FormatStatusMessage(&text);
    if (text.empty())
        text = UiString(69);
    showContactError(text);
}

namespace
{
CRITICAL_SECTION *engineLifeLock()
{
    static CRITICAL_SECTION lock;
    static bool made = [] {
        InitializeCriticalSection(&lock);
        return true;
    }();
    (void)made;
    return &lock;
}

DWORD WINAPI stopEngine(void *)
{
    // May wait while an engine start or end holds the lock, so it runs on a thread of its own and
    // the caller of StopEngineWorker stays free to dispatch.
    LockEngineLife();
    StopDownload();
    UnlockEngineLife();
    return 0;
}

// Waits for a handle while dispatching this thread's messages: true when it
// was signalled within the time.
bool waitDispatching(HANDLE handle, DWORD timeout_ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        const DWORD spent = GetTickCount() - start;
        if (spent >= timeout_ms)
            return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        const DWORD result =
            MsgWaitForMultipleObjects(1, &handle, FALSE, timeout_ms - spent, QS_ALLINPUT);
        if (result == WAIT_OBJECT_0)
            return true;
        MSG message;
        // The queue is emptied before the next wait, because MsgWaitForMultipleObjects does not
        // wake for messages that an earlier peek has already seen.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}
} // namespace

void LockEngineLife()
{
    EnterCriticalSection(engineLifeLock());
}

void UnlockEngineLife()
{
    LeaveCriticalSection(engineLifeLock());
}

void StopEngineWorker(HANDLE worker)
{
    if (!worker)
        return;
    std::vector<HANDLE> stoppers;
    while (WaitForSingleObject(worker, 0) != WAIT_OBJECT_0) {
        // When no thread can be created, this round only waits and the next one tries again.
        if (HANDLE stopper = CreateThread(nullptr, 0, stopEngine, nullptr, 0, nullptr))
            stoppers.push_back(stopper);
        waitDispatching(worker, 1000);
    }
    // Stoppers can outlive the worker while they wait for the life lock, so each is waited for
    // before its handle is closed.
    for (HANDLE stopper : stoppers) {
        waitDispatching(stopper, INFINITE);
        CloseHandle(stopper);
    }
    CloseHandle(worker);
}

std::string LastContactError()
{
    EnterCriticalSection(contactErrorLock());
    std::string text = g_contactError;
    LeaveCriticalSection(contactErrorLock());
    return text;
}

} // namespace vantor
