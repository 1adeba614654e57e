// STAND-IN for the engine's DCE receive buffer: the framing layer's output
// of the last block is only counted until the engine's buffers exist.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_STANDIN_DCE_BUFFER_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_STANDIN_DCE_BUFFER_H

#include <stdint.h>

struct DceReceiveRecord {
    uint32_t calls;
    uint32_t items; // bytes, or frames
};

extern DceReceiveRecord dceReceived;

extern "C" void dce_set_rx_data(const uint32_t *words, uint32_t count);

#endif
