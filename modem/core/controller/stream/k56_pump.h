// The boundary between the core's K56flex adapter (record 12) and the
// loadable K56flex module (cvk56 by default, registry string 6).  The module
// publishes its table under K56_PUMP_ENTRY in the kernel's inter-module
// registry when it loads; the adapter takes it when the module is loaded
// (holding the module) and hands it the pump back-thunk, and gives it back
// when the module is unloaded.
//
// Contexts: load and unload in task context; create and delete in the pump
// manager; the rest on the sample path inside a float section.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_K56_PUMP_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_K56_PUMP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define K56_PUMP_ENTRY "cvmdm_k56_pump"
#define K56_PUMP_VERSION 1

typedef struct StandAloneDPToStreamXF StandAloneDPToStreamXF;

typedef struct K56PumpTable {
    uint32_t version; // K56_PUMP_VERSION
    // The back-thunk, once after loading.
    void (*attach)(StandAloneDPToStreamXF *backThunk);
    int32_t (*create)(uint32_t mode, uint32_t bitRate); // 0 when created
    // As the protocol table's run entry.
    int32_t (*run)(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                   uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                   uint32_t *unitsToSend);
    void (*destroy)(void);
    void (*retrain)(void);
    void (*renegotiate)(void);
    uint32_t (*constellation)(void *points, uint32_t most);
    // After a rate decrease: whether the next retrain drops to V.34 (0 no,
    // 1 yes, 2 yes with A-law, 3 never).
    uint32_t (*drop2v34OnRetrain)(void);
} K56PumpTable;

#ifdef __cplusplus
}
#endif

#endif
