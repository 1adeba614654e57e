// The phase-3/4 configuration: its defaults and word layout, the carrier,
// symbol-rate and PDSNR tables, and the three rate rules at and around
// their limits, with random MP fields into the final-rate rule.
#include "v34pump/phase34/v34_ph34cfg.h"

#include "v34pump/phase2/tests/p2_stream_fakes.h"
#include "v34pump/phase34/v34_ph34tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Pairs = std::vector<std::pair<float, float>>;

// Ascending order matters: the table test pairs this array by index with its carrier and
// exact-rate arrays, so entry 2 here is 2800 and entry 2 there must be as well.
const int kSymbolRates[] = {2400, 2743, 2800, 3000, 3200, 3429};

// The tables as the rate plan gives them.
Pairs expectedPairs(int symbolRate)
{
    // Rows run from the highest rate down and end at 4800 with threshold 0. The threshold test
    // relies on this order when it searches down or up from a row.
    switch (symbolRate) {
    case 2743:
    case 2800:
        // The 50 dB top row is in the table but its rate is never chosen; the threshold test drops
        // it before working out what to expect.
        return {{26400, 50},   {24000, 29.5}, {21600, 27.5}, {19200, 25.6}, {16800, 23.2},
                {14400, 21.3}, {12000, 18.8}, {9600, 17.9},  {7200, 15.6},  {4800, 0}};
    case 3000:
        return {{28800, 50},   {26400, 31.5}, {24000, 29.2}, {21600, 26.9},
                {19200, 23.8}, {16800, 21.8}, {14400, 18.9}, {12000, 16.9},
                {9600, 15.9},  {7200, 14.9},  {4800, 0}};
    case 3200:
        return {{31200, 34},   {28800, 32.5}, {26400, 30.5}, {24000, 27.8},
                {21600, 25.5}, {19200, 23.5}, {16800, 20},   {14400, 17},
                {12000, 15.8}, {9600, 14.5},  {7200, 14},    {4800, 0}};
    case 3429:
        // 12000, 9600 and 7200 share the threshold 15.6, so just above it the answer is 12000 and
        // exactly at it the answer is 4800.
        return {{33600, 34.2}, {31200, 32.8}, {28800, 30.5}, {26400, 28.5}, {24000, 26.5},
                {21600, 23.2}, {19200, 21.3}, {16800, 18.8}, {14400, 17.9}, {12000, 15.6},
                {9600, 15.6},  {7200, 15.6},  {4800, 0}};
    // 2400 lands here together with unknown symbol rates; the table test passes 1234 to check
    // that.
    default:
        return {{21600, 31.5}, {19200, 30}, {16800, 28.5}, {14400, 25.5},
                {12000, 23.5}, {9600, 20},  {7200, 17},    {4800, 0}};
    }
}

// The keys go into the module's context, not a fresh one, so they outlast the test that set them.
// A test that changes a key therefore calls this again before it ends.
V34Context *withKeys(const std::string &text)
{
    V34Context *ctx = v34_module_context();
    v34_set_runtime_params_ctx(ctx, text.c_str());
    return ctx;
}

TEST(Ph34Tables, PdsnrCarrierAndExactRatesAreThePlans)
{
    for (int rate : {2400, 2743, 2800, 3000, 3200, 3429, 1234}) {
        const Pairs want = expectedPairs(rate);
        const ph34_rate_pair_t *t = ph34_pdsnr_table(rate);
        // The loop covers the table's full capacity, not just the expected rows: slots after the
        // last row must read 0/0. For 2400 that is every slot from index 8 on.
        for (size_t i = 0; i < PH34_RATE_PAIRS; ++i) {
            const std::pair<float, float> w =
                i < want.size() ? want[i] : std::make_pair(0.0f, 0.0f);
            EXPECT_EQ(w.first, t[i].rate) << rate << " pair " << i;
            EXPECT_EQ(w.second, t[i].threshold) << rate << " pair " << i;
        }
    }
    // At 3429 the low and high carriers are the same, so the choice makes no difference there; at
    // the other symbol rates it does.
    const float low[] = {1600, 1645.714f, 1680, 1800, 1828.571f, 1959.184f};
    const float high[] = {1800, 1828.571f, 1866.667f, 2000, 1920, 1959.184f};
    // 2743 and 3429 are rounded names: the real rates are 2400 * 8/7 = 2742.857 and 2400 * 10/7 =
    // 3428.571. A float can't hold those exactly, hence the tolerance below.
    const double exact[] = {2400, 2400.0 * 8 / 7, 2800, 3000, 3200, 2400.0 * 10 / 7};
    for (int i = 0; i < PH34_SYMBOL_RATES; ++i) {
        EXPECT_EQ(low[i], ph34_carrier(kSymbolRates[i], 0));
        EXPECT_EQ(high[i], ph34_carrier(kSymbolRates[i], 1));
        EXPECT_NEAR(exact[i], actual_baud(kSymbolRates[i]), 1e-3);
    }
    // An unknown symbol rate gives 0, not the nearest entry, so a caller can tell it from a real
    // carrier or baud.
    EXPECT_EQ(0.0f, ph34_carrier(2900, 0));
    EXPECT_EQ(0.0f, actual_baud(2900));
    EXPECT_EQ(0.0f, actual_baud(0));
}

