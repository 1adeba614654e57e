// The Bell 103 pump, 300 bit/s full duplex: the originating modem sends
// 1070/1270 Hz and receives 2025/2225 Hz, the answering modem the reverse,
// a local loop one band both ways.  A short start-up (the answer mark,
// silence, marks), then data with carrier monitoring.  The modulator and
// demodulator run at 7200 Hz between two resamplers.
//
// Contexts: create and delete in the pump manager; B103_modem on the
// sample path, inside the period's float section.
#include "controller/country/country.h"
#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/fsk_filters.h"
#include "lowspeed/fsk_tables.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/qrk.h"
#include "lowspeed/tone.h"

namespace
{

enum {
    kBlock = 160,     // samples at 8000 Hz
    kBlockBits = 6,   // one block, 144 samples at 7200 Hz
    kBitSamples = 24, // at 7200 Hz
    kRxBitsMost = 12, // one bit per half bit at most
    // These count 20 ms blocks: 700 are 14 s, 8 are 160 ms and 40 are 800 ms.
    kMinWaitBlocks = 700,
    kSilenceBlocks = 8,
    kMarkBlocks = 40,
    // The disconnect time is in tenths of a second, and 100 ms is five blocks.
    kLossBlocksPerS10 = 5
};

enum B103Table { TABLE_LOCAL_LOOP = 0, TABLE_ORIGINATE = 1, TABLE_ANSWER = 2 };

// The status byte.
enum {
    B103_ST_DATA = 0,
    B103_ST_START = 1,
    B103_ST_WAITING = 2,
    B103_ST_SILENCE = 3,
    B103_ST_MARKS = 4,
    B103_ST_FAILED = 5,
    B103_ST_CARRIER_LOST = 6,
    B103_ST_CONNECTED = 7
};

// The flags byte.
enum {
    B103_FL_CONNECTED = 0x01,
    B103_FL_ERROR = 0x02,
    B103_FL_TRANSMITTING = 0x04,
    B103_FL_RECEIVING = 0x08,
    B103_FL_HANDSHAKE = 0x10,
    B103_FL_CARRIER = 0x20,
    B103_FL_STARTING = 0x40,
    B103_FL_LOW_SNR = 0x80
};

const uint8_t kMarksFlags = B103_FL_CARRIER | B103_FL_TRANSMITTING;
const uint8_t kDataFlags =
    B103_FL_CONNECTED | B103_FL_TRANSMITTING | B103_FL_RECEIVING | B103_FL_CARRIER;

const float kLowSnrDb = 6.0f;
const float kResamplerGain = 0.9f; // a 10-phase pass of the 9-phase prototype

} // namespace

struct B103Modem;
typedef void (*B103TxStep)(B103Modem *m, const uint32_t *bits, float *out);
typedef void (*B103RxStep)(B103Modem *m, float *in, uint32_t *bits, uint32_t *count);

// initControl resets only the state, the steps and the two counters. The table, waitLimit and tone
// survive a restart, so a failed pump tries again in the same role.
struct B103Control {
    uint32_t table;
    uint32_t waitLimit; // blocks
    // Blocks left in a state timed by the transmit side; zero means no such limit.
    uint32_t countdown;
    B103TxStep txStep;
    uint32_t counter;
    B103RxStep rxStep;
    uint32_t state;
    uint32_t hasTone;
    TONE *tone;
    uint32_t badMode;
    uint8_t stateStatus; // the running state's status byte
};

struct B103ModemRecord {
    const float *bandPass;
    float bandState[8];
    MTD *carrier;
    MRF txResampler, rxResampler;
    AGC agc;
    FSM modulator;
    FSD demodulator;
    // Blocks in a row without the far carrier. A good block or a reset clears it, a change of
    // state does not.
    uint32_t lossBlocks;
    // Scratch shared by both directions: the transmit step is finished with it before the receive
    // step runs, and nothing in it is kept between blocks.
    float work[2 * kBlock];
};

