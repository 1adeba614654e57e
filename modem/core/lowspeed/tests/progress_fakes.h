// The layers above the call-progress blocks as the toolkit's tests see
// them: the country record's accessors (the built-in United States values
// of controller/country/tools/usa.country until a test changes them) and
// the stream layer's S-register access.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TESTS_PROGRESS_FAKES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TESTS_PROGRESS_FAKES_H

#include <map>

struct LowspeedCountryFake {
    int dialToneDetectionThreshold = 43;
    int dialToneValidationTime = 25; // 100 ms
    int dialToneFilterIndex = 5;
    int dialToneFilterSubindex = 0;
    int callProgressBufferLength = 666; // hundreds 6, units 66
    int busyFilterIndex = 6;
    int minBusyOn = 18, maxBusyOn = 60; // 10 ms
    int minBusyOff = 18, maxBusyOff = 60;
    int busyCycles = 4;
    int busyDiffTime = 0;
    int busyLoose = 0;
    void reset() { *this = LowspeedCountryFake{}; }
};
extern LowspeedCountryFake lowspeedCountry;

// S-registers of modem 0; unset registers read 0.
struct LowspeedSRegisterFake {
    std::map<unsigned short, int> values;
    void reset() { values.clear(); }
};
extern LowspeedSRegisterFake lowspeedSRegisters;

#endif
