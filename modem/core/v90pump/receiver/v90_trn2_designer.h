// The analogue modem's training constellation (the one of the training CP
// and TRN2d), made at the end of phase 3: four points per frame position
// chosen by the distortion the non-linear detector measured, the spectral
// shaper's parameters, and the lists the digital modem must send for them
// through the learned network.
//
// Contexts: the sample path, inside the stream layer's float section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_TRN2_DESIGNER_H
#define MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_TRN2_DESIGNER_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v90pump/formats/v90_mapping_params.h"
#include "v90pump/receiver/v90_spectral_condition.h"

class V90Parameters;
class V90DigitalImpairments;

#define V90_TRN2D_ROWS 4
#define V90_TRN2D_POINTS 4

struct V90TRN2dRow {
    uint8_t ucodes[V90_TRN2D_POINTS];
    float threshold;
};

class V90TRN2Designer : public KernelObject
{
  public:
    explicit V90TRN2Designer(V90Parameters *params) : params(params) {}

    // Fills the training record; 0 (record unchanged) when its lists are
    // not allocated.
    int32_t V90TRN2Design(V90MappingParams *trainingParams,
                          const V90DigitalImpairments *impairments, int32_t jdLookahead,
                          float distortion, int32_t condition);

    static const V90TRN2dRow TRN2dConstellationNoPad[V90_TRN2D_ROWS];

  private:
    V90Parameters *params;
};

// floor(log2 of the product of the six sizes), 0 for an empty position.
int32_t maxK(const V90MappingParams *params);

#endif
