// The downstream constellation sets the connection designer starts from:
// one record holds, for each of the six data-frame positions, a list of
// ucodes as received at the far codec (highest first; entries past the
// list's size carry no meaning) and the list's size.  The 23 tables of 23
// records each (index 0 the largest set, 22 the smallest) are written at
// build time by tools/mkconstellations.cpp and are constant data.
//
// Contexts: any; no floating point.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONSTELLATION_SET_H
#define MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONSTELLATION_SET_H

#include <stdint.h>

#include "v90pump/formats/v90_mapping_params.h"
#include "v90pump/pcm/pcm_laws.h"

#define V90_CONSTELLATION_INDEXES 23
#define V90_CONSTELLATION_TABLES 23

struct V90ConstellationSet {
    uint8_t constellation[V90_FRAME_POSITIONS][V90_UCODES];
    int32_t constellationSize[V90_FRAME_POSITIONS];

    // The smallest level distance between neighbouring points of the
    // position's list and twice the level of its smallest point (a point
    // and its negative twin); levels are the ucodes' linear values in the
    // law.  0 for a position out of range or an empty list; saturates at
    // 65535.
    uint16_t getDmin(PcmType law, int32_t position) const;
    // The smallest of the six positions' values.
    uint16_t getDmin(PcmType law) const;
    // floor(log2) of the product of the six sizes; 0 when a size is 0.
    int32_t getK() const;
};

// The network path a table's points were chosen for: the digital modem's
// law, an optional law conversion (or two: A to u and back), the pad and
// the law at the far codec, in that order.
enum V90ConstellationPath {
    V90_PATH_MU_LAW = 0,    // u-law throughout, the pad in u-law
    V90_PATH_A_LAW = 1,     // A-law throughout, the pad in A-law
    V90_PATH_A_MU_LAW = 2,  // A-law sent, converted to u-law, the pad in u-law
    V90_PATH_A_MU_A_LAW = 3 // A-law sent, to u-law and back, the pad in A-law
};

// One constellation table and the network it was made for.
struct V90ConstellationTable {
    const char *name;
    const V90ConstellationSet *sets; // V90_CONSTELLATION_INDEXES records
    PadTypes pad;
    V90ConstellationPath path;
};

// The law of the far codec on a path.
PcmType v90_path_far_law(V90ConstellationPath path);
// The law the digital modem sends in on a path.
PcmType v90_path_sent_law(V90ConstellationPath path);
// The ucode at the far codec for a sent ucode, by the pump's network model.
uint8_t v90_path_deliver(uint8_t ucode, PadTypes pad, V90ConstellationPath path);

// The 23 tables, in the order of V90DigitalConnectionDesigner's members.
extern const V90ConstellationTable v90_constellation_tables[V90_CONSTELLATION_TABLES];

#endif
