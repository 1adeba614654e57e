// The V.32/V.32bis pump's scramblers, encoders, slicers and helpers (see
// v32_signal.h).
#include "lowspeed/v32_signal.h"

#include "lowspeed/float_utils.h"
#include "lowspeed/v32_tables.h"

namespace
{

const float kPi = 3.14159265358979f;
const float kTwoPi = 6.28318530717959f;
// Length of the four start-up points: each has coordinates of size 1 and 3, and 1 + 9 = 10.
const float kSqrt10 = 3.1622777f;

// The slicers get only the equaliser, so the decoder state beside it is reached by casting back to
// the enclosing V32_SLICING. This holds only while the FSE stands at the very start of that
// structure; a bare FSE must not be given one of these slicers.
DECv32 *decoderOf(FSE *e)
{
    return &reinterpret_cast<V32_SLICING *>(e)->dec;
}

// The word and its point are stored at the same index, so the three arrays stay in step. A write
// position outside the ring restarts at 0 instead of writing beyond it.
void put(V32_RING_T *ring, int32_t word)
{
    const int w = ring->write >= 0 && ring->write < V32_RING ? ring->write : 0;
    ring->words[w] = word;
    V32_word_point(word, &ring->inPhase[w], &ring->quadrature[w]);
    ring->write = w + 1 >= V32_RING ? 0 : w + 1;
}

// The carrier's quarter turns for this symbol; the counter steps down.
int rotation(SMCv32 *e)
{
    // 1800 Hz at 2400 baud is three quarters of a turn a symbol, which modulo 4 is one quarter
    // back. From counter 0 the answers run 3, 2, 1, 0 and repeat.
    const int turns = (e->counter - 1) & 3;
    e->counter = static_cast<int16_t>((e->counter - 1) & 3);
    return turns;
}

// Works on a whole group of bits at once, the earliest bit being the highest. The register holds
// past output with the newest bit at bit 0, so a shift of tap - group lines each bit up with the
// output `tap` bits before it. With groups of 4 and a tap of 5 the shift is 1. A tap shorter than
// the group would need output bits not yet formed.
uint32_t scrambleGroup(SDMv32 *s, uint32_t x)
{
    const uint32_t y =
        s->mask & (x ^ (s->shiftRegister >> s->shift1) ^ (s->shiftRegister >> s->shift2));
    s->shiftRegister = (s->shiftRegister << s->group) | y;
    return y;
}

uint32_t descrambleGroup(SDMv32 *s, uint32_t y)
{
    // Stray high bits must go before y enters the register, where they would disturb later groups.
    y &= s->mask;
    const uint32_t x =
        s->mask & (y ^ (s->shiftRegister >> s->shift1) ^ (s->shiftRegister >> s->shift2));
    // The register takes the received bits, not the result, so it fills with the sender's own
    // history: after as many correct bits as the longer tap it agrees with the scrambler whatever
    // it held before.
    s->shiftRegister = (s->shiftRegister << s->group) | y;
    return x;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundNearest(float x)
{
    return x >= 0 ? FltutlTrunc32(x + 0.5f) : -FltutlTrunc32(0.5f - x);
}

// The index of a grid point in the 16-point map, 0 when it has none.
int map16Index(float i, float q)
{
    // Exact comparison of floats works here because the points looked up come from tables of the
    // same small whole numbers.
    for (int n = 0; n < 16; ++n)
        if (SMCv32_IMAP16[n] == i && SMCv32_QMAP16[n] == q)
            return n;
    return 0;
}

// The dibit of a decided start-up point from the quadrant change.
int16_t quadrantDibit(DECv32 *d, int point)
{
    const int g = map16Index(DECv32_IMAP4[point], DECv32_QMAP4[point]);
    const int quadrant = g >> 2;
    // PMAP16 shifted down by 2 reads 1, 0, 2, 3, a swap of 0 and 1 that is its own inverse, so the
    // encoder's table also decodes. Going from point 1 (quadrant 0) to point 2 (quadrant 1) is a
    // change of 1 and gives dibit 0, which the differential encoder sends as a step of one
    // quadrant.
    const int dibit = SMCv32_PMAP16[(quadrant - d->quadrant) & 3] >> 2;
    d->quadrant = static_cast<int16_t>(quadrant);
    return static_cast<int16_t>(dibit);
}

void received(FSE *e, float *i, float *q)
{
    *i = e->outI[e->symbols];
    *q = e->outQ[e->symbols];
}

void decide4(int point, float *phase, float *magnitude)
{
    *phase = DECv32_ANGL1200[point];
    *magnitude = kSqrt10;
}

// Brings an angle in radians into the range from 0 up to, but not including, a full turn.
float wrapTurn(float a)
{
    while (a < 0)
        a += kTwoPi;
    while (a >= kTwoPi)
        a -= kTwoPi;
    return a;
}

// The S to S-bar reversal: the point two symbols back is far from the
// current one, the previous one far from the one three back.
bool reversalSeen(DECv32 *d, float i, float q)
{
    for (int n = 3; n > 0; --n) {
        d->historyI[n] = d->historyI[n - 1];
        d->historyQ[n] = d->historyQ[n - 1];
    }
    d->historyI[0] = i;
    d->historyQ[0] = q;
    const float a = d->historyI[0] - d->historyI[2], b = d->historyQ[0] - d->historyQ[2];
    const float c = d->historyI[1] - d->historyI[3], e = d->historyQ[1] - d->historyQ[3];
    // In a steady alternation both differences are near zero. When the first reversed symbol
    // arrives, its distance to the opposite point two back gives 4 x 10 = 40, against a reference
    // of 1.3 x (10 + 10) = 26 once both magnitudes have settled at the square root of 10.
    const float spread = a * a + b * b + c * c + e * e;
    const float reference = 1.3f * (d->magnitudeA * d->magnitudeA + d->magnitudeB * d->magnitudeB);
    // The magnitudes are running averages that start at zero, and a small reference would let
    // noise pass for a reversal; the symbol count gives them time to fill. The history above is
    // shifted in on each call, even while the count still blocks the answer.
    return spread > reference && d->counter > 150;
}

float tapEnergy(const FSE *e)
{
    float energy = 0;
    for (int k = 0; k < e->cfg.taps; ++k)
        energy +=
            e->coefficientsI[k] * e->coefficientsI[k] + e->coefficientsQ[k] * e->coefficientsQ[k];
    return energy;
}

void clearHistory(DECv32 *d)
{
    for (int n = 0; n < 4; ++n)
        d->historyI[n] = d->historyQ[n] = 0;
}

int nearest16(float i, float q)
{
    float best = 10;
    int point = 0;
    for (int n = 0; n < 16; ++n) {
        const float di = i - DECv32_IMAP16[n], dq = q - DECv32_QMAP16[n];
        const float d = di * di + dq * dq;
        if (d < best) {
            best = d;
            point = n;
        }
    }
    return point;
}

float magnitude16(int point)
{
    const float i = DECv32_IMAP16[point], q = DECv32_QMAP16[point];
    // Half the sum of the absolute coordinates numbers the three rings of the grid: (1, 1) gives
    // 0, (3, 1) gives 1 and (3, 3) gives 2.
    const int ring = FltutlTrunc32(((i < 0 ? -i : i) + (q < 0 ? -q : q)) / 2) - 1;
    return DECv32_MAG9600[ring < 0 ? 0 : ring > 2 ? 2 : ring];
}

const float kCosRotAngle = 0.707107f;

// The wedge of a point by the diagonals and its turned coordinates.
int wedge(float i, float q, float *u, float *v)
{
    const float ai = i < 0 ? -i : i, aq = q < 0 ? -q : q;
    // 0 is the upper wedge, 1 the left, 2 the lower and 3 the right; (1, -3) falls in 2 and (3, 1)
    // in 3. Taking absolute values of the turned coordinates folds the four wedges together, so
    // one small table serves them all and the caller adds the wedge's offset to the index.
    const int quadrant = i <= q ? (ai <= aq ? 0 : 1) : (ai <= aq ? 2 : 3);
    const float s = kCosRotAngle * (i + q), d = kCosRotAngle * (q - i);
    *u = s < 0 ? -s : s;
    *v = d < 0 ? -d : d;
    return quadrant;
}

float wedgeDistance(const float *iMap, const float *qMap, int k, float u, float v)
{
    const float du = u - iMap[k], dv = v - qMap[k];
    return du * du + dv * dv;
}

// The nearest of `count` wedge points from `first`, the first of equals.
int nearestOf(const float *iMap, const float *qMap, int first, int count, float u, float v)
{
    int best = first;
    float bestD = wedgeDistance(iMap, qMap, first, u, v);
    for (int k = first + 1; k < first + count; ++k) {
        const float d = wedgeDistance(iMap, qMap, k, u, v);
        if (d < bestD) {
            best = k;
            bestD = d;
        }
    }
    return best;
}

// 32 points: a column by u, the nearest v in it; candidates 3 and 6 (the
// two beside the missing corner) settled by full distances.
int slice32(float u, float v)
{
    const int column = u < 1.4142135f ? 0 : u < 2.828427f ? 1 : 2;
    // The third column has two points, indices 6 and 7; a third would run past the eight entries
    // of a wedge.
    const int first = column * 3, count = column == 2 ? 2 : 3;
    int best = first;
    float bestD = 0;
    for (int k = first; k < first + count; ++k) {
        const float d = (v - DECv32_ANA_QMAP[k]) * (v - DECv32_ANA_QMAP[k]);
        if (k == first || d < bestD) {
            best = k;
            bestD = d;
        }
    }
    if (best == 3 || best == 6) {
        const float d3 = wedgeDistance(DECv32_ANA_IMAP, DECv32_ANA_QMAP, 3, u, v);
        const float d6 = wedgeDistance(DECv32_ANA_IMAP, DECv32_ANA_QMAP, 6, u, v);
        best = d6 < d3 ? 6 : 3;
    }
    return best;
}

// 128 points: a group of four by u and v against 2 sqrt 2 and 4 sqrt 2;
// beyond both (where the cross has no points) the two corner cases: the
// nearer of the groups beside the corner by full distances.
int slice128(float u, float v)
{
    static const int8_t group[3][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, -1}};
    const int gu = u < 2.828427f ? 0 : u < 5.6568545f ? 1 : 2;
    const int gv = v < 2.828427f ? 0 : v < 5.6568545f ? 1 : 2;
    const int g = group[gu][gv];
    // Eight groups of four make the 32 points of a wedge; -1 marks the empty corner, which must
    // not be used as an index.
    if (g >= 0)
        return nearestOf(DECv32_ANA_IMAP128, DECv32_ANA_QMAP128, g * 4, 4, u, v);
    const int a = nearestOf(DECv32_ANA_IMAP128, DECv32_ANA_QMAP128, group[2][1] * 4, 4, u, v);
    const int b = nearestOf(DECv32_ANA_IMAP128, DECv32_ANA_QMAP128, group[1][2] * 4, 4, u, v);
    return wedgeDistance(DECv32_ANA_IMAP128, DECv32_ANA_QMAP128, b, u, v) <
                   wedgeDistance(DECv32_ANA_IMAP128, DECv32_ANA_QMAP128, a, u, v)
               ? b
               : a;
}

} // namespace

