// The host pseudo-terminal behind one tty device, kept apart from the tty
// layer because it speaks the C library's termios.
#ifndef MEROVIA_LINUX24_PTY_H
#define MEROVIA_LINUX24_PTY_H

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace linux24::detail
{

// Line settings in the kernel's layout (19 control characters).
struct LineSettings {
    unsigned int iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    unsigned char line = 0;
    unsigned char cc[19] = {};
    bool operator==(const LineSettings &o) const;
    bool operator!=(const LineSettings &o) const { return !(*this == o); }
};

class Pty
{
  public:
    Pty() = default;
    ~Pty() { close(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // A fresh master; the slave's path is slave_path().  False with `error`.
    bool open(std::string &error);
    // Closing the master ends the session of whoever has the slave open.
    void close();
    bool is_open() const { return fd_ >= 0; }
    const std::string &slave_path() const { return slave_; }

    // True while some program has the slave open.
    bool slave_open() const;
    // True when the program wrote something not yet read (it may have
    // closed the slave since).
    bool has_input() const;
    // Non-blocking transfers: bytes moved, 0 when nothing can move now, -1
    // when the master is gone.
    ssize_t read(void *buf, size_t len);
    ssize_t write(const void *buf, size_t len);
    // Waits up to `ms` for input from the program (or its close).
    void wait_readable(int ms) const;
    bool writable() const;

    bool get_settings(LineSettings &s) const;
    bool set_settings(const LineSettings &s);

  private:
    int fd_ = -1;
    std::string slave_;
};

// Points `link` at `target`, replacing an older link in one step.
bool replace_symlink(const std::string &link, const std::string &target);

} // namespace linux24::detail

#endif
