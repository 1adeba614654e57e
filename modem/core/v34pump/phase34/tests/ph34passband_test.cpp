// Phases 3 and 4 through the passband link at each symbol rate: the
// caller's receiver on the answerer's phase 3 alone (known-data PP, TRN,
// the timing sets, J once the answerer's J has begun), then both sides
// with a link each way from the first silence to the end of E.
#include "v34pump/phase34/v34_ph34modem.h"
#include "v34pump/phase34/v34_ph34rx.h"
#include "v34pump/tests/passband_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

TEST(Ph34OneWay, CallerTrainsOnTheAnswerersPhase3)
{
    V34Context *ctx = v34_module_context();
    v34_set_runtime_params_ctx(ctx, "");
    for (int rate : {2400, 2743, 2800, 3000, 3200, 3429}) {
        v34test::LineSettings line;
        line.delay = 57;
        line.band = v34test::Band::Telephone;
        line.snr_db = 40;
        v34test::PassbandLink link(actual_baud(rate), ph34_carrier(rate, 0), line);
        rx_samp_sym_obj_t &front = link.receiver();

        static ph34_tables_t tables;
        ph34_restore_tables(&tables);
        Ph34_dat_set_ph34_params_for_v34_ctx(ctx, &tables);
        set_phases_length_due_to_RTD_ctx(ctx, &tables, 6000);
        static tx_phase_3_4_obj_t answerer, caller;
        init_tx_obj_ctx(&answerer, ctx, &tables);
        init_tx_obj_ctx(&caller, ctx, &tables);
        init_tx_phase_3_4(&answerer, &tables.segments[PH34_ANS_INITIAL_SILENCE]);
        static ec_obj_t ec;
        ec = ec_obj_t{};
        eqpll_t farEq{};
        modem_cnfg_t params{};
        rx_phase_3_4_obj_t rx{};
        rx_phase_3_4_set_org_ans_ctx(&rx, ctx, 1);
        int answererFlags[PH34_FLAGS + 2] = {1};
        int callerFlags[PH34_FLAGS + 2] = {1};
        int jStart = -1, jSeen = -1, timeOut = 0;
        std::vector<int> agcStates;
        for (int n = 0; n < 20000 && !timeOut && jSeen < 0; ++n) {
            int count;
            float_complex s, y;
            tx_phase_3_4(&count, &s, &answerer, answererFlags, &timeOut, &ec, &params, &farEq);
            if (answerer.phase_id == PH34_ID_ANS_J && jStart < 0)
                jStart = n;
            link.run(&s, 1, &y);
            float error[2];
            float_complex pe;
            rx_phase_3_4(&rx, &front.eq, &front.agc, &front.resampler, &caller, 0, &count, &y,
                         callerFlags, PH34_ID_NONE, error, &pe);
            front.eq.e = {error[0], error[1]};
            front.eq.pe = pe.re;
            if (agcStates.empty() || agcStates.back() != front.agc.state)
                agcStates.push_back(front.agc.state);
            if (callerFlags[1] && jSeen < 0)
                jSeen = n;
        }
        EXPECT_EQ(0, timeOut) << rate;
        ASSERT_GT(jSeen, 0) << rate;
        EXPECT_GT(jSeen, jStart) << rate; // nothing in the TRN looked like J
        EXPECT_LT(jSeen, jStart + 200) << rate;
        EXPECT_GT(rx.symbol_count, 700);
        // The AGC settles by itself (0, then 3); the receiver holds it at
        // the far end's S-bar (2) and releases it on J (3).
        ASSERT_GE(agcStates.size(), 2u);
        EXPECT_EQ(2, agcStates[agcStates.size() - 2]) << rate;
        EXPECT_EQ(3, agcStates.back()) << rate;
        EXPECT_GT(get_pdsnr(&front.eq), 12.0f) << rate;
        EXPECT_EQ(0, caller.remote_wants_16_point);
    }
}

} // namespace

