/*
 * Recognises dial tone and busy tone from the frame decisions of a tone detector. cadence_create
 * picks the band-pass, threshold and limits from the country settings, and cadence_progress then
 * takes one sample at a time, acting only when a frame is complete. For dial tone each frame
 * judged to be tone is reported at once. For busy tone the lengths of silences and tones are
 * gathered in a list, in frames, and the newest cycles are compared with the limits and with each
 * other. A recognition or a give-up empties the list.
 */
#include "lowspeed/cadence.h"

#include "controller/country/country.h"
#include "controller/os/sysdep.h"
#include "lowspeed/progress_tables.h"
#include "lowspeed/qrk.h"

namespace
{

const int32_t kBusyFrame = 160; // 20 ms
const int32_t kDefaultDialFrame = 666;
// Differences are compared with <, so 3 still accepts lengths two frames apart, 40 ms for busy
// tone.
const int32_t kLeastDiff = 3;
// Cadence times (10 ms) when the country gives none.
const int32_t kDefaultMaxOn = 55, kDefaultMinOn = 20, kDefaultMaxOff = 55, kDefaultMinOff = 20;

bool isType(const CADENCE_CONFIG *c, const char *name)
{
    // Five characters take in the closing null, so a longer name such as "BUSY2" does not match.
    for (int i = 0; i < 5; ++i)
        if (c->type[i] != name[i])
            return false;
    return true;
}

// The band-pass of a filter index (sub-index 1 … 7: a Chebyshev set).
void chooseFilter(TONEIIR_CONFIG *cfg, int index, int subindex)
{
    // A sub-index from 1 to 7 overrides the index; sub-index 3, for example, takes the third row
    // of the set. With any other value the index chooses, and an unlisted index gets the 350-600
    // band.
    if (subindex >= 1 && subindex <= 7) {
        const int row = (subindex - 1) * TONEIIR_CHEBYSHEV_ROW;
        cfg->feedback = ToneiirChebyshevFeedback + row;
        cfg->feedForward = ToneiirChebyshevFeedForward + row;
        cfg->feedbackCount = TONEIIR_CHEBYSHEV_ROW - 1;
        cfg->feedForwardCount = TONEIIR_CHEBYSHEV_ROW;
        return;
    }
    const int band = index == 3   ? TONEIIR_BAND_276_504
                     : index == 6 ? TONEIIR_BAND_450_630
                     : index == 7 ? TONEIIR_BAND_100_550
                                  : TONEIIR_BAND_350_600;
    cfg->feedback = ToneiirBandFeedback + band * TONEIIR_BAND_ROW;
    cfg->feedForward = ToneiirBandFeedForward + band * TONEIIR_BAND_ROW;
    cfg->feedbackCount = TONEIIR_BAND_ROW - 1;
    cfg->feedForwardCount = TONEIIR_BAND_ROW;
}

int32_t absDiff(int32_t a, int32_t b)
{
    return a > b ? a - b : b - a;
}

void clearList(CADENCE *c)
{
    c->n = 0;
    for (int i = 0; i < CADENCE_LIST; ++i)
        c->tone[i] = c->silence[i] = 0;
}

bool within(const CADENCE *c, int i)
{
    // Entry i holds a silence and the tone that followed it, both in frames; the limits themselves
    // are accepted.
    return c->silence[i] >= c->minOff && c->silence[i] <= c->maxOff && c->tone[i] >= c->minOn &&
           c->tone[i] <= c->maxOn;
}

bool sameCycle(const CADENCE *c, int i, int j)
{
    return absDiff(c->silence[i], c->silence[j]) < c->diff &&
           absDiff(c->tone[i], c->tone[j]) < c->diff;
}

// The list against the country's cadence, the newest cycle last.
bool testCycles(const CADENCE *c)
{
    const int last = c->n - 1, cycles = c->cycles;
    if (last < cycles - 1)
        return false;
    // The loose test lets the oldest cycle have a longer silence, since its silence may include
    // the quiet before the first burst. With three cycles, the newest must match the one before it
    // in both lengths, but the oldest only in its tone.
    if (c->loose) {
        bool match = within(c, last);
        for (int i = 1; i <= cycles - 2; ++i)
            if (!sameCycle(c, last, last - i))
                match = false;
        const int first = last - (cycles - 1);
        if (c->silence[last] > c->silence[first] ||
            absDiff(c->tone[last], c->tone[first]) >= c->diff)
            match = false;
        return match;
    }
    // The strict test needs at least three entries even when cycles is 2, because it looks two
    // back. Only the newest cycle is held against the limits; the others must resemble it.
    if (last <= 1 || !within(c, last))
        return false;
    if (sameCycle(c, last, last - 1) && sameCycle(c, last, last - 2))
        return true;
    // Alternating cadences: every other cycle alike.
    return last > 5 && sameCycle(c, last, last - 2) && sameCycle(c, last, last - 4) &&
           sameCycle(c, last - 1, last - 3) && sameCycle(c, last - 1, last - 5);
}

int32_t frames(int32_t frameLength, int32_t time)
{
    // The time is in hundredths of a second and both divisions round down: with frames of 160
    // there are 50 a second, so 55 becomes 27 frames and 20 becomes 10.
    return 8000 / frameLength * time / 100;
}

} // namespace

