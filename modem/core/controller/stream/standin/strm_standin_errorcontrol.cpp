// STAND-IN for the error-control and compression engine until it exists: a
// transparent engine that carries the bytes of transmit queue 5 as 10-bit
// start/stop characters through the bauds and puts what it receives into
// queue 4, "established" from its first step on.  Its timer does nothing.
#include "controller/stream/strm_internal.h"
#include "errorcontrol/ec_v42.h"

namespace
{

constexpr uint32_t kCharBits = 10;
constexpr uint32_t kMostBitsPerBaud = 32;

// A bit stream of bauds, least significant bit first in each baud.
struct BitWriter {
    uint32_t *bauds;
    uint32_t bitsPerBaud;
    uint32_t room; // bits
    uint32_t at = 0;
    void put(uint32_t bit)
    {
        uint32_t baud = at / bitsPerBaud;
        uint32_t shift = at % bitsPerBaud;
        if (shift == 0)
            bauds[baud] = 0;
        bauds[baud] |= (bit & 1u) << shift;
        ++at;
    }
};

// Async characters into bauds: start bit 0, eight data bits, stop bit 1;
// marks (1) where no whole character fits.
uint32_t packCharacters(const uint8_t *bytes, uint32_t count, uint32_t *bauds, uint32_t bits,
                        uint32_t bitsPerBaud)
{
    if (bitsPerBaud == 0 || bitsPerBaud > kMostBitsPerBaud || !bauds)
        return 0;
    BitWriter w{bauds, bitsPerBaud, bits - bits % bitsPerBaud};
    uint32_t packed = 0;
    while (packed < count && w.at + kCharBits <= w.room) {
        uint32_t c = bytes[packed++];
        w.put(0);
        for (int i = 0; i < 8; ++i)
            w.put(c >> i);
        w.put(1);
    }
    while (w.at < w.room)
        w.put(1);
    return packed;
}

// The receiving side, which keeps a character that spans two calls.
struct Unpacker {
    uint32_t inChar = 0; // bits of the character so far (0 = hunting)
    uint32_t value = 0;

    // Answers the characters written into `bytes` (at most `most`).
    uint32_t run(const uint32_t *bauds, uint32_t bits, uint32_t bitsPerBaud, uint8_t *bytes,
                 uint32_t most)
    {
        if (bitsPerBaud == 0 || bitsPerBaud > kMostBitsPerBaud || !bauds)
            return 0;
        uint32_t produced = 0;
        for (uint32_t at = 0; at < bits; ++at) {
            uint32_t bit = (bauds[at / bitsPerBaud] >> (at % bitsPerBaud)) & 1u;
            if (inChar == 0) {
                if (bit == 0) {
                    inChar = 1;
                    value = 0;
                }
                continue;
            }
            if (inChar <= 8) {
                value |= bit << (inChar - 1);
                ++inChar;
                continue;
            }
            // Stop bit: a character without one is dropped.
            if (bit == 1 && produced < most)
                bytes[produced++] = static_cast<uint8_t>(value);
            inChar = 0;
        }
        return produced;
    }
};

struct V42EngineState {
    uint32_t bitsPerBaud = 0;
    uint32_t released = 0;
    Unpacker unpacker;
};
V42EngineState engineState;
uint32_t engineExists;

uint8_t engineBytes[STRM_COMM_CHUNK];

} // namespace

extern "C" {

V42Engine *V42VMI_create(const uint32_t words[6])
{
    engineState = V42EngineState{};
    engineState.bitsPerBaud = words ? words[1] : 0;
    engineExists = 1;
    return reinterpret_cast<V42Engine *>(&engineState);
}

int32_t V42VMI_main(uint32_t request, const V42SpeedParams *)
{
    if (!engineExists)
        return 0;
    if (request == V42VMI_REQ_DISCONNECT) {
        engineState.released = 1;
        return 0;
    }
    return engineState.released ? V42VMI_RES_RELEASED : V42VMI_RES_ESTABLISHED;
}

void V42VMI_getbits(uint32_t *bauds, uint32_t count, V42Engine *engine)
{
    if (!engine || !bauds)
        return;
    uint32_t bpb = engineState.bitsPerBaud;
    if (bpb == 0 || bpb > kMostBitsPerBaud)
        return;
    uint32_t chars = count * bpb / kCharBits;
    if (chars > sizeof(engineBytes))
        chars = sizeof(engineBytes);
    uint32_t n = GetQue(&Que[STRM_Q_TX_DATA], engineBytes, chars, 1);
    packCharacters(engineBytes, n, bauds, count * bpb, bpb);
}

uint32_t V42VMI_putbits(const uint32_t *bauds, uint32_t count, V42Engine *engine)
{
    if (!engine)
        return 0;
    uint32_t n =
        engineState.unpacker.run(bauds, count * engineState.bitsPerBaud, engineState.bitsPerBaud,
                                 engineBytes, sizeof(engineBytes));
    return PutQue(&Que[STRM_Q_RX_DATA], engineBytes, n, 0) == n ? n : 0;
}

void V42VMI_delete(V42Engine *)
{
    engineExists = 0;
}

uint32_t V42VMIGetDetailedAsciiVersion(char *buffer, uint32_t size)
{
    static const char kVersion[] = "transparent";
    if (!buffer || size == 0)
        return 255;
    sysdep_strncpy(buffer, kVersion, size - 1);
    buffer[size - 1] = 0;
    return 0;
}

void TCI_timer_10ms(void) {}
}
