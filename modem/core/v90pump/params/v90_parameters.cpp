// The V.90 tuning keys: defaults, the parameter text and the S-register
// adjustments.
#include "v90pump/params/v90_parameters.h"

#include "v90pump/backthunk/backthunk.h"

namespace
{

struct KeyRow {
    const char *name;
    V90KeyKind kind;
    int32_t integer;
    float real;
};

#define V90_KEY_INT_ROW(name, value) {#name, V90_KEY_INT, (value), 0.0f},
#define V90_KEY_FLOAT_ROW(name, value) {#name, V90_KEY_FLOAT, 0, (value)},
const KeyRow keys[V90_PARAMETER_COUNT] = {V90_PARAMETER_KEYS(V90_KEY_INT_ROW, V90_KEY_FLOAT_ROW)};
#undef V90_KEY_INT_ROW
#undef V90_KEY_FLOAT_ROW

#define V90_KEY_COUNT_ONE(name, value) +1
static_assert(0 V90_PARAMETER_KEYS(V90_KEY_COUNT_ONE, V90_KEY_COUNT_ONE) == V90_PARAMETER_COUNT,
              "one word per key");
#undef V90_KEY_COUNT_ONE

// S-register rate codes of 2400 to 33600 bit/s in steps of 2400.
const uint32_t rateCodes[V90_RATE_CODES] = {11, 12, 13, 27, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

// The timing-loop gains divided at every reset.
const V90Key timingGains[] = {
    V90Key::BLL_INITIAL_K1,      V90Key::BLL_INITIAL_K2,      V90Key::BLL_FAST_K1,
    V90Key::BLL_FAST_K2,         V90Key::BLL_MEDIUM_K1,       V90Key::BLL_MEDIUM_K2,
    V90Key::BLL_SLOW_K1,         V90Key::BLL_SLOW_K2,         V90Key::BLL_TRN2_INITIAL_K1,
    V90Key::BLL_TRN2_INITIAL_K2, V90Key::BLL_STEADY_STATE_K1, V90Key::BLL_STEADY_STATE_K2,
};

// The pad types S-register 210 may select; any other nonzero value selects
// pad type 0.
const uint32_t padTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 29, 31, 32, 35, 45, 61, 81, 91};

// S-register 211 gives the power reduction in steps of 5, each 0.5 dB.
const uint32_t kPowerReductionStep = 5;
const float kPowerReductionDb = 0.5f;

bool isPadType(uint32_t value)
{
    for (uint32_t pad : padTypes)
        if (pad == value)
            return true;
    return false;
}

} // namespace

V90Parameters::V90Parameters(char *parameterText)
{
    reInit(parameterText);
}

const char *V90Parameters::keyName(V90Key key)
{
    return keys[static_cast<uint32_t>(key)].name;
}

V90KeyKind V90Parameters::keyKind(V90Key key)
{
    return keys[static_cast<uint32_t>(key)].kind;
}

uint32_t V90Parameters::findRealDataRate(uint32_t code)
{
    for (uint32_t i = 0; i < V90_RATE_CODES; ++i)
        if (rateCodes[i] == code)
            return i + 1;
    return 2;
}

uint32_t V90Parameters::setToDefault()
{
    for (uint32_t i = 0; i < V90_PARAMETER_COUNT; ++i) {
        if (keys[i].kind == V90_KEY_INT)
            words[i].i = keys[i].integer;
        else
            words[i].f = keys[i].real;
    }
    uint32_t low =
        findRealDataRate(pBackwardThunk->STRM_SREG_V90GetRegisterValue(V90_SREG_MIN_UPSTREAM_RATE));
    uint32_t high =
        findRealDataRate(pBackwardThunk->STRM_SREG_V90GetRegisterValue(V90_SREG_MAX_UPSTREAM_RATE));
    if (low < V90_ANALOG_RATE_LOW)
        low = V90_ANALOG_RATE_LOW;
    if (high > V90_ANALOG_RATE_HIGH)
        high = V90_ANALOG_RATE_HIGH;
    if (high < low) {
        low = V90_ANALOG_RATE_LOW;
        high = V90_ANALOG_RATE_HIGH;
    }
    uint32_t mask = 0;
    for (uint32_t i = low; i <= high; ++i)
        mask |= 1u << (i - V90_ANALOG_RATE_LOW);
    integer(V90Key::ANALOG_RATE_MASK) = static_cast<int32_t>(mask);
    return mask;
}

void V90Parameters::loadParams(char *parameterText)
{
    for (uint32_t i = 0; i < V90_PARAMETER_COUNT; ++i) {
        if (keys[i].kind == V90_KEY_INT)
            pBackwardThunk->Vparser_read_int(parameterText, keys[i].name, &words[i].i);
        else
            pBackwardThunk->Vparser_read_float(parameterText, keys[i].name, &words[i].f);
    }
}

void V90Parameters::reInit(char *parameterText)
{
    setToDefault();
    if (parameterText)
        loadParams(parameterText);
    adjust();
}

void V90Parameters::adjust()
{
    for (V90Key gain : timingGains)
        real(gain) /= V90_TIMING_GAIN_DIVISOR;
    real(V90Key::TEMP_FLOAT_PARAMETER3) = V90_TIMING_GAIN_DIVISOR;

    const uint32_t pad = pBackwardThunk->STRM_SREG_V90GetPadType();
    if (pad != 0)
        integer(V90Key::PAD_TYPE) = isPadType(pad) ? static_cast<int32_t>(pad) : 0;

    const uint32_t reduction = pBackwardThunk->STRM_SREG_V90GetPowerReduction();
    if (reduction != 0)
        real(V90Key::DIGITAL_POWER_REDUCTION) =
            static_cast<float>(reduction / kPowerReductionStep) * kPowerReductionDb;

    const uint32_t probing = pBackwardThunk->STRM_SREG_V90GetProbingMode();
    if (probing != 0)
        integer(V90Key::PROBING_MODE) = static_cast<int32_t>(probing);

    if (integer(V90Key::LINE_CONNECTION_TYPE) == -1)
        integer(V90Key::LINE_CONNECTION_TYPE) = pBackwardThunk->GetConnectionType();

    if (integer(V90Key::MORVALEK_REVERSE_SESSION) != 0)
        integer(V90Key::DEBUG_PRINT_MAPPER_CONSTELLATIONS) = 1;
}
