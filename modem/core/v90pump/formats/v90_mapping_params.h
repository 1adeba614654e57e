// V90MappingParams: one downstream PCM data mode: the bits per data frame,
// the constellation (a list of ucodes) of each of the six frame positions,
// the optional codec constellations and the spectral-shaping parameters.
// The analogue modem fills one from its constellation design and sends it
// in CP; the digital modem fills one from a received CP.
//
// Two word forms of a constellation's 128-bit mask exist, eight 16-bit
// words each: the sending form, ucode p at bit p mod 16 of word p / 16, and
// the receiving form (the CP reader's), ucode p at bit 15 - p mod 16.
//
// Contexts: as v90_framing.h.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_MAPPING_PARAMS_H
#define MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_MAPPING_PARAMS_H

#include <stdint.h>

#define V90_FRAME_POSITIONS 6
#define V90_UCODES 128
#define V90_MASK_WORDS 8
// drn of CP: bits per data frame less 20 (data CP) or 8 (training CP).
#define V90_DATA_CP_DRN_OFFSET 20
#define V90_TRAINING_CP_DRN_OFFSET 8

typedef struct tagV90CPUnPacker tagV90CPUnPacker;

struct V90MappingParams {
    int32_t dataBitRate;
    uint8_t *constellation[V90_FRAME_POSITIONS];
    int32_t codecConstellationsPresent;
    uint8_t *codecConstellation[V90_FRAME_POSITIONS];
    int32_t constellationSize[V90_FRAME_POSITIONS];
    int32_t Sr;
    int32_t ld;
    float a1, a2, b1, b2;
    int32_t constellationIndex[V90_FRAME_POSITIONS];
};

// Allocates the twelve lists, cleared; 0 when the memory ran out (what was
// allocated stays, for deleteConstellations).
int createConstellations(V90MappingParams *params);
void deleteConstellations(V90MappingParams *params);
// Position i uses constellation i; copied to `index`; answers 6.
int32_t getConstellationsIndex(V90MappingParams *params, int32_t index[V90_FRAME_POSITIONS]);
void setDataBitRate(int32_t *dataBitRate, int32_t dataCP, int32_t drn);
int32_t getDataBitRate(const V90MappingParams *params, int32_t dataCP);
// The sending form of the constellation a position uses (list 0 for an
// index out of range).
void getConstellationMask(const V90MappingParams *params, int32_t position,
                          uint16_t mask[V90_MASK_WORDS]);
void getCodecConstellationMask(const V90MappingParams *params, int32_t position,
                               uint16_t mask[V90_MASK_WORDS]);
// A position's list and count from a mask in the receiving form, highest
// ucode first.
void setConstellationMask(V90MappingParams *params, int32_t position,
                          const uint16_t mask[V90_MASK_WORDS]);
void setCodecConstellationMask(V90MappingParams *params, int32_t position,
                               const uint16_t mask[V90_MASK_WORDS]);
// Takes a received CP into the record; 0 (record unchanged) when the CP
// leaves a position without points, or its codec mask has another point
// count than the constellation mask, or the lists are not allocated.
int setParamsInfoFromCPUnPck(V90MappingParams *params, const tagV90CPUnPacker *cp);
void displaySpectralParams(const V90MappingParams *params);

// The number of ucodes in a mask.
uint32_t v90_mask_points(const uint16_t mask[V90_MASK_WORDS]);

#endif
