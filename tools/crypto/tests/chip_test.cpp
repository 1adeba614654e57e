// chipdiag and chipstat over an emulated VaultMesh node.
#include "tools.h"

#include "accel/vaultmesh.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace accel;
using namespace tooltest;

namespace
{

// The status is what the tool's main function returned, taken in this process, so 255 here is a
// plain return value and not a decoded wait status.
struct Result {
    int status;
    std::string out, err;
};

using Main = int (*)(int, char **, DeviceSystem &);

// The arguments are taken by value because the tool gets pointers to writable strings, as a real
// main does. The tool's name is put in front here, so callers pass only the options.
Result RunMain(Main main, std::vector<std::string> args, EmulatedDevices &devices)
{
    args.insert(args.begin(), "tool");
    std::vector<char *> argv;
    // The pointers lead into the strings of args, so args must not grow or change once this loop
    // has begun.
    for (std::string &a : args)
        argv.push_back(&a[0]);
    // A real argv ends in a null pointer, which argc does not count.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = main(int(args.size()), argv.data(), devices);
    // Text still waiting in stdio's buffer has to reach the captured descriptor before it is read
    // back.
    std::fflush(stdout);
    Result r{status, testing::internal::GetCapturedStdout(),
             testing::internal::GetCapturedStderr()};
    return r;
}

struct Chip {
    // Shared between the test and the emulated node: a test sets the behaviour before the run and
    // reads the recorded requests afterwards, when the tool may already have closed the node.
    std::shared_ptr<VaultMeshState> state = std::make_shared<VaultMeshState>();
    EmulatedDevices devices;
    Chip()
    {
        // The lambda holds its own reference to the state instead of a pointer to this Chip. Every
        // open builds a new VaultMesh over that one state.
        auto s = state;
        devices.Add("/dev/vaultmesh",
                    [s] { return std::unique_ptr<DeviceModel>(new VaultMesh(s)); });
    }
};

TEST(Chipdiag, Options)
{
    const std::string options =
        "Options: h(help) v(verbose) s<card number>(selftest) x(Diagnostic Version)\n";
    struct Case {
        std::vector<std::string> args;
        // The number of cards decides the wording of a refusal: with one card the text says
        // "should be 1", with three "between 1 and 3".
        int devices;
        // Read from the top byte down, as the expected texts show: 0x21 02 01 05 prints as
        // ZKD7121, Revision 2, version 1.05. A negative value prints like its magnitude. The
        // lowest int32_t, which has no positive counterpart, must give ZKD7180, Revision 0,
        // version 0.00.
        int32_t packed;
        std::string out;
        int status;
        // The driver requests expected, in order, each with its card number, which is 0 when none
        // was given. A number given makes the tool ask for the count first. An empty list means
        // that the tool finished without any request.
        std::vector<std::pair<unsigned long, int>> requests;
    } cases[] = {
        {{}, 1, 0x21020105, "VaultMesh Device installed.\n", 0, {{kVaultPresence, 0}}},
        {{"-s2", "-v"},
         1,
         0x21020105,
         "Invalid card number specified to test. Card number should be 1.\n",
         255,
         {{kVaultCount, 2}}},
        {{"-s5"},
         3,
         0x21020105,
         "Invalid card number specified to test. Card number should be between 1 and 3.\n",
         255,
         {{kVaultCount, 5}}},
        {{"-s"}, 1, 0x21020105, "VaultMesh Device selftest passed.\n", 0, {{kVaultSelfTest, 0}}},
        {{"-S2"},
         2,
         0x21020105,
         "VaultMesh Device selftest passed.\n",
         0,
         {{kVaultCount, 2}, {kVaultSelfTest, 2}}},
        {{"-sx"}, 1, 0x21020105, "Invalid option parameter for option -x\n", 1, {}},
        {{"-s1y"}, 1, 0x21020105, "Invalid option parameter for option -y\n", 1, {}},
        {{"-V"},
         1,
         0x21020105,
         "VaultMesh Device installed.\nDevice type ZKD7121 Revision 2. Driver version 1.05\n",
         0,
         {{kVaultPresence, 0}}},
        {{"-v"},
         1,
         int32_t(0x80000000u),
         "VaultMesh Device installed.\nDevice type ZKD7180 Revision 0. Driver version 0.00\n",
         0,
         {{kVaultPresence, 0}}},
        {{"-v"},
         1,
         -0x21020105,
         "VaultMesh Device installed.\nDevice type ZKD7121 Revision 2. Driver version 1.05\n",
         0,
         {{kVaultPresence, 0}}},
        {{"-x"},
         1,
         1,
         "Diagnostic version 1.04\nVaultMesh Device installed.\n",
         0,
         {{kVaultPresence, 0}}},
        {{"-p"}, 1, 1, "Unrecognized option p\n" + options, 0, {{kVaultDiagnostic, 0}}},
        {{"-F3"},
         3,
         1,
         "Unrecognized option F\n" + options,
         0,
         {{kVaultCount, 3}, {kVaultFurther, 3}}},
        {{"-h"}, 1, 1, options, 0, {}},
        {{"-?"}, 1, 1, options, 0, {}},
        {{"-q"}, 1, 1, options, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        // A new chip for each case, so that the list of requests starts empty.
        Chip chip;
        chip.state->devices = c.devices;
        chip.state->packed = c.packed;
        Result r = RunMain(crypto::ChipdiagMain, c.args, chip.devices);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        // For -p and -F this is the check that matters: their output says "Unrecognized option"
        // and the status is 0, yet each still sends its request to the driver.
        EXPECT_EQ(chip.state->requests, c.requests);
    }

    // A node that opens but does not answer is told apart from a failed self-test by its text
    // alone, as both return 255.
    Chip absent;
    absent.state->absent = true;
    Result r = RunMain(crypto::ChipdiagMain, {}, absent.devices);
    EXPECT_EQ(r.out, "VaultMesh Device not responding.\n");
    EXPECT_EQ(r.status, 255);
    Chip failing;
    failing.state->selfTestFails = true;
    r = RunMain(crypto::ChipdiagMain, {"-s"}, failing.devices);
    EXPECT_EQ(r.out, "VaultMesh Device selftest failed.\n");
    EXPECT_EQ(r.status, 255);
}

TEST(Chipdiag, DeliverableWithoutADevice)
{
    // This runs the built program as its own process, without the emulation, so it expects a
    // machine that has no VaultMesh node.
    Outcome run = RunProgram(CHIPDIAG_PROGRAM, {}, {});
    EXPECT_EQ(run.output, "No VaultMesh device found\n");
    EXPECT_EQ(run.status, 255);
}

// The terminal sequences for cursor home and clear screen. The tool sends them once before each
// table, so counting them counts the tables.
const char kClear[] = "\x1b[H\x1b[2J";

size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aba" is
    // found twice in "ababa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Builds a full set of counters from the few that matter; all the others are 0. The index is not
// checked, so it must stay below kVaultCounters.
std::array<uint32_t, kVaultCounters>
Counters(std::initializer_list<std::pair<unsigned, uint32_t>> values)
{
    std::array<uint32_t, kVaultCounters> c{};
    for (auto v : values)
        c[v.first] = v.second;
    return c;
}

class Chipstat : public ::testing::Test
{
  protected:
    // The clear sequence depends on the terminal type, so TERM is fixed, overriding whatever the
    // test run inherited.
    void SetUp() override { setenv("TERM", "xterm", 1); }
};

TEST_F(Chipstat, RatesOverTheIntervalAndWrappingCounters)
{
    Chip chip;
    chip.state->devices = 2;
    // One outer entry per table and one inner entry per device. Counters 9 and 10 are added up in
    // the RSA column (100 + 20 = 120, then 115 + 35 = 150), and counter 5 is the IKE column.
    chip.state->rounds = {
        {Counters({{9, 100}, {10, 20}, {5, 0xFFFFFFF0u}}), Counters({{9, 7}})},
        {Counters({{9, 115}, {10, 35}, {5, 0x0000000Eu}}), Counters({{9, 37}})},
    };
    // Two devices take two samples a round, so samples 1 to 4 fill two tables and the fifth is the
    // first of the third round.
    chip.state->failSample = 5; // the third round ends the loop
    Result r = RunMain(crypto::ChipstatMain, {"-l"}, chip.devices);
    EXPECT_EQ(r.status, 1);
    // Two and not three: the failing sample comes before the screen is cleared, so the last good
    // table stays in view.
    EXPECT_EQ(Count(r.out, kClear), 2u);
    // Without -i the loop waits 3 seconds after each table, and the rates are worked out over this
    // time.
    EXPECT_EQ(chip.devices.Sleeps(), (std::vector<unsigned>{3, 3}));
    // First table: zero rates; counters unsigned.
    EXPECT_NE(r.out.find("   1 | 4294967280 |      120 |        0 |        0 |\n     |       0.00 |"
                         "     0.00 |     0.00 |     0.00 |\n\n"),
              std::string::npos)
        << r.out;
    // Second: 30 more RSA operations in 3 s on each device, and the wrapped
    // IKE counter's small difference.
    EXPECT_NE(r.out.find("   1 |         14 |      150 |        0 |        0 |\n     |      10.00 |"
                         "    10.00 |     0.00 |     0.00 |\n\n"),
              std::string::npos)
        << r.out;
    // The second device has rates of its own: (37 - 7) / 3 s = 10.00.
    EXPECT_NE(r.out.find("   2 |          0 |       37 |        0 |        0 |\n     |       0.00 |"
                         "    10.00 |     0.00 |     0.00 |\n\n"),
              std::string::npos);
    // The message is 29 characters long and must be the very end of the output, with no newline
    // after it.
    EXPECT_EQ(r.out.substr(r.out.size() - 29), "kesra_stats_ioctl failed (-5)");
}

TEST_F(Chipstat, ViewsAndOptions)
{
    const std::string simple =
        "ZKD 71xx Statistics - Public Key Operations\n\n Dev          IKE        "
        "RSA         DH        DSA\n--------------------------------------------"
        "--------\n";
    const std::string verbose =
        "ZKD 71xx Statistics - Public Key Operations\n\n Dev         IKE     "
        "  DHP       DHS      RPub      RPrv        DS        DV\n-----------"
        "-------------------------------------------------------------------\n";
    const std::string bulk =
        "ZKD 71xx Statistics - Bulk Crypto Operations\n\n Dev              Enc B "
        "              Dec B\n----------------------------------------------\n";
    struct Case {
        std::vector<std::string> args;
        std::string header;
        // Rows are counted by their second line, the one with the rates, which each device has
        // once.
        size_t rows;
    } cases[] = {
        {{}, simple, 2},         {{"-v"}, verbose, 2},     {{"-c", "-k"}, simple, 2},
        {{"-K", "-C"}, bulk, 2}, {{"-s", "2"}, simple, 1}, {{"-i", "1"}, verbose, 2},
        {{"-d"}, simple, 2},
    };
    // When both -c and -k are given the later one wins, and capitals work like small letters. -i
    // selects the verbose table even without -l, and without -l just one table is printed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args[0]);
        Chip chip;
        chip.state->devices = 2;
        Result r = RunMain(crypto::ChipstatMain, c.args, chip.devices);
        EXPECT_EQ(r.status, 0);
        ASSERT_EQ(r.out.find(kClear), 0u) << r.out;
        EXPECT_NE(r.out.find(c.header), std::string::npos) << r.out;
        EXPECT_EQ(Count(r.out, "\n     |"), c.rows);
        // A single row must belong to the device asked for with -s 2, not merely be the first one.
        if (c.rows == 1) {
            EXPECT_NE(r.out.find("\n   2 |"), std::string::npos);
        }
    }

    // -l -i 1: verbose tables every second until a sample fails.
    Chip chip;
    // This chip keeps the default device count. The third sample ends the loop after two tables,
    // so each round takes one sample.
    chip.state->failSample = 3;
    Result r = RunMain(crypto::ChipstatMain, {"-l", "-i", "1"}, chip.devices);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Count(r.out, verbose), 2u);
    EXPECT_EQ(chip.devices.Sleeps(), (std::vector<unsigned>{1, 1}));
}

