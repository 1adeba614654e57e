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

// The real reset of the formats layer and the V.34 pump's parameter and
// coding layers are linked; their fakes are built under other names and
// never called.  So are the table's fakes of the V.34 MP routines, which
// take other types than their operations: their fakes follow by hand.
#define DILUnPackerReset unused_fake_DILUnPackerReset
#define get_v34_pexan_comp_mode_equ unused_fake_get_v34_pexan_comp_mode_equ
#define get_v34_pexan_comp_mode_mod unused_fake_get_v34_pexan_comp_mode_mod
#define GetV34ParamPtr unused_fake_GetV34ParamPtr
#define init_MP_E_detector_new unused_fake_init_MP_E_detector_new
#define Vparser_read_int unused_fake_Vparser_read_int
#define Vparser_read_float unused_fake_Vparser_read_float
#define convert_precoder_coefs unused_fake_convert_precoder_coefs
#define V34SLifc_SetComputationMode unused_fake_V34SLifc_SetComputationMode
#define init_descram unused_fake_init_descram
#define MP_E_detector_new unused_fake_MP_E_detector_new
#define get_soft_pdsnr unused_fake_get_soft_pdsnr
#define init_receive_data unused_fake_init_receive_data
#define init_transmit_data unused_fake_init_transmit_data

#define FAKE_RAW(type, index) fake_targets::raw(p##index)
#define FAKE_F(slot, op, R, target, N, TYPES)                                                      \
    R target(V90BT_MAP(V90BT_PARAM, N, TYPES))                                                     \
    {                                                                                              \
        return fake_targets::call<R>(slot, {V90BT_MAP(FAKE_RAW, N, TYPES)});                       \
    }
#define FAKE_NONE(...)
V90_BACKTHUNK_TABLE(FAKE_F, FAKE_NONE, FAKE_NONE)

#undef DILUnPackerReset
#undef get_v34_pexan_comp_mode_equ
#undef get_v34_pexan_comp_mode_mod
#undef GetV34ParamPtr
#undef init_MP_E_detector_new
#undef Vparser_read_int
#undef Vparser_read_float
#undef convert_precoder_coefs
#undef V34SLifc_SetComputationMode
#undef init_descram
#undef MP_E_detector_new
#undef get_soft_pdsnr
#undef init_receive_data
#undef init_transmit_data

extern "C" {
void put_non_linear_to_mp(mp_templates_t *p1, uint32_t p2)
{
    fake_targets::call<void>(47, {fake_targets::raw(p1), p2});
}
void put_tx_rate_to_mp(mp_templates_t *p1, uint32_t p2, uint32_t p3)
{
    fake_targets::call<void>(48, {fake_targets::raw(p1), p2, p3});
}
void put_rx_rate_to_mp(mp_templates_t *p1, uint32_t p2, uint32_t p3)
{
    fake_targets::call<void>(49, {fake_targets::raw(p1), p2, p3});
}
void put_precoder_coefs_to_mp(mp_templates_t *p1, uint32_t p2, float *p3)
{
    fake_targets::call<void>(50, {fake_targets::raw(p1), p2, fake_targets::raw(p3)});
}
void init_MP_E_detector_new(mp_detector_obj_t *p1)
{
    fake_targets::call<void>(56, {fake_targets::raw(p1)});
}
float convert_precoder_coefs(uint32_t p1)
{
    return fake_targets::call<float>(92, {p1});
}
uint32_t MP_E_detector_new(mp_detector_obj_t *p1, uint32_t p2, uint32_t p3)
{
    return fake_targets::call<uint32_t>(104, {fake_targets::raw(p1), p2, p3});
}
}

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
