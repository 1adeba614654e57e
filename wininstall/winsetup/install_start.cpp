// The installation start: the video mode, then on the NT family the boot
// manager put into the MBR by mrvldr.exe, on Windows 95/98 the start files
// that run the installer kernel at the next DOS start; and the reboot.
#include "machine.h"
#include "resource.h"
#include "setup.h"
#include "start_texts.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>

namespace winsetup
{

namespace
{

const char kLoaderConfig[] = "mrvldr.conf";
const char kStartBatch[] = "MRVSetup.bat";

void setItemText(HWND dialog, int id, const char *text)
{
    SetDlgItemTextA(dialog, id, text);
}

// The video mode dialog ------------------------------------------------------------

INT_PTR CALLBACK videoModeProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextA(dialog, Text(kTextCaption));
        setItemText(dialog, IDC_VIDEOMODE_LABEL, Text(kTextSelectVideoMode));
        setItemText(dialog, IDCANCEL, Text(kTextCancel));
        HWND list = GetDlgItem(dialog, IDC_VIDEOMODE_LIST);
        for (int mode = 1; mode <= kVideoModeCount; ++mode) {
            const std::string row = VideoModeRow(mode, Text(kTextInterlaced), Text(kTextTextMode),
                                                 Text(kTextRecoveryConsole));
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        }
        SendMessageA(list, LB_SETCURSEL, Setup().videomode - 1, 0);
        CenterWindow(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            const LRESULT selected =
                SendDlgItemMessageA(dialog, IDC_VIDEOMODE_LIST, LB_GETCURSEL, 0, 0);
            if (selected != LB_ERR)
                Setup().videomode = int(selected) + 1;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int screenVideoMode()
{
    HDC screen = GetDC(nullptr);
    const int width = screen ? GetDeviceCaps(screen, HORZRES) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    const bool readable = screen && EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return DefaultVideoMode(readable, width, int(mode.dmDisplayFrequency));
}

// The status dialog and the NT worker --------------------------------------------------

struct StatusDialog {
    HWND dialog;
    std::string text;

    void Show() { setItemText(dialog, IDC_STATUS_TEXT, text.c_str()); }
    void Append(const std::string &more)
    {
        text += more;
        Show();
    }
    void SetSpinner(char c)
    {
        if (!text.empty())
            text.back() = c;
        Show();
    }
    void DropSpinner()
    {
        if (!text.empty())
            text.pop_back();
        Show();
    }
    void Enable(int id) { EnableWindow(GetDlgItem(dialog, id), TRUE); }
};

bool isNtfs(const std::string &path)
{
    if (path.size() < 3)
        return false;
    char system[MAX_PATH + 1] = {};
    if (!GetVolumeInformationA(path.substr(0, 3).c_str(), nullptr, 0, nullptr, nullptr, nullptr,
                               system, sizeof system))
        return false;
    return _strnicmp(system, "NTFS", 4) == 0;
}

MbrSnapshots &snapshots()
{
    static MbrSnapshots table(machine::ReadDriveSector, [](const std::string &text) {
        ShowText(text, MB_OK | MB_ICONERROR);
    });
    return table;
}

// The first diskette drive as its root ("A:\"), or empty.
std::string firstRemovableDrive()
{
    const DWORD drives = GetLogicalDrives();
    for (int n = 0; n < 26; ++n) {
        if (!(drives & (1u << n)))
            continue;
        const std::string root = std::string(1, char('A' + n)) + ":\\";
        if (GetDriveTypeA(root.c_str()) == DRIVE_REMOVABLE)
            return root;
    }
    return std::string();
}

void offerBackupDiskette()
{
    while (MessageBoxA(Setup().owner, Text(kTextWriteBackup), Text(kTextAttention),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
        const std::string drive = firstRemovableDrive();
        if (drive.empty()) {
            ShowText(kTextNoFloppy, MB_OK | MB_ICONERROR);
            return;
        }
        if (BackupDiskette(drive))
            return;
    }
}

DWORD WINAPI ntWorker(void *context)
{
    StatusDialog &status = *static_cast<StatusDialog *>(context);
    SetupState &state = Setup();
    // 1, 2.
    status.Append(Text(kTextReadingEnvironment));
    status.Append(std::string("\t\t") + Text(kTextDone) + "\n");
    status.Append(Text(kTextGeneratingConfig));
    std::FILE *config = std::fopen(kLoaderConfig, "w");
    if (!config) {
        status.Append(std::string("\t\t") + Text(kTextFailed) + "\n");
        status.Enable(IDCANCEL);
        return 0;
    }
    // 3.
    const std::string text = LoaderConfig(state.videomode);
    const bool written = std::fwrite(text.data(), 1, text.size(), config) == text.size();
    if (std::fclose(config) != 0 || !written) {
        status.Append(std::string("\t\t") + Text(kTextFailed) + "\n");
        status.Enable(IDCANCEL);
        return 0;
    }
    // 4, 5.
    status.Append(std::string("\t") + Text(kTextDone) + "\n");
    status.Append(std::string(Text(kTextInstallingLoader)) + "\t\t-");
    if (MessageBoxA(status.dialog, Text(kTextReplaceMbr), Text(kTextAttention),
                    MB_OKCANCEL | MB_ICONWARNING) == IDCANCEL) {
        status.DropSpinner();
        status.Append(std::string(Text(kTextSkipped)) + "\n");
        status.Enable(IDCANCEL);
        PostMessageA(status.dialog, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    // 6. Without a sector to keep, the MBR is not replaced.
    if (!snapshots().SnapshotMbrs()) {
        status.DropSpinner();
        status.Append(std::string(Text(kTextFailed)) + "\n");
        status.Enable(IDCANCEL);
        return 0;
    }
    // 7.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    char line[] = "mrvldr -c mrvldr.conf";
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
        status.DropSpinner();
        status.Append(std::string(Text(kTextFailed)) + "\n");
        status.Enable(IDCANCEL);
        return 0;
    }
    CloseHandle(process.hThread);
    // 8. The end is the process handle's signal.
    static const char spinner[] = {'\\', '|', '/', '-'};
    for (int turn = 0; WaitForSingleObject(process.hProcess, 500) == WAIT_TIMEOUT; ++turn)
        status.SetSpinner(spinner[turn % 4]);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    // 9.
    std::fprintf(stderr, "retcode: %d\n", int(code));
    std::fflush(stderr);
    status.DropSpinner();
    if (code != 0)
        status.Append(std::string(Text(kTextFailed)) + "\n" + std::to_string(int(code)));
    else
        status.Append(std::string(Text(kTextDone)) + "\n");
    // An installer that failed half-way may still have changed a sector.
    if (snapshots().FindChangedMbr() && WriteMbrBackup(snapshots().Backup()))
        offerBackupDiskette();
    if (code == 0)
        status.Enable(IDOK);
    // 10.
    status.Enable(IDCANCEL);
    return 0;
}

INT_PTR CALLBACK statusProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetWindowTextA(dialog, Text(kTextCaption));
        setItemText(dialog, IDOK, Text(kTextReboot));
        setItemText(dialog, IDCANCEL, Text(kTextExit));
        setItemText(dialog, IDC_STATUS_GROUP, Text(kTextStatus));
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
        CenterWindow(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            RemoveResumeShortcut();
            RebootWindows();
            DestroyWindow(dialog);
            PostQuitMessage(0);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            if (!IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)))
                return TRUE;
            DestroyWindow(dialog);
            PostQuitMessage(0);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        return TRUE;
    }
    return FALSE;
}

int ntStart()
{
    static StatusDialog status;
    status.dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_STATUS),
                                       nullptr, statusProc, 0);
    if (!status.dialog)
        return 1;
    Setup().owner = status.dialog;
    ShowWindow(status.dialog, SW_SHOW);
    HANDLE worker = CreateThread(nullptr, 0, ntWorker, &status, 0, nullptr);
    if (!worker) {
        DestroyWindow(status.dialog);
        return 1;
    }
    MSG msg;
    int code = 0;
    for (;;) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            code = int(msg.wParam);
            break;
        }
        if (got < 0)
            break;
        if (IsWindow(status.dialog) && IsDialogMessageA(status.dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    WaitForSingleObject(worker, 2000);
    CloseHandle(worker);
    return code;
}

// Windows 95/98 ------------------------------------------------------------------------

// A start file put aside ("c:\autoexec.bat" as "c:\autoexec.$$$").
struct AsideFile {
    const char *name, *aside;
    bool renamed = false;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;

    KeptAttributes Kept() const
    {
        return {(attributes & FILE_ATTRIBUTE_HIDDEN) != 0,
                (attributes & FILE_ATTRIBUTE_SYSTEM) != 0,
                (attributes & FILE_ATTRIBUTE_READONLY) != 0};
    }
    bool PutAside()
    {
        const DWORD found = GetFileAttributesA(name);
        if (found == INVALID_FILE_ATTRIBUTES)
            return true;
        if (!SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL))
            return false;
        if (!MoveFileA(name, aside)) {
            SetFileAttributesA(name, found);
            return false;
        }
        attributes = found;
        renamed = true;
        return true;
    }
    void Restore()
    {
        if (!renamed)
            return;
        if (MoveFileA(aside, name))
            SetFileAttributesA(name, attributes);
        renamed = false;
    }
};

