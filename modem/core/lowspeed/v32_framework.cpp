// The V.32/V.32bis segment framework and chains (see v32_framework.h).
#include "lowspeed/v32_framework.h"

#include "lowspeed/v32_tables.h"

namespace
{

const int32_t kLongSegment = 0x7FFFFFFF;
const int kAt7200Capacity = 3 * V32_MAX_SYMBOLS + 4;

// The demodulation phase by timing accumulator: the carrier turns a
// quarter per sample at 7200 Hz, and the accumulator has moved on by one
// at the symbol instant.
const float kPhaseTable[4] = {4.71238898f, 0.0f, 1.57079633f, 3.14159265f};
const float kSteps[2] = {0.0045f, 0.0009f};
const float kLoopK1[3] = {0.2f, 0.1f, 0.05f};
const float kLoopK2[3] = {0.0f, 0.01f, 0.002f};
const float kAgcStay[2] = {0.99f, 0.99f};

// Points of mean power 10 from the raised-cosine shaper give samples of
// RMS 2.15; the equaliser starts with a gain of 3.
const float kAgcTarget = 2.15f / 3;

const AGC_CFG kAgcConfig = {kAgcTarget, 1.0f,      0.5f,     10.0f,        0.00001f,
                            48,         {0, 0, 0}, kAgcStay, {0.2f, 0.5f}, 0.1f};

// Bits per symbol of each transmit and receive mode.
int modeBits(int mode)
{
    switch (mode) {
    case 2:
    case 3:
        return 4;
    case 4:
        return 3;
    case 5:
        return 5;
    case 6:
        return 6;
    default:
        return 2;
    }
}

int symbolsPerBlock(int blockIndex)
{
    return V32_SYMBOL_LEN[blockIndex ? 1 : 0];
}

void clamp(V32_RX *rx, uint32_t *rxData, int count)
{
    RxClampV32(rxData, count);
    rx->symbols = count;
}

void fail(V32_RX *rx, int status)
{
    rx->status = static_cast<uint8_t>(status);
    rx->flags |= V32_FLAG_FAILED;
    if (rx->tx)
        V32_tx_segment(rx->tx, TxHdxNoCarrier, kLongSegment);
    rx->detector = RxHdxError;
}

// Counts the block against the segment limit; false after a failure.
bool counted(V32_RX *rx, int status)
{
    rx->elapsed += symbolsPerBlock(rx->blockIndex);
    if (rx->elapsed >= rx->limit) {
        fail(rx, status);
        return false;
    }
    return true;
}

void complete(V32_RX *rx)
{
    rx->elapsed = 0;
    if (rx->next)
        rx->next(rx->context);
}

int demodulate(V32_RX *rx, const float *samples)
{
    return DemodDataV32(rx, samples, V32_SAMPLE_LEN[rx->blockIndex ? 1 : 0]);
}

void deliver(V32_RX *rx, uint32_t *rxData, int count)
{
    for (int n = 0; n < count; ++n)
        rxData[n] = rx->codes[n];
    rx->symbols = count;
}

void patternSymbols(V32_TX *tx, uint16_t *out, int count)
{
    for (int n = 0; n < count; ++n)
        out[n] = GenSequence(&tx->gen);
}

void watchSymbol(V32_RX *rx, uint16_t symbol)
{
    if (rx->sinceE >= 0)
        ++rx->sinceE;
    switch (rx->watch) {
    case V32_WATCH_RATES:
        if (DetSequence(&rx->det, symbol) && (rx->det.word >> 16) == (rx->det.word & 0xFFFF)) {
            rx->rateWord = static_cast<uint16_t>(rx->det.word);
            rx->matched = 1;
            rx->watch = V32_WATCH_NONE;
        }
        break;
    case V32_WATCH_SEQUENCE:
        if (DetSequence(&rx->det, symbol)) {
            rx->matched = 1;
            rx->watch = V32_WATCH_NONE;
        }
        break;
    case V32_WATCH_E:
        if (DetSequence(&rx->det, symbol)) {
            rx->watch = V32_WATCH_NONE;
            rx->eWord = static_cast<uint16_t>(rx->det.word);
            rx->rateCode = static_cast<int16_t>(DecodeRateSeq(rx->eWord));
            if (rx->rateCode == V32_RATE_NONE || !SetRxModeV32(rx, rx->rateCode + 1)) {
                rx->matched = -1;
                return;
            }
            rx->matched = 1;
            rx->sinceE = 0;
        }
        break;
    default:
        break;
    }
}

// Demodulates a block with the watch on; answers the symbols.
int watched(V32_RX *rx, const float *samples, int watch)
{
    if (rx->watch == V32_WATCH_NONE && !rx->matched)
        rx->watch = static_cast<int16_t>(watch);
    return demodulate(rx, samples);
}

} // namespace

