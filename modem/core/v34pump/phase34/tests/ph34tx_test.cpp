// The phase-3/4 transmitter against scripted flags: the order and lengths
// of each role's segments, J's 8-symbol steps, the time-outs, the 16-point
// switch, the canceller's update-rate instants, the PLL level, the precoder
// switch, the PP symbols and the MP it fills.
#include "v34pump/phase34/v34_ph34tx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

struct Segment {
    int id;
    int start; // symbol of the whole run at which it began
    bool operator==(const Segment &o) const { return id == o.id && start == o.start; }
};

std::ostream &operator<<(std::ostream &os, const Segment &s)
{
    return os << "{" << s.id << " @" << s.start << "}";
}

// One transmitter with its canceller and equaliser; `script` sets flags
// before each symbol n (the engine's part).
struct TxRun {
    static ec_obj_t ec;
    eqpll_t eq{};
    modem_cnfg_t rx{};
    tx_phase_3_4_obj_t tx;
    ph34_tables_t tables;
    V34Context *ctx = v34_module_context();
    int flags[PH34_FLAGS] = {1};
    std::vector<Segment> segments;
    std::vector<float_complex> symbols;
    std::vector<int> modes; // near, far, PLL mode after each symbol
    int timeOut = 0, timeOutAt = -1;

    explicit TxRun(const std::string &keys = "", int rtd = 6000)
    {
        v34_set_runtime_params_ctx(ctx, keys.c_str());
        ph34_restore_tables(&tables);
        Ph34_dat_set_ph34_params_for_v34_ctx(ctx, &tables);
        set_phases_length_due_to_RTD_ctx(ctx, &tables, rtd);
        ec = ec_obj_t{};
        set_near_echo_level(&ec, 1);
        set_far_echo_level(&ec, 1);
        set_fardata_level(&ec, 1);
        set_pll_level(&ec, 1);
        set_echo_canceler_update_rate(&ec, EC_MODE_FROZEN, EC_MODE_FROZEN, EC_MODE_FROZEN, 0);
        init_tx_obj_ctx(&tx, ctx, &tables);
        rx.symbol_rate = 3429;
        rx.data_rate = 33600;
        rx.enable_336 = 1;
    }
    void start(int segment)
    {
        init_tx_phase_3_4(&tx, &tables.segments[segment]);
        segments.push_back({tx.phase_id, 0});
    }
    // Runs until a time-out or `limit` symbols.
    void run(int limit, const std::function<void(int n)> &script)
    {
        for (int n = static_cast<int>(symbols.size()); n < limit && !timeOut; ++n) {
            script(n);
            int count = 0, out = 0;
            float_complex s;
            const int before = tx.symbol_count;
            const int32_t id = tx.phase_id;
            const uint32_t *bits = tx.bits;
            tx_phase_3_4(&count, &s, &tx, flags, &out, &ec, &rx, &eq);
            EXPECT_EQ(1, count);
            symbols.push_back(s);
            modes.push_back(ec.near_mode * 100 + ec.far_mode * 10 + ec.pll_mode);
            if (tx.symbol_count < before || tx.phase_id != id || tx.bits != bits)
                segments.push_back({tx.phase_id, n + 1});
            if (out) {
                timeOut = out;
                timeOutAt = n + 1;
            }
        }
    }
};
ec_obj_t TxRun::ec;

// The engine's flags for a caller: the answerer's J at 500, its S at
// `s4`, its MP at `mp`, its MP' at `mpPrime` (symbols of the whole run).
std::function<void(int)> callerScript(TxRun &r, int s4, int mp, int mpPrime)
{
    return [&r, s4, mp, mpPrime](int n) {
        if (n == 500)
            r.flags[1] = 1;
        if (n == s4)
            r.flags[4] = 1;
        if (n == mp)
            r.flags[6] = 1;
        if (n == mpPrime)
            r.flags[8] = 1;
    };
}

TEST(Ph34Tx, SetTxRtdAndInitialState)
{
    TxRun r;
    EXPECT_EQ(10, r.tx.tx_rtd);
    setTxRTD(&r.tx, 3);
    EXPECT_EQ(10, r.tx.tx_rtd);
    setTxRTD(&r.tx, 11);
    EXPECT_EQ(11, r.tx.tx_rtd);
    EXPECT_EQ(1u, r.tx.mp_templates.mp[V34_MP_SHAPING]);
    EXPECT_EQ(1u, r.tx.mp_templates.mp_prime[V34_MP_SHAPING]);
    EXPECT_EQ(0, r.tx.remote_wants_16_point);
    set_remote_16_point_trn(&r.tx);
    EXPECT_EQ(1, r.tx.remote_wants_16_point);
    set_remote_4_point_trn(&r.tx);
    EXPECT_EQ(0, r.tx.remote_wants_16_point);
}

