// V.42bis: the encoder walks its tree along the DTE's bytes and sends a
// codeword (or, in transparent mode, the bytes themselves) at every string
// end; the decoder rebuilds the same tree from what arrives.  A mode check
// every 64 or 256 input bytes compares what the bytes would cost
// compressed with what they cost as they are.  The decoder never trusts
// the peer's codewords: one it cannot have sent is treated as the
// undefined entry (response 19) and ends decoding for the step.
#include "errorcontrol/ec_engine.h"

namespace
{

// Compresses DTE bytes into the transmit ring and expands the receive ring toward the DTE, with a
// separate string tree for each direction. v42bis runs one step: the decoder first, then the
// encoder, then a flush if input has run dry. The trees grow in transparent mode too, and both
// directions share find_child and add_node, so any change to when strings end or entries are
// filled must be made on both sides. raz sets the sizes and has to run before init_coder and
// init_decoder, which read them.
const uint8_t kEscapeStep = 51;
const uint32_t kTransparentDelay = 64;
const uint32_t kCompressedDelay = 256;
// The gain, in bits, that the other mode must show before check_mode changes to it; near-equal
// costs then do not cause switching back and forth.
const uint32_t kModeMarginBits = 16;
const uint16_t kFirstSize = 9;
const uint16_t kFirstThreshold = 512;

EcV42bisTrees &trees(EcEngine *e)
{
    return e->trees;
}

uint16_t root(uint8_t b)
{
    return static_cast<uint16_t>(b + V42BIS_N6);
}

bool break_to_send(EcEngine *e)
{
    return bmr(e, EC_BMR_BREAK) & EC_BREAK_TO_SEND;
}

// The entry after `n` in the order nodes are filled, wrapping past the
// last entry to the first entry of two or more bytes.
uint16_t next_entry(const EcV42bis &v, uint16_t n)
{
    return n >= v.N2_moins1 ? static_cast<uint16_t>(V42BIS_N5) : static_cast<uint16_t>(n + 1);
}

// Output toward the link.

void write_to_tm(EcEngine *e, uint8_t b)
{
    EcLapm &l = e->lapm;
    EcV42bis &v = e->bis;
    // Nothing here tests for a full ring; v42bis starts the encoder only with more than
    // V42BIS_TM_MARGIN bytes free.
    l.TM_BUFFER_ARRAY[l.TM_WRITE] = b;
    l.TM_WRITE = static_cast<uint16_t>(l.TM_WRITE + 1 == LAPM_TM_BYTES ? 0 : l.TM_WRITE + 1);
    ++l.tm_cnt_shadow;
    ++v.tm_cnt_temp_temp;
    ++v.n_of_bytes_out;
}

// Low bit first, unlike MNP 5. A 9-bit codeword on an empty accumulator sends its low 8 bits and
// leaves the ninth in bit 0, with c_bit_ptr at 1.
void write_codeword_to_tm(EcEngine *e, uint16_t cw, uint16_t bits)
{
    EcV42bis &v = e->bis;
    v.tm_byte_temp |= static_cast<uint32_t>(cw) << v.c_bit_ptr;
    v.c_bit_ptr = static_cast<uint8_t>(v.c_bit_ptr + bits);
    while (v.c_bit_ptr >= 8) {
        write_to_tm(e, static_cast<uint8_t>(v.tm_byte_temp));
        v.tm_byte_temp >>= 8;
        v.c_bit_ptr = static_cast<uint8_t>(v.c_bit_ptr - 8);
    }
}

void coder_octet_alignment(EcEngine *e)
{
    EcV42bis &v = e->bis;
    if (v.c_bit_ptr) {
        write_to_tm(e, static_cast<uint8_t>(v.tm_byte_temp));
        v.tm_byte_temp = 0;
        v.c_bit_ptr = 0;
    }
}

// STEPUPs until the codeword fits, then the codeword.
void send_codeword(EcEngine *e, uint16_t cw)
{
    EcV42bis &v = e->bis;
    // The step-up itself goes out at the old size, which the decoder still reads. Codeword 512 at
    // 9 bits sends one step-up, raises CC2 to 10 and CC3 to 1024, and then goes out in 10 bits.
    while (cw >= v.CC3) {
        write_codeword_to_tm(e, V42BIS_STEPUP, v.CC2);
        ++v.CC2;
        v.CC3 = static_cast<uint16_t>(v.CC3 * 2);
    }
    write_codeword_to_tm(e, cw, v.CC2);
}

// Trees.  A node's children are a doubly linked list headed by its first
// child; new nodes go in at the head.

uint16_t find_child(const uint16_t *dependant, const uint16_t *rbrother, const uint8_t *symbol,
                    uint16_t parent, uint8_t s)
{
    uint16_t n = dependant[parent];
    // Entry 0 is never a node, so 0 ends the list and also means not found; the guard bounds the
    // walk by the table size.
    for (uint32_t guard = 0; n && guard < V42BIS_ENTRIES; ++guard) {
        if (symbol[n] == s)
            return n;
        n = rbrother[n];
    }
    return 0;
}

// Pointers to one direction's arrays, so that the same list code serves both trees.
struct TreeView {
    uint8_t *symbol;
    uint16_t *parent, *dependant, *rbrother, *lbrother;
};

TreeView coder_tree(EcEngine *e)
{
    EcV42bisTrees &t = trees(e);
    return {t.c_symbol, t.c_parent, t.c_dependant, t.c_rbrother, t.c_lbrother};
}

TreeView decoder_tree(EcEngine *e)
{
    EcV42bisTrees &t = trees(e);
    return {t.d_symbol, t.d_parent, t.d_dependant, t.d_rbrother, e->bis.d_lbrother};
}

void clear_tree(const TreeView &t, uint16_t entries)
{
    for (uint32_t i = 0; i < entries; ++i) {
        t.symbol[i] = 0;
        t.parent[i] = t.dependant[i] = t.rbrother[i] = t.lbrother[i] = 0;
    }
    // The one-byte strings keep parent 0, which is where a walk up from a longer string ends.
    for (uint32_t i = V42BIS_N6; i < V42BIS_N5; ++i)
        t.symbol[i] = static_cast<uint8_t>(i - V42BIS_N6);
}

// Unlinks an entry from its siblings and parent. The caller passes childless entries only, as
// children would keep pointing at it; an entry not yet used has zero links and changes nothing.
void detach(const TreeView &t, uint16_t n)
{
    uint16_t p = t.parent[n];
    uint16_t left = t.lbrother[n], right = t.rbrother[n];
    if (left)
        t.rbrother[left] = right;
    else if (p && t.dependant[p] == n)
        t.dependant[p] = right;
    if (right)
        t.lbrother[right] = left;
    t.parent[n] = t.rbrother[n] = t.lbrother[n] = 0;
}

// Fills entry `*next` with (parent, s) unless the parent's string is
// already of the longest length; then picks and detaches the next
// childless entry.  The entry filled, or 0.  `wrapped` is set once the
// fill order has passed the last entry.
uint16_t add_node(const TreeView &t, const EcV42bis &v, uint16_t *next, uint16_t parent,
                  uint16_t parentLength, uint8_t s, uint8_t *wrapped)
{
    if (parentLength >= v.N7)
        return 0;
    // This entry was detached when it was chosen, so it can be linked at once.
    uint16_t n = *next;
    uint16_t first = t.dependant[parent];
    t.rbrother[n] = first;
    if (first)
        t.lbrother[first] = n;
    t.lbrother[n] = 0;
    t.dependant[parent] = n;
    t.symbol[n] = s;
    t.parent[n] = parent;
    t.dependant[n] = 0;
    uint16_t c = n;
    for (uint32_t tries = 0; tries < V42BIS_ENTRIES; ++tries) {
        if (c == v.N2_moins1 && wrapped)
            *wrapped = 1;
        c = next_entry(v, c);
        // After the wrap this reuses old leaves. The new entry n has no child yet and must be
        // skipped, or it would be removed at once; its parent is kept because n is now its child.
        if (t.dependant[c] == 0 && c != n)
            break;
    }
    detach(t, c);
    *next = c;
    return n;
}

// Encoder.

void check_mode(EcEngine *e)
{
    EcV42bis &v = e->bis;
    v.n_of_bytes_in += v.n_byte_in;
    if (v.n_of_bytes_in >= V42BIS_WINDOW) {
        e->last_nb_out =
            static_cast<uint16_t>(v.n_of_bytes_out > 0xFFFF ? 0xFFFF : v.n_of_bytes_out);
        v.n_of_bytes_in = 0;
        v.n_of_bytes_out = 0;
    }
    if (v.c_transparent) {
        // n_codeword_out holds bits. At 65 bytes, or 520 bits, compression is chosen when the
        // counter is below 504.
        if (8 * v.n_byte_in > v.n_codeword_out + kModeMarginBits) {
            // encode_byte tests this flag afterwards, so the byte in hand is not sent raw as well;
            // it begins the next string and leaves in a codeword.
            v.c_transparent = 0;
            write_to_tm(e, v.c_esc_char);
            write_to_tm(e, V42BIS_ECM);
            v.stat_delay = kCompressedDelay;
        }
    } else if (8 * v.n_byte_in + kModeMarginBits < v.n_codeword_out) {
        // At 257 bytes, or 2056 bits, this takes a counter above 2072. The alignment lets the raw
        // bytes that follow start on a byte boundary.
        write_codeword_to_tm(e, V42BIS_ETM, v.CC2);
        coder_octet_alignment(e);
        v.c_transparent = 1;
        v.stat_delay = kTransparentDelay;
    }
    v.n_byte_in = 0;
    v.n_codeword_out = 0;
}

void restart_string(EcV42bis &v, uint8_t b)
{
    v.nptr = root(b);
    v.current_string_length = 1;
}

// Extends the current string by b or ends it. At an end the order is fixed: codeword, mode change,
// new entry, then b itself if transparent. The decoder sees the steps in that order, so they
// cannot change places.
void encode_byte(EcEngine *e, uint8_t b)
{
    EcV42bis &v = e->bis;
    TreeView t = coder_tree(e);
    ++v.n_byte_in;
    v.flush_fl = 1;
    v.end_of_string = 0;
    v.update_cdic = 0;
    bool extended = false;
    uint16_t child = find_child(t.dependant, t.rbrother, t.symbol, v.nptr, b);
    // The decoder can build the newest entry only when the next codeword arrives, so a match with
    // it ends the string instead of extending it.
    if (child && child != v.last_node_created) {
        v.nptr = child;
        ++v.current_string_length;
        extended = true;
    } else if (child) {
        v.cw_ready = v.nptr;
        v.end_of_string = 1;
        restart_string(v, b);
        v.last_node_created = 0;
        v.n_codeword_out += v.CC2;
    } else if (t.dependant[v.nptr] == 0 && v.current_string_length == 0) {
        // The first byte after init_coder has no string to end.
        restart_string(v, b);
        extended = true;
    } else {
        v.cw_ready = v.nptr;
        v.end_of_string = 1;
        v.update_cdic = 1;
    }

    // The flush has already sent the codeword of this string, so ending it here must not send it
    // again.
    if (v.flushing_coder_data) {
        v.flushing_coder_data = 0;
        if (!v.end_of_string) {
            // The byte extends the string just flushed: it starts a new one.
            restart_string(v, b);
            v.last_node_created = 0;
            extended = true;
        }
    } else if (v.end_of_string && !v.c_transparent) {
        send_codeword(e, v.cw_ready);
    }

    if (!extended) {
        v.n_codeword_out += v.CC2;
        // Checked only at a string end, so a mode change never cuts a string in two.
        if (v.n_byte_in > v.stat_delay)
            check_mode(e);
        if (v.update_cdic) {
            v.last_node_created =
                add_node(t, v, &v.CC1, v.nptr, v.current_string_length, b, nullptr);
            restart_string(v, b);
        }
    }

    if (v.c_transparent) {
        write_to_tm(e, b);
        // EID after the byte tells the decoder that the escape character was data.
        if (b == v.c_esc_char)
            write_to_tm(e, V42BIS_EID);
    }
    // Moves in both modes, modulo 256: 0, 51, 102, 153, 204, 255, then 50. A run of one byte value
    // therefore does not need an EID for each byte.
    if (b == v.c_esc_char)
        v.c_esc_char = static_cast<uint8_t>(b + kEscapeStep);
}

// True when a block of DTE data is held with bytes left.
bool take_block(EcEngine *e)
{
    EcV42bis &v = e->bis;
    if (break_to_send(e))
        return false;
    uint8_t *p;
    uint32_t n;
    if (!dte_get_rx_data(e, &p, &n))
        return false;
    v.comp_in_pntr_bak = p;
    v.comp_in_cntr_bak = v.comp_in_cntr = n;
    e->DTE_INAC_TIM = 0;
    return true;
}

void release_block(EcEngine *e)
{
    EcV42bis &v = e->bis;
    if (v.comp_in_pntr_bak && v.comp_in_cntr_bak == 0) {
        dte_rx_data_done(e);
        v.comp_in_pntr_bak = nullptr;
        v.comp_in_cntr = 0;
    }
}

void v42bis_coder(EcEngine *e)
{
    EcV42bis &v = e->bis;
    if (!v.comp_in_pntr_bak && !take_block(e))
        return;
    // Tested between bytes; one input byte can add several output bytes, so the count may end
    // above the packet size.
    while (v.tm_cnt_temp_temp < e->lapm.tx_max_packet_size) {
        if (v.comp_in_cntr_bak == 0) {
            release_block(e);
            if (!take_block(e))
                return;
        }
        uint8_t b = *v.comp_in_pntr_bak++;
        --v.comp_in_cntr_bak;
        encode_byte(e, b);
    }
    release_block(e);
}

// True when the DTE has nothing more for the encoder.
bool dte_dry(EcEngine *e)
{
    EcV42bis &v = e->bis;
    if (v.comp_in_pntr_bak && v.comp_in_cntr_bak)
        return false;
    uint8_t *p;
    uint32_t n;
    return !dte_get_rx_data(e, &p, &n);
}

// Decoder.

bool break_at_read(EcEngine *e)
{
    return (bmr(e, EC_BMR_RX_BREAK) & EC_RXBRK_WAITING) && e->RxBreakPointer[0] == e->lapm.RR_READ;
}

uint8_t read_rr(EcEngine *e)
{
    EcLapm &l = e->lapm;
    uint8_t c = l.RR_BUFFER[l.RR_READ];
    l.RR_READ = static_cast<uint16_t>(l.RR_READ + 1 == LAPM_RR_BYTES ? 0 : l.RR_READ + 1);
    --l.RR_CNT;
    // The shadow limits this step to what had arrived at its start, while RR_CNT follows the ring
    // itself.
    --e->bis.rr_cnt_shadow;
    e->DCE_INAC_TIM = 0;
    return c;
}

void output(EcV42bis &v, uint8_t c)
{
    v.decomp_out_pntr_bak[v.decomp_out_cntr++] = c;
}

void restart_decoder_string(EcV42bis &v, uint8_t c)
{
    v.d_nptr = root(c);
    v.d_current_string_length = 1;
    v.d_last_node_created = 0;
}

void add_node_decoder(EcEngine *e, uint16_t parent, uint16_t parentLength, uint8_t s)
{
    EcV42bis &v = e->bis;
    v.d_last_node_created =
        add_node(decoder_tree(e), v, &v.DC1, parent, parentLength, s, &v.d_wrapped);
}

// Repeats the encoder's string matching on the raw bytes, so the tree is ready when compression
// begins.
void decoder_search_dictionary_tm(EcEngine *e, uint8_t c)
{
    EcV42bis &v = e->bis;
    TreeView t = decoder_tree(e);
    uint16_t child = find_child(t.dependant, t.rbrother, t.symbol, v.d_nptr, c);
    if (child) {
        // The codeword before ETM completed its string, so the first raw byte starts a new one
        // even where a continuation is known.
        if (child == v.d_last_node_created || v.entering_decoder_tr_mode) {
            restart_decoder_string(v, c);
        } else {
            v.d_nptr = child;
            ++v.d_current_string_length;
        }
    } else if (t.dependant[v.d_nptr] == 0 && v.d_current_string_length == 0) {
        restart_decoder_string(v, c);
    } else {
        add_node_decoder(e, v.d_nptr, v.d_current_string_length, c);
        v.d_nptr = root(c);
        v.d_current_string_length = 1;
    }
    v.entering_decoder_tr_mode = 0;
}

void decoder_transparent_mode(EcEngine *e)
{
    EcV42bis &v = e->bis;
    uint8_t c = read_rr(e);
    // The flag outlives the call, so the escape character and its command may arrive in different
    // steps.
    if (v.d_escape_mode) {
        v.d_escape_mode = 0;
        switch (c) {
        case V42BIS_ECM:
            v.rr_word_temp = 0;
            v.d_bit_ptr = 0;
            v.d_transparent = 0;
            break;
        case V42BIS_EID:
            output(v, v.d_esc_char);
            decoder_search_dictionary_tm(e, v.d_esc_char);
            v.d_esc_char = static_cast<uint8_t>(v.d_esc_char + kEscapeStep);
            break;
        case V42BIS_RESET:
            init_decoder(e);
            break;
        default:
            break;
        }
    } else if (c == v.d_esc_char) {
        v.d_escape_mode = 1;
    } else {
        output(v, c);
        decoder_search_dictionary_tm(e, c);
    }
}

// False when the codeword cannot be one the peer's encoder sent: the
// undefined next entry, beyond the dictionary, unused so far, or a string
// longer than the longest.
bool data_codeword_rx_cm(EcEngine *e, uint16_t cw)
{
    EcV42bis &v = e->bis;
    TreeView t = decoder_tree(e);
    if (cw == v.DC1 || cw >= v.N2 || (!v.d_wrapped && cw > v.DC1))
        return false;
    uint32_t n = 0;
    // The walk gives the string last byte first. It is collected whole and checked against N7
    // before any output, so a refused codeword delivers no part of itself.
    for (uint16_t at = cw; at; at = t.parent[at]) {
        if (n >= v.N7)
            return false;
        v.list[n++] = t.symbol[at];
    }
    for (uint32_t i = n; i-- > 0;) {
        uint8_t c = v.list[i];
        output(v, c);
        // The encoder also moves its escape character on compressed bytes, and the two must agree
        // when transparent mode returns.
        if (c == v.d_esc_char)
            v.d_esc_char = static_cast<uint8_t>(c + kEscapeStep);
    }
    v.d_symbol_to_add = v.list[n - 1];
    // The encoder's last new entry was the previous string plus the first byte of this one, which
    // is known only now. It exists already if the encoder ended that string at its newest entry or
    // by a flush, and must not be added twice.
    if (v.d_nptr && !find_child(t.dependant, t.rbrother, t.symbol, v.d_nptr, v.d_symbol_to_add))
        add_node_decoder(e, v.d_nptr, v.d_current_string_length, v.d_symbol_to_add);
    v.d_nptr = cw;
    v.d_current_string_length = static_cast<uint16_t>(n);
    return true;
}

// False on a codeword the peer cannot have sent.
bool decoder_compressed_mode(EcEngine *e)
{
    EcV42bis &v = e->bis;
    while (v.d_bit_ptr < v.DC2) {
        // The bits gathered so far stay in rr_word_temp, so a codeword may be split between steps.
        if (v.rr_cnt_shadow == 0 || break_at_read(e))
            return true; // the rest comes later
        v.rr_word_temp |= static_cast<uint32_t>(read_rr(e)) << v.d_bit_ptr;
        v.d_bit_ptr = static_cast<uint8_t>(v.d_bit_ptr + 8);
    }
    uint16_t cw = static_cast<uint16_t>(v.rr_word_temp & v.DC2_mask);
    v.rr_word_temp >>= v.DC2;
    v.d_bit_ptr = static_cast<uint8_t>(v.d_bit_ptr - v.DC2);
    switch (cw) {
    case V42BIS_ETM:
        // The rest of the byte is alignment filling, not the start of a codeword.
        v.rr_word_temp = 0;
        v.d_bit_ptr = 0;
        v.d_transparent = 1;
        v.entering_decoder_tr_mode = 1;
        return true;
    case V42BIS_FLUSH:
        v.rr_word_temp = 0;
        v.d_bit_ptr = 0;
        return true;
    case V42BIS_STEPUP:
        // N1 bits already reach the highest entry, N2 - 1, so a further step-up is refused.
        if (v.DC2 >= v.N1)
            return false;
        ++v.DC2;
        v.DC2_mask = static_cast<uint16_t>((1u << v.DC2) - 1);
        return true;
    default:
        return data_codeword_rx_cm(e, cw);
    }
}

void commit_output(EcEngine *e)
{
    EcV42bis &v = e->bis;
    if (v.decomp_out_cntr)
        dte_tx_data_done(e, v.decomp_out_cntr);
    v.decomp_out_cntr = 0;
}

void v42bis_decoder(EcEngine *e)
{
    EcV42bis &v = e->bis;
    v.rr_cnt_temp = v.rr_cnt_shadow;
    v.decomp_out_cntr = 0;
    while (v.rr_cnt_shadow && !break_at_read(e)) {
        if (v.decomp_out_cntr > v.decomp_out_max) {
            commit_output(e);
            // Ends a step that has read more than a packet's worth; it is tested only when output
            // has just been handed over.
            if (v.rr_cnt_temp - v.rr_cnt_shadow > e->lapm.tx_max_packet_size)
                return;
            if (dte_set_tx_data(e, &v.decomp_out_pntr_bak) < V42BIS_DTE_ROOM)
                return;
        }
        bool good = true;
        if (v.d_transparent)
            decoder_transparent_mode(e);
        else
            good = decoder_compressed_mode(e);
        if (!good) {
            // Bytes decoded ahead of the bad codeword reach the DTE before the error is reported.
            commit_output(e);
            cmd_resp_to_host(e, EC_RSP_DECODE_ERROR);
            return;
        }
    }
    commit_output(e);
}

} // namespace

