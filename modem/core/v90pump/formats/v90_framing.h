// The framing shared by the V.90 sequences Jd, CP, DIL descriptor and MP: a
// sync of 17 ones, then 17-bit words of a start bit 0 and 16 data bits,
// multi-bit fields least significant bit first, and a CRC-16
// (x^16 + x^12 + x^5 + 1, preset to ones) over the data bits from word 1 on,
// sent in the data bits of the word after them.
//
// Contexts: the writers run in the V.90 pump's phase-3/4 set-up, the
// readers on its sample path (bottom half).
#ifndef MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_FRAMING_H
#define MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_FRAMING_H

#include <stdint.h>

#define V90_SYNC_BITS 17
#define V90_WORD_BITS 17
#define V90_WORD_DATA_BITS 16
#define V90_CRC_BITS 16
#define V90_CRC_PRESET 0xFFFFu

// The register after one more input bit.
uint16_t v90_crc_bit(uint16_t crc, uint32_t bit);
// The j-th CRC bit on the line (0 first).
uint32_t v90_crc_line_bit(uint16_t crc, uint32_t j);
// Whether a bit position of a sequence holds a start bit.
inline bool v90_is_start_position(uint32_t position)
{
    return position >= V90_SYNC_BITS && position % V90_WORD_BITS == 0;
}

// Writes a sequence one bit per element into a buffer of `capacity`
// elements; nothing is written past it (length() still counts the bits).
template <typename Bit> class V90SequenceWriter
{
  public:
    V90SequenceWriter(Bit *out, uint32_t capacity) : out(out), capacity(capacity) {}

    void sync()
    {
        for (uint32_t i = 0; i < V90_SYNC_BITS; ++i)
            raw(1);
    }
    // One data bit, after the start bit when a word begins here; fed to the
    // CRC.
    void bit(uint32_t b)
    {
        if (v90_is_start_position(position))
            raw(0);
        crc = v90_crc_bit(crc, b & 1);
        raw(b & 1);
    }
    void bits(uint32_t value, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            bit(value >> i);
    }
    // Zero data bits up to the end of the current word.
    void padWord()
    {
        while (!v90_is_start_position(position))
            bit(0);
    }
    // The start bit and the CRC of the data bits so far.
    void crcWord()
    {
        padWord();
        raw(0);
        const uint16_t sum = crc;
        for (uint32_t j = 0; j < V90_CRC_BITS; ++j)
            raw(v90_crc_line_bit(sum, j));
    }
    void fillTo(uint32_t length)
    {
        while (position < length)
            raw(0);
    }
    uint32_t length() const { return position; }

  private:
    void raw(uint32_t b)
    {
        if (position < capacity)
            out[position] = static_cast<Bit>(b);
        ++position;
    }

    Bit *out;
    uint32_t capacity;
    uint32_t position = 0;
    uint16_t crc = V90_CRC_PRESET;
};

#endif
