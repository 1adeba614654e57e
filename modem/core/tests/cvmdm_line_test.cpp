// cvmdm.o over the simulated card in virtual time, as a terminal program on
// ttyCV sees it: the card's rings as RING lines and the automatic answer,
// pulse dialling as breaks of the line, and a dial on the silent line.
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{

class CvmdmLine : public linux24::testing::TtyKernelTest
{
  protected:
    linux24::Clock clock() const override { return linux24::Clock::Virtual; }
    void SetUp() override
    {
        TtyKernelTest::SetUp();
        check_allocations = false;
        ASSERT_TRUE(linux24::insmod(CVMDM_MODULE));
        ASSERT_TRUE(linux24::insmod(SIMCARD_MODULE));
        ring_ = linux24::module_function<void()>("simcard", "simcard_ring");
        hooks_ = linux24::module_function<int(uint32_t *, int)>("simcard", "simcard_hooks");
        ASSERT_TRUE(ring_ && hooks_);
        fd_ = ::open(tty_path("ttyCV0").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd_, 0);
        termios t{};
        ASSERT_EQ(0, tcgetattr(fd_, &t));
        cfmakeraw(&t);
        ASSERT_EQ(0, tcsetattr(fd_, TCSANOW, &t));
        ASSERT_NE(std::string::npos, talk("ATE0\r", "OK\r\n").find("OK"));
    }
    void TearDown() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        TtyKernelTest::TearDown();
    }

    // Lets `ms` of virtual time pass, collecting what the modem sends.
    void pass(unsigned ms)
    {
        for (unsigned t = 0; t < ms; t += 10) {
            linux24::run_for(10);
            // The device's threads move the terminal's bytes in real time:
            // give them a moment each step, so a loaded machine does not
            // let virtual time run ahead of what the terminal wrote.
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 2);
            collect();
        }
    }
    void collect()
    {
        char buf[256];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0)
            out_.append(buf, static_cast<size_t>(n));
    }
    // Sends a command line and waits (in virtual time, at most `ms`) for
    // `want`; answers what came.
    std::string talk(const std::string &line, const std::string &want, unsigned ms = 2000)
    {
        out_.clear();
        EXPECT_EQ(static_cast<ssize_t>(line.size()), ::write(fd_, line.data(), line.size()));
        for (unsigned t = 0; t < ms && out_.find(want) == std::string::npos; t += 10)
            pass(10);
        // What the kernel wrote may still be on its way to the terminal.
        for (int i = 0; i < 100 && out_.find(want) == std::string::npos; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                collect();
        }
        return out_;
    }
    // One ring: `count` indications `gapMs` apart.
    void ring(int count, unsigned gapMs)
    {
        for (int i = 0; i < count; ++i) {
            linux24::call_in_kernel([&] { ring_(); });
            pass(gapMs);
        }
    }
    std::vector<uint32_t> hooks()
    {
        uint32_t pairs[64];
        int n = 0;
        linux24::call_in_kernel([&] { n = hooks_(pairs, 32); });
        std::vector<uint32_t> states;
        for (int i = 0; i < n && i < 32; ++i)
            states.push_back(pairs[2 * i + 1]);
        return states;
    }
    static size_t occurrences(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    int fd_ = -1;
    std::string out_;
    void (*ring_)() = nullptr;
    int (*hooks_)(uint32_t *, int) = nullptr;
};

TEST_F(CvmdmLine, RingsShowAsRingLinesAndTheSecondIsAnsweredWithS0Two)
{
    ASSERT_NE(std::string::npos, talk("ATS0=2\r", "OK").find("OK"));
    out_.clear();
    const size_t hooksBefore = hooks().size();
    ring(40, 50); // 2 s of 20 Hz
    pass(4000);
    EXPECT_EQ(1u, occurrences(out_, "RING\r\n")) << out_;
    EXPECT_EQ(hooksBefore, hooks().size()) << "no answer after the first ring";
    ring(40, 50);
    pass(500);
    EXPECT_EQ(2u, occurrences(out_, "RING\r\n")) << out_;
    std::vector<uint32_t> h = hooks();
    ASSERT_GT(h.size(), hooksBefore) << "the modem answers";
    EXPECT_EQ(0u, h.back()) << "off hook";
}

TEST_F(CvmdmLine, PulseDiallingBreaksTheLineOncePerPulse)
{
    const size_t before = hooks().size();
    out_.clear();
    ASSERT_EQ(1, ::write(fd_, "ATX3DP3\r", 8) / 8);
    // The blind-dial pause (S6 = 2 s), then the digit; a break more would
    // come within the next second.
    auto breaks = [&] {
        std::vector<uint32_t> h = hooks();
        size_t n = 0;
        for (size_t i = before + 1; i < h.size(); ++i)
            n += h[i] == 1;
        return n;
    };
    for (unsigned t = 0; t < 8000 && breaks() < 3; t += 100)
        pass(100);
    pass(1000);
    std::vector<uint32_t> h = hooks();
    ASSERT_GT(h.size(), before);
    EXPECT_EQ(0u, h[before]) << "off hook first";
    EXPECT_EQ(3u, breaks());
}

TEST_F(CvmdmLine, ADialAfterASemicolonGoesOnWithTheSameCall)
{
    ASSERT_NE(std::string::npos, talk("ATS7=3\r", "OK").find("OK"));
    const size_t before = hooks().size();
    EXPECT_NE(std::string::npos, talk("ATX3DP1;\r", "OK", 8000).find("OK"));
    // The second part of the number: dialled by the same call, then no
    // answer within S7.
    EXPECT_NE(std::string::npos, talk("ATDP2\r", "NO ANSWER", 10000).find("NO ANSWER")) << out_;
    std::vector<uint32_t> h = hooks();
    ASSERT_GT(h.size(), before);
    size_t breaks = 0;
    for (size_t i = before + 1; i + 1 < h.size(); ++i)
        breaks += h[i] == 1;
    EXPECT_EQ(3u, breaks) << "one pulse, then two, in one call";
    EXPECT_EQ(1u, h.back()) << "on hook at the end";
}

TEST_F(CvmdmLine, ADialOnTheSilentLineHearsNoDialTone)
{
    std::string got = talk("ATX4DT5551234\r", "NO DIALTONE", 3800);
    EXPECT_EQ(std::string::npos, got.find("NO DIALTONE")) << "not before S6 + 2 s";
    got += talk("", "NO DIALTONE", 4000);
    EXPECT_NE(std::string::npos, out_.find("NO DIALTONE")) << got;
}

} // namespace
