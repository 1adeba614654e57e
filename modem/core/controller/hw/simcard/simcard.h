// A simulated modem card for the tests and for running the modem without a
// card driver: it registers through register_pexan_card, accepts 8000 and
// 9600 Hz (equal receive and transmit rates, forced rates allowed), keeps
// receive and transmit rings of whole transfer periods and, on a kernel
// timer, hands the periods due in virtual time to the client from a
// tasklet (flag 32 instead when more than five are due).  Its line hears
// silence, a tone, or its own transmit signal looped back at a fixed delay;
// rings and line loss come on request; hook changes are recorded with their
// times.
//
// The control functions run in process context.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_HW_SIMCARD_SIMCARD_H
#define MEROVIA_MODEM_CORE_CONTROLLER_HW_SIMCARD_SIMCARD_H

#include <stdint.h>

enum SimLine { kSimSilence = 0, kSimTone = 1, kSimLoopBack = 2 };

// The control functions are the module's exports, which other modules and
// the tests find by name.
#pragma GCC visibility push(default)
extern "C" {
// Builds and registers the card: 0, or the registration's answer (the card
// is then gone again).
int simcard_start(void);
void simcard_stop(void);
// Line side: mode, tone frequency in Hz and amplitude, loop-back delay in
// periods (at most 32).
void simcard_set_line(int mode, int toneHz, int amplitude, int delayPeriods);
// From the next start on: transfer buffers that are not whole periods.
void simcard_odd_buffers(int on);
// One ring indication, or a line-state report (4 or 2048), given from the
// card's bottom half.
void simcard_ring(void);
void simcard_line_report(uint32_t flags);
// The card's bottom half holds back for ms milliseconds of virtual time,
// as under a long stall of the machine.
void simcard_stall(uint32_t ms);
// Hook changes so far: up to max pairs (milliseconds since the start,
// state 1 on hook or 0 off hook); answers the pairs there are.
int simcard_hooks(uint32_t *pairs, int max);
// Periods handed to the client, and reports of missed periods.
uint32_t simcard_periods(void);
uint32_t simcard_missed(void);
}
#pragma GCC visibility pop

#endif
