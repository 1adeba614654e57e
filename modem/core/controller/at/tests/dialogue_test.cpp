// Dialogues with the command interpreter: a command line, the bytes the
// user gets back, and the registers and stream-layer calls after it.
#include "controller/at/tests/controller_fixture.h"

#include <utility>

namespace
{

// One exchange and what must hold after it. The answer is a bare pointer, and many tables fill it
// from a temporary string's c_str(). That works because the temporaries live until the end of the
// full expression holding the run() call; a list of such steps kept in a variable would point at
// freed text.
struct Step {
    const char *line;
    const char *answer;
    std::vector<std::pair<unsigned, unsigned>> regs; // S-register, value after
    // Each entry must occur somewhere among the calls, in no set order. An empty list checks
    // nothing; it does not mean that the step made no calls.
    std::vector<std::string> calls;                  // among the stream calls
};

// The leading line break belongs to the result, so a command that prints text first shows a blank
// line before OK.
const std::string OK = "\r\nOK\r\n";
const std::string ERR = "\r\nERROR\r\n";

class DialogueTest : public ControllerTest
{
  protected:
    // Plays the steps in order on the same modem. Registers carry over from one step to the next,
    // so moving or removing a row can change what later rows must expect.
    void run(const std::vector<Step> &steps)
    {
        for (const Step &s : steps) {
            // Drops the calls of earlier steps and of the test body, so that a match below can
            // only come from this step's command.
            stream().take_calls();
            EXPECT_EQ(command(s.line), s.answer) << s.line;
            for (const auto &r : s.regs)
                EXPECT_EQ(S(r.first), r.second) << s.line << ": S" << r.first;
            const auto calls = stream().take_calls();
            for (const std::string &call : s.calls)
                EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end())
                    << s.line << ": no " << call;
        }
    }
    // For calls whose arguments do not matter, mostly to show that none was made. A call shorter
    // than the prefix does not match, and an empty list gives false.
    bool any_call_starts(const std::vector<std::string> &calls, const std::string &prefix)
    {
        for (const std::string &c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
};

// The full answer of a command that prints text: ok("0,1") is "0,1\r\n\r\nOK\r\n". Some range
// answers end in a lone line feed instead, such as "0,3\n\r\nOK\r\n", and have to be written out
// in the tables.
std::string ok(const std::string &text)
{
    return text + "\r\n" + OK;
}

} // namespace

TEST_F(DialogueTest, RegisterBitsAndPulseRatio)
{
    // Several commands share a register and may change just their own bits. S100 has 192 as its
    // base: \N2 adds 5 for 197 and \N3 adds 6 for 198. S101 goes from 73 to 105 with \A2, adding
    // 32, and to 121 with |A1, adding 48. %C2 adds 128 to the 13 in S102. A write that leaves the
    // value as it was, such as &K4 here, is still announced to the stream layer.
    run({
        {"AT&P1", OK.c_str(), {{28, 1}, {146, 33}, {147, 10}}, {}},
        {"AT&P3", OK.c_str(), {{28, 3}, {146, 33}, {147, 20}}, {}},
        {"AT&P2", OK.c_str(), {{146, 39}, {147, 20}}, {}},
        {"AT&P4", ERR.c_str(), {{28, 2}, {146, 39}}, {}},
        {"AT&P?", "2\r\n\r\nOK\r\n", {}, {}},
        {"AT&P=?", "0,3\n\r\nOK\r\n", {}, {}},
        {"AT&P=2", ERR.c_str(), {{28, 2}}, {}},
        {"AT\\N2", OK.c_str(), {{100, 197}}, {"CommEscape 5 100"}},
        {"AT\\N3", OK.c_str(), {{100, 198}}, {}},
        {"AT\\N", OK.c_str(), {{100, 192}}, {}},
        {"AT\\N6", ERR.c_str(), {{100, 192}}, {}},
        {"AT\\A0", OK.c_str(), {{101, 73}}, {}},
        {"AT\\A2", OK.c_str(), {{101, 105}}, {}},
        {"AT|A1", OK.c_str(), {{101, 121}}, {}}, // "|" reads as "\"
        {"AT\\A", OK.c_str(), {{101, 73}}, {}},  // no digit acts as 0
        {"AT\\A4", ERR.c_str(), {{101, 73}}, {}},
        {"AT\\Q", ERR.c_str(), {}, {}},
        {"AT%C0", OK.c_str(), {{102, 13}}, {}},
        {"AT%C2", OK.c_str(), {{102, 141}}, {}},
        {"AT&K0", OK.c_str(), {{102, 13}}, {}},
        {"AT&K4", OK.c_str(), {{102, 13}}, {"CommEscape 5 102"}},
        {"AT%C", OK.c_str(), {{102, 13}}, {"CommEscape 5 102"}},
        {"AT%C5", ERR.c_str(), {{102, 13}}, {}},
        {"AT%Q", ERR.c_str(), {}, {}},
    });
    // Zero lies in the range that &P=? reports, but with register 204 set it is refused and S28
    // keeps the 2 from the steps above. set_internal() puts the value there without going through
    // a command line.
    modem_->SRegs().set_internal(204, 1);
    run({{"AT&P0", ERR.c_str(), {{28, 2}}, {}}});
}

TEST_F(DialogueTest, ModulationSelection)
{
    // The fields are modulation (S32, copied to S250), a 0 or 1 in S31, and the lowest and highest
    // rate in S33 and S34. Rates are stored as codes that do not follow speed: 4800 is 12, 9600 is
    // 27 and 33600 is 23, so limits must be compared as rates, not as codes. An empty field keeps
    // its old value, a bad one refuses the command with the registers unchanged, and a semicolon
    // ends the list so that E0 can follow.
    run({
        {"AT+MS=90", OK.c_str(), {{32, 90}, {250, 90}, {33, 21}, {34, 34}}, {}},
        {"AT+MS=34,1,2400,33600", OK.c_str(), {{32, 34}, {31, 1}, {33, 11}, {34, 23}}, {}},
        {"AT+MS=34,1,2400,56000", ERR.c_str(), {{33, 11}, {34, 23}}, {}},
        {"AT+MS=34,1,1200", ERR.c_str(), {{33, 11}}, {}}, // below V.34's lowest
        {"AT+MS=22", OK.c_str(), {{32, 22}, {33, 5}, {34, 5}}, {}},
        {"AT+MS?", ok("22,1,1200,1200").c_str(), {}, {}},
        {"AT+MS=?",
         ok("(21,22,122,23,32,132,34,90,91,103,212),(0,1),(75-56000),(75-56000)").c_str(),
         {},
         {}},
        {"AT+MS=,0", OK.c_str(), {{32, 22}, {31, 0}}, {}},
        {"AT+MS=,2", ERR.c_str(), {{31, 0}}, {}},
        {"AT+MS=32,,4800,9600", OK.c_str(), {{32, 32}, {33, 12}, {34, 27}}, {}},
        {"AT+MS=32,,9600,4800", ERR.c_str(), {{33, 12}, {34, 27}}, {}},
        {"AT+MS=32,,7300", ERR.c_str(), {{33, 12}}, {}},         // not a rate of the table
        {"AT+MS=,,,7200", OK.c_str(), {{33, 12}, {34, 13}}, {}}, // modulation kept
        {"AT+MS=7", ERR.c_str(), {{32, 32}}, {}},
        {"AT+MS=278", ERR.c_str(), {{32, 32}}, {}}, // 22 + 256 is no modulation
        {"AT+MS=V34", ERR.c_str(), {{32, 32}}, {}},
        {"AT+MS=34,1X", ERR.c_str(), {}, {}},
        {"AT+MS", ERR.c_str(), {}, {}},
        {"AT+MS=21;E0", OK.c_str(), {{32, 21}, {13, 0}}, {}},
        {"ATB", OK.c_str(), {{32, 22}, {250, 22}, {33, 5}, {34, 5}}, {}},
    });
}

TEST_F(DialogueTest, ServiceClassAndClassOneFax)
{
    // Choosing a class writes S150 and also moves the modulation in S32: 100 for class 1, 90 for
    // class 0 and 200 for class 8. A command name may be in capitals or in small letters, but
    // "+Fclass" mixes them and is refused.
    run({
        {"AT+FCLASS=?", ok("0,1,8").c_str(), {}, {}},
        {"AT+FCLASS=1", OK.c_str(), {{150, 1}, {32, 100}}, {"CommEscape 3 1"}},
        {"AT+FCLASS?", "1\r\n\r\nOK\r\n", {}, {}},
        {"AT+FCLASS=0", OK.c_str(), {{150, 0}, {32, 90}}, {"CommEscape 3 0"}},
        {"AT+FCLASS=8", OK.c_str(), {{150, 8}, {32, 200}}, {"CommEscape 3 8"}},
        {"at+fclass=0", OK.c_str(), {{150, 0}}, {}},
        {"AT+Fclass=1", ERR.c_str(), {{150, 0}}, {}},
        {"AT+FCLASS", ERR.c_str(), {}, {}},
        {"AT+FCLASS=2", ERR.c_str(), {{150, 0}}, {}},
        {"AT+FCLASS=", ERR.c_str(), {}, {}},
        {"AT+FAE=1", OK.c_str(), {{151, 1}}, {}},
        {"AT+FAE?", "1\r\n\r\nOK\r\n", {}, {}},
        {"AT+FAE=2", ERR.c_str(), {{151, 1}}, {}},
        {"AT+FAE=?", ok("0,1").c_str(), {}, {}},
        {"AT+FTM=?", ok("24,48,72,96,97,98,121,122,145,146").c_str(), {}, {}},
        {"AT+FRH=?", ok("3").c_str(), {}, {}},
        {"AT+FTS=?", ERR.c_str(), {}, {}},
        {"AT+FTM=75", ERR.c_str(), {}, {}},
        {"AT+FRH=4", ERR.c_str(), {}, {}},
        {"AT+FTH=3X", ERR.c_str(), {}, {}},
        {"AT+FTH=", ERR.c_str(), {}, {}},
        {"AT+FXY=1", ERR.c_str(), {}, {}},
        {"AT+F", ERR.c_str(), {}, {}},
        {"AT+FAE", ERR.c_str(), {}, {}},
    });
    // None of the refused fax commands above may have taken the modem out of command state.
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));

    // An accepted command goes online and waits for the fax engine.
    command("AT+FCLASS=1");
    // Clears the calls made by the class change, so that those found below belong to the fax
    // command.
    stream().take_calls();
    EXPECT_EQ(command("AT+FTM=73"), "");
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
    // Taken once and kept, since take_calls() empties the list and two calls have to be looked up
    // in it.
    auto calls = stream().take_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CommCallEnable 7"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "FaxClass1 5 73"), calls.end());
    // The OK is not sent when the command is accepted but when this event arrives from the stream
    // layer, which also brings the modem back to command state.
    stream().stream(35);
    EXPECT_EQ(received(), OK);
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));

    // Without a fax engine that takes it, the command fails at once.
    stream().fax_result = -1;
    EXPECT_EQ(command("AT+FRS=8"), ERR);
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));
}

