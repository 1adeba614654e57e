#include "lowspeed/voice.h"

#include "controller/os/sysdep.h"
#include "lowspeed/adpcm.h"
#include "lowspeed/fdsp.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/g711.h"
#include "lowspeed/rate_conversion.h"
#include "lowspeed/voice_parts.h"

namespace
{

enum { kModeRecord = 0, kModePlay = 1, kModeOnline = 2, kModeDuplex = 3, kModeNone = 4 };

enum {
    kStatusNothing = 0,
    kStatusBeepEnded = 1,
    kStatusOnline = 2,
    kStatusPlay = 3,
    kStatusRecord = 4,
    kStatusDuplex = 5,
    kStatusRecordTooLarge = 7,
    kStatusRecordStopped = 8,
    kStatusPlayCancelled = 9,
    kStatusBusy = 10,
    kStatusDial = 11,
    kStatus1100 = 12,
    kStatusUnderrun = 13,
};

enum { kSelHandset = 1, kSelSpeaker = 2, kSelMicrophone = 3 };

const int kBlock = 160;
const int kBlock7200 = 144;
const int kMaxLocal = 200;
const int kAdpcmGroup = 12; // samples of three words
const int kAdpcmWords = 3;
const uint32_t kPlayWindow = 170;
const uint32_t kTimingUnit = 800;
const float kLocalScale = 30000.0f;
const uint32_t kPlainBytes = 64; // un-shielded host bytes moved at a time

// S-registers read by the pump.
const unsigned short kSRegHandsetGain = 72, kSRegCompression = 76, kSRegRate = 91,
                     kSRegMicGain = 138, kSRegLineGain = 139, kSRegPlayLine = 152,
                     kSRegPlaySpeaker = 153, kSRegPlayHandset = 154;

const float kSilentBlock[kBlock] = {};

// The dither of silent 4-bit recordings runs for the life of the module.
uint32_t ditherCounter;

} // namespace

typedef int (*VoiceHandler)(VoiceObject *o, const uint8_t *host, uint32_t hostCount, float *tx,
                            const float *rx, uint8_t *out, uint32_t room, uint32_t *written,
                            uint32_t *wanted);

struct VoiceObject {
    VoiceCallbacks callbacks;
    int32_t mode;
    int32_t previousMode;
    BeepGen *beep;
    Detector *detector;
    VoiceHandler handler;
    FIFO8 *fifo;
    Silence *silence;
    RateConverter *down; // 8000 -> 7200, 160-sample blocks
    RateConverter *up;   // 7200 -> 8000, 144-sample blocks
    FDSP_OBJECT *speakerphone;
    uint8_t plain[kPlainBytes];
    uint16_t words[kAdpcmWords];
    float samples[kMaxLocal];
    float converted[kBlock + 2];
    int32_t beepEnded;
    int32_t etx;
    int32_t stop;
    int32_t pendingDle; // a DLE ended the last block's host bytes
    int32_t line;
    uint16_t value6;
    int32_t recording;
    int32_t rate;
    int32_t bits;
    int32_t underrunReported;
    int32_t playMask, recordMask, onlineMask;
    uint32_t timingInterval;
    uint32_t timingCountdown;
    int32_t decodedIndex;
    int16_t decoded[kAdpcmGroup];
    int16_t encoderBuffer[kAdpcmGroup];
    int32_t encoderFill;
    float dc;
    int32_t dcFirst;
    float handsetGain, lineGain, micGain;
    uint32_t lineDelay, speakerDelay;
};

