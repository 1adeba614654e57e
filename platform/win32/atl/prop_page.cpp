/*
 * Creates a property-sheet page bound to a C++ object and forwards its dialog messages to virtual
 * handlers. The object's pointer goes from the page record to the window's user data at
 * WM_INITDIALOG, and later messages find it there.
 */
#include "prop_page.h"

namespace win32
{

PropPage::PropPage(HINSTANCE module, int dialog_id, const char *title) : m_dialog_id(dialog_id)
{
    PROPSHEETPAGEA record{};
    record.dwSize = 48; // the layout with the header titles
    record.dwFlags = PSP_USETITLE;
    record.hInstance = module;
    record.pszTemplate = MAKEINTRESOURCEA(dialog_id);
    record.pszTitle = title;
    record.pfnDlgProc = procedure;
    // The page keeps this raw pointer, so the object must stay at its address for as long as the
    // page can receive messages.
    record.lParam = reinterpret_cast<LPARAM>(this);
    m_page = CreatePropertySheetPageA(&record);
}

PropPage::~PropPage() = default;

LRESULT PropPage::OnMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}
LRESULT PropPage::OnCommand(UINT, WPARAM, LPARAM)
{
    return 0;
}
LRESULT PropPage::OnNotify(WPARAM, NMHDR *)
{
    return 0;
}
LRESULT PropPage::OnInitDialog(WPARAM, LPARAM)
{
    return 0;
}
LRESULT PropPage::OnDestroy()
{
    return 0;
}

INT_PTR CALLBACK PropPage::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    PropPage *page = reinterpret_cast<PropPage *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG: {
        // The page record (a copy) carries the page object as its parameter.
        const PROPSHEETPAGEA *record = reinterpret_cast<const PROPSHEETPAGEA *>(lparam);
        page = reinterpret_cast<PropPage *>(record->lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, record->lParam);
        // Set before OnInitDialog runs, so that handler can already use Window and SetResult.
        page->m_window = window;
        return page->OnInitDialog(wparam, lparam);
    }
    case WM_NOTIFY:
        return page ? page->OnNotify(wparam, reinterpret_cast<NMHDR *>(lparam)) : 0;
    case WM_COMMAND:
        // The notification code is passed separately, while wparam stays whole with the control id
        // in its low word.
        return page ? page->OnCommand(HIWORD(wparam), wparam, lparam) : 0;
    case WM_DESTROY:
        return page ? page->OnDestroy() : 0;
    default:
        // Before WM_INITDIALOG there is no object, and 0 leaves the message to default handling.
        return page ? page->OnMessage(message, wparam, lparam) : 0;
    }
}

} // namespace win32