TEST_F(DialogueTest, V80V8AndIdentification)
{
    // The three +ES fields live in S129 to S131 and are stored from left to right as they are
    // read. A bad second field therefore leaves the first one changed, unlike +MS, which changes
    // nothing when it refuses.
    run({
        {"AT+ES=?", ok("+ES:(0-4),(0-4),(0-5)").c_str(), {}, {}},
        {"AT+ES?", ok("+ES:3,0,2").c_str(), {}, {}},
        {"AT+ES=8", ERR.c_str(), {{129, 3}}, {}},
        {"AT+ES=6,5", ERR.c_str(), {{129, 6}, {130, 0}}, {}}, // the first field stays
        {"AT+ES=3,0,2", OK.c_str(), {{129, 3}, {130, 0}, {131, 2}}, {}},
        {"AT+ES=,4", OK.c_str(), {{129, 3}, {130, 4}}, {}},
        {"AT+ESA=1,2,3,4,5,6,7,8", OK.c_str(), {}, {}},
        {"AT+ESA?", ERR.c_str(), {}, {}},
        {"AT+ESX", ERR.c_str(), {}, {}},
        {"AT+ITF=1,2,3", OK.c_str(), {}, {}},
        {"AT+ITF?", ERR.c_str(), {}, {}},
        {"AT+ITF=?", ERR.c_str(), {}, {}},
        {"AT+GMI", ok("unknown").c_str(), {}, {}},
        {"AT+GMM", ok("Corvane 56K Voice Modem\r\n2.6.16").c_str(), {}, {}},
        {"AT+GMR", ok("Corvane Ltd.\r\nVersion 2.6.16").c_str(), {}, {}},
        {"AT+A8E?", ERR.c_str(), {}, {}},
        {"AT+A8E=?", ERR.c_str(), {}, {}},
        {"AT+A8E", OK.c_str(), {}, {}},
        {"AT+XYZ", ERR.c_str(), {}, {}},
    });
    EXPECT_EQ(command("AT+A8E=6"), OK);
    // With the first field alone the command is accepted, but nothing goes to the V8 side.
    EXPECT_FALSE(any_call_starts(stream().take_calls(), "V8"));
    EXPECT_EQ(command("AT+A8E=6,5,A1,,\"calling\""), OK);
    // The third field is read as hexadecimal, so A1 arrives as 0xA1. The empty fourth field is
    // reported as absent through hasProtocols rather than as a zero value, and the quotes are
    // stripped from the text.
    EXPECT_TRUE(any_call_starts(stream().take_calls(), "V8 1"));
    EXPECT_EQ(stream().v8.originate, 6u);
    EXPECT_EQ(stream().v8.answer, 5u);
    EXPECT_EQ(stream().v8.hasCallFunction, 1u);
    EXPECT_EQ(stream().v8.callFunction, 0xA1u);
    EXPECT_EQ(stream().v8.hasProtocols, 0u);
    EXPECT_EQ(stream().v8.hasText1, 1u);
    EXPECT_STREQ(stream().v8.text1, "calling");
    // This line is 79 characters long, well inside the 128 that are kept, so it is the
    // 64-character text itself that is refused.
    EXPECT_EQ(command("AT+A8E=6,5,,,\"" + std::string(64, 'x') + "\""), ERR);
}

