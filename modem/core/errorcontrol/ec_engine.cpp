// The engine's commands, responses, scheduler phases, timers, link-made and
// reset paths, break bookkeeping, and the data-mode passes of connections
// without error control.
#include "errorcontrol/ec_engine.h"

#include "controller/os/sysdep.h"

namespace
{

// Request tables by error-control mode: before a link, and with one up.
const uint8_t link_att_tbl[8] = {0x01, 0x10, 0x82, 0x83, 0x84, 0x86, 0x87, 0x85};
const uint8_t onl_att_tbl[8] = {0x86, 0x00, 0x82, 0x82, 0x84, 0x86, 0x86, 0x84};

const int32_t kDrainTicks = 100;
const int32_t kDisconnectTicks = 100;
const int32_t kFinalWaitTicks = 10;
const uint16_t kDefaultBreak = 30;
const uint8_t kDenseVariant = 0x10;

bool requested(const EcEngine *e)
{
    return e->STATUS_BITS & EC_ST_LINK_REQUESTED;
}

uint8_t speed_code(const EcEngine *e)
{
    return e->OISregisters[7] & 0x1F;
}

// Accepts the parameter block: false (after response 1) when its bytes do
// not sum to 0.
bool get_OIS(EcEngine *e)
{
    uint8_t sum = 0;
    for (uint32_t i = 0; i < EC_PARAMETERS; ++i)
        sum = static_cast<uint8_t>(sum + e->cmd_parameter_buffer[i]);
    if (sum != 0) {
        cmd_resp_to_host(e, EC_RSP_CHECKSUM);
        return false;
    }
    for (uint32_t i = 0; i < EC_OPTIONS; ++i)
        e->OISregisters[i] = e->cmd_parameter_buffer[i];
    configure_ECDC(e);
    return true;
}

uint8_t n401_code(uint16_t n401)
{
    return n401 == 128 ? 1 : n401 == 192 ? 2 : n401 == 256 ? 3 : 0;
}

uint8_t dictionary_code(uint16_t p1)
{
    switch (p1) {
    case 1024:
        return 1;
    case 2048:
        return 2;
    case 4096:
        return 3;
    case 8192:
        return 4;
    case 16384:
        return 5;
    default:
        return 0;
    }
}

// Bytes 1 to 6 of the link-status responses.
void status_bytes(EcEngine *e, uint8_t *b)
{
    for (int i = 1; i <= 6; ++i)
        b[i] = 0;
    if (!link_up(e))
        return;
    const EcLinkParams &l = e->link;
    if (ec_mnp_active(e)) {
        b[1] = static_cast<uint8_t>((l.mnpFixedField ? 0x02 : 0) | (l.mnpMaxInfo ? 0x04 : 0) |
                                    ((l.mnpBlock & 3) << 5) | (l.mnpBitOriented ? 0x80 : 0));
        b[2] = l.mnpBitOriented ? 0x40 : 0x30;
        b[4] = l.mnpClass5 ? 0xC0 : 0;
        uint8_t k = l.mnpWindow;
        b[5] = static_cast<uint8_t>((k & 0x1F) | ((k & 0x10) << 3));
        b[6] = static_cast<uint8_t>(k << 4);
    } else if (ec_lapm_active(e)) {
        uint16_t n401 = l.n401 < l.n401Initial ? l.n401 : l.n401Initial;
        b[1] = static_cast<uint8_t>((l.srej ? 0x08 : 0) | (l.fcs32 ? 0x10 : 0) |
                                    (n401_code(n401) << 5) | 0x80);
        b[2] = 0x50;
        b[3] = static_cast<uint8_t>(l.p2 * 4);
        if (l.v44)
            b[4] |= 0x01;
        if (l.compression)
            b[4] |= static_cast<uint8_t>(((l.p0 & 3) << 6) | (dictionary_code(l.p1) << 3));
        b[5] = static_cast<uint8_t>((l.txWindow & 0x1F) | ((l.rxWindow & 0x10) << 3));
        b[6] = static_cast<uint8_t>(l.rxWindow << 4);
    } else {
        b[2] = ec_direct_active(e) ? 0x10 : 0x20;
    }
}

// Data without error control: a chunk from the DTE goes whole when the
// line takes it; what the line delivered moves as far as the DTE has
// room, the rest stays in order for a later pass.
void move_dte_to_dce(EcEngine *e)
{
    uint8_t *src;
    uint32_t n;
    if (!dte_get_rx_data(e, &src, &n))
        return;
    uint8_t *dst;
    uint32_t room = dce_set_tx_data(e, &dst);
    if (room < n)
        return;
    sysdep_memcpy(dst, src, n);
    dce_tx_data_done(e, n);
    dte_rx_data_done(e);
    e->DTE_INAC_TIM = 0;
}

void move_dce_to_dte(EcEngine *e)
{
    uint8_t *src;
    uint32_t n;
    if (dce_get_rx_data(e, &src, &n) || n == 0)
        return;
    uint8_t *dst;
    uint32_t room = dte_set_tx_data(e, &dst);
    uint32_t m = n < room ? n : room;
    if (m == 0)
        return;
    sysdep_memcpy(dst, src, m);
    dte_tx_data_done(e, m);
    e->dce_rx_buffer.H = static_cast<uint16_t>(e->dce_rx_buffer.R + m);
    dce_rx_data_done(e);
    e->DCE_INAC_TIM = 0;
}

void run_compression(EcEngine *e)
{
    if (e->V42CompressFunction)
        e->V42CompressFunction(e);
}

void protocol_pass(EcEngine *e)
{
    if (ec_lapm_active(e)) {
        if (bmr(e, EC_BMR_MODE) & EC_MODE_COMPRESSION)
            run_compression(e);
        v42(e);
    } else if (ec_mnp_active(e)) {
        if (bmr(e, EC_BMR_MODE) & EC_MODE_COMPRESSION) {
            if (bmr(e, EC_BMR_MODE) & EC_MODE_V42BIS_IN_MNP)
                run_compression(e);
            else
                v42cl5(e);
        }
        v42anexa(e);
    }
}

void clear_all_buffers(EcEngine *e)
{
    dce_clr_rx_buff(e);
    dce_clr_tx_buff(e);
    dte_clr_rx_buff(e);
    dte_clr_tx_buff(e);
}

} // namespace