void init_coder(EcEngine *e)
{
    EcV42bis &v = e->bis;
    v.CC1 = V42BIS_N5;
    v.CC2 = kFirstSize;
    v.CC3 = kFirstThreshold;
    // nptr 0 with length 0 means that no string has begun; encode_byte tests for this.
    v.nptr = v.current_string_length = v.cw_ready = v.last_node_created = 0;
    v.end_of_string = v.update_cdic = v.flush_fl = v.flushing_coder_data = 0;
    v.c_transparent = 1;
    v.c_esc_char = 0;
    v.tm_byte_temp = 0;
    v.c_bit_ptr = 0;
    v.n_byte_in = v.n_codeword_out = v.n_of_bytes_in = v.n_of_bytes_out = 0;
    v.stat_delay = kTransparentDelay;
    v.tm_cnt_temp_temp = 0;
    e->last_nb_out = V42BIS_WINDOW;
    clear_tree(coder_tree(e), v.N2);
}

void init_decoder(EcEngine *e)
{
    EcV42bis &v = e->bis;
    v.DC1 = V42BIS_N5;
    v.DC2 = kFirstSize;
    v.DC2_mask = (1u << kFirstSize) - 1;
    v.d_nptr = v.d_current_string_length = v.d_last_node_created = 0;
    v.d_symbol_to_add = 0;
    // Mode, escape character and first entry must match init_coder's, as nothing on the link
    // announces them.
    v.d_transparent = 1;
    v.d_esc_char = 0;
    v.d_escape_mode = v.entering_decoder_tr_mode = v.d_wrapped = 0;
    v.rr_word_temp = 0;
    v.d_bit_ptr = 0;
    clear_tree(decoder_tree(e), v.N2);
}

