// The pump manager's view of the running record: its start setting, the
// queries the interrupt path and the pumps ask, the table setters of the
// pump adapters, retrains and rate renegotiations, and the disconnection
// report.
//
// Contexts: the queries and the disconnection report run on the sample
// path (bottom half) as well as in the controller's task; the setters run
// where the pumps run.
#include "controller/registry/registry.h"
#include "controller/stream/strm_internal.h"
#include "errorcontrol/ec_v42.h"

namespace
{

constexpr uint32_t kV90FineGranularity = 48;
constexpr uint32_t kV90CoarseGranularity = 192;
constexpr uint32_t kK56Unit = 192;
constexpr uint32_t kPeriodUnit = 160;
constexpr uint32_t kV34AheadFine = 2;
constexpr uint32_t kV90AheadFine = 5;
constexpr uint32_t kPendingIntsV90Fine = 7;
constexpr uint32_t kPendingInts = 5;
constexpr uint32_t kKeepBaud = 0xFFFF;
constexpr uint32_t kHwPropSampleDelay = 11;
constexpr uint32_t kHwPropRateChanged = 105;
constexpr unsigned long kHangupStepMs = 500;
// A pump that never reports its hang-up complete is left after this long.
constexpr unsigned long kHangupMostMs = 5000;

uint32_t v90Granularity = kV90CoarseGranularity;
uint32_t disconnectionFromRemote;

uint32_t currentIndex()
{
    return CurrentModemProtocol < STRM_DP_COUNT ? CurrentModemProtocol
                                                : static_cast<uint32_t>(STRM_DP_NIL);
}

ModemProtocolRecord *current()
{
    return DPCreated && CurrentModemProtocol < STRM_DP_COUNT
               ? &ModemProtocolDataBase[CurrentModemProtocol]
               : nullptr;
}

bool running(uint32_t record)
{
    return DPCreated && CurrentModemProtocol == record;
}

void reportStreamState(uint32_t code)
{
    StreamStatus snapshot;
    STRM_STAT_GetSTAT(&snapshot);
    STRM_STAT_ChangeStreamState(&snapshot, code);
}

// Phase 5 while the pump retrains or renegotiates.
void startRetrain(DpVoidFn ModemProtocolRecord::*entry, uint32_t code)
{
    ModemProtocolRecord *r = current();
    if (!r || !(r->*entry))
        return;
    r->linkPhase = STRM_LINK_RETRAIN;
    (r->*entry)();
    reportStreamState(code);
}

} // namespace

uint32_t STRM_MDM_Init(void)
{
    uint32_t accelerated = static_cast<uint32_t>(GetRegistryDword(REG_ID_ACCELERATED, 0));
    if (accelerated) {
        v90Granularity = kV90FineGranularity;
        ModemProtocolDataBase[STRM_DP_V34].txAhead = kV34AheadFine;
        ModemProtocolDataBase[STRM_DP_V90].txAhead = kV90AheadFine;
    } else {
        v90Granularity = kV90CoarseGranularity;
    }
    disconnectionFromRemote = 0;
    STRM_MDM_ResetManager();
    return accelerated;
}

uint32_t IsFaxActive(void)
{
    return running(STRM_DP_FAX) ? 1 : 0;
}

uint32_t IsK56Active(void)
{
    return running(STRM_DP_K56FLEX) || running(STRM_DP_V90) ? 1 : 0;
}

uint32_t IsV90Active(void)
{
    return running(STRM_DP_V90) ? 1 : 0;
}

uint32_t GetLinkPhase(void)
{
    ModemProtocolRecord *r = current();
    return r ? r->linkPhase : STRM_LINK_CREATED;
}

ModemProtocolRecord *STRM_MDM_GetCurrentModemData(void)
{
    return &ModemProtocolDataBase[currentIndex()];
}

uint32_t STRM_MDM_uSteadyStateV90PTCSize(void)
{
    return v90Granularity;
}

uint32_t STRM_MDM_uSteadyStateV90PTCsNo(void)
{
    return ModemProtocolDataBase[STRM_DP_V90].txAhead + 1u;
}

uint32_t STRM_MDM_uMaxManagablePendingInts(void)
{
    return running(STRM_DP_V90) && v90Granularity == kV90FineGranularity ? kPendingIntsV90Fine
                                                                         : kPendingInts;
}

uint32_t IsRetrainPermittedOnReachingNestedInterruptsLimit(void)
{
    ModemProtocolRecord *r = current();
    if (!r || r->nestingRetrains >= r->retrainsAtNestingLimit)
        return 0;
    r->nestingRetrains++;
    return 1;
}

void STRM_MDM_InitiateRetrain(void)
{
    startRetrain(&ModemProtocolRecord::InitiateRetrain, STRM_STREAM_RETRAIN);
}

void STRM_MDM_InitiateRateRenegotiation(void)
{
    startRetrain(&ModemProtocolRecord::InitiateRateRenegotiation, STRM_STREAM_RATE_RENEG);
}

