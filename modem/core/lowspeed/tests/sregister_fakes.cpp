// The stream layer's S-register access, answering lowspeedSRegisters for
// modem 0.
#include "lowspeed/tests/progress_fakes.h"

#include "controller/stream/strm_services.h"

LowspeedSRegisterFake lowspeedSRegisters;

extern "C" int QRBMDM_GetSRegister(int modem, unsigned short reg)
{
    if (modem != 0)
        return 0;
    auto it = lowspeedSRegisters.values.find(reg);
    return it == lowspeedSRegisters.values.end() ? 0 : it->second;
}
