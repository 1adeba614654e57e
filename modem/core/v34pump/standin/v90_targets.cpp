// STAND-IN for the V.34 engine's routines and records that the pump
// back-thunk forwards to, until their parts are built: each routine answers
// 0 (or null) and touches nothing; the records are placeholders of one word
// each, and the two stored words keep their starting values.
#include "v34pump/v90_targets.h"

struct trn_phase_t {
    uint32_t standIn;
};

extern "C" {

trn_phase_t second_TRN_ORG, second_TRN_ANS, initial_scilence_ORG, initial_scilence_ANS, first_S_ANS,
    rate_reneg_S_ORG, rate_reneg_S_ANS, CP, CPt, CP_NOT, S_RRN, third_S_ANS;
int global_set_MP_TYPE0;
short FPUControlWord;
int global_rate_for_56 = 32000;
unsigned char V90_Vector[V90_VECTOR_BYTES];
unsigned char MP_vector_ORG[MP_VECTOR_ORG_BYTES];

void phase_3_4_data_set_default_configuration(phase_3_4_data_cnfg_t *, int) {}
void v34_p2_p3_data_flow(p2_report_t *, phase_3_4_data_cnfg_t *) {}
int determine_rx_data_rate_due_to_pdsnr(float, int, int, int)
{
    return 0;
}
void set_phases_length_due_to_RTD(int) {}
void set_local_16_point_trn(int) {}
void set_local_4_point_trn(int) {}
trn_phase_t *init_tx_phase_3_4(tx_phase_3_4_obj_t *, trn_phase_t *)
{
    return nullptr;
}
void rx_phase_3_4_set_md_length(rx_phase_3_4_obj_t *, float) {}
void rx_phase_3_4_set_org_ans(rx_phase_3_4_obj_t *, int) {}
float actual_baud(int)
{
    return 0;
}
void set_rx_params(modem_cnfg_t *, long, long, int, float *, int) {}
void set_tx_params(modem_cnfg_t *, long, long, int, float *, int) {}
void v90_set_ph34_params_for_ORG(void) {}
void v90_set_ph34_params_for_ANS(tagV90DILdescriptor *, unsigned char) {}
void init_tx_obj(tx_phase_3_4_obj_t *) {}
void set_remote_4_point_trn(tx_phase_3_4_obj_t *) {}
void tx_phase_3_4(int *, float_complex *, tx_phase_3_4_obj_t *, int *, int *, ec_obj_t *,
                  modem_cnfg_t *, eqpll_t *)
{
}
void set_remote_16_point_trn(tx_phase_3_4_obj_t *) {}
void rx_phase_3_4(rx_phase_3_4_obj_t *, eqpll_t *, agc_t *, resample_t *, tx_phase_3_4_obj_t *, int,
                  int *, float_complex *, int *, int, float *, float_complex *)
{
}
void determine_transmission_rates(int, int, int, int, int *, int, int *, int *) {}
void Ph34_dat_setJA(unsigned int) {}
int determine_rx_rate_due_to_external_fix(int, int, int, int, int, int)
{
    return 0;
}
void setLocalPhase3SCR(unsigned char, unsigned char) {}
void k56_set_ph34_params(void) {}
void upstreamEnterSilenceRRN(unsigned char, unsigned int) {}
void upstreamExitSilenceRRN(void) {}
}
