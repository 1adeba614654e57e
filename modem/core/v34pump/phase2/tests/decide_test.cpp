// The INFO1 decisions on analysis arrays written by the test: pre-emphasis
// and its clamps, carriers, power reduction, the highest symbol rate, the
// projected-rate tables, the answer modem's choice of both rates under the
// keys, the call modem's reading of INFO1a and the report's words.
#include "v34pump/phase2/v34_phase2.h"

#include "v34pump/params/v34_params.h"
#include "v34pump/phase2/tests/p2_stream_fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

// Each entry of an INFO array holds one bit, and the entry at `first` is the lowest bit of the
// value: entries 1, 0, 1 read as 5. Only bit 0 of an entry counts.
uint32_t bits(const uint32_t *b, int first, int count)
{
    uint32_t v = 0;
    for (int k = 0; k < count; ++k)
        v |= (b[first + k] & 1u) << k;
    return v;
}

// The inverse of bits(): the lowest bit of `v` goes to the entry at `first`, so 4 over three
// entries is written 0, 0, 1. Bits of `v` above `count` are dropped without notice.
void put(uint32_t *b, int first, int count, uint32_t v)
{
    for (int k = 0; k < count; ++k)
        b[first + k] = (v >> k) & 1u;
}

// A phase 2 object put straight into the state in which INFO1 is decided, with no signal run
// through it. A test adjusts the analysis, the remote's INFO0 or the received INFO1 first and
// calls Info1Init afterwards, as the decisions are made from what the object holds at that call.
struct Decide {
    std::unique_ptr<phase2_obj_t> p2{new phase2_obj_t()};

    // A flat line at `snr_db` in both passes, the remote offering every
    // symbol rate, power reduction and a symbol-rate difference of
    // `delta` (as this modem does).
    Decide(int mode, const char *keys = nullptr, float snr_db = 42, int delta = 7)
    {
        // The keys go to the module context, not into this object, so two fixtures alive at once
        // share them. The call is made for null keys too, so that each construction passes on its
        // own setting.
        v34_set_runtime_params_ctx(v34_module_context(), keys);
        p2_config_obj_t cfg{};
        P2_set_default_configuration(&cfg);
        // One bit of delta per configuration word, lowest first: 7 sets words 9 to 11, and 1 sets
        // word 9 alone. The remote's INFO0 gets the same delta further down, so both ends allow
        // the same difference.
        for (int k = 0; k < 3; ++k)
            cfg.words[9 + k] = (delta >> k) & 1;
        P2_init(p2.get(), &cfg, mode, 0, 0);
        flat(snr_db);
        // Written directly in place of a received INFO0. A test that needs a less able remote
        // clears its entry after construction and before Info1Init.
        uint32_t *remote = p2->info.info0_confirmed;
        remote[P2_INFO0_BAUD_2743] = remote[P2_INFO0_BAUD_2800] = remote[P2_INFO0_BAUD_3429] = 1;
        remote[P2_INFO0_POWER_REDUCTION] = 1;
        remote[P2_INFO0_1664_POINTS] = 1;
        put(remote, P2_INFO0_RATE_DIFFERENCE, 3, static_cast<uint32_t>(delta));
    }

    // Equal power at each tone makes every pre-emphasis estimate log10 1 = 0, and the
    // signal-to-noise ratio is stored as a power ratio, not in dB: 42 dB becomes 10^4.2, about
    // 15849. The noise array is left as it is.
    void flat(float snr_db)
    {
        p2_lprobe_t &l = p2->l_rx;
        for (int k = 0; k < P2_L_TONES; ++k) {
            l.power1[k] = l.power2[k] = 1;
            l.ratio1[k] = l.ratio2[k] = std::pow(10.0f, snr_db / 10);
        }
        l.peak = 1;
    }

    // INFO1c as a call modem offering `rates` (units of 2400 bit/s) per code.
    void info1c(const int rates[P2_RATES])
    {
        // A symbol-rate code takes nine entries: one for the carrier, four for the pre-emphasis
        // and four for the projected rate, hence the offset of 5. The rate of code 3 starts 9 x 3
        // + 5 = 32 entries in. The carrier and pre-emphasis entries are not touched.
        for (int r = 0; r < P2_RATES; ++r)
            put(p2->info.info1_rx, P2_INFO1C_RATES + 9 * r + 5, 4, static_cast<uint32_t>(rates[r]));
    }

    uint32_t tx(int first, int count) const { return bits(p2->info.info1_tx, first, count); }
    // The raw word. Report words that hold a float have to be read with p2_report_float instead.
    int32_t word(int w) const { return p2->report.words[w]; }
};