TEST_F(DialogueTest, VoiceCommands)
{
    // Some values are not stored as typed. #VTD takes hexadecimal, so 1A becomes 26, and 100 is
    // 256 and too big for a byte; #VSR keeps 2 for 11025. An empty #SPK field leaves its register
    // alone, here the 5 in S89. #VIP then puts the voice registers back to their initial values,
    // and the rows after it start from those.
    run({
        {"AT#VGT=?", ok("128-228").c_str(), {}, {}},
        {"AT#VGT=200", OK.c_str(), {{74, 200}}, {"Voice 10"}},
        {"AT#VGT=100", ERR.c_str(), {{74, 200}}, {}},
        {"AT#VGT", ERR.c_str(), {}, {}},
        {"AT#VGT?", "200\r\n\r\nOK\r\n", {}, {}},
        {"AT#CID=1", OK.c_str(), {{75, 1}}, {}},
        {"AT#CID=3", ERR.c_str(), {{75, 1}}, {}},
        {"AT#CID=?", ok("0,1,2").c_str(), {}, {}},
        {"AT#VBS=8", OK.c_str(), {{76, 8}}, {}},
        {"AT#VBS=5", ERR.c_str(), {{76, 8}}, {}},
        {"AT#VTM=10", OK.c_str(), {{87, 10}}, {"Voice 7"}},
        {"AT#VTM=?", ok("0,10").c_str(), {}, {}},
        {"AT#VBT=41", ERR.c_str(), {{77, 10}}, {}},
        {"AT#VSR=?", ok("7200,11025").c_str(), {}, {}},
        {"AT#VSR=11025", OK.c_str(), {{91, 2}}, {}},
        {"AT#VSR?", ok("11025").c_str(), {}, {}},
        {"AT#VSR=8000", ERR.c_str(), {{91, 2}}, {}},
        {"AT#VTD=?", ok("FF,FF,FF").c_str(), {}, {}},
        {"AT#VTD=1A,2,ff", OK.c_str(), {{84, 26}, {85, 2}, {86, 255}}, {}},
        {"AT#VTD?", "1A,2,FF\n\r\nOK\r\n", {}, {}},
        {"AT#VTD=100", ERR.c_str(), {{84, 26}}, {}},
        {"AT#SPK=1,,2", OK.c_str(), {{88, 1}, {89, 5}, {90, 2}}, {"Voice 11"}},
        {"AT#SPK=3", ERR.c_str(), {{88, 1}}, {}},
        {"AT#SPK?", "1,5,2\n\r\nOK\r\n", {}, {}},
        {"AT#SPK=?", ok("0-2,0-16,0-3").c_str(), {}, {}},
        {"AT#REV?", ok("1.0").c_str(), {}, {}},
        {"AT#VBQ?", ok("16384").c_str(), {}, {}},
        {"AT#MDL?", ok("unknown\r\nCorvane compatible modem").c_str(), {}, {}},
        {"AT#MFR?", ok("Corvane Ltd.\r\nVersion 2.6.16").c_str(), {}, {}},
        {"AT#BDR=3", OK.c_str(), {}, {}},
        {"AT#VSK?", ok("0").c_str(), {}, {}},
        {"AT#VIP", OK.c_str(), {{74, 153}, {75, 0}, {76, 4}, {84, 0}, {88, 1}, {91, 1}}, {}},
        {"AT#VLS=?", ok("0,2,3,6").c_str(), {}, {}}, // no handset
        {"AT#VLS=1", ERR.c_str(), {{78, 0}}, {}},    // no speakerphone
        {"AT#VLS=5", ERR.c_str(), {{78, 0}}, {}},
        {"AT#VLS=4", OK.c_str(), {{78, 4}}, {"Voice 4"}},
        {"AT#VLS?", "4\r\n\r\nOK\r\n", {}, {}},
        {"AT#RG=1F", OK.c_str(), {}, {"Voice 12"}},
        {"AT#TL=", ERR.c_str(), {}, {}},
        {"AT#CLS=8", OK.c_str(), {{150, 8}, {32, 200}}, {}},
        {"AT#VTS=[1,2", ERR.c_str(), {}, {}},
        {"AT#VTS={5}", ERR.c_str(), {}, {}},
        {"AT#VTS=", ERR.c_str(), {}, {}},
        {"AT#XYZ", ERR.c_str(), {}, {}},
    });
    struct Tone {
        const char *line;
        // Two frequencies in square brackets go out as command 8 with a duration. A key, in braces
        // or bare, goes out as command 9 with its character code; a bare key borrows the duration
        // 10 that S77 still holds, because #VBT=41 was refused above. Arguments not used are 0.
        std::vector<uintptr_t> args; // command, a1, a2, a3
    } tones[] = {
        {"AT#VTS=[941,1336,50]", {8, 941, 1336, 50}},
        {"AT#VTS={#,25}", {9, '#', 25, 0}},
        {"AT#VTS=7", {9, '7', 10, 0}}, // the duration of S77
    };
    for (const Tone &t : tones) {
        stream().voice_args.clear();
        EXPECT_EQ(command(t.line), "") << t.line; // the result follows from the voice path
        // Has to stop the test on failure, because the next line takes the first element.
        ASSERT_EQ(stream().voice_args.size(), 1u) << t.line;
        const auto &v = stream().voice_args[0];
        EXPECT_EQ((std::vector<uintptr_t>{v.command, v.a1, v.a2, v.a3}), t.args) << t.line;
    }

    // Line selection 2 picks up the line for a voice call at once.
    stream().take_calls();
    EXPECT_EQ(command("AT#VLS=2"), "");
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_VOICE));
    EXPECT_TRUE(stream().called("CommStart 0"));
    // Ends the voice call so that the commands below start from an idle modem.
    in_kernel([&] { modem_->ClearModem(); });

    // A voice path that refuses gives ERROR instead of a silent wait.
    stream().voice_result = -1;
    EXPECT_EQ(command("AT#VTX"), ERR);
    EXPECT_EQ(command("AT#VLS=0"), ERR);
    EXPECT_EQ(command("AT#VTS=1"), ERR);
    // The scripted voice path must accept again, or #VRX would answer ERROR too. Accepted, it
    // stays silent while the voice path works.
    stream().voice_result = 0;
    EXPECT_EQ(command("AT#VRX"), "");
    EXPECT_TRUE(stream().called("Voice 3"));
}

