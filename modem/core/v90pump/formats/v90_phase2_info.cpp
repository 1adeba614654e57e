// Phase-2 information values.
#include "v90pump/formats/v90_phase2_info.h"

V90Phase2Info::V90Phase2Info(const V90Parameters *parameters)
    : aOrMu(0), rtd(0), uInfo(0), maxTxPower(0), txPowerMeasurePoint(0), probingResults(),
      parameters(parameters)
{
    setToDefault();
}

void V90Phase2Info::setToDefault()
{
    aOrMu = parameters->integer(V90Key::PHASE2_INFO_A_OR_MU) != 0 ? 1 : 0;
    rtd = parameters->integer(V90Key::PHASE2_INFO_RTD);
    uInfo = parameters->integer(V90Key::PHASE2_INFO_UINFO);
    maxTxPower = parameters->integer(V90Key::PHASE2_INFO_MAX_TX_POWER);
    txPowerMeasurePoint =
        parameters->integer(V90Key::PHASE2_INFO_TX_POWER_MEASURE_POINT) != 0 ? 1 : 0;
}

void V90Phase2Info::setProbingResults(float *first, float *second, float *third, float *fourth)
{
    probingResults[0] = first;
    probingResults[1] = second;
    probingResults[2] = third;
    probingResults[3] = fourth;
}
