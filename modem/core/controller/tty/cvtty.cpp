// The modem tty driver cvtty: the one serial device ttyCV (major 212,
// minor 0) through which user programs reach the modem.  What the user
// writes waits in a 4096-byte transmit ring until the controller takes it
// (cvtty_tx); what the controller sends goes straight into the tty's flip
// buffer (cvtty_rx).  The controller runs in the port's task on the
// kernel's event thread.
//
// The rings, the modem-line bits and the flip buffer are changed only with
// interrupts disabled, and only for a short copy: a copy from user space is
// made with interrupts enabled into a one-page bounce buffer, which a
// semaphore keeps for one writer at a time.
#include "linux24/kernel.h"
#include "linux24/tty.h"

#include "controller/os/sysdep.h"
#include "controller/tty/cvtty.h"

namespace
{

const int kMagic = 0x4D54;
const short kMajor = 212;
const int kRingSize = (int)PAGE_SIZE;
// The controller's view of the receive side: the flip buffer's capacity.
const int kFlipSize = TTY_FLIPBUF_SIZE;
// The tty driver owns DTR and RTS; every other line comes from the modem.
const unsigned kOwnLines = TIOCM_DTR | TIOCM_RTS;

} // namespace

struct cvtty_port {
    int magic;
    int initialized; // open, and the controller opened
    int shutting_down;
    int count;          // opens
    int blocked_open;   // opens waiting for carrier
    unsigned int lines; // TIOCM_ modem-control and status bits
    modem_handle *modem;
    struct tty_struct *tty;
    wait_queue_head_t close_wait;
    wait_queue_head_t open_wait;
    struct tq_struct tqueue;
    // Transmit ring: what the user wrote and the controller has not taken.
    unsigned char *xmit_buf;
    int xmit_head;
    int xmit_tail;
    int xmit_cnt;
    int xmit_size; // kRingSize while open, 0 while closed
};

// The driver record; tests reach the driver's operations through it.
extern "C" struct tty_driver cvtty_driver;
struct tty_driver cvtty_driver;

