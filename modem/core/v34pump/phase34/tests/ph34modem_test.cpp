// The phase-3/4 modem state: its initialisation for each role from the
// configuration, and the two renegotiation resets.
#include "v34pump/phase34/v34_ph34modem.h"

#include "v34pump/phase2/tests/p2_stream_fakes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// One object shared by the tests, which outlives each fixture. `init` clears it by assignment; a
// test that skips `init` has to set the fields it checks.
ph34_modem_t modem;

// Reads a 4-bit rate code, least significant bit first: bits 1, 1, 0, 1 give 11, which stands for
// 11 * 2400 = 26400.
uint32_t field(const uint32_t *bits, int at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= (bits[at + i] & 1) << i;
    return v;
}

// `tables` and `cfg` hold nothing usable until `init` has run; googletest builds a new fixture for
// each test.
struct ModemTest : ::testing::Test {
    V34Context *ctx = v34_module_context();
    ph34_tables_t tables;
    phase_3_4_data_cnfg_t cfg;
    void init(int answerer, const std::string &keys = "")
    {
        // The keys must be in place before the default configuration is made, since its rates
        // depend on "ENABLE_336_OPERATION".
        v34_set_runtime_params_ctx(ctx, keys.c_str());
        p2Stream.clear();
        p2Stream.near_trip_delay = 700 + 2000;
        phase_3_4_data_set_default_configuration_ctx(ctx, &cfg, answerer);
        // The tables are restored for each role because initialising the modem changes segment
        // links and lengths in them.
        ph34_restore_tables(&tables);
        modem = ph34_modem_t{};
        // Flags left set on purpose, so that the test can see the initialisation clear them.
        modem.flags[5] = 1;
        modem.flags[PH34_RX_DATA_MODE] = modem.flags[PH34_TX_DATA_MODE] = 1;
    }
};

TEST_F(ModemTest, InitialisationForEachRole)
{
    for (int answerer : {0, 1}) {
        init(answerer, "J_16_POINTS 1");
        // Receive and transmit get different symbol and data rates, so a mix-up of the directions
        // shows in the checks below.
        cfg.rx_symbol_rate = 3200;
        cfg.tx_data_rate = 26400;
        cfg.rx_data_rate = 19200;
        cfg.md_duration_ms = 140;
        init_modem_phase_3_4_data_ctx(ctx, &tables, &modem, &cfg, nullptr);
        EXPECT_EQ(answerer ? 9 : 0, modem.rx.state);
        // The receiver's role is the inverse of `answerer`: 1 for the caller, 0 for the answerer.
        EXPECT_EQ(answerer ? 0 : 1, modem.rx.role);
        // 140 ms at 3200 baud is 448 symbols; the length follows the receive symbol rate.
        EXPECT_FLOAT_EQ(3200 * 0.14f, modem.rx.md_length);
        // The V.34 set cleared "J_16_POINTS": 4-point training.
        EXPECT_EQ(0, modem.rx.expect_16_point);
        EXPECT_EQ(&tables.segments[answerer ? PH34_ANS_J : PH34_ORG_J],
                  tables.segments[answerer ? PH34_ANS_FIRST_TRN : PH34_ORG_FIRST_TRN].next);
        EXPECT_EQ(&tables.segments[answerer ? PH34_ANS_S : PH34_ORG_S], modem.tx.next);
        EXPECT_EQ(1, modem.rx.plain_j);
        EXPECT_EQ(0, modem.rx.v90_mode);
        // (2700 - 700) samples at 3200 baud: 800 symbols.
        EXPECT_EQ(800, modem.tx.tx_rtd);
        EXPECT_EQ(6000 + 2000, tables.segments[PH34_ORG_J].max_symbols);
        EXPECT_EQ(1, modem.flags[0]);
        EXPECT_EQ(0, modem.flags[5]);
        EXPECT_EQ(0, modem.flags[PH34_RX_DATA_MODE]);
        EXPECT_EQ(0, modem.flags[PH34_TX_DATA_MODE]);
        EXPECT_EQ(160, modem.block_length);
        EXPECT_EQ(30, modem.min_left_over);
        EXPECT_EQ(0, modem.bits_filled);
        EXPECT_EQ(1u, modem.input_bits[899]);
        EXPECT_EQ(answerer ? 2 : 1, modem.modem_index);
        EXPECT_EQ(26400, modem.tx_params.data_rate);
        EXPECT_EQ(19200, modem.rx_params.data_rate);
        EXPECT_EQ(3200, modem.rx_params.symbol_rate);
        // Own rates in the MP: the caller's transmit rate is call-to-answer.
        const uint32_t *mp = modem.tx.mp_templates.mp;
        // 26400 is code 11 and 19200 is code 8. The answerer transmits in the other direction, so
        // the two fields swap.
        EXPECT_EQ(answerer ? 8u : 11u, field(mp, V34_MP_CALL_TO_ANSWER_RATE));
        EXPECT_EQ(answerer ? 11u : 8u, field(mp, V34_MP_ANSWER_TO_CALL_RATE));
        EXPECT_EQ(EC_MODE_FROZEN, modem.ec.near_mode);
        EXPECT_EQ(1.0f, modem.ec.pll_level);
    }
}

