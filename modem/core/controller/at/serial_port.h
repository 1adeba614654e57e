// The serial port as the modem controller sees it: the queue counts and
// sizes, the line settings, the modem-status shadow and the byte transfers
// in both directions ("in" is towards the user, "out" is what the user
// wrote).  The controller calls its port only through these virtual
// operations, in this slot order, on the object it was created with; the
// tty layer's virtual serial port implements them over the tty driver, and
// tests implement them to script the user's side.
//
// Each operation answers what a port without a user answers: empty queues
// that take nothing, 115200 bit/s, 8 data bits, no parity, one stop bit.
//
// Contexts: the controller's task on the event thread; WriteToInQueue and
// ReadFromOutQueue also from the stream layer's data path.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_SERIAL_PORT_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_SERIAL_PORT_H

#include "controller/os/kobject.h"

// Shadow modem-status bits the controller sets.
enum {
    COMX_STATUS_CTS = 0x10,
    COMX_STATUS_DSR = 0x20,
    COMX_STATUS_RING = 0x40,
    COMX_STATUS_CD = 0x80,
};

class VSerialPort : public KernelObject
{
  public:
    virtual ~VSerialPort() {}

    virtual unsigned GetQOutSize() { return 0; }
    virtual unsigned GetQOutCount() { return 0; }
    virtual unsigned GetQInSize() { return 0; }
    virtual unsigned GetQInCount() { return 0; }
    virtual void UpdateRxTimer() {}
    virtual int GetIsImmedChar() { return 0; }
    virtual void SetIsImmedChar(int) {}
    virtual int GetImmedChar() { return 0; }
    virtual unsigned GetShadowStatus() { return shadowStatus_; }
    // The same bits twice reach the user's side once.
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
    // Bytes taken.
    virtual unsigned WriteToInQueue(const unsigned char *, unsigned) { return 0; }
    virtual unsigned ReadFromOutQueue(unsigned char *, unsigned) { return 0; }
    virtual void PurgeRxQueue() {}
    virtual void PurgeTxQueue() {}
    virtual void CallEventCallback(unsigned) {}
    virtual void CallWriteCallback() {}
    virtual void CallReadCallback(unsigned) {}

  protected:
    unsigned shadowStatus_ = 0;
};

class clModem;
// Controllers by modem id, for the stream layer's callback entries.
extern clModem *pModem[4];
// The controller's registry section name: empty in this system.
extern char ComxSectionName[];

#endif