namespace
{

int sreg(const VoiceObject *o, unsigned short reg)
{
    return o->callbacks.readSRegister ? o->callbacks.readSRegister(0, reg) : 0;
}

// Bytes to the host, bounded by the room of the block.
struct Out {
    uint8_t *bytes;
    uint32_t room;
    uint32_t *count;
    void put(uint8_t b)
    {
        if (*count < room)
            bytes[(*count)++] = b;
    }
    void code(uint8_t b)
    {
        if (*count + 2 > room)
            return;
        put(VOICE_DLE);
        put(b);
    }
    void data(uint8_t b)
    {
        if (b == VOICE_DLE) {
            if (*count + 2 > room)
                return;
            put(b);
        }
        put(b);
    }
};

int16_t toSample16(float v)
{
    int32_t x = FltutlTruncSat32(v);
    if (x > 32767)
        x = 32767;
    if (x < -32768)
        x = -32768;
    return static_cast<int16_t>(x);
}

void writeLocal(uint8_t *out, uint32_t room, const float *samples, int n)
{
    for (int j = 0; j < n && static_cast<uint32_t>(2 * j + 2) <= room; ++j) {
        const int16_t s = toSample16(samples[j] * kLocalScale);
        sysdep_memcpy(out + 2 * j, &s, 2);
    }
}

void zeroLocal(uint8_t *out, uint32_t room)
{
    if (!out)
        return;
    const uint32_t n = room < 2u * kBlock ? room : 2u * kBlock;
    sysdep_memset(out, 0, n);
}

int readRate(const VoiceObject *o)
{
    return sreg(o, kSRegRate) == 1 ? 7200 : 8000;
}

void enterOnline(VoiceObject *o);
int voiceOnline(VoiceObject *o, const uint8_t *, uint32_t, float *tx, const float *, uint8_t *out,
                uint32_t room, uint32_t *, uint32_t *);

void timingMark(VoiceObject *o, Out &out)
{
    if (!o->timingInterval)
        return;
    if (o->timingCountdown-- == 1) {
        out.code('T');
        o->timingCountdown = o->timingInterval * kTimingUnit;
    }
}

int voiceRx(VoiceObject *o, const uint8_t *host, uint32_t hostCount, float *, const float *rx,
            uint8_t *bytes, uint32_t room, uint32_t *written, uint32_t *)
{
    Out out = {bytes, room, written};
    float received[kBlock];
    float sum = 0;
    for (int j = 0; j < kBlock; ++j)
        sum += rx[j];
    const float mean = sum / kBlock;
    o->dc = o->dcFirst ? mean : 0.99f * o->dc + 0.01f * mean;
    o->dcFirst = 0;
    for (int j = 0; j < kBlock; ++j)
        received[j] = rx[j] - o->dc;
    const int silent = silence_is_more_then(o->silence, 0.8f);
    int status = kStatusNothing;
    if (o->recording) {
        int n = kBlock;
        if (o->line == kSelHandset || o->line == kSelMicrophone) {
            n = static_cast<int>(hostCount / 2);
            if (n > kMaxLocal)
                return kStatusRecordTooLarge;
            const float gain = o->line == kSelHandset ? o->handsetGain : o->micGain;
            for (int j = 0; j < n; ++j) {
                int16_t s;
                sysdep_memcpy(&s, host + 2 * j, 2);
                o->samples[j] = s * gain / 32767.0f;
            }
        } else {
            for (int j = 0; j < kBlock; ++j)
                o->samples[j] = received[j] * o->lineGain;
        }
        const float *coded = o->samples;
        int codedCount = n;
        if (o->rate == 7200 && n == kBlock) {
            int32_t m = 0;
            rate_conversion(o->samples, o->converted, o->down, &m);
            coded = o->converted;
            codedCount = m;
        }
        for (int j = 0; j < codedCount; ++j) {
            if (o->bits == 8) {
                const int16_t s = toSample16(coded[j] * 32767.0f);
                out.data(linear2ulaw(static_cast<int16_t>(s >> 2)));
                timingMark(o, out);
                continue;
            }
            float v = coded[j];
            if (silent)
                v += 0.002f *
                     static_cast<float>(fltutl_sin(2.0 * ditherCounter * 1.4827777777777778));
            ditherCounter++;
            o->encoderBuffer[o->encoderFill++] = toSample16(v * 32767.0f);
            if (o->encoderFill < kAdpcmGroup)
                continue;
            o->encoderFill = 0;
            pcm2rockwell(4, o->encoderBuffer, kAdpcmGroup, o->words, kAdpcmWords);
            for (uint16_t w : o->words) {
                out.data(static_cast<uint8_t>(w & 0xFF));
                out.data(static_cast<uint8_t>(w >> 8));
                timingMark(o, out);
            }
        }
        silence_progress(o->silence, o->samples, n, bytes, written, room);
        if (o->stop) {
            out.code(VOICE_ETX);
            o->recording = 0;
            detector_set_enable(o->detector, 0);
            status = kStatusRecordStopped;
        }
    }
    return o->previousMode != o->mode ? kStatusRecord : status;
}

// Un-shields the host bytes into the FIFO; answers the status of a code.
int takeHostBytes(VoiceObject *o, const uint8_t *host, uint32_t count)
{
    int status = kStatusNothing;
    uint32_t plain = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t b = host[i];
        if (!o->pendingDle && b == VOICE_DLE) {
            o->pendingDle = 1;
            continue;
        }
        if (o->pendingDle) {
            o->pendingDle = 0;
            if (b != VOICE_DLE) {
                if (b == VOICE_ETX)
                    o->etx = 1;
                else if (b == VOICE_CAN) {
                    o->stop = 1;
                    status = kStatusPlayCancelled;
                }
                continue;
            }
        }
        o->plain[plain++] = b;
        if (plain == kPlainBytes) {
            FIFO8_write(o->fifo, o->plain, plain);
            plain = 0;
        }
    }
    FIFO8_write(o->fifo, o->plain, plain);
    return status;
}

