// Connection diagnostics: the 138-word record that the pumps' statistics
// entries and the error-control engine fill and the controller copies out.
#include "controller/stream/strm_internal.h"
#include "errorcontrol/ec_v42.h"

uint32_t oDiagnosticResults[STRM_DIAG_WORDS];

namespace
{

constexpr uint32_t kOneFloatBits = 0x3f800000; // single-precision 1.0
constexpr uint32_t kUnset = 0xFFFFFFFF;        // -1
constexpr uint32_t kTxModulation = 42;
constexpr uint32_t kRxModulation = 43;
constexpr uint32_t kTerminationCause = 106;

uint32_t printCopy[STRM_DIAG_WORDS];

struct Modulation {
    uint32_t record, tx, rx;
};
const Modulation kModulations[] = {
    {STRM_DP_V22, 2, 2},      {STRM_DP_V22BIS, 3, 3}, {STRM_DP_V32, 10, 10},
    {STRM_DP_V32BIS, 11, 11}, {STRM_DP_V34, 12, 12},  {STRM_DP_K56FLEX, 12, 129},
    {STRM_DP_V23, 4, 4},      {STRM_DP_V90, 12, 14},  {STRM_DP_V21, 1, 1},
};

} // namespace

int32_t ResetDiagnostics(void)
{
    for (uint32_t i = 0; i < STRM_DIAG_WORDS; ++i)
        oDiagnosticResults[i] = 0;
    for (uint32_t i = 0; i <= 3; ++i)
        oDiagnosticResults[i] = kUnset;
    for (uint32_t i = 26; i <= 31; ++i)
        oDiagnosticResults[i] = kOneFloatBits;
    for (uint32_t i = 100; i <= 105; ++i)
        oDiagnosticResults[i] = kUnset;
    oDiagnosticResults[kTerminationCause] = 0;
    return 0;
}

void GetDiagnosticResults(uint32_t *buffer)
{
    TryUpdatingStatistics(CurrentModemProtocol);
    if (buffer)
        sysdep_memcpy(buffer, oDiagnosticResults, sizeof(oDiagnosticResults));
}

void RegisterTerminationCause(uint32_t code)
{
    oDiagnosticResults[kTerminationCause] = code;
}

void RegisterDPChange(uint32_t record)
{
    for (const Modulation &m : kModulations)
        if (m.record == record) {
            oDiagnosticResults[kTxModulation] = m.tx;
            oDiagnosticResults[kRxModulation] = m.rx;
            return;
        }
}

void InitiateStatisticsUpdate(StrmStatisticsEntry entry)
{
    if (entry)
        entry(oDiagnosticResults);
}

void InitiateV42StatisticsCollection(void)
{
    CollectV42Statistics(oDiagnosticResults);
}

void PrintDiagnostics(void)
{
    GetDiagnosticResults(printCopy);
}
