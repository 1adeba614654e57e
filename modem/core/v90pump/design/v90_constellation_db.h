// The connection designer's constellation tables: for each network path,
// 23 constellation sets indexed by the constellation index (0 the largest,
// K 37; 22 the smallest, K 16).  Written at build time by
// tools/mkconstellations.cpp.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONSTELLATION_DB_H
#define MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONSTELLATION_DB_H

#include "v90pump/design/v90_constellation_set.h"

class V90DigitalConnectionDesigner
{
  public:
    static const V90ConstellationSet V90ConstellationDB_0dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_1dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_2dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_3dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_35dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_4dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_5dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_6dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_6dBAlt_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_7dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_8dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_9dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_9dBAlt_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_12dB_MuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_0dB_ALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_29dB_ALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_3dB_ALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_35dB_ALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_0dB_AMuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_29dB_AMuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_7dB_AMuLaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_0dB_AMuALaw[V90_CONSTELLATION_INDEXES];
    static const V90ConstellationSet V90ConstellationDB_1dB_AMuALaw[V90_CONSTELLATION_INDEXES];
};

#endif
