// The DC remover of the receive path: takes the line's direct-current offset
// out of each block of received samples before the pumps see it.
//
// Callers: the stream layer's hardware wrappers (switching it on and off)
// and connection control (its settings at open), in the controller's task.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_DC_REMOVER_H
#define MEROVIA_MODEM_CORE_LOWSPEED_DC_REMOVER_H

#ifdef __cplusplus
extern "C" {
#endif

void DCR_setActive(int on);
void DCR_reset(int skip, int window, int skipAfterRemoval, int threshold, int mode, int seconds);

#ifdef __cplusplus
}
#endif

#endif
