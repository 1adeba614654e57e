// Accessors and validators of the country parameters, and the loading of
// the country into the S-registers and the hardware.
#include "controller/country/country.h"
#include "controller/registry/general_params.h"
#include "controller/stream/strm_services.h"

namespace
{

// Hardware property numbers of the relay and coefficient settings.
enum : unsigned int {
    kPropRingerImpedanceRelay = 74,
    kPropDCLoopVIRelay = 75,
    kPropCoefficientTable = 85,
    kPropHardwareBitMask = 87,
    kPropDCLoopLimitingRelay = 100,
    kPropComplexImpedance = 101,
    kPropCodecType = 104,
};

int rec(int offset)
{
    return get_country_set()->data[offset - COUNTRY_RECORD_BLOCK_OFFSET];
}

int sreg(unsigned short n)
{
    return QRBMDM_GetSRegister(0, n);
}
void set_sreg(unsigned short n, int value)
{
    QRBMDM_PutSRegister(0, n, value);
}

// Clamps into the record's range [rec(low), rec(high)].
int clamp(int *value, int low_offset, int high_offset)
{
    const int low = rec(low_offset), high = rec(high_offset);
    if (*value < low) {
        *value = low;
        return 0;
    }
    if (*value > high) {
        *value = high;
        return 0;
    }
    return 1;
}

// Reads a register, validates it and writes it back only when replaced.
void revalidate(unsigned short n, int (*validate)(int *))
{
    int value = sreg(n);
    if (!validate(&value))
        set_sreg(n, value);
}

} // namespace

#define COUNTRY_DEFINE_RECORD_ACCESSOR(name, offset, unit)                                         \
    extern "C" int name(void)                                                                      \
    {                                                                                              \
        return rec(offset) * (unit);                                                               \
    }
#define COUNTRY_DEFINE_SREG_ACCESSOR(name, reg)                                                    \
    extern "C" int name(void)                                                                      \
    {                                                                                              \
        return sreg(reg);                                                                          \
    }
COUNTRY_RECORD_ACCESSORS(COUNTRY_DEFINE_RECORD_ACCESSOR)
COUNTRY_SREG_ACCESSORS(COUNTRY_DEFINE_SREG_ACCESSOR)

// S146 is the make ratio in percent and S147 the pulse rate in pulses per
// second; with a rate of 0 the country's own times apply.
extern "C" int GetPulseDialMakeTime(void)
{
    const int rate = sreg(147);
    return rate ? sreg(146) * 10 / rate : rec(28);
}

extern "C" int GetPulseDialBreakTime(void)
{
    const int rate = sreg(147);
    return rate ? (1000 - sreg(146) * 10) / rate : rec(29);
}

extern "C" int GetPulseDialingFlag(void)
{
    return sreg(16) == 0 ? 1 : 0;
}

extern "C" int GetRingCadenceOffTimeInMcs(void)
{
    const int s48 = sreg(48);
    return s48 ? s48 * 10000 : rec(43) * 100000;
}

extern "C" int GetCallProgressSamplesBufferLength(void)
{
    return rec(140) * 100 + rec(141);
}

extern "C" int GetDigitalImpairmentsMask(void)
{
    const unsigned int mask =
        static_cast<unsigned int>(rec(143)) | static_cast<unsigned int>(rec(144)) << 8 |
        static_cast<unsigned int>(rec(145)) << 16 | static_cast<unsigned int>(rec(146)) << 24;
    return static_cast<int>(mask);
}

extern "C" int GetAdditAttenToBeepgenVoice(void)
{
    return static_cast<signed char>(rec(147));
}

extern "C" int GetRingFreqValueInHz(int which)
{
    if (which != 0 && which != 1)
        return 80;
    const int hz = rec(which == 0 ? 152 : 153);
    return hz ? hz : 1;
}

extern "C" int GetEndUniversalRingTimeoutInMcs(void)
{
    const int units = rec(154);
    return units ? units * 10000 : 10000;
}

extern "C" int GetDelayBeforeUniversalRingCountResettingInMcs(void)
{
    const int units = rec(155);
    return units ? units * 100000 : 1000;
}

extern "C" int GetCodecType(void)
{
    return static_cast<int>(HW_GetProp(kPropCodecType));
}

extern "C" int ValidateRingCountForAutoanswer(int *value)
{
    return *value == 0 ? 1 : clamp(value, 38, 39);
}

extern "C" int ValidateDTMFDialSpeed(int *value)
{
    return *value == 0 ? 1 : clamp(value, 32, 33);
}

extern "C" int ValidateDialToneWaitTime(int *value)
{
    return clamp(value, 66, 67);
}

extern "C" int ValidateNoAnswerTimeOut(int *value)
{
    return clamp(value, 68, 69);
}

// A level inside the general parameters' disabled window becomes the
// first level above it.
extern "C" int ValidateSignalTransmissionLevel(int *value)
{
    const int high = GetMaxDisabledSTL();
    if (*value < GetMinDisabledSTL() || *value > high)
        return 1;
    *value = high + 1;
    return 0;
}

extern "C" int LoadCountryDataFromRegistry(void)
{
    revalidate(0, ValidateRingCountForAutoanswer);
    revalidate(6, ValidateDialToneWaitTime);

    int value = rec(119);
    ValidateDTMFDialSpeed(&value);
    set_sreg(11, value);
    value = rec(120);
    ValidateNoAnswerTimeOut(&value);
    set_sreg(7, value);

    set_sreg(24, rec(65));
    set_sreg(8, rec(70));
    set_sreg(10, (rec(72) + rec(73)) / 2);
    set_sreg(16, rec(85) == 0 ? 1 : 0);

    const int make = rec(28), brk = rec(29);
    const int period = make + brk;
    set_sreg(147, period ? 1000 / period : 0);
    set_sreg(146, period ? make * 100 / period : 0);

    static const struct {
        unsigned char reg;
        unsigned char offset;
    } loaded[] = {
        {144, 58}, {53, 61},  {148, 113}, {6, 114},  {92, 115},  {149, 116},
        {72, 117}, {200, 51}, {201, 52},  {202, 56}, {203, 121}, {204, 122},
    };
    for (const auto &l : loaded)
        set_sreg(l.reg, rec(l.offset));

    static const struct {
        unsigned char prop;
        unsigned char offset;
    } relays[] = {
        {kPropRingerImpedanceRelay, 97}, {kPropDCLoopVIRelay, 98},
        {kPropDCLoopLimitingRelay, 99},  {kPropComplexImpedance, 100},
        {kPropCoefficientTable, 112},    {kPropHardwareBitMask, 118},
    };
    for (const auto &r : relays)
        HW_SetProp(r.prop, static_cast<unsigned int>(rec(r.offset)));
    return 0;
}
