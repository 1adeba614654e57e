// The INFO1 decisions of both modems and the phase-2 report.
#include "v34pump/phase2/v34_phase2.h"

#include "controller/stream/strm_services.h"
#include "lowspeed/float_utils.h"
#include "v34pump/params/v34_params.h"
#include "v34pump/v34_pump.h"

extern "C" {

int AorMu;
p2_report_t p2_report_global;

const int16_t p2_symbol_rates[P2_RATES] = {2400, 2743, 2800, 3000, 3200, 3429};

} // extern "C"

namespace
{

// Tones by their place in the L1/L2 list.
enum Tone {
    T300 = 1,
    T450 = 2,
    T600 = 3,
    T1050 = 5,
    T2850 = 14,
    T3000 = 15,
    T3150 = 16,
    T3300 = 17,
    T3450 = 18,
    T3600 = 19,
};

// Projected-rate tables: rate in bit/s, threshold in dB, highest first.
struct RatePair {
    float rate, threshold;
};
const int kPairs = 17;
const RatePair kRateTables[P2_RATES][kPairs] = {
    {{21600, 30.5f},
     {19200, 28.5f},
     {16800, 26},
     {14400, 23.3f},
     {12000, 21.5f},
     {9600, 19.5f},
     {7200, 17},
     {4800, 15.8f},
     {2400, 15.8f}},
    {{26400, 33.5f},
     {24000, 30.5f},
     {21600, 28.2f},
     {19200, 25.3f},
     {16800, 22.8f},
     {14400, 20.8f},
     {12000, 18.4f},
     {9600, 16.4f},
     {7200, 16.4f},
     {4800, 16.4f}},
    {{26400, 33.5f},
     {24000, 30.5f},
     {21600, 28.2f},
     {19200, 25.3f},
     {16800, 22.8f},
     {14400, 20.8f},
     {12000, 18.4f},
     {9600, 16.4f},
     {7200, 16.4f},
     {4800, 16.4f}},
    {{28800, 33},
     {26400, 30.5f},
     {24000, 28.2f},
     {21600, 25.7f},
     {19200, 22.8f},
     {16800, 20.8f},
     {14400, 18.4f},
     {12000, 16.4f},
     {9600, 16.4f},
     {7200, 16.4f},
     {4800, 16.4f}},
    {{31200, 34},
     {28800, 30.5f},
     {26400, 28.5f},
     {24000, 26},
     {21600, 23.3f},
     {19200, 21.5f},
     {16800, 19.5f},
     {14400, 17},
     {12000, 15.8f},
     {9600, 15.8f},
     {7200, 15.8f},
     {4800, 15.8f}},
    {{33600, 35},
     {31200, 32.5f},
     {28800, 29.5f},
     {26400, 27.5f},
     {24000, 25.6f},
     {21600, 23.2f},
     {19200, 21.3f},
     {16800, 18.8f},
     {14400, 17.9f},
     {12000, 15.6f},
     {9600, 15.6f},
     {7200, 15.6f},
     {4800, 15.6f}},
};
// Pairs examined per table (the 2800 table stops at 15).
const int kPairsExamined[P2_RATES] = {kPairs, kPairs, 15, kPairs, kPairs, kPairs};

// The tone bands of the projected rates: low carrier, high carrier.
const int8_t kBands[P2_RATES][2][2] = {
    {{2, 14}, {3, 15}}, {{1, 15}, {2, 16}}, {{1, 16}, {2, 17}},
    {{1, 17}, {2, 18}}, {{1, 17}, {2, 18}}, {{1, 19}, {1, 19}},
};

// 10 log10 x, or `none` for a value that has no logarithm.
float db(float x, float none)
{
    return x > 0 ? static_cast<float>(10 * fltutl_log10(x)) : none;
}

const float kNoSignal = -1000;

uint32_t bits_value(const uint32_t *bits, int first, int count)
{
    uint32_t v = 0;
    for (int k = 0; k < count; ++k)
        v |= (bits[first + k] & 1u) << k;
    return v;
}

void put_value(uint32_t *bits, int first, int count, uint32_t v)
{
    for (int k = 0; k < count; ++k)
        bits[first + k] = (v >> k) & 1u;
}

int32_t rate_of(uint32_t code)
{
    return code < P2_RATES ? p2_symbol_rates[code] : 0;
}

int32_t pick(const int32_t *values, uint32_t code)
{
    return code < P2_RATES ? values[code] : 0;
}

uint32_t remote_info0(const phase2_obj_t *p2, int bit)
{
    return p2->info.info0_confirmed[bit] & 1u;
}

uint32_t pattern_for(const phase2_obj_t *p2)
{
    uint32_t pattern = P2_PATTERN_BASE;
    if (p2->mode == 0) {
        pattern &= ~(P2_PATTERN_56K | P2_PATTERN_ALAW);
        if (p2->p2_56k >= 0 && p2->p2_56k <= 2)
            pattern |= P2_PATTERN_56K;
        if (p2->p2_56k == 2)
            pattern |= P2_PATTERN_ALAW;
    }
    return pattern;
}

// Step 1: the estimates of every symbol rate, low and high carrier.
void estimates(const float *p, int32_t low[P2_RATES], int32_t high[P2_RATES])
{
    const float ref = p[T1050];
    low[0] = p2_preemphasis_estimate(ref, p[T2850], 13.3f);
    high[0] = p2_preemphasis_estimate(ref, p[T3000], 12.3f);
    low[1] = p2_preemphasis_estimate(ref, p[T3000], 14.1f);
    high[1] = p2_preemphasis_estimate(ref, p[T3150], 13.1f);
    low[2] = p2_preemphasis_estimate(ref, p[T3150], 13.3f);
    high[2] = p2_preemphasis_estimate(ref, p[T3300], 12.4f);
    low[3] = p2_preemphasis_estimate(ref, p[T3300], 13.3f);
    high[3] = p2_preemphasis_estimate(ref, p[T3450], 12.5f);
    low[4] = high[4] = p2_preemphasis_estimate(ref, p[T3450], 13.3f);
    low[5] = high[5] = p2_preemphasis_estimate(2 * ref, p[T3300] + p[T3450], 13.4f);
}

int highest_rate(const phase2_obj_t *p2, const float *s)
{
    const int32_t *hc = p2->high_carrier;
    const int32_t *pe = p2->preemphasis;
    if (s[T3600] > 22 && remote_info0(p2, P2_INFO0_BAUD_3429))
        return P2_RATE_3429;
    if ((s[T3450] > 12 && !hc[4]) || (s[T3600] > 12 && hc[4]))
        return P2_RATE_3200;
    if ((!hc[3] && s[T3300] > 3.5f && s[T3300] + 2 * pe[3] * 1.1f > 7.9f) ||
        (hc[3] && s[T3450] > 3.5f && s[T3450] + 2 * pe[3] * 1.15f > 7.9f))
        return P2_RATE_3000;
    if ((!hc[2] && s[T3150] > 3.5f && s[T3150] + 2 * pe[2] * 1.125f > 7.9f) ||
        (hc[2] && s[T3150] > 3.5f && s[T3150] + 2 * pe[2] * 1.178f > 7.9f &&
         remote_info0(p2, P2_INFO0_BAUD_2800)))
        return P2_RATE_2800;
    if ((!hc[1] && s[T3000] > 3.5f && s[T3000] + 2 * pe[1] * 1.094f > 7.9f) ||
        (hc[1] && s[T3150] > 3.5f && s[T3150] + 2 * pe[1] * 1.148f > 7.9f &&
         remote_info0(p2, P2_INFO0_BAUD_2743)))
        return P2_RATE_2743;
    return P2_RATE_2400;
}

bool baud_on(const v34params_obj_t *p, int code)
{
    if (code == P2_RATE_2743)
        return p->BAUD_2743 == 1;
    if (code == P2_RATE_2800)
        return p->BAUD_2800 == 1;
    if (code == P2_RATE_3429)
        return p->BAUD_3429 == 1;
    return true;
}

int32_t step_down_off(const v34params_obj_t *p, int32_t code)
{
    if (code == P2_RATE_3429 && p->BAUD_3429 == 0)
        code = P2_RATE_3200;
    if (code == P2_RATE_2800 && p->BAUD_2800 == 0)
        code = P2_RATE_2743;
    if (code == P2_RATE_2743 && p->BAUD_2743 == 0)
        code = P2_RATE_2400;
    return code;
}

void caller_info1c(phase2_obj_t *p2, const v34params_obj_t *p, int c_max)
{
    uint32_t *b = p2->info.info1_tx;
    put_value(b, P2_INFO1_MD_LENGTH, 7, 0);
    for (int r = 0; r < P2_RATES; ++r) {
        const int at = P2_INFO1C_RATES + 9 * r;
        b[at] = p2->high_carrier[r] ? 1 : 0;
        put_value(b, at + 1, 4, static_cast<uint32_t>(p2->preemphasis[r]));
        const bool offered = c_max >= r && baud_on(p, r);
        put_value(b, at + 5, 4, offered ? static_cast<uint32_t>(p2->projected_rate[r]) : 0);
    }
    put_value(b, P2_INFO1C_PATTERN, P2_PATTERN_BITS, pattern_for(p2));
}

void answerer_info1a(phase2_obj_t *p2, const v34params_obj_t *p, int c_max)
{
    const uint32_t *in = p2->info.info1_rx;
    uint32_t *b = p2->info.info1_tx;
    const int32_t mine =
        static_cast<int32_t>(bits_value(p2->info.info0_tx, P2_INFO0_RATE_DIFFERENCE, 3));
    const int32_t theirs =
        static_cast<int32_t>(bits_value(p2->info.info0_confirmed, P2_INFO0_RATE_DIFFERENCE, 3));
    const int32_t delta = mine < theirs ? mine : theirs;
    auto offered = [in](int32_t code) { return bits_value(in, P2_INFO1C_RATES + 9 * code + 5, 4); };
    int32_t a = v34_forced_baud_rate(p);
    if (a == 0)
        a = p2->info0_extra ? P2_RATE_3200
                            : (c_max + delta < P2_RATE_3429 ? c_max + delta : P2_RATE_3429);
    while (a > 0 && offered(a) == 0)
        --a;
    int32_t c = c_max;
    if (c_max - delta > a)
        c = a + delta;
    if (p->BAUD_2743 == 0 || p->BAUD_2800 == 0 || p->BAUD_3429 == 0) {
        a = step_down_off(p, a);
        c = step_down_off(p, c);
        a = c = a < c ? a : c;
    }
    if (p2->low_cpu == 1)
        a = c = 0;
    put_value(b, P2_INFO1_MD_LENGTH, 7, 0);
    b[P2_INFO1A_HIGH_CARRIER] = p2->high_carrier[c] ? 1 : 0;
    put_value(b, P2_INFO1A_PRE_EMPHASIS, 4, static_cast<uint32_t>(p2->preemphasis[c]));
    put_value(b, P2_INFO1A_PROJECTED_RATE, 4, static_cast<uint32_t>(p2->projected_rate[c]));
    put_value(b, P2_INFO1A_ANSWER_TO_CALL, 3, static_cast<uint32_t>(a));
    put_value(b, P2_INFO1A_CALL_TO_ANSWER, 3, static_cast<uint32_t>(c));
    put_value(b, P2_INFO1A_PATTERN, P2_PATTERN_BITS, P2_PATTERN_BASE);

    int32_t *w = p2->report.words;
    const int at = P2_INFO1C_RATES + 9 * a;
    w[P2_RW_336] =
        static_cast<int32_t>(remote_info0(p2, P2_INFO0_1664_POINTS)) * p->ENABLE_336_OPERATION;
    w[P2_RW_TX_SYMBOL_RATE] = rate_of(static_cast<uint32_t>(a));
    w[P2_RW_RX_SYMBOL_RATE] = rate_of(static_cast<uint32_t>(c));
    w[P2_RW_TX_HIGH_CARRIER] = static_cast<int32_t>(in[at] & 1u);
    w[P2_RW_TX_PRE_EMPHASIS] = static_cast<int32_t>(bits_value(in, at + 1, 4));
    w[P2_RW_TX_PROJECTED_RATE] = static_cast<int32_t>(offered(a)) * 2400;
    w[P2_RW_RX_HIGH_CARRIER] = p2->high_carrier[c];
    w[P2_RW_RX_PRE_EMPHASIS] = p2->preemphasis[c];
    w[P2_RW_RX_PROJECTED_RATE] = p2->projected_rate[c] * 2400;
    w[P2_RW_MIN_POWER_REDUCTION] =
        static_cast<int32_t>(bits_value(in, P2_INFO1_MIN_POWER_REDUCTION, 3));
    w[P2_RW_ADDED_POWER_REDUCTION] =
        static_cast<int32_t>(bits_value(in, P2_INFO1_ADDED_POWER_REDUCTION, 3));
    if (p2->info0_extra)
        P2_INFO1_SetDMBits(p2);
}

} // namespace