extern "C" {

const SDMv32_CONFIG SDMv32_CFG = {4, 5, 23};
const int16_t SDMv32_GPC[4] = {18, 5, 18, 18};
const int16_t SDMv32_GPA[4] = {5, 18, 18, 18};

int SDMv32_init(SDMv32 *s, const SDMv32_CONFIG *c)
{
    if (!c)
        c = &SDMv32_CFG;
    // Six bits are handled as two groups of three, since a single group of six would be longer
    // than a tap of 5 allows. The taps are also held to 31 so that they fit the 32-bit register. A
    // refused configuration leaves the object untouched.
    const int group = c->bits == 6 ? 3 : c->bits;
    if (c->bits < 1 || c->bits > 6 || c->tap1 < group || c->tap2 < group || c->tap1 > 31 ||
        c->tap2 > 31)
        return 0;
    s->bits = c->bits;
    s->tap1 = c->tap1;
    s->tap2 = c->tap2;
    s->shiftRegister = 0;
    return SDMv32_set_bits(s, c->bits);
}

// Changes the symbol width without clearing the register, so the scrambled stream runs on across a
// change of rate. A refused width changes nothing.
int SDMv32_set_bits(SDMv32 *s, int bits)
{
    const int group = bits == 6 ? 3 : bits;
    if (bits < 1 || bits > 6 || s->tap1 < group || s->tap2 < group)
        return 0;
    s->bits = static_cast<int16_t>(bits);
    s->group = static_cast<int16_t>(group);
    s->mask = (1u << group) - 1;
    s->notMask = ~s->mask;
    s->shift1 = static_cast<int16_t>(s->tap1 - group);
    s->shift2 = static_cast<int16_t>(s->tap2 - group);
    return 1;
}

void SDMv32_scrambler(SDMv32 *s, uint16_t *symbols, int count)
{
    for (int n = 0; n < count; ++n) {
        const uint32_t x = symbols[n];
        if (s->bits == 6) {
            // The high three bits come first in time and must pass through the register before the
            // low three. The separate statement fixes that order, which a single expression with
            // two calls would leave open.
            const uint32_t high = scrambleGroup(s, x >> 3);
            symbols[n] = static_cast<uint16_t>(high << 3 | scrambleGroup(s, x));
        } else {
            symbols[n] = static_cast<uint16_t>(scrambleGroup(s, x));
        }
    }
}

void SDMv32_descrambler(SDMv32 *s, uint16_t *symbols, int count)
{
    for (int n = 0; n < count; ++n) {
        const uint32_t y = symbols[n];
        if (s->bits == 6) {
            const uint32_t high = descrambleGroup(s, y >> 3);
            symbols[n] = static_cast<uint16_t>(high << 3 | descrambleGroup(s, y));
        } else {
            symbols[n] = static_cast<uint16_t>(descrambleGroup(s, y));
        }
    }
}

// Four points to a quadrant, arranged so that adding 4 to an index modulo 16 turns the point by a
// quarter turn: 1 is (-3, -1), 5 is (1, -3), 9 is (3, 1) and 13 is (-1, 3). The encoders do
// differential coding and carrier rotation by such additions. The last entry is the origin.
const float SMCv32_IMAP16[17] = {-1, -3, -1, -3, 1, 1, 3, 3, 1, 3, 1, 3, -1, -1, -3, -3, 0};
const float SMCv32_QMAP16[17] = {-1, -1, -3, -3, -1, -3, -1, -3, 1, 1, 3, 3, 1, 3, 1, 3, 0};
const uint8_t SMCv32_PMAP16[4] = {4, 0, 8, 12};
const uint8_t SMCv32_PMAP_ABS16[4] = {1, 5, 13, 9};
// The row is a trellis subset and the column a number of quarter turns; the entry is the subset it
// becomes. Turns add up along the rows: 0 goes to 7, and 7 goes to 1, which is row 0 after two
// turns.
const uint8_t SMCv32_MOD[8][4] = {{0, 7, 1, 6}, {1, 6, 0, 7}, {2, 4, 3, 5}, {3, 5, 2, 4},
                                  {4, 3, 5, 2}, {5, 2, 4, 3}, {6, 0, 7, 1}, {7, 1, 6, 0}};
const uint8_t enc_dif[16] = {0, 1, 2, 3, 1, 0, 3, 2, 2, 3, 1, 0, 3, 2, 0, 1};
const uint8_t transition[32] = {0, 6, 2, 4, 2, 4, 0, 6, 4, 2, 6, 0, 6, 0, 4, 2,
                                1, 5, 7, 3, 3, 7, 5, 1, 7, 3, 1, 5, 5, 1, 3, 7};

// Splits a ring word into the constellation in bits 8 to 15 and the point index in the low eight.
// An unknown constellation or an index beyond its map gives the origin, thus silence, rather than
// a read outside the table.
void V32_word_point(int32_t word, float *i, float *q)
{
    const int selector = (word >> 8) & 0xFF, index = word & 0xFF;
    float x = 0, y = 0;
    switch (selector) {
    case V32_SEL_2BIT:
    case V32_SEL_4BIT:
        if (index <= V32_SILENCE) {
            x = SMCv32_IMAP16[index];
            y = SMCv32_QMAP16[index];
        }
        break;
    case V32_SEL_7200:
        if (index < 16) {
            // Sum and difference turn the map by 45 degrees and stretch it by the square root of
            // 2.
            x = VTBv32_IMAP16[index] - VTBv32_QMAP16[index];
            y = VTBv32_IMAP16[index] + VTBv32_QMAP16[index];
        }
        break;
    case V32_SEL_9600T:
        if (index < 32) {
            x = VTBv32_IMAP32[index];
            y = VTBv32_QMAP32[index];
        }
        break;
    case V32_SEL_12000:
        if (index < 64) {
            // The slicer for this constellation multiplies by the same 2.049 before comparing with
            // its own map; the two factors must change together, as must the 2.025 of the 128
            // points.
            x = (VTBv32_IMAP64[index] - VTBv32_QMAP64[index]) / 2.049f;
            y = (VTBv32_IMAP64[index] + VTBv32_QMAP64[index]) / 2.049f;
        }
        break;
    case V32_SEL_14400:
        if (index < 128) {
            x = VTBv32_IMAP128[index] / 2.025f;
            y = VTBv32_QMAP128[index] / 2.025f;
        }
        break;
    default:
        break;
    }
    *i = x;
    *q = y;
}

void SMCv32_init(SMCv32 *e, int selector)
{
    e->selector = static_cast<int16_t>(selector ? 1 : 0);
    e->shift = static_cast<int16_t>(selector ? 2 : 0);
    e->counter = 0;
    e->quadrant = 0;
    e->uncoded = 0;
    e->state = 0;
    e->dibit = 0;
    e->tcmSelector = V32_SEL_9600T;
}

void SMCv32_set_trellis(SMCv32 *e, int selector)
{
    e->tcmSelector = static_cast<int16_t>(selector);
    // The number of bits that bypass the trellis code and pick a point within a subset. It must be
    // set here before the trellis encoder runs, as SMCv32_init leaves it 0.
    e->uncoded = static_cast<int16_t>(selector == V32_SEL_7200    ? 1
                                      : selector == V32_SEL_9600T ? 2
                                      : selector == V32_SEL_12000 ? 3
                                                                  : 4);
    // Only the code's own state restarts; the carrier counter is kept, so the rotation goes on
    // unbroken into the new mode.
    e->state = 0;
    e->dibit = 0;
}

void SMCv32_encoder_abs(SMCv32 *e, const uint16_t *symbols, int count, V32_RING_T *ring)
{
    for (int n = 0; n < count; ++n) {
        // Symbol 1 maps to index 5; with three quarter turns that is 5 + 12 = 17, modulo 16 index
        // 1.
        const int index = (SMCv32_PMAP_ABS16[symbols[n] & 3] + 4 * rotation(e)) & 15;
        put(ring, (e->selector << 8) | index);
    }
}

void SMCv32_encoder_dif(SMCv32 *e, const uint16_t *symbols, int count, V32_RING_T *ring)
{
    for (int n = 0; n < count; ++n) {
        const int x = symbols[n];
        // The quadrant is kept without the carrier's turns, as a multiple of 4, so the
        // differential coding does not depend on the counter.
        e->quadrant = static_cast<int16_t>((SMCv32_PMAP16[(x >> e->shift) & 3] + e->quadrant) & 15);
        // With two-bit symbols the place within the quadrant is fixed at 1, which gives the
        // start-up points of coordinates 1 and 3. For the four-bit symbol 14 from quadrant 0, the
        // dibit 3 steps by 12 and the low bits add 2, index 14; three carrier turns make it 26,
        // modulo 16 index 10.
        const int index = ((e->selector ? x & 3 : 1) + e->quadrant + 4 * rotation(e)) & 15;
        put(ring, (e->selector << 8) | index);
    }
}

void SMCv32_encoder_tcm(SMCv32 *e, const uint16_t *symbols, int count, V32_RING_T *ring)
{
    const int k = e->uncoded;
    for (int n = 0; n < count; ++n) {
        const int point = VTB_encode(&e->state, &e->dibit, symbols[n], k);
        // Rotation changes the subset alone and keeps the uncoded low bits. With k = 2, point 5 is
        // subset 1 with low bits 1; one turn gives subset 6, index 1 + 24 = 25.
        const int turned = SMCv32_MOD[point >> k][rotation(e)];
        const int index = (point & ((1 << k) - 1)) + (turned << k);
        put(ring, (e->tcmSelector << 8) | index);
    }
}

void SMCv32_silence(SMCv32 *e, int count, V32_RING_T *ring)
{
    for (int n = 0; n < count; ++n) {
        // The counter must step through silence too, or the symbols after it would start at the
        // wrong carrier phase.
        rotation(e);
        put(ring, V32_SILENCE);
    }
}

// Points 0 and 2 are opposite each other, as are 1 and 3. S alternates 1 and 2, so its reversal
// alternates 3 and 0.
const float DECv32_IMAP4[4] = {-1, -3, 1, 3};
const float DECv32_QMAP4[4] = {3, -1, -3, 1};
const float DECv32_IMAP16[16] = {-3, -3, -1, -1, -3, -3, -1, -1, 1, 1, 3, 3, 1, 1, 3, 3};
const float DECv32_QMAP16[16] = {3, 1, 3, 1, -1, -3, -1, -3, 3, 1, 3, 1, -1, -3, -1, -3};
const uint8_t DECv32_MAP_TRN[4] = {1, 2, 0, 3};

void DECv32_init(DECv32 *d, int descramblerShift)
{
    d->quadrant = 0;
    d->counter = 0;
    d->reversal = 0;
    d->segment = 0;
    d->trained = 0;
    d->descramblerShift = static_cast<int16_t>(descramblerShift);
    d->training = 0;
    d->magnitudeA = d->magnitudeB = 0;
    d->lastAngle = 0;
    clearHistory(d);
    d->tapEnergy = 0;
    for (int n = 0; n < 3; ++n)
        d->retrainI[n] = d->retrainQ[n] = 0;
    d->retrainMetric = 0;
    d->retrainCounter = 0;
    d->retrain = 0;
    d->decoderOn = 0;
    d->decoded = 0;
    VTB_init(&d->vtb, nullptr);
}

void DECv32_trellis(DECv32 *d, int bitRate)
{
    // The decoder counts as on only if it accepts the bit rate; DECv32_init leaves it off.
    d->decoderOn = static_cast<int16_t>(VTBv32_init(&d->vtb, bitRate));
}

int DECv32_nearest4(float i, float q)
{
    float best = 10;
    int point = 0;
    for (int n = 0; n < 4; ++n) {
        const float di = i - DECv32_IMAP4[n], dq = q - DECv32_QMAP4[n];
        const float dist = di * di + dq * dq;
        if (dist < best) {
            best = dist;
            point = n;
        }
    }
    return point;
}

// Watches for a return of the alternating signal during data. Each symbol is compared with the one
// two before it: random data keeps the averaged difference high, an alternation brings it towards
// zero. The limits fit points on the scale of the start-up signal, so the slicers call this before
// they rescale for the denser maps.
void retrain_detect(DECv32 *d, float i, float q)
{
    const float di = i - d->retrainI[1], dq = q - d->retrainQ[1];
    const float difference = di * di + dq * dq;
    d->retrainI[2] = d->retrainI[1];
    d->retrainQ[2] = d->retrainQ[1];
    d->retrainI[1] = d->retrainI[0];
    d->retrainQ[1] = d->retrainQ[0];
    d->retrainI[0] = i;
    d->retrainQ[0] = q;
    d->retrainMetric = 0.9375f * d->retrainMetric + 0.0625f * difference;
    // Written as a negation so that a metric that is not a number also clears the count.
    if (!(d->retrainMetric < 5)) {
        d->retrainCounter = 0;
        return;
    }
    ++d->retrainCounter;
    // A reversal after a steady alternation gives a difference of 40 and lifts the metric to about
    // 40 / 16 = 2.5; 40 exceeds 8 x 2.5 = 20, so it is reported as 2. An alternation that lasts 60
    // symbols without one is reported as 1.
    if (difference > 8 * d->retrainMetric && d->retrainCounter >= 21 && d->retrainCounter <= 59) {
        d->retrain = 2;
        d->retrainCounter = 0;
    } else if (d->retrainCounter == 60) {
        d->retrain = 1;
    }
}

// As in the other slicers, phase and magnitude are replaced by those of the decided point, the
// equaliser's reference, and the decided bits are the answer.
int16_t FSE_decision_4pt(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    retrain_detect(d, i, q);
    const int point = DECv32_nearest4(i, q);
    decide4(point, phase, magnitude);
    return quadrantDibit(d, point);
}

int16_t FSE_decision_AB(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    // Decides from the phase step, not the position, so it works while the absolute carrier phase
    // is still unknown. From point 1 to point 2 is a quarter turn forward; from 2 back to 1 it is
    // three quarters, more than pi.
    const float change = wrapTurn(*phase - d->lastAngle);
    d->lastAngle = *phase;
    int point;
    if (change <= kPi) {
        point = 2;
        d->magnitudeB = 0.96875f * d->magnitudeB + 0.03125f * *magnitude;
    } else {
        point = 1;
        d->magnitudeA = 0.96875f * d->magnitudeA + 0.03125f * *magnitude;
    }
    ++d->counter;
    if (reversalSeen(d, i, q)) {
        e->cfg.slicer = FSE_decision_CD;
        clearHistory(d);
        d->reversal = 1;
        d->counter = 0;
        d->magnitudeA = d->magnitudeB = 0;
        // The symbol that reveals the reversal is already the first of the reversed pair, point 3;
        // with the counter at 0 the next slicer goes on with point 0.
        point = 3;
    }
    decide4(point, phase, magnitude);
    return quadrantDibit(d, point);
}

int16_t FSE_decision_CD(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    const int point = d->counter % 2 == 0 ? 0 : 3;
    // Fifteen symbols here and the one decided at the reversal make 16 of the reversed signal,
    // ending on point 0. Training must start exactly after them, as its reference is generated,
    // not received.
    if (++d->counter >= 15) {
        e->cfg.slicer = FSE_decision_trn;
        d->training = 0;
        d->counter = 0;
        d->segment = 1;
    }
    decide4(point, phase, magnitude);
    return quadrantDibit(d, point);
}

int16_t FSE_decision_trn(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    // Generates scrambled ones two bits at a time, from a cleared register, by the same rule as
    // scrambleGroup: 21 is a tap of 23 less the group of 2. The received symbol is not looked at,
    // so a start one symbol off would train the equaliser on wrong points.
    const uint32_t r = (((d->training >> 21) ^ (d->training >> d->descramblerShift)) & 3) ^ 3;
    d->training = (d->training << 2) | r;
    // The first 256 symbols use just the upper bit, choosing between the opposite points 3 and 1;
    // after that both bits choose among all four. For r = 1 that is point 1 early on and point 2
    // later.
    const int point = d->counter < 256 ? (r >= 2 ? 3 : 1) : DECv32_MAP_TRN[r];
    if (++d->counter >= 1280) {
        e->cfg.slicer = FSE_decision_4pt;
        d->trained = 1;
        d->tapEnergy = tapEnergy(e);
    }
    decide4(point, phase, magnitude);
    return quadrantDibit(d, point);
}

int16_t FSE_decision_2nd_trn(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    const int point = DECv32_nearest4(i, q);
    if (point == 1 || point == 3)
        d->magnitudeA = 0.96875f * d->magnitudeA + 0.03125f * *magnitude;
    else
        d->magnitudeB = 0.96875f * d->magnitudeB + 0.03125f * *magnitude;
    ++d->counter;
    if (reversalSeen(d, i, q)) {
        d->tapEnergy = tapEnergy(e);
        // A reversal counts only when the equaliser's taps hold enough energy. Otherwise this
        // slicer stays in place with its history and count, and tries again at the next symbol.
        if (d->tapEnergy > 12) {
            e->cfg.slicer = FSE_decision_4pt;
            clearHistory(d);
            d->counter = 0;
        }
    }
    decide4(point, phase, magnitude);
    return quadrantDibit(d, point);
}

int16_t FSE_decision_16pt(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    retrain_detect(d, i, q);
    const int point = nearest16(i, q);
    *phase = DECv32_ANGL9600[point];
    *magnitude = magnitude16(point);
    const int g = map16Index(DECv32_IMAP16[point], DECv32_QMAP16[point]);
    const int quadrant = g >> 2;
    // Undoes the differential encoder, whose table already places the dibit in bits 2 and 3. Index
    // 14 after quadrant 0 is a change of 3, thus 12, and its low bits 2 give symbol 14.
    const int bits = SMCv32_PMAP16[(quadrant - d->quadrant) & 3] | (g & 3);
    d->quadrant = static_cast<int16_t>(quadrant);
    return static_cast<int16_t>(bits);
}

int16_t FSE_decision_16Tpt(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    retrain_detect(d, i, q);
    const int point = nearest16(i, q);
    *phase = DECv32_ANGL9600[point];
    *magnitude = magnitude16(point);
    // The trellis decoder gets the decided grid point here, while the slicers for 32, 64 and 128
    // points give it the received coordinates. In all of them the equaliser's reference is the
    // nearest point, not the decoder's answer.
    d->decoded =
        static_cast<int16_t>(VTB_decoder(&d->vtb, DECv32_IMAP16[point], DECv32_QMAP16[point]));
    return d->decoded;
}

int16_t FSE_decision_32pt(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    retrain_detect(d, i, q);
    float u, v;
    const int quadrant = wedge(i, q, &u, &v);
    // The tables hold the four wedges one after another, eight points each.
    const int point = slice32(u, v) + 8 * quadrant;
    *phase = DECv32_ANGL9600T[point];
    *magnitude = DECv32_MAG9600T[point];
    d->decoded = static_cast<int16_t>(VTB_decoder(&d->vtb, i, q));
    return d->decoded;
}

int16_t FSE_decision_64pt(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    retrain_detect(d, i, q);
    i *= 2.049f;
    q *= 2.049f;
    // The signs and whether each coordinate reaches 4 pick one of 16 groups, so only four
    // distances need computing. For i = 5, q = -1 the group is 8 + 2 = 10, entries 40 to 43.
    const int group = (i >= 0 ? 8 : 0) | (q >= 0 ? 4 : 0) | (i >= 4 || i <= -4 ? 2 : 0) |
                      (q >= 4 || q <= -4 ? 1 : 0);
    float best = 100;
    int point = group * 4;
    for (int j = 0; j < 4; ++j) {
        const float di = i - DECv32_IMAP64[group * 4 + j], dq = q - DECv32_QMAP64[group * 4 + j];
        const float dist = di * di + dq * dq;
        if (dist < best) {
            best = dist;
            point = group * 4 + j;
        }
    }
    *phase = DECv32_ANGL12000[point];
    *magnitude = DECv32_MAG12000[point] * 0.488f;
    d->decoded = static_cast<int16_t>(VTB_decoder(&d->vtb, i, q));
    return d->decoded;
}

int16_t FSE_decision_128pt(FSE *e, float *phase, float *magnitude)
{
    DECv32 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    retrain_detect(d, i, q);
    i *= 2.025f;
    q *= 2.025f;
    float u, v;
    const int quadrant = wedge(i, q, &u, &v);
    const int point = slice128(u, v) + 32 * quadrant;
    *phase = DECv32_ANGL14400[point];
    *magnitude = DECv32_MAG14400[point] * 0.494f;
    d->decoded = static_cast<int16_t>(VTB_decoder(&d->vtb, i, q));
    return d->decoded;
}

void RxClampV32(uint32_t *rxData, int count)
{
    for (int n = 0; n < count; ++n)
        rxData[n] = 255;
}

int32_t CalcTurnAroundDelay(int32_t roundTrip, float delay1, float delay2, float delay3)
{
    // The three delays are summed before rounding, so their fractions are not lost one by one:
    // three of 10.4 take 31 off, not 30. A round trip shorter than the delays gives 0.
    const int32_t t = roundTrip - roundNearest(delay1 + delay2 + delay3);
    return t < 0 ? 0 : t;
}

} // extern "C"
