// A clock of the controller that does not wrap within the times it keeps.
// The core's microsecond clock is 32 bits and wraps every 71.6 minutes, less
// than a blacklist block (120 minutes by default, up to 254) or a long
// silence before an escape sequence.  This clock extends it: every reading
// adds the microseconds passed since the previous one, and while anyone
// holds the clock a timer reads it every few minutes, so no wrap of the
// microsecond clock goes unseen.  It starts at the microsecond clock's value.
//
// Callers: the blacklist and the escape detector, on the event thread and in
// the stream layer's per-period bottom half; readings mask interrupts.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_LONGCLOCK_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_LONGCLOCK_H

// Milliseconds; never wraps.
unsigned long long mdm_clock_ms();
// Seconds; wraps after 136 years.
unsigned mdm_clock_seconds();

// A holder keeps the clock read while it needs times that may span a wrap.
// Holds nest; the reading timer runs from the first hold to the last release.
void mdm_clock_hold();
void mdm_clock_release();

#endif
