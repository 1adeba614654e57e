// Services of the V.34 data pump as the stream layer's V.34, V.90 and
// K56flex adapters call them.  The pump object is the adapter's; after each
// block the adapter reads the pump's state from it.
//
// Contexts: set-up in the pump manager; v34_modem_main on the sample path.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_V34_PUMP_H
#define MEROVIA_MODEM_CORE_V34PUMP_V34_PUMP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct V34Pump V34Pump;
typedef struct V34Config V34Config;
typedef struct V34WaitingCallDetector V34WaitingCallDetector;

#define V34_RUNTIME_PARAMS_SIZE 160
#define V34_PHASE2_REPORT_WORDS 260

void v34_set_default_configurations(V34Config *configuration, uint32_t mode, uint32_t highSpeed);
int32_t v34_init(V34Pump *pump, V34Config *configuration, uint32_t *diagnostics, uint32_t mode,
                 uint32_t k56Option, uint32_t booster);
int32_t v34_modem_main(V34Pump *pump, const float *rx, float *tx, uint32_t *rxBauds,
                       uint32_t *txBauds, uint32_t *bytesOut, uint32_t byteRequest,
                       uint32_t *txCount, uint32_t zero);
void v34_set_runtime_params(const uint8_t parameters[V34_RUNTIME_PARAMS_SIZE]);
int32_t v34modem_p2_enable_56k_status(V34Pump *pump);
void set_auto_rate_reneg_retrain(uint32_t s39);
void V34SLifc_SetComputationMode(uint32_t mode);
void V34SLifc_SetBaudOffset(float offsetA, float offsetB);
void setPhaseIIIParamsDue2ExternalDP_Request(V34Pump *pump, const uint32_t *phase2Report);
void initiate_retrain(V34Pump *pump);
void initiate_hangup(V34Pump *pump);
void v34_one_rate_down(V34Pump *pump);
void v34_set_low_cpu_utilization_modem(V34Pump *pump);
void fix_rx_bit_rate(V34Pump *pump, uint32_t minimum, uint32_t maximum);
int32_t get_rx_gain_reduction(V34Pump *pump);
int32_t get_power_reduction(V34Pump *pump);
void getDetailedDiagnostics(V34Pump *pump, uint32_t *diagnostics);
V34WaitingCallDetector *V34_WaitingCallDetector_Create(uint32_t rate, uint32_t length,
                                                       float threshold);
void V34_WaitingCallDetector_Delete(V34WaitingCallDetector *detector);
// 1 when `key` was found in `text` (at its start or after white space, and
// followed by a space or tab) and the number after it stored in *value.
int Vparser_read_float(const char *text, const char *key, float *value);

#ifdef __cplusplus
}
#endif

#endif
