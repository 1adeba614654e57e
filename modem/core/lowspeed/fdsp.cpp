// The speakerphone (fdsp.h).  The reference block joins its history after
// the block is filtered, so that tap l of output sample j reads the
// reference 160 + d + l samples before it: what the speaker plays goes out
// a block after it arrives, and d is the room's delay beyond that.
#include "lowspeed/fdsp.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"

namespace
{

const float kLineMu = 0.032f;
const float kMicrophoneScale = 1.0f / 64000;
const float kLevelCheckScale = 1.0f / 32000;
const float kSpeakerScale = 32000.0f;
const float kLevelScale = 32000.0f; // of the reference variance in the level ring
// This is compared with a variance, not an amplitude: 2200 / 32000 is a mean squared deviation of
// about 0.069 in the scale of the received audio.
const int32_t kLoudLevel = 2200;
const int32_t kHoldBlocks = 16;
const float kSingleTalk = 0.5f; // of the reference peak
const int kFarEndSamples = 80;
const float kSearchScale = 0.0001f;
const int kSearchWindow = 1000;
// Spreads the cost over the sample path: 1000 lags at 20 a block take 50 blocks, one second.
const int kLagsPerBlock = 20;
const int32_t kSearchStartVariance = 40000;
const int kFullReports = 10;

// Keeps the oldest tap read inside the history. With 80 taps the limit is 1041: sample 0 and tap
// 79 then read place 1041 + 159 + 79 = 1279, the last one.
int16_t clampDelay(uint32_t delay, int taps)
{
    // The taps read places delay + 159 - j + l of the history.
    const uint32_t most = FDSP_HISTORY - FDSP_BLOCK - static_cast<uint32_t>(taps) + 1;
    return static_cast<int16_t>(delay < most ? delay : most);
}

// Saturates instead of wrapping: 1.1 * 32000 = 35200 comes out as 32767.
int16_t toSample(float v)
{
    const int32_t x = FltutlTrunc32(v);
    return static_cast<int16_t>(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
}

// Carries the coefficient pointer and the delay across the memset, which would otherwise lose
// them, so both must be set before a new channel is first cleared.
void clearChannel(FDSP_CHANNEL *c, float mu)
{
    float *coefficients = c->coefficients;
    const int16_t delay = c->delay;
    sysdep_memset(c, 0, sizeof(*c));
    c->coefficients = coefficients;
    c->delay = delay;
    c->mu = mu;
    for (int i = 0; i < FDSP_COEFFICIENTS; ++i)
        c->coefficients[i] = 0;
}

// One stage over a block: the reference enters the history, the output is
// the near input less the echo estimate.
void FDSP_Kernel_Loop(FDSP_OBJECT *o, FDSP_CHANNEL *c, int taps, const float *reference,
                      const float *near, float *out)
{
    // A stage that does not adapt (the speaker side, step 0) keeps no level
    // watch: the near end's loud speech in its reference must not start
    // the line side's canceller again.
    bool adapt = !bInternalBeepInProgress && c->mu != 0;
    if (adapt) {
        c->levels[c->levelIndex] =
            FltutlTrunc32(fComputeRMSValueFloatBuf(reference, FDSP_BLOCK) * kLevelScale);
        c->levelIndex = (c->levelIndex + 1) & 3;
        const int32_t average = (c->levels[0] + c->levels[1] + c->levels[2] + c->levels[3]) / 4;
        if (average > kLoudLevel || o->hold != 0) {
            adapt = false;
            // A loud block sets the count to 16, and the next 16 watched blocks count it down
            // whatever their level. During a beep neither the level ring nor this count moves.
            if (o->hold == 0) {
                o->hold = kHoldBlocks;
            } else if (--o->hold == 0) {
                FDSP_Kernel_InitObj(o); // the burst is over: start again
            }
        }
    }
    float *h = c->coefficients;
    int singleTalk = 0;
    for (int j = 0; j < FDSP_BLOCK; ++j) {
        const float *ref = c->reference + c->delay + FDSP_BLOCK - 1 - j;
        float y = 0, peak = 0;
        for (int l = 0; l < taps; ++l) {
            // With step 0 the echo estimate stays 0 and the input passes unchanged, but the peak
            // is still needed for the far-end flag.
            if (c->mu != 0)
                y += h[l] * ref[l];
            const float a = ref[l] < 0 ? -ref[l] : ref[l];
            if (a > peak)
                peak = a;
        }
        const float e = near[j] - y;
        out[j] = e;
        c->output[j] = e;
        const float n = near[j] < 0 ? -near[j] : near[j];
        // Adapts only while the near sample is under half the largest reference sample at the
        // taps: with a peak of 0.4, 0.1 adapts and 0.25 counts as double talk. In full silence 0 <
        // 0 fails, so the coefficients stay put.
        if (n < kSingleTalk * peak) {
            ++singleTalk;
            if (adapt && c->mu != 0) {
                const float step = c->mu * e;
                for (int l = 0; l < taps; ++l)
                    h[l] += step * ref[l];
            }
        }
    }
    c->farEndActive = singleTalk > kFarEndSamples ? 1 : 0;
    // Runs from the top down because source and destination overlap; running upwards would repeat
    // the newest block through the whole history.
    for (int i = FDSP_HISTORY - 1; i >= FDSP_BLOCK; --i)
        c->reference[i] = c->reference[i - FDSP_BLOCK];
    for (int j = 0; j < FDSP_BLOCK; ++j)
        c->reference[FDSP_BLOCK - 1 - j] = reference[j];
}

// Both search histories are filled in the same newest-first order, so equal places mean equal age
// and a difference of places is a lag.
void shiftIn(int16_t *history, const int16_t *block)
{
    for (int i = FDSP_SEARCH_HISTORY - 1; i >= FDSP_BLOCK; --i)
        history[i] = history[i - FDSP_BLOCK];
    for (int j = 0; j < FDSP_BLOCK; ++j)
        history[FDSP_BLOCK - 1 - j] = block[j];
}

// States 0 and 1: the audio passes scaled; the histories collect it.
void levelCheck(FDSP_OBJECT *o, const int16_t *microphone, float *transmit, const float *receive,
                int16_t *speaker)
{
    int16_t heard[FDSP_BLOCK];
    for (int j = 0; j < FDSP_BLOCK; ++j) {
        transmit[j] = microphone[j] * kLevelCheckScale;
        speaker[j] = toSample(receive[j] * kSpeakerScale);
        heard[j] = speaker[j];
    }
    FDSP_SEARCH *s = o->search;
    shiftIn(s->microphone, microphone);
    shiftIn(s->speaker, heard);
    if (o->state == FDSP_STATE_LEVEL_CHECK) {
        float window[kSearchWindow];
        for (int i = 0; i < kSearchWindow; ++i)
            window[i] = s->microphone[i];
        // A microphone variance of 40000 is a deviation of 200 sample units. The block that meets
        // the condition computes no lags; the next one starts them.
        if (s->speaker[1] != 0 &&
            fComputeRMSValueFloatBuf(window, kSearchWindow) > kSearchStartVariance) {
            o->state = FDSP_STATE_DELAY_SEARCH;
            s->count = 0;
            s->best = 0;
            s->bestLag = 0;
            s->reports = 0;
        }
        return;
    }
    // The microphone now against the speaker a block and `lag` samples
    // before it (the lags the taps' delay counts beyond the block).
    for (int n = 0; n < kLagsPerBlock && s->count < FDSP_SEARCH_LAGS; ++n) {
        const int lag = s->count;
        float sum = 0;
        // Up to lag 840 the sum has all 1000 products; beyond that the history ends first, and lag
        // 999 has only 841. The histories move on with each block, so each group of 20 lags is
        // measured on a later stretch of audio.
        for (int i = 0; i < kSearchWindow && i + FDSP_BLOCK + lag < FDSP_SEARCH_HISTORY; ++i)
            sum += static_cast<float>(s->microphone[i]) * s->speaker[i + FDSP_BLOCK + lag];
        const int32_t c = FltutlTrunc32(sum * kSearchScale);
        s->correlation[lag] = static_cast<int16_t>(c > 32767 ? 32767 : c < -32768 ? -32768 : c);
        // The magnitude lets an inverted echo win too, and it is taken from the value before the
        // 16-bit limit. On a tie the smaller lag stays.
        const int32_t magnitude = c < 0 ? -c : c;
        if (magnitude > s->best) {
            s->best = magnitude;
            s->bestLag = lag;
        }
        ++s->count;
    }
}

} // namespace

extern "C" {

FDSP_OBJECT *pGlobalFDSPObj;
int bInternalBeepInProgress;

// No square root is taken, so thresholds against the result are squared quantities. Removing the
// mean makes a constant offset count for nothing: 3 and 5 give 1.
float fComputeRMSValueFloatBuf(const float *x, int n)
{
    if (n <= 0)
        return 0;
    float mean = 0;
    for (int i = 0; i < n; ++i)
        mean += x[i];
    mean /= n;
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += (x[i] - mean) * (x[i] - mean);
    return sum / n;
}

// Forgets what both channels learned but keeps their delays, and drops any hold or search. It
// leaves the state at cancelling, so a caller that wants another state must set it afterwards, as
// FDSP_DP_Create does.
void FDSP_Kernel_InitObj(FDSP_OBJECT *o)
{
    sysdep_memset(o->search, 0, sizeof(*o->search));
    clearChannel(o->line, kLineMu);
    clearChannel(o->speaker, 0);
    o->state = FDSP_STATE_CANCELLING;
    o->hold = 0;
    o->lineTaps = FDSP_LINE_TAPS;
    o->speakerTaps = FDSP_SPEAKER_TAPS;
}

// Also takes the partly built object of a failed create, hence the test of each pointer. Clearing
// the global keeps the diagnostics entry off freed memory.
void FDSP_DP_Delete(FDSP_OBJECT *o)
{
    if (!o)
        return;
    FDSP_CHANNEL *channels[2] = {o->line, o->speaker};
    for (FDSP_CHANNEL *c : channels)
        if (c) {
            if (c->coefficients)
                sysdep_free(c->coefficients);
            sysdep_free(c);
        }
    if (o->search)
        sysdep_free(o->search);
    if (pGlobalFDSPObj == o)
        pGlobalFDSPObj = nullptr;
    sysdep_free(o);
}

// An existing object is started afresh in its own buffers with the new delays; only a null one is
// allocated.
FDSP_OBJECT *FDSP_DP_Create(FDSP_OBJECT *o, uint32_t lineDelayAndFlags, uint32_t speakerDelay)
{
    if (!o) {
        o = static_cast<FDSP_OBJECT *>(sysdep_malloc(sizeof(FDSP_OBJECT)));
        if (!o)
            return nullptr;
        sysdep_memset(o, 0, sizeof(*o));
        o->search = static_cast<FDSP_SEARCH *>(sysdep_malloc(sizeof(FDSP_SEARCH)));
        o->line = static_cast<FDSP_CHANNEL *>(sysdep_malloc(sizeof(FDSP_CHANNEL)));
        o->speaker = static_cast<FDSP_CHANNEL *>(sysdep_malloc(sizeof(FDSP_CHANNEL)));
        FDSP_CHANNEL *channels[2] = {o->line, o->speaker};
        for (FDSP_CHANNEL *c : channels)
            if (c)
                c->coefficients =
                    static_cast<float *>(sysdep_malloc(FDSP_COEFFICIENTS * sizeof(float)));
        if (!o->search || !o->line || !o->speaker || !o->line->coefficients ||
            !o->speaker->coefficients) {
            if (o->line && !o->line->coefficients) {
                sysdep_free(o->line);
                o->line = nullptr;
            }
            if (o->speaker && !o->speaker->coefficients) {
                sysdep_free(o->speaker);
                o->speaker = nullptr;
            }
            FDSP_DP_Delete(o);
            return nullptr;
        }
    }
    // The delays go in before the reset, which preserves them. An argument of 0x8064 means a delay
    // of 100 with the level check first.
    o->line->delay = clampDelay(lineDelayAndFlags & 0x7FFF, FDSP_LINE_TAPS);
    o->speaker->delay = clampDelay(speakerDelay, FDSP_SPEAKER_TAPS);
    FDSP_Kernel_InitObj(o);
    o->state =
        lineDelayAndFlags & FDSP_LEVEL_CHECK_FLAG ? FDSP_STATE_LEVEL_CHECK : FDSP_STATE_CANCELLING;
    pGlobalFDSPObj = o;
    return o;
}

// A null object or a count other than 160 also answers 1, with both outputs unwritten. The
// transmit and receive buffers must not overlap, because receive is read again after transmit is
// written.
int FDSP_DP_Run(FDSP_OBJECT *o, const int16_t *microphone, float *transmit, const float *receive,
                int16_t *speaker, uint32_t, int count)
{
    if (!o || count != FDSP_BLOCK)
        return 1;
    if (o->state != FDSP_STATE_CANCELLING) {
        levelCheck(o, microphone, transmit, receive, speaker);
        return 1;
    }
    FDSP_CHANNEL *line = o->line;
    int32_t sum = 0;
    for (int j = 0; j < FDSP_BLOCK; ++j)
        sum += microphone[j];
    // Smooths the block mean into the offset and truncates it: from 0, two blocks of mean 100 give
    // 5, then 9 (from 9.75).
    line->dc = static_cast<int16_t>(FltutlTrunc32(0.95f * line->dc + 0.05f * (sum / FDSP_BLOCK)));
    float near[FDSP_BLOCK];
    for (int j = 0; j < FDSP_BLOCK; ++j)
        near[j] = (microphone[j] - line->dc) * kMicrophoneScale;
    FDSP_Kernel_Loop(o, line, o->lineTaps, receive, near, transmit);
    float toSpeaker[FDSP_BLOCK];
    // The roles swap here: the microphone signal becomes the reference and the line's audio the
    // input.
    FDSP_Kernel_Loop(o, o->speaker, o->speakerTaps, near, receive, toSpeaker);
    for (int j = 0; j < FDSP_BLOCK; ++j)
        speaker[j] = toSample(toSpeaker[j] * kSpeakerScale);
    // A transmit block of 160 identical values, such as digital silence, resets both channels and
    // so also ends a hold early.
    bool constant = true;
    for (int j = 1; j < FDSP_BLOCK && constant; ++j)
        constant = transmit[j] == transmit[0];
    if (constant)
        FDSP_Kernel_InitObj(o);
    return 1;
}

int FDSP_Kernel_SetInternalBeepInProgress(int flag)
{
    bInternalBeepInProgress = flag ? 1 : 0;
    return bInternalBeepInProgress;
}

// This is more than a read, since it also moves a finished search on to cancelling. The search
// report is the longest and fills 507 words, 2028 bytes; during the level check only the state
// word is written.
int bFDSP_DP_GetDiagnostics(uint32_t *record)
{
    FDSP_OBJECT *o = pGlobalFDSPObj;
    if (!o || !record || record[FDSP_DIAG_SIZE] < FDSP_DIAGNOSTICS_BYTES)
        return 0;
    record[FDSP_DIAG_STATE] = static_cast<uint32_t>(o->state);
    uint32_t *report = record + FDSP_DIAG_REPORT;
    if (o->state == FDSP_STATE_DELAY_SEARCH) {
        FDSP_SEARCH *s = o->search;
        report[0] = static_cast<uint32_t>(s->count);
        sysdep_memcpy(report + 1, s->correlation, sizeof(s->correlation));
        // The tenth read of a complete table adds the best lag to both delays and starts
        // cancelling, though that report still carries the search state. A line delay of 100 with
        // a best lag of 990 is held at 1041.
        if (s->count >= FDSP_SEARCH_LAGS && ++s->reports >= kFullReports) {
            o->state = FDSP_STATE_CANCELLING;
            o->line->delay =
                clampDelay(static_cast<uint32_t>(o->line->delay + s->bestLag), FDSP_LINE_TAPS);
            o->speaker->delay = clampDelay(static_cast<uint32_t>(o->speaker->delay + s->bestLag),
                                           FDSP_SPEAKER_TAPS);
        }
        return 1;
    }
    if (o->state == FDSP_STATE_CANCELLING) {
        const bool speakerSide = record[FDSP_DIAG_DIRECTION] != 0;
        const FDSP_CHANNEL *c = speakerSide ? o->speaker : o->line;
        const int taps = speakerSide ? o->speakerTaps : o->lineTaps;
        uint32_t *p = report;
        *p++ = static_cast<uint32_t>(taps);
        sysdep_memcpy(p, c->coefficients, static_cast<uint32_t>(taps) * sizeof(float));
        p += taps;
        *p++ = FDSP_BLOCK;
        *p++ = FDSP_BLOCK;
        sysdep_memcpy(p, c->output, sizeof(c->output));
        p += FDSP_BLOCK;
        *p = static_cast<uint32_t>(c->farEndActive);
    }
    return 1;
}

} // extern "C"
