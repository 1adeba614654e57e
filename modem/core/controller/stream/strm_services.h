// What the parts of the core beneath the stream layer call back into it:
// the controller's S-registers (modem 0's through the controller's table),
// hardware properties, and the handlers of the deferred events.
//
// Callers: the country parameters (registers and properties, in process
// context) and the deferred events (the handlers run as tasks on the event
// thread).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_SERVICES_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The register entries of the controller's table, given the modem id
// first.  Without a table they answer -1 (read) or 1 (write).
int QRBMDM_GetSRegister(int modem, unsigned short reg);
int QRBMDM_PutSRegister(int modem, unsigned short reg, int value);

// Hardware properties through the hardware layer's table; 0 while no
// instance is open.  Values are machine words (property 5 is a function
// address).
uintptr_t HW_GetProp(unsigned int number);
int HW_SetProp(unsigned int number, uintptr_t value);

// Handlers of the deferred events (the event's newest argument).
void DataPumpReplacementHandler(void *descriptor);      // "Datapump Replacement"
void Stream_LineStateNotificationHandler(void *record); // "LineStateNotification"
void ActivateTimerHandler(void *argument);              // "Ring timer"

#ifdef __cplusplus
}
#endif

#endif
