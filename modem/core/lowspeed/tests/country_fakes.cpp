// The country accessors the call-progress blocks read, answering
// lowspeedCountry.
#include "lowspeed/tests/progress_fakes.h"

#include "controller/country/country.h"
#include "controller/stream/strm_services.h"

// Holds the one settings record shared by the tests and the code they drive, and answers the
// country getters from it. Each getter over this record reads its field at the moment of the call,
// so a test must set a value before the code under test asks for it, and reset the record so that
// settings do not leak into the next case.
LowspeedCountryFake lowspeedCountry;

extern "C" {
int GetDialToneDetectionThreshold(void)
{
    return lowspeedCountry.dialToneDetectionThreshold;
}
int GetDialToneValidationTime(void)
{
    return lowspeedCountry.dialToneValidationTime;
}
int GetDialToneCallProgressFilterIndex(void)
{
    return lowspeedCountry.dialToneFilterIndex;
}
int GetDialToneFilterSubindex(void)
{
    return lowspeedCountry.dialToneFilterSubindex;
}
int GetCallProgressSamplesBufferLength(void)
{
    return lowspeedCountry.callProgressBufferLength;
}
int GetBusyToneCallProgressFilterIndex(void)
{
    return lowspeedCountry.busyFilterIndex;
}
int GetMinBusyCadenceOnTime(void)
{
    return lowspeedCountry.minBusyOn;
}
int GetMaxBusyCadenceOnTime(void)
{
    return lowspeedCountry.maxBusyOn;
}
int GetMinBusyCadenceOffTime(void)
{
    return lowspeedCountry.minBusyOff;
}
int GetMaxBusyCadenceOffTime(void)
{
    return lowspeedCountry.maxBusyOff;
}
int GetBusyDetectionCyclesNumber(void)
{
    return lowspeedCountry.busyCycles;
}
int GetBusyToneDiffTime(void)
{
    return lowspeedCountry.busyDiffTime;
}
int GetBusyToneLooseDetectionEnabled(void)
{
    return lowspeedCountry.busyLoose;
}
int GetDTMFDialSpeed(void)
{
    return lowspeedCountry.dtmfSpeed;
}
int GetDTMFBetweenDigitsInterval(void)
{
    // Shares its field with the dial speed, so tones and the gaps between them have equal length.
    return lowspeedCountry.dtmfSpeed;
}
int GetDTMFHighToneLevel(void)
{
    return lowspeedCountry.dtmfHighLevel;
}
int GetAdditAttenToBeepgenVoice(void)
{
    return lowspeedCountry.beepAttenuation;
}
int GetDTMFHighAndLowToneLevelDifference(void)
{
    return lowspeedCountry.dtmfLevelDifference;
}
int GetPulseDialBreakTime(void)
{
    return lowspeedCountry.pulseBreak;
}
int GetPulseDialMakeTime(void)
{
    return lowspeedCountry.pulseMake;
}
int GetPulseBetweenDigitsInterval(void)
{
    return lowspeedCountry.pulseGap;
}
int GetDialPauseTime(void)
{
    return lowspeedCountry.dialPause;
}
int GetHookFlashTime(void)
{
    return lowspeedCountry.hookFlash;
}
int GetPulseDialingFlag(void)
{
    return lowspeedCountry.toneDialling;
}
int GetDialModifierValidation(void)
{
    return lowspeedCountry.modifierTolerance;
}
int GetABCDDialingPermittedFlag(void)
{
    // The sense is inverted against the getter's name: 1 makes the dialler reject "T1A". The
    // mixed-dialling flag below works alike.
    return lowspeedCountry.abcdForbidden;
}
int GetPulseAndToneDialInSameDialStringPermittedFlag(void)
{
    return lowspeedCountry.mixedForbidden;
}
int GetCallingToneFlag(void)
{
    return lowspeedCountry.callingTone;
}
// Caps the sum of consecutive commas: at 2 s each, three pause 6 s under 255 but 4 s under 4.
int GetComaPauseDurationLimit(void)
{
    return lowspeedCountry.commaLimit;
}
int GetPulseDialDigitPattern(void)
{
    // Selects how digits map to breaks: 5 gives 5 under pattern 3, while 1 gives 1 under pattern 1
    // and 2 under pattern 2.
    return lowspeedCountry.pulsePattern;
}
int GetDialToneWaitTime(void)
{
    return lowspeedCountry.dialToneWait;
}
int GetBlindDialPause(void)
{
    return lowspeedCountry.dialToneWait;
}
int GetNoAnswerTimeOut(void)
{
    return lowspeedCountry.noAnswerTimeout;
}
int MustNoiseFilterBeApplied(void)
{
    return lowspeedCountry.noiseFilter;
}
}

// S-register 10, as the country layer reads it.
extern "C" int GetNoCarrierDisconnectTime(void)
{
    // Comes from the S-register, not the record, so resetting lowspeedCountry does not change it.
    return QRBMDM_GetSRegister(0, 10);
}
