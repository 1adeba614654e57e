// The DCE and DTE buffers: the receive ring and transmit staging toward the
// framing instance of handle 0, the line interface setting, and the chunks
// moved between the engine and the stream layer's queues 4 and 5.
#include "errorcontrol/ec_engine.h"

#include "controller/os/sysdep.h"

namespace
{

const uint32_t kFrameRoom = 262;  // FIFO words one frame with its FCS needs
const uint32_t kWideFcsWords = 2; // the 32-bit FCS's words beyond the 16-bit one's
const uint32_t kFrameWords = 200;
const uint8_t kDenseVariant = 0x10;

VmiInstance *line(EcEngine *e)
{
    return e->ec->aVMIHandles[0].instance;
}

uint32_t free_words(EcEngine *e)
{
    VmiStatus s = {};
    if (VMI_status(e->ec, line(e), &s) < 0)
        return 0;
    return s.freeWords;
}

bool frame_mode(const EcEngine *e)
{
    return e->interface_data.code == EC_IF_HDLC || e->interface_data.code == EC_IF_HDLC_FCS32;
}

uint32_t frame_length(const EcDceRx &b, uint32_t at)
{
    return b.data[at] | (b.data[at + 1] << 8);
}

const EcHost *host(EcEngine *e)
{
    return e->ec->host;
}

} // namespace

void dce_set_interface(EcEngine *e, uint8_t code, uint8_t speed, uint8_t variant,
                       const uint8_t *options)
{
    EcInterfaceData &d = e->interface_data;
    if (code != EC_IF_HDLC_FCS32)
        e->estab.crc32Due = 0; // any other line setting ends a pending switch
    if (code != d.code || variant != d.variant) {
        VmiInstance *inst = line(e);
        if (inst) {
            VmiControl c = {};
            c.clearFifo = 1;
            c.reinitialise = 1;
            c.framing = (code == EC_IF_HDLC || code == EC_IF_HDLC_FCS32) ? VMI_FRAMING_HDLC
                                                                         : VMI_FRAMING_ASYNC;
            c.fcs32 = code == EC_IF_HDLC_FCS32;
            c.dense = variant == kDenseVariant;
            VMI_control(e->ec, inst, &c);
            d.emptyWords = free_words(e);
        }
        dce_clr_rx_buff(e);
    }
    d.code = code;
    d.speed = speed;
    d.variant = variant;
    for (int i = 0; i < 4; ++i)
        d.options[i] = options ? options[i] : 0;
}

uint32_t dce_get_rx_data(EcEngine *e, uint8_t **data, uint32_t *count)
{
    EcDceRx &b = e->dce_rx_buffer;
    *data = nullptr;
    *count = 0;
    if (b.R >= b.E)
        return 0;
    if (!frame_mode(e)) {
        *data = b.data + b.R;
        *count = b.E - b.R;
        b.H = b.E;
        return 0;
    }
    uint32_t length = frame_length(b, b.R);
    *data = b.data + b.R + 2;
    *count = length;
    return length == 0;
}

void dce_rx_data_done(EcEngine *e)
{
    EcDceRx &b = e->dce_rx_buffer;
    if (b.R >= b.E)
        return;
    if (frame_mode(e))
        b.R = static_cast<uint16_t>(b.R + 2 + frame_length(b, b.R));
    else
        b.R = b.H;
    if (b.R >= b.E) {
        b.R = b.H = 0;
        if (b.E != b.W) {
            b.E = b.W;
        } else {
            b.E = b.W = 0;
        }
    }
}

void dce_set_rx_data(EcEngine *e, const uint32_t *words, uint32_t count)
{
    // The first segment is the one being written while W == E; once
    // wrapped, W stays below R until the reader reaches E.
    EcDceRx &b = e->dce_rx_buffer;
    if (!frame_mode(e)) {
        for (uint32_t i = 0; i < count; ++i) {
            if (b.W == b.E) {
                if (b.W < EC_DCE_RX_BYTES) {
                    b.data[b.W++] = static_cast<uint8_t>(words[i]);
                    b.E = b.W;
                    continue;
                }
                b.W = 0;
            }
            if (b.W >= b.R)
                return; // the rest is dropped
            b.data[b.W++] = static_cast<uint8_t>(words[i]);
        }
        return;
    }
    uint32_t at = 0;
    for (uint32_t f = 0; f < count; ++f) {
        uint32_t length = words[at++];
        const uint32_t *bytes = words + at;
        at += length;
        if (length == 0) {
            ++e->number_of_frame_error;
            continue;
        }
        ++e->number_of_frame_ok;
        uint32_t need = length + 2;
        if (b.W == b.E) {
            if (EC_DCE_RX_BYTES - b.W < need) {
                if (b.W == 0)
                    return; // longer than the whole buffer
                b.W = 0;    // E stays where the first segment ends
            }
        }
        if (b.W != b.E && (b.R < b.W || static_cast<uint32_t>(b.R - b.W) < need))
            return; // this frame and the rest of the call are dropped
        bool first = b.W == b.E;
        b.data[b.W] = static_cast<uint8_t>(length);
        b.data[b.W + 1] = static_cast<uint8_t>(length >> 8);
        for (uint32_t j = 0; j < length; ++j)
            b.data[b.W + 2 + j] = static_cast<uint8_t>(bytes[j]);
        b.W = static_cast<uint16_t>(b.W + need);
        if (first)
            b.E = b.W;
    }
}

