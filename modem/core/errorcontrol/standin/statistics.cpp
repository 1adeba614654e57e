// STAND-IN for the error-control engine's statistics and its main step: no
// engine exists yet, so there are no counters to report and a request
// (the disconnection of a controlled hang-up among them) does nothing.
#include "errorcontrol/ec_v42.h"

extern "C" void CollectV42Statistics(uint32_t *) {}

extern "C" int32_t V42VMI_main(uint32_t, const V42SpeedParams *)
{
    return 0;
}