int voiceTx(VoiceObject *o, const uint8_t *host, uint32_t hostCount, float *tx, const float *,
            uint8_t *bytes, uint32_t room, uint32_t *, uint32_t *wanted)
{
    const bool local = o->line == kSelHandset || o->line == kSelSpeaker;
    const float gain = (o->line == kSelHandset   ? sreg(o, kSRegPlayHandset)
                        : o->line == kSelSpeaker ? sreg(o, kSRegPlaySpeaker)
                                                 : sreg(o, kSRegPlayLine)) /
                       128.0f;
    const int block = o->rate == 7200 ? kBlock7200 : kBlock;
    const uint32_t needed = static_cast<uint32_t>(o->bits == 8 ? block : block / 2);
    int status = host ? takeHostBytes(o, host, hostCount) : kStatusNothing;
    if (local && tx)
        sysdep_memset(tx, 0, kBlock * sizeof(float));
    if (o->fifo->count >= needed) {
        o->underrunReported = 0;
        float *decoded = o->rate == 7200 || local ? o->samples : tx;
        if (o->bits == 8) {
            uint8_t codes[kBlock];
            FIFO8_read(o->fifo, codes, needed);
            for (int j = 0; j < block; ++j)
                decoded[j] = ulaw2linear(codes[j]) * 4 / 32767.0f;
        } else {
            int j = 0;
            while (j < block) {
                if (o->decodedIndex >= kAdpcmGroup) {
                    uint8_t pair[2 * kAdpcmWords];
                    FIFO8_read(o->fifo, pair, sizeof pair);
                    for (int w = 0; w < kAdpcmWords; ++w)
                        o->words[w] = static_cast<uint16_t>(pair[2 * w] | pair[2 * w + 1] << 8);
                    rockwell2pcm(4, o->words, kAdpcmWords, o->decoded, kAdpcmGroup);
                    o->decodedIndex = 0;
                }
                decoded[j++] = o->decoded[o->decodedIndex++] * gain / 32767.0f;
            }
        }
        const float *block8000 = decoded;
        if (o->rate == 7200) {
            int32_t m = 0;
            rate_conversion(decoded, o->converted, o->up, &m);
            for (int j = m; j < kBlock; ++j)
                o->converted[j] = 0;
            block8000 = o->converted;
            if (!local && tx)
                sysdep_memcpy(tx, o->converted, kBlock * sizeof(float));
        }
        if (local)
            writeLocal(bytes, room, block8000, kBlock);
    } else {
        if (!o->underrunReported) {
            status = kStatusUnderrun;
            o->underrunReported = 1;
        }
        if (local)
            zeroLocal(bytes, room);
        else if (tx)
            sysdep_memset(tx, 0, kBlock * sizeof(float));
    }
    *wanted = o->fifo->count >= kPlayWindow ? 0 : kPlayWindow - o->fifo->count;
    return o->previousMode != o->mode ? kStatusPlay : status;
}

