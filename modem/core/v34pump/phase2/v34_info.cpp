#include "v34pump/phase2/v34_info.h"

#include "v34pump/params/v34_params.h"

namespace
{

const uint32_t kSync[8] = {0, 1, 1, 1, 0, 0, 1, 0};
// Between repeated frames the bits before the data end in 1, 1 (fill or
// the copy) and the sync's last four, 0, 0, 1, 0: the register's newest
// six bits then read 110010.
const uint32_t kRepeatStart = 0x32;
const uint32_t kRepeatStartMask = 0x3f;

// Where a frame's CRC lies and which bits it covers (12 up to the CRC).
struct Layout {
    int crc;  // first CRC bit; the data are 12 .. crc - 1
    int sent; // bits sent in one transmission
};

Layout info0_layout(bool extended)
{
    return extended ? Layout{P2_INFO0_EXTENDED_CRC, P2_INFO0_EXTENDED_SENT}
                    : Layout{P2_INFO0_CRC, P2_INFO0_SENT};
}

Layout info1_layout(bool caller)
{
    return caller ? Layout{P2_INFO1C_CRC, P2_INFO1C_SENT} : Layout{P2_INFO1A_CRC, P2_INFO1A_SENT};
}

void put_fill_and_sync(uint32_t *bits)
{
    for (int k = 0; k < 4; ++k)
        bits[k] = 1;
    for (int k = 0; k < 8; ++k)
        bits[P2_INFO_SYNC + k] = kSync[k];
}

// The CRC after the data, four fill bits and the copy of bits 0 to 7.
void close_frame(uint32_t *bits, const Layout &layout, int kind, int mode, int extended)
{
    uint32_t reg[P2_CRC_CELLS];
    init_CRC(reg);
    calc_CRC(bits, reg, kind, mode, extended);
    for (int k = 0; k < P2_CRC_CELLS; ++k)
        bits[layout.crc + k] = reg[k];
    const int fill = layout.crc + P2_CRC_CELLS;
    for (int k = 0; k < 4; ++k)
        bits[fill + k] = 1;
    for (int k = 0; k < 8; ++k)
        bits[fill + 4 + k] = bits[k];
}

bool one(int32_t v)
{
    return v != 0;
}

} // namespace