TEST(Ph34Config, DefaultsFillTheSeventyThreeWords)
{
    // The checks below address fields by word number, so an inserted, removed or widened field has
    // to fail here at compile time before the indexes go wrong.
    static_assert(sizeof(phase_3_4_data_cnfg_t) == 73 * 4, "handed on as 73 words");
    p2Stream.clear();
    // An unusual value, so that words 60 and 61 can only match if they were copied from the
    // stream's near trip delay.
    p2Stream.near_trip_delay = 321;
    for (int enable336 : {1, 0}) {
        // "J_16_POINTS" is set to 1 on purpose: the last check of the loop can only see the
        // parameter set clear it if it was set before.
        V34Context *ctx =
            withKeys("ENABLE_336_OPERATION " + std::to_string(enable336) + " J_16_POINTS 1");
        for (int answerer : {0, 1}) {
            phase_3_4_data_cnfg_t cfg;
            // The fill makes a forgotten field visible: a checked word the defaults skip would
            // read 0x5A5A5A5A, not a chance 0.
            std::memset(&cfg, 0x5A, sizeof(cfg));
            phase_3_4_data_set_default_configuration_ctx(ctx, &cfg, answerer);
            // Both pointers look at the same storage. Index i is word i in either view, and the
            // type of the field decides which view is compared.
            const int32_t *w = reinterpret_cast<const int32_t *>(&cfg);
            const float *f = reinterpret_cast<const float *>(&cfg);
            const int rate = enable336 ? 33600 : 28800;
            EXPECT_EQ(3429, w[0]);
            EXPECT_EQ(3429, w[1]);
            EXPECT_EQ(rate, w[2]);
            EXPECT_EQ(rate, w[3]);
            for (int i = 4; i < 32; ++i)
                EXPECT_EQ(0, w[i]) << i;
            EXPECT_EQ(1, w[32]);
            EXPECT_EQ(1, w[33]);
            for (int i = 34; i < 46; ++i)
                EXPECT_EQ(0.0f, f[i]) << i;
            EXPECT_FLOAT_EQ(1959.184f, f[46]);
            EXPECT_FLOAT_EQ(1959.184f, f[47]);
            EXPECT_EQ(0, w[48]);
            // The role is stored twice in different codings: 0 or 1 in word 50, 1 or 2 in word 51.
            EXPECT_EQ(answerer, w[50]);
            EXPECT_EQ(answerer ? 2 : 1, w[51]);
            EXPECT_EQ(0, w[52]);
            EXPECT_EQ(0, w[53]);
            EXPECT_EQ(1, w[54]);
            EXPECT_EQ(4, w[55]);
            EXPECT_EQ(15.0, cfg.echo_offset);
            EXPECT_EQ(321, w[60]);
            EXPECT_EQ(321, w[61]);
            for (int i = 62; i < 68; ++i)
                EXPECT_EQ(0, w[i]) << i;
            EXPECT_EQ(enable336, w[71]);
            // The V.34 parameter set ran: plain V.34 takes the 4-point chains.
            EXPECT_EQ(0, GetV34ParamPtr_ctx(ctx)->J_16_POINTS);
        }
    }
    withKeys("");
}

