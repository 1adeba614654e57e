/*
 * Sends and receives the INFO bits one 8 kHz sample at a time, as a carrier whose phase turns over
 * for a 1 and holds for a 0. The transmitter modulates one symbol when its sample buffer runs
 * empty, then plays it out over the following calls. The receiver queues samples and demodulates a
 * symbol at four phases; while searching it looks for fill and sync, and after a start it passes
 * one bit per symbol to the collector. The detector state and the last report live in the shared
 * p2_info_t, so both init functions must run before the first sample.
 */
#include "v34pump/phase2/v34_info_line.h"

#include "v34pump/signal/v34_carrier.h"

namespace
{

const float kCallerGain = 1.462f;
const float kAnswererGain = 1.3030075f, kGuardLevel = 0.63160552f;
const float kGuardStep = v34_carrier::kTwoPi * 1800 / 8000;
const int kHeld = 30;
const float kFillRatio = 0.2f;
const float kEnergyShare = 0.001f;

float dot(const float_complex &a, const float_complex &b)
{
    return a.re * b.re + a.im * b.im;
}

float norm(const float_complex &a)
{
    return dot(a, a);
}

// Marks also get the INFO1 length here, which is harmless because the marks path never uses it.
int frame_length(const p2_info_t *info, int kind)
{
    if (kind == P2_INFO_KIND_INFO0)
        return P2_INFO0_IsExtended(info) ? P2_INFO0_EXTENDED_SENT : P2_INFO0_SENT;
    return info->is_caller ? P2_INFO1C_SENT : P2_INFO1A_SENT;
}

} // namespace

