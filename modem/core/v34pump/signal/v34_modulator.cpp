#include "v34pump/signal/v34_modulator.h"

#include <stddef.h>

#include "linux24/kernel.h"
#include "lowspeed/float_fir.h"
#include "lowspeed/float_utils.h"
#include "v34pump/signal/v34_carrier.h"
#include "v34pump/signal/v34_signal_tables.h"

namespace
{

using namespace v34_carrier;

// A 16-bit array of `count` entries inside `storage` at an 8-byte boundary;
// the entries skipped go to *skip.
int16_t *aligned16(int16_t *storage, int *skip)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(storage);
    *skip = static_cast<int>(((8 - (address & 7)) & 7) / sizeof(int16_t));
    return storage + *skip;
}

void shift_in(float *line, int taps, float value)
{
    for (int k = 0; k + 1 < taps; ++k)
        line[k] = line[k + 1];
    line[taps - 1] = value;
}

void shift_in16(int16_t *line, int taps, int16_t value)
{
    for (int k = 0; k + 1 < taps; ++k)
        line[k] = line[k + 1];
    line[taps - 1] = value;
}

// Taps and offset as the owner set them, bounded by the 64-entry rows.
int usable_taps(const symbol_2_samp_t *s)
{
    int taps = s->taps;
    if (taps < 1)
        taps = 1;
    if (taps + s->coefficient_offset > V34_MOD_LINE)
        taps = V34_MOD_LINE - s->coefficient_offset;
    return taps;
}

int table_taps(const symbol_2_samp_t *s)
{
    return s->phases == 159 ? 64 : 32;
}

// Interpolated pairs of one symbol (floating point); their number.
int interpolate(symbol_2_samp_t *s, float *I, float *Q)
{
    const int taps = usable_taps(s), stride = table_taps(s);
    int count = 0;
    do {
        int p = FltutlTruncSat32(s->position);
        if (p < 0 || p >= s->phases)
            p = p < 0 ? 0 : s->phases - 1;
        const float *row =
            s->coefficients + static_cast<ptrdiff_t>(p) * stride + s->coefficient_offset;
        float i = 0, q = 0;
        for (int k = 0; k < taps; ++k) {
            i += row[k] * s->inphase[k];
            q += row[k] * s->quadrature[k];
        }
        I[count] = i;
        Q[count] = q;
        ++count;
        s->position += s->step;
    } while (s->position < s->phases && count < 8);
    s->position -= s->phases;
    if (!(s->position >= 0 && s->position < s->phases))
        s->position = 0;
    return count;
}

int interpolate_mmx(symbol_2_samp_t *s, int32_t *I, int32_t *Q)
{
    const int taps = usable_taps(s);
    int count = 0;
    do {
        int p = s->int_position >> 23;
        if (p < 0 || p >= s->phases)
            p = p < 0 ? 0 : s->phases - 1;
        const int16_t *row = s->int_rows + p * V34_MOD_ROW_STRIDE + s->coefficient_offset;
        Idotmul2Buf_int(row, s->int_inphase, s->int_quadrature, &I[count], &Q[count], taps);
        ++count;
        s->int_position += s->int_step;
    } while (s->int_position < s->int_position_limit && count < 8);
    s->int_position -= s->int_position_limit;
    if (s->int_position < 0 || s->int_position >= s->int_position_limit)
        s->int_position = 0;
    return count;
}

} // namespace