// The caller's whole chain, with long and short TRNs.
TEST(Ph34Tx, CallerTimeline)
{
    for (int longTrn : {1, 0}) {
        TxRun r("LONG_TRN " + std::to_string(longTrn));
        const int first = longTrn ? 6000 : 3600, second = longTrn ? 6000 : 2400;
        // A segment starts on the symbol after the call that saw its flag.
        const int jStart = 501 + 128 + 16 + 288 + first;
        const int s4 = jStart + 301; // J ends at the next multiple of 8
        const int jEnd = jStart + 304;
        const int mpStart = jEnd + 8 + second;
        r.start(PH34_ORG_INITIAL_SILENCE);
        r.run(40000, callerScript(r, s4, mpStart + 100, mpStart + 188 + 250));
        const int mpEnd = mpStart + 188;       // at least 188 symbols: two MPs
        const int mpPrimeEnd = mpEnd + 94 * 3; // the flag came within the third
        const std::vector<Segment> want = {
            {0, 0},    {3, 501},      {4, 629},      {5, 645},    {7, 933},        {2, jStart},
            {0, jEnd}, {9, jEnd + 8}, {11, mpStart}, {13, mpEnd}, {0, mpPrimeEnd},
        };
        EXPECT_EQ(want, r.segments) << "LONG_TRN " << longTrn;
        EXPECT_EQ(12, r.timeOut);
        EXPECT_EQ(mpPrimeEnd + 10, r.timeOutAt);
    }
}

TEST(Ph34Tx, AnswererTimelineAndJTimeOut)
{
    TxRun r;
    r.start(PH34_ANS_INITIAL_SILENCE);
    r.run(40000, [&r](int n) {
        if (n == 7000)
            r.flags[2] = 1;
        if (n == 7500)
            r.flags[3] = 1;
        if (n == 7500 + 160 + 6000 + 300)
            r.flags[5] = 1;
        if (n == 7500 + 160 + 6000 + 400)
            r.flags[7] = 1;
    });
    const int jStart = 1 + 128 + 16 + 288 + 6000;
    const int jEnd = 7000 + (8 - (7000 - jStart) % 8) % 8;
    const int trn2 = 7501 + 128 + 32;
    const std::vector<Segment> want = {
        {0, 0},
        {0, 1},
        {0, 129},
        {6, 145},
        {8, 433},
        {1, jStart},
        {401, jEnd},
        {402, 7501},
        {403, 7629},
        {10, trn2},
        {12, trn2 + 6000},
        {14, trn2 + 6000 + 376},
        {0, trn2 + 6000 + 376 + 188},
    };
    EXPECT_EQ(want, r.segments);
    EXPECT_EQ(11, r.timeOut);

    // Without the caller's S the J reports 2 after r + 2000 symbols.
    for (int rtd : {6000, 20}) {
        TxRun j("", rtd);
        j.start(PH34_ANS_J);
        j.run(100000, [](int) {});
        EXPECT_EQ(2, j.timeOut);
        EXPECT_EQ(rtd + 2000, j.timeOutAt);
    }
}

// A far end that never answers: every waiting segment reports its event
// index after its maximum, for a long and a short round trip.
TEST(Ph34Tx, EverySilentFarEndTimesOut)
{
    struct Case {
        int segment, event;
        int (*max)(int r);
    };
    const Case cases[] = {
        {PH34_ORG_INITIAL_SILENCE, 1, [](int r) { return 2 * r + 9600; }},
        {PH34_ORG_J, 4, [](int r) { return r + 2000; }},
        {PH34_ORG_MP, 6, [](int r) { return 2 * r + 800; }},
        {PH34_ORG_MP_PRIME, 8, [](int r) { return 2 * r + 800; }},
        {PH34_ANS_J, 2, [](int r) { return r + 2000; }},
        {PH34_ANS_SILENCE, 3, [](int r) { return 2 * r + 8900; }},
        {PH34_ANS_MP, 5, [](int r) { return 3 * r + 1000; }},
        {PH34_ANS_MP_PRIME, 7, [](int r) { return 3 * r + 1000; }},
    };
    for (int rtd : {6000, 25}) {
        for (const Case &c : cases) {
            TxRun r("", rtd);
            r.start(c.segment);
            r.run(100000, [](int) {});
            EXPECT_EQ(c.event, r.timeOut) << c.segment;
            EXPECT_EQ(c.max(rtd), r.timeOutAt) << c.segment << " r " << rtd;
        }
    }
}

