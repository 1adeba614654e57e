// cvmdm.o with the fake cvfax of the tests in the module folder and the
// simulated card, in virtual time: the fax module's imports resolve against
// cvmdm's exports, a Class 1 session over ttyCV reaches the module, and
// without the module a Class 1 command answers ERROR.
#include "linux24/host.h"
#include "linux24/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace
{

struct FakeCvfaxLog {
    uint32_t creates;
    uint32_t deletes;
    uint32_t commands;
    uint32_t lastCommand;
    uint32_t lastParameter;
    uint32_t mode;
    uint32_t progresses;
    int32_t answers[3];
};

class FaxOverTty : public linux24::testing::TtyKernelTest
{
  protected:
    linux24::Clock clock() const override { return linux24::Clock::Virtual; }
    linux24::BootOptions options() const override
    {
        linux24::BootOptions o = TtyKernelTest::options();
        o.module_dir = moduleDir();
        return o;
    }
    virtual std::string moduleDir() const { return FAKE_CVFAX_DIR; }
    void SetUp() override
    {
        TtyKernelTest::SetUp();
        check_allocations = false;
        ASSERT_TRUE(linux24::insmod(CVMDM_MODULE));
        ASSERT_TRUE(linux24::insmod(SIMCARD_MODULE));
        fd_ = ::open(tty_path("ttyCV0").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd_, 0);
        termios t;
        ASSERT_EQ(0, tcgetattr(fd_, &t));
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL;
        ASSERT_EQ(0, tcsetattr(fd_, TCSANOW, &t));
    }
    void TearDown() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        linux24::settle_ttys();
        TtyKernelTest::TearDown();
    }

    // Sends a command line and collects the answer until `want` appears
    // or five seconds of virtual time pass.
    std::string command(const std::string &line, const std::string &want, int steps = 500)
    {
        std::string text = line + "\r";
        EXPECT_EQ(ssize_t(text.size()), ::write(fd_, text.data(), text.size()));
        std::string got;
        for (int i = 0; i < steps && got.find(want) == std::string::npos; ++i) {
            linux24::run_for(10);
            // The answer reaches the terminal's side a little after the
            // kernel wrote it.
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 2);
            char buf[512];
            ssize_t n;
            while ((n = ::read(fd_, buf, sizeof buf)) > 0)
                got.append(buf, size_t(n));
        }
        // What is still on its way to the terminal's side.
        for (int i = 0; i < 50 && got.find(want) == std::string::npos; ++i) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char buf[512];
            ssize_t n;
            while ((n = ::read(fd_, buf, sizeof buf)) > 0)
                got.append(buf, size_t(n));
        }
        return got;
    }
    static const FakeCvfaxLog *faxLog()
    {
        return static_cast<const FakeCvfaxLog *>(linux24::module_symbol("cvfax", "fake_cvfax_log"));
    }

    int fd_ = -1;
};

TEST_F(FaxOverTty, ModuleImportsResolveAgainstTheCore)
{
    EXPECT_TRUE(linux24::check_module_file(FAKE_CVFAX_DIR "/cvfax.o", {CVMDM_MODULE}).empty());
    // The fax module itself, where the tree has it.
    if (::access(REAL_CVFAX_MODULE, R_OK) == 0)
        for (const std::string &need :
             linux24::check_module_file(REAL_CVFAX_MODULE, {CVMDM_MODULE}))
            ADD_FAILURE() << "cvfax.o " << need;
    // And the core hands them out.
    const std::vector<std::string> exports = linux24::module_exports(CVMDM_MODULE);
    for (const char *name : {"register_fax", "unregister_fax", "sysdep_malloc", "sysdep_free"})
        EXPECT_NE(exports.end(), std::find(exports.begin(), exports.end(), name)) << name;
}

