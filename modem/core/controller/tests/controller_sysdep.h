// STAND-IN OS services for the controller's tests until they run over the
// kernel layer: the C library for memory and text, and a virtual clock that
// moves only when a test lets time pass.  Timers expire in jiffies of 10 ms
// and schedule tasks; tasks run after the timers of the same jiffy, in the
// order they were scheduled, as on the kernel's event thread.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_TESTS_CONTROLLER_SYSDEP_H
#define MEROVIA_MODEM_CORE_CONTROLLER_TESTS_CONTROLLER_SYSDEP_H

// Lets ms milliseconds pass, running every timer and task that falls due.
void clock_run_for(unsigned long ms);
// Milliseconds since the clock started.
unsigned long clock_now_ms();
// Forgets every timer and task (between tests).
void clock_reset();
// Timers armed and tasks queued now.
int clock_pending();
// Blocks allocated and not yet freed.
long clock_allocations_outstanding();

#endif