TEST(Ph34Tx, JMovesOnOnlyAtMultiplesOfEight)
{
    for (int at = 130; at < 150; ++at) {
        TxRun r;
        r.start(PH34_ORG_J);
        r.run(200, [&r, at](int n) {
            if (n == at)
                r.flags[4] = 1;
        });
        ASSERT_GE(r.segments.size(), 2u);
        EXPECT_EQ(0, r.segments[1].start % 8) << at;
        EXPECT_GE(r.segments[1].start, at + 1);
        EXPECT_LT(r.segments[1].start, at + 9);
    }
}

TEST(Ph34Tx, SixteenPointChainAndE)
{
    for (int sixteen : {0, 1}) {
        TxRun r;
        if (sixteen)
            set_remote_16_point_trn(&r.tx);
        r.start(PH34_ORG_J_PRIME);
        r.flags[4] = r.flags[6] = r.flags[8] = 1;
        r.run(20000, [](int) {});
        const int mp = 188; // symbols at least, whole sequences (94 or 47 symbols)
        const int trn = 8 + 6000;
        const std::vector<Segment> want = {
            {0, 0}, {9, 8}, {11, trn}, {13, trn + mp}, {0, trn + 2 * mp}};
        EXPECT_EQ(want, r.segments);
        EXPECT_EQ(12, r.timeOut);
        EXPECT_EQ(trn + 2 * mp + (sixteen ? 5 : 10), r.timeOutAt);
        // 16-point symbols in the second TRN and after.
        const float_complex s = r.symbols[100];
        const float e = s.re * s.re + s.im * s.im;
        if (sixteen)
            EXPECT_TRUE(std::fabs(e - 0.4f) < 1e-3 || std::fabs(e - 2.0f) < 1e-3 ||
                        std::fabs(e - 3.6f) < 1e-3);
        else
            EXPECT_NEAR(2.0f, e, 1e-5);
    }
}

TEST(Ph34Tx, PpSymbolsAreThePattern)
{
    TxRun r;
    r.start(PH34_ANS_PP);
    r.run(288, [](int) {});
    const float_complex *pp = ph34_points(PH34_POINTS_PP);
    const uint32_t *pattern = r.tables.segments[PH34_ANS_PP].bits;
    for (int i = 0; i < 288; ++i) {
        EXPECT_EQ(pp[pattern[i % 48]].re, r.symbols[i].re) << i;
        EXPECT_EQ(pp[pattern[i % 48]].im, r.symbols[i].im) << i;
    }
}

// Update rates: (0,2,2) tx_rtd symbols into the first TRN, then the PLL
// level at 1712 and (0,0,0) tx_rtd later; (2,2,2) tx_rtd into J; (2,2,1)
// at the second TRN's start.
TEST(Ph34Tx, CancellerInstantsAndPllLevel)
{
    struct Case {
        float residual, pll;
    };
    for (Case c : {Case{0.00001f, 0.005f}, Case{0.001f, 0.25f}, Case{0.01f, 5.0f}}) {
        TxRun r;
        setTxRTD(&r.tx, 40);
        r.ec.residual_power = c.residual;
        r.start(PH34_ORG_PP);
        r.flags[4] = 0;
        r.run(288 + 6000 + 300, [&r](int n) {
            if (n == 288 + 6000 + 200)
                r.flags[4] = 1;
        });
        // The countdowns count the call that entered the segment: tx_rtd
        // calls from it, symbol trn - 1 + 40.
        const int trn = 288;
        EXPECT_EQ(222, r.modes[trn + 37]); // still as initialised
        EXPECT_EQ(22, r.modes[trn + 38]);
        EXPECT_FLOAT_EQ(c.pll, r.ec.pll_level);
        const int pll = trn - 1 + 1711; // the 1712th call
        EXPECT_EQ(22, r.modes[pll + 38]);
        EXPECT_EQ(0, r.modes[pll + 39]);
        const int j = trn + 6000;
        EXPECT_EQ(0, r.modes[j + 37]);
        EXPECT_EQ(222, r.modes[j + 38]);
        const int jEnd = r.segments.back().start; // J' began
        EXPECT_EQ(0, jEnd % 8);
    }
    TxRun r;
    r.start(PH34_ORG_J_PRIME);
    r.flags[4] = 1;
    r.run(9, [](int) {});
    EXPECT_EQ(221, r.modes[7]);
}

