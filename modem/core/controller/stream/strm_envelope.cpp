// The data envelope: once per transfer period, while a pump exists, the
// user's bytes move between the stream queues and the pump and the pump
// runs on one block of samples.  Samples are converted between the
// hardware's 16-bit form and the pump's floats, characters are packed into
// bauds and unpacked again (start/stop framing or the error-control
// session), the link's progress is reported and the transfer period follows
// the pump's requests.  Also the start and stop of the sample stream and the
// statistics of the envelope.
//
// Contexts: the period runs in the per-period bottom half, inside the
// float section of its event; the stream start and stop and the session's
// creation run where pumps are created (task context).
#include "controller/country/country.h"
#include "controller/registry/general_params.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_v34.h"
#include "controller/stream/strm_v90_adapter.h"
#include "errorcontrol/ec_v42.h"

namespace
{

constexpr uint32_t kBaudsMax = 11200;
constexpr uint32_t kBytesMax = STRM_BYTE_AREA;
constexpr uint32_t kMonitorSamples = 1024;
constexpr uint32_t kSregSpeakerMode = 29;
constexpr uint32_t kSregEngineTime = 95;
constexpr uint32_t kSpeakerAlwaysOn = 2;
constexpr uint32_t kHwPropStartFailed = 1;
constexpr uint32_t kHwPropHwControl = 9;
constexpr uint32_t kDefaultPeriod = 160;
constexpr uint32_t kLucentPeriod = 40;
constexpr uint32_t kLucentGranularity = 4;
constexpr uint32_t kStartChannels = 2;
constexpr uint32_t kCharBits = 10;

// Period buffers, static and sized for the largest block.
int16_t rxSamples[STRM_PERIOD_SAMPLES_MAX];
int16_t txSamples[STRM_PERIOD_SAMPLES_MAX];
float rxFloat[STRM_PERIOD_SAMPLES_MAX];
float txFloat[STRM_PERIOD_SAMPLES_MAX];
uint32_t rxBauds[kBaudsMax];
uint32_t txBauds[kBaudsMax];
// Without framing the pump reads and writes these two arrays directly. With start/stop framing
// they hold the characters before packing and after unpacking.
uint8_t rxBytes[kBytesMax];
uint8_t txBytes[kBytesMax];
uint32_t txHeld; // transmit characters taken from the queue and not yet sent
// A sliding window over the latest received samples, the newest at the end.
int16_t onlineMonitor[kMonitorSamples];
uint32_t onlineMonitorOn;
uint32_t onlineMonitorFill;

// Counters.
uint32_t charsAcceptedTotal;
// Characters in the current unbroken run of periods with data; one empty period sets it back to 0.
uint32_t charsAcceptedRecent;
uint32_t charsTransmittedTotal;
uint32_t charsTransmittedRecent;
uint32_t samplesAccepted;
uint32_t samplesTransmitted;
uint32_t avgRxRate;
uint32_t avgTxRate;
uint32_t lastStopTimeUs;

// Error-control session.
uint32_t v42Created;
uint32_t engineMade;         // the engine of this module, not an outside one
int32_t externalHandle = -1; // the outside engine's framing handle
char engineVersion[V42VMI_VERSION_SIZE];

// Register value taken when the stream starts. Switching the speaker off at connection goes by
// this, not by a later change of the register.
uint32_t speakerModeAtStart;

// Speed codes of the error-control engine by line bit rate.
struct SpeedCode {
    uint32_t rate;
    uint32_t code;
};
const SpeedCode kSpeedCodes[] = {
    {75, 2},     {300, 2},    {600, 2},    {1200, 2},   {2400, 3},   {4800, 4},   {7200, 5},
    {9600, 6},   {12000, 7},  {14400, 8},  {16800, 9},  {19200, 10}, {21600, 11}, {24000, 12},
    {26400, 13}, {28000, 14}, {28800, 14}, {29333, 14}, {30667, 14}, {31200, 14}, {32000, 14},
    {33333, 14}, {33600, 14}, {34000, 14}, {34667, 14}, {36000, 14}, {37333, 14}, {38000, 14},
    {38667, 14}, {40000, 14}, {41333, 14}, {42000, 14}, {42667, 14}, {44000, 14}, {45333, 14},
    {46000, 14}, {46667, 14}, {48000, 14}, {49333, 14}, {50000, 14}, {50667, 14}, {52000, 14},
    {53333, 14}, {54000, 14}, {54667, 14}, {56000, 14}, {58000, 14}, {60000, 14},
};
constexpr uint32_t kSpeedCodeDefault = 14;

// Exact match without rounding: 14400 gives 8, while a rate missing from the table, such as 12500,
// gives the default 14.
uint32_t speedCode(uint32_t rate)
{
    for (const SpeedCode &c : kSpeedCodes)
        if (c.rate == rate)
            return c.code;
    return kSpeedCodeDefault;
}

uint32_t smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

uint32_t sreg(uint16_t n)
{
    // A negative answer is read as 0, so callers can treat the register as unsigned.
    int v = QRBMDM_GetSRegister(STRM_CONTROLLER_ID, n);
    return v < 0 ? 0 : static_cast<uint32_t>(v);
}

void reportStreamState(uint32_t code)
{
    StreamStatus snapshot;
    STRM_STAT_GetSTAT(&snapshot);
    STRM_STAT_ChangeStreamState(&snapshot, code);
}

// Bits per second of 10-bit characters: rate x 10 x bytes / samples.
uint32_t averageRate(uint32_t rate, uint32_t bytes, uint32_t samples)
{
    if (samples == 0)
        return 0;
    // The product needs 64 bits: 8000 * 10 * 100000 is already 8,000,000,000. As an example, 300
    // bytes in 80000 samples at 8000 Hz give 300 bit/s.
    uint64_t v = static_cast<uint64_t>(rate) * kCharBits * bytes / samples;
    return static_cast<uint32_t>(v & 0xFFFF);
}

// Goes by the status after Monitor or AutoModeMonitor had its say, as that is what lastStatus
// holds once the envelope has run.
bool inDataMode(const ModemProtocolRecord &r)
{
    return r.lastStatus == r.dataStatus;
}

// Bauds the pump exchanges in a period of the framed kinds.
uint32_t baudsPerPeriod(const ModemProtocolRecord &r)
{
    // baudsInForce 0 means no fixed number, and the pump's last request counts instead. The limit
    // is the size of the baud arrays.
    return smaller(r.baudsInForce ? r.baudsInForce : r.bytesToPump, kBaudsMax);
}

// An outside engine's symbols pass the adapter's entries with its own
// framing handle (none: the entries answer 0).
uint32_t outsideEngine()
{
    return static_cast<uint32_t>(externalHandle);
}

void addToMonitor(const int16_t *samples, uint32_t count)
{
    if (!onlineMonitorOn || count == 0)
        return;
    // A block as long as the window replaces it entirely, and only its last 1024 samples are kept.
    if (count >= kMonitorSamples) {
        sysdep_memcpy(onlineMonitor, samples + count - kMonitorSamples, sizeof(onlineMonitor));
        onlineMonitorFill = kMonitorSamples;
        return;
    }
    // For a block of 160 samples 864 old ones stay, and the new ones go to positions 864 to 1023.
    uint32_t keep = kMonitorSamples - count;
    sysdep_memcpy(onlineMonitor, onlineMonitor + count, keep * sizeof(int16_t));
    sysdep_memcpy(onlineMonitor + keep, samples, count * sizeof(int16_t));
    onlineMonitorFill = smaller(onlineMonitorFill + count, kMonitorSamples);
}

// The timer of the error-control engine ticks every 10 ms: twice in each
// 160-sample stretch, once in the envelope and once after it.
void tickBeforeRun(const ModemProtocolRecord &r)
{
    // With four periods to the stretch this ticks before periods 0, 4, 8, and tickAfterRun ticks
    // after 3, 7, 11. With one period to the stretch both ticks fall in the same period.
    if (r.periodsPer160 && r.ecTimerCounter % r.periodsPer160 == 0)
        TCI_timer_10ms();
}

void tickAfterRun(ModemProtocolRecord &r)
{
    // The counter moves on only here. A path that skips this call would hold the engine's clock
    // still.
    uint32_t old = r.ecTimerCounter++;
    if (r.periodsPer160 && old % r.periodsPer160 == r.periodsPer160 - 1)
        TCI_timer_10ms();
}

// Fills the transmit side with silence for a longer period without stopping the stream. With
// ptcInForce 160, ptcRequested 48, txAhead 2 and ptcGap 1 it writes two blocks of 160, then 160 -
// 48 = 112 more, since one old period is already ahead. delaySamples grows by the 432 written.
void primeTransmitSide(ModemProtocolRecord &r)
{
    uint32_t block = smaller(r.ptcInForce, STRM_PERIOD_SAMPLES_MAX);
    sysdep_memset(txSamples, 0, block * sizeof(int16_t));
    uint32_t written = 0;
    for (uint32_t i = 0; i < r.txAhead; ++i) {
        HW_Write(txSamples, block);
        written += block;
    }
    uint32_t gapSamples = static_cast<uint32_t>(r.ptcGap) * r.ptcRequested;
    if (block > gapSamples) {
        HW_Write(txSamples, block - gapSamples);
        written += block - gapSamples;
    }
    r.delaySamples += written;
    STRM_IRQ_SetDataPumpHandlingMode(1);
}

// The size of the next period: the hardware's, or the pump's once the
// hardware took it.
uint32_t iProbeForPTCUpdate(ModemProtocolRecord &r)
{
    // ptcInForce is what the pump's last Run asked for. It is offered to the hardware in each
    // probed period.
    int ok = HW_SetProp(STRM_HWPROP_PTC_SIZE, r.ptcInForce);
    // Sizes agree and the hardware took them: the one-shot is armed again, so that the next change
    // gets its preparations.
    if (ok && r.ptcRequested == r.ptcInForce) {
        STRM_MDM_SetFirstPTCRequest();
        return static_cast<uint32_t>(HW_GetProp(STRM_HWPROP_PTC_SIZE));
    }
    int32_t txAtten = uSTRM_SREG_GetTransmissionAttenuationLevel();
    int32_t rxAtten = uSTRM_SREG_GetReceptionAttenuationLevel();
    if (STRM_MDM_TakeFirstPTCRequest()) {
        // The old number of bauds belonged to the old period size. With 0, baudsPerPeriod follows
        // the pump's requests.
        r.baudsInForce = 0;
        // The engine's 10 ms ticks are counted in periods, so a new size needs a new count.
        uint32_t per160 = r.ptcInForce ? (r.sampleRate / 8000) * 160 / r.ptcInForce : 1;
        r.periodsPer160 = per160 ? per160 : 1;
        if (r.GetAttenuationValue) {
            HW_SetProp(STRM_HWPROP_TX_ATTEN,
                       static_cast<uintptr_t>(r.GetAttenuationValue(1) + txAtten));
            int32_t rx = r.GetAttenuationValue(0) + rxAtten;
            // The receive attenuation is written only when the sum of the pump's value and the
            // user's level is not 0.
            if (rx != 0)
                HW_SetProp(STRM_HWPROP_RX_ATTEN, static_cast<uintptr_t>(rx));
        }
    }
    uint32_t record = CurrentModemProtocol;
    // The pump wants more samples than the last period had. Depending on the pump this means a
    // swap, a restart of the stream, or silence added while the stream runs on.
    if (r.ptcRequested < r.ptcInForce) {
        if (record == STRM_DP_V90) {
            if (STRM_V90_IsFallbackToV34Requested() && SmgrStatus.modemActive) {
                // V.34 starts its phase 3 from what V.90's phase 2 found.
                uint32_t report[STRM_V34_PHASE2_WORDS];
                sysdep_memset(report, 0, sizeof(report));
                STRM_V90_GetPhase2Report(report);
                RegisterPhaseIIReport(report);
                // Set before the replacement is filed, so that the error-control session survives
                // the change of pumps.
                STRM_MDM_PreventV42Deletion();
                STRM_MDM_SetV90RateDecrease();
                STRM_MDM_ReplaceDataPump(STRM_DP_V34);
            } else {
                STRM_V90_SetPTCSize(r.ptcInForce);
                HW_SetProp(STRM_HWPROP_SAMPLING, 2);
                // The restart makes QRB_HW_StartStream read the pump's table again and start the
                // hardware with its values.
                QRB_HW_StopStream(STRM_STREAM_SAMPLES);
                QRB_HW_StartStream(STRM_STREAM_SAMPLES);
            }
        } else if (STRM_V34_IsK56Enabled()) {
            STRM_MDM_ReplaceDataPump(STRM_DP_K56FLEX);
        } else {
            primeTransmitSide(r);
        }
    } else if (r.ptcRequested > r.ptcInForce) {
        // The pump wants shorter periods again, which is treated as a retrain: the attenuations
        // return to the user's levels alone, without the pump's share.
        HW_SetProp(STRM_HWPROP_TX_ATTEN, static_cast<uintptr_t>(txAtten));
        HW_SetProp(STRM_HWPROP_RX_ATTEN, static_cast<uintptr_t>(rxAtten));
        reportStreamState(STRM_STREAM_RETRAIN);
        if (record == STRM_DP_K56FLEX) {
            STRM_MDM_SetK56RateDecrease();
            STRM_MDM_PreventV42Deletion();
            STRM_MDM_ReplaceDataPump(STRM_DP_V34);
        } else {
            if (record == STRM_DP_V90)
                STRM_V90_SetPTCSize(r.ptcInForce);
            QRB_HW_StopStream(STRM_STREAM_SAMPLES);
            QRB_HW_StartStream(STRM_STREAM_SAMPLES);
            // Comes after the restart and puts requested size and size in force back to ptcSize,
            // so the return value below is the starting size again.
            STRM_MDM_ResetRunTimeValues(&r);
        }
    }
    if (r.InitRunTimeVariables)
        r.InitRunTimeVariables();
    // The caller stores this in ptcRequested. With both sizes equal, the next period runs the pump
    // again.
    return r.ptcInForce;
}

} // namespace

