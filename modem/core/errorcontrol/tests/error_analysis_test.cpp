// The error analysis from the registers as a controller reset leaves them:
// periods, the history's bounds, the threshold and counting switched off.
#include "errorcontrol/tests/ec_double.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

class ErrorAnalysis : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
    EcDouble d;
    ErrorAnalyser &a() { return d.ec->oErrorAnalyser; }

    // One period of S135 ticks, bad or not.
    void period(bool bad, uint32_t ticks)
    {
        if (bad)
            EARegisterBadSubUnit(&a());
        for (uint32_t i = 0; i < ticks; ++i)
            EARegister10MSPeriod(&a());
    }
};

TEST_F(ErrorAnalysis, InitReadsTheRegisters)
{
    EXPECT_EQ(EAInit(d.ec.get(), 0), 12u);
    EXPECT_EQ(a().periodMs, 1000u);
    EXPECT_EQ(a().capacity, 100u);
    EXPECT_EQ(a().enabled, 1u);
    EXPECT_EQ(a().ignoring, 1u);
    d.sregs[137] = 4;
    d.sregs[141] = 6;
    EXPECT_EQ(EAInit(d.ec.get(), 0), 4u);
    EXPECT_EQ(EAInit(d.ec.get(), 1), 6u);

    struct Case {
        int history;
        uint32_t capacity;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{100, 100}, Case{101, 100}, Case{255, 100}}) {
        d.sregs[136] = c.history;
        EAInit(d.ec.get(), 0);
        EXPECT_EQ(a().capacity, c.capacity) << c.history;
    }
    d.sregs[137] = 0;
    EXPECT_EQ(EAInit(d.ec.get(), 0), 0u);
    EXPECT_EQ(a().enabled, 0u);
}

TEST_F(ErrorAnalysis, ThirdBadPeriodAsksForALowerRate)
{
    d.sregs[135] = 3; // 30 ms
    d.sregs[136] = 10;
    d.sregs[137] = 3;
    EAInit(d.ec.get(), 0);
    // Ignoring until the pump enables counting.
    period(true, 3);
    EXPECT_EQ(a().count, 0u);
    EXPECT_EQ(EAMustDecreaseRate(&a()), 0u);
    EAResumeCountingErrors(&a());
    period(true, 3);
    period(true, 3);
    EXPECT_EQ(EAMustDecreaseRate(&a()), 0u);
    period(false, 2);
    EXPECT_EQ(a().count, 2u); // the third period is not complete
    period(true, 1);
    EXPECT_EQ(EAMustDecreaseRate(&a()), 1u);
    EAIgnoreErrors(&a());
    EXPECT_EQ(EAMustDecreaseRate(&a()), 0u);
    EXPECT_EQ(a().count, 0u);
}

TEST_F(ErrorAnalysis, TheHistoryDropsItsOldestPeriods)
{
    d.sregs[135] = 1;
    d.sregs[136] = 4;
    d.sregs[137] = 2;
    EAInit(d.ec.get(), 0);
    EAResumeCountingErrors(&a());
    period(true, 1);
    period(true, 1);
    EXPECT_EQ(EAMustDecreaseRate(&a()), 1u);
    for (int i = 0; i < 3; ++i)
        period(false, 1);
    EXPECT_EQ(a().count, 4u);
    EXPECT_EQ(EAMustDecreaseRate(&a()), 0u); // one bad period left of four
    // Threshold 0: off whatever happens.
    d.sregs[137] = 0;
    EAInit(d.ec.get(), 0);
    EAResumeCountingErrors(&a());
    for (int i = 0; i < 5; ++i)
        period(true, 1);
    EXPECT_EQ(a().count, 0u);
    EXPECT_EQ(EAMustDecreaseRate(&a()), 0u);
}

} // namespace
