// V.44 inside the engine: the parameter record with its defaults, the two
// objects and the pass that runs them, and the decoder.  The decoder never
// trusts the peer: a codeword it cannot have defined, a dictionary or
// history that would grow past its size, a STEPUP past the codeword size or
// an extension reaching bytes not yet in the history fails the word
// (response 19), and decoding resumes with the next pass.  A word that runs
// past the received data stays in the receive ring and is read again from
// its first bit once more data arrive.
#include "errorcontrol/ec_engine.h"

namespace
{

const uint8_t kEscapeStep = 51;
const V44Side kDefaultSide = {10, 1024, 255, 3072};
const uint8_t kConstants[3] = {8, 0, V44_CONTROL_CODEWORDS};

// The cast drops const only to be able to call bmr; the engine is not written here.
bool break_waiting(const EcEngine *e)
{
    return bmr(const_cast<EcEngine *>(e), EC_BMR_RX_BREAK) & EC_RXBRK_WAITING;
}

// Received bytes the decoder may read: up to a break waiting in the ring.
uint32_t readable(const EcEngine *e)
{
    // Adding the ring size before the subtraction keeps the distance from going negative when the
    // break lies past the wrap: with RR_READ two bytes before the ring's end and the break at
    // index 3, five bytes may be read.
    const EcLapm &l = e->lapm;
    uint32_t n = l.RR_CNT;
    if (break_waiting(e)) {
        uint32_t to = (e->RxBreakPointer[0] + LAPM_RR_BYTES - l.RR_READ) % LAPM_RR_BYTES;
        if (to < n)
            n = to;
    }
    return n;
}

uint16_t next_rr(uint16_t at)
{
    return static_cast<uint16_t>(at + 1 == LAPM_RR_BYTES ? 0 : at + 1);
}

// Needs RR_CNT above zero, since the count is not checked here; callers pop only octets that
// readable() has already counted.
void pop_rr(EcEngine *e)
{
    EcLapm &l = e->lapm;
    l.RR_READ = next_rr(l.RR_READ);
    --l.RR_CNT;
    e->DCE_INAC_TIM = 0;
}

// Input the encoder may work on now: zero once the transmit ring is within its margin of full,
// otherwise what is missing to fill one packet. With a packet size of 128 and 100 bytes not yet
// framed, the budget is 28.
uint32_t budget(EcEngine *e)
{
    const EcLapm &l = e->lapm;
    if (l.tm_cnt_shadow + V44_TM_MARGIN >= LAPM_TM_BYTES)
        return 0;
    uint32_t unframed = l.tm_cnt_shadow - l.tm_cnt_temp;
    return unframed < l.tx_max_packet_size ? l.tx_max_packet_size - unframed : 0;
}

void encoder_pass(EcEngine *e)
{
    EcV44 &v = e->v44;
    V44Encoder *enc = v.enc;
    uint32_t b = budget(e);
    // A flush begun in an earlier pass must end before new input is encoded, so it takes the whole
    // pass.
    if (!enc->finished()) {
        enc->Flush_Complete(b);
        return;
    }
    bool encoded = false;
    while (b) {
        if (v.RestOfPostQueBytes) {
            // The unread part is the block's tail: with blockSize 100 and 30 bytes left, encoding
            // resumes at offset 70.
            const uint8_t *p = v.block + (v.blockSize - v.RestOfPostQueBytes);
            v.RestOfPostQueBytes = enc->Encoder_Main(p, v.RestOfPostQueBytes, b);
            encoded = true;
            if (v.RestOfPostQueBytes)
                break;
            // The block is given back only when its last byte is encoded, because v.block points
            // straight into the DTE's buffer until then. The budget is computed afresh, as the
            // encoder has added to the ring.
            dte_rx_data_done(e);
            v.block = nullptr;
            b = budget(e);
            continue;
        }
        bool breakFirst = (bmr(e, EC_BMR_BREAK) & EC_BREAK_TO_SEND) &&
                          (e->OISregisters[1] & 0x06) != 4; // not a break after the data
        uint8_t *p;
        uint32_t n;
        if (!breakFirst && dte_get_rx_data(e, &p, &n)) {
            v.CyclesWithoutDataCount = 0;
            v.block = p;
            v.blockSize = v.RestOfPostQueBytes = n;
            e->DTE_INAC_TIM = 0;
            continue;
        }
        // The flush comes one pass after the data run dry. A pass that encoded and then finds no
        // block counts 1; if the next pass finds none either, it clears the count and requests the
        // flush; later idle passes see 0 and request nothing. A new block in between also clears
        // the count.
        if (encoded) {
            ++v.CyclesWithoutDataCount;
        } else if (v.CyclesWithoutDataCount) {
            v.CyclesWithoutDataCount = 0;
            enc->Flush_Request(b);
        }
        break;
    }
}

} // namespace