uint32_t STRM_MDM_SpeakerModeAtStart(void)
{
    return speakerModeAtStart;
}

// ---------------------------------------------------------------------------
// Stream control.

uint32_t QRB_HW_StartStream(uint32_t kind)
{
    // Both kinds lead to the same start of the whole stream; any other kind is refused with 0.
    if (kind != STRM_STREAM_SAMPLES && kind != STRM_STREAM_TX_SIDE)
        return 0;
    speakerModeAtStart = sreg(kSregSpeakerMode);
    // Cleared before the attempt and set to 1 only if HW_Start fails, so an old failure can't be
    // mistaken for a new one.
    HW_SetProp(kHwPropStartFailed, 0);
    HW_SetProp(kHwPropHwControl, uSTRM_SREG_GetHWControl());
    STARTPARAM start = {};
    start.baseRate = SmgrStatus.streamRate[0] ? SmgrStatus.streamRate[0] : 8000;
    bool lucent = IsLucentHWDriverUsed() != 0;
    start.periodSamples = lucent ? kLucentPeriod : kDefaultPeriod;
    start.granularity = lucent ? kLucentGranularity : 1;
    start.rxChannels = kStartChannels;
    start.txChannels = kStartChannels;
    // Without a pump the values above stand: the configured rate or 8000 Hz, with a fixed period.
    // With a pump its record replaces them.
    if (DPCreated) {
        ModemProtocolRecord &r = *STRM_MDM_GetCurrentModemData();
        // Has to run before the record is read below, as it may change the very fields used there.
        if (r.UpdateTableParameters)
            r.UpdateTableParameters();
        start.periodSamples = r.ptcSize;
        // Hardware periods of 5 ms, grouped to make one pump period: 8000 / 200 = 40 samples, and
        // a pump period of 160 gives a granularity of 4. The test for 200 keeps the divisor from
        // being 0.
        if (lucent && r.sampleRate >= 200) {
            start.periodSamples = r.sampleRate / 200;
            start.granularity = r.ptcSize / start.periodSamples;
        }
        start.baseRate = r.sampleRate;
        start.primePeriods = r.ptcGap;
        if (r.startFlags60)
            start.flags |= STARTPARAM_F_PRIME_FROM_CALLBACK | STARTPARAM_F_PUMP_PRIME;
        if (r.rateForcing == 1)
            start.flags |= STARTPARAM_F_BASE_RATE;
    }
    uint32_t rxRate = 0, txRate = 0, rxMono = 0, txMono = 0;
    uSTRM_SREG_GetAudioSampleRateEx(&rxRate, &txRate, &rxMono, &txMono);
    start.rxRate = rxRate;
    start.txRate = txRate;
    // The mono settings have the last word on the channel count.
    start.rxChannels = rxMono ? 1 : kStartChannels;
    start.txChannels = txMono ? 1 : kStartChannels;
    if (!HW_Start(&start)) {
        HW_SetProp(kHwPropStartFailed, 1);
        return 0;
    }
    return 1;
}

