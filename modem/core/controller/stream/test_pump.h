// The boundary between the core's test-pump adapter (record 17) and the
// loadable test-pump module (cvtest by default, registry string 8).  The
// module publishes its table under TEST_PUMP_ENTRY in the kernel's
// inter-module registry when it loads and withdraws it when it leaves; the
// adapter takes the table at the pump's creation (holding the module
// loaded) and gives it back at its deletion.
//
// Contexts: create and destroy in task context (the pump replacement
// event), run on the sample path (bottom half, inside a float section).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_TEST_PUMP_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_TEST_PUMP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TEST_PUMP_ENTRY "cvmdm_test_pump"
#define TEST_PUMP_VERSION 1

// What the core offers the pump.
typedef struct TestPumpServices {
    uint32_t version; // TEST_PUMP_VERSION
    // Reports new line rates (bit rate, second rate, baud; 0xFFFF keeps
    // the baud).
    int (*setAdaptiveBitAndBaudRate)(uint32_t bitRate, uint32_t secondRate, uint32_t baud);
} TestPumpServices;

// How the pump is created: units are bytes (1) or 32-bit bauds (4); the
// transmit block is floats when txFloat is set, else 16-bit samples.
typedef struct TestPumpConfig {
    uint32_t mode;
    uint32_t bitRate;
    uint32_t unitBytes;
    uint32_t txFloat;
} TestPumpConfig;

typedef struct TestPumpTable {
    uint32_t version; // TEST_PUMP_VERSION
    // 0 when created.
    int32_t (*create)(const TestPumpConfig *config, const TestPumpServices *services);
    // As the protocol table's run entry; answers the pump status (1 data).
    int32_t (*run)(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                   uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                   uint32_t *unitsToSend);
    void (*destroy)(void);
} TestPumpTable;

#ifdef __cplusplus
}
#endif

#endif
