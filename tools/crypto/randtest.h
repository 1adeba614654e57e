// qextest's randomness test: the statistical tests of FIPS 140-1 on the
// 20,000 bits of a 2500-byte buffer, bits taken from each byte's least
// significant bit up.
#pragma once

#include <cstdint>

namespace qextest
{

constexpr unsigned kRandomBytes = 2500;

// 1 when any test fails, else 0.
int randTest(const uint8_t *buffer);

} // namespace qextest
