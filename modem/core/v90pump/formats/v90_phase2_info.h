// V90Phase2Info: the V.90 values of the phase-2 exchange (the digital
// modem's law, the round-trip delay, the ucode of the phase-3 training
// level, the largest transmit power and where it is measured) and the
// line-probing results the pump object hands over.
//
// Contexts: as v90_framing.h.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_PHASE2_INFO_H
#define MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_PHASE2_INFO_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v90pump/params/v90_parameters.h"

#define V90_PROBING_RESULTS 4

class V90Phase2Info : public KernelObject
{
  public:
    explicit V90Phase2Info(const V90Parameters *parameters);

    // The values from the parameters; the probing results stay.
    void setToDefault();
    // The four result arrays, in this object's order.
    void setProbingResults(float *first, float *second, float *third, float *fourth);

    uint32_t aOrMu; // 1: the digital modem's law is A-law
    int32_t rtd;    // round-trip delay in symbols
    int32_t uInfo;
    int32_t maxTxPower;
    uint32_t txPowerMeasurePoint;
    float *probingResults[V90_PROBING_RESULTS];
    const V90Parameters *parameters;
};

#endif
