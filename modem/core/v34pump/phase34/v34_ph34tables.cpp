#include "v34pump/phase34/v34_ph34tables.h"

namespace
{

constexpr int32_t kV34SecondTrn = 6000;
constexpr int32_t kK56SecondTrn = 10000;
constexpr int32_t kLongTrn = 6000;
constexpr int32_t kShortTrn = 3600;
constexpr int32_t kMpBits = 188;
constexpr int32_t kK56MpBits = 192;
constexpr int32_t kV34JBits = 16;
constexpr int32_t kK56JBits = 24;
constexpr int32_t kRateFor56 = 32000;
constexpr int32_t kNone = -1; // no following descriptor built here

constexpr float kA = 0.4472f; // 1 / sqrt(5)
constexpr float k3A = 1.3416f;

constexpr float_complex kSilencePoints[1] = {{0.0f, 0.0f}};
constexpr float_complex kSPoints[2] = {{1.0f, 1.0f}, {-1.0f, 1.0f}};
constexpr float_complex kSNotPoints[2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}};
constexpr float_complex kPpPoints[PH34_PP_POINTS] = {
    {1.414f, 0.0f},     {1.224f, 0.707f},  {0.707f, 1.224f},  {0.0f, 1.414f},
    {-0.707f, 1.224f},  {-1.224f, 0.707f}, {-1.414f, 0.0f},   {-1.224f, -0.707f},
    {-0.707f, -1.224f}, {0.0f, -1.414f},   {0.707f, -1.224f}, {1.224f, -0.707f},
};
constexpr float_complex kPoints4[4] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};
constexpr float_complex kPoints16[16] = {
    {kA, kA},     {kA, -kA},   {-kA, -kA}, {-kA, kA},   {-k3A, kA}, {kA, k3A},
    {k3A, -kA},   {-kA, -k3A}, {kA, -k3A}, {-k3A, -kA}, {-kA, k3A}, {k3A, kA},
    {-k3A, -k3A}, {-k3A, k3A}, {k3A, k3A}, {k3A, -k3A},
};

struct Pattern48 {
    uint32_t v[PH34_PP_PATTERN];
};

