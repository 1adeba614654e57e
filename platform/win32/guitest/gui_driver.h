// The GUI test driver: runs real Windows programs under Wine and works their
// windows from the test program as a user would, through window messages.
//
// Each case runs in a Wine prefix of its own (wine-case), so the programs
// see their own registry, mutexes and drives: the case folder's a, d and e
// are the drives A: (floppy), D: (CD-ROM) and E: (hard disk).  The test
// program and the programs it starts share that prefix's wineserver, so
// windows, processes and the registry are reached directly.
//
// Everything here runs on the test's own thread.  Waits go through one
// eventually(): a condition polled until it holds or the time is up.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace guitest
{

// Polls the condition every 20 ms until it holds (true) or timeout_ms passed
// (false).  Sent messages of the test's own windows are served meanwhile.
bool eventually(const std::function<bool()> &condition, int timeout_ms = 15000);

// The case folder and its drives ---------------------------------------------

// Windows path of the case folder (MEROVIA_CASE_DIR), or "" outside a case.
std::string CaseDir();
// True inside a case prefix; GUI cases skip themselves otherwise.
bool InCase();
// Windows path of a file in the build tree: "Z:" + the Linux path.
std::string BuildPath(const std::string &linux_path);

// Files (Windows paths).  MakeDirs creates every missing level.
bool MakeDirs(const std::string &dir);
bool WriteFile(const std::string &path, const std::string &bytes);
// A file of the given size whose data stays unwritten (sparse on the disk).
bool WriteSparseFile(const std::string &path, unsigned long long size);
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);
unsigned long long FileSize(const std::string &path);
// Names in a folder, "." and ".." left out, sorted.
std::vector<std::string> ListDir(const std::string &dir);
// Every file below a folder as a path relative to it with '\' separators.
std::vector<std::string> ListTree(const std::string &dir);
bool CopyTo(const std::string &from, const std::string &to);

// The Linux side --------------------------------------------------------------

// The Linux path of a Windows path (any drive), "" when it has none.
std::string LinuxPath(const std::string &windows_path);
// Runs a Linux program of this machine with the arguments as given; gives
// back its output (standard output and error) and exit status.
bool RunLinux(const std::vector<std::string> &argv, std::string *output, int *status,
              int timeout_ms = 60000);

// The prefix -------------------------------------------------------------------

// Takes a drive letter away from the case (its link in dosdevices).
bool RemoveDrive(char letter);

// Wine's per-program Windows version ("win2k", "win98", "winme", ...), read
// by a program when it starts.
void SetProgramVersion(const std::string &exe_name, const std::string &version);
// Writes a string value, creating the key (root HKEY_CURRENT_USER etc.).
void SetRegistryText(HKEY root, const std::string &key, const std::string &name,
                     const std::string &value);

// Programs -------------------------------------------------------------------

// Builds a command line from an argument list with the quoting the C run
// time of a Windows program undoes (blanks, quotes, backslashes before them).
std::string QuoteCommandLine(const std::vector<std::string> &args);

// A program started by the test.  The destructor ends it if it still runs.
class Program
{
  public:
    Program() = default;
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    ~Program();

    // Starts exe with the arguments in the folder cwd; env adds or replaces
    // variables of the test's own environment for this program only.
    bool Start(const std::string &exe, const std::vector<std::string> &args, const std::string &cwd,
               const std::map<std::string, std::string> &env = {});
    // Starts with a command line given as it stands (after the program name).
    bool StartRaw(const std::string &exe, const std::string &arguments, const std::string &cwd,
                  const std::map<std::string, std::string> &env = {});
    DWORD Pid() const { return m_pid; }
    bool Running() const;
    // Waits for the end: true with the exit code, false on time-out.
    bool Wait(DWORD *exit_code, int timeout_ms = 15000);
    void Kill();

  private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
};

// Windows ---------------------------------------------------------------------

// A window of another process, reached by its handle.
class Window
{
  public:
    Window() = default;
    explicit Window(HWND hwnd) : m_hwnd(hwnd) {}
    HWND Handle() const { return m_hwnd; }
    explicit operator bool() const { return m_hwnd && IsWindow(m_hwnd); }

