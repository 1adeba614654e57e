// Data-mode framing: the transmitter, the receiver, their gains and the
// soft PDSNR.
#include "v34pump/coding/v34_data.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"
#include "v34pump/coding/v34_coding_tables.h"

extern "C" {

// By symbol rate (3429, 3200, 3000, 2800, 2743, 2400), then by rate from
// 33600 down to 2400: shaping off, shaping on.
const float constelation_rms[V34_RMS_ENTRIES] = {
    26.986f, 26.2f,    21.4f,   20.0f, 16.79f, 16.15f, 13.3306f, 12.9439f, 10.29f,   9.97f,
    8.11f,   7.81f,    6.39f,   6.13f, 4.9f,   4.81f,  3.93f,    3.81f,    3.17f,    3.03f,
    2.36f,   2.36f,    1.9f,    1.9f,  1.41f,  1.41f,  1.0f,     1.0f, // 3429
    1.0f,    1.0f,     26.664f, 25.3f, 20.57f, 20.0f,  16.32f,   15.6672f, 12.65f,   11.87f,
    9.46f,   9.14f,    7.31f,   7.04f, 5.7f,   5.43f,  4.44f,    4.22f,    3.39f,    3.26f,
    2.55f,   2.49f,    2.05f,   2.05f, 1.41f,  1.41f,  1.0f,     1.0f, // 3200
    1.0f,    1.0f,     1.0f,    1.0f,  22.0f,  22.0f,  19.05f,   18.52f,   14.7784f, 14.2692f,
    11.713f, 11.2572f, 8.37f,   8.09f, 6.38f,  6.14f,  4.76f,    4.63f,    3.69f,    3.55f,
    2.71f,   2.71f,    2.25f,   2.04f, 1.53f,  1.53f,  1.0f,     1.0f, // 3000
    1.0f,    1.0f,     1.0f,    1.0f,  1.0f,   1.0f,   20.0f,    20.0f,    17.82f,   17.22f,
    13.22f,  12.77f,   9.76f,   9.44f, 7.29f,  7.0f,   5.36f,    5.2f,     3.94f,    3.91f,
    3.03f,   2.93f,    2.18f,   2.18f, 1.61f,  1.61f,  1.0f,     1.0f, // 2800
    1.0f,    1.0f,     1.0f,    1.0f,  1.0f,   1.0f,   21.0f,    21.0f,    18.99f,   18.29f,
    13.87f,  13.44f,   10.25f,  9.97f, 7.63f,  7.4f,   5.67f,    5.42f,    4.07f,    4.08f,
    3.13f,   3.02f,    2.21f,   2.21f, 1.64f,  1.64f,  1.0f,     1.0f, // 2743
    1.0f,    1.0f,     1.0f,    1.0f,  1.0f,   1.0f,   1.0f,     1.0f,     1.0f,     1.0f,
    20.59f,  20.0f,    14.53f,  14.1f, 10.27f, 9.94f,  7.27f,    7.04f,    5.16f,    4.99f,
    3.67f,   3.55f,    2.55f,   2.49f, 1.82f,  1.82f,  1.41f,    1.41f, // 2400
};

} // extern "C"

namespace
{

const float kNonLinearScale = 0.95f;
const float kNonLinearCoef1 = 0.026041666f;
const float kNonLinearCoef2 = 0.00020345052f;
// At 50 steps per unit this limit lands near entry 345, inside the 350 entries of the inverse
// table.
const float kNonLinearLimit = 6.9f;
const float kNonLinearSteps = 50.0f; // table entries per unit of the image
const float kTxRms = 1.414f;
const float kTxBackOff = 1.02f;
const float kRxGainFactor = 0.72114f;
const float kSoftPdsnrOffset = 6.0f; // dB
// Both directions compare b with this threshold to choose 2 or 1 for the precoder, so transmitter
// and receiver have to share it.
const uint32_t kPrecoderModulusAbove = 55;

// Row of the RMS table; a symbol rate not listed falls back to the 3429 row.
uint32_t rms_symbol_index(uint32_t symbol_rate)
{
    switch (symbol_rate) {
    case 3200:
        return 1;
    case 3000:
        return 2;
    case 2800:
        return 3;
    case 2743:
        return 4;
    case 2400:
        return 5;
    default:
        return 0;
    }
}

uint32_t rms_rate_index(uint32_t rate)
{
    // Column pair of the RMS table: 33600 gives 0, 14400 gives 8, 2400 gives 13. The range is
    // tested before the unsigned subtraction, and an unsupported rate uses the 33600 pair.
    return rate >= 2400 && rate <= 33600 && rate % 2400 == 0 ? (33600 - rate) / 2400 : 0;
}

// Bits of a frame one per word, read or written in order; nothing beyond
// `count`.
struct BitCursor {
    // Borrowed storage: the cursor neither allocates nor frees it, so it must outlive the walk.
    uint32_t *bits;
    uint32_t count, position;
    // The first bit read becomes the least significant one, so 1, 0, 1 yields 5. Past `count` the
    // position still advances and zeros are returned, which lets a short frame run through the
    // same layout.
    uint32_t take(uint32_t n)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++position)
            v |= (position < count ? bits[position] & 1 : 0) << i;
        return v;
    }
    // Mirror of take(): the low bit goes out first, and bits past `count` are dropped.
    void put(uint32_t v, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i, ++position)
            if (position < count)
                bits[position] = (v >> i) & 1;
    }
};

