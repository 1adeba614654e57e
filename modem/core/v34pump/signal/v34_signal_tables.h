// The signal layer's tables, written by the pump's table generator
// (tools/mktables.cpp signal): the cosine over one turn in float and Q15,
// the transmit pulse (one pulse of 160 points per symbol and its 160-phase
// rows of 32 taps), the 159-phase rows of 64 taps of the 9600 Hz
// interpolation pulse, their 16-bit copies (largest entry 32767) and the
// two tables of pre-emphasis filters (rows 30 to 59 repeat rows 0 to 29).
#ifndef MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_SIGNAL_TABLES_H
#define MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_SIGNAL_TABLES_H

#include <stdint.h>

extern "C" {
extern const float cosTable[2049];
extern const int16_t cosTable_mmx[2049];
extern const float filter_coef_0_125[5120];
extern const int16_t filter_coef_0_125_mmx[5120];
extern const float filter_coef_1[160 * 32];
extern const int16_t filter_coef_1_mmx[160 * 32];
extern const float k56Flex_3200_to_9600_coef[159 * 64];
extern const int16_t k56Flex_3200_to_9600_coef_mmx[159 * 64];
extern const float pre_filters_1_to_5[60][5];
extern const float pre_filters_6_to_10[60][5];
}

#endif
