// The recording fakes, one per forwarded routine of the back-thunk's table,
// and the records the data operations answer.
#include "fake_targets.h"

#include "controller/country/country.h"
#include "controller/registry/general_params.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_v34.h"
#include "controller/stream/strm_v90_adapter.h"
#include "errorcontrol/ec_v42.h"
#include "lowspeed/float_fir.h"
#include "v34pump/v34_pump.h"
#include "v90pump/formats/dil_descriptor.h"

struct trn_phase_t {
    uint32_t word;
};
struct p2_report_t {
    uint32_t word;
};

extern "C" {
trn_phase_t second_TRN_ORG, second_TRN_ANS, initial_scilence_ORG, initial_scilence_ANS, first_S_ANS,
    rate_reneg_S_ORG, rate_reneg_S_ANS, CP, CPt, CP_NOT, S_RRN, third_S_ANS;
int global_set_MP_TYPE0;
p2_report_t p2_report_global;
int AorMu;
short FPUControlWord;
int global_rate_for_56;
unsigned char V90_Vector[V90_VECTOR_BYTES];
unsigned char MP_vector_ORG[MP_VECTOR_ORG_BYTES];
}

namespace fake_targets
{
std::vector<Call> calls;
uint64_t results[V90_BACKTHUNK_SLOTS + 1];
Answer answers[V90_BACKTHUNK_SLOTS + 1];
uint32_t lucentDriver, boosterCaps, slaveModem, enforced, enforcedMode;

void reset()
{
    calls.clear();
    for (int i = 0; i <= V90_BACKTHUNK_SLOTS; ++i) {
        results[i] = 0;
        answers[i] = nullptr;
    }
    lucentDriver = boosterCaps = slaveModem = enforced = enforcedMode = 0;
    FPUControlWord = 0;
    global_rate_for_56 = 32000;
}
} // namespace fake_targets

// The real reset of the formats layer is linked; its fake is built under
// another name and never called.
#define DILUnPackerReset unused_fake_DILUnPackerReset

#define FAKE_RAW(type, index) fake_targets::raw(p##index)
#define FAKE_F(slot, op, R, target, N, TYPES)                                                      \
    R target(V90BT_MAP(V90BT_PARAM, N, TYPES))                                                     \
    {                                                                                              \
        return fake_targets::call<R>(slot, {V90BT_MAP(FAKE_RAW, N, TYPES)});                       \
    }
#define FAKE_NONE(...)
V90_BACKTHUNK_TABLE(FAKE_F, FAKE_NONE, FAKE_NONE)

#undef DILUnPackerReset

uint32_t IsLucentHWDriverUsed(void)
{
    return fake_targets::lucentDriver;
}

uint32_t STRM_bModemBoosterCapsNeeded(void)
{
    return fake_targets::boosterCaps;
}

uint32_t STRM_bSlaveModemMode(void)
{
    return fake_targets::slaveModem;
}

uint32_t bEnforcedComputationalMode(uint32_t *mode)
{
    if (fake_targets::enforced && mode)
        *mode = fake_targets::enforcedMode;
    return fake_targets::enforced;
}