uint32_t QRB_HW_StopStream(uint32_t kind)
{
    if (kind != STRM_STREAM_SAMPLES && kind != STRM_STREAM_TX_SIDE)
        return 0;
    // Taken before HW_Stop, so the time does not include however long the stop takes.
    lastStopTimeUs = sysdep_get_utime();
    HW_Stop();
    return 1;
}

uint32_t STRM_MDM_GetLastStopTimeUs(void)
{
    return lastStopTimeUs;
}

// ---------------------------------------------------------------------------
// The error-control session and the packing.

void InitV42Session(uint32_t mode, uint32_t creating)
{
    ModemProtocolRecord &r = *STRM_MDM_GetCurrentModemData();
    // The same six values in the same order serve as the arguments of V42VMI_create and as the
    // block of a V42VMI_REQ_STEP. The third is 1 when the mode is the record's side2Mode, which
    // creation uses for any side but the originator's.
    uint32_t words[6] = {speedCode(r.bitRate),
                         r.bitsPerBaud,
                         mode == r.side2Mode ? 1u : 0u,
                         static_cast<uint32_t>(GetV44GenConfig()),
                         static_cast<uint32_t>(GetV44ComprCheckPeriod()),
                         static_cast<uint32_t>(GetV44ComprFactorThresh())};
    bool external = STRM_MDM_IsExternalV42() != 0;
    if (creating) {
        // A session left by the previous pump is kept as it is. This is the other half of
        // STRM_MDM_PreventV42Deletion: the new pump goes on with it.
        if (v42Created)
            return;
        if (external) {
            externalHandle = VMI_PhysicallyCreate(r.bitsPerBaud);
        } else {
            V42VMI_create(words[0], words[1], words[2], words[3], words[4], words[5]);
            engineMade = 1;
            V42VMIGetDetailedAsciiVersion(engineVersion, sizeof(engineVersion));
        }
        v42Created = 1;
        return;
    }
    // Without creation only the changed line values are passed on: the bits per baud to an outside
    // engine, all six words to the module's own.
    if (external)
        VMI_UpdateBitsInBaud(externalHandle, r.bitsPerBaud);
    else
        V42VMI_main(V42VMI_REQ_STEP, words);
}

