// STAND-IN for the V.8 negotiation: it is not part of the build yet, so no
// negotiation can be started.  The configuration record is filled as the
// negotiation reads it.
#include "lowspeed/lowspeed_pumps.h"

extern "C" {

// The caller owns the record and gets the same pointer back. Each field set here is overwritten,
// so a caller's own choices must be made after this call.
V8Config *v8_set_default_params(V8Config *config)
{
    config->v90 = 0;
    config->v34 = 1;
    config->v32 = 1;
    config->v22 = 1;
    config->v17 = 0;
    config->v23 = 1;
    config->v21 = 1;
    config->answerTimeout = 7.0f;
    config->ansamTimeout = 12.0f;
    config->sampleRate = 8000.0f;
    config->callFunction = -1;
    config->v8bisRan = 0;
    return config;
}

// Only the seven modulation flags change. The time-outs, sample rate and other fields keep their
// values, so the defaults must be set first.
uint32_t v8_set_one_default_modem(V8Config *config, uint32_t code)
{
    config->v90 = config->v34 = config->v32 = config->v22 = 0;
    config->v17 = config->v23 = config->v21 = 0;
    switch (code) {
    case 8:
    case 34:
    case 134:
        config->v34 = 1;
        break;
    case 32:
    case 132:
        config->v32 = 1;
        break;
    case 22:
    case 122:
        config->v22 = 1;
        break;
    case 23:
        config->v23 = 1;
        break;
    case 21:
        config->v21 = 1;
        break;
    // V.90 sets V.34 beside it, the one code that leaves two flags set.
    case 90:
        config->v90 = 1;
        config->v34 = 1;
        break;
    // An unlisted code, 0 for example, selects V.17 and is not refused.
    default:
        config->v17 = 1;
        break;
    }
    return code;
}

uint32_t EnableV90Availability(V8Config *config, uint32_t value)
{
    // Only the low byte counts: 0x101 stores 1 and 0x100 stores 0.
    config->v90 = value & 0xFF;
    return config->v90;
}

int32_t v8_init(V8Negotiation *, uint32_t, const V8Config *)
{
    return -1;
}

uint32_t GetV90Availability(const V8Negotiation *)
{
    return 0;
}

int32_t v8_main(V8Negotiation *, float *, float *output, uint32_t count, uint32_t)
{
    // The whole block is written, so the caller never sends stale samples.
    for (uint32_t i = 0; i < count; ++i)
        output[i] = 0.0f;
    return V8_STATUS_IDLE;
}

const uint32_t *v8_get_report(V8Negotiation *)
{
    // Static storage keeps the returned pointer valid after the call, and every caller shares the
    // same zero words.
    static const uint32_t nothing[V8_REPORT_WORDS] = {};
    return nothing;
}

int32_t v8_get_information(V8Negotiation *, uint32_t, uint8_t *callFunction, uint8_t *modulation)
{
    *callFunction = 0;
    *modulation = 0;
    return 0;
}
}
