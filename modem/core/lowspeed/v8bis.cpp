// V.8bis signalling before a 56K connection (v8bis.h): the calling side
// does the whole exchange; the answering side only keeps its tones and
// the exchange's timer.
#include "lowspeed/v8bis.h"

#include "lowspeed/lowspeed_pumps.h"

V8bisOrg *V8bisOrg_obj;
V8bisAns *V8bisAns_obj;
uint32_t V8bisSide;
uint32_t V8bisTimer;

namespace
{

const float kSampleRate = 8000.0f;
const uint32_t kExchangeLimit = 119999; // samples, 15 s
const int kBlock = 160;                 // the block the counters are given for

// Tone detection for the far end's signals and its answer tone: the tone
// defaults with the frequency set per tone.
const TONE_CONFIG TONEv8bis_CFG = {
    400.0f, 0.85f, 450.0f, 0.75f, 0.01f, 0.0075f, 0.9375f, ToneLPF, 53, 0, 0.5f, 40,
};

const int kPreambleOnes = 30;
const int kOpeningFlags = 4; // 32 bits
const int kClosingFlags = 3; // 24 bits
const uint8_t kFlag = 0x7E;
const uint8_t kNak = 0x18; // type 8, revision 1

struct ModeSelect {
    int length;
    uint8_t octets[15];
};
const ModeSelect kModeSelect[4] = {
    {15,
     {0x11, 0xc9, 0x80, 0x80, 0x80, 0x09, 0xb5, 0x02, 0x00, 0x94, 0x81, 0x81, 0x02, 0x47, 0x82}},
    {15,
     {0x11, 0xc9, 0x80, 0x80, 0x80, 0x09, 0xb5, 0x02, 0x00, 0x80, 0x81, 0x80, 0x00, 0x47, 0x82}},
    {13, {0x11, 0xc9, 0x80, 0x80, 0x80, 0x07, 0xb5, 0x02, 0x00, 0x94, 0x81, 0x81, 0xa7}},
    {8, {0x11, 0x81, 0x80, 0x80, 0x81, 0x86, 0x90, 0xc0}},
};

uint16_t crcBit(uint16_t crc, int bit)
{
    return ((crc ^ bit) & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
}

int atLeastOne(int v)
{
    return v < 1 ? 1 : v;
}

} // namespace

bool checkCRC(const uint8_t *bits, int count)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i)
        crc = crcBit(crc, bits[i]);
    return crc == 0xF0B8;
}

int checkMessage(const uint8_t *bits, int count)
{
    if (count < 8 || bits[4] != 1 || bits[5] || bits[6] || bits[7])
        return V8BIS_MSG_UNKNOWN;
    const int type = bits[0] | bits[1] << 1 | bits[2] << 2 | bits[3] << 3;
    switch (type) {
    case 2:
        return V8BIS_MSG_CL;
    case 4:
    case 5:
        return V8BIS_MSG_ACK;
    case 8:
        return V8BIS_MSG_NAK1;
    case 9:
        return V8BIS_MSG_NAK2;
    case 10:
        return V8BIS_MSG_NAK3;
    case 11:
        return V8BIS_MSG_NAK4;
    default:
        return V8BIS_MSG_UNKNOWN;
    }
}

void V8bisReceiver::reset()
{
    complete = good = false;
    length = 0;
    flags_ = ones_ = 0;
    inFrame_ = false;
}

void V8bisReceiver::clearRuns()
{
    if (complete)
        return;
    reset();
}

void V8bisReceiver::fail()
{
    complete = true;
    good = false;
}

void V8bisReceiver::put(const uint32_t *in, int count)
{
    for (int i = 0; i < count && !complete; ++i) {
        const uint8_t bit = in[i] ? 1 : 0;
        if (!inFrame_) {
            // Hunting for the first flag.
            if (bit)
                ++ones_;
            else {
                if (ones_ == 6) {
                    flags_ = 1;
                    inFrame_ = true;
                    length = 0;
                }
                ones_ = 0;
            }
            continue;
        }
        if (bit) {
            if (++ones_ >= 7) {
                // An abort: hunt again.
                flags_ = 0;
                inFrame_ = false;
                length = 0;
                continue;
            }
        } else if (ones_ == 5) {
            ones_ = 0; // an inserted zero
            continue;
        } else if (ones_ == 6) {
            ones_ = 0;
            // A flag: drop its six ones and its opening zero.
            length -= 6;
            if (length > 0)
                --length;
            if (length <= 0) {
                length = 0;
                if (++flags_ > 7)
                    fail();
                continue;
            }
            if (flags_ < 2) {
                // Bits after a lone flag are no message: this flag opens anew.
                flags_ = 1;
                length = 0;
                continue;
            }
            complete = true;
            good = length % 8 == 0 && length >= 24 && checkCRC(bits, length);
            return;
        } else
            ones_ = 0;
        if (flags_ < 2 && length >= 7) {
            // Not a second flag in a row.
            flags_ = 0;
            inFrame_ = false;
            length = 0;
            continue;
        }
        if (length >= V8BIS_MESSAGE_MAX + 7) {
            fail();
            return;
        }
        bits[length++] = bit;
    }
}

