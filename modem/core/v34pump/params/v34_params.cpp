#include "v34pump/params/v34_params.h"

#include <stddef.h>

#include "controller/os/sysdep.h"
#include "linux24/kernel.h"
#include "v34pump/v34_pump.h"

namespace
{

static_assert(sizeof(v34params_obj_t) == V34_PARAMS_COUNT * 4, "112 words of 32 bits");
#define V34_PARAMS_CHECK_WORD(word, key, value)                                                    \
    static_assert(offsetof(v34params_obj_t, key) == (word)*4, #key " at its word");
V34_PARAMS_WORDS(V34_PARAMS_CHECK_WORD, V34_PARAMS_CHECK_WORD)
#undef V34_PARAMS_CHECK_WORD

enum ParamType { PARAM_FLOAT, PARAM_INT };

struct ParamKey {
    const char *key;
    uint32_t word;
    ParamType type;
    int32_t intDefault;
    float floatDefault;
};

#define V34_PARAMS_FLOAT_ROW(word, key, value) {#key, word, PARAM_FLOAT, 0, value},
#define V34_PARAMS_INT_ROW(word, key, value) {#key, word, PARAM_INT, value, 0.0f},
const ParamKey kKeys[V34_PARAMS_COUNT] = {
    V34_PARAMS_WORDS(V34_PARAMS_FLOAT_ROW, V34_PARAMS_INT_ROW)};
#undef V34_PARAMS_FLOAT_ROW
#undef V34_PARAMS_INT_ROW

constexpr uint32_t kConfigWord = offsetof(v34params_obj_t, CONFIG) / 4;

// The record's words by number (the record is 112 words of 4 bytes).
int32_t *intWord(v34params_obj_t *p, uint32_t word)
{
    return reinterpret_cast<int32_t *>(p) + word;
}
float *floatWord(v34params_obj_t *p, uint32_t word)
{
    return reinterpret_cast<float *>(p) + word;
}

V34Context moduleContext; // zero at module start

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The digit's value, or 16 for a character that is no digit.
uint32_t digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint32_t>(c - 'A' + 10);
    return 16;
}

// An optional "-", then a number with automatic base, up to the first
// character that is no digit of the base; wraps at 32 bits, or with a
// `ceiling` stops growing there.
int32_t readInteger(const char *s, uint32_t ceiling = 0)
{
    bool negative = false;
    if (*s == '-') {
        negative = true;
        ++s;
    }
    uint32_t base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && digitValue(s[2]) < 16) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        base = 8;
    }
    uint32_t value = 0;
    for (; digitValue(*s) < base; ++s) {
        value = value * base + digitValue(*s);
        if (ceiling && value > ceiling)
            value = ceiling;
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

// The value after the key, or null when the key is absent.
const char *findValue(const char *text, const char *key)
{
    if (!text || !key || !*key)
        return nullptr;
    const unsigned long length = sysdep_strlen(key);
    for (const char *p = sysdep_strstr(text, key); p; p = sysdep_strstr(p + 1, key))
        if (Vparser_check_match(p, text, key))
            return p + length;
    return nullptr;
}

// Far beyond any float: scaling stops there.
constexpr int32_t kScaleLimit = 400;
// Significant digits kept; more would not fit 64 bits.
constexpr int32_t kDigitsKept = 19;

// 10^n for 0 <= n <= kScaleLimit, exact up to 10^27 in 64 mantissa bits.
long double powerOfTen(int32_t n)
{
    long double result = 1.0L, factor = 10.0L;
    for (; n > 0; n >>= 1) {
        if (n & 1)
            result *= factor;
        factor *= factor;
    }
    return result;
}

void applyPlatform(v34params_obj_t *p)
{
    switch (p->CONFIG) {
    case 0:
        p->V34_NEAR_ECHO_LENGTH = 68;
        p->ec_FAR_EC_DECAY_FACTOR = 0.9998f;
        p->ec_FAR_ECHO_FACTOR_MULTIPLIER = 1.5f;
        break;
    case 1:
        p->V34_NEAR_ECHO_LENGTH = 100;
        p->ec_FAR_ECHO_C_LENGTH = 45;
        p->ec_FAR_ECHO_C_DELTA = 8;
        p->ec_V34_NEAR_EC_DECARY_FACTOR = 0.99995f;
        p->ec_FAR_EC_DECAY_FACTOR = 0.99995f;
        p->ec_NEAR_ECHO_FACTOR_MULTIPLIER = 0.35f;
        p->ec_FAR_ECHO_FACTOR_MULTIPLIER = 0.35f;
        break;
    case 2:
        p->V34_NEAR_ECHO_LENGTH = 100;
        break;
    case 3:
        p->ec_NEAR_ECHO_C_DELTA = 14;
        p->ec_NEAR_ECHO_FACTOR_MULTIPLIER = 0.6f;
        p->ec_FAR_ECHO_FACTOR_MULTIPLIER = 0.6f;
        break;
    case 9:
        p->V34_NEAR_ECHO_LENGTH = 80;
        p->ec_NEAR_ECHO_C_DELTA = 15;
        p->ec_FAR_ECHO_C_DELTA = 15;
        p->ec_ECHO_PRE_FILTER_K1_MMX = 2785;
        p->ec_ECHO_PRE_FILTER_K2_MMX = 29049;
        p->ec_FAST_HDPX_NEAR_FACTOR = 0.012f;
        p->ec_FAST_HDPX_FAR_FACTOR = 0.0053f;
        p->ec_V34_NEAR_EC_DECARY_FACTOR = 0.99978f;
        p->ec_FAR_EC_DECAY_FACTOR = 0.99972f;
        p->ec_ECHO_PRE_FILTER_K1 = 0.085f;
        p->ec_ECHO_PRE_FILTER_K2 = 0.8865f;
        break;
    default:
        break;
    }
}

int32_t clamped(const char *key, int32_t value, int32_t low, int32_t high)
{
    const int32_t used = value < low ? low : value > high ? high : value;
    if (used != value)
        printk(KERN_WARNING "cvmdm: V.34 key %s %d lies outside %d to %d; %d is used\n", key,
               static_cast<int>(value), static_cast<int>(low), static_cast<int>(high),
               static_cast<int>(used));
    return used;
}

} // namespace