void STRM_MDM_DeleteV42Session(void)
{
    if (!v42Created)
        return;
    // Goes by what was really created, the handle and engineMade, and not by the external setting,
    // which may have been switched since.
    if (externalHandle >= 0) {
        VMI_PhysicallyDelete(externalHandle);
        externalHandle = -1;
    }
    if (engineMade) {
        V42VMI_delete();
        engineMade = 0;
    }
    v42Created = 0;
}

void STRM_MDM_DeleteExternalInstance(void)
{
    // For start/stop framing, where an outside handle exists without v42Created being set. Calling
    // it with no handle does nothing.
    if (externalHandle >= 0) {
        VMI_PhysicallyDelete(externalHandle);
        externalHandle = -1;
    }
}

uint32_t STRM_MDM_IsV42Created(void)
{
    return v42Created;
}

// Called with creating set before the pump's Create, and with it clear to pass new bits per baud
// to a packer or session that already exists. Records without framing only get their mode noted.
void InitPackingMode(uint32_t mode, uint32_t creating)
{
    ModemProtocolRecord &r = *STRM_MDM_GetCurrentModemData();
    r.createMode = mode;
    // Characters taken from the queue for the previous pump are dropped, so they don't open the
    // new pump's transmission.
    if (creating)
        txHeld = 0;
    if (r.framing == STRM_FRAMING_V14) {
        if (!STRM_MDM_IsExternalV42()) {
            // A new pump starts clean: nothing of the last call's
            // characters goes to the next peer.
            if (creating)
                V14_Reset();
            V14_SetBaud(r.bitsPerBaud);
        } else if (creating) {
            externalHandle = VMI_PhysicallyCreate(r.bitsPerBaud);
        } else {
            VMI_UpdateBitsInBaud(externalHandle, r.bitsPerBaud);
        }
    } else if (r.framing == STRM_FRAMING_EC) {
        InitV42Session(mode, creating);
    }
}

