/*
 * Drives Windows programs from a test: it prepares files and registry values, starts a process,
 * finds its windows by process id and works them with messages. A Program gives the pid, the
 * window searches turn that pid into Window handles, and the handles take clicks, keys and
 * queries. Searches poll through eventually(), so a caller gets an empty result on time-out and
 * should test it. Controls that fill records through pointers are read through memory allocated in
 * their own process. Posted actions return before the program has handled them, so a test waits
 * for the effect afterwards.
 */
#include "gui_driver.h"
#include "merovia/eventually.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace guitest
{

// Dividing by 1000.0 keeps fractions: 500 ms becomes 0.5 s, where integer division would give 0.
bool eventually(const std::function<bool()> &condition, int timeout_ms)
{
    // The messages of this thread's windows are dispatched between polls.
    return merovia::eventually(
        [&] {
            // PeekMessage also delivers messages that other threads have sent to this thread's
            // windows. Without this loop a program sending to a window of the test would block
            // while the test waits for that program.
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            return condition();
        },
        timeout_ms / 1000.0, std::chrono::milliseconds(20));
}

// The case folder ------------------------------------------------------------

std::string CaseDir()
{
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char *dir = std::getenv("MEROVIA_CASE_DIR");
    return dir ? dir : "";
}

bool InCase()
{
    return !CaseDir().empty();
}

std::string BuildPath(const std::string &linux_path)
{
    // "/tmp/a.exe" becomes "Z:\tmp\a.exe". A path with a colon as its second character already
    // names a drive, so "C:/x" only becomes "C:\x".
    std::string path = linux_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path.size() > 1 && path[1] == ':' ? path : "Z:" + path;
}

// Works from the deepest level upwards: for "D:\a\b" the last backslash is at 4, so "D:\a" is made
// first. There the backslash is at 2, which ends the recursion before the bare drive "D:".
bool MakeDirs(const std::string &dir)
{
    if (dir.empty())
        return false;
    // An existing path settles the answer at once: true for a folder, false for a plain file
    // standing in the way.
    DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t cut = dir.find_last_of('\\');
    if (cut != std::string::npos && cut > 2 && !MakeDirs(dir.substr(0, cut)))
        return false;
    // Another process may create the folder between the check above and this call, and that counts
    // as success.
    return CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteFile(const std::string &path, const std::string &bytes)
{
    // Binary mode keeps the bytes as given; text mode would turn each \n into \r\n.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only in fclose, so its result counts too. It comes first
    // in the expression so that the file is closed even after a failed write.
    return std::fclose(f) == 0 && ok;
}

bool WriteSparseFile(const std::string &path, unsigned long long size)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Under Wine the end is set with ftruncate: the file stays a hole.
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    // CloseHandle stands before ok so that the handle is closed when setting the size failed.
    return CloseHandle(file) && ok;
}

// A file that can't be opened and an empty file both give "", so use Exists where the difference
// matters.
std::string ReadFile(const std::string &path)
{
    std::string bytes;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Gives 0 for a missing file as well as for an empty one. The high half is widened before the
// shift: high 1 and low 0 make 4294967296, which 32 bits could not hold.
unsigned long long FileSize(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A missing folder gives an empty list. The sort makes results comparable, since the order of the
// find calls depends on the file system.
std::vector<std::string> ListDir(const std::string &dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (std::strcmp(found.cFileName, ".") && std::strcmp(found.cFileName, ".."))
            names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// dir is the path to search and prefix the same place relative to the starting folder: a file f in
// sub is reported as "sub\f". Folders are only descended into, so an empty one leaves no trace in
// the list.
static void listTree(const std::string &dir, const std::string &prefix,
                     std::vector<std::string> &out)
{
    for (const std::string &name : ListDir(dir)) {
        std::string path = dir + "\\" + name;
        DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            listTree(path, prefix + name + "\\", out);
        else
            out.push_back(prefix + name);
    }
}

std::vector<std::string> ListTree(const std::string &dir)
{
    std::vector<std::string> out;
    listTree(dir, "", out);
    return out;
}

bool CopyTo(const std::string &from, const std::string &to)
{
    // FALSE lets the copy replace an existing target.
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

// The Linux side --------------------------------------------------------------

std::string LinuxPath(const std::string &windows_path)
{
    // Wine's own translation, exported by its kernel32.
    using UnixName = char *(CDECL *)(const WCHAR *);
    static UnixName unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // The export exists only in Wine's kernel32. Elsewhere the lookup gives null and every path
    // translates to "".
    if (!unix_name)
        return "";
    WCHAR wide[MAX_PATH * 2] = {};
    MultiByteToWideChar(CP_ACP, 0, windows_path.c_str(), -1, wide, MAX_PATH * 2);
    char *name = unix_name(wide);
    if (!name)
        return "";
    std::string path = name;
    // Wine allocates the name on the process heap and leaves it to the caller to free, so it is
    // copied into path first.
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

// Nothing is special to the shell between single quotes except the quote itself. It is written by
// closing the string, adding an escaped quote and opening the string again: it's becomes
// 'it'\''s'.
static std::string shellQuote(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Writes the command into a shell script, starts it and waits for the status file to appear. A
// false return leaves output and status untouched, and on a time-out the Linux program is not
// stopped.
bool RunLinux(const std::vector<std::string> &argv, std::string *output, int *status,
              int timeout_ms)
{
    // Wine starts a Linux program for CreateProcess, but gives no exit code
    // for it: a shell writes the status into a file of the case.
    static int runs = 0;
    // The counter gives each run its own files. With a shared name, the status file of an earlier
    // run would end the wait at once.
    const std::string base = CaseDir() + "\\linux" + std::to_string(++runs);
    const std::string out = base + ".out", rc = base + ".rc", script = base + ".sh";
    std::string command;
    for (const std::string &arg : argv)
        command += shellQuote(arg) + " ";
    // The status is written to a .tmp file and then renamed, so the polled name appears only with
    // its content complete. The semicolon after the redirection lets the status be written for a
    // failing command too.
    const std::string text = command + ">" + shellQuote(LinuxPath(out)) + " 2>&1; echo $? >" +
                             shellQuote(LinuxPath(rc) + ".tmp") + "; mv " +
                             shellQuote(LinuxPath(rc) + ".tmp") + " " + shellQuote(LinuxPath(rc)) +
                             "\n";
    if (!WriteFile(script, text))
        return false;
    std::string line = "Z:\\bin\\sh " + LinuxPath(script);
    // CreateProcess takes the command line as a writable buffer, so it gets a zero-terminated copy
    // instead of the string's own data.
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    // The handles are not used for waiting, because the end of the run is seen by the status file
    // alone.
    if (info.hThread)
        CloseHandle(info.hThread);
    if (info.hProcess)
        CloseHandle(info.hProcess);
    if (!eventually([&] { return Exists(rc); }, timeout_ms))
        return false;
    // The shell writes the status only after the command has ended, so the output is read after
    // that file exists.
    if (output)
        *output = ReadFile(out);
    // atoi stops at the newline that echo adds: "3\n" gives 3.
    if (status)
        *status = std::atoi(ReadFile(rc).c_str());
    return true;
}

// The prefix -------------------------------------------------------------------

bool RemoveDrive(char letter)
{
    // The link has a lower-case name and the DOS device an upper-case one: for 'E' these are "e:"
    // and "E:". The casts to unsigned char are needed because tolower and toupper are undefined
    // for negative values.
    std::string link = LinuxPath(CaseDir()) + "/prefix/dosdevices/" +
                       static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) + ":";
    int status = -1;
    // With -f, rm also succeeds when the link is already gone, so that case goes on to the device
    // name.
    if (!RunLinux({"rm", "-f", link}, nullptr, &status) || status != 0)
        return false;
    // The drive's name in the wineserver's namespace, for every process.
    const char name[] = {static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), ':',
                         '\0'};
    return DefineDosDeviceA(DDD_REMOVE_DEFINITION, name, nullptr) != 0;
}

void SetRegistryText(HKEY root, const std::string &key, const std::string &name,
                     const std::string &value)
{
    HKEY handle = nullptr;
    // Opens the key when it exists and creates it otherwise. A failure returns silently, so the
    // caller learns of it only by reading the value back.
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
        return;
    // A null name addresses the key's default value. The size includes the terminating zero, which
    // REG_SZ data must count.
    RegSetValueExA(handle, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE *>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

void SetProgramVersion(const std::string &exe_name, const std::string &version)
{
    SetRegistryText(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\" + exe_name, "Version",
                    version);
}

// Programs -------------------------------------------------------------------

static std::string quoteArgument(const std::string &arg)
{
    // An empty argument has to go on to the quoted form, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        // Backslashes are held back and counted because their meaning depends on what follows:
        // they are literal unless they run up to a quote.
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, each backslash is doubled and one more escapes the quote itself. The
        // argument a\"b has one backslash there, so 1 * 2 + 1 = 3 are written before the quote.
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string QuoteCommandLine(const std::vector<std::string> &args)
{
    std::string line;
    for (const std::string &arg : args) {
        // An empty first argument still yields a pair of quotes, so the line is empty only before
        // the first argument.
        if (!line.empty())
            line += ' ';
        line += quoteArgument(arg);
    }
    return line;
}

// The process is ended before its handle is closed, since Kill works through that handle.
Program::~Program()
{
    if (Running())
        Kill();
    if (m_process)
        CloseHandle(m_process);
}

bool Program::Start(const std::string &exe, const std::vector<std::string> &args,
                    const std::string &cwd, const std::map<std::string, std::string> &env)
{
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    std::string line = QuoteCommandLine(all);
    // Cuts the quoted program name and the blank after it, as StartRaw adds the name again. With
    // "a.exe x" the cut is 5 and substr(6) leaves "x"; without arguments the line is no longer
    // than the cut.
    size_t cut = quoteArgument(exe).size();
    return StartRaw(exe, line.size() > cut ? line.substr(cut + 1) : "", cwd, env);
}

bool Program::StartRaw(const std::string &exe, const std::string &arguments, const std::string &cwd,
                       const std::map<std::string, std::string> &env)
{
    // The child's environment: ours with the given variables replaced.
    std::map<std::string, std::string> vars;
    // The block is a row of zero-terminated strings ended by an empty one, which is where *p stops
    // the loop.
    char *block = GetEnvironmentStringsA();
    for (const char *p = block; *p; p += std::strlen(p) + 1) {
        // The search starts at the second character because Windows keeps entries such as
        // "=C:=C:\dir", whose names begin with an equals sign.
        const char *equal = std::strchr(p + 1, '=');
        if (equal)
            vars[std::string(p, equal)] = equal + 1;
    }
    FreeEnvironmentStringsA(block);
    for (const auto &entry : env)
        vars[entry.first] = entry.second;
    std::string environment;
    for (const auto &entry : vars) {
        // Only a variable that the caller passed as empty is dropped; one that was inherited empty
        // stays as "NAME=".
        if (entry.second.empty() && env.count(entry.first))
            continue; // an empty value removes the variable
        environment += entry.first + "=" + entry.second;
        // The zero is added as a char. Appending the literal "\0" would add nothing, since it
        // reads as an empty string.
        environment += '\0';
    }
    // One more zero after the last entry marks the end of the block.
    environment += '\0';

    std::string line = quoteArgument(exe);
    if (!arguments.empty())
        line += " " + arguments;
    std::vector<char> command(line.begin(), line.end());
    command.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The first parameter fixes the file to run without a search, while the command line supplies
    // the program's own view of its name and arguments.
    if (!CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, &environment[0],
                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &info))
        return false;
    CloseHandle(info.hThread);
    // The process handle is kept for Running, Wait and Kill, and the destructor closes it. It also
    // keeps the exit code readable after the process has ended.
    m_process = info.hProcess;
    m_pid = info.dwProcessId;
    // Gives a GUI program up to five seconds to start waiting for input. The result is ignored, as
    // a program without a message queue makes the call fail, so true from here doesn't promise a
    // window.
    WaitForInputIdle(m_process, 5000);
    return true;
}

bool Program::Running() const
{
    // A wait of zero milliseconds only asks: a time-out means that the process has not ended. A
    // program never started counts as not running.
    return m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
}

bool Program::Wait(DWORD *exit_code, int timeout_ms)
{
    // exit_code is left untouched when this returns false. The handle stays open, so Wait can be
    // called again after a time-out or after the end.
    if (!m_process || WaitForSingleObject(m_process, timeout_ms) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    if (exit_code)
        *exit_code = code;
    return true;
}

void Program::Kill()
{
    if (m_process) {
        TerminateProcess(m_process, 255);
        // TerminateProcess only starts the termination. Waiting lets files and windows of the
        // process be gone before the test goes on, unless that takes over five seconds.
        WaitForSingleObject(m_process, 5000);
    }
}

// Windows ---------------------------------------------------------------------

Window Window::Item(int id) const
{
    // An id without a control gives a null handle, so the resulting Window tests false.
    return Window(GetDlgItem(m_hwnd, id));
}

int Window::Id() const
{
    return GetDlgCtrlID(m_hwnd);
}

std::string Window::Text() const
{
    // The zeroed buffer makes a time-out read as "". WM_GETTEXT is sent directly because
    // GetWindowText does not fetch the text of a control in another process. Text beyond 8191
    // bytes is cut.
    char buffer[8192] = {};
    SendMessageTimeoutA(m_hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    return buffer;
}

std::string Window::ClassName() const
{
    char name[256] = {};
    GetClassNameA(m_hwnd, name, sizeof name);
    return name;
}

bool Window::Visible() const
{
    return IsWindowVisible(m_hwnd) != 0;
}

bool Window::Enabled() const
{
    return IsWindowEnabled(m_hwnd) != 0;
}

bool Window::Checked() const
{
    // The third state of a three-state box, BST_INDETERMINATE, counts as not checked.
    return SendMessageA(m_hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

RECT Window::Rect() const
{
    RECT r{};
    GetWindowRect(m_hwnd, &r);
    return r;
}

RECT Window::ClientRect() const
{
    RECT r{};
    GetClientRect(m_hwnd, &r);
    // The rectangle is converted as two points, and null stands for the screen. A client area of
    // 200 by 80 whose origin is at (100, 50) gives left 100, top 50, right 300, bottom 130.
    MapWindowPoints(m_hwnd, nullptr, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

void Window::Click() const
{
    SendMessageA(m_hwnd, BM_CLICK, 0, 0);
}

void Window::PostClick() const
{
    // The parent gets the notification that a click would cause, but the button itself is not
    // pressed, so a check box keeps its mark. Being posted, it doesn't block when the handler
    // opens a modal box.
    HWND parent = GetParent(m_hwnd);
    PostMessageA(parent, WM_COMMAND, MAKEWPARAM(Id(), BN_CLICKED),
                 reinterpret_cast<LPARAM>(m_hwnd));
}

void Window::PostCommand(int id, int code) const
{
    // When the window has no control with this id, the handle is null, which is also what a menu
    // command carries.
    PostMessageA(m_hwnd, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_hwnd, id)));
}

void Window::PostKey(UINT vk, bool shift) const
{
    // A key that a program reads with GetKeyState needs the key state of its
    // input queue, which only real input sets: shifted keys go as input.
    if (shift) {
        // Real input goes to whatever has the focus in the foreground window, so the root window
        // is brought forward first. The key then reaches its focused control, which need not be
        // this window.
        SetForegroundWindow(GetAncestor(m_hwnd, GA_ROOT));
        INPUT input[4] = {};
        for (INPUT &i : input)
            i.type = INPUT_KEYBOARD;
        // The order is Shift down, key down, key up, Shift up. Without the last event Shift would
        // stay pressed for all later input.
        input[0].ki.wVk = VK_SHIFT;
        input[1].ki.wVk = static_cast<WORD>(vk);
        input[2].ki.wVk = static_cast<WORD>(vk);
        input[2].ki.dwFlags = KEYEVENTF_KEYUP;
        input[3].ki.wVk = VK_SHIFT;
        input[3].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(4, input, sizeof(INPUT));
        return;
    }
    // lParam holds the repeat count 1 in its low bits and the scan code from bit 16. For Enter,
    // scan code 0x1C, key down carries 0x001C0001.
    UINT scan = MapVirtualKeyA(vk, 0);
    PostMessageA(m_hwnd, WM_KEYDOWN, vk, 1 | (scan << 16));
    // The two top bits say that the key was down before and is now released: 0xC01C0001 for Enter.
    PostMessageA(m_hwnd, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
}

// Item texts are read as Unicode, which Wine hands between processes for
// every control, and given back in the test's code page.
static std::vector<std::string> itemTexts(HWND control, UINT count_message, UINT length_message,
                                          UINT text_message)
{
    std::vector<std::string> items;
    // A control that doesn't know the message answers 0, and an error is -1; both skip the loop
    // and give an empty list.
    LRESULT count = SendMessageW(control, count_message, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(control, length_message, i, 0);
        // The reported length leaves out the terminating zero, hence the extra character. A length
        // of 0 or an error still leaves one character to point to.
        std::wstring text(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
        SendMessageW(control, text_message, i, reinterpret_cast<LPARAM>(&text[0]));
        char bytes[4096] = {};
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr);
        items.push_back(bytes);
    }
    return items;
}

std::vector<std::string> Window::ComboItems() const
{
    return itemTexts(m_hwnd, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

int Window::ComboSelection() const
{
    // -1 means that nothing is selected.
    return static_cast<int>(SendMessageA(m_hwnd, CB_GETCURSEL, 0, 0));
}

void Window::SelectCombo(int index) const
{
    // CB_SETCURSEL sends no notification of its own, so CBN_SELCHANGE follows by hand. The
    // selection is set first because the handler will usually ask for it.
    SendMessageA(m_hwnd, CB_SETCURSEL, index, 0);
    PostMessageA(GetParent(m_hwnd), WM_COMMAND, MAKEWPARAM(Id(), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(m_hwnd));
}

std::vector<std::string> Window::ListItems() const
{
    return itemTexts(m_hwnd, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

namespace
{

// A block of memory in the process of a window, for the records that a
// control fills in.
class RemoteMemory
{
  public:
    // Messages of the common controls that carry pointers are not translated between processes, so
    // the address must be valid on the control's side. When the process can't be opened or the
    // allocation fails, the object tests false and callers give up before using it.
    RemoteMemory(HWND window, size_t size) : m_size(size)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        m_process =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (m_process)
            m_address = VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    }
    ~RemoteMemory()
    {
        // The memory is released first because that needs the process handle. MEM_RELEASE demands
        // a size of 0 and frees the whole allocation.
        if (m_address)
            VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
        if (m_process)
            CloseHandle(m_process);
    }
    explicit operator bool() const { return m_address != nullptr; }
    char *Address() const { return static_cast<char *>(m_address); }
    bool Write(size_t offset, const void *data, size_t size)
    {
        // Refuses a range that reaches past the allocated block.
        return offset + size <= m_size &&
               WriteProcessMemory(m_process, Address() + offset, data, size, nullptr);
    }
    bool Read(size_t offset, void *data, size_t size)
    {
        return offset + size <= m_size &&
               ReadProcessMemory(m_process, Address() + offset, data, size, nullptr);
    }

  private:
    HANDLE m_process = nullptr;
    void *m_address = nullptr;
    size_t m_size;
};

// Bytes reserved for one item text including its terminating zero, so a longer text arrives cut.
const size_t kTextRoom = 1024;

} // namespace

std::vector<std::string> Window::ListViewItems(int column) const
{
    std::vector<std::string> items;
    // One block holds the record at offset 0 and the text right behind it. The record is copied
    // byte for byte, so the test and the program must agree on its layout, which 32-bit and 64-bit
    // code do not.
    RemoteMemory memory(m_hwnd, sizeof(LVITEMA) + kTextRoom);
    if (!memory)
        return items;
    LRESULT count = SendMessageA(m_hwnd, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LVITEMA item{};
        item.iSubItem = column;
        // This address belongs to the other process and must not be dereferenced here; the text
        // comes back through Read.
        item.pszText = memory.Address() + sizeof(LVITEMA);
        item.cchTextMax = kTextRoom;
        memory.Write(0, &item, sizeof item);
        SendMessageA(m_hwnd, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(memory.Address()));
        char text[kTextRoom] = {};
        // Reading one byte less than the buffer keeps its last zero, so the text is terminated
        // whatever the control wrote.
        memory.Read(sizeof(LVITEMA), text, kTextRoom - 1);
        items.push_back(text);
    }
    return items;
}

namespace
{
// Only the state bits named in mask change; the others keep their values. An index of -1 applies
// the change to all items.
void setItemState(HWND list, int index, UINT state, UINT mask)
{
    RemoteMemory memory(list, sizeof(LVITEMA));
    if (!memory)
        return;
    LVITEMA item{};
    item.state = state;
    item.stateMask = mask;
    memory.Write(0, &item, sizeof item);
    SendMessageA(list, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(memory.Address()));
}
} // namespace

void Window::ListViewCheck(int index, bool on) const
{
    // Check boxes are state images, 1 for empty and 2 for checked, held in bits 12 to 15: on gives
    // 0x2000 and off 0x1000.
    setItemState(m_hwnd, index, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK);
}

void Window::ListViewSelect(int index) const
{
    // In a list that allows several selections, the items selected before stay selected.
    setItemState(m_hwnd, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageA(m_hwnd, LVM_SETSELECTIONMARK, 0, index);
}

Window Window::ListViewEditControl() const
{
    return Window(reinterpret_cast<HWND>(SendMessageA(m_hwnd, LVM_GETEDITCONTROL, 0, 0)));
}

std::vector<bool> Window::ListViewChecks() const
{
    std::vector<bool> checks;
    LRESULT count = SendMessageA(m_hwnd, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT state = SendMessageA(m_hwnd, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK);
        // A checked item has 0x2000, which shifts down to 2. An item without a check box gives 0
        // and is reported as unchecked.
        checks.push_back(((state & LVIS_STATEIMAGEMASK) >> 12) == 2);
    }
    return checks;
}

// The loop follows the siblings and the recursion the children; a null item ends either. All
// levels share one remote block, which works because each text is copied out before the children
// overwrite it.
static void treeItems(HWND tree, RemoteMemory &memory, HTREEITEM item, int depth,
                      std::vector<std::string> &out)
{
    for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                 reinterpret_cast<LPARAM>(item)))) {
        TVITEMA record{};
        record.mask = TVIF_TEXT | TVIF_HANDLE;
        record.hItem = item;
        record.pszText = memory.Address() + sizeof(TVITEMA);
        record.cchTextMax = kTextRoom;
        memory.Write(0, &record, sizeof record);
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(memory.Address()));
        char text[kTextRoom] = {};
        memory.Read(sizeof(TVITEMA), text, kTextRoom - 1);
        // Two blanks per level: an item at depth 2 starts with four.
        out.push_back(std::string(depth * 2, ' ') + text);
        treeItems(tree, memory,
                  reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                           reinterpret_cast<LPARAM>(item))),
                  depth + 1, out);
    }
}

std::vector<std::string> Window::TreeItems() const
{
    std::vector<std::string> items;
    RemoteMemory memory(m_hwnd, sizeof(TVITEMA) + kTextRoom);
    if (!memory)
        return items;
    // An empty tree has no root item, so the walk ends at once and the list stays empty.
    treeItems(m_hwnd, memory,
              reinterpret_cast<HTREEITEM>(SendMessageA(m_hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0,
              items);
    return items;
}

static void treeNodes(HWND tree, RemoteMemory &memory, HTREEITEM item, int depth,
                      std::vector<Window::TreeNode> &out)
{
    // The selected item is asked for at each level of the recursion. Handles can be compared here,
    // although they mean something only to the tree's own process.
    const HTREEITEM selected =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                 reinterpret_cast<LPARAM>(item)))) {
        TVITEMA record{};
        record.mask = TVIF_TEXT | TVIF_HANDLE | TVIF_STATE | TVIF_IMAGE;
        record.stateMask = TVIS_STATEIMAGEMASK;
        record.hItem = item;
        record.pszText = memory.Address() + sizeof(TVITEMA);
        record.cchTextMax = kTextRoom;
        memory.Write(0, &record, sizeof record);
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(memory.Address()));
        // The state and the image index come back in the record itself, so it is read back here,
        // unlike in treeItems, which needs only the text.
        memory.Read(0, &record, sizeof record);
        char text[kTextRoom] = {};
        memory.Read(sizeof(TVITEMA), text, kTextRoom - 1);
        out.push_back({item, depth, text,
                       static_cast<int>((record.state & TVIS_STATEIMAGEMASK) >> 12), record.iImage,
                       item == selected});
        treeNodes(tree, memory,
                  reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                           reinterpret_cast<LPARAM>(item))),
                  depth + 1, out);
    }
}

std::vector<Window::TreeNode> Window::TreeNodes() const
{
    std::vector<TreeNode> nodes;
    RemoteMemory memory(m_hwnd, sizeof(TVITEMA) + kTextRoom);
    if (!memory)
        return nodes;
    treeNodes(m_hwnd, memory,
              reinterpret_cast<HTREEITEM>(SendMessageA(m_hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0,
              nodes);
    return nodes;
}

void Window::TreeSelect(HTREEITEM item) const
{
    SendMessageA(m_hwnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

void Window::TreeClickStateIcon(HTREEITEM item) const
{
    // The item must be expanded to and scrolled into view first, since the rectangle and the hit
    // tests below work only on shown items.
    SendMessageA(m_hwnd, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    // The block serves both requests in turn; the hit test record is larger than the rectangle.
    RemoteMemory memory(m_hwnd, sizeof(TVHITTESTINFO));
    if (!memory)
        return;
    // The request carries the item where the rectangle comes back.
    memory.Write(0, &item, sizeof item);
    RECT rect{};
    // TRUE asks for the rectangle of the text alone, so its left edge lies to the right of the
    // images.
    SendMessageA(m_hwnd, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(memory.Address()));
    memory.Read(0, &rect, sizeof rect);
    // The state image lies left of the item image: the tree's own hit test
    // finds it.
    POINT at{-1, (rect.top + rect.bottom) / 2};
    // Steps left one pixel at a time from the text. at.x stays -1 until the icon is found, which
    // also ends the loop.
    for (int x = rect.left - 1; x >= 0 && at.x < 0; --x) {
        TVHITTESTINFO hit{};
        hit.pt = {x, at.y};
        memory.Write(0, &hit, sizeof hit);
        SendMessageA(m_hwnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(memory.Address()));
        memory.Read(0, &hit, sizeof hit);
        // The first hit is the icon's rightmost pixel: found at x = 30, the click goes to 26. The
        // handle is compared too, so that another item's icon can't match.
        if (hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON))
            at.x = x - 4; // inside the box, not on its edge
    }
    // An item without a state image gets no click.
    if (at.x < 0)
        return;
    // Packed before the conversion below, because mouse messages carry client coordinates while
    // SetCursorPos wants screen coordinates.
    const LPARAM where = MAKELPARAM(at.x, at.y);
    ClientToScreen(m_hwnd, &at);
    SetForegroundWindow(GetAncestor(m_hwnd, GA_ROOT));
    // A program that answers the click by asking for the cursor position then finds the same
    // point.
    SetCursorPos(at.x, at.y);
    PostMessageA(m_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageA(m_hwnd, WM_LBUTTONUP, 0, where);
}

int Window::ListSelection() const
{
    // -1 means that nothing is selected.
    return static_cast<int>(SendMessageA(m_hwnd, LB_GETCURSEL, 0, 0));
}

namespace
{

// Passed through EnumWindows as its context value: pid is the filter and found collects the
// matches.
struct Search {
    DWORD pid;
    std::vector<Window> found;
};

BOOL CALLBACK collectWindow(HWND hwnd, LPARAM context)
{
    Search *search = reinterpret_cast<Search *>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == search->pid && IsWindowVisible(hwnd))
        search->found.emplace_back(hwnd);
    // TRUE goes on to the next window; FALSE would end the enumeration.
    return TRUE;
}

// Ordinary dialogs share the class "#32770", so the static text with id 0xFFFF is needed to tell a
// message box from them.
bool isMessageBox(const Window &w)
{
    return w.ClassName() == "#32770" && GetDlgItem(w.Handle(), 0xFFFF) != nullptr &&
           GetDlgItem(w.Handle(), 0xFFFF) != nullptr &&
           Window(GetDlgItem(w.Handle(), 0xFFFF)).ClassName() == "Static";
}

} // namespace

std::vector<Window> TopWindows(DWORD pid)
{
    Search search{pid, {}};
    // EnumWindows returns only after the last callback, so handing it the address of a local is
    // sound.
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

Window WaitForDialog(DWORD pid, const std::vector<int> &ids, int timeout_ms)
{
    Window result;
    eventually(
        [&] {
            // The windows are listed anew at each poll, as they may appear or go between two
            // polls.
            for (const Window &w : TopWindows(pid)) {
                bool all = true;
                for (int id : ids)
                    all = all && GetDlgItem(w.Handle(), id) != nullptr;
                // A message box has buttons such as IDOK as well and would match a short id list,
                // or an empty one, so it is passed over.
                if (all && !isMessageBox(w)) {
                    result = w;
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    return result;
}

Window WaitForTitle(DWORD pid, const std::string &title, int timeout_ms)
{
    Window result;
    eventually(
        [&] {
            for (const Window &w : TopWindows(pid)) {
                // The title must match exactly. Each comparison sends a message that a busy window
                // may hold for up to five seconds, so the whole wait can run past timeout_ms.
                if (w.Text() == title) {
                    result = w;
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    return result;
}

// These messages carry only handles and numbers, so they cross processes without remote memory. A
// page that the sheet can't place gives 0.
int SheetPageId(HWND sheet)
{
    // The page window to its index, the index to its dialog id.
    LRESULT page = SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    LRESULT index = SendMessageA(sheet, PSM_HWNDTOINDEX, page, 0);
    if (index < 0)
        return 0;
    return static_cast<int>(SendMessageA(sheet, PSM_INDEXTOID, index, 0));
}

void PressSheetButton(HWND sheet, int button)
{
    // Posted, so the page change or a message box it brings up comes after the return; wait for it
    // before reading the page id.
    PostMessageA(sheet, PSM_PRESSBUTTON, button, 0);
}

bool MessageBoxWindow::Press(int button) const
{
    // The command names the button in its id and handle, as a real click does. Press returns false
    // when the box still exists after the default time-out.
    HWND item = GetDlgItem(window.Handle(), button);
    PostMessageA(window.Handle(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(item));
    // A box that is going away is no box to wait for next.
    return eventually([&] { return !window; });
}

MessageBoxWindow WaitForMessageBox(DWORD pid, int timeout_ms)
{
    MessageBoxWindow box;
    eventually(
        [&] {
            for (const Window &w : TopWindows(pid)) {
                if (isMessageBox(w)) {
                    box.window = w;
                    // Caption and text are copied while the box is open, so they can still be
                    // checked after Press has closed it.
                    box.caption = w.Text();
                    box.text = w.Item(0xFFFF).Text();
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    return box;
}

bool NoMessageBox(DWORD pid)
{
    // Looks once without waiting, so a box that opens a moment later is not seen.
    for (const Window &w : TopWindows(pid))
        if (isMessageBox(w))
            return false;
    return true;
}

COLORREF ClientPixel(HWND hwnd, int x, int y)
{
    POINT at{x, y};
    ClientToScreen(hwnd, &at);
    // The pixel is read from the screen, not from the window, so a window lying on top supplies
    // the colour. A point off the screen gives CLR_INVALID.
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

HWND FocusOf(HWND any_window_of_the_thread)
{
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is filled in. It is used because GetFocus knows only
    // the focus of the calling thread's own queue.
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(any_window_of_the_thread, nullptr);
    if (!GetGUIThreadInfo(thread, &info))
        return nullptr;
    return info.hwndFocus;
}

// Tool logs ---------------------------------------------------------------------

std::vector<ToolRun> ReadToolLog(const std::string &path)
{
    // Records: "program NAME", "cwd DIR", "line TEXT", "arg TEXT"..., "end";
    // every value is written with \\, \n and \r escaped.
    std::vector<ToolRun> runs;
    // A missing log reads as empty text and gives no runs.
    std::string text = ReadFile(path);
    ToolRun run;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline is still taken; at then passes the end of the text and the
        // loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        size_t blank = line.find(' ');
        // A line without a blank, such as "end", is all key: substr up to npos takes the whole
        // line and the value stays empty.
        std::string key = line.substr(0, blank);
        std::string raw = blank == std::string::npos ? "" : line.substr(blank + 1);
        std::string value;
        for (size_t i = 0; i < raw.size(); ++i) {
            // Escapes are read in pairs from the left, so C:\\new gives C:\new; replacing \n by
            // search would find a line break in it. A lone backslash at the end is kept.
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                char c = raw[++i];
                value += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
            } else {
                value += raw[i];
            }
        }
        if (key == "program")
            run.program = value;
        else if (key == "cwd")
            run.cwd = value;
        else if (key == "version")
            run.version = value;
        else if (key == "line")
            run.command_line = value;
        else if (key == "arg")
            run.args.push_back(value);
        else if (key == "end") {
            // A run counts only once its "end" is read, so a record still being written is left
            // out. The reset keeps its arguments from running into the next one.
            runs.push_back(run);
            run = ToolRun();
        }
    }
    return runs;
}

} // namespace guitest
