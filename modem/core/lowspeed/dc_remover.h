// The DC remover of the receive path: estimates the line's direct-current
// offset over a sliding window of received blocks and takes it out of each
// block before the pumps see it; on cards that can remove DC themselves it
// switches their removal on (hardware properties 114 and 115) when the
// offset is large.  One process-wide remover.
//
// Callers: the stream layer's hardware wrappers (switching it on and off,
// and DCR_progress on every block read, in the bottom half) and connection
// control (its settings at open, in the controller's task).  It reads the
// card's capabilities (property 0) and the stream status record.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_DC_REMOVER_H
#define MEROVIA_MODEM_CORE_LOWSPEED_DC_REMOVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void DCR_setActive(int on);
// Lengths in samples; seconds 0 switches the time check off.
void DCR_reset(int skip, int window, int skipAfterRemoval, int threshold, int mode, int seconds);
// Runs the remover over n received 16-bit samples in place.
void DCR_progress(int16_t *samples, int n);

#ifdef __cplusplus
}
#endif

#endif
