// The base of every page of a property-sheet wizard.  The page record is
// made with CreatePropertySheetPageA (record size 48: the layout with the
// header titles), the page object as its parameter; one shared page
// procedure hands the page's messages to six operations in slot order.  A
// page answers a wizard notification through the dialog's message result.
// Runs on the thread of the property sheet.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace win32
{

class PropPage
{
  public:
    PropPage(HINSTANCE module, int dialog_id, const char *title);
    // Slot 1.
    virtual ~PropPage();
    HPROPSHEETPAGE Page() const { return m_page; }
    HWND Window() const { return m_window; }
    int DialogId() const { return m_dialog_id; }

    // Slots 2 to 6; each default answers 0.
    virtual LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
    virtual LRESULT OnCommand(UINT notify_code, WPARAM wparam, LPARAM lparam);
    virtual LRESULT OnNotify(WPARAM wparam, NMHDR *header);
    virtual LRESULT OnInitDialog(WPARAM wparam, LPARAM lparam);
    virtual LRESULT OnDestroy();

  protected:
    // The answer to a notification: a page id to move to, 0 for the
    // default move, non-zero to refuse a cancel.
    void SetResult(LRESULT result) { SetWindowLongPtrA(m_window, DWLP_MSGRESULT, result); }

  private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    HPROPSHEETPAGE m_page = nullptr;
    HWND m_window = nullptr;
    int m_dialog_id;
};

} // namespace win32
