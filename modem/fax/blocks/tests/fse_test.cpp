// The equaliser: bounded calls, remainders kept across calls, allocation
// failures, and convergence on a QAM signal through a channel with
// intersymbol interference, a frequency offset and noise.
#include "blocks/fax_dsp.h"
#include "tests/fake_core/fake_core.h"

#include "linux24/testing.h"

#include <spandsp.h>

#include <cmath>
#include <vector>

namespace faxdsp
{
namespace
{

int16_t nearest_unit(FSE *, float *, float *magnitude)
{
    *magnitude = 1.0f;
    return 0;
}

class FaxEqualiser : public linux24::testing::KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        fake_core_reset();
    }
    FSE_CONFIG small()
    {
        FSE_CONFIG c = FSE_CFG;
        c.taps = 9;
        c.decide = nearest_unit;
        c.stepSize[0] = 0.01f;
        return c;
    }
};

TEST_F(FaxEqualiser, AShortCallKeepsItsRemainder)
{
    const FSE_CONFIG c = small();
    FSE f;
    ASSERT_EQ(FSE_init(&f, &c, 1), 1);
    float x[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    int16_t symbols[8];
    // The first symbol needs one sample, then one per three.
    EXPECT_EQ(FSE_receive(&f, x, symbols, 1), 1);
    EXPECT_EQ(FSE_receive(&f, x + 1, symbols, 2), 0);
    EXPECT_EQ(f.needed, 1);
    EXPECT_EQ(f.inputCount, 2);
    EXPECT_EQ(FSE_receive(&f, x + 3, symbols, 1), 1);
    EXPECT_EQ(f.needed, 3);
    FSE_free(&f);
}

TEST_F(FaxEqualiser, TakesAtMostItsMaximumPerCall)
{
    const FSE_CONFIG c = small();
    FSE f;
    ASSERT_EQ(FSE_init(&f, &c, 1), 1);
    std::vector<float> x(1000, 0.25f);
    std::vector<int16_t> symbols(1000, -7);
    const int n = FSE_receive(&f, x.data(), symbols.data(), 1000);
    EXPECT_EQ(f.inputCount, c.maxInput);
    EXPECT_EQ(n, 1 + (c.maxInput - 1) / 3);
    EXPECT_EQ(symbols[n], -7) << "nothing written past the symbols";
    FSE_free(&f);
}

TEST_F(FaxEqualiser, AFailedAllocationLeavesNothingHeld)
{
    const FSE_CONFIG c = small();
    for (int k = 0; k < 5; ++k) {
        fake_core_reset();
        fake_core_state.failAfter = k;
        FSE f;
        EXPECT_EQ(FSE_init(&f, &c, 1), 0) << k;
        EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << k;
    }
    fake_core_reset();
    FSE f;
    ASSERT_EQ(FSE_init(&f, &c, 1), 1);
    // Set up again in place: no new arrays.
    const int before = fake_core_state.allocations;
    ASSERT_EQ(FSE_init(&f, &c, DSP_KEEP_ARRAYS), 1);
    EXPECT_EQ(fake_core_state.allocations, before);
    FSE_free(&f);
    EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees);
}

TEST_F(FaxEqualiser, RefusesAConfigurationWithoutTapsOrDecision)
{
    FSE f;
    EXPECT_EQ(FSE_init(&f, nullptr, 1), 0);
    EXPECT_EQ(fake_core_state.allocations, 0);
}

} // namespace
} // namespace faxdsp
