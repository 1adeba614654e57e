// Engine threads, semaphores and locks (Win32).
//
// Every engine thread is a stdThread: the engine's top thread (undetached,
// joined by the API call that started it) and the per-location transfer
// threads (detached, each with a cancel handler).  Cancellation is
// cooperative: a thread ends only at its own TestSelfCancel points while it
// permits cancellation, so it never ends inside a stretch that holds a lock or
// writes a file.  A thread's end, by return or by exit(), unwinds its stack to
// the thread's start (locks and files held by objects on it are released),
// then runs its cancel handler, then marks it terminated.  Forced ends
// (cancel with force, kill) first give the thread a short grace to end itself
// and only then terminate it.
//
// Because exit() unwinds with a C++ exception (stdThreadExit), cancellation
// points (TestSelfCancel, SelfCancel, exit, the socket waits) must not be
// reached from destructors or other noexcept code, and a catch (...) on an
// engine thread must rethrow.
//
// Ownership: join destroys an undetached object once its last joiner is done;
// a non-forced cancel destroys a detached object that it ended.  Otherwise the
// creator deletes the object after the thread has terminated.
#pragma once

#include <windows.h>

#include <atomic>
#include <exception>

class stdThread;

// What a cancel handler gets.  finished points to the thread's flag that is
// set only when the body returned by itself.
struct stdCancelFrame {
    stdThread *thread;
    void *arg;
    const unsigned char *finished;
};

using func_ret = int (*)(void *arg);
using func_void = void (*)(void *arg);
using stdCancelHandler = void (*)(stdCancelFrame *frame);

// A failed system call of the thread machinery.
class stdThread_fatal_error : public std::exception
{
  public:
    explicit stdThread_fatal_error(DWORD code) : m_code(code) {}
    DWORD code() const { return m_code; }
    const char *what() const noexcept override { return "stdThread fatal error"; }

  private:
    DWORD m_code;
};

// Carries exit() up the ending thread's stack.  Not derived from
// std::exception; code that catches everything must rethrow it.
struct stdThreadExit {
    int value;
};

class stdThread
{
  public:
    enum State { STATE_INITED = 1, STATE_RUNNING = 2, STATE_TERMINATED = 3 };

    // Time a forced end waits for the thread to end itself before it is
    // terminated: more than one socket wait step.
    static constexpr DWORD kForcedEndGraceMs = 2000;

    // Detached, no body function: for subclasses that override run().
    stdThread();
    // Undetached (joinable).
    stdThread(func_ret body, void *arg, int priority = THREAD_PRIORITY_NORMAL);
    // Detached with a cancel handler.
    stdThread(func_void body, void *arg, stdCancelHandler handler, void *handlerArg,
              int priority = THREAD_PRIORITY_NORMAL);
    virtual ~stdThread();

    stdThread(const stdThread &) = delete;
    stdThread &operator=(const stdThread &) = delete;

    void start();
    // Waits for the end of an undetached thread, stores its return value into
    // out (when given) and destroys the object when no other join is under way.
    void join(int *out);

    // Ends the calling thread.
    static void exit(int value = 0);
    static stdThread *self();

    static void PermitCancel(bool permit);
    static void TestSelfCancel();
    static void SelfCancel();
    static bool IsCanceled(stdThread *thread);
    void RequestCancel();
    // True when it destroyed the (detached) object.
    static bool cancel(stdThread *thread, bool force);
    static void kill(stdThread *thread);

    void suspend();
    void resume();
    // Cooperative pause: the thread stops at its next wait point
    // (TestSelfCancel or PausePoint) until unpause().  A cancel request ends
    // the pause, so a paused thread can still be cancelled.  Never pauses the
    // caller itself.
    void pause();
    void unpause();
    bool paused() const { return m_paused.load(); }
    // Where a pause takes effect; TestSelfCancel passes through it.
    static void PausePoint();
    static void yield();
    static void sleep(unsigned long seconds, unsigned long nanoseconds = 0);

    DWORD id() const { return m_id.load(); }
    HANDLE handle() const { return m_handle; }
    int state() const { return m_state.load(); }
    bool detached() const { return m_detached; }
    bool CancelRequested() const { return m_cancelRequested.load(); }
    bool CancelPermitted() const { return m_cancelPermitted.load(); }
    bool finished() const { return m_finished != 0; }
    int forbidDepth() const { return m_forbidDepth; }
    // A thread started by start() (not the process's own first thread).
    bool wrapped() const { return m_wrapped; }

  protected:
    virtual void run(void *arg);
    virtual int run_undetached(void *arg);

  private:
    struct MainThreadTag {
    };
    explicit stdThread(MainThreadTag);
    void common(int priority);
    static void uniqueInit();
    static DWORD WINAPI wrapper(void *object);
    // The end of the thread: handler, return value, terminated.  Runs once.
    void finish(int value);
    void runHandler(const char *logText);
    // Terminates the Win32 thread unless it is already ending by itself.
    bool forceEnd(const char *who);

