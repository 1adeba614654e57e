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

// Supplies the globals and functions that the code under test links against, with bodies that pass
// their arguments to a common recorder instead of doing the work. Most function bodies come from
// expanding the back-thunk's table; those whose types differ from the table's are written by hand
// with the same slot numbers. State shared with the tests sits in the fake_targets namespace, and
// reset brings it back to a known start. The last four functions bypass the recorder and answer
// straight from variables there.
struct p2_report_t {
    uint32_t word;
};

extern "C" {
// Inside a braced extern "C" block these are definitions with C names, not mere declarations. They
// start as zero, and reset touches just two of the block's variables, FPUControlWord and
// global_rate_for_56; what a test writes to the others stays for the next one.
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
// One element more than the number of slots, so a slot number up to and including
// V90_BACKTHUNK_SLOTS can be used directly as the index. The loop in reset runs to the same bound.
uint64_t results[V90_BACKTHUNK_SLOTS + 1];
Answer answers[V90_BACKTHUNK_SLOTS + 1];
// Values returned by the functions at the end of the file; a test sets them before it runs the
// code that asks.
uint32_t lucentDriver, boosterCaps, slaveModem, enforced, enforcedMode;

// Has to run between tests: otherwise recorded calls, prepared results and mode flags from one
// test would be seen by the next in the same process.
void reset()
{
    calls.clear();
    for (int i = 0; i <= V90_BACKTHUNK_SLOTS; ++i) {
        results[i] = 0;
        answers[i] = nullptr;
    }
    lucentDriver = boosterCaps = slaveModem = enforced = enforcedMode = 0;
    FPUControlWord = 0;
    // Not zero like the rest: before the first reset this variable is 0, after it 32000.
    global_rate_for_56 = 32000;
}
} // namespace fake_targets

// The real reset of the formats layer and the V.34 pump's parameter and
// coding layers are linked; their fakes are built under other names and
// never called.  So are the table's fakes of the V.34 MP and signal-layer
// routines, which take other types than their operations (other records,
// or const and the fixed-width integers): their fakes follow by hand.
#define DILUnPackerReset unused_fake_DILUnPackerReset
// These renames must stand before the table is expanded and be undone after it. The expansion then
// defines the unused name, and the real name stays free for the linked routine or for the fake
// written by hand below. A name added here needs its #undef too.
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
#define Float2Linear unused_fake_Float2Linear
#define Integer2Float unused_fake_Integer2Float
#define get_pdsnr unused_fake_get_pdsnr
#define init_eqpll_mmx unused_fake_init_eqpll_mmx
#define init_mod_sym_2_samp unused_fake_init_mod_sym_2_samp
#define init_rx_samp_sym_elements unused_fake_init_rx_samp_sym_elements
#define mod_sym_2_samp unused_fake_mod_sym_2_samp
#define mod_sym_2_samp_mmx unused_fake_mod_sym_2_samp_mmx
#define pre_em_filter unused_fake_pre_em_filter
#define resample_compute_timing_deviation unused_fake_resample_compute_timing_deviation
#define rx_samp_sym unused_fake_rx_samp_sym
#define set_agc_level_conversion unused_fake_set_agc_level_conversion
#define Mmx_off unused_fake_Mmx_off
#define set_agc_state unused_fake_set_agc_state
#define set_equalizer_rate unused_fake_set_equalizer_rate
#define set_timing_coefs unused_fake_set_timing_coefs

// Parameters are named p1, p2 and so on, and this picks one by its index. The type argument is
// ignored, as raw is given the parameter itself.
#define FAKE_RAW(type, index) fake_targets::raw(p##index)
// Turns a table row into a function definition: the row's types become the parameter list, and the
// same list mapped through FAKE_RAW becomes the recorded arguments. The target is neither pasted
// nor quoted, so the renames above apply to it. The op argument is not used.
#define FAKE_F(slot, op, R, target, N, TYPES)                                                      \
    R target(V90BT_MAP(V90BT_PARAM, N, TYPES))                                                     \
    {                                                                                              \
        return fake_targets::call<R>(slot, {V90BT_MAP(FAKE_RAW, N, TYPES)});                       \
    }
// Takes any arguments and expands to nothing. It is passed for the table's other two kinds of row,
// so they produce no function here.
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
#undef Float2Linear
#undef Integer2Float
#undef get_pdsnr
#undef init_eqpll_mmx
#undef init_mod_sym_2_samp
#undef init_rx_samp_sym_elements
#undef mod_sym_2_samp
#undef mod_sym_2_samp_mmx
#undef pre_em_filter
#undef resample_compute_timing_deviation
#undef rx_samp_sym
#undef set_agc_level_conversion
#undef Mmx_off
#undef set_agc_state
#undef set_equalizer_rate
#undef set_timing_coefs