namespace
{

cvtty_port the_port;
unsigned char *tmp_buf;
struct semaphore tmp_buf_sem;

int cvtty_refcount;
struct tty_struct *cvtty_table[1];
struct termios *cvtty_termios[1];
struct termios *cvtty_termios_locked[1];

int smallest(int a, int b)
{
    return a < b ? a : b;
}

bool output_stopped(struct tty_struct *tty)
{
    return tty && (tty->stopped || tty->hw_stopped);
}

cvtty_port *port_of(struct tty_struct *tty)
{
    if (!tty)
        return 0;
    cvtty_port *port = static_cast<cvtty_port *>(tty->driver_data);
    return port && port->magic == kMagic ? port : 0;
}

void schedule_port_task(cvtty_port *port)
{
    schedule_task(&port->tqueue);
}

// Writers blocked on a full ring may go on.
void wake_writers(struct tty_struct *tty)
{
    if (!tty)
        return;
    if (test_bit(TTY_DO_WRITE_WAKEUP, &tty->flags) && tty->ldisc.write_wakeup)
        tty->ldisc.write_wakeup(tty);
    wake_up_interruptible(&tty->write_wait);
}

void empty_ring(cvtty_port *port)
{
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    port->xmit_head = port->xmit_tail = port->xmit_cnt = 0;
    sysdep_restore_flags(&flags);
}

// The port task: the controller takes the user's bytes and runs.
void do_cvtty_modem(void *data)
{
    cvtty_port *port = static_cast<cvtty_port *>(data);
    if (port->modem && !output_stopped(port->tty))
        modem_run(port->modem);
}

// Last close or hang-up: the controller closes and the ring goes.
void shutdown(cvtty_port *port)
{
    if (!port->initialized || port->shutting_down)
        return;
    port->shutting_down = 1;
    if (port->tty)
        set_bit(TTY_IO_ERROR, &port->tty->flags);
    modem_close(port->modem);

    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    unsigned char *ring = port->xmit_buf;
    port->xmit_buf = 0;
    port->xmit_head = port->xmit_tail = port->xmit_cnt = 0;
    port->xmit_size = 0;
    if (!port->tty || (port->tty->termios && (port->tty->termios->c_cflag & HUPCL)))
        port->lines &= ~TIOCM_DTR;
    sysdep_restore_flags(&flags);
    if (ring)
        free_page((unsigned long)ring);

    port->initialized = 0;
    port->shutting_down = 0;
}

int block_til_ready(struct tty_struct *tty, struct file *filp, cvtty_port *port)
{
    // A port being closed is waited for; the open is then made again.
    if (tty->closing) {
        interruptible_sleep_on(&port->close_wait);
        return -ERESTARTSYS;
    }
    if (tty_hung_up_p(filp))
        return -ERESTARTSYS;
    if ((filp && (filp->f_flags & O_NONBLOCK)) || test_bit(TTY_IO_ERROR, &tty->flags))
        return 0;

    DECLARE_WAITQUEUE(wait, get_current());
    int retval = 0;
    add_wait_queue(&port->open_wait, &wait);
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    if (!tty_hung_up_p(filp))
        port->count--;
    port->blocked_open++;
    sysdep_restore_flags(&flags);
    for (;;) {
        set_current_state(TASK_INTERRUPTIBLE);
        if (tty_hung_up_p(filp) || !port->initialized) {
            retval = -ERESTARTSYS;
            break;
        }
        if (!tty->closing && ((tty->termios->c_cflag & CLOCAL) || (port->lines & TIOCM_CAR)))
            break;
        if (signal_pending(get_current())) {
            retval = -ERESTARTSYS;
            break;
        }
        schedule();
    }
    set_current_state(TASK_RUNNING);
    remove_wait_queue(&port->open_wait, &wait);
    if (!tty_hung_up_p(filp))
        port->count++;
    port->blocked_open--;
    return retval;
}

// ---- tty operations ---------------------------------------------------------

int cvtty_open(struct tty_struct *tty, struct file *filp)
{
    MOD_INC_USE_COUNT;
    if (MINOR(tty->device) - tty->driver.minor_start != 0)
        return -ENODEV;
    cvtty_port *port = &the_port;
    port->count++;
    tty->driver_data = port;
    port->tty = tty;

    if (!port->initialized) {
        unsigned long page = get_zeroed_page(GFP_KERNEL);
        if (!page)
            return -ENOMEM;
        if (port->xmit_buf) {
            // Another open set the ring up while this one slept.
            free_page(page);
            return -ERESTARTSYS;
        }
        port->xmit_buf = reinterpret_cast<unsigned char *>(page);
        port->xmit_head = port->xmit_tail = port->xmit_cnt = 0;
        port->xmit_size = kRingSize;
        clear_bit(TTY_IO_ERROR, &tty->flags);
        if (modem_open(port->modem) != 0) {
            port->xmit_buf = 0;
            port->xmit_size = 0;
            free_page(page);
            return -ENODEV;
        }
        port->initialized = 1;
    }
    return block_til_ready(tty, filp, port);
}

void cvtty_close(struct tty_struct *tty, struct file *filp)
{
    cvtty_port *port = port_of(tty);
    // A refused open (another minor) never attached the port.
    if (!port || tty_hung_up_p(filp)) {
        MOD_DEC_USE_COUNT;
        return;
    }
    if (--port->count < 0)
        port->count = 0;
    if (port->count > 0) {
        MOD_DEC_USE_COUNT;
        return;
    }
    tty->closing = 1;
    shutdown(port);
    tty->closing = 0;
    port->tty = 0;
    if (port->blocked_open)
        wake_up_interruptible(&port->open_wait);
    wake_up_interruptible(&port->close_wait);
    MOD_DEC_USE_COUNT;
}

int cvtty_write(struct tty_struct *tty, int from_user, const unsigned char *buf, int count)
{
    cvtty_port *port = port_of(tty);
    if (!port || !port->xmit_buf || !tmp_buf || count <= 0)
        return 0;
    if (from_user)
        down(&tmp_buf_sem);
    int total = 0;
    unsigned long flags;
    while (count > 0) {
        sysdep_save_flags(&flags);
        sysdep_cli();
        int n = smallest(
            count, smallest(port->xmit_size - port->xmit_head, port->xmit_size - port->xmit_cnt));
        if (n <= 0 || !port->xmit_buf) {
            sysdep_restore_flags(&flags);
            break;
        }
        const unsigned char *from = buf;
        if (from_user) {
            sysdep_restore_flags(&flags);
            if (copy_from_user(tmp_buf, buf, n) != 0) {
                // Nothing of a bad piece is sent; what went before stays.
                if (total == 0)
                    total = -EFAULT;
                break;
            }
            sysdep_save_flags(&flags);
            sysdep_cli();
            // The ring may have changed (or gone, at a hang-up) meanwhile.
            if (!port->xmit_buf) {
                sysdep_restore_flags(&flags);
                break;
            }
            n = smallest(
                n, smallest(port->xmit_size - port->xmit_head, port->xmit_size - port->xmit_cnt));
            from = tmp_buf;
        }
        sysdep_memcpy(port->xmit_buf + port->xmit_head, from, n);
        port->xmit_head = (port->xmit_head + n) % port->xmit_size;
        port->xmit_cnt += n;
        sysdep_restore_flags(&flags);
        buf += n;
        count -= n;
        total += n;
    }
    if (from_user)
        up(&tmp_buf_sem);
    if (!output_stopped(tty))
        schedule_port_task(port);
    return total;
}

int cvtty_write_room(struct tty_struct *tty)
{
    cvtty_port *port = port_of(tty);
    if (!port) {
        printk("<3>cvtty: cvtty_write_room: invalid arg.\n");
        return -1;
    }
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    int room = port->xmit_size - port->xmit_cnt;
    sysdep_restore_flags(&flags);
    return room;
}

int cvtty_chars_in_buffer(struct tty_struct *tty)
{
    cvtty_port *port = port_of(tty);
    return port ? port->xmit_cnt : 0;
}

void cvtty_flush_buffer(struct tty_struct *tty)
{
    cvtty_port *port = port_of(tty);
    if (!port)
        return;
    empty_ring(port);
    wake_writers(tty);
}

void cvtty_flush_chars(struct tty_struct *tty)
{
    cvtty_port *port = port_of(tty);
    if (port && port->xmit_cnt > 0 && !output_stopped(tty) && port->xmit_buf)
        schedule_port_task(port);
}

void cvtty_break_ctl(struct tty_struct *, int) {}

int cvtty_ioctl(struct tty_struct *tty, struct file *, unsigned int cmd, unsigned long arg)
{
    cvtty_port *port = port_of(tty);
    if (!port)
        return -ENODEV;
    unsigned int *user = reinterpret_cast<unsigned int *>(arg);
    unsigned int value;
    unsigned long flags;
    switch (cmd) {
    case TIOCMGET:
        return put_user(port->lines, user);
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCMSET:
        if (get_user(value, user))
            return -EFAULT;
        value &= kOwnLines;
        sysdep_save_flags(&flags);
        sysdep_cli();
        if (cmd == TIOCMBIS)
            port->lines |= value;
        else if (cmd == TIOCMBIC)
            port->lines &= ~value;
        else
            port->lines = (port->lines & ~kOwnLines) | value;
        sysdep_restore_flags(&flags);
        return 0;
    default:
        return -ENOIOCTLCMD;
    }
}

void cvtty_set_termios(struct tty_struct *tty, struct termios *)
{
    cvtty_port *port = port_of(tty);
    if (port && tty->termios && (tty->termios->c_cflag & CBAUD) == B0)
        modem_hangup(port->modem);
}

void cvtty_hangup(struct tty_struct *tty)
{
    cvtty_port *port = port_of(tty);
    if (!port)
        return;
    shutdown(port);
    port->count = 0;
    port->tty = 0;
    wake_up_interruptible(&port->open_wait);
}

int register_drivers()
{
    struct tty_driver *d = &cvtty_driver;
    sysdep_memset(d, 0, sizeof *d);
    d->magic = TTY_DRIVER_MAGIC;
    d->driver_name = "cvtty";
    d->name = "ttyCV";
    d->major = kMajor;
    d->minor_start = 0;
    d->num = 1;
    d->type = TTY_DRIVER_TYPE_SERIAL;
    d->subtype = SERIAL_TYPE_NORMAL;
    d->init_termios = tty_std_termios;
    d->init_termios.c_cflag = B115200 | CS8 | CREAD | HUPCL | CLOCAL;
    d->flags = TTY_DRIVER_REAL_RAW | TTY_DRIVER_NO_DEVFS;
    d->refcount = &cvtty_refcount;
    d->table = cvtty_table;
    d->termios = cvtty_termios;
    d->termios_locked = cvtty_termios_locked;
    d->open = cvtty_open;
    d->close = cvtty_close;
    d->write = cvtty_write;
    d->flush_chars = cvtty_flush_chars;
    d->write_room = cvtty_write_room;
    d->chars_in_buffer = cvtty_chars_in_buffer;
    d->ioctl = cvtty_ioctl;
    d->set_termios = cvtty_set_termios;
    d->break_ctl = cvtty_break_ctl;
    d->hangup = cvtty_hangup;
    d->flush_buffer = cvtty_flush_buffer;
    return tty_register_driver(d);
}

} // namespace