V8bis::V8bis(float sampleRate, float pair1, float pair2, float tone)
    : state(V8BIS_ST_WAIT_TONE), samplesInState(0), dualTone_(4300.0f, pair1, pair2, sampleRate),
      sine_(6000.0, tone, sampleRate, 0.0)
{
    static const int kMs[8] = {400, 100, 400, 100, 1500, 900, 320, 30};
    for (int i = 0; i < 8; ++i)
        duration[i] = static_cast<uint32_t>(FltutlTrunc32(sampleRate * kMs[i] * 0.001));
}

V8bisAns::V8bisAns(float sampleRate) : V8bis(sampleRate, 1375.0f, 2002.0f, 400.0f) {}

V8bisOrg::V8bisOrg(float sampleRate, uint32_t allow56K, uint32_t allowSecondMode)
    : V8bis(sampleRate, 1529.0f, 2225.0f, 1900.0f), allow56K_(allow56K ? 1 : 0),
      allowSecondMode_(allowSecondMode ? 1 : 0), firstCall_(true), need400_(4), need2100_(15),
      silence_(1500000.0f), timeout_(static_cast<uint32_t>(FltutlTrunc32(5 * sampleRate))),
      prefilter_(k56fir_create(nullptr, dcFIRcoef, 71)), tone400_(nullptr), tone2100_(nullptr),
      demodulator_(LM_filter1_coef, LM_filter2_coef, LS_filter1_coef, LS_filter2_coef, 40,
                   sampleRate, 300.0f),
      generator_(7000.0f, 1850.0f, 1650.0f, 300.0f, sampleRate, V8BIS_TX_BUFFER)
{
    TONE_CONFIG cfg = TONEv8bis_CFG;
    cfg.frequency = 400.0f;
    tone400_ = TONE_create(nullptr, &cfg);
    cfg.frequency = 2100.0f;
    cfg.bandThreshold = 0.001f;
    tone2100_ = TONE_create(nullptr, &cfg);
    reset();
}

V8bisOrg::~V8bisOrg()
{
    TONE_delete(tone400_);
    TONE_delete(tone2100_);
    if (prefilter_)
        k56fir_delete(prefilter_);
}

bool V8bisOrg::ok() const
{
    return prefilter_ && tone400_ && tone2100_ && demodulator_.ok() && generator_.ok();
}

void V8bisOrg::reset()
{
    state = V8BIS_ST_WAIT_TONE;
    samplesInState = 0;
    receiver.reset();
    demodulator_.reset();
    generator_.reset();
    if (prefilter_)
        k56fir_reset(prefilter_);
    agreed56K = 1;
    agreedSecondMode = 0;
    usable56K = secondModeOffered = variant = keptBit = 0;
    run400_ = run2100_ = 0;
    txLength_ = txSent_ = 0;
}

void V8bisOrg::advanceState(int next)
{
    state = next;
    samplesInState = 0;
    switch (next) {
    case V8BIS_ST_RECEIVE:
        receiver.reset();
        demodulator_.reset();
        break;
    case V8BIS_ST_SEND_MS:
        modeSelect();
        break;
    case V8BIS_ST_SEND_NAK:
        evaluateTRNbits(&kNak, 1);
        break;
    default:
        break;
    }
}

void V8bisOrg::evaluateTRNbits(const uint8_t *octets, int count)
{
    int n = 0;
    const auto put = [&](uint8_t bit) {
        if (n < V8BIS_TX_BITS_MAX)
            txBits_[n++] = bit;
    };
    const auto flags = [&](int count) {
        for (int f = 0; f < count; ++f)
            for (int k = 0; k < 8; ++k)
                put((kFlag >> k) & 1);
    };
    for (int i = 0; i < kPreambleOnes; ++i)
        put(1);
    flags(kOpeningFlags);
    int ones = 0;
    const auto stuffed = [&](uint8_t bit) {
        put(bit);
        ones = bit ? ones + 1 : 0;
        if (ones == 5) {
            put(0);
            ones = 0;
        }
    };
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 8; ++k) {
            const uint8_t bit = (octets[i] >> k) & 1;
            crc = crcBit(crc, bit);
            stuffed(bit);
        }
    crc = static_cast<uint16_t>(~crc);
    for (int k = 0; k < 16; ++k)
        stuffed((crc >> k) & 1);
    flags(kClosingFlags);
    txLength_ = n;
    txSent_ = 0;
    generator_.reset();
}

