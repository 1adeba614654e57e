// MNP class 5: run-length coding of repeated bytes and an adaptive code
// per byte by its rank in a table ordered by how often each value has
// occurred.  The encoder reads the DTE and writes codes into the Annex A
// transmit ring; the decoder reads the receive ring toward the DTE in
// steps of 110 bytes.  Ranks and counts never leave their 256 entries,
// whatever arrives.
#include "errorcontrol/ec_engine.h"

#include "controller/os/sysdep.h"

namespace
{

// Codes DTE bytes toward the link and decodes received codes toward the DTE, each direction with
// its own rank tables. v42cl5 runs one step: the receive side first, then the encoder until a
// packet's worth is waiting, then a flush when input runs dry. Both ends reorder their tables by
// the same rule after each literal code, so a change to one side's ordering must be made on the
// other. Partial bits, runs and unfinished repeats stay in e->cl5 between calls, so init_mnp5 has
// to run before the first step.
const uint8_t kTopHeader = 7;
const uint16_t kFlushBody = 0xFF;
// Rank 255 would have 127, seven ones, as its body, and the flush code begins the same way. An
// eighth bit tells them apart: 0 for the rank, 1 for the flush.
const uint16_t kRank255Body = 0xFE;
const uint16_t kLongestCount = 250;
const uint16_t kRunCoded = 3;
// Three literals plus the longest count, 250, make 253 bytes.
const uint16_t kRunLimit = 253;
const uint16_t kHalveAt = 255;

// The five tables at the start of the compressor block.
uint8_t *c_char_frequency(EcEngine *e)
{
    return e->common_buffer;
}
uint8_t *c_otf(EcEngine *e)
{
    return e->common_buffer + MNP5_TABLE;
}
uint8_t *c_char_otf(EcEngine *e)
{
    return e->common_buffer + 2 * MNP5_TABLE;
}
uint8_t *d_char_otf(EcEngine *e)
{
    return e->common_buffer + 3 * MNP5_TABLE;
}
// Indexed by rank, unlike the encoder's counts, which are indexed by byte value; the counts move
// together with d_char_otf.
uint8_t *d_char_frequency(EcEngine *e)
{
    return e->common_buffer + 4 * MNP5_TABLE;
}

// Position of the highest set bit, 0 for both 0 and 1. Rank 5 gives header 2 and body 5 - 4 = 1,
// sent as 010 and then 01.
uint8_t mnp5_header(uint8_t r)
{
    uint8_t h = 0;
    while (r >> (h + 1))
        ++h;
    return h;
}

uint16_t mnp5_body(uint8_t r)
{
    if (r < 2)
        return r;
    if (r == 255)
        return kRank255Body;
    return static_cast<uint16_t>(r - (1u << mnp5_header(r)));
}

// Encoder.

void write_to_tm(EcEngine *e, uint8_t b)
{
    EcMnp &m = e->mnp;
    EcLapm &l = e->lapm;
    EcMnp5 &c = e->cl5;
    // A byte that finds no room is dropped before any counter moves, so the counts match what is
    // stored.
    if (!m.tm || l.tm_cnt_shadow >= m.tm_lnt)
        return;
    m.tm[l.TM_WRITE] = b;
    l.TM_WRITE = static_cast<uint16_t>(l.TM_WRITE + 1u == m.tm_lnt ? 0 : l.TM_WRITE + 1u);
    ++l.tm_cnt_shadow;
    ++c.unframed;
    ++c.n_of_bytes_out;
    e->TM_CNT = l.tm_cnt_shadow;
}

// High bit first. With 2 places free, a 3-bit value puts its top two bits in this byte and the
// last one in the next.
void shift_cumul_cw(EcEngine *e, uint16_t v, uint8_t n)
{
    EcMnp5 &c = e->cl5;
    while (n) {
        uint8_t take = n < c.c_n_bit_free ? n : c.c_n_bit_free;
        uint16_t bits = static_cast<uint16_t>((v >> (n - take)) & ((1u << take) - 1));
        c.c_cumul_cw = static_cast<uint16_t>((c.c_cumul_cw << take) | bits);
        c.c_n_bit_free = static_cast<uint8_t>(c.c_n_bit_free - take);
        n = static_cast<uint8_t>(n - take);
        if (c.c_n_bit_free == 0) {
            write_to_tm(e, static_cast<uint8_t>(c.c_cumul_cw));
            c.c_cumul_cw = 0;
            c.c_n_bit_free = 8;
        }
    }
}

void c_genere_output_byte(EcEngine *e, uint8_t r)
{
    uint8_t h = mnp5_header(r);
    uint16_t body = mnp5_body(r);
    uint8_t bits = h == 0 ? 1 : h;
    // Only rank 255 gets here with its body of 254; rank 254 has body 126 and keeps seven bits.
    if (h == kTopHeader && body > 253)
        bits = 8;
    shift_cumul_cw(e, h, 3);
    shift_cumul_cw(e, body, bits);
}

void halve(uint8_t *counts)
{
    for (uint32_t i = 0; i < MNP5_TABLE; ++i)
        counts[i] = static_cast<uint8_t>(counts[i] >> 1);
}

// Moves b up past entries with a strictly smaller count, so ties keep their order;
// d_adaptive_frequency_encoding relies on the same tie rule. otf and byRank are inverses and must
// change together.
void c_adaptive_frequency_encoding(EcEngine *e, uint8_t b)
{
    uint8_t *freq = c_char_frequency(e), *otf = c_otf(e), *byRank = c_char_otf(e);
    uint8_t f = ++freq[b];
    uint8_t r = otf[b];
    while (r > 0 && freq[byRank[r - 1]] < f) {
        byRank[r] = byRank[r - 1];
        otf[byRank[r]] = r;
        --r;
    }
    byRank[r] = b;
    otf[b] = r;
    // Halving at 255 keeps the next increment from wrapping to 0, and it leaves the ranks in
    // order.
    if (f >= kHalveAt)
        halve(freq);
}

void d_adaptive_frequency_encoding(EcEngine *e, uint8_t rank)
{
    uint8_t *freq = d_char_frequency(e), *byRank = d_char_otf(e);
    uint8_t b = byRank[rank];
    uint8_t f = static_cast<uint8_t>(freq[rank] + 1);
    uint8_t r = rank;
    while (r > 0 && freq[r - 1] < f) {
        byRank[r] = byRank[r - 1];
        freq[r] = freq[r - 1];
        --r;
    }
    byRank[r] = b;
    freq[r] = f;
    if (f >= kHalveAt)
        halve(freq);
}

void count_in(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    // Runs before the byte is coded, so the codes of the byte that closes a window count in the
    // next window.
    if (--c.n_of_bytes_in == 0) {
        c.n_of_bytes_in = MNP5_WINDOW;
        e->last_nb_out = static_cast<uint16_t>(c.n_of_bytes_out);
        c.n_of_bytes_out = 0;
    }
}

bool break_to_send(EcEngine *e)
{
    return bmr(e, EC_BMR_BREAK) & EC_BREAK_TO_SEND;
}

bool take_block(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    // A waiting break stops new blocks, not the rest of one already held.
    if (break_to_send(e))
        return false;
    uint8_t *p;
    uint32_t n;
    if (!dte_get_rx_data(e, &p, &n))
        return false;
    c.in_pntr = p;
    c.in_cntr = n;
    e->DTE_INAC_TIM = 0;
    return true;
}

void release_block(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    if (c.in_pntr && c.in_cntr == 0) {
        dte_rx_data_done(e);
        c.in_pntr = nullptr;
    }
}

void mnp5_coder(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    if (!c.in_pntr && !take_block(e))
        return;
    // The limit is tested between bytes; in_pntr and in_cntr keep the place in a half-read block
    // for the next call.
    while (c.unframed < e->lapm.tx_max_packet_size) {
        if (c.in_cntr == 0) {
            release_block(e);
            if (!take_block(e))
                return;
        }
        uint8_t b = *c.in_pntr++;
        --c.in_cntr;
        mnp5_code_byte(e, b);
    }
    release_block(e);
}

bool dte_offers_data(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    if (c.in_pntr && c.in_cntr)
        return true;
    uint8_t *p;
    uint32_t n;
    return dte_get_rx_data(e, &p, &n);
}

// Decoder.

bool break_at_read(EcEngine *e)
{
    return (bmr(e, EC_BMR_RX_BREAK) & EC_RXBRK_WAITING) && e->RxBreakPointer[0] == e->lapm.RR_READ;
}

uint8_t read_rr(EcEngine *e)
{
    EcLapm &l = e->lapm;
    uint8_t b = l.RR_BUFFER[l.RR_READ];
    l.RR_READ = static_cast<uint16_t>(l.RR_READ + 1u == MNP_RR_BYTES ? 0 : l.RR_READ + 1u);
    --l.RR_CNT;
    e->DCE_INAC_TIM = 0;
    return b;
}

void commit_output(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    if (c.out_cntr)
        dte_tx_data_done(e, c.out_cntr);
    c.out_cntr = 0;
}

// Writes what is left of a repeat; false when the output reached its step
// first (the rest waits for the next call).
bool repetition_cnt_to_dte_send(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    while (c.repetition_left) {
        // Tested before each write, so the step ends once it holds decomp_out_max + 1 bytes.
        if (c.out_cntr > c.decomp_out_max) {
            commit_output(e);
            c.repetition_cnt_flag = 1;
            return false;
        }
        c.out_pntr[c.out_cntr++] = c.d_byte;
        --c.repetition_left;
    }
    c.repetition_cnt_flag = 0;
    return true;
}

enum Code { CODE_NONE, CODE_VALUE, CODE_FLUSH };

// Takes one bit at a time, so a code may span received bytes: state 0 gathers the header, 1 the
// body, 2 the extra bit after seven ones. CODE_VALUE leaves a rank or a repeat count in d_otf, and
// run_length_decoding tells which.
Code make_codeword(EcEngine *e, uint8_t bit)
{
    EcMnp5 &c = e->cl5;
    switch (c.mc_status) {
    case 0:
        c.d_header = static_cast<uint8_t>((c.d_header << 1) | bit);
        if (++c.d_n_bit_ready == 3) {
            c.d_n_bit_ready = 0;
            c.d_body = 0;
            c.mc_status = 1;
        }
        return CODE_NONE;
    case 1: {
        c.d_body = static_cast<uint16_t>((c.d_body << 1) | bit);
        uint8_t need = c.d_header == 0 ? 1 : c.d_header;
        if (++c.d_n_bit_ready < need)
            return CODE_NONE;
        c.d_n_bit_ready = 0;
        if (c.d_header == kTopHeader && c.d_body == 0x7F) {
            c.mc_status = 2;
            return CODE_NONE;
        }
        // Header 2 with body 1 gives 1 + 4 = 5.
        c.d_otf = c.d_header == 0 ? c.d_body : static_cast<uint16_t>(c.d_body + (1u << c.d_header));
        c.mc_status = 0;
        c.d_header = 0;
        return CODE_VALUE;
    }
    default:
        c.mc_status = 0;
        c.d_header = 0;
        if (bit) {
            // What remains of this received byte is the padding of the flush.
            c.d_n_bit_available = 0;
            c.d_cumul_cw = 0;
            c.d_repetition_cnt = 0;
            c.d_previous_byte_out = MNP5_NONE;
            return CODE_FLUSH;
        }
        c.d_otf = 255;
        return CODE_VALUE;
    }
}

// False when a repeat is left unfinished.
bool run_length_decoding(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    // After three equal literals the next code is a count, even if it is 0, and it leaves the rank
    // tables alone.
    if (c.d_repetition_cnt == kRunCoded) {
        c.repetition_left = c.d_otf;
        c.d_byte = static_cast<uint8_t>(c.d_previous_byte_out);
        c.d_repetition_cnt = 1;
        // The encoder begins a new run after a count, so the next literal must not join the old
        // one.
        c.d_previous_byte_out = MNP5_NONE;
        return repetition_cnt_to_dte_send(e);
    }
    uint8_t rank = static_cast<uint8_t>(c.d_otf);
    uint8_t b = d_char_otf(e)[rank];
    c.d_repetition_cnt =
        b == c.d_previous_byte_out ? static_cast<uint16_t>(c.d_repetition_cnt + 1) : 1;
    c.d_previous_byte_out = b;
    c.out_pntr[c.out_cntr++] = b;
    d_adaptive_frequency_encoding(e, rank);
    return true;
}

} // namespace