TEST(Ph34Config, CarriersEndAtTheirTableValuesAndParamsAreCopies)
{
    withKeys("");
    phase_3_4_data_cnfg_t cfg;
    phase_3_4_data_set_default_configuration(&cfg, 0);
    set_carrier(&cfg, 3000, 1, 0);
    // The high carrier for 3000 is 2000, and the default echo offset of 15 is still on top after
    // the transmit call.
    EXPECT_FLOAT_EQ(2015.0f, cfg.tx_carrier); // with the offset for a moment
    // The receive call comes second and leaves the transmit carrier at its table value, 2015 back
    // to 2000. The two calls thus belong together, transmit first.
    set_carrier(&cfg, 2743, 0, 1);
    EXPECT_FLOAT_EQ(2000.0f, cfg.tx_carrier);
    EXPECT_FLOAT_EQ(1645.714f, cfg.rx_carrier);
    // With an unknown symbol rate both carriers must end at exactly 0, with no offset left in the
    // transmit one.
    set_carrier(&cfg, 9999, 0, 0);
    set_carrier(&cfg, 9999, 0, 1);
    EXPECT_EQ(0.0f, cfg.tx_carrier);
    EXPECT_EQ(0.0f, cfg.rx_carrier);

    // Six different values, so that a swapped, shifted or shortened copy fails at some index.
    float coefs[PH34_PRECODER_COEFS] = {0.5f, -0.25f, 1, -1, 0.125f, 2};
    modem_cnfg_t tx, rx;
    set_tx_params(&tx, 3200, 26400, 1, coefs, 1);
    set_rx_params(&rx, 2800, 19200, 0, coefs, 0);
    EXPECT_EQ(3200, tx.symbol_rate);
    EXPECT_EQ(26400, tx.data_rate);
    EXPECT_EQ(1, tx.shaping);
    EXPECT_EQ(1, tx.enable_336);
    EXPECT_EQ(2800, rx.symbol_rate);
    EXPECT_EQ(19200, rx.data_rate);
    EXPECT_EQ(0, rx.shaping);
    EXPECT_EQ(0, rx.enable_336);
    for (int i = 0; i < PH34_PRECODER_COEFS; ++i) {
        EXPECT_EQ(coefs[i], tx.precoder_coefs[i]);
        EXPECT_EQ(coefs[i], rx.precoder_coefs[i]);
    }
}

// Around each threshold, with margins 0 and 5 (and the second margin's
// default -3): equality does not qualify, the next float above does.
TEST(Ph34Rates, PdsnrThresholdsAndMargins)
{
    for (float margin : {0.0f, 5.0f}) {
        V34Context *ctx = withKeys("PDSNR_MARGIN_1 " + std::to_string(margin));
        for (int rate : kSymbolRates) {
            Pairs pairs = expectedPairs(rate);
            // With this row kept, the search for a higher rate just above a threshold could expect
            // a rate the rule never offers.
            if (pairs[0].second == 50)
                pairs.erase(pairs.begin()); // never offered (below)
            for (size_t i = 0; i < pairs.size(); ++i) {
                // The margin raises each threshold: with margin 5 the 3429 row for 33600 sits at
                // 34.2 + 5 = 39.2 dB.
                const float at = pairs[i].second + margin;
                // The next lower rate whose threshold lies below `at`.
                int expectAt = 0;
                // Example at 3200 with margin 0: exactly at 15.8 the 12000 row fails, and 14.5 <
                // 15.8 gives 9600. At the 4800 row nothing lies lower, so 0 stays.
                for (size_t k = i + 1; k < pairs.size(); ++k)
                    if (pairs[k].second + margin < at) {
                        expectAt = static_cast<int>(pairs[k].first);
                        break;
                    }
                EXPECT_EQ(expectAt, determine_rx_data_rate_due_to_pdsnr_ctx(ctx, at, rate, 1, 0))
                    << rate << " at " << at;
                const float above = std::nextafter(at, 1000.0f);
                int expectAbove = static_cast<int>(pairs[i].first);
                // Higher rows with the same threshold win over the row itself: at 3429 just above
                // 15.6, the 7200 row expects 12000.
                for (size_t k = 0; k < i; ++k)
                    if (pairs[k].second + margin < above) {
                        expectAbove = static_cast<int>(pairs[k].first);
                        break;
                    }
                EXPECT_EQ(expectAbove,
                          determine_rx_data_rate_due_to_pdsnr_ctx(ctx, above, rate, 1, 0))
                    << rate << " above " << at;
            }
            // A PDSNR equal to the margin only equals the 4800 row's threshold, so no rate
            // qualifies and the result is 0; the same goes for values below it.
            EXPECT_EQ(0, determine_rx_data_rate_due_to_pdsnr_ctx(ctx, margin, rate, 1, 0));
            EXPECT_EQ(0, determine_rx_data_rate_due_to_pdsnr_ctx(ctx, margin - 7, rate, 1, 0));
        }
    }
    // Any other selection takes "PDSNR_MARGIN_2" (-3 by default).
    V34Context *ctx = withKeys("");
    // The second margin lowers the 33600 row to 34.2 - 3 = 31.2, which 31.3 passes. With selection
    // 1 the same PDSNR passes only 30.5, the row for 28800.
    EXPECT_EQ(33600, determine_rx_data_rate_due_to_pdsnr_ctx(ctx, 31.3f, 3429, 2, 0));
    EXPECT_EQ(28800, determine_rx_data_rate_due_to_pdsnr_ctx(ctx, 31.3f, 3429, 1, 0));
    // Selection 0 also takes the second margin: the 4800 row drops to -3, so even -2.5 dB
    // qualifies.
    EXPECT_EQ(4800, determine_rx_data_rate_due_to_pdsnr(-2.5f, 3429, 0, 0));
}

