// The codec law of a PCM connection, as the V.90 sequences and the
// digital-impairment parts name it.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_PCM_PCM_TYPE_H
#define MEROVIA_MODEM_CORE_V90PUMP_PCM_PCM_TYPE_H

enum PcmType { PCM_MU_LAW = 0, PCM_A_LAW = 1 };

#endif
