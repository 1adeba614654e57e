/*
 * Builds the whole phase-3/4 modem state at the start of phase 3 and resets parts of it for a rate
 * renegotiation. The main initialiser spreads one configuration record over the transmitter and
 * its MP, both parameter sets, the modulator, the receiver chain and the echo canceller. Small
 * setters fill the block interface and the flag array that transmitter and receiver share. A
 * renegotiation leaves the signal chain in place and restarts the two state machines, each through
 * its own routine, on the same flags, rates and MP templates.
 */
#include "v34pump/phase34/v34_ph34modem.h"

#include "v34pump/signal/v34_waitcall.h"

namespace
{

constexpr float kPpm = 1e-6f;
constexpr int32_t kRtdBias = 700; // samples taken off the round trip for the transmitter's
constexpr int32_t kNearEchoMax = EC_NEAR_MAX;

// Both rate fields of both MP vectors and both parameter sets to the
// highest rate this modem runs; a field at 0 (cleardown) stays 0.
void resetRates(ph34_modem_t *m)
{
    // Starting again from the top rate lets a renegotiation go up as well as down, instead of
    // being held to the rate last in force.
    const int32_t rate = m->tx_params.enable_336 == 1 ? 33600 : 28800;
    m->tx_params.data_rate = rate;
    m->rx_params.data_rate = rate;
    for (uint32_t role = 0; role < 2; ++role) {
        put_tx_rate_to_mp(&m->tx.mp_templates, role, static_cast<uint32_t>(rate));
        put_rx_rate_to_mp(&m->tx.mp_templates, role, static_cast<uint32_t>(rate));
    }
}

} // namespace

