// The engine alone: requests by speed and mode, commands against states,
// response bytes, ratio codes, the parameter checksum, statistics places,
// the S132 and S133 reports, the version text and bad input.
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

// Fixture for one engine with no peer. The kernel is declared first, so it is constructed before
// the engine side and destroyed after it; e points into s and stays valid as long as s does.
class Engine : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
    EngineSide s;
    EcEngine *e = &s.engine;

    // Replaces only the low three bits of S100, then creates the engine on the same object, so a
    // test can call it repeatedly. Registers that matter at creation have to be set before the
    // call, as SubmodeBySelection does.
    void create(uint32_t speed = 3, int mode = 0)
    {
        s.sregs[100] = (s.sregs[100] & ~7) | mode;
        V42VMI_create(e, speed, 4, 0, 0, 500, 100);
    }
    // Makes one call into the engine and returns its answer. In these tests 2 comes with a link
    // up, 1 without a link, 5 while establishing and 7 when a lower rate is wanted.
    uint32_t step(uint32_t type = V42VMI_EV_RUN) { return V42VMI_main(e, type, nullptr); }
};

// At speed code 1 or less the request loses error control: buffered links
// for modes 0, 3, 6 and 7, a direct link for mode 1, a reset for 2, 4, 5.
TEST_F(Engine, LowSpeedRequests)
{
    // Indexed by mode: the value expected in S124, with 0 marking the modes that end in a reset.
    const uint8_t byte2[8] = {0x20, 0x10, 0, 0x20, 0, 0, 0x20, 0x20};
    for (int mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        create(1, mode);
        step(V42VMI_EV_START_LINK);
        // The start event's own answer is ignored; the outcome is read from the run call after it.
        uint32_t answer = step();
        if (byte2[mode]) {
            EXPECT_EQ(answer, 2u);
            EXPECT_EQ(s.sregs[122], 5);
            EXPECT_EQ(s.sregs[124], byte2[mode]);
            EXPECT_EQ(e->REQ_LINK & EC_REQ_NO_EC_AT_SPEED, EC_REQ_NO_EC_AT_SPEED);
        } else {
            EXPECT_EQ(answer, 1u);
            EXPECT_EQ(e->V42VMI_response[0], EC_RSP_RESET);
        }
    }
}

// One command, whether a link is made before it is issued, and the response code and bytes 1 and 7
// expected from it.
struct CommandCase {
    void (*command)(EcEngine *);
    bool linked;
    uint8_t response;
    uint8_t byte1;
    uint8_t byte7;
};

TEST_F(Engine, CommandsAgainstStates)
{
    // cmd_STOP_LINK and cmd_GET_STATUS appear in both states: without a link the first answers
    // with a reset, with one it answers with the link status, and the second differs only in byte
    // 7.
    const CommandCase cases[] = {
        {cmd_STOP_LINK, false, EC_RSP_RESET, 0, 0},
        {cmd_INIT_LINK, false, EC_RSP_RESET, 0, 0},
        {cmd_START_DATA, false, EC_RSP_DONE, 0, 0},
        {cmd_SND_BRK, false, EC_RSP_DONE, 0, 0},
        {cmd_GET_ID, false, EC_RSP_IDENTIFICATION, 0, 0},
        {cmd_DIAG, false, EC_RSP_SELF_TEST, 0, 0},
        {cmd_LOOP_TST, false, EC_RSP_LOOP_FAILED, 0, 0},
        {cmd_GET_STATUS, false, EC_RSP_FULL_STATUS, 0, 0},
        {cmd_MAKE_LINK, true, EC_RSP_LINK_STATUS, 0, 0},
        {cmd_STOP_LINK, true, EC_RSP_LINK_STATUS, 0, 0},
        {cmd_GET_STATUS, true, EC_RSP_FULL_STATUS, 0, 0xC0},
        {cmd_STOP_DATA, true, EC_RSP_DONE, 0, 0},
    };
    for (const CommandCase &c : cases) {
        create();
        if (c.linked) {
            step(V42VMI_EV_START_LINK);
            ASSERT_EQ(step(), 2u);
        }
        e->cmd_response_buffer[0] = 0;
        // Cleared after linking, so that the check below passes only if the command itself raises
        // a response. The command is called directly, because a run of the engine could consume
        // that response before it is read.
        e->responsePending = 0;
        c.command(e);
        EXPECT_TRUE(e->responsePending);
        EXPECT_EQ(e->V42VMI_response[0], c.response);
        EXPECT_EQ(e->V42VMI_response[1], c.byte1);
        EXPECT_EQ(e->V42VMI_response[7], c.byte7);
    }
}

