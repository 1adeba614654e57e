// The pump manager's creation, removal and replacement of pumps, the
// answer-delay silence in front of an answering pump, the status watch of
// the running pump, and its statistics, constellation and diagnostics.
//
// Contexts: requests come from the controller's task and from the sample
// path (bottom half); they are carried out by the deferred event
// "Datapump Replacement" in task context, one removal and one creation per
// event, so two pumps never exist at once.  The status watch runs on the
// sample path.
#include "controller/country/country.h"
#include "controller/country/events.h"
#include "controller/country/optmod.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_lowspeed.h"
#include "errorcontrol/ec_v42.h"
#include "lowspeed/float_section.h"

// Index into ModemProtocolDataBase of the pump created last. Removal leaves it unchanged, so it
// names a running pump only while DPCreated is 1.
uint32_t CurrentModemProtocol;
uint32_t DPCreated;

namespace
{

// One request. STRM_DP_NONE in remove or create means that half is not wanted; both halves filled
// in make a replacement.
struct ReplacementDesc {
    uint32_t side;
    uint32_t remove;
    uint32_t create;
};

// Two descriptors used alternately: the event's handler reads one while a
// request from the sample path may fill the other.
ReplacementDesc descriptors[2];
// Flips between 0 and 1 with each newly scheduled request; a request merged into a pending one
// does not flip it.
uint32_t nextDescriptor;
ReplacementDesc *pendingDesc; // scheduled and not yet taken by the handler

// Side given with the last STRM_MDM_CreateDP. Removals and replacements carry no side of their own
// and reuse this one.
uint32_t storedSide = STRM_SIDE_ORIGINATE;
uint32_t automodeActive;
// While set, removing an error-control pump leaves its session standing, so that the next pump
// carries on with it. It holds until EnableV42Deletion or STRM_MDM_ResetManager clears it.
uint32_t preventV42Deletion;
// A setting, not call state: STRM_MDM_ResetManager leaves it alone.
uint32_t externalV42;
uint32_t disconnectionDelay;
// One-shot: the next successful creation switches to data mode whatever the pump's kind, and
// clears it.
uint32_t forceStreamMode;
uint32_t unloadAll;
uint32_t unloadUnnecessary;
uint32_t k56RateDecrease;
uint32_t v90RateDecrease;
uint32_t linkDetected;
// One-shot taken by the envelope, so that the preparations for a new period size run once per
// change and not in each period.
uint32_t firstPtcRequest;
uint32_t NextModemProtocol;
uint32_t silenceNextDuringAutomode;

// The answer-delay silence: the record it leads to and the sine registers
// it borrowed (amplitude, start frequency, step, busy loop, answer delay).
uint32_t sinePending = STRM_DP_NONE;
uint32_t sineSaved[5];
// Guards the restore: without it a second STRM_MDM_SinCompletedTXPeriod would write old values
// over registers set since.
uint32_t sineSavedValid;

constexpr uint32_t kSamplingPureRemoval = 3;
constexpr uint32_t kSamplingK56 = 2;
constexpr uint32_t kSamplingV8ToV34 = 1;
constexpr uint32_t kV80Originate = 6;
constexpr uint32_t kV80Fallback = 0;
constexpr uint32_t kV80Answer = 8;
constexpr uint32_t kSilenceStartFrequency = 100;
constexpr uint32_t kAutomodeAnswerDelay = 4;
constexpr uint32_t kSpeakerAlwaysOn = 2;
constexpr uint32_t kSregSpeakerMode = 29;

// Constellation points kept for the diagnostics (8 bytes each).
uint8_t constellation[STRM_CONSTELLATION_POINTS * 8];
// 0 means no points were handed in, and STRM_MDM_GetConstelation then asks the running pump.
uint32_t constellationCount;

// Ties FloatPrefix and FloatSuffix to a C++ scope, so that the suffix runs on every way out.
// Copying is barred because two destructors would end the same section twice.
class FloatSection
{
  public:
    // With on false the object does nothing. Callers can thus declare it unconditionally and let a
    // record's floatSection flag decide.
    explicit FloatSection(bool on = true) : on_(on)
    {
        if (on_)
            token_ = FloatPrefix(area_);
    }
    ~FloatSection()
    {
        if (on_)
            FloatSuffix(token_, area_);
    }
    FloatSection(const FloatSection &) = delete;
    FloatSection &operator=(const FloatSection &) = delete;

