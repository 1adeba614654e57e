// The V.22 adapter (records 0, 1 and 5): one V.22/V.22bis pump per
// connection, created from the built-in configuration with the call's role
// and rate, run on 20 ms blocks of 160 samples and 12 symbols.  Its
// transmit output gets the gain of S220 and stays silent for the first
// milliseconds after a stream stop, so that the previous pump's last
// samples and the restart do not reach the line as a click.
//
// Contexts: create and delete in the pump manager inside a float section;
// run, the status rule and the constellation on the sample path inside the
// period's float section.
#include "controller/os/sysdep.h"
#include "controller/stream/qrbstrm.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_lowspeed.h"
#include "controller/stream/strm_services.h"
#include "controller/stream/strm_v34.h"
#include "lowspeed/equaliser.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/lowspeed_pumps.h"

namespace
{

constexpr uint32_t kBlockSamples = 160;
constexpr uint32_t kBlockSymbols = 12;
constexpr uint32_t kTimeoutMs = 60000;
constexpr uint16_t kSregTransmitGain = 220;
constexpr uint32_t kDiagnosticsEqualiser = 2;

V22Modem *pump;
float txGain = 1.0f;
uint32_t stopTimeUs; // of the stream stop before this pump
uint32_t muting;     // until the mute window has passed once
uint32_t diagnosticsMode;
int32_t lastCode = -1;

// Milliseconds since the stream stop; the difference of the wrapping
// microsecond clock stays right across its wrap.
uint32_t msSinceStop()
{
    return (sysdep_get_utime() - stopTimeUs) / 1000u;
}

} // namespace

int32_t STRM_V22_DP_Create(uint32_t mode, uint32_t bitRate)
{
    V22Config cfg = V22_CFG;
    switch (mode) {
    case 1:
        cfg.mode = LS_ROLE_ORIGINATE;
        break;
    case 2:
        cfg.mode = LS_ROLE_ANSWER;
        break;
    case 0:
        cfg.mode = LS_ROLE_LOCAL_LOOP;
        break;
    default:
        return -1;
    }
    const uint16_t rate = bitRate == 2400 && uSTRM_SREG_GetDataPump() != PUMP_BELL212 ? 2400 : 1200;
    cfg.txRate = rate;
    cfg.rxRate = rate;
    cfg.timeoutMs = kTimeoutMs;
    if (STRM_AUTO_TakeAnswerToneFlag())
        cfg.options2 |= V22_OPT2_ANSWER_TONE;
    else
        cfg.options2 &= static_cast<uint8_t>(~V22_OPT2_ANSWER_TONE);

    if (pump)
        V22_delete(pump);
    pump = V22_create(nullptr, &cfg);
    if (!pump)
        return -1;
    lastCode = -1;
    diagnosticsMode = GetDiagnosticsMode();
    // The register's byte is a signed level.
    const int8_t s220 =
        static_cast<int8_t>(QRBMDM_GetSRegister(STRM_CONTROLLER_ID, kSregTransmitGain) & 0xFF);
    txGain = fFltutlExtractPowerValueFromTable(static_cast<float>(s220) * 0.01f);
    stopTimeUs = STRM_MDM_GetLastStopTimeUs();
    muting = 1;
    return 0;
}

int32_t STRM_V22_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend)
{
    if (!pump)
        return -1;
    float *tx = static_cast<float *>(txSamples);
    // In: the symbols to send and the samples received; out: the symbols
    // received in the second count.
    uint32_t symbols = kBlockSymbols, received = kBlockSamples;
    const int32_t status = V22_modem(pump, txUnits, tx, static_cast<const float *>(rxSamples),
                                     rxUnits, &symbols, &received);
    for (uint32_t i = 0; i < kBlockSamples; ++i)
        tx[i] *= txGain;
    if (muting) {
        // Once over, the window stays over: the clock comes round again.
        const uint32_t since = msSinceStop();
        if (since < STRM_V22_MUTE_MS)
            sysdep_memset(tx, 0, STRM_V22_MutedSamples(STRM_V22_MUTE_MS - since) * sizeof(float));
        else
            muting = 0;
    }
    *rxCount = kBlockSamples;
    *txCount = kBlockSamples;
    *unitsReceived = received <= kBlockSymbols ? received : kBlockSymbols;
    *unitsToSend = V22_STATUS_CODE(status) ? 0 : kBlockSymbols;
    return status;
}

void STRM_V22_DP_Delete(void)
{
    if (pump)
        V22_delete(pump);
    pump = nullptr;
}

int32_t V22Stat(int32_t status)
{
    const int32_t code = static_cast<int32_t>(V22_STATUS_CODE(status));
    if (code != lastCode && (code == V22_ST_CONNECTED_2400 || code == V22_ST_CONNECTED_1200) &&
        pump) {
        V22Status st;
        sysdep_memset(&st, 0, sizeof(st));
        V22_status(pump, &st);
        STRM_MDM_SetAdaptiveBitAndBaudRate(st.rxRate, st.txRate, 0xFFFF);
    }
    lastCode = code;
    if (code == V22_ST_DATA)
        return 1;
    if (code >= V22_ST_HANDSHAKE && code <= V22_ST_CONNECTED_1200)
        return 0;
    if (code & V22_ST_FAILURE_BIT)
        return -1;
    return 0;
}

uint32_t STRM_V22_DP_GetConstl(void *points, uint32_t most)
{
    const int maximum = static_cast<int>(most > 0x7FFFFFFF ? 0x7FFFFFFF : most);
    int32_t *buffer = static_cast<int32_t *>(points);
    const int n = diagnosticsMode == kDiagnosticsEqualiser
                      ? STRM_VXX_DP_GetEqualizer(buffer, maximum)
                      : STRM_VXX_DP_GetConstl(buffer, maximum);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}
