// STAND-IN for the error-control engine's statistics: no engine exists
// yet, so there are no counters to report.
#include "errorcontrol/ec_v42.h"

extern "C" void CollectV42Statistics(uint32_t *) {}
