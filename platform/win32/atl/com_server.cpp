/*
 * Keeps a COM local server alive while its lock count is in use, ends it after a quiet period, and
 * writes or removes its registry keys and type library. An unlock that reaches zero sets the
 * activity event; the monitor's own thread wakes on it, waits for quiet, and reads the count again
 * before it posts WM_QUIT. The registry functions share no state with that part and turn Win32
 * errors into HRESULTs.
 */
#include "com_server.h"

#include <oleauto.h>

#include <cstring>

namespace win32
{

ServerModule &ServerModule::Instance()
{
    static ServerModule module;
    return module;
}

// Auto-reset: the wait that sees the event clears it, and several sets before that wait merge into
// one wake-up.
ServerModule::ServerModule() : m_activity(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

LONG ServerModule::Lock()
{
    return InterlockedIncrement(&m_count);
}

LONG ServerModule::Unlock()
{
    LONG count = InterlockedDecrement(&m_count);
    if (count == 0)
        SetEvent(m_activity);
    return count;
}

// The thread is created by the last initializer in member order, so everything run reads through
// `this` is already set when it starts.
ShutdownMonitor::ShutdownMonitor(DWORD thread_id, DWORD quiet_ms, std::function<bool()> may_quit,
                                 std::function<void(bool)> decided)
    : m_thread_id(thread_id), m_quiet_ms(quiet_ms), m_may_quit(std::move(may_quit)),
      m_decided(std::move(decided)), m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_thread(CreateThread(nullptr, 0, run, this, 0, nullptr))
{
}

ShutdownMonitor::~ShutdownMonitor()
{
    // The stop event is manual-reset and stays set, so whichever wait the thread is in or reaches
    // next sees it. Joining before the members go keeps run from using a destroyed object; a
    // callback in progress delays this.
    SetEvent(m_stop);
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    CloseHandle(m_stop);
}

DWORD WINAPI ShutdownMonitor::run(void *context)
{
    ShutdownMonitor *self = static_cast<ShutdownMonitor *>(context);
    ServerModule &module = ServerModule::Instance();
    HANDLE events[2] = {self->m_stop, module.ActivityEvent()};
    for (;;) {
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0)
            return 0;
        // Quiet until no activity comes for the whole period.
        DWORD woke;
        // Each new event restarts the period: with quiet_ms 5000 and events at 0 and 3000 ms, the
        // decision falls at 8000 ms.
        while ((woke = WaitForMultipleObjects(2, events, FALSE, self->m_quiet_ms)) ==
               WAIT_OBJECT_0 + 1) {
        }
        if (woke == WAIT_OBJECT_0)
            return 0;
        // Lock sets no event, so an object created during the quiet period shows only in the
        // count. An empty m_may_quit counts as consent.
        const bool quit = module.Count() == 0 && (!self->m_may_quit || self->m_may_quit());
        if (quit)
            PostThreadMessageA(self->m_thread_id, WM_QUIT, 0, 0);
        if (self->m_decided)
            self->m_decided(quit);
    }
}

namespace
{

std::string expand(const char *value, const std::string &module_path)
{
    std::string text = value ? value : "";
    const std::string marker = "%MODULE%";
    size_t at = text.find(marker);
    while (at != std::string::npos) {
        text.replace(at, marker.size(), module_path);
        // Continues behind the inserted path, so a marker inside the path itself is not expanded
        // again.
        at = text.find(marker, at + module_path.size());
    }
    return text;
}

HRESULT fromError(LONG error)
{
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

// Deletes depth first, because RegDeleteKeyA refuses a key that still has subkeys. A missing key
// counts as success, so unregistering twice works.
LONG deleteTree(HKEY root, const std::string &path)
{
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    if (result == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS)
        return result;
    char name[256];
    for (;;) {
        DWORD length = sizeof name;
        // Index 0 each time: deleting a subkey moves the next one to the front. The length is
        // reset per pass because the call overwrites it.
        if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        result = deleteTree(root, path + "\\" + name);
        if (result != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    LONG removed = RegDeleteKeyA(root, path.c_str());
    return result != ERROR_SUCCESS ? result : removed;
}

} // namespace

HRESULT RegisterEntries(const std::vector<RegistryEntry> &script, const std::string &module_path)
{
    for (const RegistryEntry &entry : script) {
        HKEY key = nullptr;
        LONG result = RegCreateKeyExA(HKEY_CLASSES_ROOT, entry.path, 0, nullptr, 0, KEY_WRITE,
                                      nullptr, &key, nullptr);
        if (result != ERROR_SUCCESS)
            return fromError(result);
        // A null name only creates the key; an empty name becomes null, which addresses the
        // default value. The size includes the terminator, so "abc" is written as 4 bytes.
        if (entry.name) {
            const std::string value = expand(entry.value, module_path);
            result = RegSetValueExA(key, *entry.name ? entry.name : nullptr, 0, REG_SZ,
                                    reinterpret_cast<const BYTE *>(value.c_str()),
                                    static_cast<DWORD>(value.size() + 1));
        }
        RegCloseKey(key);
        // Stops at the first failure; keys written by earlier entries remain.
        if (result != ERROR_SUCCESS)
            return fromError(result);
    }
    return S_OK;
}

HRESULT UnregisterEntries(const std::vector<RegistryEntry> &script)
{
    HRESULT result = S_OK;
    for (const RegistryEntry &entry : script) {
        if (!entry.owned)
            continue;
        HRESULT removed = fromError(deleteTree(HKEY_CLASSES_ROOT, entry.path));
        // Goes on after a failure to remove as much as possible; the last failure is the one
        // returned.
        if (FAILED(removed))
            result = removed;
    }
    return result;
}

HRESULT RegisterTypeLibrary(const std::string &module_path)
{
    WCHAR path[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, module_path.c_str(), -1, path, MAX_PATH);
    ITypeLib *library = nullptr;
    HRESULT result = LoadTypeLibEx(path, REGKIND_REGISTER, &library);
    if (library)
        library->Release();
    return result;
}

HRESULT UnregisterTypeLibrary(REFGUID library, WORD major, WORD minor)
{
    HRESULT result = UnRegisterTypeLib(library, major, minor, 0, SYS_WIN32);
    return result == TYPE_E_REGISTRYACCESS ? S_OK : result;
}

} // namespace win32