struct B103Modem {
    B103Config cfg;
    uint8_t status;
    uint8_t flags;
    B103Control control;
    B103ModemRecord modem;
};

namespace
{

void B103NextState(B103Modem *m);
void resetPump(B103Modem *m, uint8_t status);

// ---- transmit steps -------------------------------------------------------------------

void modulate(B103Modem *m, const uint32_t *bits, float *out, float amplitude)
{
    B103ModemRecord &r = m->modem;
    r.modulator.cfg.amplitude = amplitude;
    const int n = FSM_modulate(&r.modulator, bits, r.work, kBlockBits);
    // Six bits give 144 samples, and 10/9 of that is the 160 a block needs; a short result is
    // filled up with zeros.
    const int written = MRF_filter(&r.txResampler, r.work, out, n);
    for (int i = written; i < kBlock; ++i)
        out[i] = 0;
}

// The resampler passes 0.9 of the amplitude, so the modulator is driven harder to make up for it:
// a txLevel of 0.9 asks for 1.0.
float level(const B103Modem *m)
{
    return m->cfg.txLevel / kResamplerGain;
}

// Called after the block has been modulated, so a state entered with N blocks transmits exactly N.
// When the count reaches zero, the new transmit step starts at the next block, but the new receive
// step already runs in this one, because B103_modem calls it afterwards.
void countDown(B103Modem *m)
{
    if (m->control.countdown && --m->control.countdown == 0)
        B103NextState(m);
}

void TxNoCarrierB103(B103Modem *m, const uint32_t *bits, float *out)
{
    modulate(m, bits, out, 0);
    countDown(m);
}

void TxMarksB103(B103Modem *m, const uint32_t *, float *out)
{
    static const uint32_t kMarks[kBlockBits] = {1, 1, 1, 1, 1, 1};
    modulate(m, kMarks, out, level(m));
    countDown(m);
}

void ModDataB103(B103Modem *m, const uint32_t *bits, float *out)
{
    modulate(m, bits, out, level(m));
}

// The start takes no block of its own: state 0 of each table installs another transmit step, which
// is called at once.
void TxStartB103(B103Modem *m, const uint32_t *bits, float *out)
{
    B103NextState(m);
    m->control.txStep(m, bits, out);
}

// ---- receive steps --------------------------------------------------------------------

void RxIdleB103(B103Modem *, float *, uint32_t *, uint32_t *) {}

// The answer mark (originating) or the caller's mark (answering).
void RxToneB103(B103Modem *m, float *in, uint32_t *, uint32_t *)
{
    // The detector is tried before the limit, so a mark found in the last permitted block still
    // counts.
    if (m->control.tone && TONE_detect(m->control.tone, in, kBlock) == TONE_PRESENT) {
        B103NextState(m);
        return;
    }
    if (++m->control.counter >= m->control.waitLimit)
        resetPump(m, B103_ST_FAILED);
}

// Band-pass, the carrier gate, 7200 Hz, AGC and the demodulator; answers
// whether the far carrier is there.
bool DemodDataB103(B103Modem *m, float *in, uint32_t *bits, uint32_t *count)
{
    B103ModemRecord &r = m->modem;
    for (int i = 0; i < kBlock; ++i)
        in[i] = QRK_iir_filt(in[i], r.bandPass, r.bandState, 4);
    const bool tones = r.carrier && MTD_detect(r.carrier, in, kBlock) == TONE_PRESENT;
    // The input is blanked rather than skipped, so the resampler, AGC and demodulator still run on
    // every block.
    if (!tones)
        for (int i = 0; i < kBlock; ++i)
            in[i] = 0;
    const int n = MRF_filter(&r.rxResampler, in, r.work, kBlock);
    const bool signal = AGC_agc(&r.agc, r.work, n) != 0;
    uint32_t got[2 * kBlock];
    const int bitsOut = FSD_demodulate(&r.demodulator, r.work, got, n);
    // A block normally carries 6 bits; rxBits needs room for 12.
    const int kept = bitsOut < kRxBitsMost ? bitsOut : kRxBitsMost;
    for (int i = 0; i < kept; ++i)
        bits[i] = got[i];
    *count = static_cast<uint32_t>(kept);
    // The bits are written either way; the caller drops them by clearing the count.
    return tones && signal;
}

// mean^2 / variance of the demodulator's recent output magnitudes, in dB.
float GetSNRB103(const B103Modem *m)
{
    const FSD &d = m->modem.demodulator;
    const int n = d.cfg.diagnostics;
    if (n <= 0)
        return 100.0f;
    // Magnitudes alternating between 1 and 3 have mean 2 and mean square 5, so variance 1 and
    // ratio 4, which is 6.02 dB, just above kLowSnrDb.
    double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
        const double v = d.diagnostic[i] < 0 ? -d.diagnostic[i] : d.diagnostic[i];
        sum += v;
        squares += v * v;
    }
    const double mean = sum / n, variance = squares / n - mean * mean;
    // No spread, or a variance rounded below zero, cannot be divided by; it reads as 1e10, which
    // is 100 dB. The floor below keeps the logarithm's argument above zero.
    double ratio = variance > 0 ? mean * mean / variance : 1e10;
    if (ratio < 1e-10)
        ratio = 1e-10;
    const double db = 10 * fltutl_log10(ratio);
    return static_cast<float>(db > 100 ? 100 : db);
}