TEST_F(Chipstat, HelpAndRefusals)
{
    const std::string help =
        "\nZKD Statistics Diagnostic\nUsage Information:\n\n\t-l\t\tLoop mode. The diagnostic "
        "continues to collect and\n\t\t\tdisplay statistics until cancelled by the user.\n\n\t-i "
        "[num]\tSet interval. Adjust the interval used in loop mode to\n\t\t\tsample and display "
        "new "
        "statistics.\n\n\t-v\t\tVerbose mode. Show more detailed statistics "
        "information\n\t\t\tincluding rate information.\n\n\t-s [num]\tShow statistics for "
        "specified "
        "device only. Default is\n\t\t\tall devices.\n\n\t-c\t\tShow statistics for crypto "
        "operations. Default is key\n\t\t\toperations only.\n\n\t-h\t\tDisplay usage "
        "information.\n\n";
    struct Case {
        std::vector<std::string> args;
        // The device count sets the range that a refused -s names.
        int devices;
        std::string out;
        // The same help text gives 0 when it was asked for and 1 when an unknown option brought it
        // up.
        int status;
    } cases[] = {
        {{"-h"}, 2, help, 0},
        {{"-?"}, 2, help, 0},
        {{"-z"}, 2, help, 1},
        {{"-s", "x"}, 2, "Invalid card number.\n", 1},
        {{"-s", "0"},
         2,
         "Invalid card number specified. Card number should be between 1 and 2.\n",
         1},
        {{"-s", "3"},
         2,
         "Invalid card number specified. Card number should be between 1 and 2.\n",
         1},
        {{"-s", "-1"}, 1, "Invalid card number specified. Card number should 1.\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        Chip chip;
        chip.state->devices = c.devices;
        Result r = RunMain(crypto::ChipstatMain, c.args, chip.devices);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }

    // The node opens here, but the request for the number of devices fails.
    Chip counting;
    counting.state->countResult = -1;
    Result r = RunMain(crypto::ChipstatMain, {}, counting.devices);
    EXPECT_EQ(r.out, "Failed to read the number of devices.\n");
    EXPECT_EQ(r.status, 1);

    // No node is registered at all. The message appears twice, each time followed by a dot on the
    // next line, and the status is 255 where the other refusals give 1.
    EmulatedDevices none;
    r = RunMain(crypto::ChipstatMain, {}, none);
    EXPECT_EQ(r.out, "Failed to open /dev/vaultmesh\n.Failed to open /dev/vaultmesh\n.");
    EXPECT_EQ(r.status, 255);

    // More devices than the tool shows is not an error: the status stays 0, the table stops at 128
    // rows, and the notice goes to stderr so that the table itself is unchanged.
    Chip many;
    many.state->devices = 130;
    r = RunMain(crypto::ChipstatMain, {}, many.devices);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Count(r.out, "\n     |"), 128u);
    EXPECT_EQ(r.err, "chipstat: 130 devices; the first 128 are shown\n");
}

} // namespace
