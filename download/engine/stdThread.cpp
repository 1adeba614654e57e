#include "stdThread.h"

#include "vdLog.h"

#include <cstdint>

namespace
{

const char kSource[] = "stdThread.cpp";
const char kHeaderSource[] = "stdThread.h";

DWORD g_slot = TLS_OUT_OF_INDEXES;
// 0 not yet, 1 under way, 2 done.
volatile LONG g_initState = 0;

[[noreturn]] void fatal(DWORD code)
{
    vdLog(kHeaderSource, kLogAlways, "THREAD: fatal error: %i at line #%i", static_cast<int>(code),
          91);
    throw stdThread_fatal_error(code);
}

// Waits for the Win32 thread to be gone; the object may be freed afterwards.
void waitGone(HANDLE handle)
{
    if (handle)
        WaitForSingleObject(handle, INFINITE);
}

} // namespace

stdThread::stdThread()
{
    common(THREAD_PRIORITY_NORMAL);
}

stdThread::stdThread(func_ret body, void *arg, int priority)
    : m_funcRet(body), m_detached(false), m_arg(arg)
{
    common(priority);
}

stdThread::stdThread(func_void body, void *arg, stdCancelHandler handler, void *handlerArg,
                     int priority)
    : m_funcVoid(body), m_detached(true), m_arg(arg), m_hasHandler(handler != nullptr),
      m_handler(handler), m_handlerArg(handlerArg)
{
    common(priority);
}

stdThread::stdThread(MainThreadTag)
{
    InitializeCriticalSection(&m_lock);
    vdLog(kSource, kLogThread, "common constructor called\n");
}

void stdThread::common(int priority)
{
    InitializeCriticalSection(&m_lock);
    uniqueInit();
    vdLog(kSource, kLogThread, "common constructor called\n");
    m_priority = priority;
}

void stdThread::uniqueInit()
{
    if (g_initState == 2)
        return;
    if (InterlockedCompareExchange(&g_initState, 1, 0) != 0) {
        while (g_initState != 2)
            Sleep(1);
        return;
    }
    vdLog(kSource, kLogThread, "unique initialization started\n");
    g_slot = TlsAlloc();
    if (g_slot == TLS_OUT_OF_INDEXES) {
        g_initState = 0;
        fatal(GetLastError());
    }
    vdLog(kSource, kLogThread, "Creating stdThread object for main thread...");
    // Lives as long as the process: the thread that built the first object.
    stdThread *main = new stdThread(MainThreadTag{});
    HANDLE handle = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
        g_initState = 0;
        fatal(GetLastError());
    }
    main->m_handle = handle;
    main->m_id = GetCurrentThreadId();
    main->m_state = STATE_RUNNING;
    vdLog(kSource, kLogThread, "main stdThread object created.");
    vdLog(kSource, kLogThread, "initial thread running, id = %lu\n", main->id());
    if (!TlsSetValue(g_slot, main) ||
        !SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL)) {
        g_initState = 0;
        fatal(GetLastError());
    }
    InterlockedExchange(&g_initState, 2);
}

stdThread::~stdThread()
{
    vdLog(kSource, kLogThread, "desctructor for thread_id = %lu called\n", id());
    if (m_state == STATE_RUNNING) {
        if (self() == this) {
            // Deleting oneself cannot unwind from a destructor: end the thread
            // here; nothing of its stack is released.
            vdLog(kSource, kLogAlways, "stdThread %lu deletes itself while running", id());
            finish(0);
            HANDLE handle = m_handle;
            m_handle = nullptr;
            DeleteCriticalSection(&m_lock);
            TlsSetValue(g_slot, nullptr);
            CloseHandle(handle);
            ExitThread(0);
        }
        // Its stack would go on using this object: end it first.
        vdLog(kSource, kLogAlways, "stdThread %lu destroyed while running: ending it", id());
        kill(this);
    }
    if (m_state == STATE_TERMINATED)
        waitGone(m_handle);
    if (m_handle && !CloseHandle(m_handle))
        vdLog(kHeaderSource, kLogAlways, "THREAD: fatal error: %i at line #%i",
              static_cast<int>(GetLastError()), 91);
    DeleteCriticalSection(&m_lock);
}

void stdThread::run(void *) {}

int stdThread::run_undetached(void *)
{
    return 0;
}

