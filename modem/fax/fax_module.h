// Interface of the fax module cvfax: the six-entry function table it hands
// to register_fax when it loads and withdraws with unregister_fax; the core
// reaches the module only through this table.
//
// Contexts: create and delete in the pump manager; command in the
// controller's task; progress on the sample path inside the core's float
// section.
#ifndef MEROVIA_MODEM_FAX_FAX_MODULE_H
#define MEROVIA_MODEM_FAX_FAX_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QRBFAX_INTERFACE_VERSION 256

// Class 1 commands.
enum {
    FAX_CMD_TH = 0,
    FAX_CMD_TM = 1,
    FAX_CMD_RM = 2,
    FAX_CMD_RH = 3,
    FAX_CMD_TS = 4,
    FAX_CMD_RS = 5
};

// Queries the module makes through the core's callback.
enum {
    FAX_QUERY_CARRIER_RX_THRESHOLD = 0,
    FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD = 1,
    FAX_QUERY_TX_LEVEL = 2
};
typedef int32_t (*UniversalFaxCallbackFn)(uint32_t query);

typedef struct FaxClass1Engine FaxClass1Engine; // the module's own

typedef struct FaxClass1Config {
    uint32_t mode; // 2 = answer, else originate
    uint32_t s7;   // seconds to wait for carrier
} FaxClass1Config;

typedef struct QrbFaxTable {
    uint32_t (*QRBFAX_Get_Version)(void);
    FaxClass1Engine *(*QRBFAX_class1_create)(FaxClass1Engine *previous,
                                             const FaxClass1Config *config);
    int32_t (*QRBFAX_class1_command)(FaxClass1Engine *engine, uint32_t command,
                                     uintptr_t parameter);
    int32_t (*QRBFAX_class1_progress)(FaxClass1Engine *engine, void *rxSamples, void *txSamples,
                                      uint32_t *rxBauds, uint32_t *txBytes, uint32_t rxCount,
                                      uint32_t txCount, uint32_t *bytesReceived,
                                      uint32_t bytesToSend);
    void (*QRBFAX_class1_delete)(FaxClass1Engine *engine);
    void (*QRBFAX_RegisterUniversalCallback)(UniversalFaxCallbackFn callback);
} QrbFaxTable;

int register_fax(const QrbFaxTable *table);
int unregister_fax(const QrbFaxTable *table);

#ifdef __cplusplus
}
#endif

#endif