// Entry 4i + j = (i j + 4 [i mod 3 = 1]) mod 12.
constexpr Pattern48 ppPattern()
{
    Pattern48 p{};
    for (uint32_t i = 0; i < 12; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            p.v[4 * i + j] = (i * j + (i % 3 == 1 ? 4 : 0)) % 12;
    return p;
}

struct Pattern16 {
    uint32_t v[16];
};

constexpr Pattern16 wordBits(uint32_t word)
{
    Pattern16 p{};
    for (uint32_t i = 0; i < 16; ++i)
        p.v[i] = (word >> i) & 1;
    return p;
}

constexpr uint32_t kSilencePattern[1] = {0};
constexpr uint32_t kAlternating[2] = {0, 1};
constexpr Pattern48 kPp = ppPattern();
constexpr uint32_t kOnes[4] = {1, 1, 1, 1};
constexpr Pattern16 kJPrime = wordBits(PH34_J_PRIME_WORD);

// One descriptor with its pattern, points and following descriptor named by
// number, so that the table can be rebuilt in any instance.
struct Row {
    int32_t id;
    int32_t pattern; // Ph34Pattern
    int32_t points;  // Ph34Constellation
    int32_t length;
    int32_t bps;
    int32_t min;
    int32_t max;
    int32_t event;
    int32_t next; // Ph34Segment, or kNone
    int32_t tap1;
    int32_t tap2;
    int32_t reset;
    int32_t differential;
};

// clang-format off
constexpr Row kRows[PH34_SEGMENTS] = {
    // caller
    {PH34_ID_NONE, PH34_PATTERN_SILENCE, PH34_POINTS_SILENCE, 1, 1, 100, 21600, 1, PH34_ORG_S, 0, 0, 1, 0},
    {PH34_ID_ORG_S, PH34_PATTERN_ALTERNATING, PH34_POINTS_S, 2, 1, 128, 128, 0, PH34_ORG_S_NOT, 0, 0, 1, 0},
    {PH34_ID_ORG_S_NOT, PH34_PATTERN_ALTERNATING, PH34_POINTS_S_NOT, 2, 1, 16, 16, 0, PH34_ORG_PP, 0, 0, 1, 0},
    {PH34_ID_ORG_PP, PH34_PATTERN_PP, PH34_POINTS_PP, 48, 1, 288, 288, 0, PH34_ORG_FIRST_TRN, 0, 0, 1, 0},
    {PH34_ID_ORG_FIRST_TRN, PH34_PATTERN_ONES, PH34_POINTS_4, 2, 2, 3600, 3600, 0, PH34_ORG_J, 18, 23, 1, 0},
    {PH34_ID_ORG_J, PH34_PATTERN_J, PH34_POINTS_4, 16, 2, 128, 8000, 4, PH34_ORG_J_PRIME, 18, 23, 0, 1},
    {PH34_ID_NONE, PH34_PATTERN_J_PRIME, PH34_POINTS_4, 16, 2, 8, 8, 4, PH34_ORG_SECOND_TRN, 18, 23, 0, 1},
    {PH34_ID_ORG_SECOND_TRN, PH34_PATTERN_ONES, PH34_POINTS_4, 2, 2, 2400, 2400, 0, PH34_ORG_MP, 18, 23, 1, 0},
    {PH34_ID_ORG_MP, PH34_PATTERN_MP, PH34_POINTS_4, 188, 2, 188, 12800, 6, PH34_ORG_MP_PRIME, 18, 23, 0, 1},
    {PH34_ID_ORG_MP_PRIME, PH34_PATTERN_MP_PRIME, PH34_POINTS_4, 188, 2, 188, 12800, 8, PH34_ORG_E, 18, 23, 0, 1},
    {PH34_ID_NONE, PH34_PATTERN_ONES, PH34_POINTS_4, 2, 2, 10, 10, 12, PH34_ORG_E, 18, 23, 0, 1},
    {PH34_ID_ORG_J, PH34_PATTERN_J_16, PH34_POINTS_4, 16, 2, 128, 8000, 4, PH34_ORG_J_PRIME_16, 18, 23, 0, 1},
    {PH34_ID_NONE, PH34_PATTERN_J_PRIME, PH34_POINTS_4, 16, 2, 8, 8, 4, PH34_ORG_SECOND_TRN_16, 18, 23, 0, 1},
    {PH34_ID_ORG_SECOND_TRN, PH34_PATTERN_ONES, PH34_POINTS_16, 4, 4, 2400, 2400, 0, PH34_ORG_MP_16, 18, 23, 1, 0},
    {PH34_ID_ORG_MP, PH34_PATTERN_MP, PH34_POINTS_16, 188, 4, 188, 12800, 6, PH34_ORG_MP_PRIME_16, 18, 23, 0, 1},
    {PH34_ID_ORG_MP_PRIME, PH34_PATTERN_MP_PRIME, PH34_POINTS_16, 188, 4, 188, 12800, 8, PH34_ORG_E_16, 18, 23, 0, 1},
    {PH34_ID_NONE, PH34_PATTERN_ONES, PH34_POINTS_16, 4, 4, 5, 5, 12, PH34_ORG_E_16, 18, 23, 0, 1},
    {PH34_ID_NONE, PH34_PATTERN_ALTERNATING, PH34_POINTS_S, 2, 1, 128, 128, 0, PH34_ORG_RENEG_S_NOT, 0, 0, 1, 0},
    {PH34_ID_NONE, PH34_PATTERN_ALTERNATING, PH34_POINTS_S_NOT, 2, 1, 16, 16, 0, PH34_ORG_SECOND_TRN, 0, 0, 1, 0},
    // answerer
    {PH34_ID_NONE, PH34_PATTERN_SILENCE, PH34_POINTS_SILENCE, 1, 1, 1, 1, 0, PH34_ANS_S, 0, 0, 1, 0},
    {PH34_ID_NONE, PH34_PATTERN_ALTERNATING, PH34_POINTS_S, 2, 1, 128, 128, 0, PH34_ANS_S_NOT, 0, 0, 1, 0},
    {PH34_ID_NONE, PH34_PATTERN_ALTERNATING, PH34_POINTS_S_NOT, 2, 1, 16, 16, 0, PH34_ANS_PP, 0, 0, 1, 0},
    {PH34_ID_ANS_PP, PH34_PATTERN_PP, PH34_POINTS_PP, 48, 1, 288, 288, 0, PH34_ANS_FIRST_TRN, 0, 0, 1, 0},
    {PH34_ID_ANS_FIRST_TRN, PH34_PATTERN_ONES, PH34_POINTS_4, 2, 2, 3600, 3600, 0, PH34_ANS_J, 5, 23, 1, 0},
    {PH34_ID_ANS_J, PH34_PATTERN_J, PH34_POINTS_4, 16, 2, 128, 8000, 2, PH34_ANS_SILENCE, 5, 23, 0, 1},
    {PH34_ID_ANS_SILENCE, PH34_PATTERN_SILENCE, PH34_POINTS_SILENCE, 1, 1, 200, 20900, 3, PH34_ANS_THIRD_S, 0, 0, 1, 0},
    {PH34_ID_ANS_THIRD_S, PH34_PATTERN_ALTERNATING, PH34_POINTS_S, 2, 1, 128, 128, 0, PH34_ANS_THIRD_S_NOT, 0, 0, 1, 0},
    {PH34_ID_ANS_THIRD_S_NOT, PH34_PATTERN_ALTERNATING, PH34_POINTS_S_NOT, 2, 1, 32, 32, 0, PH34_ANS_SECOND_TRN, 0, 0, 1, 0},
    {PH34_ID_ANS_SECOND_TRN, PH34_PATTERN_ONES, PH34_POINTS_4, 2, 2, 2400, 2400, 0, PH34_ANS_MP, 5, 23, 1, 0},
    {PH34_ID_ANS_MP, PH34_PATTERN_MP, PH34_POINTS_4, 188, 2, 188, 19000, 5, PH34_ANS_MP_PRIME, 5, 23, 0, 1},
    {PH34_ID_ANS_MP_PRIME, PH34_PATTERN_MP_PRIME, PH34_POINTS_4, 188, 2, 188, 19000, 7, PH34_ANS_E, 5, 23, 0, 1},
    {PH34_ID_NONE, PH34_PATTERN_ONES, PH34_POINTS_4, 2, 2, 10, 10, 11, PH34_ANS_E, 5, 23, 0, 1},
    {PH34_ID_ANS_J, PH34_PATTERN_J_16, PH34_POINTS_4, 16, 2, 128, 8000, 2, PH34_ANS_SILENCE_16, 5, 23, 0, 1},
    {PH34_ID_ANS_SILENCE_16, PH34_PATTERN_SILENCE, PH34_POINTS_SILENCE, 1, 1, 200, 20900, 3, PH34_ANS_THIRD_S_16, 0, 0, 1, 0},
    {PH34_ID_ANS_THIRD_S_16, PH34_PATTERN_ALTERNATING, PH34_POINTS_S, 2, 1, 128, 128, 0, PH34_ANS_THIRD_S_NOT_16, 0, 0, 1, 0},
    {PH34_ID_ANS_THIRD_S_NOT_16, PH34_PATTERN_ALTERNATING, PH34_POINTS_S_NOT, 2, 1, 16, 16, 0, PH34_ANS_SECOND_TRN_16, 0, 0, 1, 0},
    {PH34_ID_ANS_SECOND_TRN, PH34_PATTERN_ONES, PH34_POINTS_16, 4, 4, 2400, 2400, 0, PH34_ANS_MP_16, 5, 23, 1, 0},
    {PH34_ID_ANS_MP, PH34_PATTERN_MP, PH34_POINTS_16, 188, 4, 188, 19000, 5, PH34_ANS_MP_PRIME_16, 5, 23, 0, 1},
    {PH34_ID_ANS_MP_PRIME, PH34_PATTERN_MP_PRIME, PH34_POINTS_16, 188, 4, 188, 19000, 7, PH34_ANS_E_16, 5, 23, 0, 1},
    {PH34_ID_NONE, PH34_PATTERN_ONES, PH34_POINTS_16, 4, 4, 5, 5, 11, PH34_ANS_E_16, 5, 23, 0, 1},
    {PH34_ID_NONE, PH34_PATTERN_ALTERNATING, PH34_POINTS_S, 2, 1, 128, 128, 0, PH34_ANS_RENEG_S_NOT, 0, 0, 1, 0},
    {PH34_ID_NONE, PH34_PATTERN_ALTERNATING, PH34_POINTS_S_NOT, 2, 1, 16, 16, 0, PH34_ANS_SECOND_TRN, 0, 0, 1, 0},
    // the V.90 pump's (its CP segments lie in the V.90 pump's sequence buffers)
    {PH34_ID_V90_PHASE3_SCR, PH34_PATTERN_ONES, PH34_POINTS_4, 4, 2, 12800, 12800, 0, PH34_V90_FOURTH_S, 5, 23, 1, 0},
    {PH34_ID_V90_PHASE4_SCR, PH34_PATTERN_ONES, PH34_POINTS_4, 1, 2, 100000, 100000, 0, kNone, 5, 23, 0, 1},
    {PH34_ID_NONE, PH34_PATTERN_ALTERNATING, PH34_POINTS_S, 2, 1, 128, 128, 0, PH34_V90_FOURTH_S_NOT, 0, 0, 1, 0},
    {PH34_ID_NONE, PH34_PATTERN_ALTERNATING, PH34_POINTS_S_NOT, 2, 1, 16, 16, 0, kNone, 0, 0, 1, 0},
    {PH34_ID_V90_SILENCE_RRN, PH34_PATTERN_ONES, PH34_POINTS_4, 1, 2, 2500, 2500, 0, kNone, 5, 23, 1, 0},
};
// clang-format on

constexpr int kJSegments[] = {PH34_ORG_J, PH34_ORG_J_16, PH34_ANS_J, PH34_ANS_J_16};
constexpr int kOrgMpSegments[] = {PH34_ORG_MP, PH34_ORG_MP_PRIME, PH34_ORG_MP_16,
                                  PH34_ORG_MP_PRIME_16};
constexpr int kAnsMpSegments[] = {PH34_ANS_MP, PH34_ANS_MP_PRIME, PH34_ANS_MP_16,
                                  PH34_ANS_MP_PRIME_16};

ph34_tables_t moduleTables;
bool moduleTablesRestored;

void setPoints(trn_phase_t *d, int constellation, int32_t bps)
{
    d->points = ph34_points(constellation);
    d->bits_per_symbol = bps;
}

void setLength(trn_phase_t *d, int32_t symbols)
{
    d->min_symbols = symbols;
    d->max_symbols = symbols;
}

void setLocalTrn(ph34_tables_t *t, int role, bool sixteen)
{
    trn_phase_t *s = t->segments;
    if (role == 0) {
        s[PH34_ORG_FIRST_TRN].next = &s[sixteen ? PH34_ORG_J_16 : PH34_ORG_J];
        return;
    }
    s[PH34_ANS_FIRST_TRN].next = &s[sixteen ? PH34_ANS_J_16 : PH34_ANS_J];
    const int points = sixteen ? PH34_POINTS_16 : PH34_POINTS_4;
    const int32_t bps = sixteen ? 4 : 2;
    setPoints(&s[PH34_V90_PHASE4_SCR], points, bps);
    trn_phase_t *e = &s[PH34_ANS_E];
    setPoints(e, points, bps);
    e->pattern_length = sixteen ? 4 : 2;
    setLength(e, sixteen ? 5 : 10);
}

} // namespace

