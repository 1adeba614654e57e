// Framing instances: simple, start-stop and HDLC framers between the
// engine's bytes or frames and a pump's symbol words, the FIFO toward the
// line and the 16-bit or 32-bit frame check sequence.
#include "errorcontrol/ec_module.h"
#include "errorcontrol/vmi_tables.h"

#include "controller/os/sysdep.h"

namespace
{

const uint32_t kFlag = 0x7E;
const uint32_t kFcsGood = 0xE2F0;       // complemented register after data and FCS
const uint32_t kFcs32Good = 0x38FB2284; // likewise for the 32-bit FCS
const uint32_t kFrameBound = 3;         // words a frame needs beyond its bytes

bool width_ok(uint32_t bits)
{
    return bits >= VMI_MIN_WIDTH && bits <= VMI_MAX_WIDTH;
}

// The FIFO gets room for maxFrame plus kFrameBound words even if the configuration asks for less:
// maxFrame 100 with fifoSize 64 gives 103.
uint32_t fifo_size(const VmiConfig &config)
{
    uint32_t bound = config.maxFrame + kFrameBound;
    return config.fifoSize > bound ? config.fifoSize : bound;
}

// Here the bound is a ceiling: a larger rxCapacity is cut to it, a smaller one stands.
// hdlc_rx_bit() marks frames that outgrow the result.
uint32_t rx_capacity(const VmiConfig &config)
{
    uint32_t bound = config.maxFrame + kFrameBound;
    return config.rxCapacity < bound ? config.rxCapacity : bound;
}

uint32_t output_limit(const VmiConfig &config)
{
    return config.maxFrame < VMI_STAGING_WORDS ? config.maxFrame : VMI_STAGING_WORDS;
}

// MSB-first registers over the bytes as the FIFO or the receiver holds them.
uint32_t fcs_update(uint32_t fcs, uint32_t byte)
{
    return ((fcs << 8) ^ kFcsTable[((fcs >> 8) ^ byte) & 0xFF]) & 0xFFFF;
}

uint32_t fcs32_update(uint32_t fcs, uint32_t byte)
{
    return (fcs << 8) ^ kFcs32Table[((fcs >> 24) ^ byte) & 0xFF];
}

// The frame check sequence of the instance's width: its bytes, the preset
// register, one step and the complemented register of a good frame.
struct Fcs {
    bool wide;
    uint32_t bytes() const { return wide ? 4 : 2; }
    uint32_t preset() const { return wide ? 0xFFFFFFFFu : 0xFFFFu; }
    uint32_t mask() const { return wide ? 0xFFFFFFFFu : 0xFFFFu; }
    uint32_t update(uint32_t fcs, uint32_t byte) const
    {
        return wide ? fcs32_update(fcs, byte) : fcs_update(fcs, byte);
    }
    uint32_t good() const { return wide ? kFcs32Good : kFcsGood; }
};

Fcs fcs_of(const VmiInstance *inst)
{
    return Fcs{inst->fcs32 != 0};
}

// Puts both bit machines back to their start without touching the queued words or the ring's
// indices. rxIgnoreFlags makes the HDLC receiver pass over that many flags before it collects
// octets; VMI_status() compares it with the same start value to tell whether a flag has come.
void reset_framers(VmiFifo *f)
{
    f->txPattern = 0;
    f->txBits = 0;
    f->txFrameLeft = 0;
    f->txFlag = 0;
    f->txExtraFlags = 0;
    f->txOnes = 0;
    f->txBreak = 0;
    f->txBreakLength = 0;
    f->txOneStopBit = 0;
    f->rxShift = 0xFFFFFFFF; // the line idles on marks
    f->rxBits = 0;
    f->rxHunting = 1;
    f->rxBreakSeen = 0;
    f->rxLength = 0;
    f->rxWrapped = 0;
    f->rxIgnoreFlags = VMI_HDLC_IGNORED_FLAGS;
    f->rxOnes = 0;
    f->rxInFrame = 0;
}

void clear_fifo(VmiFifo *f)
{
    sysdep_memset(f->words, 0, f->size * sizeof(uint32_t));
    f->read = 0;
    f->write = 0;
    f->count = 0;
    f->writeRefused = 0;
}

// Room is not tested here: write_staged() does that first, as the transmitters test count before
// fifo_get(). A put into a full ring would overwrite unread words and push count past size.
void fifo_put(VmiFifo *f, uint32_t word)
{
    f->words[f->write] = word;
    f->write = (f->write + 1) % f->size;
    ++f->count;
}

uint32_t fifo_get(VmiFifo *f)
{
    uint32_t word = f->words[f->read];
    f->read = (f->read + 1) % f->size;
    --f->count;
    return word;
}

// --- transmitters: one line bit each ---------------------------------------

uint32_t next_bit_of(VmiFifo *f)
{
    // After the decrement txBits is also the position of the next bit, so patterns leave highest
    // bit first. It must not be 0 on entry, or it would wrap.
    --f->txBits;
    return (f->txPattern >> f->txBits) & 1;
}

uint32_t async_tx_bit(EcModule *, VmiInstance *inst)
{
    VmiFifo *f = inst->fifo;
    if (f->txBits == 0) {
        // A break waits for the character in progress, then goes ahead of the queued ones. The
        // txBreakLength spaces come before the 24-bit pattern, so a length of 10 gives 33 spaces
        // and a mark.
        if (f->txBreak) {
            if (f->txBreakLength > 0) {
                --f->txBreakLength;
                return 0;
            }
            f->txBreak = 0;
            f->txPattern = 1; // 23 spaces, then a mark
            f->txBits = 24;
        } else if (f->count == 0) {
            inst->txDry = 1;
            return 1;
        } else {
            uint32_t c = fifo_get(f) & 0xFF;
            // The short form is a start bit, eight data bits and one stop bit: 0x41 goes out as
            // 0010000011. The long form has eight stop bits, 17 bits in all.
            if (inst->dense || f->txOneStopBit) {
                f->txPattern = (c << 1) | 1;
                f->txBits = 10;
            } else {
                f->txPattern = (c << 8) | 0xFF;
                f->txBits = 17;
            }
        }
    }
    return next_bit_of(f);
}

uint32_t simple_tx_bit(EcModule *, VmiInstance *inst)
{
    VmiFifo *f = inst->fifo;
    if (f->txBits == 0) {
        if (f->count == 0) {
            inst->txDry = 1;
            return 0;
        }
        f->txPattern = fifo_get(f) & 0xFF;
        f->txBits = 8;
    }
    return next_bit_of(f);
}

uint32_t hdlc_tx_bit(EcModule *ec, VmiInstance *inst)
{
    VmiFifo *f = inst->fifo;
    // The zero is due before the next octet is chosen, so a frame ending in five ones gets it
    // ahead of the closing flag. Flags keep txOnes at 0 below, which lets their own six ones
    // through unbroken.
    if (f->txOnes == 5) {
        f->txOnes = 0;
        return 0; // inserted zero
    }
    if (f->txBits == 0) {
        if (f->txExtraFlags > 0) {
            --f->txExtraFlags;
            f->txPattern = kFlag;
            f->txFlag = 1;
        } else if (f->count == 0) {
            f->txPattern = kFlag;
            f->txFlag = 1;
            inst->txDry = 1;
            ++ec->counters.txIdleFlags;
        } else if (f->txFrameLeft > 0) {
            f->txPattern = fifo_get(f) & 0xFF;
            f->txFlag = 0;
            --f->txFrameLeft;
            ++ec->counters.txDataBytes;
        } else {
            // Between frames the next word is a header from write_staged(): the octets to send,
            // FCS included, in the low half and the extra flags in the high half. Loading it sends
            // one flag, which can also close the frame before; with 2 extra, three flags precede
            // the data.
            uint32_t header = fifo_get(f);
            f->txFrameLeft = header & 0xFFFF;
            f->txExtraFlags = header >> 16;
            f->txPattern = kFlag;
            f->txFlag = 1;
        }
        f->txBits = 8;
    }
    uint32_t bit = next_bit_of(f);
    if (f->txFlag)
        f->txOnes = 0;
    else
        f->txOnes = bit ? f->txOnes + 1 : 0;
    return bit;
}

// --- receivers: one line bit each; out/outCount is the call's output ---------

struct RxOutput {
    uint32_t *words;
    uint32_t count;
    uint32_t limit;
    uint32_t delivered; // bytes, or frames
};

void async_rx_bit(EcModule *ec, VmiInstance *inst, uint32_t bit, RxOutput *out)
{
    VmiFifo *f = inst->fifo;
    f->rxShift = (f->rxShift << 1) | bit;
    // The last 23 bits on the line. All spaces mean a break, and any character being collected is
    // abandoned. The value 1 is the mark that ends a run of at least 22 spaces, so rxBreakSeen is
    // set at the break's end.
    uint32_t low = f->rxShift & 0x7FFFFF;
    if (low == 0) {
        f->rxHunting = 1;
        f->rxBits = 0;
        return;
    }
    if (low == 1)
        f->rxBreakSeen = 1;
    if (f->rxHunting) {
        if (bit == 0) {
            f->rxHunting = 0;
            f->rxBits = 0;
        }
        return;
    }
    ++f->rxBits;
    ++ec->counters.rxV14NonMark;
    if (f->rxBits < 8)
        return;
    // Hunting resumes right after the eighth data bit, so stop bits pass as idle marks, however
    // many there are. Doing this before the room test keeps the framing in step when a character
    // is dropped.
    f->rxHunting = 1;
    f->rxBits = 0;
    if (out->count >= out->limit) {
        inst->rxOverflow = 1;
        return;
    }
    out->words[out->count++] = f->rxShift & 0xFF;
    ++out->delivered;
}

void simple_rx_bit(EcModule *, VmiInstance *inst, uint32_t bit, RxOutput *out)
{
    VmiFifo *f = inst->fifo;
    f->rxShift = (f->rxShift << 1) | bit;
    if (++f->rxBits < 8)
        return;
    f->rxBits = 0;
    if (out->count >= out->limit) {
        inst->rxOverflow = 1;
        return;
    }
    out->words[out->count++] = f->rxShift & 0xFF;
    ++out->delivered;
}

// Appends a length word and then the octets, one per word. A frame that fails its FCS still yields
// an entry, of length 0, if there is room; V80_V42VMI_StoreDTEData() turns such an entry into its
// error indication.
void hdlc_close_frame(EcModule *ec, VmiInstance *inst, RxOutput *out)
{
    VmiFifo *f = inst->fifo;
    uint32_t length = f->rxLength;
    if (f->rxWrapped) {
        // Longer than the buffer: its bytes are gone, nothing to count.
        inst->rxOverflow = 1;
        return;
    }
    if (inst->fcs) {
        const Fcs kind = fcs_of(inst);
        uint32_t fcs = kind.preset();
        for (uint32_t i = 0; i < length; ++i)
            fcs = kind.update(fcs, f->rxFrame[i]);
        EcCounters &c = ec->counters;
        // Over an intact frame and its FCS the register ends at a fixed value, so the FCS need not
        // be picked out. The length test keeps the subtraction from wrapping: 12 octets with a
        // 16-bit FCS count as 10 good bytes, while a lone octet is a bad frame with no bytes
        // counted.
        if (length >= kind.bytes() && (~fcs & kind.mask()) == kind.good()) {
            length -= kind.bytes();
            c.number_of_OK_bytes += length;
            c.iTotalGoodBytes += length;
            ++c.iTotalGoodFrames;
        } else {
            if (length >= kind.bytes()) {
                c.number_of_thrown_bytes += length - kind.bytes();
                c.iTotalBadBytes += length - kind.bytes();
            }
            ++c.iTotalBadFrames;
            EARegisterBadSubUnit(&ec->oErrorAnalyser);
            length = 0;
        }
    }
    // A frame takes length + 1 words and is left out whole if they do not fit, so the output holds
    // complete entries. With maxFrame 100 the longest payload accepted is 99.
    if (length >= inst->config.maxFrame || out->count + 1 + length > out->limit) {
        inst->rxOverflow = 1;
        return;
    }
    out->words[out->count++] = length;
    for (uint32_t i = 0; i < length; ++i)
        out->words[out->count++] = f->rxFrame[i];
    ++out->delivered;
}

void hdlc_restart(VmiFifo *f)
{
    f->rxShift = 0;
    f->rxBits = 0;
    f->rxLength = 0;
    f->rxWrapped = 0;
    f->rxInFrame = 0;
}

void hdlc_rx_bit(EcModule *ec, VmiInstance *inst, uint32_t bit, RxOutput *out)
{
    VmiFifo *f = inst->fifo;
    if (f->rxOnes == 5 && bit == 0) {
        f->rxOnes = 0; // inserted zero
        return;
    }
    // Six ones are in and this bit decides: a space completes a flag, a mark aborts the frame
    // without closing it. After whole octets the flag's first seven bits complete no octet of
    // their own, so they stay out of rxFrame and hdlc_restart() discards them.
    if (f->rxOnes >= 6) {
        if (f->rxOnes == 6) {
            ++ec->counters.rxFlags;
            if (f->rxIgnoreFlags > 0 && bit == 0)
                --f->rxIgnoreFlags;
            else if (f->rxInFrame && bit == 0)
                hdlc_close_frame(ec, inst, out);
        }
        hdlc_restart(f);
        f->rxOnes = bit ? f->rxOnes + 1 : 0;
        return;
    }
    f->rxShift = (f->rxShift << 1) | bit;
    if (++f->rxBits == 8) {
        f->rxBits = 0;
        if (f->rxIgnoreFlags == 0) {
            // Going back to index 0 keeps the store inside the buffer while the frame runs on;
            // rxWrapped remembers that its start was overwritten.
            if (f->rxLength >= f->rxCapacity) {
                f->rxLength = 0;
                f->rxWrapped = 1;
            }
            f->rxFrame[f->rxLength++] = f->rxShift & 0xFF;
            // Set once an octet is stored, so flags that follow each other directly do not close
            // empty frames.
            f->rxInFrame = 1;
        }
    }
    f->rxOnes = bit ? f->rxOnes + 1 : 0;
}

// Writes the staged words of one write; the bytes stored.
uint32_t write_staged(EcModule *ec, VmiInstance *inst, const uint32_t *words, uint32_t length,
                      uint32_t extraFlags)
{
    VmiFifo *f = inst->fifo;
    uint32_t stored = 0;
    // An HDLC frame is stored whole or not at all, and the result is 1 or 0 instead of a byte
    // count. The other framings store as much as fits.
    if (inst->config.framing == VMI_FRAMING_HDLC) {
        const Fcs kind = fcs_of(inst);
        uint32_t bound = inst->fcs32 ? 1 + kind.bytes() : kFrameBound;
        // Header, octets and FCS must leave at least one word free: with a 16-bit FCS and an empty
        // FIFO of 103 words, 99 octets go in and 100 are refused.
        if (length + f->count + bound >= f->size) {
            f->writeRefused = 1;
            return 0;
        }
        uint32_t header = inst->fcs ? length + kind.bytes() : length;
        fifo_put(f, header | (extraFlags << 16));
        uint32_t fcs = kind.preset();
        for (uint32_t i = 0; i < length; ++i) {
            fifo_put(f, words[i]);
            fcs = kind.update(fcs, words[i]);
        }
        if (inst->fcs) {
            // The register's complement, its highest-order bit first.
            fcs = ~fcs & kind.mask();
            // A 16-bit register of 0x1234 is complemented to 0xEDCB and queued as 0xED, then 0xCB.
            for (uint32_t b = kind.bytes(); b-- > 0;)
                fifo_put(f, (fcs >> (8 * b)) & 0xFF);
        }
        f->writeRefused = 0;
        inst->txDry = 0;
        (void)ec;
        return 1;
    }
    while (stored < length && f->count < f->size)
        fifo_put(f, words[stored++]);
    f->writeRefused = stored < length;
    if (stored == length)
        inst->txDry = 0;
    return stored;
}

// The length must not exceed VMI_STAGING_WORDS, which VMI_data_in() checks. The receivers write to
// ec->staging too, so staged bytes last only until the next use.
uint32_t stage(EcModule *ec, VmiInstance *inst, const uint8_t *bytes, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        ec->staging[i] = inst->config.reverse ? kReverse[bytes[i]] : bytes[i];
    return length;
}

void reverse_output(const VmiInstance *inst, uint32_t *words, uint32_t count)
{
    if (!inst->config.reverse)
        return;
    if (inst->config.framing != VMI_FRAMING_HDLC) {
        for (uint32_t i = 0; i < count; ++i)
            words[i] = kReverse[words[i] & 0xFF];
        return;
    }
    // HDLC output alternates a length word with that many octets; the length words are stepped
    // over, since mirroring them would lose the frame boundaries.
    uint32_t i = 0;
    while (i < count) {
        uint32_t length = words[i++];
        for (uint32_t j = 0; j < length && i < count; ++j, ++i)
            words[i] = kReverse[words[i] & 0xFF];
    }
}

// The first line bit becomes the highest bit of a symbol, the order in which receive() takes
// symbols apart. The framer's state lives in the FIFO structure, so a character or frame may
// straddle symbols and calls.
uint32_t transmit(EcModule *ec, VmiInstance *inst, uint32_t *symbols, uint32_t count, uint32_t bits)
{
    uint32_t (*next)(EcModule *, VmiInstance *) =
        inst->config.framing == VMI_FRAMING_HDLC    ? hdlc_tx_bit
        : inst->config.framing == VMI_FRAMING_ASYNC ? async_tx_bit
                                                    : simple_tx_bit;
    uint32_t mask = (1u << bits) - 1;
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t symbol = 0;
        for (uint32_t b = 0; b < bits; ++b)
            symbol = (symbol << 1) | next(ec, inst);
        symbols[s] = symbol & mask;
    }
    return count;
}

