// The two ends of the one-way V.32 link the tests and the benchmark run:
// the calling modem's segments from S to data (with the far end's retrain
// in data mode when asked) and the answering modem's receiver steps from
// the S-bar epoch to data.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TESTS_V32_LINK_SCRIPTS_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TESTS_V32_LINK_SCRIPTS_H

#include "lowspeed/v32_framework.h"

#include <cstdint>
#include <random>
#include <vector>

namespace v32link
{

inline int bitsOf(int code)
{
    const int bits[6] = {2, 4, 4, 3, 5, 6};
    return bits[code];
}

// The rate word is repeated until the far end answers: here for 2048
// symbols, during which the receiver's loops settle on the 4-point signal.
constexpr int kRateWordSymbols = 2048;

// The calling modem's segments after the round trip, as far as data.
struct Script {
    V32_TX *tx;
    int code;
    int retrainAfter;    // data symbols before the far end's retrain, or 0
    bool secondTraining; // the retrain sends S and S-bar (else AC and CA)
    int step = 0;
};

inline void txNext(void *context)
{
    Script &s = *static_cast<Script *>(context);
    V32_TX *tx = s.tx;
    switch (s.step++) {
    case 0: // S-bar
        InitGenSequence(&tx->gen, 14, 4, 2);
        V32_tx_segment(tx, TxHdxCarrierState, 16);
        break;
    case 1: // TRN
        SeedScramblerV32(tx, 0);
        InitGenSequence(&tx->gen, 3, 2, 2);
        V32_tx_segment(tx, TxHdxTRN, 256);
        break;
    case 2: // scrambled ones through the start-up encoder
        V32_tx_segment(tx, TxHdxScrSequence, 1024);
        break;
    case 3: // the rate word, repeated
        SetTxModeV32(tx, 1);
        InitGenSequence(&tx->gen, V32_RATE_SEQ[s.code], 16, 2);
        V32_tx_segment(tx, TxHdxScrSequence, kRateWordSymbols);
        break;
    case 4: // E
        InitGenSequence(&tx->gen, V32_ESEQ[s.code], 16, 2);
        V32_tx_segment(tx, TxHdxScrSequence, 8);
        break;
    case 5: // scrambled ones at the rate
        SetTxModeV32(tx, s.code + 1);
        InitGenSequence(&tx->gen, (1u << bitsOf(s.code)) - 1, bitsOf(s.code), bitsOf(s.code));
        V32_tx_segment(tx, TxHdxScrSequence, 128);
        break;
    case 6:
        V32_tx_segment(tx, TxHdxData, s.retrainAfter ? s.retrainAfter : 0x7FFFFFFF);
        break;
    case 7: // the far end retrains: AC (or S), then the reversal to CA (or S-bar)
        SetTxModeV32(tx, 0);
        InitGenSequence(&tx->gen, s.secondTraining ? 1 : 3, 4, 2);
        V32_tx_segment(tx, TxHdxCarrierState, s.secondTraining ? 256 : 56);
        break;
    case 8:
        InitGenSequence(&tx->gen, s.secondTraining ? 14 : 12, 4, 2);
        V32_tx_segment(tx, TxHdxCarrierState, s.secondTraining ? 16 : 0x7FFFFFFF);
        break;
    default: // after S-bar, the start-up encoder's scrambled ones
        InitGenSequence(&tx->gen, 3, 2, 2);
        V32_tx_segment(tx, TxHdxScrSequence, 0x7FFFFFFF);
        break;
    }
}

struct Receiving {
    V32_RX *rx;
    int step = 0;
};
// The step count from which the receiver delivers data.
constexpr int kDataStep = 4;

inline void rxNext(void *context)
{
    Receiving &r = *static_cast<Receiving *>(context);
    switch (r.step++) {
    case 0: // TRN follows: the slicers train, nothing is looked for
        SetAdaptEqV32(r.rx, 3);
        V32_rx_detector(r.rx, RxHdxData);
        break;
    case 1: // TRN is over (4-point decisions): the rate words
        V32_rx_detector(r.rx, RxHdxRateSequence);
        break;
    case 2:
        InitDetSequence(&r.rx->det, V32_PATTERN_RATE_THEN_E, V32_MASK_TWO_WORDS, 0xFFFF, 2);
        V32_rx_detector(r.rx, RxHdxSequenceE);
        break;
    default:
        V32_rx_detector(r.rx, RxHdxData);
        break;
    }
}

// One received block; once the TRN slicer has handed over to 4-point
// decisions the receiver looks for the rate words (the start-up times
// this by its own segments).
inline int receive(V32_RX *rx, Receiving *r, const float *samples, uint32_t *data)
{
    const int n = V32RxHdxModem(rx, samples, data);
    if (r->step == 1 && rx->slicing.fse.cfg.slicer == FSE_decision_4pt)
        rxNext(r);
    return n;
}

// The calling (or answering) modem's signal at 8000 Hz, and the data it sent in whole
// data blocks; empty when the transmitter cannot be made.
struct Transmission {
    std::vector<float> samples;
    std::vector<uint32_t> sentData;
};

inline Transmission transmit(int code, int dataSymbols, int retrainAfter, unsigned seed,
                             int blockIndex = 0, bool secondTraining = false,
                             int role = V32_ROLE_CALLING)
{
    Transmission t;
    V32_TX tx;
    if (!V32_tx_init(&tx, role, blockIndex, 900.0f))
        return t;
    const int symbols = V32_SYMBOL_LEN[blockIndex], samples = V32_SAMPLE_LEN[blockIndex];
    Script script{&tx, code, retrainAfter, secondTraining};
    tx.next = txNext;
    tx.context = &script;
    InitGenSequence(&tx.gen, 1, 4, 2); // S
    SetTxModeV32(&tx, 0);
    V32_tx_segment(&tx, TxHdxCarrierState, 256);
    // The data: random symbols of the rate's width.
    const int startUp = 256 + 16 + 256 + 1024 + kRateWordSymbols + 8 + 128;
    const int total = startUp + dataSymbols + 200;
    std::mt19937 random(static_cast<unsigned>(code) + 7 * seed);
    std::vector<uint32_t> data(static_cast<size_t>(total + symbols));
    for (uint32_t &d : data)
        d = random() & ((1u << bitsOf(code)) - 1);
    for (int sent = 0; sent < total; sent += symbols) {
        float out[V32_MAX_SAMPLES];
        const bool wholeBlockOfData = script.step > 6;
        V32TxHdxModem(&tx, data.data() + sent, out);
        if (wholeBlockOfData)
            t.sentData.insert(t.sentData.end(), data.begin() + sent, data.begin() + sent + symbols);
        t.samples.insert(t.samples.end(), out, out + samples);
    }
    V32_tx_free(&tx);
    return t;
}

// The answering modem's receiver from S on (its descrambler has the
// calling modem's taps).
inline void startReceiver(V32_RX *rx, Receiving *r)
{
    rx->next = rxNext;
    rx->context = r;
    SetAdaptEqV32(rx, 1);
    V32_rx_detector(rx, RxHdxEpoch);
}

} // namespace v32link

#endif