void RxHdxDataB103(B103Modem *m, float *in, uint32_t *bits, uint32_t *count)
{
    if (DemodDataB103(m, in, bits, count)) {
        m->flags |= B103_FL_CARRIER;
        m->modem.lossBlocks = 0;
    } else {
        m->flags &= static_cast<uint8_t>(~B103_FL_CARRIER);
        *count = 0;
        // A disconnect time of 14, that is 1.4 s, gives 70 blocks. With zero, the first lost block
        // already resets the pump.
        const uint32_t limit =
            kLossBlocksPerS10 * static_cast<uint32_t>(GetNoCarrierDisconnectTime());
        if (++m->modem.lossBlocks >= limit) {
            // The reset leaves only the error flag, so the step returns here before the SNR test
            // can change the flags again.
            resetPump(m, B103_ST_CARRIER_LOST);
            return;
        }
    }
    if (GetSNRB103(m) < kLowSnrDb)
        m->flags |= B103_FL_LOW_SNR;
    else
        m->flags &= static_cast<uint8_t>(~B103_FL_LOW_SNR);
}

// ---- states ---------------------------------------------------------------------------

void enter(B103Modem *m, uint32_t state, B103TxStep tx, B103RxStep rx, uint32_t blocks,
           uint8_t status)
{
    B103Control &c = m->control;
    c.state = state;
    c.txStep = tx;
    c.rxStep = rx;
    c.countdown = blocks;
    c.counter = 0;
    // A second copy, because an error report can overwrite m->status; B103_modem restores it from
    // here.
    c.stateStatus = status;
    m->status = status;
}

// State 1 ends when RxToneB103 hears the mark; states 2 and 3 end by countdown. Without the wait
// option the pump goes from state 0 to 3, straight to its own marks.
void B103OriginateNextState(B103Modem *m)
{
    B103Control &c = m->control;
    switch (c.state) {
    case 0:
        if (!(m->cfg.options2 & B103_OPT2_WAIT_FOR_MARK)) {
            enter(m, 3, TxMarksB103, RxHdxDataB103, kMarkBlocks, B103_ST_MARKS);
            m->flags = static_cast<uint8_t>((m->flags | kMarksFlags | B103_FL_HANDSHAKE) &
                                            ~B103_FL_STARTING);
            return;
        }
        // The receive side times the wait.
        enter(m, 1, TxNoCarrierB103, RxToneB103, 0, B103_ST_WAITING);
        m->flags |= B103_FL_HANDSHAKE;
        return;
    case 1:
        enter(m, 2, TxNoCarrierB103, RxHdxDataB103, kSilenceBlocks, B103_ST_SILENCE);
        m->flags &= static_cast<uint8_t>(~B103_FL_STARTING);
        return;
    case 2:
        enter(m, 3, TxMarksB103, RxHdxDataB103, kMarkBlocks, B103_ST_MARKS);
        m->flags |= kMarksFlags;
        return;
    case 3:
        enter(m, 4, ModDataB103, RxHdxDataB103, 0, B103_ST_CONNECTED);
        m->flags |= B103_FL_CONNECTED | B103_FL_RECEIVING;
        return;
    default:
        resetPump(m, B103_ST_FAILED);
    }
}

