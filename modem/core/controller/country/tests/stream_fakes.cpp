/*
 * Takes the place of the stream-layer functions that the country layer calls, so its tests run
 * without that layer. Register access goes to an array, while register writes, property writes and
 * line-state runs are also logged in order. Tests read these globals directly and call reset() to
 * empty them; the remaining handlers do nothing.
 */
#include "stream_fakes.h"

#include <cstring>

#include <gtest/gtest.h>

#include "controller/stream/qrbstrm.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_services.h"

namespace stream_fakes
{

int sregs[256];
std::vector<std::pair<int, int>> sreg_writes;
std::vector<std::pair<unsigned int, unsigned int>> props_set;
std::vector<void *> line_state_runs;

void reset()
{
    std::memset(sregs, 0, sizeof sregs);
    sreg_writes.clear();
    props_set.clear();
    line_state_runs.clear();
}

} // namespace stream_fakes

using namespace stream_fakes;

extern "C" int QRBMDM_GetSRegister(int modem, unsigned short reg)
{
    EXPECT_EQ(modem, 0);
    // Registers past the array read as -1.
    return reg < 256 ? sregs[reg] : -1;
}

extern "C" int QRBMDM_PutSRegister(int modem, unsigned short reg, int value)
{
    EXPECT_EQ(modem, 0);
    if (reg < 256)
        sregs[reg] = value;
    // Logged even when the register is outside the array and nothing was stored.
    sreg_writes.emplace_back(reg, value);
    return 1;
}

extern "C" int HW_SetProp(unsigned int number, uintptr_t value)
{
    props_set.emplace_back(number, static_cast<unsigned int>(value));
    return 1;
}

// The codec type (property 104) of the modem codec the card reports.
extern "C" uintptr_t HW_GetProp(unsigned int number)
{
    return number == 104 ? 9 : 0;
}

// The status record that the DC remover beneath reads: none open.
extern "C" StreamStatus *QRBSTRM_CommGetStatusPtr(uint32_t)
{
    return nullptr;
}

extern "C" void Stream_LineStateNotificationHandler(void *record)
{
    line_state_runs.push_back(record);
}

extern "C" void DataPumpReplacementHandler(void *) {}
extern "C" void ActivateTimerHandler(void *) {}
extern "C" void STRM_CALL_Clear(void *) {}