extern "C" {

void v34_context_init(V34Context *ctx)
{
    sysdep_memset(ctx, 0, sizeof(*ctx));
}

V34Context *v34_module_context(void)
{
    return &moduleContext;
}

int Vparser_check_match(const char *found, const char *text, const char *key)
{
    if (!found || !text || !key)
        return 0;
    if (found != text && !isSeparator(found[-1]))
        return 0;
    return isBlank(found[sysdep_strlen(key)]) ? 1 : 0;
}

int Vparser_read_int(const char *text, const char *key, int32_t *out)
{
    const char *value = findValue(text, key);
    if (!value)
        return 0;
    while (isBlank(*value))
        ++value;
    *out = readInteger(value);
    return 1;
}

int Vparser_read_float(const char *text, const char *key, float *value)
{
    const char *at = findValue(text, key);
    if (!at)
        return 0;
    *value = myatof(at);
    return 1;
}

float myatof(const char *s)
{
    while (isBlank(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    uint64_t digits = 0;
    int32_t kept = 0;  // significant digits in `digits`
    int32_t scale = 0; // power of ten of the last kept digit
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (kept < kDigitsKept) {
            digits = digits * 10 + static_cast<uint64_t>(*s - '0');
            kept += digits != 0;
        } else if (scale < kScaleLimit) {
            ++scale; // an integer digit beyond those kept
        }
    }
    if (*s == '.')
        for (++s; *s >= '0' && *s <= '9'; ++s)
            if (kept < kDigitsKept) {
                digits = digits * 10 + static_cast<uint64_t>(*s - '0');
                kept += digits != 0;
                --scale;
            }
    if (*s == 'e' || *s == 'E') {
        // As an integer value, but without skipping blanks.
        scale += readInteger(s + 1, kScaleLimit);
    }
    if (scale > kScaleLimit)
        scale = kScaleLimit;
    if (scale < -2 * kScaleLimit)
        scale = -2 * kScaleLimit;
    long double value = static_cast<long double>(digits);
    if (digits != 0) {
        if (scale >= 0) {
            value *= powerOfTen(scale);
        } else {
            for (; scale < -kScaleLimit; scale += kScaleLimit)
                value /= powerOfTen(kScaleLimit);
            value /= powerOfTen(-scale);
        }
    }
    const float result = static_cast<float>(value);
    return negative ? -result : result;
}

void v34_set_runtime_params_ctx(V34Context *ctx, const char *text)
{
    v34params_obj_t *p = &ctx->v34params_obj;
    ctx->bRuntimeEnvironmentStrucInitialized = 0;
    v34_set_params_default_ctx(ctx, p);
    Vparser_read_int(text, kKeys[kConfigWord].key, &p->CONFIG);
    v34_set_params_for_platform_ctx(ctx);
    for (const ParamKey &k : kKeys) {
        if (k.word == kConfigWord)
            continue;
        if (k.type == PARAM_INT)
            Vparser_read_int(text, k.key, intWord(p, k.word));
        else
            Vparser_read_float(text, k.key, floatWord(p, k.word));
    }
    // The integer paths of these parts are not taken after a key text.
    p->MMX_MOD_ENABLE = 0;
    p->MMX_DEMOD_ENABLE = 0;
    p->MMX_BLL_ENABLE = 0;
    p->MMX_EC_ENABLE = 0;
    p->MMX_EQ_ENABLE = 0;
    p->MMX_AGC_ENABLE = 0;
    p->DEBUG_EQ_COEFS = 0;
    ctx->bRuntimeEnvironmentStrucInitialized = 1;
}

void v34_set_runtime_params(const char parameters[V34_RUNTIME_PARAMS_SIZE])
{
    char text[V34_RUNTIME_PARAMS_SIZE + 1];
    uint32_t n = 0;
    if (parameters)
        for (; n < V34_RUNTIME_PARAMS_SIZE && parameters[n]; ++n)
            text[n] = parameters[n];
    text[n] = 0;
    v34_set_runtime_params_ctx(&moduleContext, text);
}

v34params_obj_t *v34_set_params_default_ctx(V34Context *ctx, v34params_obj_t *record)
{
    if (ctx->bRuntimeEnvironmentStrucInitialized)
        return record;
    for (const ParamKey &k : kKeys) {
        if (k.type == PARAM_INT)
            *intWord(record, k.word) = k.intDefault;
        else
            *floatWord(record, k.word) = k.floatDefault;
    }
    v34_set_params_for_platform_ctx(ctx);
    return record;
}

v34params_obj_t *v34_set_params_default(v34params_obj_t *record)
{
    return v34_set_params_default_ctx(&moduleContext, record);
}

int32_t v34_set_params_for_platform_ctx(V34Context *ctx)
{
    applyPlatform(&ctx->v34params_obj);
    return ctx->v34params_obj.CONFIG;
}

int32_t v34_set_params_for_platform(void)
{
    return v34_set_params_for_platform_ctx(&moduleContext);
}

uint32_t set_auto_rate_reneg_retrain_ctx(V34Context *ctx, uint32_t control)
{
    v34params_obj_t *p = &ctx->v34params_obj;
    switch (control) {
    case 0:
        p->AUTO_RENEG_ON_PDSNR_DROP = 0;
        p->AUTO_RETRAIN_ON_PDSNR_DROP = 0;
        break;
    case 1:
        p->AUTO_RETRAIN_ON_PDSNR_DROP = 1;
        break;
    case 2:
        p->AUTO_RENEG_ON_PDSNR_DROP = 1;
        break;
    default:
        break;
    }
    return control;
}

uint32_t set_auto_rate_reneg_retrain(uint32_t control)
{
    return set_auto_rate_reneg_retrain_ctx(&moduleContext, control);
}

uint32_t V34SLifc_SetComputationMode_ctx(V34Context *ctx, uint32_t mode)
{
    const v34params_obj_t *p = &ctx->v34params_obj;
    ctx->v34_pexan_comp_mode = mode;
    ctx->v34_pexan_comp_mode_echoc = mode;
    ctx->v34_pexan_comp_mode_equ = mode;
    ctx->v34_pexan_comp_mode_demod = p->MMX_DEMOD_ENABLE ? mode : uint32_t{V34_PEXAN_FLOAT};
    ctx->v34_pexan_comp_mode_mod = p->MMX_MOD_ENABLE ? mode : uint32_t{V34_PEXAN_FLOAT};
    return mode;
}

uint32_t V34SLifc_SetComputationMode(uint32_t mode)
{
    return V34SLifc_SetComputationMode_ctx(&moduleContext, mode);
}

void V34SLifc_SetBaudOffset_ctx(V34Context *ctx, float rxOffset, float txOffset)
{
    ctx->v34params_obj.BAUD_DEVIATION_RX = rxOffset;
    ctx->v34params_obj.DEBUG_BAUD_DEVIATION = txOffset;
}

void V34SLifc_SetBaudOffset(float rxOffset, float txOffset)
{
    V34SLifc_SetBaudOffset_ctx(&moduleContext, rxOffset, txOffset);
}

uint32_t v34_set_336_operation_ctx(V34Context *ctx, uint32_t value)
{
    if (value == 0 || value == 1)
        ctx->v34params_obj.ENABLE_336_OPERATION = static_cast<int32_t>(value);
    return value;
}

uint32_t v34_set_336_operation(uint32_t value)
{
    return v34_set_336_operation_ctx(&moduleContext, value);
}

uint32_t get_v34_pexan_comp_mode_ctx(const V34Context *ctx)
{
    return ctx->v34_pexan_comp_mode;
}
uint32_t get_v34_pexan_comp_mode_demod_ctx(const V34Context *ctx)
{
    return ctx->v34_pexan_comp_mode_demod;
}
uint32_t get_v34_pexan_comp_mode_mod_ctx(const V34Context *ctx)
{
    return ctx->v34_pexan_comp_mode_mod;
}
uint32_t get_v34_pexan_comp_mode_echoc_ctx(const V34Context *ctx)
{
    return ctx->v34_pexan_comp_mode_echoc;
}
uint32_t get_v34_pexan_comp_mode_equ_ctx(const V34Context *ctx)
{
    return ctx->v34_pexan_comp_mode_equ;
}
uint32_t get_v34_pexan_comp_mode(void)
{
    return get_v34_pexan_comp_mode_ctx(&moduleContext);
}
uint32_t get_v34_pexan_comp_mode_demod(void)
{
    return get_v34_pexan_comp_mode_demod_ctx(&moduleContext);
}
uint32_t get_v34_pexan_comp_mode_mod(void)
{
    return get_v34_pexan_comp_mode_mod_ctx(&moduleContext);
}
uint32_t get_v34_pexan_comp_mode_echoc(void)
{
    return get_v34_pexan_comp_mode_echoc_ctx(&moduleContext);
}
uint32_t get_v34_pexan_comp_mode_equ(void)
{
    return get_v34_pexan_comp_mode_equ_ctx(&moduleContext);
}

v34params_obj_t *GetV34ParamPtr_ctx(V34Context *ctx)
{
    return &ctx->v34params_obj;
}

v34params_obj_t *GetV34ParamPtr(void)
{
    return &moduleContext.v34params_obj;
}

int32_t v34_equ_taps(const v34params_obj_t *p)
{
    return clamped("equ_TAPS", p->equ_TAPS, V34_EQU_TAPS_MIN, V34_EQU_TAPS_MAX);
}

int32_t v34_far_echo_c_length(const v34params_obj_t *p)
{
    return clamped("ec_FAR_ECHO_C_LENGTH", p->ec_FAR_ECHO_C_LENGTH, 0, V34_FAR_ECHO_C_LENGTH_MAX);
}

int32_t v34_mapping_frame_delay(const v34params_obj_t *p)
{
    return clamped("MAPPING_FRAME_DELAY", p->MAPPING_FRAME_DELAY, 0, V34_MAPPING_FRAME_DELAY_MAX);
}

int32_t v34_forced_baud_rate(const v34params_obj_t *p)
{
    const int32_t code = p->FORCED_BAUD_RATE;
    if (code >= 1 && code <= 5)
        return code;
    if (code != 0)
        printk(KERN_WARNING "cvmdm: V.34 key FORCED_BAUD_RATE %d is no symbol-rate code; "
                            "the rate is not forced\n",
               static_cast<int>(code));
    return 0;
}

} // extern "C"
