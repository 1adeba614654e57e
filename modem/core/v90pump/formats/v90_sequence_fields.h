// The fixed-point fields of CP: the gain ratio (16 bits, 2^-13 to 2^2) and
// the spectral-shaping coefficients (7 magnitude bits, 1/64 to 1, and a
// sign bit).  Magnitudes are cut greedily from the largest weight down, so
// they are truncated, and too large a value gives all ones.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_SEQUENCE_FIELDS_H
#define MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_SEQUENCE_FIELDS_H

#include <stdint.h>

uint16_t v90_gain_to_fixed(float gain);
float v90_fixed_to_gain(uint16_t bits);
uint8_t v90_coef_to_byte(float coef);
float v90_coef_from_byte(uint8_t bits);

#endif