void stdThread::start()
{
    vdLog(kSource, kLogThread, "stdThread starting...\n");
    stdLock guard(&m_lock);
    if (m_state != STATE_INITED) {
        vdLog(kSource, kLogAlways, "stdThread invalid usage: state != STATE_INITED (error %lu)",
              GetLastError());
        return;
    }
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, 0, wrapper, this, CREATE_SUSPENDED, &id);
    if (!handle)
        fatal(GetLastError());
    if (!SetThreadPriority(handle, m_priority)) {
        DWORD code = GetLastError();
        // It never ran: nothing of it needs unwinding.
        TerminateThread(handle, 0);
        CloseHandle(handle);
        fatal(code);
    }
    m_handle = handle;
    m_id = id;
    m_state = STATE_RUNNING;
    vdLog(kSource, kLogThread, "stdThread successefully started, id = %lu\n", id);
    if (ResumeThread(handle) == static_cast<DWORD>(-1))
        fatal(GetLastError());
}

DWORD WINAPI stdThread::wrapper(void *object)
{
    stdThread *t = static_cast<stdThread *>(object);
    vdLog(kSource, kLogThread, "thread_wrapper() started");
    if (!TlsSetValue(g_slot, t)) {
        vdLog(kHeaderSource, kLogAlways, "THREAD: fatal error: %i at line #%i",
              static_cast<int>(GetLastError()), 91);
        t->finish(-1);
        return static_cast<DWORD>(-1);
    }
    t->m_wrapped = true;
    int result = 0;
    try {
        if (t->m_detached) {
            if (t->m_funcVoid) {
                vdLog(kSource, kLogThread, "func_void() running...");
                t->m_funcVoid(t->m_arg);
            } else {
                vdLog(kSource, kLogThread, "run() running...");
                t->run(t->m_arg);
            }
        } else {
            if (t->m_funcRet) {
                vdLog(kSource, kLogThread, "func_ret() running...");
                result = t->m_funcRet(t->m_arg);
            } else {
                vdLog(kSource, kLogThread, "run_undetached() running...");
                result = t->run_undetached(t->m_arg);
            }
        }
        t->m_finished = 1;
    } catch (const stdThreadExit &end) {
        result = end.value;
    } catch (const std::exception &error) {
        vdLog(kSource, kLogAlways, "thread %lu ended by an uncaught error: %s", t->id(),
              error.what());
        result = -1;
    } catch (...) {
        vdLog(kSource, kLogAlways, "thread %lu ended by an uncaught error", t->id());
        result = -1;
    }
    if (t->m_state != STATE_TERMINATED) {
        vdLog(kSource, kLogThread,
              t->m_detached ? "thread_wrapper(): calling exit() for detached thread (%lu)"
                            : "thread_wrapper(): calling exit() for undetached thread (%lu)",
              t->id());
        t->finish(result);
    }
    // Joiners and cancellers wait for the Win32 thread itself to be gone
    // before they destroy the object, so it is still there.
    vdLog(kSource, kLogThread, "returning from thread_wrapper()...");
    return static_cast<DWORD>(result);
}

void stdThread::runHandler(const char *logText)
{
    if (!m_hasHandler || !m_handler)
        return;
    vdLog(kSource, kLogThread, logText, id());
    stdCancelFrame frame{this, m_handlerArg, &m_finished};
    try {
        m_handler(&frame);
    } catch (const stdThreadExit &) {
        // The handler is already part of the thread's end.
    } catch (const std::exception &error) {
        vdLog(kSource, kLogAlways, "OnCancel handler of thread %lu failed: %s", id(), error.what());
    } catch (...) {
        vdLog(kSource, kLogAlways, "OnCancel handler of thread %lu failed", id());
    }
}

void stdThread::finish(int value)
{
    {
        stdLock guard(&m_lock);
        if (m_ending.exchange(true))
            return;
    }
    runHandler("exit() running OnCancel handler for a thread (id = %lu)");
    stdLock guard(&m_lock);
    vdLog(kSource, kLogThread, "stdThread::exit: thread %lu\n", id());
    if (m_detached) {
        m_returnValue = 0;
    } else {
        m_returnValue = value;
        vdLog(kSource, kLogThread, "Thread's return value stored");
    }
    m_state = STATE_TERMINATED;
}

void stdThread::exit(int value)
{
    stdThread *t = self();
    if (t && t->m_wrapped)
        throw stdThreadExit{value};
    // Not a thread of ours (or the process's first thread): nothing to unwind
    // to, so the Win32 thread ends here.
    if (t) {
        t->finish(value);
        TlsSetValue(g_slot, nullptr);
    }
    ExitThread(static_cast<DWORD>(value));
}

stdThread *stdThread::self()
{
    if (g_initState != 2)
        return nullptr;
    return static_cast<stdThread *>(TlsGetValue(g_slot));
}

void stdThread::PermitCancel(bool permit)
{
    stdThread *t = self();
    if (!t)
        return;
    stdLock guard(&t->m_lock);
    if (!permit) {
        t->m_cancelPermitted = false;
        ++t->m_forbidDepth;
        return;
    }
    if (t->m_forbidDepth > 0)
        --t->m_forbidDepth;
    if (t->m_forbidDepth == 0)
        t->m_cancelPermitted = true;
}

