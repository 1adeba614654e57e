// Constant tables of the framing layer, built by the compiler: bit reversal
// of a byte and the MSB-first tables of the 16-bit frame check sequence
// (x^16 + x^12 + x^5 + 1) and of the 32-bit one (x^32 + x^26 + x^23 + x^22
// + x^16 + x^12 + x^11 + x^10 + x^8 + x^7 + x^5 + x^4 + x^2 + x + 1).
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_VMI_TABLES_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_VMI_TABLES_H

#include <stdint.h>

struct ByteTable {
    uint8_t v[256];
    constexpr uint8_t operator[](uint32_t i) const { return v[i]; }
};

struct WordTable {
    uint16_t v[256];
    constexpr uint16_t operator[](uint32_t i) const { return v[i]; }
};

struct LongTable {
    uint32_t v[256];
    constexpr uint32_t operator[](uint32_t i) const { return v[i]; }
};

constexpr ByteTable make_reverse_table()
{
    ByteTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = 0;
        for (uint32_t b = 0; b < 8; ++b)
            if (i & (1u << b))
                r |= 0x80u >> b;
        t.v[i] = static_cast<uint8_t>(r);
    }
    return t;
}

constexpr WordTable make_fcs_table()
{
    WordTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 8;
        for (int b = 0; b < 8; ++b)
            r = (r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1;
        t.v[i] = static_cast<uint16_t>(r);
    }
    return t;
}

constexpr LongTable make_fcs32_table()
{
    LongTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int b = 0; b < 8; ++b)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        t.v[i] = r;
    }
    return t;
}

constexpr ByteTable kReverse = make_reverse_table();
constexpr WordTable kFcsTable = make_fcs_table();
constexpr LongTable kFcs32Table = make_fcs32_table();

#endif
