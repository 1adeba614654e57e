// Rules of the V.34 adapter (record 4) over what the V.34 pump measures
// after each block: the line quality written to S215, the table status
// from the pump's state, idle flag and circuit word, the computation mode,
// and error counting following the equaliser.
//
// Context: the sample path, inside the float section of the pump's run
// (the line quality uses floats); the queries anywhere.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V34_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V34_H

#include <stdint.h>

#define STRM_V34_FREQ_VALUES 21
#define STRM_V34_SNR_VALUES 15

// What the adapter reads from the pump after a block.
struct StrmV34Measurements {
    uint32_t state;   // 3 session over, 9 and 10 training, 21 rate change
    uint32_t idle;    // nonzero: the pump stopped
    uint32_t circuit; // bit 0 receive data, bit 2 transmit data
    uint32_t rxBitRate;
    uint32_t txBitRate;
    float snr;
    float freq[STRM_V34_FREQ_VALUES];
    float snrs[STRM_V34_SNR_VALUES];
};

// 1 good, 2 fair, 3 poor, by the mean of the SNR values and the spread of
// the frequency values against the general parameters' limits.
uint32_t STRM_V34_LineQuality(const float *freq, const float *snrs);
// Computes it and writes it to S215.
void STRM_V34_UpdateLineQuality(const StrmV34Measurements *m);

// The status of a block: -1 session over (state 3 or idle), 1 both
// directions in data (rates reported the first time), 0 training (states 9
// and 10), 2 rate change (state 21), else the previous status.
struct StrmV34StatusWatch {
    int32_t status;
    uint32_t ratesReported;
};
void STRM_V34_ResetStatus(StrmV34StatusWatch *watch);
int32_t STRM_V34_Status(StrmV34StatusWatch *watch, const StrmV34Measurements *m);

// The computation mode: debug register 3 when debug register 2 is 98, else
// the general computational mode; 120 to 122 are modes 0 to 2, stored in
// *mode with the answer 1; others answer 0 and leave *mode.
uint32_t bEnforcedComputationalMode(uint32_t *mode);
// The mode the V.34 pump runs in: the enforced one, else 0.
uint32_t STRM_V34_ComputationMode(void);

// The stored diagnostics mode (0 to 6): which diagnostic capture the V.34
// pump makes.
uint32_t GetDiagnosticsMode(void);
void SetDiagnosticsMode(uint32_t mode);

// The equaliser's stable state; error counting follows it.
uint32_t IsEqualizerStable(void);
void RegisterEquliazerState(uint32_t stable);

// The phase-2 report of a V.90 call that fell back to V.34, which the V.34
// pump starts its phase 3 from; null until one is registered.
#define STRM_V34_PHASE2_WORDS 260
void RegisterPhaseIIReport(const uint32_t *report);
const uint32_t *STRM_V34_GetPhaseIIReport(void);
void STRM_V34_ForgetPhaseIIReport(void);
// The no-K56flex-retrain flag: set when the K56flex module says a retrain
// stays with V.34.
uint32_t HasNoK56RetrainOccured(void);
void STRM_V34_SetNoK56Retrain(void);
void ClearRetrainOccuredFlag(void);

#endif
