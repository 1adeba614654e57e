// The connection designer's constellation tables: for each network path,
// 23 constellation sets indexed by the constellation index (0 the largest,
// K 37; 22 the smallest, K 16), static members of the designer.  Written
// at build time by tools/mkconstellations.cpp.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONSTELLATION_DB_H
#define MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONSTELLATION_DB_H

#include "v90pump/design/v90_connection_designer.h"

#endif
