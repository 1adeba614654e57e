// The V.90 adapter (record 15): the V.90 pump object, made once with the
// back-thunk, reached through its operation slots.  The pump's period size
// decides whether the record runs at 9600 Hz with the steady-state
// granularity or at 8000 Hz while it trains.
//
// Contexts: loading and creation in task context (the pump manager), run
// and the queries on the sample path.
#include "controller/stream/strm_v90_adapter.h"
#include "controller/country/country.h"
#include "controller/country/optmod.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_services.h"
#include "controller/stream/strm_v34_adapter.h"
#include "controller/stream/strm_v90.h"
#include "v90pump/v90_pump.h"

namespace
{

constexpr uint32_t kTrainingPtc = 40;
constexpr uint32_t kSteadyRate = 9600;
constexpr uint32_t kTrainingRate = 8000;
constexpr uint16_t kTrainingGap = 2;
constexpr unsigned kPropV90Answer = 109;
constexpr int kCodecType9 = 9;

typedef int32_t (*CreateOp)(V90Pump *, uint32_t mode, uint32_t bitRate, uint32_t);
typedef int32_t (*RunOp)(V90Pump *, void *, void *, uint32_t *, uint32_t *, uint32_t *, uint32_t *,
                         uint32_t *, uint32_t *);
typedef void (*VoidOp)(V90Pump *);
typedef uint32_t (*QueryOp)(V90Pump *);
typedef void (*WindowOp)(V90Pump *, uint32_t minimum, uint32_t maximum);
typedef int32_t (*AttenuationOp)(V90Pump *);
typedef void (*RecordOp)(V90Pump *, uint32_t *record);
typedef uint32_t (*ConstlOp)(V90Pump *, void *points, uint32_t most);
typedef void (*ParametersOp)(V90Pump *, const char *parameters);

V90Pump *pump;
uint32_t requestedPtc = kTrainingPtc;

template <typename F> F op(int slot)
{
    return pump && pump->operations ? reinterpret_cast<F>(pump->operations[slot]) : nullptr;
}

} // namespace

extern "C" int LoadV90(void)
{
    const bool made = !pump;
    if (made)
        pump = v90_create(GetSADPTSXFObject());
    if (!pump)
        return 0;
    requestedPtc = kTrainingPtc;
    if (GetCodecType() == kCodecType9)
        STRM_V34_SetRuntimeParameters(STRM_V34_TEXT_EMPTY);
    // No parameter text of our own: the pump keeps every tuning default.
    ParametersOp complete = op<ParametersOp>(V90_OP_PARAMETERS);
    if (made && complete)
        complete(pump, nullptr);
    return 1;
}

extern "C" int MakeSureV90Unloaded(void)
{
    if (!pump)
        return 0;
    if (VoidOp unload = op<VoidOp>(V90_OP_UNLOAD))
        unload(pump);
    v90_delete(pump);
    pump = nullptr;
    return 0;
}

int32_t STRM_V90_DP_Create(uint32_t mode, uint32_t bitRate)
{
    CreateOp create = op<CreateOp>(V90_OP_CREATE);
    if (!create && LoadSpecificDriver(DRIVER_INDEX_V90))
        create = op<CreateOp>(V90_OP_CREATE);
    if (!create)
        return -1;
    RegisterNecessaryDriver(DRIVER_INDEX_V90);
    const int32_t result = create(pump, mode, bitRate, 0);
    if (result != 0)
        return -1;
    if (WindowOp window = op<WindowOp>(V90_OP_SPEED_WINDOW))
        window(pump, uSTRM_SREG_GetMinSpeed(), uSTRM_SREG_GetMaxSpeed());
    return 0;
}

int32_t STRM_V90_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend)
{
    RunOp run = op<RunOp>(V90_OP_RUN);
    if (!run)
        return -1;
    const int32_t answer = run(pump, rxSamples, txSamples, rxUnits, txUnits, rxCount, txCount,
                               unitsReceived, unitsToSend);
    if (answer == 2) {
        HW_SetProp(kPropV90Answer, 0);
        return 0;
    }
    return answer;
}

void STRM_V90_DP_Delete(void)
{
    RegisterUnnecessaryDriver(DRIVER_INDEX_V90);
}

void STRM_V90_DP_UpdateTableParameters(void)
{
    ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V90];
    if (requestedPtc == STRM_MDM_uSteadyStateV90PTCSize()) {
        r.sampleRate = kSteadyRate;
        r.rateForcing = 1;
        r.ptcGap = static_cast<uint16_t>(STRM_MDM_uSteadyStateV90PTCsNo());
    } else {
        r.sampleRate = kTrainingRate;
        r.rateForcing = 0;
        r.ptcGap = kTrainingGap;
    }
    r.ptcSize = static_cast<uint16_t>(requestedPtc);
}

uint32_t STRM_V90_GetV90PTCPeriod(void)
{
    return STRM_MDM_uSteadyStateV90PTCSize() * 1000 / kSteadyRate;
}

void SetRequiredPTCSizeForV90(uint32_t samples)
{
    requestedPtc = samples;
}

uint32_t STRM_V90_GetRequiredPTCSize(void)
{
    return requestedPtc;
}

void STRM_V90_SetPTCSize(uint32_t samples)
{
    SetRequiredPTCSizeForV90(samples);
}

uint32_t STRM_V90_Get_Capability(void)
{
    QueryOp capability = op<QueryOp>(V90_OP_CAPABILITY_A);
    return capability ? capability(pump) : 0;
}

uint32_t STRM_V90_IsFallbackToV34Requested(void)
{
    QueryOp fallback = op<QueryOp>(V90_OP_FALLBACK_V34);
    return fallback ? fallback(pump) & 0xFF : 0;
}

void STRM_V90_InitiateRetrain(void)
{
    if (VoidOp retrain = op<VoidOp>(V90_OP_RETRAIN))
        retrain(pump);
}

void STRM_V90_InitiateRateRenegotiation(void)
{
    if (VoidOp reneg = op<VoidOp>(V90_OP_RATE_RENEG))
        reneg(pump);
}

int32_t STRM_V90_GetAttenuationValue(uint32_t direction)
{
    if (direction != 1)
        return 0;
    AttenuationOp attenuation = op<AttenuationOp>(V90_OP_TX_ATTENUATION);
    return attenuation ? attenuation(pump) : 0;
}

void STRM_V90_UpdateStatistics(uint32_t *record)
{
    if (RecordOp statistics = op<RecordOp>(V90_OP_STATISTICS))
        statistics(pump, record);
}

void STRM_V90_GetPhase2Report(uint32_t *report)
{
    if (RecordOp phase2 = op<RecordOp>(V90_OP_PHASE2_REPORT))
        phase2(pump, report);
}

uint32_t STRM_V90_DP_GetConstl(void *points, uint32_t most)
{
    ConstlOp constellation = op<ConstlOp>(V90_OP_CONSTELLATION);
    if (most > STRM_V90_CONSTELLATION_BYTES)
        most = STRM_V90_CONSTELLATION_BYTES;
    return constellation ? constellation(pump, points, most) : 0;
}
