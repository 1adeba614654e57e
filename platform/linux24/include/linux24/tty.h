// The Linux 2.4 tty layer as tty drivers in our modules see it: driver
// registration, the tty and termios records, the flip buffer, hang-up and
// throttling.
//
// Each registered device is presented to real programs as a pseudo-terminal
// (see linux24/host.h, BootOptions::tty_dir): the program's open, writes,
// line settings and close reach the driver's operations in process context;
// what the driver pushes through the flip buffer reaches the program.
#ifndef MEROVIA_LINUX24_TTY_H
#define MEROVIA_LINUX24_TTY_H

#include "linux24/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- bits -------------------------------------------------------------------
static inline int test_bit(int nr, const volatile unsigned long *addr)
{
    return (int)((*addr >> nr) & 1UL);
}
static inline void set_bit(int nr, volatile unsigned long *addr)
{
    *addr |= 1UL << nr;
}
static inline void clear_bit(int nr, volatile unsigned long *addr)
{
    *addr &= ~(1UL << nr);
}
static inline int test_and_set_bit(int nr, volatile unsigned long *addr)
{
    int old = test_bit(nr, addr);
    set_bit(nr, addr);
    return old;
}

#define MINORBITS 8
#define MINORMASK ((1U << MINORBITS) - 1)
#define MAJOR(dev) ((unsigned int)((dev) >> MINORBITS))
#define MINOR(dev) ((unsigned int)((dev)&MINORMASK))
#define MKDEV(ma, mi) (((ma) << MINORBITS) | (mi))

// ---- termios --------------------------------------------------------------------
// The kernel's termios record (19 control characters), under the kernel's
// name: a file that includes this header cannot also use the C library's
// <termios.h>.  The flag values are the same on Linux.
#define LINUX24_NCCS 19
#define termios linux24_termios
struct termios {
    unsigned int c_iflag;
    unsigned int c_oflag;
    unsigned int c_cflag;
    unsigned int c_lflag;
    unsigned char c_line;
    unsigned char c_cc[LINUX24_NCCS];
};

#define NCCS LINUX24_NCCS
// c_cflag
#define CBAUD 0010017
#define B0 0000000
#define B300 0000007
#define B1200 0000011
#define B2400 0000013
#define B9600 0000015
#define B19200 0000016
#define B38400 0000017
#define CBAUDEX 0010000
#define B57600 0010001
#define B115200 0010002
#define B230400 0010003
#define B460800 0010004
#define CSIZE 0000060
#define CS5 0000000
#define CS6 0000020
#define CS7 0000040
#define CS8 0000060
#define CSTOPB 0000100
#define CREAD 0000200
#define PARENB 0000400
#define PARODD 0001000
#define HUPCL 0002000
#define CLOCAL 0004000
#define CRTSCTS 020000000000
// c_iflag
#define IGNBRK 0000001
#define BRKINT 0000002
#define ICRNL 0000400
#define IXON 0002000
#define IXOFF 0010000
// c_oflag
#define OPOST 0000001
#define ONLCR 0000004
// c_lflag
#define ISIG 0000001
#define ICANON 0000002
#define ECHO 0000010
#define ECHOE 0000020
#define ECHOK 0000040
#define ECHOCTL 0001000
#define ECHOKE 0004000
#define IEXTEN 0100000

// ---- modem-control ioctls ---------------------------------------------------------
#define TCGETS 0x5401
#define TIOCMGET 0x5415
#define TIOCMBIS 0x5416
#define TIOCMBIC 0x5417
#define TIOCMSET 0x5418
#define TIOCM_LE 0x001
#define TIOCM_DTR 0x002
#define TIOCM_RTS 0x004
#define TIOCM_ST 0x008
#define TIOCM_SR 0x010
#define TIOCM_CTS 0x020
#define TIOCM_CAR 0x040
#define TIOCM_RNG 0x080
#define TIOCM_DSR 0x100
#define TIOCM_CD TIOCM_CAR
#define TIOCM_RI TIOCM_RNG

// ---- the tty records ------------------------------------------------------------------
#define TTY_MAGIC 0x5401
#define TTY_DRIVER_MAGIC 0x5402
#define TTY_FLIPBUF_SIZE 512

struct tty_struct;

struct tty_flip_buffer {
    char *char_buf_ptr;
    unsigned char *flag_buf_ptr;
    int count;
    int buf_num;
    unsigned char char_buf[2 * TTY_FLIPBUF_SIZE];
    char flag_buf[2 * TTY_FLIPBUF_SIZE];
};

#define TTY_NORMAL 0
#define TTY_BREAK 1
#define TTY_FRAME 2
#define TTY_PARITY 3
#define TTY_OVERRUN 4

