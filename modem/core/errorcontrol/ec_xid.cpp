// LAPM parameter negotiation: the values offered from the options, the XID
// frame this side sends, and what a received XID agrees.  Every read of a
// received XID stays inside the frame; a parameter that runs past it ends
// the parsing and what was not read takes its default.
#include "errorcontrol/ec_engine.h"

#include "controller/os/sysdep.h"

namespace
{

const uint8_t kXidControl = 0xAF;
const uint8_t kFormat = 0x82;
const uint8_t kNegotiationGroup = 0x80;
const uint8_t kGroupLength = 19;
const uint16_t kDefaultN401 = 128;
const uint8_t kDefaultWindow = 15;
const uint8_t kMaxWindow = 31;
const uint8_t kBisGroup = 0xF0;
const uint8_t kBisGroupLength = 15;
const uint32_t kBisAfter = 35; // a frame with the group is longer than this
const uint8_t kSetV42[] = {'V', '4', '2'};
const uint8_t kV44List = 0xFF; // opens and closes the V.44 list
const uint8_t kV44Ids = 0x40;  // item numbering unless configuration bit 7
const uint8_t kSetV44[] = {'V', '4', '4'};
const uint32_t kV44Items = 9;

uint16_t min16(uint32_t a, uint32_t b)
{
    return static_cast<uint16_t>(a < b ? a : b);
}

// A value of `n` octets, most significant first; saturates beyond four.
uint32_t big_endian(const uint8_t *v, uint32_t n)
{
    // Taken as huge, so a limit falls back to this side's own offer when the smaller value is
    // chosen. A value of no octets gives 0.
    if (n > 4)
        return 0xFFFFFFFFu;
    uint32_t x = 0;
    for (uint32_t i = 0; i < n; ++i)
        x = (x << 8) | v[i];
    return x;
}

// An information field in bits as bytes, 0 meaning 128.
uint32_t field_bytes(uint32_t bits)
{
    // 1024 bits give 128 bytes; anything below 8 bits gives 0 and so also 128.
    uint32_t n = bits / 8;
    return n ? n : kDefaultN401;
}

void report_agreed(EcEngine *e)
{
    EcLapm &l = e->lapm;
    EcLinkParams &p = e->link;
    p.srej = l.s_rej;
    p.fcs32 = l.V42crc;
    p.n401 = l.n401_tx;
    p.n401Initial = l.n401_txOffer;
    p.txWindow = l.k_tx;
    p.rxWindow = l.k_rx;
    p.p0 = l.p0;
    p.p1 = l.p1;
    p.p2 = l.p2;
    // bis_accept is also set when V.44 is agreed, so this says that some compression runs, and
    // p.v44 tells which.
    p.compression = l.bis_accept;
    const V44Info &v = e->v44.info;
    p.v44 = v.active ? 1 : 0;
    if (v.active) {
        // The status reports V.44's direction, codewords and string length.
        p.p0 = v.direction;
        p.p1 = v.tx.N2;
        p.p2 = v.tx.P2;
    }
}

bool compression_allowed(const EcEngine *e)
{
    // One option bit governs both the V.42bis group and the V.44 list, in sending and in reading.
    return e->OISregisters[2] & 0x80;
}

// P0 as the answerer sends and reads it: the two directions exchanged.
uint8_t exchanged(uint8_t p0)
{
    // 1 becomes 2, 2 becomes 1, 0 and 3 stay; the higher bits are kept.
    return static_cast<uint8_t>((p0 & ~3) | ((p0 & 1) << 1) | ((p0 >> 1) & 1));
}

// The V.42bis group at `at` (its identifier octet): the peer's P0, P1 and
// P2 against ours.  A dictionary or string length outside V.42bis agrees
// no compression.
void read_bis_group(EcEngine *e, const uint8_t *f, uint32_t at, uint32_t length)
{
    EcLapm &l = e->lapm;
    if (at + 3 > length)
        return;
    uint32_t end = at + 3 + f[at + 2];
    if (end > length)
        end = length;
    if (f[at + 2] <= 1)
        return;
    // A group without P0 agrees no direction and so no compression, while a missing P1 or P2
    // leaves this side's offer standing.
    uint8_t p0 = 0;
    uint32_t p1 = l.p1Offer, p2 = l.p2Offer;
    for (at += 3; at + 2 <= end;) {
        uint8_t id = f[at];
        uint32_t n = f[at + 1];
        if (at + 2 + n > end)
            break;
        uint32_t x = big_endian(f + at + 2, n);
        if (id == 1)
            p0 = static_cast<uint8_t>((e->estab.ans_org ? x : exchanged(static_cast<uint8_t>(x))) &
                                      l.p0Offer);
        else if (id == 2)
            p1 = x < l.p1Offer ? x : l.p1Offer;
        else if (id == 3)
            p2 = x < l.p2Offer ? x : l.p2Offer;
        at += 2 + n;
    }
    // Leaves bis_accept at 0, as xid set it before calling, and the earlier P0 to P2 untouched.
    if (p1 < V42BIS_MIN_ENTRIES || p2 < V42BIS_MIN_STRING)
        return;
    l.p0 = p0;
    l.p1 = static_cast<uint16_t>(p1);
    l.p2 = static_cast<uint8_t>(p2);
    if (!compression_allowed(e) || p0 == 0)
        return;
    // The flag and the two register bits belong together; xid clears all three before each new
    // agreement.
    l.bis_accept = 1;
    bmr(e, EC_BMR_LINK) |= EC_LINK_COMPRESSION;
    bmr(e, EC_BMR_MODE) |= EC_MODE_COMPRESSION;
    e->bis.p0 = p0;
    raz(e, p0, l.p1, l.p2);
}

uint8_t *put16(uint8_t *f, uint16_t x)
{
    f[0] = static_cast<uint8_t>(x >> 8);
    f[1] = static_cast<uint8_t>(x);
    return f + 2;
}

// The V.44 list of this side's XID; its length.
uint32_t put_v44_list(EcEngine *e, uint8_t *f)
{
    V44Info &v = e->v44.info;
    // Before an agreement the list offers the largest values and both directions; afterwards it
    // repeats what was agreed. The whole list takes 35 octets at `f`: 6 + 6 + 8 + 6 + 8 and the
    // closing one.
    bool active = v.active != 0;
    uint8_t id = (v.config & V44_CFG_PLAIN_IDS) ? 0 : kV44Ids;
    uint8_t *p = f;
    *p++ = kV44List;
    *p++ = id;
    *p++ = sizeof kSetV44;
    for (uint8_t c : kSetV44)
        *p++ = c;
    const uint8_t one[2] = {static_cast<uint8_t>((v.config & V44_CFG_DECLINE) ? 1 : 0),
                            static_cast<uint8_t>(active ? v.direction : 3)};
    for (int i = 0; i < 2; ++i) {
        *p++ = static_cast<uint8_t>(id + 1 + i);
        *p++ = 1;
        *p++ = one[i];
    }
    const uint16_t n2[2] = {active ? v.tx.N2 : uint16_t(V44_CODEWORDS),
                            active ? v.rx.N2 : uint16_t(V44_CODEWORDS)};
    for (int i = 0; i < 2; ++i) {
        *p++ = static_cast<uint8_t>(id + 3 + i);
        *p++ = 2;
        p = put16(p, n2[i]);
    }
    const uint8_t p2[2] = {active ? v.tx.P2 : uint8_t(V44_MAX_STRING),
                           active ? v.rx.P2 : uint8_t(V44_MAX_STRING)};
    for (int i = 0; i < 2; ++i) {
        *p++ = static_cast<uint8_t>(id + 5 + i);
        *p++ = 1;
        *p++ = p2[i];
    }
    const uint16_t p3[2] = {active ? v.tx.P3 : uint16_t(V44_HISTORY),
                            active ? v.rx.P3 : uint16_t(V44_HISTORY)};
    for (int i = 0; i < 2; ++i) {
        *p++ = static_cast<uint8_t>(id + 7 + i);
        *p++ = 2;
        p = put16(p, p3[i]);
    }
    *p++ = kV44List;
    // While this is set, tx_xid leaves the list out of further XIDs.
    v.itemsSent = 1;
    return static_cast<uint32_t>(p - f);
}

// The peer's V.44 list from `at` (its opening octet).  Every item is read
// by its length inside the frame; values this side cannot work with
// decline V.44.
void read_v44_list(EcEngine *e, const uint8_t *f, uint32_t at, uint32_t length)
{
    V44Info &v = e->v44.info;
    // When V.44 does not count here, the items are still walked but the record stays as it was.
    bool counts = v44_may_offer(e) && compression_allowed(e);
    uint32_t accepted = 0;
    bool usable = true;
    // Working copies: an item the peer leaves out keeps its present value, and the record changes
    // only after the parse has ended.
    V44Side tx = v.tx, rx = v.rx;
    uint8_t direction = v.direction;
    for (at += 1; at + 2 <= length && f[at] != kV44List;) {
        uint8_t id = f[at];
        uint32_t n = f[at + 1];
        // An item cut off by the end of the frame ends the walk; those read before it still count.
        if (at + 2 + n > length)
            break;
        const uint8_t *x = f + at + 2;
        at += 2 + n;
        // Both numberings are understood: 0x43 and 3 are both item 3. Numbers from 9 up are
        // skipped by their length.
        uint32_t item = id >= kV44Ids ? id - kV44Ids : id;
        if (!counts || item >= kV44Items)
            continue;
        uint32_t value = big_endian(x, n);
        switch (item) {
        case 0:
            if (n == sizeof kSetV44 && x[0] == 'V' && x[1] == '4' && x[2] == '4')
                accepted = 1;
            break;
        case 1:
            if (n == 1 && (value & 1))
                accepted = 0;
            break;
        case 2:
            if (n == 1)
                direction = static_cast<uint8_t>(value & 3);
            break;
        case 3:
        case 4:
            if (n == 2) {
                V44Side &s = item == 3 ? tx : rx;
                // 4096 becomes 2048, the size of the codeword tables. 200 is kept but lies below
                // the minimum of 256, so V.44 is declined. The codeword width must follow N2.
                s.N2 = static_cast<uint16_t>(value < V44_CODEWORDS ? value : V44_CODEWORDS);
                s.codewordBits = v44_codeword_bits(s.N2);
                usable = usable && s.N2 >= V44_MIN_CODEWORDS;
            }
            break;
        case 5:
        case 6:
            if (n == 1) {
                (item == 5 ? tx : rx).P2 = static_cast<uint8_t>(value);
                usable = usable && value >= V44_MIN_STRING;
            }
            break;
        default:
            if (n == 2) {
                V44Side &s = item == 7 ? tx : rx;
                // Capped at 6144, the size of the decoder's history array.
                s.P3 = static_cast<uint16_t>(value < V44_HISTORY ? value : V44_HISTORY);
                usable = usable && s.P3 >= V44_MIN_HISTORY;
            }
            break;
        }
    }
    if (!counts)
        return;
    v.tx = tx;
    v.rx = rx;
    v.direction = direction;
    // A side that declines in its own list agrees no V.44 either.
    v.accepted = usable && !(v.config & V44_CFG_DECLINE) ? accepted : 0;
}

} // namespace

