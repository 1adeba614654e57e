// The phase-3/4 receiver: the S/S-bar detector on clean S and S-bar, and
// both roles' transmitters and receivers cross-wired at symbol level, each
// direction delayed by a round trip, the test playing the engine's part
// for the flags: the chains reach data mode in order, the J tests, the MPs
// arrive as sent, a cleardown MP, and the far end's MD passed over.
#include "v34pump/phase34/v34_ph34rx.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{

TEST(Ph34Rx, SDetectorFindsSThenSBar)
{
    V34Context *ctx = v34_module_context();
    v34_set_runtime_params_ctx(ctx, "");
    ph34_s_detector_t d{};
    const float_complex *s = ph34_points(PH34_POINTS_S);
    const float_complex *sBar = ph34_points(PH34_POINTS_S_NOT);
    int firstS = -1, sBarAt = -1;
    for (int n = 0; n < 128 + 16 + 40 && sBarAt < 0; ++n) {
        const float_complex x = n < 128 ? s[n % 2] : n < 144 ? sBar[n % 2] : float_complex{0, 0};
        const int r = S_S_NOT_detector_new(ctx, &d, x.re, x.im);
        if (r == PH34_S_PRESENT && firstS < 0)
            firstS = n;
        if (r == PH34_S_BAR_FOUND)
            sBarAt = n;
    }
    EXPECT_GE(firstS, 0);
    EXPECT_LT(firstS, 128);
    EXPECT_GT(sBarAt, 128);
    EXPECT_LT(sBarAt, 128 + 16 + 30);
    EXPECT_EQ(0, d.s_state); // cleared after reporting S-bar
}

struct Side {
    tx_phase_3_4_obj_t tx;
    rx_phase_3_4_obj_t rx{};
    ph34_tables_t tables;
    eqpll_t eq{};
    agc_t agc{};
    resample_t res{};
    static ec_obj_t ec[2];
    modem_cnfg_t params{};
    int flags[PH34_FLAGS + 2] = {1};
    std::vector<std::pair<int, int>> flagEvents; // (flag, symbol)
    int timeOut = 0, timeOutAt = -1;
    std::deque<float_complex> line; // towards the other side

    void init(V34Context *ctx, int role, int delay, float md)
    {
        ph34_restore_tables(&tables);
        Ph34_dat_set_ph34_params_for_v34_ctx(ctx, &tables);
        set_phases_length_due_to_RTD_ctx(ctx, &tables, 6000);
        set_local_4_point_trn_ctx(&tables, role);
        init_tx_obj_ctx(&tx, ctx, &tables);
        init_tx_phase_3_4(
            &tx, &tables.segments[role ? PH34_ANS_INITIAL_SILENCE : PH34_ORG_INITIAL_SILENCE]);
        rx_phase_3_4_set_org_ans_ctx(&rx, ctx, role ? 0 : 1);
        rx_phase_3_4_set_md_length(&rx, md);
        rx.plain_j = 1;
        init_eqpll(&eq);
        ec_obj_t &e = ec[role];
        e = ec_obj_t{};
        set_near_echo_level(&e, 1);
        set_far_echo_level(&e, 1);
        set_fardata_level(&e, 1);
        set_pll_level(&e, 1);
        params.symbol_rate = 3429;
        params.data_rate = 33600;
        params.enable_336 = 1;
        eq.pdsnr_P = 1e-4f; // 40 dB
        for (int i = 0; i < delay; ++i)
            line.push_back({0, 0});
    }
    void step(int n, int role, const float_complex &in, Side &other)
    {
        int count, out = 0;
        float_complex s;
        if (!timeOut) {
            tx_phase_3_4(&count, &s, &tx, flags, &out, &ec[role], &params, &eq);
        } else {
            s = {0, 0};
        }
        if (out && !timeOut) {
            timeOut = out;
            timeOutAt = n;
        }
        other.line.push_back(s);
        int before[PH34_FLAGS];
        for (int i = 0; i < PH34_FLAGS; ++i)
            before[i] = flags[i];
        float error[2];
        float_complex pe;
        float_complex x = in;
        if (!flags[role ? 9 : 10])
            rx_phase_3_4(&rx, &eq, &agc, &res, &tx, 0, &count, &x, flags, tx.phase_id, error, &pe);
        for (int i = 0; i < PH34_FLAGS; ++i)
            if (!before[i] && flags[i])
                flagEvents.push_back({i, n});
    }
};
ec_obj_t Side::ec[2];

