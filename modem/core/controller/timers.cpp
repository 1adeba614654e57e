/*
 * Turns a timer expiry into a deferred handler call: the timer callback merely schedules a task,
 * and the task runs the handler. Set arms a single period; counting timers re-arm from their
 * handler until count_ runs out, then call Expired to act on the owner. Set, Cancel and the task
 * share pending_, which decides whether a task that arrives late still counts.
 */
#include "controller/timers.h"

#include "controller/modem.h"

VTimeOut::VTimeOut(unsigned period_ms)
    : period_(period_ms), timer_(0), task_(0), pending_(false)
{
    timer_ = sysdep_init_timer(&VTimeOut::TimerCallBack, (unsigned long)this);
    task_ = sysdep_init_task(&VTimeOut::TaskCallBack, this);
}

VTimeOut::~VTimeOut()
{
    if (timer_) {
        sysdep_del_timer(timer_);
        sysdep_free_timer(timer_);
    }
    if (task_) {
        // A task already queued by an expiry must not run on a freed object.
        sysdep_cancel_task(task_);
        sysdep_free_task(task_);
    }
}

int VTimeOut::Set()
{
    if (timer_ == 0 || task_ == 0)
        return 0;
    pending_ = true;
    sysdep_add_timer(timer_, period_);
    return 1;
}

void VTimeOut::Cancel()
{
    if (timer_ && pending_)
        sysdep_del_timer(timer_);
    if (task_)
        sysdep_cancel_task(task_);
    pending_ = false;
}

void VTimeOut::TimerCallBack(unsigned long data)
{
    VTimeOut *t = (VTimeOut *)data;
    sysdep_schedule_task(t->task_);
}

void VTimeOut::TaskCallBack(void *data)
{
    VTimeOut *t = (VTimeOut *)data;
    if (!t->pending_)
        return;  // cancelled after the expiry queued the task
    // Cleared before the handler, which may call Set again; clearing it afterwards would make the
    // next expiry look cancelled.
    t->pending_ = false;
    t->handler();
}

void clCountingTimer::SetTimeOuttSec(unsigned n)
{
    MyCancel();
    count_ = n;
    Set();
}

void clCountingTimer::MyCancel()
{
    Cancel();
    count_ = 0;
}

void clCountingTimer::handler()
{
    // A count of 3 goes to 2, then 1, and expires on the third period. Counts 0 and 1 both expire
    // after one.
    if (count_ <= 1) {
        count_ = 0;
        Expired();
        return;
    }
    --count_;
    Set();
}

void clModemTIMER::Expired()
{
    owner_->LineNotification(11, 0);
}

void clAtaTIMER::SetAtaTimeOutSec(unsigned n)
{
    MyCancel();
    count_ = n;
    // Zero expires at once, inside the caller's own call, without waiting for the task.
    if (n == 0)
        Expired();
    else
        Set();
}

void clAtaTIMER::Expired()
{
    owner_->LineNotification(6, 0);
}

void clAutoAnswerTIMER::Expired()
{
    owner_->SRegs().set_internal(1, 0);
}

void clInactivityTIMER::SetTimeOut()
{
    const SRegClass &s = owner_->SRegs();
    if (s.get(19) != 0 && s.get(150) == 0) {
        // A running countdown is only refilled, not re-armed, so frequent calls leave the timer
        // alone. A register 19 value of 5 gives 300 periods.
        if (count_ == 0)
            Set();
        count_ = s.get(19) * 60u;
    } else {
        MyCancel();
    }
}

void clInactivityTIMER::Expired()
{
    owner_->InactivityExpired();
}

void clQueueAnswerAfterTimeOut::MySet(unsigned code, unsigned ms)
{
    MyCancel();
    code_ = code;
    if (ms == 0) {
        owner_->PutExtendedResultCodeCRLF(code);
        return;
    }
    period_ = ms;
    Set();
}

// Replaces the counting handler, so the code goes out after a single period whatever count_ holds.
void clQueueAnswerAfterTimeOut::handler()
{
    owner_->PutExtendedResultCodeCRLF(code_);
}