void ec_engine_init(EcEngine *e, EcModule *ec)
{
    sysdep_memset(e, 0, sizeof(*e));
    e->ec = ec;
    e->V42VMI_mode = V42VMI_MODE_IDLE;
    e->interface_data.code = EC_IF_IDLE;
    e->interface_data.speed = 14;
    e->interface_data.variant = kDenseVariant;
    e->interface_data.emptyWords = 1024;
    e->dteRxReleased = 1;
    e->STATUS_BITS = EC_ST_DATA_STOPPED;
    e->scm_main_phase = EC_PH_IDLE;
}

bool ec_lapm_active(const EcEngine *e)
{
    return e->BMRregisters[EC_BMR_LINK] & EC_LINK_LAPM;
}

bool ec_mnp_active(const EcEngine *e)
{
    return e->BMRregisters[EC_BMR_MODE] & EC_MODE_MNP;
}

bool ec_direct_active(const EcEngine *e)
{
    return e->BMRregisters[EC_BMR_DIRECT] & (EC_DIRECT_VARIANT_A | EC_DIRECT_VARIANT_B);
}

void setup_timer(EcEngine *e, uint32_t *timer, int32_t n)
{
    *timer = e->TIM_10MS + static_cast<uint32_t>(n);
}

bool timer_expired(const EcEngine *e, uint32_t timer)
{
    return e->TIM_10MS >= timer;
}

