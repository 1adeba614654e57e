// The caller-ID receiver (cid.h): a seizure gate and AGC over each block,
// the band filter and the resampler to 7200 Hz, V.23's discriminator with
// a decision level learnt from the channel seizure, the framer of the
// message bytes, the checksum and the text lines.
#include "lowspeed/cid.h"

#include "controller/os/sysdep.h"
#include "lowspeed/fsk_tables.h"
#include "lowspeed/k56fir.h"
#include "lowspeed/qrk.h"
#include "lowspeed/v23_fsd.h"

namespace
{

enum {
    kBlock = 160,
    kMessageMost = 115, // type, length, data and checksum
    kSeizureOpen = 10,  // two qualifying blocks
    kSeizureStep = 5,
    kSeizureLocked = 11,
    kLearnOutputs = 128,
    kLearnNegatives = 16,
    kMarksToFrame = 16,
    kMdmf = 0x80,
    kParamDateTime = 1,
    kParamNumber = 2,
    kParamName = 7
};

const float kGainTarget = 25.45f; // sum of |x| over the 144 outputs
const float kSeizureInputScale = 0.95f;
const float kSeizureRatio = 0.9f;

enum Framing { FRAME_HUNTING = 0, FRAME_WAIT_START = 1, FRAME_DATA = 2 };

struct CidDemodulator {
    float bias;
    float gain;
    float seizureState[2];
    uint32_t seizure; // 0 … 11
    K56FIR *band;
    MRF resampler;
    V23_FSD fsd;
    // decision level
    int32_t learnt;
    float sum;
    float mean;
    int32_t negatives;
    float negativeSum;
    float timing;
    // framing
    int32_t framing;
    int32_t marks;
    uint32_t bits;
    int32_t bitCount;
    uint8_t message[kMessageMost];
    int32_t length;
};

} // namespace

struct CidReceiver {
    CidDemodulator *demodulator;
    int format;
    char *buffers[CID_LINES]; // allocated when first written
    char *lines[CID_LINES];   // what cid_get_strings hands out, null-ended
};

