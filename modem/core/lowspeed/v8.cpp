/*
 * Negotiates a modem call's modulation by V.8, as caller or answerer. v8_init fixes the role and
 * builds the outgoing sequence; v8_main then filters a block in place, slices it into mark and
 * space decisions that drive the role's state, and sends what that state calls for. The caller
 * hears ANSam, pauses, repeats CM until a JM is confirmed and ends with CJ; the answerer sends
 * ANSam until a CM is confirmed, then JM cut to the common modes until CJ arrives. Receiver and
 * transmitter share the state field, so a detection changes the output within the same block.
 */
#include "lowspeed/float_utils.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/v8_tables.h"

namespace
{

const float kTwoPi = 6.2831853f;
const float kPi = 3.14159265f;
const float kDecisionStep = 10.0f / 3.0f; // eight decisions a bit at 300 bit/s
const float kBitSamples = 80.0f / 3.0f;
// dot() reads back taps - 1 samples from an index of at least 50, so filters of up to 51 taps stay
// inside the array; a longer one needs more history.
const int kHistory = 50; // received samples kept from the last block
const int kTaps = 40;    // the FSK filters' reach
const int kSeqMax = 200; // room of a bit array
// Must not exceed kSeqMax: append() tests this limit alone before it writes.
const int kSeqLongest = 190;
const int kPreviousKept = 100;
const int kAnsamRing = 1000;
// Must be even: the parity of runIndex tells space runs from mark runs, and an odd size would swap
// them at the wrap.
const int kCjRing = 512;

enum AnswererState { kA_Silence = 21, kA_Ansam = 22, kA_Jm = 27, kA_Done = 28 };
enum CallerState { kC_WaitAnsam = 10, kC_Pause = 12, kC_Cm = 13, kC_Cj = 14, kC_Done = 15 };
enum CjState { kCjWait = 25, kCjSample = 26 };

// Our sequences: ten ones, the ten synchronisation bits, then octets of a
// start bit, eight data bits b0 first and a stop bit.
struct Sequence {
    uint8_t bits[kSeqMax];
    int32_t length;
};

// The receiver of CM (answerer) or JM (caller).
struct SequenceReceiver {
    int32_t sub; // 0 preamble, 1 six zeros, 2 four ones, 4 bits
    // In decisions, eight to a bit. The run that has just ended keeps its length until the end of
    // decide(), so the first decision of a new run can still judge it.
    int32_t spaceRun, markRun;
    int32_t count;
    uint8_t current[kSeqMax];
    uint8_t previous[kSeqMax];
    // The full length, which may exceed the 100 bits kept in previous.
    int32_t previousLength;
    uint8_t confirmed[kSeqMax];
    int32_t confirmedLength;
};

// Phase-continuous FSK at 300 bit/s.
struct FskTx {
    float timer; // samples into the current bit
    int32_t position;
    float phase;
};

struct Receiver {
    float history[kHistory + V8_BLOCK_MAX]; // the last block's tail, then this block
    float next;                             // the next decision instant, from this block's start
};

struct Answerer {
    int32_t state;
    int32_t silence;
    Sequence jm;
    float out[V8_BLOCK_MAX];
    float carrierPhase, amPhase;
    int32_t reversalCount;
    FskTx tx;
    Receiver rx;
    SequenceReceiver cm;
    int32_t cjState;
    // Run lengths in decisions: spaces at even indices, marks at odd ones.
    int32_t runs[kCjRing];
    int32_t runIndex;
    int32_t countdown;
    int32_t windowAt;
    uint8_t window[30];
    int32_t jmReduced;
};

struct Caller {
    int32_t state;
    int32_t pause;
    Sequence cm;
    Sequence cj;
    FskTx tx;
    float out[V8_BLOCK_MAX];
    Receiver rx;
    float energies[kAnsamRing];
    int32_t energyAt;
    float average;
    int32_t skip; // decisions before the next ANSam scan
    SequenceReceiver jm;
    int32_t jmConfirmed; // 19 once a JM is confirmed
    int32_t jmLength;
};

// Plain data only, because clear() zeroes it byte by byte. Just the half belonging to the role is
// set up and run; the other stays zero, so its confirmed length reads as 0.
struct Negotiation {
    int32_t role;
    uint32_t own[7]; // V.90, V.34, V.32, V.22, V.17, V.23, V.21
    uint32_t remoteV90, remoteV34, remoteOctet1b0, remoteOctet1b1, remoteOctet1b2;
    uint32_t remoteOctet2b2, remoteOctet2b7;
    Answerer answerer;
    Caller caller;
    int32_t lastCode, rawCode, repeats;
    int32_t answerTimeout, ansamTimeout; // calls
    float rate;
    uint32_t v8bisRan;
    uint32_t report[V8_REPORT_WORDS];
    // The channel filter.
    const float *channel;
    float channelHistory[2 * V8_CHANNEL_TAPS]; // newest at channelAt
    int32_t channelAt;
};

static_assert(sizeof(Negotiation) <= V8_OBJECT_BYTES, "the negotiation fits its object");

enum { OWN_V90, OWN_V34, OWN_V32, OWN_V22, OWN_V17, OWN_V23, OWN_V21 };

Negotiation &of(V8Negotiation *object)
{
    return *reinterpret_cast<Negotiation *>(object->storage);
}

// ---- Building our sequence.

void appendOctet(Sequence &s, uint8_t octet)
{
    // An octet that does not fit is dropped whole, so a sequence never ends in part of one.
    if (s.length + 10 > kSeqMax)
        return;
    s.bits[s.length++] = 0;
    // Lowest bit first: 0xC1 goes out as 0, then 1 0 0 0 0 0 1 1, then 1.
    for (int b = 0; b < 8; ++b)
        s.bits[s.length++] = (octet >> b) & 1;
    s.bits[s.length++] = 1;
}

void buildSequence(Negotiation &v, const V8Config &cfg, Sequence &s)
{
    s.length = 0;
    for (int i = 0; i < 10; ++i)
        s.bits[s.length++] = 1;
    for (int i = 0; i < 10; ++i)
        s.bits[s.length++] = i < 6 ? 0 : 1;
    const bool caller = v.role == V8_ROLE_CALLER;
    // Any negative value, such as the default -1, selects the built-in octet; 0 is a value of its
    // own and is sent.
    appendOctet(s, cfg.callFunction >= 0 ? uint8_t(cfg.callFunction & 0xFF) : 0xC1);
    uint8_t m1 = 0x05;
    if (v.own[OWN_V34])
        m1 |= 0x40;
    if (v.own[OWN_V90] && caller)
        m1 |= 0x20;
    appendOctet(s, m1);
    // 0x10 is the marker isExtension() looks for. The mode bits set in this octet and the next lie
    // outside its mask 0x38, so no choice of modes can hide the marker.
    uint8_t m2 = 0x10;
    if (v.own[OWN_V32])
        m2 |= 0x01;
    if (v.own[OWN_V22])
        m2 |= 0x02;
    if (v.own[OWN_V17])
        m2 |= 0x04;
    appendOctet(s, m2);
    uint8_t m3 = 0x10;
    if (v.own[OWN_V23])
        m3 |= 0x04;
    if (v.own[OWN_V21])
        m3 |= 0x80;
    appendOctet(s, m3);
    if (!v.own[OWN_V90]) {
        appendOctet(s, 0x2A);
        appendOctet(s, 0x0D);
    } else if (caller) {
        appendOctet(s, 0x0D);
        appendOctet(s, 0x27);
        appendOctet(s, 0x10);
    } else {
        // The answerer offers no PCM modem of its own: its sixth octet is
        // the protocols octet (LAPM).
        appendOctet(s, 0x0D);
        appendOctet(s, 0x2A);
    }
}

// ---- Reading a received sequence (from the first start bit on).

// The data bits of octet k, or -1 when it is not whole before the end.
int octetOf(const uint8_t *bits, int length, int k)
{
    // Octet 2, for example, takes bits 20 to 29 and needs a length of at least 30. The start bit
    // must be 0; the stop bit is not tested.
    const int at = 10 * k;
    if (at < 0 || at + 10 > length || bits[at] != 0)
        return -1;
    int v = 0;
    for (int b = 0; b < 8; ++b)
        v |= bits[at + 1 + b] << b;
    return v;
}

bool hasTag(int octet, int tag) // b0 … b4
{
    return octet >= 0 && (octet & 0x1F) == tag;
}

const int kModulationTag = 0x05;
const int kPstnTag = 0x0D;
const int kPcmTag = 0x07;

// An extension octet of the modulation modes: b3 … b5 = 0, 1, 0.
bool isExtension(int octet)
{
    return octet >= 0 && (octet & 0x38) == 0x10;
}

struct Modes {
    bool tagged;
    int octet1, octet2, octet3; // -1 when absent
};

// Octets 2 and 3 count only with their extension marker, each after the
// one before it.
Modes modesOf(const uint8_t *bits, int length)
{
    Modes m = {false, -1, -1, -1};
    const int o1 = octetOf(bits, length, 1);
    m.tagged = hasTag(o1, kModulationTag);
    // Without the modulation tag the later octets are not looked at, and all three stay -1.
    if (!m.tagged)
        return m;
    m.octet1 = o1;
    const int o2 = octetOf(bits, length, 2);
    if (!isExtension(o2))
        return m;
    m.octet2 = o2;
    const int o3 = octetOf(bits, length, 3);
    if (isExtension(o3))
        m.octet3 = o3;
    return m;
}

// Turns our JM into the modes both sides have: it starts from our own offer and bits are only ever
// cleared. It needs a confirmed CM and has to run before the first JM sample, or the first
// repetition would differ from the later ones. The V.34 bit, for instance, is octet 1, b6, at 20 +
// 10 + 1 + 6 = 37.
void reduceJm(Answerer &a)
{
    const Modes cm = modesOf(a.cm.confirmed, a.cm.confirmedLength);
    if (!cm.tagged)
        return;
    // JM octets 1 to 3 start at bits 20 + 10k; data bit b sits one after.
    auto clear = [&](int k, int bit) { a.jm.bits[20 + 10 * k + 1 + bit] = 0; };
    if (!(cm.octet1 & 0x40))
        clear(1, 6);
    // A missing extension octet counts as offering none of its modes, so their bits are cleared
    // too.
    const int o2 = cm.octet2 < 0 ? 0 : cm.octet2;
    const int o3 = cm.octet3 < 0 ? 0 : cm.octet3;
    for (int b = 0; b < 3; ++b) // V.32, V.22, V.17
        if (!(o2 & (1 << b)))
            clear(2, b);
    if (!(o3 & 0x04))
        clear(3, 2);
    if (!(o3 & 0x80))
        clear(3, 7);
}

// Runs on each block that ends in the JM state (answerer) or the CJ state (caller). The mode flags
// are only raised, so repeating it on the same bits changes nothing; remoteV90 is worked out
// afresh each time.
void makeReport(Negotiation &v, const uint8_t *bits, int length)
{
    const Modes m = modesOf(bits, length);
    if (m.tagged) {
        if (m.octet1 & 0x40)
            v.remoteV34 = 1;
        if (m.octet2 >= 0) {
            if (m.octet2 & 0x01)
                v.remoteOctet1b0 = 1;
            if (m.octet2 & 0x02)
                v.remoteOctet1b1 = 1;
            if (m.octet2 & 0x04)
                v.remoteOctet1b2 = 1;
        }
        if (m.octet3 >= 0) {
            if (m.octet3 & 0x04)
                v.remoteOctet2b2 = 1;
            if (m.octet3 & 0x80)
                v.remoteOctet2b7 = 1;
        }
    }
    int pstn = -1, firstPcm = -1;
    bool everyPcmB5 = true;
    // The receiver counts the last stop bit and up to three ones of the next preamble into the
    // sequence. Six octets whose last data bit is 0 thus arrive as 63 bits, and 10k < 53 admits k
    // = 0 to 5.
    for (int k = 0; 10 * k < length - 10; ++k) {
        const int o = octetOf(bits, length, k);
        if (k >= 2 && pstn < 0 && hasTag(o, kPstnTag))
            pstn = o;
        if (k >= 2 && hasTag(o, kPcmTag)) {
            if (firstPcm < 0)
                firstPcm = o;
            if (!(o & 0x20))
                everyPcmB5 = false;
        }
    }
    const int o1 = octetOf(bits, length, 1);
    const bool b5 = o1 >= 0 && (o1 & 0x20);
    const bool pstnB7 = pstn >= 0 && (pstn & 0x80);
    // Without a PCM octet this condition holds, so the V.90 answer then rests on the other two
    // bits.
    const bool pcmB6 = firstPcm < 0 || (firstPcm & 0x40);
    if (v.role == V8_ROLE_CALLER) {
        v.remoteV90 = b5 && pstnB7 && pcmB6;
    } else {
        // The answerer also asks for the modulation tag and for b5 in every PCM octet found; the
        // caller's branch ignores everyPcmB5.
        v.remoteV90 = m.tagged && b5 ? (pstnB7 && pcmB6) : 0;
        v.remoteV90 = v.remoteV90 && everyPcmB5;
    }
}

// ---- Receivers.

float dot(const float *coef, const float *x, int at, int taps)
{
    // x[at] is the newest sample.
    float s = 0;
    for (int k = 0; k < taps; ++k)
        s += coef[k] * x[at - k];
    return s;
}

// Sums the squares of two filter outputs; with a quadrature pair of filters the result does not
// depend on the phase of the tone.
float energy(const float *c1, const float *c2, const float *x, int at, int taps)
{
    const float i = dot(c1, x, at, taps);
    const float q = dot(c2, x, at, taps);
    return i * i + q * q;
}

void append(SequenceReceiver &r, uint8_t bit)
{
    // Too long a sequence is abandoned: the bit is dropped and the receiver looks for a preamble
    // again.
    if (r.count >= kSeqLongest) {
        r.sub = 0;
        return;
    }
    r.current[r.count++] = bit;
}

// One decision of the CM/JM receiver.  True when a sequence was confirmed.
bool decide(SequenceReceiver &r, bool mark, bool answerer)
{
    if (mark) {
        r.markRun++;
    } else {
        r.spaceRun++;
    }
    switch (r.sub) {
    case 0:
        if (!mark && r.spaceRun == 1) {
            const int most = answerer ? 1070 : 107;
            // Ten ones last 80 decisions, or 88 when the stop bit of the previous repetition runs
            // into them. The answerer accepts up to 1070, about 0.45 s, so extra mark ahead of a
            // CM does not spoil its preamble.
            if (r.markRun >= 77 && r.markRun <= most)
                r.sub = 1;
        }
        break;
    case 1:
        // Six zeros last 48 decisions; 45 to 51 pass. The spaces are judged on the first mark
        // after them, before spaceRun is cleared below.
        if (mark && r.markRun == 1 && r.spaceRun >= 45) {
            r.sub = 2;
        } else if ((mark && r.markRun > 2) || (!mark && r.spaceRun > 51)) {
            r.sub = 0;
        }
        break;
    case 2:
        // Four ones last 32 decisions; 29 to 35 pass. This space is already the first decision of
        // the first start bit, and spaceRun carries it into the bit sampling.
        if (!mark && r.spaceRun == 1 && r.markRun >= 29 && r.markRun <= 35) {
            r.sub = 4;
            // The last attempt becomes the reference before current is overwritten. The first
            // sequence finds an empty reference, so confirmation takes two equal ones in
            // succession.
            const int keep = r.count < kPreviousKept ? r.count : kPreviousKept;
            for (int i = 0; i < keep; ++i)
                r.previous[i] = r.current[i];
            r.previousLength = r.count;
            r.count = 0;
        } else if ((!mark && r.spaceRun > 2) || (mark && r.markRun > 35)) {
            r.sub = 0;
        }
        break;
    case 4:
        if (!mark) {
            const int most = answerer ? 54 : 70;
            // Bits are taken at decisions 6, 14, 22 and so on of a run, so timing starts anew at
            // each change of tone. The caller allows nine zeros (a start bit and eight zero bits,
            // last one at 70), the answerer seven (last one at 54); a run beyond the outer limit
            // ends the attempt.
            if (r.spaceRun > (answerer ? 60 : 77)) {
                r.sub = 0;
            } else if (r.spaceRun % 8 == 6 && r.spaceRun <= most) {
                append(r, 0);
            }
        } else if (r.markRun > 36) {
            // More than 36 marks mean the next preamble has begun, so the sequence is complete.
            // markRun is left running: the same marks go on to count as that preamble in sub 0.
            r.sub = 0;
            // Sequences over 100 bits compare on the 100 kept.
            if (r.count >= 20 && r.count == r.previousLength) {
                const int n = r.count < kPreviousKept ? r.count : kPreviousKept;
                bool same = true;
                for (int i = 0; i < n && same; ++i)
                    same = r.current[i] == r.previous[i];
                if (same) {
                    for (int i = 0; i < r.count; ++i)
                        r.confirmed[i] = r.current[i];
                    r.confirmedLength = r.count;
                    return true;
                }
            }
        } else if (r.markRun % 8 == 6 && r.markRun <= 30) {
            append(r, 1);
        }
        break;
    default:
        r.sub = 0;
        break;
    }
    if (mark)
        r.spaceRun = 0;
    else
        r.markRun = 0;
    return false;
}

// The run counters of decide() count the run the decision belongs to; the
// other run restarts at the change.
void resetReceiver(SequenceReceiver &r)
{
    r.sub = 0;
    r.spaceRun = r.markRun = 0;
    r.count = 0;
    r.previousLength = 0;
    r.confirmedLength = 0;
}

// Looks for the 15 Hz amplitude modulation of ANSam. Ten decisions form a group, 240 groups a
// second, so a half cycle lasts 8 groups; four finished runs in a row of 7 to 9 groups count as
// ANSam. The ring is read from index 0, not from the newest entry, so the write position may cut a
// run.
void ansamScan(Negotiation &v, Caller &c)
{
    (void)v;
    int32_t decision[100];
    for (int i = 0; i < 100; ++i)
        decision[i] = 0;
    int run = 0; // even runs are low, odd high
    for (int g = 0; g < 100; ++g) {
        int score = 0;
        for (int e = 0; e < 10; ++e)
            score += c.energies[10 * g + e] >= c.average ? 1 : -1;
        // Majority vote of the ten energies; a tie counts as low.
        const int high = score > 0 ? 1 : 0;
        if ((run & 1) != high)
            ++run;
        // Groups that alternate from a high start bring run to 100, one past the array.
        if (run >= 100)
            return;
        decision[run]++;
        if (run >= 4) {
            bool ansam = true;
            for (int k = run - 4; k < run && ansam; ++k)
                ansam = decision[k] >= 7 && decision[k] <= 9;
            if (ansam) {
                c.state = kC_Pause;
                c.pause = 6000;
                return;
            }
        }
    }
}

void cjDecision(Answerer &a, bool mark, float markEnergy, float spaceEnergy)
{
    const bool odd = (a.runIndex & 1) != 0;
    // Spaces belong to even runs and marks to odd ones, so equality means the current run goes on.
    if (mark == odd) {
        a.runs[a.runIndex]++;
    } else {
        a.runIndex = (a.runIndex + 1) % kCjRing;
        a.runs[a.runIndex] = 1;
    }
    if (a.cjState == kCjWait) {
        const int last = a.runs[(a.runIndex + kCjRing - 1) % kCjRing];
        const int before = a.runs[(a.runIndex + kCjRing - 2) % kCjRing];
        // A CJ octet is nine zeros (72 decisions) and a stop bit (8). Sampling starts on the first
        // decision after such a pair, where the next start bit would begin. Which tone the long
        // run had is not checked here; the window test settles that.
        if (a.runs[a.runIndex] == 1 && last >= 4 && last <= 12 && before >= 68) {
            a.cjState = kCjSample;
            a.countdown = 4;
            a.windowAt = 10;
            for (int i = 0; i < 30; ++i)
                a.window[i] = 0;
        }
        return;
    }
    // The first sample falls on the fourth decision after the trigger, near the middle of the bit,
    // and later ones a whole bit apart.
    if (--a.countdown > 0)
        return;
    a.countdown = 8;
    a.window[a.windowAt++] = spaceEnergy < markEnergy ? 1 : 0;
    if (a.windowAt < 30)
        return;
    // Wants nine zeros, a one and nine zeros. Slots 0 to 9 were preset to zero and 20 sampled bits
    // follow; started after the first CJ octet, the second fills slots 10 to 18, its stop bit slot
    // 19 and the third slots 20 to 28, which matches at s = 10.
    for (int s = 0; s <= 10; ++s) {
        bool cj = a.window[s + 9] == 1;
        for (int i = 0; i < 9 && cj; ++i)
            cj = a.window[s + i] == 0 && a.window[s + 10 + i] == 0;
        if (cj) {
            a.state = kA_Done;
            return;
        }
    }
    // No CJ in the window: wait for the next one.
    a.cjState = kCjWait;
}

// Runs the role's receiver over the filtered block.
void receive(Negotiation &v, const float *input, int n)
{
    const bool answerer = v.role == V8_ROLE_ANSWERER;
    Receiver &rx = answerer ? v.answerer.rx : v.caller.rx;
    for (int i = 0; i < n; ++i)
        rx.history[kHistory + i] = input[i];
    while (rx.next < n) {
        const int at = kHistory + FltutlTrunc32(rx.next);
        // Advanced before the state tests, because the continue below would otherwise loop forever
        // on the same instant.
        rx.next += kDecisionStep;
        const float *x = rx.history;
        if (answerer) {
            Answerer &a = v.answerer;
            if (a.state != kA_Ansam && a.state != kA_Jm)
                continue;
            const float markE = energy(cm_filter1_coef, cm_filter2_coef, x, at, kTaps);
            const float spaceE = energy(cm_filter3_coef, cm_filter4_coef, x, at, kTaps);
            // A tie counts as mark, so a stretch of exact zeros reads as a long run of ones.
            const bool mark = markE >= spaceE;
            if (a.state == kA_Ansam) {
                if (decide(a.cm, mark, true)) {
                    a.state = kA_Jm;
                    a.tx.position = 0;
                    a.tx.timer = 0;
                }
            } else {
                cjDecision(a, mark, markE, spaceE);
            }
        } else {
            Caller &c = v.caller;
            if (c.state == kC_WaitAnsam) {
                const float e =
                    energy(ansam_filter1_coef, ansam_filter2_coef, x, at, V8_ANSAM_TAPS);
                c.energies[c.energyAt] = e;
                float sum = 0;
                // 32 energies, 10 decisions apart, span 320 decisions: two whole cycles of the 15
                // Hz modulation, so the threshold does not swing with it. Adding 10 * kAnsamRing
                // keeps the index from going negative.
                for (int k = 0; k < 32; ++k)
                    sum += c.energies[(c.energyAt - 10 * k + 10 * kAnsamRing) % kAnsamRing];
                c.average = sum / 32;
                c.energyAt = (c.energyAt + 1) % kAnsamRing;
                if (c.skip > 0) {
                    --c.skip;
                } else {
                    // Scans on every eighth decision, as one scan walks the whole ring.
                    c.skip = 7;
                    ansamScan(v, c);
                }
            } else if (c.state == kC_Cm && !c.jmConfirmed) {
                const float markE = energy(jm_filter1_coef, jm_filter2_coef, x, at, kTaps);
                const float spaceE = energy(jm_filter3_coef, jm_filter4_coef, x, at, kTaps);
                if (decide(c.jm, markE >= spaceE, false)) {
                    // Stops the JM receiver, so the confirmed bits stay put for the report. The
                    // state remains kC_Cm until the transmitter has finished its current CM.
                    c.jmConfirmed = 19;
                    c.jmLength = c.jm.confirmedLength;
                }
            }
        }
    }
    // Carries the fraction of the decision clock into the next block; the loop has left next at n
    // or above, so it never turns negative.
    rx.next -= n;
    // Copies upwards, which is right even when n is below kHistory and the two ranges overlap.
    for (int i = 0; i < kHistory; ++i)
        rx.history[i] = rx.history[n + i];
}

// ---- Transmitters.

float wrapPhase(float p)
{
    while (p >= kTwoPi)
        p -= kTwoPi;
    while (p <= -kTwoPi)
        p += kTwoPi;
    return p;
}

// One FSK sample of the sequence; true when the sequence just ended.
bool fskSample(FskTx &t, const Sequence &s, float mark, float space, float *out)
{
    const float hz = s.bits[t.position] ? mark : space;
    *out = static_cast<float>(fltutl_sin(t.phase));
    t.phase = wrapPhase(t.phase + kTwoPi * hz / 8000.0f);
    t.timer += 1.0f;
    if (t.timer >= kBitSamples) {
        // Keeps the remainder, so bits of 26 or 27 samples average 26 2/3 and three bits take 80
        // samples. The phase is not touched at a bit change, which keeps the tone continuous.
        t.timer -= kBitSamples;
        if (++t.position >= s.length) {
            t.position = 0;
            return true;
        }
    }
    return false;
}

void transmitAnswerer(Answerer &a, int n)
{
    for (int i = 0; i < n; ++i) {
        float y = 0;
        switch (a.state) {
        case kA_Silence:
            if (a.silence-- <= 0)
                a.state = kA_Ansam;
            break;
        case kA_Ansam: {
            const float am = 1.0f + 0.2f * static_cast<float>(fltutl_sin(a.amPhase));
            y = am * static_cast<float>(fltutl_sin(a.carrierPhase));
            a.carrierPhase = wrapPhase(a.carrierPhase + kTwoPi * 2100.0f / 8000.0f);
            a.amPhase = wrapPhase(a.amPhase + kTwoPi * 15.0f / 8000.0f);
            // Turns the carrier by half a cycle every 3600 samples, 450 ms at 8000 Hz; the
            // modulation phase runs on undisturbed.
            if (++a.reversalCount >= 3600) {
                a.reversalCount = 0;
                a.carrierPhase = wrapPhase(a.carrierPhase + kPi);
            }
            break;
        }
        case kA_Jm:
            // Done once, ahead of the first JM sample; receive() has confirmed the CM by then.
            if (!a.jmReduced) {
                reduceJm(a);
                a.jmReduced = 1;
            }
            fskSample(a.tx, a.jm, 1650.0f, 1850.0f, &y);
            break;
        default:
            break;
        }
        a.out[i] = y;
    }
}

void transmitCaller(Caller &c, int n)
{
    for (int i = 0; i < n; ++i) {
        float y = 0;
        switch (c.state) {
        case kC_Pause:
            if (--c.pause <= 0) {
                c.state = kC_Cm;
                c.tx.position = 0;
                c.tx.timer = 0;
            }
            break;
        case kC_Cm:
            // CM is never cut short: fskSample() is true only at the end of a repetition, where it
            // has also set the position back to 0 for CJ.
            if (fskSample(c.tx, c.cm, 980.0f, 1180.0f, &y) && c.jmConfirmed) {
                c.state = kC_Cj;
                c.tx.timer = 0;
            }
            break;
        case kC_Cj:
            if (fskSample(c.tx, c.cj, 980.0f, 1180.0f, &y))
                c.state = kC_Done;
            break;
        default:
            break;
        }
        c.out[i] = y;
    }
}

// ---- The channel filter.

void channelFilter(Negotiation &v, float *x, int n)
{
    // The history is kept twice over, so that the taps read one run.
    for (int i = 0; i < n; ++i) {
        // Writing moves downwards, so h[0] is the newest sample and h[k] the one k samples older.
        // The second copy lets the taps read on past the end of the first without wrapping.
        v.channelAt = v.channelAt == 0 ? V8_CHANNEL_TAPS - 1 : v.channelAt - 1;
        v.channelHistory[v.channelAt] = v.channelHistory[v.channelAt + V8_CHANNEL_TAPS] = x[i];
        const float *h = v.channelHistory + v.channelAt;
        float s = 0;
        for (int k = 0; k < V8_CHANNEL_TAPS; ++k)
            s += v.channel[k] * h[k];
        x[i] = s;
    }
}

// The answerer's opening silence and the caller's pause after ANSam both come out as idle.
int32_t rawCode(const Negotiation &v)
{
    if (v.role == V8_ROLE_ANSWERER) {
        switch (v.answerer.state) {
        case kA_Ansam:
            return V8_STATUS_SENDING_ANSAM;
        case kA_Jm:
            return V8_STATUS_SENDING_JM;
        case kA_Done:
            return V8_STATUS_DONE;
        default:
            return V8_STATUS_IDLE;
        }
    }
    switch (v.caller.state) {
    case kC_WaitAnsam:
        return V8_STATUS_WAITING_ANSAM;
    case kC_Cm:
        return V8_STATUS_SENDING_CM;
    case kC_Cj:
        return V8_STATUS_SENDING_CJ;
    case kC_Done:
        return V8_STATUS_DONE;
    default:
        return V8_STATUS_IDLE;
    }
}

template <typename T> void clear(T &t)
{
    uint8_t *p = reinterpret_cast<uint8_t *>(&t);
    for (unsigned i = 0; i < sizeof t; ++i)
        p[i] = 0;
}

} // namespace