    Window Item(int id) const; // child control by id
    int Id() const;            // control id
    std::string Text() const;  // WM_GETTEXT, in the test's code page
    std::string ClassName() const;
    bool Visible() const;
    bool Enabled() const;
    bool Checked() const;    // BM_GETCHECK
    RECT Rect() const;       // window rectangle, screen coordinates
    RECT ClientRect() const; // client rectangle in screen coordinates

    // Clicks a button as the user does (BM_CLICK, sent); a command that
    // opens a modal box returns only when the box closes, so Post is there.
    void Click() const;
    void PostClick() const;
    // Sends a WM_COMMAND with a control id and notification to this window.
    void PostCommand(int id, int code = 0) const;
    void PostKey(UINT vk, bool shift = false) const;

    // Combo boxes.
    std::vector<std::string> ComboItems() const;
    int ComboSelection() const;
    void SelectCombo(int index) const; // selects and notifies the parent
    // List boxes.
    std::vector<std::string> ListItems() const;
    int ListSelection() const;
    // List views (report or list style): each item's text in a column and
    // its check box; tree views: the texts of every item, depth first, with
    // two blanks of indent per level.  The records these controls fill lie
    // in the memory of the control's process.
    std::vector<std::string> ListViewItems(int column = 0) const;
    std::vector<bool> ListViewChecks() const;
    // A list view item's check box, and an item selected, focused and
    // marked (the selection mark), as a click on it leaves them.
    void ListViewCheck(int index, bool on) const;
    void ListViewSelect(int index) const;
    // The edit control of a label being edited (none when no edit runs).
    Window ListViewEditControl() const;
    std::vector<std::string> TreeItems() const;
    // Tree views: every item, depth first, with its state image (check
    // state), item image and whether it is the selected one.
    struct TreeNode {
        HTREEITEM handle;
        int depth;
        std::string text;
        int state, image;
        bool selected;
    };
    std::vector<TreeNode> TreeNodes() const;
    // A click on an item's state image (its check box) as the mouse gives
    // it: the cursor is moved there and the button pressed and released.
    void TreeClickStateIcon(HTREEITEM item) const;
    void TreeSelect(HTREEITEM item) const;

  private:
    HWND m_hwnd = nullptr;
};

// Visible top-level windows of a process (message boxes, dialogs).
std::vector<Window> TopWindows(DWORD pid);
// The first visible top-level window of the process that has a child with
// every id given (0 ids: any window); waits for it.
Window WaitForDialog(DWORD pid, const std::vector<int> &ids, int timeout_ms = 15000);
// The first visible top-level window with this title; waits for it.
Window WaitForTitle(DWORD pid, const std::string &title, int timeout_ms = 15000);

// Property sheets (wizards) of another process: the dialog id of the page
// shown, and a press of one of the sheet's buttons (PSBTN_NEXT, ...).
int SheetPageId(HWND sheet);
void PressSheetButton(HWND sheet, int button);

// A message box of the process (a dialog with the static text 0xFFFF).
struct MessageBoxWindow {
    Window window;
    std::string caption, text;
    explicit operator bool() const { return bool(window); }
    // Presses one of its buttons (IDOK, IDYES, IDNO, IDCANCEL ...) and
    // waits until the box is gone.
    bool Press(int button) const;
};
MessageBoxWindow WaitForMessageBox(DWORD pid, int timeout_ms = 15000);
// True when the process shows no message box now.
bool NoMessageBox(DWORD pid);

// The colour of a screen pixel at a point of a window's client area.
COLORREF ClientPixel(HWND hwnd, int x, int y);

// Focus of the process's GUI thread that owns the window.
HWND FocusOf(HWND any_window_of_the_thread);

// Logs of the outside tools ---------------------------------------------------

// One start of an outside tool as it logged itself: its name, current
// directory, raw command line and the arguments its C run time parsed.
struct ToolRun {
    std::string program, cwd, command_line;
    std::string version;           // "major.minor platform", e.g. "4.10 1" for Windows 98
    std::vector<std::string> args; // args[0] is the program as started
};
// The runs logged in a file (MEROVIA_TOOL_LOG of the tool), in order.
std::vector<ToolRun> ReadToolLog(const std::string &path);

} // namespace guitest
