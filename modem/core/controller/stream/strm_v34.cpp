// Rules of the V.34 adapter (see strm_v34.h).
#include "controller/stream/strm_v34.h"

#include "controller/registry/general_params.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "errorcontrol/ec_v42.h"

namespace
{

// Grades the V.34 line, turns each block's measurements into a status, and keeps the small shared
// facts other modules set and ask for: equaliser state, diagnostics mode, phase-2 report and
// retrain flag. The status rule remembers its last answer in a watch the caller owns, which has to
// be reset before a session's first block. The shared facts are statics that last across sessions
// until something sets or clears them.
constexpr uint32_t kDebugSelectsMode = 98;
constexpr uint32_t kFirstModeCode = 120;
constexpr uint32_t kModes = 3;

constexpr uint32_t kStateOver = 3;
constexpr uint32_t kStateTrainingA = 9;
constexpr uint32_t kStateTrainingB = 10;
constexpr uint32_t kStateRateChange = 21;
constexpr uint32_t kDataBothWays = 0x1 | 0x4;

uint32_t equalizerStable;
uint32_t diagnosticsMode;
uint32_t phase2Report[STRM_V34_PHASE2_WORDS];
uint32_t phase2Stored;
uint32_t noK56Retrain;
constexpr uint32_t kLastDiagnosticsMode = 6;

} // namespace

uint32_t STRM_V34_LineQuality(const float *freq, const float *snrs)
{
    float low = freq[0], high = freq[0];
    for (int i = 1; i < STRM_V34_FREQ_VALUES; ++i) {
        if (freq[i] < low)
            low = freq[i];
        if (freq[i] > high)
            high = freq[i];
    }
    float sum = 0;
    for (int i = 0; i < STRM_V34_SNR_VALUES; ++i)
        sum += snrs[i];
    const float mean = sum / STRM_V34_SNR_VALUES;
    const float spread = high - low;
    const bool goodSnr = mean >= static_cast<float>(GetMinSnrForGoodLineQuality());
    if (goodSnr && spread <= static_cast<float>(GetMaxFreqDiffForGoodLineQuality()))
        return 1;
    // A good mean is enough for fair however wide the spread is; a mean between the two limits
    // also needs the spread within the fair limit.
    if (goodSnr || (mean >= static_cast<float>(GetMinSnrForFairLineQuality()) &&
                    spread <= static_cast<float>(GetMaxFreqDiffForFairLineQuality())))
        return 2;
    return 3;
}

void STRM_V34_UpdateLineQuality(const StrmV34Measurements *m)
{
    STRM_SREG_SetLineQuality(STRM_V34_LineQuality(m->freq, m->snrs));
}

void STRM_V34_ResetStatus(StrmV34StatusWatch *watch)
{
    watch->status = 0;
    watch->ratesReported = 0;
}

int32_t STRM_V34_Status(StrmV34StatusWatch *watch, const StrmV34Measurements *m)
{
    // The end is tested first, so a pump that stopped with both data bits set gives -1, not 1.
    // Circuit 0x5 counts as data; 0x1 alone falls through to the state tests.
    if (m->state == kStateOver || m->idle)
        watch->status = -1;
    else if ((m->circuit & kDataBothWays) == kDataBothWays) {
        // Latched until STRM_V34_ResetStatus, so coming back to data after a rate change does not
        // report the rates again.
        if (!watch->ratesReported) {
            watch->ratesReported = 1;
            STRM_MDM_SetAdaptiveBitAndBaudRate(m->rxBitRate, m->txBitRate, 0xFFFF);
        }
        watch->status = 1;
    } else if (m->state == kStateTrainingA || m->state == kStateTrainingB)
        watch->status = 0;
    else if (m->state == kStateRateChange)
        watch->status = 2;
    return watch->status;
}

uint32_t bEnforcedComputationalMode(uint32_t *mode)
{
    const uint32_t value = uSTRM_SREG_GetDebugRegValue(2) == kDebugSelectsMode
                               ? uSTRM_SREG_GetDebugRegValue(3)
                               : static_cast<uint32_t>(GetComputationalMode());
    // Checked before the subtraction, as the values are unsigned and 119 - 120 would wrap.
    if (value < kFirstModeCode || value >= kFirstModeCode + kModes)
        return 0;
    if (mode)
        *mode = value - kFirstModeCode;
    return 1;
}

uint32_t STRM_V34_ComputationMode(void)
{
    // Preset because a refused setting leaves the variable untouched.
    uint32_t mode = 0;
    bEnforcedComputationalMode(&mode);
    return mode;
}

uint32_t GetDiagnosticsMode(void)
{
    return diagnosticsMode;
}

void SetDiagnosticsMode(uint32_t mode)
{
    // A mode out of range turns capture off rather than being clamped: 7 stores 0, not 6.
    diagnosticsMode = mode <= kLastDiagnosticsMode ? mode : 0;
}

uint32_t IsEqualizerStable(void)
{
    return equalizerStable;
}

void RegisterEquliazerState(uint32_t stable)
{
    // Reduced to 0 or 1 so that 1 followed by 2 is no change; error counting is switched on
    // changes alone.
    stable = stable ? 1 : 0;
    if (stable == equalizerStable)
        return;
    equalizerStable = stable;
    if (stable)
        EnableErrorCounting();
    else
        DisableErrorCounting();
}

void RegisterPhaseIIReport(const uint32_t *report)
{
    if (!report)
        return;
    sysdep_memcpy(phase2Report, report, sizeof(phase2Report));
    phase2Stored = 1;
}

const uint32_t *STRM_V34_GetPhaseIIReport(void)
{
    // Points into the static buffer, so a later registration overwrites what the caller sees.
    return phase2Stored ? phase2Report : nullptr;
}

void STRM_V34_ForgetPhaseIIReport(void)
{
    phase2Stored = 0;
}

uint32_t HasNoK56RetrainOccured(void)
{
    return noK56Retrain;
}

void STRM_V34_SetNoK56Retrain(void)
{
    noK56Retrain = 1;
}

void ClearRetrainOccuredFlag(void)
{
    noK56Retrain = 0;
}

void STRM_V34_ClearRetrainOccurred(void)
{
    ClearRetrainOccuredFlag();
}