void init_mnp5(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    c.n_of_bytes_in = MNP5_WINDOW;
    c.n_of_bytes_out = 0;
    e->last_nb_out = MNP5_WINDOW;
    c.c_previous_ch = MNP5_NONE;
    c.c_repetition_cnt = 0;
    c.c_cumul_cw = 0;
    c.c_n_bit_free = 8;
    c.unframed = 0;
    c.d_cumul_cw = 0;
    c.d_n_bit_available = 0;
    c.mc_status = 0;
    c.d_n_bit_ready = 0;
    c.d_header = 0;
    c.d_body = c.d_otf = 0;
    c.d_previous_byte_out = MNP5_NONE;
    c.d_repetition_cnt = 0;
    c.repetition_left = 0;
    c.repetition_cnt_flag = 0;
    c.out_cntr = 0;
    c.decomp_out_max = MNP5_OUT_STEP;
    sysdep_memset(c_char_frequency(e), 0, MNP5_TABLE);
    sysdep_memset(d_char_frequency(e), 0, MNP5_TABLE);
    // Both ends must start with each value at its own rank, or the first codes would decode to
    // other bytes.
    for (uint32_t i = 0; i < MNP5_TABLE; ++i) {
        c_otf(e)[i] = static_cast<uint8_t>(i);
        c_char_otf(e)[i] = static_cast<uint8_t>(i);
        d_char_otf(e)[i] = static_cast<uint8_t>(i);
    }
}

