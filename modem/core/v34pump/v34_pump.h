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

#define V34_RUNTIME_PARAMS_SIZE 160
#define V34_PHASE2_REPORT_WORDS 260

void v34_set_default_configurations(void *configuration, uint32_t mode, uint32_t highSpeed);
int32_t v34_init(void *pump, void *configuration, void *diagnostics, uint32_t mode,
                 uint32_t k56Option, uint32_t booster);
int32_t v34_modem_main(void *pump, const float *rx, float *tx, uint32_t *rxBauds, uint32_t *txBauds,
                       uint32_t *bytesOut, uint32_t byteRequest, uint32_t *txCount, uint32_t zero);
void v34_set_runtime_params(const uint8_t parameters[V34_RUNTIME_PARAMS_SIZE]);
int32_t v34modem_p2_enable_56k_status(void *pump);
void set_auto_rate_reneg_retrain(uint32_t s39);
void V34SLifc_SetComputationMode(uint32_t mode);
void V34SLifc_SetBaudOffset(float offsetA, float offsetB);
void setPhaseIIIParamsDue2ExternalDP_Request(void *pump, const uint32_t *phase2Report);
void initiate_retrain(void *pump);
void initiate_hangup(void *pump);
void v34_one_rate_down(void *pump);
void v34_set_low_cpu_utilization_modem(void *pump);
void fix_rx_bit_rate(void *pump, uint32_t minimum, uint32_t maximum);
int32_t get_rx_gain_reduction(void *pump);
int32_t get_power_reduction(void *pump);
void getDetailedDiagnostics(void *pump, uint32_t *diagnostics);
void *V34_WaitingCallDetector_Create(uint32_t rate, uint32_t length, float threshold);
void V34_WaitingCallDetector_Delete(void *detector);
// 1 when `key` was found in `text` (at its start or after white space, and
// followed by a space or tab) and the number after it stored in *value.
int Vparser_read_float(const char *text, const char *key, float *value);

#ifdef __cplusplus
}
#endif

#endif