// ---------------------------------------------------------------------------
// One period.

namespace
{

// After Run: the received bauds become characters.  Answers the bytes
// received for the receive queue (the engine of a session delivers its
// own).
uint32_t PostDataPumpHandling(ModemProtocolRecord &r, uint32_t rxUnits)
{
    bool external = STRM_MDM_IsExternalV42() != 0;
    uint32_t bits = rxUnits * r.bitsPerBaud;
    if (r.framing == STRM_FRAMING_V14) {
        if (external)
            return V42VMI_putbits(rxBauds, rxUnits, outsideEngine());
        // Outside data mode the bauds carry no user characters, and unpacking them would fill the
        // receive queue with rubbish.
        if (!inDataMode(r))
            return 0;
        // Never more characters than the byte buffer holds, with the
        // bits of up to three the unpacker still holds from the last call.
        if (bits > (kBytesMax - 4) * kCharBits)
            bits = (kBytesMax - 4) * kCharBits;
        uint32_t produced = 0;
        V14_UnPack(rxBauds, static_cast<int32_t>(bits), rxBytes, &produced);
        return smaller(produced, kBytesMax);
    }
    if (r.framing != STRM_FRAMING_EC)
        return 0;
    if (!external) {
        // The pump has not reached data yet, so the engine is left alone. The tick counter still
        // has to advance, hence the call before returning.
        if (r.linkPhase == STRM_LINK_NOT_CREATED || r.linkPhase == STRM_LINK_CREATED) {
            tickAfterRun(r);
            return 0;
        }
        // The start request goes out once: the phase moves from STRM_LINK_DATA to
        // STRM_LINK_EC_STARTING below, and later periods send steps.
        uint32_t request = r.linkPhase == STRM_LINK_DATA ? V42VMI_REQ_START : V42VMI_REQ_STEP;
        uint32_t began = sysdep_get_utime();
        uint32_t answer = V42VMI_main(request, nullptr);
        // In units of 10 microseconds, with the low eight bits stored: 750 us is shown as 75,
        // while 3000 us gives 300 and is shown as 44.
        uint32_t took = (sysdep_get_utime() - began) / 10u;
        QRBMDM_PutSRegister(STRM_CONTROLLER_ID, kSregEngineTime, static_cast<int>(took & 0xFF));
        if (r.linkPhase == STRM_LINK_DATA)
            r.linkPhase = STRM_LINK_EC_STARTING;
        if (answer == V42VMI_RES_ESTABLISHED && r.linkPhase == STRM_LINK_EC_STARTING) {
            // The engine's answer is the same with and without error control; the register tells
            // which of the two phases applies.
            r.linkPhase = bSTRM_SREG_GetV42OperableMode() ? STRM_LINK_EC_ESTABLISHED
                                                          : STRM_LINK_ESTABLISHED_NO_EC;
            reportStreamState(STRM_STREAM_CONNECTED);
            V80_ReportConnectionRate(r.bitRate, r.bitRate);
            if (speakerModeAtStart != kSpeakerAlwaysOn)
                HW_SetProp(STRM_HWPROP_SPEAKER, 0);
        } else if (answer == V42VMI_RES_RELEASED && r.linkPhase != STRM_LINK_RETRAIN) {
            // A nonzero CheckHangupCompletion leaves phase and reports untouched for this period,
            // and the question is asked again at the next such answer.
            if (!(r.CheckHangupCompletion && r.CheckHangupCompletion())) {
                // Read before the phase is overwritten on the next line. A release begun on this
                // side is not reported as a disconnection by the peer.
                bool local = r.linkPhase == STRM_LINK_LOCAL_RELEASE;
                r.linkPhase = STRM_LINK_REMOTE_RELEASE;
                // With the delay already running nothing more is done, although the engine may
                // repeat its answer.
                if (!local && !STRM_MDM_IsDisconnectionDelayed()) {
                    if (GetDelayAfterCounterpartDisconnection() != 0)
                        STRM_MDM_StartDisconnectionDelay();
                    else
                        STRM_MDM_ReportDisconnection();
                }
            }
        } else if (answer == V42VMI_RES_RETRAIN) {
            STRM_MDM_InitiateRetrain();
        } else if (answer == V42VMI_RES_RENEGOTIATE) {
            STRM_MDM_InitiateRateRenegotiation();
        }
    }
    // Runs after the engine's step, so the bits received now are acted on in a later step. An
    // outside engine gets its bits here too, without the phase handling above.
    V42VMI_putbits(rxBauds, rxUnits, external ? outsideEngine() : 0);
    tickAfterRun(r);
    return 0;
}

// Run with its conversions and packing; answers the bytes received.
uint32_t InvokeDataPumpEnvelope(ModemProtocolRecord &r, uint32_t count, uint32_t *request)
{
    // The record keeps the scales as raw bits. Copying the bytes gives the float without a
    // conversion, and raw bits of 0 mean that the pump works on 16-bit samples directly.
    float txScale = 0, rxScale = 0;
    sysdep_memcpy(&txScale, &r.txScaleBits, sizeof(float));
    sysdep_memcpy(&rxScale, &r.rxScaleBits, sizeof(float));
    void *txBlock = r.txScaleBits ? static_cast<void *>(txFloat) : static_cast<void *>(txSamples);
    void *rxBlock = rxSamples;
    if (r.rxScaleBits) {
        for (uint32_t i = 0; i < count; ++i)
            rxFloat[i] = static_cast<float>(rxSamples[i]) * rxScale;
        rxBlock = rxFloat;
    }

    bool external = STRM_MDM_IsExternalV42() != 0;
    uint32_t units = 0;
    // Without framing the pump gets the byte arrays through word pointers; the framed kinds switch
    // to the baud arrays below.
    uint32_t *txUnits = reinterpret_cast<uint32_t *>(txBytes);
    uint32_t *rxUnits = reinterpret_cast<uint32_t *>(rxBytes);
    if (r.framing == STRM_FRAMING_NONE) {
        units = txHeld;
    } else {
        txUnits = txBauds;
        rxUnits = rxBauds;
        units = baudsPerPeriod(r);
        // For example, 48 bauds of 9 bits ask the packer for 432 bits.
        uint32_t bits = units * r.bitsPerBaud;
        if (r.framing == STRM_FRAMING_V14) {
            if (external) {
                V42VMI_getbits(txBauds, units, outsideEngine());
            } else {
                // The period took exactly the characters the packer asked
                // for, so it takes them all.
                int32_t delivered = 0;
                V14_Pack(txBytes, static_cast<int32_t>(txHeld), txBauds, &delivered,
                         static_cast<int32_t>(bits));
                txHeld = 0;
            }
        } else {
            if (!external) {
                // The engine is stepped before its bits are fetched, so frames it prepares in this
                // step can still go out in this period.
                V42VMI_main(V42VMI_REQ_STEP, nullptr);
                tickBeforeRun(r);
            }
            V42VMI_getbits(txBauds, units, external ? outsideEngine() : 0);
        }
    }

    // These go in as the sizes on offer and come back changed: rxCount as the block the pump wants
    // next, received as what it delivered, and toSend as its request for the next period.
    uint32_t rxCount = count, txCount = count, received = 0, toSend = units;
    int32_t status =
        r.Run ? r.Run(rxBlock, txBlock, rxUnits, txUnits, &rxCount, &txCount, &received, &toSend)
              : 0;
    if (r.framing == STRM_FRAMING_NONE) {
        // What the pump took leaves the held characters.
        uint32_t sent = smaller(units, txHeld);
        txHeld -= sent;
        if (txHeld)
            sysdep_memcpy(txBytes, txBytes + sent, txHeld);
    }
    // Stored raw for the monitor's run and again with its answer afterwards. PostDataPumpHandling
    // then judges data mode by the second value.
    r.lastStatus = static_cast<uint32_t>(status);
    r.ptcInForce = rxCount;
    // A candidate's status goes to the detector and bypasses the pump's own Monitor, which would
    // take an unexpected status during probing for a lost link.
    if (r.automodeCandidate)
        status = AutoModeMonitor(status);
    else if (r.Monitor)
        status = r.Monitor(status);
    r.lastStatus = static_cast<uint32_t>(status);

    uint32_t limit = r.framing == STRM_FRAMING_NONE ? kBytesMax : kBaudsMax;
    // Held to the array the pump wrote to, so that the steps after it can't read past its end.
    received = smaller(received, limit);
    uint32_t bytes = r.framing == STRM_FRAMING_NONE ? received : PostDataPumpHandling(r, received);

    // Converted after the run, when the pump's floats are complete, and scaled back to the
    // hardware's 16-bit form.
    if (r.txScaleBits) {
        uint32_t n = smaller(count, STRM_PERIOD_SAMPLES_MAX);
        for (uint32_t i = 0; i < n; ++i)
            txSamples[i] = STRM_FloatToSample(txFloat[i] * txScale);
    }
    *request = smaller(toSend, limit);
    return bytes;
}

} // namespace