int voiceOnline(VoiceObject *o, const uint8_t *, uint32_t, float *tx, const float *, uint8_t *out,
                uint32_t room, uint32_t *, uint32_t *)
{
    const bool local = o->line == kSelHandset || o->line == kSelSpeaker;
    int status = kStatusNothing;
    if (o->beepEnded) {
        if (local)
            zeroLocal(out, room);
        else if (tx)
            sysdep_memset(tx, 0, kBlock * sizeof(float));
    } else {
        float beep[kBlock];
        bool ended = false;
        for (int j = 0; j < kBlock; ++j) {
            if (ended) {
                beep[j] = 0;
                continue;
            }
            ended = beepgen_sample(o->beep, &beep[j]) == 1;
        }
        if (local)
            writeLocal(out, room, beep, kBlock);
        else if (tx)
            sysdep_memcpy(tx, beep, sizeof beep);
        if (ended) {
            o->beepEnded = 1;
            FDSP_Kernel_SetInternalBeepInProgress(0);
            status = kStatusBeepEnded;
        }
    }
    if (o->previousMode != o->mode && o->previousMode != 0)
        status = kStatusOnline;
    return status;
}

int voiceDuplex(VoiceObject *o, const uint8_t *host, uint32_t hostCount, float *tx, const float *rx,
                uint8_t *out, uint32_t room, uint32_t *, uint32_t *)
{
    int status = kStatusNothing;
    float silentTx[kBlock];
    if (!tx)
        tx = silentTx;
    int16_t microphone[kBlock] = {};
    int16_t speaker[kBlock];
    const uint32_t micBytes = hostCount < 2u * kBlock ? hostCount : 2u * kBlock;
    if (host)
        sysdep_memcpy(microphone, host, micBytes);
    if (o->speakerphone)
        FDSP_DP_Run(o->speakerphone, microphone, tx, rx, speaker, 0, kBlock);
    else
        sysdep_memset(speaker, 0, sizeof speaker);
    if (out && room >= sizeof speaker)
        sysdep_memcpy(out, speaker, sizeof speaker);
    if (!o->beepEnded) {
        for (int j = 0; j < kBlock; ++j) {
            if (beepgen_sample(o->beep, &tx[j]) == 1) {
                o->beepEnded = 1;
                FDSP_Kernel_SetInternalBeepInProgress(0);
                status = kStatusBeepEnded;
                break;
            }
        }
    }
    return o->previousMode != o->mode ? kStatusDuplex : status;
}

void enterOnline(VoiceObject *o)
{
    o->mode = kModeOnline;
    o->handler = voiceOnline;
    detector_set_enable(o->detector, o->onlineMask);
}

void enterRecord(VoiceObject *o)
{
    o->mode = kModeRecord;
    o->handler = voiceRx;
    o->recording = 1;
    detector_set_enable(o->detector, o->recordMask);
    silence_create(o->silence, o->callbacks.readSRegister);
    o->timingCountdown = o->timingInterval * kTimingUnit;
    o->bits = sreg(o, kSRegCompression) == 4 ? 4 : 8;
    if (o->bits == 4) {
        init_pcm2rockwell(4);
        o->encoderFill = 0;
    }
    o->rate = readRate(o);
    o->dcFirst = 1;
    o->dc = 0;
    o->handsetGain = sreg(o, kSRegHandsetGain) / 128.0f;
    o->lineGain = sreg(o, kSRegLineGain) / 128.0f;
    o->micGain = sreg(o, kSRegMicGain) / 128.0f;
}