// ---- functions for the virtual serial port -----------------------------------

extern "C" int cvtty_tx(cvtty_port *port, unsigned char *buf, int count)
{
    if (!port || count <= 0)
        return 0;
    int taken = 0;
    unsigned long flags;
    for (;;) {
        sysdep_save_flags(&flags);
        sysdep_cli();
        int n =
            smallest(count - taken, smallest(port->xmit_cnt, port->xmit_size - port->xmit_tail));
        if (n <= 0 || !port->xmit_buf) {
            sysdep_restore_flags(&flags);
            break;
        }
        sysdep_memcpy(buf + taken, port->xmit_buf + port->xmit_tail, n);
        port->xmit_tail = (port->xmit_tail + n) % port->xmit_size;
        port->xmit_cnt -= n;
        sysdep_restore_flags(&flags);
        taken += n;
    }
    wake_writers(port->tty);
    return taken;
}

extern "C" int cvtty_rx(cvtty_port *port, const unsigned char *buf, int count)
{
    // After the last close the controller may keep a call: with no tty
    // attached nothing is taken.
    struct tty_struct *tty = port ? port->tty : 0;
    if (!tty || count <= 0 || test_bit(TTY_THROTTLED, &tty->flags))
        return 0;
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    int taken = 0;
    while (taken < count && tty->flip.count < kFlipSize)
        tty_insert_flip_char(tty, buf[taken++], TTY_NORMAL);
    int pending = tty->flip.count;
    sysdep_restore_flags(&flags);
    if (pending)
        tty_flip_buffer_push(tty);
    return taken;
}