namespace
{

// Both directions through a passband link each: the whole of phases 3 and
// 4 at each symbol rate, and the receive rate each side writes into its MP
// is what its PDSNR (less the canceller's margin, 0 here) gives.
struct PassbandSide {
    std::unique_ptr<v34test::PassbandLink> in; // from the far end
    tx_phase_3_4_obj_t tx;
    rx_phase_3_4_obj_t rx{};
    ph34_tables_t tables;
    ec_obj_t ec{};
    modem_cnfg_t params{};
    int flags[PH34_FLAGS + 2] = {1};
    int timeOut = 0;
    int mpRate = -1; // the rate the PDSNR gave as the MP began
};

TEST(Ph34TwoWay, PhasesThreeAndFourAtEachSymbolRate)
{
    V34Context *ctx = v34_module_context();
    v34_set_runtime_params_ctx(ctx, "");
    for (int rate : {2400, 2743, 2800, 3000, 3200, 3429}) {
        static PassbandSide sides[2];
        for (int role : {0, 1}) {
            PassbandSide &s = sides[role];
            v34test::LineSettings line;
            line.delay = 57 + 13 * role;
            line.band = v34test::Band::Telephone;
            line.snr_db = 40;
            line.seed = 3 + role;
            s.in.reset(new v34test::PassbandLink(actual_baud(rate), ph34_carrier(rate, 0), line));
            ph34_restore_tables(&s.tables);
            Ph34_dat_set_ph34_params_for_v34_ctx(ctx, &s.tables);
            set_phases_length_due_to_RTD_ctx(ctx, &s.tables, 6000);
            set_local_4_point_trn_ctx(&s.tables, role);
            init_tx_obj_ctx(&s.tx, ctx, &s.tables);
            init_tx_phase_3_4(
                &s.tx,
                &s.tables.segments[role ? PH34_ANS_INITIAL_SILENCE : PH34_ORG_INITIAL_SILENCE]);
            s.rx = rx_phase_3_4_obj_t{};
            rx_phase_3_4_set_org_ans_ctx(&s.rx, ctx, role ? 0 : 1);
            s.rx.plain_j = 1;
            s.ec = ec_obj_t{};
            s.params = modem_cnfg_t{};
            s.params.symbol_rate = rate;
            s.params.data_rate = 33600;
            s.params.enable_336 = 1;
            init_rx_tx_flags(s.flags);
            s.timeOut = 0;
            s.mpRate = -1;
        }
        float_complex line[2] = {{0, 0}, {0, 0}}; // each side's last symbol
        // Until both ended phase 4 and their last symbols crossed the lines.
        int after = 0;
        for (int n = 0; n < 60000 && after < 200; ++n) {
            if (sides[0].timeOut && sides[1].timeOut)
                ++after;
            for (int role : {0, 1}) {
                PassbandSide &s = sides[role];
                rx_samp_sym_obj_t &front = s.in->receiver();
                int count, out = 0;
                float_complex sym = {0, 0};
                const int32_t before = s.tx.phase_id;
                if (!s.timeOut)
                    tx_phase_3_4(&count, &sym, &s.tx, s.flags, &out, &s.ec, &s.params, &front.eq);
                if (out && !s.timeOut)
                    s.timeOut = out;
                if (s.tx.phase_id != before &&
                    (s.tx.phase_id == PH34_ID_ORG_MP || s.tx.phase_id == PH34_ID_ANS_MP))
                    s.mpRate = determine_rx_data_rate_due_to_pdsnr_ctx(ctx, get_pdsnr(&front.eq),
                                                                       rate, 1, 0);
                line[role] = sym;
            }
            for (int role : {0, 1}) {
                PassbandSide &s = sides[role];
                rx_samp_sym_obj_t &front = s.in->receiver();
                float_complex y;
                s.in->run(&line[1 - role], 1, &y);
                if (s.flags[role ? 9 : 10])
                    continue;
                int count;
                float error[2];
                float_complex pe;
                rx_phase_3_4(&s.rx, &front.eq, &front.agc, &front.resampler, &s.tx, 0, &count, &y,
                             s.flags, s.tx.phase_id, error, &pe);
                front.eq.e = {error[0], error[1]};
                front.eq.pe = pe.re;
            }
        }
        EXPECT_EQ(12, sides[0].timeOut) << rate;
        EXPECT_EQ(11, sides[1].timeOut) << rate;
        EXPECT_EQ(1, sides[0].flags[10]) << rate;
        EXPECT_EQ(1, sides[1].flags[9]) << rate;
        // The caller's receive rate is the answer-to-call field.
        ASSERT_GT(sides[0].mpRate, 0) << rate;
        ASSERT_GT(sides[1].mpRate, 0) << rate;
        EXPECT_EQ(static_cast<uint32_t>(sides[0].mpRate / 2400),
                  sides[1].rx.mp_detector.answer_to_call_code)
            << rate;
        EXPECT_EQ(static_cast<uint32_t>(sides[1].mpRate / 2400),
                  sides[0].rx.mp_detector.call_to_answer_code)
            << rate;
        EXPECT_LE(sides[0].mpRate, ph34_symbol_rate_ceiling(rate, 1));
    }
}

} // namespace