namespace
{

void resetDemodulator(CidDemodulator *d)
{
    d->bias = 0;
    d->gain = 1;
    d->seizureState[0] = d->seizureState[1] = 0;
    d->seizure = 0;
    k56fir_reset(d->band);
    V23_MRF_init(&d->resampler, DSP_KEEP_ARRAYS);
    V23_FSD_init(&d->fsd);
    d->learnt = 0;
    d->sum = d->mean = 0;
    d->negatives = 0;
    d->negativeSum = 0;
    d->timing = V23_FSD_SAMPLES_PER_BIT;
    d->framing = FRAME_HUNTING;
    d->marks = 0;
    d->bits = 0;
    d->bitCount = 0;
    d->length = 0;
}

void freeDemodulator(CidDemodulator *d)
{
    if (!d)
        return;
    if (d->band)
        k56fir_delete(d->band);
    MRF_free(&d->resampler);
    sysdep_free(d);
}

CidDemodulator *newDemodulator()
{
    CidDemodulator *d = static_cast<CidDemodulator *>(sysdep_malloc(sizeof(CidDemodulator)));
    if (!d)
        return nullptr;
    sysdep_memset(d, 0, sizeof(*d));
    d->band = k56fir_create(nullptr, V23FW_Fir_Coefs, 50);
    if (!d->band || !V23_MRF_init(&d->resampler, 0)) {
        freeDemodulator(d);
        return nullptr;
    }
    resetDemodulator(d);
    return d;
}

void freeLines(CidReceiver *r)
{
    for (int i = 0; i < CID_LINES; ++i) {
        if (r->buffers[i])
            sysdep_free(r->buffers[i]);
        r->buffers[i] = nullptr;
        r->lines[i] = nullptr;
    }
}

// Bytes, least significant bit first after each start bit, once 16 more
// marks than spaces have been seen.
void pack_bits(CidDemodulator *d, uint32_t bit)
{
    switch (d->framing) {
    case FRAME_HUNTING:
        d->marks += bit ? 1 : -1;
        if (d->marks < 0)
            d->marks = 0;
        if (d->marks >= kMarksToFrame)
            d->framing = FRAME_WAIT_START;
        break;
    case FRAME_WAIT_START:
        if (!bit) {
            d->framing = FRAME_DATA;
            d->bits = 0;
            d->bitCount = 0;
        }
        break;
    default:
        d->bits |= (bit ? 1u : 0u) << d->bitCount;
        if (++d->bitCount == 8) {
            if (d->length < kMessageMost)
                d->message[d->length++] = static_cast<uint8_t>(d->bits);
            d->framing = FRAME_WAIT_START;
        }
        break;
    }
}

// The level learns the mean of the first 128 outputs, then moves halfway
// to the mean of the next 16 negative ones.
void CID_FSD_demodulate(CidDemodulator *d, const float *samples, int n)
{
    for (int i = 0; i < n; ++i) {
        const float z = V23_FSD_discriminate(&d->fsd, samples[i]);
        if (d->learnt < kLearnOutputs) {
            d->sum += z;
            if (++d->learnt == kLearnOutputs) {
                d->mean = d->sum / kLearnOutputs;
                d->fsd.level = d->mean;
            }
        } else if (d->negatives < kLearnNegatives && z < 0) {
            d->negativeSum += z;
            if (++d->negatives == kLearnNegatives)
                d->fsd.level = (d->mean + d->negativeSum / kLearnNegatives) / 2;
        }
        const int32_t since = d->fsd.count + 1;
        uint32_t bit;
        if (V23_FSD_decide(&d->fsd, z, &bit)) {
            d->timing = d->timing * 127 / 128 + static_cast<float>(since) / 128;
            pack_bits(d, bit);
        }
    }
}

int CID_MRF_filter(CidDemodulator *d, const float *in, int count, float *out)
{
    return V23_MRF_filter(&d->resampler, in, count, out);
}

int checksumResult(const CidDemodulator *d, int bytes)
{
    uint8_t sum = 0;
    for (int i = 0; i < bytes; ++i)
        sum = static_cast<uint8_t>(sum + d->message[i]);
    return sum == 0 ? CID_RECEIVED : CID_BAD_CHECKSUM;
}

int cid_modem(CidDemodulator *d, const float *received, int count)
{
    float x[kBlock];
    const int n = count < kBlock ? (count > 0 ? count : 0) : kBlock;
    if (n == 0)
        return CID_CONTINUE;
    float mean = 0;
    for (int i = 0; i < n; ++i)
        mean += received[i];
    d->bias = 0.8f * (mean / n) + 0.2f * d->bias;
    for (int i = 0; i < n; ++i)
        x[i] = received[i] - d->bias;

    if (d->seizure <= 9) {
        float energy = 0, filtered = 0;
        for (int i = 0; i < n; ++i) {
            const float y =
                QRK_iir_filt(kSeizureInputScale * x[i], CID_SEIZURE_FILTER, d->seizureState, 1);
            energy += x[i] * x[i];
            filtered += y * y;
        }
        if (filtered < kSeizureRatio * energy)
            d->seizure += kSeizureStep;
    }

    k56fir_progress(d->band, x, n);
    float y[V23_MRF_OUT_MAX];
    const int m = CID_MRF_filter(d, x, n, y);
    if (d->seizure <= 10) {
        float magnitude = 0;
        for (int i = 0; i < m; ++i)
            magnitude += y[i] < 0 ? -y[i] : y[i];
        if (magnitude == 0)
            magnitude = 1e-9f;
        d->gain = (d->gain + kGainTarget / magnitude) / 2;
    }
    for (int i = 0; i < m; ++i)
        y[i] *= d->gain;
    if (d->seizure < kSeizureOpen)
        return CID_CONTINUE;
    d->seizure = kSeizureLocked;

    // A length byte that cannot fit the buffer makes the message bad.
    if (d->length >= 2 && d->message[1] + 3 > kMessageMost)
        return CID_BAD_CHECKSUM;
    const int needed = d->length < 3 ? kMessageMost : d->message[1] + 3;
    if (d->length >= needed)
        return checksumResult(d, needed);
    CID_FSD_demodulate(d, y, m);
    return CID_CONTINUE;
}

// ---- text lines ----------------------------------------------------------------------------

struct LineWriter {
    CidReceiver *receiver;
    int line;   // lines written
    char *text; // the line being written, null when there is no room
    int used;
};

void beginLine(LineWriter &w, const char *label)
{
    w.text = nullptr;
    w.used = 0;
    if (w.line >= CID_LINES - 1) // the list keeps its null end
        return;
    CidReceiver *r = w.receiver;
    if (!r->buffers[w.line])
        r->buffers[w.line] = static_cast<char *>(sysdep_malloc(CID_LINE_SIZE));
    if (!r->buffers[w.line])
        return;
    w.text = r->buffers[w.line];
    r->lines[w.line++] = w.text;
    w.text[0] = 0;
    for (const char *p = label; *p; ++p)
        if (w.used < CID_LINE_SIZE - 1)
            w.text[w.used++] = *p;
    w.text[w.used] = 0;
}

void addBytes(LineWriter &w, const uint8_t *bytes, int n)
{
    if (!w.text)
        return;
    for (int i = 0; i < n && w.used < CID_LINE_SIZE - 1; ++i)
        w.text[w.used++] = static_cast<char>(bytes[i]);
    w.text[w.used] = 0;
}

void addHex(LineWriter &w, const uint8_t *bytes, int n)
{
    static const char kDigits[] = "0123456789abcdef";
    if (!w.text)
        return;
    for (int i = 0; i < n && w.used < CID_LINE_SIZE - 2; ++i) {
        w.text[w.used++] = kDigits[bytes[i] >> 4];
        w.text[w.used++] = kDigits[bytes[i] & 0xF];
    }
    w.text[w.used] = 0;
}

void addField(LineWriter &w, const char *label, const uint8_t *value, int length, int from, int to)
{
    if (to > length)
        to = length;
    beginLine(w, label);
    if (to > from)
        addBytes(w, value + from, to - from);
}

// The data bytes present: at most L, never past what was received.
int dataLength(const CidDemodulator *d)
{
    const int present = d->length - 2;
    const int declared = d->length >= 2 ? d->message[1] : 0;
    return present < declared ? (present > 0 ? present : 0) : declared;
}

struct Parameter {
    uint8_t type;
    uint8_t declared;
    const uint8_t *value;
    int length; // cut at the end of the data
};

void data_formatted_output(CidReceiver *r, LineWriter &w)
{
    const CidDemodulator *d = r->demodulator;
    const uint8_t *data = d->message + 2;
    const int L = dataLength(d);
    if (d->message[0] != kMdmf) {
        addField(w, "DATE = ", data, L, 0, 4);
        addField(w, "TIME = ", data, L, 4, 8);
        addField(w, "NMBR = ", data, L, 8, L);
        return;
    }
    // Parameters: a type, a length and the value; one running past the
    // data is cut there and ends the list.
    Parameter params[kMessageMost / 2];
    int count = 0;
    for (int pos = 0; pos + 2 <= L && count < kMessageMost / 2;) {
        Parameter &p = params[count++];
        p.type = data[pos];
        p.declared = data[pos + 1];
        p.value = data + pos + 2;
        const int room = L - (pos + 2);
        p.length = p.declared < room ? p.declared : room;
        if (p.declared > room)
            break;
        pos += 2 + p.declared;
    }
    const Parameter *date = nullptr, *number = nullptr, *name = nullptr;
    for (int i = 0; i < count; ++i) {
        const Parameter &p = params[i];
        if (p.type == kParamDateTime && !date)
            date = &p;
        else if (p.type == kParamNumber && !number)
            number = &p;
        else if (p.type == kParamName && !name)
            name = &p;
    }
    if (!date)
        return;
    addField(w, "DATE = ", date->value, date->length, 0, 4);
    addField(w, "TIME = ", date->value, date->length, 4, 8);
    if (number)
        addField(w, "NMBR = ", number->value, number->length, 0, number->length);
    else
        beginLine(w, "NMBR = P");
    if (name)
        addField(w, "NAME = ", name->value, name->length, 0, name->length);
    for (int i = 0; i < count; ++i) {
        const Parameter &p = params[i];
        if (p.type == kParamDateTime || p.type == kParamNumber || p.type == kParamName ||
            p.declared <= 1)
            continue;
        beginLine(w, "MESG = ");
        const uint8_t head[2] = {p.type, p.declared};
        addHex(w, head, 2);
        addHex(w, p.value, p.length);
    }
}

void data_unformatted_output(CidReceiver *r, LineWriter &w)
{
    const CidDemodulator *d = r->demodulator;
    const int bytes = d->length < 2 ? d->length : 2 + dataLength(d);
    beginLine(w, "");
    addHex(w, d->message, bytes);
}

} // namespace