// Bits carried by the next frame: b in a full frame, b - 1 otherwise.
uint32_t frame_bits(const modem_params_t &params, frame_switch_t *switches)
{
    // This has to run once per frame and before full_frame is read, since it moves the switching
    // pattern on to this frame.
    update_switches(&params, switches);
    switches->aux_frame = 0; // the auxiliary channel is not used
    // A b of 0 is handled apart because b - 1 would wrap. With b = 50 a full frame carries 50 bits
    // and the others 49.
    const uint32_t n = params.b ? params.b - 1 + switches->full_frame : 0;
    // The cap keeps n within the scrambler's frame and within the receiver's local array of the
    // same size.
    return n < V34_DATA_SCRAMBLER_BITS ? n : V34_DATA_SCRAMBLER_BITS;
}

// The frame's bit layout, read (parse) or written (compose) by one walk.
template <typename Step> void walk_frame(v34_frame_parser_t *f, uint32_t n, Step step)
{
    // From 13 bits up, shell bits come first, then four records of 3 + 2q bits. A full frame has n
    // = b and takes K shell bits; a shorter one has n = b - 1 and takes K - 1, so K must be at
    // least 1 here.
    if (f->b >= 13) {
        step(&f->S, n > f->b - 1 ? f->K : f->K - 1);
        for (v34_4d_record_t &r : f->records) {
            step(&r.i0, 1);
            step(&r.i1, 1);
            step(&r.i2, 1);
            step(&r.Qa, f->q);
            step(&r.Qb, f->q);
        }
        return;
    }
    // Small frames have no shell or Q bits, so those fields are not visited and never reach the
    // bit stream.
    for (uint32_t j = 0; j < V34_4D_PER_FRAME; ++j) {
        v34_4d_record_t &r = f->records[j];
        step(&r.i0, 1);
        step(&r.i1, 1);
        // Eight bits go to i0 and i1, and the rest supply i2 from the first record on: n = 10
        // gives it to records 0 and 1 only. Elsewhere i2 is forced to 0, which also overrides a
        // value decoded by the receiver.
        if (j + 8 < n)
            step(&r.i2, 1);
        else
            r.i2 = 0;
    }
}

float magnitude(float_complex x)
{
    // The squares are formed in double, so a large float sample does not overflow before the root
    // is taken.
    return static_cast<float>(
        fltutl_sqrt(static_cast<double>(x.re) * x.re + static_cast<double>(x.im) * x.im));
}

// Resets only what changes per frame; K, b and q, set at initialisation, stay. Fields that
// walk_frame skips therefore read as 0.
void clear_records(v34_frame_parser_t *f)
{
    f->S = 0;
    sysdep_memset(f->records, 0, sizeof(f->records));
}

} // namespace

