// qextest against the stand-in daemon: the stages' texts, the statuses of
// the faults, and what the program is linked with.
#include "crypto.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace tooltest;

namespace
{

const char kBanner[] = "\n********************* ERRORS HAVE OCCURRED *********************\n";

TEST(QexTest, HealthyCardSilentAndVerbose)
{
    Daemon daemon({});
    ASSERT_TRUE(daemon.Ready());
    Outcome run = QexTest({}, {daemon.Environment()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("RNG test (hardware)...ok\nRNG test (pseudo-random)...ok\nModular "
                               "exponentiation correctness test...ok",
                               0),
              0u)
        << run.output;
    EXPECT_TRUE(Has(run.output, "\nModular exponentiation rate, please wait..."));
    EXPECT_TRUE(Has(run.output, " per second (1024-bit)\n"));
    EXPECT_FALSE(Has(run.output, kBanner));

    run = QexTest({"-v"}, {daemon.Environment()});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("QEX Test (version UNLABELLED [", 0), 0u);
    EXPECT_TRUE(Has(run.output, "RNG test (hardware)...ok\n(1 2500-byte random number generated. 0 "
                                "errors occurred)\nRNG test (pseudo-random)...ok\n(10 2500-byte "
                                "pseudo-random numbers generated. 0 errors occurred) \n"));
    EXPECT_TRUE(Has(run.output, "(Executed 22500 modular exponentiations in "));
    // Padded results are the same numbers.
    daemon.Stop();
    Daemon padded({"--pad"});
    run = QexTest({}, {padded.Environment()});
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(QexTest, CommandLineAndNoDaemon)
{
    Daemon daemon({});
    Outcome run = QexTest({"-x"}, {daemon.Environment()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "Illegal option: -x \nCorrect usage: qextest [-v]\n");
    EXPECT_EQ(daemon.Stop(), "opens=0 closes=0\n");

    run = QexTest({}, {"QEX_DAEMON_SOCKET=no-daemon-here.socket"});
    EXPECT_EQ(run.output, "Error initializing the API: General error\n(Is the daemon running?)\n");
    EXPECT_EQ(run.status, 1);
}

TEST(QexTest, Faults)
{
    struct Case {
        const char *what;
        std::vector<std::string> options;
        std::vector<std::string> texts;
        int status;
        bool banner;
    } cases[] = {
        {"all-zero random bytes",
         {"--zero-random"},
         {"RNG test (hardware)...error!\nRNG test (pseudo-random)...error!\n"},
         102,
         true},
        {"wrong plain result",
         {"--wrong-plain"},
         {"Modular exponentiation correctness test...error!"},
         103,
         true},
        {"failing CRT calls",
         {"--crt-fail-from", "2"},
         {"correctness test...ok", "\nExceeded the maximum no. of errors...exiting\n\n"},
         106,
         true},
        {"random call fails", {"--code", "random=0x10000006"}, {"(hardware)...error!"}, 6, true},
        {"refused rate connection 7",
         {"--refuse-open", "9"},
         {"Error! Could not open a connection to the daemon. "},
         112,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Daemon daemon(c.options);
        ASSERT_TRUE(daemon.Ready());
        Outcome run = QexTest({}, {daemon.Environment()});
        for (const std::string &text : c.texts)
            EXPECT_TRUE(Has(run.output, text)) << run.output;
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(Has(run.output, kBanner), c.banner) << run.output;
        if (c.options[0] == "--refuse-open") {
            // H and rate connections 0..6 were opened and all closed again.
            EXPECT_EQ(daemon.Stop(), "opens=9 closes=8\n");
        }
    }
}

TEST(QexTest, HostMemoryAndADaemonThatDies)
{
    Daemon daemon({});
    Outcome run = QexTest({}, {daemon.Environment(), "QEX_FAIL_MALLOC=1"});
    EXPECT_EQ(run.output, "RNG test (hardware)...\nError allocating host memory...exiting\n");
    EXPECT_EQ(run.status, 1);

    // The daemon goes while the rate test runs: the waiting calls end, the
    // limit of errors ends the test, the closes fail, nothing hangs.
    Daemon dying({"--exit-after-crt", "300"});
    run = QexTest({"-v"}, {dying.Environment()});
    const std::string &text = run.output;
    EXPECT_TRUE(Has(text, "\nError calculating QEX Mod Exp CRT: Socket EOF")) << text;
    EXPECT_TRUE(Has(text, "\nExceeded the maximum no. of errors...exiting\n\n")) << text;
    EXPECT_TRUE(Has(text, "Could not disconnect for connection 0\n")) << text;
    EXPECT_TRUE(run.status == 0x10 || run.status == 0x11) << run.status;
}

TEST(QexTest, DaemonDropsOnlyAMalformedConnection)
{
    Daemon daemon({});
    ASSERT_TRUE(daemon.Ready());
    std::string path = daemon.Environment().substr(std::strlen("QEX_DAEMON_SOCKET="));
    auto connect = [&path]() {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        return fd;
    };
    for (uint32_t length : {5u, 0xFFFFFFF0u}) {
        int fd = connect();
        ASSERT_EQ(write(fd, &length, 4), 4);
        uint32_t header[9] = {};
        // The length and the message may come in separate pieces.
        size_t got = 0;
        ssize_t n;
        while (got < sizeof header &&
               (n = read(fd, reinterpret_cast<char *>(header) + got, sizeof header - got)) > 0)
            got += size_t(n);
        ASSERT_EQ(got, sizeof header);
        EXPECT_EQ(header[0], 32u);
        EXPECT_EQ(__builtin_bswap32(header[1 + 5]), 0x10020000u); // invalid arguments
        EXPECT_EQ(read(fd, header, sizeof header), 0);            // and closed
        close(fd);
    }
    // A message cut short, then the connection goes: the daemon serves on.
    int fd = connect();
    uint32_t length = 64;
    ASSERT_EQ(write(fd, &length, 4), 4);
    ASSERT_EQ(write(fd, "short", 5), 5);
    close(fd);
    Outcome run = QexTest({}, {daemon.Environment()});
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(QexTest, VerboseTexts)
{
    Daemon daemon({"--wrong-plain", "--code", "random=0x10000006"});
    Outcome run = QexTest({"-v"}, {daemon.Environment()});
    EXPECT_TRUE(Has(run.output, "\nError generating random number: Function failed")) << run.output;
    EXPECT_TRUE(Has(run.output, "\nError generating pseudo random number: Function failed"));
    EXPECT_TRUE(Has(run.output, "\nError! The result of the QEX modular exponentiation (without "
                                "CRT) was not correct."));
    // The software check runs only when the card's results were right.
    EXPECT_FALSE(Has(run.output, "software"));
    EXPECT_EQ(run.status, 103);
}

TEST(QexTest, ExitStatuses)
{
    struct Case {
        uint32_t code;
        int status;
    } cases[] = {{0, 0},
                 {1, 1},
                 {0x10000001, 1},
                 {0x10000011, 0x11},
                 {0x100000B3, 0xB3},
                 {0x11000000, 101},
                 {0x16000000, 106},
                 {0x10000200, 112},
                 {0x10020000, 122},
                 {0x10090000, 129},
                 {0x20000000, 255}};
    for (const Case &c : cases)
        EXPECT_EQ(crypto::ExitStatus(c.code), c.status) << std::hex << c.code;
}

TEST(QexTest, LinkedWithTheCardLibraryOnly)
{
    std::string program = QEXTEST_PROGRAM;
    std::FILE *in = popen(("readelf -d " + program + " && nm -D " + program).c_str(), "r");
    ASSERT_NE(in, nullptr);
    std::string text = ReadAll(fileno(in));
    pclose(in);
    EXPECT_TRUE(Has(text, "Shared library: [libqex.so.1]")) << text;
    EXPECT_FALSE(Has(text, "libcrypto"));
    EXPECT_FALSE(Has(text, " BN_"));
}

} // namespace