// The frame.

uint32_t GetSignificantPositionsNo(uint32_t value)
{
    uint32_t n = 0;
    while (value >>= 1)
        ++n;
    return n;
}

// Bits needed for the largest codeword, n2 - 1: 1024 gives 9 + 1 = 10, while 1025 needs 11. Sizes
// of 0 and 1 are treated as 2, which avoids wrapping below zero.
uint8_t v44_codeword_bits(uint16_t n2)
{
    return static_cast<uint8_t>(GetSignificantPositionsNo(n2 > 1 ? n2 - 1u : 1u) + 1);
}

// The limits follow from the longest extension the decoder can read, 13 + 2^n - 1, added to the
// shortest string of two bytes: for n = 5 that is 44 + 2 = 46, for 6 it is 78 and for 7 it is 142.
// Both ends must derive the same n from P2, or the bit stream falls out of step.
uint8_t v44_long_length_bits(uint32_t p2)
{
    if (p2 <= 46)
        return 5;
    if (p2 <= 78)
        return 6;
    if (p2 <= 142)
        return 7;
    return 8;
}

bool v44_may_offer(const EcEngine *e)
{
    const EcV44 &v = e->v44;
    return (v.info.config & V44_CFG_OFFER) && v.enc && v.dec;
}

void V44_InitDefaultData(EcEngine *e, uint32_t config, uint32_t period, uint32_t threshold)
{
    EcV44 &v = e->v44;
    V44Info &i = v.info;
    i.active = i.accepted = i.itemsSent = 0;
    // Both bits set: V44_Main runs the encoder on bit 0 and the decoder on bit 1.
    i.direction = 3;
    i.tx = i.rx = kDefaultSide;
    for (int k = 0; k < 3; ++k)
        i.constants[k] = kConstants[k];
    i.config = config;
    i.checkPeriod = period;
    i.factorThreshold = threshold;
    // Frees the objects of an earlier call before new ones replace them, so enc and dec must
    // already be null or valid on entry.
    V44_Delete(e);
    v.enc = new V44Encoder(e, V44_FIRST_CODEWORD, V44_FIRST_CODEWORD_BITS, V44_FIRST_THRESHOLD, 0,
                           V44_FIRST_ORDINAL_BITS, period, threshold);
    v.dec =
        new V44Decoder(e, V44_FIRST_CODEWORD, V44_FIRST_CODEWORD_BITS, 0, V44_FIRST_ORDINAL_BITS);
    if (!v.enc || !v.dec)
        V44_Delete(e); // neither offered nor accepted
    v.block = nullptr;
    v.blockSize = v.RestOfPostQueBytes = v.CyclesWithoutDataCount = 0;
}

// Must run before any decoding: the decoder's constructor leaves its parameter pointer null, and
// put() and define() read their limits through it. The parameters go in first, then the state is
// reset.
void V44_Create(EcEngine *e)
{
    EcV44 &v = e->v44;
    if (!v.enc || !v.dec)
        return;
    v.enc->set_parameters(&v.info.tx);
    v.enc->Init_Parameters_And_Arrays();
    v.dec->set_parameters(&v.info.rx);
    v.dec->Init_Parameters_And_Arrays();
    v.CyclesWithoutDataCount = 0;
    e->last_nb_out = 0;
}

// Deleting a null pointer does nothing, so this may be repeated or called with only one object
// present.
void V44_Delete(EcEngine *e)
{
    EcV44 &v = e->v44;
    delete v.enc;
    delete v.dec;
    v.enc = nullptr;
    v.dec = nullptr;
    v.info.active = v.info.accepted = 0;
}

void V44_Rx(EcEngine *e)
{
    EcV44 &v = e->v44;
    if (!v.dec)
        return;
    // readable() stops the decoder at the break, so once the read position reaches it, the data
    // ahead of it have been taken. The break then uses this pass, and the data behind it wait for
    // the next one.
    if (break_waiting(e) && e->RxBreakPointer[0] == e->lapm.RR_READ) {
        get_EC_brk_length(e, nullptr);
        dte_tx_brk(e);
        return;
    }
    for (;;) {
        uint8_t *out;
        uint32_t room = dte_set_tx_data(e, &out);
        uint32_t n = 0;
        V44Result r = v.dec->Decoder_Main(out, room, &n);
        // Handed over before the result is examined, so bytes decoded ahead of a failing word
        // still reach the DTE.
        if (n)
            dte_tx_data_done(e, n);
        if (r == V44_ERROR)
            cmd_resp_to_host(e, EC_RSP_DECODE_ERROR);
        // Only a mode change runs the decoder again at once, with newly obtained DTE space;
        // running out of data or room, or a failure, ends the pass.
        if (r != V44_MODE_CHANGED)
            return;
    }
}

