// What the DC remover reads of the stream layer above it: hardware
// properties (recorded, with values the test sets) and the status record.
#include "lowspeed/tests/stream_fakes.h"

#include "controller/stream/qrbstrm.h"
#include "controller/stream/strm_services.h"

LowspeedStreamFakes lowspeedStream;

extern "C" uintptr_t HW_GetProp(unsigned int number)
{
    lowspeedStream.reads.push_back(number);
    auto it = lowspeedStream.properties.find(number);
    return it == lowspeedStream.properties.end() ? 0 : it->second;
}

extern "C" int HW_SetProp(unsigned int number, uintptr_t value)
{
    lowspeedStream.writes.emplace_back(number, value);
    lowspeedStream.properties[number] = value;
    return 1;
}

extern "C" StreamStatus *QRBSTRM_CommGetStatusPtr(uint32_t modemId)
{
    return modemId == 0 ? &lowspeedStream.status : nullptr;
}