TEST(Ph34Rates, PdsnrNeverGivesTheBarredTopRates)
{
    // Also far above the 50 dB of their rows, and with a negative margin.
    V34Context *ctx = withKeys("PDSNR_MARGIN_1 -20");
    for (float pdsnr = -10; pdsnr < 200; pdsnr += 0.05f) {
        EXPECT_NE(26400, determine_rx_data_rate_due_to_pdsnr_ctx(ctx, pdsnr, 2743, 1, 0));
        EXPECT_NE(26400, determine_rx_data_rate_due_to_pdsnr_ctx(ctx, pdsnr, 2800, 1, 0));
        EXPECT_NE(28800, determine_rx_data_rate_due_to_pdsnr_ctx(ctx, pdsnr, 3000, 1, 0));
    }
    withKeys("");
}

TEST(Ph34Rates, ExternalLimits)
{
    // The limits act only when `fix` is exactly 1, and `enable336` counts only when it is 1; the
    // cases with 2 pin down both.
    struct Case {
        int rate, symbolRate, fix, min, max, enable336, want;
    };
    // The symbol rate's ceiling comes after the limits: a minimum of 33600 at 2400 still gives
    // 21600. This rule does allow 26400 at 2743, which the PDSNR rule bars.
    const Case cases[] = {
        {19200, 3429, 1, 9600, 4800, 1, 19200},   // max below min: unchanged
        {24000, 3429, 1, 4800, 14400, 1, 14400},  // lowered to the maximum
        {2400, 3429, 1, 4800, 14400, 1, 4800},    // raised to the minimum
        {24000, 3200, 1, 31200, 31200, 0, 28800}, // cut to the ceiling without 33.6
        {24000, 3200, 1, 31200, 31200, 1, 31200},
        {33600, 3429, 0, 4800, 4800, 1, 33600}, // not enabled: unchanged
        {33600, 3429, 2, 4800, 4800, 1, 33600},
        {24000, 2400, 1, 33600, 33600, 1, 21600},
        {24000, 2743, 1, 33600, 33600, 1, 26400},
        {24000, 2800, 1, 33600, 33600, 0, 24000},
        {24000, 3000, 1, 33600, 33600, 1, 28800},
        {24000, 3000, 1, 33600, 33600, 0, 26400},
        {24000, 3429, 1, 33600, 33600, 2, 28800},
        {24000, 2900, 1, 4800, 33600, 1, 0}, // unknown symbol rate
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, determine_rx_rate_due_to_external_fix(c.rate, c.symbolRate, c.fix, c.min,
                                                                c.max, c.enable336))
            << c.rate << " " << c.symbolRate << " " << c.min << "-" << c.max;
}

