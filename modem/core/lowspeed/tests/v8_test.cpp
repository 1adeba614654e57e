// The V.8 negotiation: our caller against our answerer on the same samples,
// the sequences each sends, the JM's reduction and the report, the status
// codes and their time-outs, and the filters at their response points.
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/v8_tables.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{

class V8 : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

V8Negotiation caller, answerer;

struct Exchange {
    std::vector<int> callerCodes, answererCodes;
    int callerDone = -1, answererDone = -1; // block of code 10
};

// Both sides in blocks of `block` samples, each hearing the other's last
// block attenuated by `lossDb`.
Exchange exchange(const V8Config &c, const V8Config &a, int blocks, int block = 160,
                  double lossDb = 0)
{
    Exchange e;
    EXPECT_EQ(v8_init(&caller, V8_ROLE_CALLER, &c), 0);
    EXPECT_EQ(v8_init(&answerer, V8_ROLE_ANSWERER, &a), 0);
    const float g = float(std::pow(10.0, -lossDb / 20));
    std::vector<float> toCaller(block, 0), toAnswerer(block, 0), out(block);
    for (int b = 0; b < blocks; ++b) {
        std::vector<float> in = toCaller;
        const int cc = v8_main(&caller, in.data(), out.data(), block, V8_ROLE_CALLER);
        for (int i = 0; i < block; ++i)
            toAnswerer[i] = out[i] * g;
        in = toAnswerer;
        const int ac = v8_main(&answerer, in.data(), out.data(), block, V8_ROLE_ANSWERER);
        for (int i = 0; i < block; ++i)
            toCaller[i] = out[i] * g;
        e.callerCodes.push_back(cc);
        e.answererCodes.push_back(ac);
        if (cc == V8_STATUS_DONE && e.callerDone < 0)
            e.callerDone = b;
        if (ac == V8_STATUS_DONE && e.answererDone < 0)
            e.answererDone = b;
    }
    return e;
}

V8Config defaults()
{
    V8Config c;
    v8_set_default_params(&c);
    return c;
}

TEST_F(V8, OurCallerAndAnswererAgree)
{
    const Exchange e = exchange(defaults(), defaults(), 400);
    EXPECT_GE(e.callerDone, 0);
    EXPECT_GE(e.answererDone, 0);
    const uint32_t *r = v8_get_report(&caller);
    EXPECT_EQ(std::vector<uint32_t>(r, r + V8_REPORT_WORDS),
              (std::vector<uint32_t>{1, 1, 1, 0, 1, 1, 0}));
    r = v8_get_report(&answerer);
    EXPECT_EQ(std::vector<uint32_t>(r, r + V8_REPORT_WORDS),
              (std::vector<uint32_t>{1, 1, 1, 0, 1, 1, 0}));
    uint8_t cf = 0, mod = 0;
    v8_get_information(&answerer, V8_ROLE_ANSWERER, &cf, &mod);
    EXPECT_EQ(cf, 0xC1);
    EXPECT_EQ(mod, 0x45);
}

} // namespace