namespace
{

class DataOnlyModem : public DialogueTest
{
  protected:
    // The value has to be in the registry before SetUp creates the controller, which is when this
    // hook runs. The empty sub-key means the modem key itself.
    void prepare_registry() override { set_modem_text("", "CVDevice", "Corvane data modem"); }
};

} // namespace

TEST_F(DataOnlyModem, HasNoVoiceCommandsOrVoiceClass)
{
    EXPECT_EQ(command("AT+FCLASS=8"), ERR);
    EXPECT_EQ(S(150), 0u);
    // The same query on the default device lists 0,1,8; here class 8 is gone from the list as well
    // as refused.
    EXPECT_EQ(command("AT+FCLASS=?"), ok("0,1"));
    EXPECT_EQ(command("AT#VGT=200"), ERR);
    // Class 1 remains available through +FCLASS, but the "#" form is refused whatever the class.
    EXPECT_EQ(command("AT#CLS=1"), ERR);
}

TEST_F(DialogueTest, StoredNumbersAndReport)
{
    // There are five numbers, 0 to 4. One that was never stored reads back as an empty line with
    // OK, not as an error. Since &Z takes everything up to the end of the line, the E1 behind the
    // semicolon is stored as text and S13 stays 0.
    run({
        {"AT&Z0=5551234", OK.c_str(), {}, {}},
        {"AT&Z0?", ok("5551234").c_str(), {}, {}},
        {"AT&Z4=9,W12;E1", OK.c_str(), {{13, 0}}, {}}, // the rest of the line is the number
        {"AT&Z4?", ok("9,W12;E1").c_str(), {}, {}},
        {"AT&Z1?", ok("").c_str(), {}, {}},
        {"AT&Z5=1", ERR.c_str(), {}, {}},
        {"AT&Z0", ERR.c_str(), {}, {}},
        {"AT&Z=77", OK.c_str(), {}, {}}, // no digit is number 0
        {"AT&Z0?", ok("77").c_str(), {}, {}},
    });
    // A number longer than a dial string can carry is refused and the
    // stored one stays; the longest that fits is kept whole.
    EXPECT_EQ(command("AT&Z0=" + std::string(80, '1')), ERR);
    EXPECT_EQ(command("AT&Z0?"), ok("77"));
    EXPECT_EQ(command("AT&Z0=" + std::string(79, '2')), OK);
    EXPECT_EQ(command("AT&Z0?"), ok(std::string(79, '2')));
    // The NUL is added as a one-character string because a literal would end there. A number
    // containing it is refused whole, not cut down to the forty digits before it.
    EXPECT_EQ(command("AT&Z0=" + std::string(40, '3') + std::string(1, '\0') + "4"), ERR);
    EXPECT_EQ(command("AT&Z0?"), ok(std::string(79, '2')));

    // Puts a short number back for the listing below, which prints all five; Phone4 still comes
    // from the steps at the top.
    command("AT&Z0=5551234");
    // &W1 saves the registers as they stand at that point in the line, so stored profile 1 shows
    // S00=002 and S07=045 while profile 0 stays undefined.
    command("ATS0=2S7=45&W1");
    EXPECT_EQ(command("AT&V"),
              "Active Profile:\r\n"
              "S00=002 S01=000 S02=043 S03=013 S04=010 S05=008 S06=002 S07=045 \r\n"
              "S08=002 S09=006 S10=007 S11=100 S12=050 \r\n"
              "Stored Profile 0:\r\n"
              "Not defined\r\n"
              "Stored Profile 1:\r\n"
              "S00=002 S01=000 S02=043 S03=013 S04=010 S05=008 S06=002 S07=045 \r\n"
              "S08=002 S09=006 S10=007 S11=100 S12=050 \r\n"
              "Telephone Numbers:\r\n"
              "Phone0=5551234\r\n"
              "Phone1=\r\n"
              "Phone2=\r\n"
              "Phone3=\r\n"
              "Phone4=9,W12;E1\r\n" +
                  OK);
}

