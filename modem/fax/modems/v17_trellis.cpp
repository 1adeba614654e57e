// The V.17 signal mapping and the Viterbi decoder's rate sets (see
// v17_modem.h).
#include "lowspeed/v32_tables.h"
#include "modems/v17_modem.h"

#include "blocks/fax_tables.h"

namespace
{

// The top two bits' quadrant change of the differential encoder, in
// quarter turns: 00 +90°, 01 0°, 10 +180°, 11 +270°.
const int16_t kQuadrantChange[4] = {1, 0, 2, 3};

// Each pass takes (x, y) to (-y, x), so the turn is exact. The mask makes negative counts work
// too: -1 becomes 3 forward quarters.
void turnQuarters(int quarters, float *i, float *q)
{
    for (int n = 0; n < (quarters & 3); ++n) {
        const float x = *i;
        *i = -*q;
        *q = x;
    }
}

// Writes one point, turned by the carrier, into the buffer.
void put(SMCv17 *e, SMC_BUFFER *b, float i, float q, int32_t index)
{
    // The point takes the present turn before the turn moves on, so successive symbols are turned
    // by 0, 3, 2, 1 quarters. Silence comes through here too, which keeps the carrier's phase
    // running across gaps.
    turnQuarters(e->turn, &i, &q);
    e->turn = static_cast<int16_t>((e->turn + 3) & 3);
    int32_t at = b->position;
    if (at < 0 || at >= b->length)
        at = 0;
    b->inPhase[at] = i;
    b->quadrature[at] = q;
    if (b->index)
        b->index[at] = index;
    b->position = at + 1 >= b->length ? 0 : at + 1;
}

// Callers must ask this before masking the word: at 14400 bit/s silence is 128, which the trellis
// mask of 63 would turn into data word 0.
bool silent(const SMCv17 *e, uint16_t word)
{
    return word == static_cast<uint16_t>(e->cfg.size);
}

void training(SMCv17 *e, SMC_BUFFER *b, int quadrant)
{
    // The quadrant is kept without the carrier's turn, so absolute symbols also set the point from
    // which the differential encoder goes on.
    e->quadrant = static_cast<int16_t>(quadrant & 3);
    put(e, b, faxdsp::V17_TRAIN_I[e->quadrant], faxdsp::V17_TRAIN_Q[e->quadrant], e->quadrant);
}

} // namespace

// At 2400 symbols a second, 6 bits give 14400 bit/s. Each entry is one bit short of its
// constellation's index, the trellis code supplying the other.
const int16_t V17TX_SYM_SIZE[4] = {3, 4, 5, 6};
const SMCv17_CONFIG SMCv17_CFG = {4, 128};

int V17_rate_index(int32_t bitRate)
{
    switch (bitRate) {
    case 7200:
        return 0;
    case 9600:
        return 1;
    case 12000:
        return 2;
    case 14400:
        return 3;
    default:
        return -1;
    }
}

// Codes come in pairs, long training then short: 98 is entry 3, giving 9600 bit/s and short
// training. On 0 both outputs are left as they were.
int V17_modulation(int code, int32_t *bitRate, int *shortTraining)
{
    static const int16_t kCodes[8] = {73, 74, 97, 98, 121, 122, 145, 146};
    for (int n = 0; n < 8; ++n)
        if (kCodes[n] == code) {
            *bitRate = 7200 + 2400 * (n / 2);
            *shortTraining = n & 1;
            return 1;
        }
    return 0;
}

void SMCv17_init(SMCv17 *e, const SMCv17_CONFIG *config)
{
    e->cfg = config ? *config : SMCv17_CFG;
    e->encoder = SMCv17_TCM;
    e->option = 0;
    e->turn = 0;
    e->quadrant = 0;
    e->state = 0;
    e->dibit = 0;
    e->rate = 3;
}

