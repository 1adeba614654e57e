// V.80 synchronous access: HDLC frame contents between the line and the
// DTE's character stream, delimited and made transparent by in-band
// sequences that start with EM; and the V.8 indications toward the DTE.
#include "errorcontrol/ec_module.h"

#include "controller/os/sysdep.h"

namespace
{

enum : uint8_t {
    EM = 0x19,
    CODE_MARK = 0xB0,
    CODE_FLAG = 0xB1, // end of frame
    CODE_ERROR = 0xB2,
    CODE_RATE = 0xBE, // two bytes follow
};

struct InBandEntry {
    uint8_t code;
    uint8_t length; // characters the code stands for; 0 for a command
    uint8_t chars[2];
};

const InBandEntry InBandDetectionStructure[24] = {
    {0x5C, 1, {0x19, 0}},    {0x76, 1, {0x99, 0}},    {0xA0, 1, {0x11, 0}},
    {0xA1, 1, {0x13, 0}},    {0x5D, 2, {0x19, 0x19}}, {0x77, 2, {0x99, 0x99}},
    {0xA2, 2, {0x11, 0x11}}, {0xA3, 2, {0x13, 0x13}}, {0xA4, 2, {0x19, 0x99}},
    {0xA5, 2, {0x19, 0x11}}, {0xA6, 2, {0x19, 0x13}}, {0xA7, 2, {0x99, 0x19}},
    {0xA8, 2, {0x99, 0x11}}, {0xA9, 2, {0x99, 0x13}}, {0xAA, 2, {0x11, 0x19}},
    {0xAB, 2, {0x11, 0x99}}, {0xAC, 2, {0x11, 0x13}}, {0xAD, 2, {0x13, 0x19}},
    {0xAE, 2, {0x13, 0x99}}, {0xAF, 2, {0x13, 0x11}}, {CODE_MARK, 0, {0, 0}},
    {CODE_FLAG, 0, {0, 0}},  {CODE_ERROR, 0, {0, 0}}, {CODE_RATE, 0, {0, 0}},
};

bool special(uint8_t c)
{
    return c == 0x19 || c == 0x99 || c == 0x11 || c == 0x13;
}

const InBandEntry *IdentifyInBandCommand(uint8_t code)
{
    for (const InBandEntry &e : InBandDetectionStructure)
        if (e.code == code)
            return &e;
    return nullptr;
}

uint8_t IdentifyCharTransparencyReplacement(const uint8_t *chars, uint32_t length)
{
    for (const InBandEntry &e : InBandDetectionStructure)
        if (e.length == length && e.chars[0] == chars[0] && (length == 1 || e.chars[1] == chars[1]))
            return e.code;
    return 0;
}

// An indication: EM and its code (and, for the rate, its two bytes).
uint32_t V80InBandBuildCmd(uint8_t code, uint8_t *out)
{
    out[0] = EM;
    out[1] = code;
    if (code != CODE_RATE)
        return 2;
    out[2] = 0x2E;
    out[3] = 0x2E;
    return 4;
}

uint32_t put_to_dte(EcModule *ec, const uint8_t *data, uint32_t length)
{
    if (!ec->host || !ec->host->putQueue)
        return 0;
    return ec->host->putQueue(ec->host->context, EC_QUEUE_TO_DTE, data, length);
}

uint32_t queue_indication(EcModule *ec, uint8_t code)
{
    uint8_t cmd[4];
    return put_to_dte(ec, cmd, V80InBandBuildCmd(code, cmd));
}

// Escapes a frame into out (room for 2 * length + 2); the bytes written.
uint32_t V80InBandFilterStreamDCE_DTE(const uint8_t *frame, uint32_t length, uint8_t *out)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < length;) {
        if (!special(frame[i])) {
            out[n++] = frame[i++];
            continue;
        }
        uint32_t take = i + 1 < length && special(frame[i + 1]) ? 2 : 1;
        out[n++] = EM;
        out[n++] = IdentifyCharTransparencyReplacement(frame + i, take);
        i += take;
    }
    return n;
}

void clear_descriptor(V80Descriptor *d)
{
    d->fill = 0;
    d->processed = 0;
    d->complete = 0;
    d->produced = 0;
}

// The descriptor's raw bytes not yet seen, into the work buffer (both are
// of one size); their count.
uint32_t bUpdateV80Buffers(V80Instance *v, const V80Descriptor *d)
{
    const uint32_t n = d->fill - d->processed;
    sysdep_memcpy(v->work, d->bytes + d->processed, n);
    return n;
}

// Parses the raw bytes of the descriptor not yet seen, writing frame bytes
// in place from the start; stops at the end of a frame.
void V80InBandSearchDelimiter(V80Instance *v, V80Descriptor *d)
{
    const uint32_t n = bUpdateV80Buffers(v, d);
    uint32_t i = 0;
    while (i < n && !d->complete) {
        uint8_t c = v->work[i++];
        if (!v->sequenceOpen) {
            if (c != EM) {
                if (!v->discarding)
                    d->bytes[d->produced++] = c;
                continue;
            }
            v->sequenceOpen = 1;
            v->sequence[0] = c;
            v->sequenceLength = 1;
            continue;
        }
        v->sequence[v->sequenceLength++] = c;
        uint32_t want = v->sequence[1] == CODE_RATE ? 4 : 2;
        if (v->sequenceLength < want)
            continue;
        v->sequenceOpen = 0;
        v->sequenceLength = 0;
        const InBandEntry *e = IdentifyInBandCommand(v->sequence[1]);
        if (!e)
            continue; // unknown codes are dropped
        if (e->code == CODE_FLAG) {
            if (v->discarding) {
                v->discarding = 0;
                d->produced = 0;
            } else {
                d->complete = 1;
            }
            continue;
        }
        if (v->discarding)
            continue;
        for (uint32_t k = 0; k < e->length; ++k)
            d->bytes[d->produced++] = e->chars[k];
    }
    d->processed += i;
}

