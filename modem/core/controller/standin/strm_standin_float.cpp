// STAND-IN for the float sections: nothing to save outside the kernel.
#include "controller/strm_neighbours.h"

extern "C" uint32_t FloatPrefix(void *) { return 8; }
extern "C" void FloatSuffix(uint32_t, void *) {}
