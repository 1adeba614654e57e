// The layers above the call-progress blocks as the toolkit's tests see
// them: the country record's accessors (the built-in United States values
// of controller/country/tools/usa.country until a test changes them) and
// the stream layer's S-register access.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TESTS_PROGRESS_FAKES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TESTS_PROGRESS_FAKES_H

#include <map>
#include <vector>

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
    // The dialler's settings (S-registers 6, 7, 8, 11, 24, 144, 148 and the
    // record's dialling fields).
    int dtmfSpeed = 100; // ms, S11
    int dtmfHighLevel = 6, dtmfLevelDifference = 2;
    int pulseBreak = 64, pulseMake = 36;
    int pulseGap = 80; // 10 ms, S148
    int dialPause = 2; // s, S8
    int hookFlash = 50;
    int toneDialling = 1;
    int modifierTolerance = 0;
    int abcdForbidden = 0, mixedForbidden = 0;
    int callingTone = 0; // S144
    int commaLimit = 255;
    int pulsePattern = 1;
    int dialToneWait = 2;     // s, S6
    int noAnswerTimeout = 50; // s, S7
    int noiseFilter = 0;
    int beepAttenuation = 0; // dB, the beep generator's in voice mode
    void reset() { *this = LowspeedCountryFake{}; }
};
extern LowspeedCountryFake lowspeedCountry;

// S-registers of modem 0; unset registers read 0.
struct LowspeedSRegisterFake {
    std::map<unsigned short, int> values;
    void reset() { values.clear(); }
};
extern LowspeedSRegisterFake lowspeedSRegisters;

// The call-progress adapter's pulse operations: what the dialler asked,
// and a hardware dialler that is busy for a number of readiness queries
// after each digit.
struct LowspeedPulseFake {
    std::vector<int> makes, breaks, digits;
    int lastDigitReports = 0;
    int busyQueries = 0; // after each digit
    int busyLeft = 0;
    void reset() { *this = LowspeedPulseFake{}; }
};
extern LowspeedPulseFake lowspeedPulse;

#endif