void STRM_MDM_ActivateDataPumpProcess(void)
{
    if (!DPCreated)
        return;
    ModemProtocolRecord &r = *STRM_MDM_GetCurrentModemData();
    // A size of 0 or above the period buffers can't be run. Such a period uses the size in force,
    // cut to the buffers, and sends silence.
    bool refused = r.ptcRequested == 0 || r.ptcRequested > STRM_PERIOD_SAMPLES_MAX;
    uint32_t count = refused ? smaller(r.ptcInForce, STRM_PERIOD_SAMPLES_MAX) : r.ptcRequested;
    // Outside data mode no characters are taken, so the user's data waits in the queue until the
    // link is up.
    uint32_t bytesToSend = inDataMode(r) ? r.bytesToPump : 0;
    if (r.framing == STRM_FRAMING_V14 && !STRM_MDM_IsExternalV42()) {
        // Exactly the characters the packer needs for this period's bauds.
        uint32_t required = 0;
        // Taking more than the packer needs would lose characters, because the envelope treats all
        // held ones as sent.
        V14_GetRequiredCharNum(static_cast<int32_t>(baudsPerPeriod(r) * r.bitsPerBaud), &required);
        bytesToSend = inDataMode(r) ? required : 0;
    }
    uint32_t received = 0;
    // Keeps the pump's last request if it does not run in this period.
    uint32_t request = r.bytesToPump;
    uint32_t rate = SmgrStatus.streamRate[0] ? SmgrStatus.streamRate[0] : r.sampleRate;

    if (STRM_SYNT_bSamplesForDataPumpAvailable(rxSamples, txSamples, count)) {
        // Error-control sessions are left out, as their bits come from V42VMI_getbits and not from
        // this queue.
        if (bytesToSend && r.framing != STRM_FRAMING_EC) {
            // Characters still held take up the front of the buffer, and new ones may fill only
            // the rest.
            uint32_t room = kBytesMax - txHeld;
            uint32_t taken =
                GetQue(&Que[STRM_Q_TX_DATA], txBytes + txHeld, smaller(bytesToSend, room), 1);
            txHeld += taken;
            charsTransmittedTotal += taken;
            charsTransmittedRecent = taken ? charsTransmittedRecent + taken : 0;
        }
        addToMonitor(rxSamples, count);
        samplesTransmitted += count;
        avgTxRate = averageRate(rate, charsTransmittedTotal, samplesTransmitted);
        // With the two sizes apart a change is still being settled. The pump is skipped and
        // silence goes out until they agree.
        if (!refused && r.ptcRequested == r.ptcInForce) {
            received = InvokeDataPumpEnvelope(r, count, &request);
        } else {
            sysdep_memset(txSamples, 0, count * sizeof(int16_t));
        }
    }
    // Written whether or not samples were available, so the transmit side gets its block in each
    // period while a pump exists.
    HW_Write(txSamples, count);

    // No probing before the pump is fully created or once it has reported disconnection, as a
    // change of size could then restart the stream or file a swap.
    if (r.linkPhase != STRM_LINK_NOT_CREATED &&
        r.lastStatus != static_cast<uint32_t>(r.disconnectStatus))
        r.ptcRequested = iProbeForPTCUpdate(r);

    samplesAccepted += count;
    charsAcceptedTotal += received;
    charsAcceptedRecent = received ? charsAcceptedRecent + received : 0;
    avgRxRate = averageRate(rate, charsAcceptedTotal, samplesAccepted);
    // lastStatus was renewed by the run above, so this is the data mode of the current period.
    // Bytes received while training are counted but not passed on.
    if (inDataMode(r) && received && r.framing != STRM_FRAMING_EC)
        PutQue(&Que[STRM_Q_RX_DATA], rxBytes, received, 0);
    r.bytesToPump = request;
}

