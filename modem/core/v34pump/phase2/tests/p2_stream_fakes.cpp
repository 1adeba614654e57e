// Settable delays and 56K decision of the stream layer beneath phase 2.
#include "v34pump/phase2/tests/p2_stream_fakes.h"

#include "controller/stream/strm_services.h"

// Replaces the stream layer's C entry points with ones that read their results from this single
// shared object, so a test must clear it between cases.
P2StreamFakes p2Stream;

extern "C" uint32_t QRBSTRM_MDMuGetSingleSampleDelay(void)
{
    return p2Stream.single_sample_delay;
}

extern "C" uint32_t QRBSTRM_MDMuGetSamplesAddition(void)
{
    return p2Stream.samples_addition;
}

extern "C" uint32_t QRBSTRM_MDMuGetTotalNearTripDelay(void)
{
    return p2Stream.near_trip_delay;
}

extern "C" uint32_t STRM_Get_DP_Capability(const float *power_db, const float *, const float *,
                                           const float *)
{
    // Copies 21 floats, so the array must hold at least that many and may change afterwards.
    p2Stream.capability_calls.emplace_back(power_db, power_db + 21);
    return p2Stream.dp_capability;
}
