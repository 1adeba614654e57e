// Our small layer for the COM local server that ATL 3 gave the download
// wizard: the server's lock count, the monitor that ends an idle server,
// a class factory for one class, and the registrar that writes and removes
// a table of registry keys.
//
// The lock count and the monitor are shared by every thread of the server;
// the class factory is called on COM's threads.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <functional>
#include <string>
#include <vector>

namespace win32
{

// The server's lock count: objects alive and LockServer calls.
class ServerModule
{
  public:
    static ServerModule &Instance();
    LONG Lock();
    LONG Unlock(); // at zero, the activity event is set
    LONG Count() const { return m_count; }
    HANDLE ActivityEvent() const { return m_activity; }

  private:
    ServerModule();
    volatile LONG m_count = 0;
    HANDLE m_activity;
};

// Whenever the lock count has dropped to zero, waits until `quiet_ms` pass
// without new activity and then, when `may_quit` agrees (and the count is
// still zero), posts WM_QUIT to the thread.  `decided` hears each decision
// (true: quit posted).
class ShutdownMonitor
{
  public:
    ShutdownMonitor(DWORD thread_id, DWORD quiet_ms, std::function<bool()> may_quit,
                    std::function<void(bool)> decided = nullptr);
    ~ShutdownMonitor();

  private:
    static DWORD WINAPI run(void *self);
    DWORD m_thread_id, m_quiet_ms;
    std::function<bool()> m_may_quit;
    std::function<void(bool)> m_decided;
    HANDLE m_stop, m_thread;
};

// A class factory making objects of T (each T locks the server while it
// lives and starts with one reference).
template <class T> class ClassFactory : public IClassFactory
{
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory lives as long as the process: it counts no references.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        T *object = new (std::nothrow) T();
        if (!object)
            return E_OUTOFMEMORY;
        HRESULT result = object->QueryInterface(iid, out);
        object->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            ServerModule::Instance().Lock();
        else
            ServerModule::Instance().Unlock();
        return S_OK;
    }
};

// One key of a registration script under HKEY_CLASSES_ROOT: its path, a
// value name ("" for the default value, nullptr for a key without value)
// and the value, where %MODULE% stands for the program's full path.  A key
// marked `owned` is removed with everything below it on unregistration;
// the others (CLSID, AppID) are shared and stay.
struct RegistryEntry {
    const char *path;
    const char *name;
    const char *value;
    bool owned;
};

HRESULT RegisterEntries(const std::vector<RegistryEntry> &script, const std::string &module_path);
HRESULT UnregisterEntries(const std::vector<RegistryEntry> &script);

// The type library of the program (its resource 1).
HRESULT RegisterTypeLibrary(const std::string &module_path);
HRESULT UnregisterTypeLibrary(REFGUID library, WORD major, WORD minor);

} // namespace win32
