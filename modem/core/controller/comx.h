// The virtual serial port as the modem controller sees it: queue counts and
// sizes, line settings, the modem-status shadow and byte transfer in both
// directions ("in" is towards the user, "out" is what the user wrote).
//
// The controller calls the port only through these virtual operations, in
// this slot order.  The bodies here are the port without a tty attached:
// queues are empty and take nothing, line settings are the fixed ones of
// this platform.  The tty driver's port overrides the queue operations and
// forwards them to its rings; tests override them with a scripted port.
//
// Contexts: the controller's task on the event thread; WriteToInQueue and
// ReadFromOutQueue also from the stream layer's data path.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COMX_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COMX_H

#include "controller/kobject.h"

class clModem;

// Shadow modem-status bits the controller sets.
enum {
    COMX_STATUS_CTS = 0x10,
    COMX_STATUS_DSR = 0x20,
    COMX_STATUS_RING = 0x40,
    COMX_STATUS_CD = 0x80,
};

class ComxLin : public KernelObject {
public:
    virtual ~ComxLin() {}
};

class Comx : public ComxLin {
public:
    Comx() : modem_(0), unused_(0), shadowStatus_(0) {}
    ~Comx() override {}

    virtual unsigned GetQOutSize() { return 0; }
    virtual unsigned GetQOutCount() { return 0; }
    virtual unsigned GetQInSize() { return 0; }
    virtual unsigned GetQInCount() { return 0; }
    virtual void UpdateRxTimer() {}
    virtual int GetIsImmedChar() { return 0; }
    virtual void SetIsImmedChar(int) {}
    virtual int GetImmedChar() { return 0; }
    virtual unsigned GetShadowStatus() { return shadowStatus_; }
    virtual void SetShadowStatus(unsigned bits) { shadowStatus_ = bits; }
    virtual unsigned GetDTESpeed() { return 115200; }
    virtual int SetDTESpeed(unsigned) { return 0; }
    virtual void SetCommError(unsigned) {}
    virtual unsigned GetBaseIO() { return 0; }
    virtual unsigned GetIrq() { return 0; }
    virtual unsigned GetDevnode() { return 0; }
    virtual unsigned GetPortNumber() { return 0; }
    virtual const char *GetPortName() { return "Corvane virtual serial port"; }
    virtual int GetIsDTR() { return 1; }
    virtual int GetIsRTS() { return 1; }
    virtual int GetByteSize() { return 8; }
    virtual int GetParity() { return 0; }
    virtual int GetStopBits() { return 1; }
    virtual int GetEvtChar1() { return 0; }
    virtual int GetEvtChar2() { return 0; }
    virtual unsigned WriteToInQueue(const unsigned char *, unsigned) { return 0; }
    virtual unsigned ReadFromOutQueue(unsigned char *, unsigned) { return 0; }
    virtual void PurgeRxQueue() {}
    virtual void PurgeTxQueue() {}
    virtual void CallEventCallback(unsigned) {}
    virtual void CallWriteCallback() {}
    virtual void CallReadCallback(unsigned) {}

protected:
    clModem *modem_;
    unsigned unused_;
    unsigned shadowStatus_;
};

// Controllers by modem id, for the stream layer's callback entries.
extern clModem *pModem[4];

#endif
