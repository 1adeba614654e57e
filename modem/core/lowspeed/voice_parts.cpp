/*
 * Synthesises beeps, DTMF digits and hook flashes one sample at a time, and turns received samples
 * into two-byte DLE codes or a status value. The tone, cadence and silence code all report through
 * one bounded append, so several detectors can add to the same output block in turn. Create
 * functions either allocate on null or re-initialise the object given, and an ownsObject flag
 * carried through that reset decides whether delete frees the memory. Settings such as flash time
 * and silence sensitivity come through an S-register callback at the time of use, so a changed
 * register takes effect without a new create. The byte FIFO stands apart from the rest and shares
 * no state with it.
 */
#include "lowspeed/voice_parts.h"

#include "controller/country/country.h"
#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"

namespace
{

// 2π / 8000, rounded: a 1000 Hz tone advances 0.785 radians per sample.
const float kPhaseStep = 0.000785f; // radians per sample and hertz
const float kTwoPi = 6.2831853f;
const int kSampleRate = 8000;
const unsigned short kSRegFlashTime = 24; // 10 ms

struct DtmfPair {
    char key;
    float column, row;
};
// The first entry doubles as the fallback for characters not in the table.
const DtmfPair kDtmfPairs[16] = {
    {'1', 1209, 697}, {'2', 1336, 697}, {'3', 1477, 697}, {'A', 1633, 697},
    {'4', 1209, 770}, {'5', 1336, 770}, {'6', 1477, 770}, {'B', 1633, 770},
    {'7', 1209, 852}, {'8', 1336, 852}, {'9', 1477, 852}, {'C', 1633, 852},
    {'*', 1209, 941}, {'0', 1336, 941}, {'#', 1477, 941}, {'D', 1633, 941},
};

// The key characters by the DTMF detector's key code.
const char kKeyChars[DTMF_KEYS + 1] = "147*2580369#ABCD";

// One row per tone; the row index is also the index into the detector's tones and runs arrays.
struct ToneRow {
    float frequency;
    int32_t enable;
    int32_t threshold; // blocks it must last (more than)
    char letter;
    int32_t status;
};
const ToneRow kTones[DETECT_TONES] = {
    {1300.0f, DETECT_1300, 25, 'e', 3},
    {1100.0f, DETECT_1100, 21, 'c', 4},
    {2100.0f, DETECT_2100, 12, 'a', 5},
    {2225.0f, DETECT_2225, 25, 'f', 6},
};

// Mean square of full-scale samples by S82.
const float kSilenceLevels[3] = {2.5147244e-06f, 6.9853459e-06f, 1.3691278e-05f};
const int32_t kSilenceWindow = 800; // 0.1 s

// Adds both bytes or neither, so a DLE is never left without its code. With 159 bytes written and
// room for 160 the pair is dropped, and the caller is not told.
void append(uint8_t *bytes, uint32_t *count, uint32_t room, uint8_t a, uint8_t b)
{
    if (*count + 2 > room)
        return;
    bytes[(*count)++] = a;
    bytes[(*count)++] = b;
}

// Keeps the phase within one turn either way, so that a long tone does not lose float precision as
// the sum grows. Negative phases occur because a flash runs with f1 = -1.
float wrapPhase(float phase)
{
    if (phase >= kTwoPi || phase <= -kTwoPi)
        phase = fFltutlFMode(phase, kTwoPi);
    return phase;
}

// Peak of the f1 tone. At a high-tone level of 6 dB and no added attenuation both gains are 1 and
// the peak is 0.276; each further dB of level lowers it.
float highAmplitude()
{
    return 0.276f * fDbToMagnitudeValue(6 - GetDTMFHighToneLevel()) *
           fDbToMagnitudeValue(-GetAdditAttenToBeepgenVoice());
}

// Loads the entry at position into the running state. Phases are not reset, so they carry on from
// the entry before.
void startEntry(BeepGen *g)
{
    const BeepEntry &e = g->queue[g->position];
    const float high = highAmplitude();
    const float low = high * fDbToMagnitudeValue(-GetDTMFHighAndLowToneLevelDifference());
    g->divisor = 10;
    g->f1 = e.f1;
    g->f2 = e.f2;
    g->amplitude1 = e.f1 == 0 ? 0.0f : high;
    g->amplitude2 = low;
    // A flash is silent and timed in hundredths; the line goes on hook here and comes off again in
    // beepgen_sample when the entry ends.
    if (e.f1 == -1.0f) {
        g->divisor = 100;
        g->amplitude1 = 0;
        if (g->hookOn)
            g->hookOn();
    }
    // At 0 Hz the cosine would hold a constant value, so the amplitude must be zero to avoid a DC
    // offset.
    if (e.f2 == 0)
        g->amplitude2 = 0;
    // A beep of 3 tenths gives 3 * 8000 / 10 = 2400; a flash of 50 hundredths gives 50 * 8000 /
    // 100 = 4000.
    g->length = e.duration * kSampleRate / g->divisor;
    g->counter = 0;
}

void queueEntry(BeepGen *g, float f1, float f2, int duration)
{
    // Slots are reclaimed only when the whole queue has played out, so a 21st entry is dropped
    // even if 19 have already finished.
    if (g->queueLength >= BEEPGEN_QUEUE)
        return;
    BeepEntry &e = g->queue[g->queueLength++];
    e.f1 = f1;
    e.f2 = f2;
    e.duration = duration;
    // The generator was idle, so nothing else would start this entry; later ones are started by
    // beepgen_sample.
    if (g->queueLength == 1) {
        g->position = 0;
        startEntry(g);
    }
}

} // namespace

