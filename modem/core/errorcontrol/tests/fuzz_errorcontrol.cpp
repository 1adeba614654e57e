// libFuzzer target for what the error-control layers take from outside:
// line symbols of any width through the start-stop and HDLC receivers
// (with and without the FCS, into the engine's buffer and into V.80), DTE
// bytes through the V.80 reader in reads of any size, and frames of any
// content into an established LAPM receiver and into XID parsing (with
// their V.42bis groups), and bytes of any content through the V.42bis
// decoder at 512 and 2048 codewords, and through the V.44 decoder at a
// 6144-byte history with 512 and 2048 codewords, with XIDs carrying V.44
// lists of any content; for V.42 Annex A, bytes of any content
// into the start-stop receiver of a link in its data phase (raw, or cut into
// frames with a good check), LRs of any content into the negotiation and
// the responder's set-up, and bytes of any content through the MNP class 5
// decoder.  The sanitizers
// catch any write past a buffer; the checks below stop the run on output
// beyond its bounds.
#include "errorcontrol/tests/ec_double.h"
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_errorcontrol: %s\n", what);
    std::abort();
}

void boot_once()
{
    static bool booted = false;
    if (booted)
        return;
    linux24::boot();
    booted = true;
    // libFuzzer ends the run with exit(), which stops nothing: the kernel
    // is shut down then, from a thread of its own.
    std::atexit([] { std::thread([] { linux24::shutdown(); }).join(); });
}

VmiInstance *line_of(EcDouble &d, uint32_t framing, uint32_t submode)
{
    d.ec->v42vmi_submode = submode;
    VmiConfig config = submode == 2 ? VmiConfig{VMI_FRAMING_ASYNC, 1, 1024, 1024, 1024, {0, 0}}
                                    : VmiConfig{VMI_FRAMING_ASYNC, 1, 520, 262, 1024, {0, 0}};
    VmiInstance *inst = VMI_create(d.ec.get(), nullptr, &config);
    if (!inst)
        fail("no instance");
    inst->fcs = submode == 1;
    d.ec->aVMIHandles[0] = VmiHandle{inst, 8, VMI_HANDLE_BOTH};
    VmiControl control = {1, 0, 0, 1, framing, 0, 1};
    VMI_control(d.ec.get(), inst, &control);
    d.framed = framing == VMI_FRAMING_HDLC;
    return inst;
}

// Frames from the input, each a length octet and its bytes, into an
// engine whose LAPM link is made (and, with the frame bit, straight into
// XID parsing), with DTE data to send, timers running and the line
// drained between passes.
void lapm_frames(const uint8_t *data, size_t size, bool originator, bool asXid, uint32_t v44)
{
    EngineSide s;
    EcEngine *e = &s.engine;
    make_lapm_link(s, originator, 0x40, 0x80); // offering the 32-bit FCS and TEST
    V44_InitDefaultData(e, v44, 500, 100);
    EcLapm &l = e->lapm;
    std::vector<uint8_t> text(700);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint8_t>(i);
    VmiInstance *inst = e->ec->aVMIHandles[0].instance;
    uint32_t symbols[128];
    size_t at = 0;
    while (at < size) {
        size_t n = data[at++];
        n = n > size - at ? size - at : n;
        const uint8_t *f = data + at;
        at += n;
        if (asXid) {
            l.cr_rx = n & 1;
            l.xid_sent = 1;
            xid(e, f, static_cast<uint32_t>(n));
        } else {
            std::vector<uint32_t> words = {static_cast<uint32_t>(n)};
            words.insert(words.end(), f, f + n);
            dce_set_rx_data(e, words.data(), 1);
        }
        if (GetQueAvailableSize(&s.fromDte) > text.size())
            s.typeFromDte(text);
        e->TIM_10MS += n & 0x3F ? 1 : 450;
        scm_main(e);
        VMI_symbols_pack(e->ec, inst, symbols, 128, 8);
        s.drainToDte();
        if (l.RR_CNT > LAPM_RR_BYTES || e->TM_CNT >= LAPM_TM_BYTES ||
            l.overflow_cnt > LAPM_OVERFLOW_BYTES || e->RR_WRITE >= LAPM_RR_BYTES ||
            l.RR_READ >= LAPM_RR_BYTES)
            fail("a LAPM ring beyond its size");
        if (l.n401_tx > l.n401_txOffer || l.n401_rx > LAPM_MAX_N401 || l.k_tx > l.k_txOffer ||
            l.k_rx > 31 || l.testSize > LAPM_MAX_N401 || (l.V42crc && !l.V42crcOffer))
            fail("an XID agreed more than was offered");
        if (l.bis_accept && !e->v44.info.active &&
            (l.p1 < V42BIS_MIN_ENTRIES || l.p1 > l.p1Offer || l.p2 < V42BIS_MIN_STRING ||
             l.p2 > l.p2Offer || !l.p0 || (l.p0 & ~l.p0Offer) || e->bis.N2 != l.p1 ||
             e->bis.N7 != l.p2))
            fail("a V.42bis group agreed what V.42bis or our offer does not allow");
        const V44Info &v = e->v44.info;
        if (v.active &&
            (!(v44 & V44_CFG_OFFER) || e->V42CompressFunction != V44_Main || !l.bis_accept))
            fail("V.44 in use without being offered and agreed");
        for (const V44Side *side : {&v.tx, &v.rx})
            if (v.active &&
                (side->N2 < V44_MIN_CODEWORDS || side->N2 > V44_CODEWORDS ||
                 side->P2 < V44_MIN_STRING || side->P3 < V44_MIN_HISTORY ||
                 side->P3 > V44_HISTORY || side->codewordBits != v44_codeword_bits(side->N2)))
                fail("a V.44 list agreed what V.44 does not allow");
    }
}