extern "C" {

const int16_t V32_SYMBOL_LEN[2] = {12, 48};
const int16_t V32_SAMPLE_LEN[2] = {40, 160};
const int16_t V32_TURNAROUND_DLY[2] = {64, 360};
const uint16_t V32_RATE_SEQ[V32_RATE_CODES] = {0x0D11, 0x0F11, 0x0FD1, 0x0DD1,
                                               0x0FF1, 0x0FF9, 0x0997};
const uint16_t V32_ESEQ[V32_RATE_CODES] = {0xFD11, 0xFB11, 0xFB91, 0xF9D1, 0xF9B1, 0xF999, 0xF111};
const uint8_t V32_CONNECT[V32_RATE_CODES] = {4, 3, 25, 24, 26, 27, 14};
const uint16_t RATEv32[6] = {4800, 9600, 9600, 7200, 12000, 14400};

int V32_rate_code(int bitRate, int trellis9600)
{
    switch (bitRate) {
    case 4800:
        return V32_RATE_4800;
    case 7200:
        return V32_RATE_7200;
    case 9600:
        return trellis9600 ? V32_RATE_9600T : V32_RATE_9600;
    case 12000:
        return V32_RATE_12000;
    case 14400:
        return V32_RATE_14400;
    default:
        return V32_RATE_4800;
    }
}

int SeqToRate(uint16_t w, uint16_t o)
{
    const uint16_t both = w & o;
    if (both & 0x0008)
        return V32_RATE_14400;
    if (both & 0x0020)
        return V32_RATE_12000;
    if (both & 0x0200)
        return both & 0x0080 ? V32_RATE_9600T : V32_RATE_9600;
    if (both & 0x0040)
        return V32_RATE_7200;
    if (both & 0x0400)
        return V32_RATE_4800;
    return V32_RATE_NONE;
}

int DecodeRateSeq(uint16_t word)
{
    return SeqToRate(word, word);
}

uint16_t CodeRateSeq(uint16_t received, int ownCode)
{
    if (ownCode < 0 || ownCode >= V32_RATE_NONE)
        return V32_NO_COMMON_RATE;
    const int code = SeqToRate(received, V32_RATE_SEQ[ownCode]);
    return code == V32_RATE_NONE ? V32_NO_COMMON_RATE : V32_RATE_SEQ[code];
}

uint16_t CodeESeq(uint16_t rateWord)
{
    return V32_ESEQ[DecodeRateSeq(rateWord)];
}

void StoreReg(V32_REGS *regs, int index, int32_t value)
{
    if (index >= 0 && index < V32_REGISTERS)
        regs->value[index] = value;
}

int32_t ReadReg(const V32_REGS *regs, int index)
{
    return index >= 0 && index < V32_REGISTERS ? regs->value[index] : 0;
}

// ---- transmitter ---------------------------------------------------------------

int V32_tx_init(V32_TX *tx, int role, int blockIndex, float gain)
{
    SMCv32_init(&tx->encoder, 0);
    const SDMv32_CONFIG s = {2, SDMv32_GPC[role & 3], 23};
    SDMv32_init(&tx->scrambler, &s);
    for (int n = 0; n < V32_RING; ++n) {
        tx->ring.words[n] = V32_SILENCE;
        tx->ring.inPhase[n] = tx->ring.quadrature[n] = 0;
    }
    tx->ring.write = 0;
    tx->buffer.inPhase = tx->ring.inPhase;
    tx->buffer.quadrature = tx->ring.quadrature;
    tx->buffer.index = tx->ring.words;
    tx->buffer.position = 0;
    tx->buffer.length = V32_RING;
    const PPS_CONFIG p = {3, 1, 0, gain, 0, nullptr, nullptr, V32_PPS_COS, V32_PPS_SIN, 30};
    if (!PPS_init(&tx->shaper, &p, 0))
        return 0;
    // Three samples for every symbol, the first one too.
    tx->shaper.accumulator = 0;
    const MRF_CONFIG m = {10, 9, V32_MRF_TX, 240, 0};
    if (!MRF_init(&tx->converter, &m, 0)) {
        PPS_free(&tx->shaper);
        return 0;
    }
    tx->tone = nullptr;
    tx->mode = 0;
    tx->blockIndex = static_cast<int16_t>(blockIndex ? 1 : 0);
    tx->step = TxHdxNull;
    tx->remaining = kLongSegment;
    InitGenSequence(&tx->gen, 0, 4, 2);
    tx->next = nullptr;
    tx->context = nullptr;
    tx->data = nullptr;
    tx->dataUsed = 0;
    tx->filled = 0;
    tx->symbolsLeft = 0;
    tx->status = 0;
    tx->flags = 0;
    return 1;
}

void V32_tx_free(V32_TX *tx)
{
    PPS_free(&tx->shaper);
    MRF_free(&tx->converter);
}

void InitGenSequence(V32_GEN *gen, uint32_t pattern, int patternBits, int symbolBits)
{
    if (symbolBits < 1 || symbolBits > 16)
        symbolBits = 2;
    if (patternBits < symbolBits || patternBits > 32)
        patternBits = symbolBits;
    gen->pattern = pattern;
    gen->patternBits = static_cast<int16_t>(patternBits);
    gen->symbolBits = static_cast<int16_t>(symbolBits);
    gen->position = 0;
    gen->reserved = 0;
}

uint16_t GenSequence(V32_GEN *gen)
{
    const int perPattern = gen->patternBits / gen->symbolBits;
    const int shift = gen->patternBits - gen->symbolBits * (gen->position + 1);
    const uint32_t mask = (1u << gen->symbolBits) - 1;
    gen->position = static_cast<int16_t>(gen->position + 1 >= perPattern ? 0 : gen->position + 1);
    return static_cast<uint16_t>((gen->pattern >> shift) & mask);
}

void V32_tx_segment(V32_TX *tx, V32_TX_STEP step, int32_t length)
{
    tx->step = step;
    tx->remaining = length;
}

int SetTxModeV32(V32_TX *tx, int mode)
{
    SMCv32 &e = tx->encoder;
    switch (mode) {
    case 0:
    case 1:
        e.selector = 0;
        e.shift = 0;
        break;
    case 2:
        e.selector = 1;
        e.shift = 2;
        break;
    case 3:
        SMCv32_set_trellis(&e, V32_SEL_9600T);
        break;
    case 4:
        SMCv32_set_trellis(&e, V32_SEL_7200);
        break;
    case 5:
        SMCv32_set_trellis(&e, V32_SEL_12000);
        break;
    case 6:
        SMCv32_set_trellis(&e, V32_SEL_14400);
        break;
    default:
        tx->status = V32_ST_BAD_MODE;
        tx->flags |= V32_FLAG_FAILED;
        return 0;
    }
    tx->mode = static_cast<int16_t>(mode);
    SDMv32_set_bits(&tx->scrambler, modeBits(mode));
    return 1;
}

void SeedScramblerV32(V32_TX *tx, uint32_t value)
{
    tx->scrambler.shiftRegister = value;
}

void ModDataV32(V32_TX *tx, const uint16_t *symbols, int count)
{
    if (count > (kAt7200Capacity - tx->filled) / 3)
        count = (kAt7200Capacity - tx->filled) / 3;
    if (count <= 0)
        return;
    switch (tx->mode) {
    case 0:
        SMCv32_encoder_abs(&tx->encoder, symbols, count, &tx->ring);
        break;
    case 1:
    case 2:
        SMCv32_encoder_dif(&tx->encoder, symbols, count, &tx->ring);
        break;
    default:
        SMCv32_encoder_tcm(&tx->encoder, symbols, count, &tx->ring);
        break;
    }
    tx->filled += PPS_filter(&tx->shaper, &tx->buffer, tx->at7200 + tx->filled, count);
}

void TxNoCarrierV32(V32_TX *tx, int count)
{
    if (count > (kAt7200Capacity - tx->filled) / 3)
        count = (kAt7200Capacity - tx->filled) / 3;
    if (count <= 0)
        return;
    SMCv32_silence(&tx->encoder, count, &tx->ring);
    tx->filled += PPS_filter(&tx->shaper, &tx->buffer, tx->at7200 + tx->filled, count);
}

int TxHdxCarrierState(V32_TX *tx, int symbols)
{
    uint16_t s[V32_MAX_SYMBOLS];
    patternSymbols(tx, s, symbols);
    ModDataV32(tx, s, symbols);
    return symbols;
}

int TxHdxScrSequence(V32_TX *tx, int symbols)
{
    uint16_t s[V32_MAX_SYMBOLS];
    patternSymbols(tx, s, symbols);
    SDMv32_scrambler(&tx->scrambler, s, symbols);
    ModDataV32(tx, s, symbols);
    return symbols;
}

int TxHdxData(V32_TX *tx, int symbols)
{
    uint16_t s[V32_MAX_SYMBOLS];
    for (int n = 0; n < symbols; ++n)
        s[n] = tx->data ? static_cast<uint16_t>(tx->data[tx->dataUsed + n]) : 0xFFFF;
    tx->dataUsed += symbols;
    SDMv32_scrambler(&tx->scrambler, s, symbols);
    ModDataV32(tx, s, symbols);
    return symbols;
}

int TxHdxTRN(V32_TX *tx, int symbols)
{
    uint16_t s[V32_MAX_SYMBOLS];
    patternSymbols(tx, s, symbols);
    SDMv32_scrambler(&tx->scrambler, s, symbols);
    for (int n = 0; n < symbols; ++n)
        s[n] = s[n] >= 2 ? 3 : 0; // C or A
    ModDataV32(tx, s, symbols);
    return symbols;
}

int TxHdxNoCarrier(V32_TX *tx, int symbols)
{
    uint16_t s[V32_MAX_SYMBOLS];
    for (int n = 0; n < symbols; ++n)
        s[n] = 0xFFFF;
    SDMv32_scrambler(&tx->scrambler, s, symbols);
    TxNoCarrierV32(tx, symbols);
    return symbols;
}

int TxHdxFinishFrame(V32_TX *tx, int)
{
    const int rest = tx->symbolsLeft;
    TxNoCarrierV32(tx, rest);
    return rest;
}

int TxHdxNull(V32_TX *tx, int symbols)
{
    for (int n = 0; n < 3 * symbols && tx->filled < kAt7200Capacity; ++n)
        tx->at7200[tx->filled++] = 0;
    return symbols;
}

int TxHdxTone(V32_TX *tx, int)
{
    // The tone is written at 8000 Hz by V32TxHdxModem for the whole block.
    const int rest = tx->symbolsLeft;
    tx->filled = -1;
    return rest;
}

int V32TxHdxModem(V32_TX *tx, const uint32_t *data, float *out)
{
    const int block = symbolsPerBlock(tx->blockIndex);
    const int samples = V32_SAMPLE_LEN[tx->blockIndex ? 1 : 0];
    tx->data = data;
    tx->dataUsed = 0;
    tx->filled = 0;
    tx->symbolsLeft = block;
    bool tone = false;
    // Each round either ends a segment or the block.
    for (int round = 0; tx->symbolsLeft > 0 && round < 2 * V32_MAX_SYMBOLS; ++round) {
        int n = tx->symbolsLeft;
        if (tx->remaining > 0 && tx->remaining < n)
            n = tx->remaining;
        if (!tx->step)
            tx->step = TxHdxNull;
        const int sent = tx->step(tx, n);
        if (tx->filled < 0) {
            tone = true;
            tx->filled = 0;
        }
        tx->symbolsLeft -= sent;
        if (tx->remaining != kLongSegment)
            tx->remaining -= sent;
        if (tx->remaining <= 0) {
            tx->remaining = kLongSegment;
            if (tx->next)
                tx->next(tx->context);
        }
    }
    if (tone) {
        if (tx->tone)
            TONE_generate(tx->tone, out, samples);
        else
            for (int n = 0; n < samples; ++n)
                out[n] = 0;
        return samples;
    }
    int written = MRF_filter(&tx->converter, tx->at7200, out, tx->filled);
    for (; written < samples; ++written)
        out[written] = 0;
    return samples;
}

// ---- receiver ------------------------------------------------------------------

void InitDetSequence(V32_DET *det, uint32_t pattern, uint32_t mask, uint32_t outputMask,
                     int symbolBits)
{
    det->shiftRegister = 0xFFFFFFFFu;
    det->pattern = pattern;
    det->mask = mask;
    det->outputMask = outputMask;
    det->symbolBits = static_cast<int16_t>(symbolBits < 1 || symbolBits > 16 ? 2 : symbolBits);
    det->reserved = 0;
    det->word = 0;
}

int DetSequence(V32_DET *det, uint16_t symbol)
{
    const uint32_t mask = (1u << det->symbolBits) - 1;
    det->shiftRegister = (det->shiftRegister << det->symbolBits) | (symbol & mask);
    if (det->shiftRegister == 0xFFFFFFFFu || (det->shiftRegister & det->mask) != det->pattern)
        return 0;
    det->word = det->shiftRegister & det->outputMask;
    return 1;
}

int V32_rx_init(V32_RX *rx, int role, int blockIndex, uint32_t timeoutMs)
{
    const MRF_CONFIG m = {9, 10, V32_MRF_RX, 216, 0};
    if (!MRF_init(&rx->converter, &m, 0))
        return 0;
    AGC_init(&rx->agc, &kAgcConfig);
    if (!SRE_init(&rx->timing, &SREv32_CFG, 0)) {
        MRF_free(&rx->converter);
        return 0;
    }
    FSE_CONFIG f = {};
    f.maxSamples = 200;
    f.samplesPerSymbol = 3;
    f.initialI = V32_EQ_INIT_I;
    f.initialQ = V32_EQ_INIT_Q;
    f.taps = 31;
    f.steps = kSteps;
    f.phaseTable = kPhaseTable;
    f.timingModulus = 4;
    f.timingIncrement = 1;
    f.acquisition = 100;
    f.highThreshold = 0.05f;
    f.lowThreshold = 0.01f;
    f.k1 = kLoopK1;
    f.k2 = kLoopK2;
    f.slicer = FSE_decision_AB;
    if (!FSE_init(&rx->slicing.fse, &f, 0)) {
        MRF_free(&rx->converter);
        SRE_free(&rx->timing);
        return 0;
    }
    const SDMv32_CONFIG d = {2, SDMv32_GPA[role & 3], 23};
    SDMv32_init(&rx->descrambler, &d);
    DECv32_init(&rx->slicing.dec, rx->descrambler.shift1);
    rx->tone = nullptr;
    rx->sTones = nullptr;
    rx->sOnData = 0;
    rx->mode = 0;
    rx->blockIndex = static_cast<int16_t>(blockIndex ? 1 : 0);
    rx->descramblerOn = 1;
    InitDetSequence(&rx->det, V32_PATTERN_TWO_RATES, V32_MASK_TWO_WORDS, 0xFFFFFFFFu, 2);
    rx->detector = RxHdxData;
    rx->elapsed = 0;
    // 2.4 symbols a millisecond.
    const uint32_t limit = timeoutMs / 5 * 12 + timeoutMs % 5 * 12 / 5;
    rx->limit = limit > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(limit);
    rx->sinceE = -1;
    rx->watch = V32_WATCH_NONE;
    rx->matched = 0;
    rx->next = nullptr;
    rx->context = nullptr;
    rx->tx = nullptr;
    rx->status = 0;
    rx->flags = 0;
    rx->rateCode = V32_RATE_NONE;
    rx->rateWord = 0;
    rx->eWord = 0;
    rx->symbols = 0;
    rx->at7200Count = 0;
    return 1;
}

void V32_rx_free(V32_RX *rx)
{
    MRF_free(&rx->converter);
    SRE_free(&rx->timing);
    FSE_free(&rx->slicing.fse);
}

int SetRxModeV32(V32_RX *rx, int mode)
{
    FSE_SLICER slicer;
    int rate = 0;
    switch (mode) {
    case 0:
        slicer = FSE_decision_AB;
        break;
    case 8:
        slicer = FSE_decision_2nd_trn;
        break;
    case 1:
        slicer = FSE_decision_4pt;
        break;
    case 2:
        slicer = FSE_decision_16pt;
        break;
    case 3:
        slicer = FSE_decision_32pt;
        rate = 9600;
        break;
    case 4:
        slicer = FSE_decision_16Tpt;
        rate = 7200;
        break;
    case 5:
        slicer = FSE_decision_64pt;
        rate = 12000;
        break;
    case 6:
        slicer = FSE_decision_128pt;
        rate = 14400;
        break;
    default:
        fail(rx, V32_ST_BAD_MODE);
        return 0;
    }
    rx->slicing.fse.cfg.slicer = slicer;
    // The finer step once the data constellations are in use.
    rx->slicing.fse.stepIndex = static_cast<int16_t>(mode >= 2 && mode <= 6 ? 1 : 0);
    if (mode >= 1 && mode <= 6)
        QRKAgcFreeze();
    DECv32_trellis(&rx->slicing.dec, rate);
    rx->mode = static_cast<int16_t>(mode);
    SDMv32_set_bits(&rx->descrambler, modeBits(mode));
    return 1;
}

void SetAdaptEqV32(V32_RX *rx, int mode)
{
    FSE &e = rx->slicing.fse;
    e.adaptationOn = static_cast<int16_t>(mode == 2 || mode == 3);
    e.carrierOn = static_cast<int16_t>(mode != 2);
}

int DemodDataV32(V32_RX *rx, const float *samples, int count)
{
    if (count > V32_MAX_SAMPLES)
        count = V32_MAX_SAMPLES;
    float timed[V32_MAX_SAMPLES + 8];
    int n = MRF_filter(&rx->converter, samples, rx->at7200, count);
    AGC_agc(&rx->agc, rx->at7200, n);
    rx->at7200Count = n;
    n = SRE_recover(&rx->timing, rx->at7200, timed, n);
    // A symbol at a time: what the watch finds changes the slicer and the
    // descrambler from the next symbol on.
    FSE &e = rx->slicing.fse;
    int symbols = 0;
    for (int used = 0; used < n && symbols < V32_RX_SYMBOLS_MAX;) {
        int chunk = e.untilSymbol > 0 ? e.untilSymbol : 1;
        if (chunk > n - used)
            chunk = n - used;
        int16_t code;
        const int got = FSE_receive(&e, timed + used, &code, chunk);
        used += chunk;
        if (got != 1)
            continue;
        uint16_t symbol = static_cast<uint16_t>(code);
        if (rx->descramblerOn)
            SDMv32_descrambler(&rx->descrambler, &symbol, 1);
        rx->codes[symbols++] = symbol;
        watchSymbol(rx, symbol);
    }
    return symbols;
}

void V32_rx_detector(V32_RX *rx, V32_RX_DETECTOR detector)
{
    rx->detector = detector;
    rx->watch = V32_WATCH_NONE;
    rx->matched = 0;
    rx->elapsed = 0;
}

int V32RxHdxModem(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    rx->symbols = 0;
    if (!rx->detector)
        rx->detector = RxHdxNull;
    rx->detector(rx, samples, rxData);
    return rx->symbols;
}

void RxHdxTone(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    const int n = V32_SAMPLE_LEN[rx->blockIndex ? 1 : 0];
    clamp(rx, rxData, symbolsPerBlock(rx->blockIndex));
    if (!counted(rx, V32_ST_NO_TONE))
        return;
    if (rx->tone && TONE_detect(rx->tone, samples, n) == TONE_PRESENT)
        complete(rx);
}

void RxHdxSTone(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    int n = V32_SAMPLE_LEN[rx->blockIndex ? 1 : 0];
    const float *signal = samples;
    if (rx->sOnData) {
        // At 7200 Hz S's tones read as 666.67, 2000 and 3333.33 Hz.
        demodulate(rx, samples);
        signal = rx->at7200;
        n = rx->at7200Count;
    }
    clamp(rx, rxData, symbolsPerBlock(rx->blockIndex));
    if (!counted(rx, V32_ST_NO_S))
        return;
    if (rx->sTones && MTD_detect(rx->sTones, signal, n) == TONE_PRESENT)
        complete(rx);
}

void RxHdxNoSignal(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    const int n = V32_SAMPLE_LEN[rx->blockIndex ? 1 : 0];
    clamp(rx, rxData, symbolsPerBlock(rx->blockIndex));
    if (!counted(rx, V32_ST_NO_SILENCE))
        return;
    const bool tone = rx->tone && TONE_detect(rx->tone, samples, n) == TONE_PRESENT;
    if (!tone && rx->elapsed > 60)
        complete(rx);
}

void RxHdxRateSequence(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    rx->matched = 0;
    const int symbols = watched(rx, samples, V32_WATCH_RATES);
    clamp(rx, rxData, symbols);
    if (rx->matched) {
        rx->matched = 0;
        complete(rx);
        return;
    }
    counted(rx, V32_ST_NO_SEQUENCE);
}

void RxHdxSequence(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    rx->matched = 0;
    const int symbols = watched(rx, samples, V32_WATCH_SEQUENCE);
    clamp(rx, rxData, symbols);
    if (rx->matched) {
        rx->matched = 0;
        complete(rx);
        return;
    }
    counted(rx, V32_ST_NO_SEQUENCE);
}

void RxHdxSequenceE(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    if (rx->sinceE < 0)
        rx->matched = 0;
    const int symbols = watched(rx, samples, rx->sinceE < 0 ? V32_WATCH_E : V32_WATCH_NONE);
    clamp(rx, rxData, symbols);
    if (rx->matched < 0) {
        rx->matched = 0;
        fail(rx, V32_ST_BAD_MODE);
        return;
    }
    if (rx->sinceE > 23) {
        // The new rate's symbols are arriving.
        rx->flags |= V32_FLAG_LATE_E;
        rx->sinceE = -1;
        rx->matched = 0;
        complete(rx);
        return;
    }
    if (rx->sinceE < 0)
        counted(rx, V32_ST_NO_SEQUENCE);
}

void RxHdxEpoch(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    const int symbols = demodulate(rx, samples);
    clamp(rx, rxData, symbols);
    if (!counted(rx, V32_ST_NO_EPOCH))
        return;
    if (rx->slicing.dec.reversal)
        complete(rx);
}

void RxHdxToneData(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    const int n = V32_SAMPLE_LEN[rx->blockIndex ? 1 : 0];
    deliver(rx, rxData, demodulate(rx, samples));
    if (!counted(rx, V32_ST_NO_S))
        return;
    if (rx->tone && TONE_detect(rx->tone, samples, n) == TONE_PRESENT)
        complete(rx);
}

void RxHdxData(V32_RX *rx, const float *samples, uint32_t *rxData)
{
    deliver(rx, rxData, demodulate(rx, samples));
}

void RxHdxError(V32_RX *rx, const float *samples, uint32_t *)
{
    demodulate(rx, samples);
    rx->symbols = 0;
}

void RxHdxNull(V32_RX *rx, const float *, uint32_t *rxData)
{
    clamp(rx, rxData, symbolsPerBlock(rx->blockIndex));
    counted(rx, V32_ST_NO_TONE);
}

} // extern "C"