// The first size argument is ignored. The other two are clamped before use because they bound the
// tables and the longest string.
void raz(EcEngine *e, uint16_t, uint16_t n2, uint16_t n7)
{
    EcV42bis &v = e->bis;
    if (n2 < V42BIS_MIN_ENTRIES)
        n2 = V42BIS_MIN_ENTRIES;
    if (n2 > V42BIS_ENTRIES)
        n2 = V42BIS_ENTRIES;
    if (n7 < V42BIS_MIN_STRING)
        n7 = V42BIS_MIN_STRING;
    if (n7 > V42BIS_MAX_STRING)
        n7 = V42BIS_MAX_STRING;
    v.N2 = n2;
    v.N1 = kFirstSize;
    // 512 entries give 9 bits, 513 to 1024 give 10, and 2048 give 11.
    while ((1u << v.N1) < n2)
        ++v.N1;
    v.N2_moins1 = static_cast<uint16_t>(n2 - 1);
    v.N5 = V42BIS_N5;
    v.N6 = V42BIS_N6;
    v.N7 = n7;
    // The decoder goes on only with at most this many bytes held, and a codeword adds at most n7,
    // so one stretch of output stays within V42BIS_MAX_STRING.
    v.decomp_out_max = static_cast<uint16_t>(V42BIS_MAX_STRING - n7);
    // A DTE block still held keeps its unread bytes for the new stream.
    init_coder(e);
    init_decoder(e);
}