// Bytes from the input into the receive ring as it has room, through the
// V.44 decoder toward the DTE, which reads as much as it may.
void v44_bytes(const uint8_t *data, size_t size, uint16_t n2)
{
    EngineSide s;
    EcEngine *e = &s.engine;
    EcLapm &l = e->lapm;
    V44_InitDefaultData(e, V44_CFG_OFFER, 500, 100);
    V44Info &v = e->v44.info;
    v.rx = V44Side{v44_codeword_bits(n2), n2, V44_MAX_STRING, V44_HISTORY};
    V44_Create(e);
    size_t at = 0;
    for (int idle = 0; idle < 3;) {
        while (at < size && l.RR_CNT < LAPM_RR_BYTES) {
            l.RR_BUFFER[e->RR_WRITE] = data[at++];
            e->RR_WRITE = static_cast<uint16_t>((e->RR_WRITE + 1) % LAPM_RR_BYTES);
            ++l.RR_CNT;
        }
        uint16_t before = l.RR_CNT;
        V44_Rx(e);
        idle = at == size && before == l.RR_CNT ? idle + 1 : 0;
        s.drainToDte();
        if (l.RR_CNT > LAPM_RR_BYTES || l.RR_READ >= LAPM_RR_BYTES)
            fail("the receive ring beyond its size");
    }
}

// Bytes from the input into the receive ring as it has room, through the
// V.42bis decoder toward the DTE, which reads as much as it may.
void v42bis_bytes(const uint8_t *data, size_t size, uint16_t p1, uint16_t p2)
{
    EngineSide s;
    EcEngine *e = &s.engine;
    EcLapm &l = e->lapm;
    const EcV42bis &v = e->bis;
    l.tx_max_packet_size = LAPM_MAX_N401 + 3;
    e->bis.p0 = 2;
    raz(e, 2, p1, p2);
    size_t at = 0;
    for (int idle = 0; idle < 3;) {
        while (at < size && l.RR_CNT < LAPM_RR_BYTES) {
            l.RR_BUFFER[e->RR_WRITE] = data[at++];
            e->RR_WRITE = static_cast<uint16_t>((e->RR_WRITE + 1) % LAPM_RR_BYTES);
            ++l.RR_CNT;
        }
        uint16_t before = l.RR_CNT;
        v42bis(e);
        idle = at == size && before == l.RR_CNT ? idle + 1 : 0;
        s.drainToDte();
        if (l.RR_CNT > LAPM_RR_BYTES || l.RR_READ >= LAPM_RR_BYTES)
            fail("the receive ring beyond its size");
        if (v.DC1 < V42BIS_N5 || v.DC1 >= v.N2 || v.DC2 > v.N1 || v.d_nptr >= v.N2 ||
            v.d_current_string_length > v.N7)
            fail("the decoder's state beyond its dictionary");
    }
}