TEST_F(FaxOverTty, Class1SessionReachesTheModule)
{
    EXPECT_NE(std::string::npos, command("AT+FCLASS=1", "OK").find("OK"));
    EXPECT_FALSE(linux24::module_loaded("cvfax"));
    const std::string answered = command("ATA", "OK");
    EXPECT_NE(std::string::npos, answered.find("CONNECT")) << answered;
    EXPECT_NE(std::string::npos, answered.find("OK")) << answered;
    ASSERT_TRUE(linux24::module_loaded("cvfax"));
    const FakeCvfaxLog *log = faxLog();
    ASSERT_NE(nullptr, log);
    EXPECT_EQ(1u, log->creates);
    EXPECT_EQ(43, log->answers[0]);
    EXPECT_EQ(53, log->answers[1]);
    EXPECT_EQ(10, log->answers[2]);

    std::string answer = command("AT+FTH=3", "OK");
    size_t connect = answer.find("CONNECT"), ok = answer.find("OK");
    EXPECT_NE(std::string::npos, connect) << answer;
    EXPECT_NE(std::string::npos, ok) << answer;
    EXPECT_LT(connect, ok) << answer;
    EXPECT_EQ(1u, log->commands);
    EXPECT_EQ(0u, log->lastCommand); // TH
    EXPECT_EQ(3u, log->lastParameter);

    EXPECT_NE(std::string::npos, command("ATH", "OK").find("OK"));
    for (int i = 0; i < 100 && linux24::module_loaded("cvfax"); ++i)
        linux24::run_for(10);
    EXPECT_FALSE(linux24::module_loaded("cvfax"));
}

class FaxWithoutModule : public FaxOverTty
{
  protected:
    std::string moduleDir() const override { return EMPTY_MODULE_DIR; }
};

TEST_F(FaxWithoutModule, Class1CommandAnswersErrorAndTheLogNamesTheModule)
{
    command("AT+FCLASS=1", "OK");
    command("ATA", "\n", 1);
    const char *missing = "cvmdm: cannot load the fax module cvfax";
    for (int i = 0; i < 500 && !linux24::log_contains(missing); ++i)
        linux24::run_for(10);
    EXPECT_TRUE(linux24::log_contains(missing));
    EXPECT_NE(std::string::npos, command("AT+FTH=3", "ERROR").find("ERROR"));
}

// The real cvfax.o on simcard's loop-back line: the engine's own answer
// tone, its frames and their result codes.
class FaxWithTheModule : public FaxOverTty
{
  protected:
    std::string moduleDir() const override { return REAL_CVFAX_DIR; }
    // A frame as the DTE sends it: octets, DLE ETX.
    std::string frame(const std::vector<uint8_t> &octets)
    {
        std::string b;
        for (uint8_t o : octets) {
            b.push_back(static_cast<char>(o));
            if (o == 0x10)
                b.push_back(0x10);
        }
        return b + "\x10\x03";
    }
    std::string send(const std::string &bytes, const std::string &want)
    {
        EXPECT_EQ(ssize_t(bytes.size()), ::write(fd_, bytes.data(), bytes.size()));
        return command("", want);
    }
};

TEST_F(FaxWithTheModule, AnswerSendsFramesAndHangsUp)
{
    if (::access(REAL_CVFAX_MODULE, R_OK) != 0)
        GTEST_SKIP() << "no cvfax.o in this tree";
    EXPECT_NE(std::string::npos, command("AT+FCLASS=1", "OK").find("OK"));
    // ATA: the answer tone, then CONNECT for the first frames.
    const std::string answered = command("ATA", "CONNECT", 600);
    EXPECT_NE(std::string::npos, answered.find("CONNECT")) << answered;
    ASSERT_TRUE(linux24::module_loaded("cvfax"));
    // A non-final frame: CONNECT for the next; the final one: OK.
    std::string got = send(frame({0xff, 0x03, 0x40, 0x31, 0x32}), "CONNECT");
    EXPECT_NE(std::string::npos, got.find("CONNECT")) << got;
    got = send(frame({0xff, 0x13, 0x80, 0x00, 0xce, 0xf4}), "OK");
    EXPECT_NE(std::string::npos, got.find("OK")) << got;
    EXPECT_NE(std::string::npos, command("ATH", "OK").find("OK"));
    for (int i = 0; i < 100 && linux24::module_loaded("cvfax"); ++i)
        linux24::run_for(10);
    EXPECT_FALSE(linux24::module_loaded("cvfax"));
}

} // namespace