void enterPlay(VoiceObject *o)
{
    o->mode = kModePlay;
    o->handler = voiceTx;
    detector_set_enable(o->detector, o->playMask);
    o->bits = sreg(o, kSRegCompression) == 4 ? 4 : 8;
    if (o->bits == 4) {
        init_rockwell2pcm(4);
        o->decodedIndex = kAdpcmGroup;
    }
    o->rate = readRate(o);
    o->underrunReported = 1;
    // Bytes of an earlier playback that never made a block are not played.
    FIFO8_create(o->fifo, nullptr);
    o->pendingDle = 0;
}

void enterDuplex(VoiceObject *o)
{
    o->mode = kModeDuplex;
    o->handler = voiceDuplex;
    detector_set_enable(o->detector, DETECT_1100 | DETECT_CADENCES);
    if (!o->speakerphone)
        o->speakerphone = FDSP_DP_Create(nullptr, o->lineDelay & 0x7FFF, o->speakerDelay);
}

void freeParts(VoiceObject *o)
{
    if (o->beep)
        beepgen_delete(o->beep);
    if (o->detector)
        detector_delete(o->detector);
    if (o->fifo)
        FIFO8_delete(o->fifo);
    if (o->silence)
        silence_delete(o->silence);
    if (o->down)
        rate_conversion_end(o->down);
    if (o->up)
        rate_conversion_end(o->up);
    if (o->speakerphone)
        FDSP_DP_Delete(o->speakerphone);
    sysdep_free(o);
}

bool makeConverter(RateConverter **c, uint32_t in, uint32_t out, int32_t block)
{
    *c = rate_conversion_create(0, in, out, block);
    int32_t outBlock = 0;
    return *c && rate_conversion_init(*c, block, in, out, 0, &outBlock) && outBlock <= kBlock + 2;
}

} // namespace

