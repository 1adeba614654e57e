// The small FIR: identity and one-sample delay across blocks, a reset that
// starts from silence, a coefficient swap, and creation without memory.
#include "lowspeed/k56fir.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class K56Fir : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

TEST_F(K56Fir, IdentityDelayAndReset)
{
    const float identity[5] = {1, 0, 0, 0, 0};
    const float delay[5] = {0, 1, 0, 0, 0};
    K56FIR *f = k56fir_create(nullptr, identity, 5);
    ASSERT_NE(f, nullptr);
    float a[4] = {1, 2, 3, 4};
    k56fir_progress(f, a, 4);
    EXPECT_EQ(std::vector<float>(a, a + 4), std::vector<float>({1, 2, 3, 4}));

    k56fir_setCoef(f, delay);
    float b[3] = {5, 6, 7};
    k56fir_progress(f, b, 3);
    EXPECT_EQ(std::vector<float>(b, b + 3), std::vector<float>({4, 5, 6})); // across blocks

    k56fir_reset(f);
    float c[2] = {8, 9};
    k56fir_progress(f, c, 2);
    EXPECT_EQ(std::vector<float>(c, c + 2), std::vector<float>({0, 8}));
    k56fir_delete(f);

    // A sum of small products kept in extended precision.
    const float taps[3] = {1e8f, 1, -1e8f};
    K56FIR *g = k56fir_create(nullptr, taps, 3);
    float d[3] = {1, 1, 1};
    k56fir_progress(g, d, 3);
    EXPECT_EQ(d[2], 1.0f);
    k56fir_delete(g);
}

TEST_F(K56Fir, CreationWithoutMemory)
{
    const float identity[1] = {1};
    EXPECT_EQ(k56fir_create(nullptr, identity, 0), nullptr);
    for (unsigned skip = 0; skip < 2; ++skip) {
        linux24::fail_allocations(1, skip);
        EXPECT_EQ(k56fir_create(nullptr, identity, 71), nullptr) << skip;
        linux24::fail_allocations(0);
    }
}

} // namespace