uint32_t V44_Main(EcEngine *e)
{
    EcV44 &v = e->v44;
    if ((v.info.direction & 1) && v.enc)
        encoder_pass(e);
    e->TM_CNT = e->lapm.tm_cnt_shadow;
    if (v.info.direction & 2)
        V44_Rx(e);
    return e->TM_CNT;
}

// The decoder.

V44Decoder::V44Decoder(EcEngine *e, uint16_t c1, uint8_t c2, uint16_t start, uint8_t c5)
    : engine(e), param(nullptr), H(start), historyStart(start), at{0, 0, 0}, saved{0, 0, 0},
      firstC1(c1), C1(c1), firstC2(c2), firstC5(c5), C2(c2), C5(c5), previous(W_CODEWORD),
      previousCodeword(0), control(1), esc(0), escSeen(0), mode(0), out(nullptr), room(0),
      written(0), n(5)
{
    for (uint32_t i = 0; i < V44_HISTORY; ++i)
        history[i] = 0;
    for (uint32_t i = 0; i < V44_CODEWORDS; ++i)
        cwEnd[i] = cwLength[i] = 0;
}

// Keeps the pointer, not a copy, so the record must outlive its use here. n is derived once, so a
// changed P2 needs another call.
void V44Decoder::set_parameters(const V44Side *p)
{
    param = p;
    n = v44_long_length_bits(p->P2);
}

void V44Decoder::Init_Parameters_And_Arrays()
{
    reinitialise();
    mode = 0;
    esc = 0;
    escSeen = 0;
    at.bit = 0;
}

// Empties dictionary and history in mid-stream. Mode, escape state and bit position are left
// alone, since the stream goes on. Previous becomes codeword 0, whose length is 0, so the first
// data word defines no string, and control = 1 means that no extension is expected.
void V44Decoder::reinitialise()
{
    C1 = firstC1;
    C2 = firstC2;
    C5 = firstC5;
    H = historyStart;
    previous = W_CODEWORD;
    previousCodeword = 0;
    control = 1;
    for (uint32_t i = 0; i < V44_HISTORY; ++i)
        history[i] = 0;
    for (uint32_t i = 0; i < V44_CODEWORDS; ++i)
        cwEnd[i] = cwLength[i] = 0;
}

// Reading.  `at` runs ahead over the ring from the word's first bit;
// nothing leaves the ring before the word is complete.

bool V44Decoder::get_bits(uint32_t count, uint32_t *value)
{
    const uint8_t *ring = engine->lapm.RR_BUFFER;
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (at.count == 0)
            return false;
        v |= static_cast<uint32_t>((ring[at.read] >> at.bit) & 1) << i;
        if (++at.bit == 8) {
            at.bit = 0;
            at.read = next_rr(at.read);
            --at.count;
        }
    }
    *value = v;
    return true;
}

// Pops only the octets read to their last bit; one read in part stays in the ring with at.bit as
// the offset into it. A word of 11 bits starting at bit 6 pops two octets and leaves at.bit at 1.
void V44Decoder::commit()
{
    uint32_t octets = saved.count - at.count;
    for (uint32_t i = 0; i < octets; ++i)
        pop_rr(engine);
}

// Discards the rest of a partly read octet. It must follow commit(), which first brings RR_READ to
// that octet.
void V44Decoder::align()
{
    if (at.bit) {
        pop_rr(engine);
        at.bit = 0;
    }
}

bool V44Decoder::Detect_Input_Word(uint8_t *type, uint32_t *value)
{
    uint32_t b;
    if (!get_bits(1, &b))
        return false;
    if (b) {
        *type = W_CODEWORD;
        return get_bits(C2, value);
    }
    // Only directly after a data codeword can an extension follow, so only then is a second prefix
    // bit present: 1 for an extension, 0 for an ordinal. Elsewhere an ordinal has the single
    // prefix 0.
    if (previous == W_CODEWORD && !control) {
        if (!get_bits(1, &b))
            return false;
        if (b) {
            *type = W_EXTENSION;
            // 1; 0 1 0; 0 0 1; 0 1 1; 0 0 0 0 + 3 bits; 0 0 0 1 + n bits.
            if (!get_bits(1, &b))
                return false;
            if (b) {
                *value = 1;
                return true;
            }
            if (!get_bits(2, &b))
                return false;
            if (b) {
                *value = b + 1;
                return true;
            }
            if (!get_bits(1, &b))
                return false;
            // Three bits cover 5 to 12, so the long form starts at 13; with n = 5 it reaches 44.
            uint32_t x;
            if (!get_bits(b ? n : 3, &x))
                return false;
            *value = x + (b ? 13 : 5);
            return true;
        }
    }
    *type = W_ORDINAL;
    return get_bits(C5, value);
}