// Marks go out from the first block, since they are what the caller may be waiting for. State 3 is
// skipped, so 4 is the data state here as in the originating table; in the loop it is 3.
void B103AnswerNextState(B103Modem *m)
{
    B103Control &c = m->control;
    switch (c.state) {
    case 0:
        enter(m, 1, TxMarksB103, RxToneB103, 0, B103_ST_WAITING);
        m->flags |= B103_FL_HANDSHAKE;
        return;
    case 1:
        // The status says silence, but the answering side keeps its marks on for these 8 blocks.
        enter(m, 2, TxMarksB103, RxHdxDataB103, kSilenceBlocks, B103_ST_SILENCE);
        m->flags &= static_cast<uint8_t>(~B103_FL_STARTING);
        return;
    case 2:
        enter(m, 4, ModDataB103, RxHdxDataB103, 0, B103_ST_CONNECTED);
        m->flags |= kDataFlags;
        return;
    default:
        resetPump(m, B103_ST_FAILED);
    }
}

// The local loop hears itself: its marks, then its own data.
void B103LocLoopNextState(B103Modem *m)
{
    B103Control &c = m->control;
    switch (c.state) {
    case 0:
        // A loop has no tone detector, so the countdown alone ends this state: with the smallest
        // waitLimit, 2 * 700 blocks or 28 s.
        enter(m, 1, TxMarksB103, RxIdleB103, 2 * c.waitLimit, B103_ST_WAITING);
        m->flags |= B103_FL_HANDSHAKE;
        return;
    case 1:
        enter(m, 2, TxMarksB103, RxHdxDataB103, kSilenceBlocks, B103_ST_SILENCE);
        m->flags &= static_cast<uint8_t>(~B103_FL_STARTING);
        return;
    case 2:
        enter(m, 3, ModDataB103, RxHdxDataB103, 0, B103_ST_CONNECTED);
        m->flags |= kDataFlags;
        return;
    default:
        resetPump(m, B103_ST_FAILED);
    }
}

void B103NextState(B103Modem *m)
{
    switch (m->control.table) {
    case TABLE_ORIGINATE:
        B103OriginateNextState(m);
        break;
    case TABLE_ANSWER:
        B103AnswerNextState(m);
        break;
    default:
        B103LocLoopNextState(m);
        break;
    }
    // Done after the table has run, because enter has just written the waiting status and
    // B103_modem cleared the error flag at the start of the block.
    if (m->control.badMode && m->control.state == 1) {
        // A bad mode runs as a local loop, and says so once.
        m->control.badMode = 0;
        m->status = B103_ST_FAILED;
        m->flags |= B103_FL_ERROR;
    }
}

// ---- records --------------------------------------------------------------------------