void stdThread::PausePoint()
{
    stdThread *t = self();
    if (!t || !t->m_paused)
        return;
    vdLog(kSource, kLogThread, "thread %lu paused", t->id());
    while (t->m_paused && !t->m_cancelRequested)
        Sleep(10);
    vdLog(kSource, kLogThread, "thread %lu goes on", t->id());
}

void stdThread::TestSelfCancel()
{
    PausePoint();
    stdThread *t = self();
    if (!t || !t->m_cancelRequested)
        return;
    if (t->m_cancelPermitted)
        SelfCancel();
    else
        vdLog(kSource, kLogThread, "TestSelfCancel(): CancelRequested but NOT CancelPermitted!");
}

void stdThread::SelfCancel()
{
    stdThread *t = self();
    if (!t || !t->m_cancelRequested)
        return;
    vdLog(kSource, kLogThread, "SelfCancel(): thread %lu finishes itself!", t->id());
    exit(0);
}

bool stdThread::IsCanceled(stdThread *thread)
{
    if (!thread) {
        vdLog(kSource, kLogThread,
              "IsCanceled(): current thread doesn't exist anymore! (error %lu)", GetLastError());
        return true;
    }
    if (thread->m_state == STATE_TERMINATED) {
        vdLog(kSource, kLogThread, "IsCanceled(): Thread %d finished it's job!",
              static_cast<int>(thread->id()));
        return true;
    }
    return false;
}

void stdThread::RequestCancel()
{
    if (m_cancelRequested)
        yield();
    else
        m_cancelRequested = true;
}

bool stdThread::forceEnd(const char *who)
{
    // The grace: a thread that permits cancellation ends at its next wait point.
    if (WaitForSingleObject(m_handle, kForcedEndGraceMs) == WAIT_OBJECT_0)
        return false;
    bool terminated = false;
    {
        // Holding its lock, the thread cannot be inside a state change of its
        // own; once it has begun to end by itself, it is left to finish.
        stdLock guard(&m_lock);
        if (!m_ending) {
            m_ending = true;
            TerminateThread(m_handle, 0);
            WaitForSingleObject(m_handle, INFINITE);
            vdLog(kSource, kLogThread, "%s: thread %lu terminated.", who, id());
            terminated = true;
        }
    }
    if (!terminated)
        waitGone(m_handle);
    return terminated;
}

bool stdThread::cancel(stdThread *thread, bool force)
{
    if (!thread)
        return false;
    if (thread->m_cancelRequested) {
        yield();
        return false;
    }
    if (thread == self())
        return false;
    {
        stdLock guard(&thread->m_lock);
        if (thread->m_state == STATE_TERMINATED) {
            vdLog(kSource, kLogThread, "cancel(): Thread %d already terminated! Cancel aborted.",
                  static_cast<int>(thread->id()));
            return false;
        }
        // Never started: there is no end to wait for.
        if (thread->m_state == STATE_INITED) {
            vdLog(kSource, kLogThread, "cancel(): thread not started! Cancel aborted.");
            return false;
        }
        thread->m_cancelRequested = true;
    }
    if (force) {
        while (!thread->m_cancelPermitted && thread->m_state != STATE_TERMINATED)
            WaitForSingleObject(thread->m_handle, 1);
        if (thread->m_state == STATE_TERMINATED) {
            vdLog(kSource, kLogThread, "cancel(): Thread %d already exited! Cancel aborted.",
                  static_cast<int>(thread->id()));
            thread->m_cancelRequested = false;
            return false;
        }
        if (thread->forceEnd("cancel()")) {
            thread->runHandler("cancel(): running OnCancel handler for a thread (id = %lu)");
            thread->m_state = STATE_TERMINATED;
        }
        thread->m_cancelRequested = false;
        vdLog(kSource, kLogThread, "cancel(): done.");
        return false;
    }
    vdLog(kSource, kLogThread, "cancel(): cancel requested for the thread %lu.", thread->id());
    const DWORD id = thread->id();
    while (thread->m_state != STATE_TERMINATED && thread->id() == id)
        WaitForSingleObject(thread->m_handle, 1);
    vdLog(kSource, kLogThread, "cancel(): thread %lu has terminated itself!", id);
    thread->m_cancelRequested = false;
    if (thread->m_detached && thread->m_state == STATE_TERMINATED) {
        vdLog(kSource, kLogThread, "cancel(): detached thread canceled - calling destructor!");
        waitGone(thread->m_handle);
        vdLog(kSource, kLogThread, "cancel(): done.");
        delete thread;
        return true;
    }
    vdLog(kSource, kLogThread, "cancel(): done.");
    return false;
}