extern "C" {

const float_complex *ph34_points(int constellation)
{
    switch (constellation) {
    case PH34_POINTS_S:
        return kSPoints;
    case PH34_POINTS_S_NOT:
        return kSNotPoints;
    case PH34_POINTS_PP:
        return kPpPoints;
    case PH34_POINTS_4:
        return kPoints4;
    case PH34_POINTS_16:
        return kPoints16;
    default:
        return kSilencePoints;
    }
}

const uint32_t *ph34_pattern(const ph34_tables_t *t, int pattern)
{
    switch (pattern) {
    case PH34_PATTERN_ALTERNATING:
        return kAlternating;
    case PH34_PATTERN_PP:
        return kPp.v;
    case PH34_PATTERN_ONES:
        return kOnes;
    case PH34_PATTERN_J:
        return t->j_pattern;
    case PH34_PATTERN_J_16:
        return t->j16_pattern;
    case PH34_PATTERN_J_PRIME:
        return kJPrime.v;
    case PH34_PATTERN_MP:
    case PH34_PATTERN_MP_PRIME:
        return nullptr; // the transmitter's own arrays
    default:
        return kSilencePattern;
    }
}

ph34_tables_t *ph34_module_tables(void)
{
    if (!moduleTablesRestored) {
        ph34_restore_tables(&moduleTables);
        moduleTablesRestored = true;
    }
    return &moduleTables;
}

void ph34_restore_tables(ph34_tables_t *t)
{
    for (uint32_t i = 0; i < PH34_J_BITS; ++i) {
        const uint32_t bit = i < 16 ? (PH34_J_WORD >> i) & 1 : 0;
        t->j_pattern[i] = bit;
        t->j16_pattern[i] = bit;
    }
    for (int i = 0; i < PH34_SEGMENTS; ++i) {
        const Row &r = kRows[i];
        trn_phase_t &d = t->segments[i];
        d.phase_id = r.id;
        d.bits = ph34_pattern(t, r.pattern);
        d.points = ph34_points(r.points);
        d.pattern_length = r.length;
        d.bits_per_symbol = r.bps;
        d.min_symbols = r.min;
        d.max_symbols = r.max;
        d.event_index = r.event;
        d.next = r.next == kNone ? nullptr : &t->segments[r.next];
        d.scrambler_delay0 = 0;
        d.scrambler_tap1 = r.tap1;
        d.scrambler_tap2 = r.tap2;
        d.reset_scrambler = r.reset;
        d.differential = r.differential;
    }
    t->second_trn_size = kV34SecondTrn;
    t->ja_follows_first_trn = 0;
    t->mp_type0 = 0;
    t->rate_for_56 = kRateFor56;
}

trn_phase_t *ph34_segment(ph34_tables_t *t, int segment)
{
    if (segment < 0 || segment >= PH34_SEGMENTS)
        return nullptr;
    return &t->segments[segment];
}

void Ph34_dat_set_ph34_params_for_v34_ctx(V34Context *ctx, ph34_tables_t *t)
{
    trn_phase_t *s = t->segments;
    s[PH34_ORG_J].pattern_length = kV34JBits;
    s[PH34_ORG_J_16].pattern_length = kV34JBits;
    s[PH34_ORG_MP].min_symbols = kMpBits;
    s[PH34_ORG_MP_PRIME].pattern_length = kMpBits;
    s[PH34_ORG_SECOND_TRN].min_symbols = 2400;
    setLength(&s[PH34_ORG_SECOND_TRN_16], 2400);
    t->second_trn_size = kV34SecondTrn;
    setLength(&s[PH34_ANS_THIRD_S], 128);
    GetV34ParamPtr_ctx(ctx)->J_16_POINTS = 0;
}

void Ph34_dat_set_ph34_params_for_v34(void)
{
    Ph34_dat_set_ph34_params_for_v34_ctx(v34_module_context(), ph34_module_tables());
}

// The caller's MP' then runs 192 bits: the MP arrays hold four more words
// of fill behind the 188 bits of the sequence.
void k56_set_ph34_params_ctx(V34Context *ctx, ph34_tables_t *t)
{
    trn_phase_t *s = t->segments;
    s[PH34_ORG_J].pattern_length = kK56JBits;
    s[PH34_ORG_J_16].pattern_length = kK56JBits;
    s[PH34_ORG_MP].min_symbols = kK56MpBits;
    s[PH34_ORG_MP_PRIME].pattern_length = kK56MpBits;
    setLength(&s[PH34_ORG_SECOND_TRN], kK56SecondTrn);
    setLength(&s[PH34_ORG_SECOND_TRN_16], kK56SecondTrn);
    t->second_trn_size = kK56SecondTrn;
    GetV34ParamPtr_ctx(ctx)->J_16_POINTS = 1;
}

void k56_set_ph34_params(void)
{
    k56_set_ph34_params_ctx(v34_module_context(), ph34_module_tables());
}

void Ph34_dat_setJA_ctx(ph34_tables_t *t, unsigned int ja)
{
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t bit = (ja >> i) & 1;
        t->j_pattern[16 + i] = bit;
        t->j16_pattern[16 + i] = bit;
    }
}

