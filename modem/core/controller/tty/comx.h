// The virtual serial port: the one object between the modem tty driver and
// the modem controller.  Towards the controller it is its serial port
// (at/serial_port.h); every queue and status operation goes to the tty
// driver's cvtty_ functions.  Towards the tty driver it owns the controller
// and forwards open, close, data and hang-up to it.
//
// Without a tty port record the queues are empty and take nothing.
//
// Contexts: the controller's task on the event thread; WriteToInQueue and
// ReadFromOutQueue also from the stream layer's data path.  The port holds
// no lock: the tty driver guards its rings by disabling interrupts.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_TTY_COMX_H
#define MEROVIA_MODEM_CORE_CONTROLLER_TTY_COMX_H

#include "controller/at/serial_port.h"
#include "controller/tty/cvtty.h"

// Maps the controller's shadow bits to the tty's modem lines (TIOCM_ bits).
unsigned ComxShadowToLines(unsigned shadow);

class ComxLin : public VSerialPort
{
  public:
    explicit ComxLin(cvtty_port *port = 0) : port_(port), modem_(0) {}
    ~ComxLin() override { port_ = 0; }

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
};

class Comx : public ComxLin
{
  public:
    explicit Comx(cvtty_port *port = 0) : ComxLin(port) {}
    // Closes and deletes the controller this port owns.
    ~Comx() override { DeleteModem(); }

    unsigned GetQOutSize() override;
    unsigned GetQOutCount() override;
    unsigned GetQInSize() override;
    unsigned GetQInCount() override;
    // A change reaches the tty driver as modem lines (carrier wakes an open
    // or hangs up); the same bits twice reach it once.
    void SetShadowStatus(unsigned bits) override;
    unsigned WriteToInQueue(const unsigned char *bytes, unsigned n) override;
    unsigned ReadFromOutQueue(unsigned char *buffer, unsigned n) override;
    void PurgeTxQueue() override;
};

#endif
