// STAND-IN for the engine's DCE receive buffer (see dce_buffer.h).
#include "errorcontrol/standin/dce_buffer.h"

DceReceiveRecord dceReceived = {0, 0};

extern "C" void dce_set_rx_data(const uint32_t *, uint32_t count)
{
    ++dceReceived.calls;
    dceReceived.items += count;
}
