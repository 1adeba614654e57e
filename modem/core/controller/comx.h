// The virtual serial port: the one object between the modem tty driver and
// the modem controller.  Towards the controller it looks like the serial
// port of a hardware modem (queue counts and sizes, line settings, the
// modem-status shadow, byte transfer in both directions: "in" is towards the
// user, "out" is what the user wrote); towards the tty driver it forwards
// every queue and status operation to the driver's cvtty_ functions.
//
// The controller calls the port only through these virtual operations, in
// this slot order.  Without a tty port record the queues are empty and take
// nothing; tests derive from Comx to script the tty side.
//
// Contexts: the controller's task on the event thread; WriteToInQueue and
// ReadFromOutQueue also from the stream layer's data path.  The port holds
// no lock: the tty driver guards its rings by disabling interrupts.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COMX_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COMX_H

#include "controller/cvtty.h"
#include "controller/kobject.h"

class clModem;

// Shadow modem-status bits the controller sets.
enum {
    COMX_STATUS_CTS = 0x10,
    COMX_STATUS_DSR = 0x20,
    COMX_STATUS_RING = 0x40,
    COMX_STATUS_CD = 0x80,
};

// Maps the controller's shadow bits to the tty's modem lines (TIOCM_ bits).
unsigned ComxShadowToLines(unsigned shadow);

class ComxLin : public KernelObject
{
  public:
    explicit ComxLin(cvtty_port *port = 0) : port_(port), modem_(0), unused_(0), shadowStatus_(0) {}
    virtual ~ComxLin() { port_ = 0; }

    // Forwarded to the controller this port owns; -1 without one.
    int Open();
    int Close();
    int DataNotification(unsigned code);
    int Hangup();

    clModem *Modem() const { return modem_; }
    // Closes and deletes the controller and clears its registration.
    void DeleteModem();
    // Takes ownership: the destructor closes and deletes the controller.
    void SetModem(clModem *modem) { modem_ = modem; }

  protected:
    cvtty_port *port_;
    clModem *modem_;
    unsigned unused_;
    unsigned shadowStatus_;
};

class Comx : public ComxLin
{
  public:
    explicit Comx(cvtty_port *port = 0) : ComxLin(port) {}
    // Closes and deletes the controller this port owns.
    ~Comx() override { DeleteModem(); }

    virtual unsigned GetQOutSize() { return port_ ? (unsigned)cvtty_write_size(port_) : 0; }
    virtual unsigned GetQOutCount() { return port_ ? (unsigned)cvtty_write_count(port_) : 0; }
    virtual unsigned GetQInSize() { return port_ ? (unsigned)cvtty_read_size(port_) : 0; }
    virtual unsigned GetQInCount() { return port_ ? (unsigned)cvtty_read_count(port_) : 0; }
    virtual void UpdateRxTimer() {}
    virtual int GetIsImmedChar() { return 0; }
    virtual void SetIsImmedChar(int) {}
    virtual int GetImmedChar() { return 0; }
    virtual unsigned GetShadowStatus() { return shadowStatus_; }
    // A change reaches the tty driver as modem lines (carrier wakes an open
    // or hangs up); the same bits twice reach it once.
    virtual void SetShadowStatus(unsigned bits)
    {
        if (bits == shadowStatus_)
            return;
        shadowStatus_ = bits;
        if (port_)
            cvtty_update_status(port_, ComxShadowToLines(bits));
    }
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
    virtual unsigned WriteToInQueue(const unsigned char *bytes, unsigned n)
    {
        if (!port_ || n == 0)
            return 0;
        int taken = cvtty_rx(port_, bytes, (int)n);
        return taken > 0 ? (unsigned)taken : 0;
    }
    virtual unsigned ReadFromOutQueue(unsigned char *buffer, unsigned n)
    {
        if (!port_ || n == 0)
            return 0;
        int taken = cvtty_tx(port_, buffer, (int)n);
        return taken > 0 ? (unsigned)taken : 0;
    }
    virtual void PurgeRxQueue() {}
    virtual void PurgeTxQueue()
    {
        if (port_)
            cvtty_write_flush(port_);
    }
    virtual void CallEventCallback(unsigned) {}
    virtual void CallWriteCallback() {}
    virtual void CallReadCallback(unsigned) {}
};

// Controllers by modem id, for the stream layer's callback entries.
extern clModem *pModem[4];
// The controller's registry section name: empty in this system.
extern char ComxSectionName[];

#endif
