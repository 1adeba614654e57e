// The V.8 adapter (see strm_v8.h).  One negotiation at a time: its object,
// configuration and a copy of its report are this adapter's statics.
#include "controller/stream/strm_v8.h"

#include "controller/country/optmod.h"
#include "controller/stream/qrbstrm.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_lowspeed.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_v8bis.h"
#include "errorcontrol/ec_v42.h"
#include "lowspeed/lowspeed_pumps.h"

namespace
{

V8Negotiation v8_obj;
V8Config v8_cnfg;
uint32_t v8_report[V8_REPORT_WORDS];
uint32_t role;

// The monitor's progress through one negotiation.
uint32_t completed;
uint32_t idlePeriods; // left before the replacement
int32_t nextRecord = -1;
uint32_t answerSignalReported;

StrmV8Notifications notifications = {0, 0, -1};

constexpr uint32_t kCallerNotifies = 6;
constexpr uint32_t kAnswererNotifies = 5;
constexpr uint32_t kV80Indication = 1;

static_assert(int(V8_REPORT_WORDS) == int(STRM_V8_REPORT_WORDS), "one report layout");

bool notifying()
{
    return role == V8_ROLE_CALLER ? notifications.caller != 0 : notifications.answerer != 0;
}

uint32_t idleTime()
{
    const ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V8];
    const uint32_t periodMs = r.sampleRate ? r.ptcSize * 1000u / r.sampleRate : 0;
    return STRM_V8_IdlePeriods(periodMs, r.ptcGap);
}

// The remote's call function and first modulation octet as hexadecimal
// text, the V.8 menu of the +A8M indication.
void reportMenu()
{
    static const char kHex[] = "0123456789ABCDEF";
    uint8_t octets[2] = {0, 0};
    v8_get_information(&v8_obj, role, &octets[0], &octets[1]);
    char menu[5];
    for (uint32_t i = 0; i < 2; ++i) {
        menu[2 * i] = kHex[octets[i] >> 4];
        menu[2 * i + 1] = kHex[octets[i] & 0xF];
    }
    menu[4] = 0;
    V80_V8_MenuReport(menu);
    V80_V8_NegotiationComplete(kV80Indication);
}

void replace()
{
    STRM_MDM_ReplaceDataPump(static_cast<uint32_t>(nextRecord));
    nextRecord = -1;
}

int32_t disconnect()
{
    STRM_MDM_ReportDisconnection();
    return ModemProtocolDataBase[STRM_DP_V8].disconnectStatus;
}

int32_t complete()
{
    completed = 1;
    const uint32_t *report = v8_get_report(&v8_obj);
    for (uint32_t i = 0; i < V8_REPORT_WORDS; ++i)
        v8_report[i] = report[i];
    StrmV8Situation s;
    for (uint32_t i = 0; i < V8_REPORT_WORDS; ++i)
        s.report[i] = v8_report[i];
    s.automode = bSTRM_SREG_GetAutoModeSetting();
    s.setting = uSTRM_SREG_GetDataPump();
    s.k56Allowed = STRM_V8BIS_IsK56Allowed();
    s.v90Offered = GetV90Availability(&v8_obj);
    s.maxSpeed = uSTRM_SREG_GetMaxSpeed();
    const StrmV8Choice choice = STRM_V8_ChooseRecord(&s);
    if (notifying())
        reportMenu();
    if (choice.record < 0)
        return disconnect();
    if (choice.registerK56)
        RegisterNecessaryDriver(DRIVER_INDEX_K56);
    nextRecord = choice.record;
    idlePeriods = idleTime();
    if (!idlePeriods)
        replace();
    return 0;
}

} // namespace

