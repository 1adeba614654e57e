/*
 * Supplies the numbers phases 3 and 4 start from and the rate decisions made on the way to data
 * mode. A configuration record is filled with defaults, carriers are written into it, and the
 * modem initialisation copies its values into the transmit and receive parameter sets. Carriers,
 * exact baud and rate ceilings come from one table keyed by nominal symbol rate, while the PDSNR
 * thresholds sit in separate tables. The lookups keep no state and can run in any order, but
 * set_carrier changes the record and depends on the order of its calls.
 */
#include "v34pump/phase34/v34_ph34cfg.h"

#include "controller/stream/strm_services.h"
#include "v34pump/phase34/v34_ph34tables.h"

namespace
{

// These offsets pin the record's layout at build time: 4 fields and 28 spare words put tx_shaping
// at word 32, and the packed double at word 57 takes two words. A field added or widened in the
// middle stops the build here.
static_assert(sizeof(phase_3_4_data_cnfg_t) == PH34_CNFG_WORDS * 4, "73 words");
static_assert(__builtin_offsetof(phase_3_4_data_cnfg_t, tx_shaping) == 32 * 4, "word 32");
static_assert(__builtin_offsetof(phase_3_4_data_cnfg_t, echo_offset) == 57 * 4, "word 57");
static_assert(__builtin_offsetof(phase_3_4_data_cnfg_t, rx_gain_offset) == 72 * 4, "word 72");

constexpr int32_t kRateStep = 2400;
constexpr int32_t kRate33600 = 33600;
constexpr int32_t kRate28800 = 28800;
constexpr int32_t kDefaultSymbolRate = 3429;
constexpr int32_t kDefaultEcSetup = 4;
constexpr double kDefaultEchoOffset = 15.0;
// A table row at this threshold is never offered, whatever the PDSNR: the
// top rate of 2743, 2800 and 3000 baud.
constexpr float kBarredThreshold = 50.0f;

// symbol_rate is the nominal integer used as the key, exact is the rate in Hz: 3429 stands for
// 24000 / 7 = 3428.571. The two ceilings are bit rates with and without 33600 operation.
struct SymbolRateRow {
    int32_t symbol_rate;
    float exact;
    float low_carrier;
    float high_carrier;
    int32_t ceiling_336;
    int32_t ceiling_288;
};

constexpr SymbolRateRow kSymbolRates[PH34_SYMBOL_RATES] = {
    {2400, 2400.0f, 1600.0f, 1800.0f, 21600, 21600},
    {2743, 2400.0f * 8.0f / 7.0f, 1645.714f, 1828.571f, 26400, 24000},
    {2800, 2800.0f, 1680.0f, 1866.667f, 26400, 24000},
    {3000, 3000.0f, 1800.0f, 2000.0f, 28800, 26400},
    {3200, 3200.0f, 1828.571f, 1920.0f, 31200, 28800},
    {3429, 2400.0f * 10.0f / 7.0f, 1959.184f, 1959.184f, 33600, 28800},
};

// Only the nominal integers of the table match. A neighbour such as 3428 gives null, which the
// callers in this file turn into a result of 0.
const SymbolRateRow *findRow(int symbol_rate)
{
    for (const SymbolRateRow &row : kSymbolRates)
        if (row.symbol_rate == symbol_rate)
            return &row;
    return nullptr;
}

// Rows run from the highest rate down and the rest of the 17 entries are filled with zeros. The
// search relies on both, since it takes the first row that passes and stops at rate 0. The 4800
// row has threshold 0, so it passes as soon as the PDSNR exceeds the margin.
constexpr ph34_rate_pair_t kPdsnr2400[PH34_RATE_PAIRS] = {
    {21600, 31.5f}, {19200, 30.0f}, {16800, 28.5f}, {14400, 25.5f},
    {12000, 23.5f}, {9600, 20.0f},  {7200, 17.0f},  {4800, 0.0f},
};
// 2743 and 2800 baud; the first row's 50 dB keeps 26400 from being offered.
constexpr ph34_rate_pair_t kPdsnr2743[PH34_RATE_PAIRS] = {
    {26400, 50.0f}, {24000, 29.5f}, {21600, 27.5f}, {19200, 25.6f}, {16800, 23.2f},
    {14400, 21.3f}, {12000, 18.8f}, {9600, 17.9f},  {7200, 15.6f},  {4800, 0.0f},
};
constexpr ph34_rate_pair_t kPdsnr3000[PH34_RATE_PAIRS] = {
    {28800, 50.0f}, {26400, 31.5f}, {24000, 29.2f}, {21600, 26.9f}, {19200, 23.8f}, {16800, 21.8f},
    {14400, 18.9f}, {12000, 16.9f}, {9600, 15.9f},  {7200, 14.9f},  {4800, 0.0f},
};
constexpr ph34_rate_pair_t kPdsnr3200[PH34_RATE_PAIRS] = {
    {31200, 34.0f}, {28800, 32.5f}, {26400, 30.5f}, {24000, 27.8f}, {21600, 25.5f}, {19200, 23.5f},
    {16800, 20.0f}, {14400, 17.0f}, {12000, 15.8f}, {9600, 14.5f},  {7200, 14.0f},  {4800, 0.0f},
};
// 12000, 9600 and 7200 share 15.6 dB, so the search from the top either stops at 12000 or falls
// through to 4800.
constexpr ph34_rate_pair_t kPdsnr3429[PH34_RATE_PAIRS] = {
    {33600, 34.2f}, {31200, 32.8f}, {28800, 30.5f}, {26400, 28.5f}, {24000, 26.5f},
    {21600, 23.2f}, {19200, 21.3f}, {16800, 18.8f}, {14400, 17.9f}, {12000, 15.6f},
    {9600, 15.6f},  {7200, 15.6f},  {4800, 0.0f},
};

void setParams(modem_cnfg_t *p, long symbol_rate, long data_rate, int shaping, const float *coefs,
               int enable_336)
{
    p->symbol_rate = static_cast<int32_t>(symbol_rate);
    p->data_rate = static_cast<int32_t>(data_rate);
    p->shaping = shaping;
    // Null coefs means a precoder with zero taps; all six are written either way, so nothing from
    // an earlier start remains.
    for (int i = 0; i < PH34_PRECODER_COEFS; ++i)
        p->precoder_coefs[i] = coefs ? coefs[i] : 0.0f;
    p->enable_336 = enable_336;
}

// The highest rate R (33600 down) whose flag is set and that none of the
// `count` limits is below.
int highestRate(const int *capability, const int *limits, int count)
{
    // With all flags set and limits of 26400 and 25000, 26400 fails on the second limit and 24000
    // (k = 9) passes both. A limit of 0 lies below even 2400, so a single zero among the limits
    // used makes the result 0.
    for (int k = PH34_CAPABILITY_FLAGS - 1; k >= 0; --k) {
        if (capability[k] != 1)
            continue;
        const int rate = (k + 1) * kRateStep;
        bool fits = true;
        for (int i = 0; i < count; ++i)
            fits = fits && limits[i] >= rate;
        if (fits)
            return rate;
    }
    return 0;
}

} // namespace