extern "C" {

int P2_INFO0_IsExtended(const p2_info_t *info)
{
    return info->info0_extra && info->is_caller ? 1 : 0;
}

void P2_INFO0_SetExtraBits(p2_info_t *info, const uint8_t *bits)
{
    for (int k = 0; k < P2_INFO0_EXTRA_BITS; ++k)
        info->extra_bits[k] = bits[k] & 1;
}

void P2_INFO0_GetExtraBits(const p2_info_t *info, uint8_t *bits)
{
    for (int k = 0; k < P2_INFO0_EXTRA_BITS; ++k)
        bits[k] = info->extra_bits[k];
}

void Info0Init(p2_info_t *info, p2_config_obj_t *cfg)
{
    const v34params_obj_t *p = GetV34ParamPtr();
    uint32_t *b = info->info0_tx;
    for (int k = 0; k < P2_INFO0_TX_BITS; ++k)
        b[k] = 0;
    put_fill_and_sync(b);
    b[P2_INFO0_BAUD_2743] = one(p->BAUD_2743);
    b[P2_INFO0_BAUD_2800] = one(p->BAUD_2800);
    b[P2_INFO0_BAUD_3429] = one(p->BAUD_3429);
    for (int k = 0; k < 4; ++k)
        b[P2_INFO0_CARRIERS + k] = one(cfg->words[3 + k]);
    b[P2_INFO0_TX_3429] = one(p->BAUD_3429);
    b[P2_INFO0_POWER_REDUCTION] = one(cfg->words[8]);
    for (int k = 0; k < 3; ++k)
        b[P2_INFO0_RATE_DIFFERENCE + k] = one(cfg->words[9 + k]);
    b[P2_INFO0_RESERVED] = 0;
    b[P2_INFO0_1664_POINTS] = one(p->ENABLE_336_OPERATION);
    b[P2_INFO0_CLOCK] = b[P2_INFO0_CLOCK + 1] = 0;
    cfg->words[12] = cfg->words[13] = 0;
    if (P2_INFO0_IsExtended(info))
        for (int k = 0; k < P2_INFO0_EXTRA_BITS; ++k)
            b[P2_INFO0_EXTRA + k] = info->extra_bits[k] & 1;
}

void Set_INFO0(p2_info_t *info, int ack)
{
    const int extended = P2_INFO0_IsExtended(info);
    info->info0_tx[P2_INFO0_ACK] = ack ? 1 : 0;
    close_frame(info->info0_tx, info0_layout(extended), P2_INFO_KIND_INFO0, 0, extended);
}

void Set_INFO1(p2_info_t *info)
{
    put_fill_and_sync(info->info1_tx);
    const bool caller = info->is_caller != 0;
    close_frame(info->info1_tx, info1_layout(caller), P2_INFO_KIND_INFO1, caller ? 0 : 1, 0);
}

void init_CRC(uint32_t reg[P2_CRC_CELLS])
{
    for (int k = 0; k < P2_CRC_CELLS; ++k)
        reg[k] = 1;
}

void calc_CRC(const uint32_t *bits, uint32_t reg[P2_CRC_CELLS], int kind, int mode, int extended)
{
    int last;
    if (kind == P2_INFO_KIND_INFO0)
        last = extended ? P2_INFO0_EXTENDED_CRC - 1 : P2_INFO0_CRC - 1;
    else
        last = mode == 0 ? P2_INFO1C_CRC - 1 : P2_INFO1A_CRC - 1;
    for (int k = P2_INFO_DATA; k <= last; ++k) {
        const uint32_t f = reg[0] ^ (bits[k] & 1);
        for (int c = 0; c < P2_CRC_CELLS - 1; ++c)
            reg[c] = reg[c + 1];
        reg[3] ^= f;
        reg[10] ^= f;
        reg[15] = f;
    }
}

void P2_info_collector_start(p2_info_t *info)
{
    info->detector = P2_DETECT_SYNC_END;
    info->shift = 0;
    info->shifted = 0;
    info->whole_sync = 0;
    info->index = P2_INFO_DATA;
    info->report = P2_REPORT_BUSY;
}

int info_bit_processor(p2_info_t *info, uint32_t bit, int kind)
{
    bit &= 1;
    info->shift = (info->shift << 1) | bit;
    if (info->shifted < 32)
        ++info->shifted;
    if (info->detector == P2_DETECT_SYNC_END) {
        // After a detected start the register holds the sync's last bits
        // only: its closing 1, 0 ends it.  Between repeated frames fill
        // and ones of the copy come first, where a 1, 0 would end it early.
        const bool end = info->whole_sync ? info->shifted >= 6 &&
                                                (info->shift & kRepeatStartMask) == kRepeatStart
                                          : (info->shift & 3) == 2;
        if (end) {
            info->detector = P2_DETECT_COLLECTING;
            info->index = P2_INFO_DATA;
        }
        info->report = P2_REPORT_BUSY;
        return info->report;
    }
    if (info->detector != P2_DETECT_COLLECTING)
        return info->report;

    uint32_t *frame;
    int complete, crc_at, mode = 0, extended = 0;
    if (kind == P2_INFO_KIND_INFO0) {
        frame = info->info0_rx;
        // The answerer expects the caller's extended frame.
        extended = info->info0_extra && !info->is_caller;
        complete = extended ? 62 : 49;
        crc_at = extended ? P2_INFO0_EXTENDED_CRC : P2_INFO0_CRC;
    } else if (kind == P2_INFO_KIND_INFO1) {
        frame = info->info1_rx;
        // The answerer receives INFO1c, the caller INFO1a.
        mode = info->is_caller ? 1 : 0;
        complete = mode == 0 ? 109 : 70;
        crc_at = mode == 0 ? P2_INFO1C_CRC : P2_INFO1A_CRC;
    } else {
        info->marks[info->index % P2_MARK_BITS] = bit;
        if (info->index < INT32_MAX)
            ++info->index;
        info->report = P2_REPORT_BUSY;
        return info->report;
    }
    frame[info->index++] = bit;
    if (info->index < complete) {
        info->report = P2_REPORT_BUSY;
        return info->report;
    }
    uint32_t reg[P2_CRC_CELLS];
    init_CRC(reg);
    calc_CRC(frame, reg, kind, mode, extended);
    bool good = true;
    for (int k = 0; k < P2_CRC_CELLS; ++k)
        good = good && reg[k] == frame[crc_at + k];
    if (good && kind == P2_INFO_KIND_INFO0)
        for (int k = 0; k < P2_INFO0_RX_BITS; ++k)
            info->info0_confirmed[k] = info->info0_rx[k];
    info->report = good ? P2_REPORT_FRAME_GOOD : P2_REPORT_CRC_ERROR;
    // The next frame is taken without a new start detection.
    info->detector = P2_DETECT_SYNC_END;
    info->shift = 0;
    info->shifted = 0;
    info->whole_sync = 1;
    info->index = P2_INFO_DATA;
    return info->report;
}
}
