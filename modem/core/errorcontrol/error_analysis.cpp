// Error analysis: periods with bad frames, a history of the last periods,
// and the verdict that the line rate must come down.
#include "errorcontrol/ec_module.h"

namespace
{

// Condenses the stream of bad sub-units into one good-or-bad mark per period and keeps the latest
// marks in a ring. EAInit takes sizes and limits from the S registers and leaves counting off
// until EAResumeCountingErrors. After that the 10 ms tick closes periods, and EAMustDecreaseRate
// sums the ring.
enum : unsigned {
    SREG_EA_PERIOD = 135,        // 10 ms units
    SREG_EA_HISTORY = 136,       // periods
    SREG_EA_THRESHOLD = 137,     // bad periods
    SREG_EA_THRESHOLD_V34 = 141, // the same for the V.34 pump
};

uint32_t read_register(EcModule *ec, unsigned reg)
{
    if (!ec->host || !ec->host->getSRegister)
        return 0;
    int value = ec->host->getSRegister(ec->host->context, reg);
    return value < 0 ? 0 : static_cast<uint32_t>(value);
}

void restart(ErrorAnalyser *a, uint32_t ignoring)
{
    a->ignoring = ignoring;
    a->first = 0;
    a->count = 0;
    a->elapsedMs = 0;
    a->periodBad = 0;
}

} // namespace

uint32_t EAInit(EcModule *ec, uint32_t forV34)
{
    ErrorAnalyser *a = &ec->oErrorAnalyser;
    a->periodMs = read_register(ec, SREG_EA_PERIOD) * 10;
    uint32_t capacity = read_register(ec, SREG_EA_HISTORY);
    // At least 1, since a capacity of 0 would make the full-ring branch decrement an unsigned
    // count of 0.
    a->capacity = capacity < 1 ? 1 : capacity > EA_HISTORY ? EA_HISTORY : capacity;
    a->threshold = read_register(ec, forV34 ? SREG_EA_THRESHOLD_V34 : SREG_EA_THRESHOLD);
    // A threshold of 0 must disable the analysis: 0 bad periods would already satisfy the
    // comparison in EAMustDecreaseRate.
    a->enabled = a->threshold != 0;
    restart(a, 1);
    return a->threshold;
}

void EAResumeCountingErrors(ErrorAnalyser *a)
{
    restart(a, 0);
}

void EAIgnoreErrors(ErrorAnalyser *a)
{
    restart(a, 1);
}

void EARegisterBadSubUnit(ErrorAnalyser *a)
{
    if (!a->ignoring)
        a->periodBad = 1;
}

void EARegister10MSPeriod(ErrorAnalyser *a)
{
    if (!a->enabled || a->ignoring)
        return;
    a->elapsedMs += 10;
    if (a->elapsedMs < a->periodMs)
        return;
    // A full ring drops its oldest mark first. Indexes wrap at EA_HISTORY even when capacity is
    // smaller, so only count limits the window.
    if (a->count == a->capacity) {
        a->first = (a->first + 1) % EA_HISTORY;
        --a->count;
    }
    a->history[(a->first + a->count) % EA_HISTORY] = static_cast<uint8_t>(a->periodBad);
    ++a->count;
    a->elapsedMs = 0;
    a->periodBad = 0;
}

uint32_t EAMustDecreaseRate(ErrorAnalyser *a)
{
    if (!a->enabled || a->ignoring)
        return 0;
    uint32_t bad = 0;
    for (uint32_t i = 0; i < a->count; ++i)
        bad += a->history[(a->first + i) % EA_HISTORY];
    return bad >= a->threshold ? 1 : 0;
}
