// The escape sequence over ttyCV in real time: the module started as insmod
// starts it, this program typing through the pseudo-terminal with real
// pauses, and the scripted stream layer in place of a line, which takes the
// modem online and pulls transmit data every 20 ms as a data pump would.
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/testing.h"

#include "controller/at/modem.h"
#include "controller/at/tests/fake_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

bool set_raw(int fd, bool zero_speed = false);
bool set_local_line(int fd, bool local);

namespace
{

using Clock = std::chrono::steady_clock;
using linux24::testing::eventually;
using std::chrono::milliseconds;

class EscapeOverTty : public linux24::testing::TtyKernelTest
{
  protected:
    void SetUp() override
    {
        FakeStream::get().reset();
        TtyKernelTest::SetUp();
        int rc = -1;
        linux24::call_in_kernel([&] { rc = init_module(); });
        ASSERT_EQ(rc, 0);
        fd_ = ::open(tty_path("ttyCV0").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd_, 0);
        ASSERT_TRUE(set_raw(fd_));
        ASSERT_TRUE(set_local_line(fd_, true));
        ASSERT_TRUE(eventually([] { return table() != nullptr; }));
        say("ATE0\r");
        ASSERT_NE(read_until("OK\r\n").find("OK"), std::string::npos);
    }
    void TearDown() override
    {
        stop_pump();
        if (fd_ >= 0)
            ::close(fd_);
        linux24::settle_ttys();
        linux24::call_in_kernel([] { cleanup_module(); });
        TtyKernelTest::TearDown();
    }

    static const QrbMdmFunc *table()
    {
        const QrbMdmFunc *t = nullptr;
        linux24::call_in_kernel([&] { t = FakeStream::get().table; });
        return t;
    }
    static unsigned state()
    {
        unsigned s = 0;
        linux24::call_in_kernel([&] { s = pModem[0] ? pModem[0]->GetMdmState() : 0; });
        return s;
    }

    // The line connects: the controller goes online and a pump starts to
    // take what the user sends.
    void go_online()
    {
        FakeStream::get().stream(17);
        ASSERT_NE(read_until("CONNECT").find("CONNECT"), std::string::npos);
        ASSERT_EQ(state(), unsigned(MDM_STATE_ONLINE));
        pumping_ = true;
        pump_ = std::thread([this] {
            while (pumping_) {
                std::string taken;
                linux24::call_in_kernel([&] {
                    FakeStream &s = FakeStream::get();
                    uint8_t buffer[1280];
                    while (s.table && s.status.maskTxData) {
                        int n = s.table->GetQData(s.id, buffer, sizeof(buffer));
                        if (n <= 0)
                            break;
                        taken.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(n));
                    }
                });
                {
                    std::lock_guard<std::mutex> hold(sent_lock_);
                    sent_ += taken;
                }
                std::this_thread::sleep_for(milliseconds(20));
            }
        });
    }
    void stop_pump()
    {
        pumping_ = false;
        if (pump_.joinable())
            pump_.join();
    }
    std::string sent()
    {
        std::lock_guard<std::mutex> hold(sent_lock_);
        return sent_;
    }

    void say(const std::string &bytes)
    {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // What the modem sent to the terminal, read until `text` came or ms passed.
    std::string read_until(const std::string &text, int ms = 3000)
    {
        auto end = Clock::now() + milliseconds(ms);
        while (heard_.find(text) == std::string::npos && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buf[256];
                ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0)
                    heard_.append(buf, static_cast<size_t>(n));
            }
        }
        std::string got;
        got.swap(heard_);
        return got;
    }
    static void pause(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

    int fd_ = -1;
    std::string heard_;
    std::thread pump_;
    std::atomic<bool> pumping_{false};
    std::mutex sent_lock_;
    std::string sent_;
};

TEST_F(EscapeOverTty, GuardedPlusesReachOnlineCommandStateAndOnlyThen)
{
    go_online();
    say("hello");
    ASSERT_TRUE(eventually([&] { return sent() == "hello"; }));

    // Pluses inside data, without the guard time before them, are data.
    say("x+++y");
    ASSERT_TRUE(eventually([&] { return sent() == "hellox+++y"; }));
    EXPECT_EQ(state(), unsigned(MDM_STATE_ONLINE));

    // A second of silence, the sequence, a second of silence (S12 = 50).
    pause(1300);
    say("+++");
    pause(500);
    EXPECT_EQ(state(), unsigned(MDM_STATE_ONLINE)) << "before the guard time after the sequence";
    std::string answer = read_until("OK\r\n", 2500);
    EXPECT_EQ(answer, "\r\nOK\r\n");
    EXPECT_EQ(state(), unsigned(MDM_STATE_ONLINE_COMMAND));
    EXPECT_EQ(sent(), "hellox+++y") << "the sequence itself is not sent";

    // Commands are read again in online command state.
    say("ATS12?\r");
    EXPECT_NE(read_until("OK\r\n").find("50"), std::string::npos);
}

} // namespace
