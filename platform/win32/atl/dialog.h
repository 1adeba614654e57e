// Our small layer for what ATL 3 gave the download wizard: a dialog whose
// procedure is a member function, run modally with the button that ended
// it as the result.  One thread: the dialog runs on its caller's thread.
#pragma once

#include <windows.h>

namespace win32
{

class Dialog
{
  public:
    virtual ~Dialog() = default;
    // Runs the dialog template of the module modally; the result is the
    // button (or other code) given to End, or -1 when it cannot be shown.
    INT_PTR DoModal(HINSTANCE module, int template_id, HWND parent);
    HWND Handle() const { return m_window; }

  protected:
    // A message of the dialog; set handled to give the dialog manager the
    // result (FALSE when left unhandled).
    virtual INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam, bool *handled) = 0;
    void End(INT_PTR result) { EndDialog(m_window, result); }

  private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    HWND m_window = nullptr;
};

} // namespace win32
