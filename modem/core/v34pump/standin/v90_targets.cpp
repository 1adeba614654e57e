// STAND-IN for the V.34 engine's routines and records that the pump
// back-thunk forwards to and that no built part provides yet (phase 3 and 4
// come from phase34/): each routine touches nothing; the segment records
// are zeroed placeholders of the descriptors' layout, and the two stored
// words keep their starting values.
#include "v34pump/v90_targets.h"

extern "C" {

trn_phase_t second_TRN_ORG, second_TRN_ANS, initial_scilence_ORG, initial_scilence_ANS, first_S_ANS,
    rate_reneg_S_ORG, rate_reneg_S_ANS, CP, CPt, CP_NOT, S_RRN, third_S_ANS;
int global_set_MP_TYPE0;
short FPUControlWord;
int global_rate_for_56 = 32000;
unsigned char V90_Vector[V90_VECTOR_BYTES];
unsigned char MP_vector_ORG[MP_VECTOR_ORG_BYTES];

void v34_p2_p3_data_flow(p2_report_t *, phase_3_4_data_cnfg_t *) {}
void v90_set_ph34_params_for_ANS(tagV90DILdescriptor *, unsigned char) {}
void upstreamEnterSilenceRRN(unsigned char, unsigned int) {}
void upstreamExitSilenceRRN(void) {}
}