uint8_t ec_ratio_code(uint32_t x)
{
    // x > 1024 / r with r in quarters: x * r4 > 4096.
    static const uint8_t kQuarters[] = {5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28};
    if (x >= 1024)
        return 0;
    for (uint32_t i = 0; i < sizeof kQuarters; ++i)
        if (x * kQuarters[i] > 4096)
            return static_cast<uint8_t>(0x10 * (i + 1));
    return 0xF0;
}

void cmd_resp_to_host(EcEngine *e, uint8_t code)
{
    uint8_t *b = e->cmd_response_buffer;
    e->last_response = code;
    for (uint32_t i = 0; i < EC_RESPONSE_BYTES; ++i)
        b[i] = 0;
    b[0] = code;
    switch (code) {
    case EC_RSP_LINK_STATUS:
        status_bytes(e, b);
        break;
    case EC_RSP_RESET:
        b[1] = e->fhud_failed ? 1 : 0;
        e->fhud_failed = 0;
        break;
    case EC_RSP_STATISTICS:
        b[1] = ec_ratio_code(e->last_nb_out);
        b[2] = static_cast<uint8_t>(e->transmitted_frames >> 4);
        b[3] = static_cast<uint8_t>((e->transmitted_frames & 0x0F) << 4);
        b[4] = static_cast<uint8_t>(e->retransmitted_frames >> 4);
        b[5] = static_cast<uint8_t>((e->retransmitted_frames & 0x0F) << 4);
        e->transmitted_frames = 0;
        e->retransmitted_frames = 0;
        break;
    case EC_RSP_FULL_STATUS:
        status_bytes(e, b);
        if (link_up(e) && (e->STATUS_BITS & EC_ST_DATA_STOPPED))
            b[7] |= 0x80;
        if (e->STATUS_BITS & (EC_ST_LINK_REQUESTED | EC_ST_LINK_UP))
            b[7] |= 0x40;
        if (e->ecdc_self_test == 2)
            b[7] |= 0x20;
        break;
    default:
        break;
    }
    TCI_tx_response(e, b);
}

void configure_ECDC(EcEngine *e)
{
    uint32_t mode = e->OISregisters[0] & 7;
    e->REQ_LINK = link_up(e) ? onl_att_tbl[mode] : link_att_tbl[mode];
    if (speed_code(e) <= 1) {
        e->REQ_LINK &=
            static_cast<uint8_t>(~(EC_REQ_EC | EC_REQ_NO_EC_AT_SPEED | EC_REQ_LAPM | EC_REQ_MNP));
        e->REQ_LINK |= EC_REQ_NO_EC_AT_SPEED;
    }
    e->DTE_INAC_TIM = 0;
    e->DCE_INAC_TIM = 0;
    if (link_up(e))
        re_configure_dce(e);
}

void configure_dce(EcEngine *e, uint32_t code)
{
    uint8_t variant;
    uint8_t iface;
    switch (code) {
    case 0:
        iface = EC_IF_CHARACTERS;
        variant = kDenseVariant;
        break;
    case 100:
        iface = EC_IF_CHARACTERS;
        variant = 0xFF;
        break;
    case 101:
        iface = EC_IF_CHARACTERS;
        variant = 0xFE;
        break;
    default:
        iface = static_cast<uint8_t>(code);
        variant = e->OISregisters[6] & 0x18;
        break;
    }
    dce_set_interface(e, iface, speed_code(e), variant, e->OISregisters + 12);
}

void re_configure_dce(EcEngine *e)
{
    uint32_t code = EC_IF_CHARACTERS;
    if (ec_lapm_active(e))
        code = e->link.fcs32 ? EC_IF_HDLC_FCS32 : EC_IF_HDLC;
    else if (ec_mnp_active(e))
        code = e->link.mnpBitOriented ? EC_IF_HDLC : 101;
    else if (bmr(e, EC_BMR_DIRECT) & EC_DIRECT_VARIANT_A)
        code = EC_IF_DIRECT_3;
    else if (bmr(e, EC_BMR_DIRECT) & EC_DIRECT_VARIANT_B)
        code = (e->OISregisters[6] & 0x80) ? EC_IF_DIRECT_2 : EC_IF_DIRECT_1;
    configure_dce(e, code);
}