extern "C" {

int32_t p2_preemphasis_estimate(float reference, float upper, float factor)
{
    if (!(reference > 0) || !(upper > 0))
        return 0;
    int32_t e = FltutlTruncSat32(fltutl_log10(reference / upper) * factor * 0.5);
    if (e < 0)
        e = 0;
    if (e > 5)
        e = 5;
    return e;
}

int32_t p2_projected_rate(int rate, float m_db)
{
    if (rate < 0 || rate >= P2_RATES)
        return 0;
    for (int k = 0; k < kPairsExamined[rate]; ++k) {
        const RatePair &pair = kRateTables[rate][k];
        if (pair.rate == 0)
            break;
        if (pair.threshold - 1 < m_db)
            return FltutlTruncSat32(pair.rate / 2400);
    }
    return 0;
}

void Info1Init(phase2_obj_t *p2)
{
    const v34params_obj_t *p = GetV34ParamPtr();
    const p2_lprobe_t *l = &p2->l_rx;
    uint32_t *b = p2->info.info1_tx;

    int32_t low[P2_RATES], high[P2_RATES];
    estimates(l->power2, low, high);
    for (int r = 0; r < P2_RATES; ++r) {
        if (p->USE_HIGH_CARRIERS)
            p2->high_carrier[r] = 1;
        else if (r <= P2_RATE_2743 && p->CARRIER_AUTO_SELECT)
            p2->high_carrier[r] = SetCarrier_LoworHigh(l, r);
        else
            p2->high_carrier[r] = 0;
        p2->preemphasis[r] = p2->high_carrier[r] ? high[r] : low[r];
    }

    int32_t minimum = 0, added = 0;
    if (p->USE_POWER_REDUCTION) {
        float r1 = 0, r2 = 0;
        for (int k = 5; k <= 14; ++k) {
            r1 += l->ratio1[k];
            r2 += l->ratio2[k];
        }
        const int32_t d = r1 > 0 && r2 > 0 ? FltutlTruncSat32(10 * fltutl_log10(r2 / r1)) : 0;
        if (d >= 1) {
            minimum = d / 2 < 7 ? d / 2 : 7;
            added = 1;
        }
        if (l->peak > 10.0f) {
            minimum = 7;
            p2->rx_gain_reduction = 1;
        } else {
            p2->rx_gain_reduction = 0;
        }
    }

    float s[P2_L_TONES], pw[P2_L_TONES];
    for (int k = 0; k < P2_L_TONES; ++k) {
        s[k] = db(l->ratio2[k], kNoSignal);
        pw[k] = db(l->power2[k], kNoSignal);
        p2_report_put_float(&p2->report, P2_RW_RATIO_DB + k, s[k]);
        p2_report_put_float(&p2->report, P2_RW_POWER_DB + k, pw[k]);
        p2_report_put_float(&p2->report, P2_RW_RATIO_DB_COPY + k, s[k]);
        p2_report_put_float(&p2->report, P2_RW_POWER_DB_COPY + k, pw[k]);
    }
    // The stream layer's 56K decision on the second pass (powers and
    // ratios in dB, each twice).
    if (p2->info0_extra)
        p2->info0_extra = STRM_Get_DP_Capability(pw, pw, s, s) ? 1 : 0;
    if (s[T3000] > 49 && s[T3150] > 49 && s[T3300] > 49 && s[T3450] > 46)
        V34SLifc_SetComputationMode(V34_PEXAN_FLOAT);

    int c_max = highest_rate(p2, s);
    for (int r = 0; r < P2_RATES; ++r) {
        const int8_t *band = kBands[r][p2->high_carrier[r] ? 1 : 0];
        float sum = 0;
        for (int k = band[0]; k <= band[1]; ++k)
            sum += l->ratio2[k];
        const float m = db(sum / static_cast<float>(band[1] - band[0] + 1), kNoSignal) - 6;
        p2->projected_rate[r] = p2_projected_rate(r, m);
    }

    const bool remote_reduces = remote_info0(p2, P2_INFO0_POWER_REDUCTION) != 0;
    put_value(b, P2_INFO1_MIN_POWER_REDUCTION, 3,
              remote_reduces ? static_cast<uint32_t>(minimum) : 0);
    put_value(b, P2_INFO1_ADDED_POWER_REDUCTION, 3,
              remote_reduces ? static_cast<uint32_t>(added) : 0);
    if (p2->low_cpu == 1 || p2->only_2400) {
        for (int r = 1; r < P2_RATES; ++r)
            p2->projected_rate[r] = 0;
        c_max = 0;
    }

    if (p2->mode == 0) {
        caller_info1c(p2, p, c_max);
        p2->report.words[P2_RW_336] =
            static_cast<int32_t>(remote_info0(p2, P2_INFO0_1664_POINTS)) * p->ENABLE_336_OPERATION;
    } else {
        answerer_info1a(p2, p, c_max);
    }
}

void P2_INFO1_SetDMBits(phase2_obj_t *p2)
{
    uint32_t *b = p2->info.info1_tx;
    put_value(b, P2_INFO1_MIN_POWER_REDUCTION, 6, 0);
    put_value(b, P2_INFO1A_HIGH_CARRIER, 7, p2->dm_parameters & 0x7Fu);
    put_value(b, P2_INFO1A_PROJECTED_RATE + 2, 2, 0);
    put_value(b, P2_INFO1A_CALL_TO_ANSWER, 3, 6);
}

int32_t P2_get_power_reduction(const phase2_obj_t *p2)
{
    const int32_t *w = p2->report.words;
    const int at = P2_RW_INFO1 + (p2->mode == 0 ? P2_INFO1A_PATTERN : P2_INFO1C_PATTERN);
    uint32_t field = 0;
    for (int k = 0; k < P2_PATTERN_BITS; ++k)
        field |= (static_cast<uint32_t>(w[at + k]) & 1u) << k;
    const int32_t minimum = w[P2_RW_MIN_POWER_REDUCTION];
    if (field == P2_PATTERN_BASE)
        return minimum;
    return minimum < 2 ? 2 : minimum;
}

void P2_INFO1_GetBits(const phase2_obj_t *p2, uint8_t *out)
{
    uint8_t v = 0;
    for (int bit = 31; bit >= 26; --bit)
        v = static_cast<uint8_t>((v << 1) | (p2->info.info1_rx[bit] & 1u));
    *out = v;
}

int p2_info1a_acceptable(const phase2_obj_t *p2)
{
    const uint32_t *in = p2->info.info1_rx;
    if (p2->p2_56k != 0)
        return 1;
    return bits_value(in, P2_INFO1A_ANSWER_TO_CALL, 3) < P2_RATES &&
           bits_value(in, P2_INFO1A_CALL_TO_ANSWER, 3) < P2_RATES;
}

void calculate_parameters_after_info1(phase2_obj_t *p2)
{
    const uint32_t *in = p2->info.info1_rx;
    int32_t *w = p2->report.words;
    const uint32_t rx = bits_value(in, P2_INFO1A_ANSWER_TO_CALL, 3);
    const uint32_t tx = bits_value(in, P2_INFO1A_CALL_TO_ANSWER, 3);
    // Codes above 5 have no rate: their words stay 0 for the hand-over to
    // refuse (a 56K call keeps the bits themselves in the report).
    w[P2_RW_TX_SYMBOL_RATE] = rate_of(tx);
    w[P2_RW_RX_SYMBOL_RATE] = rate_of(rx);
    w[P2_RW_TX_HIGH_CARRIER] = static_cast<int32_t>(in[P2_INFO1A_HIGH_CARRIER] & 1u);
    w[P2_RW_RX_HIGH_CARRIER] = pick(p2->high_carrier, rx);
    w[P2_RW_TX_PRE_EMPHASIS] = static_cast<int32_t>(bits_value(in, P2_INFO1A_PRE_EMPHASIS, 4));
    w[P2_RW_RX_PRE_EMPHASIS] = pick(p2->preemphasis, rx);
    w[P2_RW_TX_PROJECTED_RATE] =
        static_cast<int32_t>(bits_value(in, P2_INFO1A_PROJECTED_RATE, 4)) * 2400;
    w[P2_RW_RX_PROJECTED_RATE] = pick(p2->projected_rate, rx) * 2400;
    w[P2_RW_MIN_POWER_REDUCTION] =
        static_cast<int32_t>(bits_value(in, P2_INFO1_MIN_POWER_REDUCTION, 3));
    w[P2_RW_ADDED_POWER_REDUCTION] =
        static_cast<int32_t>(bits_value(in, P2_INFO1_ADDED_POWER_REDUCTION, 3));
    p2->p2_56k_status = p2->p2_56k != 0 && (in[P2_INFO1A_PATTERN] & 1u) &&
                                (p2->info.info1_tx[P2_INFO1C_PATTERN] & 1u)
                            ? 1
                            : 0;
    p2_report_global = p2->report;
}

void p2_report_put_float(p2_report_t *report, int word, float value)
{
    if (word < 0 || word >= P2_REPORT_WORDS)
        return;
    union {
        float f;
        int32_t i;
    } u;
    u.f = value;
    report->words[word] = u.i;
}

float p2_report_float(const p2_report_t *report, int word)
{
    if (word < 0 || word >= P2_REPORT_WORDS)
        return 0;
    union {
        float f;
        int32_t i;
    } u;
    u.i = report->words[word];
    return u.f;
}

void p2_report_init(p2_report_t *report)
{
    for (int k = 0; k <= P2_RW_FREQ_SHIFT; ++k)
        report->words[k] = 0;
    p2_report_put_float(report, P2_RW_LEVEL_1, 1.0f);
    p2_report_put_float(report, P2_RW_LEVEL_2, 1.0f);
}

void p2_report_put_rtd(p2_report_t *report, int32_t rtd)
{
    report->words[P2_RW_RTD] = rtd;
    report->words[P2_RW_RTD_PLUS_ADDITION] =
        rtd + static_cast<int32_t>(QRBSTRM_MDMuGetSamplesAddition());
}

void p2_report_put_info_0(p2_report_t *report, const uint32_t *bits)
{
    for (int k = 0; k < 48; ++k)
        report->words[P2_RW_INFO0 + k] = static_cast<int32_t>(bits[k] & 1u);
    report->words[P2_RW_INFO0_STORED] = 1;
}

void p2_report_put_info_1(p2_report_t *report, const uint32_t *bits, int full)
{
    const int count = full ? 108 : 69;
    for (int k = 0; k < count; ++k)
        report->words[P2_RW_INFO1 + k] = static_cast<int32_t>(bits[k] & 1u);
    if (!full)
        AorMu = static_cast<int>(bits[42] & 1u);
    report->words[P2_RW_INFO1_STORED] = 1;
}

void p2_report_put_received_level(p2_report_t *report, float level, int pass)
{
    if (pass == 0 || pass == 1)
        p2_report_put_float(report, pass == 0 ? P2_RW_LEVEL_1 : P2_RW_LEVEL_2, level);
}

void p2_report_put_snr(p2_report_t *report, float snr, int pass)
{
    if (pass == 0 || pass == 1)
        p2_report_put_float(report, pass == 0 ? P2_RW_SNR_1 : P2_RW_SNR_2, snr);
}

void p2_report_put_freq_shift(p2_report_t *report, float shift)
{
    p2_report_put_float(report, P2_RW_FREQ_SHIFT, shift);
}

} // extern "C"
