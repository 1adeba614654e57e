// The automode adapter: the answer-tone detector that decides, from the
// tones on the line, which modulation family a connection without V.8
// uses.  The pump manager creates it for record 19 and gives it, through
// AutoModeMonitor, the status of every candidate pump it runs; the
// detector hears the period's received samples with that status as its
// indication and answers the next record in its flags.
//
// Contexts: create and delete in the pump manager (inside a float
// section), the monitor on the sample path (inside the period's float
// section).
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_lowspeed.h"
#include "controller/stream/strm_proto.h"
#include "lowspeed/lowspeed_pumps.h"

namespace
{

AmodeDetector *detector;
uint32_t answerTone;
float block[AMODE_BLOCK_MAX];

// The detector's thresholds are for full scale ±1: gain 1 gives it the
// 16-bit samples times 1/32767.
constexpr uint32_t kFullScaleGain = 1;

} // namespace

uint32_t STRM_AUTO_Create(uint32_t answering)
{
    STRM_AUTO_Delete();
    // After the answer-delay silence of adaptive answer the detector starts
    // with silence of its own.
    const uint32_t setting = STRM_MDM_bGetSilenceDataPumpNextDuringAutoMode()
                                 ? uint32_t(PUMP_SINE)
                                 : uSTRM_SREG_GetDataPump();
    uint32_t mode = STRM_AUTO_StartCode(setting);
    detector = amode_create(answering ? 1 : 0, &mode, 0);
    return STRM_AUTO_FirstRecord(static_cast<int32_t>(mode));
}

void STRM_AUTO_Delete(void)
{
    if (detector)
        amode_delete(detector);
    detector = nullptr;
}

void STRM_AUTO_Monitor(int32_t status, StrmAutoFlags *next)
{
    if (!detector) {
        // Nothing decides: the candidates watch themselves.
        *next = StrmAutoFlags{-1, 0, 1, 0};
        return;
    }
    int16_t *rx = nullptr;
    GetSamplesBufsADR(&rx, nullptr);
    uint32_t count = STRM_MDM_GetCurrentModemData()->ptcRequested;
    // A longer block is refused by the detector itself.
    const uint32_t n = count < AMODE_BLOCK_MAX ? count : AMODE_BLOCK_MAX;
    for (uint32_t i = 0; i < n; ++i)
        block[i] = static_cast<float>(rx[i]);
    const uint32_t flags =
        amode_process(detector, block, &count, static_cast<uint32_t>(status), kFullScaleGain);
    *next = STRM_AUTO_DecodeFlags(flags);
    if (next->answerTone)
        answerTone = 1;
}

void STRM_AUTO_RequireAnswerTone(void)
{
    answerTone = 1;
}

uint32_t STRM_AUTO_TakeAnswerToneFlag(void)
{
    const uint32_t v = answerTone;
    answerTone = 0;
    return v;
}