void TCI_sw_reset(EcEngine *e)
{
    e->REQ_LINK = 0;
    e->STATUS_BITS = EC_ST_DATA_STOPPED;
    bmr(e, EC_BMR_DIRECT) = 0;
    bmr(e, EC_BMR_LINK) = 0;
    bmr(e, EC_BMR_MODE) = 0;
    configure_dce(e, EC_IF_IDLE);
    clear_all_buffers(e);
    e->estab.keptPending = 0;
    e->scm_main_phase = EC_PH_IDLE;
    cmd_resp_to_host(e, EC_RSP_RESET);
}

void cmd_MAKE_LINK(EcEngine *e)
{
    if (requested(e))
        return;
    if (link_up(e)) {
        cmd_resp_to_host(e, EC_RSP_LINK_STATUS);
        return;
    }
    if (!get_OIS(e))
        return;
    if (e->OISregisters[7] & 0x80)
        e->REQ_LINK |= EC_REQ_ORIGINATE;
    e->STATUS_BITS |= EC_ST_LINK_REQUESTED;
}

namespace
{

// The three link commands on a link without error control; originate: 1
// set, 0 clear (and answer), -1 from option 7.
void start_ec_link(EcEngine *e, int originate)
{
    if (requested(e))
        return;
    if (!link_up(e)) {
        TCI_sw_reset(e);
        return;
    }
    if (ec_lapm_active(e) || ec_mnp_active(e)) {
        cmd_resp_to_host(e, EC_RSP_LINK_STATUS);
        return;
    }
    if (!get_OIS(e))
        return;
    bool orig = originate < 0 ? (e->OISregisters[7] & 0x80) != 0 : originate > 0;
    if (orig) {
        e->REQ_LINK |= EC_REQ_ORIGINATE;
    } else {
        e->REQ_LINK &= static_cast<uint8_t>(~EC_REQ_ORIGINATE);
        if (originate == 0)
            e->REQ_LINK |= EC_REQ_ANSWER;
    }
    e->STATUS_BITS |= EC_ST_LINK_REQUESTED;
}

} // namespace

void cmd_INIT_LINK(EcEngine *e)
{
    start_ec_link(e, 1);
}

void cmd_ACC_LINK(EcEngine *e)
{
    start_ec_link(e, 0);
}

void cmd_NORM_LINK(EcEngine *e)
{
    start_ec_link(e, -1);
}

void cmd_OIS(EcEngine *e)
{
    if (!requested(e)) {
        if (!get_OIS(e))
            return;
        e->REQ_LINK &=
            static_cast<uint8_t>(~(EC_REQ_EC | EC_REQ_ANSWER | EC_REQ_LAPM | EC_REQ_MNP));
    }
    cmd_resp_to_host(e, EC_RSP_DONE);
}

void cmd_HALT(EcEngine *e)
{
    uint8_t argument = e->cmd_parameter_buffer[0];
    if (link_up(e) && argument != 2 && !ec_direct_active(e)) {
        int32_t timeout = (e->OISregisters[18] & 0x7F) * 100;
        if (argument == 0) {
            if (!(e->STATUS_BITS & EC_ST_DATA_STOPPED)) {
                setup_timer(e, &e->fhud_timer, timeout);
                e->scm_main_phase = EC_PH_HALT;
                return;
            }
        } else if (ec_lapm_active(e) || ec_mnp_active(e)) {
            bmr(e, EC_BMR_DIRECT) |= EC_DIRECT_HALTING;
            setup_timer(e, &e->fhud_timer, argument == 3 ? 0 : timeout);
            e->scm_main_phase = EC_PH_DISCONNECTING;
            return;
        }
    }
    TCI_sw_reset(e);
}