// Bits of tty_struct.flags
#define TTY_THROTTLED 0
#define TTY_IO_ERROR 1
#define TTY_OTHER_CLOSED 2
#define TTY_EXCLUSIVE 3
#define TTY_DO_WRITE_WAKEUP 5
#define TTY_PUSH 6
#define TTY_CLOSING 7
#define TTY_HUPPED 31

struct tty_ldisc {
    int magic;
    const char *name;
    void (*write_wakeup)(struct tty_struct *tty);
};

struct tty_driver {
    int magic;
    const char *driver_name;
    const char *name;
    int name_base;
    short major;
    short minor_start;
    short num;
    short type;
    short subtype;
    struct termios init_termios;
    int flags;
    int *refcount;
    struct tty_struct **table;
    struct termios **termios;
    struct termios **termios_locked;
    void *driver_state;

    int (*open)(struct tty_struct *tty, struct file *filp);
    void (*close)(struct tty_struct *tty, struct file *filp);
    int (*write)(struct tty_struct *tty, int from_user, const unsigned char *buf, int count);
    void (*put_char)(struct tty_struct *tty, unsigned char ch);
    void (*flush_chars)(struct tty_struct *tty);
    int (*write_room)(struct tty_struct *tty);
    int (*chars_in_buffer)(struct tty_struct *tty);
    int (*ioctl)(struct tty_struct *tty, struct file *file, unsigned int cmd, unsigned long arg);
    void (*set_termios)(struct tty_struct *tty, struct termios *old);
    void (*throttle)(struct tty_struct *tty);
    void (*unthrottle)(struct tty_struct *tty);
    void (*stop)(struct tty_struct *tty);
    void (*start)(struct tty_struct *tty);
    void (*hangup)(struct tty_struct *tty);
    void (*break_ctl)(struct tty_struct *tty, int state);
    void (*flush_buffer)(struct tty_struct *tty);
    void (*wait_until_sent)(struct tty_struct *tty, int timeout);
    void (*send_xchar)(struct tty_struct *tty, char ch);

    struct tty_driver *next; // the layer's list of registered drivers
    struct tty_driver *prev;
};

#define TTY_DRIVER_INSTALLED 0x0001
#define TTY_DRIVER_RESET_TERMIOS 0x0002
#define TTY_DRIVER_REAL_RAW 0x0004
#define TTY_DRIVER_NO_DEVFS 0x0008
#define TTY_DRIVER_TYPE_SYSTEM 0x0001
#define TTY_DRIVER_TYPE_CONSOLE 0x0002
#define TTY_DRIVER_TYPE_SERIAL 0x0003
#define TTY_DRIVER_TYPE_PTY 0x0004
#define SERIAL_TYPE_NORMAL 1
#define SERIAL_TYPE_CALLOUT 2

struct tty_struct {
    int magic;
    struct tty_driver driver; // a copy, as the 2.4 kernel keeps it
    struct tty_ldisc ldisc;
    struct termios *termios;
    struct termios *termios_locked;
    int pgrp;
    int session;
    kdev_t device;
    unsigned long flags;
    int count;
    unsigned char stopped : 1, hw_stopped : 1, flow_stopped : 1, packet : 1;
    unsigned char low_latency : 1;
    unsigned char ctrl_status;
    struct tty_struct *link;
    void *driver_data;
    void *disc_data;
    struct tty_flip_buffer flip;
    wait_queue_head_t write_wait;
    wait_queue_head_t read_wait;
    int closing;
    void *layer; // the pseudo-terminal behind this tty
};

extern struct termios tty_std_termios;

int tty_register_driver(struct tty_driver *driver);
int tty_unregister_driver(struct tty_driver *driver);
// Hands the flip buffer's characters to the line discipline.
void tty_flip_buffer_push(struct tty_struct *tty);
// Hangs the tty up (on the event thread): the driver's hangup runs and the
// program's session ends.
void tty_hangup(struct tty_struct *tty);
void tty_vhangup(struct tty_struct *tty);
int tty_hung_up_p(struct file *filp);
int tty_get_baud_rate(struct tty_struct *tty);
void tty_wait_until_sent(struct tty_struct *tty, long timeout);

static inline void tty_insert_flip_char(struct tty_struct *tty, unsigned char ch, char flag)
{
    if (tty->flip.count < TTY_FLIPBUF_SIZE) {
        tty->flip.count++;
        *tty->flip.flag_buf_ptr++ = (unsigned char)flag;
        *tty->flip.char_buf_ptr++ = (char)ch;
    }
}

#ifdef __cplusplus
}
#endif

#endif