// The projected rates at the fixture's 42 dB, by symbol-rate code and in units of 2400 bit/s: the
// top rate of each table, as the highest threshold is 35 dB. Code 5 thus gives 14 x 2400 = 33600
// bit/s.
const int kAllRates[P2_RATES] = {9, 11, 11, 12, 13, 14};

TEST(Phase2Decide, PreEmphasisEstimatesAreClampedAndZeroPowerGivesZero)
{
    // The estimate is log10(reference / upper) x factor x 0.5, cut to an integer and held to 0..5.
    // For 2 over 1 that is 0.301 x 6.65 = 2.002, so 2. In the last case the quotient, 1e60, is
    // beyond the range of a float and must still end at the upper clamp.
    struct Case {
        float reference, upper, factor;
        int32_t want;
    } cases[] = {
        {1, 1, 13.3f, 0},    // flat
        {10, 1, 13.3f, 5},   // 10 dB: 6.65 clamped to 5
        {2, 1, 13.3f, 2},    // log10 2 x 6.65 = 2.0
        {1e6f, 1, 13.4f, 5}, // steep
        {1, 10, 13.3f, 0},   // rising toward the top: negative, 0
        {0, 1, 13.3f, 0},    // no reference tone
        {1, 0, 13.3f, 0},    // no upper tone (an infinity otherwise)
        {1e30f, 1e-30f, 13.3f, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, p2_preemphasis_estimate(c.reference, c.upper, c.factor))
            << c.reference << " / " << c.upper;
}

TEST(Phase2Decide, ProjectedRateWalksEachTable)
{
    // Per code, pairs highest first: threshold in dB and the rate / 2400.
    struct Pair {
        float threshold;
        int rate;
    };
    // The outer index is the symbol-rate code. Codes 1 and 2 have the same table.
    const std::vector<std::vector<Pair>> tables = {
        {{30.5f, 9}, {28.5f, 8}, {26, 7}, {23.3f, 6}, {21.5f, 5}, {19.5f, 4}, {17, 3}, {15.8f, 2}},
        {{33.5f, 11},
         {30.5f, 10},
         {28.2f, 9},
         {25.3f, 8},
         {22.8f, 7},
         {20.8f, 6},
         {18.4f, 5},
         {16.4f, 4}},
        {{33.5f, 11},
         {30.5f, 10},
         {28.2f, 9},
         {25.3f, 8},
         {22.8f, 7},
         {20.8f, 6},
         {18.4f, 5},
         {16.4f, 4}},
        {{33, 12},
         {30.5f, 11},
         {28.2f, 10},
         {25.7f, 9},
         {22.8f, 8},
         {20.8f, 7},
         {18.4f, 6},
         {16.4f, 5}},
        {{34, 13},
         {30.5f, 12},
         {28.5f, 11},
         {26, 10},
         {23.3f, 9},
         {21.5f, 8},
         {19.5f, 7},
         {17, 6},
         {15.8f, 5}},
        {{35, 14},
         {32.5f, 13},
         {29.5f, 12},
         {27.5f, 11},
         {25.6f, 10},
         {23.2f, 9},
         {21.3f, 8},
         {18.8f, 7},
         {17.9f, 6},
         {15.6f, 5}},
    };
    for (int r = 0; r < P2_RATES; ++r) {
        for (const Pair &p : tables[r]) {
            // A pair already answers 1 dB below its listed threshold: for code 0 the 30.5 dB pair
            // gives 9 from 29.5 dB on. The 0.01 dB keeps the test off the exact boundary, where
            // float rounding would decide.
            EXPECT_EQ(p.rate, p2_projected_rate(r, p.threshold - 1 + 0.01f))
                << r << " " << p.threshold;
            if (&p != &tables[r].front()) {
                // Just below this threshold - 1 the pair beneath answers.
                EXPECT_GT(p.rate, p2_projected_rate(r, p.threshold - 1 - 0.01f)) << r;
            }
        }
        // 5 dB is under the lowest threshold of each table, so no rate is projected, and a zero
        // rate in INFO1c means the code is not offered. At 60 dB the rate stays at the table's top
        // instead of growing further.
        EXPECT_EQ(0, p2_projected_rate(r, 5)) << r;
        EXPECT_EQ(tables[r].front().rate, p2_projected_rate(r, 60)) << r;
    }
    // There are tables for codes 0 to 5 only. A code outside them gives 0 instead of indexing past
    // the tables.
    EXPECT_EQ(0, p2_projected_rate(6, 60));
    EXPECT_EQ(0, p2_projected_rate(-1, 60));
}

TEST(Phase2Decide, FlatLineOffersEveryRateWithoutPreEmphasis)
{
    Decide d(0);
    Info1Init(d.p2.get());
    for (int r = 0; r < P2_RATES; ++r) {
        const int at = P2_INFO1C_RATES + 9 * r;
        EXPECT_EQ(0u, d.tx(at, 1)) << r;     // low carrier
        EXPECT_EQ(0u, d.tx(at + 1, 4)) << r; // no pre-emphasis
        EXPECT_EQ(static_cast<uint32_t>(kAllRates[r]), d.tx(at + 5, 4)) << r;
    }
    EXPECT_EQ(0u, d.tx(P2_INFO1_MD_LENGTH, 7));
    EXPECT_EQ(0u, d.tx(P2_INFO1_MIN_POWER_REDUCTION, 6));
    EXPECT_EQ(P2_PATTERN_BASE, d.tx(P2_INFO1C_PATTERN, P2_PATTERN_BITS));
    EXPECT_EQ(1, d.word(P2_RW_336));
    // The report keeps its ratios and powers in dB: the ratio of 10^4.2 comes back as 42, and the
    // power of 1 as 0.
    EXPECT_FLOAT_EQ(42, p2_report_float(&d.p2->report, P2_RW_RATIO_DB + 7));
    EXPECT_FLOAT_EQ(0, p2_report_float(&d.p2->report, P2_RW_POWER_DB_COPY + 20));
}

TEST(Phase2Decide, SlopedLineGetsPreEmphasisAndHighCarriersByKey)
{
    // The key forces the high carrier for each code, whatever the noise looks like.
    Decide d(0, "USE_HIGH_CARRIERS 1");
    // 6 dB down at the upper tones: log10 4 x 13.3 x 0.5 = 4.0.
    for (int k = 14; k < P2_L_TONES; ++k)
        d.p2->l_rx.power2[k] = 0.25f;
    Info1Init(d.p2.get());
    for (int r = 0; r < P2_RATES; ++r)
        EXPECT_EQ(1, d.p2->high_carrier[r]) << r;
    // With a factor of 12.3 the same slope gives 0.602 x 12.3 x 0.5 = 3.7, which is cut to 3, not
    // rounded to 4. Codes with different factors can therefore ask for different pre-emphasis on
    // one line.
    EXPECT_EQ(3, d.p2->preemphasis[0]); // 12.3
    EXPECT_EQ(4, d.p2->preemphasis[4]);
    EXPECT_EQ(4u, d.tx(P2_INFO1C_RATES + 9 * 4 + 1, 4));
}

TEST(Phase2Decide, CarrierAutoSelectPicksTheHighCarrierOverLowNoise)
{
    for (const char *keys : {"CARRIER_AUTO_SELECT 1", "CARRIER_AUTO_SELECT 0"}) {
        Decide d(0, keys);
        // Noise below 600 Hz, far above the noise near the top of the band.
        for (int b = 14; b <= 40; ++b)
            d.p2->l_rx.noise[b] = 100;
        for (int b = 185; b <= 233; ++b)
            d.p2->l_rx.noise[b] = 1;
        Info1Init(d.p2.get());
        // The key's name has 19 characters and a space follows, so index 20 is the digit of its
        // value. Renaming the key would break this.
        const int on = keys[20] == '1';
        EXPECT_EQ(on, d.p2->high_carrier[0]) << keys;
        EXPECT_EQ(on, d.p2->high_carrier[1]) << keys;
        // Only codes 0 and 1 move to the high carrier under this noise; the others stay on the low
        // one with the key on as well.
        for (int r = 2; r < P2_RATES; ++r)
            EXPECT_EQ(0, d.p2->high_carrier[r]) << keys << " " << r;
        EXPECT_EQ(static_cast<uint32_t>(on), d.tx(P2_INFO1C_RATES, 1)) << keys;
    }
}

TEST(Phase2Decide, PowerReductionFollowsItsKeyAndThePeak)
{
    struct Case {
        const char *keys;
        float peak, r2_db;
        // Put into rx_gain_reduction before the decision. 5 is neither of the values the decision
        // writes here (0 and 1), so finding it afterwards shows that the field was left alone, as
        // it is with the key off.
        int kept_gain_reduction;
        uint32_t minimum, added;
        int gain_reduction;
    } cases[] = {
        // The first pass at 42 dB: D = int(r2_db - 42).
        {"USE_POWER_REDUCTION 0", 12.0f, 42, 5, 0, 0, 5},
        {"USE_POWER_REDUCTION 1", 12.0f, 42, 5, 7, 0, 1},
        {"USE_POWER_REDUCTION 1", 1.0f, 42, 5, 0, 0, 0},
        {"USE_POWER_REDUCTION 1", 1.0f, 48.5f, 5, 3, 1, 0}, // D = 6
        {"USE_POWER_REDUCTION 1", 1.0f, 72.5f, 5, 7, 1, 0}, // D = 30: at most 7
        {"USE_POWER_REDUCTION 1", 1.0f, 42.5f, 5, 0, 0, 0}, // D < 1
    };
    for (const Case &c : cases) {
        Decide d(0, c.keys);
        d.p2->rx_gain_reduction = c.kept_gain_reduction;
        d.p2->l_rx.peak = c.peak;
        // Only the second pass is raised, and only at these tones; the first pass keeps its 42 dB.
        // The difference D between the passes therefore comes from r2_db alone.
        for (int k = 5; k <= 14; ++k)
            d.p2->l_rx.ratio2[k] = std::pow(10.0f, c.r2_db / 10);
        Info1Init(d.p2.get());
        EXPECT_EQ(c.minimum, d.tx(P2_INFO1_MIN_POWER_REDUCTION, 3)) << c.keys << " " << c.r2_db;
        EXPECT_EQ(c.added, d.tx(P2_INFO1_ADDED_POWER_REDUCTION, 3)) << c.keys << " " << c.r2_db;
        EXPECT_EQ(c.gain_reduction, d.p2->rx_gain_reduction) << c.keys;
    }
    // A remote without power reduction gets none.
    Decide d(0, "USE_POWER_REDUCTION 1");
    // The remote's INFO0 bit governs only what INFO1 asks for. This modem's own gain reduction
    // still follows the peak, so it becomes 1 even though all the transmitted bits are 0.
    d.p2->info.info0_confirmed[P2_INFO0_POWER_REDUCTION] = 0;
    d.p2->l_rx.peak = 12;
    Info1Init(d.p2.get());
    EXPECT_EQ(0u, d.tx(P2_INFO1_MIN_POWER_REDUCTION, 6));
    EXPECT_EQ(1, d.p2->rx_gain_reduction);
}

TEST(Phase2Decide, HighestSymbolRateFollowsTheUpperTones)
{
    // S(3600), S(3450), S(3300), S(3150), S(3000) in dB; the code offered last.
    struct Case {
        // Each row lowers the upper tones further, and the highest code falls from 5 to 0 along
        // the table. With 10 dB at 3600 Hz, 12.5 dB at 3450 Hz still leaves code 4, while 12 dB
        // there and 8 dB at 3300 Hz leave code 3.
        float s3600, s3450, s3300, s3150, s3000;
        int c_max;
    } cases[] = {
        {40, 40, 40, 40, 40, 5}, {22, 40, 40, 40, 40, 4}, {10, 12.5f, 40, 40, 40, 4},
        {10, 12, 8, 40, 40, 3},  {10, 12, 3, 8, 40, 2},   {10, 12, 3, 3.4f, 8, 1},
        {10, 12, 3, 3, 3, 0},
    };
    for (const Case &c : cases) {
        Decide d(0);
        const float s[5] = {c.s3600, c.s3450, c.s3300, c.s3150, c.s3000};
        // The probing tones are 150 Hz apart with 900, 1200, 1800 and 2400 Hz left out, so 3600
        // Hz, the 24th step, is index 24 - 4 - 1 = 19.
        const int tones[5] = {19, 18, 17, 16, 15};
        for (int i = 0; i < 5; ++i)
            d.p2->l_rx.ratio2[tones[i]] = std::pow(10.0f, s[i] / 10);
        Info1Init(d.p2.get());
        // The loop keeps the last code with a nonzero rate, so this is the highest one offered; -1
        // would mean that none was.
        int offered = -1;
        for (int r = 0; r < P2_RATES; ++r)
            if (d.tx(P2_INFO1C_RATES + 9 * r + 5, 4) != 0)
                offered = r;
        EXPECT_EQ(c.c_max, offered) << c.s3600 << " " << c.s3450 << " " << c.s3300;
    }
    // 3429 needs the remote's support.
    Decide d(0);
    // Without the remote's 3429 bit only code 5 disappears; code 4 stays on offer.
    d.p2->info.info0_confirmed[P2_INFO0_BAUD_3429] = 0;
    Info1Init(d.p2.get());
    EXPECT_EQ(0u, d.tx(P2_INFO1C_RATES + 9 * 5 + 5, 4));
    EXPECT_NE(0u, d.tx(P2_INFO1C_RATES + 9 * 4 + 5, 4));
}

TEST(Phase2Decide, CallerKeysLowCpuAndFixedRateLimitTheOffer)
{
    // A disabled symbol rate leaves a hole and not a ceiling: without 2743 and 2800, codes 3 to 5
    // are still offered. low_cpu and only_2400 each cut the offer down to code 0.
    struct Case {
        const char *keys;
        int low_cpu, only_2400;
        int offered[P2_RATES];
    } cases[] = {
        {"BAUD_3429 0", 0, 0, {9, 11, 11, 12, 13, 0}},
        {"BAUD_2743 0 BAUD_2800 0", 0, 0, {9, 0, 0, 12, 13, 14}},
        {nullptr, 1, 0, {9, 0, 0, 0, 0, 0}},
        {nullptr, 0, 1, {9, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        Decide d(0, c.keys);
        d.p2->low_cpu = c.low_cpu;
        d.p2->only_2400 = static_cast<uint8_t>(c.only_2400);
        Info1Init(d.p2.get());
        for (int r = 0; r < P2_RATES; ++r)
            EXPECT_EQ(static_cast<uint32_t>(c.offered[r]), d.tx(P2_INFO1C_RATES + 9 * r + 5, 4))
                << (c.keys ? c.keys : "") << " code " << r;
    }
}

TEST(Phase2Decide, AnswererChoosesBothSymbolRates)
{
    // `a` is the code for answer to call and `c` the one for call to answer. `a` is limited by the
    // rates the call modem projected, `c` by this modem's own analysis, and the two may differ by
    // at most delta. With codes 4 and 5 not projected, `a` is 3; `c` is then 5 for delta 7, but 4
    // for delta 1.
    struct Case {
        const char *keys;
        int delta, low_cpu;
        int offered[P2_RATES]; // INFO1c's projected rates
        float s3600;           // this modem's analysis
        uint32_t a, c;
    } cases[] = {
        {nullptr, 0, 0, {9, 11, 11, 12, 13, 14}, 40, 5, 5},
        {nullptr, 0, 0, {9, 11, 11, 12, 13, 0}, 40, 4, 4},  // 3429 not projected
        {nullptr, 7, 0, {9, 11, 11, 12, 0, 0}, 40, 3, 5},   // a steps down, c keeps
        {nullptr, 1, 0, {9, 11, 11, 12, 0, 0}, 40, 3, 4},   // c within a + delta
        {nullptr, 0, 0, {9, 11, 11, 12, 13, 14}, 15, 4, 4}, // c_max 4 here
        {"FORCED_BAUD_RATE 2", 7, 0, {9, 11, 11, 12, 13, 14}, 40, 2, 5},
        {"FORCED_BAUD_RATE 9", 0, 0, {9, 11, 11, 12, 13, 14}, 40, 5, 5}, // not a code
        {"BAUD_3429 0", 7, 0, {9, 11, 11, 12, 13, 14}, 40, 4, 4},
        {"BAUD_2800 0", 0, 0, {9, 11, 11, 0, 0, 0}, 40, 1, 1},
        {"BAUD_2800 0 FORCED_BAUD_RATE 2", 7, 0, {9, 11, 11, 12, 13, 14}, 40, 1, 1},
        {nullptr, 7, 1, {9, 11, 11, 12, 13, 14}, 40, 0, 0},
    };
    for (const Case &c : cases) {
        // At 40 dB, an s3600 of 40 leaves the line flat, and only the case with 15 lowers the
        // highest usable code.
        Decide d(1, c.keys, 40, c.delta);
        d.p2->low_cpu = c.low_cpu;
        d.p2->l_rx.ratio2[19] = std::pow(10.0f, c.s3600 / 10);
        // INFO1c has to be in place before Info1Init, because the answer modem makes its choice
        // from it while building INFO1a.
        d.info1c(c.offered);
        put(d.p2->info.info1_rx, P2_INFO1_MIN_POWER_REDUCTION, 3, 4);
        put(d.p2->info.info1_rx, P2_INFO1_ADDED_POWER_REDUCTION, 3, 1);
        Info1Init(d.p2.get());
        const std::string what = std::string(c.keys ? c.keys : "-") + " delta " +
                                 std::to_string(c.delta) + " 3429 " + std::to_string(c.offered[5]);
        EXPECT_EQ(c.a, d.tx(P2_INFO1A_ANSWER_TO_CALL, 3)) << what;
        EXPECT_EQ(c.c, d.tx(P2_INFO1A_CALL_TO_ANSWER, 3)) << what;
        EXPECT_EQ(p2_symbol_rates[c.a], d.word(P2_RW_TX_SYMBOL_RATE)) << what;
        EXPECT_EQ(p2_symbol_rates[c.c], d.word(P2_RW_RX_SYMBOL_RATE)) << what;
        // Each direction is projected by its receiver: the transmit rate comes from the call
        // modem's INFO1c, the receive rate from this modem's own analysis. With `a` = 3 the first
        // is 12 x 2400 = 28800 bit/s.
        EXPECT_EQ(c.offered[c.a] * 2400, d.word(P2_RW_TX_PROJECTED_RATE)) << what;
        EXPECT_EQ(d.p2->projected_rate[c.c] * 2400, d.word(P2_RW_RX_PROJECTED_RATE)) << what;
        EXPECT_EQ(static_cast<uint32_t>(d.p2->projected_rate[c.c]),
                  d.tx(P2_INFO1A_PROJECTED_RATE, 4));
        EXPECT_EQ(4, d.word(P2_RW_MIN_POWER_REDUCTION));
        EXPECT_EQ(1, d.word(P2_RW_ADDED_POWER_REDUCTION));
        EXPECT_EQ(P2_PATTERN_BASE, d.tx(P2_INFO1A_PATTERN, P2_PATTERN_BITS));
    }
}

TEST(Phase2Decide, AnswererIn56KAsksTheStreamLayerAndWritesItsBits)
{
    // The fake stream layer is a global shared between tests, so it is cleared before its answer
    // is set; otherwise the count of capability calls below could include earlier ones.
    p2Stream.clear();
    p2Stream.dp_capability = 1;
    Decide d(1);
    d.p2->info0_extra = 1;
    d.p2->dm_parameters = 0x55;
    d.info1c(kAllRates);
    Info1Init(d.p2.get());
    ASSERT_EQ(1u, p2Stream.capability_calls.size());
    EXPECT_FLOAT_EQ(0, p2Stream.capability_calls[0][5]);
    EXPECT_EQ(4u, d.tx(P2_INFO1A_ANSWER_TO_CALL, 3)); // 3200 in a 56K call
    // Code 6 is not one of the six symbol rates; in this field it marks the 56K direction, so it
    // must not be used to index p2_symbol_rates.
    EXPECT_EQ(6u, d.tx(P2_INFO1A_CALL_TO_ANSWER, 3));
    // In a 56K call these seven entries carry dm_parameters instead of the carrier bit, the four
    // pre-emphasis bits and the low two bits of the projected rate. That leaves the upper two rate
    // bits, which must be 0.
    EXPECT_EQ(0x55u, d.tx(P2_INFO1A_HIGH_CARRIER, 7));
    EXPECT_EQ(0u, d.tx(P2_INFO1A_PROJECTED_RATE + 2, 2));
    EXPECT_EQ(0u, d.tx(P2_INFO1_MIN_POWER_REDUCTION, 6));

    // The stream layer declines: a V.34 choice.
    p2Stream.dp_capability = 0;
    // A new object, as the first one already holds a 56K decision. The refusal must also clear
    // info0_extra, so that the call goes on as plain V.34 with code 5 in the field that held 6.
    Decide v34(1);
    v34.p2->info0_extra = 1;
    v34.info1c(kAllRates);
    Info1Init(v34.p2.get());
    EXPECT_EQ(0, v34.p2->info0_extra);
    EXPECT_EQ(5u, v34.tx(P2_INFO1A_CALL_TO_ANSWER, 3));
}

TEST(Phase2Decide, CallerReadsInfo1aIntoTheReport)
{
    Decide d(0);
    // Run first so that the call modem has its own carrier, pre-emphasis and projected rate per
    // code: the receive half of the report is taken from these, not from INFO1a.
    Info1Init(d.p2.get());
    uint32_t *in = d.p2->info.info1_rx;
    put(in, P2_INFO1_MIN_POWER_REDUCTION, 3, 2);
    put(in, P2_INFO1_ADDED_POWER_REDUCTION, 3, 1);
    in[P2_INFO1A_HIGH_CARRIER] = 1;
    put(in, P2_INFO1A_PRE_EMPHASIS, 4, 3);
    put(in, P2_INFO1A_PROJECTED_RATE, 4, 12);
    put(in, P2_INFO1A_ANSWER_TO_CALL, 3, 4);
    put(in, P2_INFO1A_CALL_TO_ANSWER, 3, 3);
    put(in, P2_INFO1A_PATTERN, P2_PATTERN_BITS, P2_PATTERN_BASE);
    d.p2->p2_56k = 1;
    ASSERT_EQ(1, p2_info1a_acceptable(d.p2.get()));
    calculate_parameters_after_info1(d.p2.get());
    p2_report_put_info_1(&d.p2->report, in, 0);
    // For the call modem, transmit is the call-to-answer direction: code 3 gives 3000 and the
    // receive code 4 gives 3200. The answer modem maps the two fields the other way round.
    EXPECT_EQ(3000, d.word(P2_RW_TX_SYMBOL_RATE));
    EXPECT_EQ(3200, d.word(P2_RW_RX_SYMBOL_RATE));
    EXPECT_EQ(1, d.word(P2_RW_TX_HIGH_CARRIER));
    EXPECT_EQ(d.p2->high_carrier[4], d.word(P2_RW_RX_HIGH_CARRIER));
    EXPECT_EQ(3, d.word(P2_RW_TX_PRE_EMPHASIS));
    EXPECT_EQ(d.p2->preemphasis[4], d.word(P2_RW_RX_PRE_EMPHASIS));
    EXPECT_EQ(12 * 2400, d.word(P2_RW_TX_PROJECTED_RATE));
    // INFO1a's projected rate of 12 applies to transmit only. The receive rate is this modem's own
    // projection for code 4, 13 x 2400 = 31200 bit/s.
    EXPECT_EQ(13 * 2400, d.word(P2_RW_RX_PROJECTED_RATE));
    EXPECT_EQ(2, d.word(P2_RW_MIN_POWER_REDUCTION));
    EXPECT_EQ(1, d.word(P2_RW_ADDED_POWER_REDUCTION));
    EXPECT_EQ(1, d.p2->p2_56k_status);
    EXPECT_EQ(1, AorMu); // the pattern's third bit
    // The values are also copied to the global report, so both must agree after the call.
    EXPECT_EQ(3000, p2_report_global.words[P2_RW_TX_SYMBOL_RATE]);
    EXPECT_EQ(1, d.word(P2_RW_INFO1_STORED));
    EXPECT_EQ(0, d.word(P2_RW_INFO1 + 69)); // bits beyond 68 are not stored
}

TEST(Phase2Decide, SymbolRateCodesAboveFiveNeverIndexTheRates)
{
    // The fields are three bits wide and can hold 6 and 7, while there are only six symbol rates.
    for (uint32_t code : {6u, 7u}) {
        for (int p2_56k : {0, 1}) {
            Decide d(0);
            d.p2->p2_56k = p2_56k;
            put(d.p2->info.info1_rx, P2_INFO1A_ANSWER_TO_CALL, 3, code);
            put(d.p2->info.info1_rx, P2_INFO1A_CALL_TO_ANSWER, 3, code);
            // Such codes are acceptable only in a 56K call. The parameters are calculated in both
            // cases, so the zeros below must hold even for an INFO1a that was turned down.
            EXPECT_EQ(p2_56k ? 1 : 0, p2_info1a_acceptable(d.p2.get())) << code;
            calculate_parameters_after_info1(d.p2.get());
            EXPECT_EQ(0, d.word(P2_RW_TX_SYMBOL_RATE));
            EXPECT_EQ(0, d.word(P2_RW_RX_SYMBOL_RATE));
            EXPECT_EQ(0, d.word(P2_RW_RX_PROJECTED_RATE));
        }
    }
}

TEST(Phase2Decide, CallerPatternCarriesThe56KAndALawBits)
{
    // Only the values 2 and 3 change the pattern: 2 adds the A-law bit, 3 takes the 56K bit out,
    // and 0 and 1 both send the base pattern.
    const struct {
        int p2_56k;
        uint32_t want;
    } cases[] = {
        {0, P2_PATTERN_BASE},
        {1, P2_PATTERN_BASE},
        {2, P2_PATTERN_BASE | P2_PATTERN_ALAW},
        {3, P2_PATTERN_BASE & ~P2_PATTERN_56K},
    };
    for (const auto &c : cases) {
        Decide d(0);
        d.p2->p2_56k = c.p2_56k;
        Info1Init(d.p2.get());
        EXPECT_EQ(c.want, d.tx(P2_INFO1C_PATTERN, P2_PATTERN_BITS)) << c.p2_56k;
    }
}

TEST(Phase2Decide, ReportInitAndPuts)
{
    p2_report_t r;
    // A value that p2_report_init does not write, so that untouched words can be told from cleared
    // ones. P2_RW_336 must still hold 77 afterwards.
    for (int32_t &w : r.words)
        w = 77;
    p2_report_init(&r);
    for (int w = 0; w <= P2_RW_FREQ_SHIFT; ++w)
        EXPECT_EQ(0, r.words[w]) << w;
    EXPECT_FLOAT_EQ(1.0f, p2_report_float(&r, P2_RW_LEVEL_1));
    EXPECT_FLOAT_EQ(1.0f, p2_report_float(&r, P2_RW_LEVEL_2));
    EXPECT_EQ(77, r.words[P2_RW_336]);
    p2Stream.clear();
    // The second round-trip word is the measured delay plus the stream layer's addition: 123 + 400
    // = 523.
    p2Stream.samples_addition = 400;
    p2_report_put_rtd(&r, 123);
    EXPECT_EQ(123, r.words[P2_RW_RTD]);
    EXPECT_EQ(523, r.words[P2_RW_RTD_PLUS_ADDITION]);
    // Passes count from 0, so pass 1 lands in LEVEL_2. The call for pass 2 must change neither
    // level, which is why LEVEL_1 is still expected at its initial 1.0.
    p2_report_put_received_level(&r, 0.5f, 1);
    p2_report_put_received_level(&r, 9.0f, 2); // no such pass
    p2_report_put_snr(&r, 30, 0);
    EXPECT_FLOAT_EQ(0.5f, p2_report_float(&r, P2_RW_LEVEL_2));
    EXPECT_FLOAT_EQ(1.0f, p2_report_float(&r, P2_RW_LEVEL_1));
    EXPECT_FLOAT_EQ(30, p2_report_float(&r, P2_RW_SNR_1));
    uint8_t six = 0;
    Decide d(1);
    // Only the two end bits of the six are set: entry 26 becomes bit 0 and entry 31 bit 5, giving
    // 1 + 32 = 0x21.
    for (int b = 26; b <= 31; ++b)
        d.p2->info.info1_rx[b] = b == 31 || b == 26;
    P2_INFO1_GetBits(d.p2.get(), &six);
    EXPECT_EQ(0x21, six);
}

// The power reduction the pump frame reports: the received minimum as it
// stands under this family's 56K u-law pattern, else at least 2; each
// role reads the pattern where its received INFO1 carries it.
TEST(Phase2Decide, PowerReductionAsReportedFollowsThePattern)
{
    // Only an exact match with the base pattern lets a minimum of 0 or 1 through; one differing
    // bit, as in the 0x200 case, is enough for the floor of 2. Minimums of 2 and more come out the
    // same under either rule.
    struct Case {
        int mode;
        uint32_t pattern;
        int32_t minimum, want;
    } cases[] = {
        {0, P2_PATTERN_BASE, 0, 0},
        {0, P2_PATTERN_BASE, 1, 1},
        {0, P2_PATTERN_BASE, 5, 5},
        {0, P2_PATTERN_BASE | P2_PATTERN_ALAW, 0, 2},
        {0, P2_PATTERN_BASE & ~P2_PATTERN_56K, 1, 2},
        {0, 0, 0, 2},
        {0, 0, 3, 3},
        {1, P2_PATTERN_BASE, 1, 1},
        {1, P2_PATTERN_BASE ^ 0x200u, 1, 2},
        {1, P2_PATTERN_BASE | P2_PATTERN_ALAW, 6, 6},
    };
    for (const Case &c : cases) {
        Decide d(c.mode);
        uint32_t *in = d.p2->info.info1_rx;
        put(in, P2_INFO1_MIN_POWER_REDUCTION, 3, static_cast<uint32_t>(c.minimum));
        put(in, c.mode == 0 ? P2_INFO1A_PATTERN : P2_INFO1C_PATTERN, P2_PATTERN_BITS, c.pattern);
        // The call modem takes its parameters from the INFO1a it received. The answer modem does
        // so inside Info1Init and needs offered rates in INFO1c to choose from.
        if (c.mode == 0) {
            calculate_parameters_after_info1(d.p2.get());
        } else {
            d.info1c(kAllRates);
            Info1Init(d.p2.get());
        }
        p2_report_put_info_1(&d.p2->report, in, c.mode);
        // The report word keeps the minimum as received; the floor of 2 is applied only when
        // P2_get_power_reduction reads it.
        ASSERT_EQ(c.minimum, d.word(P2_RW_MIN_POWER_REDUCTION));
        EXPECT_EQ(c.want, P2_get_power_reduction(d.p2.get()))
            << c.mode << " " << c.pattern << " " << c.minimum;
    }
    // Before any INFO1: no pattern, so at least 2.
    Decide none(0);
    EXPECT_EQ(2, P2_get_power_reduction(none.p2.get()));
}

} // namespace
