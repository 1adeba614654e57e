// STAND-IN for the float sections until the FPU save and restore exist: the
// core holds no float state across a section, so there is nothing to save.
#include "lowspeed/float_section.h"

extern "C" unsigned int FloatPrefix(void *)
{
    return 8;
}

extern "C" void FloatSuffix(unsigned int, void *) {}