  private:
    bool on_;
    uint32_t token_ = 0;
    alignas(8) uint8_t area_[FLOAT_SAVE_AREA_SIZE];
};

// All three registers must hold their values, 6, 0 and 8, at once; any other mix counts as off.
bool v80SettingOn()
{
    return uSTRM_SREG_GetV42OriginatorRequestedMode() == kV80Originate &&
           uSTRM_SREG_GetV42OriginatorFallbackMode() == kV80Fallback &&
           uSTRM_SREG_GetV42AnswererMode() == kV80Answer;
}

// Class 1 takes part in automode in any case, class 2 only with the adaptive answer setting on.
// Other classes stay out.
bool isCandidateClass(const ModemProtocolRecord &r)
{
    return r.automodeClass == 1 ||
           (r.automodeClass == 2 && bSTRM_SREG_GetAdaptiveAnswerModeSetting());
}

// Clears the mark in all records regardless of class. From then on the envelope hands a pump's
// status to its own Monitor instead of AutoModeMonitor.
void clearCandidates()
{
    for (uint32_t i = 0; i < STRM_DP_COUNT; ++i)
        ModemProtocolDataBase[i].automodeCandidate = 0;
}

void endAutomode()
{
    STRM_AUTO_Delete();
    for (uint32_t i = 0; i < STRM_DP_COUNT; ++i)
        if (isCandidateClass(ModemProtocolDataBase[i]))
            ModemProtocolDataBase[i].automodeCandidate = 0;
    automodeActive = 0;
}

void reportStreamState(uint32_t code)
{
    StreamStatus snapshot;
    STRM_STAT_GetSTAT(&snapshot);
    STRM_STAT_ChangeStreamState(&snapshot, code);
}

// The parameters stand in the order of sineSaved, so the saved array can be handed back index by
// index.
void setSineRegisters(uint32_t amplitude, uint32_t start, uint32_t step, uint32_t busy,
                      uint32_t delay)
{
    STRM_SREG_SinSetAmplitudeValue(amplitude);
    STRM_SREG_SinSetStartFrequencyValue(start);
    STRM_SREG_SinSetFrequencyStepValue(step);
    STRM_SREG_SinSetBusyLoopValue(busy);
    STRM_SREG_SetAnswerDelay(delay);
}

// Has to run before setSineRegisters, or the borrowed values would be saved in place of the
// user's.
void saveSineRegisters()
{
    sineSaved[0] = STRM_SREG_uSinGetAmplitudeValue();
    sineSaved[1] = STRM_SREG_uSinGetStartFrequencyValue();
    sineSaved[2] = STRM_SREG_uSinGetFrequencyStepValue();
    sineSaved[3] = STRM_SREG_uSinGetBusyLoopValue();
    sineSaved[4] = STRM_SREG_uGetAnswerDelay();
    sineSavedValid = 1;
}

// The event's handler found a descriptor: what it asks for, then the
// event's own steps around it.
void replace(const ReplacementDesc &d)
{
    // A swap of one pump for another is neither of the two, so the V.80 instance, a running
    // automode and the unloading requests pass through it untouched.
    bool pureCreation = d.remove == STRM_DP_NONE && d.create != STRM_DP_NONE;
    bool pureRemoval = d.remove != STRM_DP_NONE && d.create == STRM_DP_NONE;
    // An automode left from before is ended first. With automodeActive back at 0, a creation of
    // STRM_DP_AUTOMODE marks its candidates afresh and makes a new detector.
    if (pureCreation) {
        if (v80SettingOn())
            V80_CreateInstance();
        if (automodeActive)
            endAutomode();
    }
    // Set before the creation below, which starts the stream. STRM_DP_K56FLEX counts whatever it
    // replaces, STRM_DP_V34 only straight after STRM_DP_V8; a return from STRM_DP_K56FLEX to
    // STRM_DP_V34, for example, leaves the property as it is.
    if (d.create == STRM_DP_K56FLEX)
        HW_SetProp(STRM_HWPROP_SAMPLING, kSamplingK56);
    else if (d.create == STRM_DP_V34 && d.remove == STRM_DP_V8)
        HW_SetProp(STRM_HWPROP_SAMPLING, kSamplingV8ToV34);
    else if (pureRemoval)
        HW_SetProp(STRM_HWPROP_SAMPLING, kSamplingPureRemoval);

    // DPCreated is checked again because the request was filed earlier and the pump may have gone
    // since.
    if (d.remove != STRM_DP_NONE && DPCreated) {
        if (pureRemoval) {
            FloatSection fs;
            // Has to come before the removal, while the pump that the statistics describe still
            // exists.
            InitiateStatisticsUpdate(ModemProtocolDataBase[CurrentModemProtocol].UpdateStatistics);
            PrintDiagnostics();
        }
        // The pump's Delete has its own section (word 35); stopping the
        // hardware may sleep, which a float section must not.
        STRM_MDM_RemoveDPSynchronically();
    }
    if (d.create != STRM_DP_NONE)
        STRM_MDM_CreateDPSynchronically(d.side, d.create);
    if (pureRemoval) {
        if (v80SettingOn())
            V80_DeleteInstance();
        // The unloading requests were only noted until now, since a pump was still there.
        // Unloading everything outranks unloading the unnecessary, and both flags are cleared so
        // that neither carries over to the next removal.
        if (unloadAll)
            ScheduleDriverUnloading(DRIVER_UNLOAD_ALL);
        else if (unloadUnnecessary)
            ScheduleDriverUnloading(DRIVER_UNLOAD_UNNECESSARY);
        unloadAll = 0;
        unloadUnnecessary = 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Requests.

void STRM_MDM_ResetManager(void)
{
    // The mask covers the whole reset, so the sample path can't see it half done. The event is not
    // cancelled here: if it still fires, the handler finds pendingDesc empty and returns.
    StrmIrqMask mask;
    pendingDesc = nullptr;
    nextDescriptor = 0;
    storedSide = STRM_SIDE_ORIGINATE;
    automodeActive = 0;
    preventV42Deletion = 0;
    disconnectionDelay = 0;
    forceStreamMode = 0;
    unloadAll = 0;
    unloadUnnecessary = 0;
    k56RateDecrease = 0;
    v90RateDecrease = 0;
    sinePending = STRM_DP_NONE;
    sineSavedValid = 0;
    silenceNextDuringAutomode = 0;
    constellationCount = 0;
    clearCandidates();
}

// Files a request or merges it into the one still pending. With {remove V8, create V34} pending, a
// request to create K56FLEX turns it into {remove V8, create K56FLEX}, and a removal turns it into
// {remove V8, create none}. With {remove none, create V8} pending, a removal cancels the whole
// request.
void SwitchDataPumpsConditionally(uint32_t side, uint32_t remove, uint32_t create)
{
    // STRM_MDM_RemoveDP calls in with a mask of its own already held, so the masks must nest.
    StrmIrqMask mask;
    if (pendingDesc) {
        if (create == STRM_DP_NONE) {
            if (pendingDesc->create == STRM_DP_NONE)
                return; // a removal is pending already
            if (pendingDesc->remove == STRM_DP_NONE) {
                // Nothing was to go before it: the creation is withdrawn.
                event_cancel(EVENT_DATAPUMP_REPLACEMENT);
                pendingDesc = nullptr;
            } else {
                // The running pump still goes; only its successor is
                // withdrawn.
                pendingDesc->create = STRM_DP_NONE;
            }
            return;
        }
        // The newer creation wins. The remove argument is ignored on purpose: nothing has been
        // carried out yet, so the pending descriptor already names what has to go.
        pendingDesc->side = side;
        pendingDesc->create = create;
        return;
    }
    ReplacementDesc *d = &descriptors[nextDescriptor];
    nextDescriptor ^= 1;
    d->side = side;
    d->remove = remove;
    d->create = create;
    // Filled in before scheduling, because the handler takes an empty pendingDesc for a withdrawn
    // request.
    pendingDesc = d;
    // On failure the pointer is cleared again. Otherwise later requests would merge into a
    // descriptor that no event will ever pick up.
    if (!event_schedule(EVENT_DATAPUMP_REPLACEMENT, d))
        pendingDesc = nullptr;
}

// Ignores its argument and goes by pendingDesc, which shows whether the request was changed or
// withdrawn after scheduling.
void DataPumpReplacementHandler(void *)
{
    ReplacementDesc d;
    {
        // The mask lasts only for the copy. replace runs without it, as stopping the hardware may
        // sleep, and a request arriving meanwhile finds pendingDesc empty and schedules an event
        // of its own.
        StrmIrqMask mask;
        if (!pendingDesc)
            return; // withdrawn meanwhile
        d = *pendingDesc;
        pendingDesc = nullptr;
    }
    replace(d);
}

// Files the creation and answers 0 in every case, since the pump is made later by the event. On
// the answering side with a delay configured, silence goes first and the wanted record waits in
// sinePending. Sine, voice, caller ID and test pumps start without that silence.
int32_t STRM_MDM_CreateDP(uint32_t side, uint32_t record)
{
    storedSide = side;
    if (side == STRM_SIDE_ANSWER && record != STRM_DP_SINE && record != STRM_DP_VOICE &&
        record != STRM_DP_CALLER_ID && record != STRM_DP_TEST && GetAnswerDelay() != 0) {
        // Read before setSineRegisters overwrites the same register.
        uint32_t delay = STRM_SREG_uGetAnswerDelay();
        saveSineRegisters();
        sinePending = record;
        // With adaptive answering the silence belongs to automode: the one-shot flag announces it
        // and the detector is created in place of the sine pump. Otherwise a sine pump of
        // amplitude 0 supplies it for the configured delay.
        if (bSTRM_SREG_GetAdaptiveAnswerModeSetting()) {
            setSineRegisters(0, kSilenceStartFrequency, 0, 0, kAutomodeAnswerDelay);
            silenceNextDuringAutomode = 1;
            record = STRM_DP_AUTOMODE;
        } else {
            setSineRegisters(0, kSilenceStartFrequency, 0, 0, delay);
            record = STRM_DP_SINE;
        }
    }
    SwitchDataPumpsConditionally(side, STRM_DP_NONE, record);
    return 0;
}

int32_t STRM_MDM_RemoveDP(void)
{
    // Keeps DPCreated and pendingDesc from changing between the test and the request.
    StrmIrqMask mask;
    if (!DPCreated && !pendingDesc)
        return 0;
    // If no pump runs but a creation is pending, this asks for none and none, which
    // SwitchDataPumpsConditionally treats as a withdrawal.
    SwitchDataPumpsConditionally(storedSide, DPCreated ? CurrentModemProtocol : STRM_DP_NONE,
                                 STRM_DP_NONE);
    return 0;
}

// At the stream's close nothing may be left for the event to do: a pending
// request is withdrawn and the pump goes at once, with the automode
// detector when the pump was one of its candidates.
void STRM_MDM_RemoveDPNow(void)
{
    {
        // Released before the removal below, which stops the hardware and may sleep.
        StrmIrqMask mask;
        if (pendingDesc) {
            event_cancel(EVENT_DATAPUMP_REPLACEMENT);
            pendingDesc = nullptr;
        }
    }
    STRM_MDM_RemoveDPSynchronically();
    // The removal drops the detector itself when the running pump was no longer a candidate. This
    // catches the other cases: the pump was still a candidate, or there was no pump.
    if (automodeActive)
        endAutomode();
}

// Callable from the sample path, since the swap itself is deferred. The status names the new pump
// at once, before the event has run. With no pump running it amounts to a plain creation.
void STRM_MDM_ReplaceDataPump(uint32_t record)
{
    STRM_STAT_SetDP(record);
    SwitchDataPumpsConditionally(storedSide, DPCreated ? CurrentModemProtocol : STRM_DP_NONE,
                                 record);
}

// ---------------------------------------------------------------------------
// Creation and removal.

void STRM_MDM_ResetRunTimeValues(ModemProtocolRecord *r)
{
    uint32_t maxSpeed = uSTRM_SREG_GetMaxSpeed();
    // A maximum of 0 means no limit, and one above the default is ignored. With a default of
    // 33600, a maximum of 28800 gives 28800 and one of 56000 gives 33600.
    r->bitRate = maxSpeed != 0 && maxSpeed <= r->defaultBitRate ? maxSpeed : r->defaultBitRate;
    r->baudRate = r->defaultBaud;
    // Whole-number division: 28800 bit/s at 3200 baud gives 9. Records without the flag keep the
    // value they have.
    if (r->deriveBitsPerBaud && r->baudRate != 0)
        r->bitsPerBaud = r->bitRate / r->baudRate;
    r->bytesToPump = 0;
    // Requested and in force start out equal; the envelope runs the pump only while they agree.
    r->ptcRequested = r->ptcSize;
    r->ptcInForce = r->ptcSize;
    r->delaySamples = static_cast<uint32_t>(r->ptcSize) * r->ptcGap;
    r->baudsInForce = r->baudsPerPeriod;
    r->lastStatus = 0xFFFF;
    r->ecTimerCounter = 0;
    r->nestingRetrains = 0;
    // Periods in 20 ms, the time of 160 samples at 8000 Hz. At 8000 Hz a period of 40 samples
    // gives 4; at 16000 Hz one of 160 gives 2. A period longer than 20 ms would give 0 and is
    // raised to 1, because the value serves as a divisor.
    uint32_t per160 = r->ptcSize ? (r->sampleRate / 8000) * 160 / r->ptcSize : 1;
    r->periodsPer160 = per160 ? per160 : 1;
    STRM_IRQ_SetDataPumpHandlingMode(r->irqHandlingMode);
    firstPtcRequest = 1;
    linkDetected = 0;
    STRM_MDM_ClearDisconnectionFromRemote();
}

int32_t STRM_MDM_CreateDPSynchronically(uint32_t side, uint32_t record)
{
    // The candidates are marked before the detector is created, and its answer names the pump to
    // begin with. While a detector is active this step is skipped, so a swap between candidates
    // keeps it.
    if (record == STRM_DP_AUTOMODE && !automodeActive) {
        for (uint32_t i = 0; i < STRM_DP_COUNT; ++i)
            if (isCandidateClass(ModemProtocolDataBase[i]))
                ModemProtocolDataBase[i].automodeCandidate = 1;
        FloatSection fs;
        record = STRM_AUTO_Create(side != STRM_SIDE_ORIGINATE ? 1 : 0);
        automodeActive = 1;
    }
    // A record outside the table falls back to STRM_DP_V8, so the indexing below stays in range.
    CurrentModemProtocol = record < STRM_DP_COUNT ? record : static_cast<uint32_t>(STRM_DP_V8);
    record = CurrentModemProtocol;
    ModemProtocolRecord &r = ModemProtocolDataBase[record];

    // The kinds listed do without EAInit; a record added to the table later gets it unless it is
    // listed here.
    switch (record) {
    case STRM_DP_V8:
    case STRM_DP_SINE:
    case STRM_DP_CALLER_ID:
    case STRM_DP_V8BIS:
    case STRM_DP_TEST:
    case STRM_DP_NIL:
        break;
    default:
        EAInit(record == STRM_DP_V34 ? 1 : 0);
        break;
    }

    RegisterDPChange(record);
    STRM_STAT_SetDP(record);
    STRM_SREG_ReportActualDataPump(r.id);
    r.linkPhase = STRM_LINK_NOT_CREATED;
    // Has to precede InitPackingMode and Create, which use the bits per baud and the bit rate
    // worked out here.
    STRM_MDM_ResetRunTimeValues(&r);

    uint32_t mode = side == STRM_SIDE_ORIGINATE ? r.side1Mode : r.side2Mode;
    InitPackingMode(mode, 1);

    // Stays -1 for a record without a Create entry, which therefore counts as a failed creation.
    int32_t result = -1;
    if (r.Create) {
        FloatSection fs(r.floatSection != 0);
        result = r.Create(mode, r.bitRate);
    }
    // Set before the stream starts, because QRB_HW_StartStream takes the pump's rate and period
    // only when DPCreated is 1.
    DPCreated = result == 0 ? 1 : 0;
    if (!QRB_HW_StartStream(STRM_STREAM_SAMPLES) && DPCreated)
        STRM_MDM_RemoveDPSynchronically();
    if (DPCreated) {
        // Until this is set, periods that already run neither probe for a new period size nor step
        // the error-control engine.
        r.linkPhase = STRM_LINK_CREATED;
        // Fax, voice and caller ID pumps leave mode and submode alone unless the force flag is
        // set. The flag is used up only here, so it outlasts a failed creation.
        if (forceStreamMode ||
            (record != STRM_DP_FAX && record != STRM_DP_VOICE && record != STRM_DP_CALLER_ID)) {
            forceStreamMode = 0;
            STRM_STAT_SetMode(STRM_MODE_DATA);
            STRM_STAT_SetSubmode(STRM_SUBMODE_PUMP);
        }
    }
    // This is Create's own result. Whether a pump stands after the stream start is told by
    // DPCreated.
    return result;
}

void STRM_MDM_RemoveDPSynchronically(void)
{
    // Makes a second call harmless, which STRM_MDM_RemoveDPNow relies on when no pump runs.
    if (!DPCreated)
        return;
    ModemProtocolRecord &r = ModemProtocolDataBase[CurrentModemProtocol];
    // The stream stops first, so that no period runs the pump while it is being deleted.
    QRB_HW_StopStream(STRM_STREAM_SAMPLES);
    // A running pump without the candidate mark means the detector has decided, so it goes along
    // with the pump. With the mark still set, this is a change between candidates and the detector
    // must live on.
    if (automodeActive && !r.automodeCandidate) {
        STRM_AUTO_Delete();
        clearCandidates();
        automodeActive = 0;
    }
    if (r.Delete) {
        FloatSection fs(r.floatSection != 0);
        r.Delete();
    }
    if (r.framing == STRM_FRAMING_V14 && externalV42)
        STRM_MDM_DeleteExternalInstance();
    if (r.framing == STRM_FRAMING_EC && !preventV42Deletion) {
        // Collected before the deletion, while the session still exists.
        InitiateV42StatisticsCollection();
        STRM_MDM_DeleteV42Session();
    }
    DPCreated = 0;
}

// ---------------------------------------------------------------------------
// The answer-delay silence.

uint32_t STRM_MDM_SinNextModemProtocol(void)
{
    // To be asked before STRM_MDM_SinCompletedTXPeriod, which resets it to STRM_DP_NONE.
    return sinePending;
}

void STRM_MDM_SinCompletedTXPeriod(void)
{
    // With adaptive answering the marks stay, since the detector still needs its candidates after
    // the silence.
    if (!bSTRM_SREG_GetAdaptiveAnswerModeSetting())
        clearCandidates();
    if (sineSavedValid) {
        setSineRegisters(sineSaved[0], sineSaved[1], sineSaved[2], sineSaved[3], sineSaved[4]);
        sineSavedValid = 0;
    }
    sinePending = STRM_DP_NONE;
}

uint32_t STRM_MDM_bGetSilenceDataPumpNextDuringAutoMode(void)
{
    // Reading clears the flag, so one answer-delay request yields one silence.
    uint32_t v = silenceNextDuringAutomode;
    silenceNextDuringAutomode = 0;
    return v;
}

void STRM_MDM_SetNextModemProtocol(uint32_t record)
{
    NextModemProtocol = record;
}

// ---------------------------------------------------------------------------
// Status watch.

int32_t MonitorModem(int32_t status)
{
    ModemProtocolRecord &r = *STRM_MDM_GetCurrentModemData();
    // Reports the pump's own status, before Stat may translate it into another.
    STRM_SREG_ReportDataPumpStatus(static_cast<uint32_t>(status));
    if (r.Stat)
        status = r.Stat(status);
    if (status == r.dataStatus) {
        linkDetected = 1;
        uint32_t state = SmgrStatus.streamState;
        if (state != STRM_STREAM_CONNECTED && state != STRM_STREAM_DISCONNECTED) {
            // Reports the connection here only when no error-control session of this module is
            // still to be set up. With such a session the report waits until the engine answers
            // that the link is established; the phase set below is what makes PostDataPumpHandling
            // start the engine.
            if (SmgrStatus.maskStreamNotify && !(r.linkPhase & 0x8000) &&
                (r.framing != STRM_FRAMING_EC || externalV42)) {
                reportStreamState(STRM_STREAM_CONNECTED);
                if (STRM_MDM_SpeakerModeAtStart() != kSpeakerAlwaysOn)
                    HW_SetProp(STRM_HWPROP_SPEAKER, 0);
            }
            r.linkPhase = STRM_LINK_DATA;
        }
    } else if (status != r.trainingStatus) {
        // Any status that is neither data nor training counts as the loss of the link.
        STRM_MDM_ReportDisconnection();
    }
    return status;
}

// While automode runs, the statuses of its candidate pumps go to the
// detector instead of the pumps' own monitors, until the detector has
// decided and the candidates are reset.
int32_t AutoModeMonitor(int32_t status)
{
    StrmAutoFlags next;
    STRM_AUTO_Monitor(status, &next);
    // Disconnection outranks the detector's other answers. The returned status becomes lastStatus,
    // which also stops the envelope from probing for a new period size.
    if (next.disconnect) {
        STRM_MDM_ReportDisconnection();
        return STRM_MDM_GetCurrentModemData()->disconnectStatus;
    }
    // Must come before the replacement: the removal recognises a finished automode by the missing
    // mark and then deletes the detector.
    if (next.resetCandidates)
        clearCandidates();
    // A negative record asks for no change. If the detector settles on the pump already running,
    // that pump stays and no swap is filed.
    if (next.record >= 0 && static_cast<uint32_t>(next.record) != CurrentModemProtocol)
        STRM_MDM_ReplaceDataPump(static_cast<uint32_t>(next.record));
    return status;
}

// ---------------------------------------------------------------------------
// Flags.

void EnableV42Deletion(void)
{
    preventV42Deletion = 0;
}
void STRM_MDM_PreventV42Deletion(void)
{
    // To be set before the replacement is filed, or the old pump's removal could take the session
    // along.
    preventV42Deletion = 1;
}
uint32_t STRM_MDM_IsV42DeletionPrevented(void)
{
    return preventV42Deletion;
}
void ClearDisconnectionDelayFlag(void)
{
    disconnectionDelay = 0;
}
uint32_t STRM_MDM_IsDisconnectionDelayed(void)
{
    return disconnectionDelay;
}
void STRM_MDM_StartDisconnectionDelay(void)
{
    // Puts a silent sine pump in place of the running one. The flag keeps the envelope from
    // starting the delay again if the engine goes on answering that the link is released.
    disconnectionDelay = 1;
    setSineRegisters(0, kSilenceStartFrequency, 0, 0, 255);
    STRM_MDM_ReplaceDataPump(STRM_DP_SINE);
}
void SetForceStreamModeOnCreateDPFlag(uint32_t value)
{
    forceStreamMode = value;
}
void RequestAllLoadedDriversUnloading(void)
{
    // Only notes the request; it is carried out after the next removal that has no successor.
    unloadAll = 1;
}
void RequestUnnecessaryDriversUnloading(void)
{
    unloadUnnecessary = 1;
}
void CancelDriversUnloadingRequests(void)
{
    unloadAll = 0;
    unloadUnnecessary = 0;
}
uint32_t HasK56AskedForRateDecrease(void)
{
    return k56RateDecrease;
}
void AcknowledgeK56RequestForRateDecrease(void)
{
    k56RateDecrease = 0;
}
void STRM_MDM_SetK56RateDecrease(void)
{
    // Set by the envelope when it falls back to STRM_DP_V34. It stays set until acknowledged, so
    // the asker may poll at its own pace.
    k56RateDecrease = 1;
}
uint32_t HasV90AskedForRateDecrease(void)
{
    return v90RateDecrease;
}
void AcknowledgeV90RequestForRateDecrease(void)
{
    v90RateDecrease = 0;
}
void STRM_MDM_SetV90RateDecrease(void)
{
    v90RateDecrease = 1;
}
void QRBSTRM_MDMSetExternalV42Mode(uint32_t flag)
{
    externalV42 = flag ? 1 : 0;
}
uint32_t STRM_MDM_IsExternalV42(void)
{
    return externalV42;
}
uint32_t QRBSTRM_bMDMGetRemoteV42ModeIndicator(void)
{
    return DPCreated && STRM_MDM_GetCurrentModemData()->framing == STRM_FRAMING_EC && externalV42
               ? 1
               : 0;
}
uint32_t STRM_MDM_TakeFirstPTCRequest(void)
{
    uint32_t v = firstPtcRequest;
    firstPtcRequest = 0;
    return v;
}
void STRM_MDM_SetFirstPTCRequest(void)
{
    firstPtcRequest = 1;
}
uint32_t STRM_Get_DP_Capability(const float *, const float *, const float *, const float *)
{
    return IsV90Active() ? STRM_V90_Get_Capability() : 0;
}

// ---------------------------------------------------------------------------
// Statistics, constellation and diagnostics.

void TryUpdatingStatistics(uint32_t record)
{
    // The record may differ from the running one, but without a pump nothing is updated.
    if (!DPCreated || record >= STRM_DP_COUNT)
        return;
    ModemProtocolRecord &r = ModemProtocolDataBase[record];
    FloatSection fs;
    if (r.UpdateStatistics)
        InitiateStatisticsUpdate(r.UpdateStatistics);
    if (r.framing == STRM_FRAMING_EC)
        InitiateV42StatisticsCollection();
}

void STRM_MDM_SetConstelationInfo(const void *points, uint32_t count)
{
    // Extra points beyond the table are dropped. A null pointer empties the store, whatever the
    // count.
    if (count > STRM_CONSTELLATION_POINTS)
        count = STRM_CONSTELLATION_POINTS;
    if (points)
        sysdep_memcpy(constellation, points, count * 8);
    constellationCount = points ? count : 0;
}

uint32_t STRM_MDM_GetConstelation(void *buffer, uint32_t most)
{
    if (!buffer)
        return 0;
    uint32_t count = constellationCount;
    ModemProtocolRecord *r = DPCreated ? STRM_MDM_GetCurrentModemData() : nullptr;
    // The pump is asked only when no points were handed in. Its answer is not kept in
    // constellationCount, so the next call asks it again.
    if (count == 0 && r && r->GetConstl) {
        FloatSection fs;
        count = r->GetConstl(constellation, STRM_CONSTELLATION_POINTS);
        if (count > STRM_CONSTELLATION_POINTS)
            count = STRM_CONSTELLATION_POINTS;
    }
    uint32_t n = most < count ? most : count;
    uint32_t bytes = n * 8;
    // The pump's own length may set the bytes copied, held to most * 8 and to the table. The
    // answer still counts points, so the two need not match. The buffer must have room for most *
    // 8 bytes.
    if (r && r->GetConstellationLength) {
        uint32_t length = r->GetConstellationLength();
        bytes = length < most * 8 ? length : most * 8;
        if (bytes > sizeof(constellation))
            bytes = sizeof(constellation);
    }
    sysdep_memcpy(buffer, constellation, bytes);
    return n;
}

void STRM_MDM_GetDiagnostics(uint32_t *record)
{
    if (!record)
        return;
    ModemProtocolRecord *r = DPCreated ? STRM_MDM_GetCurrentModemData() : nullptr;
    // Only the voice pump fills the record, through its GetConstl entry with a count of 0. In all
    // other cases the first word is set to 0.
    if (r && r->GetConstl && CurrentModemProtocol == STRM_DP_VOICE) {
        FloatSection fs;
        r->GetConstl(record, 0);
        return;
    }
    record[0] = 0;
}

uint32_t QRBSTRM_MDMuGetTotalNearTripDelay(void)
{
    uint32_t record = CurrentModemProtocol < STRM_DP_COUNT ? CurrentModemProtocol
                                                           : static_cast<uint32_t>(STRM_DP_NIL);
    // The periods written ahead plus the current one. With txAhead 2, STRM_DP_V34 buffers 3 * 160
    // = 480 samples and STRM_DP_K56FLEX 3 * 192 = 576.
    uint32_t ahead = ModemProtocolDataBase[record].txAhead + 1u;
    uint32_t granularity = STRM_MDM_uSteadyStateV90PTCSize();
    bool k56 = record == STRM_DP_K56FLEX || record == STRM_DP_V90;
    uint32_t buffering = record == STRM_DP_V90       ? ahead * granularity
                         : record == STRM_DP_K56FLEX ? ahead * 192
                                                     : ahead * 160;
    int32_t correction = 0;
    bool lucent = IsLucentHWDriverUsed() != 0;
    if (!k56) {
        correction = lucent ? 4 : 0;
    } else if (record == STRM_DP_V90 && granularity == 48) {
        correction = -14;
    } else if (lucent) {
        correction = record == STRM_DP_V90 ? 130 : 30;
    } else {
        correction = record == STRM_DP_V90 ? 11 : -39;
    }
    // Added as signed numbers, because the correction may be negative.
    return static_cast<uint32_t>(
        static_cast<int32_t>(QRBSTRM_MDMuGetSingleSampleDelay() + buffering) + correction);
}