extern "C" {

CADENCE *cadence_create(CADENCE *object, const CADENCE_CONFIG *config, int)
{
    if (!config)
        return nullptr;
    const bool dial = isType(config, "DIAL");
    if (!dial && !isType(config, "BUSY"))
        return nullptr;
    CADENCE *c = object;
    if (!c) {
        c = static_cast<CADENCE *>(sysdep_malloc(sizeof *c));
        if (!c)
            return nullptr;
    }
    // This wipes a given object as well, so everything is set again after it. A given object is
    // marked as the caller's, and cadence_delete will not free it.
    sysdep_memset(c, 0, sizeof *c);
    c->ownsObject = object ? 0 : 1;
    c->context = config->context;
    c->dial = dial ? 1 : 0;

    TONEIIR_CONFIG cfg = TONEIIR_CFG;
    // The factor 0.115 is about ln(10) / 20, which turns decibels into an amplitude ratio, squared
    // below for energy. A setting of 43 leaves 0.000025; 33 raises it about tenfold.
    const float g =
        QRK_exp(static_cast<float>(43 - GetDialToneDetectionThreshold()) * 0.115f, 0.1f);
    cfg.energyThreshold = 0.000025f * g * g;
    int32_t onMax = 0, onMin = 0, offMax = 0, offMin = 0;
    if (dial) {
        const int32_t length = GetCallProgressSamplesBufferLength();
        cfg.frameLength = length > 0 ? length : kDefaultDialFrame;
        // The setting counts tenths of a second, so 10 asks for 1000 ms of tone.
        cfg.minToneMs = GetDialToneValidationTime() * 100;
        cfg.keepCounting = 1;
        chooseFilter(&cfg, GetDialToneCallProgressFilterIndex(), GetDialToneFilterSubindex());
    } else {
        cfg.frameLength = kBusyFrame;
        cfg.minToneMs = 0;
        chooseFilter(&cfg, GetBusyToneCallProgressFilterIndex(), 0);
        onMax = GetMaxBusyCadenceOnTime();
        onMin = GetMinBusyCadenceOnTime();
        offMax = GetMaxBusyCadenceOffTime();
        offMin = GetMinBusyCadenceOffTime();
        // One missing time replaces all four, so a country's values are not mixed with the
        // defaults.
        if (!onMax || !onMin || !offMax || !offMin) {
            onMax = kDefaultMaxOn;
            onMin = kDefaultMinOn;
            offMax = kDefaultMaxOff;
            offMin = kDefaultMinOff;
        }
        c->cycles = GetBusyDetectionCyclesNumber();
        c->diff = GetBusyToneDiffTime();
        c->loose = GetBusyToneLooseDetectionEnabled() ? 1 : 0;
    }
    toneiir_create(&c->detector, &cfg);
    // The length is read back from the detector, so the limits are in the frames it really counts.
    const int32_t frameLength = c->detector.cfg.frameLength;
    c->maxOn = frames(frameLength, onMax);
    c->minOn = frames(frameLength, onMin);
    c->maxOff = frames(frameLength, offMax);
    c->minOff = frames(frameLength, offMin);
    // With the default times this is 4 * 27 = 108 frames, a little over two seconds of quiet.
    c->longestSilence = 4 * c->maxOff;
    // The tests look back by cycles - 1 entries, so the number must leave a pair to compare and
    // fit the list. Dial tone, which sets none, gets 2.
    if (c->cycles < 2)
        c->cycles = 2;
    if (c->cycles > CADENCE_LIST)
        c->cycles = CADENCE_LIST;
    if (c->diff < kLeastDiff)
        c->diff = kLeastDiff;
    cadence_reset(c);
    return c;
}

int cadence_progress(CADENCE *c, float sample)
{
    const int frame = toneiir_progress(&c->detector, sample);
    if (frame == TONEIIR_FRAME_OPEN)
        return CADENCE_NOTHING;
    const bool tone = frame == TONEIIR_TONE;
    if (c->silencePhase) {
        if (tone) {
            // The silence goes into the same entry as the tone now starting; n moves on only when
            // that tone ends.
            c->silence[c->n] = c->frames;
            c->silencePhase = 0;
            // The frame that shows the change is already the first of the new part.
            c->frames = 1;
            return c->dial ? CADENCE_RECOGNISED : CADENCE_NOTHING;
        }
        ++c->frames;
        // Too long a quiet breaks the cadence. The frame count runs on, so the next entry still
        // gets the full silence.
        if (c->frames > c->longestSilence)
            clearList(c);
        return CADENCE_NOTHING;
    }
    if (tone) {
        ++c->frames;
        // Without an on limit, as for dial tone, a lasting tone is not timed: the list is emptied
        // and the next tone frame is taken as a new start.
        if (c->maxOn == 0) {
            clearList(c);
            c->silencePhase = 1;
        }
        return c->dial ? CADENCE_RECOGNISED : CADENCE_NOTHING;
    }
    c->tone[c->n] = c->frames;
    c->silencePhase = 1;
    c->frames = 1;
    // This counts tones that end in the first entry, that is, lists begun without a recognition so
    // far. Only cadence_reset clears the count, so after giving up the caller must reset before
    // listening again.
    if (c->n == 0 && ++c->startedLists >= CADENCE_GIVE_UP_LISTS) {
        toneiir_reset(&c->detector);
        clearList(c);
        return CADENCE_GAVE_UP;
    }
    ++c->n;
    // The test runs after every further tone, so a bad start of the list does not spoil later
    // cycles.
    if (c->n >= c->cycles && testCycles(c)) {
        toneiir_reset(&c->detector);
        clearList(c);
        return CADENCE_RECOGNISED;
    }
    // Starting over keeps the next write inside the arrays. Old entries may remain, as the test
    // reads none beyond n - 1.
    if (c->n >= CADENCE_LIST)
        c->n = 0;
    return CADENCE_NOTHING;
}

void cadence_reset(CADENCE *c)
{
    toneiir_reset(&c->detector);
    clearList(c);
    // Starting in silence with no frames counted puts the quiet before the first tone into the
    // first entry.
    c->silencePhase = 1;
    c->frames = 0;
    c->startedLists = 0;
}

void cadence_delete(CADENCE *object)
{
    if (object && object->ownsObject)
        sysdep_free(object);
}
}