uint8_t compressed_directions(const EcEngine *e)
{
    // bis_accept stands for either kind of compression; without it no direction is compressed.
    if (!e->lapm.bis_accept)
        return 0;
    return e->v44.info.active ? e->v44.info.direction & 3 : e->bis.p0;
}

void init_v42_hand_shake(EcEngine *e)
{
    EcLapm &l = e->lapm;
    // Clears the whole link state, with xid_rec and the agreed values, so it has to come before
    // the offers are filled in.
    sysdep_memset(&l, 0, sizeof l);
    const uint8_t *o = e->OISregisters;
    // Kept as the amounts tx_xid adds to its option octets: 4 turns 0x8A into 0x8E, and the
    // loop-back's 0x20 turns 0x89 into 0xA9.
    l.s_rejOffer = (o[8] & 0x80) ? 4 : 0;
    l.V42crcOffer = (o[8] & 0x40) ? 1 : 0;
    l.loopbOffer = (o[9] & 0x80) ? 0x20 : 0;
    // Two option bits give 64, 128, 192 or 256 bytes.
    l.n401_txOffer = static_cast<uint16_t>(64 + 64 * ((o[1] >> 4) & 3));
    l.n401_rxOffer = LAPM_MAX_N401;
    l.k_txOffer = o[9] & 0x1F;
    l.k_rxOffer = kMaxWindow;
    l.p0Offer = (o[11] >> 2) & 3;
    uint8_t d = (o[19] >> 6) & 3;
    // 0 gives 512 entries, 1 gives 1024, 2 and 3 give 2048.
    l.p1Offer = d == 0 ? 512 : d == 1 ? 1024 : 2048;
    // Six option bits give string lengths from 6 to 69.
    l.p2Offer = static_cast<uint8_t>((o[19] & 0x3F) + 6);
    l.p0 = l.p0Offer;
    l.p1 = l.p1Offer;
    l.p2 = l.p2Offer;
    // Until an XID agrees otherwise, the offer is what is in use.
    l.s_rej = l.s_rejOffer;
    l.V42crc = l.V42crcOffer;
    l.loopb = l.loopbOffer;
    l.n401_tx = l.n401_txOffer;
    l.n401_rx = l.n401_rxOffer;
    l.k_tx = l.k_txOffer;
    l.k_rx = l.k_rxOffer;
    l.tx_max_packet_size = static_cast<uint16_t>(l.n401_tx + 3);
    l.testSize = min16(l.n401_tx, l.n401_rx);
    l.timer_t401_max = 400 + 10u * (o[8] & 0x3F);
    l.n400 = static_cast<uint8_t>(o[0] >> 4);
    // 1 on the originating side. P0 is sent and read unchanged there and exchanged on the other
    // side.
    e->estab.ans_org = (e->REQ_LINK & EC_REQ_ORIGINATE) ? 1 : 0;
    e->RR_WRITE = 0;
    e->TM_CNT = 0;
    // Runs after the offers are copied, so the status holds usable values even if no XID ever
    // comes.
    report_agreed(e);
}

