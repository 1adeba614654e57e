// The 8-state trellis (Viterbi) decoder of the V.32bis and V.17 signal
// paths: once per received point it ages the path metrics, finds the
// nearest point of each subset through the rate's region table, extends
// the four branches into every state, keeps survivors for 16 symbols and
// answers the data bits of the symbol 16 points back, the top two
// differentially decoded.  A rate set names the constellation and its
// tables; each family has its own init (VTBv32_init here).
//
// Callers: the V.32/V.32bis pump's slicers and the fax pumps, on the
// sample path inside their float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_VTB_DECODER_H
#define MEROVIA_MODEM_CORE_LOWSPEED_VTB_DECODER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { VTB_STATES = 8, VTB_DEPTH = 16 };

typedef struct VTB_RATE {
    const float *imap; // by point index: uncoded bits + (label << uncoded)
    const float *qmap;
    const uint8_t *region; // [quadrant][|y|][|x|][subset]
    int32_t bound;         // quantised magnitudes below it
    int16_t uncoded;       // k
    int16_t mask;          // data bits of a point index
    int16_t rotate;        // nonzero: the decoder's plane is turned by 45°
    int16_t reserved;
} VTB_RATE;

typedef struct VTB {
    const VTB_RATE *rate;
    float metric[VTB_STATES];
    uint8_t previous[VTB_DEPTH][VTB_STATES]; // survivor's predecessor state
    uint8_t point[VTB_DEPTH][VTB_STATES];    // survivor's point index
    int16_t position;                        // slot of the newest symbol
    int16_t top;                             // last decoded top bits
} VTB;

// The V.32bis rate sets, by bit rate (7200, 9600, 12000, 14400).
extern const VTB_RATE VTBv32_RATE_7200;
extern const VTB_RATE VTBv32_RATE_9600;
extern const VTB_RATE VTBv32_RATE_12000;
extern const VTB_RATE VTBv32_RATE_14400;
// VTB_DIFF_TBL[previous top bits * 4 + current] = sent top bits.
extern const uint8_t VTB_DIFF_TBL[16];

// Clears the decoder for a rate set; 0 (decoder cleared, no rate) for an
// unknown bit rate.
int VTBv32_init(VTB *decoder, int bitRate);
void VTB_init(VTB *decoder, const VTB_RATE *rate);
// The transmitter's side of the code, one symbol of uncoded + 2 bits: the
// top two bits differentially coded against *dibit, the 8-state encoder
// stepped from *state (0 … 7); answers the point index, uncoded bits +
// (subset label << uncoded), before any turn of the carrier.
int VTB_encode(int16_t *state, int16_t *dibit, int symbol, int uncoded);
// The nearest point index of a rate set to a received point in the
// decoder's units, by its region table (the nearest of the 8 subsets'
// candidates, the first of equals); 0 without a rate.
int VTB_nearest(const VTB_RATE *rate, float i, float q);
// One received point in the decoder's units (the slicer's scaled point);
// answers the data bits of the point 16 symbols back (0 while the history
// fills, or without a rate).
int VTB_decoder(VTB *decoder, float i, float q);

#ifdef __cplusplus
}
#endif

#endif
