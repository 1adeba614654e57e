// The wizard's side of the engine's callbacks that the sheet's services
// install: the engine message window they report to, the status text
// formatting, the percent, proxy-login and contact-error callbacks.
//
// The callbacks run on engine threads; they only post to, or write into,
// the engine message window, which the page that runs the engine sets on
// the main thread when it becomes active.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vantor
{

// Private messages to the engine message window.  The texts of
// WM_ENGINE_ERROR, WM_ENGINE_STATUS and WM_ENGINE_WAITER travel as a
// std::string of their own in lParam, which the receiver deletes.
constexpr UINT WM_ENGINE_STAGE_DONE = WM_USER + 101;
constexpr UINT WM_ENGINE_PERCENT = WM_USER + 102;
constexpr UINT WM_ENGINE_ERROR = WM_USER + 103; // wParam: engine message id
constexpr UINT WM_ENGINE_USER_BREAK = WM_USER + 104;
constexpr UINT WM_ENGINE_FAILED = WM_USER + 105;
constexpr UINT WM_ENGINE_STATUS = WM_USER + 106;
constexpr UINT WM_ENGINE_WAITER = WM_USER + 107;

// Posts a message with a copy of the text to the engine message window;
// the copy is freed when the post fails.
bool PostEngineText(UINT message, WPARAM wparam, const std::string &text);
// The text of such a message, taken over from lParam.
std::string TakeEngineText(LPARAM lparam);

// The control of the engine message window that shows an engine error.
constexpr int kEngineErrorLabel = 243;

HWND EngineWindow();
void SetEngineWindow(HWND window);

// Fills a message text's places left to right: "%s" with the string
// parameters in order, then "%lu", then "%u", then "%i", each with the
// number parameters from the first.  Places left over stay as they are;
// inserted text is never scanned for places.
std::string FillPlaces(const std::string &format, const std::vector<std::string> &strings,
                       const std::vector<std::string> &numbers);

// The engine's current status as text in the current language: "Undefined
// message" for an id outside the table.  Returns the message id.
unsigned FormatStatusMessage(std::string *text);

// Percent callback: posts WM_ENGINE_PERCENT with the low 16 bits of the
// position to the engine message window; the post's result.
int GuiPercentCallback(int position);

// Proxy-login callback: the stored user and password when both are set and
// the engine does not ask again; else dialog 253 over the engine message
// window, whose answer is stored.  1 with both filled in, 0 when cancelled.
int GuiProxyAuthCallback(std::string &user, std::string &password, bool retry);

// Error callback while the sites are contacted: the formatted status into
// a process-wide buffer and into label 243 of the engine message window.
void ContactErrorCallback(const std::string &message);
// The text ContactErrorCallback last wrote ("" before it ran).
std::string LastContactError();
// A contact that ended without sites: unless the engine reported an error
// since ResetContactError, the engine's status (or, without an engine,
// UI text 69) goes into label 243 as ContactErrorCallback's text would.
void ResetContactError();
void ReportUnreportedContactFailure(bool engine_ready);

// The engine's life: an engine run's start and end (InitVantor,
// DoneVantor) and a stop from another thread hold this lock, so that a stop
// never meets an engine being destroyed.
void LockEngineLife();
void UnlockEngineLife();

// Ends a page's engine worker without forcing it: stops the engine run (from
// a helper thread, again every second until the worker has returned) and
// waits for the worker while the calling thread dispatches its messages,
// which the worker and the engine's callbacks send to the page.  Closes
// the handle.  Main thread.
void StopEngineWorker(HANDLE worker);

} // namespace vantor
