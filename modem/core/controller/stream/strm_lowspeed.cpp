// Decision rules of the handshake and low-speed pump adapters (see
// strm_lowspeed.h).
#include "controller/stream/strm_lowspeed.h"

#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_proto.h"

namespace
{

StrmStatusWatch v32Watch = {0, 0, -1};
StrmStatusWatch bellWatch = {0, 0, -1};

void reportOnce(StrmStatusWatch *watch, uint32_t rx, uint32_t tx)
{
    if (watch->ratesReported)
        return;
    watch->ratesReported = 1;
    STRM_MDM_SetAdaptiveBitAndBaudRate(rx, tx, 0xFFFF);
}

} // namespace

void STRM_LS_ResetWatch(StrmStatusWatch *watch)
{
    watch->ratesReported = 0;
    watch->failed = 0;
    watch->lastStatus = -1;
}

int32_t STRM_V32_Status(StrmStatusWatch *watch, int32_t status)
{
    if (watch->failed)
        return STRM_V32_DISCONNECTED;
    watch->lastStatus = status;
    if (status == 0)
        return 1;
    if (status == 12 || status == 14 || (status >= 16 && status <= 23) || status >= 29 ||
        status < 0) {
        watch->failed = 1;
        return STRM_V32_DISCONNECTED;
    }
    return 0;
}

int32_t STRM_BELL_Status(StrmStatusWatch *watch, int32_t status)
{
    watch->lastStatus = status;
    if (status == 0 || status == 7) {
        reportOnce(watch, 300, 300);
        return 1;
    }
    if (status == 5 || status == 6)
        return -1;
    return 0;
}

int32_t STRM_V21_Status(StrmStatusWatch *watch, int32_t status)
{
    watch->lastStatus = status;
    if (status == 1) {
        reportOnce(watch, 300, 300);
        return 1;
    }
    return status == 0 ? 0 : -1;
}

int32_t STRM_V23_Status(StrmStatusWatch *watch, int32_t status, uint32_t side)
{
    watch->lastStatus = status;
    if (status == 0) {
        const uint32_t rate = side == 2 ? 75u : 1200u;
        reportOnce(watch, rate, rate);
        return 1;
    }
    return status == 1 ? 0 : -1;
}

int32_t V32Stat(int32_t status)
{
    return STRM_V32_Status(&v32Watch, status);
}

int32_t STRM_BELL_Stat(int32_t status)
{
    return STRM_BELL_Status(&bellWatch, status);
}

StrmStatusWatch *STRM_V32_Watch(void)
{
    return &v32Watch;
}

StrmStatusWatch *STRM_BELL_Watch(void)
{
    return &bellWatch;
}

uint32_t STRM_V22_MutedSamples(uint32_t msLeft)
{
    return msLeft >= 20 ? 160u : msLeft * 8u;
}

uint32_t DPLookup(uint32_t setting, uint32_t k56Allowed)
{
    switch (setting) {
    case 8:
    case PUMP_V34:
        return STRM_DP_V34;
    case PUMP_V21:
        return STRM_DP_V21;
    case PUMP_V22:
    case PUMP_BELL212:
        return STRM_DP_V22;
    case PUMP_V23:
        return STRM_DP_V23;
    case PUMP_V32:
        return STRM_DP_V32;
    case PUMP_K56FLEX:
        return STRM_DP_K56FLEX;
    case PUMP_K56FLEX_OR_V90:
        return k56Allowed ? STRM_DP_K56FLEX : STRM_DP_V90;
    case PUMP_V90:
    case PUMP_V90_ALTERNATE:
        return STRM_DP_V90;
    case PUMP_V22BIS:
        return STRM_DP_V22BIS;
    case PUMP_V32BIS:
        return STRM_DP_V32BIS;
    default:
        return STRM_DP_SINE;
    }
}

uint32_t STRM_AUTO_StartCode(uint32_t setting)
{
    switch (setting) {
    case 8:
        return 0;
    case PUMP_V21:
        return 6;
    case PUMP_V22:
    case PUMP_BELL212:
        return 4;
    case PUMP_V23:
        return 7;
    case PUMP_V32:
        return 2;
    case PUMP_BELL103:
        return 5;
    case PUMP_V22BIS:
        return 3;
    case PUMP_V32BIS:
        return 1;
    case PUMP_SINE:
        return 10;
    default:
        return 11;
    }
}

uint32_t STRM_AUTO_FirstRecord(int32_t answer)
{
    switch (answer) {
    case 1:
        return STRM_DP_V32BIS;
    case 2:
        return STRM_DP_V32;
    case 3:
        return STRM_DP_V22BIS;
    case 4:
        return STRM_DP_V22;
    case 5:
        return STRM_DP_BELL103;
    case 6:
        return STRM_DP_V21;
    case 7:
        return STRM_DP_V23;
    case 10:
        return STRM_DP_SINE;
    default:
        return STRM_DP_V8;
    }
}

