// The analogue modem's pre-filter: the FIR filter in front of the
// equaliser.  It picks its coefficients by the codec hardware, the line
// connection and the phase-2 line-probing result (the reference loop
// nearest the measured profile), and tells whether the line is an
// EIA-6-like long loop, which switches a set of tuning keys.
//
// Contexts: made where the pump is created (ok() tells whether it got its
// memory); selection and filtering run on the sample path inside the
// stream layer's float section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_PREFILTER_H
#define MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_PREFILTER_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "lowspeed/float_fir.h"

class V90Parameters;
class V90Phase2Info;

// The hardware codec types.
enum HardwareCodecTypes {
    HW_CODEC_UNKNOWN = 0,
    HW_CODEC_AD1821 = 1,
    HW_CODEC_LUCENT = 2,
    HW_CODEC_SIEMENS = 3,
    HW_CODEC_USB_STLC_7550 = 4,
    HW_CODEC_ALS300_AD1819 = 5,
    HW_CODEC_ALS300_AKM4542 = 6,
    HW_CODEC_ALS300_ICE = 7,
    HW_CODEC_ALS300_WOLFSON = 8,
    HW_CODEC_AMR_SILABS = 9,
};
#define V90_HW_CODEC_TYPES 10

#define V90_PREFILTER_TAPS 40
#define V90_PREFILTER_SHORT_TAPS 20
#define V90_PREFILTER_SETS 31
#define V90_PREFILTER_PROFILE 6
#define V90_PREFILTER_NAME 33
// The first filter index of the 40-tap sets.
#define V90_PREFILTER_LONG_FIRST 20
#define V90_PREFILTER_BLOCK 96

// One reference loop: its profile (the loss at the six upper probing tones
// above that at the reference tone, dB), its coefficient type (1, 2 or 3),
// its filter index and its capability code (2 for an EIA-6 loop).
struct V90RefLoop {
    char name[V90_PREFILTER_NAME];
    float profile[V90_PREFILTER_PROFILE];
    int32_t coefType;
    int32_t filterIndex;
    int32_t capability;
};

struct V90PreFilterCodec {
    const char *name;
    const V90RefLoop *loops;
};

class V90PreFilter : public FloatFIR, public KernelObject
{
  public:
    V90PreFilter(int32_t codecType, V90Phase2Info *phase2Info, V90Parameters *params);
    V90PreFilter(const V90PreFilter &) = delete;
    V90PreFilter &operator=(const V90PreFilter &) = delete;

    void reset();
    void selectFilter();
    // Chooses the reference loop nearest the probing result; answers its
    // filter index (entry 0's when no result was handed over).
    int32_t autoSelection();
    int32_t getFilterLength() const;
    const float *getFilterPointer(int32_t index) const;
    void setFilter(int32_t type, int32_t index);
    void setFilter(int32_t index);
    int32_t getV90Capability();
    bool isV90WithEia6() const;
    int32_t getNofRefLoops() const;
    // Takes the EIA-6 twins of the tuning keys.
    void setParamEia6();

    int32_t getCodecType() const { return codecType; }
    int32_t getCurrentFilter() const { return currentFilter; }
    int32_t getSelectedLoop() const { return selectedLoop; }
    const V90RefLoop *loops() const { return dataBase[codecType].loops; }

    static const V90PreFilterCodec dataBase[V90_HW_CODEC_TYPES];
    static const V90RefLoop refLoopsType1[];
    static const V90RefLoop refLoopsType2[];
    static const V90RefLoop refLoopsType3[];
    static const V90RefLoop refLoopsType4[];
    static const float preFilterCoefType1[V90_PREFILTER_SETS][V90_PREFILTER_SHORT_TAPS];
    static const float preFilterCoefType2[V90_PREFILTER_SETS][V90_PREFILTER_SHORT_TAPS];
    static const float preFilterCoefType3[V90_PREFILTER_SETS][V90_PREFILTER_TAPS];

  private:
    int32_t codecType;
    V90Phase2Info *phase2Info;
    V90Parameters *params;
    int32_t currentFilter;
    int32_t currentType;
    int32_t selectedLoop;
};

#endif
