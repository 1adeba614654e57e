// The country accessors the call-progress blocks read, answering
// lowspeedCountry.
#include "lowspeed/tests/progress_fakes.h"

#include "controller/country/country.h"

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
}