extern "C" {
// From here on the slot numbers are written out by hand and must equal the table's, because the
// slot is what identifies the routine to the recorder. Nothing in these bodies checks the match.
// Unsigned words are listed as they are; pointers, floats and signed integers go through raw
// first.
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
// Its table version was renamed above, so this is the one definition under the real name. The
// detector record is not initialised here, just its address passed on.
void init_MP_E_detector_new(mp_detector_obj_t *p1)
{
    fake_targets::call<void>(56, {fake_targets::raw(p1)});
}
float convert_precoder_coefs(uint32_t p1)
{
    // The template argument sets the type in which the slot's result comes back, so it has to
    // agree with the function's return type.
    return fake_targets::call<float>(92, {p1});
}
uint32_t MP_E_detector_new(mp_detector_obj_t *p1, uint32_t p2, uint32_t p3)
{
    return fake_targets::call<uint32_t>(104, {fake_targets::raw(p1), p2, p3});
}
// The body writes nothing through p2. Code that reads the converted samples after this call sees
// what was in the buffer before, unless the recorder's side fills it.
void Float2Linear(const float *p1, int16_t *p2, int p3, float p4)
{
    fake_targets::call<void>(64, {fake_targets::raw(p1), fake_targets::raw(p2),
                                  fake_targets::raw(p3), fake_targets::raw(p4)});
}
// The opposite direction has its own slot, 61 against 64 above, so a test can tell which
// conversion was requested although both have four arguments.
void Integer2Float(const int32_t *p1, float *p2, int p3, float p4)
{
    fake_targets::call<void>(61, {fake_targets::raw(p1), fake_targets::raw(p2),
                                  fake_targets::raw(p3), fake_targets::raw(p4)});
}
float get_pdsnr(const eqpll_t *p1)
{
    return fake_targets::call<float>(21, {fake_targets::raw(p1)});
}
void init_eqpll_mmx(eqpll_t *p1)
{
    fake_targets::call<void>(76, {fake_targets::raw(p1)});
}
// The three floats are recorded in parameter order after the object, so a test finds p2 as the
// second argument.
void init_mod_sym_2_samp(symbol_2_samp_t *p1, float p2, float p3, float p4)
{
    fake_targets::call<void>(42, {fake_targets::raw(p1), fake_targets::raw(p2),
                                  fake_targets::raw(p3), fake_targets::raw(p4)});
}
void init_rx_samp_sym_elements(rx_samp_sym_obj_t *p1, float p2, float p3, float p4, float p5,
                               int p6)
{
    fake_targets::call<void>(41,
                             {fake_targets::raw(p1), fake_targets::raw(p2), fake_targets::raw(p3),
                              fake_targets::raw(p4), fake_targets::raw(p5), fake_targets::raw(p6)});
}
// Slot 65 is this floating-point form and 63 the integer form below. The slot recorded therefore
// shows which of the two computation paths the code under test took.
void mod_sym_2_samp(symbol_2_samp_t *p1, const float_complex *p2, int p3, int *p4, float *p5)
{
    fake_targets::call<void>(65,
                             {fake_targets::raw(p1), fake_targets::raw(p2), fake_targets::raw(p3),
                              fake_targets::raw(p4), fake_targets::raw(p5)});
}
void mod_sym_2_samp_mmx(symbol_2_samp_t *p1, const short_cmplex *p2, int p3, int *p4, int32_t *p5)
{
    fake_targets::call<void>(63,
                             {fake_targets::raw(p1), fake_targets::raw(p2), fake_targets::raw(p3),
                              fake_targets::raw(p4), fake_targets::raw(p5)});
}
void pre_em_filter(pre_em_obj_t *p1, float *p2, int p3)
{
    fake_targets::call<void>(60,
                             {fake_targets::raw(p1), fake_targets::raw(p2), fake_targets::raw(p3)});
}
float resample_compute_timing_deviation(const resample_t *p1)
{
    return fake_targets::call<float>(18, {fake_targets::raw(p1)});
}
// The body sets neither the count behind p5 nor the symbols behind p6. A caller that relies on
// them needs sensible values there beforehand or from the recorder's side.
void rx_samp_sym(rx_samp_sym_obj_t *p1, int p2, const float *p3, const int32_t *p4, int *p5,
                 float_complex *p6)
{
    fake_targets::call<void>(79,
                             {fake_targets::raw(p1), fake_targets::raw(p2), fake_targets::raw(p3),
                              fake_targets::raw(p4), fake_targets::raw(p5), fake_targets::raw(p6)});
}
void set_agc_level_conversion(agc_t *p1, float p2)
{
    fake_targets::call<void>(44, {fake_targets::raw(p1), fake_targets::raw(p2)});
}
// Shares its parameter types with no other fake on agc_t: the level conversion above takes a float
// and has slot 44, this one an int and slot 37.
void set_agc_state(agc_t *p1, int p2)
{
    fake_targets::call<void>(37, {fake_targets::raw(p1), fake_targets::raw(p2)});
}
void set_equalizer_rate(eqpll_t *p1, int p2)
{
    fake_targets::call<void>(55, {fake_targets::raw(p1), fake_targets::raw(p2)});
}
void set_timing_coefs(resample_t *p1, int p2)
{
    fake_targets::call<void>(75, {fake_targets::raw(p1), fake_targets::raw(p2)});
}
}

// Stands outside the extern "C" block, as do the three functions below, so their linkage follows
// from earlier declarations. The answer is 0 after a reset until a test sets the variable.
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
    // The mode is written just when enforcement is on and the pointer is not null. With enforced 1
    // and enforcedMode 2 the caller gets 2 in *mode and the answer 1; with enforced 0 its own
    // value stays as it was.
    if (fake_targets::enforced && mode)
        *mode = fake_targets::enforcedMode;
    // The flag is returned even if mode was null, so a caller can ask whether a mode is enforced
    // without receiving it.
    return fake_targets::enforced;
}