extern "C" {

void Init_INFO_transmit(const p2_info_t *info, p2_info_tx_t *tx)
{
    tx->left = 0;
    tx->position = 0;
    // -1 makes the first frame symbol a plain reference: a bit exists only as a change from the
    // symbol before, so bit 0 needs one ahead of it.
    tx->index = -1;
    tx->last = 1.0f;
    tx->guard_phase = 0;
    P2_init_mod_sym_2_samp(&tx->mod, 600, info->is_caller ? 1200.0f : 2400.0f, 8000);
}

void INFO_transmit(const p2_info_t *info, p2_info_tx_t *tx, float *out, int kind, int *report)
{
    const uint32_t *frame = kind == P2_INFO_KIND_INFO1 ? info->info1_tx : info->info0_tx;
    const int length = frame_length(info, kind);
    if (tx->left <= 0) {
        tx->position = 0;
        float v = tx->last;
        if (kind == P2_INFO_KIND_MARKS) {
            // Marks are a run of 1 bits, and leave the frame index where it was.
            v = -tx->last;
        } else if (tx->index < 0) {
            tx->index = 0; // the reference symbol
        } else {
            const int at = tx->index < length ? tx->index : length - 1;
            v = frame[at] & 1 ? -tx->last : tx->last;
            ++tx->index;
        }
        tx->last = v;
        const float_complex symbol = {v, 0};
        int produced = 0;
        float samples[2 * P2_MOD_TAPS];
        P2_mod_sym_2_samp(&tx->mod, &symbol, 1, &produced, samples);
        for (int i = 0; i < produced; ++i)
            tx->symbol[i] = samples[i];
        tx->left = produced;
    }
    const float x = tx->symbol[tx->position++];
    --tx->left;
    if (info->is_caller) {
        *out = x * kCallerGain;
    } else {
        *out = x * kAnswererGain + kGuardLevel * v34_carrier::cosine(tx->guard_phase);
        // The step is 0.45 pi, less than a turn, so one subtraction keeps the phase in range.
        tx->guard_phase += kGuardStep;
        if (tx->guard_phase > v34_carrier::kTwoPi)
            tx->guard_phase -= v34_carrier::kTwoPi;
    }
    *report = P2_REPORT_BUSY;
    if (kind != P2_INFO_KIND_MARKS && tx->left == 0 && tx->index >= length) {
        *report = P2_REPORT_SENT;
        // The frame's tail already repeated bits 0 to 7, so the next pass continues at bit 8. A
        // short INFO0 sends bits 0 to 56, reports on the last sample of bit 56, then goes on with
        // bit 8 and no new reference.
        tx->index = 8;
    }
}

// Leaves signal_threshold alone; the start detector reads it, so it has to be set elsewhere.
void Init_INFO_receive(p2_info_t *info, p2_info_rx_t *rx)
{
    rx->fill = 0;
    int taps = 100;
    P2_reset_resampling(&rx->demod, 0, 160, 600, 8000, &taps);
    rx->demod.mixer_phase = 0;
    // Each side listens on the carrier the other sends on: the caller at 2400 Hz, the answerer at
    // 1200 Hz.
    P2_reset_mixer(&rx->demod, 0, 0, 8000, info->is_caller ? 2400.0f : 1200.0f);
    rx->phase = -1;
    for (float_complex &h : rx->history)
        h = {0, 0};
    rx->previous = {0, 0};
    rx->time_out = P2_INFO_TIME_OUT;
    info->detector = P2_DETECT_SEARCHING;
    info->shift = info->shifted = 0;
    info->whole_sync = 0;
    info->index = P2_INFO_DATA;
    info->report = P2_REPORT_IDLE;
}

// Takes one symbol's four values and returns 1 once the nine symbols held end in fill and the
// first five sync bits.
int start_info_detector(p2_info_rx_t *rx, const float_complex *values)
{
    for (int k = 0; k < P2_INFO_HISTORY - 4; ++k)
        rx->history[k] = rx->history[k + 4];
    for (int i = 0; i < 4; ++i)
        rx->history[P2_INFO_HISTORY - 4 + i] = values[i];
    // Symbol m (0 oldest .. 8 newest) at phase i.
    const auto s = [&](int m, int i) -> const float_complex & { return rx->history[4 * m + i]; };
    float best_ratio = 3, most = 0;
    int best = 0;
    for (int i = 0; i < 4; ++i) {
        float E = 0;
        for (int m = 0; m < 4; ++m)
            E += norm(s(m, i));
        float sums = 0;
        // Neighbours of opposite sign cancel, so fill gives a ratio near 0, while a steady carrier
        // gives 3 (three sums of 4a² over 4a²).
        for (int m = 0; m < 3; ++m) {
            const float_complex a = {s(m, i).re + s(m + 1, i).re, s(m, i).im + s(m + 1, i).im};
            sums += norm(a);
        }
        const float R = E < 1e-11f ? 2.0f : sums / E;
        if (R < best_ratio) {
            best_ratio = R;
            best = i;
        }
        if (E > most)
            most = E;
    }
    if (best_ratio >= kFillRatio || most <= rx->signal_threshold * kEnergyShare)
        return 0;
    // No change, then three changes, then no change: sync bits 0 1 1 1 0.
    const int want[5] = {1, -1, -1, -1, 1};
    // On a match the newest symbol carries bit 8, leaving sync bits 0, 1, 0, whose closing 1, 0
    // the collector waits for.
    for (int m = 3; m < 8; ++m) {
        const float d = dot(s(m, best), s(m + 1, best));
        if (want[m - 3] > 0 ? !(d > 0) : !(d < 0))
            return 0;
    }
    rx->phase = best;
    // The first bit after the start is decided against this symbol.
    rx->previous = s(8, best);
    return 1;
}

void INFO_receive(p2_info_t *info, p2_info_rx_t *rx, float sample, int kind, int *report)
{
    if (rx->fill >= P2_INFO_INPUT)
        rx->fill = P2_INFO_INPUT - 1; // a bound; never reached while read below
    rx->input[rx->fill++] = sample;
    // Time runs only while searching, one count per sample.
    if (info->detector == P2_DETECT_SEARCHING && --rx->time_out <= 0) {
        rx->time_out = P2_INFO_TIME_OUT;
        info->report = P2_REPORT_TIME_OUT;
        *report = info->report;
        return;
    }
    // Between symbols the last report is repeated, so a good frame or a time-out can be seen on
    // several successive samples.
    if (rx->fill <= kHeld) {
        *report = info->report;
        return;
    }
    float_complex values[4];
    int used = 0;
    P2_resampling(&rx->demod, 4, rx->input, values, &used);
    if (used > rx->fill)
        used = rx->fill;
    for (int i = used; i < rx->fill; ++i)
        rx->input[i - used] = rx->input[i];
    // Unused samples stay at the front for the next symbol.
    rx->fill -= used;
    if (info->detector == P2_DETECT_SEARCHING) {
        if (start_info_detector(rx, values)) {
            P2_info_collector_start(info);
            info->report = P2_REPORT_BUSY;
        } else {
            info->report = P2_REPORT_IDLE;
        }
        *report = info->report;
        return;
    }
    const float_complex now = values[rx->phase < 0 ? 0 : rx->phase & 3];
    // A turn of more than 90 degrees makes the product negative and reads as 1; no absolute
    // carrier phase is needed.
    const uint32_t bit = dot(now, rx->previous) < 0 ? 1 : 0;
    rx->previous = now;
    info_bit_processor(info, bit, kind);
    if (info->report == P2_REPORT_FRAME_GOOD)
        rx->time_out = P2_INFO_TIME_OUT;
    *report = info->report;
}
}