TEST_F(ModemTest, RenegotiationResets)
{
    for (int answerer : {0, 1}) {
        for (int enable336 : {1, 0}) {
            init(answerer, "ENABLE_336_OPERATION " + std::to_string(enable336));
            init_modem_phase_3_4_data_ctx(ctx, &tables, &modem, &cfg, nullptr);
            // A cleardown MP went out in the caller's field.
            put_tx_rate_to_mp(&modem.tx.mp_templates, 0, 0);
            // Everything the reset has to undo is first moved away from its initial value, the
            // data rates down to 9600.
            modem.rx.expect_16_point = 1;
            modem.flags[6] = modem.flags[PH34_RX_DATA_MODE] = modem.flags[PH34_TX_DATA_MODE] = 1;
            modem.tx_params.data_rate = modem.rx_params.data_rate = 9600;
            modem.rx.cleardown_time_out = 1;
            init_receiver_rate_renegotiation(&modem);
            // The codes are the configured top rates over 2400: 33600 gives 14, 28800 gives 12.
            const uint32_t code = enable336 ? 14 : 12;
            const uint32_t *mp = modem.tx.mp_templates.mp;
            EXPECT_EQ(0u, field(mp, V34_MP_CALL_TO_ANSWER_RATE)); // not revived
            EXPECT_EQ(code, field(mp, V34_MP_ANSWER_TO_CALL_RATE));
            EXPECT_EQ(code * 2400, static_cast<uint32_t>(modem.rx_params.data_rate));
            EXPECT_EQ(code * 2400, static_cast<uint32_t>(modem.tx_params.data_rate));
            EXPECT_EQ(answerer ? 15 : 8, modem.rx.state);
            EXPECT_EQ(0, modem.rx.expect_16_point);
            EXPECT_EQ(0, modem.rx.cleardown_time_out);
            EXPECT_EQ(0, modem.flags[6]);
            EXPECT_EQ(0, modem.flags[PH34_RX_DATA_MODE]);
            // The receiver's reset leaves the transmitter in data mode; only the transmitter's own
            // reset below ends that.
            EXPECT_EQ(1, modem.flags[PH34_TX_DATA_MODE]);

            // Set first, so that the check after the transmitter's reset can see it cleared.
            set_remote_16_point_trn(&modem.tx);
            init_transmitter_rate_renegotiation(&modem);
            EXPECT_EQ(0, modem.flags[PH34_TX_DATA_MODE]);
            EXPECT_EQ(0, modem.tx.remote_wants_16_point);
            // S 128, S-bar 16, then the second TRN.
            int count, out = 0;
            float_complex s;
            int ids[145];
            // 145 calls cover the 128 + 16 = 144 symbols of S and S-bar and the first one after
            // them.
            for (int n = 0; n < 145; ++n) {
                tx_phase_3_4(&count, &s, &modem.tx, modem.flags, &out, &modem.ec, &modem.rx_params,
                             &modem.samp_sym.eq);
                // The id is read after the call, so the last S-bar symbol, n = 143, already shows
                // the segment that follows.
                ids[n] = modem.tx.phase_id;
                if (n == 0) {
                    EXPECT_FLOAT_EQ(1.0f, s.im);
                }
                // n = 130 lies in S-bar, where the same point comes with its sign reversed.
                if (n == 130) {
                    EXPECT_FLOAT_EQ(-1.0f, s.im);
                }
            }
            EXPECT_EQ(0, ids[142]);
            EXPECT_EQ(answerer ? 10 : 9, ids[143]);
            EXPECT_EQ(0, out);
        }
    }
}

// This test doesn't call `init`: it plants both values itself, and the reset must bring them to 0.
TEST_F(ModemTest, ResetDiagnostics)
{
    modem.p3_result = 7;
    modem.diagnostics_count = 3;
    p3_reset_diagnostics(&modem);
    EXPECT_EQ(0, modem.p3_result);
    EXPECT_EQ(0, modem.diagnostics_count);
}

} // namespace
