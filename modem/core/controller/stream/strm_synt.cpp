// The received samples of one period by the sample source route: from the
// hardware, or (routes 1 and 3) taken from the injection queue in their
// place.
#include "controller/stream/strm_internal.h"

namespace
{

constexpr uint32_t kRouteHardware = 0;
constexpr uint32_t kRouteInjectRun = 1;  // injected samples go to the pump
constexpr uint32_t kRouteInjectLoop = 3; // injected samples go straight out

} // namespace

int STRM_SYNT_bSamplesForDataPumpAvailable(int16_t *in, int16_t *out, uint32_t count)
{
    uint32_t route = SmgrStatus.sampleRoute;
    if (route == kRouteHardware) {
        HW_Read(in, count);
        return 1;
    }
    if (route != kRouteInjectRun && route != kRouteInjectLoop)
        return 1;

    HW_Read(in, count);
    if (SmgrStatus.injectionUnderrun)
        return 0;
    uint32_t bytes = count * sizeof(int16_t);
    if (GetQue(&Que[STRM_Q_INJECTION], reinterpret_cast<uint8_t *>(in), bytes, 0) != bytes) {
        // Dry: the connection ends once; until the route is set again the
        // pump gets nothing.
        STRM_MDM_ReportDisconnection();
        SmgrStatus.injectionUnderrun = 1;
        return 0;
    }
    if (route == kRouteInjectLoop) {
        if (out)
            sysdep_memcpy(out, in, bytes);
        StreamStatus snapshot;
        STRM_STAT_GetSTAT(&snapshot);
        STRM_STAT_ChangeStreamState(&snapshot, STRM_STREAM_CONNECTED);
        return 0;
    }
    return 1;
}