bool writeWhole(const std::string &path, const std::string &text)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
}

INT_PTR CALLBACK rebootProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextA(dialog, Text(kTextCaption));
        setItemText(dialog, IDOK, Text(kTextReboot));
        setItemText(dialog, IDCANCEL, Text(kTextCancel));
        setItemText(dialog, IDC_REBOOT_PRESS, Text(kTextPressReboot));
        HWND first = GetDlgItem(dialog, IDC_REBOOT_TEXT);
        if (Setup().reboot_diskette_mode) {
            setItemText(dialog, IDC_REBOOT_TEXT, Text(kTextBootDisketteReady));
            RECT box;
            GetWindowRect(first, &box);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&box), 2);
            SetWindowPos(first, nullptr, 0, 0, box.right - box.left, 2 * (box.bottom - box.top),
                         SWP_NOMOVE | SWP_NOZORDER);
            ShowWindow(GetDlgItem(dialog, IDC_REBOOT_PRESS), SW_HIDE);
        } else {
            setItemText(dialog, IDC_REBOOT_TEXT, Text(kTextFirstPartDone));
        }
        CenterWindow(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wparam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int nineXStart()
{
    SetupState &state = Setup();
    // 1.
    char windows[MAX_PATH] = {};
    if (!GetWindowsDirectoryA(windows, MAX_PATH)) {
        ShowText(kTextNoSystemDir, MB_OK | MB_ICONERROR);
        return 1;
    }
    char cwd[MAX_PATH] = {}, short_cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);
    // Real-mode DOS reads no long names.
    if (!GetShortPathNameA(cwd, short_cwd, MAX_PATH))
        std::strcpy(short_cwd, cwd);
    const std::string dir = short_cwd;

    // 2. Nothing is put aside over an earlier copy.
    AsideFile autoexec{"c:\\autoexec.bat", "c:\\autoexec.$$$"};
    AsideFile config{"c:\\config.sys", "c:\\config.$$$"};
    if (GetFileAttributesA(autoexec.aside) != INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesA(config.aside) != INVALID_FILE_ATTRIBUTES) {
        ShowText(kTextNoAutoexec, MB_OK | MB_ICONERROR);
        return 1;
    }
    bool made_autoexec = false;
    auto undoAll = [&]() {
        if (made_autoexec)
            DeleteFileA(autoexec.name);
        autoexec.Restore();
        config.Restore();
        return 1;
    };
    if (!autoexec.PutAside() || !config.PutAside()) {
        ShowText(kTextNoAutoexec, MB_OK | MB_ICONERROR);
        return undoAll();
    }
    // 3.
    made_autoexec = true;
    if (!writeWhole(autoexec.name, StartAutoexec(dir))) {
        ShowText(kTextNoAutoexec, MB_OK | MB_ICONERROR);
        return undoAll();
    }
    if (!writeWhole(dir + "\\" + kStartBatch,
                    StartBatch(dir, state.videomode, autoexec.Kept(), config.Kept()))) {
        ShowText(kTextNoStartBatch, MB_OK | MB_ICONERROR);
        return undoAll();
    }
    // 4.
    state.reboot_diskette_mode = false;
    const INT_PTR answer = RunRebootDialog();
    if (answer == IDOK) {
        RemoveResumeShortcut();
        if (RebootWindows())
            return 0;
        MessageBoxA(nullptr, Text(kTextRebootFailed), Text(kTextRebootError), MB_OK | MB_ICONERROR);
    } else if (answer != IDCANCEL) {
        return 0;
    }
    // 5.
    return undoAll();
}

} // namespace

