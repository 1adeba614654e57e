// The machine as a DOS program meets it: clock, host services, vectors and
// interrupts, the VGA registers and planes, the mouse driver.
#include "dos.h"

#include <gtest/gtest.h>

namespace
{

using namespace dos;

// Drives the emulated machine as a DOS program would, through int86, port I/O and peeks and pokes,
// and checks the outcome there or through the machine:: inspection calls. Each Machine test starts
// from a fresh headless boot and ends in a halt; calling boot again inside a test replaces the
// adapter or idle setting for what follows. Time is simulated and moves by advance or by a wait,
// while input arrives as terminal bytes through feed. The last test needs no booted machine and
// checks the command line.
struct Machine : ::testing::Test {
    void SetUp() override { boot(); }
    void TearDown() override { machine::halt(); }
    void boot(Options::Adapter adapter = Options::Adapter::vga, bool idle = true)
    {
        Options o;
        o.headless = true;
        o.adapter = adapter;
        o.idle_supported = idle;
        machine::boot(o);
    }
};

TEST_F(Machine, TickClockWrapsAtMidnightAndSetsTheFlag)
{
    // Starting two ticks short of the day's 1573040, the four ticks give 1573039, 0, 1 and 2, and
    // the byte at 40:70 turns from 0 to 1 on the way.
    machine::set_ticks(1573040 - 2);
    EXPECT_EQ(peekd(0x40, 0x6C), 1573040u - 2);
    EXPECT_EQ(peekb(0x40, 0x70), 0);
    machine::advance(220); // four ticks of 55 ms
    EXPECT_EQ(peekd(0x40, 0x6C), 2u);
    EXPECT_EQ(peekb(0x40, 0x70), 1);
}

TEST_F(Machine, IdleWaitsForItsTimeOutOnceAndReportsSupport)
{
    Regs r;
    r.ax = 0x1680;
    r.cx = 0;
    r.dx = 300;
    int86(0x2F, r);
    EXPECT_EQ(r.al(), 0);
    ASSERT_EQ(machine::waits().size(), 1u);
    EXPECT_EQ(machine::waits()[0].timeout_ms, 300u);
    EXPECT_EQ(machine::now_ms(), 300u);

    // Input that comes meanwhile ends the wait there.
    machine::at(400, [] { machine::feed("a"); });
    // From 300 ms this wait would run to 1300, but the key fed at 400 cuts it short.
    r = {};
    r.ax = 0x1680;
    r.dx = 1000;
    int86(0x2F, r);
    EXPECT_EQ(machine::now_ms(), 400u);

    boot(Options::Adapter::vga, false);
    r = {};
    r.ax = 0x1680;
    int86(0x2F, r);
    // Without idle support AL stays as passed in, the low half of 0x1680, and no wait is recorded.
    EXPECT_EQ(r.al(), 0x80);
    EXPECT_TRUE(machine::waits().empty());
}

TEST_F(Machine, CloseIsAskedForAndAnsweredOnceTheProgramIsAware)
{
    Regs r;
    r.ax = 0x168F;
    r.dx = 0x0001;
    int86(0x2F, r);
    r = {};
    r.ax = 0x168F;
    r.dx = 0x0100;
    int86(0x2F, r);
    EXPECT_EQ(r.ax, 0x168F); // not chosen
    machine::close_request();
    r = {};
    r.ax = 0x168F;
    r.dx = 0x0100;
    int86(0x2F, r);
    EXPECT_EQ(r.ax, 0);
    r = {};
    // DH 3 clears the pending request, so the query after it must leave AX at 0x168F again.
    r.ax = 0x168F;
    r.dx = 0x0300;
    int86(0x2F, r);
    r = {};
    r.ax = 0x168F;
    r.dx = 0x0100;
    int86(0x2F, r);
    EXPECT_EQ(r.ax, 0x168F);

    r = {};
    r.ax = 0x168E;
    r.dx = 0;
    r.es = transfer_segment;
    r.di = 0;
    // Six bytes take in the terminating zero; the call gets the address in ES:DI but no length.
    copy_in(transfer_segment, 0, "Title", 6);
    int86(0x2F, r);
    EXPECT_EQ(machine::title(), "Title");
}

TEST_F(Machine, HandlersWaitWhileInterruptsAreOffAndCtrlCReachesTheBreakVector)
{
    int breaks = 0, mouse_calls = 0;
    setvect(0x23, far_handler([&](Regs &) { ++breaks; }));
    Regs r;
    int86(0x33, r);
    r = {};
    r.ax = 0x0C;
    r.cx = 0x7F;
    uint32_t h = far_handler([&](Regs &) { ++mouse_calls; });
    r.es = uint16_t(h >> 16);
    r.dx = uint16_t(h);
    int86(0x33, r);

    // One feed carries Ctrl-C and a mouse press. Both counters must stay at 0 until enable and
    // then rise by exactly one: held back, neither lost nor doubled.
    disable();
    machine::feed("\x03\x1b[<0;5;5M");
    EXPECT_EQ(breaks, 0);
    EXPECT_EQ(mouse_calls, 0);
    enable();
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(mouse_calls, 1);
    r = {};
    r.ax = 0x1000;
    int86(0x16, r);
    EXPECT_EQ(r.ax, 0x2E03); // and Ctrl-C is a key
    EXPECT_EQ(getvect(0x23) >> 16, 0xF000u);
    // Vector 0x23 sits at 0x23 * 4 = 0x8C, offset word first, so its segment is the word at 0x8E.
    EXPECT_EQ(peekw(0, 0x8E), 0xF000);
}

TEST_F(Machine, MouseCountsPixelsByTheVideoModeAtReset)
{
    // The terminal report 13;8 counts from 1, so it means column 12, row 7. Columns are 8 pixels
    // wide in both cases, giving 96; rows are 16 pixels in mode 18 and 8 in mode 3, giving 112 and
    // 56.
    struct Case {
        uint8_t mode;
        int x, y;
    } cases[] = {{18, 8 * 12, 16 * 7}, {3, 8 * 12, 8 * 7}};
    for (auto c : cases) {
        boot();
        pokeb(0x40, 0x49, c.mode);
        Regs r;
        int86(0x33, r);
        EXPECT_EQ(r.ax, 0xFFFF);
        // Mode 3 goes back in after the reset: a driver that looked at the mode during the event
        // would report 56 instead of 112 in the first case.
        pokeb(0x40, 0x49, 3);
        Regs got;
        r = {};
        r.ax = 0x0C;
        r.cx = 0x02; // left press
        uint32_t h = far_handler([&](Regs &m) { got = m; });
        r.es = uint16_t(h >> 16);
        r.dx = uint16_t(h);
        int86(0x33, r);
        machine::feed("\x1b[<0;13;8M");
        EXPECT_EQ(got.ax, 0x03); // moved there and pressed
        EXPECT_EQ(got.cx, c.x);
        EXPECT_EQ(got.dx, c.y);
    }
}

TEST_F(Machine, MouseCursorIsDrawnIntoTextMemoryAndTakenAwayAgain)
{
    pokew(0xB800, (3 * 80 + 4) * 2, 0x1741);
    Regs r;
    int86(0x33, r);
    r = {};
    r.ax = 4;
    r.cx = 4 * 8;
    r.dx = 3 * 8;
    int86(0x33, r);
    r = {};
    r.ax = 1;
    int86(0x33, r);
    // The colours are inverted and the character kept: 0x1741 passes the mask unchanged, and XOR
    // 0x7700 makes it 0x6041.
    EXPECT_EQ(machine::cell(4, 3), (0x1741 & 0x77FF) ^ 0x7700);
    r = {};
    r.ax = 2;
    int86(0x33, r);
    EXPECT_EQ(machine::cell(4, 3), 0x1741);
}

TEST_F(Machine, VgaRegistersBehaveAsOnTheAdapter)
{
    // CRTC 0-7 are write protected while bit 7 of 11h is set.
    outp(0x3D4, 0);
    // Register 11h boots as 0x8E, bit 7 set, so this write is refused. 11h itself is outside the
    // protected range, which is why 0x0E can be written there to lift the protection.
    outp(0x3D5, 0x12);
    EXPECT_EQ(machine::crtc(0), 0x5F);
    outp(0x3D4, 0x11);
    outp(0x3D5, 0x0E);
    outp(0x3D4, 0);
    outp(0x3D5, 0x12);
    EXPECT_EQ(machine::crtc(0), 0x12);

    // Reading 3DA resets the attribute flip-flop; its retrace bit comes and goes.
    outp(0x3C0, 0x05);
    // The byte before chose register 5 and left the port expecting data. Without the reset, 0x01
    // would land in register 5 and 0x3F would be taken as an index.
    inp(0x3DA);
    outp(0x3C0, 0x01);
    outp(0x3C0, 0x3F);
    EXPECT_EQ(machine::attribute(1), 0x3F);
    EXPECT_EQ(machine::attribute(5), 0x05);
    uint8_t a = inp(0x3DA) & 8, b = inp(0x3DA) & 8;
    EXPECT_NE(a, b);

    // Text memory: even bytes to plane 0, odd to plane 1.
    pokew(0xB800, 10, 0x1E58);
    EXPECT_EQ(machine::plane(0)[10], 0x58);
    EXPECT_EQ(machine::plane(1)[10], 0x1E);
    EXPECT_EQ(machine::cell(5, 0), 0x1E58);
    EXPECT_EQ(peekb(0xA000, 0), 0); // not decoded in text mode

    // Plane 2 through A000 as a font loader sets it up; then B800 is gone.
    struct {
        uint16_t port;
        uint8_t index, value;
    } plane2[] = {{0x3C4, 2, 4}, {0x3C4, 4, 6}, {0x3CE, 4, 2}, {0x3CE, 5, 0}, {0x3CE, 6, 4}};
    // These writes limit writing to plane 2, turn odd/even addressing off for writes and for
    // reads, select plane 2 for reading and move the window to 64 KB at A0000. A400:0001 is then
    // plane offset 0x4001.
    for (auto w : plane2) {
        outp(w.port, w.index);
        outp(uint16_t(w.port + 1), w.value);
    }
    uint8_t before = machine::plane(2)[0x4001];
    pokeb(0xA400, 1, uint8_t(before + 1));
    EXPECT_EQ(machine::plane(2)[0x4001], uint8_t(before + 1));
    EXPECT_EQ(peekb(0xA400, 1), uint8_t(before + 1));
    EXPECT_EQ(machine::plane(0)[0x4001], 0);
    pokew(0xB800, 10, 0);
    EXPECT_EQ(machine::cell(5, 0), 0x1E58);
}

TEST_F(Machine, PlainAdapterHasTextMemoryButNoVgaRegisters)
{
    boot(Options::Adapter::plain);
    Regs r;
    r.ax = 0x1A00;
    int86(0x10, r);
    EXPECT_NE(r.al(), 0x1A);
    EXPECT_EQ(inp(0x3CC), 0xFF);
    pokew(0xB800, 0, 0x0741);
    EXPECT_EQ(machine::line(0).substr(0, 1), "A");
}

TEST(Options, LayerCommandLine)
{
    struct Case {
        std::vector<const char *> argv;
        bool ok;
    } cases[] = {
        {{"p", "--hd", "a.img", "--hd", "b.img", "--fd", "f.img", "--", "--x"}, true},
        {{"p", "--adapter", "vga14", "--no-idle", "--geometry", "16,63"}, true},
        {{"p", "--help"}, true},
        {{"p", "--bogus"}, false},
        {{"p", "--hd"}, false},
        {{"p", "--adapter", "cga"}, false},
        {{"p", "--geometry", "0,63"}, false},
        {{"p", "--geometry", "16,64"}, false},
    };
    for (auto &c : cases) {
        Options o;
        std::string message;
        std::vector<char *> argv;
        for (auto a : c.argv)
            argv.push_back(const_cast<char *>(a));
        EXPECT_EQ(parse_options(int(argv.size()), argv.data(), o, message), c.ok) << c.argv[1];
        EXPECT_EQ(message.empty(), c.ok);
    }
    Options o;
    std::string message;
    const char *argv[] = {"p", "--hd", "a.img", "--hd", "b.img", "--fd", "f.img", "--", "--x"};
    ASSERT_TRUE(parse_options(9, const_cast<char **>(argv), o, message));
    // Repeated --hd options add up in order, and what follows -- is kept for the program even when
    // it looks like an option.
    EXPECT_EQ(o.hard_disks, (std::vector<std::string>{"a.img", "b.img"}));
    EXPECT_EQ(o.diskette, "f.img");
    EXPECT_EQ(o.arguments, std::vector<std::string>{"--x"});

    // The usage names the program as it was started, without its folder.
    EXPECT_EQ(usage("/opt/merovia/bin/mbrundo").rfind("usage: mbrundo [--hd IMAGE]", 0), 0u);
    EXPECT_EQ(usage("mbrundo").find("PROGRAM"), std::string::npos);
    const char *help[] = {"p", "--help"};
    ASSERT_TRUE(parse_options(2, const_cast<char **>(help), o, message));
    EXPECT_TRUE(o.help);

    const char *bad[] = {"p", "--bogus"};
    // The callback would return 0, so a 2 can only come from the refused command line.
    EXPECT_EQ(run(2, const_cast<char **>(bad), [](const std::vector<std::string> &) { return 0; }),
              2);
}

} // namespace
