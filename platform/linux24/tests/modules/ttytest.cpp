// Test module: a tty driver "ttyTS" with one line whose write accepts at
// most 4096 bytes until the test drains them.  The test reaches it through
// the exported ttytest_ functions.
#include "linux24/tty.h"
#include "linux24/kernel.h"

namespace
{

constexpr int RING = 4096;
unsigned char ring[RING];
int ring_count;
struct tty_struct *current_tty;
int refcount;
struct tty_driver driver;
int opens, closes, hangups, termios_calls, last_baud = -1, last_old_baud = -1;
int open_calls, throttles, unthrottles;
// Modem-control bits: the line's DTR and RTS, and the status the test sets.
unsigned int mctrl = TIOCM_DSR | TIOCM_CTS;
bool block_open;
wait_queue_head_t open_wait;

int ts_open(struct tty_struct *tty, struct file *)
{
    MOD_INC_USE_COUNT;
    ++open_calls;
    if (MINOR(tty->device) != 0)
        return -ENODEV;
    // A blocking open waits for carrier, as a modem port without CLOCAL does.
    while (block_open && !(mctrl & TIOCM_CAR)) {
        if (signal_pending(current))
            return -ERESTARTSYS;
        interruptible_sleep_on(&open_wait);
    }
    current_tty = tty;
    ++opens;
    return 0;
}

int ts_ioctl(struct tty_struct *, struct file *, unsigned int cmd, unsigned long arg)
{
    unsigned int *user = reinterpret_cast<unsigned int *>(arg);
    unsigned int bits;
    switch (cmd) {
    case TIOCMGET:
        return put_user(mctrl, user);
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCMSET:
        if (get_user(bits, user))
            return -EFAULT;
        bits &= TIOCM_DTR | TIOCM_RTS;
        if (cmd == TIOCMBIS)
            mctrl |= bits;
        else if (cmd == TIOCMBIC)
            mctrl &= ~bits;
        else
            mctrl = (mctrl & ~(unsigned)(TIOCM_DTR | TIOCM_RTS)) | bits;
        return 0;
    }
    return -ENOIOCTLCMD;
}

void ts_close(struct tty_struct *, struct file *filp)
{
    if (!tty_hung_up_p(filp))
        ++closes;
    current_tty = nullptr;
    MOD_DEC_USE_COUNT;
}

int ts_write(struct tty_struct *, int from_user, const unsigned char *buf, int count)
{
    int n = RING - ring_count;
    if (n > count)
        n = count;
    if (n <= 0)
        return 0;
    if (from_user) {
        if (copy_from_user(ring + ring_count, buf, (unsigned long)n))
            return -EFAULT;
    } else {
        memcpy(ring + ring_count, buf, (size_t)n);
    }
    ring_count += n;
    return n;
}

int ts_write_room(struct tty_struct *)
{
    return RING - ring_count;
}

int ts_chars_in_buffer(struct tty_struct *)
{
    return ring_count;
}

void ts_set_termios(struct tty_struct *tty, struct termios *old)
{
    ++termios_calls;
    last_baud = tty_get_baud_rate(tty);
    last_old_baud = (int)(old->c_cflag & CBAUD);
}

void ts_hangup(struct tty_struct *)
{
    ++hangups;
}

void ts_throttle(struct tty_struct *)
{
    ++throttles;
}

void ts_unthrottle(struct tty_struct *)
{
    ++unthrottles;
}

} // namespace

extern "C" {

// Takes up to `max` received bytes out of the driver and wakes the writer.
int ttytest_drain(unsigned char *out, int max)
{
    int n = ring_count < max ? ring_count : max;
    memcpy(out, ring, (size_t)n);
    memmove(ring, ring + n, (size_t)(ring_count - n));
    ring_count -= n;
    if (current_tty && n > 0)
        wake_up_interruptible(&current_tty->write_wait);
    return n;
}
EXPORT_SYMBOL(ttytest_drain);

int ttytest_pending(void)
{
    return ring_count;
}
EXPORT_SYMBOL(ttytest_pending);

// Pushes bytes to the program, at most one flip buffer at a time, and
// stops while the tty is throttled; answers the bytes pushed.
int ttytest_push(const char *text, int count)
{
    if (!current_tty)
        return -ENODEV;
    int i = 0;
    while (i < count && !test_bit(TTY_THROTTLED, &current_tty->flags)) {
        for (; i < count && current_tty->flip.count < TTY_FLIPBUF_SIZE; ++i)
            tty_insert_flip_char(current_tty, (unsigned char)text[i], TTY_NORMAL);
        tty_flip_buffer_push(current_tty);
    }
    return i;
}
EXPORT_SYMBOL(ttytest_push);

int ttytest_hangup(void)
{
    if (!current_tty)
        return -ENODEV;
    tty_hangup(current_tty);
    return 0;
}
EXPORT_SYMBOL(ttytest_hangup);

// Sets or clears carrier detect; carrier on ends a blocking open.
void ttytest_carrier(int on)
{
    if (on)
        mctrl |= TIOCM_CAR;
    else
        mctrl &= ~(unsigned)TIOCM_CAR;
    wake_up_interruptible(&open_wait);
}
EXPORT_SYMBOL(ttytest_carrier);

void ttytest_block_open(int on)
{
    block_open = on != 0;
}
EXPORT_SYMBOL(ttytest_block_open);

unsigned int ttytest_mctrl(void)
{
    return mctrl;
}
EXPORT_SYMBOL(ttytest_mctrl);

// opens, closes, hang-ups, set_termios calls, last baud, the old CBAUD
// bits, open calls (also those that failed), throttle and unthrottle calls
void ttytest_counts(int *out)
{
    out[0] = opens;
    out[1] = closes;
    out[2] = hangups;
    out[3] = termios_calls;
    out[4] = last_baud;
    out[5] = last_old_baud;
    out[6] = open_calls;
    out[7] = throttles;
    out[8] = unthrottles;
}
EXPORT_SYMBOL(ttytest_counts);

int init_module(void)
{
    memset(&driver, 0, sizeof driver);
    driver.magic = TTY_DRIVER_MAGIC;
    driver.driver_name = "ttytest";
    driver.name = "ttyTS";
    driver.major = 240;
    driver.num = 1;
    driver.type = TTY_DRIVER_TYPE_SERIAL;
    driver.subtype = SERIAL_TYPE_NORMAL;
    driver.init_termios = tty_std_termios;
    driver.init_termios.c_cflag = B115200 | CS8 | CREAD | HUPCL | CLOCAL;
    driver.flags = TTY_DRIVER_REAL_RAW | TTY_DRIVER_NO_DEVFS;
    driver.refcount = &refcount;
    driver.open = ts_open;
    driver.close = ts_close;
    driver.write = ts_write;
    driver.write_room = ts_write_room;
    driver.chars_in_buffer = ts_chars_in_buffer;
    driver.set_termios = ts_set_termios;
    driver.hangup = ts_hangup;
    driver.ioctl = ts_ioctl;
    driver.throttle = ts_throttle;
    driver.unthrottle = ts_unthrottle;
    init_waitqueue_head(&open_wait);
    int err = tty_register_driver(&driver);
    if (err)
        printk(KERN_ERR "ttytest: couldn't register the tty driver, err=%d\n", err);
    return err;
}

void cleanup_module(void)
{
    int err = tty_unregister_driver(&driver);
    if (err)
        printk(KERN_ERR "ttytest: couldn't unregister tty driver error=%d.\n", err);
}

} // extern "C"
