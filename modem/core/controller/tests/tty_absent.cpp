// The tty driver's port functions for tests of the controller without the
// tty driver: their ports script the tty side themselves, so the port
// record stays null and these are never reached with one.
#include "controller/cvtty.h"

extern "C" {
int cvtty_tx(cvtty_port *, unsigned char *, int) { return 0; }
int cvtty_rx(cvtty_port *, const unsigned char *, int) { return 0; }
int cvtty_read_count(cvtty_port *) { return 0; }
int cvtty_read_size(cvtty_port *) { return 0; }
int cvtty_write_count(cvtty_port *) { return 0; }
int cvtty_write_size(cvtty_port *) { return 0; }
int cvtty_write_flush(cvtty_port *) { return 0; }
void cvtty_update_status(cvtty_port *, unsigned int) {}
}
