// The V.23 adapter (record 14): one V.23 pump per connection.  The calling
// side (mode 0) is the backward side, sending the 75 bit/s channel and
// receiving the 1200 bit/s one; the answering side (mode 1) the forward
// side, which may start with the answer tone.  Blocks of 160 samples; the
// status rule runs here, in the run entry.
//
// Contexts: create and delete in the pump manager inside a float section;
// run on the sample path inside the period's float section.
#include "controller/os/sysdep.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_lowspeed.h"
#include "lowspeed/lowspeed_pumps.h"

namespace
{

constexpr uint32_t kBlockSamples = 160;
// Bits per block when the pump took none in the last one (tone phase):
// 1200 and 75 bit/s over 20 ms, rounded up.
constexpr uint32_t kForwardBits = 24;
constexpr uint32_t kBackwardBits = 2;
constexpr uint32_t kSideForward = 2; // the status rule's side of the 75 bit/s report

V23Modem *pump;
uint32_t forward;
StrmStatusWatch watch = {0, 0, -1};

} // namespace

int32_t STRM_V23_DP_Create(uint32_t mode, uint32_t)
{
    uint32_t cfg[V23_CFG_WORDS];
    const float rate = 8000.0f;
    cfg[V23_CFG_ANSWER_TONE] = STRM_AUTO_TakeAnswerToneFlag() ? 1 : 0;
    sysdep_memcpy(&cfg[V23_CFG_SAMPLE_RATE], &rate, sizeof(rate));
    forward = mode ? 1 : 0;
    if (pump)
        DeleteV23Modem(pump);
    pump = CreateV23Modem(nullptr, forward, cfg);
    if (!pump)
        return -1;
    STRM_LS_ResetWatch(&watch);
    return 0;
}

int32_t STRM_V23_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend)
{
    const uint32_t nominal = forward ? kForwardBits : kBackwardBits;
    *rxCount = kBlockSamples;
    *txCount = kBlockSamples;
    *unitsReceived = 0;
    *unitsToSend = nominal;
    if (!pump)
        return -1;
    uint32_t used = 0, received = 0;
    const int32_t status =
        V23ModemMain(pump, txUnits, &used, static_cast<float *>(txSamples), kBlockSamples,
                     static_cast<const float *>(rxSamples), kBlockSamples, rxUnits, &received);
    *unitsReceived = received <= kBlockSamples ? received : kBlockSamples;
    // Ask for what the pump takes, so that no bit is handed over twice or
    // lost at a block end.
    if (used)
        *unitsToSend = used < nominal ? used : nominal;
    return STRM_V23_Status(&watch, status, forward ? kSideForward : 1);
}

void STRM_V23_DP_Delete(void)
{
    if (pump)
        DeleteV23Modem(pump);
    pump = nullptr;
}
