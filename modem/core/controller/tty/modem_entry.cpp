// The six entry points through which the tty driver reaches the virtual
// serial port and its controller.
#include "controller/at/modem.h"
#include "controller/stream/qrbstrm.h"
#include "controller/tty/comx.h"
#include "controller/tty/cvtty.h"

namespace
{

Comx *port_of(modem_handle *handle)
{
    return reinterpret_cast<Comx *>(handle);
}

} // namespace

extern "C" modem_handle *modem_create(cvtty_port *port)
{
    Comx *comx = new Comx(port);
    if (!comx)
        return 0;
    // The one controller, modem id 0.  Without it every entry point would
    // answer for a port that cannot serve: the start fails instead.
    clModem *modem = new clModem(0, comx, ComxSectionName);
    if (!modem) {
        delete comx;
        return 0;
    }
    comx->SetModem(modem);
    pModem[0] = modem;
    // A stream layer without its queues cannot carry a byte.
    if (!QRB_INIT_Initialize()) {
        delete comx;
        QRB_INIT_Exit();
        return 0;
    }
    return reinterpret_cast<modem_handle *>(comx);
}

extern "C" int modem_open(modem_handle *handle)
{
    return handle ? port_of(handle)->Open() : -1;
}

extern "C" int modem_close(modem_handle *handle)
{
    if (!handle)
        return -1;
    port_of(handle)->Close();
    return 0;
}

extern "C" int modem_run(modem_handle *handle)
{
    if (!handle)
        return -1;
    port_of(handle)->DataNotification(0xFFFF);
    return 0;
}

extern "C" int modem_hangup(modem_handle *handle)
{
    if (!handle)
        return -1;
    port_of(handle)->Hangup();
    return 0;
}

extern "C" int modem_delete(modem_handle *handle)
{
    // Destroying the port closes and deletes the controller.
    delete port_of(handle);
    QRB_INIT_Exit();
    return 0;
}
