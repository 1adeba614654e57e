// Working the wizard's sheet in VantorDownload.exe from a test, as a user
// does: the sheet window, its current page and its buttons.
#pragma once

#include "gui_driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <prsht.h>
#include <shlobj.h>

#include <string>

namespace wizardtest
{

// A folder for a case's screenshots in the test's working directory, which
// keeps them after the run.
inline std::string ScreenshotFolder(const std::string &name)
{
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    const std::string folder = std::string(cwd) + "\\screenshots_" + name;
    guitest::MakeDirs(folder);
    return folder;
}

// What the screen shows of the window: 24-bit rows, bottom up ("" when it
// cannot be read).
inline std::string ScreenPixels(HWND window, BITMAPINFOHEADER *info)
{
    RECT r{};
    if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top)
        return "";
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    *info = BITMAPINFOHEADER{};
    info->biSize = sizeof *info;
    info->biWidth = w;
    info->biHeight = h;
    info->biPlanes = 1;
    info->biBitCount = 24;
    info->biCompression = BI_RGB;
    const DWORD row = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
    std::string pixels(static_cast<size_t>(row) * h, '\0');
    const bool read = GetDIBits(memory, bitmap, 0, h, &pixels[0],
                                reinterpret_cast<BITMAPINFO *>(info), DIB_RGB_COLORS) == h;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return read ? pixels : "";
}

// Saves the window, once it has been drawn again and two looks at it
// agree, as a 24-bit BMP file.
inline bool SaveScreenshot(HWND window, const std::string &path)
{
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    BITMAPINFOHEADER info{};
    std::string pixels, last;
    guitest::eventually(
        [&] {
            last = pixels;
            pixels = ScreenPixels(window, &info);
            return !pixels.empty() && pixels == last;
        },
        3000);
    if (pixels.empty())
        return false;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    const std::string bytes = std::string(reinterpret_cast<const char *>(&file), sizeof file) +
                              std::string(reinterpret_cast<const char *>(&info), sizeof info) +
                              pixels;
    return guitest::WriteFile(path, bytes);
}

// The sheet's Next button.
constexpr int kNextButton = 0x3024;

// The sheet's current page window.
inline guitest::Window Page(const guitest::Window &sheet)
{
    return guitest::Window(reinterpret_cast<HWND>(
        SendMessageA(sheet.Handle(), WM_USER + 118 /* PSM_GETCURRENTPAGEHWND */, 0, 0)));
}

// The sheet's caption: its title, or "(N %) " and the title while a
// download runs.
inline bool IsSheetCaption(const std::string &text)
{
    const std::string title = "VantorDownload";
    if (text == title)
        return true;
    return text.size() > title.size() + 4 && text[0] == '(' &&
           text.compare(text.size() - title.size() - 2, std::string::npos, ") " + title) == 0;
}

// The program's sheet, once it shows a page (an empty window if it never does).
inline guitest::Window WaitForSheet(DWORD pid)
{
    guitest::Window sheet;
    guitest::eventually([&] {
        for (const guitest::Window &w : guitest::TopWindows(pid))
            if (IsSheetCaption(w.Text()) && Page(w)) {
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

// A download that fails (no configuration server, say) ends on the
// results page; the retry its error may offer is cancelled.
inline bool FailsToResults(const guitest::Window &sheet, DWORD pid)
{
    return guitest::eventually(
        [&] {
            if (guitest::Window retry = guitest::WaitForDialog(pid, {269 /* Retry */}, 0))
                retry.Item(IDCANCEL).PostClick();
            return guitest::SheetPageId(sheet.Handle()) == 245;
        },
        60000);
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

// From page 227 through the custom road (the directory given, which
// exists; no proxy; the sites contacted; the snapshot; individual
// packages) to page 249.
inline bool CustomRoadToPackages(const guitest::Window &sheet, const std::string &dir)
{
    Page(sheet).Item(225 /* Custom */).Click();
    Next(sheet);
    if (!On(sheet, 105))
        return false;
    SetWindowTextA(Page(sheet).Item(203 /* directory */).Handle(), dir.c_str());
    Next(sheet);
    if (!On(sheet, 108))
        return false;
    Page(sheet).Item(213 /* no proxy */).Click();
    Next(sheet);
    if (!On(sheet, 228) || !NextEnabled(sheet, true))
        return false;
    for (int id : {251, 106}) {
        Next(sheet);
        if (!On(sheet, id))
            return false;
    }
    Page(sheet).Item(287 /* individual packages */).Click();
    Next(sheet);
    return On(sheet, 249);
}

// A shell link's target, arguments, working directory and description.
struct Link {
    std::string target, arguments, directory, description;
};

inline bool ReadLink(const std::string &file, Link *link)
{
    IShellLinkA *shell = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&shell))))
        return false;
    IPersistFile *persist = nullptr;
    bool ok =
        SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&persist)));
    WCHAR name[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, name, MAX_PATH);
    ok = ok && SUCCEEDED(persist->Load(name, STGM_READ));
    char text[MAX_PATH] = {};
    if (ok) {
        shell->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        link->target = text;
        shell->GetArguments(text, MAX_PATH);
        link->arguments = text;
        shell->GetWorkingDirectory(text, MAX_PATH);
        link->directory = text;
        shell->GetDescription(text, MAX_PATH);
        link->description = text;
    }
    if (persist)
        persist->Release();
    shell->Release();
    return ok;
}

// The text packed by the machine's gzip (through a file of the case).
inline std::string Gzipped(const std::string &text)
{
    const std::string path = guitest::CaseDir() + "\\gzip_input.txt";
    EXPECT_TRUE(guitest::WriteFile(path, text));
    std::string output;
    int status = -1;
    EXPECT_TRUE(guitest::RunLinux({"gzip", "-9nf", guitest::LinuxPath(path)}, &output, &status));
    EXPECT_EQ(status, 0) << output;
    return guitest::ReadFile(path + ".gz");
}

// The smallest package index the packages page takes: one package "a"
// (file "a.rpm", 10 bytes) in a category "All" and a view of it.
inline std::string OnePackageIndex()
{
    return "Package: a\nVersion: 1\nPriority: optional\nArchitecture: i386\nFilename: a.rpm\n"
           "Size: 10\nDescription: A\ninstalled-size: 1\n\n"
           "Category: Custom\n{\nCategory: All\n{\nPackages: a\nDescription: All\n}\n"
           "Description: Custom\n}\n\n"
           "Category: View\n{\nCategory: Recommended\n{\nPackages: a\n"
           "Description: Recommended\n}\nDescription: View\n}\n";
}

} // namespace wizardtest