TEST_F(DialogueTest, DialForms)
{
    // In the dial call, 84 is the character code of T and 80 that of P. The choice is kept in S16,
    // 1 for tone and 0 for pulse, and outlives the call: "ATD555" dials in pulse only because the
    // row before it used P.
    struct Case {
        const char *line;
        const char *dialled; // the CommDial call, or "" when none
        unsigned s16;
        unsigned sub_state;
    } cases[] = {
        {"ATDT5551234", "CommDial 84 5551234", 1, MDM_SUB_ORIGINATING},
        {"atdp123", "CommDial 80 123", 0, MDM_SUB_ORIGINATING},
        {"ATD555", "CommDial 80 555", 0, MDM_SUB_ORIGINATING}, // mode of S16
        {"ATT D,9W1", "CommDial 84 ,9W1", 1, MDM_SUB_ORIGINATING},
        {"ATDT,12", "CommDial 84 T,12", 1, MDM_SUB_ORIGINATING},
        {"ATDT123;", "CommDial 84 123;", 1, MDM_SUB_IDLE}, // stays in command state
    };
    for (const Case &c : cases) {
        stream().take_calls();
        EXPECT_EQ(command(c.line), "") << c.line;
        auto calls = stream().take_calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.dialled), calls.end()) << c.line;
        EXPECT_EQ(S(16), c.s16) << c.line;
        EXPECT_EQ(modem_->GetSubState(), c.sub_state) << c.line;
        // Drops the call so that the next row starts idle. S16 is not reset by this, which the
        // "ATD555" row relies on.
        in_kernel([&] { modem_->ClearModem(); });
    }

    // The dial string went to the dialler's check first.
    command("ATDT42");
    // The check sees the string with its mode letter, while the dial call carries the letter as a
    // separate code.
    EXPECT_TRUE(stream().called("CheckDial T42"));
    in_kernel([&] { modem_->ClearModem(); });
    stream().take_calls();
    // A non-zero result from the check refuses the number: the user gets ERROR and no dial call is
    // made.
    stream().check_dial_result = 1;
    EXPECT_EQ(command("ATDT4x2"), ERR);
    EXPECT_FALSE(any_call_starts(stream().take_calls(), "CommDial"));
    stream().check_dial_result = 0;

    // ATD alone goes off hook in originate mode without dialling.
    EXPECT_EQ(command("ATD"), "");
    auto calls = stream().take_calls();
    EXPECT_FALSE(any_call_starts(calls, "CommDial"));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CommStart 1"), calls.end());
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_DATA_ORIGINATE));
    in_kernel([&] { modem_->ClearModem(); });

    // A dial string ending in ";" is answered OK once dialled.
    command("ATDT123;");
    // This event from the stream layer ends the dialling and brings the OK that the command itself
    // held back.
    stream().line(13);
    EXPECT_EQ(received(), OK);

    // DL dials the last number again, also after a hang-up; DS a stored one.
    command("ATH");
    // Lets the hang-up finish in virtual time, so that its output can be thrown away before the
    // next answer is compared.
    clock_run_for(10);
    received();
    stream().take_calls();
    // The last number is kept as typed, with its mode letter and semicolon. That semicolon also
    // keeps the modem in command state, so the next line can store a number without a hang-up in
    // between.
    EXPECT_EQ(command("ATDL"), "Dialing... T123;");
    EXPECT_TRUE(stream().called("CommDial 84 123;"));
    command("AT&Z2=5550000");
    stream().take_calls();
    // The stored number has no mode letter, so the mode in force is put in front of it: after ATP,
    // number 2 is announced as P5550000 and dialled with 80.
    command("ATP");
    EXPECT_EQ(command("ATDS2"), "Dialing... P5550000");
    EXPECT_TRUE(stream().called("CommDial 80 5550000"));
    in_kernel([&] { modem_->ClearModem(); });
    EXPECT_EQ(command("ATDS=2"), "Dialing... P5550000");
    in_kernel([&] { modem_->ClearModem(); });
    EXPECT_EQ(command("ATDS3"), ERR); // nothing stored
    // 5 is beyond the last stored number, 4. Both refusals must leave the modem idle.
    EXPECT_EQ(command("ATDS5"), ERR);
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_IDLE));
}

