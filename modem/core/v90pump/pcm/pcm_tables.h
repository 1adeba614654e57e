// The pump's pad and gain tables, 128 ucodes each, indexed by a ucode:
// pad tables give the ucode that comes out of the pad, gain tables the
// ucode to send so that the given ucode comes out.  Written at build time
// by tools/mkpcmtables.cpp.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_PCM_PCM_TABLES_H
#define MEROVIA_MODEM_CORE_V90PUMP_PCM_PCM_TABLES_H

#include <stdint.h>

extern "C" {
extern const uint8_t pad1dBUcodeLookUpTableMuLaw[128];
extern const uint8_t gain1dBUcodeLookUpTableMuLaw[128];
extern const uint8_t pad1dBUcodeLookUpTableAMuALaw[128];
extern const uint8_t gain1dBUcodeLookUpTableAMuALaw[128];
extern const uint8_t pad1dB_MuLaw_UcodeLookUpTable[128];
extern const uint8_t gain1dB_MuLaw_UcodeLookUpTable[128];
extern const uint8_t pad29dBUcodeLookUpTableALaw[128];
extern const uint8_t gain29dBUcodeLookUpTableALaw[128];
extern const uint8_t pad3dBUcodeLookUpTableMuLaw[128];
extern const uint8_t pad3dB_Alt2_MuLaw_UcodeLookUpTable[128];
extern const uint8_t gain3dB_Alt2_MuLaw_UcodeLookUpTable[128];
extern const uint8_t pad35dB_ALaw_UcodeLookUpTable[128];
extern const uint8_t gain35dB_ALaw_UcodeLookUpTable[128];
extern const uint8_t pad6dB_Alt_MuLaw_UcodeLookUpTable[128];
extern const uint8_t gain6dB_Alt_MuLaw_UcodeLookUpTable[128];
extern const uint8_t pad8dB_Alt_MuLaw_UcodeLookUpTable[128];
extern const uint8_t pad9dB_Alt_MuLaw_UcodeLookUpTable[128];
extern const uint8_t gain9dB_Alt_MuLaw_UcodeLookUpTable[128];
extern const uint8_t pad12dB_MuLaw_UcodeLookUpTable[128];
extern const uint8_t gain12dB_MuLaw_UcodeLookUpTable[128];
}

#endif