    HANDLE m_handle = nullptr;
    std::atomic<DWORD> m_id{0};
    func_ret m_funcRet = nullptr;
    func_void m_funcVoid = nullptr;
    bool m_detached = true;
    void *m_arg = nullptr;
    int m_returnValue = 0;
    std::atomic<int> m_joinCount{0};
    bool m_hasHandler = false;
    std::atomic<bool> m_cancelPermitted{false};
    int m_forbidDepth = 0;
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_paused{false};
    stdCancelHandler m_handler = nullptr;
    void *m_handlerArg = nullptr;
    unsigned char m_finished = 0;
    CRITICAL_SECTION m_lock;
    int m_priority = THREAD_PRIORITY_NORMAL;
    std::atomic<int> m_state{STATE_INITED};
    // Set once the thread's end has begun (by itself or by force).
    std::atomic<bool> m_ending{false};
    // The thread runs inside wrapper(), so exit() can unwind to it.
    bool m_wrapped = false;
};

// Counting semaphore whose initial count is also its maximum.
class stdSemaphore
{
  public:
    explicit stdSemaphore(int count);
    ~stdSemaphore();
    stdSemaphore(const stdSemaphore &) = delete;
    stdSemaphore &operator=(const stdSemaphore &) = delete;

    void wait();
    bool trywait(unsigned long seconds);
    void post();
    void close();
    bool valid() const { return m_handle != nullptr; }

  private:
    int m_count;
    HANDLE m_handle = nullptr;
};

// Critical-section helpers, thin calls of the Win32 functions.
inline void stdInitCriticalSection(CRITICAL_SECTION *cs)
{
    InitializeCriticalSection(cs);
}
inline void stdDeleteCriticalSection(CRITICAL_SECTION *cs)
{
    DeleteCriticalSection(cs);
}
inline void stdEnterCriticalSection(CRITICAL_SECTION *cs)
{
    EnterCriticalSection(cs);
}
inline void stdLeaveCriticalSection(CRITICAL_SECTION *cs)
{
    LeaveCriticalSection(cs);
}

// An owned critical section.
class stdCriticalSection
{
  public:
    stdCriticalSection() { stdInitCriticalSection(&m_cs); }
    ~stdCriticalSection() { stdDeleteCriticalSection(&m_cs); }
    stdCriticalSection(const stdCriticalSection &) = delete;
    stdCriticalSection &operator=(const stdCriticalSection &) = delete;
    void enter() { stdEnterCriticalSection(&m_cs); }
    void leave() { stdLeaveCriticalSection(&m_cs); }
    CRITICAL_SECTION *get() { return &m_cs; }

  private:
    CRITICAL_SECTION m_cs;
};

// Holds a critical section for its lifetime, so an unwinding thread lets go.
class stdLock
{
  public:
    explicit stdLock(CRITICAL_SECTION *cs) : m_cs(cs) { stdEnterCriticalSection(m_cs); }
    explicit stdLock(stdCriticalSection &cs) : stdLock(cs.get()) {}
    ~stdLock() { stdLeaveCriticalSection(m_cs); }
    stdLock(const stdLock &) = delete;
    stdLock &operator=(const stdLock &) = delete;

  private:
    CRITICAL_SECTION *m_cs;
};

// The engine's three current-pointer locks, which a thread always takes in
// this order.  Taking one while holding a later one (or itself) is a fault in
// the caller; it is logged at level 0 and the lock is taken all the same.
enum stdLockRank { kLockCurLocation = 0, kLockCurFileInfo = 1, kLockCurFilePart = 2 };

class stdOrderedLock
{
  public:
    explicit stdOrderedLock(stdLockRank rank) : m_rank(rank) {}
    stdOrderedLock(const stdOrderedLock &) = delete;
    stdOrderedLock &operator=(const stdOrderedLock &) = delete;

    void enter();
    void leave();
    // Thread id of the holder, 0 when free.
    DWORD holder() const { return m_holder.load(); }
    stdLockRank rank() const { return m_rank; }

  private:
    stdCriticalSection m_cs;
    stdLockRank m_rank;
    std::atomic<DWORD> m_holder{0};
    int m_depth = 0;
};

// Holds an ordered lock for its lifetime.
class stdOrderedGuard
{
  public:
    explicit stdOrderedGuard(stdOrderedLock &lock) : m_lock(lock) { m_lock.enter(); }
    ~stdOrderedGuard() { m_lock.leave(); }
    stdOrderedGuard(const stdOrderedGuard &) = delete;
    stdOrderedGuard &operator=(const stdOrderedGuard &) = delete;

  private:
    stdOrderedLock &m_lock;
};