extern "C" {

void init_mod_sym_2_samp(symbol_2_samp_t *s, float symbol_rate, float carrier_hz, float sample_rate)
{
    const bool k56 = sample_rate >= 9000;
    s->phases = k56 ? 159 : 160;
    s->coefficients = k56 ? k56Flex_3200_to_9600_coef : filter_coef_1;
    s->step = symbol_rate * s->phases / sample_rate;
    s->phase_increment = carrier_hz * kTwoPi / sample_rate;
    s->phase = 0;
    s->position = 0;
    for (int k = 0; k < V34_MOD_LINE; ++k)
        s->inphase[k] = s->quadrature[k] = 0;
    s->gain1 = s->gain2 = 1.0f;

    s->int_position_limit = s->phases * (1 << 23);
    s->int_step =
        FltutlTruncSat32(static_cast<double>(symbol_rate) * s->phases / sample_rate * 8388608.0);
    s->int_phase_increment = FltutlTruncSat32(static_cast<double>(carrier_hz) * 6.283185307179586 /
                                              sample_rate * 268435456.0);
    s->int_phase = 0;
    s->int_position = 0;
    s->coefficient_shift = 4;
    s->symbol_scale = 3276.8f;
    s->output_scale = 1.0f / 2147483648.0f;
    int skip;
    int16_t *rows = aligned16(s->int_row_storage, &skip);
    s->row_alignment = skip;
    const int16_t *table = k56 ? k56Flex_3200_to_9600_coef_mmx : filter_coef_1_mmx;
    const int stride = table_taps(s);
    for (int p = 0; p < s->phases; ++p)
        for (int k = 0; k < V34_MOD_ROW_STRIDE; ++k)
            rows[p * V34_MOD_ROW_STRIDE + k] =
                k < stride ? static_cast<int16_t>(table[p * stride + k] >> s->coefficient_shift)
                           : 0;
    s->int_rows = rows;
    int16_t *lines = aligned16(s->int_line_storage, &skip);
    s->int_inphase = lines;
    s->int_quadrature = lines + V34_MOD_LINE;
    for (int k = 0; k < 2 * V34_MOD_LINE; ++k)
        lines[k] = 0;
}

void modulate(symbol_2_samp_t *s, float re, float im, float *out)
{
    float c, sn;
    cos_sin(s->phase, &c, &sn);
    *out = (re * c + im * sn) * s->gain1 * s->gain2;
    advance(&s->phase, s->phase_increment);
}

void channel_filter(symbol_2_samp_t *s, float_complex symbol, float_complex *out, int *count)
{
    const int taps = usable_taps(s);
    shift_in(s->inphase, taps, symbol.re);
    shift_in(s->quadrature, taps, symbol.im);
    float I[8], Q[8];
    const int n = interpolate(s, I, Q);
    for (int k = 0; k < n; ++k) {
        out[k].re = I[k];
        out[k].im = Q[k];
    }
    *count += n;
}

void channel_filter_mmx(symbol_2_samp_t *s, short_cmplex symbol, int32_t *out, int *count)
{
    const int taps = usable_taps(s);
    shift_in16(s->int_inphase, taps, symbol.re);
    shift_in16(s->int_quadrature, taps, symbol.im);
    int32_t I[8], Q[8];
    const int n = interpolate_mmx(s, I, Q);
    for (int k = 0; k < n; ++k) {
        out[2 * k] = I[k];
        out[2 * k + 1] = Q[k];
    }
    *count += n;
}

void mod_sym_2_samp(symbol_2_samp_t *s, const float_complex *symbols, int nsym, int *nout,
                    float *out)
{
    int written = 0;
    for (int j = 0; j < nsym; ++j) {
        const int taps = usable_taps(s);
        shift_in(s->inphase, taps, symbols[j].re);
        shift_in(s->quadrature, taps, symbols[j].im);
        float I[8], Q[8];
        const int n = interpolate(s, I, Q);
        for (int k = 0; k < n; ++k)
            modulate(s, I[k], Q[k], &out[written++]);
    }
    *nout += written;
}

void mod_sym_2_samp_mmx(symbol_2_samp_t *s, const short_cmplex *symbols, int nsym, int *nout,
                        int32_t *out)
{
    int written = 0;
    for (int j = 0; j < nsym; ++j) {
        const int taps = usable_taps(s);
        shift_in16(s->int_inphase, taps, symbols[j].re);
        shift_in16(s->int_quadrature, taps, symbols[j].im);
        int32_t I[8], Q[8];
        const int n = interpolate_mmx(s, I, Q);
        for (int k = 0; k < n; ++k) {
            int32_t c, sn;
            cos_sin_q28(s->int_phase, &c, &sn);
            const uint32_t sum =
                static_cast<uint32_t>((I[k] >> 16) * c) + static_cast<uint32_t>((Q[k] >> 16) * sn);
            out[written++] = static_cast<int32_t>(sum << 1);
            advance_q28(&s->int_phase, s->int_phase_increment);
        }
    }
    *nout += written;
}

void Float2Linear(const float *in, int16_t *out, int n, float scale)
{
    if (scale == 0)
        return;
    for (int i = 0; i < n; ++i)
        out[i] =
            static_cast<int16_t>(static_cast<uint32_t>(FltutlTruncSat32(scale * in[i])) & 0xFFFF);
}

void Float2Integer(const float *in, int32_t *out, int n, float scale)
{
    if (scale == 0)
        return;
    for (int i = 0; i < n; ++i)
        out[i] = FltutlTruncSat32(static_cast<double>(scale) * in[i]);
}

void Linear2Float(const int16_t *in, float *out, int n, float scale)
{
    if (scale == 0)
        return;
    for (int i = 0; i < n; ++i)
        out[i] = scale * in[i];
}

void Integer2Float(const int32_t *in, float *out, int n, float scale)
{
    if (scale == 0)
        return;
    for (int i = 0; i < n; ++i)
        out[i] = scale * static_cast<float>(in[i]);
}

void init_pre_em(pre_em_obj_t *p, float tx_symbol_rate, float tx_carrier, int tx_pre_emphasis)
{
    for (int i = 0; i < V34_PRE_EM_TAPS + V34_PRE_EM_BLOCK; ++i)
        p->buffer[i] = 0;
    p->enabled = 0;
    if (tx_pre_emphasis == 0)
        return;
    if (tx_pre_emphasis < 0 || tx_pre_emphasis > 10) {
        printk(KERN_WARNING "cvmdm: V.34 pre-emphasis index %d has no filter; none is used\n",
               tx_pre_emphasis);
        return;
    }
    static const int kRates[6] = {2400, 2743, 2800, 3000, 3200, 3429};
    const int rate = FltutlTruncSat32(tx_symbol_rate + 0.5f);
    int offset = 0;
    for (int k = 0; k < 6; ++k)
        if (rate == kRates[k])
            offset = 5 * k;
    const int base = tx_carrier == 0.0f ? 0 : 30;
    const float *row = tx_pre_emphasis <= 5
                           ? pre_filters_1_to_5[base + offset + tx_pre_emphasis - 1]
                           : pre_filters_6_to_10[base + offset + tx_pre_emphasis - 6];
    for (int l = 0; l < V34_PRE_EM_TAPS; ++l)
        p->coefficients[l] = row[V34_PRE_EM_TAPS - 1 - l];
    p->enabled = 1;
}

void pre_em_filter(pre_em_obj_t *p, float *samples, int n)
{
    if (!p->enabled)
        return;
    while (n > 0) {
        const int piece = n < V34_PRE_EM_BLOCK ? n : V34_PRE_EM_BLOCK;
        for (int i = 0; i < piece; ++i)
            p->buffer[V34_PRE_EM_TAPS + i] = samples[i];
        for (int i = 0; i < piece; ++i) {
            float y = 0;
            for (int l = 0; l < V34_PRE_EM_TAPS; ++l)
                y += p->coefficients[l] * p->buffer[i + 1 + l];
            samples[i] = y;
        }
        for (int l = 0; l < V34_PRE_EM_TAPS; ++l)
            p->buffer[l] = p->buffer[piece + l];
        samples += piece;
        n -= piece;
    }
}
}
