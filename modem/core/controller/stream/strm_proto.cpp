// Protocol table (see strm_proto.h).  Pumps that this build does not carry
// have STRM_DP_CannotCreate as their create entry and no other entries, so
// the manager finds no pump to run and reports the failed creation.
#include "controller/stream/strm_proto.h"

#include "controller/os/sysdep.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_k56.h"
#include "controller/stream/strm_lowspeed.h"
#include "controller/stream/strm_v34_adapter.h"
#include "controller/stream/strm_v8.h"
#include "controller/stream/strm_v8bis.h"
#include "controller/stream/strm_v90_adapter.h"

namespace
{

// Single-precision scale factors as bit patterns, so that the table needs
// no floating point outside a float section.
constexpr uint32_t F15040 = 0x466b0000;
constexpr uint32_t F32000 = 0x46fa0000;
constexpr uint32_t F3200 = 0x45480000;
constexpr uint32_t F4000 = 0x457a0000;
constexpr uint32_t F16000 = 0x467a0000;
constexpr uint32_t F1600 = 0x44c80000;
constexpr uint32_t F0_5 = 0x3f000000;
constexpr uint32_t F2_0 = 0x40000000;
constexpr uint32_t F1_32767 = 0x38000100; // 1/32767
constexpr uint32_t F0_0003125 = 0x39a3d70a;
constexpr uint32_t F0_00025 = 0x3983126f;
constexpr uint32_t F0_0000625 = 0x3883126f;
constexpr uint32_t F0_00003125 = 0x3803126f;

constexpr ModemProtocolRecord record(uint32_t id, int32_t w1, uint16_t rate, uint16_t m1,
                                     uint16_t m2, uint16_t ptc, uint32_t sampleRate, uint32_t w9,
                                     uint16_t gap, uint16_t ahead, uint32_t w11, uint32_t tx,
                                     uint32_t rx, uint32_t framing, uint32_t w31, uint32_t w32,
                                     uint32_t w33, uint32_t w34, uint32_t w35, uint32_t w36,
                                     uint32_t w37, uint32_t w38, DpCreateFn create)
{
    ModemProtocolRecord r{};
    r.id = id;
    r.disconnectStatus = w1;
    r.dataStatus = 1;
    r.trainingStatus = 0;
    r.defaultBitRate = rate;
    r.side1Mode = m1;
    r.side2Mode = m2;
    r.ptcSize = ptc;
    r.sampleRate = sampleRate;
    r.irqHandlingMode = w9;
    r.ptcGap = gap;
    r.txAhead = ahead;
    r.startFlags60 = w11;
    r.Create = create;
    r.Monitor = MonitorModem;
    r.txScaleBits = tx;
    r.rxScaleBits = rx;
    r.framing = framing;
    r.baudsPerPeriod = w31;
    r.deriveBitsPerBaud = w32;
    r.defaultBaud = w33;
    r.automodeClass = w34;
    r.floatSection = w35;
    r.bitsPerBaud = w36;
    r.baudRate = w37;
    r.bitRate = w38;
    r.linkPhase = STRM_LINK_NOT_CREATED;
    r.lastStatus = 0xFFFF;
    r.createMode = m2;
    return r;
}

constexpr ModemProtocolRecord nilRecord()
{
    ModemProtocolRecord r = record(0, -1, 0, 0, 1, 160, 8000, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                   0, 0, STRM_NIL_DP_Create);
    r.Run = STRM_NIL_DP_Run;
    r.Delete = STRM_NIL_DP_Delete;
    return r;
}

constexpr ModemProtocolRecord sineRecord()
{
    ModemProtocolRecord r = record(255, -1, 2400, 1, 2, 40, 8000, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 1,
                                   1, 0, 0, 2400, STRM_SIN_DP_Create);
    r.UpdateTableParameters = STRM_SIN_DP_UpdateTableParameters;
    r.Run = STRM_SIN_DP_Run;
    r.Delete = STRM_SIN_DP_Delete;
    r.Monitor = STRM_SIN_MonitorWrapper;
    return r;
}

constexpr ModemProtocolRecord testRecord()
{
    ModemProtocolRecord r = record(254, -1, 56000, 0, 1, 40, 8000, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0,
                                   1, 0, 0, 2400, STRM_TEST_DP_Create);
    r.UpdateTableParameters = STRM_TEST_DP_UpdateTableParameters;
    r.Run = STRM_TEST_DP_Run;
    r.Delete = STRM_TEST_DP_Delete;
    return r;
}

constexpr ModemProtocolRecord voiceRecord()
{
    ModemProtocolRecord r = record(200, 7, 1, 1, 2, 160, 8000, 1, 2, 3, 0, F16000, F0_0000625, 0, 1,
                                   0, 1, 0, 0, 1, 1, 1, STRM_VCE_DP_Create);
    r.Run = STRM_VCE_DP_Run;
    r.Delete = STRM_VCE_DP_Delete;
    r.Monitor = STRM_VCE_MonitorVCE;
    r.GetConstl = bFDSP_DP_GetDiagnosticsEntry;
    return r;
}
constexpr ModemProtocolRecord callerIdRecord()
{
    ModemProtocolRecord r = record(1, 7, 1, 1, 2, 160, 8000, 1, 2, 3, 0, F32000, F0_00003125, 0, 1,
                                   0, 1, 0, 0, 1, 1, 1, STRM_CID_DP_Create);
    r.Run = STRM_CID_DP_Run;
    r.Delete = STRM_CID_DP_Delete;
    r.Monitor = STRM_CID_MonitorCID;
    return r;
}
constexpr ModemProtocolRecord faxRecord()
{
    ModemProtocolRecord r = record(100, -1, 2400, 1, 2, 160, 8000, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 2,
                                   0, 0, 0, 2400, STRM_FAX_DP_Create);
    r.Run = STRM_FAX_DP_Run;
    r.Delete = STRM_FAX_DP_Delete;
    r.Monitor = STRM_FAX_MonitorFax;
    return r;
}

constexpr ModemProtocolRecord withStat(ModemProtocolRecord r, DpStatusFn stat)
{
    r.Stat = stat;
    return r;
}

constexpr ModemProtocolRecord v90Record()
{
    ModemProtocolRecord r = record(90, -1, 56000, 0, 1, 40, 8000, 1, 4, 3, 0, F1600, F0_0003125, 2,
                                   0, 0, 2400, 1, 1, 1, 2400, 56000, STRM_V90_DP_Create);
    r.UpdateTableParameters = STRM_V90_DP_UpdateTableParameters;
    r.Run = STRM_V90_DP_Run;
    r.Delete = STRM_V90_DP_Delete;
    r.GetAttenuationValue = STRM_V90_GetAttenuationValue;
    r.InitiateRetrain = STRM_V90_InitiateRetrain;
    r.InitiateRateRenegotiation = STRM_V90_InitiateRateRenegotiation;
    r.GetConstl = STRM_V90_DP_GetConstl;
    r.UpdateStatistics = STRM_V90_UpdateStatistics;
    return r;
}

constexpr ModemProtocolRecord withMonitor(ModemProtocolRecord r, DpStatusFn monitor)
{
    r.Monitor = monitor;
    return r;
}

constexpr ModemProtocolRecord k56Record()
{
    ModemProtocolRecord r = record(56, -1, 56000, 0, 1, 192, 9600, 1, 4, 3, 0, F3200, F0_0003125, 2,
                                   0, 0, 2400, 1, 1, 1, 2400, 56000, STRM_K56_DP_Create);
    r.Run = STRM_K56_DP_Run;
    r.Delete = STRM_K56_DP_Delete;
    r.InitiateRetrain = STRM_K56_InitiateRetrain;
    r.InitiateRateRenegotiation = STRM_K56_InitiateRateRenegotiation;
    r.GetConstl = STRM_K56_DP_GetConstl;
    r.UpdateTableParameters = STRM_K56_DP_UpdateTableParameters;
    r.InitRunTimeVariables = STRM_K56_InitRunTimeVariables;
    r.UpdateStatistics = STRM_K56_UpdateStatistics;
    return r;
}

constexpr ModemProtocolRecord v34Record()
{
    ModemProtocolRecord r = record(34, -1, 33600, 0, 1, 40, 8000, 0, 2, 2, 0, F3200, F0_0003125, 2,
                                   0, 0, 3429, 1, 1, 1, 3429, 33600, STRM_V34_DP_Create);
    r.Run = STRM_V34_DP_Run;
    r.Delete = STRM_V34_DP_Delete;
    r.GetAttenuationValue = STRM_V34_GetAttenuationValue;
    r.InitiateHangup = STRM_V34_InitiateHangup;
    r.CheckHangupCompletion = bSTRM_V34_CheckHangupCompletion;
    r.InitiateRetrain = STRM_V34_InitiateRetrain;
    r.InitiateRateRenegotiation = STRM_V34_InitiateRateRenegotiation;
    r.GetConstl = STRM_V34_DP_GetConstl;
    r.InitRunTimeVariables = STRM_V34_InitRunTimeVariables;
    r.UpdateStatistics = STRM_V34_UpdateStatistics;
    return r;
}

constexpr ModemProtocolRecord v8Record()
{
    ModemProtocolRecord r = record(8, -1, 0, 0, 1, 40, 8000, 0, 6, 3, 0, F3200, F0_0003125, 0, 0, 0,
                                   0, 1, 1, 0, 0, 0, STRM_V8_Create);
    r.Run = STRM_V8_main;
    r.Delete = STRM_V8_Delete;
    r.Monitor = MonitorV8;
    return r;
}

constexpr ModemProtocolRecord v8bisRecord()
{
    ModemProtocolRecord r = record(108, -1, 0, 0, 1, 40, 8000, 0, 4, 3, 0, F0_5, F2_0, 0, 0, 0, 0,
                                   1, 1, 0, 0, 0, STRM_V8BIS_Create);
    r.Run = STRM_V8BIS_main;
    r.Delete = STRM_V8BIS_Delete;
    r.Monitor = MonitorV8BIS;
    return r;
}

constexpr DpCreateFn none = STRM_DP_CannotCreate;

// The low-speed pumps' adapters.
constexpr ModemProtocolRecord v22Entries(ModemProtocolRecord r, bool constellation)
{
    r.Create = STRM_V22_DP_Create;
    r.Run = STRM_V22_DP_Run;
    r.Delete = STRM_V22_DP_Delete;
    r.Stat = V22Stat;
    r.GetConstl = constellation ? STRM_V22_DP_GetConstl : nullptr;
    return r;
}
constexpr ModemProtocolRecord v32Entries(ModemProtocolRecord r)
{
    r.Create = STRM_V32_DP_Create;
    r.Run = STRM_V32_DP_Run;
    r.Delete = STRM_V32_DP_Delete;
    r.Stat = V32Stat;
    r.GetConstl = STRM_V32_DP_GetConstl;
    return r;
}
constexpr ModemProtocolRecord entries(ModemProtocolRecord r, DpCreateFn create, DpRunFn run,
                                      DpVoidFn del)
{
    r.Create = create;
    r.Run = run;
    r.Delete = del;
    return r;
}

} // namespace

