/*
 * Waits for a "#" from the DTMF detector and then counts samples until dialling may go on, and
 * separately makes the interrupted 1300 Hz calling tone. A bong object holds its own DTMF detector
 * and must come from bong_create before bong_progress sees it. The tone's phase, cadence and level
 * are one state shared by the whole program, so there can be only one calling tone at a time.
 * ResetCallingTone is what reads the level register; until it runs, the tone plays at level 1.
 */
#include "lowspeed/bong.h"

#include "controller/os/sysdep.h"
#include "controller/stream/strm_services.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/qrk.h"

namespace
{

const double kTwoPi = 6.283185307179586;
const float kStep = static_cast<float>(kTwoPi * 1300.0 / 8000.0);
const float kLn10 = 2.302585093f;

struct CallingTone {
    float phase;
    int32_t on;
    int32_t left; // samples of this part
    float level;
} tone = {0, 1, CALLING_TONE_ON_SAMPLES, 1};

} // namespace

extern "C" {

BongDetector *bong_create(BongDetector *object)
{
    BongDetector *b = object;
    if (!b) {
        b = static_cast<BongDetector *>(sysdep_malloc(sizeof *b));
        if (!b)
            return nullptr;
        // Fresh memory holds garbage, and the test of dtmf below decides between reset and
        // creation.
        b->dtmf = nullptr;
    }
    b->ownsObject = object ? b->ownsObject : 1;
    if (b->dtmf) {
        // A reset: the detector stays the one this object allocated.
        const int16_t owns = b->dtmf->ownsObject;
        create_dtmf(b->dtmf)->ownsObject = owns;
    } else {
        b->dtmf = create_dtmf(nullptr);
    }
    if (!b->dtmf) {
        // Only memory taken in this call is given back; a caller's object stays, with a null dtmf.
        if (!object)
            sysdep_free(b);
        return nullptr;
    }
    dtmf_set_easy(b->dtmf);
    b->heard = 0;
    b->samplesSince = 0;
    return b;
}

int bong_progress(BongDetector *b, const float *samples, int count)
{
    // Once the key is heard, samples are only counted, starting with the next block. With blocks
    // of 160 the 51st reaches 8160, past 8001, and gives 1. The count then stands still, so it
    // cannot overflow, and the answer stays 1 until a reset.
    if (b->heard) {
        if (b->samplesSince < BONG_WAIT_SAMPLES)
            b->samplesSince += count;
        return b->samplesSince >= BONG_WAIT_SAMPLES ? 1 : 0;
    }
    if (dtmf_progress(b->dtmf, samples, count, DTMF_MODE_AMERICAN) == DTMF_KEY_HASH) {
        b->heard = 1;
        b->samplesSince = 0;
    }
    return 0;
}

void bong_delete(BongDetector *b)
{
    if (!b)
        return;
    dtmf_delete(b->dtmf);
    b->dtmf = nullptr;
    if (b->ownsObject)
        sysdep_free(b);
}

void ResetCallingTone(void)
{
    // The cast makes the register signed: 246 is read as -10, one decibel down, a factor of about
    // 0.89.
    const int s = static_cast<int8_t>(QRBMDM_GetSRegister(0, CALLING_TONE_SREG));
    tone.phase = 0;
    tone.on = 1;
    tone.left = CALLING_TONE_ON_SAMPLES;
    // 10^(s / 200), a tenth of a decibel a step.
    tone.level = s ? QRK_exp(s * 0.005f * kLn10, 1e-7f) : 1.0f;
}

void GenerateCallingTone(int16_t *block, int count)
{
    const float twoPi = static_cast<float>(kTwoPi);
    for (int i = 0; i < count; ++i) {
        if (tone.left <= 0) {
            tone.on = !tone.on;
            tone.left = tone.on ? CALLING_TONE_ON_SAMPLES : CALLING_TONE_OFF_SAMPLES;
        }
        --tone.left;
        // The phase stands still during the pause, so the next on part takes up the wave where it
        // stopped.
        if (!tone.on) {
            block[i] = 0;
            continue;
        }
        const float v = static_cast<float>(fltutl_sin(tone.phase)) * CALLING_TONE_PEAK * tone.level;
        // Toward zero; the largest level (S221 = 127) peaks near 14100.
        block[i] = static_cast<int16_t>(FltutlTrunc32(v));
        tone.phase += kStep;
        // A step is about 1.02 radians, so one subtraction is enough to bring the phase back below
        // a full turn.
        if (tone.phase >= twoPi)
            tone.phase -= twoPi;
    }
}
}