// Runs the receiver over the symbols into the staging area; the receive
// count (bytes, or frames) and the words written in *words.
uint32_t receive(EcModule *ec, VmiInstance *inst, const uint32_t *symbols, uint32_t count,
                 uint32_t bits, uint32_t *words)
{
    void (*put)(EcModule *, VmiInstance *, uint32_t, RxOutput *) =
        inst->config.framing == VMI_FRAMING_HDLC    ? hdlc_rx_bit
        : inst->config.framing == VMI_FRAMING_ASYNC ? async_rx_bit
                                                    : simple_rx_bit;
    RxOutput out = {ec->staging, 0,
                    inst->config.framing == VMI_FRAMING_HDLC ? VMI_STAGING_WORDS
                                                             : output_limit(inst->config),
                    0};
    // Cleared on entry, so both tell about the latest pass and not about earlier ones.
    inst->rxOverflow = 0;
    inst->fifo->rxBreakSeen = 0;
    for (uint32_t s = 0; s < count; ++s)
        for (uint32_t b = bits; b-- > 0;)
            put(ec, inst, (symbols[s] >> b) & 1, &out);
    *words = out.count;
    return out.delivered;
}

} // namespace

// Builds a new instance, or sets up a given one again and keeps its buffers if their sizes still
// match. On failure the instance is deleted, a given one too, so the caller's pointer is then
// dead. An existing instance keeps its fcs and fcs32; in a new one both are 0.
VmiInstance *VMI_create(EcModule *ec, VmiInstance *inst, const VmiConfig *config)
{
    if (!config)
        config = &ec->defaultConfig;
    if (!inst) {
        inst = static_cast<VmiInstance *>(sysdep_malloc(sizeof(VmiInstance)));
        if (!inst)
            return nullptr;
        sysdep_memset(inst, 0, sizeof(*inst));
    }
    if (!inst->fifo) {
        inst->fifo = static_cast<VmiFifo *>(sysdep_malloc(sizeof(VmiFifo)));
        inst->io = static_cast<VmiIo *>(sysdep_malloc(sizeof(VmiIo)));
        if (inst->fifo)
            sysdep_memset(inst->fifo, 0, sizeof(VmiFifo));
        if (inst->io)
            sysdep_memset(inst->io, 0, sizeof(VmiIo));
        if (!inst->fifo || !inst->io) {
            VMI_delete(ec, inst);
            return nullptr;
        }
    }
    VmiFifo *f = inst->fifo;
    if (f->words && (f->size != fifo_size(*config) || f->rxCapacity != rx_capacity(*config))) {
        sysdep_free(f->words);
        sysdep_free(f->rxFrame);
        f->words = nullptr;
        f->rxFrame = nullptr;
    }
    inst->config = *config;
    if (!f->words) {
        f->size = fifo_size(*config);
        f->rxCapacity = rx_capacity(*config);
        f->words = static_cast<uint32_t *>(sysdep_malloc(f->size * sizeof(uint32_t)));
        // At least one word, because hdlc_rx_bit() stores at index 0 even when the capacity is 0.
        f->rxFrame = static_cast<uint32_t *>(
            sysdep_malloc((f->rxCapacity ? f->rxCapacity : 1) * sizeof(uint32_t)));
    }
    if (!inst->io->symbols)
        inst->io->symbols =
            static_cast<uint32_t *>(sysdep_malloc(VMI_IO_SYMBOLS * sizeof(uint32_t)));
    if (!f->words || !f->rxFrame || !inst->io->symbols) {
        VMI_delete(ec, inst);
        return nullptr;
    }
    clear_fifo(f);
    reset_framers(f);
    sysdep_memset(inst->io->symbols, 0xFF, VMI_IO_SYMBOLS * sizeof(uint32_t));
    inst->io->count = 0;
    inst->txDry = 1;
    inst->rxOverflow = 0;
    inst->status = 0;
    inst->dense = 1;
    return inst;
}