INT_PTR RunRebootDialog()
{
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_REBOOT), Setup().owner,
                           rebootProc, 0);
}

int InstallStart()
{
    SetupState &state = Setup();
    // 1.
    if (state.params_read && isNtfs(state.path)) {
        MessageBoxA(nullptr, Text(kTextNoNtfs), "Warning!", MB_OK | MB_ICONERROR);
        return 0;
    }
    // 2.
    state.videomode = screenVideoMode();
    if (DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_VIDEOMODE), nullptr,
                        videoModeProc, 0) != IDOK)
        return 1;
    // 3, 4.
    if (state.family.nt)
        return ntStart();
    if (state.family.me) {
        MessageBoxA(nullptr, Text(kTextNoWindowsMe), Text(kTextCaption), MB_OK | MB_ICONERROR);
        return 1;
    }
    return nineXStart();
}

bool RebootWindows()
{
    if (Setup().family.nt) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
            return false;
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        const bool found =
            LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
        const bool enabled =
            found && AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
            GetLastError() == ERROR_SUCCESS;
        CloseHandle(token);
        if (!enabled)
            return false;
    }
    return machine::RequestReboot();
}

void RemoveResumeShortcut()
{
    char desktop[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE))
        return;
    DeleteFileA((std::string(desktop) + "\\Resume Merovia Installation.lnk").c_str());
}

} // namespace winsetup