extern "C" {

V8Config *v8_set_default_params(V8Config *config)
{
    config->v90 = 0;
    config->v34 = 1;
    config->v32 = 1;
    config->v22 = 1;
    config->v17 = 0;
    config->v23 = 1;
    config->v21 = 1;
    config->answerTimeout = 7.0f;
    config->ansamTimeout = 12.0f;
    config->sampleRate = 8000.0f;
    config->callFunction = -1;
    config->v8bisRan = 0;
    return config;
}

// Leaves exactly one modulation on, except that 90 also turns on V.34; a code not listed selects
// V.17. Timeouts, sample rate and call function keep their values, and the code is returned
// unchanged.
uint32_t v8_set_one_default_modem(V8Config *config, uint32_t code)
{
    config->v90 = config->v34 = config->v32 = config->v22 = 0;
    config->v17 = config->v23 = config->v21 = 0;
    switch (code) {
    case 8:
    case 34:
    case 134:
        config->v34 = 1;
        break;
    case 32:
    case 132:
        config->v32 = 1;
        break;
    case 22:
    case 122:
        config->v22 = 1;
        break;
    case 23:
        config->v23 = 1;
        break;
    case 21:
        config->v21 = 1;
        break;
    case 90:
        config->v90 = 1;
        config->v34 = 1;
        break;
    default:
        config->v17 = 1;
        break;
    }
    return code;
}

uint32_t EnableV90Availability(V8Config *config, uint32_t value)
{
    // Only the low byte is kept, and v8_init counts a modem as offered only when its word is
    // exactly 1; a value of 2 therefore leaves V.90 off.
    config->v90 = value & 0xFF;
    return config->v90;
}

int32_t v8_init(V8Negotiation *object, uint32_t role, const V8Config *config)
{
    if (!object || !config)
        return -1;
    Negotiation &v = of(object);
    // Must come before the other fields are set; the phases, counters and filter history rely on
    // starting at zero.
    clear(v);
    v.role = role ? V8_ROLE_ANSWERER : V8_ROLE_CALLER;
    const uint32_t words[7] = {config->v90, config->v34, config->v32, config->v22,
                               config->v17, config->v23, config->v21};
    for (int i = 0; i < 7; ++i)
        v.own[i] = words[i] == 1 ? 1 : 0;
    v.v8bisRan = config->v8bisRan;
    // The answerer listens for CM at 980 and 1180 Hz, the caller for JM at 1650 and 1850 Hz and
    // for ANSam at 2100 Hz.
    v.channel = v.role == V8_ROLE_ANSWERER ? v8_low_channel_filter : v8_high_channel_filter;
    v.rate = config->sampleRate;
    // Timeouts are counted in calls of v8_main: 7 s at 8000 Hz gives 7 * 8000 * 0.025 = 1400. That
    // equals the seconds asked for when each call brings 40 samples; larger blocks stretch it.
    v.answerTimeout = FltutlTrunc32(config->answerTimeout * config->sampleRate * 0.025f);
    v.ansamTimeout = FltutlTrunc32(config->ansamTimeout * config->sampleRate * 0.025f);
    v.lastCode = v.rawCode = -1;
    if (v.role == V8_ROLE_ANSWERER) {
        Answerer &a = v.answerer;
        a.state = kA_Silence;
        a.silence = 2000;
        buildSequence(v, *config, a.jm);
        resetReceiver(a.cm);
        a.cjState = kCjWait;
    } else {
        Caller &c = v.caller;
        c.state = kC_WaitAnsam;
        c.pause = 6000;
        buildSequence(v, *config, c.cm);
        c.cj.length = 0;
        // CJ is three zero octets with their start and stop bits, 30 bits without any preamble.
        for (int i = 0; i < 3; ++i) {
            c.cj.bits[c.cj.length++] = 0;
            for (int b = 0; b < 8; ++b)
                c.cj.bits[c.cj.length++] = 0;
            c.cj.bits[c.cj.length++] = 1;
        }
        resetReceiver(c.jm);
    }
    return 0;
}

uint32_t GetV90Availability(const V8Negotiation *object)
{
    return reinterpret_cast<const Negotiation *>(object->storage)->own[OWN_V90];
}

int32_t v8_main(V8Negotiation *object, float *input, float *output, uint32_t count, uint32_t role)
{
    Negotiation &v = of(object);
    const int32_t objectRole = v.role;
    // A refused block leaves the state, input and output untouched and repeats the last code.
    if (count > V8_BLOCK_MAX || (role ? V8_ROLE_ANSWERER : V8_ROLE_CALLER) != objectRole)
        return v.lastCode < 0 ? V8_STATUS_IDLE : v.lastCode;
    const int n = static_cast<int>(count);
    // Overwrites the caller's input buffer with the filtered samples, which receive() then reads.
    channelFilter(v, input, n);
    receive(v, input, n);
    const float *out;
    if (objectRole == V8_ROLE_ANSWERER) {
        transmitAnswerer(v.answerer, n);
        out = v.answerer.out;
        if (v.answerer.state == kA_Jm)
            makeReport(v, v.answerer.cm.confirmed, v.answerer.cm.confirmedLength);
    } else {
        transmitCaller(v.caller, n);
        out = v.caller.out;
        if (v.caller.state == kC_Cj)
            makeReport(v, v.caller.jm.confirmed, v.caller.jm.confirmedLength);
    }
    for (int i = 0; i < n; ++i)
        output[i] = out[i];
    const int32_t raw = rawCode(v);
    if (raw == v.rawCode) {
        ++v.repeats;
    } else {
        v.repeats = 0;
        v.rawCode = raw;
    }
    int32_t code = raw;
    // A timeout changes only the returned code. The state machine runs on, so a CM confirmed after
    // V8_STATUS_NO_CM still leads to JM.
    if (raw == V8_STATUS_SENDING_ANSAM && v.repeats >= v.answerTimeout)
        code = V8_STATUS_NO_CM;
    else if (raw == V8_STATUS_SENDING_JM && v.repeats >= v.answerTimeout)
        code = V8_STATUS_NO_CJ;
    else if (raw == V8_STATUS_WAITING_ANSAM && v.repeats >= v.ansamTimeout)
        code = V8_STATUS_NO_ANSAM;
    v.lastCode = code;
    return code;
}

const uint32_t *v8_get_report(V8Negotiation *object)
{
    Negotiation &v = of(object);
    v.report[V8_REPORT_V34] = v.remoteV34;
    v.report[V8_REPORT_V32] = v.remoteOctet1b0;
    v.report[V8_REPORT_V22] = v.remoteOctet1b1;
    v.report[V8_REPORT_V17] = v.remoteOctet1b2;
    v.report[V8_REPORT_V23] = v.remoteOctet2b2;
    v.report[V8_REPORT_V21] = v.remoteOctet2b7;
    v.report[V8_REPORT_V90] = v.remoteV90 ? 1 : 0;
    // Points into the object, so it lives as long as the object and the next call rewrites it.
    return v.report;
}

int32_t v8_get_information(V8Negotiation *object, uint32_t role, uint8_t *callFunction,
                           uint8_t *modulation)
{
    Negotiation &v = of(object);
    // Chosen by the argument, not by the object's own role. The receiver of the other role, or one
    // with nothing confirmed, has length 0, and both octets are then returned as 0.
    const SequenceReceiver &r = role ? v.answerer.cm : v.caller.jm;
    const int o0 = octetOf(r.confirmed, r.confirmedLength, 0);
    const int o1 = octetOf(r.confirmed, r.confirmedLength, 1);
    *callFunction = static_cast<uint8_t>(o0 < 0 ? 0 : o0);
    *modulation = static_cast<uint8_t>(o1 < 0 ? 0 : o1);
    return 0;
}

} // extern "C"