// Frees the inner buffers before the structures that point to them. Entries of ec->aVMIHandles are
// left as they are.
void VMI_delete(EcModule *, VmiInstance *inst)
{
    if (!inst)
        return;
    if (inst->io) {
        sysdep_free(inst->io->symbols);
        sysdep_free(inst->io);
    }
    if (inst->fifo) {
        sysdep_free(inst->fifo->rxFrame);
        sysdep_free(inst->fifo->words);
        sysdep_free(inst->fifo);
    }
    sysdep_free(inst);
}

// Applies dense, sendBreak and breakLength on every successful call, so a caller must fill them in
// even when it wants to change something else. An unknown framing skips just the reinitialisation.
int32_t VMI_control(EcModule *, VmiInstance *inst, const VmiControl *control)
{
    if (!control || !inst)
        return -1;
    if (control->reinitialise && control->framing <= VMI_FRAMING_HDLC) {
        // A flag already begun between two HDLC framings goes out whole,
        // so the frame it closes is not cut.
        // Between two start-stop framings the character being received
        // is not cut either.
        VmiFifo *f = inst->fifo;
        // The state to keep is read before reset_framers() wipes it. With txBits at 3, the flag's
        // remaining 110 still goes out.
        bool flagTail = inst->config.framing == VMI_FRAMING_HDLC &&
                        control->framing == VMI_FRAMING_HDLC && f->txFlag && f->txBits > 0;
        bool keepRx =
            inst->config.framing == VMI_FRAMING_ASYNC && control->framing == VMI_FRAMING_ASYNC;
        uint32_t pattern = f->txPattern, bits = f->txBits;
        uint32_t rxShift = f->rxShift, rxBits = f->rxBits, rxHunting = f->rxHunting;
        reset_framers(f);
        if (flagTail) {
            f->txPattern = pattern;
            f->txBits = bits;
            f->txFlag = 1;
        }
        if (keepRx) {
            f->rxShift = rxShift;
            f->rxBits = rxBits;
            f->rxHunting = rxHunting;
        }
        inst->config.framing = control->framing;
        inst->fcs32 = control->fcs32 ? 1 : 0;
    }
    inst->dense = control->dense;
    if (control->clearFifo)
        clear_fifo(inst->fifo);
    // A zero sendBreak cancels a break that has not yet reached its closing 24-bit pattern.
    inst->fifo->txBreak = control->sendBreak;
    inst->fifo->txBreakLength = control->breakLength;
    return 1;
}

