// The V.21 adapter (record 16): one V.21 pump per connection at 8000 Hz,
// the role from the mode (0 calling, 1 answering), blocks of 160 samples;
// the status rule runs here, in the run entry.
//
// Contexts: create and delete in the pump manager inside a float section;
// run on the sample path inside the period's float section.
#include "controller/stream/strm_lowspeed.h"
#include "lowspeed/lowspeed_pumps.h"

namespace
{

constexpr uint32_t kBlockSamples = 160;
constexpr uint32_t kBlockBits = 6; // 300 bit/s over 20 ms

V21Modem *pump;
StrmStatusWatch watch = {0, 0, -1};

} // namespace

int32_t STRM_V21_Create(uint32_t mode, uint32_t)
{
    if (pump)
        V21_delete(pump);
    pump = V21_create(8000.0f, mode);
    if (!pump)
        return -1;
    STRM_LS_ResetWatch(&watch);
    return 0;
}

int32_t STRM_V21_main(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                      uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                      uint32_t *unitsToSend)
{
    // In: the bits this block carries (what the pump asked for last time);
    // out: the bits the pump needs for the next block.
    uint32_t bits = *unitsToSend;
    *rxCount = kBlockSamples;
    *txCount = kBlockSamples;
    *unitsReceived = 0;
    *unitsToSend = kBlockBits;
    if (!pump)
        return -1;
    uint32_t received = 0;
    const int32_t status =
        V21_progress(pump, static_cast<const float *>(rxSamples), static_cast<float *>(txSamples),
                     rxUnits, txUnits, kBlockSamples, kBlockSamples, &received, &bits);
    *unitsReceived = received <= kBlockSamples ? received : kBlockSamples;
    *unitsToSend = bits <= kBlockSamples ? bits : kBlockSamples;
    return STRM_V21_Status(&watch, status);
}

void STRM_V21_Delete(void)
{
    if (pump)
        V21_delete(pump);
    pump = nullptr;
}
