// The setup program's process-wide state and the helpers its jobs share:
// window centring, the file test, the error report, message boxes with the
// program's caption, and the progress dialog on its own thread.
//
// One instance of the state lives for the whole run; the main dialog and
// the jobs (on the main thread or on a job thread) use it.
#pragma once

#include "messages.h"
#include "setup_params.h"
#include "start_texts.h"

#include <windows.h>

#include <string>
#include <vector>

namespace winsetup
{

struct SetupState {
    SetupJob job = kNoJob;
    wininstall::WindowsFamily family;
    int videomode = 13;
    std::string path; // working directory of the installation files
    // Names under which the CD images of the installation are looked up.
    std::vector<std::string> images{"merovia.img", "merovia2.img"};
    std::vector<std::string> diskette_images; // found on the CD by the main dialog
    bool params_read = false;
    bool format_drive = false;
    bool reboot_diskette_mode = false;
    std::string progress_text; // empty: the progress dialog's own text
    std::string drive_text;    // as the drive combo shows it, e.g. "A:\"
    std::string image_name;
    HWND owner = nullptr; // owns the message boxes
};

SetupState &Setup();

// Moves a window to the centre of the desktop, not off its top or left.
void CenterWindow(HWND window);
// True when a find-first on the path finds anything; else, when report is
// set, the last error is shown with "File: <path>".
bool FileExists(const std::string &path, bool report);
// Shows the last system error with the text below it (nothing for 0 and
// 1235; 87 in a disk context shows text 59).
void ShowLastError(const std::string &text, bool disk_context = false);
// A message box with caption text 0, owned by the state's owner window.
int ShowText(const std::string &text, UINT flags);
inline int ShowText(SetupText n, UINT flags)
{
    return ShowText(std::string(Text(n)), flags);
}
// Shows (on) or closes (off) the progress dialog.
void ShowProgress(bool on);

// Text of a printf-style format with one string.
std::string FormatText(const char *format, const std::string &argument);

// The jobs.  Each returns the program's exit code or the job's result.
int InstallStart();
int MakeCdImages();
// The diskette jobs run on their own threads (started by the main dialog).
DWORD WINAPI DisketteWriterThread(void *);
DWORD WINAPI BackupDisketteThread(void *);
// The backup MBR diskette in the drive ("A:\\"): true when made.
bool BackupDiskette(const std::string &drive);
// Writes the sector to "mbrback.dat" in the current directory.
bool WriteMbrBackup(const Sector &sector);
// Asks Windows to reboot (on the NT family with the shutdown privilege);
// false when that could not be asked.
bool RebootWindows();
// Deletes the download utility's resume shortcut from the desktop.
void RemoveResumeShortcut();
// The reboot dialog (132), in diskette mode when the state says so.
INT_PTR RunRebootDialog();

// The file of a diskette image, looked up on the drive ("X:") and then in
// the current directory.
bool FindDisketteImage(const std::string &drive, const std::string &image, std::string *path);

// Renames a file, or copies it over the target when the rename fails.
bool MoveOrCopyFile(const std::string &from, const std::string &to);
// Starts the command without a window (else the fallback, which sets
// used_fallback) and waits for its end: false when neither started.
bool RunHidden(const std::vector<std::string> &command, const std::vector<std::string> &fallback,
               bool *used_fallback, DWORD *exit_code);

// Writes the image list file "\merovia.$$$" at the root of the current
// drive from the working path and the image names.
bool WriteImageList();

// The main dialog (131); its result is the button that ended it.
INT_PTR RunMainDialog();

} // namespace winsetup
