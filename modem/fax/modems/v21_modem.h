// The V.21 modem's records, for its two halves and their tests.
#ifndef MEROVIA_MODEM_FAX_MODEMS_V21_MODEM_H
#define MEROVIA_MODEM_FAX_MODEMS_V21_MODEM_H

#include "modems/modem_base.h"

enum V21RxState {
    V21RX_START = 0,
    V21RX_WAIT = 1,
    V21RX_DATA = 2,
    V21RX_IDLE = 3,
    V21RX_ERROR = 4
};
enum V21TxState { V21TX_START = 0, V21TX_DATA = 1, V21TX_IDLE = 2 };

// Samples per bit at 7200 samples per second, and the mark and space tones.
enum { V21_SAMPLES_PER_BIT = 24, V21_BLOCK = 160, V21_RATE = 300 };

typedef struct V21RX_SIGNAL {
    int16_t enable;  // copied into the gain control
    int16_t present; // the gain control's verdict on the last block
    int16_t noTone;  // 0 when the tone detector reported the last block
    faxdsp::AGC agc;
    MRF resampler;
    FSD demodulator;
    faxdsp::MTD *tones;
    float toneResidual; // the tone detector's energies over the last blocks
    float toneEnergy;
    float work[V21_BLOCK];      // a block the tone detector reported, zeroed
    float resampled[V21_BLOCK]; // the block at 7200 samples per second
    uint32_t bits[V21RX_MAX_SYMBOLS];
} V21RX_SIGNAL;

struct V21RX {
    FAX_RX_CONFIG cfg;
    uint32_t status;
    // For monitoring: the demodulator's output ring and its length.
    const float *demodulatorOutput;
    int32_t demodulatorOutputLength;
    FAX_PROTOCOL *protocol;
    V21RX_SIGNAL *signal;
    int16_t owned;
};

typedef struct V21TX_SIGNAL {
    FSM modulator;
    MRF resampler;
    float work[V21_BLOCK];
    uint32_t bits[V21_SYMBOLS_PER_BLOCK];
} V21TX_SIGNAL;

struct V21TX {
    FAX_TX_CONFIG cfg;
    uint32_t status;
    FAX_PROTOCOL *protocol;
    V21TX_SIGNAL *signal;
    int16_t owned;
};

// The signal-to-noise ratio of the demodulator's last outputs, 0 ... 100 dB.
float GetSNRV21(const V21RX *modem);
// The transmitter's clock adjustment in samples per bit for a requested
// rate, within -1 ... 1.
float V21TX_clock_adjustment(int32_t requestedRate);

#endif
