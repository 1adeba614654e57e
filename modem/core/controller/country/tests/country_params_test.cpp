// Country accessors, validators and the loading of the country into the
// S-registers and the hardware, against the controller's registers and the
// stream layer's hardware properties of this test.
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "controller/country/country.h"
#include "country_testutil.h"
#include "stream_fakes.h"

namespace
{

using namespace country_test;
using namespace stream_fakes;

// Accessors read both the country record and the S-registers, all of them global, so SetUp resets
// the two together with the logs of register and property writes. Tests may then change single
// bytes or registers freely.
class CountryParams : public testing::Test
{
  protected:
    void SetUp() override
    {
        restore_builtin();
        std::memset(sregs, 0, sizeof sregs);
        sreg_writes.clear();
        props_set.clear();
    }
    // Takes an offset from the start of the record, where data begins at 28: set_byte(28, v)
    // changes data[0]. The valid range is 28 to 221, and nothing checks it.
    static void set_byte(int record_offset, unsigned char v)
    {
        get_country_set()->data[record_offset - 28] = v;
    }
};

// Values of the built-in United States record as the accessors give them,
// with their units applied.
TEST_F(CountryParams, BuiltInValuesThroughTheAccessors)
{
    // The accessors share one signature, so a row is enough for each. The mask does not fit a
    // positive int and is compared as the negative number with the same bits.
    struct Case {
        const char *name;
        int (*get)(void);
        int want;
    } cases[] = {
        {"GetPulseDialDigitPattern", GetPulseDialDigitPattern, 1},
        {"GetDTMFHighToneLevel", GetDTMFHighToneLevel, 6},
        {"GetDialToneHoleTime", GetDialToneHoleTime, 255},
        {"GetDelayBeforeRingCountResettingInMcs", GetDelayBeforeRingCountResettingInMcs, 6500000},
        {"GetMinRingSignalPeriodInMcs", GetMinRingSignalPeriodInMcs, 12000},
        {"GetMaxRingSignalPeriodInMcs", GetMaxRingSignalPeriodInMcs, 96000},
        {"GetMinRingCadenceOnTimeInMcs", GetMinRingCadenceOnTimeInMcs, 150000},
        {"GetBusyDetectionCyclesNumber", GetBusyDetectionCyclesNumber, 4},
        {"GetAnswerToneValidationTime", GetAnswerToneValidationTime, 10},
        {"GetShuntRelayOnTimeDuringOffHook", GetShuntRelayOnTimeDuringOffHook, 5},
        {"GetTADReceiveGain", GetTADReceiveGain, 3},
        {"GetFailedAttemptsNumberBeforeBlockingFurtherAttempts",
         GetFailedAttemptsNumberBeforeBlockingFurtherAttempts, 255},
        {"GetDialToneValidationTime", GetDialToneValidationTime, 25},
        {"GetDTMFHighAndLowToneLevelDifference", GetDTMFHighAndLowToneLevelDifference, 2},
        {"GetDialToneCallProgressFilterIndex", GetDialToneCallProgressFilterIndex, 5},
        {"GetNoDialToneTimeOutDuration", GetNoDialToneTimeOutDuration, 50},
        {"GetMinPauseBetweenRingSequencesInMcs", GetMinPauseBetweenRingSequencesInMcs, 100000},
        {"GetMaxPauseBetweenRingSequencesInMcs", GetMaxPauseBetweenRingSequencesInMcs, 400000},
        {"GetMinRingCadenceOnTimeFirstInMcs", GetMinRingCadenceOnTimeFirstInMcs, 300000},
        {"GetMaxRingCadenceOnTimeFirstInMcs", GetMaxRingCadenceOnTimeFirstInMcs, 2500000},
        {"GetMinRingCadenceOnTimeForFirstSequenceInMcs",
         GetMinRingCadenceOnTimeForFirstSequenceInMcs, 500000},
        {"GetMaxRingCadenceOnTimeInMcs", GetMaxRingCadenceOnTimeInMcs, 2500000},
        {"GetBusyToneCallProgressFilterIndex", GetBusyToneCallProgressFilterIndex, 6},
        {"GetDefaultDTMFDialSpeed", GetDefaultDTMFDialSpeed, 100},
        {"GetDefaultNoAnswerTimeout", GetDefaultNoAnswerTimeout, 60},
        {"GetDataFaxCarrierDisconnectThreshold", GetDataFaxCarrierDisconnectThreshold, 53},
        {"GetTimeoutForRingIdentification", GetTimeoutForRingIdentification, 100},
        {"GetCallProgressSamplesBufferLength", GetCallProgressSamplesBufferLength, 666},
        {"GetDigitalImpairmentsMask", GetDigitalImpairmentsMask, static_cast<int>(0x800024A0u)},
        {"GetEndUniversalRingTimeoutInMcs", GetEndUniversalRingTimeoutInMcs, 220000},
        {"GetDelayBeforeUniversalRingCountResettingInMcs",
         GetDelayBeforeUniversalRingCountResettingInMcs, 8000000},
        {"GetAdditAttenToBeepgenVoice", GetAdditAttenToBeepgenVoice, 0},
        {"GetCodecType", GetCodecType, 9},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.get(), c.want) << c.name;
    // Kept out of the table because this accessor takes an index.
    EXPECT_EQ(GetRingFreqValueInHz(0), 15);
    EXPECT_EQ(GetRingFreqValueInHz(1), 60);
}

TEST_F(CountryParams, RulesOfTheirOwn)
{
    // Zeros show the lower limits: a ring frequency of 0 is given as 1, and the two universal ring
    // times as 10000 and 1000 microseconds, not 0. 0xF6 is read as a signed byte, 246 - 256 = -10.
    set_byte(152, 0);
    set_byte(154, 0);
    set_byte(155, 0);
    set_byte(147, 0xF6);
    EXPECT_EQ(GetRingFreqValueInHz(0), 1);
    // An index other than 0 or 1, negative ones included, gives a fixed 80 instead of reading
    // beyond the two entries.
    EXPECT_EQ(GetRingFreqValueInHz(2), 80);
    EXPECT_EQ(GetRingFreqValueInHz(-1), 80);
    EXPECT_EQ(GetEndUniversalRingTimeoutInMcs(), 10000);
    EXPECT_EQ(GetDelayBeforeUniversalRingCountResettingInMcs(), 1000);
    EXPECT_EQ(GetAdditAttenToBeepgenVoice(), -10);

    EXPECT_EQ(GetRingCadenceOffTimeInMcs(), 3500000); // S48 = 0: the record's 35 x 100 ms
    // A nonzero S48 overrides the record and has a finer unit: 7 x 10 ms = 70000 microseconds.
    sregs[48] = 7;
    EXPECT_EQ(GetRingCadenceOffTimeInMcs(), 70000);

    // The flag is the reverse of S16: 0 there means pulse dialling.
    sregs[16] = 0;
    EXPECT_EQ(GetPulseDialingFlag(), 1);
    sregs[16] = 1;
    EXPECT_EQ(GetPulseDialingFlag(), 0);

    sregs[6] = 4;
    sregs[11] = 95;
    sregs[203] = 9;
    // S6 serves both the dial-tone wait and the blind-dial pause.
    EXPECT_EQ(GetDialToneWaitTime(), 4);
    EXPECT_EQ(GetBlindDialPause(), 4);
    EXPECT_EQ(GetDTMFBetweenDigitsInterval(), 95);
    EXPECT_EQ(GetBlacklistingTimeout(), 9);
}

TEST_F(CountryParams, PulseTimingFollowsS146AndS147)
{
    // Has to come first: SetUp zeroed S146 and S147, and with S147 at 0 the getters would bypass
    // the registers. The load turns the record's 36 ms make and 64 ms break into 1000 / 100 = 10
    // pulses a second (S147) and a make share of 36 percent (S146).
    LoadCountryDataFromRegistry();
    EXPECT_EQ(sregs[147], 10);
    EXPECT_EQ(sregs[146], 36);
    EXPECT_EQ(GetPulseDialMakeTime(), 36);
    EXPECT_EQ(GetPulseDialBreakTime(), 64);
    sregs[146] = 40;
    EXPECT_EQ(GetPulseDialMakeTime(), 40);
    EXPECT_EQ(GetPulseDialBreakTime(), 60);
    // 20 pulses a second leave 50 ms for each; 40 percent of that is 20 ms make, and the remaining
    // 30 ms are break.
    sregs[147] = 20;
    EXPECT_EQ(GetPulseDialMakeTime(), 20);
    EXPECT_EQ(GetPulseDialBreakTime(), 30);
    // The user clears S147: straight from the record.
    sregs[147] = 0;
    set_byte(28, 33);
    set_byte(29, 67);
    EXPECT_EQ(GetPulseDialMakeTime(), 33);
    EXPECT_EQ(GetPulseDialBreakTime(), 67);
}

TEST_F(CountryParams, Validators)
{
    // A validator corrects the value in place and answers 1 if it was acceptable, 0 if it had to
    // change it. Rows sit on both sides of a limit where one exists. For DTMF speed and ring count
    // 0 is accepted although it lies outside the range: speed 10 becomes 50 and ring count -1
    // becomes 1, but 0 stays.
    struct Case {
        const char *name;
        int (*validate)(int *);
        int in, out, acceptable;
    } cases[] = {
        {"DTMF speed 0", ValidateDTMFDialSpeed, 0, 0, 1},
        {"DTMF speed 10", ValidateDTMFDialSpeed, 10, 50, 0},
        {"DTMF speed 50", ValidateDTMFDialSpeed, 50, 50, 1},
        {"DTMF speed 150", ValidateDTMFDialSpeed, 150, 150, 1},
        {"DTMF speed 151", ValidateDTMFDialSpeed, 151, 150, 0},
        {"rings 0", ValidateRingCountForAutoanswer, 0, 0, 1},
        {"rings 3", ValidateRingCountForAutoanswer, 3, 3, 1},
        {"rings 256", ValidateRingCountForAutoanswer, 256, 255, 0},
        {"rings -1", ValidateRingCountForAutoanswer, -1, 1, 0},
        {"dial-tone wait 0", ValidateDialToneWaitTime, 0, 2, 0},
        {"dial-tone wait 65", ValidateDialToneWaitTime, 65, 65, 1},
        {"dial-tone wait 66", ValidateDialToneWaitTime, 66, 65, 0},
        {"no answer 0", ValidateNoAnswerTimeOut, 0, 1, 0},
        {"no answer 255", ValidateNoAnswerTimeOut, 255, 255, 1},
        {"level 127", ValidateSignalTransmissionLevel, 127, 127, 1},
        {"level 128", ValidateSignalTransmissionLevel, 128, 248, 0},
        {"level 247", ValidateSignalTransmissionLevel, 247, 248, 0},
        {"level 248", ValidateSignalTransmissionLevel, 248, 248, 1},
    };
    for (const Case &c : cases) {
        // A copy, because the validator writes through the pointer.
        int v = c.in;
        EXPECT_EQ(c.validate(&v), c.acceptable) << c.name;
        EXPECT_EQ(v, c.out) << c.name;
    }
}

TEST_F(CountryParams, LoadIntoSRegistersAndHardware)
{
    sregs[0] = 0;   // acceptable: not written back
    sregs[6] = 100; // replaced by the validator, then by the record's wait time
    // Six different values, so that each property in the list below can be traced to its byte: 97
    // goes to property 74, 98 to 75, 99 to 100, 100 to 101, 112 to 85 and 118 to 87.
    set_byte(97, 1);
    set_byte(98, 2);
    set_byte(99, 3);
    set_byte(100, 4);
    set_byte(112, 5);
    set_byte(118, 6);
    set_byte(119, 20); // default DTMF speed below the country's range
    EXPECT_EQ(LoadCountryDataFromRegistry(), 0);

    // Order counts as well as values. S6 appears twice: 100 is first cut to 65, then the record's
    // 2 replaces it and stays. S11 gets 50 because the default speed of 20 is raised to the
    // minimum. S0 is missing, as 0 needed no correction.
    const std::vector<std::pair<int, int>> want{
        {6, 65},   {11, 50},  {7, 60},  {24, 50}, {8, 2},     {10, 128}, {16, 1},
        {147, 10}, {146, 36}, {144, 0}, {53, 0},  {148, 80},  {6, 2},    {92, 2},
        {149, 0},  {72, 19},  {200, 0}, {201, 5}, {202, 120}, {203, 5},  {204, 0},
    };
    EXPECT_EQ(sreg_writes, want);
    const std::vector<std::pair<unsigned int, unsigned int>> props{{74, 1},  {75, 2}, {100, 3},
                                                                   {101, 4}, {85, 5}, {87, 6}};
    EXPECT_EQ(props_set, props);

    // A country without pulse timing and with pulse dialling.
    sreg_writes.clear();
    // Make and break add up to 0 here, so no rate can be worked out by division; S147 and S146
    // must both become 0.
    set_byte(28, 0);
    set_byte(29, 0);
    // Byte 85 is stored reversed in S16: 1 in the record gives 0 in the register, which the
    // accessor reports as pulse dialling.
    set_byte(85, 1);
    LoadCountryDataFromRegistry();
    EXPECT_EQ(sregs[147], 0);
    EXPECT_EQ(sregs[146], 0);
    EXPECT_EQ(sregs[16], 0);
    EXPECT_EQ(GetPulseDialingFlag(), 1);
}

} // namespace