TEST_F(Engine, StatisticsResponsePacksFrameCounts)
{
    create();
    e->transmitted_frames = 0x123;
    e->retransmitted_frames = 0xABC;
    e->last_nb_out = 400;
    cmd_GET_STAT(e);
    // Each 12-bit count takes two bytes, the high eight bits first and the low four in the upper
    // nibble of the next: 0x123 becomes 0x12, 0x30 and 0xABC becomes 0xAB, 0xC0. Byte 1 is the
    // ratio code of 400, which lies in the 342 to 409 band and so gives 0x60.
    const uint8_t expect[6] = {14, 0x60, 0x12, 0x30, 0xAB, 0xC0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(e->V42VMI_response[i], expect[i]) << i;
    // Reporting the counts also restarts them.
    EXPECT_EQ(e->transmitted_frames, 0);
    EXPECT_EQ(e->retransmitted_frames, 0);
}

TEST_F(Engine, RatioCodesAroundEachThreshold)
{
    // Each pair of values straddles a step. Below 1024 the code is 0x10, and the later steps fall
    // at 1024 divided by 1.25, 1.5, 1.75, 2 and then every half up to 7, rounded down: 1024 / 2.5
    // = 409.6, so 410 still gives 0x50 and 409 gives 0x60.
    const struct {
        uint32_t x;
        uint8_t code;
    } cases[] = {{1024, 0},   {1023, 0x10}, {820, 0x10}, {819, 0x20}, {683, 0x20}, {682, 0x30},
                 {586, 0x30}, {585, 0x40},  {513, 0x40}, {512, 0x50}, {410, 0x50}, {409, 0x60},
                 {342, 0x60}, {341, 0x70},  {293, 0x70}, {292, 0x80}, {257, 0x80}, {256, 0x90},
                 {228, 0x90}, {227, 0xA0},  {205, 0xA0}, {204, 0xB0}, {187, 0xB0}, {186, 0xC0},
                 {171, 0xC0}, {170, 0xD0},  {158, 0xD0}, {157, 0xE0}, {147, 0xE0}, {146, 0xF0},
                 {0, 0xF0}};
    for (const auto &c : cases)
        EXPECT_EQ(ec_ratio_code(c.x), c.code) << c.x;
}

// A block that sums to 1 is refused with response 1 and changes nothing.
TEST_F(Engine, BadChecksumIsRefused)
{
    create();
    uint8_t before[EC_OPTIONS];
    // Kept to show that the refused block leaves the options as they were; the altered mode below
    // would show up in them if it were taken.
    for (uint32_t i = 0; i < EC_OPTIONS; ++i)
        before[i] = e->OISregisters[i];
    set_ois(e);
    e->cmd_parameter_buffer[0] ^= 7; // another mode
    e->cmd_parameter_buffer[25] = static_cast<uint8_t>(e->cmd_parameter_buffer[25] + 1);
    uint8_t sum = 0;
    for (uint32_t i = 0; i < EC_PARAMETERS; ++i)
        sum = static_cast<uint8_t>(sum + e->cmd_parameter_buffer[i]);
    // Taking the sum off would make the block total 0 modulo 256, and the extra 1 makes it total
    // 1. With a sum of 0x31 the byte drops by 0x30.
    e->cmd_parameter_buffer[25] = static_cast<uint8_t>(e->cmd_parameter_buffer[25] - sum + 1);
    cmd_MAKE_LINK(e);
    EXPECT_EQ(e->V42VMI_response[0], EC_RSP_CHECKSUM);
    EXPECT_FALSE(e->STATUS_BITS & EC_ST_LINK_REQUESTED);
    for (uint32_t i = 0; i < EC_OPTIONS; ++i)
        EXPECT_EQ(e->OISregisters[i], before[i]);
}

TEST_F(Engine, StatisticsFillTheirPlaces)
{
    create();
    s.ec->counters.iTotalGoodBytes = 1000;
    s.ec->counters.iTotalBadBytes = 20;
    s.ec->counters.iTotalGoodFrames = 30;
    s.ec->counters.iTotalBadFrames = 2;
    const struct {
        uint8_t b1, b2, b4;
        uint32_t protocol, info, compression, dictionary;
    } cases[] = {
        {0xC0, 0x50, 0xD8, 1, 192, 1, 4096}, // LAPM, V.42bis
        {0x64, 0x30, 0xC0, 2, 256, 80, 512}, // MNP class 5
        {0x00, 0x20, 0x00, 0, 64, 0, 0},     // buffered
    };
    for (const auto &c : cases) {
        uint32_t record[138] = {};
        // Nonzero beforehand, so the zeros expected below prove that these two places are written.
        record[76] = record[77] = 9;
        e->cmd_response_buffer[1] = c.b1;
        e->cmd_response_buffer[2] = c.b2;
        e->cmd_response_buffer[4] = c.b4;
        CollectV42Statistics(e, record);
        EXPECT_EQ(record[74], c.protocol);
        EXPECT_EQ(record[75], c.info);
        EXPECT_EQ(record[76], 0u);
        EXPECT_EQ(record[77], 0u);
        EXPECT_EQ(record[78], c.compression);
        EXPECT_EQ(record[79], c.dictionary);
        EXPECT_EQ(record[93], 1000u);
        EXPECT_EQ(record[95], 20u);
        // Place 97 holds all frames, 30 good and 2 bad, whereas place 93 holds the good bytes
        // alone.
        EXPECT_EQ(record[97], 32u);
        EXPECT_EQ(record[99], 2u);
    }
}

TEST_F(Engine, CompressionAndBadByteReports)
{
    create();
    e->last_nb_out = 512; // 50 % gain
    // A marker value that shows the register is untouched until the report is due on the 51st
    // pass.
    s.sregs[132] = 77;
    for (int i = 0; i < 50; ++i)
        step();
    EXPECT_EQ(s.sregs[132], 77);
    step();
    // The sum is 51 * 50 = 2550, and dividing by 50 gives 51 although every sample was 50.
    EXPECT_EQ(s.sregs[132], 51); // 51 samples of 50, over 50

    EcCounters &c = s.ec->counters;
    s.sregs[133] = 99;
    c.number_of_OK_bytes = 400;
    c.number_of_thrown_bytes = 112;
    // One tick short of the 1000 that make a period, so the run that follows must not report yet.
    for (int i = 0; i < 999; ++i)
        TCI_timer_10ms(e);
    step();
    EXPECT_EQ(s.sregs[133], 99);
    TCI_timer_10ms(e);
    step();
    EXPECT_EQ(s.sregs[133], 0); // 512 bytes are too few
    c.number_of_OK_bytes = 400;
    c.number_of_thrown_bytes = 113;
    for (int i = 0; i < 1000; ++i)
        TCI_timer_10ms(e);
    step();
    // 113 bad bytes out of 513 are 22.03 percent, cut to 22. One byte more than the 512 of the
    // previous period is enough for a real figure.
    EXPECT_EQ(s.sregs[133], 22);
    EXPECT_EQ(c.number_of_OK_bytes, 0u);
}

TEST_F(Engine, VersionText)
{
    char buffer[48] = "x";
    EXPECT_EQ(V42VMIGetDetailedAsciiVersion(buffer, 30), 255u);
    EXPECT_STREQ(buffer, "x");
    // 31 is the smallest size accepted, although the text has only 17 characters; a smaller size
    // answers 255 and leaves the buffer alone.
    EXPECT_EQ(V42VMIGetDetailedAsciiVersion(buffer, 31), 0u);
    EXPECT_STREQ(buffer, "Corvane.V42VMI.10");
    EXPECT_EQ(V42VMI_Get_Version(), 10u);
}

TEST_F(Engine, SymbolCountsAndMissingInstance)
{
    create();
    // Larger than the biggest request below, so even the refused count of 5361 stays inside the
    // vector.
    std::vector<uint32_t> symbols(5400, 0xF);
    EXPECT_EQ(V42VMI_getbits(e, symbols.data(), 5361, 0), 0u);
    EXPECT_EQ(V42VMI_getbits(e, symbols.data(), 5360, 0), 5360u);
    EXPECT_EQ(V42VMI_putbits(e, symbols.data(), 3000, 0), 0u);
    // None of the 3000 symbols were counted as received.
    EXPECT_EQ(e->rxSymbols, 0u);
    // The same call with a last argument of 1 delivers nothing, even for a count well within the
    // limit.
    EXPECT_EQ(V42VMI_getbits(e, symbols.data(), 10, 1), 0u);
    // Without its framing instance the link fails and says so.
    V42VMI_delete(e);
    EXPECT_EQ(V42VMI_getbits(e, symbols.data(), 10, 0), 0u);
    EXPECT_EQ(V42VMI_putbits(e, symbols.data(), 10, 0), 0u);
    EXPECT_EQ(step(V42VMI_EV_START_LINK), 1u);
}

// The hang-up from the controller's task is carried out by the next call.
TEST_F(Engine, HangUpWaitsForTheNextCall)
{
    create();
    step(V42VMI_EV_START_LINK);
    ASSERT_EQ(step(), 2u);
    EXPECT_EQ(step(V42VMI_EV_DISCONNECT), 2u);
    EXPECT_TRUE(e->STATUS_BITS & EC_ST_LINK_UP);
    // This call takes the link down; its own answer is not checked, and the next one reports 1.
    step();
    EXPECT_FALSE(e->STATUS_BITS & EC_ST_LINK_UP);
    EXPECT_EQ(step(), 1u);
}

// The parameter block: the answerer flag clears the originate bit, the
// speed code fills bits 0 to 4, and the block sums to 0.
TEST_F(Engine, ParameterBlockCarriesSideAndSpeed)
{
    for (uint32_t answerer : {0u, 1u}) {
        // Called directly because the fixture's create() always passes 0 for the answerer flag.
        V42VMI_create(e, 9, 4, answerer, 0, 500, 100);
        // Speed code 9 gives 0x89 for the originator and 0x09 for the answerer.
        EXPECT_EQ(e->cmd_parameter_buffer[7], (answerer ? 0 : 0x80) | 9);
        EXPECT_EQ(e->cmd_parameter_buffer[0], s.sregs[100]);
        uint8_t sum = 0;
        for (uint32_t i = 0; i < EC_PARAMETERS; ++i)
            sum = static_cast<uint8_t>(sum + e->cmd_parameter_buffer[i]);
        EXPECT_EQ(sum, 0);
    }
}

// Only S129 = 6, S130 = 0, S131 = 8 select synchronous access.
TEST_F(Engine, SubmodeBySelection)
{
    // Columns are S129, S130, S131 and the expected submode. The second row differs from the first
    // in S130 alone, and the third has the values EcDouble starts with.
    const int cases[][4] = {{6, 0, 8, 2}, {6, 1, 8, 1}, {3, 0, 2, 1}, {6, 0, 2, 1}};
    for (const auto &c : cases) {
        s.sregs[129] = c[0];
        s.sregs[130] = c[1];
        s.sregs[131] = c[2];
        create();
        EXPECT_EQ(s.ec->v42vmi_submode, static_cast<uint32_t>(c[3]));
        // Submode 1 goes with asynchronous framing and the fcs flag set, submode 2 with HDLC
        // framing and the flag clear.
        EXPECT_EQ(s.ec->aVMIHandles[0].instance->fcs, c[3] == 1 ? 1u : 0u);
        EXPECT_EQ(s.ec->aVMIHandles[0].instance->config.framing,
                  c[3] == 2 ? VMI_FRAMING_HDLC : VMI_FRAMING_ASYNC);
    }
}

// The error analysis lowers the rate once; counting then stays off.
TEST_F(Engine, RateDecreaseIsAnsweredOnce)
{
    create();
    step(V42VMI_EV_START_LINK);
    ASSERT_EQ(step(), 2u);
    ErrorAnalyser &a = s.ec->oErrorAnalyser;
    // The analyser is filled in by hand: counting is on, and a history of one bad period meets a
    // threshold of 1, so the next run has to ask for a lower rate.
    a.enabled = 1;
    a.ignoring = 0;
    a.threshold = 1;
    a.first = 0;
    a.count = 1;
    a.history[0] = 1;
    EXPECT_EQ(step(), 7u);
    // The link is still up and the request is not repeated.
    EXPECT_EQ(step(), 2u);
}

// Establishing: another pending answer is dropped and the mode stays;
// an event 2 resets from any mode.
TEST_F(Engine, EstablishingDiscardsOtherAnswersAndResetReturnsToIdle)
{
    create();
    e->V42VMI_mode = V42VMI_MODE_ESTABLISHING;
    e->scm_main_phase = EC_PH_FINAL_WAIT; // a wait that does not end
    // A timer this long cannot run out during the test, so the engine is still establishing when
    // the identification response is pending.
    setup_timer(e, &e->fhud_timer, 0x7FFFFFFF);
    cmd_GET_ID(e);
    EXPECT_EQ(step(), 5u);
    EXPECT_FALSE(e->responsePending);
    // A fresh engine for the second half, which resets from an established link instead.
    create();
    step(V42VMI_EV_START_LINK);
    ASSERT_EQ(step(), 2u);
    EXPECT_EQ(step(V42VMI_EV_RESET), 1u);
    EXPECT_FALSE(e->STATUS_BITS & EC_ST_LINK_UP);
}

} // namespace
