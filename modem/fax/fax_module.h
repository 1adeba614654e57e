// Interface of the fax module cvfax: the six-entry function table it hands
// to register_fax when it loads and withdraws with unregister_fax; the core
// reaches the module only through this table, and the module asks the core
// for its country levels only through the callback the core registers.
//
// Contexts: the core calls every entry from its sample-processing context,
// one call at a time.  Create opens its own float section; command and
// progress run inside the core's float section.
#ifndef MEROVIA_MODEM_FAX_FAX_MODULE_H
#define MEROVIA_MODEM_FAX_FAX_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QRBFAX_INTERFACE_VERSION 256

// Samples per progress call (20 ms at 8000 Hz).
#define FAX_CLASS1_BLOCK_SAMPLES 160
// Capacity of the core's receive byte buffer: the most a progress call may
// write to rx_bytes.
#define FAX_CLASS1_RX_BYTES_CAPACITY 1400

// Class 1 commands.
enum {
    FAX_CMD_TH = 0,
    FAX_CMD_TM = 1,
    FAX_CMD_RM = 2,
    FAX_CMD_RH = 3,
    FAX_CMD_TS = 4,
    FAX_CMD_RS = 5
};

// Class 1 result of one progress call; the core's monitor turns it into
// OK, ERROR, CONNECT or NO CARRIER.
enum {
    FAX_CLASS1_NO_MESSAGE = 0,
    FAX_CLASS1_OK = 1,
    FAX_CLASS1_ERROR = 2,
    FAX_CLASS1_OK_NO_CARRIER = 3,
    FAX_CLASS1_ERROR_NO_CARRIER = 4,
    FAX_CLASS1_ERROR_ON_HOOK = 5,
    FAX_CLASS1_CONNECT = 6,
    FAX_CLASS1_NO_CARRIER = 7,
    FAX_CLASS1_NO_CARRIER_NO_MESSAGE = 8
};

// Modulation codes: the parameter of TM and RM.
enum {
    FAX_MOD_V27_2400 = 24,
    FAX_MOD_V27_4800 = 48,
    FAX_MOD_V29_7200 = 72,
    FAX_MOD_V29_9600 = 96,
    FAX_MOD_V17_7200 = 73,
    FAX_MOD_V17_7200_SHORT = 74,
    FAX_MOD_V17_9600 = 97,
    FAX_MOD_V17_9600_SHORT = 98,
    FAX_MOD_V17_12000 = 121,
    FAX_MOD_V17_12000_SHORT = 122,
    FAX_MOD_V17_14400 = 145,
    FAX_MOD_V17_14400_SHORT = 146
};

// Queries the module makes through the core's callback.  Each answer is a
// byte of the country record: L stands for -L dBm.
enum {
    FAX_QUERY_CARRIER_RX_THRESHOLD = 0,
    FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD = 1,
    FAX_QUERY_TX_LEVEL = 2
};
// Called as (query, 0, 0).
typedef int32_t (*UniversalFaxCallbackFn)(int32_t query, int32_t, int32_t);

typedef struct FaxClass1Engine FaxClass1Engine; // the module's own

typedef struct FaxClass1Config {
    uint32_t mode; // 2 = answer, else originate
    uint32_t s7;   // seconds to wait for carrier
} FaxClass1Config;

typedef struct QrbFaxTable {
    uint32_t (*QRBFAX_Get_Version)(void);
    // previous: the engine to set up again, or null for a new one.
    FaxClass1Engine *(*QRBFAX_class1_create)(FaxClass1Engine *previous,
                                             const FaxClass1Config *config);
    // Always 1; the outcome arrives later as result codes.
    int32_t (*QRBFAX_class1_command)(FaxClass1Engine *engine, uint32_t command,
                                     uintptr_t parameter);
    // One block of 16-bit samples each way, with the byte buffers each way
    // (at most FAX_CLASS1_RX_BYTES_CAPACITY bytes written to rxBytes) and
    // the four counts by address: samples received and to send, bytes
    // received and bytes offered.  Answers the block's Class 1 result.
    int32_t (*QRBFAX_class1_progress)(FaxClass1Engine *engine, int16_t *rxSamples,
                                      int16_t *txSamples, uint8_t *rxBytes, uint8_t *txBytes,
                                      uint32_t *rxCount, uint32_t *txCount, uint32_t *rxByteCount,
                                      uint32_t *txByteCount);
    // Always 1.
    int32_t (*QRBFAX_class1_delete)(FaxClass1Engine *engine);
    // Answers 0.
    int32_t (*QRBFAX_RegisterUniversalCallback)(UniversalFaxCallbackFn callback);
} QrbFaxTable;

// The core's side: 0, or -1 when a table is registered already (register)
// or the table is not the registered one (unregister).
int register_fax(const QrbFaxTable *table);
int unregister_fax(const QrbFaxTable *table);

#ifdef __cplusplus
}
#endif

#endif
