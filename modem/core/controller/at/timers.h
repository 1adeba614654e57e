// The controller's time-outs.  A timer is an OS-service timer whose expiry
// only schedules a task; the task runs the timer's handler on the kernel's
// event thread, the same context as the controller's command processing, so
// handlers and commands never run at once and need no lock.
//
// Callers: clModem (wait for carrier, ring-count reset, inactivity, delayed
// result codes, answer delay).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_TIMERS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_TIMERS_H

#include "controller/os/kobject.h"

class clModem;

class VTimeOut : public KernelObject
{
  public:
    explicit VTimeOut(unsigned period_ms);
    virtual ~VTimeOut();
    // Arms the timer for the period; 1 when armed, 0 without an OS timer.
    virtual int Set();
    virtual void handler() {}
    void Cancel();
    bool IsPending() const { return pending_; }

  protected:
    unsigned period_;

  private:
    // The task's argument: outlives the timer when the timer is deleted
    // while its task is queued (a queued task cannot be withdrawn), and then
    // frees itself when the task runs.
    struct TaskLink {
        VTimeOut *owner;
        sysdep_task *task;
        bool queued;
    };

    static void TimerCallBack(unsigned long data);
    static void TaskCallBack(void *data);

    sysdep_timer *timer_;
    TaskLink *link_;
    bool pending_;
};

class VGlobalTimeOut : public VTimeOut
{
  public:
    explicit VGlobalTimeOut(unsigned period_ms) : VTimeOut(period_ms) {}
};

// A one-second tick that counts seconds down and then calls Expired.  A
// count of 0 or 1 expires after one second.
class clCountingTimer : public VGlobalTimeOut
{
  public:
    explicit clCountingTimer(clModem *owner) : VGlobalTimeOut(1000), owner_(owner), count_(0) {}
    // Cancels a running count, stores n and arms.
    void SetTimeOuttSec(unsigned n);
    void MyCancel();
    void handler() override;
    unsigned Count() const { return count_; }

  protected:
    virtual void Expired() {}
    clModem *owner_;
    unsigned count_;
};

// Wait for carrier (S7): expiry is the controller's line event 11.
class clModemTIMER : public clCountingTimer
{
  public:
    explicit clModemTIMER(clModem *owner) : clCountingTimer(owner) {}

  protected:
    void Expired() override;
};

// Answer delay: expiry is the line event 6 (start answering).
class clAtaTIMER : public clCountingTimer
{
  public:
    explicit clAtaTIMER(clModem *owner) : clCountingTimer(owner) {}
    // n of 0 runs the expiry at once.
    void SetAtaTimeOutSec(unsigned n);

  protected:
    void Expired() override;
};

// Ring-count reset (S27 after every ring): expiry clears S1.
class clAutoAnswerTIMER : public clCountingTimer
{
  public:
    explicit clAutoAnswerTIMER(clModem *owner) : clCountingTimer(owner) {}

  protected:
    void Expired() override;
};

// Inactivity (S19 minutes, data class only).
class clInactivityTIMER : public clCountingTimer
{
  public:
    explicit clInactivityTIMER(clModem *owner) : clCountingTimer(owner) {}
    // Restarted on every data movement and connection event.
    void SetTimeOut();

  protected:
    void Expired() override;
};

// A result code sent after a delay (OK after H and Z).
class clQueueAnswerAfterTimeOut : public VGlobalTimeOut
{
  public:
    explicit clQueueAnswerAfterTimeOut(clModem *owner) : VGlobalTimeOut(0), owner_(owner), code_(0)
    {
    }
    ~clQueueAnswerAfterTimeOut() override { MyCancel(); }
    // 0 ms sends the code at once.
    void MySet(unsigned code, unsigned ms);
    void MyCancel() { Cancel(); }
    void handler() override;

  private:
    clModem *owner_;
    unsigned code_;
};

#endif