void Ph34_dat_setJA(unsigned int ja)
{
    Ph34_dat_setJA_ctx(ph34_module_tables(), ja);
}

void set_phases_length_due_to_RTD_ctx(V34Context *ctx, ph34_tables_t *t, int rtd)
{
    trn_phase_t *s = t->segments;
    const int32_t r = rtd;
    s[PH34_ORG_INITIAL_SILENCE].max_symbols = 2 * r + 9600;
    s[PH34_ANS_SILENCE].max_symbols = 2 * r + 8900;
    s[PH34_ANS_SILENCE_16].max_symbols = 2 * r + 8900;
    for (int j : kJSegments)
        s[j].max_symbols = r + 2000;
    for (int mp : kOrgMpSegments)
        s[mp].max_symbols = 2 * r + 800;
    for (int mp : kAnsMpSegments)
        s[mp].max_symbols = 3 * r + 1000;
    if (GetV34ParamPtr_ctx(ctx)->LONG_TRN != 0) {
        setLength(&s[PH34_ORG_FIRST_TRN], kLongTrn);
        setLength(&s[PH34_ANS_FIRST_TRN], kLongTrn);
        setLength(&s[PH34_ANS_SECOND_TRN], kLongTrn);
        setLength(&s[PH34_ANS_SECOND_TRN_16], kLongTrn);
        setLength(&s[PH34_ORG_SECOND_TRN], t->second_trn_size);
        setLength(&s[PH34_ORG_SECOND_TRN_16], t->second_trn_size);
    } else {
        setLength(&s[PH34_ORG_FIRST_TRN], kShortTrn);
        setLength(&s[PH34_ANS_FIRST_TRN], kShortTrn);
    }
}