TEST_F(DialogueTest, DialRefusals)
{
    // Longer than the number buffer: refused, nothing dialled, the last
    // number kept.
    command("ATDT5551234;");
    stream().take_calls();
    // Both lines fit into the 128 characters of a command line, so the number's own limit refuses
    // them. Eighty digits are too many with or without a mode letter; the longest accepted below
    // is T and 79 digits.
    EXPECT_EQ(command("ATDT" + std::string(80, '9')), ERR);
    EXPECT_EQ(command("ATD" + std::string(80, '9')), ERR);
    EXPECT_FALSE(any_call_starts(stream().take_calls(), "CommDial"));
    EXPECT_STREQ(modem_->GetNumber(), "T5551234;");
    EXPECT_EQ(command("ATDT" + std::string(79, '9')), "");
    EXPECT_STREQ(modem_->GetNumber(), ("T" + std::string(79, '9')).c_str());
    in_kernel([&] { modem_->ClearModem(); });

    // Not in online command state.
    stream().stream(17);
    // Calls the handler directly to reach online command state, which spares the test the guard
    // times around a typed "+++".
    in_kernel([&] { modem_->EscapeSequenceDetected(); });
    received();
    EXPECT_EQ(command("ATDT123"), ERR);
    in_kernel([&] { modem_->ClearModem(); });
}

