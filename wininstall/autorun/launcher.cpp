// autorun: the CD launcher.  One picture dialog with bitmap buttons: start
// the installation (the boot files go to the hard disk and winsetup starts
// there with -install), a diskette (winsetup from the CD with -disk), the
// download utility, the web link, About and Exit.
//
// One thread: the modeless dialog and its message loop.
#include "launcher_rules.h"
#include "layout.h"
#include "messages.h"
#include "resource.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace autorun
{

namespace
{

// Named mutex that WinMain creates: a second launcher finds it existing and ends with exit code 1.
const char kMutexName[] = "test2_app_mutex";
// The launcher opens this name but does not create it; being able to open it means that the setup
// program holds it.
const char kSetupMutexName[] = "Setup_MeroviaInstall_app_mutex";

// Hover types: 0 none, 1 to 6 the buttons in focus order.
enum ButtonType { kNone = 0, kInstall, kDiskette, kDownload, kWeb, kAbout, kExit, kTypes = 6 };
// Indexed by ButtonType. Entry 0 stands for kNone and is no control, so the loops over the buttons
// start at 1.
const int kButtonIds[kTypes + 1] = {0,       IDC_INSTALL, IDC_DISKETTE, IDC_DOWNLOAD,
                                    IDC_WEB, IDC_ABOUT,   IDC_EXIT};
// Indexed by hover type, with the welcome text at kNone. The list ends at kWeb: About (5) and Exit
// (6) have no entry, so a type must be checked against kWeb before it is used here.
const LauncherText kDescriptions[] = {kTextWelcome, kTextInstallHelp, kTextDisketteHelp,
                                      kTextDownloadHelp, kTextWebHelp};

enum { kDescriptionTimer = 1 };

// State shared by the window procedure, the drawing and the commands. The pictures and the family
// are filled in before the dialog exists, dialog during WM_INITDIALOG, and the cursors after it.
struct Launcher {
    wininstall::WindowsFamily family;
    HWND dialog = nullptr;
    HBITMAP background = nullptr, textarea = nullptr;
    HBITMAP normal[kTypes + 1] = {}, hover[kTypes + 1] = {};
    HCURSOR hand = nullptr, arrow = nullptr;
    int hovered = kNone;
    LauncherText description = kTextWelcome;
};

Launcher g_launcher;

// Finds the type by comparing window handles. The test for a null control matters because
// GetDlgItem also gives null for a missing control, and the two would compare equal.
int typeOf(HWND control)
{
    for (int type = 1; type <= kTypes; ++type)
        if (control && GetDlgItem(g_launcher.dialog, kButtonIds[type]) == control)
            return type;
    return kNone;
}

int typeOfId(int id)
{
    for (int type = 1; type <= kTypes; ++type)
        if (kButtonIds[type] == id)
            return type;
    return kNone;
}

// Must run before the dialog is created, since scaleControls takes the control sizes from these
// bitmaps.
void loadPictures()
{
    HDC screen = GetDC(nullptr);
    // At 8 bits per pixel or less the identifiers move up by 100: the background becomes 300
    // instead of 200, and the Install button 311 instead of 211.
    const int base = GetDeviceCaps(screen, BITSPIXEL) > 8 ? 0 : IDB_LOW_COLOUR;
    ReleaseDC(nullptr, screen);
    HINSTANCE self = GetModuleHandleA(nullptr);
    auto load = [&](int id) {
        return static_cast<HBITMAP>(
            LoadImageA(self, MAKEINTRESOURCEA(base + id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    };
    g_launcher.background = load(IDB_BACKGROUND);
    g_launcher.textarea = load(IDB_TEXTAREA);
    for (int type = 1; type <= kTypes; ++type) {
        g_launcher.normal[type] = load(IDB_BUTTON + type);
        g_launcher.hover[type] = load(IDB_HOVER + type);
    }
}

// The zeroed structure makes a null bitmap come out as 0 by 0, which scaleControls relies on when
// it divides.
SIZE bitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    return {info.bmWidth, info.bmHeight};
}

void stretch(HDC dc, const RECT &to, HBITMAP bitmap)
{
    if (!bitmap)
        return;
    HDC memory = CreateCompatibleDC(dc);
    // A bitmap can be in one device context at a time, and a selected one cannot be deleted. The
    // old one is therefore put back below before the memory context goes.
    HGDIOBJ old = SelectObject(memory, bitmap);
    const SIZE size = bitmapSize(bitmap);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, memory, 0, 0, size.cx,
               size.cy, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
}

// The description: the text area's bitmap, then the text in black.
void drawDescription(HDC dc)
{
    // These are dialog units, which MapDialogRect turns into pixels by the dialog's font. The text
    // rectangle so follows the font, while the picture follows the control's client area.
    RECT area{0, 0, 240, 207};
    MapDialogRect(g_launcher.dialog, &area);
    RECT control;
    GetClientRect(GetDlgItem(g_launcher.dialog, IDC_TEXTAREA), &control);
    stretch(dc, control, g_launcher.textarea);
    RECT text{area.left + 9, area.top + 9, area.right - 47, area.bottom - 10};
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, RGB(0, 0, 0));
    // Without transparent mode each line of text would get a filled box over the bitmap.
    SetBkMode(dc, TRANSPARENT);
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    DrawTextA(dc, Text(g_launcher.description), -1, &text, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
}

// Paints at once and does not wait for a WM_DRAWITEM. The text is also stored, so that later
// repaints of the area show the same one.
void showDescription(LauncherText text)
{
    g_launcher.description = text;
    HWND area = GetDlgItem(g_launcher.dialog, IDC_TEXTAREA);
    HDC dc = GetDC(area);
    drawDescription(dc);
    ReleaseDC(area, dc);
}

void redrawButton(int type)
{
    // No erasing, because the button's picture covers its whole rectangle and erasing first would
    // flicker.
    if (type != kNone)
        InvalidateRect(GetDlgItem(g_launcher.dialog, kButtonIds[type]), nullptr, FALSE);
}

// The button under the mouse, or none.
void hoverOver(int type)
{
    // WM_SETCURSOR comes with mouse movement, so staying over the same button must not repaint
    // anything.
    if (type == g_launcher.hovered)
        return;
    const int previous = g_launcher.hovered;
    // Stored before the repaints, as WM_DRAWITEM picks each button's picture by comparing its type
    // with this value.
    g_launcher.hovered = type;
    redrawButton(previous);
    if (type == kNone) {
        SetCursor(g_launcher.arrow);
        showDescription(kTextWelcome);
        return;
    }
    redrawButton(type);
    SetCursor(g_launcher.hand);
    // About and Exit leave the previous text in place: going from Web to About still shows the
    // text for Web.
    if (type <= kWeb)
        showDescription(kDescriptions[type]);
}

// Needs the pictures loaded and runs once, from WM_INITDIALOG.
void scaleControls(HWND dialog)
{
    RECT client;
    GetClientRect(dialog, &client);
    // A bitmap static takes its bitmap's size: the size is set after it.
    SendDlgItemMessageA(dialog, IDC_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(g_launcher.background));
    MoveWindow(GetDlgItem(dialog, IDC_PICTURE), 0, 0, client.right, client.bottom, FALSE);
    const SIZE picture = bitmapSize(g_launcher.background);
    // A client area of 1050 by 585 over a picture of 700 by 390 gives 1.5 both ways, and a 210 by
    // 40 button becomes 315 by 60. With no background bitmap the ratio is 1.0 and nothing is
    // divided by zero.
    const double rx = picture.cx ? double(client.right) / picture.cx : 1.0;
    const double ry = picture.cy ? double(client.bottom) / picture.cy : 1.0;
    // Differences below one percent count as equal, so that a client width of 694 to 706 for a 700
    // pixel picture leaves the buttons unstretched.
    const bool scale = !(rx > 0.99 && rx < 1.01 && ry > 0.99 && ry < 1.01);
    // The buttons and the text area take the size of their bitmaps, scaled
    // as the background is to fill the client area.
    auto place = [&](int id, HBITMAP bitmap) {
        HWND control = GetDlgItem(dialog, id);
        RECT r;
        GetWindowRect(control, &r);
        // Turns both corners from screen to dialog coordinates, which MoveWindow expects for a
        // child window. The top left corner stays where the dialog template put it; just the size
        // changes.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
        SIZE size = bitmapSize(bitmap);
        if (scale) {
            size.cx = static_cast<LONG>(size.cx * rx + 0.5);
            size.cy = static_cast<LONG>(size.cy * ry + 0.5);
        }
        MoveWindow(control, r.left, r.top, size.cx, size.cy, FALSE);
    };
    for (int type = 1; type <= kTypes; ++type)
        place(kButtonIds[type], g_launcher.normal[type]);
    place(IDC_TEXTAREA, g_launcher.textarea);
}

// Procedure of the modal About box. EndDialog ends the nested message loop that DialogBoxParamA
// runs in command.
INT_PTR CALLBACK aboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowTextA(dialog, Text(kTextAbout));
        SetDlgItemTextA(dialog, IDC_ABOUT_TITLE, Text(kTextCaption));
        SetDlgItemTextA(dialog, IDC_ABOUT_LINE2, Text(kTextAboutLine2));
        SetDlgItemTextA(dialog, IDC_ABOUT_LINE3, Text(kTextAboutLine3));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)
            EndDialog(dialog, LOWORD(wparam));
        return TRUE;
    }
    return FALSE;
}

void error(LauncherText text, LauncherText caption = kTextError)
{
    MessageBoxA(g_launcher.dialog, Text(text), Text(caption), MB_OK | MB_ICONERROR);
}

// The text itself is the format string and argument its one value. wsprintfA writes at most 1024
// characters, which is the size of the buffer.
std::string format(LauncherText text, const std::string &argument)
{
    char buffer[1024];
    wsprintfA(buffer, Text(text), argument.c_str());
    return buffer;
}

// Runs the checks first and touches the disk from step 7 on, so a refusal in steps 1 to 6 leaves
// no folder behind. Each failure shows its message and returns to the dialog, which stays open.
void installStart()
{
    // 1. Nothing while the setup program runs.
    if (HANDLE setup = OpenMutexA(SYNCHRONIZE, FALSE, kSetupMutexName)) {
        // Closed at once, otherwise this process would keep the name alive after setup has ended
        // and block every later try.
        CloseHandle(setup);
        return;
    }
    // 2.
    if (g_launcher.family.me) {
        error(kTextNoWindowsMe);
        return;
    }
    // 3. The CD's drive.
    char cwd[MAX_PATH] = {};
    if (!GetCurrentDirectoryA(MAX_PATH, cwd)) {
        error(kTextNoCurrentDir);
        return;
    }
    // A network path such as \\server\cd has a backslash here and gives no drive to copy from.
    if (cwd[1] != ':') {
        error(kTextNoDriveInCurrentDir);
        return;
    }
    const std::string cd(cwd, 2);
    // 4.
    char windows[MAX_PATH] = {};
    if (!GetWindowsDirectoryA(windows, MAX_PATH)) {
        error(kTextNoSystemDir);
        return;
    }
    // 5. The temporary folder.
    char temp[MAX_PATH + 1] = {};
    // The buffer starts zeroed, so if the call writes nothing the path is empty and
    // ChooseTempFolder answers kNoDrive.
    GetTempPathA(sizeof temp, temp);
    const TempFolder folder = ChooseTempFolder(temp, cd, windows);
    if (folder.check == TempCheck::kTooLong) {
        MessageBoxA(g_launcher.dialog, "system's max_path is too small", "TODO",
                    MB_OK | MB_ICONERROR);
        return;
    }
    if (folder.check == TempCheck::kNoDrive) {
        error(kTextBadTempPath);
        return;
    }
    // 6.
    ULARGE_INTEGER available;
    // Asks for the root of the chosen drive: E:\tmp becomes E:\. The first result is the space
    // available to this user, which a quota can make smaller than the free space of the disk.
    if (!GetDiskFreeSpaceExA((folder.dir.substr(0, 2) + "\\").c_str(), &available, nullptr,
                             nullptr)) {
        error(kTextNoFreeSpaceInfo, kTextFatalError);
        return;
    }
    if (!EnoughFreeSpace(available.QuadPart)) {
        error(kTextNoFreeSpace, kTextFatalError);
        return;
    }
    // 7, 8.
    const std::string boot = folder.dir + kBootFolder;
    // A folder left by an earlier start is accepted; its files are replaced one by one below.
    if (!CreateDirectoryA(boot.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error(kTextNoTempDir);
        return;
    }
    for (const InstallFile &file : InstallFiles(g_launcher.family)) {
        // The CD folder counts for the source alone. All files land side by side, so
        // D:\dosutils\loadlin.exe becomes MRVBoot\loadlin.exe.
        const std::string from = cd + file.folder + "\\" + file.name;
        const std::string to = boot + "\\" + file.name;
        // A read-only copy of an earlier start could be neither deleted nor overwritten. Both
        // results are ignored, because usually there is no such file and a real obstacle shows up
        // in CopyFileA.
        SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(to.c_str());
        if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
            MessageBoxA(g_launcher.dialog, format(kTextCannotCopy, file.name).c_str(),
                        Text(kTextError), MB_OK | MB_ICONERROR);
            return;
        }
        // CopyFileA carries the read-only attribute of a CD file over to the copy.
        SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    // 9. The setup program, started in that folder.
    if (!SetCurrentDirectoryA(boot.c_str())) {
        error(kTextNoChangeDir);
        return;
    }
    const std::string setup = boot + "\\winsetup.exe";
    HINSTANCE started =
        ShellExecuteA(g_launcher.dialog, "open", setup.c_str(), "-install", nullptr, SW_SHOWNORMAL);
    // ShellExecuteA reports success with a value above 32; lower ones are error codes.
    if (reinterpret_cast<INT_PTR>(started) <= 32)
        error(kTextCannotRunSetup);
    // Back to the CD, also after a failed start: the other commands use paths such as
    // \winutils\winsetup.exe, which resolve on the current drive, and the next install reads the
    // CD's drive from here.
    SetCurrentDirectoryA(cwd);
}

void openDownloadUtility()
{
    const char cd_file[] = "\\winutils\\VantorDownload.exe";
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA ends the path with a backslash, so the name follows directly.
    const std::string copy = std::string(temp) + "VantorDownload.exe";
    // If the copy fails, for instance because an earlier one is still running, the program starts
    // from the CD. The pointer refers into copy, which therefore has to outlive the call below.
    const char *file = CopyFileA(cd_file, copy.c_str(), FALSE) ? copy.c_str() : cd_file;
    ShellExecuteA(g_launcher.dialog, "open", file, nullptr, nullptr, SW_SHOWNORMAL);
}

// Destroying the window brings WM_DESTROY, which posts the quit message that ends the loop in
// WinMain.
void quit()
{
    DestroyWindow(g_launcher.dialog);
}

// Common end of button clicks, the Enter key and the system menu's About.
void command(int type)
{
    switch (type) {
    case kInstall:
        installStart();
        break;
    case kDiskette:
        ShellExecuteA(g_launcher.dialog, "open", "\\winutils\\winsetup.exe", "-disk", nullptr,
                      SW_SHOWNORMAL);
        break;
    case kDownload:
        openDownloadUtility();
        break;
    case kWeb:
        ShellExecuteA(g_launcher.dialog, "open", "\\winutils\\Merovia.url", nullptr, nullptr,
                      SW_SHOWNORMAL);
        break;
    case kAbout:
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUT), g_launcher.dialog,
                        aboutProc, 0);
        break;
    case kExit:
        quit();
        break;
    }
}