void set_phases_length_due_to_RTD(int rtd)
{
    set_phases_length_due_to_RTD_ctx(v34_module_context(), ph34_module_tables(), rtd);
}

void set_local_4_point_trn_ctx(ph34_tables_t *t, int role)
{
    setLocalTrn(t, role, false);
}

void set_local_16_point_trn_ctx(ph34_tables_t *t, int role)
{
    setLocalTrn(t, role, true);
}

void set_local_4_point_trn(int role)
{
    setLocalTrn(ph34_module_tables(), role, false);
}

void set_local_16_point_trn(int role)
{
    setLocalTrn(ph34_module_tables(), role, true);
}

void setLocalPhase3SCR_ctx(ph34_tables_t *t, unsigned char silent, unsigned char sixteen)
{
    trn_phase_t *d = &t->segments[PH34_V90_PHASE3_SCR];
    if (silent) {
        d->bits = kSilencePattern;
        setPoints(d, PH34_POINTS_SILENCE, 1);
        d->pattern_length = 1;
        return;
    }
    d->bits = kOnes;
    if (sixteen)
        setPoints(d, PH34_POINTS_16, 4);
    else
        setPoints(d, PH34_POINTS_4, 2);
    d->pattern_length = 4;
}

void setLocalPhase3SCR(unsigned char silent, unsigned char sixteen)
{
    setLocalPhase3SCR_ctx(ph34_module_tables(), silent, sixteen);
}

void v90_set_ph34_params_for_ORG(void) {}

} // extern "C"
