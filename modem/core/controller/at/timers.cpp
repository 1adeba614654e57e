#include "controller/at/timers.h"

#include "controller/at/modem.h"

VTimeOut::VTimeOut(unsigned period_ms) : period_(period_ms), timer_(0), link_(0), pending_(false)
{
    timer_ = sysdep_init_timer(&VTimeOut::TimerCallBack, (unsigned long)this);
    link_ = (TaskLink *)sysdep_malloc(sizeof(TaskLink));
    if (link_ == 0)
        return;
    link_->owner = this;
    link_->queued = false;
    link_->task = sysdep_init_task(&VTimeOut::TaskCallBack, link_);
    if (link_->task == 0) {
        sysdep_free(link_);
        link_ = 0;
    }
}

VTimeOut::~VTimeOut()
{
    if (timer_) {
        sysdep_del_timer(timer_);
        sysdep_free_timer(timer_);
    }
    if (link_ == 0)
        return;
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    bool queued = link_->queued;
    if (queued)
        link_->owner = 0; // the queued task frees the link when it runs
    sysdep_restore_flags(&flags);
    if (!queued) {
        sysdep_free_task(link_->task);
        sysdep_free(link_);
    }
}

int VTimeOut::Set()
{
    if (timer_ == 0 || link_ == 0)
        return 0;
    pending_ = true;
    sysdep_add_timer(timer_, period_);
    return 1;
}

void VTimeOut::Cancel()
{
    // A task already queued by an expiry sees pending_ cleared and does nothing.
    if (timer_ && pending_)
        sysdep_del_timer(timer_);
    pending_ = false;
}

void VTimeOut::TimerCallBack(unsigned long data)
{
    VTimeOut *t = (VTimeOut *)data;
    t->link_->queued = true;
    sysdep_schedule_task(t->link_->task);
}

void VTimeOut::TaskCallBack(void *data)
{
    TaskLink *link = (TaskLink *)data;
    link->queued = false;
    VTimeOut *t = link->owner;
    if (t == 0) {
        sysdep_free_task(link->task);
        sysdep_free(link);
        return;
    }
    if (!t->pending_)
        return; // cancelled after the expiry queued the task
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
    owner_->LineNotification(STRM_LINE_NO_CARRIER, 0);
}

void clAtaTIMER::SetAtaTimeOutSec(unsigned n)
{
    MyCancel();
    count_ = n;
    if (n == 0)
        Expired();
    else
        Set();
}

void clAtaTIMER::Expired()
{
    owner_->LineNotification(STRM_LINE_ANSWERED, 0);
}

void clAutoAnswerTIMER::Expired()
{
    owner_->SRegs().set_internal(SREG_RING_COUNT, 0);
}

void clInactivityTIMER::SetTimeOut()
{
    const SRegClass &s = owner_->SRegs();
    if (s.get(SREG_INACTIVITY) != 0 && s.get(SREG_CLASS) == CLASS_DATA) {
        if (count_ == 0)
            Set();
        count_ = s.get(SREG_INACTIVITY) * 60u;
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

void clQueueAnswerAfterTimeOut::handler()
{
    owner_->PutExtendedResultCodeCRLF(code_);
}