namespace
{

class PulseOnlyCountry : public DialogueTest
{
  protected:
    // Written before the controller exists, so that it already finds the pulse setting when it is
    // created and opened.
    void prepare_registry() override { set_modem_text("Strings1", "88", "P"); }
};

} // namespace

TEST_F(PulseOnlyCountry, ToneDiallingIsRefused)
{
    EXPECT_EQ(S(16), 0u);
    EXPECT_EQ(command("ATT"), ERR);
    EXPECT_EQ(command("ATDT123"), ERR);
    // The whole string is searched, not just its first letter: a T after pulse digits refuses the
    // number before anything is dialled.
    EXPECT_EQ(command("ATDP12T3"), ERR);
    EXPECT_FALSE(any_call_starts(stream().take_calls(), "CommDial"));
    // With no mode letter the dial follows S16, which starts at 0 here, so the number goes out in
    // pulse.
    EXPECT_EQ(command("ATD123"), "");
    EXPECT_TRUE(stream().called("CommDial 80 123"));
    in_kernel([&] { modem_->ClearModem(); });
}

TEST_F(DialogueTest, TestLinesAndHardwareParameters)
{
    // Test 23 runs "x1 S11=0 dt0": X1, S11 = 0 and a tone dial of "0".
    EXPECT_EQ(command("AT%T23"), "");
    EXPECT_EQ(S(56), 1u);
    EXPECT_EQ(S(11), 0u);
    EXPECT_TRUE(stream().called("CommDial 84 0"));
    // The test line has placed a real dial through the normal path; it must be cleared before
    // another line can run.
    in_kernel([&] { modem_->ClearModem(); });
    // Test 90 runs "S32=254 S145=90 A".
    EXPECT_EQ(command("AT%T90"), "");
    EXPECT_EQ(S(32), 254u);
    EXPECT_EQ(S(145), 90u);
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_DATA_ANSWER));
    in_kernel([&] { modem_->ClearModem(); });
    // A number with no test line behind it is an error, not an empty line answered OK.
    EXPECT_EQ(command("AT%T1"), ERR);

    stream().properties[80] = 0x1A2B;
    // Properties are written in decimal and read back in hexadecimal: 4660 comes back as 0x1234.
    // "{" works like "[". Property 82 was never given a value, so reading it fails. Commands
    // joined by a semicolon print their texts one after the other and share a single OK.
    run({
        {"AT[P80?", ok("0x1A2B").c_str(), {}, {}},
        {"AT[P81=4660", OK.c_str(), {}, {"GenericService 1"}},
        {"AT{P81?", ok("0x1234").c_str(), {}, {}},
        {"AT[P82?", ERR.c_str(), {}, {}},
        {"AT[P80", ERR.c_str(), {}, {}},
        {"AT[Q", ERR.c_str(), {}, {}},
        {"AT*X", ERR.c_str(), {}, {}},
        {"AT+GMR;+GMI", ok("Corvane Ltd.\r\nVersion 2.6.16\r\nunknown").c_str(), {}, {}},
    });
    stream().set_property_result = -1;
    EXPECT_EQ(command("AT[P81=1"), ERR);
}

