// qexversion against the stand-in daemon.
#include "process.h"

#include <gtest/gtest.h>

#include <string>

using namespace tooltest;

namespace
{

Outcome Version(const std::vector<std::string> &args, const Daemon *daemon)
{
    return RunProgram(QEXVERSION_PROGRAM, args,
                      {daemon ? daemon->Environment() : "QEX_DAEMON_SOCKET=no-daemon.socket"});
}

TEST(Qexversion, TheTwelveLines)
{
    Daemon daemon({});
    Outcome run = Version({}, &daemon);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output,
              "QEX API version: 2.4.1 (stand-in)\nQEX Daemon version: 2.4.1 (stand-in)\n"
              "Target version: 1.8.0\nTarget build date and time: Mar 12 2001 10:15:00\n"
              "Target compiler version: gcc 2.95.2\nMicro engine build date and time: "
              "Mar 10 2001 09:00:00\nCPLD version: 3.1\nBoard serial number and type: "
              "QX-0001234 QEX1000\nIXP1200 type: IXP1200 B0\nThermal RNG version: 1.2\n"
              "Thermal RNG build date: Feb 28 2001\nThermal RNG build time: 16:40:12\n");

    Daemon empty({"--empty-versions"});
    run = Version({}, &empty);
    EXPECT_EQ(run.output, "QEX API version: \nQEX Daemon version: \nTarget version: \nTarget build "
                          "date and time: \nTarget compiler version: \nMicro engine build date and "
                          "time: \nCPLD version: \nBoard serial number and type: \nIXP1200 type: "
                          "\nThermal RNG version: \nThermal RNG build date: \nThermal RNG build "
                          "time: \n");

    // Texts that fill their rooms: at most the room is printed.
    Daemon full({"--full-versions"});
    run = Version({}, &full);
    EXPECT_EQ(run.status, 0);
    std::string cpld = "CPLD version: ";
    for (int i = 312; i < 328; ++i)
        cpld += char('A' + i % 26);
    EXPECT_TRUE(Has(run.output, "\n" + cpld + "\n")) << run.output;
    EXPECT_EQ(run.output.size(),
              576 + std::string("QEX API version: \nQEX Daemon version: \nTarget "
                                "version: \nTarget build date and time: \nTarget "
                                "compiler version: \nMicro engine build date and "
                                "time: \nCPLD version: \nBoard serial number and "
                                "type: \nIXP1200 type: \nThermal RNG version: "
                                "\nThermal RNG build date: \nThermal RNG build "
                                "time: \n")
                        .size());
}

TEST(Qexversion, CommandLineAndFailures)
{
    Outcome run = Version({"-v"}, nullptr);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind("QEX Version Application (version UNLABELLED [", 0), 0u);
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1);
    run = Version({"-x"}, nullptr);
    EXPECT_EQ(run.output, "Illegal option: -x \nCorrect usage: qexversion [-v]\n");
    EXPECT_EQ(run.status, 1);
    run = Version({}, nullptr);
    EXPECT_EQ(
        run.output,
        "\nError initializing the API. Could not connect to the daemon.\nIs the daemon running?\n");
    EXPECT_EQ(run.status, 1);

    struct Case {
        const char *code;
        std::string text;
        int status;
    } cases[] = {
        {"version=0x10000011", "Error getting version! Socket EOF\n", 0x11},
        {"version=0x10000002", "Error getting version! Host memory error\n", 2},
        {"version=0x10020000", "Error getting version! Invalid arguments to message\n", 122},
        {"version=0x10030000",
         "Error getting version! Insufficient resources on target to complete request\n", 123},
        {"version=0x10040000", "Error getting version! Invalid transaction handle\n", 124},
        {"version=0x10060000", "Error getting version! Timed out\n", 126},
        {"version=0x10070000", "Error getting version! Function not implemented\n", 127},
        {"version=0x10080000", "Error getting version! Target Error\n", 128},
        {"version=0x10090000", "Error getting version! Daemon Error\n", 129},
        {"version=0x10000200", "Error getting version! Error code: 10000200 \n", 112},
        {"open=0x10000200",
         "Error! Could open a connection to the daemon. \n\nUnable to get connection handle\n",
         112},
        {"close=0x100000B3", std::string(), 0xB3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Daemon daemon({"--code", c.code});
        run = Version({}, &daemon);
        if (c.text.empty())
            EXPECT_TRUE(Has(run.output, "Error! Could not disconnect from Daemon\n")) << run.output;
        else
            EXPECT_EQ(run.output, c.text);
        EXPECT_EQ(run.status, c.status);
    }
}

} // namespace