int32_t VMI_status(EcModule *, VmiInstance *inst, VmiStatus *status)
{
    if (!status || !inst)
        return -1;
    const VmiFifo *f = inst->fifo;
    status->freeWords = f->size - f->count;
    status->writeRefused = f->writeRefused;
    status->txDry = inst->txDry;
    status->rxOverflow = inst->rxOverflow;
    status->breakSeen = f->rxBreakSeen;
    status->hdlcFlagSeen = f->rxIgnoreFlags < VMI_HDLC_IGNORED_FLAGS;
    return 1;
}

// Returns the bytes stored, or 1 for an HDLC frame taken whole. Oversized input is refused before
// staging, since it would overrun ec->staging.
uint32_t VMI_data_in(EcModule *ec, VmiInstance *inst, const uint8_t *bytes, uint32_t length)
{
    if (!inst)
        return 0;
    if (length > VMI_STAGING_WORDS || (length && !bytes)) {
        inst->fifo->writeRefused = 1;
        return 0;
    }
    stage(ec, inst, bytes, length);
    return write_staged(ec, inst, ec->staging, length, 0);
}

uint32_t VMI_symbols_pack(EcModule *ec, VmiInstance *inst, uint32_t *symbols, uint32_t count,
                          uint32_t bits)
{
    if (!inst || !symbols || !width_ok(bits))
        return 0;
    return transmit(ec, inst, symbols, count, bits);
}

