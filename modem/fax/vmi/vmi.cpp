// The modem interface layer: the FIFO, the three packings and their
// reversal, and the block call that runs the modem between them.
#include "vmi/vmi.h"

#include "vmi/vmi_adapters.h"

#include "controller/os/sysdep.h"

// Turns a caller's bytes into modem symbols and back, one block per VMI_process call. Toward the
// line, offered bytes are bit-reversed if configured, queued in the FIFO, drawn out bit by bit and
// grouped into modem.symbols before the modem runs; from the line, the symbols are read after the
// modem has run and their bits built into bytes. One set of tables picks the routines by packing,
// another the modem by slot. Part-done bytes and frames live in VMI_PACK_STATE, so they carry over
// from block to block. VMI_create must succeed before VMI_process, and it fixes the buffer sizes
// when it first allocates them.
const VMI_CONFIG VMI_CFG = {VMI_PACK_SIMPLE, 0, 128, 50, 128, VMI_SLOT_NULL, nullptr, 0};

namespace
{

// ---- the byte FIFO ----------------------------------------------------------------------

int fifo_free(const VMI_PACK_STATE *p)
{
    return p->fifoSize - p->fill;
}

void fifo_clear(VMI_PACK_STATE *p)
{
    p->read = p->write = p->fill = 0;
}

// Does not check for room: the caller must, or an unread entry is overwritten and fill passes
// fifoSize. Entries are 16 bits wide because an HDLC length word can reach 255 + 2 = 257.
void fifo_put(VMI_PACK_STATE *p, uint16_t v)
{
    p->fifo[p->write] = v;
    p->write = static_cast<int16_t>((p->write + 1) % p->fifoSize);
    ++p->fill;
}

// The caller must have seen fill above zero.
uint16_t fifo_get(VMI_PACK_STATE *p)
{
    const uint16_t v = p->fifo[p->read];
    p->read = static_cast<int16_t>((p->read + 1) % p->fifoSize);
    --p->fill;
    return v;
}

// Bit 0 comes out as bit 7: 0x12 gives 0x48.
uint8_t reverse_bits(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<uint8_t>((r << 1) | ((b >> i) & 1));
    return r;
}

// ---- reversal: every byte, or the octets of each (length, octets) frame ------------------

void vmi_byte_reverse(uint8_t *bytes, int n)
{
    for (int i = 0; i < n; ++i)
        bytes[i] = reverse_bits(bytes[i]);
}

// Length bytes stay as they are, since they are counts and never line data. A length of 0, which
// close_frame reports for a bad frame, is simply stepped over, and a length running past n stops
// at n.
void vmi_frame_reverse(uint8_t *bytes, int n)
{
    for (int i = 0; i < n;) {
        const int length = bytes[i++];
        for (int k = 0; k < length && i < n; ++k, ++i)
            bytes[i] = reverse_bits(bytes[i]);
    }
}

typedef void (*VmiReverse)(uint8_t *bytes, int n);
const VmiReverse vmi_reverse[3] = {vmi_byte_reverse, vmi_byte_reverse, vmi_frame_reverse};

// ---- packing: the offered bytes into the FIFO, then the next bit toward the modem ---------

void queue_bytes(VMI *v, const uint8_t *bytes, int n)
{
    VMI_PACK_STATE *p = &v->pack;
    for (int i = 0; i < n; ++i) {
        // What does not fit is dropped and counted in bytes: 200 bytes offered with 80 of 128
        // entries filled queue 48 and add 152 to the count.
        if (fifo_free(p) == 0) {
            p->overflowCount = static_cast<int16_t>(p->overflowCount + (n - i));
            return;
        }
        fifo_put(p, bytes[i]);
    }
}

int simple_bit(VMI *v)
{
    VMI_PACK_STATE *p = &v->pack;
    // The mask moves from 0x80 down to 0, and 0 means the byte is used up. A dry FIFO leaves it at
    // 0, so the next call looks for a byte again.
    if (p->txMask == 0) {
        if (p->fill == 0) {
            v->underrun = 1;
            return 0;
        }
        p->txByte = fifo_get(p);
        p->txMask = 0x80;
        v->underrun = 0;
    }
    const int bit = (p->txByte & p->txMask) ? 1 : 0;
    p->txMask = static_cast<uint16_t>(p->txMask >> 1);
    return bit;
}

// The queued bits of txShift, oldest at the top of its txBits.
int shift_out(VMI_PACK_STATE *p)
{
    --p->txBits;
    return static_cast<int>((p->txShift >> p->txBits) & 1);
}

void shift_in(VMI_PACK_STATE *p, uint32_t bits, int n)
{
    // The mask keeps stray high bits of the argument out of bits already queued. The callers
    // refill only when txBits is 0, so the register holds one group at a time.
    p->txShift = (p->txShift << n) | (bits & ((1u << n) - 1));
    p->txBits = static_cast<int16_t>(p->txBits + n);
}

int async_bit(VMI *v)
{
    VMI_PACK_STATE *p = &v->pack;
    if (p->txBits == 0) {
        if (p->fill == 0) {
            v->underrun = 1;
            return 1; // stop bits
        }
        v->underrun = 0;
        // Ten bits with the start bit as the zero on top: 0xa5 becomes 0x14b, sent as 0 10100101
        // 1.
        shift_in(p, (static_cast<uint32_t>(fifo_get(p) & 0xff) << 1) | 1, 10); // start 0, stop 1
    }
    return shift_out(p);
}

const uint32_t kFlag = 0x7e;

// Sends the top bit first and puts a zero after five ones in a row, so no data can look like a
// flag. txOnes lives on between octets because a run may cross their boundary; one octet becomes
// at most ten bits.
void hdlc_stuffed_octet(VMI_PACK_STATE *p, uint8_t octet)
{
    for (int i = 7; i >= 0; --i) {
        const int bit = (octet >> i) & 1;
        shift_in(p, static_cast<uint32_t>(bit), 1);
        p->txOnes = static_cast<int16_t>(bit ? p->txOnes + 1 : 0);
        if (p->txOnes == 5) {
            shift_in(p, 0, 1);
            p->txOnes = 0;
        }
    }
}

// Refills the shift register one step at a time: an octet of the current frame, else the opening
// flags of the next frame, else one idle flag. txFrameLeft counts the octets still to come, FCS
// included, and the closing flag follows the last of them in the same refill.
int hdlc_bit(VMI *v)
{
    VMI_PACK_STATE *p = &v->pack;
    if (p->txBits == 0) {
        if (p->txFrameLeft > 0) {
            hdlc_stuffed_octet(p, static_cast<uint8_t>(fifo_get(p)));
            if (--p->txFrameLeft == 0)
                shift_in(p, kFlag, 8);
        } else if (p->fill > 0) {
            // The entry at the head of the FIFO is a length word here, because vmi_hdlc_frame
            // queues whole frames only and txFrameLeft has just run out.
            p->txFrameLeft = static_cast<int16_t>(fifo_get(p));
            p->txOnes = 0;
            v->underrun = 0;
            for (int i = 0; i < VMI_HDLC_OPENING_FLAGS; ++i)
                shift_in(p, kFlag, 8);
        } else {
            v->underrun = 1;
            shift_in(p, kFlag, 8);
        }
    }
    return shift_out(p);
}

// Frames of (length, octets) into the FIFO as (length + 2, octets, FCS);
// one that does not fit is not queued.
void vmi_hdlc_frame(VMI *v, const uint8_t *bytes, int n)
{
    VMI_PACK_STATE *p = &v->pack;
    for (int i = 0; i < n;) {
        const int length = bytes[i++];
        // Without all its octets the frame cannot be sent, and nothing after it can be located, so
        // the rest of the buffer is given up as one overflow.
        if (length > n - i) { // cut short by the buffer's end
            p->overflowCount = static_cast<int16_t>(p->overflowCount + 1);
            return;
        }
        // A frame takes length + 3 entries: the length word, the octets and two for the FCS. The
        // test is strict, so an empty FIFO of 128 takes 124 octets (127 entries) but not 125.
        if (length + p->fill + 3 < p->fifoSize) {
            // VMI_process has already reversed the octets where configured, so the FCS covers them
            // in line order. It goes out complemented, high octet first, to match the
            // top-bit-first sending.
            const uint16_t fcs = static_cast<uint16_t>(~vmi_fcs(bytes + i, length));
            fifo_put(p, static_cast<uint16_t>(length + 2));
            for (int k = 0; k < length; ++k)
                fifo_put(p, bytes[i + k]);
            fifo_put(p, static_cast<uint16_t>(fcs >> 8));
            fifo_put(p, static_cast<uint16_t>(fcs & 0xff));
        } else {
            // Counts one per frame, where queue_bytes counts bytes. The loop goes on, so a shorter
            // frame behind this one may still be queued.
            p->overflowCount = static_cast<int16_t>(p->overflowCount + 1);
        }
        i += length;
    }
}

typedef int (*VmiBit)(VMI *v);

// The first bit drawn becomes the top bit of the symbol. Symbols need not line up with bytes: at 3
// bits each, 0x12 gives 0, then 4, then starts a third symbol with 10.
void vmi_pack_symbols(VMI *v, VmiBit next)
{
    VMI_MODEM_STATE *m = &v->modem;
    for (int s = 0; s < m->symbolsPerCall && s < VMI_SYMBOLS; ++s) {
        int symbol = 0;
        for (int b = 0; b < m->txBits; ++b)
            symbol = (symbol << 1) | next(v);
        m->symbols[s] = static_cast<int16_t>(symbol);
    }
}

void vmi_simp_pack(VMI *v, const uint8_t *bytes, int n)
{
    queue_bytes(v, bytes, n);
    vmi_pack_symbols(v, simple_bit);
}

void vmi_asyc_pack(VMI *v, const uint8_t *bytes, int n)
{
    queue_bytes(v, bytes, n);
    vmi_pack_symbols(v, async_bit);
}

void vmi_hdlc_pack(VMI *v, const uint8_t *bytes, int n)
{
    vmi_hdlc_frame(v, bytes, n);
    vmi_pack_symbols(v, hdlc_bit);
}

typedef void (*VmiPack)(VMI *v, const uint8_t *bytes, int n);
const VmiPack vmi_pack[3] = {vmi_simp_pack, vmi_asyc_pack, vmi_hdlc_pack};

// ---- unpacking: the modem's bits into bytes, at most the threshold a call -------------------

struct Output {
    uint8_t *bytes;
    int count;
    // Set to the configured threshold, so the caller's buffer must hold at least that many bytes.
    int room;
};

// Once the room is used up, further bytes are lost and only the overflow flag, cleared at each
// VMI_process, tells of it.
void emit(VMI *v, Output *out, uint8_t byte)
{
    if (out->count < out->room)
        out->bytes[out->count++] = byte;
    else
        v->overflow = 1;
}

void simple_take(VMI *v, Output *out, int bit)
{
    VMI_PACK_STATE *p = &v->pack;
    p->rxByte = static_cast<uint16_t>((p->rxByte << 1) | bit);
    // rxMask is a count of collected bits on the receiving side, not a mask.
    p->rxMask = static_cast<uint16_t>(p->rxMask + 1);
    if (p->rxMask == 8) {
        emit(v, out, static_cast<uint8_t>(p->rxByte));
        p->rxByte = p->rxMask = 0;
    }
}

// While waitStart is set, ones are passed over and the first zero is the start bit. After the
// eighth data bit the wait begins again, so a stop bit is passed over like any idle one.
void async_take(VMI *v, Output *out, int bit)
{
    VMI_PACK_STATE *p = &v->pack;
    if (bit) {
        p->breakCount = 0;
    } else if (++p->breakCount >= VMI_BREAK_BITS) {
        p->breakFlag = 1;
        p->breakCount = VMI_BREAK_BITS;
    }
    if (p->waitStart) {
        if (!bit) {
            p->waitStart = 0;
            p->rxByte = p->rxMask = 0;
        }
        return;
    }
    p->rxByte = static_cast<uint16_t>((p->rxByte << 1) | bit);
    if (++p->rxMask == 8) {
        emit(v, out, static_cast<uint8_t>(p->rxByte));
        p->waitStart = 1;
    }
}

// The check over a frame and its FCS: the remainder of a good frame.
const uint16_t kGoodRemainder = 0x1d0f;

// Running vmi_fcs over the octets and their complemented FCS leaves the same remainder for every
// intact frame, so the FCS need not be split off. Fewer than three octets would leave nothing
// beside the FCS.
bool frame_passes(const uint8_t *octets, int n)
{
    return n >= 3 && vmi_fcs(octets, n) == kGoodRemainder;
}

// The frame's octets from bit `shift` of the received bits.
int frame_octets(const VMI_PACK_STATE *p, int shift, uint8_t *octets)
{
    // Only whole octets count: 99 bits from shift 0 give 12 octets with 3 bits left off, while 96
    // bits from shift 1 give 11.
    const int n = p->frameBits > shift ? (p->frameBits - shift) / 8 : 0;
    for (int i = 0; i < n; ++i) {
        int v = 0;
        for (int b = 0; b < 8; ++b) {
            const int at = shift + i * 8 + b;
            v = (v << 1) | ((p->frame[at / 8] >> (7 - at % 8)) & 1);
        }
        octets[i] = static_cast<uint8_t>(v);
    }
    return n;
}

// The check as received, with the address repaired, then with the control
// field too.
bool repaired(uint8_t *octets, int n)
{
    if (frame_passes(octets, n))
        return true;
    if (n < 3)
        return false;
    const uint8_t address = octets[0], control = octets[1];
    // A repair is kept only if the FCS then agrees. A non-final frame with both fields damaged
    // therefore stays bad, as the final control value does not match the FCS it was sent with.
    octets[0] = VMI_HDLC_ADDRESS;
    if (frame_passes(octets, n))
        return true;
    octets[1] = VMI_HDLC_FINAL_CONTROL;
    if (frame_passes(octets, n))
        return true;
    octets[0] = address;
    octets[1] = control;
    return false;
}

// A closing flag after frame data: the check as received, then from each
// of the next seven bits on, the octets built in the scratch half of the
// frame buffer; stray bits before the flag fall into the partial octet
// that is left off.
void close_frame(VMI *v, Output *out)
{
    VMI_PACK_STATE *p = &v->pack;
    // The scratch half starts right behind the received bits, which hold at most frameSize octets,
    // so the result fits and each shift starts again from undamaged input.
    uint8_t *octets = p->frame + p->frameSize;
    int n = 0;
    bool good = false;
    for (int shift = 0; shift < 8 && !good; ++shift) {
        n = frame_octets(p, shift, octets);
        good = repaired(octets, n);
    }
    // The length byte takes one place too, so n must stay below the threshold. With 12 octets, FCS
    // included, a threshold of 13 is just enough; at 12 nothing is delivered and overflow is set.
    if (good && n < v->cfg.threshold) {
        emit(v, out, static_cast<uint8_t>(n));
        for (int i = 0; i < n; ++i)
            emit(v, out, octets[i]);
    } else if (good) {
        v->overflow = 1;
    } else {
        // A lone zero length tells the caller that a frame ended but failed its check.
        emit(v, out, 0);
    }
}

void reset_frame(VMI_PACK_STATE *p)
{
    p->frameBits = 0;
}

void store_bit(VMI_PACK_STATE *p, int bit)
{
    // The cut frame will then normally fail its check in close_frame and be reported as bad.
    if (p->frameBits >= p->frameSize * 8)
        return; // beyond the frame buffer: not stored
    uint8_t &octet = p->frame[p->frameBits / 8];
    const int at = 7 - p->frameBits % 8;
    // Writes zeros as well as ones, because reset_frame only resets the count and leaves the last
    // frame's bits in the buffer.
    octet = static_cast<uint8_t>(bit ? octet | (1 << at) : octet & ~(1 << at));
    ++p->frameBits;
}

// Ones are only counted as they arrive; the zero that ends the run decides what they were. Up to
// four are data with that zero, five are data without it, six are a flag, and seven or more are an
// abort or idle line.
void hdlc_take(VMI *v, Output *out, int bit)
{
    VMI_PACK_STATE *p = &v->pack;
    if (bit) {
        if (++p->ones > 6) { // an abort or the line's idle ones
            reset_frame(p);
            // Held at 7 so that idle ones of any length neither overflow the count nor pass for a
            // flag.
            p->ones = 7;
        }
        return;
    }
    const int ones = p->ones;
    p->ones = 0;
    if (ones == 5) { // the five ones were data, the zero inserted
        for (int i = 0; i < ones; ++i)
            store_bit(p, 1);
        return;
    }
    if (ones == 6) {
        // The flag's own leading zero was taken as data.
        if (p->frameBits > 0)
            --p->frameBits;
        p->flagSeen = 1;
        // The first two flags after a reset close nothing, so junk between them is not reported as
        // a bad frame. Between back-to-back flags the only stored bit was the leading zero just
        // removed, so frameBits is 0 and nothing is reported there either.
        if (p->flagsToSkip > 0)
            --p->flagsToSkip;
        else if (p->frameBits > 0)
            close_frame(v, out);
        reset_frame(p);
        return;
    }
    if (ones == 7) // the zero ending an abort
        return;
    for (int i = 0; i < ones; ++i)
        store_bit(p, 1);
    store_bit(p, 0);
}

typedef void (*VmiTake)(VMI *v, Output *out, int bit);

// Takes each symbol's top bit first, the mirror of vmi_pack_symbols, and answers the number of
// bytes written.
int vmi_unpack_symbols(VMI *v, uint8_t *bytes, int symbols, VmiTake take)
{
    Output out = {bytes, 0, v->cfg.threshold};
    const int bits = v->modem.rxBits;
    for (int s = 0; s < symbols && s < VMI_SYMBOLS; ++s)
        for (int b = bits - 1; b >= 0; --b)
            take(v, &out, (v->modem.symbols[s] >> b) & 1);
    return out.count;
}

int vmi_simp_unpack(VMI *v, uint8_t *bytes, int symbols)
{
    return vmi_unpack_symbols(v, bytes, symbols, simple_take);
}

int vmi_asyc_unpack(VMI *v, uint8_t *bytes, int symbols)
{
    return vmi_unpack_symbols(v, bytes, symbols, async_take);
}

int vmi_hdlc_unframe(VMI *v, uint8_t *bytes, int symbols)
{
    return vmi_unpack_symbols(v, bytes, symbols, hdlc_take);
}

// Forgets part-done bytes and frames in both directions but leaves the FIFO and overflowCount
// alone. Reception starts again waiting for a start bit, or for two flags.
void reset_packing(VMI *v)
{
    VMI_PACK_STATE *p = &v->pack;
    p->txMask = p->txByte = 0;
    p->txShift = 0;
    p->txBits = p->txOnes = p->txFrameLeft = 0;
    p->rxMask = p->rxByte = 0;
    p->waitStart = 1;
    p->breakCount = p->breakFlag = 0;
    p->flagsToSkip = 2;
    p->ones = 0;
    p->flagSeen = 0;
    reset_frame(p);
}

// VMI_create copies the packing unchecked, so an unknown value falls back to simple here before it
// can index the three-entry tables.
int packing_of(int16_t packing)
{
    return packing >= VMI_PACK_SIMPLE && packing <= VMI_PACK_HDLC
               ? packing
               : static_cast<int>(VMI_PACK_SIMPLE);
}

void release(VMI *v)
{
    sysdep_free(v->pack.fifo);
    sysdep_free(v->pack.frame);
    v->pack.fifo = nullptr;
    v->pack.frame = nullptr;
    // A record from VMI_create is gone after this; one supplied by the caller survives with null
    // buffers, so a later create allocates them again.
    if (v->owned)
        sysdep_free(v);
}

} // namespace

