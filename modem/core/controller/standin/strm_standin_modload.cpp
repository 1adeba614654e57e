// STAND-IN for optional-module loading and the deferred events: no module
// is ever loaded; the events are OS tasks, of which only the line-state
// notification has its handler here.
#include "controller/strm_internal.h"
#include "controller/strm_neighbours.h"

namespace {
constexpr int kEvents = 4;
sysdep_task *tasks[kEvents];

void noHandler(void *) {}
}

extern "C" {
void InitDriverLoadStates(void) {}
int ScheduleDriverLoading(int) { return 0; }
int ScheduleDriverUnloading(int) { return 0; }
int RegisterNecessaryDriver(int) { return 0; }

int event_scheduler_init(void)
{
    for (int n = 0; n < kEvents; ++n) {
        if (tasks[n])
            continue;
        tasks[n] = sysdep_init_task(n == STRM_EVENT_LINE_STATE ? Stream_LineStateNotificationHandler
                                                               : noHandler,
                                    nullptr);
        if (!tasks[n])
            return -1;
    }
    return 0;
}

int event_scheduler_free(void)
{
    for (int n = 0; n < kEvents; ++n)
        if (tasks[n]) {
            sysdep_free_task(tasks[n]);
            tasks[n] = nullptr;
        }
    return 0;
}

int event_schedule(int n, void *argument)
{
    if (n < 0 || n >= kEvents || !tasks[n])
        return 0;
    sysdep_schedule_event(tasks[n], argument);
    return 1;
}

void event_cancel(int n)
{
    if (n >= 0 && n < kEvents && tasks[n])
        sysdep_cancel_task(tasks[n]);
}

void event_cancel_all(void)
{
    for (int n = 0; n < kEvents; ++n)
        event_cancel(n);
}
}
