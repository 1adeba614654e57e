// The modem tty driver cvtty as the rest of the core sees it: the port
// record (opaque here), the functions through which the virtual serial port
// moves bytes and modem-line states, the six entry points of the port that
// the driver calls, and the driver's start and stop.
//
// Contexts: the cvtty_ transfer functions run in the controller's task on
// the event thread and from the stream layer's data path (bottom half); they
// guard the rings by disabling interrupts.  cvtty_init and cvtty_exit run at
// module load and unload.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_TTY_CVTTY_H
#define MEROVIA_MODEM_CORE_CONTROLLER_TTY_CVTTY_H

#ifdef __cplusplus
extern "C" {
#endif

struct cvtty_port;
typedef struct cvtty_port cvtty_port;

// Functions for the port (the first argument is the record given to
// modem_create).  Counts are bytes.
int cvtty_tx(cvtty_port *port, unsigned char *buf, int count);       // bytes taken from the user
int cvtty_rx(cvtty_port *port, const unsigned char *buf, int count); // bytes given to the user
int cvtty_read_count(cvtty_port *port);
int cvtty_read_size(cvtty_port *port);
int cvtty_write_count(cvtty_port *port);
int cvtty_write_size(cvtty_port *port);
int cvtty_write_flush(cvtty_port *port);
void cvtty_update_status(cvtty_port *port, unsigned int lines);

// The virtual serial port's entry points; every one but modem_create
// answers -1 for a null handle.
typedef struct modem_handle modem_handle;
modem_handle *modem_create(cvtty_port *port);
int modem_open(modem_handle *handle);
int modem_close(modem_handle *handle);
int modem_run(modem_handle *handle);
int modem_hangup(modem_handle *handle);
int modem_delete(modem_handle *handle);

// Driver start and stop: 0 or a negative kernel error.
int cvtty_init(void);
void cvtty_exit(void);

#ifdef __cplusplus
}
#endif

#endif