const VmiUnpack vmi_unpack[3] = {vmi_simp_unpack, vmi_asyc_unpack, vmi_hdlc_unframe};

// Polynomial 0x1021, top bit first, starting from 0xffff and not inverted at the end:
// vmi_hdlc_frame complements the result to send it, while frame_passes compares it directly.
uint16_t vmi_fcs(const uint8_t *octets, int n)
{
    uint16_t crc = 0xffff;
    for (int i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ (octets[i] << 8));
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// A null record is allocated here; an existing one is set up again in its old buffers. A record
// supplied by the caller must already have valid or null fifo and modem pointers and its owned
// field set, since all are read before being written.
VMI *VMI_create(VMI *v, const VMI_CONFIG *config)
{
    const VMI_CONFIG c = config ? *config : VMI_CFG;
    if (c.slot < 0 || c.slot >= VMI_SLOTS || c.threshold < 1)
        return nullptr;
    const bool fresh = v == nullptr;
    if (fresh) {
        v = static_cast<VMI *>(sysdep_malloc(sizeof(VMI)));
        if (!v)
            return nullptr;
        v->owned = 1;
        v->pack.fifo = nullptr;
        v->pack.frame = nullptr;
        v->modem.modem = nullptr;
        v->cfg.slot = VMI_SLOT_NULL;
    }
    // The sizes of the first creation.
    if (!v->pack.fifo) {
        // With a threshold of 50, a requested FIFO of 20 becomes 53. The frame buffer goes the
        // other way and is cut from 128 to 53, three octets over the threshold, which lets a frame
        // of exactly threshold length be checked whole and reported as overflow.
        const int size = c.fifoSize > c.threshold + 3 ? c.fifoSize : c.threshold + 3;
        const int frame = c.threshold + 3 < c.frameBufferSize ? c.threshold + 3 : c.frameBufferSize;
        v->pack.fifo = static_cast<uint16_t *>(sysdep_malloc(sizeof(uint16_t) * size));
        // The received bits, then as much room again for the octets checked.
        v->pack.frame = static_cast<uint8_t *>(sysdep_malloc(frame > 0 ? 2 * frame : 1));
        v->pack.fifoSize = static_cast<int16_t>(size);
        v->pack.frameSize = static_cast<int16_t>(frame > 0 ? frame : 0);
        if (!v->pack.fifo || !v->pack.frame) {
            // Saved first because release may free the record itself.
            const int16_t owned = v->owned;
            release(v);
            if (!owned)
                v->modem.modem = nullptr;
            return nullptr;
        }
    }
    // A modem of another slot is replaced; one of the same slot set up again.
    if (v->modem.modem && v->cfg.slot != c.slot) {
        // Must come before the new configuration is stored, because the old slot picks the
        // matching delete.
        vxx_delete[v->cfg.slot](&v->modem);
        v->modem.modem = nullptr;
    }
    v->cfg = c;
    fifo_clear(&v->pack);
    v->pack.overflowCount = 0;
    reset_packing(v);
    for (int i = 0; i < VMI_SYMBOLS; ++i)
        v->modem.symbols[i] = -1;
    if (!vxx_create[c.slot](&v->modem, c.modemConfig)) {
        // An owned record is freed even if the caller passed it in, so its old pointer must not be
        // used after a null answer.
        release(v);
        return nullptr;
    }
    v->underrun = 1;
    v->overflow = 0;
    v->status = 0;
    return v;
}

void VMI_delete(VMI *v)
{
    if (!v)
        return;
    if (v->modem.modem)
        vxx_delete[v->cfg.slot](&v->modem);
    v->modem.modem = nullptr;
    release(v);
}

// Answers the modem's own result if modemStatus is set, 0 if it is null, and -1 without a record
// or a place to write. The layer's own fields are filled in whatever the modem answers.
int VMI_status(VMI *v, VMI_STATUS *s)
{
    if (!v || !s)
        return -1;
    int answer = 0;
    if (s->modemStatus)
        answer = vxx_status[v->cfg.slot](&v->modem, s->modemStatus);
    s->fifoFree = static_cast<int16_t>(fifo_free(&v->pack));
    s->overflowCount = v->pack.overflowCount;
    s->underrun = v->underrun;
    s->overflow = v->overflow;
    s->breakFlag = v->pack.breakFlag;
    s->flagSeen = v->pack.flagSeen;
    return answer;
}

int VMI_control(VMI *v, const VMI_CONTROL *c)
{
    if (!v || !c)
        return 0;
    if (c->clearFifo) {
        fifo_clear(&v->pack);
        // Has to go with the FIFO: otherwise hdlc_bit would keep drawing the rest of a frame from
        // an empty FIFO and drive fill below zero.
        v->pack.txFrameLeft = 0;
        v->pack.txBits = 0;
        v->pack.txMask = 0;
    }
    if (c->changePacking && c->packing >= VMI_PACK_SIMPLE && c->packing <= VMI_PACK_HDLC) {
        v->cfg.packing = c->packing;
        reset_packing(v);
    }
    if (c->modemControl)
        return vxx_control[v->cfg.slot](&v->modem, c->modemControl);
    return 0;
}

// On entry byteCount holds the bytes offered and on return the bytes received, so a transmitting
// caller must set it again for each block. Reversal works in place and changes the caller's
// offered bytes.
uint32_t VMI_process(VMI *v, uint8_t *bytes, float *samples, int *byteCount, int *sampleCount)
{
    const VmiDirection direction = vmi_direction(v->cfg.slot);
    const int packing = packing_of(v->cfg.packing);
    int offered = byteCount ? *byteCount : 0;
    if (offered < 0)
        offered = 0;
    v->overflow = 0;
    if (direction != VMI_RECEIVE) {
        if (v->cfg.reverse && offered > 0)
            vmi_reverse[packing](bytes, offered);
        // Runs even with nothing offered, because the modem needs a full block of symbols, from
        // queued data or fill bits.
        vmi_pack[packing](v, bytes, offered);
    }
    uint32_t modemStatus = 0;
    const int symbols = vxx_process[v->cfg.slot](&v->modem, samples, sampleCount, &modemStatus);
    int received = 0;
    if (direction != VMI_TRANSMIT && symbols > 0 && bytes) {
        received = vmi_unpack[packing](v, bytes, symbols);
        if (v->cfg.reverse)
            vmi_reverse[packing](bytes, received);
    }
    if (byteCount)
        *byteCount = received;
    const VMI_PACK_STATE *p = &v->pack;
    // The interface's bits are cleared from the modem's word so that those set below come from
    // this layer alone.
    uint32_t status = modemStatus & ~static_cast<uint32_t>(FAX_STATUS_INTERFACE);
    // A receiving slot never packs, so it keeps the underrun set at creation and an empty FIFO;
    // this bit and the next tell something only when transmitting.
    if (v->underrun)
        status |= FAX_STATUS_UNDERRUN;
    if (p->fill < v->cfg.threshold)
        status |= FAX_STATUS_FIFO_LOW;
    // Stays set until the next VMI_create, as clearing the FIFO does not reset the count.
    if (p->overflowCount)
        status |= FAX_STATUS_OVERFLOWS;
    if (v->overflow)
        status |= FAX_STATUS_OVERFLOW;
    if (p->breakFlag)
        status |= FAX_STATUS_BREAK;
    v->status = status;
    return status;
}
