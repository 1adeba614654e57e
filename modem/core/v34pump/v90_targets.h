// The V.34 engine's routines and records that the pump back-thunk
// (v90pump/backthunk/) hands to a stand-alone pump: phase 2, the phase-3/4
// configuration, transmitter and receiver, data-mode framing, the echo
// canceller, equaliser, receiver front end and modulator.  Records are
// reached only by pointer here; their layouts belong to the parts that build
// them.
//
// The parts already built declare their own routines (the parameters, the
// data-mode coding with its scramblers, the MP format, the phase-3/4
// configuration, segment tables, transmitter and receiver, and the signal
// layer's modulator, pre-emphasis, receiver front end, equaliser and echo
// canceller): this header brings them in.  Phase 2 (v34pump/phase2/) is
// declared here, its records by pointer only.  The others are declared here
// and answered by stand-ins (standin/v90_targets.cpp) until their parts are
// built.
//
// Contexts: called by the V.90 pump and the loadable pump modules through
// the back-thunk, on the sample path inside the stream layer's float section
// or from the pump manager.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_V90_TARGETS_H
#define MEROVIA_MODEM_CORE_V34PUMP_V90_TARGETS_H

#include <stdint.h>

#include "v34pump/coding/v34_data.h"
#include "v34pump/coding/v34_scramblers.h"
#include "v34pump/params/v34_params.h"
#include "v34pump/phase34/v34_mp.h"
#include "v34pump/phase34/v34_ph34cfg.h"
#include "v34pump/phase34/v34_ph34rx.h"
#include "v34pump/phase34/v34_ph34tables.h"
#include "v34pump/phase34/v34_ph34tx.h"
#include "v34pump/signal/v34_echo.h"
#include "v34pump/signal/v34_equaliser.h"
#include "v34pump/signal/v34_frontend.h"
#include "v34pump/signal/v34_modulator.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct phase2_obj_t phase2_obj_t;
typedef struct p2_config_obj_t p2_config_obj_t;
typedef struct p2_report_t p2_report_t;
typedef struct tagV90DILdescriptor tagV90DILdescriptor;
// Phase 2's caller or answerer mode, and its controller set (0 plain V.34,
// 1 u-law 56K, 2 A-law 56K).
typedef int32_t MODEM_MODE;
typedef int32_t p2contrl_controlers;
// The data-mode operations' symbols, as two floats each.
typedef float v34_float_pair[2];

// Phase-3/4 segment records.
extern trn_phase_t second_TRN_ORG, second_TRN_ANS, initial_scilence_ORG, initial_scilence_ANS,
    first_S_ANS, rate_reneg_S_ORG, rate_reneg_S_ANS, CP, CPt, CP_NOT, S_RRN, third_S_ANS;
// 1 selects MP type 0.
extern int global_set_MP_TYPE0;
extern p2_report_t p2_report_global;
// The codec law of the connection (A-law or u-law).
extern int AorMu;
// The FPU control word stored for the block engine (0 until stored).
extern short FPUControlWord;
// The rate of the 56K transmit path (32000 until set).
extern int global_rate_for_56;
#define V90_VECTOR_BYTES 10800
#define MP_VECTOR_ORG_BYTES 780
extern unsigned char V90_Vector[V90_VECTOR_BYTES];
extern unsigned char MP_vector_ORG[MP_VECTOR_ORG_BYTES];

void P2_set_default_configuration(p2_config_obj_t *);
void v34_p2_p3_data_flow(p2_report_t *, phase_3_4_data_cnfg_t *);
void P2_init(phase2_obj_t *, p2_config_obj_t *, MODEM_MODE, p2contrl_controlers, int);
int P2_main(phase2_obj_t *, float *, float *, int *);
void v90_set_ph34_params_for_ANS(tagV90DILdescriptor *, unsigned char);
int CALL_Initiate_Retrain(phase2_obj_t *);
int ANS_Initiate_Retrain(phase2_obj_t *);
void upstreamEnterSilenceRRN(unsigned char, unsigned int);
void upstreamExitSilenceRRN(void);

#ifdef __cplusplus
}
#endif

#endif
