// The modem tty driver on the kernel layer: the core started as the module
// starts it, ttyCV opened by this program through its pseudo-terminal, and
// the driver's operations called the way the tty layer calls them.
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/testing.h"
#include "linux24/tty.h"

#include "controller/hw/simcard/simcard.h"
#include "controller/tty/comx.h"
#include "controller/tty/cvtty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" struct tty_driver cvtty_driver;

namespace
{

using Clock = std::chrono::steady_clock;
using linux24::testing::eventually;

} // namespace

// Raw line settings on a host terminal, optionally with speed 0 (the host's
// termios lives apart from the kernel's record of the same name).
bool set_raw(int fd, bool zero_speed = false);
// Sets or clears CLOCAL (a line that ignores carrier detect).
bool set_local_line(int fd, bool local);

namespace
{

class CvttyTest : public linux24::testing::TtyKernelTest
{
  protected:
    void SetUp() override
    {
        TtyKernelTest::SetUp();
        int rc = -1;
        linux24::call_in_kernel([&] { rc = init_module(); });
        ASSERT_EQ(rc, 0);
        // A port opens only over a card.
        linux24::call_in_kernel([&] { rc = simcard_start(); });
        ASSERT_EQ(rc, 0);
    }
    void TearDown() override
    {
        close_tty();
        linux24::call_in_kernel([] {
            simcard_stop();
            cleanup_module();
        });
        TtyKernelTest::TearDown();
    }

    std::string path() const { return tty_path("ttyCV0"); }

    // Opens ttyCV as a terminal program does and waits until the driver
    // has the tty.
    void open_tty()
    {
        fd_ = ::open(path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd_, 0);
        ASSERT_TRUE(set_raw(fd_));
        ASSERT_TRUE(eventually([&] { return tty() != nullptr && tty()->driver_data != nullptr; }));
        linux24::call_in_kernel([&] { port_ = static_cast<cvtty_port *>(tty()->driver_data); });
    }
    void close_tty()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        linux24::settle_ttys();
    }
    tty_struct *tty()
    {
        tty_struct *t = nullptr;
        linux24::call_in_kernel([&] { t = cvtty_driver.table ? cvtty_driver.table[0] : nullptr; });
        return t;
    }
    // Reads what the modem sent until `want` bytes came or `ms` passed.
    std::string read_tty(size_t want, int ms = 3000)
    {
        std::string got;
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buf[1024];
                ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, (size_t)n);
            }
        }
        return got;
    }

    int fd_ = -1;
    cvtty_port *port_ = nullptr;
};

std::string pattern(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += (char)('a' + i % 26);
    return s;
}

TEST_F(CvttyTest, FullRingTakesWhatFitsAndThenNothingUntilTheControllerTakes)
{
    open_tty();
    std::string data = pattern(5000);
    linux24::call_in_kernel([&] {
        tty_struct *t = tty();
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data.data());
        EXPECT_EQ(cvtty_driver.write(t, 0, bytes, 5000), 4096);
        EXPECT_EQ(cvtty_driver.write(t, 1, bytes, 10), 0);
        EXPECT_EQ(cvtty_driver.write_room(t), 0);
        EXPECT_EQ(cvtty_driver.chars_in_buffer(t), 4096);

        // The controller's side: the bytes come out in order.
        std::vector<unsigned char> out(5000);
        EXPECT_EQ(cvtty_tx(port_, out.data(), 4000), 4000);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 4000), data.substr(0, 4000));
        // 96 bytes to the ring's end and 204 from its start, in one call.
        std::string wrap = std::string(96, 'x') + std::string(204, 'y');
        EXPECT_EQ(
            cvtty_driver.write(t, 1, reinterpret_cast<const unsigned char *>(wrap.data()), 300),
            300);
        EXPECT_EQ(cvtty_tx(port_, out.data(), 5000), 396);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 396), data.substr(4000, 96) + wrap);
        EXPECT_EQ(cvtty_write_count(port_), 0);
        EXPECT_EQ(cvtty_write_size(port_), 4096);
    });
}

TEST_F(CvttyTest, BadUserAddressSendsNothing)
{
    open_tty();
    linux24::call_in_kernel([&] {
        tty_struct *t = tty();
        const unsigned char bytes[10] = {'A', 'T'};
        EXPECT_EQ(cvtty_driver.write(t, 1, nullptr, 10), -EFAULT);
        linux24::fail_user_copies(1);
        EXPECT_EQ(cvtty_driver.write(t, 1, bytes, 10), -EFAULT);
        EXPECT_EQ(cvtty_driver.chars_in_buffer(t), 0);
        // From kernel space nothing is copied from the user.
        linux24::fail_user_copies(1);
        EXPECT_EQ(cvtty_driver.write(t, 0, bytes, 10), 10);
        linux24::fail_user_copies(0);
        cvtty_driver.flush_buffer(t);
        EXPECT_EQ(cvtty_driver.chars_in_buffer(t), 0);
    });
}

