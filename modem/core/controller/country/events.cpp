// The deferred-event table of the stream layer.
#include "controller/country/events.h"

#include "controller/os/sysdep.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_services.h"

namespace
{

struct Event {
    const char *name;
    sysdep_task_routine handler;
    sysdep_task *task;
};

Event events[EVENT_COUNT] = {
    {"Datapump Replacement", DataPumpReplacementHandler, nullptr},
    {"LineStateNotification", Stream_LineStateNotificationHandler, nullptr},
    {"Ring timer", ActivateTimerHandler, nullptr},
    {"Delete Callprog", STRM_CALL_Clear, nullptr},
};

} // namespace

extern "C" int event_scheduler_init(void)
{
    for (Event &e : events) {
        e.task = sysdep_init_task(e.handler, nullptr);
        if (!e.task)
            return -1;
    }
    return 0;
}

extern "C" int event_scheduler_free(void)
{
    for (Event &e : events) {
        if (e.task)
            sysdep_free_task(e.task);
        e.task = nullptr;
    }
    return 0;
}

extern "C" int event_schedule(unsigned int n, void *argument)
{
    if (n >= EVENT_COUNT || !events[n].task)
        return 0;
    sysdep_schedule_event(events[n].task, argument);
    return 1;
}

// A queued task cannot be withdrawn: its handler always runs.
extern "C" void event_cancel(unsigned int) {}
extern "C" void event_cancel_all(void) {}
