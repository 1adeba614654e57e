// The V.22 (1200 bit/s) and V.22bis (2400 bit/s) pump: the start-up in the
// originating, answering and local-loop roles, the 1200 and 2400 bit/s
// connect phases, data mode with the far end's retrain request, and the
// retrain.  Per 20-ms block it takes 12 symbols and 160 samples and gives
// 160 samples and the symbols received (600 baud).
//
// Transmit: scrambler, the quadrant-differential encoder, the modulating
// pulse shaper (24000 Hz inside, 8000 Hz out).  Receive: the band-pass
// rate converter (8000 -> 7200 Hz), AGC, timing recovery, the equaliser
// with carrier recovery and the rate's slicer.
//
// Contexts: create and delete in the pump manager inside a float section;
// V22_modem and V22_status on the sample path inside the period's float
// section.
#include "controller/os/sysdep.h"
#include "lowspeed/equaliser.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/fsk_filters.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/qrk.h"
#include "lowspeed/scrambler.h"
#include "lowspeed/timing.h"
#include "lowspeed/tone.h"
#include "lowspeed/v22_tables.h"

namespace
{

const float kPi = 3.14159265358979f;
const float kTwoPi = 6.28318530717959f;

enum {
    kBlockSamples = 160,
    kBlockSymbols = 12,
    kPieces = 4, // of the answer-signal detection
    kPieceSamples = 40,
    kShaperTaps = 120,
    kFilterTaps = 270,
    kEqualiserTaps = 25,
    // 160 samples at 8000 Hz become 160 * 9 / 10 = 144 at 7200 Hz, which is 12 per symbol; two
    // more places are spare.
    kAt7200Max = kBlockSamples * 9 / 10 + 2,
    // A block carries 12 symbols nominally. The extra room is for blocks in which timing recovery
    // yields more, and DemodDataV22 stops at this limit.
    kRxSymbolsMax = 16,
    kBufferSymbols = 16
};

// Protocol functions by index, and the code V22_status reports for each.
enum V22Protocol {
    V22_PROTOCOL_DATA = 0,
    V22_PROTOCOL_ORIGINATE = 1,
    V22_PROTOCOL_ANSWER = 2,
    V22_PROTOCOL_LOCAL_LOOP = 3,
    // V22_modem takes this value through its default case, so a new protocol needs its own case
    // there and in reportedProtocol.
    V22_PROTOCOL_RETRAIN = 6
};

// fail puts these into the status byte along with the failed flag. Carrier lost is the exception:
// v22_data sets it without that flag and stays in data mode.
enum V22Code {
    V22_CODE_CARRIER_LOST = 16,
    V22_CODE_NO_ANSWER = 17,
    V22_CODE_NO_UNSCRAMBLED_ONES = 19,
    V22_CODE_ORIGINATE_NO_S1 = 20,
    V22_CODE_ANSWER_NO_S1 = 21,
    V22_CODE_LOOP_TIMEOUT = 22,
    V22_CODE_NOT_TRAINED_2400 = 23,
    V22_CODE_NOT_TRAINED_1200 = 24
};

// V22_modem clears the low three bits at the start of each well-formed call, so connected, failed
// and data describe the current block. The bits above them (0x10, and 0x08 and 0x20 out of 0x29)
// stay set until the modem is created again.
enum V22Flag {
    V22_FLAG_CONNECTED = 0x01,
    V22_FLAG_FAILED = 0x02,
    V22_FLAG_DATA = 0x04,
    V22_FLAG_TRAINED = 0x29, // with connected
    V22_FLAG_SIGNALLING = 0x10
};
// The loop bit is cleared on each call and set again by v22_local_loop; the training bit stays
// once set.
enum V22Flag2 { V22_FLAG2_LOOP = 0x02, V22_FLAG2_TRAINING = 0x08 };

// Transmit patterns, symbol values before scrambling.
enum V22Pattern { V22_TX_S1 = 0, V22_TX_ONES_1200 = 1, V22_TX_ONES_2400 = 2 };

// Equaliser modes.
enum { V22_EQ_FROZEN = 1, V22_EQ_ADAPT = 2, V22_EQ_TRACK = 3 };

// Quadrant change of each dibit (00 +90, 01 0, 10 +180, 11 +270 degrees),
// in encoder-table steps of a quarter turn (4).
const int32_t SMCv22_PMAP[4] = {4, 0, 8, 12};
// The 16 points by encoder index (quadrant * 4 + point bits); the 1200
// bit/s tables hold each quadrant's 01 point in all four places.
const float SMCv22_IMAP_2400BPS[16] = {1, 3, 1, 3, -1, -1, -3, -3, -1, -3, -1, -3, 1, 1, 3, 3};
// Each quadrant is the one before it turned by 90 degrees: index 1 is (3, 1), index 5 is (-1, 3),
// index 9 is (-3, -1). The point bits therefore read the same when the receiver's carrier is off
// by a quarter turn, and only the quadrant needs differential coding.
const float SMCv22_QMAP_2400BPS[16] = {1, 1, 3, 3, 1, 3, 1, 3, -1, -1, -3, -3, -1, -3, -1, -3};
// These points have power 9 + 1 = 10, which is also the mean of the 2400 set, (2 + 10 + 10 + 18) /
// 4, so a rate change leaves the mean level alone.
const float SMCv22_IMAP_1200BPS[16] = {3, 3, 3, 3, -1, -1, -1, -1, -3, -3, -3, -3, 1, 1, 1, 1};
const float SMCv22_QMAP_1200BPS[16] = {1, 1, 1, 1, 3, 3, 3, 3, -1, -1, -1, -1, -3, -3, -3, -3};

// The answer signals, by 40-sample piece: A the unscrambled ones (their
// lines at 2250 and 2850 Hz) or the 2225 Hz answer tone; B the ones with
// the 1800 Hz guard tone.
const float MTDv22_TONES[3] = {2225.0f, 2250.0f, 2850.0f};
const float MTDv22_TONES2[3] = {1800.0f, 2250.0f, 2850.0f};
const MTD_CONFIG MTDv22_ARRAY = {MTDv22_TONES, 3, 0.91f, 1.58e-5f, 0.96f};
const MTD_CONFIG MTDv22_ARRAY2 = {MTDv22_TONES2, 3, 0.91f, 1.58e-5f, 0.96f};
// S1's lines, run on the receive filter's 7200-Hz output (the notches are
// laid out for 8000 Hz: 2100, 2400, 2700 and 900, 1200, 1500 Hz there).
const float V22_S1_HC_TONES[3] = {2333.33f, 2666.67f, 3000.0f};
// A notch laid out for frequency f at 8000 Hz falls on f * 7200 / 8000 here, so the 900 Hz line
// needs the entry 900 * 8000 / 7200 = 1000.
const float V22_S1_LC_TONES[3] = {1000.0f, 1333.33f, 1666.67f};
const MTD_CONFIG V22_S1_HC_ARRAY = {V22_S1_HC_TONES, 3, 0.91f, 1.58e-5f, 0.96f};
const MTD_CONFIG V22_S1_LC_ARRAY = {V22_S1_LC_TONES, 3, 0.91f, 1.58e-5f, 0.96f};

// Samples come in at full scale 1 and go out scaled by the record's
// transmit scale of 15040.
//
// The answer tone; the detector half tells the local loop when the line
// has gone quiet.
const TONE_CONFIG TONEv22_CFG = {
    2100.0f, 0.23f, 0.0f, 0.75f, 0.01f, 1e-8f, 0.9375f, ToneLPF, 53, 0, 0.5f, 40,
};
// Phase step per sample in radians, about 1.7475; v22_answer writes it over the tone generator's
// own step once the answer tone is no longer needed.
const float kGuardIncrement = kTwoPi * 2225.0f / 8000.0f;

// Data at about -19 dBm0 before the transmit gain: the shaper's samples of
// points of mean power 10 have an RMS of about 1.9.
const float kShaperGain = 0.0864f;

// Receive: the AGC brings the passband to the RMS of points of power 10.
const float kAgcStay[2] = {0.99f, 0.99f};
// On a carrier, points of power 10 have a mean square of 10 / 2 = 5, and the target 2.236 is the
// square root of that.
const AGC_CFG kAgcConfig = {2.236f, 0.0009f,   0.00045f, 5000.0f,      0.1f,
                            40,     {0, 0, 0}, kAgcStay, {0.2f, 0.5f}, 0.1f};
const float kSteps[2] = {0.002f, 0.0005f};
const float kLoopK1[3] = {0.2f, 0.1f, 0.05f};
const float kLoopK2[3] = {0.0f, 0.01f, 0.002f};

// The state of the running protocol. A state number means something only together with the
// protocol, except that 8 to 13 are shared by the three start-ups through connectPhases.
struct V22Control {
    int16_t protocol;
    int16_t state;
    int32_t timer; // ms
    // Milliseconds of pattern heard, not blocks. A counts S1 and B scrambled ones, but in
    // originating state 3 A counts the unscrambled ones, so it has to be cleared before state 5
    // uses it for S1.
    int32_t counterA, counterB;
    // Set by one good block in state 10 or 12 and kept, so that the decision at the end of the
    // phase doesn't hang on the last block alone.
    int16_t trained;
    uint32_t timeout;
    TONE *tone;
    MTD *answerA, *answerB, *s1;
    int16_t runA, runB; // consecutive pieces
};

// The signal path in both directions. buffer, the filter configurations and the equaliser's are
// given pointers to arrays inside this struct, so a chain must stay at the address where initChain
// built it.
struct V22Chain {
    SDM scrambler, descrambler;
    SMC encoder;
    SMC_BUFFER buffer;
    float bufferI[kBufferSymbols], bufferQ[kBufferSymbols];
    int32_t bufferIndex[kBufferSymbols];
    PPS shaper;
    float shaperCos[kShaperTaps], shaperSin[kShaperTaps];
    MRF filter;
    float filterTaps[kFilterTaps];
    AGC agc;
    SRE timing;
    FSE equaliser;
    float equaliserI[kEqualiserTaps], equaliserQ[kEqualiserTaps];
    float phaseTable[6];
    int16_t adaptSwitch[3]; // the receiver's adaptation switches (on)
    int16_t txRate, rxRate;
    int16_t lowBandTx;
    // Encoder quadrant, 0 to 3, of the last symbol decided. It is carried from block to block,
    // because the first symbol of a block is decoded against the last one of the block before.
    uint32_t previousQuadrant;
    int16_t signal; // the AGC's active flag of the last block
    // The filter's output before the gain control. The S1 detectors read it after DemodDataV22 has
    // returned, so it has to stay as the filter left it.
    float at7200[kAt7200Max];
    int32_t at7200Count;
    float timed[kAt7200Max + 4];
    uint32_t raw[kRxSymbolsMax]; // symbols as decided, before descrambling
    int32_t rawCount;
};

} // namespace

