// The wizard's five modal dialogs, the wait cursor and tooltips.  Each
// dialog centres itself on its owner, takes its texts from the UI table
// and returns from DoModal the button that ended it.  A dialog runs its
// modal loop on the thread that opens it (the main thread for the pages, an
// engine thread for the proxy login the engine asks for).
#pragma once

#include "dialog.h"

#include <windows.h>

#include <string>
#include <vector>

namespace vantor
{

// Dialog 250: unresolved dependencies.  283 Resolve, 284 Continue, 2 Cancel.
class DependencyDialog : public win32::Dialog
{
  public:
    explicit DependencyDialog(const char *dependencies = nullptr);
    INT_PTR DoModal(HWND owner);

  protected:
    INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool *handled) override;

  private:
    std::string m_text;
};

// Dialog 253: proxy user and password.  OK (1) stores the two texts, Cancel
// (2) keeps the values it was given.
class ProxyLoginDialog : public win32::Dialog
{
  public:
    ProxyLoginDialog(const char *user = nullptr, const char *password = nullptr);
    INT_PTR DoModal(HWND owner);
    const std::string &User() const { return m_user; }
    const std::string &Password() const { return m_password; }

  protected:
    INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool *handled) override;

  private:
    std::string m_user, m_password;
};

// Dialog 238: an engine error with an automatic retry after some 30
// seconds (1000 ticks of timer 102 every 30 ms).  1 Retry or the time ran
// out, 2 Cancel.
class RetryDialog : public win32::Dialog
{
  public:
    explicit RetryDialog(const char *text = nullptr);
    INT_PTR DoModal(HWND owner);
    int Counter() const { return m_counter; }

  protected:
    INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool *handled) override;

  private:
    std::string m_text;
    volatile int m_counter = -1;
};

// Dialog 252: the chosen packages split into those installed and those only
// downloaded (names compared without regard to case).  1 OK, 2 Cancel.
class InstallSplitDialog : public win32::Dialog
{
  public:
    InstallSplitDialog(const std::vector<std::string> &selected,
                       const std::vector<std::string> &download_only);
    INT_PTR DoModal(HWND owner);
    const std::string &InstallText() const { return m_installText; }
    const std::string &DownloadOnlyText() const { return m_downloadOnlyText; }
    int InstallCount() const { return m_installCount; }
    int DownloadOnlyCount() const { return m_downloadOnlyCount; }

  protected:
    INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool *handled) override;

  private:
    std::string m_installText, m_downloadOnlyText;
    int m_installCount = 0, m_downloadOnlyCount = 0;
};

// Dialog 231: a text and a clock while the caller's handle (an event or a
// thread) is not signalled.  1 when it was signalled (the dialog closes the
// handle), 2 when the user cancelled: the dialog then ends only itself and
// leaves the handle and what it stands for to its owner.
class WaitDialog : public win32::Dialog
{
  public:
    WaitDialog(HANDLE handle, const char *text);
    INT_PTR DoModal(HWND owner);

    // The clock's hand position and first-paint flag, kept for the process.
    static int HandStep();
    static bool FirstPaintPending();

  protected:
    INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool *handled) override;

  private:
    void paintFace(HDC dc);
    void stepHand();
    HANDLE m_handle;
    std::string m_text;
    bool m_paintStarted = false;
};

// The wait cursor for the life of the object.
class BusyCursor
{
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
    void Reapply();

  private:
    HCURSOR m_previous, m_wait;
};

// A tooltip over a control of the page: the text while the mouse rests on
// it.  Returns the tooltip window.
HWND AddToolTip(HWND page, int control_id, const char *text);

} // namespace vantor