uint32_t tx_xid(EcEngine *e, uint8_t *f)
{
    const EcLapm &l = e->lapm;
    // A response answers with what was agreed; a command offers.
    bool agreed = l.xid_rec != 0;
    uint16_t n401tx = agreed ? l.n401_tx : l.n401_txOffer;
    uint16_t n401rx = agreed ? l.n401_rx : l.n401_rxOffer;
    uint8_t ktx = agreed ? l.k_tx : l.k_txOffer;
    uint8_t krx = agreed ? l.k_rx : l.k_rxOffer;
    uint8_t srej = agreed ? l.s_rej : l.s_rejOffer;
    uint8_t test = agreed ? l.loopb : l.loopbOffer;
    uint8_t fcs = agreed ? l.V42crc : l.V42crcOffer;
    uint32_t n = 0;
    f[n++] = lapm_address(e, l.cr_tx);
    f[n++] = kXidControl;
    f[n++] = kFormat;
    f[n++] = kNegotiationGroup;
    f[n++] = 0;
    // Counts parameters 3 and 5 to 8 with their headers: 5 + 4 + 4 + 3 + 3 = 19. A receiver finds
    // the next group by it, so it must change with them.
    f[n++] = kGroupLength;
    f[n++] = 0x03;
    f[n++] = 0x03;
    f[n++] = static_cast<uint8_t>(0x8A + srej);
    f[n++] = static_cast<uint8_t>(0x89 + test);
    f[n++] = fcs;
    // Sizes travel in bits: 128 bytes go out as 1024, octets 04 00.
    uint16_t bits[2] = {static_cast<uint16_t>(n401tx * 8), static_cast<uint16_t>(n401rx * 8)};
    for (int i = 0; i < 2; ++i) {
        f[n++] = static_cast<uint8_t>(0x05 + i);
        f[n++] = 0x02;
        f[n++] = static_cast<uint8_t>(bits[i] >> 8);
        f[n++] = static_cast<uint8_t>(bits[i]);
    }
    f[n++] = 0x07;
    f[n++] = 0x01;
    f[n++] = ktx;
    f[n++] = 0x08;
    f[n++] = 0x01;
    f[n++] = krx;
    // A command offers the group; a response carries it only if compression was agreed.
    if (compression_allowed(e) && (l.cr_tx || l.bis_accept)) {
        uint8_t p0 = agreed && l.bis_accept ? l.p0 : l.p0Offer;
        uint16_t p1 = agreed && l.bis_accept ? l.p1 : l.p1Offer;
        uint8_t p2 = agreed && l.bis_accept ? l.p2 : l.p2Offer;
        f[n++] = kBisGroup;
        f[n++] = 0x00;
        // Set identifier 5, P0 3, P1 4 and P2 3 octets make 15.
        f[n++] = kBisGroupLength;
        f[n++] = 0x00;
        f[n++] = sizeof kSetV42;
        for (uint8_t c : kSetV42)
            f[n++] = c;
        f[n++] = 0x01;
        f[n++] = 0x01;
        // P0 travels as the originator sees it: an answerer's 1 goes out as 2, and the originator
        // takes the 2 as it is.
        f[n++] = e->estab.ans_org ? p0 : exchanged(p0);
        f[n++] = 0x02;
        f[n++] = 0x02;
        f[n++] = static_cast<uint8_t>(p1 >> 8);
        f[n++] = static_cast<uint8_t>(p1);
        f[n++] = 0x03;
        f[n++] = 0x01;
        f[n++] = p2;
    }
    const V44Info &v = e->v44.info;
    // The originator offers the list unasked; the answerer sends it only after it has accepted
    // V.44.
    if (v44_may_offer(e) && compression_allowed(e) && (v.accepted || e->estab.ans_org) &&
        !v.itemsSent)
        n += put_v44_list(e, f + n);
    return n;
}

