// The Class 1 byte streams between the DTE and the engine's buffers.
#include "engine/class1_record.h"

void _handle_hdlc_input_open(FaxClass1Engine *e)
{
    e->hdlcWrite = 1;
    e->hdlcOverlong = 0;
    e->dlePending = 0;
}

int _handle_hdlc_input(FaxClass1Engine *e, const uint8_t *bytes, uint16_t *buffer, uint32_t *count)
{
    const uint32_t offered = *count;
    for (uint32_t i = 0; i < offered; ++i) {
        const uint8_t b = bytes[i];
        if (!e->dlePending) {
            if (b == FAX_DLE) {
                e->dlePending = 1;
                continue;
            }
        } else {
            e->dlePending = 0;
            if (b == FAX_ETX) {
                const int32_t length = e->hdlcWrite - 1;
                buffer[0] = static_cast<uint16_t>(length);
                e->finalFrame = length >= 2 && (buffer[2] & FAX_FINAL_FRAME) ? 1 : 0;
                *count = i + 1;
                return 1;
            }
            if (b != FAX_DLE)
                continue; // DLE and anything else: both dropped
        }
        if (e->hdlcWrite <= FAX_FRAME_OCTETS)
            buffer[e->hdlcWrite++] = b;
        else
            e->hdlcOverlong = 1;
    }
    *count = 0;
    return 0;
}

namespace
{

uint32_t shielded(uint8_t b, uint8_t *out, uint32_t at)
{
    out[at++] = b;
    if (b == FAX_DLE)
        out[at++] = FAX_DLE;
    return at;
}

uint32_t terminated(uint8_t *out, uint32_t at)
{
    out[at++] = FAX_DLE;
    out[at++] = FAX_ETX;
    return at;
}

} // namespace

void cTOOLS_handle_hdlc_output(FaxClass1Engine *, const uint8_t *octets, uint8_t *dte,
                               uint32_t *count, int terminate)
{
    uint32_t at = 0;
    for (uint32_t i = 0; i < *count; ++i)
        at = shielded(octets[i], dte, at);
    if (terminate)
        at = terminated(dte, at);
    *count = at;
}

void _handle_data_input(FaxClass1Engine *e, const uint8_t *bytes, uint16_t *buffer, uint32_t *count,
                        uint32_t room)
{
    const uint32_t offered = *count;
    *count = 0;
    if (e->etx)
        return;
    if (room > FAX_STREAM_ENTRIES)
        room = FAX_STREAM_ENTRIES;
    if (offered > 0)
        e->lastOffered = bytes[offered - 1];
    uint32_t n = 0;
    for (uint32_t i = 0; i < offered && n < room; ++i) {
        const uint8_t b = bytes[i];
        if (!e->dlePending) {
            if (b == FAX_DLE) {
                e->dlePending = 1;
                continue;
            }
        } else {
            e->dlePending = 0;
            if (b == FAX_ETX) {
                e->etx = 1;
                for (int k = 0; k < FAX_DATA_TAIL && n < room; ++k)
                    buffer[n++] = 0;
                break;
            }
            if (b != FAX_DLE)
                continue;
        }
        buffer[n++] = b;
    }
    *count = n;
}

void cTOOLS_handle_data_output_reset(FaxClass1Engine *e)
{
    e->aligned = 0;
    // Ones below the byte that comes in next: with the top byte set too,
    // the first byte received would be taken for ones and lost (a page
    // whose data follows the training at once lost its first bits).
    e->shiftRegister = 0x00ffffffu;
}

void _handle_data_output(FaxClass1Engine *e, const uint8_t *received, uint8_t *dte, uint32_t *count,
                         int terminate)
{
    uint32_t at = 0;
    for (uint32_t i = 0; i < *count; ++i) {
        e->shiftRegister |= static_cast<uint32_t>(received[i]) << 24;
        if (!e->aligned) {
            e->shift = 16;
            e->mask = 0xff0000u;
            for (int bit = 16; bit < 24; ++bit) {
                if (!(e->shiftRegister & (1u << bit))) {
                    e->aligned = 1;
                    break;
                }
                ++e->shift;
                e->mask <<= 1;
            }
        }
        const uint8_t out =
            e->aligned ? static_cast<uint8_t>((e->shiftRegister & e->mask) >> e->shift) : 0xff;
        at = shielded(out, dte, at);
        e->shiftRegister >>= 8;
    }
    if (terminate)
        at = terminated(dte, at);
    *count = at;
}