extern "C" int cvtty_read_count(cvtty_port *port)
{
    struct tty_struct *tty = port ? port->tty : 0;
    if (!tty || test_bit(TTY_THROTTLED, &tty->flags))
        return kFlipSize;
    return tty->flip.count;
}

extern "C" int cvtty_read_size(cvtty_port *)
{
    return kFlipSize;
}

extern "C" int cvtty_write_count(cvtty_port *port)
{
    return port ? port->xmit_cnt : 0;
}

extern "C" int cvtty_write_size(cvtty_port *port)
{
    return port ? port->xmit_size : 0;
}

extern "C" int cvtty_write_flush(cvtty_port *port)
{
    if (port)
        empty_ring(port);
    return 0;
}

extern "C" void cvtty_update_status(cvtty_port *port, unsigned int lines)
{
    if (!port)
        return;
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    unsigned int old = port->lines;
    port->lines = (lines & ~kOwnLines) | (old & kOwnLines);
    unsigned int now = port->lines;
    sysdep_restore_flags(&flags);

    struct tty_struct *tty = port->tty;
    if (!((old ^ now) & TIOCM_CAR) || !tty || (tty->termios->c_cflag & CLOCAL))
        return;
    if (now & TIOCM_CAR)
        wake_up_interruptible(&port->open_wait);
    else
        tty_hangup(tty);
}

// ---- start and stop -------------------------------------------------------------

extern "C" int cvtty_init(void)
{
    if (!tmp_buf) {
        tmp_buf = reinterpret_cast<unsigned char *>(get_zeroed_page(GFP_KERNEL));
        if (!tmp_buf) {
            printk("<3>cvtty: cvtty_init: out of mem.\n");
            return -ENOMEM;
        }
    }
    init_MUTEX(&tmp_buf_sem);
    cvtty_port *port = &the_port;
    sysdep_memset(port, 0, sizeof *port);
    port->magic = kMagic;
    init_waitqueue_head(&port->close_wait);
    init_waitqueue_head(&port->open_wait);
    INIT_TQUEUE(&port->tqueue, do_cvtty_modem, port);

    int err = -ENODEV;
    port->modem = modem_create(port);
    if (port->modem) {
        err = register_drivers();
        if (err == 0)
            return 0;
        printk("<3>cvtty: cvtty: couldn't register the tty driver, err=%d\n", err);
        modem_delete(port->modem);
        port->modem = 0;
    }
    free_page((unsigned long)tmp_buf);
    tmp_buf = 0;
    return err;
}

extern "C" void cvtty_exit(void)
{
    int err = tty_unregister_driver(&cvtty_driver);
    if (err)
        printk("<3>cvtty: couldn't unregister tty driver error=%d.\n", err);
    // A port task still queued must not run on a deleted controller.
    flush_scheduled_tasks();
    modem_handle *modem = the_port.modem;
    the_port.modem = 0;
    modem_delete(modem);
    if (tmp_buf) {
        free_page((unsigned long)tmp_buf);
        tmp_buf = 0;
    }
}
