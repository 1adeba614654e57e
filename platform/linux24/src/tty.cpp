// The tty layer: driver registration, tty records, the line discipline's
// read buffer, hang-up, and the pseudo-terminal that presents each device
// to real programs.
//
// Per device two host threads stand for the program:
//   control  enters the kernel in process context to open the device when a
//            program opens the slave, feeds what the program writes to the
//            driver's write only as fast as write_room allows, passes line
//            setting changes to set_termios and closes or hangs up;
//   output   moves what the driver pushed (the read buffer) to the program,
//            and interrupts a control thread asleep in the kernel when the
//            program goes away;
//   ioctl    serves the device's control socket NAME.ctl, through which the
//            preload library (preload/ttyctl.c) hands a program's
//            modem-control requests (TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC)
//            to the driver's ioctl.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "../preload/ttyctl_protocol.h"
#include "core.h"
#include "pty.h"
// Last: it gives `termios` the kernel's meaning.
#include "linux24/tty.h"

namespace linux24::detail
{

namespace
{

constexpr int READ_BUF_SIZE = 4096;   // the line discipline's buffer
constexpr int THROTTLE_ROOM = 128;    // throttle when less room is left
constexpr int UNTHROTTLE_COUNT = 128; // unthrottle below this fill
constexpr int POLL_MS = 5;
constexpr int CLOSE_DRAIN_MS = 2000; // longest wait for a full driver at close

// Marks a file whose tty was hung up (tty_hung_up_p).
const struct file_operations tty_fops = {nullptr, nullptr, nullptr};
const struct file_operations hung_up_tty_fops = {nullptr, nullptr, nullptr};

struct Device {
    tty_driver *driver = nullptr;
    int index = 0;
    std::string link;
    Pty pty;
    std::mutex pty_m;   // the master fd, shared by the two threads
    termios settings{}; // kept across opens, as driver->termios would be

    // Kernel state (touched only while owning the processor).
    tty_struct *tty = nullptr;
    struct file filp {
    };
    bool hangup_pending = false;
    tq_struct hangup_task{};
    unsigned char rbuf[READ_BUF_SIZE];
    int rhead = 0, rcount = 0;
    Proc *control = nullptr;
    bool control_asleep = false;
    bool opening = false; // the driver's open is under way
    // What a program wrote that a session ending under it had read but not
    // yet given the driver: the next session's first bytes.
    std::vector<unsigned char> carry;