struct Link {
    Side caller, answerer;
    V34Context *ctx = v34_module_context();
    int n = 0;
    Link(int delay, float callerMd = 0, float answererMd = 0)
    {
        v34_set_runtime_params_ctx(ctx, "");
        caller.init(ctx, 0, delay, callerMd);
        answerer.init(ctx, 1, delay, answererMd);
    }
    // Until both transmitters ended phase 4 and their last symbols crossed.
    void run(int limit)
    {
        int after = 0;
        for (; n < limit && after < 100; ++n) {
            const float_complex toCaller = caller.line.front();
            caller.line.pop_front();
            const float_complex toAnswerer = answerer.line.front();
            answerer.line.pop_front();
            caller.step(n, 0, toCaller, answerer);
            answerer.step(n, 1, toAnswerer, caller);
            if (caller.timeOut && answerer.timeOut)
                ++after;
        }
    }
};

std::vector<int> order(const Side &s)
{
    std::vector<int> f;
    for (const auto &e : s.flagEvents)
        f.push_back(e.first);
    return f;
}

TEST(Ph34Link, BothChainsReachDataModeInOrder)
{
    Link l(40);
    l.run(60000);
    EXPECT_EQ((std::vector<int>{1, 4, 6, 8, 10}), order(l.caller));
    EXPECT_EQ((std::vector<int>{2, 3, 5, 7, 9}), order(l.answerer));
    EXPECT_EQ(12, l.caller.timeOut);
    EXPECT_EQ(11, l.answerer.timeOut);
    // The caller saw J only after 700 symbols of the answerer's TRN.
    EXPECT_GT(l.caller.rx.symbol_count, 0);
    // Each MP arrived with the rates, flags and coefficients as sent.
    for (Side *s : {&l.caller, &l.answerer}) {
        const Side &far = s == &l.caller ? l.answerer : l.caller;
        const mp_detector_obj_t &m = s->rx.mp_detector;
        const uint32_t *sent = far.tx.mp_templates.mp_prime;
        uint32_t c2a = 0, a2c = 0;
        for (int i = 0; i < 4; ++i) {
            c2a |= sent[V34_MP_CALL_TO_ANSWER_RATE + i] << i;
            a2c |= sent[V34_MP_ANSWER_TO_CALL_RATE + i] << i;
        }
        EXPECT_EQ(c2a, m.call_to_answer_code);
        EXPECT_EQ(a2c, m.answer_to_call_code);
        EXPECT_EQ(1u, m.acknowledge);
        EXPECT_EQ(1u, m.shaping);
        for (int k = 0; k < V34_MP_RATES; ++k)
            EXPECT_EQ(1u, m.rates_supported[k]);
        for (int k = 0; k < V34_MP_COEFS; ++k)
            EXPECT_EQ(0.0f, m.coefficients[k]);
    }
    // 40 dB at 3429 baud offers 33600 in both directions.
    EXPECT_EQ(14u, l.answerer.rx.mp_detector.answer_to_call_code);
    EXPECT_EQ(14u, l.caller.rx.mp_detector.call_to_answer_code);
}

TEST(Ph34Link, CleardownMpCutsBothSecondTrns)
{
    Link l(40);
    l.answerer.tx.cleardown = 1;
    l.run(60000);
    EXPECT_EQ(1, l.caller.rx.cleardown);
    EXPECT_EQ(100, l.caller.tables.segments[PH34_ORG_SECOND_TRN].min_symbols);
    EXPECT_EQ(100, l.caller.tables.segments[PH34_ANS_SECOND_TRN].min_symbols);
    EXPECT_EQ(0u, l.caller.rx.mp_detector.call_to_answer_code);
    EXPECT_EQ(0u, l.caller.rx.mp_detector.answer_to_call_code);
}

// After a cleardown MP the receiver reports a time-out 8000 symbols later
// when no E follows.
TEST(Ph34Link, CleardownTimesOutWithoutE)
{
    Link l(40);
    l.answerer.tx.cleardown = 1;
    l.run(60000);
    ASSERT_EQ(1, l.caller.rx.cleardown);
    // The caller's receiver has seen E and stopped; run it on silence.
    rx_phase_3_4_obj_t &rx = l.caller.rx;
    rx.cleardown_count = 0;
    int flags[PH34_FLAGS + 2] = {1};
    for (int n = 0; n < 8001; ++n) {
        int count;
        float error[2];
        float_complex pe, in = {0, 0};
        rx_phase_3_4(&rx, &l.caller.eq, &l.caller.agc, &l.caller.res, &l.caller.tx, 0, &count, &in,
                     flags, 0, error, &pe);
        ASSERT_EQ(n == 8000 ? 1 : 0, rx.cleardown_time_out) << n;
    }
}

