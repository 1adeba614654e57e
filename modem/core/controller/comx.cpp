#include "controller/comx.h"

#include "controller/modem.h"

// Zero-initialised: no controller registered until the port creates one.
clModem *pModem[4];
char ComxSectionName[clModem::SECTION_MAX + 1];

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
