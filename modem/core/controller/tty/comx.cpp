/*
 * Passes calls both ways between the tty driver and the controller. Open, close, data and hang-up
 * go to the owned modem, while queue and status calls go to the cvtty_ functions. Either side may
 * be absent, and each call then answers with -1 or 0 or does nothing.
 */
#include "controller/tty/comx.h"

#include "controller/at/modem.h"

int ComxLin::Open()
{
    return modem_ ? modem_->Open() : -1;
}

int ComxLin::Close()
{
    return modem_ ? modem_->Close() : -1;
}

int ComxLin::DataNotification(unsigned code)
{
    if (!modem_)
        return -1;
    modem_->DataNotification(code);
    return 0;
}

int ComxLin::Hangup()
{
    if (!modem_)
        return -1;
    modem_->Hangup();
    return 0;
}

// A second call finds modem_ null and returns, so an explicit delete followed by the destructor is
// harmless.
void ComxLin::DeleteModem()
{
    if (!modem_)
        return;
    modem_->Close();
    delete modem_;
    modem_ = 0;
    ComxSectionName[0] = '\0';
    pModem[0] = 0;
}

// CTS and CD together give 0x020 | 0x040 = 0x060.
unsigned ComxShadowToLines(unsigned shadow)
{
    // TIOCM_CTS, TIOCM_DSR, TIOCM_RNG and TIOCM_CD; other shadow bits have
    // no tty line.
    unsigned lines = 0;
    if (shadow & COMX_STATUS_CTS)
        lines |= 0x020;
    if (shadow & COMX_STATUS_DSR)
        lines |= 0x100;
    if (shadow & COMX_STATUS_RING)
        lines |= 0x080;
    if (shadow & COMX_STATUS_CD)
        lines |= 0x040;
    return lines;
}

unsigned Comx::GetQOutSize()
{
    return port_ ? (unsigned)cvtty_write_size(port_) : 0;
}

unsigned Comx::GetQOutCount()
{
    return port_ ? (unsigned)cvtty_write_count(port_) : 0;
}

unsigned Comx::GetQInSize()
{
    return port_ ? (unsigned)cvtty_read_size(port_) : 0;
}

unsigned Comx::GetQInCount()
{
    // A throttled or detached tty reports a full queue here, equal to GetQInSize, which leaves no
    // free space.
    return port_ ? (unsigned)cvtty_read_count(port_) : 0;
}

void Comx::SetShadowStatus(unsigned bits)
{
    if (bits == shadowStatus_)
        return;
    // Remembered even without a port, so the comparison above holds either way.
    shadowStatus_ = bits;
    if (port_)
        cvtty_update_status(port_, ComxShadowToLines(bits));
}

unsigned Comx::WriteToInQueue(const unsigned char *bytes, unsigned n)
{
    if (!port_ || n == 0)
        return 0;
    // The tty may take fewer than n bytes; the caller still holds the rest.
    int taken = cvtty_rx(port_, bytes, (int)n);
    return taken > 0 ? (unsigned)taken : 0;
}

unsigned Comx::ReadFromOutQueue(unsigned char *buffer, unsigned n)
{
    if (!port_ || n == 0)
        return 0;
    int taken = cvtty_tx(port_, buffer, (int)n);
    return taken > 0 ? (unsigned)taken : 0;
}

void Comx::PurgeTxQueue()
{
    if (port_)
        cvtty_write_flush(port_);
}