extern "C" {

CidReceiver *cid_create(CidReceiver *r, int format)
{
    if (!r) {
        r = static_cast<CidReceiver *>(sysdep_malloc(sizeof(CidReceiver)));
        if (!r)
            return nullptr;
        sysdep_memset(r, 0, sizeof(*r));
    }
    freeLines(r);
    r->format = format;
    if (r->demodulator)
        resetDemodulator(r->demodulator);
    else
        r->demodulator = newDemodulator();
    if (!r->demodulator) {
        sysdep_free(r);
        return nullptr;
    }
    return r;
}

int cid_progress(CidReceiver *r, float *transmit, const float *received, int count)
{
    const int n = count < kBlock ? (count > 0 ? count : 0) : kBlock;
    if (transmit)
        for (int i = 0; i < n; ++i)
            transmit[i] = 0;
    if (!r || !r->demodulator || !received)
        return CID_CONTINUE;
    return cid_modem(r->demodulator, received, n);
}

char **cid_get_strings(CidReceiver *r)
{
    for (int i = 0; i < CID_LINES; ++i)
        r->lines[i] = nullptr;
    LineWriter w = {r, 0, nullptr, 0};
    if (r->format == CID_FORMAT_UNFORMATTED)
        data_unformatted_output(r, w);
    else
        data_formatted_output(r, w);
    return r->lines;
}

void cid_delete(CidReceiver *r)
{
    if (!r)
        return;
    freeLines(r);
    freeDemodulator(r->demodulator);
    sysdep_free(r);
}

} // extern "C"
