// The trellis decoder (see vtb_decoder.h).
#include "lowspeed/vtb_decoder.h"

#include "lowspeed/float_utils.h"
#include "lowspeed/v32_tables.h"

namespace
{

// The transmitter's trellis, indexed by dibit + 4 * state; a branch from
// a state of 4 or more carries a subset label of 4 or more.
const uint8_t kTransition[32] = {0, 6, 2, 4, 2, 4, 0, 6, 4, 2, 6, 0, 6, 0, 4, 2,
                                 1, 5, 7, 3, 3, 7, 5, 1, 7, 3, 1, 5, 5, 1, 3, 7};

// The differential code of the top two bits: [bits * 4 + previous dibit].
const uint8_t kDifferential[16] = {0, 1, 2, 3, 1, 0, 3, 2, 2, 3, 1, 0, 3, 2, 0, 1};

const float kAgeing = 0.95f;
const float kBranchWeight = 0.05f;
const float kLargestMetric = 1e6f;

// |v| quantised to a cell of the region table; anything at or beyond the
// bound, a NaN included, falls into the last cell.
int cell(float v, int32_t bound)
{
    const float m = v < 0 ? -v : v;
    if (!(m < static_cast<float>(bound)))
        return bound - 1;
    return FltutlTrunc32(m);
}

} // namespace

extern "C" {

const uint8_t VTB_DIFF_TBL[16] = {0, 1, 2, 3, 1, 0, 3, 2, 3, 2, 0, 1, 2, 3, 1, 0};

const VTB_RATE VTBv32_RATE_7200 = {VTBv32_IMAP16, VTBv32_QMAP16, VTB_REGION_7200, 5, 1, 7, 1, 0};
const VTB_RATE VTBv32_RATE_9600 = {VTBv32_IMAP32, VTBv32_QMAP32, VTB_REGION_9600, 6, 2, 15, 0, 0};
const VTB_RATE VTBv32_RATE_12000 = {VTBv32_IMAP64, VTBv32_QMAP64, VTB_REGION_12000, 9, 3, 31, 1, 0};
const VTB_RATE VTBv32_RATE_14400 = {
    VTBv32_IMAP128, VTBv32_QMAP128, VTB_REGION_14400, 11, 4, 63, 0, 0};

void VTB_init(VTB *d, const VTB_RATE *rate)
{
    d->rate = rate;
    for (int s = 0; s < VTB_STATES; ++s) {
        d->metric[s] = 0;
        for (int t = 0; t < VTB_DEPTH; ++t) {
            d->previous[t][s] = 0;
            d->point[t][s] = 0;
        }
    }
    d->position = 0;
    d->top = 0;
}

int VTBv32_init(VTB *d, int bitRate)
{
    const VTB_RATE *rate = nullptr;
    switch (bitRate) {
    case 7200:
        rate = &VTBv32_RATE_7200;
        break;
    case 9600:
        rate = &VTBv32_RATE_9600;
        break;
    case 12000:
        rate = &VTBv32_RATE_12000;
        break;
    case 14400:
        rate = &VTBv32_RATE_14400;
        break;
    default:
        break;
    }
    VTB_init(d, rate);
    return rate != nullptr;
}

int VTB_encode(int16_t *state, int16_t *dibit, int symbol, int uncoded)
{
    const int k = uncoded;
    const int s = *state & 7;
    const int coded = kDifferential[((symbol >> k) & 3) * 4 + (*dibit & 3)];
    *dibit = static_cast<int16_t>(coded);
    *state = static_cast<int16_t>(kTransition[coded + 4 * s]);
    const int label = coded + (s >= 4 ? 4 : 0);
    return (symbol & ((1 << k) - 1)) + (label << k);
}

} // extern "C"

namespace
{

// The region table's candidates for a point (turned into the decoder's
// plane where the rate set says so) and their squared distances.
const uint8_t *candidatesOf(const VTB_RATE *r, float i, float q, float *distance)
{
    if (r->rotate) {
        const float x = (i + q) / 2, y = (q - i) / 2;
        i = x;
        q = y;
    }
    const int quadrant = (i < 0 ? 1 : 0) | (q < 0 ? 2 : 0);
    const int32_t b = r->bound;
    const uint8_t *candidates = r->region + ((quadrant * b + cell(q, b)) * b + cell(i, b)) * 8;
    for (int l = 0; l < 8; ++l) {
        const int p = candidates[l];
        const float di = i - r->imap[p], dq = q - r->qmap[p];
        distance[l] = di * di + dq * dq;
    }
    return candidates;
}

} // namespace

extern "C" {

int VTB_nearest(const VTB_RATE *r, float i, float q)
{
    if (!r)
        return 0;
    float distance[8];
    const uint8_t *candidates = candidatesOf(r, i, q, distance);
    int best = 0;
    for (int l = 1; l < 8; ++l)
        if (distance[l] < distance[best])
            best = l;
    return candidates[best];
}

int VTB_decoder(VTB *d, float i, float q)
{
    const VTB_RATE *r = d->rate;
    if (!r)
        return 0;
    float branch[8];
    const uint8_t *candidates = candidatesOf(r, i, q, branch);
    for (int l = 0; l < 8; ++l)
        branch[l] *= kBranchWeight;

    float next[VTB_STATES];
    uint8_t from[VTB_STATES], chosen[VTB_STATES];
    for (int s = 0; s < VTB_STATES; ++s) {
        next[s] = 0;
        from[s] = 0xFF;
        chosen[s] = 0;
    }
    for (int s = 0; s < VTB_STATES; ++s) {
        const float aged = kAgeing * d->metric[s];
        for (int dibit = 0; dibit < 4; ++dibit) {
            const int label = dibit + (s >= 4 ? 4 : 0);
            const int n = kTransition[dibit + 4 * s];
            const float m = aged + branch[label];
            // Every state keeps a survivor, even among NaNs.
            if (from[n] == 0xFF || m < next[n]) {
                next[n] = m;
                from[n] = static_cast<uint8_t>(s);
                chosen[n] = candidates[label];
            }
        }
    }
    int best = 0;
    for (int s = 1; s < VTB_STATES; ++s)
        if (next[s] < next[best])
            best = s;
    // The best path's state one symbol back, then back through the history
    // to the oldest symbol, whose slot the newest one takes.
    int state = from[best];
    int slot = d->position;
    int oldest = 0;
    for (int t = 0; t < VTB_DEPTH; ++t) {
        oldest = d->point[slot][state];
        state = d->previous[slot][state];
        slot = slot == 0 ? VTB_DEPTH - 1 : slot - 1;
    }
    slot = d->position + 1 >= VTB_DEPTH ? 0 : d->position + 1;
    for (int s = 0; s < VTB_STATES; ++s) {
        // Bounded whatever arrives (a NaN from a diverged equaliser too).
        const float m = next[s];
        d->metric[s] = m < kLargestMetric ? m : kLargestMetric;
        d->previous[slot][s] = from[s] & 7;
        d->point[slot][s] = chosen[s];
    }
    d->position = static_cast<int16_t>(slot);

    const int k = r->uncoded;
    const int bits = oldest & r->mask;
    const int top = (bits >> k) & 3;
    const int sent = VTB_DIFF_TBL[d->top * 4 + top];
    d->top = static_cast<int16_t>(top);
    return (sent << k) | (bits & ((1 << k) - 1));
}

} // extern "C"