extern "C" {

VoiceObject *voice_create(VoiceObject *o, const VoiceCallbacks *callbacks)
{
    const VoiceCallbacks none = {};
    if (!callbacks)
        callbacks = &none;
    if (!o) {
        o = static_cast<VoiceObject *>(sysdep_malloc(sizeof(VoiceObject)));
        if (!o)
            return nullptr;
        sysdep_memset(o, 0, sizeof(VoiceObject));
        o->beep = beepgen_create(nullptr, callbacks->hookOn, callbacks->hookOff,
                                 callbacks->readSRegister);
        o->detector = detector_create(nullptr, callbacks->readSRegister);
        o->fifo = FIFO8_create(nullptr, nullptr);
        o->silence = silence_create(nullptr, callbacks->readSRegister);
        const bool ok = o->beep && o->detector && o->fifo && o->silence &&
                        makeConverter(&o->up, 7200, 8000, kBlock7200) &&
                        makeConverter(&o->down, 8000, 7200, kBlock);
        if (!ok) {
            freeParts(o);
            return nullptr;
        }
    } else {
        beepgen_create(o->beep, callbacks->hookOn, callbacks->hookOff, callbacks->readSRegister);
    }
    o->callbacks = *callbacks;
    o->mode = kModeOnline;
    o->previousMode = kModeNone;
    o->handler = voiceOnline;
    o->beepEnded = 1;
    o->etx = 0;
    o->playMask = o->recordMask = o->onlineMask = DETECT_ALL;
    silence_create(o->silence, callbacks->readSRegister);
    detector_create(o->detector, callbacks->readSRegister);
    o->stop = 0;
    o->pendingDle = 0;
    o->timingInterval = 0;
    o->line = 0;
    o->rate = 8000;
    o->bits = 8;
    o->decodedIndex = kAdpcmGroup;
    return o;
}

void voice_set_echo_delays(VoiceObject *o, uint32_t lineDelay, uint32_t speakerDelay)
{
    if (!o)
        return;
    o->lineDelay = lineDelay;
    o->speakerDelay = speakerDelay;
}

int voice_command(VoiceObject *o, int command, const uint32_t *a)
{
    if (!o)
        return VOICE_REFUSED;
    // Commands 0, 1 and 5 take more than one argument.
    const uint32_t a0 = a ? a[0] : 0;
    const bool more = a && (command == VOICE_CMD_BEEP || command == VOICE_CMD_DTMF ||
                            command == VOICE_CMD_ENABLES);
    const uint32_t a1 = more ? a[1] : 0;
    const uint32_t a2 = more && command != VOICE_CMD_DTMF ? a[2] : 0;
    switch (command) {
    case VOICE_CMD_BEEP:
    case VOICE_CMD_DTMF:
        if (o->mode != kModeOnline && o->mode != kModeDuplex)
            return VOICE_REFUSED;
        FDSP_Kernel_SetInternalBeepInProgress(1);
        if (command == VOICE_CMD_BEEP)
            beepgen_start_beep(o->beep, static_cast<float>(static_cast<int32_t>(a0)),
                               static_cast<float>(static_cast<int32_t>(a1)), static_cast<int>(a2));
        else
            beepgen_start_dtmf(o->beep, static_cast<int>(a0), static_cast<int>(a1));
        o->beepEnded = 0;
        return 0;
    case VOICE_CMD_MODE:
        switch (a0) {
        case kModeRecord:
            enterRecord(o);
            break;
        case kModePlay:
            enterPlay(o);
            break;
        case kModeOnline:
            enterOnline(o);
            break;
        case kModeDuplex:
            enterDuplex(o);
            break;
        default:
            break;
        }
        return 0;
    case 3:
    case VOICE_CMD_NOTHING:
        return 0;
    case VOICE_CMD_ENABLES:
        o->playMask = static_cast<int32_t>(a0 & 0xFF);
        o->recordMask = static_cast<int32_t>(a1 & 0xFF);
        o->onlineMask = static_cast<int32_t>(a2 & 0xFF);
        return 0;
    case VOICE_CMD_GAIN:
        o->value6 = static_cast<uint16_t>(a0);
        return 0;
    case VOICE_CMD_TIMING:
        o->timingInterval = a0;
        return 0;
    case VOICE_CMD_LINE:
        o->line = static_cast<int32_t>(a0);
        return 0;
    case VOICE_CMD_STOP:
        o->stop = 1;
        return 0;
    default:
        return VOICE_REFUSED;
    }
}

int voice_modem(VoiceObject *o, const uint8_t *hostBytes, float *transmit, const float *receive,
                uint8_t *forHost, uint32_t *hostCount, uint32_t *forHostCount)
{
    if (!o)
        return 0;
    const uint32_t room = forHostCount ? *forHostCount : 0;
    const uint32_t given = hostCount ? *hostCount : 0;
    if (o->mode == kModeDuplex)
        detector_set_output_status(o->detector);
    else
        detector_set_output_in_stream(o->detector);
    uint32_t detected = 0;
    const int result = receive && forHost ? detector_progress(o->detector, receive, kBlock, forHost,
                                                              &detected, room)
                                          : DETECT_NOTHING;
    uint32_t written = 0, wanted = 0;
    int status = o->handler(
        o, hostBytes, hostBytes ? given : 0, transmit, receive ? receive : kSilentBlock,
        forHost ? forHost + detected : nullptr, forHost ? room - detected : 0, &written, &wanted);
    if (forHostCount)
        *forHostCount = detected + written;
    if (hostCount)
        *hostCount = wanted;
    o->previousMode = o->mode;
    if (o->etx || o->stop) {
        enterOnline(o);
        o->etx = o->stop = 0;
    }
    if (result == DETECT_BUSY)
        status = kStatusBusy;
    else if (result == DETECT_DIAL)
        status = kStatusDial;
    else if (result == 4)
        status = kStatus1100;
    return status;
}

void voice_delete(VoiceObject *o)
{
    if (o)
        freeParts(o);
}

} // extern "C"
