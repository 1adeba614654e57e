/*
 * Runs the receiving half of phases 3 and 4 as a state machine that takes one symbol per call and
 * returns a symbol error and a phase error. The caller starts in state 0 and the answerer in state
 * 9. Both wait for S and its inversion, train on known data, go over to their own decisions, look
 * for J and share one phase-4 step that feeds the MP detector. The caller also has a V.90 branch,
 * states 16 to 23, which works through hooks. Progress is reported in the shared flags, and the
 * transmitter's segment id gates several steps.
 */
#include "v34pump/phase34/v34_ph34rx.h"

namespace
{

constexpr uint32_t kJ4 = 0x908990u;  // J twice, low 24 bits
constexpr uint32_t kJ16 = 0xB089B0u; // the 16-point J
constexpr uint32_t kJMask = 0xFF00FFFFu;
constexpr uint32_t kJ4WithJa = 0x90008990u;
constexpr uint32_t kJ16WithJa = 0xB00089B0u;
constexpr float kPhaseErrorLimit = 10.0f;
constexpr int32_t kSHold = -50;
constexpr int32_t kOuterPointsUntil = 399;
constexpr int32_t kCleardownTrn = 100;

enum JResult { J_NONE = 0, J_4 = 1, J_16 = 2, J_PRIME = 3 };

float norm(const float_complex &a)
{
    return a.re * a.re + a.im * a.im;
}

// e_re and e_im point from the received symbol to the chosen point, pe is the phase error, and
// bits holds 2 or 4 descrambled bits.
struct Decision {
    uint32_t bits;
    float e_re, e_im, pe;
};

// The nearest point (the first of equal distances), its error and phase
// error, and its bits: the differential difference descrambled.
Decision decide(rx_phase_3_4_obj_t *rx, const float_complex &s, bool sixteen, bool outerPhaseZero)
{
    const float_complex *points = ph34_points(sixteen ? PH34_POINTS_16 : PH34_POINTS_4);
    const uint32_t n = sixteen ? 16 : 4;
    uint32_t best = 0;
    float bestDistance = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const float_complex d = {points[i].re - s.re, points[i].im - s.im};
        const float distance = norm(d);
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    const float_complex &p = points[best];
    Decision out;
    out.e_re = p.re - s.re;
    out.e_im = p.im - s.im;
    // This is the imaginary part of s times the conjugate of p: positive when the symbol is turned
    // anticlockwise from its point, and growing with both amplitudes.
    out.pe = s.im * p.re - s.re * p.im;
    // A large phase error is dropped to 0 rather than clipped, so a doubtful 4-point decision does
    // not turn the phase at all.
    if (!sixteen && (out.pe > kPhaseErrorLimit || out.pe < -kPhaseErrorLimit))
        out.pe = 0;
    if (sixteen && outerPhaseZero && best > 3)
        out.pe = 0;
    // The low two bits carry the change of index modulo 4, the upper two pass straight through.
    // Last index 3 and best 1 give (1 - 3) & 3 = 2; last index 6 and best 13 give 12 | 3 = 15. The
    // unsigned wrap makes the subtraction work for any pair.
    const uint32_t diff = (best & ~3u) | ((best - rx->last_index) & 3u);
    rx->last_index = best;
    descrambler(&rx->descrambler, diff, sixteen ? 4 : 2, &out.bits);
    return out;
}

void shiftIn(rx_phase_3_4_obj_t *rx, uint32_t bits, uint32_t count)
{
    // New bits enter at the top and older ones move down, so the 32 bits hold the last 16 two-bit
    // symbols with the oldest lowest. count must lie between 1 and 31, since a shift by 32 is
    // undefined.
    rx->j_history = (rx->j_history >> count) | (bits << (32 - count));
}

struct Outputs {
    float *error;
    float_complex *phase_error;
    void put(const Decision &d)
    {
        error[0] = d.e_re;
        error[1] = d.e_im;
        phase_error->re = d.pe;
    }
    void put(float re, float im, float pe)
    {
        error[0] = re;
        error[1] = im;
        phase_error->re = pe;
    }
};

void freeze(eqpll_t *eq)
{
    set_equalizer_rate(eq, 0);
    set_pll_rate(eq, 0);
}

// States 4 and 14 up to the decision: training stages and known data.
// Answers true when the symbol is to be decided.
bool trainOnPp(rx_phase_3_4_obj_t *rx, eqpll_t *eq, resample_t *res, const float_complex &s,
               Outputs &out, bool timing)
{
    const v34params_obj_t *p = GetV34ParamPtr_ctx(rx->ctx);
    ++rx->symbol_count;
    // The count starts at 1 on the first symbol after the inverted S was found, so the first
    // reference is pattern entry 1. Resetting symbol_count at another moment would shift the
    // references against the received signal.
    const int32_t n = rx->symbol_count;
    if (n == 1) {
        if (p->USE_KNOWN_DATA)
            zero_equalizer(eq);
        set_equalizer_rate(eq, 1);
        set_pll_rate(eq, 1);
        set_timing_coefs(res, 1);
    }
    if (timing && n == 1000)
        set_timing_coefs(res, 2);
    if (timing && n == 2000)
        set_timing_coefs(res, 3);
    if (n < PH34_KNOWN_DATA) {
        if (!p->USE_KNOWN_DATA) {
            out.put(0, 0, 0);
            return false;
        }
        const uint32_t *pattern = ph34_pattern(nullptr, PH34_PATTERN_PP);
        const float_complex &ref = ph34_points(PH34_POINTS_PP)[pattern[n % PH34_PP_PATTERN]];
        out.put(ref.re - s.re, ref.im - s.im, s.im * ref.re - s.re * ref.im);
        return false;
    }
    // One symbol with no error separates the known data from the first decision.
    if (n == PH34_KNOWN_DATA) {
        out.put(0, 0, 0);
        return false;
    }
    return true;
}

// Phase 4 (states 8 and 15): decisions into the MP detector, cleardown.
void phase4(rx_phase_3_4_obj_t *rx, eqpll_t *eq, agc_t *agc, resample_t *res,
            tx_phase_3_4_obj_t *tx, const float_complex &s, int *flags, Outputs &out)
{
    const bool caller = rx->role == 1;
    ++rx->symbol_count;
    // For a caller expecting 16 points, indices above 3 give no phase error during the first 399
    // symbols, so only points 0 to 3 steer the phase at first.
    const Decision d =
        decide(rx, s, rx->expect_16_point == 1, caller && rx->symbol_count <= kOuterPointsUntil);
    out.put(d);
    if (caller && rx->symbol_count == 1000) {
        set_timing_coefs(res, 2);
        set_equalizer_rate(eq, 2);
    }
    if (caller && rx->symbol_count == 2000)
        set_timing_coefs(res, 3);
    if (!caller && rx->symbol_count == 999)
        set_equalizer_rate(eq, 2);
    const uint32_t r =
        MP_E_detector_new(&rx->mp_detector, d.bits, rx->expect_16_point == 1 ? 4 : 2);
    if (r == V34_MP_DONE || r == V34_MP_PRIME_DONE) {
        // The caller reports in flags 6, 8 and 10 and the answerer in 5, 7 and 9, for MP, MP' and
        // E. An MP' raises the MP flag too, so a missed plain MP does not hold up whoever waits
        // for it.
        flags[caller ? 6 : 5] = 1;
        if (r == V34_MP_PRIME_DONE)
            flags[caller ? 8 : 7] = 1;
        const mp_detector_obj_t &m = rx->mp_detector;
        // Rate 0 in both directions is a request to clear down. The test on cleardown lets a
        // repeated MP pass without restarting the count. The second TRN is cut to 100 symbols for
        // both roles, in the tables the transmitter uses.
        if (m.call_to_answer_code == 0 && m.answer_to_call_code == 0 && rx->cleardown == 0) {
            rx->cleardown = 1;
            rx->cleardown_count = 0;
            if (tx && tx->tables) {
                tx->tables->segments[PH34_ORG_SECOND_TRN].min_symbols = kCleardownTrn;
                tx->tables->segments[PH34_ANS_SECOND_TRN].min_symbols = kCleardownTrn;
            }
            set_pll_rate(eq, 0);
        }
    } else if (r == V34_MP_E_SEEN) {
        flags[caller ? 10 : 9] = 1;
        set_timing_coefs(res, 4);
        const uint32_t mode = get_v34_pexan_comp_mode_demod_ctx(rx->ctx);
        if (mode == V34_PEXAN_MMX || mode == V34_PEXAN_INTEGER) {
            init_bll_data_mmx(res);
            init_agc_data_mmx(agc);
        }
        set_equalizer_rate(eq, 3);
        set_pll_rate(eq, 3);
    }
    // Counting begins on the very symbol that detected the request, and the time-out flag rises on
    // the first symbol beyond PH34_CLEARDOWN_SYMBOLS.
    if (rx->cleardown == 1 && ++rx->cleardown_count > PH34_CLEARDOWN_SYMBOLS)
        rx->cleardown_time_out = 1;
}

// Waiting for the far end's MD: the detector runs again only near its end.
int afterMd(rx_phase_3_4_obj_t *rx, const float_complex &s)
{
    ++rx->symbol_count;
    // Skipping the detector keeps the MD from being taken for S. An MD of 640 symbols leaves it
    // idle until symbol_count reaches 340; one of 300 or fewer has it running from the start.
    if (static_cast<float>(rx->symbol_count + 1) > rx->md_length - 300.0f)
        return S_S_NOT_detector_new(rx->ctx, &rx->s_detector, s.re, s.im);
    return PH34_S_NOTHING;
}

void caller(rx_phase_3_4_obj_t *rx, eqpll_t *eq, agc_t *agc, resample_t *res,
            tx_phase_3_4_obj_t *tx, const float_complex &s, int *flags, int txId, Outputs &out)
{
    ph34_s_detector_t *det = &rx->s_detector;
    const ph34_v90_hooks_t *h = rx->v90_hooks;
    switch (rx->state) {
    case 0:
        freeze(eq);
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_PRESENT) {
            // md_length 0 means no MD follows, so the next inverted S already starts the training.
            // Otherwise state 1 takes this inversion, state 2 waits out the MD and state 3 handles
            // the second S.
            rx->state = rx->md_length == 0 ? 3 : 1;
            rx->symbol_count = 0;
        }
        break;
    case 1:
        freeze(eq);
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_BAR_FOUND) {
            rx->state = 2;
            S_S_NOT_detector_clear(det);
        }
        break;
    case 2:
        if (afterMd(rx, s) == PH34_S_PRESENT)
            rx->state = 3;
        break;
    case 3:
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_BAR_FOUND) {
            rx->state = 4;
            rx->symbol_count = 0;
            rx->local_s_seen = 0;
            set_agc_state(agc, 2);
        }
        break;
    case 4: {
        bool dilDone = false;
        if (trainOnPp(rx, eq, res, s, out, true)) {
            const Decision d = decide(rx, s, false, false);
            out.put(d);
            shiftIn(rx, d.bits, 2);
            // The test on flags[1] makes J count once. The minimum symbol count keeps chance
            // matches in earlier decisions from being taken for J.
            if (!rx->v90_mode && rx->symbol_count > PH34_J_SEEN_AFTER && !flags[1]) {
                const uint32_t low = rx->j_history & 0xFFFFFFu;
                if (low == kJ4 || low == kJ16) {
                    flags[1] = 1;
                    set_agc_state(agc, 3);
                    if (low == kJ4)
                        set_remote_4_point_trn(tx);
                    else
                        set_remote_16_point_trn(tx);
                }
            } else if (rx->v90_mode && h && h->dil_unpack && !flags[1] &&
                       h->dil_unpack(h->user, d.bits, 2) == 1) {
                flags[1] = 1;
                set_agc_state(agc, 3);
                dilDone = true;
            }
        }
        // Adaptation stops once when this modem's own S begins, or in V.90 mode when the DIL hook
        // reports completion. local_s_seen keeps the freeze from being repeated on every symbol of
        // that S.
        if ((txId == PH34_ID_ORG_S && !rx->local_s_seen) || dilDone) {
            rx->local_s_seen = 1;
            freeze(eq);
            set_timing_coefs(res, 0);
            equ_control_length(eq);
            if (rx->v90_mode)
                rx->state = 16;
        }
        // The state is tested again because the V.90 path may just have moved on to 16, which must
        // not be overwritten.
        if (rx->state == 4 && txId == PH34_ID_ORG_S_NOT)
            rx->state = 5;
        break;
    }
    case 5:
        // The segment id is tested first, so the detector sees no symbols until this modem sends
        // its J and its averages stay clear of earlier segments.
        if (txId == PH34_ID_ORG_J &&
            S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_PRESENT) {
            rx->state = 6;
            set_agc_state(agc, 2);
            flags[4] = 1;
        }
        break;
    case 6:
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_BAR_FOUND) {
            flags[4] = 1;
            rx->state = 8;
            // The MP detector and the symbol count are reset here because phase4 times its loop
            // changes from this point.
            init_MP_E_detector_new(&rx->mp_detector);
            set_equalizer_rate(eq, 2);
            set_pll_rate(eq, 2);
            set_timing_coefs(res, 1);
            rx->symbol_count = 0;
        }
        break;
    case 8:
        phase4(rx, eq, agc, res, tx, s, flags, out);
        break;
    case 16:
        if (txId == PH34_ID_ORG_J &&
            S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_PRESENT) {
            flags[14] = 1;
            rx->state = 17;
            set_agc_state(agc, 0);
        }
        break;
    case 17:
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_BAR_FOUND) {
            rx->state = 18;
            freeze(eq);
            set_timing_coefs(res, 0);
            rx->symbol_count = 0;
        }
        break;
    case 18:
        // The loops stay frozen for 100 symbols after the inverted S before adaptation resumes and
        // the next S is looked for.
        if (++rx->symbol_count >= 100) {
            rx->state = 19;
            set_timing_coefs(res, 3);
            set_equalizer_rate(eq, 2);
        }
        break;
    case 19:
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_PRESENT)
            rx->state = 20;
        break;
    case 20:
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_BAR_FOUND) {
            flags[15] = 1;
            rx->state = 21;
            rx->cp_acknowledge = 0;
            if (h && h->cp_reset)
                h->cp_reset(h->user);
        }
        break;
    case 21: {
        const bool sixteen = rx->expect_16_point == 1;
        const Decision d = decide(rx, s, sixteen, false);
        out.put(d);
        if (h && h->cp_unpack &&
            h->cp_unpack(h->user, d.bits, sixteen ? 4 : 2, rx->cp_acknowledge) == 1) {
            flags[17] = 1;
            rx->state = 22;
        }
        break;
    }
    case 22:
        // One symbol is spent on clearing the CP unpacker, undecided, so that state 23 starts on a
        // new frame.
        if (h && h->cp_reset)
            h->cp_reset(h->user);
        rx->state = 23;
        rx->symbol_count = 0;
        break;
    case 23: {
        const bool sixteen = rx->expect_16_point == 1;
        const Decision d = decide(rx, s, sixteen, true);
        out.put(d);
        const int r = h && h->cp_unpack
                          ? h->cp_unpack(h->user, d.bits, sixteen ? 4 : 2, rx->cp_acknowledge)
                          : 0;
        // Results 2 and 3 raise flags 18 and 19, and from then on the unpacker is called with
        // cp_acknowledge 1. Result 4 raises flag 20 and sets the final loop rates. The state stays
        // at 23 throughout.
        if (r == 2 || r == 3) {
            flags[r == 2 ? 18 : 19] = 1;
            rx->cp_acknowledge = 1;
        } else if (r == 4) {
            flags[20] = 1;
            set_equalizer_rate(eq, 3);
            set_pll_rate(eq, 3);
        }
        // r can be nonzero only if h and its cp_unpack exist, so h itself needs no null test here.
        if (r != 0 && h->cp_reset)
            h->cp_reset(h->user);
        break;
    }
    default:
        break;
    }
}

