// What the error-control engine, the V.34 and V.90 pumps and the fax module
// use of the core, named in one place and linked against the whole core
// (cvmdm's code, stand-ins included): the test does not link when one of
// them is missing.
#include <gtest/gtest.h>

#include "controller/country/country.h"
#include "controller/os/sysdep.h"
#include "controller/registry/general_params.h"
#include "controller/stream/qrbstrm.h"
#include "controller/stream/queue.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_services.h"
#include "controller/stream/strm_v34.h"
#include "controller/stream/strm_v34_adapter.h"
#include "controller/stream/strm_v90_adapter.h"
#include "fax/fax_module.h"

namespace
{

template <typename T> const void *named(T *p)
{
    return reinterpret_cast<const void *>(p);
}

TEST(CoreServices, EveryOperationThePumpsAndTheFaxModuleUseExists)
{
    const void *pumps[] = {
        named(StrmGetSelfModemId),
        named(QRBMDM_GetSRegister),
        named(QRBMDM_PutSRegister),
        named(QRBMDM_PutQData),
        named(&Que),
        named(PutQue),
        named(GetQue),
        named(FlushQueue),
        named(GetQueAvailableSize),
        named(QRBSTRM_MDMSetExternalV42Mode),
        named(GetV44GenConfig),
        named(GetV44ComprCheckPeriod),
        named(GetV44ComprFactorThresh),
        named(QRBSTRM_MDMuGetTotalNearTripDelay),
        named(QRBSTRM_MDMuGetSingleSampleDelay),
        named(QRBSTRM_MDMuGetSamplesAddition),
        named(GetNoCarrierDisconnectTime),
        named(STRM_Get_DP_Capability),
        named(GetDigitalImpairmentsMask),
        named(GetActualK56PTCSize),
        named(STRM_V90_GetV90PTCPeriod),
        named(SetDPSampleRateAndPTCSize),
        named(STRM_MDM_SetAdaptiveBitAndBaudRate),
        named(GetCodecType),
        named(GetConnectionType),
        named(SetConnectionType),
        named(GetDiagnosticsMode),
        named(bEnforcedComputationalMode),
        named(IsEqualizerStable),
        named(RegisterEquliazerState),
        named(IsLucentHWDriverUsed),
        named(STRM_bModemBoosterCapsNeeded),
        named(STRM_bSlaveModemMode),
        named(HW_GetProp),
        named(STRM_STAT_GetSTAT),
        named(uSTRM_SREG_GetMinSpeed),
        named(uSTRM_SREG_GetMaxSpeed),
        named(uSTRM_SREG_GetLineQualityControl),
        named(uSTRM_SREG_GetDebugRegValue0),
        named(uSTRM_SREG_GetDebugRegValue1),
        named(STRM_SREG_V90GetPadType),
        named(STRM_SREG_V90GetPowerReduction),
        named(STRM_SREG_V90GetProbingMode),
        named(STRM_SREG_V90GetComputationalMode),
        named(STRM_SREG_V90GetRegisterValue),
        named(GetClockDeviation),
        named(SetClockDeviation),
        named(&oDiagnosticResults),
        named(STRM_V34_GetStatistics), // the V.34 statistics record
        named(sysdep_malloc),
        named(sysdep_free),
        named(sysdep_memcpy),
        named(sysdep_memset),
        named(sysdep_memchr),
        named(sysdep_sprintf),
        named(sysdep_strlen),
        named(sysdep_strcat),
        named(sysdep_strstr),
        named(sysdep_atoi),
    };
    const void *fax[] = {
        named(register_fax),         named(unregister_fax),     named(sysdep_malloc),
        named(sysdep_free),          named(STRM_FAX_DP_Create), named(STRM_FAX_DP_Run),
        named(STRM_FAX_FaxClass1),   named(STRM_FAX_DP_Delete), named(STRM_FAX_MonitorFax),
        named(UniversalFaxCallback),
    };
    for (const void *p : pumps)
        EXPECT_NE(nullptr, p);
    static_assert(sizeof(V34Statistics) == 11 * 4, "eleven fields of 32 bits");
    for (const void *p : fax)
        EXPECT_NE(nullptr, p);
}

} // namespace
