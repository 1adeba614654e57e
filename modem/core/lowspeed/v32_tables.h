// Tables of the V.32/V.32bis signal path that the build writes with
// tools/mktables.cpp: the trellis constellations in the decoder's plane
// (integer points with x + y odd; at 7200 and 12000 the received plane
// turned by 45°, ((I + Q) / 2, (Q - I) / 2)), indexed uncoded bits +
// (subset label << k); the decoder's region tables, per quadrant (bit 0: x
// negative, bit 1: y negative), quantised |y| and |x| below the bound, the
// nearest point of each of the 8 subsets; the slicers' reference angles
// (radians, 0 … 2 pi) and magnitudes; the pulse shaper, the rate
// converters and the equaliser's start taps.
//
// Callers: the V.32 pump's signal blocks and the trellis decoder, in any context.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_V32_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_V32_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Label of the coset (x mod 4) * 2 + (y mod 4) / 2 of a lattice point.
extern const uint8_t VTBv32_COSET_LABEL[8];

extern const float VTBv32_IMAP16[16]; // 7200
extern const float VTBv32_QMAP16[16];
extern const float VTBv32_IMAP32[32]; // 9600
extern const float VTBv32_QMAP32[32];
extern const float VTBv32_IMAP64[64]; // 12000
extern const float VTBv32_QMAP64[64];
extern const float VTBv32_IMAP128[128]; // 14400
extern const float VTBv32_QMAP128[128];

// [quadrant][|y|][|x|][subset], each below the rate's bound.
extern const uint8_t VTB_REGION_7200[];
extern const uint8_t VTB_REGION_9600[];
extern const uint8_t VTB_REGION_12000[];
extern const uint8_t VTB_REGION_14400[];
extern const int32_t VTB_BOUND_7200;
extern const int32_t VTB_BOUND_9600;
extern const int32_t VTB_BOUND_12000;
extern const int32_t VTB_BOUND_14400;

// The 32- and 128-point slicers' wedges (quadrant 0 above both diagonals,
// 1 left, 2 below, 3 right), turned by 45°: a wedge's points at (u, v) =
// (|x + y|, |y - x|) / sqrt 2, 32 points as columns of u (v falling: 3, 3,
// 2), 128 as 8 groups of four (2 x 2 blocks); the reference angle and
// magnitude (unscaled grid) by wedge index + 8 or 32 x quadrant.
extern const float DECv32_ANA_IMAP[8];
extern const float DECv32_ANA_QMAP[8];
extern const float DECv32_ANGL9600T[32];
extern const float DECv32_MAG9600T[32];
extern const float DECv32_ANA_IMAP128[32];
extern const float DECv32_ANA_QMAP128[32];
extern const float DECv32_ANGL14400[128];
extern const float DECv32_MAG14400[128];
// The 16-point set: angle by index, magnitude by (|I| + |Q|) / 2 - 1.
extern const float DECv32_ANGL9600[16];
extern const float DECv32_MAG9600[3];
extern const float DECv32_ANGL1200[4];
// The 64-point slicer's 16 groups of four candidates (group * 4 + j);
// group bits: 8 I >= 0, 4 Q >= 0, 2 |I| >= 4, 1 |Q| >= 4.
extern const float DECv32_IMAP64[64];
extern const float DECv32_QMAP64[64];
extern const float DECv32_ANGL12000[64];
extern const float DECv32_MAG12000[64];

// Raised-cosine pulse on the carrier, 3 phases of 10 symbols.
extern const float V32_PPS_COS[30];
extern const float V32_PPS_SIN[30];
extern const float V32_MRF_TX[240]; // 10 phases, 7200 -> 8000
extern const float V32_MRF_RX[216]; // 9 phases, 8000 -> 7200
extern const float V32_EQ_INIT_I[31];
extern const float V32_EQ_INIT_Q[31];

#ifdef __cplusplus
}
#endif

#endif