StrmAutoFlags STRM_AUTO_DecodeFlags(uint32_t flags)
{
    // In this order: a later flag takes precedence.
    static const struct {
        uint32_t flag;
        int32_t record;
    } kOrder[] = {
        {0x4, STRM_DP_V21},      {0x1, STRM_DP_V22BIS}, {0x20, STRM_DP_V23},  {0x2, STRM_DP_V32BIS},
        {0x10, STRM_DP_BELL103}, {0x1000, STRM_DP_FAX}, {0x4000, STRM_DP_V8},
    };
    StrmAutoFlags d = {-1, 0, 0, 0};
    for (const auto &o : kOrder)
        if (flags & o.flag)
            d.record = o.record;
    d.answerTone = (flags & 0x80) ? 1 : 0;
    d.resetCandidates = (flags & 0x8) ? 1 : 0;
    d.disconnect = (flags & (0x40 | 0x2000)) ? 1 : 0;
    return d;
}

uint32_t STRM_V8BIS_Permissions(int32_t status)
{
    switch (status) {
    case 1:
        return STRM_V8BIS_ALLOWS_K56;
    case 4:
        return STRM_V8BIS_ALLOWS_V90;
    case 5:
        return STRM_V8BIS_ALLOWS_K56 | STRM_V8BIS_ALLOWS_V90;
    default:
        return 0;
    }
}

uint32_t STRM_V8BIS_NextRecord(uint32_t automode)
{
    return automode ? STRM_DP_AUTOMODE : STRM_DP_V8;
}

namespace
{

bool reportAllows(const StrmV8Situation *s, uint32_t record)
{
    const uint32_t *r = s->report;
    switch (record) {
    case STRM_DP_V34:
    case STRM_DP_K56FLEX:
        return r[STRM_V8_REPORT_V34] != 0;
    case STRM_DP_V22:
    case STRM_DP_V22BIS:
    case STRM_DP_V22_AFTER_V8:
        return r[STRM_V8_REPORT_V22] != 0;
    case STRM_DP_V32:
    case STRM_DP_V32BIS:
        return r[STRM_V8_REPORT_V32] != 0;
    case STRM_DP_V23:
        return r[STRM_V8_REPORT_V23] != 0;
    case STRM_DP_V21:
        return r[STRM_V8_REPORT_V21] != 0;
    case STRM_DP_V90:
        return r[STRM_V8_REPORT_V90] != 0;
    default:
        return false;
    }
}

StrmV8Choice automodeChoice(const StrmV8Situation *s)
{
    const uint32_t *r = s->report;
    if (s->setting == PUMP_K56FLEX_OR_V90 && s->k56Allowed)
        return {STRM_DP_V34, 1};
    if (s->v90Offered && r[STRM_V8_REPORT_V90])
        return {STRM_DP_V90, 0};
    if (r[STRM_V8_REPORT_V34])
        return {STRM_DP_V34,
                s->k56Allowed && (s->setting == PUMP_K56FLEX || s->setting == PUMP_V90) ? 1u : 0u};
    if (r[STRM_V8_REPORT_V32])
        return {STRM_DP_V32BIS, 0};
    if (r[STRM_V8_REPORT_V22])
        return {STRM_DP_V22BIS, 0};
    if (r[STRM_V8_REPORT_V23])
        return {STRM_DP_V23, 0};
    if (r[STRM_V8_REPORT_V21])
        return {STRM_DP_V21, 0};
    return {STRM_DP_V34, 0};
}

StrmV8Choice settingChoice(const StrmV8Situation *s)
{
    const uint32_t record = DPLookup(s->setting, s->k56Allowed);
    if (reportAllows(s, record)) {
        // K56flex starts from V.34, with its module at hand.
        if (record == STRM_DP_K56FLEX)
            return {STRM_DP_V34, 1};
        return {static_cast<int32_t>(record), 0};
    }
    if (s->k56Allowed && s->report[STRM_V8_REPORT_V34])
        return {STRM_DP_V34, 1};
    return {-1, 0};
}

} // namespace

StrmV8Choice STRM_V8_ChooseRecord(const StrmV8Situation *s)
{
    StrmV8Choice c = s->automode ? automodeChoice(s) : settingChoice(s);
    if (c.record == STRM_DP_V22 && s->maxSpeed >= 2400)
        c.record = STRM_DP_V22BIS;
    return c;
}

uint32_t STRM_V8_IdlePeriods(uint32_t periodMs, uint32_t gap)
{
    if (periodMs == 0)
        return 0;
    const uint32_t extra = gap > 2 ? periodMs * (gap - 2) : 0;
    return (extra + 70) / periodMs;
}