int answererJ(rx_phase_3_4_obj_t *rx, int *flags)
{
    const uint32_t j = rx->j_history;
    if ((j & 0xFFFFu) == PH34_J_PRIME_WORD)
        return J_PRIME;
    if (rx->plain_j) {
        if ((j & 0xFFFFFFu) == kJ4)
            return J_4;
        if ((j & 0xFFFFFFu) == kJ16)
            return J_16;
        return J_NONE;
    }
    // With Ja present, a byte of free content sits between one J and the start of the next, so the
    // mask leaves out bits 16 to 23. A history of 0x90258990 matches the 4-point pattern and
    // stores 0x25 = 37 in flags[13].
    const uint32_t masked = j & kJMask;
    if (masked != kJ4WithJa && masked != kJ16WithJa)
        return J_NONE;
    flags[13] = static_cast<int>((j >> 16) & 0xFFu);
    return masked == kJ4WithJa ? J_4 : J_16;
}

void answerer(rx_phase_3_4_obj_t *rx, eqpll_t *eq, agc_t *agc, resample_t *res,
              tx_phase_3_4_obj_t *tx, const float_complex &s, int *flags, int txId, Outputs &out)
{
    ph34_s_detector_t *det = &rx->s_detector;
    switch (rx->state) {
    case 9:
        freeze(eq);
        // The answerer ignores the line until its own transmitter has reached J, and keeps the
        // loops frozen until then.
        if (txId == PH34_ID_ANS_J) {
            rx->state = 10;
            set_agc_state(agc, 0);
        }
        break;
    case 10:
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_PRESENT) {
            update_initial_resampling_phase(res, rx->initial_phase, PH34_S_PRESENT);
            rx->state = rx->md_length == 0 ? 13 : 11;
            rx->symbol_count = 0;
            flags[2] = 1;
        }
        break;
    case 11:
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_BAR_FOUND) {
            rx->state = 12;
            S_S_NOT_detector_clear(det);
        }
        break;
    case 12:
        if (afterMd(rx, s) == PH34_S_PRESENT)
            rx->state = 13;
        break;
    case 13:
        if (S_S_NOT_detector_new(rx->ctx, det, s.re, s.im) == PH34_S_BAR_FOUND) {
            rx->state = 14;
            rx->symbol_count = 0;
            set_agc_state(agc, 2);
            rx->ctx->debug_in_transmitting_scilence = 0;
        }
        break;
    case 14: {
        const bool decideNow = trainOnPp(rx, eq, res, s, out, true);
        if (rx->symbol_count == 499)
            rx->ctx->debug_in_transmitting_scilence = EC_TRANSMIT_SILENCE_MARKER;
        if (rx->symbol_count == 670)
            rx->ctx->debug_in_transmitting_scilence = EC_TRANSMIT_SILENCE_MARKER + 1;
        if (!decideNow)
            break;
        const Decision d = decide(rx, s, false, false);
        out.put(d);
        shiftIn(rx, d.bits, 2);
        const int r = answererJ(rx, flags);
        // The state stays at 14 after J, so each repeat of J runs this set-up again until J' is
        // seen. J' moves to phase 4 and restarts the count that phase4 uses.
        if (r == J_4 || r == J_16) {
            flags[3] = 1;
            init_MP_E_detector_new(&rx->mp_detector);
            set_equalizer_rate(eq, 2);
            set_pll_rate(eq, 2);
            if (r == J_4)
                set_remote_4_point_trn(tx);
            else
                set_remote_16_point_trn(tx);
        } else if (r == J_PRIME) {
            rx->state = 15;
            equ_control_length(eq);
            rx->symbol_count = 0;
        }
        break;
    }
    case 15:
        phase4(rx, eq, agc, res, tx, s, flags, out);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" {

