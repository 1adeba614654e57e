// The special spectral conditions of a line, as the spectral verifier
// reports them to the training and data designs.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_SPECTRAL_CONDITION_H
#define MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_SPECTRAL_CONDITION_H

enum V90SpectralCondition {
    V90_SPECTRAL_CONDITION_NONE = 0,
    V90_SPECTRAL_CONDITION_GERMAN_PBX = 2,
};

#endif
