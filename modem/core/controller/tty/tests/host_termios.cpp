// Line settings of a host terminal for the tty tests.
#include <termios.h>

bool set_raw(int fd, bool zero_speed)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    // cfmakeraw leaves the speeds as they were read, so speed 0 has to be set separately; on a
    // terminal B0 asks for a hang-up.
    if (zero_speed) {
        cfsetospeed(&t, B0);
        cfsetispeed(&t, B0);
    }
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool set_local_line(int fd, bool local)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return false;
    // Just this flag changes; the other settings go back as they were read.
    if (local)
        t.c_cflag |= CLOCAL;
    else
        t.c_cflag &= ~CLOCAL;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}