void flush_v42bis_coder(EcEngine *e)
{
    EcV42bis &v = e->bis;
    // Raw bytes have already gone out, so nothing is pending in this mode.
    if (v.c_transparent)
        return;
    send_codeword(e, v.nptr);
    write_codeword_to_tm(e, V42BIS_FLUSH, v.CC2);
    coder_octet_alignment(e);
    // nptr still stands at the string just sent; the flag tells encode_byte to start a new one.
    v.flushing_coder_data = 1;
}

void v42bis_rx(EcEngine *e)
{
    EcV42bis &v = e->bis;
    v.rr_cnt_shadow = e->lapm.RR_CNT;
    // Bit 1 of p0 enables the decoder; bit 0 enables the encoder in v42bis.
    if (!(v.p0 & 2))
        return;
    if (break_at_read(e)) {
        get_EC_brk_length(e, nullptr);
        dte_tx_brk(e);
    } else if (dte_set_tx_data(e, &v.decomp_out_pntr_bak) >= V42BIS_DTE_ROOM) {
        v42bis_decoder(e);
    }
}

uint32_t v42bis(EcEngine *e)
{
    EcV42bis &v = e->bis;
    EcLapm &l = e->lapm;
    v42bis_rx(e);
    if ((v.p0 & 1) && l.tm_cnt_shadow < LAPM_TM_BYTES - V42BIS_TM_MARGIN) {
        v.tm_cnt_temp_temp = l.tm_cnt_shadow - l.tm_cnt_temp;
        if (v.tm_cnt_temp_temp < l.tx_max_packet_size)
            v42bis_coder(e);
        // Set by each encoded byte and cleared at the flush, so an idle DTE causes one flush and
        // not one per step.
        if (v.flush_fl) {
            bool heldInput = v.comp_in_pntr_bak && v.comp_in_cntr_bak;
            bool afterData = (e->OISregisters[1] & 0x06) == 4;
            // A pending break also forces the flush, except when afterData is set and held bytes
            // are still to be encoded.
            if (dte_dry(e) || (break_to_send(e) && !(afterData && heldInput))) {
                v.flush_fl = 0;
                flush_v42bis_coder(e);
            }
        }
    }
    e->TM_CNT = l.tm_cnt_shadow;
    return e->TM_CNT;
}
