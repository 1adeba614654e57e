// Ring detection: the card's ring indications become ring reports (line
// state 7).  The country chooses the detector: the cadence detector checks
// the on-times of ring bursts, the pauses between the sequences of a ring
// and the spacing of the indications inside a burst; the universal detector
// checks the ringing frequency from the spacing of the indications alone.
// A card that detects rings itself (capability 0x1000) reports each
// indication as a ring.
//
// Contexts: indications arrive from the interrupt path (bottom half); the
// ring timer expires in timer context; ActivateTimerHandler, the handler of
// the deferred event "Ring timer", restarts the timer from the event thread.
// The detectors' state changes with interrupts masked.
#include "controller/country/country.h"
#include "controller/country/events.h"
#include "controller/stream/strm_internal.h"

namespace
{

constexpr uint32_t kTrainEntries = 100;
constexpr uint32_t kCadenceTickMs = 100; // the cadence detector's expiry after the last indication
constexpr uint32_t kUniversalIntervals = 7;
constexpr uintptr_t kCapsHwRingDetection = 0x1000;

struct RingEntry {
    uint32_t interval; // ms before the indication (cadence: + 100 ms)
    uint32_t onTime;   // ms, the burst's on-time (cadence detector)
};
struct RingTrain {
    uint32_t count; // modulo kTrainEntries: the entry being written
    RingEntry entries[kTrainEntries];
};
RingTrain train;

enum CadenceState : uint32_t {
    kCadIdle = 0,
    kCadSequence = 2,     // inside a sequence that is not the last
    kCadLastSequence = 3, // inside the last sequence of the ring
    kCadBetween = 4,      // between sequences
};

struct Common {
    uint32_t initialised;
    uint32_t universal;     // the detector chosen at init
    uint32_t timeoutActive; // the expiry is running
    uint32_t stamp;         // us of the last indication
    uint32_t haveStamp;     // stamp is valid
    uint32_t burstStart;    // us of the burst's first indication
    uint32_t elapsed;       // ms from the burst's start to the expiry
};
Common common;
sysdep_timer *ringTimer;

struct Cadence {
    uint32_t state;
    uint32_t count; // indications of the current burst
    uint32_t remaining;
    uint32_t firstRing;
    uint32_t firstSequence; // the burst is a ring's first sequence of several
};
Cadence cadence;

struct Universal {
    uint32_t state; // 0 counting, 1 ringing recognised
    uint32_t count;
    uint32_t timeoutMs;
};
Universal universal;

uint32_t msSince(uint32_t then, uint32_t now)
{
    return (now - then) / 1000u;
}

uint32_t usToMs(int us)
{
    return us > 0 ? static_cast<uint32_t>(us) / 1000u : 0;
}

// A window a country leaves at 0 does not limit.
bool within(uint32_t value, int minUs, int maxUs)
{
    const uint32_t lo = usToMs(minUs), hi = usToMs(maxUs);
    return (lo == 0 || value >= lo) && (hi == 0 || value <= hi);
}

void reportRing()
{
    StreamStatus snapshot;
    STRM_STAT_GetSTAT(&snapshot);
    STRM_STAT_ChangeLineState(&snapshot, STRM_LINE_RING);
}

void resetDetector()
{
    cadence.state = kCadIdle;
    cadence.count = 0;
    cadence.remaining = 0;
    cadence.firstRing = 0;
    cadence.firstSequence = 0;
    universal.state = 0;
    universal.count = 0;
    universal.timeoutMs = usToMs(GetEndUniversalRingTimeoutInMcs());
}

void clearTrain()
{
    sysdep_memset(&train, 0, sizeof(train));
}

void advanceTrain()
{
    train.count = (train.count + 1) % kTrainEntries;
}

void restartTimer(uint32_t ms)
{
    if (!ringTimer)
        return;
    sysdep_del_timer(ringTimer);
    sysdep_add_timer(ringTimer, ms);
}

// Starts a burst: the sequence count of the ring it begins, or of the next
// sequence when `ofRing` is 0.
void startSequence(uint32_t now, bool ofRing)
{
    cadence.count = 1;
    common.burstStart = now;
    if (ofRing) {
        const int sequences = cadence.firstRing ? GetNumberOfSequencesInFirstRing()
                                                : GetNumberOfSequencesInRegularRing();
        cadence.remaining = sequences > 1 ? static_cast<uint32_t>(sequences - 1) : 0;
        cadence.firstSequence = cadence.remaining > 0;
    } else {
        if (cadence.remaining > 0)
            --cadence.remaining;
        cadence.firstSequence = 0;
    }
    cadence.state = cadence.remaining == 0 ? kCadLastSequence : kCadSequence;
}

void cadenceIndication(uint32_t now)
{
    switch (cadence.state) {
    case kCadIdle: {
        const uint32_t interval =
            (common.haveStamp ? msSince(common.stamp, now) : 0xFFFFFFFFu / 1000u) + kCadenceTickMs;
        train.entries[train.count].interval = interval;
        cadence.firstRing = interval <= usToMs(GetRingCadenceOffTimeInMcs()) ||
                            interval >= usToMs(GetDelayBeforeRingCountResettingInMcs());
        startSequence(now, true);
        break;
    }
    case kCadSequence:
    case kCadLastSequence:
        ++cadence.count;
        break;
    case kCadBetween: {
        const uint32_t pause = msSince(common.stamp, now) + kCadenceTickMs;
        if (within(pause, GetMinPauseBetweenRingSequencesInMcs(),
                   GetMaxPauseBetweenRingSequencesInMcs())) {
            train.entries[train.count].interval = pause;
            startSequence(now, false);
        } else {
            resetDetector();
            common.stamp = now;
            cadenceIndication(now);
            return;
        }
        break;
    }
    default:
        resetDetector();
        break;
    }
    common.stamp = now;
    common.haveStamp = 1;
    event_schedule(EVENT_RING_TIMER, nullptr);
}

// The burst that ended: its on-time and signal period fit the windows.
bool burstFits(uint32_t onTime)
{
    bool onTimeFits;
    if (cadence.firstRing)
        onTimeFits = within(onTime, GetMinRingCadenceOnTimeFirstInMcs(),
                            GetMaxRingCadenceOnTimeFirstInMcs());
    else if (cadence.firstSequence)
        onTimeFits = within(onTime, GetMinRingCadenceOnTimeForFirstSequenceInMcs(),
                            GetMaxRingCadenceOnTimeForFirstSequenceInMcs());
    else
        onTimeFits = within(onTime, GetMinRingCadenceOnTimeInMcs(), GetMaxRingCadenceOnTimeInMcs());
    if (!onTimeFits || cadence.count < 3)
        return false;
    const uint32_t period = onTime / cadence.count;
    return within(period, GetMinRingSignalPeriodInMcs(), GetMaxRingSignalPeriodInMcs());
}

// 1 when a ring is to be reported.
bool cadenceExpiry(uint32_t now)
{
    if (cadence.state == kCadIdle) {
        if (common.haveStamp) {
            const uint32_t silence = msSince(common.stamp, now);
            if (silence > usToMs(GetRingCadenceOffTimeInMcs()) &&
                silence >= usToMs(GetDelayBeforeRingCountResettingInMcs()))
                cadence.firstRing = 1;
        }
        return false;
    }
    if (cadence.state != kCadSequence && cadence.state != kCadLastSequence)
        return false;
    common.elapsed = msSince(common.burstStart, now);
    const uint32_t onTime = common.elapsed > kCadenceTickMs ? common.elapsed - kCadenceTickMs : 0;
    train.entries[train.count].onTime = onTime;
    advanceTrain();
    const bool fits = burstFits(onTime);
    if (!fits) {
        resetDetector();
        return false;
    }
    if (cadence.state == kCadSequence) {
        cadence.state = kCadBetween;
        return false;
    }
    const bool ring = cadence.count > 2;
    resetDetector();
    cadence.firstRing = 0;
    return ring;
}

void universalIndication(uint32_t now)
{
    if (universal.state == 0) {
        const uint32_t interval = common.haveStamp ? msSince(common.stamp, now) : 0;
        train.entries[train.count].interval = interval;
        if (universal.count + 1 > kUniversalIntervals) {
            uint32_t g = 0;
            uint32_t at = train.count;
            for (uint32_t i = 0; i < kUniversalIntervals; ++i) {
                g += train.entries[at].interval;
                at = (at + kTrainEntries - 1) % kTrainEntries;
            }
            const int lowHz = GetRingFreqValueInHz(0), highHz = GetRingFreqValueInHz(1);
            bool fits = highHz > 0 && lowHz > 0 && 7000u / static_cast<uint32_t>(highHz) < g &&
                        g < 7000u / static_cast<uint32_t>(lowHz);
            at = train.count;
            for (uint32_t i = 0; fits && i < kUniversalIntervals; ++i) {
                const uint32_t v = train.entries[at].interval * 700u;
                fits = v > g * 80u && v < g * 120u;
                at = (at + kTrainEntries - 1) % kTrainEntries;
            }
            if (fits)
                universal.state = 1;
        }
        advanceTrain();
    }
    universal.timeoutMs = usToMs(GetEndUniversalRingTimeoutInMcs());
    ++universal.count;
    common.stamp = now;
    common.haveStamp = 1;
    event_schedule(EVENT_RING_TIMER, nullptr);
}

// 1 when a ring is to be reported.
bool universalExpiry(uint32_t now)
{
    const uint32_t resetMs = usToMs(GetDelayBeforeUniversalRingCountResettingInMcs());
    const uint32_t endMs = usToMs(GetEndUniversalRingTimeoutInMcs());
    if (universal.timeoutMs == resetMs) {
        common.stamp = now;
        common.haveStamp = 1;
        return false;
    }
    if (universal.timeoutMs == endMs && universal.state == 1) {
        universal.timeoutMs = resetMs;
        universal.count = 0;
        universal.state = 0;
        event_schedule(EVENT_RING_TIMER, nullptr);
        return true;
    }
    return false;
}

void RingTimeoutHandler(unsigned long)
{
    bool ring;
    {
        StrmIrqMask mask;
        if (!common.initialised)
            return;
        common.timeoutActive = 1;
        const uint32_t now = sysdep_get_utime();
        ring = common.universal ? universalExpiry(now) : cadenceExpiry(now);
        common.timeoutActive = 0;
    }
    if (ring)
        reportRing();
}

} // namespace