    // Host side.
    std::atomic<bool> stop{false};
    // Readable once the device stops: ends the host threads' waits.
    int wake_fd = -1;
    // Tells an open of the slave while no program has the device.
    int open_watch_fd = -1;
    // From a program's arrival to the end of its session; without one the
    // output thread sleeps until told.
    std::atomic<bool> session_live{false};
    std::mutex out_m;
    std::condition_variable out_cv;
    bool out_ready = false;
    int ctl_fd = -1;
    std::string ctl_path;
    std::thread control_thread, output_thread, ioctl_thread;
};

std::vector<std::unique_ptr<Device>> devices;
tty_driver *drivers = nullptr;

// Told each time a session ends, for settle_ttys().
std::mutex session_end_m;
std::condition_variable session_end_cv;

void to_settings(const termios &t, LineSettings &s)
{
    s.iflag = t.c_iflag;
    s.oflag = t.c_oflag;
    s.cflag = t.c_cflag;
    s.lflag = t.c_lflag;
    s.line = t.c_line;
    std::memcpy(s.cc, t.c_cc, sizeof s.cc);
}

void from_settings(const LineSettings &s, termios &t)
{
    t.c_iflag = s.iflag;
    t.c_oflag = s.oflag;
    t.c_cflag = s.cflag;
    t.c_lflag = s.lflag;
    t.c_line = s.line;
    std::memcpy(t.c_cc, s.cc, sizeof t.c_cc);
}

std::string device_name(const tty_driver *d, int index)
{
    return std::string(d->name ? d->name : "tty") + std::to_string(index + d->name_base);
}

// A fresh pseudo-terminal with the driver's initial settings behind the link.
bool renew_pty(Device &dev)
{
    std::lock_guard<std::mutex> g(dev.pty_m);
    std::string error;
    if (!dev.pty.open(error)) {
        log_line(3, "tty: " + device_name(dev.driver, dev.index) + ": " + error + "\n");
        return false;
    }
    LineSettings s;
    to_settings(dev.settings, s);
    dev.pty.set_settings(s);
    if (!replace_symlink(dev.link, dev.pty.slave_path())) {
        log_line(3, "tty: cannot link " + dev.link + "\n");
        return false;
    }
    return true;
}

void do_tty_hangup(void *data);

// ---- kernel side: open, close, hang-up (caller owns the processor) ----------

tty_struct *init_dev(Device &dev)
{
    auto *tty = static_cast<tty_struct *>(kmalloc(sizeof(tty_struct), GFP_KERNEL));
    if (!tty)
        return nullptr;
    std::memset(tty, 0, sizeof *tty);
    tty->magic = TTY_MAGIC;
    tty->driver = *dev.driver;
    tty->ldisc.magic = 0x5403;
    tty->ldisc.name = "n_tty";
    tty->device =
        MKDEV((unsigned)dev.driver->major, (unsigned)(dev.driver->minor_start + dev.index));
    tty->count = 1;
    tty->flip.char_buf_ptr = reinterpret_cast<char *>(tty->flip.char_buf);
    tty->flip.flag_buf_ptr = reinterpret_cast<unsigned char *>(tty->flip.flag_buf);
    init_waitqueue_head(&tty->write_wait);
    init_waitqueue_head(&tty->read_wait);
    // The tty starts with the device's settings; what the program set
    // meanwhile reaches set_termios right after the open, as its tcsetattr
    // would have.
    if (dev.driver->termios && dev.driver->termios[dev.index])
        *dev.driver->termios[dev.index] = dev.settings;
    tty->termios = dev.driver->termios && dev.driver->termios[dev.index]
                       ? dev.driver->termios[dev.index]
                       : &dev.settings;
    tty->layer = &dev;
    if (dev.driver->table)
        dev.driver->table[dev.index] = tty;
    if (dev.driver->refcount)
        ++*dev.driver->refcount;
    dev.tty = tty;
    dev.rhead = dev.rcount = 0;
    dev.hangup_pending = false;
    std::memset(&dev.filp, 0, sizeof dev.filp);
    dev.filp.f_op = &tty_fops;
    dev.filp.f_flags = O_RDWR;
    dev.filp.private_data = tty;
    INIT_TQUEUE(&dev.hangup_task, do_tty_hangup, &dev);
    return tty;
}

void release_dev(Device &dev)
{
    tty_struct *tty = dev.tty;
    if (!tty)
        return;
    if (tty->termios != &dev.settings)
        dev.settings = *tty->termios;
    if (dev.driver->table)
        dev.driver->table[dev.index] = nullptr;
    if (dev.driver->refcount)
        --*dev.driver->refcount;
    dev.tty = nullptr;
    dev.rcount = 0;
    kfree(tty);
}

void close_dev(Device &dev)
{
    if (!dev.tty)
        return;
    if (dev.tty->driver.close)
        dev.tty->driver.close(dev.tty, &dev.filp);
    release_dev(dev);
}

void do_tty_hangup(void *data)
{
    Device &dev = *static_cast<Device *>(data);
    tty_struct *tty = dev.tty;
    if (!tty || test_bit(TTY_HUPPED, &tty->flags))
        return;
    set_bit(TTY_HUPPED, &tty->flags);
    dev.filp.f_op = &hung_up_tty_fops;
    set_bit(TTY_IO_ERROR, &tty->flags);
    if (tty->driver.flush_buffer)
        tty->driver.flush_buffer(tty);
    wake_up_interruptible(&tty->write_wait);
    wake_up_interruptible(&tty->read_wait);
    if (tty->driver.hangup)
        tty->driver.hangup(tty);
    dev.hangup_pending = true;
    if (dev.control)
        signal_proc(*dev.control);
}

// Sleeps on the tty's write queue until woken or signalled.
void wait_for_room(Device &dev)
{
    dev.control_asleep = true;
    interruptible_sleep_on(&dev.tty->write_wait);
    dev.control_asleep = false;
}

// ---- the two threads ------------------------------------------------------------

bool stopping(const Device &dev)
{
    return dev.stop.load();
}

void clear_signal(Proc &p)
{
    Enter in;
    p.task.sigpending = 0;
}

void set_session_live(Device &dev, bool live)
{
    {
        std::lock_guard<std::mutex> g(dev.out_m);
        dev.session_live = live;
    }
    dev.out_cv.notify_all();
}

// One session of a program, from its open to its close or hang-up.
void serve_session(Device &dev, Proc &self)
{
    set_session_live(dev, true);
    struct Ended {
        Device &dev;
        ~Ended() { set_session_live(dev, false); }
    } ended{dev};
    int rc = 0;
    {
        Enter in;
        if (stopping(dev))
            return;
        tty_struct *tty = init_dev(dev);
        if (!tty) {
            rc = -ENOMEM;
        } else {
            dev.control_asleep = dev.opening = true;
            rc = tty->driver.open ? tty->driver.open(tty, &dev.filp) : -ENODEV;
            dev.control_asleep = dev.opening = false;
            if (rc != 0)
                close_dev(dev); // the kernel closes a tty whose open failed
        }
    }
    if (rc != 0) {
        // The program sees its terminal go away; a fresh one waits.
        clear_signal(self);
        if (!stopping(dev))
            renew_pty(dev);
        return;
    }
    LineSettings last;
    {
        Enter in;
        to_settings(*dev.tty->termios, last);
    }
    unsigned char pend[4096];
    size_t pend_len = 0, pend_off = 0;
    {
        std::lock_guard<std::mutex> g(dev.pty_m);
        pend_len = std::min(dev.carry.size(), sizeof pend);
        if (pend_len)
            std::memcpy(pend, dev.carry.data(), pend_len);
        dev.carry.clear();
    }
    bool hung_up = false, closed = false, reopened = false;
    // After the program's close, what it wrote before still goes to the
    // driver, for as long as the driver keeps taking it.
    auto drain_until = std::chrono::steady_clock::time_point::max();
    for (;;) {
        // Settings the program changed reach set_termios.
        LineSettings now;
        bool changed = false;
        {
            std::lock_guard<std::mutex> g(dev.pty_m);
            changed = !closed && dev.pty.get_settings(now) && now != last;
            if (!closed && !dev.pty.slave_open()) {
                closed = true;
                drain_until =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(CLOSE_DRAIN_MS);
            } else if (closed && dev.pty.slave_open()) {
                // Opened again: from here on what is read is the new
                // program's, for the new session, which a close of this
                // one must not meet.
                reopened = true;
                dev.carry.assign(pend + pend_off, pend + pend_len);
            }
        }
        if (reopened || (closed && std::chrono::steady_clock::now() > drain_until))
            break;
        {
            Enter in;
            hung_up = dev.hangup_pending || stopping(dev);
            if (!hung_up && changed) {
                termios old = *dev.tty->termios;
                from_settings(now, *dev.tty->termios);
                last = now;
                if (dev.tty->driver.set_termios)
                    dev.tty->driver.set_termios(dev.tty, &old);
                hung_up = dev.hangup_pending;
            }
        }
        if (hung_up)
            break;
        if (pend_off == pend_len) {
            // Take from the program only what the driver has room for.
            int room = 0;
            {
                Enter in;
                room = dev.tty->driver.write_room ? dev.tty->driver.write_room(dev.tty) : 0;
                if (room <= 0 && !closed && !dev.hangup_pending && !stopping(dev))
                    wait_for_room(dev);
            }
            clear_signal(self);
            if (room <= 0) {
                if (closed)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            ssize_t n;
            {
                std::lock_guard<std::mutex> g(dev.pty_m);
                n = dev.pty.read(pend, std::min<size_t>(sizeof pend, (size_t)room));
                // Read after the close, with the device open again: they may
                // be the new program's.
                if (closed && n > 0 && dev.pty.slave_open()) {
                    dev.carry.assign(pend, pend + n);
                    break;
                }
            }
            if (n <= 0) {
                if (closed)
                    break; // all the program wrote has gone to the driver
                dev.pty.wait_readable(POLL_MS);
                continue;
            }
            pend_len = (size_t)n;
            pend_off = 0;
        }
        {
            Enter in;
            if (dev.hangup_pending || stopping(dev))
                continue;
            int n = dev.tty->driver.write(dev.tty, 1, pend + pend_off, (int)(pend_len - pend_off));
            if (n > 0) {
                pend_off += (size_t)n;
            } else if (n < 0) {
                // The program's write would have failed: its bytes are not sent.
                printk(KERN_WARNING "tty: %s: write error %d, %u bytes not sent\n",
                       device_name(dev.driver, dev.index).c_str(), n,
                       (unsigned)(pend_len - pend_off));
                pend_off = pend_len;
            } else if (!closed && !dev.hangup_pending) {
                wait_for_room(dev);
            }
        }
        clear_signal(self);
        if (closed && pend_off < pend_len)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        Enter in;
        if (stopping(dev) && !dev.hangup_pending)
            do_tty_hangup(&dev);
        close_dev(dev);
        self.task.sigpending = 0;
    }
    if (hung_up && !stopping(dev))
        renew_pty(dev);
    {
        std::lock_guard<std::mutex> g(session_end_m);
    }
    session_end_cv.notify_all();
}

// Sleeps until a program may have opened the device's slave (or the device
// stops): an open of the slave wakes the watch.  Without a watch it looks
// again after a short while.
void wait_for_program(Device &dev)
{
    std::string slave;
    {
        std::lock_guard<std::mutex> g(dev.pty_m);
        slave = dev.pty.slave_path();
    }
    if (dev.open_watch_fd < 0 || slave.empty() ||
        ::inotify_add_watch(dev.open_watch_fd, slave.c_str(), IN_OPEN) < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        return;
    }
    {
        // It may have come before the watch.
        std::lock_guard<std::mutex> g(dev.pty_m);
        if (dev.pty.slave_open() || dev.pty.has_input())
            return;
    }
    pollfd p[2] = {{dev.open_watch_fd, POLLIN, 0}, {dev.wake_fd, POLLIN, 0}};
    ::poll(p, 2, dev.wake_fd >= 0 ? -1 : POLL_MS);
    char events[4096];
    while (::read(dev.open_watch_fd, events, sizeof events) > 0) {
    }
}

void control_loop(Device *devp)
{
    Device &dev = *devp;
    Proc &self = this_proc();
    self.host = false;
    self.name = "tty control";
    {
        Enter in;
        dev.control = &self;
    }
    while (!stopping(dev)) {
        // A program that opened, wrote and closed between two looks still
        // gets a session, so that what it wrote reaches the driver.
        bool open;
        {
            std::lock_guard<std::mutex> g(dev.pty_m);
            open = dev.pty.slave_open() || dev.pty.has_input();
        }
        if (!open) {
            wait_for_program(dev);
            continue;
        }
        serve_session(dev, self);
    }
    Enter in;
    dev.control = nullptr;
}

void output_loop(Device *devp)
{
    Device &dev = *devp;
    Proc &self = this_proc();
    self.host = false;
    self.name = "tty output";
    unsigned char buf[READ_BUF_SIZE];
    size_t len = 0, off = 0;
    while (!stopping(dev)) {
        if (off == len) {
            std::unique_lock<std::mutex> lk(dev.out_m);
            // Without a program there is nothing to pass on or to watch.
            if (!dev.session_live)
                dev.out_cv.wait(lk,
                                [&] { return dev.out_ready || stopping(dev) || dev.session_live; });
            else
                dev.out_cv.wait_for(lk, std::chrono::milliseconds(POLL_MS),
                                    [&] { return dev.out_ready || stopping(dev); });
            dev.out_ready = false;
        }
        bool program_gone;
        {
            std::lock_guard<std::mutex> g(dev.pty_m);
            program_gone = !dev.pty.slave_open();
        }
        {
            Enter in;
            if (program_gone && dev.control_asleep && dev.control)
                signal_proc(*dev.control);
            if (off == len && dev.tty && dev.rcount > 0) {
                len = 0;
                off = 0;
                while (dev.rcount > 0) {
                    buf[len++] = dev.rbuf[dev.rhead];
                    dev.rhead = (dev.rhead + 1) % READ_BUF_SIZE;
                    --dev.rcount;
                }
                tty_struct *tty = dev.tty;
                if (test_bit(TTY_THROTTLED, &tty->flags) && dev.rcount < UNTHROTTLE_COUNT) {
                    clear_bit(TTY_THROTTLED, &tty->flags);
                    if (tty->driver.unthrottle)
                        tty->driver.unthrottle(tty);
                }
            }
            if (!dev.tty)
                off = len = 0; // the session ended: what was left is gone
        }
        while (off < len && !stopping(dev)) {
            ssize_t n;
            {
                std::lock_guard<std::mutex> g(dev.pty_m);
                n = dev.pty.writable() ? dev.pty.write(buf + off, len - off) : 0;
            }
            if (n < 0) {
                off = len = 0;
                break;
            }
            if (n == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                bool session;
                {
                    Enter in;
                    session = dev.tty != nullptr;
                }
                if (!session)
                    off = len = 0;
                continue;
            }
            off += (size_t)n;
        }
    }
}

// One modem-control request from a program, in process context.  A request
// that comes while the device's open is still under way waits for it, as
// the program could not have asked before its own open returned.
ttyctl_reply serve_ioctl(Device &dev, const ttyctl_request &req)
{
    for (;;) {
        bool program, session;
        {
            std::lock_guard<std::mutex> g(dev.pty_m);
            program = dev.pty.slave_open();
        }
        {
            Enter in;
            session = dev.tty != nullptr && !dev.opening;
        }
        if (session || !program || stopping(dev))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    Enter in;
    ttyctl_reply rep{-EIO, 0};
    if (!dev.tty || dev.hangup_pending)
        return rep;
    if (req.cmd != TIOCMGET && req.cmd != TIOCMSET && req.cmd != TIOCMBIS && req.cmd != TIOCMBIC) {
        rep.result = -EINVAL;
        return rep;
    }
    // The driver reads and writes the bits through a "user" pointer.
    int value = req.value;
    int r = dev.tty->driver.ioctl ? dev.tty->driver.ioctl(dev.tty, &dev.filp, req.cmd,
                                                          reinterpret_cast<unsigned long>(&value))
                                  : -ENOIOCTLCMD;
    rep.result = r == -ENOIOCTLCMD ? -EINVAL : r;
    rep.value = value;
    return rep;
}

void ioctl_loop(Device *devp)
{
    Device &dev = *devp;
    Proc &self = this_proc();
    self.host = false;
    self.name = "tty ioctl";
    while (!stopping(dev)) {
        pollfd p[2] = {{dev.ctl_fd, POLLIN, 0}, {dev.wake_fd, POLLIN, 0}};
        if (::poll(p, 2, dev.wake_fd >= 0 ? -1 : POLL_MS) <= 0 || !(p[0].revents & POLLIN))
            continue;
        int c = ::accept4(dev.ctl_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        // Only the layer's own user (or root) may drive the modem lines.
        ucred cred{};
        socklen_t len = sizeof cred;
        timeval tv{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ttyctl_request req{};
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
            (cred.uid == 0 || cred.uid == ::getuid()) &&
            ::recv(c, &req, sizeof req, MSG_WAITALL) == (ssize_t)sizeof req) {
            ttyctl_reply rep = serve_ioctl(dev, req);
            ::send(c, &rep, sizeof rep, MSG_NOSIGNAL);
        }
        ::close(c);
    }
}

bool open_control_socket(Device &dev)
{
    dev.ctl_path = dev.link + ".ctl";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (dev.ctl_path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, dev.ctl_path.c_str(), dev.ctl_path.size() + 1);
    ::unlink(dev.ctl_path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    dev.ctl_fd = fd;
    return true;
}

void start_device(tty_driver *driver, int index)
{
    auto dev = std::make_unique<Device>();
    dev->driver = driver;
    dev->index = index;
    dev->settings = driver->init_termios;
    dev->link = tty_dir() + "/" + device_name(driver, index);
    if (!renew_pty(*dev))
        return;
    Device *d = dev.get();
    d->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    d->open_watch_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    devices.push_back(std::move(dev));
    d->control_thread = std::thread(control_loop, d);
    d->output_thread = std::thread(output_loop, d);
    if (open_control_socket(*d))
        d->ioctl_thread = std::thread(ioctl_loop, d);
    else
        log_line(3, "tty: no control socket for " + d->link + "\n");
}

// Stops the devices of one driver (or all); the caller is outside the kernel.
void stop_devices(tty_driver *driver)
{
    std::vector<Device *> stopping_now;
    {
        Enter in;
        for (auto &d : devices)
            if (!driver || d->driver == driver) {
                d->stop = true;
                if (d->control)
                    signal_proc(*d->control);
                if (d->wake_fd >= 0) {
                    uint64_t one = 1;
                    if (::write(d->wake_fd, &one, sizeof one) != sizeof one)
                        log_line(3, "tty: cannot wake the threads of " + d->link + "\n");
                }
                stopping_now.push_back(d.get());
            }
    }
    for (Device *d : stopping_now) {
        {
            std::lock_guard<std::mutex> g(d->out_m);
        }
        d->out_cv.notify_all();
        if (d->control_thread.joinable())
            d->control_thread.join();
        if (d->output_thread.joinable())
            d->output_thread.join();
        if (d->ioctl_thread.joinable())
            d->ioctl_thread.join();
        if (d->ctl_fd >= 0) {
            ::close(d->ctl_fd);
            ::unlink(d->ctl_path.c_str());
        }
        for (int fd : {d->wake_fd, d->open_watch_fd})
            if (fd >= 0)
                ::close(fd);
        ::unlink(d->link.c_str());
    }
    Enter in;
    for (Device *d : stopping_now)
        for (auto it = devices.begin(); it != devices.end(); ++it)
            if (it->get() == d) {
                devices.erase(it);
                break;
            }
}

} // namespace

int ttys_drop_code(const CodeTest &in_module)
{
    int dropped = 0;
    for (tty_driver *d = drivers; d;) {
        tty_driver *next = d->next;
        if (in_module(d)) {
            run_outside_kernel([d] { stop_devices(d); });
            if (d->prev)
                d->prev->next = d->next;
            else
                drivers = d->next;
            if (d->next)
                d->next->prev = d->prev;
            ++dropped;
        }
        d = next;
    }
    return dropped;
}

void tty_stop_all()
{
    stop_devices(nullptr);
}

void tty_reset()
{
    stop_devices(nullptr);
    drivers = nullptr;
}

} // namespace linux24::detail

namespace linux24
{

using namespace detail;

bool tty_open_under_way(const std::string &device)
{
    Enter in;
    for (auto &d : devices)
        if (device_name(d->driver, d->index) == device)
            return d->opening;
    return false;
}

void hang_up_ttys(unsigned long ms)
{
    {
        Enter in;
        for (auto &d : devices)
            if (d->tty && !test_bit(TTY_HUPPED, &d->tty->flags))
                schedule_task(&d->hangup_task);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The driver's hang-up may go on after the tty is gone (a modem
        // going on hook takes its time): it has ended when the event
        // thread is idle.
        bool open = false;
        {
            Enter in;
            for (auto &d : devices)
                open = open || d->tty != nullptr;
            open = open || events_busy();
        }
        if (!open || std::chrono::steady_clock::now() >= end)
            return;
        std::unique_lock<std::mutex> lk(session_end_m);
        session_end_cv.wait_for(lk, std::chrono::milliseconds(POLL_MS));
    }
}

// A session is settled when its program still has the device open, or when
// nothing of it is left: no tty and nothing the program wrote still unread.
void settle_ttys()
{
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(CLOSE_DRAIN_MS + 1000);
    for (;;) {
        bool unsettled = false;
        {
            Enter in;
            for (auto &d : devices) {
                bool program, input;
                {
                    std::lock_guard<std::mutex> g(d->pty_m);
                    program = d->pty.slave_open();
                    input = d->pty.has_input();
                }
                if (!program && !d->stop && (d->tty != nullptr || input))
                    unsettled = true;
            }
        }
        if (!unsettled || std::chrono::steady_clock::now() >= end)
            return;
        std::unique_lock<std::mutex> lk(session_end_m);
        session_end_cv.wait_for(lk, std::chrono::milliseconds(POLL_MS));
    }
}

} // namespace linux24

using namespace linux24::detail;

extern "C" {

struct termios tty_std_termios = {
    0000400 | 0002000,                     // ICRNL | IXON
    0000001 | 0000004,                     // OPOST | ONLCR
    0000017 | 0000060 | 0000200 | 0002000, // B38400 | CS8 | CREAD | HUPCL
    0000001 | 0000002 | 0000010 | 0000020 | 0000040 | 0001000 | 0004000 | 0100000,
    0,
    // INTR QUIT ERASE KILL EOF TIME MIN SWTC START STOP SUSP EOL REPRINT
    // DISCARD WERASE LNEXT EOL2
    {003, 034, 0177, 025, 004, 0, 1, 0, 021, 023, 032, 0, 022, 017, 027, 026, 0, 0, 0}};

int tty_register_driver(struct tty_driver *driver)
{
    if (!driver || driver->num <= 0)
        return -EINVAL;
    if (driver->flags & TTY_DRIVER_INSTALLED)
        return 0;
    for (tty_driver *d = drivers; d; d = d->next)
        if (d->major == driver->major)
            return -EBUSY;
    driver->prev = nullptr;
    driver->next = drivers;
    if (drivers)
        drivers->prev = driver;
    drivers = driver;
    driver->flags |= TTY_DRIVER_INSTALLED;
    if (!tty_dir().empty())
        for (int i = 0; i < driver->num; ++i)
            start_device(driver, i);
    return 0;
}

int tty_unregister_driver(struct tty_driver *driver)
{
    if (!driver || !(driver->flags & TTY_DRIVER_INSTALLED))
        return -ENOENT;
    if (driver->refcount && *driver->refcount)
        return -EBUSY;
    for (auto &d : devices)
        if (d->driver == driver && d->tty)
            return -EBUSY;
    // The device threads are stopped outside the kernel: they may be waiting
    // for the processor.
    run_outside_kernel([driver] { stop_devices(driver); });
    if (driver->prev)
        driver->prev->next = driver->next;
    else
        drivers = driver->next;
    if (driver->next)
        driver->next->prev = driver->prev;
    driver->next = driver->prev = nullptr;
    driver->flags &= ~TTY_DRIVER_INSTALLED;
    return 0;
}

void tty_flip_buffer_push(struct tty_struct *tty)
{
    unsigned char *cp;
    char *fp;
    if (tty->flip.buf_num) {
        cp = tty->flip.char_buf + TTY_FLIPBUF_SIZE;
        fp = tty->flip.flag_buf + TTY_FLIPBUF_SIZE;
        tty->flip.buf_num = 0;
        tty->flip.char_buf_ptr = reinterpret_cast<char *>(tty->flip.char_buf);
        tty->flip.flag_buf_ptr = reinterpret_cast<unsigned char *>(tty->flip.flag_buf);
    } else {
        cp = tty->flip.char_buf;
        fp = tty->flip.flag_buf;
        tty->flip.buf_num = 1;
        tty->flip.char_buf_ptr = reinterpret_cast<char *>(tty->flip.char_buf + TTY_FLIPBUF_SIZE);
        tty->flip.flag_buf_ptr =
            reinterpret_cast<unsigned char *>(tty->flip.flag_buf + TTY_FLIPBUF_SIZE);
    }
    int count = tty->flip.count;
    tty->flip.count = 0;
    (void)fp;
    auto *dev = static_cast<Device *>(tty->layer);
    if (!dev || dev->tty != tty)
        return;
    // A full read buffer drops what does not fit, as the line discipline
    // does; throttling keeps a well-behaved driver from getting there.
    for (int i = 0; i < count && dev->rcount < READ_BUF_SIZE; ++i) {
        dev->rbuf[(dev->rhead + dev->rcount) % READ_BUF_SIZE] = cp[i];
        ++dev->rcount;
    }
    if (READ_BUF_SIZE - dev->rcount < THROTTLE_ROOM && !test_bit(TTY_THROTTLED, &tty->flags)) {
        set_bit(TTY_THROTTLED, &tty->flags);
        if (tty->driver.throttle)
            tty->driver.throttle(tty);
    }
    {
        std::lock_guard<std::mutex> g(dev->out_m);
        dev->out_ready = true;
    }
    dev->out_cv.notify_one();
}

void tty_hangup(struct tty_struct *tty)
{
    auto *dev = tty ? static_cast<Device *>(tty->layer) : nullptr;
    if (!dev || dev->tty != tty)
        return;
    schedule_task(&dev->hangup_task);
}

void tty_vhangup(struct tty_struct *tty)
{
    auto *dev = tty ? static_cast<Device *>(tty->layer) : nullptr;
    if (dev && dev->tty == tty)
        do_tty_hangup(dev);
}

int tty_hung_up_p(struct file *filp)
{
    return filp && filp->f_op == &hung_up_tty_fops;
}

int tty_get_baud_rate(struct tty_struct *tty)
{
    static const int rates[] = {0,   50,   75,   110,  134,  150,  200,   300,
                                600, 1200, 1800, 2400, 4800, 9600, 19200, 38400};
    static const int ext_rates[] = {57600, 115200, 230400, 460800};
    unsigned int cbaud = tty->termios->c_cflag & CBAUD;
    if (cbaud & CBAUDEX) {
        unsigned int i = (cbaud & ~CBAUDEX) - 1;
        return i < 4 ? ext_rates[i] : 0;
    }
    return rates[cbaud];
}

void tty_wait_until_sent(struct tty_struct *tty, long timeout)
{
    if (tty && tty->driver.wait_until_sent)
        tty->driver.wait_until_sent(tty, (int)timeout);
}

} // extern "C"
