// The caller's receiver on the answerer's phase 3 through the one-way
// passband link, at each symbol rate: it trains on the known PP, the TRN
// and the timing sets, and sees the answerer's J once its J has begun.
#include "v34pump/phase34/v34_ph34rx.h"
#include "v34pump/tests/passband_link.h"

#include <gtest/gtest.h>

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
