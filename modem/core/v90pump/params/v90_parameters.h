// V90Parameters: every tuning value of the V.90 pump's parts, 290 keys of
// one 32-bit word each (integer or float), with built-in defaults,
// optionally overridden by a parameter text of key and value pairs, then
// adjusted from S-registers 210 to 212 and the stored line connection type.
// One object per V.90 modem; its parts read it through the pointer they are
// given and name the keys through V90Key.
//
// Contexts: made, reset and read in the V.90 pump's create path and on its
// sample path (bottom half, inside the stream layer's float section).  The
// S-registers and the parameter reader are reached through pBackwardThunk.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_PARAMS_V90_PARAMETERS_H
#define MEROVIA_MODEM_CORE_V90PUMP_PARAMS_V90_PARAMETERS_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v90pump/params/v90_parameter_keys.h"

enum class V90Key : uint32_t {
#define V90_KEY_ENUM(name, value) name,
    V90_PARAMETER_KEYS(V90_KEY_ENUM, V90_KEY_ENUM)
#undef V90_KEY_ENUM
};
#define V90_PARAMETER_COUNT 290

enum V90KeyKind { V90_KEY_INT, V90_KEY_FLOAT };

union V90ParameterWord {
    int32_t i;
    float f;
};

// The rate codes of S-registers 33, 34, 217 and 218 for 2400 to 33600 bit/s.
#define V90_RATE_CODES 14
// The upstream rates 2400 x i of ANALOG_RATE_MASK (bit i - 2).
#define V90_ANALOG_RATE_LOW 2
#define V90_ANALOG_RATE_HIGH 14
// The gain divisor of the timing loop, kept in TEMP_FLOAT_PARAMETER3.
#define V90_TIMING_GAIN_DIVISOR 68.0f

// S-registers the parameters read.
enum V90ParameterSRegister : uint32_t {
    V90_SREG_MIN_UPSTREAM_RATE = 217,
    V90_SREG_MAX_UPSTREAM_RATE = 218,
};

class V90Parameters : public KernelObject
{
  public:
    explicit V90Parameters(char *parameterText);

    void reInit(char *parameterText);
    // Every key to its default; answers the computed ANALOG_RATE_MASK.
    uint32_t setToDefault();
    void loadParams(char *parameterText);
    // The place (from 1) of an S-register rate code in the rate-code table;
    // 2 for a code not in it.
    static uint32_t findRealDataRate(uint32_t code);

    int32_t &integer(V90Key key) { return words[static_cast<uint32_t>(key)].i; }
    float &real(V90Key key) { return words[static_cast<uint32_t>(key)].f; }
    int32_t integer(V90Key key) const { return words[static_cast<uint32_t>(key)].i; }
    float real(V90Key key) const { return words[static_cast<uint32_t>(key)].f; }

    // The key's text name and kind.
    static const char *keyName(V90Key key);
    static V90KeyKind keyKind(V90Key key);

  private:
    void adjust();

    V90ParameterWord words[V90_PARAMETER_COUNT];
};

#endif