void cmd_STOP_LINK(EcEngine *e)
{
    if (!requested(e) && !link_up(e)) {
        TCI_sw_reset(e);
        return;
    }
    if (link_up(e) && !requested(e) && !ec_lapm_active(e) && !ec_mnp_active(e)) {
        cmd_resp_to_host(e, EC_RSP_LINK_STATUS);
        return;
    }
    e->reasonCode = 0;
    e->userCode = 0;
    e->STATUS_BITS |= EC_ST_DISCONNECT;
}

void cmd_START_DATA(EcEngine *e)
{
    if (link_up(e) && (e->STATUS_BITS & EC_ST_DATA_STOPPED))
        e->STATUS_BITS &= static_cast<uint8_t>(~EC_ST_DATA_STOPPED);
    cmd_resp_to_host(e, EC_RSP_DONE);
}

void cmd_STOP_DATA(EcEngine *e)
{
    if (link_up(e))
        e->STATUS_BITS |= EC_ST_DATA_STOPPED;
    cmd_resp_to_host(e, EC_RSP_DONE);
}

void cmd_SND_BRK(EcEngine *e)
{
    if (!link_up(e))
        cmd_resp_to_host(e, EC_RSP_DONE);
}

void cmd_LOOP_TST(EcEngine *e)
{
    if (ec_lapm_active(e)) {
        bmr(e, EC_BMR_LINK) |= EC_LINK_LOOP_TEST;
        return;
    }
    cmd_resp_to_host(e, EC_RSP_LOOP_FAILED); // byte 1 stays 0
}

void cmd_DIAG(EcEngine *e)
{
    e->ecdc_self_test = 3;
    cmd_resp_to_host(e, EC_RSP_SELF_TEST);
}

void cmd_GET_ID(EcEngine *e)
{
    cmd_resp_to_host(e, EC_RSP_IDENTIFICATION);
}

void cmd_GET_STAT(EcEngine *e)
{
    cmd_resp_to_host(e, EC_RSP_STATISTICS);
}

void cmd_GET_STATUS(EcEngine *e)
{
    cmd_resp_to_host(e, EC_RSP_FULL_STATUS);
}

void cmd_RESEND(EcEngine *e)
{
    cmd_resp_to_host(e, e->last_response);
}

void TCI_dte_brk_rx(EcEngine *e, uint16_t length)
{
    uint8_t o1 = e->OISregisters[1];
    if (!(o1 & 0x01)) {
        cmd_resp_to_host(e, EC_RSP_DTE_BREAK);
        return;
    }
    if (ec_lapm_active(e) || ec_mnp_active(e) || ec_direct_active(e)) {
        uint16_t n = (o1 & 0x08) ? length : kDefaultBreak;
        for (uint32_t i = 0; i < EC_BREAK_SLOTS; ++i) {
            if (e->TxBreakLength[i] == 0) {
                e->TxBreakLength[i] = n ? n : kDefaultBreak;
                bmr(e, EC_BMR_BREAK) |= EC_BREAK_TO_SEND;
                return;
            }
        }
        return; // a full queue drops it
    }
    if ((o1 & 0x06) == 0)
        clear_all_buffers(e);
    dce_tx_brk(e);
}

void TCI_dce_brk_rx(EcEngine *e)
{
    if (ec_lapm_active(e) || ec_mnp_active(e) || ec_direct_active(e))
        return;
    cmd_resp_to_host(e, EC_RSP_LINE_BREAK);
    if ((e->OISregisters[1] & 0x06) == 0)
        clear_all_buffers(e);
    dte_tx_brk(e);
}

void TCI_dte_esc_seq_found(EcEngine *e)
{
    cmd_resp_to_host(e, EC_RSP_DTE_ESCAPE);
}