// 5000 bytes that a program writes at once reach the ring in pieces as
// room appears, none lost.  The controller is held off (output stopped) and
// this test takes the bytes in its place.
TEST_F(CvttyTest, FiveThousandBytesFromAProgramArriveInPiecesWhole)
{
    open_tty();
    linux24::call_in_kernel([&] { tty()->stopped = 1; });
    std::string data = pattern(5000);
    std::string taken;
    size_t sent = 0;
    int most_pending = 0;
    auto end = Clock::now() + std::chrono::seconds(10);
    while (taken.size() < data.size() && Clock::now() < end) {
        if (sent < data.size()) {
            ssize_t n = ::write(fd_, data.data() + sent, data.size() - sent);
            if (n > 0)
                sent += (size_t)n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        linux24::call_in_kernel([&] {
            most_pending = std::max(most_pending, cvtty_write_count(port_));
            unsigned char buf[700];
            int n = cvtty_tx(port_, buf, (int)sizeof buf);
            taken.append(reinterpret_cast<char *>(buf), (size_t)n);
        });
    }
    linux24::call_in_kernel([&] { tty()->stopped = 0; });
    EXPECT_EQ(sent, data.size());
    EXPECT_EQ(taken, data);
    EXPECT_EQ(most_pending, 4096);
}

// The whole road: what a program types reaches the controller, whose echo
// comes back as it went.
TEST_F(CvttyTest, TypedBytesComeBackAsEcho)
{
    open_tty();
    std::string data = pattern(1000);
    ASSERT_EQ(::write(fd_, data.data(), data.size()), (ssize_t)data.size());
    EXPECT_EQ(read_tty(data.size()), data);
    ASSERT_EQ(::write(fd_, "\rAT\r", 4), 4);
    EXPECT_NE(read_tty(1000, 300).find("OK"), std::string::npos);
}

TEST_F(CvttyTest, FlipBufferHoldsAtMost512AndTheRestStaysWithTheController)
{
    open_tty();
    std::string data = pattern(1000);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data.data());
    int taken = -1, count = -1;
    linux24::call_in_kernel([&] {
        EXPECT_EQ(cvtty_read_size(port_), 512);
        taken = cvtty_rx(port_, bytes, 1000);
        count = tty()->flip.count;
        // A throttled tty takes nothing and looks full.
        set_bit(TTY_THROTTLED, &tty()->flags);
        EXPECT_EQ(cvtty_rx(port_, bytes, 10), 0);
        EXPECT_EQ(cvtty_read_count(port_), 512);
        clear_bit(TTY_THROTTLED, &tty()->flags);
    });
    EXPECT_EQ(taken, 512);
    EXPECT_EQ(count, 0) << "the flip buffer is pushed";
    EXPECT_EQ(read_tty(512), data.substr(0, 512));
    EXPECT_EQ(read_tty(1, 100), "");
}

TEST_F(CvttyTest, ModemControlChangesOnlyDtrAndRts)
{
    open_tty();
    linux24::call_in_kernel([&] {
        tty_struct *t = tty();
        // The modem's own lines: CTS and DSR in command state, no carrier.
        cvtty_update_status(port_, TIOCM_CTS | TIOCM_DSR | TIOCM_DTR);
        unsigned int lines = 0, value = 0xFFFFFFFFu;
        struct Case {
            unsigned int cmd, value, want;
        } cases[] = {
            {TIOCMSET, 0xFFFFFFFFu, TIOCM_CTS | TIOCM_DSR | TIOCM_DTR | TIOCM_RTS},
            {TIOCMBIC, TIOCM_DTR | TIOCM_CTS, TIOCM_CTS | TIOCM_DSR | TIOCM_RTS},
            {TIOCMBIS, TIOCM_DTR | TIOCM_CAR, TIOCM_CTS | TIOCM_DSR | TIOCM_DTR | TIOCM_RTS},
            {TIOCMSET, 0, TIOCM_CTS | TIOCM_DSR},
        };
        for (const Case &c : cases) {
            value = c.value;
            EXPECT_EQ(cvtty_driver.ioctl(t, nullptr, c.cmd, (unsigned long)&value), 0);
            EXPECT_EQ(cvtty_driver.ioctl(t, nullptr, TIOCMGET, (unsigned long)&lines), 0);
            EXPECT_EQ(lines, c.want) << std::hex << c.cmd << " " << c.value;
        }
        // The modem keeps the tty's DTR and RTS when it sets its lines.
        value = TIOCM_RTS;
        cvtty_driver.ioctl(t, nullptr, TIOCMSET, (unsigned long)&value);
        cvtty_update_status(port_, 0xFFFFFFFFu & ~(TIOCM_DTR | TIOCM_RTS | TIOCM_CAR));
        cvtty_driver.ioctl(t, nullptr, TIOCMGET, (unsigned long)&lines);
        EXPECT_EQ(lines & (TIOCM_DTR | TIOCM_RTS), (unsigned)TIOCM_RTS);

        EXPECT_EQ(cvtty_driver.ioctl(t, nullptr, TIOCMSET, 0), -EFAULT);
        EXPECT_EQ(cvtty_driver.ioctl(t, nullptr, TIOCMGET, 0), -EFAULT);
        EXPECT_EQ(cvtty_driver.ioctl(t, nullptr, TCGETS, (unsigned long)&lines), -ENOIOCTLCMD);
    });
}