// Holds allocations and pointers into itself, so it can't be copied or moved as plain memory.
struct V22Modem {
    V22Config cfg;
    uint8_t status, flags, flags2;
    V22Control control;
    V22Chain chain;
};

namespace
{

// Brings an angle into the range from 0 up to, but not including, two pi.
float wrap(float a)
{
    a = fFltutlFMode(a, kTwoPi);
    if (a < 0)
        a += kTwoPi;
    // Adding two pi to a tiny negative angle such as -1e-9 rounds to two pi itself in float; this
    // keeps the upper end out of the range.
    return a >= kTwoPi ? 0 : a;
}

// ---- rates, slicers and the chains -------------------------------------------------

float squared(float x)
{
    return x * x;
}

// The point nearest the equaliser's output: its phase and magnitude in
// place, its encoder index answered.
int16_t decide(float *phase, float *magnitude, bool rate2400)
{
    const float x = *magnitude * static_cast<float>(fltutl_cos(*phase));
    const float y = *magnitude * static_cast<float>(fltutl_sin(*phase));
    const float *I = rate2400 ? SMCv22_IMAP_2400BPS : SMCv22_IMAP_1200BPS;
    const float *Q = rate2400 ? SMCv22_QMAP_2400BPS : SMCv22_QMAP_1200BPS;
    int best = 0;
    float bestDistance = 1e30f;
    // At 1200 the four places of a quadrant hold one point, so looking at every fourth index is
    // enough.
    for (int i = 0; i < 16; i += rate2400 ? 1 : 4) {
        const float d = squared(x - I[i]) + squared(y - Q[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    if (rate2400) {
        *phase = DECv22_ANGL24[best];
        // The squared magnitudes are 2, 10 or 18, so the limits 3 and 12 tell the three rings
        // apart without a square root. An output near (2.6, 1.2) goes to index 1, the point (3,
        // 1), with m2 = 10 and magnitude 3.162.
        const float m2 = squared(I[best]) + squared(Q[best]);
        *magnitude = m2 < 3 ? 1.41421356f : m2 < 12 ? 3.16227766f : 4.24264069f;
        return static_cast<int16_t>(best);
    }
    *phase = DECv22_ANGL12[best >> 2];
    *magnitude = 3.1623f;
    // The search answers 0, 4, 8 or 12; setting the low bit gives the index of the quadrant's 01
    // point, as the 2400 set numbers it.
    return static_cast<int16_t>(best | 1);
}

} // namespace

extern "C" {
// The equaliser calls its slicer through a pointer with this signature. The rate is fixed by which
// of the two functions SetRxRate installs, so the FSE argument goes unused.
int16_t FSEv22_decision12(FSE *, float *phase, float *magnitude)
{
    return decide(phase, magnitude, false);
}
int16_t FSEv22_decision24(FSE *, float *phase, float *magnitude)
{
    return decide(phase, magnitude, true);
}
}

namespace
{

// Switches the transmit side between symbols of 2 and 4 bits, in the scrambler and the encoder
// together; one without the other would split the words wrongly.
void SetTxRate(V22Chain &c, int rate)
{
    c.txRate = static_cast<int16_t>(rate);
    const bool r2400 = rate == 2400;
    SDM_CONFIG s = SDMv22_CFG;
    s.bits = r2400 ? 4 : 2;
    // Saved across SDM_init, so that the scrambled stream runs on through a rate change and the
    // far end's descrambler keeps its place.
    const uint32_t reg = c.scrambler.shiftRegister;
    SDM_init(&c.scrambler, &s);
    c.scrambler.shiftRegister = reg;
    // At 2400 the dibit for the quadrant is in bits 2 and 3 and the point in bits 0 and 1: word 13
    // is dibit 11, +270 degrees, with point 01. At 1200 the word is the dibit itself and no point
    // bits pass.
    c.encoder.cfg.quadrantShift = r2400 ? 2 : 0;
    c.encoder.cfg.passMask = r2400 ? 3u : 0u;
    c.encoder.cfg.inPhase = r2400 ? SMCv22_IMAP_2400BPS : SMCv22_IMAP_1200BPS;
    c.encoder.cfg.quadrature = r2400 ? SMCv22_QMAP_2400BPS : SMCv22_QMAP_1200BPS;
}

// The receive side's rate is set apart from the transmit side's because connectPhases raises it
// earlier. The slicer is written into the equaliser's configuration, so the equaliser must have
// been initialised before this runs.
void SetRxRate(V22Chain &c, int rate)
{
    c.rxRate = static_cast<int16_t>(rate);
    SDM_CONFIG s = SDMv22_CFG;
    s.bits = rate == 2400 ? 4 : 2;
    const uint32_t reg = c.descrambler.shiftRegister;
    SDM_init(&c.descrambler, &s);
    c.descrambler.shiftRegister = reg;
    c.equaliser.cfg.slicer = rate == 2400 ? FSEv22_decision24 : FSEv22_decision12;
    // The 16 points carry their level: the gain holds from here on.
    if (rate == 2400)
        QRKAgcFreeze();
}

// Frozen holds the taps but leaves carrier recovery running; adapt trains the taps with carrier
// recovery off; track runs both.
void SetAdaptEqV22(V22Chain &c, int mode)
{
    c.equaliser.adaptationOn = static_cast<int16_t>(mode != V22_EQ_FROZEN);
    c.equaliser.carrierOn = static_cast<int16_t>(mode == V22_EQ_TRACK || mode == V22_EQ_FROZEN);
}

uint32_t symbolMask(int rate)
{
    return rate == 2400 ? 15u : 3u;
}

// Modulates 12 symbols into 160 samples.
void ModDataV22(V22Chain &c, const uint32_t *symbols, bool scramble, float *out)
{
    uint16_t words[kBlockSymbols];
    // Higher bits are dropped here, so the all-ones value 15 goes out as 3 while the transmit rate
    // is 1200.
    const uint32_t mask = symbolMask(c.txRate);
    for (int i = 0; i < kBlockSymbols; ++i)
        words[i] = static_cast<uint16_t>(symbols[i] & mask);
    if (scramble)
        SDM_scrambler(&c.scrambler, words, kBlockSymbols);
    // The position is put back after encoding so that the shaper starts at the place where this
    // block's symbols were written.
    const int32_t start = c.buffer.position;
    SMC_encoder(&c.encoder, &c.buffer, words, kBlockSymbols);
    c.buffer.position = start;
    // 12 symbols times 40 phases, taken in steps of 3, give 160 samples. If fewer come, the rest
    // is zeroed so that the caller gets a full block.
    const int n = PPS_filter(&c.shaper, &c.buffer, out, kBlockSymbols);
    for (int i = n; i < kBlockSamples; ++i)
        out[i] = 0;
}

// S1 is the dibits 00 and 11 in turn, +90 and then +270 degrees, so the carrier swings between two
// neighbouring quadrants. A block has an even number of symbols, which lets the pattern run on
// across blocks without a break.
void MakeTxData(int type, uint32_t *symbols)
{
    for (int i = 0; i < kBlockSymbols; ++i)
        symbols[i] = type == V22_TX_S1 ? (i & 1 ? 3u : 0u) : type == V22_TX_ONES_1200 ? 3u : 15u;
}

// Doesn't set the rate: the caller must have chosen a transmit rate that fits the pattern.
void sendPattern(V22Chain &c, int type, bool scramble, float *out)
{
    uint32_t symbols[kBlockSymbols];
    MakeTxData(type, symbols);
    ModDataV22(c, symbols, scramble, out);
}

void silence(float *out)
{
    for (int i = 0; i < kBlockSamples; ++i)
        out[i] = 0;
}

// Receives a block: the symbols as decided go to c.raw, decoded into
// symbol words (quadrant change, then the point bits at 2400).
int DemodDataV22(V22Chain &c, const float *in)
{
    int n = MRF_filter(&c.filter, in, c.at7200, kBlockSamples);
    c.at7200Count = n;
    // The gain control works on a copy in place, which leaves at7200 for the S1 test.
    float gained[kAt7200Max];
    for (int i = 0; i < n; ++i)
        gained[i] = c.at7200[i];
    c.signal = static_cast<int16_t>(AGC_agc(&c.agc, gained, n));
    n = SRE_recover(&c.timing, gained, c.timed, n);
    int symbols = 0;
    FSE &e = c.equaliser;
    for (int used = 0; used < n && symbols < kRxSymbolsMax;) {
        // The equaliser is fed just up to its next symbol, so a call has one code to deliver at
        // most. The minimum of 1 keeps the loop moving when the count is at zero.
        int chunk = e.untilSymbol > 0 ? e.untilSymbol : 1;
        if (chunk > n - used)
            chunk = n - used;
        int16_t code;
        const int got = FSE_receive(&e, c.timed + used, &code, chunk);
        used += chunk;
        if (got != 1)
            continue;
        const uint32_t quadrant = (static_cast<uint32_t>(code) >> 2) & 3u;
        // Unsigned subtraction with the mask gives the turn modulo 4: from quadrant 3 to quadrant
        // 0 is (0 - 3) & 3 = 1, a change of 4 in the table, which is dibit 00.
        const uint32_t change = ((quadrant - c.previousQuadrant) & 3u) * 4u;
        c.previousQuadrant = quadrant;
        uint32_t dibit = 0;
        // Looks the dibit up backwards in the transmit table. That table holds 0, 4, 8 and 12 once
        // each, so one entry matches.
        for (uint32_t d = 0; d < 4; ++d)
            if (static_cast<uint32_t>(SMCv22_PMAP[d]) == change)
                dibit = d;
        // With the previous quadrant 2, code 13 (quadrant 3, point 01) gives dibit 00 and the word
        // 1 at 2400, or 0 at 1200.
        c.raw[symbols++] =
            c.rxRate == 2400 ? (dibit << 2) | (static_cast<uint32_t>(code) & 3u) : dibit;
    }
    c.rawCount = symbols;
    return symbols;
}

// Works on a copy, so c.raw can still be tested for unscrambled patterns. The register depends on
// the symbols passed through it, which is why start-up states call this even when they drop the
// result.
void descramble(V22Chain &c, uint32_t *out, int n)
{
    uint16_t words[kRxSymbolsMax];
    for (int i = 0; i < n; ++i)
        words[i] = static_cast<uint16_t>(c.raw[i]);
    SDM_descrambler(&c.descrambler, words, n);
    for (int i = 0; i < n; ++i)
        out[i] = words[i];
}

void RxClampV22(uint32_t *rxSymbols, uint32_t *rxCount)
{
    // All ones whatever the rate. Callers get a full block of 12 symbols although no data has been
    // received.
    for (int i = 0; i < kBlockSymbols; ++i)
        rxSymbols[i] = 15;
    *rxCount = kBlockSymbols;
}

// ---- pattern tests ----------------------------------------------------------------

int hitMs(int n)
{
    // One symbol lasts 1000 / 600 ms and the result is cut to whole milliseconds: 12 symbols give
    // 20, 11 give 18.
    return n * 1000 / 600;
}

// Answers the block's length in ms when it is close enough to all ones, else 0. sum and sum2
// combine so that e - m is the summed squared distance from the pattern. At 1200 with 12 symbols e
// is 108 and the limit at 0.85 is 91.8: one symbol of 0 leaves 99 and passes, two leave 90 and
// fail.
int Detect_1s(const uint32_t *v, int n, int rate, float threshold)
{
    if (n <= 0)
        return 0;
    const float h = rate == 2400 ? 15.0f : 3.0f;
    float sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        sum += h * static_cast<float>(v[i]);
        sum2 += static_cast<float>(v[i]) * static_cast<float>(v[i]);
    }
    const float e = static_cast<float>(n) * h * h;
    float m = 2 * sum - sum2;
    if (m < 0)
        m = -m;
    return m > threshold * e ? hitMs(n) : 0;
}

// Looks for S1 in the dibits of 2400 bit/s words, expecting 3 at even places and 0 at odd ones.
// For 12 symbols c is 54 and the limit 53.46, so one dibit off by 1 gives 53 and fails.
int Detect_Retrain(const uint32_t *v, int n)
{
    if (n <= 0)
        return 0;
    float s = 0, a = 0, c = 0;
    for (int i = 0; i < n; ++i) {
        const float q = static_cast<float>((v[i] >> 2) & 3u);
        s += q * q;
        if ((i & 1) == 0) {
            a += 3 * q;
            c += 9;
        }
    }
    float d = 2 * a - s;
    // S1 that starts on the other symbol has 0 at the even places, so d comes out as -54 for 12
    // symbols; dropping the sign accepts that alignment too.
    if (d < 0)
        d = -d;
    return d >= 0.99f * c ? hitMs(n) : 0;
}

// ---- the control ---------------------------------------------------------------------

int tick(V22Control &k)
{
    // Must run once per block, since 160 samples at 8000 Hz last 20 ms. The time limits are
    // therefore met at multiples of 20: a test for 450 first holds at 460.
    k.timer += 20;
    return k.timer;
}

bool expired(const V22Control &k)
{
    return static_cast<uint32_t>(k.timer) > k.timeout;
}

// Reports the failure but leaves the state and the timer as they are. The next call runs the same
// state again, and a start-up can still succeed there if the pattern turns up late.
void fail(V22Modem *m, int code)
{
    m->status = static_cast<uint8_t>(code);
    m->flags |= V22_FLAG_FAILED;
}

// Leaves trained and the runs of the answer detectors alone.
void clearPhase(V22Control &k)
{
    k.timer = 0;
    k.counterA = 0;
    k.counterB = 0;
}

void moveTo(V22Modem *m, int state)
{
    V22Control &k = m->control;
    k.state = static_cast<int16_t>(state);
    // These are the entries to the 2400 and the 1200 connect phases. Both count their time from
    // zero and start by training the taps.
    if (state == 8 || state == 12) {
        clearPhase(k);
        SetAdaptEqV22(m->chain, V22_EQ_ADAPT);
    }
}

// The answer signal in the block: each 40-sample piece goes to both
// detectors and is zeroed unless A has reported in two pieces running;
// found when A reports in the last piece or B in more than two running.
bool Detect_v22(V22Modem *m, float *samples)
{
    V22Control &k = m->control;
    bool found = false;
    for (int p = 0; p < kPieces; ++p) {
        float *piece = samples + p * kPieceSamples;
        const bool a = MTD_detect(k.answerA, piece, kPieceSamples) == TONE_PRESENT;
        const bool b = MTD_detect(k.answerB, piece, kPieceSamples) == TONE_PRESENT;
        // The runs are kept in the control and go on across blocks. A piece is 5 ms, so B has to
        // report for 15 ms.
        k.runA = static_cast<int16_t>(a ? k.runA + 1 : 0);
        k.runB = static_cast<int16_t>(b ? k.runB + 1 : 0);
        // Zeroing comes after both detectors have seen the piece, and it changes the caller's
        // buffer, so v22_originate passes a copy.
        if (k.runA < 2)
            for (int i = 0; i < kPieceSamples; ++i)
                piece[i] = 0;
        found = (p == kPieces - 1 && a) || k.runB > 2 ? true : found;
    }
    return found;
}

// S1 and scrambled ones (states 5 and 6, answer 3, local loop 3).
void testS1AndOnes(V22Modem *m, int symbols, bool answerer)
{
    V22Control &k = m->control;
    V22Chain &c = m->chain;
    // Without symbols or signal both counters hold their values, so a dropout neither adds to a
    // pattern nor ends it by a reset.
    if (symbols <= 0 || !c.signal)
        return;
    // Needs DemodDataV22 to have run for this block. Under 60 ms a miss starts the count again;
    // from there on it is kept, so that callers can see S1 end as a block which adds nothing.
    if (MTD_detect(k.s1, c.at7200, c.at7200Count) == TONE_PRESENT)
        k.counterA += 20;
    else if (k.counterA < 60)
        k.counterA = 0;
    // Ones in the raw symbols are unscrambled ones and mustn't count as scrambled. The descrambler
    // isn't run for such a block.
    if (!Detect_1s(c.raw, symbols, c.rxRate, 0.85f)) {
        uint32_t d[kRxSymbolsMax];
        descramble(c, d, symbols);
        const int r = Detect_1s(d, symbols, c.rxRate, 0.85f);
        k.counterB += r;
        // Only the answering side drops a short run at a miss. With 20 ms a block, the limit of
        // 230 used by the callers takes 12 full blocks.
        if (answerer && r == 0 && k.counterB < 60)
            k.counterB = 0;
    }
}

// Needs at least eight ones words at the end of the block; errors before them don't matter, and an
// empty block fails.
bool RxTrained2400(const uint32_t *v, int n)
{
    int run = 0;
    for (int i = n - 1; i >= 0 && v[i] == 15; --i)
        ++run;
    return run > 7;
}

bool RxTrained1200(const uint32_t *v, int n)
{
    // Without this an empty block would pass the loop and count as trained.
    if (n <= 0)
        return false;
    for (int i = 0; i < n; ++i)
        if (v[i] != 3)
            return false;
    return true;
}

// The status code is what makes V22_modem change to data mode after this block.
void connected(V22Modem *m, int code)
{
    m->flags |= V22_FLAG_TRAINED;
    m->status = static_cast<uint8_t>(code);
}

// States 8 to 13, shared by the three start-ups.
void connectPhases(V22Modem *m, const float *rx, float *tx)
{
    V22Control &k = m->control;
    V22Chain &c = m->chain;
    m->flags2 |= V22_FLAG2_TRAINING;
    // The start-up functions come here before their own tick, so the timer still moves once per
    // block.
    const int t = tick(k);
    // Taken before the switch, so a new state changes the pattern sent from the next block on.
    const bool at2400 = k.state >= 10 && k.state <= 11;
    sendPattern(c, at2400 ? V22_TX_ONES_2400 : V22_TX_ONES_1200, true, tx);
    const int n = DemodDataV22(c, rx);
    uint32_t d[kRxSymbolsMax];
    descramble(c, d, n);
    switch (k.state) {
    case 8:
        // The receiver decides on 16 points from 460 ms on, while ones still go out at 1200.
        // Transmit follows at 620 ms, and the check for trained ones ends at 800 ms.
        if (t >= 450) {
            SetRxRate(c, 2400);
            k.state = 9;
        }
        break;
    case 9:
        if (t > 600) {
            SetTxRate(c, 2400);
            SetAdaptEqV22(c, V22_EQ_TRACK);
            k.state = 10;
        }
        break;
    case 10:
        if (RxTrained2400(d, n))
            k.trained = 1;
        if (t > 790) {
            if (k.trained)
                connected(m, V22_ST_CONNECTED_2400);
            else {
                // The configured timeout starts afresh for the extra wait, and one good block is
                // then enough to connect.
                k.timer = 0;
                k.state = 11;
            }
        }
        break;
    case 11:
        if (RxTrained2400(d, n))
            connected(m, V22_ST_CONNECTED_2400);
        else if (expired(k))
            fail(m, V22_CODE_NOT_TRAINED_2400);
        break;
    case 12:
        if (RxTrained1200(d, n))
            k.trained = 1;
        // The 1200 path has no rate change; it reaches its decision at 760 ms.
        if (t >= 756) {
            if (k.trained) {
                SetAdaptEqV22(c, V22_EQ_TRACK);
                connected(m, V22_ST_CONNECTED_1200);
            } else {
                k.timer = 0;
                k.state = 13;
            }
        }
        break;
    case 13:
        if (RxTrained1200(d, n))
            connected(m, V22_ST_CONNECTED_1200);
        else if (expired(k))
            fail(m, V22_CODE_NOT_TRAINED_1200);
        break;
    default:
        break;
    }
}

// The caller listens first: state 1 hunts the answer signal, 3 confirms unscrambled ones, 4 waits
// in silence, 5 sends S1 if 2400 is wanted and 6 sends scrambled ones. What the far end sends then
// picks the 2400 or the 1200 connect phases.
void v22_originate(V22Modem *m, const float *rx, float *tx)
{
    V22Control &k = m->control;
    V22Chain &c = m->chain;
    if (k.state >= 8) {
        connectPhases(m, rx, tx);
        return;
    }
    const int t = tick(k);
    // A copy, because Detect_v22 blanks pieces of the block it tests.
    float block[kBlockSamples];
    for (int i = 0; i < kBlockSamples; ++i)
        block[i] = rx[i];
    switch (k.state) {
    case 0:
        silence(tx);
        clearPhase(k);
        SetTxRate(c, 1200);
        SetRxRate(c, 1200);
        k.state = 1;
        break;
    case 1:
        silence(tx);
        if (Detect_v22(m, block)) {
            // The receiver gets its first block here, with the pieces before the answer signal
            // blanked.
            DemodDataV22(c, block);
            k.timer = 0;
            m->flags |= V22_FLAG_SIGNALLING;
            k.state = 3;
        } else if (expired(k))
            fail(m, V22_CODE_NO_ANSWER);
        break;
    case 3: {
        silence(tx);
        const int n = DemodDataV22(c, block);
        // Adds up over all blocks and isn't reset by a miss; 145 ms is passed at the eighth full
        // block.
        k.counterA += Detect_1s(c.raw, n, 1200, 0.85f);
        if (k.counterA > 145) {
            // S1 follows 456 ms after the ones were found; counter A counts
            // S1 from state 5 on.
            clearPhase(k);
            k.state = 4;
        } else if (expired(k))
            fail(m, V22_CODE_NO_UNSCRAMBLED_ONES);
        break;
    }
    case 4: {
        silence(tx);
        uint32_t d[kRxSymbolsMax];
        // The symbols are dropped; the call fills the descrambler's register before the scrambled
        // ones arrive.
        descramble(c, d, DemodDataV22(c, block));
        if (t > 456) {
            SetAdaptEqV22(c, V22_EQ_FROZEN);
            // The timer isn't cleared here, so the limits 563 and 1470 in the next two states also
            // count from the start of state 4. S1 goes out in the blocks from 480 to 580 ms.
            k.state = 5;
        }
        break;
    }
    case 5:
    case 6: {
        if (k.state == 5 && m->cfg.txRate == 2400)
            sendPattern(c, V22_TX_S1, false, tx);
        else
            sendPattern(c, V22_TX_ONES_1200, true, tx);
        // Read before the test below changes the counter. S1 is over when it had reached 60 ms and
        // this block added nothing. If it ended during state 5, the kept count shows that at the
        // first block of state 6.
        const bool s1Before = k.counterA >= 60;
        const int n = DemodDataV22(c, block);
        const int a = k.counterA;
        testS1AndOnes(m, n, false);
        const bool s1Now = k.counterA > a;
        if (k.state == 5) {
            if (t > 563)
                k.state = 6;
        } else if (s1Before && !s1Now) {
            m->flags2 |= V22_FLAG2_TRAINING;
            moveTo(m, 8);
        } else if (k.counterB > 230) {
            m->flags2 |= V22_FLAG2_TRAINING;
            moveTo(m, 12);
        } else if (t > 1470)
            fail(m, V22_CODE_ORIGINATE_NO_S1);
        break;
    }
    default:
        silence(tx);
        break;
    }
}

// The answering side sends an optional answer tone, then unscrambled ones, and waits for the
// caller's pattern. S1 leads through its own S1 in state 4 to the 2400 phases, scrambled ones lead
// to the 1200 phases.
void v22_answer(V22Modem *m, const float *rx, float *tx)
{
    V22Control &k = m->control;
    V22Chain &c = m->chain;
    if (k.state >= 8) {
        connectPhases(m, rx, tx);
        return;
    }
    const int t = tick(k);
    switch (k.state) {
    case 0:
        silence(tx);
        if (m->cfg.options2 & V22_OPT2_ANSWER_TONE) {
            k.timer = 0;
            k.state = 1;
            break;
        }
        // Without the answer tone this block does the set-up that state 1 does at its end.
        k.state = 2;
        m->flags |= V22_FLAG_SIGNALLING;
        SetTxRate(c, 1200);
        SetRxRate(c, 1200);
        break;
    case 1:
        TONE_generate(k.tone, tx, kBlockSamples);
        if (t > 3300) {
            k.timer = 0;
            k.state = 2;
            m->flags |= V22_FLAG_SIGNALLING;
            SetTxRate(c, 1200);
            SetRxRate(c, 1200);
        }
        break;
    case 2:
        // The modulator starts on ones; the line stays quiet this block.
        sendPattern(c, V22_TX_ONES_1200, false, tx);
        // Overwrites the samples just made; the shaper and the encoder keep their history from
        // them.
        silence(tx);
        k.tone->increment = kGuardIncrement;
        // Changes the generator's own configuration for good, so this state may be passed only
        // once after creation.
        k.tone->cfg.amplitude *= 0.71f;
        // Until the caller is heard the equaliser would only learn the
        // line's noise, and start the 2400 decisions from there.
        SetAdaptEqV22(c, V22_EQ_FROZEN);
        k.timer = 0;
        k.state = 3;
        break;
    case 3: {
        sendPattern(c, V22_TX_ONES_1200, false, tx);
        if (t > 1470)
            TONE_generate(k.tone, tx, kBlockSamples);
        const bool s1Before = k.counterA >= 60;
        const int a = k.counterA;
        const int n = DemodDataV22(c, rx);
        testS1AndOnes(m, n, true);
        const bool s1Now = k.counterA > a;
        // The end of S1 is looked at first, so a caller that offers 2400 gets it if the
        // configuration allows. Otherwise its S1 is passed over and the 1200 path waits for the
        // scrambled ones.
        int next = 0;
        if (s1Before && !s1Now && m->cfg.rxRate == 2400)
            next = 4;
        else if (k.counterB > 230)
            next = 12;
        if (next) {
            // Done here and not by moveTo, which leaves the counters and the equaliser alone for
            // state 4.
            clearPhase(k);
            SetAdaptEqV22(c, V22_EQ_ADAPT);
            m->flags2 |= V22_FLAG2_TRAINING;
            k.state = static_cast<int16_t>(next);
        } else if (expired(k))
            fail(m, V22_CODE_ANSWER_NO_S1);
        break;
    }
    case 4: {
        sendPattern(c, V22_TX_S1, false, tx);
        uint32_t d[kRxSymbolsMax];
        descramble(c, d, DemodDataV22(c, rx));
        // First true at 100 ms, so five blocks of S1 are sent.
        if (t >= 98)
            moveTo(m, 8);
        break;
    }
    default:
        silence(tx);
        break;
    }
}

// Both directions use one band here and the modem trains on its own signal, so one state both
// sends S1 and looks for it.
void v22_local_loop(V22Modem *m, const float *rx, float *tx)
{
    V22Control &k = m->control;
    V22Chain &c = m->chain;
    m->flags2 |= V22_FLAG2_LOOP;
    if (k.state >= 8) {
        connectPhases(m, rx, tx);
        return;
    }
    const int t = tick(k);
    switch (k.state) {
    case 0:
        silence(tx);
        if (m->cfg.options2 & V22_OPT2_ANSWER_TONE) {
            k.timer = 0;
            k.state = 1;
            break;
        }
        k.timer = 0;
        k.state = 3;
        m->flags |= V22_FLAG_SIGNALLING;
        SetTxRate(c, 1200);
        SetRxRate(c, 1200);
        break;
    case 1:
        TONE_generate(k.tone, tx, kBlockSamples);
        if (t > 3300) {
            k.timer = 0;
            k.state = 2;
        }
        break;
    case 2:
        silence(tx);
        // The tone just sent may still come back on the line; the start-up goes on once the
        // detector finds it too weak.
        if (TONE_detect(k.tone, rx, kBlockSamples) == TONE_TOO_WEAK) {
            k.timer = 0;
            k.state = 3;
            m->flags |= V22_FLAG_SIGNALLING;
            SetTxRate(c, 1200);
            SetRxRate(c, 1200);
        }
        break;
    case 3: {
        if (k.counterA <= 97)
            sendPattern(c, V22_TX_S1, false, tx);
        else
            sendPattern(c, V22_TX_ONES_1200, true, tx);
        const int n = DemodDataV22(c, rx);
        testS1AndOnes(m, n, false);
        // Reached with the fifth block of S1, at 100 ms. It doesn't wait for S1 to end, since this
        // side is the one sending it.
        if (k.counterA >= 98) {
            m->flags2 |= V22_FLAG2_TRAINING;
            moveTo(m, 8);
        } else if (k.counterB > 230) {
            m->flags2 |= V22_FLAG2_TRAINING;
            moveTo(m, 12);
        } else if (expired(k))
            fail(m, V22_CODE_LOOP_TIMEOUT);
        break;
    }
    default:
        silence(tx);
        break;
    }
}

void resetReceiver(V22Chain &c);

void v22_data(V22Modem *m, const uint32_t *txSymbols, const float *rx, float *tx,
              uint32_t *rxSymbols, uint32_t *rxCount)
{
    V22Control &k = m->control;
    V22Chain &c = m->chain;
    m->flags |= V22_FLAG_CONNECTED | V22_FLAG_DATA;
    ModDataV22(c, txSymbols, (m->cfg.options & V22_OPT_SCRAMBLER) != 0, tx);
    const int n = DemodDataV22(c, rx);
    // Tested on the raw words because S1 is sent unscrambled, and only at 2400, where bits 2 and 3
    // hold the dibit.
    if (n > 0 && c.rxRate == 2400 && Detect_Retrain(c.raw, n)) {
        clearPhase(k);
        // The reset comes first: the equaliser is initialised again by it, and the mode and the
        // rates then have to be set on the new state.
        resetReceiver(c);
        SetAdaptEqV22(c, V22_EQ_FROZEN);
        SetTxRate(c, 1200);
        SetRxRate(c, 1200);
        // v22_retrain takes over at the next block. This block has already been modulated as data,
        // and its received symbols are replaced by ones.
        k.protocol = V22_PROTOCOL_RETRAIN;
        k.state = 0;
        RxClampV22(rxSymbols, rxCount);
        m->status = V22_ST_REMOTE_RETRAIN;
        return;
    }
    if (m->cfg.options & V22_OPT_DESCRAMBLER)
        descramble(c, rxSymbols, n);
    else
        for (int i = 0; i < n; ++i)
            rxSymbols[i] = c.raw[i];
    *rxCount = static_cast<uint32_t>(n);
    // Data mode goes on while the carrier is lost, so symbols are delivered again as soon as the
    // signal and the timing lock are back.
    if (!c.signal || !c.timing.locked) {
        RxClampV22(rxSymbols, rxCount);
        m->status = V22_CODE_CARRIER_LOST;
    } else
        m->status = V22_ST_DATA;
}

// Follows the far end's retrain: after S1 ends the receiver changes to 2400 first, then the
// transmitter, then carrier tracking starts and state 7 waits for ones.
void v22_retrain(V22Modem *m, const float *rx, float *tx)
{
    V22Control &k = m->control;
    V22Chain &c = m->chain;
    m->status = V22_ST_RETRAIN;
    const int t = tick(k);
    const bool at2400 = k.state >= 6;
    if (k.state == 0 && m->cfg.txRate == 2400 && c.txRate == 2400)
        sendPattern(c, V22_TX_ONES_2400, true, tx);
    else
        sendPattern(c, at2400 ? V22_TX_ONES_2400 : V22_TX_ONES_1200, true, tx);
    const int n = DemodDataV22(c, rx);
    uint32_t d[kRxSymbolsMax];
    descramble(c, d, n);
    bool s1Ended = false;
    if (k.state <= 3 && n > 0) {
        // A single block of S1 is enough to count here; the first block without it then marks the
        // end.
        if (MTD_detect(k.s1, c.at7200, c.at7200Count) == TONE_PRESENT)
            k.counterA += 20;
        else if (k.counterA > 0)
            s1Ended = true;
    }
    switch (k.state) {
    case 0:
        if (s1Ended) {
            k.timer = 0;
            k.counterA = 0;
            SetAdaptEqV22(c, V22_EQ_ADAPT);
            k.state = 3;
        } else if (t > 1300) {
            // No end of S1 was seen in 1300 ms, so data mode resumes at 2400 in both directions.
            SetTxRate(c, 2400);
            SetRxRate(c, 2400);
            SetAdaptEqV22(c, V22_EQ_TRACK);
            k.protocol = V22_PROTOCOL_DATA;
            k.state = 0;
        }
        break;
    case 3:
        if (s1Ended) {
            // The limits from here to state 7 all count from this moment; the later states don't
            // clear the timer.
            k.timer = 0;
            k.state = 4;
        } else if (t > 1300) {
            m->status = V22_ST_CONNECTED_2400;
            m->flags |= V22_FLAG_CONNECTED;
        }
        break;
    case 4:
        if (t >= 450) {
            SetRxRate(c, 2400);
            k.state = 5;
        }
        break;
    case 5:
        if (t >= 600) {
            SetTxRate(c, 2400);
            k.state = 6;
        }
        break;
    case 6:
        if (t >= 800) {
            SetAdaptEqV22(c, V22_EQ_TRACK);
            k.state = 7;
        }
        break;
    case 7:
        if (RxTrained2400(d, n))
            connected(m, V22_ST_CONNECTED_2400);
        else if (t >= 2000) {
            // After two seconds data mode starts without the run of ones. The connected status
            // makes V22_modem change over.
            m->status = V22_ST_CONNECTED_2400;
            m->flags |= V22_FLAG_CONNECTED;
        }
        break;
    default:
        break;
    }
}

// ---- creation ------------------------------------------------------------------------

void freeChain(V22Chain &c)
{
    PPS_free(&c.shaper);
    MRF_free(&c.filter);
    SRE_free(&c.timing);
    FSE_free(&c.equaliser);
}

void freeControl(V22Control &k)
{
    TONE_delete(k.tone);
    MTD_delete(k.answerA);
    MTD_delete(k.answerB);
    MTD_delete(k.s1);
    k.tone = nullptr;
    k.answerA = k.answerB = k.s1 = nullptr;
}

// Starts the adaptive stages again from their stored configurations, which keeps the bands and
// tables chosen by initChain. The receive filter and the descrambler aren't touched.
void resetReceiver(V22Chain &c)
{
    AGC_init(&c.agc, &kAgcConfig);
    SRE_init(&c.timing, &c.timing.cfg, SRE_KEEP_ARRAYS);
    FSE_init(&c.equaliser, &c.equaliser.cfg, FSE_KEEP_ARRAYS);
    c.previousQuadrant = 0;
}

// Builds the chain for its bands; false (everything freed) when an
// allocation fails.
bool initChain(V22Chain &c, bool lowBandTx, bool lowBandRx)
{
    c.lowBandTx = static_cast<int16_t>(lowBandTx);
    SDM_init(&c.scrambler, &SDMv22_CFG);
    SDM_init(&c.descrambler, &SDMv22_CFG);
    SMC_CONFIG e = {};
    e.writeIndices = 0;
    e.bypass = 0;
    e.rotationStep = 0;
    e.modulus = 16;
    e.quadrantShift = 2;
    e.quadrantMask = 3;
    e.passMask = 3;
    e.phaseMask = 12;
    e.phaseChange = SMCv22_PMAP;
    e.inPhase = SMCv22_IMAP_2400BPS;
    e.quadrature = SMCv22_QMAP_2400BPS;
    SMC_init(&c.encoder, &e);
    // Pointers into the chain itself; they go stale if it is moved.
    c.buffer.inPhase = c.bufferI;
    c.buffer.quadrature = c.bufferQ;
    c.buffer.index = c.bufferIndex;
    c.buffer.position = 0;
    c.buffer.length = kBufferSymbols;

    // The shaper: the prototype turned to the transmit carrier at 24000 Hz.
    const float wTx = lowBandTx ? kPi / 10 : kPi / 5;
    // At 24000 Hz a step of pi / 10 is 24000 / 20 = 1200 Hz and pi / 5 is 2400 Hz. The carrier is
    // centred on 59.5, the middle of the 120 taps, so the cosine half stays symmetric about it.
    for (int i = 0; i < kShaperTaps; ++i) {
        const double a = wTx * (i - 59.5f);
        c.shaperCos[i] = PPSv22_COFFS[i] * static_cast<float>(fltutl_cos(a));
        c.shaperSin[i] = PPSv22_COFFS[i] * static_cast<float>(fltutl_sin(a));
    }
    // 600 baud times 40 is 24000 Hz, and keeping every third sample gives 8000 Hz.
    const PPS_CONFIG p = {40,      3,       0,           kShaperGain, 0,
                          nullptr, nullptr, c.shaperCos, c.shaperSin, kShaperTaps};
    if (!PPS_init(&c.shaper, &p, 0))
        return false;
    // The receive filter: the prototype turned to the receive carrier at
    // 72000 Hz, 9 phases of 30.
    const float wRx = lowBandRx ? kPi / 30 : kPi / 15;
    // At 72000 Hz, pi / 30 per tap is 1200 Hz and pi / 15 is 2400 Hz.
    for (int i = 0; i < kFilterTaps; ++i)
        c.filterTaps[i] =
            MRFv22_COFFS[i] * static_cast<float>(fltutl_cos(wRx * static_cast<float>(i - 135)));
    // 8000 Hz times 9 is 72000 Hz, divided by 10 is 7200 Hz.
    const MRF_CONFIG f = {9, 10, c.filterTaps, kFilterTaps, 0};
    if (!MRF_init(&c.filter, &f, 0)) {
        // Each failure frees the stages built before it, so the caller mustn't free the chain
        // again. A new stage has to be added to all the failure paths after it.
        PPS_free(&c.shaper);
        return false;
    }
    AGC_init(&c.agc, &kAgcConfig);
    SRE_CONFIG s = SREv22_CFG;
    s.bandEdge = lowBandRx ? SREv22_XB_COFFS_FC1200 : SREv22_XB_COFFS_FC2400;
    if (!SRE_init(&c.timing, &s, 0)) {
        PPS_free(&c.shaper);
        MRF_free(&c.filter);
        return false;
    }
    // The equaliser: the prototype rotated by the receive carrier's step
    // at 7200 Hz from -step * (taps - 1) / 2.
    const float step = lowBandRx ? kPi / 3 : 2 * kPi / 3;
    // For the low band this is -(pi / 3) * 24 / 2 = -4 pi and for the high band -8 pi, whole turns
    // in both cases, so the middle tap has phase zero too.
    const float start = wrap(-step * (kEqualiserTaps - 1) / 2);
    for (int i = 0; i < kEqualiserTaps; ++i) {
        const float a = wrap(start + step * static_cast<float>(i));
        c.equaliserI[i] = FSEv22_COFFS[i] * static_cast<float>(fltutl_cos(a));
        c.equaliserQ[i] = FSEv22_COFFS[i] * static_cast<float>(fltutl_sin(a));
    }
    // 7200 Hz holds 6 samples of a 1200 Hz cycle and 3 of a 2400 Hz one, after which the phases
    // repeat. The high band fills only half of the table.
    const int modulus = lowBandRx ? 6 : 3;
    for (int t = 0; t < modulus; ++t)
        c.phaseTable[t] = wrap(start + step * static_cast<float>(t));
    FSE_CONFIG q = {};
    // Matches the size of timed, the buffer the equaliser is fed from.
    q.maxSamples = kAt7200Max + 4;
    q.samplesPerSymbol = 12;
    q.initialI = c.equaliserI;
    q.initialQ = c.equaliserQ;
    q.taps = kEqualiserTaps;
    q.steps = kSteps;
    q.phaseTable = c.phaseTable;
    q.timingModulus = static_cast<int16_t>(modulus);
    q.timingIncrement = 1;
    q.acquisition = 60;
    q.highThreshold = 0.05f;
    q.lowThreshold = 0.01f;
    q.k1 = kLoopK1;
    q.k2 = kLoopK2;
    q.slicer = FSEv22_decision12;
    if (!FSE_init(&c.equaliser, &q, 0)) {
        PPS_free(&c.shaper);
        MRF_free(&c.filter);
        SRE_free(&c.timing);
        return false;
    }
    for (int16_t &a : c.adaptSwitch)
        a = 1;
    c.previousQuadrant = 0;
    c.signal = 0;
    c.at7200Count = 0;
    c.rawCount = 0;
    // Comes last, because the rates are written into the encoder, the scramblers and the equaliser
    // that were initialised above. It also replaces the 2400 tables given to the encoder.
    SetTxRate(c, 1200);
    SetRxRate(c, 1200);
    return true;
}

bool initControl(V22Control &k, const V22Config &cfg, bool lowBandRx)
{
    k.tone = TONE_create(nullptr, &TONEv22_CFG);
    k.answerA = MTD_create(nullptr, &MTDv22_ARRAY);
    k.answerB = MTD_create(nullptr, &MTDv22_ARRAY2);
    // S1 is looked for in the band this side receives.
    k.s1 = MTD_create(nullptr, lowBandRx ? &V22_S1_LC_ARRAY : &V22_S1_HC_ARRAY);
    if (!k.tone || !k.answerA || !k.answerB || !k.s1) {
        freeControl(k);
        return false;
    }
    // Any mode other than originate and answer runs as the local loop.
    k.protocol = cfg.mode == LS_ROLE_ORIGINATE ? V22_PROTOCOL_ORIGINATE
                 : cfg.mode == LS_ROLE_ANSWER  ? V22_PROTOCOL_ANSWER
                                               : V22_PROTOCOL_LOCAL_LOOP;
    k.state = 0;
    k.timer = k.counterA = k.counterB = 0;
    k.trained = 0;
    k.timeout = cfg.timeoutMs;
    k.runA = k.runB = 0;
    return true;
}

// The numbers reported differ from the internal ones: data is 0 inside and 3 here, retrain 6
// inside and 5 here.
uint16_t reportedProtocol(int index)
{
    switch (index) {
    case V22_PROTOCOL_DATA:
        return 3;
    case V22_PROTOCOL_ORIGINATE:
        return 0;
    case V22_PROTOCOL_ANSWER:
        return 1;
    case V22_PROTOCOL_LOCAL_LOOP:
        return 2;
    default:
        return 5;
    }
}

float dB20(float x)
{
    // The floor keeps zero and negative input out of the logarithm and limits the result to -200
    // dB.
    return 20.0f * static_cast<float>(fltutl_log10(x < 1e-10f ? 1e-10f : x));
}

} // namespace

extern "C" {

// With a null m the modem is allocated here. Otherwise m must be one built earlier, since its
// parts are freed before it is built again; raw memory won't do. A null configuration selects
// V22_CFG.
V22Modem *V22_create(V22Modem *m, const V22Config *configuration)
{
    const V22Config &cfg = configuration ? *configuration : V22_CFG;
    const bool allocated = !m;
    if (allocated) {
        m = static_cast<V22Modem *>(sysdep_malloc(sizeof(V22Modem)));
        if (!m)
            return nullptr;
    } else {
        freeChain(m->chain);
        freeControl(m->control);
    }
    // Clears m before the configuration is copied in, so the caller's configuration mustn't be the
    // one inside m.
    sysdep_memset(m, 0, sizeof *m);
    m->cfg = cfg;
    bool lowTx, lowRx;
    if (cfg.mode == LS_ROLE_ORIGINATE) {
        lowTx = true;
        lowRx = false;
    } else if (cfg.mode == LS_ROLE_ANSWER) {
        lowTx = false;
        lowRx = true;
    } else
        lowTx = lowRx = cfg.band != 2;
    if (!initChain(m->chain, lowTx, lowRx)) {
        // Memory the caller passed in stays the caller's on failure.
        if (allocated)
            sysdep_free(m);
        return nullptr;
    }
    if (!initControl(m->control, cfg, lowRx)) {
        freeChain(m->chain);
        if (allocated)
            sysdep_free(m);
        return nullptr;
    }
    m->status = V22_ST_HANDSHAKE;
    return m;
}

int32_t V22_modem(V22Modem *m, const uint32_t *txSymbols, float *tx, const float *rx,
                  uint32_t *rxSymbols, uint32_t *txCount, uint32_t *rxCount)
{
    // Status is in bits 0 to 7, flags in 8 to 15 and flags2 in 16 to 23.
    const auto word = [m] {
        return static_cast<int32_t>(static_cast<uint32_t>(m->status) |
                                    static_cast<uint32_t>(m->flags) << 8 |
                                    static_cast<uint32_t>(m->flags2) << 16);
    };
    // rxCount comes in as samples and goes out as symbols, so the caller must set it to 160 before
    // each call. On a wrong count nothing is processed and tx isn't written.
    if (*txCount != kBlockSymbols || *rxCount != kBlockSamples) {
        m->flags |= V22_FLAG_FAILED;
        return word();
    }
    m->flags &= static_cast<uint8_t>(~0x07u);
    m->flags2 &= static_cast<uint8_t>(~V22_FLAG2_LOOP);
    V22Control &k = m->control;
    // Data and retrain set their own status. A start-up block reports the handshake unless its
    // state function puts a result over it.
    if (k.protocol != V22_PROTOCOL_DATA && k.protocol != V22_PROTOCOL_RETRAIN)
        m->status = V22_ST_HANDSHAKE;
    if (k.protocol != V22_PROTOCOL_DATA)
        RxClampV22(rxSymbols, rxCount);
    switch (k.protocol) {
    case V22_PROTOCOL_DATA:
        v22_data(m, txSymbols, rx, tx, rxSymbols, rxCount);
        break;
    case V22_PROTOCOL_ORIGINATE:
        v22_originate(m, rx, tx);
        break;
    case V22_PROTOCOL_ANSWER:
        v22_answer(m, rx, tx);
        break;
    case V22_PROTOCOL_LOCAL_LOOP:
        v22_local_loop(m, rx, tx);
        break;
    default:
        v22_retrain(m, rx, tx);
        break;
    }
    // Data mode begins with the next call; the symbols returned with this one are still the ones
    // filled in above.
    if (m->status == V22_ST_CONNECTED_2400 || m->status == V22_ST_CONNECTED_1200) {
        k.protocol = V22_PROTOCOL_DATA;
        k.state = 0;
    }
    // Applied after the protocol has run, so it scales tones and patterns as well as data.
    for (int i = 0; i < kBlockSamples; ++i)
        tx[i] *= m->cfg.txGain;
    return word();
}

void V22_status(V22Modem *m, V22Status *s)
{
    sysdep_memset(s, 0, sizeof *s);
    const V22Chain &c = m->chain;
    s->protocol = reportedProtocol(m->control.protocol);
    s->txRate = static_cast<uint16_t>(c.txRate);
    s->rxRate = static_cast<uint16_t>(c.rxRate);
    float e = c.equaliser.errorPower;
    // True only for a NaN error power, which is then reported as an error of 1.
    if (e != e)
        e = 1;
    s->quality = c.rxRate == 2400 ? 1 - e : 1 - 0.3162f * e;
    // Takes 10 as the total power of the points and e as the noise in it: e = 0.1 gives 99, about
    // 20 dB. The two limits keep the result between -100 and about 99.5 dB, also when e is zero or
    // above 10.
    const float ratio = e < 9e-9f ? 9e9f : (10 - e) / e;
    s->snrDb = 10.0f * static_cast<float>(fltutl_log10(ratio < 1e-10f ? 1e-10f : ratio));
    s->rxLevelDb = dB20(c.agc.lastEstimate);
    s->txGainDb = dB20(m->cfg.txGain);
    uint8_t o = m->cfg.options & 0x07u;
    // Bits 3 to 5 report switches that are off, so they are clear while all three are on.
    for (int i = 0; i < 3; ++i)
        if (!c.adaptSwitch[i])
            o |= static_cast<uint8_t>(0x08u << i);
    o |= 0x40u;
    if (m->cfg.options2 & 0x02u)
        o |= 0x80u;
    s->options = o;
    s->answerTone = (m->cfg.options2 & V22_OPT2_ANSWER_TONE) ? 1 : 0;
}

// Accepts null. The struct itself goes back to sysdep_free, so m must be one that V22_create
// allocated.
void V22_delete(V22Modem *m)
{
    if (!m)
        return;
    freeChain(m->chain);
    freeControl(m->control);
    sysdep_free(m);
}

} // extern "C"
