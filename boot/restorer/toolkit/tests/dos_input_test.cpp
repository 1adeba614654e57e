// Input through the DOS screen: terminal keys to toolkit key codes, shift
// keys alone, mouse records, the host's Close and focus, idle waits.
#include "screen.h"

#include "dos.h"

#include <gtest/gtest.h>

namespace
{

using namespace dos;

// Boots a headless machine with a DOS screen on it for each test. The tests feed terminal bytes,
// shift flags or host events into the machine and compare what GetInput makes of them. The screen
// is deleted before the machine halts, as its destructor still has the adapter to put back.
struct Input : ::testing::Test {
    TDOSScreen *screen = nullptr;
    void SetUp() override
    {
        Options o;
        o.headless = true;
        machine::boot(o);
        screen = new TDOSScreen;
    }
    void TearDown() override
    {
        delete screen;
        machine::halt();
    }
    struct Got {
        uint16_t code;
        int16_t a, b;
    };
    // A timeout of 0 makes GetInput answer 0 as soon as nothing is waiting, which ends the loop.
    std::vector<Got> drain()
    {
        std::vector<Got> out;
        Got g{};
        while (screen->GetInput(g.code, g.a, g.b, 0))
            out.push_back(g);
        return out;
    }
};

TEST_F(Input, TerminalKeysBecomeToolkitKeyCodes)
{
    // The expected codes are sums: 0x100 marks a key that is no plain character, 0x200 is Shift,
    // 0x400 Ctrl and 0x800 Alt. Ctrl+F4 is 0x100 + 0x400 + 7 = 0x507, and Ctrl+A is 0x400 + 'a' =
    // 0x461. A capital letter carries no Shift bit, and the two UTF-8 bytes of é become the one
    // code page 437 character 0x82.
    struct Case {
        const char *bytes;
        uint16_t code;
    } cases[] = {
        {"\x1b[1;5S", 0x507},
        {"\x1b[1;5S", 0x507},
        {"\x1b[1;3S", 0x907},
        {"\x1bOS", 0x107},
        {"\x1b ", 0x820},
        {"\x1b_", 0x85F},
        {"\x1b[21~", 0x10D},
        {"\x1b[24~", 0x10F},
        {"\x1b[1;2Q", 0x305},
        {"\x1b[Z", 0x301},
        {"\t", 0x101},
        {"\r", 0x102},
        {"\x7f", 0x100},
        {"y", 0x79},
        {"Y", 0x59},
        {"\x1by", 0x879},
        {"\x1b[A", 0x118},
        {"\x1b[B", 0x119},
        {"\x1b[D", 0x116},
        {"\x1b[C", 0x117},
        {"\x1b[1;2C", 0x317},
        {"\x1b[1;5C", 0x517},
        {"\x1b[1;3C", 0x917},
        {"\x1b[5~", 0x114},
        {"\x1b[6~", 0x115},
        {"\x1b[2~", 0x110},
        {"\x1b[3~", 0x111},
        {"\x1b[H", 0x112},
        {"\x1b[F", 0x113},
        {"\x1b[4~", 0x113},
        {"\x1b[E", 0x11A},
        {"\x01", 0x461},
        {"\x1b\x01", 0xC61},
        {"\x1b"
         "1",
         0x831},
        {"?", 0x3F},
        {"\xc3\xa9", 0x82},
    };
    for (auto &c : cases) {
        machine::feed(c.bytes);
        auto got = drain();
        // Each sequence must give exactly one record; a stray second one would also spoil the next
        // case.
        ASSERT_EQ(got.size(), 1u) << testing::PrintToString(c.bytes);
        EXPECT_EQ(got[0].code, cmKeyInput);
        EXPECT_EQ(got[0].a, int16_t(c.code)) << testing::PrintToString(c.bytes);
    }
}

TEST_F(Input, ShiftKeysAloneAndNotAlone)
{
    struct Step {
        uint8_t flags;
        const char *key;
    };
    // A modifier counts as a key of its own only when it is pressed and released with nothing in
    // between. Alt (0x08) alone gives 0x11D, but with x typed meanwhile only Alt+x, 0x878,
    // arrives. Two modifiers held together give nothing, in whichever order they are let go.
    struct Case {
        std::vector<Step> steps;
        std::vector<uint16_t> codes;
    } cases[] = {
        {{{0x08, nullptr}, {0x00, nullptr}}, {0x11D}},
        {{{0x04, nullptr}, {0x00, nullptr}}, {0x11C}},
        {{{0x02, nullptr}, {0x00, nullptr}}, {0x11B}},
        {{{0x08, nullptr}, {0x08, "x"}, {0x00, nullptr}}, {0x878}},
        {{{0x0C, nullptr}, {0x04, nullptr}, {0x00, nullptr}}, {}},
        {{{0x04, nullptr}, {0x0C, nullptr}, {0x04, nullptr}}, {}},
    };
    for (auto &c : cases) {
        std::vector<uint16_t> codes;
        for (auto &s : c.steps) {
            machine::shift_flags(s.flags, 0);
            if (s.key)
                machine::feed(s.key);
            // Drained after each step, so that GetInput meets every flag state in turn and not
            // just the last one.
            for (auto g : drain())
                codes.push_back(uint16_t(g.a));
        }
        EXPECT_EQ(codes, c.codes);
    }
}

TEST_F(Input, MouseRecordsCountCellsInHundredths)
{
    // Terminal reports count from 1 and the toolkit from 0 in hundredths, so 13;8 becomes 1200 and
    // 700.
    machine::feed("\x1b[<0;13;8M\x1b[<0;13;8m\x1b[<0;13;8M\x1b[<0;13;8m");
    machine::feed("\x1b[<2;1;1M\x1b[<34;41;25M");
    auto got = drain();
    std::vector<uint16_t> codes;
    for (auto g : got)
        codes.push_back(g.code);
    // The first press is preceded by a move to its cell; the second in the same cell comes at once
    // and is a double click, 32 instead of 8. The right button has 64 for its press.
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 8, 16, 32, 16, 1, 64, 1}));
    EXPECT_EQ(got[1].a, 1200);
    EXPECT_EQ(got[1].b, 700);
    EXPECT_EQ(got[7].a, 4000);
    EXPECT_EQ(got[7].b, 2400);
    // Presses far apart in time are two presses.
    machine::feed("\x1b[<2;41;25m\x1b[<0;3;3M\x1b[<0;3;3m");
    // The cell stays the same, so the second's delay alone turns what would be 32 into a fresh 8.
    machine::advance(1000);
    machine::feed("\x1b[<0;3;3M");
    codes.clear();
    for (auto g : drain())
        codes.push_back(g.code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{128, 1, 8, 16, 8}));
}