void STRM_MDM_InitiateRetrainSelectively(void)
{
    ModemProtocolRecord *r = current();
    if (r && (r->linkPhase == STRM_LINK_DATA || r->linkPhase == STRM_LINK_EC_ESTABLISHED ||
              r->linkPhase == STRM_LINK_ESTABLISHED_NO_EC))
        STRM_MDM_InitiateRetrain();
}

void STRM_MDM_ReportDisconnection(void)
{
    disconnectionFromRemote = 1;
    HW_SetProp(STRM_HWPROP_CALLBACK, 0);
    StreamStatus snapshot;
    STRM_STAT_GetSTAT(&snapshot);
    if (STRM_STAT_ChangeStreamState(&snapshot, STRM_STREAM_DISCONNECTED)) {
        ModemProtocolRecord *r = STRM_MDM_GetCurrentModemData();
        r->lastStatus = static_cast<uint32_t>(r->disconnectStatus);
        STRM_IRQ_ClearPendingInts();
    }
}

uint32_t STRM_MDM_IsDisconnectionFromRemote(void)
{
    return disconnectionFromRemote;
}

void STRM_MDM_ClearDisconnectionFromRemote(void)
{
    disconnectionFromRemote = 0;
}

int32_t SetDPSampleRateAndPTCSize(uint32_t record, uint32_t rate, uint32_t ptcSize)
{
    if (record >= STRM_DP_COUNT || ptcSize == 0 || ptcSize > STRM_PERIOD_SAMPLES_MAX)
        return 0;
    ModemProtocolRecord &r = ModemProtocolDataBase[record];
    r.sampleRate = rate;
    r.ptcSize = static_cast<uint16_t>(ptcSize);
    r.ptcRequested = ptcSize;
    r.ptcInForce = ptcSize;
    return 1;
}

void SetDPSampleRateForcing(uint32_t record, uint32_t value)
{
    if (record < STRM_DP_COUNT)
        ModemProtocolDataBase[record].rateForcing = value;
}

void SetDPPTCGap(uint32_t record, uint32_t gap)
{
    if (record < STRM_DP_COUNT)
        ModemProtocolDataBase[record].ptcGap = static_cast<uint16_t>(gap);
}

uint32_t GetActualK56PTCSize(void)
{
    return ModemProtocolDataBase[STRM_DP_K56FLEX].ptcSize;
}

int STRM_MDM_SetAdaptiveBitAndBaudRate(uint32_t bitRate, uint32_t secondRate, uint32_t baud)
{
    STRM_SREG_ReportConnectionSpeed(0, bitRate);
    STRM_SREG_ReportConnectionSpeed(1, secondRate);
    ModemProtocolRecord &r = *STRM_MDM_GetCurrentModemData();
    if (bitRate != r.bitRate || baud != r.baudRate) {
        r.bitRate = bitRate;
        if (baud != kKeepBaud)
            r.baudRate = baud;
        // A baud of 0 leaves the bits per baud as they were.
        if (r.deriveBitsPerBaud && r.baudRate != 0)
            r.bitsPerBaud = r.bitRate / r.baudRate;
        InitPackingMode(r.createMode, 0);
    }
    return HW_SetProp(kHwPropRateChanged, 1);
}

uint32_t QRBSTRM_MDMuGetSingleSampleDelay(void)
{
    return static_cast<uint32_t>(HW_GetProp(kHwPropSampleDelay));
}

uint32_t QRBSTRM_MDMuGetSamplesAddition(void)
{
    uint32_t record = currentIndex();
    uint32_t unit = record == STRM_DP_V90       ? v90Granularity
                    : record == STRM_DP_K56FLEX ? kK56Unit
                                                : kPeriodUnit;
    uint32_t value = unit * ModemProtocolDataBase[record].txAhead;
    if (record == STRM_DP_V90 && v90Granularity == kV90FineGranularity)
        return value - unit;
    return value + unit / 2;
}

uint32_t usSTRM_MDM_GetDelayInSamples(uint32_t property)
{
    return static_cast<uint32_t>(HW_GetProp(property)) +
           (STRM_MDM_GetCurrentModemData()->delaySamples & 0xFFFF);
}

// Before every on-hook, in the controller's task.
void STRM_MDM_ControlledOnhook(void)
{
    ModemProtocolRecord *r = current();
    if (!r || disconnectionFromRemote)
        return;
    if (r->framing == STRM_FRAMING_EC && r->linkPhase != STRM_LINK_ESTABLISHED_NO_EC) {
        r->linkPhase = STRM_LINK_LOCAL_RELEASE;
        V42VMI_main(V42VMI_REQ_DISCONNECT, nullptr);
        sysdep_sleep(kHangupStepMs);
        return;
    }
    if (!r->InitiateHangup)
        return;
    r->InitiateHangup();
    for (unsigned long waited = 0; waited < kHangupMostMs; waited += kHangupStepMs) {
        if (r->CheckHangupCompletion && r->CheckHangupCompletion())
            return;
        sysdep_sleep(kHangupStepMs);
    }
}