extern "C" {

float v34_constellation_rms(uint32_t symbol_rate, uint32_t rate, uint32_t shaping)
{
    // Each symbol rate owns 28 entries, 14 rates times two shaping states. 3200 at 28800 with
    // shaping is 28 + 4 + 1 = 33, which holds 20.0. Any shaping value other than 1 counts as off.
    return constelation_rms[28 * rms_symbol_index(symbol_rate) + 2 * rms_rate_index(rate) +
                            (shaping == 1 ? 1 : 0)];
}

float init_tx_gain_ctx(V34Context *ctx, uint32_t symbol_rate, uint32_t rate, uint32_t shaping)
{
    const float correction = GetV34ParamPtr_ctx(ctx)->DEBUG_DATA_RMS_CORRECTION;
    // Dividing by the constellation RMS brings all rates to one output level. With a correction of
    // 1 and an RMS of 20 the gain is 1.414 / 20.4, about 0.0693.
    return (1.0f / (correction * kTxBackOff)) *
           (kTxRms / v34_constellation_rms(symbol_rate, rate, shaping));
}

float init_rx_gain_ctx(V34Context *ctx, uint32_t symbol_rate, uint32_t rate, uint32_t shaping)
{
    const float correction = GetV34ParamPtr_ctx(ctx)->DEBUG_DATA_RMS_CORRECTION;
    // Approximate inverse of the transmit gain: for equal settings the correction and RMS cancel,
    // and the product of the two gains is 1.414 * 0.72114 / 1.02, about 0.9997. A change to one
    // side's constants needs a matching change to the other's.
    return correction * v34_constellation_rms(symbol_rate, rate, shaping) * kRxGainFactor;
}

float init_tx_gain(uint32_t symbol_rate, uint32_t rate, uint32_t shaping)
{
    return init_tx_gain_ctx(v34_module_context(), symbol_rate, rate, shaping);
}

float init_rx_gain(uint32_t symbol_rate, uint32_t rate, uint32_t shaping)
{
    return init_rx_gain_ctx(v34_module_context(), symbol_rate, rate, shaping);
}

// The transmitter divides its gain by this factor and the receiver multiplies by it, so it cancels
// over the link only if both use the same rates and non-linear setting. Combinations not listed
// give 1.
float rms_data_factor(uint32_t symbol_rate, uint32_t rate, uint32_t non_linear)
{
    if (non_linear != 1)
        return 1.0f;
    if (symbol_rate == 3429 && rate == 28800)
        return 1.03f;
    if (symbol_rate == 3429 && rate == 33600)
        return 1.02f;
    if (symbol_rate == 3429 && rate == 31200)
        return 1.0404f;
    if (symbol_rate == 3200 && rate == 31200)
        return 1.02f;
    return 1.0f;
}

void set_tx_trellis_code(modem_tr_t *tx, uint32_t trellis)
{
    // A kind beyond the 64-state code is replaced by the 16-state one.
    tx->code.trellis_kind =
        trellis <= V34_TRELLIS_64 ? trellis : static_cast<uint32_t>(V34_TRELLIS_16);
}

// Prepares every part of the transmitter for one rate. The trellis kind is an input already held
// in tx->code, so set_tx_trellis_code has to be called before this if another code is wanted.
void init_transmit_data_ctx(V34Context *ctx, modem_tr_t *tx, uint32_t symbol_rate,
                            uint32_t data_rate, uint32_t shaping,
                            const float coefs[V34_PRECODER_COEFS], uint32_t role,
                            uint32_t non_linear)
{
    modem_params_t &p = tx->params;
    tx->switches.shaping = shaping;
    init_modem_params(&p, &tx->switches, symbol_rate, data_rate, 0, role);
    init_data_scrambler(&tx->scrambler, 0,
                        role == V34_DATA_ANSWERER ? V34_ANSWERER_TAP1 : V34_CALLER_TAP1,
                        V34_SCRAMBLER_TAP2, 1);
    // The ring count depends on shaping, and the receiver's demapper makes the same choice; with
    // different counts the same index would stand for different rings.
    init_shell_mapper(shaping == 1 ? p.Me : p.Mm, &tx->mapper);
    init_differential_encoder(&tx->encoder);
    tx->parser.K = p.K;
    tx->parser.b = p.b;
    tx->parser.q = p.q;
    tx->parser.full_frame = tx->parser.aux_frame = 0;
    clear_records(&tx->parser);
    // Passes the stored kind through the range check, so an invalid value left in the object
    // becomes the 16-state code.
    set_tx_trellis_code(tx, tx->code.trellis_kind);
    init_tx_code_obj(&tx->code, p.Lm, p.b > kPrecoderModulusAbove ? 2 : 1);
    init_tx_precoder_filter(&tx->code, coefs[0], coefs[1], coefs[2], coefs[3], coefs[4], coefs[5]);
    // All three tables are built, whichever kind is selected.
    make_tx_state_transition_tables_16_state(&tx->code);
    make_tx_state_transition_tables_32_state(&tx->code);
    make_tx_state_transition_tables_64_state(&tx->code);
    tx->tx_gain = init_tx_gain_ctx(ctx, symbol_rate, data_rate, shaping) /
                  rms_data_factor(symbol_rate, data_rate, non_linear);
    tx->power_sum = tx->power_average = tx->symbol_total = 0;
    tx->nl_coef1 = kNonLinearCoef1;
    tx->nl_coef2 = kNonLinearCoef2;
    tx->non_linear = non_linear;
}

void init_transmit_data(modem_tr_t *tx, uint32_t symbol_rate, uint32_t data_rate, uint32_t shaping,
                        const float coefs[V34_PRECODER_COEFS], uint32_t role, uint32_t non_linear)
{
    init_transmit_data_ctx(v34_module_context(), tx, symbol_rate, data_rate, shaping, coefs, role,
                           non_linear);
}

void init_receive_data_ctx(V34Context *ctx, modem_rec_t *rx, uint32_t symbol_rate,
                           uint32_t data_rate, uint32_t shaping,
                           const float coefs[V34_PRECODER_COEFS], uint32_t role)
{
    const v34params_obj_t *keys = GetV34ParamPtr_ctx(ctx);
    // The delay is counted in mapping frames. The decoder gets it as 4D symbols, four per frame,
    // so 3 becomes 12, and 0 turns the Viterbi search off.
    const uint32_t delay = static_cast<uint32_t>(v34_mapping_frame_delay(keys));
    modem_params_t &p = rx->params;
    rx->switches.shaping = shaping;
    init_modem_params(&p, &rx->switches, symbol_rate, data_rate, delay, role);
    // The taps are swapped against the transmitter: an answerer descrambles what the caller
    // scrambled, and the reverse.
    init_data_descrambler(&rx->descrambler, 0,
                          role == V34_DATA_ANSWERER ? V34_CALLER_TAP1 : V34_ANSWERER_TAP1,
                          V34_SCRAMBLER_TAP2);
    init_shell_demapper(shaping == 1 ? p.Me : p.Mm, &rx->demapper);
    init_differential_decoder(&rx->decoder);
    rx->composer.K = p.K;
    rx->composer.b = p.b;
    rx->composer.q = p.q;
    rx->composer.full_frame = rx->composer.aux_frame = 0;
    clear_records(&rx->composer);
    // Fills the global point map that the decoder uses to turn a lattice point into index and
    // quadrant.
    make_2D_map();
    init_rx_code_obj(&rx->code, p.b > kPrecoderModulusAbove ? 2 : 1, 4 * delay, delay != 0);
    make_rx_state_transition_tables_16_state(rx->code.predecessors);
    init_viterbi_history(&rx->code);
    init_rx_precoder_filter(&rx->code, coefs[0], coefs[1], coefs[2], coefs[3], coefs[4], coefs[5]);
    rx->use_non_linear = keys->USE_NON_LINEAR == 1;
    rx->rx_gain = init_rx_gain_ctx(ctx, symbol_rate, data_rate, shaping) *
                  rms_data_factor(symbol_rate, data_rate, keys->USE_NON_LINEAR);
    rx->error_sum = rx->energy_sum = 0;
    rx->frame_count = 0;
    // Stays 0 until the first measuring window ends, which get_soft_pdsnr reports as 0.
    rx->noise_ratio = 0;
}

void init_receive_data(modem_rec_t *rx, uint32_t symbol_rate, uint32_t data_rate, uint32_t shaping,
                       const float coefs[V34_PRECODER_COEFS], uint32_t role)
{
    init_receive_data_ctx(v34_module_context(), rx, symbol_rate, data_rate, shaping, coefs, role);
}

// Sends one mapping frame as eight 2D symbols. Bits are scrambled, split into fields, turned into
// rings and quadrants, then coded in pairs. The scrambler, encoders and switches keep state
// between calls, so frames must be passed in order; `trace` may be null.
void transmit_data(const uint32_t *bits, const uint32_t *, uint32_t *bits_used, uint32_t,
                   modem_tr_t *tx, float_complex symbols_out[8], uint32_t *trace)
{
    const modem_params_t &p = tx->params;
    const uint32_t n = frame_bits(p, &tx->switches);
    *bits_used = n;
    data_scrambler(&tx->scrambler, n, bits);
    v34_frame_parser_t *f = &tx->parser;
    clear_records(f);
    // The cursor reads the scrambler's output, so scrambling has to come first.
    BitCursor in{tx->scrambler.frame, n, 0};
    walk_frame(f, n, [&](uint32_t *field, uint32_t width) { *field = in.take(width); });
    shell_mapper(&tx->mapper, f->S);
    differential_encoder(&tx->encoder, f->records);
    for (uint32_t j = 0; j < V34_4D_PER_FRAME; ++j) {
        const v34_4d_record_t &r = f->records[j];
        // Taken exactly once per 4D symbol, as in receive_data; an extra or missing call would
        // shift the sync pattern between the two ends.
        const uint32_t sync = v34_next_sync_bit(&p, &tx->switches);
        // The point index is the ring number above q low bits: with q = 2, ring 3 and Qa = 1 give
        // 3 * 4 + 1 = 13.
        const uint32_t ma = (tx->mapper.rings[2 * j] << p.q) + r.Qa;
        const uint32_t mb = (tx->mapper.rings[2 * j + 1] << p.q) + r.Qb;
        float_complex *x = &symbols_out[2 * j];
        tx_code_main(&tx->code, r.i0, tx->encoder.quadrants[j], ma, mb, &x[0].re, &x[0].im,
                     &x[1].re, &x[1].im, sync);
        for (int k = 0; k < 2; ++k) {
            x[k].re *= tx->tx_gain;
            x[k].im *= tx->tx_gain;
            // Power is summed after the gain but before the non-linear stage, so the average does
            // not include that stage's effect.
            tx->power_sum += x[k].re * x[k].re + x[k].im * x[k].im;
        }
        tx->symbol_total += 2;
        if (trace) {
            trace[4 * j] = ma;
            trace[4 * j + 1] = mb;
            trace[4 * j + 2] = r.i0;
            trace[4 * j + 3] = tx->encoder.quadrants[j];
        }
    }
    // Running average since initialisation; the loop has just added 8 symbols, so the divisor is
    // not zero.
    tx->power_average = tx->power_sum / tx->symbol_total;
    if (tx->non_linear == 1)
        for (int k = 0; k < V34_SYMBOLS_PER_FRAME; ++k) {
            float_complex &x = symbols_out[k];
            x.re *= kNonLinearScale;
            x.im *= kNonLinearScale;
            const float u = x.re * x.re + x.im * x.im;
            // The gain rises with the symbol's energy and leaves its phase alone. A point (2, 0)
            // is first scaled to 1.9, so u = 3.61, g is about 1.0967 and the result about 2.084.
            const float g = 1 + tx->nl_coef1 * u + tx->nl_coef2 * u * u;
            x.re *= g;
            x.im *= g;
        }
}

// Undoes transmit_data for one frame in reverse order and also yields the error signals and noise
// sums. As in the transmitter, state runs on between calls, so each frame is passed once and in
// order.
void receive_data(uint32_t *bits_out, uint32_t, uint32_t *bit_count, uint32_t, modem_rec_t *rx,
                  const float_complex symbols[8], float *phase_error_out, float_complex *error_out)
{
    const modem_params_t &p = rx->params;
    const uint32_t n = frame_bits(p, &rx->switches);
    *bit_count = n;
    v34_frame_parser_t *f = &rx->composer;
    clear_records(f);
    uint32_t rings[V34_RINGS_PER_FRAME], quadrants[V34_4D_PER_FRAME];
    // Mask of the q low bits: 3 for q = 2, and 0 for q = 0, which makes Qa and Qb zero.
    const uint32_t low = (1u << p.q) - 1;
    float_complex y[2] = {{0, 0}, {0, 0}}, decision = {0, 0};
    for (uint32_t j = 0; j < V34_4D_PER_FRAME; ++j) {
        for (int k = 0; k < 2; ++k) {
            y[k] = symbols[2 * j + k];
            if (rx->use_non_linear) {
                const float m = magnitude(y[k]);
                // Written so that a NaN magnitude fails the comparison and becomes the limit,
                // which keeps the table position finite.
                const float limited = m <= kNonLinearLimit ? m : kNonLinearLimit;
                // Between the table's entries, 0.02 of the image apart,
                // the magnitude is interpolated: a truncated step alone
                // costs rounding its margin once the receive precoder
                // sums several of them.
                const float position = kNonLinearSteps * limited;
                int32_t index = FltutlTruncSat32(position);
                // The highest index allowed is 348, because the interpolation also reads index +
                // 1. A magnitude of 1.234 gives position 61.7, hence index 61 and fraction 0.7.
                index = index < 0                         ? 0
                        : index >= V34_NL_INV_ENTRIES - 1 ? V34_NL_INV_ENTRIES - 2
                                                          : index;
                float fraction = position - static_cast<float>(index);
                fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
                const float magnitude_in =
                    nl_inv_vector[index] +
                    fraction * (nl_inv_vector[index + 1] - nl_inv_vector[index]);
                // Only the length is corrected, so the angle is kept; a zero sample would
                // otherwise divide by zero.
                const float scale = m > 0 ? magnitude_in / m : 0.0f;
                y[k].re *= scale;
                y[k].im *= scale;
            }
            // The gain follows the inverse curve because the transmitter applied its gain before
            // the curve.
            y[k].re *= rx->rx_gain;
            y[k].im *= rx->rx_gain;
        }
        const uint32_t sync = v34_next_sync_bit(&p, &rx->switches);
        uint32_t m1, m2, i0;
        rx_code_main(&rx->code, y[0].re, y[0].im, y[1].re, y[1].im, &m1, &m2, &quadrants[j], &i0,
                     sync, &decision);
        // Splits the index again: 13 with q = 2 is ring 3 and low bits 1.
        rings[2 * j] = m1 >> p.q;
        rings[2 * j + 1] = m2 >> p.q;
        f->records[j].i0 = i0;
        f->records[j].Qa = m1 & low;
        f->records[j].Qb = m2 & low;
    }
    // The shell index needs all eight rings, and the differential decoder all four quadrants, so
    // both wait for the end of the loop.
    f->S = shell_demapper(&rx->demapper, rings);
    differential_decoder(&rx->decoder, f->records, quadrants);
    uint32_t composed[V34_DATA_SCRAMBLER_BITS];
    BitCursor out{composed, n, 0};
    // The same walk as in the transmitter, now writing, so the field order cannot differ between
    // the two directions.
    walk_frame(f, n, [&](uint32_t *field, uint32_t width) { out.put(*field, width); });
    data_descrambler(&rx->descrambler, composed, n);
    for (uint32_t i = 0; i < n; ++i)
        bits_out[i] = rx->descrambler.frame[i];
    // The equaliser's errors from the frame's last 2D symbol.
    const float g = rx->rx_gain;
    // Dividing by the gain returns the error to the level of the input symbols. The phase error is
    // the cross product of decision and received point, positive when the point is turned
    // anticlockwise from the decision.
    error_out->re = (decision.re - y[1].re) / g;
    error_out->im = (decision.im - y[1].im) / g;
    *phase_error_out = (decision.re * y[1].im - decision.im * y[1].re) / (g * g);
    // The metric is a squared distance times 1024. Both sums are in constellation units, so the
    // gain drops out of their ratio.
    rx->error_sum += rx->code.best_metric / 1024.0f;
    rx->energy_sum += 16 * g * g;
    if (++rx->frame_count >= V34_SOFT_PDSNR_FRAMES) {
        rx->noise_ratio = rx->error_sum / rx->energy_sum;
        rx->error_sum = rx->energy_sum = 0;
        rx->frame_count = 0;
    }
    const uint32_t best = rx->code.best_metric;
    // Subtracting the frame's best metric keeps the path metrics from growing without end while
    // their differences survive: 100 and 130 become 0 and 30. The test avoids unsigned wrap. It
    // has to follow the error sum above, which needs the unreduced value.
    for (uint32_t &m : rx->code.metrics)
        m = m > best ? m - best : 0;
    rx->code.best_metric = 0;
}

float get_soft_pdsnr(const modem_rec_t *rx)
{
    // Catches NaN as well as 0, so the logarithm only sees positive ratios.
    if (!(rx->noise_ratio > 0))
        return 0.0f;
    // A ratio of 0.001 gives 30 + 6 = 36 dB.
    return static_cast<float>(-10.0 * fltutl_log10(rx->noise_ratio)) + kSoftPdsnrOffset;
}
}