TEST_F(Input, HostCloseFocusAndIdleWaits)
{
    machine::close_request();
    machine::focus(false);
    machine::focus(true);
    auto got = drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, cmQuitRequest);
    EXPECT_EQ(got[1].code, cmDeactivated);
    EXPECT_EQ(got[2].code, cmActivated);

    uint16_t code;
    int16_t a, b;
    // Counted beforehand, so that the entry at this index is the wait made by the next call.
    size_t waits = machine::waits().size();
    EXPECT_EQ(screen->GetInput(code, a, b, 550), 0);
    EXPECT_GE(machine::now_ms(), 550u);
    EXPECT_EQ(machine::waits().at(waits).timeout_ms, 550u);

    // The key arrives 100 ms into a practically endless wait and must end it.
    machine::at(machine::now_ms() + 100, [] { machine::feed("k"); });
    EXPECT_EQ(screen->GetInput(code, a, b, 0x7FFFFFFF), 1);
    EXPECT_EQ(a, 'k');
}

// Boots for itself because the fixture leaves idle support at its default. The recorded waits stay
// empty although the time-out passes, so the time was spent polling.
TEST(InputWithoutIdle, PollsUntilTheTimeOut)
{
    Options o;
    o.headless = true;
    o.idle_supported = false;
    machine::boot(o);
    auto *screen = new TDOSScreen;
    uint16_t code;
    int16_t a, b;
    EXPECT_EQ(screen->GetInput(code, a, b, 200), 0);
    EXPECT_GE(machine::now_ms(), 200u);
    EXPECT_TRUE(machine::waits().empty());
    delete screen;
    machine::halt();
}

} // namespace