// Five equal bytes become three literal codes and, once another byte or a flush ends the run, a
// count of 2. A run of exactly three still sends a count of 0, because the decoder expects one.
void mnp5_code_byte(EcEngine *e, uint8_t b)
{
    EcMnp5 &c = e->cl5;
    count_in(e);
    if (b == c.c_previous_ch) {
        if (c.c_repetition_cnt == kRunLimit) {
            // The 254th equal byte closes the run with count 250 and then goes out below as the
            // first literal of a new one.
            c_genere_output_byte(e, kLongestCount);
            c.c_repetition_cnt = 1;
        } else {
            ++c.c_repetition_cnt;
        }
    } else {
        if (c.c_repetition_cnt >= kRunCoded)
            c_genere_output_byte(e, static_cast<uint8_t>(c.c_repetition_cnt - kRunCoded));
        c.c_repetition_cnt = 1;
        c.c_previous_ch = b;
    }
    if (c.c_repetition_cnt <= kRunCoded) {
        // The rank is sent before the update because the decoder looks it up in the table as it
        // stood before this byte.
        c_genere_output_byte(e, c_otf(e)[b]);
        c_adaptive_frequency_encoding(e, b);
    }
}

void flush_mnp5_coder(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    if (c.c_repetition_cnt >= kRunCoded) {
        c_genere_output_byte(e, static_cast<uint8_t>(c.c_repetition_cnt - kRunCoded));
        c.c_repetition_cnt = 0;
        c.c_previous_ch = MNP5_NONE;
    }
    // On a byte boundary no bits are held back, so no flush code is sent; a run of one or two goes
    // on counting, as it does in the decoder.
    if (c.c_n_bit_free == 8)
        return;
    shift_cumul_cw(e, kTopHeader, 3);
    shift_cumul_cw(e, kFlushBody, 8);
    c.c_repetition_cnt = 0;
    c.c_previous_ch = MNP5_NONE;
    // The flush code takes 11 bits: with 5 places free it leaves 2 to fill, with 3 free it ends on
    // the boundary.
    if (c.c_n_bit_free != 8)
        shift_cumul_cw(e, static_cast<uint16_t>((1u << c.c_n_bit_free) - 1), c.c_n_bit_free);
}