void stdThread::kill(stdThread *thread)
{
    if (!thread || thread == self())
        return;
    if (thread->m_state == STATE_TERMINATED) {
        vdLog(kSource, kLogThread, "kill(): Thread %d already terminated! Cancel aborted.",
              static_cast<int>(thread->id()));
        return;
    }
    if (thread->m_state != STATE_RUNNING)
        return;
    thread->m_cancelRequested = true;
    if (thread->forceEnd("kill()")) {
        thread->runHandler("kill(): running OnCancel handler for a thread (id = %lu)");
        // Marked terminated so that joins and the destructor see the end.
        thread->m_state = STATE_TERMINATED;
    }
    thread->m_cancelRequested = false;
    vdLog(kSource, kLogThread, "kill(): done.");
}

void stdThread::suspend()
{
    if (self() != this && m_handle)
        SuspendThread(m_handle);
}

void stdThread::resume()
{
    if (self() != this && m_handle)
        ResumeThread(m_handle);
}

void stdThread::pause()
{
    if (self() != this)
        m_paused = true;
}

void stdThread::unpause()
{
    m_paused = false;
}

void stdThread::yield()
{
    Sleep(0);
}

void stdThread::sleep(unsigned long seconds, unsigned long nanoseconds)
{
    const unsigned long kMaxSeconds = 4294966;
    if (seconds > kMaxSeconds) {
        for (unsigned long i = seconds / kMaxSeconds; i > 0; --i)
            Sleep(kMaxSeconds * 1000);
        seconds %= kMaxSeconds;
    }
    Sleep(static_cast<DWORD>(seconds * 1000 + nanoseconds / 1000000));
}

void stdThread::join(int *out)
{
    if (m_detached || self() == this || (m_state != STATE_RUNNING && m_state != STATE_TERMINATED)) {
        vdLog(kSource, kLogThread, "Invalid usage of join! exiting...");
        return;
    }
    ++m_joinCount;
    stdThread *caller = self();
    if (!caller)
        vdLog(kSource, kLogThread,
              "join(): calling from non-stdThread thread; joined thread id = %lu\n", id());
    else
        vdLog(kSource, kLogThread, "join(): calling thread id = %u; joined thread id = %lu\n",
              static_cast<unsigned>(caller->id()), id());
    vdLog(kSource, kLogThread, "join(): Joining handle %x",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_handle)));
    if (WaitForSingleObject(m_handle, INFINITE) != WAIT_OBJECT_0) {
        vdLog(kSource, kLogThread,
              "join(): Thread (id = %lu) has been signalled, but return isn't WAIT_OBJECT_0!",
              id());
        --m_joinCount;
        fatal(GetLastError());
    }
    if (out)
        *out = m_returnValue;
    if (!caller)
        vdLog(kSource, kLogThread,
              "join(): non-stdThread thread's call succeeded; joined thread id = %lu\n", id());
    else
        vdLog(kSource, kLogThread,
              "join(): thread id = %u, call succeeded; joined thread id = %lu\n",
              static_cast<unsigned>(caller->id()), id());
    vdLog(kSource, kLogThread, "finishing join() - undetached thread id = %lu deletes itself",
          id());
    if (--m_joinCount == 0)
        delete this;
}

namespace
{

// Per thread: one bit per ordered lock rank it holds.
DWORD heldRanksSlot()
{
    static const DWORD slot = TlsAlloc();
    return slot;
}

} // namespace

void stdOrderedLock::enter()
{
    const DWORD slot = heldRanksSlot();
    const DWORD me = GetCurrentThreadId();
    const uintptr_t held = reinterpret_cast<uintptr_t>(TlsGetValue(slot));
    uintptr_t sameOrLater = held >> m_rank;
    if (m_holder.load() == me)
        sameOrLater &= ~uintptr_t(1);
    if (sameOrLater != 0)
        vdLog(kHeaderSource, kLogAlways,
              "lock order violated: lock %d taken while a later one is held", m_rank);
    m_cs.enter();
    m_holder = me;
    ++m_depth;
    TlsSetValue(slot, reinterpret_cast<void *>(held | (uintptr_t(1) << m_rank)));
}

void stdOrderedLock::leave()
{
    if (--m_depth == 0) {
        m_holder = 0;
        const DWORD slot = heldRanksSlot();
        const uintptr_t held = reinterpret_cast<uintptr_t>(TlsGetValue(slot));
        TlsSetValue(slot, reinterpret_cast<void *>(held & ~(uintptr_t(1) << m_rank)));
    }
    m_cs.leave();
}