// An engine in the data phase of an octet-oriented Annex A link, window
// and facilities from the input.
void annex_a_data_phase(EngineSide &s, uint8_t k, uint8_t facilities)
{
    EcEngine *e = &s.engine;
    V42VMI_create(e, 14, 8, 0, 0, 500, 100);
    for (int i = 0; i < 20; ++i)
        e->OISregisters[i] = static_cast<uint8_t>(s.sregs[100 + i]);
    e->OISregisters[1] |= 0x01;
    e->REQ_LINK = EC_REQ_EC | EC_REQ_MNP | EC_REQ_ORIGINATE;
    e->mnp.ans_org = 1;
    setup_for_connection(e);
    EcMnp &m = e->mnp;
    m.v42a_established = 1;
    m.k = static_cast<uint8_t>(1 + k % 31);
    m.mode_nego = 2;
    m.facilities = facilities & 3;
    m.max_info_field = facilities & 1;
    m.fixed_field_lt_la = (facilities >> 1) & 1;
    m.class_5 = facilities & 4;
    data_phase_initialisation(e);
}

void annex_a_checks(EcEngine *e)
{
    const EcMnp &m = e->mnp;
    const EcLapm &l = e->lapm;
    if (l.RR_CNT > MNP_RR_BYTES || e->RR_WRITE >= MNP_RR_BYTES || l.RR_READ >= MNP_RR_BYTES)
        fail("the Annex A receive ring beyond its size");
    if (m.data_phase && (l.TM_READ >= m.tm_lnt || l.tm_read_temp >= m.tm_lnt ||
                         l.TM_WRITE >= m.tm_lnt || e->TM_CNT > m.tm_lnt))
        fail("the Annex A transmit ring beyond its size");
    if (m.n401 > 256 || l.tx_max_packet_size > 261)
        fail("an information field beyond 256");
}

// Frames of the input's lengths and contents, or the raw bytes, into the
// receiver; DTE data and breaks go the other way meanwhile.
void annex_a_frames(const uint8_t *data, size_t size, bool raw, uint8_t k, uint8_t facilities)
{
    EngineSide s;
    EcEngine *e = &s.engine;
    annex_a_data_phase(s, k, facilities);
    s.typeFromDte(std::vector<uint8_t>(700, 'd'));
    size_t at = 0;
    while (at < size && e->mnp.data_phase) {
        std::vector<uint8_t> line;
        if (raw) {
            size_t n = size - at < 200 ? size - at : 200;
            line.assign(data + at, data + at + n);
            at += n;
        } else {
            size_t n = 1 + data[at++] % 40;
            n = n > size - at ? size - at : n;
            if (n == 0)
                break;
            line.resize(mnp_async_length(data + at, static_cast<uint32_t>(n)));
            transparency_tx(data + at, static_cast<uint32_t>(n), line.data());
            at += n;
        }
        std::vector<uint32_t> words(line.begin(), line.end());
        dce_set_rx_data(e, words.data(), static_cast<uint32_t>(words.size()));
        if (at % 7 == 0)
            TCI_dte_brk_rx(e, 30);
        dce_clr_tx_buff(e);
        if (e->BMRregisters[EC_BMR_MODE] & EC_MODE_COMPRESSION)
            v42cl5(e);
        v42anexa(e);
        e->TIM_10MS += 50;
        s.drainToDte();
        annex_a_checks(e);
    }
}

// The input as an LR into the negotiation, then framed into a responder's
// set-up.
void annex_a_lr(const uint8_t *data, size_t size)
{
    EngineSide s;
    EcEngine *e = &s.engine;
    V42VMI_create(e, 14, 8, 1, 0, 500, 100);
    for (int i = 0; i < 20; ++i)
        e->OISregisters[i] = static_cast<uint8_t>(s.sregs[100 + i]);
    e->REQ_LINK = EC_REQ_EC | EC_REQ_MNP | EC_REQ_ANSWER;
    size_t n = size < MNP_RX_FRAME_MAX ? size : MNP_RX_FRAME_MAX;
    std::vector<uint8_t> lr(data, data + n);
    if (lr.size() > 1)
        lr[1] = MNP_LR;
    v42anexa(e);
    parameter_negotiation(e, lr.data(), static_cast<uint32_t>(lr.size()));
    const EcMnp &m = e->mnp;
    if (m.k >= 32 || m.n401 > 256 || e->bis.N2 > V42BIS_ENTRIES || e->bis.N7 > V42BIS_MAX_STRING)
        fail("the negotiation agreed beyond its limits");
    std::vector<uint8_t> line(mnp_async_length(lr.data(), static_cast<uint32_t>(lr.size())));
    transparency_tx(lr.data(), static_cast<uint32_t>(lr.size()), line.data());
    e->estab.async_in_pntr_bak = line.data();
    e->estab.async_in_cntr_bak = static_cast<uint16_t>(line.size());
    v42anexa(e);
    v42anexa(e);
    annex_a_checks(e);
}

