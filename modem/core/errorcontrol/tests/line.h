// What the framing tests share: a framing instance set up the way the
// error-control adapter sets up handle 0, and symbol words to and from line
// bits (the first bit in the most significant position used).
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_LINE_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_LINE_H

#include "errorcontrol/tests/ec_double.h"

#include <cstdint>
#include <string>
#include <vector>

// Handle 0 in use by both sides, bit reversal on, 520-word FIFO and
// 262-byte frames (1024 and 1024 for synchronous access), the FCS on for
// HDLC in submode 1, 16 bits wide unless `fcs32` asks for the 32-bit one.
inline VmiInstance *engine_line(EcDouble &d, uint32_t framing, uint32_t bits, uint32_t submode = 1,
                                bool fcs32 = false)
{
    d.ec->v42vmi_submode = submode;
    VmiConfig config = submode == 2 ? VmiConfig{VMI_FRAMING_ASYNC, 1, 1024, 1024, 1024, {0, 0}}
                                    : VmiConfig{VMI_FRAMING_ASYNC, 1, 520, 262, 1024, {0, 0}};
    VmiInstance *inst = VMI_create(d.ec.get(), nullptr, &config);
    inst->fcs = submode == 1 ? 1 : 0;
    d.ec->aVMIHandles[0] = VmiHandle{inst, bits, VMI_HANDLE_BOTH};
    VmiControl control = {1, 0, 0, 1, framing, fcs32 ? 1u : 0u, 1};
    VMI_control(d.ec.get(), inst, &control);
    d.framed = framing == VMI_FRAMING_HDLC;
    return inst;
}

inline std::vector<uint32_t> to_symbols(const std::vector<int> &bits, uint32_t width)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i + width <= bits.size(); i += width) {
        uint32_t s = 0;
        for (uint32_t b = 0; b < width; ++b)
            s = (s << 1) | static_cast<uint32_t>(bits[i + b]);
        out.push_back(s);
    }
    return out;
}

inline void append_bits(std::vector<int> &bits, const uint32_t *symbols, size_t count,
                        uint32_t width)
{
    for (size_t i = 0; i < count; ++i)
        for (uint32_t b = width; b-- > 0;)
            bits.push_back((symbols[i] >> b) & 1);
}

// Line bits of HDLC: flags, and a frame's bytes least significant bit
// first with a zero after every five ones (the caller adds any FCS).
inline void put_flags(std::vector<int> &bits, int count)
{
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 8; ++b)
            bits.push_back((0x7E >> b) & 1);
}

inline void put_frame_bytes(std::vector<int> &bits, const std::vector<uint8_t> &bytes)
{
    int ones = 0;
    for (uint8_t c : bytes)
        for (int b = 0; b < 8; ++b) {
            int bit = (c >> b) & 1;
            bits.push_back(bit);
            ones = bit ? ones + 1 : 0;
            if (ones == 5) {
                bits.push_back(0);
                ones = 0;
            }
        }
}

// The frame with its FCS (low byte first).
inline std::vector<uint8_t> with_fcs(std::vector<uint8_t> frame)
{
    uint32_t fcs = 0xFFFF;
    for (uint8_t c : frame) {
        fcs ^= c;
        for (int b = 0; b < 8; ++b)
            fcs = (fcs & 1) ? (fcs >> 1) ^ 0x8408 : fcs >> 1;
    }
    fcs ^= 0xFFFF;
    frame.push_back(static_cast<uint8_t>(fcs));
    frame.push_back(static_cast<uint8_t>(fcs >> 8));
    return frame;
}

// Feeds line bits, padded with marks to whole symbols, in one call.
inline uint32_t feed(EcDouble &d, VmiInstance *line, std::vector<int> bits, uint32_t width = 1)
{
    while (bits.size() % width)
        bits.push_back(1);
    std::vector<uint32_t> symbols = to_symbols(bits, width);
    return VMI_symbols_unpack(d.ec.get(), line, symbols.data(),
                              static_cast<uint32_t>(symbols.size()), width);
}

// Line bits the transmitter sends in `count` symbols.
inline std::vector<int> sent_bits(EcDouble &d, VmiInstance *line, uint32_t count,
                                  uint32_t width = 8)
{
    std::vector<uint32_t> symbols(count);
    VMI_symbols_pack(d.ec.get(), line, symbols.data(), count, width);
    std::vector<int> bits;
    append_bits(bits, symbols.data(), count, width);
    return bits;
}

// Where two byte strings part, for a readable failure.
inline std::string first_difference(const std::vector<uint8_t> &got,
                                    const std::vector<uint8_t> &want)
{
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    if (i == got.size() && i == want.size())
        return "equal";
    return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
           ", first difference at " + std::to_string(i);
}

#endif