// H is the index of the next byte to write. Each decoded byte goes to both history and DTE, or to
// neither when either is full.
bool V44Decoder::put(uint8_t b)
{
    if (H >= param->P3 || written >= room)
        return false;
    history[H++] = b;
    out[written++] = b;
    return true;
}

// A string is kept as the index of its last byte and its length, not as a copy: end 4 and length 3
// mean history[2] to history[4].
bool V44Decoder::define(uint16_t endAt, uint16_t len)
{
    if (C1 >= param->N2)
        return false;
    cwEnd[C1] = endAt;
    cwLength[C1] = len;
    ++C1;
    return true;
}

// The first test keeps the start index from falling below zero. H grows with each byte put, so the
// source is checked byte by byte.
bool V44Decoder::copy_string(uint16_t endAt, uint16_t len)
{
    if (len == 0 || endAt + 1u < len)
        return false;
    uint32_t from = endAt + 1u - len;
    for (uint32_t i = 0; i < len; ++i) {
        if (from + i >= H)
            return false;
        if (!put(history[from + i]))
            return false;
    }
    return true;
}

bool V44Decoder::Ordinal_Word_Received(uint8_t v)
{
    uint16_t h0 = H;
    if (!put(v))
        return false;
    bool ok = true;
    // The new string is the previous word's string plus this byte, which sits at h0. After
    // ordinals 'a' and 'b', h0 is 1 and define(1, 2) covers "ab". After an extension nothing is
    // defined, as the extension has already added its own string.
    if (h0 >= 1) {
        if (previous == W_CODEWORD) {
            uint16_t len = cwLength[previousCodeword];
            if (len && len + 1u <= param->P2)
                ok = define(h0, static_cast<uint16_t>(len + 1));
        } else if (previous == W_ORDINAL) {
            ok = define(h0, 2);
        }
    }
    previous = W_ORDINAL;
    return ok;
}

bool V44Decoder::Code_Word_Received(uint16_t a)
{
    if (a > C1)
        return false;
    uint16_t h0 = H;
    if (a == C1) {
        // The codeword being defined: the previous string and its first byte.
        if (previous == W_CODEWORD) {
            uint16_t len = cwLength[previousCodeword];
            if (len == 0 || len + 1u > param->P2)
                return false;
            // history[h0] is the first byte of the copy just made, so the copy has to run first.
            if (!copy_string(cwEnd[previousCodeword], len) || !put(history[h0]))
                return false;
            if (!define(h0, static_cast<uint16_t>(len + 1)))
                return false;
        } else if (previous == W_ORDINAL && h0 >= 1) {
            // The string is the last byte doubled: with 'x' at h0 - 1, two more are put out, and
            // the entry covers h0 - 1 and h0.
            uint8_t v = history[h0 - 1];
            if (!put(v) || !put(v) || !define(h0, 2))
                return false;
        } else {
            return false;
        }
    } else {
        // The copy comes before the definition because the new string ends at h0, the first byte
        // this copy writes.
        if (!copy_string(cwEnd[a], cwLength[a]))
            return false;
        if (previous == W_CODEWORD) {
            uint16_t len = cwLength[previousCodeword];
            if (len && len + 1u <= param->P2 && !define(h0, static_cast<uint16_t>(len + 1)))
                return false;
        } else if (previous == W_ORDINAL && !define(h0, 2)) {
            return false;
        }
    }
    previous = W_CODEWORD;
    previousCodeword = a;
    return true;
}

// Continues the previous codeword's string with the k bytes that follow its recorded place in the
// history. For end 4, length 3 and k = 2, history[5] and history[6] are repeated and a string of
// five is defined, ending at the newest byte.
bool V44Decoder::String_Extension_Received(uint32_t k)
{
    uint16_t len = cwLength[previousCodeword];
    if (previous != W_CODEWORD || len == 0 || len + k > param->P2)
        return false;
    uint32_t from = cwEnd[previousCodeword] + 1u;
    for (uint32_t i = 0; i < k; ++i) {
        if (from + i >= H || !put(history[from + i]))
            return false;
    }
    if (!define(static_cast<uint16_t>(H - 1), static_cast<uint16_t>(len + k)))
        return false;
    previous = W_EXTENSION;
    return true;
}