extern "C" {

BeepGen *beepgen_create(BeepGen *g, void (*hookOn)(void), void (*hookOff)(void),
                        VoiceSRegisterReader reader)
{
    // Must be read before the memset below, which would clear it.
    int owns = g ? g->ownsObject : 1;
    if (!g) {
        g = static_cast<BeepGen *>(sysdep_malloc(sizeof(BeepGen)));
        if (!g)
            return nullptr;
    }
    sysdep_memset(g, 0, sizeof(BeepGen));
    g->hookOn = hookOn;
    g->hookOff = hookOff;
    g->readSRegister = reader;
    g->divisor = 10;
    g->ownsObject = owns;
    return g;
}

void beepgen_start_beep(BeepGen *g, float f1, float f2, int duration)
{
    if (g)
        queueEntry(g, f1, f2, duration);
}

void beepgen_start_dtmf(BeepGen *g, int character, int duration)
{
    if (!g)
        return;
    // The duration argument is ignored for a flash; S24 sets the length, or 0 without a reader.
    if (character == '!') {
        const int s24 = g->readSRegister ? g->readSRegister(0, kSRegFlashTime) : 0;
        queueEntry(g, -1.0f, 0.0f, s24);
        return;
    }
    const DtmfPair *pair = &kDtmfPairs[0];
    for (const DtmfPair &p : kDtmfPairs)
        if (p.key == character)
            pair = &p;
    queueEntry(g, pair->column, pair->row, duration);
}

int beepgen_sample(BeepGen *g, float *out)
{
    if (!g || g->queueLength == 0) {
        *out = 0;
        return 0;
    }
    *out = static_cast<float>(fltutl_sin(g->phase1)) * g->amplitude1 +
           static_cast<float>(fltutl_cos(g->phase2)) * g->amplitude2;
    g->phase1 = wrapPhase(g->phase1 + g->f1 * kPhaseStep);
    g->phase2 = wrapPhase(g->phase2 + g->f2 * kPhaseStep);
    // The test is "greater than", so an entry lasts length + 1 samples, and even a zero-length
    // flash runs for one sample between hook on and hook off.
    if (++g->counter > g->length) {
        // Has to come before startEntry, which overwrites f1 and may begin another flash.
        if (g->f1 == -1.0f && g->hookOff)
            g->hookOff();
        if (++g->position >= g->queueLength) {
            g->queueLength = 0;
            g->position = 0;
            return 1;
        }
        startEntry(g);
    }
    return 0;
}

void beepgen_delete(BeepGen *g)
{
    if (g && g->ownsObject)
        sysdep_free(g);
}

Detector *detector_create(Detector *d, VoiceSRegisterReader reader)
{
    if (!d) {
        d = static_cast<Detector *>(sysdep_malloc(sizeof(Detector)));
        if (!d)
            return nullptr;
        // Zeroed first so that detector_delete can clean up a half-built object when a later
        // create fails.
        sysdep_memset(d, 0, sizeof(Detector));
        d->ownsObject = 1;
        d->dtmf = create_dtmf(nullptr);
        CADENCE_CONFIG busy = {"BUSY", 0};
        CADENCE_CONFIG dial = {"DIAL", 0};
        d->busy = cadence_create(nullptr, &busy, 0);
        d->dial = cadence_create(nullptr, &dial, 0);
        bool ok = d->dtmf && d->busy && d->dial;
        for (int i = 0; i < DETECT_TONES && ok; ++i) {
            TONE_CONFIG cfg = {};
            cfg.frequency = kTones[i].frequency;
            cfg.amplitude = 0.3536f;
            cfg.detectionRatio = 0.75f;
            cfg.level = 0.01f;
            cfg.bandThreshold = 0.0002f;
            cfg.notchRadius = 0.9375f;
            cfg.prototype = ToneLPF;
            cfg.prototypeLength = 53;
            // No reversals are timed; the tone object still wants a lag.
            cfg.reversalLag = TONE_MAX_LAG;
            d->tones[i] = TONE_create(nullptr, &cfg);
            ok = d->tones[i] != nullptr;
        }
        if (!ok) {
            detector_delete(d);
            return nullptr;
        }
    } else {
        // Re-initialising needs a complete detector: its parts are used without null checks. The
        // DTMF part's ownership flag is saved around its create call so that deletion still treats
        // it as before.
        const int16_t owns = d->dtmf->ownsObject;
        create_dtmf(d->dtmf);
        d->dtmf->ownsObject = owns;
        cadence_reset(d->busy);
        cadence_reset(d->dial);
    }
    d->readSRegister = reader;
    d->enable = DETECT_ALL;
    d->inStream = 1;
    for (int i = 0; i < DETECT_TONES; ++i)
        d->runs[i] = 0;
    return d;
}

int detector_progress(Detector *d, const float *samples, int count, uint8_t *bytes,
                      uint32_t *byteCount, uint32_t room)
{
    if (!d)
        return DETECT_NOTHING;
    int result = DETECT_NOTHING;
    // Runs before the tone loop, which depends on the active flag. Keys go to the byte stream even
    // in status mode, and a key code outside the table is sent as '1'.
    if (d->enable & DETECT_DTMF) {
        const int key = dtmf_progress(d->dtmf, samples, count, DTMF_MODE_AMERICAN);
        if (key != DTMF_NO_KEY)
            append(bytes, byteCount, room, VOICE_DLE,
                   static_cast<uint8_t>(key >= 0 && key < DTMF_KEYS ? kKeyChars[key] : '1'));
    }
    // While a DTMF signal is active the tone runs are held, neither counted nor cleared.
    if (!d->dtmf->active) {
        for (int i = 0; i < DETECT_TONES; ++i) {
            if (!(d->enable & kTones[i].enable))
                continue;
            if (TONE_detect(d->tones[i], samples, count) != TONE_PRESENT)
                d->runs[i] = 0;
            else if (d->runs[i] < 0xFFFF)
                d->runs[i]++;
            // The 2100 Hz row has threshold 12, so it first reports on the 13th block in a row,
            // 260 ms with 160-sample blocks, and then again on each further block while the tone
            // lasts.
            if (d->runs[i] > kTones[i].threshold) {
                if (d->inStream)
                    append(bytes, byteCount, room, VOICE_DLE,
                           static_cast<uint8_t>(kTones[i].letter));
                else
                    result = kTones[i].status;
            }
        }
    }
    // In status mode the last recognition in the block wins, and it replaces a tone status set
    // above.
    if (d->enable & DETECT_CADENCES) {
        for (int j = 0; j < count; ++j) {
            if (cadence_progress(d->busy, samples[j]) == CADENCE_RECOGNISED) {
                if (d->inStream)
                    append(bytes, byteCount, room, VOICE_DLE, 'b');
                else
                    result = DETECT_BUSY;
            }
            if (cadence_progress(d->dial, samples[j]) == CADENCE_RECOGNISED) {
                if (d->inStream)
                    append(bytes, byteCount, room, VOICE_DLE, 'd');
                else
                    result = DETECT_DIAL;
            }
        }
    }
    return result;
}

void detector_set_enable(Detector *d, int mask)
{
    if (d)
        d->enable = mask;
}

void detector_set_output_status(Detector *d)
{
    if (d)
        d->inStream = 0;
}

void detector_set_output_in_stream(Detector *d)
{
    if (d)
        d->inStream = 1;
}

void detector_delete(Detector *d)
{
    if (!d)
        return;
    if (d->dtmf)
        dtmf_delete(d->dtmf);
    if (d->busy)
        cadence_delete(d->busy);
    if (d->dial)
        cadence_delete(d->dial);
    for (int i = 0; i < DETECT_TONES; ++i)
        if (d->tones[i])
            TONE_delete(d->tones[i]);
    if (d->ownsObject)
        sysdep_free(d);
}

FIFO8 *FIFO8_create(FIFO8 *f, const FIFO8_CFG *config)
{
    // A null config or a size of 0 selects the default capacity.
    const uint32_t size = config && config->size ? config->size : uint32_t{FIFO8_SIZE};
    const uint8_t fill = config ? config->fill : 0;
    if (!f) {
        f = static_cast<FIFO8 *>(sysdep_malloc(sizeof(FIFO8)));
        if (!f)
            return nullptr;
        sysdep_memset(f, 0, sizeof(FIFO8));
        f->ownsObject = 1;
    }
    // A buffer of the same size is kept and merely emptied by the index reset below. Storage
    // supplied by the caller must therefore hold either a null or a valid data pointer.
    if (!f->data || f->size != size) {
        if (f->data)
            sysdep_free(f->data);
        f->data = static_cast<uint8_t *>(sysdep_malloc(size));
        if (!f->data) {
            // Also frees a passed-in object that owns itself, so after a null result the caller's
            // old pointer must not be used.
            FIFO8_delete(f);
            return nullptr;
        }
    }
    f->size = size;
    f->fill = fill;
    f->count = f->readIndex = f->writeIndex = 0;
    return f;
}

// Stores what fits and answers how much: with 200 of 300 bytes held, a write of 160 stores 100.
// Bytes already queued are not overwritten.
uint32_t FIFO8_write(FIFO8 *f, const uint8_t *bytes, uint32_t n)
{
    uint32_t stored = 0;
    while (stored < n && f->count < f->size) {
        f->data[f->writeIndex] = bytes[stored++];
        f->writeIndex = (f->writeIndex + 1) % f->size;
        f->count++;
    }
    return stored;
}

// Fills the whole buffer whatever is queued: asked for 160 with 100 held, it copies 100, pads 60
// with the fill byte and answers 100.
uint32_t FIFO8_read(FIFO8 *f, uint8_t *buffer, uint32_t n)
{
    uint32_t got = 0;
    while (got < n && f->count > 0) {
        buffer[got++] = f->data[f->readIndex];
        f->readIndex = (f->readIndex + 1) % f->size;
        f->count--;
    }
    for (uint32_t i = got; i < n; ++i)
        buffer[i] = f->fill;
    return got;
}

void FIFO8_delete(FIFO8 *f)
{
    if (!f)
        return;
    if (f->data)
        sysdep_free(f->data);
    f->data = nullptr;
    if (f->ownsObject)
        sysdep_free(f);
}

Silence *silence_create(Silence *s, VoiceSRegisterReader reader)
{
    int owns = s ? s->ownsObject : 1;
    if (!s) {
        s = static_cast<Silence *>(sysdep_malloc(sizeof(Silence)));
        if (!s)
            return nullptr;
    }
    sysdep_memset(s, 0, sizeof(Silence));
    s->readSRegister = reader;
    s->ownsObject = owns;
    return s;
}

void silence_progress(Silence *s, const float *samples, int count, uint8_t *bytes,
                      uint32_t *byteCount, uint32_t room)
{
    if (!s || !s->readSRegister)
        return;
    // S82 outside 1 to 3 switches detection off; a partly filled window then stays as it is.
    const int sensitivity = s->readSRegister(0, 82);
    if (sensitivity < 1 || sensitivity > 3)
        return;
    const int limit = s->readSRegister(0, 83);
    for (int j = 0; j < count; ++j) {
        s->energy += samples[j] * samples[j];
        // Windows run across calls: with 160-sample blocks one closes on every fifth call.
        if (++s->samples < kSilenceWindow)
            continue;
        if (s->energy * (1.0f / kSilenceWindow) <= kSilenceLevels[sensitivity - 1]) {
            // With S83 at 50 the code goes out on the 51st silent window in a row, after 5.1 s,
            // and the count starts over, so continued silence repeats it every 5.1 s.
            if (++s->silentWindows > limit) {
                s->silentWindows = 0;
                append(bytes, byteCount, room, VOICE_DLE, 's');
            }
        } else {
            s->silentWindows = 0;
            s->speechSeen = 1;
        }
        s->samples = 0;
        s->energy = 0;
    }
}

// An argument of 2.0 asks for more than 20 windows, that is over two seconds of silence. Because
// silence_progress restarts its count once past S83, a figure at or above that limit is not
// reached.
int silence_is_more_then(const Silence *s, float tenths)
{
    return s && s->silentWindows > FltutlTrunc32(10.0f * tenths) ? 1 : 0;
}

void silence_delete(Silence *s)
{
    if (s && s->ownsObject)
        sysdep_free(s);
}

} // extern "C"
