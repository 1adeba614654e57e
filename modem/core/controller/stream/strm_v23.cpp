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

// The pump takes bits from the start of what it is given, as many as its
// bit timing needs; what it leaves waits here and goes first next time.
constexpr uint32_t kBitsMost = 2 * kForwardBits;
uint32_t bits[kBitsMost];
uint32_t bitsLeft;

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
    bitsLeft = 0;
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
    // The bits of this block: what the last block asked for.
    uint32_t supplied = *unitsToSend;
    *rxCount = kBlockSamples;
    *txCount = kBlockSamples;
    *unitsReceived = 0;
    *unitsToSend = nominal;
    if (!pump)
        return -1;
    if (supplied > kBitsMost - bitsLeft)
        supplied = kBitsMost - bitsLeft;
    sysdep_memcpy(&bits[bitsLeft], txUnits, supplied * sizeof(uint32_t));
    const uint32_t held = bitsLeft + supplied;
    uint32_t used = 0, received = 0;
    const int32_t status =
        V23ModemMain(pump, bits, &used, static_cast<float *>(txSamples), kBlockSamples,
                     static_cast<const float *>(rxSamples), kBlockSamples, rxUnits, &received);
    *unitsReceived = received <= kBlockSamples ? received : kBlockSamples;
    if (used > held)
        used = held;
    bitsLeft = held - used;
    for (uint32_t i = 0; i < bitsLeft; ++i)
        bits[i] = bits[used + i];
    // Enough for a block with what is left over: no bit is handed over
    // twice or lost at a block end.
    *unitsToSend = nominal > bitsLeft ? nominal - bitsLeft : 0;
    return STRM_V23_Status(&watch, status, forward ? kSideForward : 1);
}

void STRM_V23_DP_Delete(void)
{
    if (pump)
        DeleteV23Modem(pump);
    pump = nullptr;
}