TEST(Ph34Tx, PrecoderSwitchBeforeTheSecondTrnEnds)
{
    struct Case {
        std::string keys;
        float P;
        int symbolRate, want;
    };
    for (const Case &c :
         {Case{"USE_PRECODER 1", 1e-3f, 3429, 1}, Case{"USE_PRECODER 0", 1e-2f, 3000, 1},
          Case{"USE_PRECODER 0", 1e-4f, 3000, 0}, Case{"USE_PRECODER 0", 1e-2f, 3200, 0}}) {
        TxRun r(c.keys);
        r.rx.symbol_rate = c.symbolRate;
        r.eq.pdsnr_P = c.P;
        r.start(PH34_ORG_SECOND_TRN);
        r.run(3999, [](int) {});
        EXPECT_EQ(0, r.tx.precoder_compute);
        r.run(4000, [](int) {});
        EXPECT_EQ(c.want, r.tx.precoder_compute) << c.keys << " " << c.symbolRate;
        r.run(6000, [](int) {});
        EXPECT_EQ(0, r.tx.precoder_compute); // cleared on entering the MP
    }
}

uint32_t field(const uint32_t *bits, int at, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= (bits[at + i] & 1) << i;
    return v;
}

// The receive rate in the caller's and the answerer's MP: the PDSNR less
// the canceller's margin, the external limits, cleardown; the CRC sound.
TEST(Ph34Tx, MpCarriesTheReceiveRate)
{
    struct Case {
        int answerer;
        float pdsnrDb, erle;
        int fix, min, max, cleardown, wantCode;
    };
    const Case cases[] = {
        {0, 35.0f, 0, 0, 0, 0, 0, 14},  // 33600
        {0, 35.0f, 20, 0, 0, 0, 0, 11}, // margin 5: 30 dB -> 26400
        {1, 31.0f, 0, 0, 0, 0, 0, 12},  // 28800
        {1, 35.0f, 0, 1, 4800, 14400, 0, 6}, {0, 35.0f, 0, 0, 0, 0, 1, 0},
        {1, 35.0f, 0, 0, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        TxRun r;
        r.eq.pdsnr_P = std::pow(10.0f, -c.pdsnrDb / 10);
        r.ec.erle = c.erle;
        r.ec.best_erle = c.erle;
        r.tx.fix_enabled = c.fix;
        r.tx.fix_min_rate = c.min;
        r.tx.fix_max_rate = c.max;
        r.tx.cleardown = c.cleardown;
        r.start(c.answerer ? PH34_ANS_SECOND_TRN : PH34_ORG_SECOND_TRN);
        r.run(6001, [](int) {});
        ASSERT_EQ(c.answerer ? 12 : 11, r.tx.phase_id);
        const uint32_t *mp = r.tx.mp_templates.mp;
        const int rxField = c.answerer ? V34_MP_CALL_TO_ANSWER_RATE : V34_MP_ANSWER_TO_CALL_RATE;
        EXPECT_EQ(static_cast<uint32_t>(c.wantCode), field(mp, rxField, 4)) << c.pdsnrDb;
        if (c.cleardown) {
            EXPECT_EQ(0u, field(mp, V34_MP_CALL_TO_ANSWER_RATE, 4));
            EXPECT_EQ(0u, field(mp, V34_MP_ANSWER_TO_CALL_RATE, 4));
        } else {
            EXPECT_EQ(c.wantCode * 2400, r.rx.data_rate);
        }
        uint32_t crc = 0; // sent top bit first
        for (int k = 0; k < 16; ++k)
            crc |= mp[V34_MP_CRC + k] << (15 - k);
        EXPECT_EQ(v34_mp_crc(mp), crc);
        EXPECT_EQ(mp, r.tx.bits);
    }
}

// The K56flex caller's MP' of 192 words reads the four fill words behind
// the sequence, which are 0.
TEST(Ph34Tx, K56CallerMpPrimeRunsIntoTheFill)
{
    TxRun r;
    k56_set_ph34_params_ctx(r.ctx, &r.tables);
    r.start(PH34_ORG_MP_PRIME);
    EXPECT_EQ(192, r.tx.pattern_length);
    for (int i = 188; i < V34_MP_ARRAY_WORDS; ++i)
        EXPECT_EQ(0u, r.tx.mp_templates.mp_prime[i]);
    r.run(300, [](int) {});
    EXPECT_EQ(0, r.tx.bit_index % 2);
    v34_set_runtime_params_ctx(r.ctx, "");
}

} // namespace