bool V8bisOrg::check56Kinfo(const uint8_t *bits, int count)
{
    // Bits past the message read as 0.
    const auto bit = [&](int i) { return i >= 0 && i < count ? bits[i] : 0; };
    const auto octet = [&](int j) {
        int v = 0;
        for (int k = 0; k < 8; ++k)
            v |= bit(8 * j + k) << k;
        return v;
    };
    usable56K = 1;
    secondModeOffered = 0;
    variant = 0;
    if (!bit(14))
        return false;
    int blocks = 0;
    for (int i = 32; i <= 38; ++i)
        if (i != 36 && bit(i))
            ++blocks;
    const int octets = (count + 7) / 8;
    int j = 5;
    for (int skipped = 0; skipped < blocks && j < octets; ++skipped) {
        while (j < octets && !(octet(j) & 0x80))
            ++j;
        if (j < octets)
            ++j;
    }
    const int f = octet(j + 5);
    const int b = 8 * j;
    if (!bit(b + 102)) {
        usable56K = 0;
    } else if (bit(b + 88)) {
        usable56K = bit(b + 89) || f >= 8 ? 1 : 0;
        const bool pattern = bit(b + 104) && bit(b + 106) && bit(b + 108) && bit(b + 110) &&
                             !bit(b + 103) && !bit(b + 105) && !bit(b + 107) && !bit(b + 109) &&
                             !bit(b + 111);
        variant = pattern ? 2 : 1;
        secondModeOffered = 1;
    }
    return true;
}

void V8bisOrg::modeSelect()
{
    const bool second = secondModeOffered && allowSecondMode_;
    ModeSelect message;
    if (usable56K && allow56K_) {
        message = kModeSelect[second ? 1 : 0];
        if (!second && variant == 2) {
            message.octets[1] = keptBit ? 0xC9 : 0xC1;
            message.octets[12] = 0;
        }
    } else
        message = kModeSelect[second ? 2 : 3];
    evaluateTRNbits(message.octets, message.length);
}

void V8bisOrg::recieve(const float *samples, int n)
{
    if (n <= 0)
        return;
    if (firstCall_) {
        firstCall_ = false;
        need400_ = atLeastOne(4 * kBlock / n);
        need2100_ = atLeastOne(15 * kBlock / n);
        silence_ = 1500000.0f * n / kBlock;
    }
    const int m = n < V8BIS_BLOCK_MAX ? n : V8BIS_BLOCK_MAX;
    for (int i = 0; i < m; ++i)
        block_[i] = samples[i];
    k56fir_progress(prefilter_, block_, m);

    run2100_ = TONE_detect(tone2100_, block_, m) == TONE_PRESENT ? run2100_ + 1 : 0;
    if (run2100_ >= need2100_ && state != V8BIS_ST_DONE &&
        !(state == V8BIS_ST_RECEIVE && !allow56K_)) {
        agreed56K = 1;
        agreedSecondMode = 0;
        advanceState(V8BIS_ST_DONE);
        return;
    }

    switch (state) {
    case V8BIS_ST_WAIT_TONE:
        run400_ = TONE_detect(tone400_, block_, m) == TONE_PRESENT ? run400_ + 1 : 0;
        if (run400_ >= need400_)
            advanceState(V8BIS_ST_WAIT_SILENCE);
        else if (samplesInState >= timeout_)
            reset();
        break;
    case V8BIS_ST_WAIT_SILENCE: {
        float energy = 0;
        for (int i = 0; i < m; ++i)
            energy += block_[i] * block_[i];
        if (energy <= silence_)
            advanceState(V8BIS_ST_SEND_PAIR);
        else if (samplesInState >= timeout_)
            reset();
        break;
    }
    case V8BIS_ST_RECEIVE: {
        const int got = demodulator_.processSamples(block_, m, rxBits_);
        if (got > 0) {
            receiver.put(rxBits_, got);
        } else if (receiver.complete) {
            // The far end has stopped sending: act on its message.
            const int count = receiver.length - 16;
            if (receiver.good && checkMessage(receiver.bits, count) == V8BIS_MSG_CL) {
                if (check56Kinfo(receiver.bits, count)) {
                    keptBit = receiver.bits[11];
                    advanceState(V8BIS_ST_SEND_MS);
                } else {
                    agreed56K = 1;
                    agreedSecondMode = 0;
                    advanceState(V8BIS_ST_DONE);
                }
            } else
                advanceState(V8BIS_ST_SEND_NAK);
            break;
        } else
            receiver.clearRuns();
        if (samplesInState >= timeout_)
            reset();
        break;
    }
    case V8BIS_ST_SPARE:
        if (samplesInState >= timeout_)
            reset();
        break;
    default:
        break;
    }
}

