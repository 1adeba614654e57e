// The 300 bit/s V.21 pump: a tone detector waits for the far end's mark,
// then the FSK demodulator delivers its bits while the generator sends
// ours.  Channel 1 (the originating side sends) is 980/1180 Hz, channel 2
// (the answering side sends) 1650/1850 Hz, mark/space.
//
// Contexts: create and delete in the pump manager; V21_progress on the
// sample path, inside the period's float section.
#include "lowspeed/bfsk.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/tone.h"

namespace
{

enum V21State { V21_WAITING = 0, V21_DATA = 1, V21_NO_CARRIER = 2, V21_DEMOD_ERROR = 3 };

// What recieve reports.
enum {
    V21_RX_NOTHING = 0,
    V21_RX_TONE_FOUND = 1,
    V21_RX_BITS = 2,
    V21_RX_NO_CARRIER = 3,
    V21_RX_ERROR = 4
};

enum {
    kTxBitsMax = 50,    // bits the caller may give in one call
    kMarkIdleBits = 16, // the mark idle block
    kToneBlocks = 15,   // of 160 samples before the far mark counts
    kToneBlockSamples = 160,
    kCarrierSeconds = 255
};

const float kAmplitude = 7000.0f;
const float kBaud = 300.0f;
const int kGeneratorSize = 400;

// The far end's mark tone: the tone defaults with their own level and band
// threshold; frequency and ratio set per side.
const TONE_CONFIG TONEv21_CFG = {
    2100.0f, 0.3536f, 450.0f, 0.75f, 0.01f, 0.00001f, 0.9375f, ToneLPF, 53, 0, 0.5f, 40,
};

class V21 : public KernelObject
{
  public:
    V21(float sampleRate, uint32_t side);
    ~V21();
    bool ok() const;
    int recieve(const float *samples, int n, uint32_t *bits, uint32_t *bitCount);
    int transmit(const uint8_t *bits, int count, float *out, int n);
    int getInitialNofTxBits(int n);

    uint32_t side() const { return side_; }
    int32_t initialTxBits = -1; // computed at the first call
    uint8_t txBits[kTxBitsMax];
    uint8_t markIdle[kMarkIdleBits];

