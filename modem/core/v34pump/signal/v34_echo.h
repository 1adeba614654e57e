// The V.34 echo canceller: a 16384-sample ring of what the modem sent, an
// adaptive FIR over a window of it for the near echo (the local line
// interface) and a second one for the far echo (the remote hybrid, one
// round trip later), their difference from the received block, and the
// echo loss they achieve (ERLE).  A floating-point form that adapts and an
// integer form without adaptation for data mode; the V.90 pump's transmit
// history goes through an 8-section shaping cascade of its own.
//
// Callers: the phase-3/4 and data-mode engine once per 160-sample block
// (the canceller on the received samples first, the history update on the
// transmitted block last), the phase-3/4 transmitter for the modes, the
// V.90 pump through its back-thunk.  Inside a float section; one instance
// runs at a time (the scratch of the near estimates is the context's).
#ifndef MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_ECHO_H
#define MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_ECHO_H

#include <stdint.h>

extern "C" {

#define EC_HISTORY_LENGTH 16384
#define EC_HISTORY_MASK (EC_HISTORY_LENGTH - 1)
#define EC_MIRROR_LENGTH 400
#define EC_BLOCK_MAX 400
#define EC_NEAR_MAX 240
#define EC_FAR_MAX 100
#define EC_ERROR_HISTORY 21
#define EC_SHAPING_SECTIONS 8
// Round trips above this turn the far canceller off.
#define EC_MAX_ROUND_TRIP 15963
// The canceller state that cancels; any other passes the input through.
#define EC_STATE_CANCELLING 4
// The transmit-silence marker: while the context's marker holds it, the
// history stores zeros.
#define EC_TRANSMIT_SILENCE_MARKER 17
#define EC_DIAG_POINTS 160
#define EC_DIAG_WORDS 1014

// Adaptation modes of the near, far and PLL parts.
enum {
    EC_MODE_FAST = 0,
    EC_MODE_SLOW = 1,
    EC_MODE_FROZEN = 2,
    EC_MODE_OFF = 3,
};

// The engine's diagnostics record, 1014 words: its mode flags sit in
// words 1, 4 and 1009 to 1013; the canceller's point capture lies between.
typedef struct diagnostics_t {
    int32_t mode_words[5];
    int32_t capture_points; // nonzero: the canceller appends points
    float abscissa;         // the running x of the captured points
    int32_t point_index;    // points captured (stored while below 160)
    float points[EC_DIAG_POINTS][2];
    int32_t reserve[EC_DIAG_WORDS - 8 - 2 * EC_DIAG_POINTS - 5];
    int32_t mode_words_end[5];
} diagnostics_t;

typedef struct ec_obj_t {
    float residual_power;
    float setup_value;
    int far_bulk_delay, near_bulk_delay;
    float near_level, far_level, fardata_level, pll_level;
    float cf[EC_FAR_MAX];
    float cn[EC_NEAR_MAX];
    float cn_spare[EC_NEAR_MAX];
    float mu_n, mu_f, pll_factor1, pll_factor2;
    float history[EC_HISTORY_LENGTH + EC_MIRROR_LENGTH];
    float error[EC_ERROR_HISTORY + EC_BLOCK_MAX];        // estimate - input
    float far_estimate[EC_ERROR_HISTORY + EC_BLOCK_MAX]; // the same shape
    float far_line[EC_FAR_MAX + EC_BLOCK_MAX];
    float output[EC_BLOCK_MAX];    // echo-cancelled: what the caller takes
    float hp_output[EC_BLOCK_MAX]; // for the ERLE only
    float hp_in[6], hp_out[5];
    int keep, near_mode, far_mode, pll_mode, state;
    float diag_phase;
    int read_index, write_index;
    float far_error_sum;
    int32_t aux[3];
    float dc;
    float pre_last, pre_s1, pre_s2, pre_k1, pre_k2;
    int disturbance_count;
    float erle, best_erle, erle_in_sum, erle_out_sum;
    int block_count; // modulo 8
    int near_length; // at most 240
    int integer;
    // Integer form: four copies of each filter, copy k shifted by k entries.
    int16_t icn[4][EC_NEAR_MAX + 8];
    int icn_offset[4];
    int16_t icf[4][EC_FAR_MAX + 8];
    int icf_offset[4];
    float near_scale, far_scale;
    int16_t ifar_line[EC_FAR_MAX + EC_BLOCK_MAX + 8];
    int32_t ifar_out[EC_BLOCK_MAX];
    float history_scale32, history_scale16; // 2^31/7.5, 32768/7.5
    float near_out_scale, far_out_scale;
    int16_t ihistory[EC_HISTORY_LENGTH + EC_MIRROR_LENGTH];
    int16_t ipre_s1, ipre_s2;
    int32_t ipre_k1, ipre_k2;
    int16_t far_enable;
    float near_decay;
    float sh_a1[EC_SHAPING_SECTIONS], sh_a2[EC_SHAPING_SECTIONS], sh_b0[EC_SHAPING_SECTIONS],
        sh_b1[EC_SHAPING_SECTIONS], sh_b2[EC_SHAPING_SECTIONS];
    float sh_w[EC_SHAPING_SECTIONS][2];
    int adapt_count;
} ec_obj_t;

// 1 when the round trip exceeds 15963 samples (the far canceller is off).
int init_echo_canceler(ec_obj_t *ec, float setup, int round_trip, int near_delay, int state,
                       int keep);
// n <= 400 received samples (DC removed in place); the cancelled block is
// left in ec->output.  A null record captures nothing.
void echo_canceler(ec_obj_t *ec, float *samples, int n, diagnostics_t *diag);
void update_echo_history_buffer_with_transmit_samples(ec_obj_t *ec, float *samples, int n);
void echo_history_buffer_iir_biquad_prefilter(ec_obj_t *ec, float *samples, int n);
void add_noise_to_signal(ec_obj_t *ec, float *samples, int n);
void set_echo_canceler_update_rate(ec_obj_t *ec, int near_mode, int far_mode, int pll_mode,
                                   int full_duplex);
void set_near_echo_level(ec_obj_t *ec, float level);
void set_far_echo_level(ec_obj_t *ec, float level);
void set_fardata_level(ec_obj_t *ec, float level);
void set_pll_level(ec_obj_t *ec, float level);
void echo_set_new_mode_org(ec_obj_t *ec, float near_step, float near_decay, float unused,
                           int near_length);
// The last argument is not used.
void echo_set_new_mode_ans(ec_obj_t *ec, float near_step, float near_decay, float unused);
void _coef_set_for_56k_16000(ec_obj_t *ec);
void _coef_set_for_56k_9600(ec_obj_t *ec);
void _coef_set_for_56k_9600_3200_high(ec_obj_t *ec);
void _coef_set_for_56k_9600_3429(ec_obj_t *ec);
void _coef_set_for_56k_9600_and_baud(ec_obj_t *ec, long symbol_rate, float carrier);
float get_ec_margin(ec_obj_t *ec, float level);
float echoGetNearEchoLoss(ec_obj_t *ec);
float echoGetFarEchoLoss(ec_obj_t *ec);
void init_echo_canceller_mmx(ec_obj_t *ec);
void restore_echo_canceler_to_float(ec_obj_t *ec);
void print_near_echo_coefs(ec_obj_t *ec);
void DotGeneral(const float *a, const float *b, int n, float *result);
void MulConstVectorGeneral(float k, const float *a, float *b, int n);
}

#endif
