/* One request and one reply on a tty device's control socket. */
#ifndef MEROVIA_LINUX24_TTYCTL_PROTOCOL_H
#define MEROVIA_LINUX24_TTYCTL_PROTOCOL_H

#include <stdint.h>

struct ttyctl_request {
    uint32_t cmd;  /* TIOCMGET, TIOCMSET, TIOCMBIS or TIOCMBIC */
    int32_t value; /* the bits for the three setting requests */
};

struct ttyctl_reply {
    int32_t result; /* the driver's answer: 0 or a negative error */
    int32_t value;  /* the bits TIOCMGET read */
};

#endif
