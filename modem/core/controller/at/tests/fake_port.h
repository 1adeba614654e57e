// The port as the tty would be, for the controller's tests.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_TESTS_FAKE_PORT_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_TESTS_FAKE_PORT_H

#include <deque>
#include <string>
#include <vector>

#include "controller/at/serial_port.h"

// The port as the tty would be: what the user wrote waits in `out`, what
// the modem sends to the user collects in `in`.
class FakePort : public VSerialPort
{
  public:
    unsigned GetQOutSize() override { return out_size; }
    unsigned GetQOutCount() override { return static_cast<unsigned>(out.size()); }
    unsigned GetQInSize() override { return in_size; }
    unsigned GetQInCount() override { return 0; }
    unsigned WriteToInQueue(const unsigned char *bytes, unsigned n) override
    {
        in.append(reinterpret_cast<const char *>(bytes), n);
        return n;
    }
    unsigned ReadFromOutQueue(unsigned char *buffer, unsigned n) override
    {
        unsigned i = 0;
        for (; i < n && !out.empty(); ++i) {
            buffer[i] = out.front();
            out.pop_front();
        }
        reads.push_back(i);
        return i;
    }
    void PurgeTxQueue() override
    {
        out.clear();
        tx_purges++;
    }
    void CallEventCallback(unsigned events) override { this->events.push_back(events); }

    std::deque<unsigned char> out;
    std::string in;
    std::vector<unsigned> reads;
    std::vector<unsigned> events;
    unsigned out_size = 4096;
    unsigned in_size = 512;
    int tx_purges = 0;
};

#endif
