/*
 * Sends one symbol per tx_phase_3_4 call from the segment copied into the object, then decides
 * whether that segment ends. On a change, init_tx_phase_3_4 copies the next descriptor and
 * enterSegment acts on the new phase_id, so the new segment's first symbol leaves on the following
 * call. An MP is filled first and sealed second, since its CRC must cover the final fields. Symbol
 * countdowns started on entry later change the echo canceller's modes and the PLL level.
 */
#include "v34pump/phase34/v34_ph34tx.h"

namespace
{

constexpr int32_t kPrecoderLead = 2000; // symbols before the second TRN's end
constexpr float kPrecoderPdsnr = 30.0f;
constexpr int32_t kPrecoderSymbolRate = 3000;
constexpr uint32_t kMp0Length = 88;
constexpr uint32_t kMp0SentLength = 96;
constexpr uint32_t kK56RateBits = 24;
// A 56k rate is coded as (rate - 30000) / 2000: 44000 gives 7, and 60000 gives 15, the largest
// value four bits hold.
constexpr int32_t kK56RateBase = 30000;
constexpr int32_t kK56RateStep = 2000;

// Holds only while the MP ids are numbered consecutively between these two.
bool isMp(int32_t id)
{
    return id >= PH34_ID_ORG_MP && id <= PH34_ID_ANS_MP_PRIME;
}

bool isSecondTrn(int32_t id)
{
    return id == PH34_ID_ORG_SECOND_TRN || id == PH34_ID_ANS_SECOND_TRN;
}

// Any id other than the two plain MPs gets the mp_prime array, so callers test isMp first.
uint32_t *mpArray(tx_phase_3_4_obj_t *tx, int32_t id)
{
    return id == PH34_ID_ORG_MP || id == PH34_ID_ANS_MP ? tx->mp_templates.mp
                                                        : tx->mp_templates.mp_prime;
}

// In the two integer modes the canceller's integer form is initialised again after each change of
// rates, hence the order.
void setUpdateRates(tx_phase_3_4_obj_t *tx, ec_obj_t *ec, int a, int b, int c, int d)
{
    set_echo_canceler_update_rate(ec, a, b, c, d);
    const uint32_t mode = get_v34_pexan_comp_mode_echoc_ctx(tx->ctx);
    if (mode == V34_PEXAN_MMX || mode == V34_PEXAN_INTEGER)
        init_echo_canceller_mmx(ec);
}

// One array word holds one bit, lowest bit first: value 5 in width 4 is stored as 1, 0, 1, 0.
void putBits(uint32_t *bits, uint32_t at, uint32_t width, uint32_t value)
{
    for (uint32_t i = 0; i < width; ++i)
        bits[at + i] = (value >> i) & 1;
}

// The MP now being sent, checked again after its fields were filled; the
// short MP (type 0) runs 96 bits, its unused fields cleared.
void sealMp(tx_phase_3_4_obj_t *tx)
{
    uint32_t *bits = mpArray(tx, tx->phase_id);
    if (!tx->tables->mp_type0) {
        v34_mp_put_crc_as(bits, 1);
        return;
    }
    // Replaces the 88 that init_tx_phase_3_4 set, so sealing has to follow it.
    tx->pattern_length = kMp0SentLength;
    tx->min_symbols = kMp0SentLength;
    bits[V34_MP_TYPE] = 0;
    putBits(bits, 85, 3, 0);
    putBits(bits, 29, 4, 0);
    putBits(bits, 35, 15, 0x7FFF);
    v34_mp_put_crc_as(bits, 0);
}

// The MP's fields just before it goes out: precoder coefficients, and the
// receive rate that the PDSNR less the canceller's margin supports.
void fillMp(tx_phase_3_4_obj_t *tx, ec_obj_t *ec, modem_cnfg_t *rx, eqpll_t *eq)
{
    const v34params_obj_t *p = GetV34ParamPtr_ctx(tx->ctx);
    // The coefficients stay zero when the precoder is off or none were computed, and rx_params
    // keeps the same values that the MP announces.
    const float pdsnr = get_pdsnr(eq);
    float coefs[PH34_PRECODER_COEFS] = {};
    if (p->USE_PRECODER && tx->computed_precoder_coefs)
        for (int i = 0; i < PH34_PRECODER_COEFS; ++i)
            coefs[i] = tx->computed_precoder_coefs[i];
    put_precoder_coefs_to_mp(&tx->mp_templates, 0, coefs);
    for (int i = 0; i < PH34_PRECODER_COEFS; ++i)
        rx->precoder_coefs[i] = coefs[i];
    // With a PDSNR of 35 and a margin of 5, the rate is chosen for 30; the external limits are
    // applied afterwards.
    const float margin = get_ec_margin(ec, pdsnr);
    int rate =
        determine_rx_data_rate_due_to_pdsnr_ctx(tx->ctx, pdsnr - margin, rx->symbol_rate, 1, 0);
    rate = determine_rx_rate_due_to_external_fix(
        rate, rx->symbol_rate, tx->fix_enabled, tx->fix_min_rate, tx->fix_max_rate, rx->enable_336);
    // A result of 0 or less keeps the earlier data_rate, which the type 1 MP below then announces.
    if (rate > 0)
        rx->data_rate = rate;
    const uint32_t role = tx->phase_id == PH34_ID_ORG_MP ? 0 : 1;
    if (tx->cleardown == 1) {
        put_rx_rate_to_mp(&tx->mp_templates, role, 0);
        put_tx_rate_to_mp(&tx->mp_templates, role, 0);
    } else if (role == 0 && tx->tables->mp_type0) {
        const int32_t code = (tx->tables->rate_for_56 - kK56RateBase) / kK56RateStep;
        // 62000 gives code 16 and 28000 gives -1; both are sent as 0. The field goes into both
        // arrays because fillMp does not run again for the MP prime.
        const uint32_t field = code >= 0 && code <= 15 ? static_cast<uint32_t>(code) : 0;
        putBits(tx->mp_templates.mp, kK56RateBits, 4, field);
        putBits(tx->mp_templates.mp_prime, kK56RateBits, 4, field);
    } else {
        put_rx_rate_to_mp(&tx->mp_templates, role, static_cast<uint32_t>(rx->data_rate));
    }
}

// Actions on entering a segment.
void enterSegment(tx_phase_3_4_obj_t *tx, ec_obj_t *ec, modem_cnfg_t *rx, eqpll_t *eq)
{
    const int32_t id = tx->phase_id;
    if (id == PH34_ID_ORG_MP || id == PH34_ID_ANS_MP)
        fillMp(tx, ec, rx, eq);
    if (isMp(id))
        sealMp(tx);
    // The count already drops in the call that enters the segment: a tx_rtd of 10 runs out nine
    // calls later.
    if (id == PH34_ID_ANS_J || id == PH34_ID_ORG_J || id == PH34_ID_V90_JA)
        tx->ec_countdown_b = tx->tx_rtd;
    if (id == PH34_ID_ORG_FIRST_TRN || id == PH34_ID_ANS_FIRST_TRN) {
        tx->pll_countdown = PH34_PLL_COUNTDOWN;
        if (id == PH34_ID_ORG_FIRST_TRN || !tx->tables->ja_follows_first_trn)
            tx->ec_countdown_a = tx->tx_rtd;
    }
    // Near and far adaptation stop for the whole second TRN; only the third mode stays at slow.
    if (isSecondTrn(id))
        setUpdateRates(tx, ec, EC_MODE_FROZEN, EC_MODE_FROZEN, EC_MODE_SLOW, 1);
}

// Index into the segment's points. One-bit segments use the pattern word whole and unscrambled,
// and leave the scrambler and last_quadrant untouched.
uint32_t pointIndex(tx_phase_3_4_obj_t *tx)
{
    const uint32_t *b = tx->bits;
    const int32_t n = tx->pattern_length;
    if (tx->bits_per_symbol == 1 || !b)
        return b ? b[tx->bit_index] : 0;
    uint32_t value = 0;
    // A symbol may straddle the pattern's end: with length 6 and 4 bits a symbol, the second
    // symbol reads bits 4, 5, 0 and 1. The length is at least 1, so the modulo is defined.
    for (int32_t i = 0; i < tx->bits_per_symbol; ++i)
        value |= (b[(tx->bit_index + i) % n] & 1) << i;
    uint32_t scrambled = 0;
    scrambler(&tx->scrambler, static_cast<uint32_t>(tx->bits_per_symbol), value, &scrambled,
              nullptr);
    // Only the low two bits are coded differentially, modulo 4: last quadrant 3 and scrambled 6
    // give 5.
    if (tx->differential == 1)
        scrambled = (scrambled & ~3u) | ((tx->last_quadrant + scrambled) & 3u);
    tx->last_quadrant = scrambled & 3u;
    return scrambled;
}

} // namespace