uint16_t TCI_get_dte_brk(EcEngine *e)
{
    uint16_t n = e->TxBreakLength[0];
    for (uint32_t i = 0; i + 1 < EC_BREAK_SLOTS; ++i)
        e->TxBreakLength[i] = e->TxBreakLength[i + 1];
    e->TxBreakLength[EC_BREAK_SLOTS - 1] = 0;
    if (e->TxBreakLength[0] == 0)
        bmr(e, EC_BMR_BREAK) &= static_cast<uint8_t>(~EC_BREAK_TO_SEND);
    return n;
}

void buff_rx_EC_brk(EcEngine *e, uint16_t length)
{
    for (uint32_t i = 0; i < EC_BREAK_SLOTS; ++i) {
        if (e->RxBreakLength[i] == 0) {
            e->RxBreakLength[i] = length ? length : 1;
            e->RxBreakPointer[i] = e->RR_WRITE;
            bmr(e, EC_BMR_RX_BREAK) |= EC_RXBRK_WAITING;
            return;
        }
    }
}

uint16_t get_EC_brk_length(EcEngine *e, uint16_t *position)
{
    uint16_t n = e->RxBreakLength[0];
    if (position)
        *position = e->RxBreakPointer[0];
    for (uint32_t i = 0; i + 1 < EC_BREAK_SLOTS; ++i) {
        e->RxBreakLength[i] = e->RxBreakLength[i + 1];
        e->RxBreakPointer[i] = e->RxBreakPointer[i + 1];
    }
    e->RxBreakLength[EC_BREAK_SLOTS - 1] = 0;
    e->RxBreakPointer[EC_BREAK_SLOTS - 1] = 0;
    if (e->RxBreakLength[0] == 0)
        bmr(e, EC_BMR_RX_BREAK) &= static_cast<uint8_t>(~EC_RXBRK_WAITING);
    return n;
}

void clear_EC_ram(EcEngine *e)
{
    sysdep_memset(&e->link, 0, sizeof e->link);
    sysdep_memset(e->TxBreakLength, 0, sizeof e->TxBreakLength);
    sysdep_memset(e->RxBreakLength, 0, sizeof e->RxBreakLength);
    sysdep_memset(e->RxBreakPointer, 0, sizeof e->RxBreakPointer);
    e->RR_WRITE = 0;
    e->TM_CNT = 0;
    e->enciphering = 0;
    scrap_srej_buff(e);
    sysdep_memset(e->lapm.srej_buffer, 0, sizeof e->lapm.srej_buffer);
    sysdep_memset(e->lapm.RR_BUFFER, 0, sizeof e->lapm.RR_BUFFER);
    sysdep_memset(&e->mnp, 0, sizeof e->mnp);
    sysdep_memset(&e->cl5, 0, sizeof e->cl5);
    e->bis.p0 = 0;
    e->bis.comp_in_pntr_bak = nullptr;
    e->bis.comp_in_cntr_bak = e->bis.comp_in_cntr = 0;
    e->v44.info.active = 0;
    e->v44.block = nullptr;
    e->v44.blockSize = e->v44.RestOfPostQueBytes = e->v44.CyclesWithoutDataCount = 0;
    e->reasonCode = 0;
    e->userCode = 0;
}

void remote_err(EcEngine *e)
{
    cmd_resp_to_host(e, EC_RSP_REMOTE_ERROR);
}

void local_err(EcEngine *e)
{
    cmd_resp_to_host(e, EC_RSP_LOCAL_ERROR);
}

void test_good(EcEngine *e)
{
    cmd_resp_to_host(e, EC_RSP_LOOP_PASSED);
}

void test_bad(EcEngine *e, uint32_t kind)
{
    cmd_resp_to_host(e, EC_RSP_LOOP_FAILED);
    e->cmd_response_buffer[1] = kind == 1 ? 64 : kind == 2 ? 128 : 192;
    TCI_tx_response(e, e->cmd_response_buffer);
}

