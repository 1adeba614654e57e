// The fax tests' fixture: a booted kernel, the fake core reset, and blocks
// of work run inside a float section of the kernel, as the module runs
// them.  Also the conversions to and from spandsp's 16-bit samples.
#ifndef MEROVIA_MODEM_FAX_TESTS_FAX_TEST_H
#define MEROVIA_MODEM_FAX_TESTS_FAX_TEST_H

#include "tests/fake_core/fake_core.h"

#include "linux24/testing.h"
#include "lowspeed/float_section.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace fax_test
{

// fn inside a float section of the kernel.
inline void in_float(const std::function<void()> &fn)
{
    linux24::testing::in_kernel([&] {
        unsigned char area[FLOAT_SAVE_AREA_SIZE];
        const unsigned int token = FloatPrefix(area);
        fn();
        FloatSuffix(token, area);
    });
}

class FaxKernelTest : public linux24::testing::KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        fake_core_reset();
    }
    void TearDown() override
    {
        EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << "fax memory left behind";
        KernelTest::TearDown();
    }
    static void in_float(const std::function<void()> &fn) { fax_test::in_float(fn); }
};

// spandsp's samples and ours: full scale is 1.0.
inline std::vector<float> to_float(const int16_t *in, int n)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = in[i] / 32768.0f;
    return v;
}

inline std::vector<int16_t> to_int16(const float *in, int n)
{
    std::vector<int16_t> v(n);
    for (int i = 0; i < n; ++i) {
        const float s = std::round(in[i] * 32768.0f);
        v[i] = static_cast<int16_t>(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
    }
    return v;
}

inline std::vector<float> sine(double hz, double amplitude, int n, int start = 0)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * (start + i) / 8000.0));
    return v;
}

} // namespace fax_test

#endif
