#include "lowspeed/dc_remover.h"

#include "controller/stream/qrbstrm.h"
#include "controller/stream/strm_services.h"

namespace
{

const int kRecords = 499;
const int kCapabilities = 0;
const uint32_t kCardRemovesDc = 1u << 20;
const uint32_t kCardReportsDc = 1u << 21;
const unsigned int kPropCardDcRemoval = 114;
const unsigned int kPropCardDcStatus = 115;
const int kSamplesPerSecond = 9600;
const int kMarkStep = 28800;

enum State { Skipping = 0, FirstEstimate = 1, Tracking = 2, Holding = 3 };

struct BlockRecord {
    int32_t sum;
    int32_t length;
};

struct DCRemover {
    uint8_t active;
    uint8_t subtract;
    int state;
    int cardRemovesDc;
    int cardReportsDc;
    int watchStream;
    int cardEngaged;
    BlockRecord ring[kRecords];
    int writeIndex;
    int readIndex;
    int records;
    int64_t sum;
    int64_t count;
    int skipped;
    int16_t estimate;
    int threshold;
    int window;
    int skip;
    int skipAfterRemoval;
    int timeCheck;
    int64_t elapsed;
    int64_t limit;
    int limitReached;
    int64_t mark;
};

// The defaults at load: on, subtracting, 4800 samples skipped, a window of
// 19200, card removal above 3000.
DCRemover remover = {1, 1, Skipping, 0,    0,     0,    0,    {}, 0, 0, 0, 0,
                     0, 0, 0,        3000, 19200, 4800, 4800, 0,  0, 0, 0, kMarkStep};

void clearEvaluation()
{
    remover.writeIndex = remover.readIndex = remover.records = 0;
    remover.sum = remover.count = 0;
    remover.skipped = 0;
}

void dropOldest()
{
    const BlockRecord &r = remover.ring[remover.readIndex];
    remover.sum -= r.sum;
    remover.count -= r.length;
    remover.readIndex = remover.readIndex + 1 >= kRecords ? 0 : remover.readIndex + 1;
    --remover.records;
}

void enter(const int16_t *samples, int n)
{
    int32_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += samples[i];
    // The oldest record leaves the sums before its place is taken.
    if (remover.records == kRecords)
        dropOldest();
    remover.ring[remover.writeIndex] = BlockRecord{sum, n};
    remover.writeIndex = remover.writeIndex + 1 >= kRecords ? 0 : remover.writeIndex + 1;
    ++remover.records;
    remover.sum += sum;
    remover.count += n;
}

int16_t average()
{
    return remover.count > 0 ? static_cast<int16_t>(remover.sum / remover.count) : 0;
}

struct StreamFacts {
    unsigned streamState;
    unsigned lineState;
};

StreamFacts streamFacts()
{
    const StreamStatus *s = QRBSTRM_CommGetStatusPtr(0);
    if (!s)
        return StreamFacts{0, 0};
    return StreamFacts{s->streamState, s->lineState};
}

bool connecting(unsigned streamState)
{
    return streamState == 2 || streamState == 3;
}

void internalReset(int skip, int window, int mode)
{
    remover.skip = skip;
    remover.window = window;
    remover.subtract = mode ? 1 : 0;
    remover.state = Skipping;
    remover.cardEngaged = 0;
    for (BlockRecord &r : remover.ring)
        r = BlockRecord{0, 0};
    clearEvaluation();
    remover.estimate = 0;
    remover.elapsed = 0;
    remover.limitReached = 0;
    remover.mark = kMarkStep;
}

void checkCardRemoval(const StreamFacts &facts)
{
    const int magnitude = remover.estimate < 0 ? -remover.estimate : remover.estimate;
    const bool large =
        magnitude >= remover.threshold &&
        (!(connecting(facts.streamState) || facts.streamState == 4) || facts.lineState == 9) &&
        (!remover.cardReportsDc || HW_GetProp(kPropCardDcStatus) != 0);
    if (!large && !remover.cardEngaged && !remover.limitReached)
        return;
    const uintptr_t value = HW_GetProp(kPropCardDcRemoval);
    if (value == 0 && !remover.cardEngaged) {
        remover.cardEngaged = HW_SetProp(kPropCardDcRemoval, 1) ? 1 : 0;
        remover.state = Holding;
        remover.estimate = 0;
    } else if (value == 3 || value == 0) {
        remover.cardEngaged = 0;
        remover.skip = remover.skipAfterRemoval;
        remover.state = Skipping;
        clearEvaluation();
    }
}

} // namespace

extern "C" {

void DCR_setActive(int on)
{
    remover.active = on ? 1 : 0;
}

void DCR_reset(int skip, int window, int skipAfterRemoval, int threshold, int mode, int seconds)
{
    remover.timeCheck = seconds != 0;
    remover.limit = static_cast<int64_t>(seconds) * kSamplesPerSecond;
    const uintptr_t caps = HW_GetProp(kCapabilities);
    remover.cardRemovesDc = (caps & kCardRemovesDc) ? 1 : 0;
    remover.cardReportsDc = (caps & kCardReportsDc) ? 1 : 0;
    remover.watchStream = 1;
    remover.threshold = threshold;
    remover.skipAfterRemoval = skipAfterRemoval;
    internalReset(skip, window, mode);
}

void DCR_progress(int16_t *samples, int n)
{
    if (!remover.active || n <= 0)
        return;
    const StreamFacts facts = streamFacts();
    switch (remover.state) {
    case Skipping:
        remover.skipped += n;
        if (remover.skipped >= remover.skip) {
            remover.state = FirstEstimate;
            clearEvaluation();
        }
        break;
    case FirstEstimate:
        enter(samples, n);
        if (remover.count >= remover.window) {
            remover.estimate = average();
            remover.state = remover.watchStream ? Tracking : Holding;
        }
        break;
    case Tracking:
        if (!remover.watchStream || remover.cardReportsDc || !connecting(facts.streamState)) {
            enter(samples, n);
            if (remover.count >= remover.window) {
                remover.estimate = average();
                while (remover.records > 0 && remover.count >= remover.window)
                    dropOldest();
            }
            if (remover.timeCheck) {
                remover.elapsed += n;
                if (remover.elapsed > remover.mark)
                    remover.mark += kMarkStep;
                if (remover.elapsed > remover.limit)
                    remover.limitReached = 1;
            }
        } else {
            remover.watchStream = 0;
            remover.state = Holding;
        }
        break;
    default:
        break;
    }
    if (remover.cardRemovesDc)
        checkCardRemoval(facts);
    if (remover.subtract && remover.estimate) {
        for (int i = 0; i < n; ++i) {
            // Saturated: near full scale a wrapped sample would be a click
            // of the other sign.
            int32_t v = static_cast<int32_t>(samples[i]) - remover.estimate;
            if (v > 32767)
                v = 32767;
            if (v < -32768)
                v = -32768;
            samples[i] = static_cast<int16_t>(v);
        }
    }
}

} // extern "C"