extern "C" {

// Everything is wiped, so the round trip, the 16-point wish, the rate limits and the coefficient
// pointer must be set after this call.
void init_tx_obj_ctx(tx_phase_3_4_obj_t *tx, V34Context *ctx, ph34_tables_t *tables)
{
    *tx = tx_phase_3_4_obj_t{};
    tx->ctx = ctx;
    tx->tables = tables;
    init_mp_templates(&tx->mp_templates);
    tx->mp_templates.mp[V34_MP_SHAPING] = 1;
    tx->mp_templates.mp_prime[V34_MP_SHAPING] = 1;
    tx->tx_rtd = PH34_MIN_TX_RTD;
}

void init_tx_obj(tx_phase_3_4_obj_t *tx)
{
    init_tx_obj_ctx(tx, v34_module_context(), ph34_module_tables());
}

// The lower limit also keeps the countdowns alive: one loaded with 0 counts as idle and would not
// fire.
void setTxRTD(tx_phase_3_4_obj_t *tx, int symbols)
{
    tx->tx_rtd = symbols < PH34_MIN_TX_RTD ? PH34_MIN_TX_RTD : symbols;
}

// Takes effect when the next segment starts, because the second TRN's variant is picked as the
// segment before it begins.
void set_remote_4_point_trn(tx_phase_3_4_obj_t *tx)
{
    tx->remote_wants_16_point = 0;
}

void set_remote_16_point_trn(tx_phase_3_4_obj_t *tx)
{
    tx->remote_wants_16_point = 1;
}

trn_phase_t *init_tx_phase_3_4(tx_phase_3_4_obj_t *tx, trn_phase_t *d)
{
    if (!d)
        return tx->next; // a link the V.90 pump has not made: stay
    tx->next = d->next;
    tx->bits = d->bits;
    tx->points = d->points;
    tx->pattern_length = d->pattern_length > 0 ? d->pattern_length : 1;
    tx->bits_per_symbol = d->bits_per_symbol;
    tx->min_symbols = d->min_symbols;
    tx->max_symbols = d->max_symbols;
    // An index outside the flag array falls back to flag 0, which keeps the reads of flags[] in
    // bounds.
    tx->event_index = d->event_index >= 0 && d->event_index < PH34_FLAGS ? d->event_index : 0;
    tx->phase_id = d->phase_id;
    tx->differential = d->differential;
    tx->symbol_count = 0;
    tx->bit_index = 0;
    // Without a reset the scrambler runs on from the previous segment.
    if (d->reset_scrambler == 1)
        set_scrambler(&tx->scrambler, static_cast<uint32_t>(d->scrambler_delay0),
                      static_cast<uint32_t>(d->scrambler_tap1),
                      static_cast<uint32_t>(d->scrambler_tap2), 1);
    if (isMp(tx->phase_id)) {
        uint32_t *bits = mpArray(tx, tx->phase_id);
        tx->bits = bits;
        if (tx->tables->mp_type0) {
            tx->pattern_length = kMp0Length;
            tx->min_symbols = kMp0Length;
            putBits(bits, 85, 3, 0);
            v34_mp_put_crc_as(bits, 0);
        } else {
            v34_mp_put_crc_as(bits, 1);
        }
    }
    // Only tx->next is redirected, the descriptors keep their links. Both directions are needed
    // because a link may name either variant.
    trn_phase_t *s = tx->tables->segments;
    if (!tx->remote_wants_16_point) {
        if (tx->next == &s[PH34_ORG_SECOND_TRN_16])
            tx->next = &s[PH34_ORG_SECOND_TRN];
        else if (tx->next == &s[PH34_ANS_SECOND_TRN_16])
            tx->next = &s[PH34_ANS_SECOND_TRN];
    } else {
        if (tx->next == &s[PH34_ORG_SECOND_TRN])
            tx->next = &s[PH34_ORG_SECOND_TRN_16];
        else if (tx->next == &s[PH34_ANS_SECOND_TRN])
            tx->next = &s[PH34_ANS_SECOND_TRN_16];
    }
    return tx->next;
}

void tx_phase_3_4(int *symbol_count_out, float_complex *symbol_out, tx_phase_3_4_obj_t *tx,
                  int *flags, int *time_out_index, ec_obj_t *ec, modem_cnfg_t *rx_params,
                  eqpll_t *equaliser)
{
    const v34params_obj_t *p = GetV34ParamPtr_ctx(tx->ctx);
    *symbol_count_out = 1;
    const uint32_t index = pointIndex(tx);
    *symbol_out = tx->points ? tx->points[index] : float_complex{0.0f, 0.0f};
    tx->bit_index += tx->bits_per_symbol;
    if (tx->bit_index >= tx->pattern_length)
        tx->bit_index = 0;
    ++tx->symbol_count;

    // The equality makes this decision once per segment: with a maximum of 5000 it falls on symbol
    // 3000.
    if (isSecondTrn(tx->phase_id) && tx->symbol_count == tx->max_symbols - kPrecoderLead) {
        const float pdsnr = get_pdsnr(equaliser);
        tx->precoder_compute =
            p->USE_PRECODER != 0 ||
            (pdsnr < kPrecoderPdsnr && rx_params->symbol_rate == kPrecoderSymbolRate);
    }

    // A segment ends only on a whole pattern: 96 bits at 2 bits a symbol with a minimum of 96
    // symbols can end at symbol 96, 144 and so on. V90_JA leaves as soon as its flag is set.
    if (flags[tx->event_index] == 1 &&
        ((tx->symbol_count >= tx->min_symbols && tx->bit_index == 0) ||
         tx->phase_id == PH34_ID_V90_JA)) {
        init_tx_phase_3_4(tx, tx->next);
        tx->precoder_compute = 0;
        enterSegment(tx, ec, rx_params, equaliser);
    }

    if (tx->phase_id == PH34_ID_V90_SILENCE_RRN && tx->symbol_count >= tx->min_symbols - 1) {
        setUpdateRates(tx, ec, EC_MODE_FROZEN, EC_MODE_FROZEN, EC_MODE_FROZEN, 1);
        // Leaving the silence is the V.90 pump's (its CP' link).
    }

    const bool pp = tx->phase_id == PH34_ID_ORG_PP || tx->phase_id == PH34_ID_ANS_PP;
    // PP pauses the PLL countdown. While the countdown runs outside PP, the time-out below is not
    // tested.
    if (tx->pll_countdown > 0 && !pp) {
        if (--tx->pll_countdown == 0) {
            const float level = ec->residual_power;
            float pll;
            // A residual under 0.000025 gives the floor 0.005, 0.001 gives 0.25, and 0.004, above
            // the 0.0025 limit, gives 2.
            if (400.0f * level < 0.01f)
                pll = 0.005f;
            else if (400.0f * level > 1.0f)
                pll = 500.0f * level;
            else
                pll = 250.0f * level;
            set_pll_level(ec, pll);
            if (!tx->tables->ja_follows_first_trn)
                tx->ec_countdown_c = tx->tx_rtd;
        }
    } else if (flags[tx->event_index] == 0 && tx->symbol_count >= tx->max_symbols) {
        *time_out_index = tx->event_index;
    }

    // If several countdowns end in the same call, the last one tested sets the final modes.
    if (tx->ec_countdown_a > 0 && --tx->ec_countdown_a == 0)
        setUpdateRates(tx, ec, EC_MODE_FAST, EC_MODE_FROZEN, EC_MODE_FROZEN, 0);
    if (tx->ec_countdown_b > 0 && --tx->ec_countdown_b == 0)
        setUpdateRates(tx, ec, EC_MODE_FROZEN, EC_MODE_FROZEN, EC_MODE_FROZEN, 1);
    if (tx->ec_countdown_c > 0 && --tx->ec_countdown_c == 0)
        setUpdateRates(tx, ec, EC_MODE_FAST, EC_MODE_FAST, EC_MODE_FAST, 0);
}

} // extern "C"
