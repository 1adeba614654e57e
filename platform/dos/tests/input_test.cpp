// Terminal input to BIOS keystrokes and mouse reports.
#include "dos.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

using namespace dos;

// Feeds the bytes a terminal would send and reads the result back through the BIOS keyboard and
// mouse interrupts, as a program does. feed passes the bytes in, advance lets the time pass that a
// lone Esc waits for, and keys empties the keyboard buffer, so the next check starts with none
// left over. The fixture boots a headless machine for each test.
struct Input : ::testing::Test {
    void SetUp() override
    {
        Options o;
        o.headless = true;
        machine::boot(o);
        setvect(0x23, far_handler([](Regs &) {})); // Ctrl-C stays a key
    }
    void TearDown() override { machine::halt(); }

    // Every keystroke in the buffer with the shift flags held for it.
    std::vector<std::pair<uint16_t, uint8_t>> keys()
    {
        std::vector<std::pair<uint16_t, uint8_t>> out;
        for (;;) {
            // Function 11h looks without taking, 12h reads the shift flags and 10h takes the key.
            // The flags are read while the key is still in the buffer, so that they belong to it.
            Regs r;
            r.ax = 0x1100;
            int86(0x16, r);
            if (r.zero)
                return out;
            r = {};
            r.ax = 0x1200;
            int86(0x16, r);
            uint8_t flags = r.al();
            r = {};
            r.ax = 0x1000;
            int86(0x16, r);
            out.push_back({r.ax, flags});
        }
    }
};

TEST_F(Input, TerminalSequencesGiveBiosKeystrokes)
{
    const uint8_t S = 0x02, C = 0x04, A = 0x08;
    // The key has the scan code above the character: 1E61h is scan code 1Eh with "a". A modifier
    // in a sequence is 1, plus 1 for Shift, 2 for Alt and 4 for Ctrl, so "1;5" means Ctrl.
    struct Case {
        const char *bytes;
        uint16_t key;
        uint8_t flags;
    } cases[] = {
        {"a", 0x1E61, 0},         {"A", 0x1E41, S},          {"_", 0x0C5F, S},
        {"\r", 0x1C0D, 0},        {"\t", 0x0F09, 0},         {"\x7f", 0x0E08, 0},
        {"\x1b[Z", 0x0F00, S},    {"\x01", 0x1E01, C},       {"\x03", 0x2E03, C},
        {"\x1bx", 0x2D00, A},     {"\x1b ", 0x3920, A},      {"\x1b_", 0x8200, A | S},
        {"\x1bY", 0x1500, A | S}, {"\x1bOP", 0x3B00, 0},     {"\x1b[11~", 0x3B00, 0},
        {"\x1b[21~", 0x4400, 0},  {"\x1b[24~", 0x8600, 0},   {"\x1b[1;5S", 0x6100, C},
        {"\x1b[1;3S", 0x6B00, A}, {"\x1b[15;2~", 0x5800, S}, {"\x1bO5S", 0x6100, C},
        {"\x1b[A", 0x48E0, 0},    {"\x1bOA", 0x48E0, 0},     {"\x1b[1;5D", 0x73E0, C},
        {"\x1b[1;3B", 0xA000, A}, {"\x1b[1~", 0x47E0, 0},    {"\x1b[H", 0x47E0, 0},
        {"\x1b[4~", 0x4FE0, 0},   {"\x1b[3~", 0x53E0, 0},    {"\x1b[6;2~", 0x51E0, S},
        {"\x1b[E", 0x4C00, 0},    {"\x1b[[B", 0x3C00, 0},    {"\xc3\xa9", 0x0082, 0},
    };
    for (auto &c : cases) {
        machine::feed(c.bytes);
        auto got = keys();
        ASSERT_EQ(got.size(), 1u) << testing::PrintToString(c.bytes);
        EXPECT_EQ(got[0].first, c.key) << testing::PrintToString(c.bytes);
        EXPECT_EQ(got[0].second, c.flags) << testing::PrintToString(c.bytes);
    }
}

TEST_F(Input, EscAloneComesAfterItsTimeOut)
{
    machine::feed("\x1b");
    EXPECT_TRUE(keys().empty());
    machine::advance(60);
    auto got = keys();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 0x011B);
    // A second Esc settles the matter at once, with no time to pass.
    machine::feed("\x1b\x1b");
    got = keys();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 0x0100); // Alt-Esc
}

TEST_F(Input, BrokenOrEndlessInputGivesAKeyOrNothing)
{
    const char *cases[] = {
        "\x1b[1;5",            // unfinished, then a new escape below
        "\x1b[<0;99999999;1M", // mouse far outside the screen (driver not reset)
        "\x1b[9999999999999999~",
        "\x1b[?1;2c",
        "\x1b[<64;3;3M",
        "\xff\xfe\x80",
        "\xe2\x82",
        "\x1b[<0;1;1",
        "\x1b]0;title\x07",
    };
    // The pieces go in without a pause, so an unfinished one is followed directly by the next
    // one's first byte.
    for (auto c : cases)
        machine::feed(c);
    machine::feed(std::string(100, '[') + "\x1b[" + std::string(100, '1'));
    machine::advance(1000);
    auto got = keys();
    for (auto k : got)
        EXPECT_NE(k.first, 0) << "a keystroke without a key";
    // A flood fills the 15-key buffer and no more.
    machine::feed(std::string(100, 'z'));
    EXPECT_EQ(keys().size(), 15u);
}

TEST_F(Input, RandomBytesStayInsideTheMachine)
{
    Regs r;
    int86(0x33, r);
    // The fixed seed gives the same bytes on each run.
    std::mt19937 rng(7);
    const char *pieces[] = {"\x1b", "[", "<", "O", ";", "M", "m", "~", "1", "9", "\xc3", "\x80"};
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        // About two of three fragments come from the list, so that real escape sequences turn up;
        // the others are single random bytes, zero included.
        for (int i = 0; i < 12; ++i)
            s += rng() % 3 ? std::string(pieces[rng() % 12]) : std::string(1, char(rng()));
        machine::feed(s);
        if (round % 50 == 0) {
            machine::advance(100);
            keys();
        }
    }
    r = {};
    r.ax = 3;
    int86(0x33, r);
    // Mouse positions count 8 units per cell: 80 columns end at 639 and 25 rows at 199.
    EXPECT_LE(r.cx, 639);
    EXPECT_LE(r.dx, 199);
}

} // namespace