// ---------------------------------------------------------------------------
// Statistics and the on-line monitor.

void STRM_MDM_InitStatistics(void)
{
    charsAcceptedTotal = 0;
    charsAcceptedRecent = 0;
    charsTransmittedTotal = 0;
    charsTransmittedRecent = 0;
    samplesAccepted = 0;
    samplesTransmitted = 0;
    avgRxRate = 0;
    avgTxRate = 0;
    // The same mark as after a creation: no status reported yet.
    STRM_MDM_GetCurrentModemData()->lastStatus = 0xFFFF;
}

void STRM_MDM_GetStatistics(StrmStatistics *stats)
{
    if (!stats)
        return;
    const ModemProtocolRecord &r = *STRM_MDM_GetCurrentModemData();
    stats->charsAccepted = charsAcceptedTotal;
    stats->charsTransmitted = charsTransmittedTotal;
    stats->avgRxRate = avgRxRate;
    stats->avgTxRate = avgTxRate;
    stats->lastStatus = r.lastStatus & 0xFFFF;
    // The rate is shown only while the modem is active and cut to 16 bits; both fields carry the
    // same figure.
    stats->bitRate = SmgrStatus.modemActive ? (r.bitRate & 0xFFFF) : 0;
    stats->bitRate2 = stats->bitRate;
}

