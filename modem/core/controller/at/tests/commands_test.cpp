// The command line: building it from the user's bytes, echo, "AT", and the
// basic commands that read and write S-registers.
#include "controller/at/tests/controller_fixture.h"

// These tests drive the controller as a user would: type() queues bytes on the scripted port, one
// data notification makes the controller read them, and received() empties what came back, so each
// expectation covers just the bytes since the previous one.
TEST_F(ControllerTest, EchoAndNewLineBeforeTheFirstAnswer)
{
    modem_->SRegs().set_internal(13, 1);
    type("AT\r");
    EXPECT_EQ(received(), "AT\r\r\nOK\r\n");
    type("ATI3\r");
    EXPECT_EQ(received(), "ATI3\r\r\nunknown\r\nCorvane compatible modem\r\n\r\nOK\r\n");
    type("ATS0?\r");
    EXPECT_EQ(received(), "ATS0?\r\r\n0\r\n\r\nOK\r\n");
    type("ATV0\r");
    // V0 already governs the answer to its own line: the code 0 and a carriage return, with no
    // line feed. The echoed carriage return before it is still there because V1 held when it was
    // typed; in the next two exchanges it is gone.
    EXPECT_EQ(received(), "ATV0\r0\r");
    type("AT\r");
    EXPECT_EQ(received(), "AT0\r"); // numeric: no line break before the code
    type("hello\r");
    EXPECT_EQ(received(), "hello"); // no "AT": nothing but the echo (V0)
}

TEST_F(ControllerTest, LineEditing)
{
    modem_->SRegs().set_internal(13, 1);
    type("\x08"); // backspace on an empty line does nothing
    EXPECT_EQ(received(), "");
    type("ATQ\x08S0=3\n\r");
    // Backspace is echoed as back, blank, back, which wipes the Q from the screen as well as from
    // the line, leaving ATS0=3. The line feed is neither echoed nor stored.
    EXPECT_EQ(received(), "ATQ\x08 \x08S0=3\r\r\nOK\r\n");
    EXPECT_EQ(S(0), 3u);

    modem_->SRegs().set_internal(13, 0);
    // "ATS0=4" and 122 blanks fill exactly 128 characters, so S7=9 starts at the 129th and S7
    // keeps its initial 60.
    std::string long_line = "ATS0=4" + std::string(122, ' ') + "S7=9"; // 132 characters
    EXPECT_EQ(command(long_line), "\r\nOK\r\n");
    EXPECT_EQ(S(0), 4u);
    EXPECT_EQ(S(7), 60u) << "characters past the 128th are dropped";
}

TEST_F(ControllerTest, RegisterCommands)
{
    // Rows run in order on one modem and build on each other: "ATS7" expects the 44 that 300 - 256
    // left there. Refused rows name a register too, to show what it still holds.
    struct Case {
        const char *line, *answer;
        unsigned reg, value;
    } cases[] = {
        {"ATS0=2", "\r\nOK\r\n", 0, 2},
        {"ATS0?", "2\r\n\r\nOK\r\n", 0, 2},
        {"ATS7=300", "\r\nOK\r\n", 7, 44},  // modulo 256
        {"ATS1=5", "\r\nOK\r\n", 1, 0},     // protected
        {"ATS36=5", "\r\nOK\r\n", 36, 0},   // protected
        {"ATS45=9", "\r\nOK\r\n", 45, 250}, // the stream layer's own
        {"ATS12=", "\r\nOK\r\n", 12, 0},
        {"ATS", "\r\nERROR\r\n", 0, 2},
        {"ATS7", "\r\nERROR\r\n", 7, 44},
        {"ATE0V1", "\r\nOK\r\n", 15, 1},
        {"ATE2", "\r\nERROR\r\n", 13, 0},
        {"ATE=?", "0,1\n\r\nOK\r\n", 13, 0},
        {"ATX=?", "0,4\n\r\nOK\r\n", 56, 4},
        {"ATX?", "4\r\n\r\nOK\r\n", 56, 4},
        {"ATX=3", "\r\nERROR\r\n", 56, 4},
        {"ATX=", "\r\nOK\r\n", 56, 0},
        {"ATX5", "\r\nERROR\r\n", 56, 0},
        {"AT X3 ;", "\r\nOK\r\n", 56, 3},
        {"at&a7&d1&e1", "\r\nOK\r\n", 70, 7},
        {"AT&A8", "\r\nERROR\r\n", 70, 7},
        {"AT%E3", "\r\nOK\r\n", 39, 3},
        {"ATY1", "\r\nOK\r\n", 161, 1},
        {"ATB", "\r\nOK\r\n", 32, 22},
        {"ATB0", "\r\nOK\r\n", 34, 5},
        {"ATBE1", "\r\nERROR\r\n", 13, 0},
        {"ATX2X9X0", "\r\nERROR\r\n", 56, 2}, // commands before the error stay
        {"ATG", "\r\nERROR\r\n", 56, 2},
        {"xxATX1", "\r\nOK\r\n", 56, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(command(c.line), c.answer) << c.line;
        EXPECT_EQ(S(c.reg), c.value) << c.line << ": S" << c.reg;
    }
    // The row with &a7&d1&e1 checks just S70; these two registers hold the results of its other
    // commands.
    EXPECT_EQ(S(63), 1u);
    EXPECT_EQ(S(71), 1u);
}

TEST_F(ControllerTest, RegisterWritesTellTheStreamLayer)
{
    command("ATS7=50");
    auto calls = stream().take_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CommEscape 5 7"), calls.end());
    command("ATS300=1");
    calls = stream().take_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CommEscape 5 300"), calls.end());
    // The call names register 300, but the value 1 must not land in register 0, which reads of 300
    // fall back to.
    EXPECT_EQ(S(0), 0u);
    command("ATS1=3");
    calls = stream().take_calls();
    // A protected register is answered OK, yet the ignored write is not announced.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "CommEscape 5 1"), calls.end());
    // The stream layer's own writes are stored as they come and tell nobody.
    in_kernel([&] {
        EXPECT_EQ(stream().table->PutSRegister(0, 1, 5), 0);
        EXPECT_EQ(stream().table->GetSRegister(0, 7), 50);
        EXPECT_EQ(stream().table->GetSRegister(0, 300), 0); // register 0 above 255
    });
    // Protection binds the command line only: S1 ignored 3 from ATS1=3 but takes 5 through the
    // table.
    EXPECT_EQ(S(1), 5u);
    EXPECT_TRUE(stream().take_calls().empty());
}

TEST_F(ControllerTest, RepeatLastLine)
{
    command("ATS0=1S0?");
    EXPECT_EQ(command("A/"), "1\r\n\r\nOK\r\n");
    // If E7 replaced the kept line, a/ would answer ERROR instead of printing S0 again.
    command("ATE7"); // refused lines are not kept
    EXPECT_EQ(command("a/"), "1\r\n\r\nOK\r\n");
}

TEST_F(ControllerTest, SpeakerCommandsSetTheVolume)
{
    command("ATM2");
    auto calls = stream().take_calls();
    EXPECT_EQ(calls.back(), "CommEscape 2 2");
    command("ATL3");
    EXPECT_EQ(stream().take_calls().back(), "CommEscape 2 3");
    EXPECT_EQ(command("ATM4"), "\r\nERROR\r\n");
    // take_calls() empties the list, so this is a new call: the refused M4 sends the level again,
    // still the 3 set by L3.
    EXPECT_EQ(stream().take_calls().back(), "CommEscape 2 3");
    command("ATM0");
    EXPECT_EQ(stream().take_calls().back(), "CommEscape 2 0");
}