extern "C" {

void init_rx_tx_flags(int32_t *flags)
{
    // Only the first PH34_FLAGS entries are covered. The two data-mode flags lie behind them, so
    // callers clear those separately.
    flags[0] = 1;
    for (int i = 1; i < PH34_FLAGS; ++i)
        flags[i] = 0;
}

void init_input_bits_interface(ph34_modem_t *m)
{
    for (uint32_t &b : m->input_bits)
        b = 1;
    m->bits_filled = 0;
    m->bits_read = 0;
    m->bits_requested = 0;
}

void init_modem_interface(int block_length, ph34_modem_t *m)
{
    m->block_length = block_length;
}

void init_min_left_over_symbols(int count, ph34_modem_t *m)
{
    m->min_left_over = count;
}

void init_left_over(ph34_modem_t *m)
{
    m->rx_left_over = 0;
    m->tx_left_over = 0;
    m->tx_bit_offset = 0;
}

void set_modem_index(ph34_modem_t *m, int index)
{
    m->modem_index = index;
}

// The state need not be cleared before a restart, but ec.near_length and wait_call_enabled are
// read before anything here writes them. They must hold meaningful values on entry, zero included.
void init_modem_phase_3_4_data_ctx(V34Context *ctx, ph34_tables_t *tables, ph34_modem_t *m,
                                   const phase_3_4_data_cnfg_t *cfg,
                                   const diagnostics_t *diagnostics)
{
    v34params_obj_t *p = GetV34ParamPtr_ctx(ctx);
    m->ctx = ctx;
    m->tables = tables;
    m->is_answerer = cfg->is_answerer;
    const int role = cfg->is_answerer ? 1 : 0;

    // 1. The long MP, the diagnostics, the V.34 segment lengths.
    tables->mp_type0 = 0;
    if (diagnostics)
        m->diagnostics = *diagnostics;
    else
        m->diagnostics = diagnostics_t{};
    Ph34_dat_set_ph34_params_for_v34_ctx(ctx, tables);

    // 2. The transmitter and its MP.
    init_tx_obj_ctx(&m->tx, ctx, tables);
    // The record is const while the parameter setters take a plain float pointer, hence the local
    // copies. The same receive coefficients go into the MP and into rx_params, so the remote is
    // told the values this side works with.
    float rxCoefs[PH34_PRECODER_COEFS];
    for (int i = 0; i < PH34_PRECODER_COEFS; ++i)
        rxCoefs[i] = cfg->rx_precoder_coefs[i];
    put_precoder_coefs_to_mp(&m->tx.mp_templates, static_cast<uint32_t>(role), rxCoefs);
    put_tx_rate_to_mp(&m->tx.mp_templates, static_cast<uint32_t>(role),
                      static_cast<uint32_t>(cfg->tx_data_rate));
    put_rx_rate_to_mp(&m->tx.mp_templates, static_cast<uint32_t>(role),
                      static_cast<uint32_t>(cfg->rx_data_rate));
    put_non_linear_to_mp(&m->tx.mp_templates, static_cast<uint32_t>(p->USE_NON_LINEAR));

    // 3. The parameters of both directions.
    float txCoefs[PH34_PRECODER_COEFS];
    for (int i = 0; i < PH34_PRECODER_COEFS; ++i)
        txCoefs[i] = cfg->tx_precoder_coefs[i];
    set_tx_params(&m->tx_params, cfg->tx_symbol_rate, cfg->tx_data_rate, cfg->tx_shaping, txCoefs,
                  cfg->enable_336);
    set_rx_params(&m->rx_params, cfg->rx_symbol_rate, cfg->rx_data_rate, cfg->rx_shaping, rxCoefs,
                  cfg->enable_336);

    // 4. Data-mode flags and the block interface.
    m->flags[PH34_RX_DATA_MODE] = 0;
    m->flags[PH34_TX_DATA_MODE] = 0;
    init_modem_interface(PH34_BLOCK_LENGTH, m);
    init_min_left_over_symbols(PH34_MIN_LEFT_OVER, m);
    init_left_over(m);
    set_modem_index(m, cfg->modem_index);

    // 5. The signal chain.
    set_agc_level_conversion(&m->samp_sym.agc, p->ZERO_dBm_IN_RMS);
    // The deviation is in parts per million: 100 at 3200 baud gives 3200 x (1 - 0.0001) = 3199.68.
    // Modulator and receiver both get their carrier negated, whereas init_pre_em below takes it
    // with its positive sign.
    init_mod_sym_2_samp(
        &m->modulator, actual_baud(cfg->tx_symbol_rate) * (1.0f - p->DEBUG_BAUD_DEVIATION * kPpm),
        -cfg->tx_carrier - p->DEBUG_CARRIER_DEVIATION, static_cast<float>(PH34_SAMPLE_RATE));
    init_rx_samp_sym_elements(&m->samp_sym, actual_baud(cfg->rx_symbol_rate), -cfg->rx_carrier,
                              static_cast<float>(PH34_SAMPLE_RATE), cfg->rx_gain_offset,
                              cfg->is_answerer);
    m->samp_sym.eq.pre_equ_enabled = p->USE_PRE_EQU_FILTER;

    // 6. The roles' first segments.
    rx_phase_3_4_set_org_ans_ctx(&m->rx, ctx, role ? 0 : 1);
    // Milliseconds become symbols: 200 ms at 3200 baud is 640. Without an MD the result is exactly
    // 0, which the receiver tests for to skip its MD states.
    rx_phase_3_4_set_md_length(&m->rx, static_cast<float>(cfg->rx_symbol_rate) * 0.001f *
                                           static_cast<float>(cfg->md_duration_ms));
    init_tx_phase_3_4(
        &m->tx, &tables->segments[role ? PH34_ANS_INITIAL_SILENCE : PH34_ORG_INITIAL_SILENCE]);
    set_agc_state(&m->samp_sym.agc, role ? 3 : 0);
    if (p->J_16_POINTS == 1) {
        m->rx.expect_16_point = 1;
        set_local_16_point_trn_ctx(tables, role);
    } else {
        m->rx.expect_16_point = 0;
        set_local_4_point_trn_ctx(tables, role);
    }

    // 7. Flags, input bits, the round trip in symbols.
    init_rx_tx_flags(m->flags);
    init_input_bits_interface(m);
    // Samples become symbols after the bias is taken off: a round trip of 1500 at 3200 baud gives
    // 800 x 3200 / 8000 = 320. The multiplication must come first, because 800 / 8000 is 0 in
    // integers.
    setTxRTD(&m->tx, (cfg->round_trip_delay - kRtdBias) * cfg->rx_symbol_rate / PH34_SAMPLE_RATE);

    // 8. The echo canceller.
    if (m->ec.near_length <= 0) {
        const int32_t length = p->V34_NEAR_ECHO_LENGTH;
        m->ec.near_length = length > kNearEchoMax ? kNearEchoMax : length < 1 ? 1 : length;
    }
    init_echo_canceler(&m->ec, static_cast<float>(cfg->echo_offset), cfg->round_trip_delay,
                       cfg->ec_length + cfg->near_trip_delay, cfg->ec_setup, 0);
    set_far_echo_level(&m->ec, 1.0f);
    set_fardata_level(&m->ec, 1.0f);
    set_near_echo_level(&m->ec, 1.0f);
    set_pll_level(&m->ec, 1.0f);
    set_echo_canceler_update_rate(&m->ec, EC_MODE_FROZEN, EC_MODE_FROZEN, EC_MODE_FROZEN, 0);
    m->tx.pll_countdown = 0;
    // The receiver starts out expecting plain V.34 signals. This overwrites earlier settings, so a
    // V.90 start has to set its mode after this call.
    m->rx.plain_j = 1;
    m->rx.v90_mode = 0;

    // 9. Lengths for a round trip of 6000 symbols, pre-emphasis, call waiting.
    set_phases_length_due_to_RTD_ctx(ctx, tables, 6000);
    init_pre_em(&m->pre_em, actual_baud(cfg->tx_symbol_rate), cfg->tx_carrier, cfg->pre_emphasis);
    // Arming does not depend on the detector: without one, the reset is skipped and
    // wait_call_armed is still set.
    if (m->wait_call_enabled) {
        if (ctx->waitCallDetector)
            ctx->waitCallDetector->reset();
        m->wait_call_armed = 1;
    }
}

void init_modem_phase_3_4_data(ph34_modem_t *m, const phase_3_4_data_cnfg_t *cfg,
                               const diagnostics_t *diagnostics)
{
    init_modem_phase_3_4_data_ctx(v34_module_context(), ph34_module_tables(), m, cfg, diagnostics);
}

// Both renegotiation resets rewrite the shared flags and rates, so whichever runs second wipes any
// flag the other direction has raised in between.
void init_receiver_rate_renegotiation(ph34_modem_t *m)
{
    resetRates(m);
    m->rx.expect_16_point = 0;
    init_MP_E_detector_new(&m->rx.mp_detector);
    init_rx_tx_flags(m->flags);
    set_equalizer_rate(&m->samp_sym.eq, 0);
    m->flags[PH34_RX_DATA_MODE] = 0;
    // State 8 (caller) or 15 (answerer) is the phase-4 step, so the receiver goes straight to
    // looking for an MP and skips S and the training on known data.
    m->rx.state = m->rx.role == 1 ? 8 : 15;
    m->rx.cleardown_time_out = 0;
    m->rx.cleardown_count = 0;
}

void init_transmitter_rate_renegotiation(ph34_modem_t *m)
{
    resetRates(m);
    set_remote_4_point_trn(&m->tx);
    init_rx_tx_flags(m->flags);
    m->flags[PH34_TX_DATA_MODE] = 0;
    // The transmitter re-enters at the renegotiation S of its own role instead of the initial
    // silence used at the start of phase 3.
    init_tx_phase_3_4(&m->tx,
                      &m->tables->segments[m->is_answerer ? PH34_ANS_RENEG_S : PH34_ORG_RENEG_S]);
    m->tx.pll_countdown = 0;
}

void p3_reset_diagnostics(ph34_modem_t *m)
{
    m->p3_result = 0;
    m->diagnostics_count = 0;
}

} // extern "C"
