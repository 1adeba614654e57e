// The interface layer's tests' link: two layers over our V.21 modem halves
// (or a transmitting layer and spandsp's receiver, or spandsp's
// transmitter and a receiving layer), run block by block at the engine's
// line gain, and the bits of HDLC frames as a far end sends them.
#ifndef MEROVIA_MODEM_FAX_VMI_TESTS_VMI_LINK_H
#define MEROVIA_MODEM_FAX_VMI_TESTS_VMI_LINK_H

#include "modems/tests/v21_link.h"
#include "vmi/vmi.h"

#include <gtest/gtest.h>

#include <vector>

namespace vmi_link
{

typedef std::vector<uint8_t> Bytes;

inline VMI_CONFIG config(int slot, int packing, int reverse, int threshold = 50)
{
    VMI_CONFIG c = VMI_CFG;
    c.slot = static_cast<int16_t>(slot);
    c.packing = static_cast<int16_t>(packing);
    c.reverse = static_cast<int16_t>(reverse);
    c.threshold = static_cast<int16_t>(threshold);
    return c;
}

// One transmit block: the offered bytes in, the samples toward the line.
inline std::vector<int16_t> send(VMI *tx, Bytes offered, uint32_t *status = nullptr)
{
    float out[176];
    int n = static_cast<int>(offered.size());
    int samples = 0;
    const uint32_t s =
        VMI_process(tx, offered.empty() ? nullptr : offered.data(), out, &n, &samples);
    if (status)
        *status = s;
    std::vector<int16_t> pcm(samples);
    faxdsp::UTL_scale_fix(v21_link::kLineGain, out, pcm.data(), samples);
    return pcm;
}

// One receive block: the line's samples in, the bytes delivered out.
inline Bytes receive(VMI *rx, const int16_t *pcm, int count, uint32_t *status = nullptr)
{
    std::vector<float> x = fax_test::to_float(pcm, count);
    uint8_t bytes[256];
    int n = 0;
    int samples = count;
    const uint32_t s = VMI_process(rx, bytes, x.data(), &n, &samples);
    if (status)
        *status = s;
    return Bytes(bytes, bytes + n);
}

// Our V.21 transmitter's layer to our receiver's for `blocks` blocks;
// frames[b] is offered at block b.  Answers everything received.
inline Bytes loop(int packing, int reverse, const std::vector<Bytes> &offers, int blocks)
{
    Bytes got;
    fax_test::in_float([&] {
        VMI_CONFIG t = config(VMI_SLOT_V21_TX, packing, reverse);
        VMI_CONFIG r = config(VMI_SLOT_V21_RX, packing, reverse);
        VMI *tx = VMI_create(nullptr, &t);
        VMI *rx = VMI_create(nullptr, &r);
        ASSERT_NE(tx, nullptr);
        ASSERT_NE(rx, nullptr);
        for (int b = 0; b < blocks; ++b) {
            const Bytes offer = b < static_cast<int>(offers.size()) ? offers[b] : Bytes();
            std::vector<int16_t> pcm = send(tx, offer);
            const Bytes in = receive(rx, pcm.data(), static_cast<int>(pcm.size()));
            got.insert(got.end(), in.begin(), in.end());
        }
        VMI_delete(tx);
        VMI_delete(rx);
    });
    return got;
}

// The bits of a frame as sent, octets least significant bit first (the
// far end's order), zero-inserted, between flags.
struct FrameBits {
    std::vector<int> bits;
    int ones = 0;
    void flag()
    {
        for (int b : {0, 1, 1, 1, 1, 1, 1, 0})
            bits.push_back(b);
        ones = 0;
    }
    void raw(int bit) { bits.push_back(bit); }
    void data(int bit)
    {
        bits.push_back(bit);
        ones = bit ? ones + 1 : 0;
        if (ones == 5) {
            bits.push_back(0);
            ones = 0;
        }
    }
    void octet(uint8_t o)
    {
        for (int i = 0; i < 8; ++i)
            data((o >> i) & 1);
    }
    // Octets in the far end's order and their FCS (spandsp's).
    void frame(const Bytes &octets)
    {
        for (uint8_t o : octets)
            octet(o);
        const uint16_t fcs = crc_itu16_calc(octets.data(), static_cast<int>(octets.size()), 0xffff);
        octet(static_cast<uint8_t>(~fcs & 0xff));
        octet(static_cast<uint8_t>(~fcs >> 8));
    }
};

// spandsp's V.21 channel 2 transmitter on the bits (then marks) into a
// receiving layer with T.30 bit order; answers what it delivered.
inline Bytes far_end_to_layer(const std::vector<int> &bits, int threshold = 50,
                              uint32_t *status = nullptr)
{
    size_t at = 0;
    v21_link::BitSource source = [&] { return at < bits.size() ? bits[at++] : 1; };
    fsk_tx_state_t *tx =
        fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], v21_link::get_bit, &source);
    Bytes got;
    fax_test::in_float([&] {
        VMI_CONFIG r = config(VMI_SLOT_V21_RX, VMI_PACK_HDLC, 1, threshold);
        VMI *rx = VMI_create(nullptr, &r);
        ASSERT_NE(rx, nullptr);
        const int blocks = static_cast<int>(bits.size() / 6) + 40;
        uint32_t all = 0;
        for (int b = 0; b < blocks; ++b) {
            int16_t pcm[160];
            fsk_tx(tx, pcm, 160);
            uint32_t s = 0;
            const Bytes in = receive(rx, pcm, 160, &s);
            all |= s;
            got.insert(got.end(), in.begin(), in.end());
        }
        if (status)
            *status = all;
        VMI_delete(rx);
    });
    fsk_tx_free(tx);
    return got;
}

} // namespace vmi_link

#endif
