/*
 * Routes a modal dialog's messages to a C++ object, whose pointer travels as the creation
 * parameter and is then kept in DWLP_USER.
 */
#include "dialog.h"

namespace win32
{

INT_PTR Dialog::DoModal(HINSTANCE module, int template_id, HWND parent)
{
    return DialogBoxParamA(module, MAKEINTRESOURCEA(template_id), parent, procedure,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK Dialog::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Dialog *self = reinterpret_cast<Dialog *>(GetWindowLongPtrA(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog *>(lparam);
        SetWindowLongPtrA(window, DWLP_USER, lparam);
        self->m_window = window;
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is stored yet.
    if (!self)
        return FALSE;
    bool handled = false;
    INT_PTR result = self->OnMessage(message, wparam, lparam, &handled);
    // Cleared after OnMessage, so the handler can still use the window.
    if (message == WM_NCDESTROY)
        self->m_window = nullptr;
    return handled ? result : FALSE;
}

} // namespace win32