void STRM_RING_Init(void)
{
    StrmIrqMask mask;
    common = Common{};
    common.universal = GetUniversalRingDetectorEnabled() ? 1 : 0;
    resetDetector();
    if (!ringTimer)
        ringTimer = sysdep_init_timer(RingTimeoutHandler, 0);
    common.initialised = 1;
    clearTrain();
}

void STRM_RING_Close(void)
{
    {
        StrmIrqMask mask;
        common.initialised = 0;
    }
    event_cancel(EVENT_RING_TIMER);
    if (ringTimer) {
        sysdep_del_timer(ringTimer);
        sysdep_free_timer(ringTimer);
        ringTimer = nullptr;
    }
}

void STRM_RING_CancelTimeOut(void)
{
    if (ringTimer)
        sysdep_del_timer(ringTimer);
}

void STRM_RING_CancelPendingEvent(void)
{
    {
        StrmIrqMask mask;
        resetDetector();
    }
    STRM_RING_CancelTimeOut();
}

void STRM_RING_ResetRingTrain(void)
{
    StrmIrqMask mask;
    clearTrain();
}

void STRM_RING_GetRingTrain(void *record)
{
    uint32_t *words = static_cast<uint32_t *>(record);
    StrmIrqMask mask;
    const uint32_t count = train.count % kTrainEntries;
    words[0] = count;
    sysdep_memcpy(words + 1, train.entries, (count + 1) * sizeof(RingEntry));
}

void STRM_RING_RingInt(void)
{
    if (!common.initialised)
        return;
    if (HW_GetProp(STRM_HWPROP_CAPS) & kCapsHwRingDetection) {
        reportRing();
        return;
    }
    StrmIrqMask mask;
    const uint32_t now = sysdep_get_utime();
    if (common.universal)
        universalIndication(now);
    else
        cadenceIndication(now);
}

void ActivateTimerHandler(void *)
{
    uint32_t ms;
    {
        StrmIrqMask mask;
        if (common.timeoutActive || !common.initialised)
            return;
        ms = common.universal ? universal.timeoutMs : kCadenceTickMs;
    }
    restartTimer(ms);
}