void mnp5_decoder(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    EcLapm &l = e->lapm;
    c.out_cntr = 0;
    if (c.repetition_cnt_flag && !repetition_cnt_to_dte_send(e))
        return;
    uint32_t consumed = 0;
    while (!break_at_read(e) && (c.d_n_bit_available || l.RR_CNT)) {
        // One received byte completes at most two codes, the shortest being four bits, so literals
        // take the output no further than decomp_out_max + 2 bytes.
        if (c.out_cntr > c.decomp_out_max) {
            commit_output(e);
            if (consumed > l.tx_max_packet_size || dte_set_tx_data(e, &c.out_pntr) < MNP5_DTE_ROOM)
                return;
        }
        if (!c.d_n_bit_available) {
            c.d_cumul_cw = read_rr(e);
            c.d_n_bit_available = 8;
            ++consumed;
        }
        while (c.d_n_bit_available) {
            --c.d_n_bit_available;
            Code code = make_codeword(e, (c.d_cumul_cw >> c.d_n_bit_available) & 1);
            if (code == CODE_VALUE && !run_length_decoding(e))
                return;
        }
    }
    commit_output(e);
}

void mnp5_rx(EcEngine *e)
{
    if (break_at_read(e)) {
        get_EC_brk_length(e, nullptr);
        dte_tx_brk(e);
    } else if (dte_set_tx_data(e, &e->cl5.out_pntr) >= MNP5_DTE_ROOM) {
        mnp5_decoder(e);
    }
}

void v42cl5(EcEngine *e)
{
    EcMnp5 &c = e->cl5;
    EcLapm &l = e->lapm;
    mnp5_rx(e);
    // write_to_tm drops bytes when the ring is full, so coding begins only with more than
    // MNP5_TM_MARGIN bytes free.
    if (l.tm_cnt_shadow >= static_cast<uint32_t>(e->mnp.tm_lnt - MNP5_TM_MARGIN))
        return;
    c.unframed = l.tm_cnt_shadow - l.tm_cnt_temp;
    if (c.unframed >= l.tx_max_packet_size)
        return;
    mnp5_coder(e);
    bool heldInput = c.in_pntr && c.in_cntr;
    bool afterData = (e->OISregisters[1] & 0x06) == 4;
    // A pending break also forces the flush, except when afterData is set and the held block still
    // has bytes to code first.
    if (!dte_offers_data(e) || (break_to_send(e) && !(afterData && heldInput)))
        flush_mnp5_coder(e);
    e->TM_CNT = l.tm_cnt_shadow;
}