TEST_F(DialogueTest, BadInputKeepsWhatWasStored)
{
    command("ATS7=50");
    // A thousand characters: the line keeps its first 128.
    std::string line = "ATS0=1" + std::string(994, 'G');
    // The 128 characters kept are S0=1 and a run of G, which is no command. S0 is set before the
    // error and stays set.
    EXPECT_EQ(command(line), ERR);
    EXPECT_EQ(S(0), 1u);
    // Bytes above 127 and NUL are no commands.
    EXPECT_EQ(command("ATS0=2\xC1"), ERR);
    EXPECT_EQ(S(0), 2u);
    // The length 11 is given because the constructor would otherwise stop at the NUL. S0 stays 3,
    // so nothing behind the NUL is carried out.
    EXPECT_EQ(command(std::string("ATS0=3\0S0=4", 11)), ERR);
    EXPECT_EQ(S(0), 3u);
    EXPECT_EQ(command("AT\xFF"), ERR);
    // Numbers too long for 32 bits do not come round to a small value.
    EXPECT_EQ(command("ATE4294967296"), ERR);
    EXPECT_EQ(S(13), 0u);
    // S-register values are reduced to a byte rather than refused, so even this number is answered
    // OK, where E gives ERROR.
    EXPECT_EQ(command("ATS7=99999999999999999999"), OK);
    EXPECT_EQ(S(7), 255u);
    EXPECT_EQ(command("ATS99999999999=1"), OK);
    EXPECT_EQ(command("ATS1=7S36=7"), OK);
    EXPECT_EQ(S(1), 0u);
    EXPECT_EQ(S(36), 0u);
    // Ten hexadecimal digits need 40 bits. The field is refused and S84 keeps its 0.
    EXPECT_EQ(command("AT#VTD=FFFFFFFFFF"), ERR);
    EXPECT_EQ(S(84), 0u);
    EXPECT_EQ(command("AT+MS=99999999999999"), ERR);
    EXPECT_EQ(S(32), 90u);
}

TEST_F(DialogueTest, ResetOfAFreshModemIsTheFactoryOne)
{
    EXPECT_EQ(S(161), 2u);
    command("ATS0=5");
    // The reset works in two stages: the registers are back at once, as S0 shows before any time
    // has passed, but OK is held until the virtual clock has moved on, here by 310 ms.
    EXPECT_EQ(command("ATZ"), ""); // no stored profile is asked for: no ERROR
    EXPECT_EQ(S(0), 0u);
    clock_run_for(310);
    EXPECT_EQ(received(), OK);
}