bool initModemRecord(B103Modem *m, int allocate)
{
    B103ModemRecord &r = m->modem;
    // The table must be set before this call, as it picks the bands of both directions.
    const bool originate = m->control.table == TABLE_ORIGINATE;
    const bool loopHigh = m->cfg.band != 0;
    // The band the pump receives: the far end's, or its own in a loop.
    const bool rxHigh = m->control.table == TABLE_LOCAL_LOOP ? loopHigh : originate;
    const bool txHigh = m->control.table == TABLE_LOCAL_LOOP ? loopHigh : !originate;
    r.bandPass = rxHigh ? B103_HI_IIR_BPF : B103_LO_IIR_BPF;
    for (float &v : r.bandState)
        v = 0;
    static const float kHigh[2] = {2025.0f, 2225.0f};
    static const float kLow[2] = {1070.0f, 1270.0f};
    if (allocate != DSP_KEEP_ARRAYS) {
        const MTD_CONFIG carrier = {rxHigh ? kHigh : kLow, 2, 0.425f, 5e-5f, MTD_CFG.notchRadius};
        r.carrier = MTD_create(nullptr, &carrier);
        if (!r.carrier)
            return false;
    }
    // The ratios are up over down: 7200 * 10 / 9 = 8000 towards the line, 8000 * 9 / 10 = 7200
    // from it.
    const MRF_CONFIG tx = {10, 9, B103_MRF_FILT, 90, 0};
    const MRF_CONFIG rx = {9, 10, B103_MRF_FILT, 90, 0};
    if (!MRF_init(&r.txResampler, &tx, allocate) || !MRF_init(&r.rxResampler, &rx, allocate))
        return false;
    AGC_init(&r.agc, &AGCb103_CFG);
    const float *channel = rxHigh ? B103_CHAN_HI_INTRP : B103_CHAN_LO_INTRP;
    const FSD_CONFIG fsd = {channel,           32, rxHigh ? 6 : 5, B103_IIR_LPF,       3,
                            FSD_CFG.threshold, 1,  kBitSamples,    FSD_CFG.diagnostics};
    if (!FSD_init(&r.demodulator, &fsd, allocate))
        return false;
    const FSM_CONFIG fsm = {txHigh ? 2025.0f : 1070.0f, txHigh ? 2225.0f : 1270.0f,
                            static_cast<float>(kBitSamples), 0.0f, level(m)};
    FSM_init(&r.modulator, &fsm);
    r.lossBlocks = 0;
    return true;
}

void initControl(B103Modem *m)
{
    B103Control &c = m->control;
    c.state = 0;
    c.txStep = TxStartB103;
    c.rxStep = RxIdleB103;
    c.countdown = 0;
    c.counter = 0;
}

// Back to the start after a failure: the start step runs at the next block.
void resetPump(B103Modem *m, uint8_t status)
{
    initControl(m);
    // This runs on the sample path, so the arrays from B103_create are reused and the carrier
    // detector is not created again.
    initModemRecord(m, DSP_KEEP_ARRAYS);
    m->status = status;
    // Every other flag goes, connected included; otherwise the next B103_modem call would turn the
    // failure status into data.
    m->flags = B103_FL_ERROR;
}

void freeAll(B103Modem *m)
{
    B103ModemRecord &r = m->modem;
    if (r.carrier)
        MTD_delete(r.carrier);
    // Cleared, like the tone below, so that a later freeAll does not delete it twice.
    r.carrier = nullptr;
    MRF_free(&r.txResampler);
    MRF_free(&r.rxResampler);
    FSD_free(&r.demodulator);
    if (m->control.tone)
        TONE_delete(m->control.tone);
    m->control.tone = nullptr;
}

} // namespace