TEST(Ph34Rates, FinalRatesFromBothMps)
{
    int all[PH34_CAPABILITY_FLAGS];
    for (int &f : all)
        f = 1;
    // -1 is no possible rate, so an output the call leaves unwritten fails the first check.
    int first = -1, second = -1;
    // Without asymmetric operation both directions take the lower result: 31200 and 19200 become
    // 19200 twice.
    determine_transmission_rates(31200, 19200, 33600, 33600, all, 0, &first, &second);
    EXPECT_EQ(19200, first);
    EXPECT_EQ(19200, second);
    determine_transmission_rates(31200, 19200, 33600, 33600, all, 1, &first, &second);
    EXPECT_EQ(31200, first);
    EXPECT_EQ(19200, second);
    // Each direction is held to the lower of its own and the remote limit: 26400 under 31200, and
    // 12000 under 19200.
    determine_transmission_rates(31200, 19200, 26400, 12000, all, 1, &first, &second);
    EXPECT_EQ(26400, first);
    EXPECT_EQ(12000, second);
    // Sparse flags: only 9600, 16800 and 28800.
    int sparse[PH34_CAPABILITY_FLAGS] = {};
    // Flag i stands for (i + 1) * 2400: index 3 is 9600, 6 is 16800 and 11 is 28800.
    sparse[3] = sparse[6] = sparse[11] = 1;
    // Each limit falls to the next flagged rate at or below it: 31200 to 28800, and 26400 to
    // 16800.
    determine_transmission_rates(31200, 26400, 33600, 33600, sparse, 1, &first, &second);
    EXPECT_EQ(28800, first);
    EXPECT_EQ(16800, second);
    determine_transmission_rates(31200, 26400, 33600, 33600, sparse, 0, &first, &second);
    EXPECT_EQ(16800, first);
    EXPECT_EQ(16800, second);
    // Both limits lie below 9600, the lowest flagged rate, so there is no common rate and both
    // results are 0.
    determine_transmission_rates(7200, 4800, 33600, 33600, sparse, 1, &first, &second);
    EXPECT_EQ(0, first);
    EXPECT_EQ(0, second);
    // A cleardown MP: zero limits give zero rates.
    determine_transmission_rates(33600, 33600, 0, 0, all, 1, &first, &second);
    EXPECT_EQ(0, first);
    EXPECT_EQ(0, second);
}

// MP fields of any value (codes 0 to 15, every flag pattern): the rates come
// only from flagged rates that no limit is below, never above 33600.
TEST(Ph34Rates, RandomMpFieldsGiveOnlyAllowedRates)
{
    // The fixed seed repeats the same rounds on every run, so a failing round can be found again.
    std::mt19937 random(93);
    for (int round = 0; round < 5000; ++round) {
        int flags[PH34_CAPABILITY_FLAGS];
        for (int &f : flags)
            f = static_cast<int>(random() % 3); // 2 is no flag
        // Code 15 gives 36000, above the highest real rate, which is what puts the 33600 cap to
        // the test.
        const int own0 = static_cast<int>(random() % 16) * 2400;
        const int own1 = static_cast<int>(random() % 16) * 2400;
        const int remote0 = static_cast<int>(random() % 16) * 2400;
        const int remote1 = static_cast<int>(random() % 16) * 2400;
        const int asymmetric = static_cast<int>(random() % 3);
        int first = -1, second = -1;
        determine_transmission_rates(own0, own1, remote0, remote1, flags, asymmetric, &first,
                                     &second);
        for (int r : {first, second}) {
            ASSERT_GE(r, 0);
            ASSERT_LE(r, 33600);
            ASSERT_EQ(0, r % 2400);
            // A zero rate means none was found and has no flag; without this condition the index
            // would be -1.
            if (r) {
                ASSERT_EQ(1, flags[r / 2400 - 1]);
            }
        }
        if (first) {
            ASSERT_LE(first, own0);
            ASSERT_LE(first, remote0);
        }
        if (second) {
            ASSERT_LE(second, own1);
            ASSERT_LE(second, remote1);
        }
        // Equality is required only for 0; the values 1 and 2 are left open here.
        if (asymmetric == 0) {
            ASSERT_EQ(first, second);
        }
    }
}

} // namespace