void S_S_NOT_detector_clear(ph34_s_detector_t *d)
{
    *d = ph34_s_detector_t{};
}

// Feeds one symbol in and answers whether S is present or its inversion was just found. That last
// answer comes once and leaves the detector cleared, ready for the next S.
int S_S_NOT_detector_new(V34Context *ctx, ph34_s_detector_t *d, float re, float im)
{
    const v34params_obj_t *p = GetV34ParamPtr_ctx(ctx);
    for (int i = 0; i + 1 < PH34_S_HISTORY; ++i)
        d->history[i] = d->history[i + 1];
    d->history[PH34_S_HISTORY - 1] = {re, im};
    const float_complex &h0 = d->history[0];
    const float_complex &h2 = d->history[2];
    // S alternates between two points, so symbols two apart are equal and this difference stays
    // near zero. At the turn to the inverted S they are opposite for two symbols: with unit power
    // the squared difference jumps from 0 to 4.
    const float_complex diff = {h0.re - h2.re, h0.im - h2.im};
    const float dd = norm(diff);
    const float k = p->S_K;
    d->avg_diff = k * d->avg_diff + (1 - k) * dd;
    d->avg_power = k * d->avg_power + (1 - k) * norm(h0);
    switch (d->s_state) {
    case 0:
        // A cleared detector stops here as well, since 0 >= 0 holds; the power test below keeps a
        // faint but regular signal from counting as S.
        if (d->avg_diff >= d->avg_power * p->S_THRESH1)
            return PH34_S_NOTHING;
        if (d->avg_power >= p->S_THRESH2) {
            d->s_state = PH34_S_PRESENT;
            d->s_counter = kSHold;
        }
        return PH34_S_NOTHING;
    case PH34_S_PRESENT:
        // The counter climbs from -50 to 0 first, so jumps in the first 49 symbols of S are
        // ignored while the averages settle.
        if (d->s_counter < 0)
            ++d->s_counter;
        // avg_diff already contains (1 - k) of this dd, so the factor 5 can be exceeded only if
        // S_K is above 0.8. The inversion is then reported S_DELAY symbols after the jump: with 5,
        // the counter reaches 1 on the fourth symbol and the sixth call, jump included, returns
        // it.
        if (dd > 5 * d->avg_diff && dd > d->avg_power * p->S_THRESH3 && d->s_counter == 0)
            d->s_counter = p->S_DELAY;
        if (d->s_counter == 1)
            d->s_state = PH34_S_BAR_FOUND;
        if (d->s_counter > 0)
            --d->s_counter;
        return PH34_S_PRESENT;
    default:
        S_S_NOT_detector_clear(d);
        return PH34_S_BAR_FOUND;
    }
}