bool V44Decoder::Decompress_Single_Word(uint8_t type, uint32_t value)
{
    switch (type) {
    case W_ORDINAL:
        return Ordinal_Word_Received(static_cast<uint8_t>(value));
    case W_CODEWORD:
        return Code_Word_Received(static_cast<uint16_t>(value));
    default:
        return String_Extension_Received(value);
    }
}

// False when the word must wait for more data or failed (`result` says).
bool V44Decoder::Control_Code_Word_Detected(uint32_t code, V44Result *result)
{
    *result = V44_EXHAUSTED;
    // STEPUP is judged by the bit after it, which is also the next word's prefix: 1 widens
    // codewords, 0 widens ordinals. The bit is only peeked at, so `at` returns to `end` before the
    // commit. If it has not arrived, the whole STEPUP is read again later.
    if (code == V44_STEPUP) {
        ReadPosition end = at;
        uint32_t next;
        if (!get_bits(1, &next)) {
            at = saved;
            return false;
        }
        at = end;
        commit();
        control = 1;
        if (next) {
            if (C2 >= param->codewordBits) {
                *result = V44_ERROR;
                return false;
            }
            ++C2;
        } else {
            C5 = V44_ORDINAL_BITS;
        }
        return true;
    }
    commit();
    control = 1;
    switch (code) {
    case V44_ETM:
        // Transparent mode reads whole octets, so the padding bits have to go before the switch.
        align();
        reinitialise();
        mode = 1;
        *result = V44_MODE_CHANGED;
        return false;
    // FLUSH skips to the next octet but keeps the dictionary and history.
    case V44_FLUSH:
        align();
        break;
    default:
        reinitialise();
        break;
    }
    return true;
}

V44Result V44Decoder::Compress_Mode()
{
    for (;;) {
        uint32_t n = readable(engine);
        if (n == 0)
            return V44_EXHAUSTED;
        // Checked before the word is read, so that it stays in the ring until the DTE has room;
        // put() running out of space in mid-word would fail the word instead.
        if (room - written < V44_DTE_ROOM)
            return V44_NO_ROOM;
        // Only the bit offset carries over from the last word; position and count are taken from
        // the ring again.
        saved = at = {at.bit, engine->lapm.RR_READ, n};
        uint8_t type;
        uint32_t value;
        if (!Detect_Input_Word(&type, &value)) {
            at = saved;
            return V44_EXHAUSTED; // parsed again from its first bit
        }
        if (type == W_CODEWORD && value < V44_FIRST_CODEWORD) {
            V44Result r;
            if (!Control_Code_Word_Detected(value, &r))
                return r;
            continue;
        }
        // Committed before decoding, so a word that fails has already left the ring and is not met
        // again in the next pass.
        commit();
        if (type == W_CODEWORD)
            control = 0;
        if (!Decompress_Single_Word(type, value))
            return V44_ERROR;
    }
}

V44Result V44Decoder::Transparent_Mode()
{
    EcLapm &l = engine->lapm;
    while (mode) {
        if (readable(engine) == 0)
            return V44_EXHAUSTED;
        if (written >= room)
            return V44_NO_ROOM;
        uint8_t c = l.RR_BUFFER[l.RR_READ];
        pop_rr(engine);
        // escSeen outlives the call, so an escape character and its command may arrive in
        // different passes.
        if (escSeen) {
            escSeen = 0;
            if (c == V44_ECM) {
                reinitialise();
                mode = 0;
                at.bit = 0;
            } else if (c == V44_EID) {
                // The escape character itself was data: it is delivered, and the next one is
                // chosen by adding the step modulo 256, for example 0, 51, and later 255, then 50.
                out[written++] = esc;
                esc = static_cast<uint8_t>(esc + kEscapeStep);
            }
        } else if (c == esc) {
            escSeen = 1;
        } else {
            out[written++] = c;
        }
    }
    // Reached once ECM has cleared the mode; with data left, the caller is told to go on at once
    // in compressed mode.
    return readable(engine) ? V44_MODE_CHANGED : V44_EXHAUSTED;
}

// The mode is chosen once per call, so a change of mode needs another call. The output space is
// used for this call only.
V44Result V44Decoder::Decoder_Main(uint8_t *space, uint32_t size, uint32_t *count)
{
    out = space;
    room = size;
    written = 0;
    V44Result r = mode ? Transparent_Mode() : Compress_Mode();
    *count = written;
    return r;
}
