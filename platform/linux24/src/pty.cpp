// Host pseudo-terminals for the tty layer.
#include "pty.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace linux24::detail
{

bool LineSettings::operator==(const LineSettings &o) const
{
    return iflag == o.iflag && oflag == o.oflag && cflag == o.cflag && lflag == o.lflag &&
           line == o.line && std::memcmp(cc, o.cc, sizeof cc) == 0;
}

bool Pty::open(std::string &error)
{
    // Any earlier master is dropped first, so after a failed open is_open() is false and
    // slave_path() is empty.
    close();
    // O_NONBLOCK is what lets read() and write() return at once with EAGAIN instead of stalling
    // the caller.
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        // The message is built before the descriptor is closed, because close may overwrite errno.
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    char name[128];
    if (::ptsname_r(fd, name, sizeof name) != 0) {
        error = std::string("cannot name the pseudo-terminal: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // A master whose slave was never opened does not report the hang-up
    // that tells "no program"; one open and close of the slave sets it.
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::close(slave);
    // The members are set only once every step has succeeded; each earlier return closes its own
    // descriptor.
    fd_ = fd;
    slave_ = name;
    return true;
}

void Pty::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    slave_.clear();
}

bool Pty::slave_open() const
{
    if (fd_ < 0)
        return false;
    // No events are asked for, since poll reports POLLHUP regardless.
    pollfd p{fd_, 0, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    return !(p.revents & POLLHUP);
}

bool Pty::has_input() const
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    // The POLLIN test matters: a hang-up alone also makes poll return 1.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

ssize_t Pty::read(void *buf, size_t len)
{
    if (fd_ < 0)
        return -1;
    ssize_t n = ::read(fd_, buf, len);
    // Linux gives EIO on a master whose slave is closed. That counts as "nothing now", because a
    // program may open the slave again.
    if (n < 0)
        return (errno == EAGAIN || errno == EINTR || errno == EIO) ? 0 : -1;
    return n;
}

ssize_t Pty::write(const void *buf, size_t len)
{
    if (fd_ < 0)
        return -1;
    ssize_t n = ::write(fd_, buf, len);
    if (n < 0)
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    return n;
}

void Pty::wait_readable(int ms) const
{
    if (fd_ < 0)
        return;
    // A hang-up ends the wait too, whether or not there is input.
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, ms);
}

bool Pty::writable() const
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

// On a Linux master, the termios requests reach the slave's settings.
bool Pty::get_settings(LineSettings &s) const
{
    struct termios t;
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0)
        return false;
    s.iflag = t.c_iflag;
    s.oflag = t.c_oflag;
    s.cflag = t.c_cflag;
    s.lflag = t.c_lflag;
    s.line = t.c_line;
    // The size is that of the 19-byte array; the C library's c_cc is longer.
    std::memcpy(s.cc, t.c_cc, sizeof s.cc);
    return true;
}

bool Pty::set_settings(const LineSettings &s)
{
    struct termios t;
    // Reading the current settings first keeps the termios parts that LineSettings does not carry,
    // such as the control characters past the 19th.
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0)
        return false;
    t.c_iflag = s.iflag;
    t.c_oflag = s.oflag;
    t.c_cflag = s.cflag;
    t.c_lflag = s.lflag;
    t.c_line = s.line;
    std::memcpy(t.c_cc, s.cc, sizeof s.cc);
    // The speed is encoded in the CBAUD bits of cflag; both directions get the same one.
    speed_t speed = s.cflag & CBAUD;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool replace_symlink(const std::string &link, const std::string &target)
{
    // A leftover temporary link would make symlink fail with EEXIST, so it is removed first. The
    // rename then swaps the name atomically, and a reader of the link finds either the old target
    // or the new one.
    std::string tmp = link + ".new";
    ::unlink(tmp.c_str());
    if (::symlink(target.c_str(), tmp.c_str()) != 0)
        return false;
    return ::rename(tmp.c_str(), link.c_str()) == 0;
}

} // namespace linux24::detail
