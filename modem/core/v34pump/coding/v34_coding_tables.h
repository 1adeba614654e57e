// Tables of the data-mode coding layer that the build writes with
// tools/mktables.cpp (the module has no libm to compute them itself).
//
// Callers: the shell mapping, trellis coding and framing of this layer,
// read-only on the sample path.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_CODING_TABLES_H
#define MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_CODING_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define V34_QUADRANTS 4
#define V34_QUADRANT_POINTS 416
#define V34_NL_INV_ENTRIES 350
#define V34_SQR_VALUES 151

// The superconstellation: (x, y) of point j of quadrant k; quadrant 0 in
// order of non-decreasing energy, quadrant k rotated clockwise by 90° k.
extern const int8_t v34_Constelat[V34_QUADRANTS][V34_QUADRANT_POINTS][2];
// Entry i: the magnitude whose non-linear image is 0.02 i (three decimals).
extern const float nl_inv_vector[V34_NL_INV_ENTRIES];
// k squared for k = 0 to 150.
extern const int32_t sqrValue[V34_SQR_VALUES];

#ifdef __cplusplus
}
#endif

#endif
