// The dialler's check of a dial string before a call is made.
//
// Callers: the stream layer's connection control (escape request 6), in the
// controller's task.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_DIALLER_H
#define MEROVIA_MODEM_CORE_LOWSPEED_DIALLER_H

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the dial string holds something the dialler cannot dial, else 0.
int IsDialStringInvalid(const char *number);

#ifdef __cplusplus
}
#endif

#endif
