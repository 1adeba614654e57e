// The call-progress adapter's pulse operations as the dialler calls them,
// recorded in lowspeedPulse.
#include "lowspeed/tests/progress_fakes.h"

#include "controller/stream/strm_adapters.h"

// Stands in for the pulse hardware: each call from the dialler is recorded in one shared object,
// which tests set up beforehand and inspect afterwards.
LowspeedPulseFake lowspeedPulse;

extern "C" {
void SetMakeTime(uint32_t ms)
{
    lowspeedPulse.makes.push_back(static_cast<int>(ms));
}
void SetBreakTime(uint32_t ms)
{
    lowspeedPulse.breaks.push_back(static_cast<int>(ms));
}
void DialDigit(uint32_t pulses)
{
    lowspeedPulse.digits.push_back(static_cast<int>(pulses));
    // Restarts the busy countdown: with busyQueries at 2, the next two readiness queries answer 0
    // and the third 1.
    lowspeedPulse.busyLeft = lowspeedPulse.busyQueries;
}
uint32_t IsDialerReady(void)
{
    if (lowspeedPulse.busyLeft > 0) {
        --lowspeedPulse.busyLeft;
        return 0;
    }
    return 1;
}
void LastPulseDigitDialed(void)
{
    ++lowspeedPulse.lastDigitReports;
}
}
