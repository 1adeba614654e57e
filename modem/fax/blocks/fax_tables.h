// Tables of the fax blocks that the build writes (tools/mkfaxtables.cpp),
// beside the ones fax_dsp.h declares.
#ifndef MEROVIA_MODEM_FAX_BLOCKS_FAX_TABLES_H
#define MEROVIA_MODEM_FAX_BLOCKS_FAX_TABLES_H

#include "blocks/fax_dsp.h"

namespace faxdsp
{

// 9 phases of 30 taps, interleaved: 8000 -> 7200 samples per second.
extern const float MRF_COEFFS[270];
// 10 phases of 30 taps, interleaved: 7200 -> 8000 samples per second.
extern const float MRF_TX_COEFFS[300];
extern const MRF_CONFIG MRF_TX_CFG;
// A tone in the pass band comes back through both filters this far above
// what they add (decibels).
const float MRF_ROUND_TRIP_SNR_DB = 50.0f;

} // namespace faxdsp

#endif