void V8bisOrg::sendMessage(float *out, int n)
{
    const int m = n < V8BIS_TX_BUFFER ? n : V8BIS_TX_BUFFER;
    int give = generator_.nofNeededBits(V8BIS_TX_BUFFER);
    if (give > 16)
        give = 16;
    if (give > txLength_ - txSent_)
        give = txLength_ - txSent_;
    const int dry = generator_.process(txBits_ + txSent_, give, out, m);
    txSent_ += give;
    for (int i = m; i < n; ++i)
        out[i] = 0;
    if (dry == 0 || txSent_ < txLength_)
        return;
    if (state == V8BIS_ST_SEND_NAK) {
        reset();
        return;
    }
    const bool second = secondModeOffered && allowSecondMode_;
    if (usable56K && allow56K_) {
        agreed56K = 1;
        agreedSecondMode = second ? 1 : 0;
    } else if (second)
        agreedSecondMode = 1;
    else
        agreed56K = agreedSecondMode = 0;
    advanceState(V8BIS_ST_DONE);
}

void V8bisOrg::transmit(float *out, int n)
{
    const int before = state;
    switch (state) {
    case V8BIS_ST_SEND_PAIR:
        for (int i = 0; i < n; ++i)
            out[i] = dualTone_.generate();
        break;
    case V8BIS_ST_SEND_TONE:
        for (int i = 0; i < n; ++i)
            out[i] = sine_.generate();
        break;
    case V8BIS_ST_SEND_MS:
    case V8BIS_ST_SEND_NAK:
        sendMessage(out, n);
        break;
    default:
        for (int i = 0; i < n; ++i)
            out[i] = 0;
        break;
    }
    if (state != before)
        return;
    samplesInState += static_cast<uint32_t>(n);
    if ((state == V8BIS_ST_SEND_PAIR || state == V8BIS_ST_SEND_TONE || state == V8BIS_ST_PAUSE) &&
        samplesInState >= duration[state])
        advanceState(state == V8BIS_ST_PAUSE ? V8BIS_ST_DONE : state + 1);
}

extern "C" {

V8bisSession *V8bis_create(uint32_t side, uint32_t allow56K, uint32_t allowSecondMode)
{
    V8bis_delete();
    V8bisSide = side ? 1 : 0;
    V8bisTimer = 0;
    if (V8bisSide == 0) {
        V8bisOrg_obj = new V8bisOrg(kSampleRate, allow56K, allowSecondMode);
        if (V8bisOrg_obj && !V8bisOrg_obj->ok()) {
            delete V8bisOrg_obj;
            V8bisOrg_obj = nullptr;
        }
        return reinterpret_cast<V8bisSession *>(V8bisOrg_obj);
    }
    V8bisAns_obj = new V8bisAns(kSampleRate);
    return reinterpret_cast<V8bisSession *>(V8bisAns_obj);
}

int32_t V8bis_progress(const float *rxSamples, uint32_t rxCount, float *txSamples, uint32_t txCount)
{
    const int n = static_cast<int>(rxCount), m = static_cast<int>(txCount);
    if (V8bisSide == 0 && V8bisOrg_obj) {
        V8bisOrg *org = V8bisOrg_obj;
        org->recieve(rxSamples, n);
        org->transmit(txSamples, m);
        if (org->state == V8BIS_ST_DONE) {
            if (org->agreed56K)
                return org->agreedSecondMode ? V8BIS_BOTH : V8BIS_56K;
            return org->agreedSecondMode ? V8BIS_SECOND_MODE : V8BIS_NEITHER;
        }
    } else {
        for (int i = 0; i < m; ++i)
            txSamples[i] = 0;
        if (!V8bisAns_obj)
            return V8BIS_TIMEOUT;
    }
    V8bisTimer += rxCount;
    return V8bisTimer > kExchangeLimit ? V8BIS_TIMEOUT : V8BIS_RUNNING;
}

void V8bis_delete(void)
{
    delete V8bisOrg_obj;
    delete V8bisAns_obj;
    V8bisOrg_obj = nullptr;
    V8bisAns_obj = nullptr;
}
}
