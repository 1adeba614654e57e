// The four named deferred events of the stream layer: fired from any
// context (the card's interrupt path included), each runs its handler later
// on the kernel's event thread, in task context, with the argument of the
// newest firing.
//
// Callers: the module start and end (init, free), the stream layer, the
// data-pump manager, ring detection and call progress (event_schedule).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_EVENTS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_EVENTS_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    EVENT_DATAPUMP_REPLACEMENT = 0,    // "Datapump Replacement"
    EVENT_LINE_STATE_NOTIFICATION = 1, // "LineStateNotification"
    EVENT_RING_TIMER = 2,              // "Ring timer"
    EVENT_DELETE_CALLPROG = 3,         // "Delete Callprog"
    EVENT_COUNT = 4,
};

// 0, or -1 as soon as a task cannot be made (the ones made before stay;
// event_scheduler_free frees them).
int event_scheduler_init(void);
int event_scheduler_free(void);
// 1 when the event's task was queued with `argument`; 0 for an unknown
// event or one without a task.
int event_schedule(unsigned int n, void *argument);
void event_cancel(unsigned int n);
void event_cancel_all(void);

// The handlers belong to the stream layer's parts: the pump manager, the
// line-state notification and ring detection (strm_services.h) and call
// progress (strm_adapters.h).

#ifdef __cplusplus
}
#endif

#endif