// The carrier turn, quadrant and trellis state stay, so a change from training to data is
// seamless. Index 2 gives 3 uncoded bits and 64 points.
void SMCv17_set_rate(SMCv17 *e, int rateIndex)
{
    const int r = rateIndex >= 0 && rateIndex < 4 ? rateIndex : 3;
    e->rate = static_cast<int16_t>(r);
    e->cfg.uncoded = static_cast<int16_t>(r + 1);
    e->cfg.size = static_cast<int16_t>(16 << r);
}

void SMCv17_point(int rateIndex, int index, float *i, float *q)
{
    const VTB_RATE &r = VTBv17_RATES[rateIndex >= 0 && rateIndex < 4 ? rateIndex : 3];
    // Three coded bits beside the uncoded ones: 8 << 4 is 128 points.
    if (index < 0 || index >= (8 << r.uncoded)) {
        *i = *q = 0.0f;
        return;
    }
    const float x = r.imap[index], y = r.qmap[index];
    // The decoder's plane: turned by 45° at 7200 and 12000; the grid of
    // the 7200 and 9600 constellations is twice as coarse.
    const float scale = rateIndex <= 1 ? 2.0f : 1.0f;
    *i = scale * (r.rotate ? x - y : x);
    *q = scale * (r.rotate ? x + y : y);
}

void SMCv17_encoder_abs(SMCv17 *e, SMC_BUFFER *b, const uint16_t *words, int n)
{
    for (int k = 0; k < n; ++k) {
        if (silent(e, words[k]))
            put(e, b, 0.0f, 0.0f, e->cfg.size);
        else
            training(e, b, words[k]);
    }
}

void SMCv17_encoder_dif(SMCv17 *e, SMC_BUFFER *b, const uint16_t *words, int n)
{
    for (int k = 0; k < n; ++k) {
        if (silent(e, words[k]))
            put(e, b, 0.0f, 0.0f, e->cfg.size);
        else
            training(e, b, e->quadrant + kQuadrantChange[words[k] & 3]);
    }
}

void SMCv17_encoder_tcm(SMCv17 *e, SMC_BUFFER *b, const uint16_t *words, int n)
{
    const int mask = (1 << (e->cfg.uncoded + 2)) - 1;
    for (int k = 0; k < n; ++k) {
        // Silence skips the encoder, so the trellis state and dibit wait unchanged for the next
        // data word.
        if (silent(e, words[k])) {
            put(e, b, 0.0f, 0.0f, e->cfg.size);
            continue;
        }
        const int index = VTB_encode(&e->state, &e->dibit, words[k] & mask, e->cfg.uncoded);
        float i, q;
        SMCv17_point(e->rate, index, &i, &q);
        put(e, b, i, q, index);
    }
}

// Maps, regions and bounds of V.32bis; the bounds as the generator wrote
// them (the tests hold them to VTB_BOUND_*).
const VTB_RATE VTBv17_RATES[4] = {
    {VTBv32_IMAP16, VTBv32_QMAP16, VTB_REGION_7200, 5, 1, 7, 1, 2},
    {VTBv32_IMAP32, VTBv32_QMAP32, VTB_REGION_9600, 6, 2, 15, 0, 4},
    {VTBv32_IMAP64, VTBv32_QMAP64, VTB_REGION_12000, 9, 3, 31, 1, 6},
    {VTBv32_IMAP128, VTBv32_QMAP128, VTB_REGION_14400, 11, 4, 63, 0, 8}};

void VTBv17_init(VTB *d, int rateIndex)
{
    VTB_init(d, &VTBv17_RATES[rateIndex >= 0 && rateIndex < 4 ? rateIndex : 3]);
}

// Undoes only the doubling of SMCv17_point; the 45° turn stays, being part of the decoder's plane.
void VTBv17_scale(int rateIndex, float *i, float *q)
{
    if (rateIndex == 0 || rateIndex == 1) {
        *i *= 0.5f;
        *q *= 0.5f;
    }
}