// Tab and Shift+Tab move the hover and the focus over the six buttons.
void step(bool back)
{
    // Starts from the hovered button, not from the focused one. From none, Tab goes to 1 (Install)
    // and Shift+Tab to 6 (Exit); from 6, Tab wraps to 1.
    int type = g_launcher.hovered;
    if (back)
        type = type <= 1 ? kTypes : type - 1;
    else
        type = type >= kTypes ? 1 : type + 1;
    SetFocus(GetDlgItem(g_launcher.dialog, kButtonIds[type]));
    hoverOver(type);
}

INT_PTR CALLBACK launcherProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_launcher.dialog = dialog;
        SetWindowTextA(dialog, Text(kTextCaption));
        scaleControls(dialog);
        // The dialog is not shown yet at this point, so the description is drawn later, by the
        // timer.
        SetTimer(dialog, kDescriptionTimer, 20, nullptr);
        return TRUE;
    case WM_ACTIVATE:
        // Setting a timer with the same identifier replaces the pending one, so quick activations
        // still end in one drawing.
        if (LOWORD(wparam) != WA_INACTIVE)
            SetTimer(dialog, kDescriptionTimer, 20, nullptr);
        return FALSE;
    case WM_TIMER:
        if (wparam == kDescriptionTimer) {
            // Windows timers repeat; this makes it fire once for each SetTimer.
            KillTimer(dialog, kDescriptionTimer);
            const int type = g_launcher.hovered;
            showDescription(type >= kInstall && type <= kWeb ? kDescriptions[type]
                                                             : g_launcher.description);
        }
        return TRUE;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(dialog, &client);
        stretch(reinterpret_cast<HDC>(wparam), client, g_launcher.background);
        // A dialog procedure hands a message's result over in DWLP_MSGRESULT; the TRUE it returns
        // just says that the message was handled. Here the result tells Windows that the
        // background is done.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_SETCURSOR:
        // The message carries the window under the mouse. One that is no button, such as the
        // dialog itself, gives kNone and so ends the hover.
        hoverOver(typeOf(reinterpret_cast<HWND>(wparam)));
        // A result of TRUE stops further processing, which would otherwise set the cursor again
        // over the one chosen by hoverOver.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lparam);
        if (item->CtlID == IDC_TEXTAREA) {
            drawDescription(item->hDC);
        } else if (int type = typeOfId(static_cast<int>(item->CtlID))) {
            stretch(item->hDC, item->rcItem,
                    type == g_launcher.hovered ? g_launcher.hover[type] : g_launcher.normal[type]);
        }
        return TRUE;
    }
    case WM_KEYDOWN:
        // Passed on by the message loop after the dialog's own handling.
        if (wparam == VK_TAB)
            step(GetKeyState(VK_SHIFT) < 0);
        else if (wparam == VK_RETURN && g_launcher.hovered != kNone)
            command(g_launcher.hovered);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        // Esc arrives as this identifier through the dialog's keyboard handling.
        if (id == IDCANCEL)
            quit();
        else if (int type = typeOfId(id))
            if (HIWORD(wparam) == BN_CLICKED)
                command(type);
        return TRUE;
    }
    case WM_SYSCOMMAND:
        if (wparam == IDM_ABOUT) {
            command(kAbout);
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        quit();
        return TRUE;
    case WM_DESTROY:
        PostQuitMessage(0);
        return FALSE;
    }
    return FALSE;
}

} // namespace

} // namespace autorun

