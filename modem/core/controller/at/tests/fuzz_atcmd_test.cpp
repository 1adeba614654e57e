// Runs the command interpreter for a bounded time on command lines built
// from the command set's own words and on random mutations of them; the
// sanitizers turn any write past a buffer into a failure, and the checks
// below catch what was stored where it does not fit.
//
// MEROVIA_FUZZ_SECONDS sets the time (default 10), MEROVIA_FUZZ_SEED the
// seed (default: from the clock, printed on failure).
#include "controller/at/tests/controller_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

namespace
{

const char *const kWords[] = {
    "AT",
    "at",
    "A/",
    "E",
    "E1",
    "Q0",
    "V0",
    "V1",
    "X4",
    "S0=",
    "S7?",
    "S3=",
    "S255=",
    "S1=",
    "S36=",
    "S45=",
    "S300=",
    "=",
    "?",
    "=?",
    ",",
    ";",
    " ",
    "&F",
    "&W",
    "&W1",
    "&Z",
    "&Z0=",
    "&Z4=L",
    "&Z1?",
    "&V",
    "&P",
    "&K",
    "%C",
    "%T",
    "%T23",
    "%T90",
    "%E",
    "\\N",
    "\\A",
    "[P",
    "{P80?",
    "*B",
    "#UD",
    "#VGT=",
    "#CID=",
    "#VLS=",
    "#VTS=[",
    "#VTS={",
    "#VTD=",
    "#SPK=",
    "#VSR=",
    "#VRX",
    "#VTX",
    "#CLS=",
    "#MDL?",
    "+MS=",
    "+MS?",
    "+MS=?",
    "+FCLASS=",
    "+fclass=",
    "+FTM=",
    "+FRH=",
    "+FAE=",
    "+FAE?",
    "+ES=",
    "+ESA=",
    "+ITF=",
    "+A8E=",
    "+GMR",
    "+GMM",
    "D",
    "DT",
    "DP",
    "DL",
    "DS",
    "DS=",
    "W",
    ",",
    "!",
    "@",
    "Z",
    "Z1",
    "H",
    "H1",
    "O",
    "A",
    "I",
    "I4",
    "I7",
    "I5",
    "B0",
    "L3",
    "M2",
    "N1",
    "Y1",
    "T",
    "P",
    "\"",
    "]",
    "}",
    "FF",
    "1",
    "0",
    "255",
    "256",
    "33600",
    "4294967295",
    "99999999999999999999",
    "\x08",
    "\x7f",
    "\xff",
    "\x80",
    "", // "" stands for a NUL byte
};

const char *const kSeeds[] = {
    "ATZ",
    "ATE0V1Q0&C1&D2S0=0",
    "AT+MS=34,1,2400,33600",
    "AT&Z0=5551234&Z0?",
    "ATDS0",
    "AT+FCLASS=1;+FTH=3",
    "AT#CLS=8#VLS=0#VTS=[941,1336,50]",
    "AT+A8E=6,5,A1,,\"x\",\"y\"",
    "AT&V",
    "ATI3I7",
    "ATDT5551234;",
    "AT#SPK=1,,2#VTD=1A,2,FF",
    "AT+ES=3,0,2+ESA=1,2",
    "AT[P80?",
    "AT%T23",
    "AT&P3&K0\\N3\\A2",
    "ATS7=300S12=2",
    "AT+GMR;+GMI;+GMM",
};

unsigned env_number(const char *name, unsigned fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

class AtFuzz : public ControllerTest
{
  protected:
    std::string word(std::mt19937 &rng)
    {
        const size_t n = sizeof(kWords) / sizeof(kWords[0]);
        const char *w = kWords[rng() % n];
        return *w ? std::string(w) : std::string(1, '\0');
    }

    std::string make_line(std::mt19937 &rng)
    {
        std::string s;
        switch (rng() % 4) {
        case 0: // words of the command set
            s = "AT";
            for (unsigned i = rng() % 12; i > 0; --i)
                s += word(rng);
            break;
        case 1: // random bytes
            s = "AT";
            for (unsigned i = rng() % 200; i > 0; --i)
                s += static_cast<char>(rng() & 0xFF);
            break;
        default: { // a mutated seed
            s = kSeeds[rng() % (sizeof(kSeeds) / sizeof(kSeeds[0]))];
            for (unsigned i = 1 + rng() % 6; i > 0; --i) {
                const size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
                switch (rng() % 4) {
                case 0:
                    s.insert(at, word(rng));
                    break;
                case 1:
                    if (at < s.size())
                        s.erase(at, 1 + rng() % 4);
                    break;
                case 2:
                    if (at < s.size())
                        s[at] = static_cast<char>(rng() & 0xFF);
                    break;
                default:
                    s.insert(at, std::string(1 + rng() % 300, static_cast<char>('0' + rng() % 10)));
                    break;
                }
            }
            break;
        }
        }
        // The line end is the user's: keep it from ending the line early.
        for (char &c : s)
            if (c == '\r')
                c = ' ';
        return s + "\r";
    }

    // Puts the modem back where the next line is read as commands.
    void settle()
    {
        if (modem_->GetMdmState() != MDM_STATE_COMMAND || modem_->GetSubState() != MDM_SUB_IDLE)
            in_kernel([&] { modem_->ClearModem(); });
        SRegClass &s = modem_->SRegs();
        s.set_internal(3, 13);
        s.set_internal(4, 10);
        s.set_internal(14, 0);
    }

    void check(const std::string &line, const std::string &out)
    {
        ASSERT_LT(out.size(), 64u * 1024) << "line: " << ::testing::PrintToString(line);
        ASSERT_LE(std::strlen(modem_->GetNumber()), 80u);
        ASSERT_EQ(S(1), 0u) << ::testing::PrintToString(line);
        ASSERT_EQ(S(36), 0u) << ::testing::PrintToString(line);
    }
};

} // namespace

TEST_F(AtFuzz, CommandLinesNeverOverrunOrStoreTooMuch)
{
    const unsigned seconds = env_number("MEROVIA_FUZZ_SECONDS", 10);
    const unsigned seed = env_number(
        "MEROVIA_FUZZ_SEED",
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    SCOPED_TRACE("MEROVIA_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    unsigned lines = 0;
    while (std::chrono::steady_clock::now() < end) {
        const std::string line = make_line(rng);
        received();
        type(line);
        if (rng() % 16 == 0)
            clock_run_for(rng() % 500); // delayed results, #UD lines, dial delays
        check(line, received());
        if (HasFatalFailure())
            return;
        settle();
        ++lines;
    }
    // Whatever was stored fits what reads it back.
    for (unsigned n = 0; n < 5; ++n) {
        const std::string answer = command("AT&Z" + std::to_string(n) + "?");
        ASSERT_LE(answer.find('\r'), 79u) << answer;
    }
    clock_run_for(5000);
    EXPECT_GT(lines, 100u);
    RecordProperty("lines", static_cast<int>(lines));
}