ModemProtocolRecord ModemProtocolDataBase[STRM_DP_COUNT] = {
    v22Entries(record(22, -1, 1200, 1, 2, 160, 8000, 1, 2, 3, 1, F15040, F1_32767, 2, 12, 0, 600, 1,
                      1, 2, 600, 1200, none),
               true),
    v22Entries(record(122, -1, 2400, 1, 2, 160, 8000, 1, 2, 3, 1, F15040, F1_32767, 2, 12, 1, 600,
                      1, 1, 4, 600, 2400, none),
               true),
    v32Entries(record(32, -1, 9600, 0, 1, 40, 8000, 0, 2, 3, 0, F32000, F1_32767, 2, 12, 1, 2400, 1,
                      1, 6, 2400, 14400, none)),
    v32Entries(record(132, -1, 14400, 0, 1, 40, 8000, 0, 2, 3, 0, F32000, F1_32767, 2, 12, 1, 2400,
                      1, 1, 6, 2400, 14400, none)),
    v34Record(),
    v22Entries(record(22, -1, 1200, 1, 2, 160, 8000, 1, 2, 3, 0, F32000, F1_32767, 2, 12, 0, 600, 1,
                      1, 2, 600, 1200, none),
               false),
    v8Record(),
    faxRecord(),
    withStat(entries(record(103, -1, 300, 0, 1, 160, 8000, 1, 2, 3, 0, F4000, F0_00025, 1, 6, 0,
                            300, 0, 1, 1, 300, 300, none),
                     STRM_BELL_DP_Create, STRM_BELL_DP_Run, STRM_BELL_DP_Delete),
             STRM_BELL_Stat),
    sineRecord(),
    voiceRecord(),
    callerIdRecord(),
    k56Record(),
    v8bisRecord(),
    entries(record(23, -1, 1200, 0, 1, 160, 8000, 0, 2, 3, 0, F3200, F0_0003125, 1, 0, 0, 1200, 0,
                   1, 1, 1200, 1200, none),
            STRM_V23_DP_Create, STRM_V23_DP_Run, STRM_V23_DP_Delete),
    v90Record(),
    entries(record(21, -1, 300, 0, 1, 160, 8000, 0, 2, 3, 0, F0_5, F2_0, 1, 0, 0, 300, 1, 1, 1, 300,
                   300, none),
            STRM_V21_Create, STRM_V21_main, STRM_V21_Delete),
    testRecord(),
    nilRecord(),
};

int32_t STRM_DP_CannotCreate(uint32_t, uint32_t)
{
    return -1;
}

int32_t STRM_NIL_DP_Create(uint32_t, uint32_t)
{
    return 0;
}

int32_t STRM_NIL_DP_Run(void *, void *txSamples, uint32_t *, uint32_t *, uint32_t *,
                        uint32_t *txCount, uint32_t *unitsReceived, uint32_t *unitsToSend)
{
    if (txSamples && txCount)
        sysdep_memset(txSamples, 0, *txCount * sizeof(int16_t));
    if (unitsReceived)
        *unitsReceived = 0;
    if (unitsToSend)
        *unitsToSend = 0;
    return 0;
}

void STRM_NIL_DP_Delete(void) {}
