// Working the wizard's sheet in VantorDownload.exe from a test, as a user
// does: the sheet window, its current page and its buttons.
#pragma once

#include "gui_driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <prsht.h>

namespace wizardtest
{

// The sheet's Next button.
constexpr int kNextButton = 0x3024;

// The sheet's current page window.
inline guitest::Window Page(const guitest::Window &sheet)
{
    return guitest::Window(reinterpret_cast<HWND>(
        SendMessageA(sheet.Handle(), WM_USER + 118 /* PSM_GETCURRENTPAGEHWND */, 0, 0)));
}

// The program's sheet, once it shows a page (an empty window if it never does).
inline guitest::Window WaitForSheet(DWORD pid)
{
    guitest::Window sheet;
    guitest::eventually([&] {
        for (const guitest::Window &w : guitest::TopWindows(pid))
            if (w.Text() == "VantorDownload" && Page(w)) {
                sheet = w;
                return true;
            }
        return false;
    });
    return sheet;
}

// Whether the sheet comes to show the page of this dialog id.
inline bool On(const guitest::Window &sheet, int id)
{
    return guitest::eventually([&] { return guitest::SheetPageId(sheet.Handle()) == id; });
}

// Whether Next comes to be enabled (or disabled).
inline bool NextEnabled(const guitest::Window &sheet, bool enabled)
{
    return guitest::eventually([&] { return sheet.Item(kNextButton).Enabled() == enabled; });
}

inline void Next(const guitest::Window &sheet)
{
    guitest::PressSheetButton(sheet.Handle(), PSBTN_NEXT);
}

inline void Back(const guitest::Window &sheet)
{
    guitest::PressSheetButton(sheet.Handle(), PSBTN_BACK);
}

// Cancel, answering the exit question No (no resume shortcut); the
// program's exit code.
inline DWORD CancelWizard(const guitest::Window &sheet, guitest::Program &program)
{
    guitest::PressSheetButton(sheet.Handle(), PSBTN_CANCEL);
    guitest::WaitForMessageBox(program.Pid()).Press(IDNO);
    DWORD code = 0xFFFF;
    EXPECT_TRUE(program.Wait(&code));
    return code;
}

} // namespace wizardtest