// Bytes from the input through the MNP class 5 decoder.
void mnp5_bytes(const uint8_t *data, size_t size)
{
    EngineSide s;
    EcEngine *e = &s.engine;
    annex_a_data_phase(s, 31, 4);
    EcLapm &l = e->lapm;
    const EcMnp5 &c = e->cl5;
    size_t at = 0;
    for (int idle = 0; idle < 3;) {
        while (at < size && l.RR_CNT < MNP_RR_BYTES) {
            l.RR_BUFFER[e->RR_WRITE] = data[at++];
            e->RR_WRITE = static_cast<uint16_t>((e->RR_WRITE + 1) % MNP_RR_BYTES);
            ++l.RR_CNT;
        }
        uint16_t before = l.RR_CNT;
        v42cl5(e);
        idle = at == size && before == l.RR_CNT && !c.repetition_cnt_flag ? idle + 1 : 0;
        s.drainToDte();
        annex_a_checks(e);
        if (c.out_cntr > MNP5_DTE_ROOM || c.d_repetition_cnt > 3 || c.d_header > 7)
            fail("the MNP class 5 decoder beyond its bounds");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    boot_once();
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const uint32_t width = 1 + data[1] % 21;
    data += 2;
    size -= 2;

    if (mode & 0x40) {
        // Bits 2 and 3: V.44 offered, its items numbered 0 to 8.
        uint32_t v44 = (mode & 4 ? V44_CFG_OFFER : 0) | (mode & 8 ? V44_CFG_PLAIN_IDS : 0);
        lapm_frames(data, size, mode & 1, mode & 2, v44);
        return 0;
    }
    if (mode & 0x10) {
        const uint8_t k = data[-1]; // the width byte: a window too
        switch (mode & 3) {
        case 0:
            annex_a_frames(data, size, false, k, mode >> 2);
            break;
        case 1:
            annex_a_frames(data, size, true, k, mode >> 2);
            break;
        case 2:
            annex_a_lr(data, size);
            break;
        default:
            mnp5_bytes(data, size);
            break;
        }
        return 0;
    }
    if (mode & 0x20) {
        if (mode & 4) {
            v44_bytes(data, size, mode & 1 ? 2048 : 512);
            return 0;
        }
        v42bis_bytes(data, size, mode & 1 ? 2048 : 512, mode & 2 ? 6 : 126);
        return 0;
    }

    EcDouble d;
    if (mode & 0x80) {
        // DTE bytes, read in pieces whose sizes the input gives.
        V80_CreateInstance(d.ec.get());
        uint8_t frame[1024];
        size_t at = 0;
        while (at < size) {
            size_t n = 1 + data[at] % 64;
            at += 1;
            n = n > size - at ? size - at : n;
            d.typeFromDte(std::vector<uint8_t>(data + at, data + at + n));
            at += n;
            uint32_t length = 0;
            while (V80_V42VMI_bDTEDataAvailable(d.ec.get(), frame, &length))
                if (length > sizeof frame)
                    fail("frame longer than the buffer");
        }
        return 0;
    }

    const uint32_t framing = mode & 1 ? VMI_FRAMING_HDLC : VMI_FRAMING_ASYNC;
    const uint32_t submode = mode & 2 ? 2 : 1;
    VmiInstance *line = line_of(d, framing, submode);
    if (submode == 2)
        V80_CreateInstance(d.ec.get());
    std::vector<uint32_t> symbols;
    for (size_t i = 0; i + 3 < size; i += 4) {
        uint32_t s;
        std::memcpy(&s, data + i, 4);
        symbols.push_back(s & ((1u << width) - 1));
    }
    for (size_t at = 0; at < symbols.size(); at += 700) {
        uint32_t n = static_cast<uint32_t>(symbols.size() - at < 700 ? symbols.size() - at : 700);
        VMI_symbols_unpack(d.ec.get(), line, symbols.data() + at, n, width);
    }
    for (const auto &f : d.dceFrames)
        if (f.size() >= line->config.maxFrame)
            fail("frame over the maximum delivered");
    d.drainToDte();
    return 0;
}
