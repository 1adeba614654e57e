// Modulus coding of a V.90 data frame: a K-bit number becomes six ring
// indices, one per frame position, in the mixed radix of the six
// constellation sizes, and back.  The mapper and the demapper own one each
// and set the fields directly; the caller keeps the number below the
// product of the moduli, so that k5 stays below M5.
//
// Contexts: the V.90 pump's sample path; integer code.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_CODING_V90_MODULUS_H
#define MEROVIA_MODEM_CORE_V90PUMP_CODING_V90_MODULUS_H

#include <stdint.h>

#define V90_MODULI 6

struct ModulusEncoder {
    ModulusEncoder() = default;
    ModulusEncoder(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4, uint32_t m5,
                   uint32_t k);
    // K bits (one per byte, bit 0 first) to six ring indices.
    void progress(const uint8_t *bits, uint32_t ringIndices[V90_MODULI]) const;

    uint32_t M[V90_MODULI] = {};
    uint32_t K = 0;
};

struct ModulusDecoder {
    ModulusDecoder() = default;
    ModulusDecoder(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4, uint32_t m5,
                   uint32_t k);
    // Six ring indices to K bits (one per byte, bit 0 first).
    void progress(uint8_t *bits, const uint32_t ringIndices[V90_MODULI]) const;

    uint32_t M[V90_MODULI] = {};
    uint32_t K = 0;
};

// Whether K-bit numbers stay below the product of the six moduli (none of
// them 0); K above 63 never does here, since no product reaches 2^63.
bool v90_modulus_fits(const uint32_t moduli[V90_MODULI], uint32_t k);

#endif
