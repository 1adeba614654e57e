// The V.8 adapter (record 6): starts the V.8 negotiation with what this
// side offers, runs it, and once it has finished chooses the record of the
// connection from the remote's report and replaces itself by it after an
// idle time.  Its V.8 and V.80 notification settings come from the +A8E
// command (StrmV8ProccessATCommand, strm_adapters.h).
//
// Contexts: create and delete in the pump manager (inside a float
// section); run and monitor on the sample path.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V8_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V8_H

#include <stdint.h>

// mode: 0 calling, 1 answering (the record's side modes).
int32_t STRM_V8_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_V8_main(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                     uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                     uint32_t *unitsToSend);
void STRM_V8_Delete(void);
// Statuses 3 and above 10 are errors, reported as a disconnection; on
// completion the next record is chosen once.
int32_t MonitorV8(int32_t status);

// What +A8E asked for: +A8x indications on the calling side (6) and on the
// answering side (5), and the call function (-1: the default).
struct StrmV8Notifications {
    uint32_t caller;
    uint32_t answerer;
    int32_t callFunction;
};
StrmV8Notifications STRM_V8_GetNotifications(void);

#endif
