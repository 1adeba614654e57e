// The pump back-thunk: its one instance and the bodies of its operations.
// Nearly every operation forwards its arguments unchanged to one routine of
// the core and returns that routine's answer; a few answer the address of a
// record or compute their answer here.
#include "controller/stream/strm_v90.h"

#include "controller/country/country.h"
#include "controller/registry/general_params.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_v34.h"
#include "controller/stream/strm_v90_adapter.h"
#include "errorcontrol/ec_v42.h"
#include "lowspeed/float_fir.h"
#include "v34pump/v34_pump.h"
#include "v90pump/formats/dil_descriptor.h"

StandAloneDPToStreamXF *pInterfaceObject;

#define V90BT_DEFINE_F(slot, op, R, target, N, TYPES)                                              \
    R StandAloneDPToStreamXF::op(V90BT_MAP(V90BT_PARAM, N, TYPES))                                 \
    {                                                                                              \
        return ::target(V90BT_MAP(V90BT_ARG, N, TYPES));                                           \
    }
#define V90BT_DEFINE_D(slot, op, R, variable)                                                      \
    R StandAloneDPToStreamXF::op()                                                                 \
    {                                                                                              \
        return &(variable);                                                                        \
    }
#define V90BT_DEFINE_C(slot, op, R, source, N, TYPES)
V90_BACKTHUNK_TABLE(V90BT_DEFINE_F, V90BT_DEFINE_D, V90BT_DEFINE_C)
#undef V90BT_DEFINE_F
#undef V90BT_DEFINE_D
#undef V90BT_DEFINE_C

short StandAloneDPToStreamXF::GetFPUControlWord()
{
    return FPUControlWord;
}

short StandAloneDPToStreamXF::RegisterFPUControlWord(short p1)
{
    FPUControlWord = p1;
    return p1;
}

int StandAloneDPToStreamXF::set_global_rate_for_56(int p1)
{
    global_rate_for_56 = p1;
    return p1;
}

// The parameter record's defaults: the routine answers the record, the
// operation nothing.
void StandAloneDPToStreamXF::v34_set_params_default(v34params_obj_t *p1)
{
    ::v34_set_params_default(p1);
}

// The pre-emphasis takes the transmit symbol rate, carrier and index from
// the phase-3/4 configuration, whose record is not built yet: until it is,
// nothing can be read from it, and the operation leaves the filter as it is.
void StandAloneDPToStreamXF::init_pre_em(pre_em_obj_t *, phase_3_4_data_cnfg_t *) {}

// The MP writers act on the MP templates inside the transmitter's object.
void StandAloneDPToStreamXF::put_non_linear_to_mp(tx_phase_3_4_obj_t *p1, int p2)
{
    ::put_non_linear_to_mp(&p1->mp_templates, static_cast<uint32_t>(p2));
}

void StandAloneDPToStreamXF::put_tx_rate_to_mp(tx_phase_3_4_obj_t *p1, int p2, int p3)
{
    ::put_tx_rate_to_mp(&p1->mp_templates, static_cast<uint32_t>(p2), static_cast<uint32_t>(p3));
}

void StandAloneDPToStreamXF::put_rx_rate_to_mp(tx_phase_3_4_obj_t *p1, int p2, int p3)
{
    ::put_rx_rate_to_mp(&p1->mp_templates, static_cast<uint32_t>(p2), static_cast<uint32_t>(p3));
}

void StandAloneDPToStreamXF::put_precoder_coefs_to_mp(tx_phase_3_4_obj_t *p1, int p2, float *p3)
{
    ::put_precoder_coefs_to_mp(&p1->mp_templates, static_cast<uint32_t>(p2), p3);
}

// The data-mode transmitter and receiver take their bits, counts and trace
// as unsigned words: the operations' int words are read and written as the
// unsigned type of the same words, which the language allows.  Their
// symbols come as two-float pairs and are copied to and from the
// routines' complex records.  The unused words reach them as 0.
namespace
{
template <typename T> struct IsUnsignedInt {
    static constexpr bool value = false;
};
template <> struct IsUnsignedInt<unsigned int> {
    static constexpr bool value = true;
};
static_assert(IsUnsignedInt<uint32_t>::value, "the data words are int's unsigned type");

uint32_t *asWords(int *p)
{
    return reinterpret_cast<uint32_t *>(p);
}
} // namespace

void StandAloneDPToStreamXF::transmit_data(int *p1, int *p2, int *p3, int *, modem_tr_t *p5,
                                           v34_float_pair *p6, int *p7)
{
    float_complex symbols[V34_SYMBOLS_PER_FRAME];
    ::transmit_data(asWords(p1), asWords(p2), asWords(p3), 0, p5, symbols, asWords(p7));
    for (int k = 0; k < V34_SYMBOLS_PER_FRAME; ++k) {
        p6[k][0] = symbols[k].re;
        p6[k][1] = symbols[k].im;
    }
}

void StandAloneDPToStreamXF::receive_data(int *p1, int *, int *p3, int *, modem_rec_t *p5,
                                          v34_float_pair *p6, float *p7, float_complex *p8)
{
    float_complex symbols[V34_SYMBOLS_PER_FRAME];
    for (int k = 0; k < V34_SYMBOLS_PER_FRAME; ++k) {
        symbols[k].re = p6[k][0];
        symbols[k].im = p6[k][1];
    }
    ::receive_data(asWords(p1), 0, asWords(p3), 0, p5, symbols, p7, p8);
}

// The same routine as slot 124's.
uint32_t StandAloneDPToStreamXF::getAdditionalDelayForPhaseIII()
{
    return ::QRBSTRM_MDMuGetSamplesAddition();
}

uintptr_t StandAloneDPToStreamXF::GetEchoDelay()
{
    if (IsLucentHWDriverUsed())
        return SADPTSXF_LUCENT_ECHO_DELAY;
    return this->HW_GetProp(STRM_HWPROP_SAMPLE_DELAY); // through slot 111
}

uint32_t StandAloneDPToStreamXF::get_computational_mode()
{
    uint32_t mode = 0;
    if (!bEnforcedComputationalMode(&mode))
        return 0;
    return mode;
}

uint32_t StandAloneDPToStreamXF::IsWaitingCallDetectorEnabled()
{
    return STRM_bModemBoosterCapsNeeded();
}

int StandAloneDPToStreamXF::GetWaitingCallDetector_DetectionTime_mSec()
{
    return SADPTSXF_WAITING_CALL_DETECTION_MS;
}

float StandAloneDPToStreamXF::GetWaitingCallDetector_DetectionThreshold()
{
    return SADPTSXF_WAITING_CALL_THRESHOLD;
}

const char *StandAloneDPToStreamXF::GetPrintingsPrefix()
{
    return STRM_bSlaveModemMode() ? SADPTSXF_SECOND_MODEM_PREFIX : "";
}

StandAloneDPToStreamXF *CreateSADPTSXFObject(void)
{
    if (!pInterfaceObject)
        pInterfaceObject = new StandAloneDPToStreamXF;
    return pInterfaceObject;
}

void DeleteSADPTSXFObject(void)
{
    delete pInterfaceObject;
    pInterfaceObject = nullptr;
}

StandAloneDPToStreamXF *GetSADPTSXFObject(void)
{
    return pInterfaceObject;
}