uint32_t VMI_symbols_unpack(EcModule *ec, VmiInstance *inst, const uint32_t *symbols,
                            uint32_t count, uint32_t bits)
{
    if (!inst || !symbols || !width_ok(bits))
        return 0;
    if (count > VMI_IO_SYMBOLS)
        count = VMI_IO_SYMBOLS;
    sysdep_memcpy(inst->io->symbols, symbols, count * sizeof(uint32_t));
    inst->io->count = count;
    uint32_t words = 0;
    uint32_t delivered = receive(ec, inst, inst->io->symbols, count, bits, &words);
    // Takes the word count, not the delivered count: in HDLC framing the latter counts frames,
    // which the length words then delimit.
    reverse_output(inst, ec->staging, words);
    CV_V42_AcceptData(ec, inst, ec->staging, delivered);
    return delivered;
}

// Output is dropped unless a handle in a stream state refers to the instance. Without
// outsideAccept, submode 1 passes the words to the host unchanged. Otherwise they are narrowed to
// bytes: outsideAccept gets frames that are not empty, or the stream's bytes, and without it HDLC
// frames go to V.80 access.
void CV_V42_AcceptData(EcModule *ec, VmiInstance *inst, const uint32_t *output, uint32_t count)
{
    int32_t index = -1;
    for (uint32_t i = 0; i < VMI_HANDLE_COUNT; ++i) {
        const VmiHandle &h = ec->aVMIHandles[i];
        if (h.instance == inst && (h.state == VMI_HANDLE_STREAM || h.state == VMI_HANDLE_BOTH)) {
            index = static_cast<int32_t>(i);
            break;
        }
    }
    // A null instance could match an unused handle, so it is tested apart from the index.
    if (index < 0 || !inst)
        return;
    if (!ec->outsideAccept && ec->v42vmi_submode == 1) {
        if (count && ec->host && ec->host->dceReceive)
            ec->host->dceReceive(ec->host->context, output, count);
        return;
    }
    uint32_t answer = 0;
    if (inst->config.framing == VMI_FRAMING_HDLC) {
        uint32_t i = 0;
        for (uint32_t frame = 0; frame < count; ++frame) {
            uint32_t length = output[i++];
            if (length > VMI_STAGING_WORDS)
                return;
            for (uint32_t j = 0; j < length; ++j)
                ec->frameBytes[j] = static_cast<uint8_t>(output[i++]);
            if (ec->outsideAccept) {
                if (length)
                    ec->outsideAccept(index, ec->frameBytes, length, &answer);
            } else {
                V80_V42VMI_StoreDTEData(ec, ec->frameBytes, length);
            }
        }
        return;
    }
    if (!ec->outsideAccept)
        return;
    uint32_t n = count < VMI_STAGING_WORDS ? count : VMI_STAGING_WORDS;
    for (uint32_t j = 0; j < n; ++j)
        ec->frameBytes[j] = static_cast<uint8_t>(output[j]);
    ec->outsideAccept(index, ec->frameBytes, n, &answer);
}

