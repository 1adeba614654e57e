// The Bell 103 adapter (record 8): one Bell 103 pump per connection,
// created from the built-in configuration with the call's role, run on
// blocks of 160 samples and 6 bits.
//
// Contexts: create and delete in the pump manager inside a float section;
// run on the sample path inside the period's float section.
#include "controller/stream/strm_lowspeed.h"
#include "lowspeed/lowspeed_pumps.h"

namespace
{

constexpr uint32_t kBlockSamples = 160;
constexpr uint32_t kBlockBits = 6;

B103Modem *pump;

} // namespace

int32_t STRM_BELL_DP_Create(uint32_t mode, uint32_t)
{
    B103Config cfg = B103_CFG;
    cfg.mode = static_cast<uint16_t>(mode);
    if (pump)
        B103_delete(pump);
    pump = B103_create(nullptr, &cfg);
    if (!pump)
        return -1;
    STRM_LS_ResetWatch(STRM_BELL_Watch());
    return 0;
}

int32_t STRM_BELL_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                         uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                         uint32_t *unitsToSend)
{
    *rxCount = kBlockSamples;
    *txCount = kBlockSamples;
    *unitsReceived = 0;
    *unitsToSend = kBlockBits;
    if (!pump)
        return -1;
    uint32_t bits = kBlockBits, received = kBlockSamples;
    const int32_t status =
        B103_modem(pump, txUnits, static_cast<float *>(txSamples),
                   static_cast<const float *>(rxSamples), rxUnits, &bits, &received);
    *unitsReceived = received <= kBlockSamples ? received : kBlockSamples;
    return static_cast<int32_t>(B103_STATUS_CODE(status));
}

void STRM_BELL_DP_Delete(void)
{
    if (pump)
        B103_delete(pump);
    pump = nullptr;
}