void xid(EcEngine *e, const uint8_t *f, uint32_t length)
{
    // `f` starts at the control octet.
    EcLapm &l = e->lapm;
    l.xid_sent = 0;
    // From now on tx_xid sends the agreed values in place of the offers.
    l.xid_rec = 1;
    bool have3 = false, have5 = false, have6 = false, have7 = false, have8 = false;
    uint8_t srej = 0, test = 0, fcs = 0;
    uint32_t end = 0;
    // A frame too short for the group header leaves `end` at 0, so each parameter takes its
    // default and no further group is looked for.
    if (length >= 5) {
        end = 5 + f[4];
        if (end > length)
            end = length;
        uint32_t at = 5;
        while (at + 2 <= end) {
            uint8_t id = f[at];
            uint32_t n = f[at + 1];
            if (at + 2 + n > end)
                break; // runs past the group or the frame
            const uint8_t *v = f + at + 2;
            uint32_t x = big_endian(v, n);
            switch (id) {
            case 3:
                have3 = true;
                // An option is on only if the peer asks for it and this side offered it.
                srej = (n >= 1 && (v[0] & 0x04)) ? l.s_rejOffer : 0;
                test = (n >= 2 && (v[1] & 0x20)) ? l.loopbOffer : 0;
                fcs = (n >= 3 && v[2]) ? l.V42crcOffer : 0;
                break;
            case 5:
                have5 = true;
                // The peer's transmit size limits what this side receives, and parameter 6, its
                // receive size, what this side sends. Neither goes above the own offer: 2048 bits
                // against an offer of 128 bytes agree 128.
                l.n401_rx = min16(field_bytes(x), l.n401_rxOffer);
                break;
            case 6:
                have6 = true;
                l.n401_tx = min16(field_bytes(x), l.n401_txOffer);
                break;
            case 7:
                have7 = true;
                // Windows cross over in the same way; 0 stands for the default of 15.
                l.k_rx = static_cast<uint8_t>(min16(x ? x : kDefaultWindow, l.k_rxOffer));
                break;
            case 8:
                have8 = true;
                l.k_tx = static_cast<uint8_t>(min16(x ? x : kDefaultWindow, l.k_txOffer));
                break;
            default:
                break;
            }
            at += 2 + n;
        }
    }
    l.s_rej = have3 ? srej : 0;
    l.loopb = have3 ? test : 0;
    l.V42crc = have3 ? fcs : 0;
    if (!have5)
        l.n401_rx = kDefaultN401;
    // The default does not raise a smaller offer: an offer of 64 stays 64, one of 256 becomes 128.
    if (!have6)
        l.n401_tx = min16(l.n401_txOffer, kDefaultN401);
    // Depends on n401_tx, so it is worked out after the default above.
    l.tx_max_packet_size = static_cast<uint16_t>(l.n401_tx + 3);
    if (!have7)
        l.k_rx = kDefaultWindow;
    if (!have8)
        l.k_tx = static_cast<uint8_t>(min16(l.k_txOffer, kDefaultWindow));
    l.testSize = min16(l.n401_rx, l.n401_tx);
    // A repeated XID agrees afresh: without a usable group the compressor
    // must not go on moving data the link pass now moves itself.
    l.bis_accept = 0;
    e->bis.p0 = 0;
    bmr(e, EC_BMR_LINK) &= static_cast<uint8_t>(~EC_LINK_COMPRESSION);
    bmr(e, EC_BMR_MODE) &= static_cast<uint8_t>(~EC_MODE_COMPRESSION);
    uint32_t next = end;
    // The group counts only directly behind the negotiation group. The step past it uses its
    // declared length, which may point beyond the frame; the test before the V.44 list catches
    // that.
    if (end && end < length && f[end] == kBisGroup && length > kBisAfter) {
        read_bis_group(e, f, end, length);
        if (end + 3 <= length)
            next = end + 3 + f[end + 2];
    }
    e->enciphering = 0;
    // V.44 too is agreed afresh: an XID without the list leaves it off on
    // both sides, whichever XID was lost before.
    V44Info &v = e->v44.info;
    v.accepted = 0;
    v.active = 0;
    // Back to V.42bis first, so a V.44 choice from an earlier XID does not outlive this one.
    e->V42CompressFunction = v42bis;
    if (next && next < length && f[next] == kV44List)
        read_v44_list(e, f, next, length);
    // V.44 takes precedence even if the V.42bis group was agreed too.
    if (v.accepted) {
        l.bis_accept = 1;
        bmr(e, EC_BMR_LINK) |= EC_LINK_COMPRESSION;
        bmr(e, EC_BMR_MODE) |= EC_MODE_COMPRESSION;
        v.active = 1;
        e->V42CompressFunction = V44_Main;
        // Comes after read_v44_list has stored the agreed sizes in the record.
        V44_Create(e);
    }
    // Has to follow the V.44 decision, as an active V.44 replaces P0 to P2 in the status.
    report_agreed(e);

    // A command is answered and nothing more. The steps below belong to the side whose own XID has
    // just been answered.
    if (l.cr_rx) {
        // This side answers: its XID as the response.
        l.tx_frame_number = LAPM_XID;
        l.cr_tx = 0;
        l.pf_tx = l.pf_rx;
        return;
    }
    if (l.V42crc)
        change_to_32_crc(e);
    // The link is set up next: SABME as a command with the poll bit, and the T401 timer started
    // for the reply.
    l.tx_frame_number = LAPM_SABME;
    l.cr_tx = 1;
    l.pf_tx = 1;
    l.timer_recovery_condition = 0;
    l.retransmissions = 0;
    l.t401On = 1;
    l.t401Start = e->TIM_10MS;
    l.sabme_sent = 1;
}

void InitV42CompressFunction(EcEngine *e, uint32_t v44Config, uint32_t v44Period,
                             uint32_t v44Threshold)
{
    // V.42bis is the starting choice; an XID that agrees V.44 replaces it.
    e->V42CompressFunction = v42bis;
    V44_InitDefaultData(e, v44Config, v44Period, v44Threshold);
}

EcCompressFunction GetV42BisOrV44CompressFunction(EcEngine *e)
{
    // The choice can change with each received XID, so a pointer kept from before may be out of
    // date.
    return e->V42CompressFunction;
}

void ClearV42CompressFunction(EcEngine *e)
{
    V44_Delete(e);
}
