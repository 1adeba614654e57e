// The V.32 adapter (records 2 and 3): one V.32/V.32bis pump per
// connection, created from the built-in configuration with the call's rate
// and role, run on blocks of 40 samples and 12 symbols at 8000 Hz.  Once
// the status rule has found the pump failed, it is not run again: each
// period answers the status it failed with until the manager removes it.
//
// Contexts: create and delete in the pump manager inside a float section;
// run on the sample path inside the period's float section.
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_lowspeed.h"
#include "controller/stream/strm_proto.h"
#include "lowspeed/equaliser.h"
#include "lowspeed/lowspeed_pumps.h"

namespace
{

constexpr uint32_t kBlockSamples = 40;
constexpr uint32_t kBlockSymbols = 12;
constexpr uint32_t kSampleRate = 8000;

V32Modem *pump;

// Trellis coding at 7200 and from 9600 up.
uint16_t trellisFor(uint32_t rate)
{
    return rate == 7200 || rate >= 9600 ? 1 : 0;
}

} // namespace

int32_t STRM_V32_DP_Create(uint32_t mode, uint32_t bitRate)
{
    V32Config cfg = V32_CFG;
    const uint16_t rate = static_cast<uint16_t>(bitRate > 0xFFFF ? 0xFFFF : bitRate);
    cfg.txRate = rate;
    cfg.rxRate = rate;
    cfg.trellis9600 = trellisFor(bitRate);
    cfg.mode = mode ? LS_ROLE_ANSWER : LS_ROLE_ORIGINATE;
    cfg.blockIndex = 0;
    cfg.symbolIndex = 0;
    if (STRM_AUTO_TakeAnswerToneFlag())
        cfg.options2 |= V32_OPT2_ANSWER_TONE;
    else
        cfg.options2 &= static_cast<uint8_t>(~V32_OPT2_ANSWER_TONE);

    if (pump)
        V32_delete(pump);
    pump = V32_create(nullptr, &cfg, nullptr);
    if (!pump)
        return -1;
    STRM_LS_ResetWatch(STRM_V32_Watch());
    if (CurrentModemProtocol == STRM_DP_V32 || CurrentModemProtocol == STRM_DP_V32BIS)
        SetDPSampleRateAndPTCSize(CurrentModemProtocol, kSampleRate, kBlockSamples);
    return 0;
}

int32_t STRM_V32_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend)
{
    const StrmStatusWatch *watch = STRM_V32_Watch();
    *rxCount = kBlockSamples;
    *txCount = kBlockSamples;
    *unitsReceived = 0;
    *unitsToSend = kBlockSymbols;
    if (!pump)
        return -1;
    if (watch->failed)
        return watch->lastStatus;
    uint32_t symbols = kBlockSymbols, received = kBlockSamples;
    const int32_t status =
        V32_modem(pump, txUnits, static_cast<float *>(txSamples),
                  static_cast<const float *>(rxSamples), rxUnits, &symbols, &received);
    *unitsReceived = received <= kBlockSymbols ? received : kBlockSymbols;
    return static_cast<int32_t>(V32_STATUS_CODE(status));
}

void STRM_V32_DP_Delete(void)
{
    if (pump)
        V32_delete(pump);
    pump = nullptr;
}

uint32_t STRM_V32_DP_GetConstl(void *points, uint32_t most)
{
    const int n = STRM_VXX_DP_GetConstl(static_cast<int32_t *>(points),
                                        static_cast<int>(most > 0x7FFFFFFF ? 0x7FFFFFFF : most));
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}