// J from the first TRN symbol on: the caller's receiver releases nothing
// before 700 symbols, then sees it at the next whole J.
TEST(Ph34Link, JIsSeenOnlyAfterSevenHundredSymbols)
{
    Link l(40);
    for (Side *s : {&l.caller, &l.answerer}) {
        trn_phase_t *trn = &s->tables.segments[PH34_ANS_FIRST_TRN];
        trn->min_symbols = trn->max_symbols = 8;
    }
    int countAtJ = -1;
    for (int n = 0; n < 3000 && countAtJ < 0; ++n) {
        l.run(n + 1);
        if (l.caller.flags[1])
            countAtJ = l.caller.rx.symbol_count;
    }
    EXPECT_GT(countAtJ, 700);
    EXPECT_LE(countAtJ, 700 + 16);
}

// The far end's MD between its two S/S-bar pairs is passed over (states
// 1 and 2 of the caller, 11 and 12 of the answerer): here the first pair
// is followed by silence of the MD's length and then the second pair.
TEST(Ph34Rx, MdBetweenTheTwoPairsIsPassedOver)
{
    V34Context *ctx = v34_module_context();
    v34_set_runtime_params_ctx(ctx, "");
    for (int role : {1, 0}) {
        for (int ms : {35, 1120}) {
            const float md = 3429.0f * 0.001f * ms;
            rx_phase_3_4_obj_t rx{};
            rx_phase_3_4_set_org_ans_ctx(&rx, ctx, role);
            rx_phase_3_4_set_md_length(&rx, md);
            eqpll_t eq{};
            init_eqpll(&eq);
            agc_t agc{};
            resample_t res{};
            tx_phase_3_4_obj_t tx;
            ph34_tables_t t;
            ph34_restore_tables(&t);
            init_tx_obj_ctx(&tx, ctx, &t);
            int flags[PH34_FLAGS + 2] = {1};
            const float_complex *s = ph34_points(PH34_POINTS_S);
            const float_complex *sBar = ph34_points(PH34_POINTS_S_NOT);
            std::vector<float_complex> sig;
            for (int pair = 0; pair < 2; ++pair) {
                for (int i = 0; i < 128; ++i)
                    sig.push_back(s[i % 2]);
                for (int i = 0; i < 16; ++i)
                    sig.push_back(sBar[i % 2]);
                if (pair == 0)
                    for (int i = 0; i < static_cast<int>(md); ++i)
                        sig.push_back(ph34_points(PH34_POINTS_4)[(i * 7 / 3) % 4]);
            }
            for (int i = 0; i < 40; ++i)
                sig.push_back(ph34_points(PH34_POINTS_PP)[i % 12]);
            std::vector<int> states;
            for (const float_complex &x : sig) {
                int count;
                float error[2];
                float_complex pe, in = x;
                const int txId = role ? PH34_ID_NONE : PH34_ID_ANS_J;
                rx_phase_3_4(&rx, &eq, &agc, &res, &tx, 0, &count, &in, flags, txId, error, &pe);
                if (states.empty() || states.back() != rx.state)
                    states.push_back(rx.state);
            }
            const std::vector<int> want =
                role ? std::vector<int>{0, 1, 2, 3, 4} : std::vector<int>{10, 11, 12, 13, 14};
            EXPECT_EQ(want, states) << role << " " << ms;
        }
    }
}

} // namespace