// The caller's record needs 513 words: a flag and 1024 samples of two bytes each. The first word
// is 1 when samples follow and 0 when there are none.
void STRM_MDM_GetOnLineData(uint32_t *record)
{
    if (!record)
        return;
    // The first call switches collecting on, so the sample path does this work only after someone
    // has asked.
    if (!onlineMonitorOn) {
        sysdep_memset(onlineMonitor, 0, sizeof(onlineMonitor));
        onlineMonitorFill = 0;
        onlineMonitorOn = 1;
    }
    // Keeps the sample path from shifting the window while it is copied and emptied.
    StrmIrqMask mask;
    if (DPCreated && onlineMonitorFill) {
        record[0] = 1;
        // The whole window goes out even when partly filled. As new samples enter at the end, the
        // unfilled part is the zeros in front.
        sysdep_memcpy(record + 1, onlineMonitor, sizeof(onlineMonitor));
        sysdep_memset(onlineMonitor, 0, sizeof(onlineMonitor));
        onlineMonitorFill = 0;
        return;
    }
    record[0] = 0;
}

// Hands out the period buffers themselves, not copies: their contents change with each period.
// Either pointer may be null.
void GetSamplesBufsADR(int16_t **in, int16_t **out)
{
    if (in)
        *in = rxSamples;
    if (out)
        *out = txSamples;
}

// ---------------------------------------------------------------------------
// Round-trip test of the data submode: the initiator sends a text and times
// its return, the responder echoes what it receives.

namespace
{

const char kTestMessage[] = "Test Message sent";
constexpr uint32_t kTestReceiveMost = 150;
constexpr uint32_t kTestStrings = 4;
constexpr uint32_t kTestInitiator = 1;
// 1 when the next text may be sent, 0 while its return is awaited.
uint32_t testSendAllowed = 1;
uint32_t testStringsSent;
uint32_t testSentAtUs; // microseconds: a difference stays right across the clock's wrap

} // namespace

void HandleStrmMdmSubMode(void)
{
    // With an outside error-control engine on the running pump the test stays out of the queues.
    if (QRBSTRM_bMDMGetRemoteV42ModeIndicator())
        return;
    // Switching the test off or losing the connection rearms it, so the next run starts again with
    // a full set of strings.
    if (!(uSTRM_SREG_GetTestRegVal() & 1) || !bModemsConnected) {
        testSendAllowed = 1;
        testStringsSent = 0;
        return;
    }
    uint8_t text[kTestReceiveMost];
    if (uSTRM_SREG_GetTestPar1() == kTestInitiator) {
        const uint32_t length = sizeof(kTestMessage) - 1;
        // Counts as sent only when all 17 characters went into the queue; the text's closing zero
        // is not sent. Otherwise the next call tries again and the clock is not started.
        if (testSendAllowed &&
            PutQue(&Que[STRM_Q_TX_DATA], reinterpret_cast<const uint8_t *>(kTestMessage), length,
                   0) == length) {
            testSendAllowed = 0;
            testStringsSent++;
            testSentAtUs = sysdep_get_utime();
        }
        uint32_t n = GetQue(&Que[STRM_Q_RX_DATA], text, sizeof(text), 1);
        // Any bytes that arrive while a text is out stop the clock; they are not compared with it.
        // Bytes that come at other times are taken from the queue and dropped.
        if (n && !testSendAllowed) {
            // In whole milliseconds: 45600 us is reported as 45.
            uint32_t elapsed = (sysdep_get_utime() - testSentAtUs) / 1000u;
            STRM_SREG_ReportLeastTestResult(elapsed);
            STRM_SREG_ReportMostTestResult(elapsed);
            // After the fourth return sending stays barred, which ends the run until the state is
            // reset above.
            if (testStringsSent < kTestStrings)
                testSendAllowed = 1;
        }
        return;
    }
    // The responder sends back what it got, at most 150 bytes per call; the remainder waits in the
    // queue for the next one.
    uint32_t n = GetQue(&Que[STRM_Q_RX_DATA], text, sizeof(text), 1);
    if (n)
        PutQue(&Que[STRM_Q_TX_DATA], text, n, 0);
}