// The raw bytes after the frame's end start the other descriptor.
void V80InBandSwitchDTEDescriptor(V80Instance *v)
{
    V80Descriptor *d = &v->descriptors[v->current];
    V80Descriptor *other = &v->descriptors[v->current ^ 1];
    clear_descriptor(other);
    uint32_t rest = d->fill - d->processed;
    sysdep_memcpy(other->bytes, d->bytes + d->processed, rest);
    other->fill = rest;
    clear_descriptor(d);
    v->current ^= 1;
}

uint32_t append(char *out, uint32_t at, const char *text)
{
    while (*text && at + 1 < V80_INDICATION_BYTES)
        out[at++] = *text++;
    out[at] = 0;
    return at;
}

uint32_t append_number(char *out, uint32_t at, int32_t value)
{
    char digits[12];
    sysdep_sprintf(digits, "%d", value);
    return append(out, at, digits);
}

// "\r\n<name> <value>\r\n"; a value too long for the buffer is cut so that
// the line still ends.
void indicate(EcModule *ec, const char *name, const char *text, int32_t number)
{
    char out[V80_INDICATION_BYTES];
    uint32_t n = append(out, 0, "\r\n");
    n = append(out, n, name);
    n = append(out, n, " ");
    uint32_t room = V80_INDICATION_BYTES - 1 - 2; // the closing line end
    if (text) {
        while (*text && n < room)
            out[n++] = *text++;
        out[n] = 0;
    } else {
        n = append_number(out, n, number);
    }
    n = append(out, n, "\r\n");
    if (!ec->host || !ec->host->putQData)
        return;
    uint32_t modem = ec->host->selfModemId ? ec->host->selfModemId(ec->host->context) : 0;
    ec->host->putQData(ec->host->context, modem, reinterpret_cast<const uint8_t *>(out), n);
}

} // namespace

V80Instance *V80_CreateInstance(EcModule *ec)
{
    V80Instance *v = &ec->GlobalV80Object;
    v->sequenceOpen = 0;
    v->sequenceLength = 0;
    v->discarding = 0;
    clear_descriptor(&v->descriptors[0]);
    clear_descriptor(&v->descriptors[1]);
    v->current = 0;
    v->firstFrame = 1;
    if (ec->host && ec->host->flushQueue) {
        ec->host->flushQueue(ec->host->context, EC_QUEUE_TO_DTE);
        ec->host->flushQueue(ec->host->context, EC_QUEUE_FROM_DTE);
    }
    v->active = 1;
    return v;
}

void V80_DeleteInstance(EcModule *ec)
{
    ec->GlobalV80Object.active = 0;
}

uint32_t V80_V42VMI_StoreDTEData(EcModule *ec, const uint8_t *frame, uint32_t length)
{
    V80Instance *v = &ec->GlobalV80Object;
    if (!v->active)
        return 0;
    if (v->firstFrame) {
        queue_indication(ec, CODE_MARK);
        v->firstFrame = 0;
    }
    if (length == 0 || !frame)
        return queue_indication(ec, CODE_ERROR);
    if (length > V80_DESCRIPTOR_BYTES)
        return 0;
    uint32_t n = V80InBandFilterStreamDCE_DTE(frame, length, v->toDte);
    n += V80InBandBuildCmd(CODE_FLAG, v->toDte + n);
    return put_to_dte(ec, v->toDte, n);
}

uint32_t V80_V42VMI_bDTEDataAvailable(EcModule *ec, uint8_t *frame, uint32_t *length)
{
    V80Instance *v = &ec->GlobalV80Object;
    if (length)
        *length = 0;
    if (!v->active || !frame || !length)
        return 0;
    V80Descriptor *d = &v->descriptors[v->current];
    if (!d->complete) {
        if (ec->host && ec->host->getQueue && d->fill < V80_DESCRIPTOR_BYTES)
            d->fill += ec->host->getQueue(ec->host->context, EC_QUEUE_FROM_DTE, d->bytes + d->fill,
                                          V80_DESCRIPTOR_BYTES - d->fill);
        V80InBandSearchDelimiter(v, d);
    }
    if (!d->complete) {
        if (d->fill == V80_DESCRIPTOR_BYTES) {
            // No frame ends within a full descriptor: drop what came and
            // the rest of that frame, up to its end.
            clear_descriptor(d);
            v->discarding = 1;
        }
        return 0;
    }
    sysdep_memcpy(frame, d->bytes, d->produced);
    *length = d->produced;
    V80InBandSwitchDTEDescriptor(v);
    return 1;
}

void V80_ReportConnectionRate(EcModule *ec, uint32_t, uint32_t)
{
    if (ec->GlobalV80Object.active)
        queue_indication(ec, CODE_RATE);
}

void V80_V8_Set_AnswerSignalIndication(EcModule *ec, int32_t indication)
{
    indicate(ec, "+A8A:", nullptr, indication);
}

void V80_V8_MenuReport(EcModule *ec, const char *menu)
{
    indicate(ec, "+A8M:", menu ? menu : "", 0);
}

void V80_V8_NegotiationComplete(EcModule *ec, int32_t indication)
{
    indicate(ec, "+A8J:", nullptr, indication);
}