void link_made(EcEngine *e)
{
    bmr(e, EC_BMR_MODE) &= static_cast<uint8_t>(~EC_MODE_FIRST_ATTEMPT);
    if ((e->OISregisters[11] & 0x10) &&
        !(ec_lapm_active(e) && (bmr(e, EC_BMR_MODE) & EC_MODE_COMPRESSION) && e->enciphering))
        e->STATUS_BITS |= EC_ST_DISCONNECT;
    bmr(e, EC_BMR_LINK) &= static_cast<uint8_t>(~EC_LINK_PEER_REFUSED);
    e->STATUS_BITS |= EC_ST_LINK_UP;
    e->STATUS_BITS &= static_cast<uint8_t>(~EC_ST_LINK_REQUESTED);
    if (!(bmr(e, EC_BMR_MODE) & EC_MODE_LINE_HDLC))
        re_configure_dce(e);
    e->REQ_LINK &= static_cast<uint8_t>(~(EC_REQ_EC | EC_REQ_ANSWER | EC_REQ_LAPM | EC_REQ_MNP));
    e->scm_main_phase = EC_PH_DATA;
    if (!(bmr(e, EC_BMR_RESPONSE) & EC_RESPONSE_QUIET))
        cmd_resp_to_host(e, EC_RSP_LINK_STATUS);
}

void ini_link(EcEngine *e)
{
    if (e->STATUS_BITS & EC_ST_DISCONNECT) {
        e->STATUS_BITS &= static_cast<uint8_t>(~EC_ST_DISCONNECT);
        link_made(e);
        return;
    }
    if (!(e->REQ_LINK & (EC_REQ_FALLBACK | EC_REQ_MNP | EC_REQ_LAPM | EC_REQ_DIRECT))) {
        TCI_sw_reset(e);
        return;
    }
    if (e->STATUS_BITS & EC_ST_EC_FAILED) {
        uint32_t mode = e->OISregisters[0] & 7;
        if (mode == 2 || mode == 4 || mode == 5) {
            e->STATUS_BITS &= static_cast<uint8_t>(~EC_ST_EC_FAILED);
            TCI_sw_reset(e);
            return;
        }
        configure_dce(e, 0);
        link_made(e);
        return;
    }
    bool answers = !(e->OISregisters[7] & 0x80);
    if ((e->REQ_LINK & EC_REQ_EC) || (answers && (e->OISregisters[9] & 0x20))) {
        init_ec_estab(e);
        e->scm_main_phase = EC_PH_ESTABLISHING;
        return;
    }
    if (e->REQ_LINK & EC_REQ_DIRECT)
        bmr(e, EC_BMR_DIRECT) |=
            (e->OISregisters[6] & 0x40) ? EC_DIRECT_VARIANT_A : EC_DIRECT_VARIANT_B;
    link_made(e);
}

void normal_data_mode(EcEngine *e)
{
    move_dte_to_dce(e);
    if (e->estab.keptPending) {
        send_buffered_data(e); // the data kept during detection come first
        if (e->estab.keptPending)
            return;
    }
    move_dce_to_dte(e);
}

uint32_t common_job_in_data_mode(EcEngine *e)
{
    if (requested(e)) {
        ini_link(e);
        return 1;
    }
    if (bmr(e, EC_BMR_LINK) & EC_LINK_DOWN) {
        setup_timer(e, &e->data_pass_timer, kDrainTicks);
        e->scm_main_phase = EC_PH_ENDED;
        return 1;
    }
    return 0;
}

namespace
{

void data_pass(EcEngine *e)
{
    if (e->STATUS_BITS & EC_ST_INACTIVITY) {
        TCI_sw_reset(e);
        return;
    }
    if (common_job_in_data_mode(e))
        return;
    if (e->estab.crc32Due)
        change_to_32_crc(e);
    if (ec_lapm_active(e) || ec_mnp_active(e))
        protocol_pass(e);
    else
        normal_data_mode(e); // buffered, and direct characters alike
}

} // namespace