void rx_phase_3_4_set_org_ans_ctx(rx_phase_3_4_obj_t *rx, V34Context *ctx, int role)
{
    rx->ctx = ctx;
    rx->role = role == 1 ? 1 : 0;
    rx->state = rx->role ? 0 : 9;
    // The receiver descrambles what the remote scrambled, so a caller takes the answerer's tap and
    // the other way round.
    init_descram(&rx->descrambler, 0, rx->role ? V34_ANSWERER_TAP1 : V34_CALLER_TAP1,
                 V34_SCRAMBLER_TAP2);
    rx->cleardown = 0;
    rx->cleardown_count = 0;
    rx->cleardown_time_out = 0;
}

void rx_phase_3_4_set_org_ans(rx_phase_3_4_obj_t *rx, int role)
{
    rx_phase_3_4_set_org_ans_ctx(rx, v34_module_context(), role);
}

void rx_phase_3_4_set_md_length(rx_phase_3_4_obj_t *rx, float symbols)
{
    rx->md_length = symbols;
}

void rx_phase_3_4(rx_phase_3_4_obj_t *rx, eqpll_t *equaliser, agc_t *agc, resample_t *resampler,
                  tx_phase_3_4_obj_t *tx, int, int *symbols_out, float_complex *symbol, int *flags,
                  int tx_phase_id, float *error_out, float_complex *phase_error_out)
{
    *symbols_out = 1;
    // The outputs are cleared before the state runs, so states that decide nothing hand back zero
    // errors and not those of the previous symbol.
    Outputs out{error_out, phase_error_out};
    out.put(0, 0, 0);
    phase_error_out->im = 0;
    // flags must have room up to index 20, the highest one written by the caller's V.90 states.
    if (rx->role == 1)
        caller(rx, equaliser, agc, resampler, tx, *symbol, flags, tx_phase_id, out);
    else
        answerer(rx, equaliser, agc, resampler, tx, *symbol, flags, tx_phase_id, out);
}

} // extern "C"