void dce_clr_rx_buff(EcEngine *e)
{
    EcDceRx &b = e->dce_rx_buffer;
    b.R = b.H = b.E = b.W = 0;
}

void dce_clr_tx_buff(EcEngine *e)
{
    VmiInstance *inst = line(e);
    if (!inst)
        return;
    VmiControl c = {};
    c.clearFifo = 1;
    c.framing = inst->config.framing;
    c.dense = inst->dense;
    VMI_control(e->ec, inst, &c);
}

uint32_t dce_set_tx_data(EcEngine *e, uint8_t **data)
{
    *data = nullptr;
    if (!line(e))
        return 0;
    uint32_t room = free_words(e);
    if (frame_mode(e)) {
        if (e->estab.crc32Due)
            return 0; // new frames wait for the 32-bit FCS
        // Nothing unless the largest frame fits with its length word and
        // FCS, so the framer takes whatever the room allows.
        uint32_t wide = e->interface_data.code == EC_IF_HDLC_FCS32 ? kWideFcsWords : 0;
        if (room <= kFrameRoom + wide)
            return 0;
        room -= 3 + wide;
    } else if (room == 0) {
        return 0;
    }
    if (room > EC_DCE_TX_BYTES)
        room = EC_DCE_TX_BYTES;
    *data = e->dce_tx_buffer;
    return room;
}

void dce_tx_data_done(EcEngine *e, uint32_t count)
{
    if (count > EC_DCE_TX_BYTES)
        count = EC_DCE_TX_BYTES;
    if (line(e))
        VMI_data_in(e->ec, line(e), e->dce_tx_buffer, count);
}

uint32_t dce_tx_buff_empty(EcEngine *e)
{
    return !line(e) || free_words(e) == e->interface_data.emptyWords;
}

uint32_t dce_get_amount_of_frames(EcEngine *e)
{
    if (!line(e))
        return 0;
    int32_t q =
        static_cast<int32_t>(e->interface_data.emptyWords) - static_cast<int32_t>(free_words(e));
    if (q <= 0)
        return 0;
    uint32_t n = static_cast<uint32_t>(q) / kFrameWords;
    if (n == 0)
        return 1;
    return n > 8 ? 8 : n;
}

uint32_t dce_tx_brk(EcEngine *)
{
    return 1;
}

void dce_del_info_frms(EcEngine *) {}

void dce_rx_status(EcEngine *) {}

uint32_t dte_get_rx_data(EcEngine *e, uint8_t **data, uint32_t *count)
{
    *data = e->dteRx;
    if (e->dteRxReleased) {
        uint32_t n = 0;
        if (host(e) && host(e)->getQueue)
            n = host(e)->getQueue(host(e)->context, EC_QUEUE_FROM_DTE, e->dteRx, EC_DTE_RX_CHUNK);
        e->dteRxCount = n;
        if (n)
            e->dteRxReleased = 0;
    }
    *count = e->dteRxCount;
    return *count != 0;
}

void dte_rx_data_done(EcEngine *e)
{
    e->dteRxReleased = 1;
    e->dteRxCount = 0;
}

uint32_t dte_set_tx_data(EcEngine *e, uint8_t **data)
{
    *data = e->dteTx;
    uint32_t room = EC_DTE_TX_STAGING;
    if (host(e) && host(e)->queueFree) {
        uint32_t free = host(e)->queueFree(host(e)->context, EC_QUEUE_TO_DTE);
        if (free < room)
            room = free;
    }
    return room;
}

void dte_tx_data_done(EcEngine *e, uint32_t count)
{
    if (count > EC_DTE_TX_STAGING)
        count = EC_DTE_TX_STAGING;
    if (count && host(e) && host(e)->putQueue)
        host(e)->putQueue(host(e)->context, EC_QUEUE_TO_DTE, e->dteTx, count);
}

uint32_t dte_tx_buff_empty(EcEngine *e)
{
    if (!host(e) || !host(e)->queueFree)
        return 1;
    return host(e)->queueFree(host(e)->context, EC_QUEUE_TO_DTE) >= EC_DTE_QUEUE_BYTES;
}

void dte_clr_rx_buff(EcEngine *e)
{
    if (host(e) && host(e)->flushQueue)
        host(e)->flushQueue(host(e)->context, EC_QUEUE_FROM_DTE);
    e->dteRxReleased = 1;
    e->dteRxCount = 0;
}

void dte_clr_tx_buff(EcEngine *e)
{
    if (host(e) && host(e)->flushQueue)
        host(e)->flushQueue(host(e)->context, EC_QUEUE_TO_DTE);
}

void dte_tx_brk(EcEngine *e)
{
    if (host(e) && host(e)->breakToDte)
        host(e)->breakToDte(host(e)->context);
}