extern "C" {

// With m null the pump is allocated here. Otherwise m must already hold a pump, because its
// detectors and arrays are freed before the record is cleared. On failure the result is null, and
// only storage allocated here is released.
B103Modem *B103_create(B103Modem *m, const B103Config *cfg)
{
    const bool allocated = !m;
    if (allocated) {
        m = static_cast<B103Modem *>(sysdep_malloc(sizeof(B103Modem)));
        if (!m)
            return nullptr;
    } else {
        freeAll(m);
    }
    // cfg is read after this, so it must not point into m. The carrier and tone pointers become
    // null, which freeAll relies on if a later step fails.
    sysdep_memset(m, 0, sizeof(*m));
    m->cfg = cfg ? *cfg : B103_CFG;
    const uint32_t timeoutMs = static_cast<uint32_t>(GetNoCarrierDisconnectTime()) * 100u;
    m->cfg.timeoutMs = timeoutMs;
    B103Control &c = m->control;
    // One block per 20 ms, but at least 700: a disconnect time of 200 is 20000 ms and gives 1000
    // blocks, while 14 gives 70 and is raised to 700.
    c.waitLimit =
        timeoutMs / 20 > uint32_t(kMinWaitBlocks) ? timeoutMs / 20 : uint32_t(kMinWaitBlocks);
    m->status = B103_ST_START;
    m->flags = B103_FL_STARTING;
    switch (m->cfg.mode) {
    case LS_ROLE_ORIGINATE:
        c.table = TABLE_ORIGINATE;
        break;
    case LS_ROLE_ANSWER:
        c.table = TABLE_ANSWER;
        break;
    case LS_ROLE_LOCAL_LOOP:
        c.table = TABLE_LOCAL_LOOP;
        break;
    default:
        c.table = TABLE_LOCAL_LOOP;
        c.badMode = 1;
        m->flags |= B103_FL_ERROR;
        m->status = B103_ST_FAILED;
        break;
    }
    initControl(m);
    bool ok = initModemRecord(m, 0);
    if (ok && c.table != TABLE_LOCAL_LOOP) {
        TONE_CONFIG tone = TONE_CFG;
        tone.frequency = c.table == TABLE_ORIGINATE ? 2225.0f : 1270.0f;
        tone.detectionRatio = 0.67f;
        tone.bandThreshold = 2e-4f;
        tone.notchRadius = 0.96875f;
        c.tone = TONE_create(nullptr, &tone);
        c.hasTone = c.tone ? 1 : 0;
        ok = c.tone != nullptr;
    }
    if (!ok) {
        freeAll(m);
        if (allocated)
            sysdep_free(m);
        return nullptr;
    }
    return m;
}

int32_t B103_modem(B103Modem *m, const uint32_t *txBits, float *txSamples, const float *rxSamples,
                   uint32_t *rxBits, uint32_t *txCount, uint32_t *rxCount)
{
    m->flags &= static_cast<uint8_t>(~B103_FL_ERROR);
    // A bad mode's report lasts one block; a failure's until the restart.
    if (m->status == B103_ST_FAILED && m->control.state != 0)
        m->status = m->control.stateStatus;
    if (m->flags & B103_FL_CONNECTED)
        m->status = B103_ST_DATA;
    // Fewer than six bits are made up with marks.
    uint32_t bits[kBlockBits];
    const uint32_t given = *txCount < uint32_t(kBlockBits) ? *txCount : uint32_t(kBlockBits);
    for (uint32_t i = 0; i < kBlockBits; ++i)
        bits[i] = i < given ? (txBits[i] ? 1u : 0u) : 1u;
    // Transmit goes first: it may change the state, and the receive step is looked up only
    // afterwards. txCount comes in as bits and goes out as samples, rxCount the reverse.
    m->control.txStep(m, bits, txSamples);
    *txCount = kBlock;

    // A copy, because the receive steps filter in place; samples not delivered count as zero.
    float in[kBlock];
    const uint32_t n = *rxCount < uint32_t(kBlock) ? *rxCount : uint32_t(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
        in[i] = i < n ? rxSamples[i] : 0.0f;
    uint32_t count = 0;
    m->control.rxStep(m, in, rxBits, &count);
    *rxCount = count;
    // Status in the low byte, flags in the next: steady data with carrier and a good SNR gives
    // 0x3D00, a start that timed out 0x0205.
    return static_cast<int32_t>(m->status | (m->flags << 8));
}

void B103_delete(B103Modem *m)
{
    if (!m)
        return;
    freeAll(m);
    sysdep_free(m);
}

} // extern "C"
