// Scripted handshake pumps (see handshake_fakes.h).
#include "handshake_fakes.h"

namespace fake_v8
{
Script script;
}
namespace fake_v8bis
{
Script script;
}
namespace fake_amode
{
Script script;
}

namespace
{

// Answers the entry at the position and then moves on; past the end the clamp picks the last entry
// again. With two entries, three calls give the first, the second and the second again, and leave
// the position at 3. The list must hold at least one entry, because size() - 1 wraps on an empty
// one.
template <typename T> T next(const std::vector<T> &list, std::size_t &at)
{
    T v = list[at < list.size() ? at : list.size() - 1];
    ++at;
    return v;
}

// Non-null handles that tell the caller a create worked. The fakes ignore the handles passed back
// to them, so no object has to exist at these addresses.
V8bisSession *const kSession = reinterpret_cast<V8bisSession *>(0x1000);
AmodeDetector *const kDetector = reinterpret_cast<AmodeDetector *>(0x2000);

} // namespace

extern "C" {

// The configuration helpers as the negotiation has them.
V8Config *v8_set_default_params(V8Config *c)
{
    *c = V8Config{0, 1, 1, 1, 0, 1, 1, 7.0f, 12.0f, 8000.0f, -1, 0};
    return c;
}

uint32_t v8_set_one_default_modem(V8Config *c, uint32_t code)
{
    // Clearing first leaves just the flags this code sets, whatever the configuration held before.
    // Code 90 sets two flags, and an unlisted code, 0 included, ends at v17.
    c->v90 = c->v34 = c->v32 = c->v22 = c->v17 = c->v23 = c->v21 = 0;
    switch (code) {
    case 8:
    case 34:
    case 134:
        c->v34 = 1;
        break;
    case 32:
    case 132:
        c->v32 = 1;
        break;
    case 22:
    case 122:
        c->v22 = 1;
        break;
    case 23:
        c->v23 = 1;
        break;
    case 21:
        c->v21 = 1;
        break;
    case 90:
        c->v90 = c->v34 = 1;
        break;
    default:
        c->v17 = 1;
    }
    return code;
}

uint32_t EnableV90Availability(V8Config *c, uint32_t value)
{
    // Just the low byte counts: 0x101 enables with 1, while 0x100 gives 0.
    c->v90 = value & 0xFF;
    return c->v90;
}

int32_t v8_init(V8Negotiation *, uint32_t role, const V8Config *config)
{
    auto &s = fake_v8::script;
    ++s.inits;
    s.role = role;
    // A copy, so GetV90Availability answers from what the last init was given even if the caller
    // changes its own configuration later.
    s.config = *config;
    s.at = 0;
    return s.initResult;
}

uint32_t GetV90Availability(const V8Negotiation *)
{
    return fake_v8::script.config.v90;
}

int32_t v8_main(V8Negotiation *, float *, float *output, uint32_t count, uint32_t)
{
    auto &s = fake_v8::script;
    s.blockSizes.push_back(count);
    for (uint32_t i = 0; i < count; ++i)
        output[i] = fake_v8::kOutput;
    return next(s.statuses, s.at);
}

const uint32_t *v8_get_report(V8Negotiation *)
{
    return fake_v8::script.report;
}

int32_t v8_get_information(V8Negotiation *, uint32_t, uint8_t *callFunction, uint8_t *modulation)
{
    *callFunction = fake_v8::script.callFunction;
    *modulation = fake_v8::script.modulation;
    return 1;
}

V8bisSession *V8bis_create(uint32_t side, uint32_t allow56K, uint32_t allowSecondMode)
{
    auto &s = fake_v8bis::script;
    // The arguments are noted before the refusal check, so a test can see them even when no
    // session is handed out; made counts the successes.
    s.side = side;
    s.allow56K = allow56K;
    s.allowSecondMode = allowSecondMode;
    s.at = 0;
    if (!s.creates)
        return nullptr;
    ++s.made;
    return kSession;
}

int32_t V8bis_progress(const float *, uint32_t, float *txSamples, uint32_t txCount)
{
    for (uint32_t i = 0; i < txCount; ++i)
        txSamples[i] = 0.0f;
    auto &s = fake_v8bis::script;
    return next(s.statuses, s.at);
}

void V8bis_delete(void)
{
    ++fake_v8bis::script.deleted;
}

AmodeDetector *amode_create(uint32_t role, uint32_t *mode, uint32_t)
{
    auto &s = fake_amode::script;
    s.role = role;
    // Saved before accepts may overwrite *mode through the same pointer.
    s.modeAsked = *mode;
    s.at = 0;
    if (!s.creates)
        return nullptr;
    ++s.made;
    if (s.accepts >= 0)
        *mode = static_cast<uint32_t>(s.accepts);
    return kDetector;
}

uint32_t amode_process(AmodeDetector *, const float *samples, uint32_t *count, uint32_t indication,
                       uint32_t gain)
{
    auto &s = fake_amode::script;
    // The first sample is read for a non-empty block only, so an empty one may come without
    // samples.
    s.blocks.push_back({*count, indication, gain, *count ? samples[0] : 0.0f});
    return next(s.flags, s.at);
}

void amode_enable_2100_multiple(AmodeDetector *) {}

void amode_delete(AmodeDetector *)
{
    ++fake_amode::script.deleted;
}
}