// Exchanges data in place: *length words go in, and the received words replace them. The buffer
// needs room for what the receiver yields, which can be more than was passed in.
uint32_t VMI_process(EcModule *ec, VmiInstance *inst, uint32_t *data, uint32_t, uint32_t *length)
{
    if (!inst || !length || (*length && !data))
        return 0;
    VmiFifo *f = inst->fifo;
    VmiIo *io = inst->io;
    uint32_t in = *length;
    if (in > VMI_STAGING_WORDS) {
        f->writeRefused = 1;
        *length = 0;
        return inst->status = VMI_STATUS_WRITE_REFUSED;
    }
    f->txOneStopBit = 1;
    // Without input write_staged() does not run, and an old refusal would otherwise be reported
    // again.
    f->writeRefused = 0;

    // What the host wrote, as frames (length word, bytes) in HDLC mode.
    uint32_t i = 0;
    bool hdlc = inst->config.framing == VMI_FRAMING_HDLC;
    auto write_from = [&](uint32_t &pos) {
        while (pos < in) {
            if (hdlc) {
                uint32_t n = data[pos];
                // With 5 words in and a first length word of 6, n becomes 4. Since in is at most
                // VMI_STAGING_WORDS, the clipped length also fits the staging area.
                if (n > in - pos - 1 || n > VMI_STAGING_WORDS)
                    n = in - pos - 1; // a frame cut off by the data's end
                for (uint32_t j = 0; j < n; ++j)
                    ec->staging[j] = inst->config.reverse ? kReverse[data[pos + 1 + j] & 0xFF]
                                                          : data[pos + 1 + j] & 0xFF;
                // On refusal pos stays at the frame's length word, so a later attempt starts with
                // the whole frame.
                if (!write_staged(ec, inst, ec->staging, n, 2))
                    return;
                pos += 1 + n;
            } else {
                uint32_t n = in - pos;
                for (uint32_t j = 0; j < n; ++j)
                    ec->staging[j] = inst->config.reverse ? kReverse[data[pos + j] & 0xFF]
                                                          : data[pos + j] & 0xFF;
                pos += write_staged(ec, inst, ec->staging, n, 0);
                return;
            }
        }
    };
    write_from(i);

    // The received symbols are read before the transmitter refills the
    // buffer they share.
    uint32_t words = 0;
    // The same count serves both directions: as many symbols are sent as were received.
    uint32_t rxCount = io->count > VMI_IO_SYMBOLS ? VMI_IO_SYMBOLS : io->count;
    uint32_t rxBits = width_ok(io->rxBits) ? io->rxBits : 0;
    if (rxBits)
        receive(ec, inst, io->symbols, rxCount, rxBits, &words);
    uint32_t refused = f->writeRefused;
    if (width_ok(io->txBits))
        transmit(ec, inst, io->symbols, rxCount, io->txBits);
    if (i < in) {
        write_from(i);
        refused = f->writeRefused;
    }
    f->txOneStopBit = 0;

    reverse_output(inst, ec->staging, words);
    sysdep_memcpy(data, ec->staging, words * sizeof(uint32_t));
    *length = words;

    uint32_t status = 0;
    if (inst->txDry)
        status |= VMI_STATUS_TX_DRY;
    // Low means less than maxFrame words free: with 103 words and maxFrame 100, four queued words
    // are enough to set it.
    if (f->size - f->count < inst->config.maxFrame)
        status |= VMI_STATUS_FIFO_LOW;
    if (refused)
        status |= VMI_STATUS_WRITE_REFUSED;
    if (inst->rxOverflow)
        status |= VMI_STATUS_RX_OVERFLOW;
    if (f->rxBreakSeen)
        status |= VMI_STATUS_BREAK_SEEN;
    inst->status = status;
    return status;
}

uint32_t VMI_message(EcModule *)
{
    return 0;
}
