// V.34 phase 2 as a whole: the phase-2 object, its initialisation, the
// per-block driver and the two state machines (the answer modem's and the
// call modem's, with their recovery and retrain states), the INFO1
// decisions of both modems and the phase-2 report that hands the results
// to phase 3 and to the V.90 pump.
//
// Callers: the pump frame (and the V.90 pump through its back-thunk), once
// per 40-sample block inside the float section; the initialisers from the
// pump's set-up.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_PHASE2_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_PHASE2_H

#include "v34pump/phase2/v34_info.h"
#include "v34pump/phase2/v34_info_line.h"
#include "v34pump/phase2/v34_lprobe.h"
#include "v34pump/phase2/v34_tones.h"

#include <stdint.h>

extern "C" {

typedef int32_t MODEM_MODE;          // 0 caller, 1 answerer
typedef int32_t p2contrl_controlers; // 0 no 56K, 1 u-law, 2 A-law, 3 declined

#define P2_RATES 6
#define P2_REPORT_WORDS 260
#define P2_BLOCK 40
#define P2_STATE_COUNT 68

// Symbol-rate codes.
enum P2RateCode {
    P2_RATE_2400 = 0,
    P2_RATE_2743 = 1,
    P2_RATE_2800 = 2,
    P2_RATE_3000 = 3,
    P2_RATE_3200 = 4,
    P2_RATE_3429 = 5,
};

// The state numbers (names in states_names).
enum P2State {
    P2_SILENCE_INFO0 = 0,
    P2_INFO0_INFO0 = 1,
    P2_A_INFO0 = 2,
    P2_INFO0_B = 3,
    P2_A_B = 4,
    P2_ANOT_B = 5,
    P2_ANOT_BNOT = 6,
    P2_ANOTNOT = 7,
    P2_L1_TRANSMIT = 8,
    P2_L2_TRANSMIT = 9,
    P2_SECOND_A_B = 10,
    P2_SECOND_ANOT_B = 11,
    P2_SILENCE_B = 12,
    P2_SILENCE_L1L2 = 13,
    P2_A_INFO1 = 14,
    P2_INFO1_SILENCE = 15,
    P2_END_STATE = 16,
    P2_B_INFO0 = 17,
    P2_INFO0_A = 18,
    P2_B_A = 19,
    P2_B_ANOT = 20,
    P2_BNOT_ANOT = 21,
    P2_SILENCE_ANOT = 22,
    P2_SECOND_B_A = 23,
    P2_SECOND_B_ANOT = 24,
    P2_SECOND_BNOT_ANOT = 25,
    P2_INFO1_A = 26,
    P2_SILENCE_INFO1 = 27,
    P2_RECOV_ANOTNOT_TIMEOUT = 28,
    P2_RECOV_SECOND_ANOT_TIMEOUT = 29,
    P2_RECOV_SECOND_BNOT = 30,
    P2_CALL_RETRAIN_SILENCE = 31,
    P2_CALL_RETRAIN_B = 32,
    P2_CALL_RESPOND_TO_RETRAIN_A = 33,
    P2_CALL_RESPOND_TO_RETRAIN_SILENCE = 34,
    P2_REPEATED_INFO_TRANSMIT = 36,
    P2_REPEATED_INFO_RECEIVE_TRANSMIT = 37,
    P2_RECEIVE_INFOMARKS = 38,
    P2_FLASH_INFO = 39,
    P2_FLASH2_INFO = 40,
    P2_WAITING_FOR_END_INFO_REPEAT = 41,
    P2_ANS_RETRAIN_SILENCE = 42,
    P2_ANS_RETRAIN_A = 43,
    P2_RECOVERY_A_WAITING_FOR_B = 44,
    P2_END_STATE_TIMEOUT = 45,
    P2_ANS_RECOVER_1 = 46,  // to 51
    P2_CALL_RECOVER_1 = 52, // to 57
};

// The report's words.
enum P2ReportWord {
    P2_RW_RTD = 0,
    P2_RW_RTD_PLUS_ADDITION = 1,
    P2_RW_INFO0 = 2, // 48 bits
    P2_RW_INFO0_STORED = 50,
    P2_RW_INFO1 = 51, // 108 bits
    P2_RW_INFO1_STORED = 159,
    P2_RW_FREQ_SHIFT = 160,    // float
    P2_RW_LEVEL_1 = 161,       // float
    P2_RW_SNR_1 = 162,         // float
    P2_RW_LEVEL_2 = 163,       // float
    P2_RW_SNR_2 = 164,         // float
    P2_RW_RATIO_DB = 165,      // 21 floats
    P2_RW_POWER_DB = 186,      // 21 floats
    P2_RW_RATIO_DB_COPY = 207, // 21 floats
    P2_RW_POWER_DB_COPY = 228, // 21 floats
    P2_RW_TX_HIGH_CARRIER = 249,
    P2_RW_RX_HIGH_CARRIER = 250,
    P2_RW_TX_SYMBOL_RATE = 251,
    P2_RW_RX_SYMBOL_RATE = 252,
    P2_RW_TX_PRE_EMPHASIS = 253,
    P2_RW_RX_PRE_EMPHASIS = 254,
    P2_RW_MIN_POWER_REDUCTION = 255,
    P2_RW_ADDED_POWER_REDUCTION = 256,
    P2_RW_RX_PROJECTED_RATE = 257,
    P2_RW_TX_PROJECTED_RATE = 258,
    P2_RW_336 = 259,
};

typedef struct p2_report_t {
    int32_t words[P2_REPORT_WORDS]; // floats where marked, stored bit for bit
} p2_report_t;

// The phase-2 configuration (v34_info.h), defaults set here.
typedef struct phase2_obj_t {
    int32_t p2_56k_status;
    int32_t p2_56k;
    int32_t state;
    int32_t mode;
    int32_t l_count;
    int32_t l_pass;
    int32_t run_count;
    int32_t sample_count;
    int32_t reversal_delay;
    int32_t timer;
    int32_t rtd_count;
    int32_t high_carrier[P2_RATES];
    int32_t preemphasis[P2_RATES];
    int32_t projected_rate[P2_RATES];
    // The INFO frames (received, confirmed and sent bits, marks) and their
    // line parts; the tones; line probing (sent and analysed).
    p2_info_t info;
    p2_info_tx_t info_tx;
    p2_info_rx_t info_rx;
    p2_tones_t tones;
    p2_lprobe_t l_tx;
    p2_lprobe_t l_rx;
    int32_t rx_gain_reduction;
    float signal_threshold;
    int32_t prefilter_on;
    int32_t is_answerer;
    p2_report_t report;
    int32_t low_cpu;
    int32_t skip_info_in_ab;
    int32_t info0_extra;
    uint8_t dm_parameters; // the 56K parameter byte, written by the V.90 pump
    uint8_t info0_seen;
    uint8_t only_2400;
    // 1 while this step's transmit sample was already produced.
    uint8_t sample_out;
} phase2_obj_t;

// The identification pattern in INFO1's frequency-offset field, bit 0
// sent first: bit 0 announces 56K, bit 3 A-law; the call modem copies the
// received bit 2 into AorMu.
#define P2_PATTERN_BITS 10
#define P2_PATTERN_BASE 0x135u // 56K set, A-law clear
#define P2_PATTERN_56K 0x001u
#define P2_PATTERN_ALAW 0x008u

extern const char *const states_names[P2_STATE_COUNT];
// Symbol rates of the six codes.
extern const int16_t p2_symbol_rates[P2_RATES];
// The received INFO1a bit 42 (call modem) and the report as the call
// modem's evaluation of INFO1a left it.
extern int AorMu;
extern p2_report_t p2_report_global;

void P2_set_default_configuration(p2_config_obj_t *cfg);
void P2_init(phase2_obj_t *p2, p2_config_obj_t *cfg, MODEM_MODE mode, p2contrl_controlers p2_56k,
             int info0_extra);
void InitStateMachine(phase2_obj_t *p2, int mode);
// 40 samples: received in rx, sent into tx, the state after each in trace;
// answers the last state.
int P2_main(phase2_obj_t *p2, float *rx, float *tx, int *trace);
void AnswerStateMachine(phase2_obj_t *p2, float sample, float *out);
void CallerStateMachine(phase2_obj_t *p2, float sample, float *out);
int CALL_Initiate_Retrain(phase2_obj_t *p2);
int ANS_Initiate_Retrain(phase2_obj_t *p2);
void InitBasics(phase2_obj_t *p2);
// 1 when the tone receiver reported a steady tone (more than 40 in a run).
int AB_detect(phase2_obj_t *p2, float sample);
// The retrain-response time-out in samples.
int32_t P2_retrain_response_timeout(void);

// The stand-alone form of the INFO receiver's differential decision: the
// state is the previous symbol (cleared by init_rx_info); a bit is 1 where
// the phase turned by more than 90 degrees.  rx_info decides one symbol
// of the INFO receiver's started collector and hands the bit on (report
// as INFO_receive's).
void init_rx_info(float_complex *state);
int info_sym_2_bit(float_complex *state, float re, float im);
void rx_info(phase2_obj_t *p2, const float_complex *symbols, int *report, int kind);

// Decisions.
void Info1Init(phase2_obj_t *p2);
// The call modem's evaluation of a received INFO1a; 0 from the check
// when a V.34 call's INFO1a names a symbol-rate code above 5.
void calculate_parameters_after_info1(phase2_obj_t *p2);
int p2_info1a_acceptable(const phase2_obj_t *p2);
void P2_INFO1_SetDMBits(phase2_obj_t *p2);
// The transmit power reduction in dB agreed in INFO1, as the pump frame
// reports it: the minimum reduction the remote asked for, raised to 2
// unless the received INFO1 carries this family's pattern for a 56K
// u-law modem.
int32_t P2_get_power_reduction(const phase2_obj_t *p2);
void P2_INFO1_GetBits(const phase2_obj_t *p2, uint8_t *out);
// Pre-emphasis estimate: int(log10(reference / upper) x factor x 0.5),
// 0 for a zero power, clamped to 0 .. 5.
int32_t p2_preemphasis_estimate(float reference, float upper, float factor);
// The projected rate (units of 2400 bit/s) for code `rate` at a mean
// signal-to-noise ratio in dB.
int32_t p2_projected_rate(int rate, float m_db);

// The report.
void p2_report_init(p2_report_t *report);
void p2_report_put_rtd(p2_report_t *report, int32_t rtd);
void p2_report_put_info_0(p2_report_t *report, const uint32_t *bits);
void p2_report_put_info_1(p2_report_t *report, const uint32_t *bits, int full);
void p2_report_put_received_level(p2_report_t *report, float level, int pass);
void p2_report_put_snr(p2_report_t *report, float snr, int pass);
void p2_report_put_freq_shift(p2_report_t *report, float shift);
float p2_report_float(const p2_report_t *report, int word);
void p2_report_put_float(p2_report_t *report, int word, float value);
}

#endif