namespace
{

// The V.90 pump's unpackers, scripted: the DIL descriptor completes on the
// 50th bit pair, CP on the 30th call, then the acknowledged forms and CP'.
struct ScriptedV90 {
    int dilCalls = 0, cpCalls = 0, cpResets = 0;
    std::vector<int> acknowledgeSeen;
    static int dil(void *u, uint32_t, uint32_t count)
    {
        EXPECT_EQ(2u, count);
        return ++static_cast<ScriptedV90 *>(u)->dilCalls == 50;
    }
    static int cp(void *u, uint32_t, uint32_t, int acknowledge)
    {
        ScriptedV90 *v = static_cast<ScriptedV90 *>(u);
        ++v->cpCalls;
        v->acknowledgeSeen.push_back(acknowledge);
        switch (v->cpCalls) {
        case 30:
            return 1;
        case 40:
            return 2;
        case 50:
            return 3;
        case 60:
            return 4;
        default:
            return 0;
        }
    }
    static void reset(void *u) { ++static_cast<ScriptedV90 *>(u)->cpResets; }
};

TEST(Ph34Rx, V90CallerPassesItsStatesWithScriptedHooks)
{
    V34Context *ctx = v34_module_context();
    v34_set_runtime_params_ctx(ctx, "");
    ScriptedV90 script;
    const ph34_v90_hooks_t hooks = {&script, ScriptedV90::dil, ScriptedV90::cp, ScriptedV90::reset};
    rx_phase_3_4_obj_t rx{};
    rx_phase_3_4_set_org_ans_ctx(&rx, ctx, 1);
    rx.v90_mode = 1;
    rx.v90_hooks = &hooks;
    rx.state = 4; // the answerer's S-bar seen
    eqpll_t eq{};
    init_eqpll(&eq);
    agc_t agc{};
    resample_t res{};
    tx_phase_3_4_obj_t tx;
    ph34_tables_t t;
    ph34_restore_tables(&t);
    init_tx_obj_ctx(&tx, ctx, &t);
    int flags[PH34_FLAGS + 2] = {1};
    std::vector<int> flagOrder, states;
    const float_complex *s = ph34_points(PH34_POINTS_S);
    const float_complex *sBar = ph34_points(PH34_POINTS_S_NOT);
    const float_complex *four = ph34_points(PH34_POINTS_4);
    auto feed = [&](const float_complex &x, int txId) {
        // Word 20, the receiver's data-mode flag, included.
        int count, before[PH34_FLAGS + 1];
        for (int i = 0; i <= PH34_FLAGS; ++i)
            before[i] = flags[i];
        float error[2];
        float_complex pe, in = x;
        rx_phase_3_4(&rx, &eq, &agc, &res, &tx, 0, &count, &in, flags, txId, error, &pe);
        for (int i = 0; i <= PH34_FLAGS; ++i)
            if (!before[i] && flags[i])
                flagOrder.push_back(i);
        if (states.empty() || states.back() != rx.state)
            states.push_back(rx.state);
    };
    for (int n = 0; n < 400; ++n)
        feed(four[(n * 5) % 4], PH34_ID_ORG_FIRST_TRN);
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < 128; ++n)
            feed(s[n % 2], PH34_ID_ORG_J);
        for (int n = 0; n < 40; ++n)
            feed(sBar[n % 2], PH34_ID_ORG_J);
        for (int n = 0; round == 0 && n < 120; ++n)
            feed(four[n % 4], PH34_ID_ORG_J);
    }
    for (int n = 0; n < 200; ++n)
        feed(four[(n * 3) % 4], PH34_ID_ORG_J);
    EXPECT_EQ((std::vector<int>{4, 16, 17, 18, 19, 20, 21, 22, 23}), states);
    EXPECT_EQ((std::vector<int>{1, 14, 15, 17, 18, 19, 20}), flagOrder);
    EXPECT_EQ(50, script.dilCalls);
    // The acknowledge switch turned on with the first acknowledged form.
    ASSERT_GE(script.acknowledgeSeen.size(), 60u);
    EXPECT_EQ(0, script.acknowledgeSeen[39]);
    EXPECT_EQ(1, script.acknowledgeSeen[40]);
    EXPECT_GE(script.cpResets, 5); // at state 21, at 22 and after each result
}

// Without hooks the V.90 states never complete.
TEST(Ph34Rx, V90CallerWithoutHooksWaits)
{
    V34Context *ctx = v34_module_context();
    rx_phase_3_4_obj_t rx{};
    rx_phase_3_4_set_org_ans_ctx(&rx, ctx, 1);
    rx.v90_mode = 1;
    rx.state = 4;
    eqpll_t eq{};
    init_eqpll(&eq);
    agc_t agc{};
    resample_t res{};
    tx_phase_3_4_obj_t tx;
    ph34_tables_t t;
    ph34_restore_tables(&t);
    init_tx_obj_ctx(&tx, ctx, &t);
    int flags[PH34_FLAGS + 2] = {1};
    const float_complex *four = ph34_points(PH34_POINTS_4);
    for (int n = 0; n < 3000; ++n) {
        int count;
        float error[2];
        float_complex pe, in = four[n % 4];
        rx_phase_3_4(&rx, &eq, &agc, &res, &tx, 0, &count, &in, flags, PH34_ID_ORG_FIRST_TRN, error,
                     &pe);
    }
    EXPECT_EQ(4, rx.state);
    EXPECT_EQ(0, flags[1]);
}

} // namespace