extern "C" {

const ph34_rate_pair_t *ph34_pdsnr_table(int symbol_rate)
{
    switch (symbol_rate) {
    case 2743:
    case 2800:
        return kPdsnr2743;
    case 3000:
        return kPdsnr3000;
    case 3200:
        return kPdsnr3200;
    case 3429:
        return kPdsnr3429;
    default:
        return kPdsnr2400;
    }
}

void phase_3_4_data_set_default_configuration_ctx(V34Context *ctx, phase_3_4_data_cnfg_t *cfg,
                                                  int is_answerer)
{
    const v34params_obj_t *p = GetV34ParamPtr_ctx(ctx);
    *cfg = phase_3_4_data_cnfg_t{};
    cfg->tx_symbol_rate = kDefaultSymbolRate;
    cfg->rx_symbol_rate = kDefaultSymbolRate;
    const int32_t rate = p->ENABLE_336_OPERATION == 1 ? kRate33600 : kRate28800;
    cfg->tx_data_rate = rate;
    cfg->rx_data_rate = rate;
    cfg->tx_shaping = 1;
    cfg->rx_shaping = 1;
    // Both carriers start as the plain low carrier, without echo_offset; set_carrier adds that
    // when it is called for the transmit side.
    cfg->tx_carrier = ph34_carrier(kDefaultSymbolRate, 0);
    cfg->rx_carrier = ph34_carrier(kDefaultSymbolRate, 0);
    cfg->is_answerer = is_answerer;
    cfg->modem_index = is_answerer ? 2 : 1;
    cfg->word_54 = 1;
    cfg->ec_setup = kDefaultEcSetup;
    cfg->echo_offset = kDefaultEchoOffset;
    // The round trip starts out equal to the near trip delay, as if the line beyond it added
    // nothing.
    const int32_t near = static_cast<int32_t>(QRBSTRM_MDMuGetTotalNearTripDelay());
    cfg->near_trip_delay = near;
    cfg->round_trip_delay = near;
    cfg->enable_336 = p->ENABLE_336_OPERATION;
    Ph34_dat_set_ph34_params_for_v34_ctx(ctx, ph34_module_tables());
}

void phase_3_4_data_set_default_configuration(phase_3_4_data_cnfg_t *cfg, int is_answerer)
{
    phase_3_4_data_set_default_configuration_ctx(v34_module_context(), cfg, is_answerer);
}

void set_tx_params(modem_cnfg_t *p, long symbol_rate, long data_rate, int shaping, float *coefs,
                   int enable_336)
{
    setParams(p, symbol_rate, data_rate, shaping, coefs, enable_336);
}

void set_rx_params(modem_cnfg_t *p, long symbol_rate, long data_rate, int shaping, float *coefs,
                   int enable_336)
{
    setParams(p, symbol_rate, data_rate, shaping, coefs, enable_336);
}

float ph34_carrier(int symbol_rate, int high)
{
    const SymbolRateRow *row = findRow(symbol_rate);
    if (!row)
        return 0.0f;
    return high == 1 ? row->high_carrier : row->low_carrier;
}

// Call it for the transmit side first and then once for the receive side, with echo_offset
// unchanged in between. At 3200 baud, low carrier and offset 15, the first call sets tx_carrier to
// 1843.571 and the second brings it back to 1828.571. A second receive call would take the offset
// off again.
void set_carrier(phase_3_4_data_cnfg_t *cfg, int symbol_rate, int high, int is_rx)
{
    const float carrier = ph34_carrier(symbol_rate, high);
    const float offset = static_cast<float>(cfg->echo_offset);
    if (is_rx) {
        cfg->rx_carrier = carrier;
        cfg->tx_carrier -= offset;
    } else {
        cfg->tx_carrier = carrier + offset;
    }
}

float actual_baud(int symbol_rate)
{
    const SymbolRateRow *row = findRow(symbol_rate);
    return row ? row->exact : 0.0f;
}

int determine_rx_data_rate_due_to_pdsnr_ctx(V34Context *ctx, float pdsnr, int symbol_rate,
                                            int margin_select, int)
{
    const v34params_obj_t *p = GetV34ParamPtr_ctx(ctx);
    const float margin = margin_select == 1 ? p->PDSNR_MARGIN_1 : p->PDSNR_MARGIN_2;
    const ph34_rate_pair_t *table = ph34_pdsnr_table(symbol_rate);
    for (int i = 0; i < PH34_RATE_PAIRS; ++i) {
        if (table[i].rate == 0.0f)
            break;
        if (table[i].threshold == kBarredThreshold)
            continue;
        // With a margin of 1 dB and 29 dB measured at 3200 baud, 26400 needs more than 31.5 and
        // fails, while 24000 needs more than 28.8 and is returned. The test is strict, so a PDSNR
        // equal to threshold plus margin does not pass. The ceiling without 33600 operation plays
        // no part here.
        if (table[i].threshold + margin < pdsnr)
            return static_cast<int>(table[i].rate);
    }
    return 0;
}

int determine_rx_data_rate_due_to_pdsnr(float pdsnr, int symbol_rate, int margin_select,
                                        int ignored)
{
    return determine_rx_data_rate_due_to_pdsnr_ctx(v34_module_context(), pdsnr, symbol_rate,
                                                   margin_select, ignored);
}

int ph34_symbol_rate_ceiling(int symbol_rate, int enable_336)
{
    const SymbolRateRow *row = findRow(symbol_rate);
    if (!row)
        return 0;
    return enable_336 == 1 ? row->ceiling_336 : row->ceiling_288;
}

int determine_rx_rate_due_to_external_fix(int rate, int symbol_rate, int fix_enabled, int min_rate,
                                          int max_rate, int enable_336)
{
    if (fix_enabled != 1 || max_rate < min_rate)
        return rate;
    int limited = rate;
    if (limited < min_rate)
        limited = min_rate;
    else if (limited > max_rate)
        limited = max_rate;
    // The ceiling is applied last and so wins over min_rate too. A rate of 33600 at 3000 baud with
    // max_rate 31200 becomes 31200 and then 28800. An unknown symbol rate has ceiling 0, which
    // makes the result 0 for non-negative limits.
    const int ceiling = ph34_symbol_rate_ceiling(symbol_rate, enable_336);
    return limited < ceiling ? limited : ceiling;
}

void determine_transmission_rates(int rate_a0, int rate_a1, int rate_a2, int rate_a3,
                                  int *capability, int asymmetric, int *out_first, int *out_second)
{
    // The order matters only in asymmetric mode, where just the first two entries count: a0 and a2
    // limit the first result, a1 and a3 the second. With all flags set, a0 = 28800, a2 = 26400, a1
    // = 24000 and a3 = 21600 give 26400 and 21600. In symmetric mode all four limits apply to
    // both, so both become 21600.
    const int first[4] = {rate_a0, rate_a2, rate_a1, rate_a3};
    const int second[4] = {rate_a1, rate_a3, rate_a0, rate_a2};
    const int count = asymmetric == 0 ? 4 : 2;
    *out_first = highestRate(capability, first, count);
    *out_second = highestRate(capability, second, count);
}

} // extern "C"