using namespace autorun;

int WINAPI WinMain(HINSTANCE self, HINSTANCE, LPSTR, int show)
{
    // The handle stays open until the process ends, which keeps the name taken for as long as the
    // launcher runs.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, kMutexName);
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
        return 1;
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return 1;
    g_launcher.family =
        wininstall::FamilyOf(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
    // Language and pictures have to be ready here: CreateDialogParamA sends WM_INITDIALOG before
    // it returns, and that handler reads both.
    SelectTexts(wininstall::TableFor(GetSystemDefaultLangID()));
    loadPictures();

    HWND dialog =
        CreateDialogParamA(self, MAKEINTRESOURCEA(IDD_LAUNCHER), nullptr, launcherProc, 0);
    if (!dialog)
        return 1;
    SetClassLongPtrA(dialog, GCLP_HICON,
                     reinterpret_cast<LONG_PTR>(LoadIconA(self, MAKEINTRESOURCEA(IDI_LAUNCHER))));
    g_launcher.arrow = LoadCursorA(nullptr, IDC_ARROW);
    g_launcher.hand = LoadCursorA(self, MAKEINTRESOURCEA(IDR_HAND_CURSOR));
    if (!g_launcher.hand)
        g_launcher.hand = g_launcher.arrow;
    HMENU menu = GetSystemMenu(dialog, FALSE);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, IDM_ABOUT, Text(kTextAbout));
    ShowWindow(dialog, show);

    MSG msg;
    // Ends on 0, which is WM_QUIT, and also on -1, which is an error.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Tab and Enter are consumed here as dialog keys and not dispatched to the dialog, hence
        // the direct call below. It comes second, so the focus set by step has the last word.
        if (IsDialogMessageA(dialog, &msg)) {
            // The keys the dialog handled also reach its procedure.
            if (msg.message == WM_KEYDOWN)
                launcherProc(dialog, msg.message, msg.wParam, msg.lParam);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