void scm_main(EcEngine *e)
{
    switch (e->scm_main_phase) {
    case EC_PH_RESET:
        TCI_sw_reset(e);
        break;
    case EC_PH_IDLE:
        e->DTE_INAC_TIM = 0;
        e->DCE_INAC_TIM = 0;
        if (requested(e))
            ini_link(e);
        break;
    case EC_PH_ESTABLISHING:
        ec_estab(e);
        break;
    case EC_PH_DISCONNECTING: {
        if (!(ec_lapm_active(e) || ec_mnp_active(e)) || !link_up(e)) {
            TCI_sw_reset(e);
            break;
        }
        uint8_t *data;
        uint32_t n;
        if (!dte_get_rx_data(e, &data, &n) && e->TM_CNT == 0) {
            e->reasonCode = 255;
            e->userCode = 255;
            if (!(e->STATUS_BITS & EC_ST_DISCONNECT)) {
                setup_timer(e, &e->fhud_timer, kDisconnectTicks);
                e->STATUS_BITS |= EC_ST_DISCONNECT;
            }
        }
        if (timer_expired(e, e->fhud_timer)) {
            if (!(e->STATUS_BITS & EC_ST_DISCONNECT))
                e->fhud_failed = 1;
            TCI_sw_reset(e);
            break;
        }
        data_pass(e);
        break;
    }
    case EC_PH_DATA:
        data_pass(e);
        break;
    case EC_PH_HALT:
        if (timer_expired(e, e->fhud_timer) || dte_tx_buff_empty(e)) {
            if (!dte_tx_buff_empty(e))
                e->fhud_failed = 1;
            TCI_sw_reset(e);
            break;
        }
        protocol_pass(e);
        break;
    case EC_PH_ENDED: {
        // What the peer sent before its release is owed to the DTE: the
        // receive ring keeps draining, and the end waits for it and for the
        // DTE queue as long as the drain time allows.
        bool owed = false;
        if (ec_lapm_active(e)) {
            if (!(compressed_directions(e) & 2))
                pass_RR_to_dte(e);
            else if (e->v44.info.active)
                V44_Rx(e);
            else
                v42bis_rx(e);
            owed = e->lapm.RR_CNT || !dte_tx_buff_empty(e);
        } else if (ec_mnp_active(e)) {
            uint8_t mode = bmr(e, EC_BMR_MODE);
            if (!(mode & EC_MODE_COMPRESSION))
                pass_RR_to_dte(e);
            else if (mode & EC_MODE_V42BIS_IN_MNP)
                v42bis_rx(e);
            else
                mnp5_rx(e);
            owed = e->lapm.RR_CNT || !dte_tx_buff_empty(e);
        }
        if ((!dce_tx_buff_empty(e) || owed) && !timer_expired(e, e->data_pass_timer))
            break;
        if ((e->OISregisters[11] & 0x01) && !e->enciphering) {
            TCI_sw_reset(e);
        } else if (bmr(e, EC_BMR_DIRECT) & EC_DIRECT_HALTING) {
            setup_timer(e, &e->fhud_timer, kFinalWaitTicks);
            e->scm_main_phase = EC_PH_FINAL_WAIT;
        } else if (ec_mnp_active(e) && e->reasonCode == 0) {
            bmr(e, EC_BMR_LINK) = 0;
            bmr(e, EC_BMR_MODE) = 0;
            e->STATUS_BITS |= EC_ST_LINK_REQUESTED;
            ini_link(e);
        } else if (e->STATUS_BITS & EC_ST_DISCONNECT) {
            TCI_sw_reset(e);
        } else {
            e->cmd_parameter_buffer[0] = 0;
            cmd_HALT(e);
        }
        break;
    }
    case EC_PH_FINAL_WAIT:
        if (timer_expired(e, e->fhud_timer))
            TCI_sw_reset(e);
        break;
    default:
        e->scm_main_phase = EC_PH_RESET;
        break;
    }
}
