// Services of the V.34 data pump as the stream layer's V.34, V.90 and
// K56flex adapters call them.  The pump has one object (v34_modem_object);
// after each block the adapter reads the pump's status words, and after a
// change of block length its line-probing measurements, from it.
//
// Contexts: set-up in the pump manager (creation runs in a float section);
// v34_modem_main and the readers on the sample path, inside the float
// section of the period.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_V34_PUMP_H
#define MEROVIA_MODEM_CORE_V34PUMP_V34_PUMP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct V34Pump V34Pump;
typedef struct V34WaitingCallDetector V34WaitingCallDetector;

#define V34_RUNTIME_PARAMS_SIZE 160
#define V34_PHASE2_REPORT_WORDS 260
// Configuration array: phase-2 words, phase-3/4 words, the phase-2 switch.
#define V34_CONFIG_WORDS 89
// The pump's diagnostics record, copied by v34_init.
#define V34_DIAGNOSTICS_WORDS 1014
// Line-probing measurements of phase 2.
#define V34_FREQ_VALUES 21
#define V34_SNR_VALUES 15
// Points of the diagnostic capture, (x, y) float pairs.
#define V34_CONSTELLATION_POINTS 400

// The diagnostics record's capture switches, one per diagnostics mode 1 to
// 6 (word indices); a seventh switch stays 0.
#define V34_DIAG_SWITCHES 7
#define V34_DIAG_SWITCH_WORDS                                                                      \
    {                                                                                              \
        1, 1009, 1010, 4, 1011, 1012, 1013                                                         \
    }

// The pump's status words after a block, in the pump object's order.
typedef struct V34StatusWords {
    uint32_t txResult; // phase-3/4 transmit result of the block
    uint32_t rxEvent;  // 9 or 10 receiver entered data mode, 21 call-waiting tone
    uint32_t callDone; // 1: the call is over
    float pdsnr;       // dB
    uint32_t p2State;  // phase-2 state of the last phase-2 block
    uint32_t stage;    // 0 phase 2, 1 hand-over, 2 phases 3/4 and data, 3 ended
    uint32_t txBitRate;
    uint32_t rxBitRate;
    uint32_t linkFlags;  // bits 0 and 2: transmitter and receiver in data mode
    uint32_t longInData; // 1 once the receiver has been in data mode long enough
} V34StatusWords;

#define V34_STAGE_ENDED 3
#define V34_LINK_BOTH_IN_DATA 0x5

// The stream layer's V.34 statistics record.
typedef struct V34Statistics {
    uint32_t retrainsForQuality;
    uint32_t retrainsForProtocol;
    uint32_t txSymbolRate;
    uint32_t rxSymbolRate;
    float snr;
    float pdsnr;
    float rxLevel; // dB
    float txLevel; // dBm
    uint32_t roundTripMs;
    float nearEchoLoss; // dB, whole numbers
    float farEchoLoss;
} V34Statistics;

// The pump's one object; null when this build carries no V.34 pump.
V34Pump *v34_modem_object(void);

void v34_set_default_configurations(uint32_t configuration[V34_CONFIG_WORDS], uint32_t mode,
                                    uint32_t enable336);
// Answers the booster flag.
int32_t v34_init(V34Pump *pump, const uint32_t configuration[V34_CONFIG_WORDS],
                 const uint32_t diagnostics[V34_DIAGNOSTICS_WORDS], uint32_t mode,
                 uint32_t k56Option, uint32_t booster);
// One block: *rxBitCount receives the bits delivered, *txBitsWanted the bits
// to supply next time, *nextBlock the samples of the next block (40 or 160).
void v34_modem_main(V34Pump *pump, const float *rx, float *tx, uint32_t *rxBits,
                    const uint32_t *txBits, uint32_t *rxBitCount, uint32_t *txBitsWanted,
                    uint32_t *nextBlock, uint32_t blockParameter);
// The status words of the last block.
void v34_get_status_words(const V34Pump *pump, V34StatusWords *status);
// Phase 2's line-probing measurements: 21 frequency values and 15 SNR values.
void v34_get_line_probing(const V34Pump *pump, float freq[V34_FREQ_VALUES],
                          float snr[V34_SNR_VALUES]);
// The capture's (x, y) pairs, at most `most` of them; answers their number.
uint32_t v34_get_constellation(const V34Pump *pump, float *xy, uint32_t most);

// A key text in a record of 160 bytes, terminated within it (an empty text
// has its first byte 0).
void v34_set_runtime_params(const char parameters[V34_RUNTIME_PARAMS_SIZE]);
int32_t v34modem_p2_enable_56k_status(V34Pump *pump);
uint32_t set_auto_rate_reneg_retrain(uint32_t s39);
uint32_t V34SLifc_SetComputationMode(uint32_t mode);
void V34SLifc_SetBaudOffset(float rxOffset, float txOffset);
void setPhaseIIIParamsDue2ExternalDP_Request(V34Pump *pump,
                                             const uint32_t phase2Report[V34_PHASE2_REPORT_WORDS]);
int32_t initiate_retrain(V34Pump *pump);
void initiate_hangup(V34Pump *pump);
void v34_one_rate_down(V34Pump *pump);
void v34_set_low_cpu_utilization_modem(V34Pump *pump);
void fix_rx_bit_rate(V34Pump *pump, uint32_t minimum, uint32_t maximum);
int32_t get_rx_gain_reduction(V34Pump *pump);
int32_t get_power_reduction(V34Pump *pump);
void getDetailedDiagnostics(V34Pump *pump, V34Statistics *statistics);
V34WaitingCallDetector *V34_WaitingCallDetector_Create(uint32_t rate, uint32_t lengthMs,
                                                       float threshold);
void V34_WaitingCallDetector_Delete(V34WaitingCallDetector *detector);
// 1 when `key` was found in `text` (at its start or after white space, and
// followed by a space or tab) and the number after it stored in *value.
int Vparser_read_float(const char *text, const char *key, float *value);

#ifdef __cplusplus
}
#endif

#endif