int32_t STRM_V8_Create(uint32_t mode, uint32_t)
{
    role = mode ? V8_ROLE_ANSWERER : V8_ROLE_CALLER;
    completed = 0;
    idlePeriods = 0;
    nextRecord = -1;
    answerSignalReported = 0;
    for (uint32_t &w : v8_report)
        w = 0;
    // ANSam is the call's answer tone: the pump V.8 chooses sends none
    // of its own.
    STRM_AUTO_TakeAnswerToneFlag();

    v8_set_default_params(&v8_cnfg);
    const uint32_t setting = uSTRM_SREG_GetDataPump();
    const uint32_t k56 = STRM_V8BIS_IsK56Allowed();
    if (!bSTRM_SREG_GetAutoModeSetting()) {
        // K56flex starts from V.34.
        const bool k56Setting = setting == PUMP_K56FLEX || setting == PUMP_K56FLEX_OR_V90;
        v8_set_one_default_modem(&v8_cnfg, k56Setting && k56 ? uint32_t(PUMP_V34) : setting);
    }
    if (role == V8_ROLE_CALLER && STRM_V8BIS_IsV90Allowed() &&
        (setting == PUMP_V90 || setting == PUMP_V90_ALTERNATE ||
         (setting == PUMP_K56FLEX_OR_V90 && !k56)))
        EnableV90Availability(&v8_cnfg, 1);
    v8_cnfg.callFunction = notifications.callFunction;
    v8_cnfg.v8bisRan = STRM_V8BIS_HasRun();
    return v8_init(&v8_obj, role, &v8_cnfg) == 0 ? 0 : -1;
}

int32_t STRM_V8_main(void *rxSamples, void *txSamples, uint32_t *, uint32_t *, uint32_t *rxCount,
                     uint32_t *txCount, uint32_t *unitsReceived, uint32_t *unitsToSend)
{
    float *tx = static_cast<float *>(txSamples);
    const uint32_t want = *txCount;
    const uint32_t n = *rxCount < V8_BLOCK_MAX ? *rxCount : V8_BLOCK_MAX;
    const int32_t status = v8_main(&v8_obj, static_cast<float *>(rxSamples), tx, n, role);
    for (uint32_t i = n; i < want && i < STRM_PERIOD_SAMPLES_MAX; ++i)
        tx[i] = 0.0f;
    *unitsReceived = 0;
    *unitsToSend = 0;
    return status;
}

void STRM_V8_Delete(void)
{
    nextRecord = -1;
    idlePeriods = 0;
}

int32_t MonitorV8(int32_t status)
{
    STRM_SREG_ReportDataPumpStatus(static_cast<uint32_t>(status));
    if (completed) {
        // The line stays quiet for the idle time before the next pump.
        if (nextRecord >= 0 && --idlePeriods == 0)
            replace();
        return 0;
    }
    // The negotiation's time-outs (no CM, no CJ, no ANSam) end the call:
    // it holds its code and would not go on.
    if (status == V8_STATUS_NO_CM || status == V8_STATUS_NO_CJ || status == V8_STATUS_NO_ANSAM ||
        status > V8_STATUS_DONE || status < 0)
        return disconnect();
    if (status == V8_STATUS_SENDING_CM && role == V8_ROLE_CALLER && !answerSignalReported) {
        // The caller sends CM once it has heard ANSam.
        answerSignalReported = 1;
        if (notifying())
            V80_V8_Set_AnswerSignalIndication(kV80Indication);
    }
    if (status == V8_STATUS_DONE)
        return complete();
    return 0;
}

void StrmV8ProccessATCommand(const void *settings)
{
    if (!settings)
        return;
    const StrmV8Settings *s = static_cast<const StrmV8Settings *>(settings);
    notifications.caller = s->originate == kCallerNotifies ? 1 : 0;
    notifications.answerer = s->answer == kAnswererNotifies ? 1 : 0;
    notifications.callFunction =
        s->hasCallFunction ? static_cast<int32_t>(s->callFunction & 0xFF) : -1;
}

StrmV8Notifications STRM_V8_GetNotifications(void)
{
    return notifications;
}
