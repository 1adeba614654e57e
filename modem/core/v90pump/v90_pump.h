// Services of the V.90 data pump: the pump object and its operations.  The
// pump reaches the stream layer through the back-thunk object the stream
// layer hands to v90_create (stream/strm_v90.h).
//
// Contexts: the pump object's operations are called by the V.90 adapter
// (pump manager and sample path).
#ifndef MEROVIA_MODEM_CORE_V90PUMP_V90_PUMP_H
#define MEROVIA_MODEM_CORE_V90PUMP_V90_PUMP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StandAloneDPToStreamXF StandAloneDPToStreamXF;

// The pump object's operations, by slot.
enum {
    V90_OP_CREATE = 3, // (mode, bit rate, 0)
    V90_OP_RUN = 4,    // the eight run arguments of the protocol table
    V90_OP_UNLOAD = 5,
    V90_OP_CONSTELLATION = 6,
    V90_OP_FALLBACK_V34 = 8, // (request, low byte)
    V90_OP_PHASE2_REPORT = 9,
    V90_OP_RETRAIN = 10,
    V90_OP_RATE_RENEG = 11,
    V90_OP_SPEED_WINDOW = 12, // (minimum, maximum)
    V90_OP_TX_ATTENUATION = 13,
    V90_OP_STATISTICS = 14,
    V90_OP_CAPABILITY_A = 15,
    V90_OP_CAPABILITY_B = 16,
    V90_OP_PARAMETERS = 17, // completes the initialisation with a parameter text (null: defaults)
    V90_OP_COUNT = 18
};
typedef struct V90Pump {
    void **operations; // V90_OP_COUNT slots
} V90Pump;

// null when no V.90 pump can be created.
V90Pump *v90_create(StandAloneDPToStreamXF *backThunk);
void v90_delete(V90Pump *pump);

#ifdef __cplusplus
}
#endif

#endif