TEST_F(CvttyTest, SpeedZeroHangsTheModemUp)
{
    open_tty();
    ASSERT_EQ(::write(fd_, "ATE0\r", 5), 5);
    EXPECT_NE(read_tty(1000, 300).find("OK"), std::string::npos);
    EXPECT_EQ(read_tty(1, 200), "") << "nothing comes unasked";
    ASSERT_TRUE(set_raw(fd_, true));
    // The hang-up ends with the result a command hang-up gives.
    EXPECT_EQ(read_tty(6), "\r\nOK\r\n");
}

TEST_F(CvttyTest, OnlyMinorZeroOpens)
{
    int before = 0, after = 0, rc = 0;
    linux24::call_in_kernel([&] {
        before = GET_USE_COUNT(THIS_MODULE);
        // A tty record as the tty layer makes one for minor 1.
        static tty_struct t;
        static struct file f;
        t.driver = cvtty_driver;
        t.device = MKDEV(212, 1);
        rc = cvtty_driver.open(&t, &f);
        cvtty_driver.close(&t, &f); // the layer closes a tty whose open failed
        after = GET_USE_COUNT(THIS_MODULE);
    });
    EXPECT_EQ(rc, -ENODEV);
    EXPECT_EQ(after, before);
    open_tty();
    linux24::call_in_kernel([&] { EXPECT_EQ(GET_USE_COUNT(THIS_MODULE), before + 1); });
    close_tty();
    linux24::call_in_kernel([&] { EXPECT_EQ(GET_USE_COUNT(THIS_MODULE), before); });
}

// The port tells the driver of a status change once; the driver's lines
// follow it.
TEST_F(CvttyTest, PortPassesEachStatusChangeOnce)
{
    open_tty();
    linux24::call_in_kernel([&] {
        Comx *port = new Comx(port_);
        ASSERT_NE(port, nullptr);
        unsigned lines = 0;
        port->SetShadowStatus(0xB0);
        cvtty_driver.ioctl(tty(), nullptr, TIOCMGET, (unsigned long)&lines);
        EXPECT_EQ(lines & ~(unsigned)(TIOCM_DTR | TIOCM_RTS),
                  (unsigned)(TIOCM_CTS | TIOCM_DSR | TIOCM_CD));
        // Behind the port's back; the same bits again do not reach the driver.
        cvtty_update_status(port_, 0);
        port->SetShadowStatus(0xB0);
        cvtty_driver.ioctl(tty(), nullptr, TIOCMGET, (unsigned long)&lines);
        EXPECT_EQ(lines & ~(unsigned)(TIOCM_DTR | TIOCM_RTS), 0u);
        delete port;
    });
}

// On a line that heeds carrier detect an open waits for the carrier, and
// losing it hangs the tty up.
TEST_F(CvttyTest, OpenWaitsForCarrierAndLosingItHangsUp)
{
    open_tty();
    ASSERT_TRUE(set_local_line(fd_, false));
    ASSERT_TRUE(eventually([&] {
        bool local = true;
        linux24::call_in_kernel([&] { local = tty()->termios->c_cflag & CLOCAL; });
        return !local;
    }));
    close_tty();

    // The next open blocks in the driver; the program's bytes wait with it.
    fd_ = ::open(path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd_, 0);
    ASSERT_EQ(::write(fd_, "ATE0\r", 5), 5);
    ASSERT_TRUE(eventually([] { return linux24::tty_open_under_way("ttyCV0"); }))
        << "the open waits for the carrier";
    // Its bytes wait with it.
    linux24::call_in_kernel([&] { EXPECT_EQ(cvtty_write_count(port_), 0); });
    linux24::call_in_kernel([&] { cvtty_update_status(port_, TIOCM_CAR); });
    EXPECT_NE(read_tty(1000, 500).find("OK"), std::string::npos);

    linux24::call_in_kernel([&] { cvtty_update_status(port_, 0); });
    // The program's session ends: end of file or an I/O error.
    bool ended = eventually([&] {
        char c;
        ssize_t n = ::read(fd_, &c, 1);
        return n == 0 || (n < 0 && errno == EIO);
    });
    EXPECT_TRUE(ended);
    close_tty();
    linux24::call_in_kernel([&] { EXPECT_EQ(GET_USE_COUNT(THIS_MODULE), 0); });
}

// After the last close the controller may still send: nothing is taken and
// nothing of the closed tty is touched.
TEST_F(CvttyTest, ClosedPortTakesNothing)
{
    open_tty();
    close_tty();
    linux24::call_in_kernel([&] {
        const unsigned char bytes[4] = {'R', 'I', 'N', 'G'};
        unsigned char out[4];
        EXPECT_EQ(cvtty_rx(port_, bytes, 4), 0);
        EXPECT_EQ(cvtty_read_count(port_), 512);
        EXPECT_EQ(cvtty_tx(port_, out, 4), 0);
        EXPECT_EQ(cvtty_write_size(port_), 0);
        cvtty_update_status(port_, TIOCM_CAR);
    });
}

} // namespace