  private:
    uint32_t side_;
    int rxState_ = V21_WAITING, txState_ = V21_WAITING;
    uint32_t samplesWithoutTone_ = 0;
    int toneRun_ = 0, toneRunLimit_ = kToneBlocks;
    bool firstCall_ = true;
    TONE *tone_ = nullptr;
    BFskSamplesGenerator<float> generator_;
    BFskDemodulator demodulator_;
    uint32_t carrierTimeout_;
};

V21::V21(float sampleRate, uint32_t side)
    : side_(side ? 1 : 0), generator_(kAmplitude, side ? 1850.0f : 1180.0f, side ? 1650.0f : 980.0f,
                                      kBaud, sampleRate, kGeneratorSize),
      demodulator_(side ? LM_filter1_coef : HM_filter1_coef,
                   side ? LM_filter2_coef : HM_filter2_coef,
                   side ? LS_filter1_coef : HS_filter1_coef,
                   side ? LS_filter2_coef : HS_filter2_coef, 40, sampleRate, kBaud),
      carrierTimeout_(static_cast<uint32_t>(FltutlTrunc32(kCarrierSeconds * sampleRate)))
{
    TONE_CONFIG cfg = TONEv21_CFG;
    cfg.frequency = side_ ? 980.0f : 1650.0f;
    cfg.detectionRatio = side_ ? 0.5f : 0.97f;
    tone_ = TONE_create(nullptr, &cfg);
    for (int i = 0; i < kMarkIdleBits; ++i)
        markIdle[i] = 1;
}

V21::~V21()
{
    TONE_delete(tone_);
}

bool V21::ok() const
{
    return tone_ && generator_.ok() && demodulator_.ok();
}

int V21::recieve(const float *samples, int n, uint32_t *bits, uint32_t *bitCount)
{
    *bitCount = 0;
    if (firstCall_) {
        firstCall_ = false;
        if (n > 0)
            toneRunLimit_ = kToneBlocks * kToneBlockSamples / n;
    }
    switch (rxState_) {
    case V21_WAITING:
        if (TONE_detect(tone_, samples, n) != TONE_PRESENT) {
            toneRun_ = 0;
            samplesWithoutTone_ += static_cast<uint32_t>(n);
            if (samplesWithoutTone_ > carrierTimeout_) {
                rxState_ = V21_NO_CARRIER;
                return V21_RX_NO_CARRIER;
            }
            return V21_RX_NOTHING;
        }
        if (++toneRun_ >= toneRunLimit_) {
            rxState_ = V21_DATA;
            samplesWithoutTone_ = 0;
            return V21_RX_TONE_FOUND;
        }
        return V21_RX_NOTHING;
    case V21_DATA: {
        const int got = demodulator_.processSamples(samples, n, bits);
        if (got < 0) {
            rxState_ = V21_DEMOD_ERROR;
            return V21_RX_ERROR;
        }
        if (got == 0) {
            rxState_ = V21_NO_CARRIER;
            return V21_RX_NO_CARRIER;
        }
        *bitCount = static_cast<uint32_t>(got);
        return V21_RX_BITS;
    }
    case V21_NO_CARRIER:
        return V21_RX_NO_CARRIER;
    default:
        return V21_RX_ERROR;
    }
}

int V21::transmit(const uint8_t *bits, int count, float *out, int n)
{
    int needed = 0;
    const bool silent = txState_ == V21_NO_CARRIER || txState_ == V21_DEMOD_ERROR ||
                        (txState_ == V21_WAITING && side_ == 0);
    if (silent) {
        for (int i = 0; i < n; ++i)
            out[i] = 0;
        // The originating side starts sending at the next block: it asks
        // for that block's bits now, so that it does not start dry.
        if (txState_ == V21_WAITING && rxState_ == V21_DATA)
            needed = generator_.nofNeededBits(n) + 1;
    } else {
        if (generator_.process(bits, count, out, n) < 0)
            rxState_ = V21_DEMOD_ERROR;
        needed = generator_.nofNeededBits(n) + 1;
    }
    txState_ = rxState_;
    return needed;
}

int V21::getInitialNofTxBits(int n)
{
    return side_ ? generator_.nofNeededBits(n) + 1 : 0;
}

V21 *pumpOf(V21Modem *object)
{
    return reinterpret_cast<V21 *>(object);
}

} // namespace

extern "C" {

V21Modem *V21_create(float sampleRate, uint32_t side)
{
    V21 *pump = new V21(sampleRate, side);
    if (pump && !pump->ok()) {
        delete pump;
        pump = nullptr;
    }
    return reinterpret_cast<V21Modem *>(pump);
}

int32_t V21_progress(V21Modem *object, const float *rxSamples, float *txSamples, uint32_t *rxBits,
                     const uint32_t *txBits, uint32_t rxCount, uint32_t txCount,
                     uint32_t *rxBitCount, uint32_t *txBitCount)
{
    V21 *pump = pumpOf(object);
    if (!pump)
        return 2;
    const int given = *txBitCount < uint32_t(kTxBitsMax) ? int(*txBitCount) : int(kTxBitsMax);
    for (int i = 0; i < given; ++i)
        pump->txBits[i] = txBits[i] ? 1 : 0;
    const int n = static_cast<int>(txCount);
    const int result = pump->recieve(rxSamples, static_cast<int>(rxCount), rxBits, rxBitCount);
    if (pump->side() && (result == V21_RX_NOTHING || result == V21_RX_TONE_FOUND)) {
        // The answering side sends mark until the far end's mark is found.
        if (pump->initialTxBits < 0) {
            const int initial = pump->getInitialNofTxBits(n);
            pump->initialTxBits = initial < kMarkIdleBits ? initial : kMarkIdleBits;
        }
        const int needed = pump->transmit(pump->markIdle, pump->initialTxBits, txSamples, n);
        *txBitCount = result == V21_RX_NOTHING ? 0 : static_cast<uint32_t>(needed);
    } else {
        *txBitCount = static_cast<uint32_t>(pump->transmit(pump->txBits, given, txSamples, n));
    }
    if (result == V21_RX_NOTHING)
        return 0;
    return result == V21_RX_NO_CARRIER || result == V21_RX_ERROR ? 2 : 1;
}

void V21_delete(V21Modem *object)
{
    delete pumpOf(object);
}
}
