// The V.34 pump's run-time parameters: the record of 112 tuning words with
// its built-in defaults, the overrides per hardware platform chosen by the
// key "CONFIG", the reader of key texts, the computation modes of the
// signal chain and the single keys that the control entries change.
//
// The module-wide state of the pump lives in one context record.  The
// module has one zero-initialised instance (as at module start); the
// entries of v34pump/v34_pump.h and the context-less entries below act on
// it, and each has a twin (suffix _ctx) that takes a context, so that a
// program may run two pumps side by side, each on a context it owns.
//
// Callers: the stream layer's V.34 adapter and the V.90 pump (through its
// back-thunk) at pump creation, in a float section; every layer of the
// pump reads the record on the sample path.  Nothing here takes a lock:
// texts are applied only while no V.34 block runs.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PARAMS_V34_PARAMS_H
#define MEROVIA_MODEM_CORE_V34PUMP_PARAMS_V34_PARAMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The record's words in order: (word, key, default).  The key is the
// member's name; F words are floats, I words 32-bit signed integers.
#define V34_PARAMS_WORDS(F, I)                                                                     \
    F(0, bll_K1_FAST, 0.16f)                                                                       \
    F(1, bll_K2_FAST, 0.0f)                                                                        \
    F(2, bll_K1_SLOW1, 0.16f)                                                                      \
    F(3, bll_K2_SLOW1, 0.00002f)                                                                   \
    F(4, bll_K1_SLOW2, 0.16f)                                                                      \
    F(5, bll_K2_SLOW2, 0.00004f)                                                                   \
    F(6, bll_K1_SLOW3, 0.04f)                                                                      \
    F(7, bll_K2_SLOW3, 0.00002f)                                                                   \
    F(8, bll_K1_DATA, 0.02f)                                                                       \
    F(9, bll_K2_DATA, 0.000005f)                                                                   \
    F(10, bll_K1_FREEZE, 0.0f)                                                                     \
    F(11, bll_K2_FREEZE, 0.0f)                                                                     \
    F(12, bll_GODARD_K, 0.97f)                                                                     \
    F(13, equ_Kq_FAST, 0.03f)                                                                      \
    F(14, equ_Kq_SLOW, 0.01f)                                                                      \
    F(15, equ_Kq_DATA, 0.003f)                                                                     \
    F(16, equ_Kw_FAST, 0.0001f)                                                                    \
    F(17, equ_Kw_SLOW, 0.00003f)                                                                   \
    F(18, equ_Kw_DATA, 0.00001f)                                                                   \
    F(19, equ_EQU_K_FAST, 0.003f)                                                                  \
    F(20, equ_EQU_K_SLOW, 0.003f)                                                                  \
    F(21, equ_EQU_K_DATA, 0.002f)                                                                  \
    F(22, equ_EQU_K_DATA_SLOW, 0.001f)                                                             \
    I(23, equ_TAPS, 80)                                                                            \
    I(24, USE_KNOWN_DATA, 1)                                                                       \
    I(25, LONG_TRN, 1)                                                                             \
    I(26, USE_PRE_EQU_FILTER, 1)                                                                   \
    I(27, USE_EQU_CONTROL_LENGTH, 1)                                                               \
    F(28, ec_FAST_HDPX_NEAR_FACTOR, 0.02f)                                                         \
    F(29, ec_SLOW_HDPX_NEAR_FACTOR, 0.008f)                                                        \
    F(30, ec_FAST_HDPX_FAR_FACTOR, 0.008f)                                                         \
    F(31, ec_SLOW_HDPX_FAR_FACTOR, 0.002f)                                                         \
    F(32, ec_FAST_FDPX_NEAR_FACTOR, 0.0f)                                                          \
    F(33, ec_SLOW_FDPX_NEAR_FACTOR, 0.0f)                                                          \
    F(34, ec_FAST_FDPX_FAR_FACTOR, 0.0f)                                                           \
    F(35, ec_SLOW_FDPX_FAR_FACTOR, 0.0f)                                                           \
    F(36, ec_FAST_HDPX_PLL1_FACTOR, 0.0f)                                                          \
    F(37, ec_SLOW_HDPX_PLL1_FACTOR, 0.0f)                                                          \
    F(38, ec_FAST_HDPX_PLL2_FACTOR, 0.0f)                                                          \
    F(39, ec_SLOW_HDPX_PLL2_FACTOR, 0.0f)                                                          \
    F(40, ec_FAST_FDPX_PLL1_FACTOR, 0.0f)                                                          \
    F(41, ec_SLOW_FDPX_PLL1_FACTOR, 0.0f)                                                          \
    F(42, ec_FAST_FDPX_PLL2_FACTOR, 0.0f)                                                          \
    F(43, ec_SLOW_FDPX_PLL2_FACTOR, 0.0f)                                                          \
    F(44, ec_FAST_UPDATE_RATE, 0.0f)                                                               \
    I(45, ec_SLOW_UPDATE_RATE, 20)                                                                 \
    I(46, USE_FAR_EC_CANCELLER, 1)                                                                 \
    I(47, FAR_EC_RTD, 0)                                                                           \
    I(48, V34_NEAR_ECHO_LENGTH, 100)                                                               \
    F(49, ec_V34_NEAR_EC_DECARY_FACTOR, 0.9997f)                                                   \
    F(50, ec_K56_ANS_DECAY_FACTOR, 0.9999f)                                                        \
    F(51, ec_FAR_EC_DECAY_FACTOR, 0.9997f)                                                         \
    F(52, ec_NEAR_ECHO_FACTOR_MULTIPLIER, 1.0f)                                                    \
    F(53, ec_FAR_ECHO_FACTOR_MULTIPLIER, 1.0f)                                                     \
    I(54, ec_FAR_ECHO_C_LENGTH, 80)                                                                \
    I(55, ec_FAR_ECHO_C_DELTA, 0)                                                                  \
    I(56, ec_NEAR_ECHO_C_DELTA, 0)                                                                 \
    F(57, ec_ECHO_PRE_FILTER_K1, 0.0f)                                                             \
    F(58, ec_ECHO_PRE_FILTER_K2, 0.8f)                                                             \
    I(59, ec_ECHO_PRE_FILTER_K1_MMX, 0)                                                            \
    I(60, ec_ECHO_PRE_FILTER_K2_MMX, 26214)                                                        \
    I(61, MAPPING_FRAME_DELAY, 3)                                                                  \
    I(62, USE_PRECODER, 1)                                                                         \
    I(63, WANTED_PRE_EMPHASIS, 0)                                                                  \
    I(64, USE_POWER_REDUCTION, 1)                                                                  \
    F(65, S_K, 0.95f)                                                                              \
    F(66, S_THRESH1, 0.2f)                                                                         \
    F(67, S_THRESH2, 0.2f)                                                                         \
    F(68, S_THRESH3, 0.07f)                                                                        \
    I(69, S_DELAY, 21)                                                                             \
    F(70, ZERO_dBm_IN_RMS, 15.0f)                                                                  \
    F(71, POWER_THRESH_IN_dBm, -43.0f)                                                             \
    I(72, J_16_POINTS, 0)                                                                          \
    I(73, CARRIER_AUTO_SELECT, 1)                                                                  \
    I(74, PRE_FILTER_ENABLE, 1)                                                                    \
    I(75, FORCE_PRE_FILTERING, 0)                                                                  \
    I(76, BAUD_2743, 1)                                                                            \
    I(77, BAUD_2800, 1)                                                                            \
    I(78, BAUD_3429, 1)                                                                            \
    I(79, BAUD_RATE_FORCEMENT_ENABLE, 0)                                                           \
    I(80, FORCED_BAUD_RATE, 0)                                                                     \
    F(81, DEBUG_DATA_RMS_CORRECTION, 1.0f)                                                         \
    F(82, PDSNR_MARGIN_1, 0.0f)                                                                    \
    F(83, PDSNR_MARGIN_2, -3.0f)                                                                   \
    I(84, FIX_BIT_RATE, 0)                                                                         \
    I(85, MAX_BIT_RATE, 28800)                                                                     \
    I(86, MIN_BIT_RATE, 28800)                                                                     \
    I(87, AUTO_RENEG_ON_PDSNR_DROP, 1)                                                             \
    I(88, AUTO_RETRAIN_ON_PDSNR_DROP, 0)                                                           \
    I(89, DEBUG_INITIATE_RATE_RENEG, 0)                                                            \
    I(90, DEBUG_INITIATE_RETRAIN, 0)                                                               \
    F(91, DEBUG_BAUD_DEVIATION, 0.0f)                                                              \
    F(92, BAUD_DEVIATION_RX, 0.0f)                                                                 \
    F(93, DEBUG_CARRIER_DEVIATION, 0.0f)                                                           \
    I(94, PRINT_BAUD_FREQUENCY_OFFSET, 0)                                                          \
    I(95, DEBUG_TIMING_PHASE_OFFSET, 0)                                                            \
    I(96, ENABLE_336_OPERATION, 1)                                                                 \
    I(97, USE_NON_LINEAR, 1)                                                                       \
    I(98, MMX_MOD_ENABLE, 1)                                                                       \
    I(99, MMX_DEMOD_ENABLE, 1)                                                                     \
    I(100, MMX_BLL_ENABLE, 1)                                                                      \
    I(101, MMX_EC_ENABLE, 1)                                                                       \
    I(102, MMX_EQ_ENABLE, 1)                                                                       \
    I(103, MMX_AGC_ENABLE, 1)                                                                      \
    I(104, MMX_VITERBI_ENABLE, 1)                                                                  \
    I(105, DEBUG_EQ_COEFS, 0)                                                                      \
    I(106, CONFIG, 0)                                                                              \
    I(107, TEMP_INT_PARAM, 0)                                                                      \
    F(108, TEMP_FLOAT_PARAM1, 0.0f)                                                                \
    F(109, TEMP_FLOAT_PARAM2, 0.0f)                                                                \
    I(110, USE_HIGH_CARRIERS, 0)                                                                   \
    I(111, MIN_NOF_BLOCKS_IN_DATA_BEFORE_V42_RRN, 9000)

#define V34_PARAMS_COUNT 112

#define V34_PARAMS_FLOAT_MEMBER(word, key, value) float key;
#define V34_PARAMS_INT_MEMBER(word, key, value) int32_t key;
typedef struct v34params_obj_t {
    V34_PARAMS_WORDS(V34_PARAMS_FLOAT_MEMBER, V34_PARAMS_INT_MEMBER)
} v34params_obj_t;
#undef V34_PARAMS_FLOAT_MEMBER
#undef V34_PARAMS_INT_MEMBER

// Computation modes of the modulator, the sample-to-symbol converter, the
// echo canceller and the equaliser.
typedef enum V34_PEXAN_COMPUTATIONAL_MODE {
    V34_PEXAN_FLOAT = 0,   // floating point
    V34_PEXAN_MMX = 1,     // integer, with the vector routines
    V34_PEXAN_INTEGER = 2, // integer, with their plain variants
} V34_PEXAN_COMPUTATIONAL_MODE;

// The pump's module-wide state.
typedef struct V34Context {
    v34params_obj_t v34params_obj;
    // 1 once a key text was applied: the default routine then keeps the record.
    int32_t bRuntimeEnvironmentStrucInitialized;
    // V34_PEXAN_COMPUTATIONAL_MODE values.
    uint32_t v34_pexan_comp_mode;
    uint32_t v34_pexan_comp_mode_demod;
    uint32_t v34_pexan_comp_mode_mod;
    uint32_t v34_pexan_comp_mode_echoc;
    uint32_t v34_pexan_comp_mode_equ;
    // The echo canceller's near estimates of one block (its float and its
    // integer form), shared by every canceller: one runs at a time.
    float ec_near_scratch[400];
    int32_t ec_near_scratch_int[400];
    // The phase-3/4 receiver's transmit-silence marker: while it is 17 the
    // echo history stores zeros.
    int32_t debug_in_transmitting_scilence;
    // The call-waiting detector, or null.
    struct V34WaitingCallDetector *waitCallDetector;
} V34Context;

// A context in the caller's storage, as the module's own starts: all zero.
void v34_context_init(V34Context *ctx);
// The module's instance (the one the V.90 pump's back-thunk hands on).
V34Context *v34_module_context(void);

// Key texts.  v34_set_runtime_params (v34_pump.h) reads a record of 160
// bytes to its NUL or its end; the twin reads any NUL-terminated text (or
// none: a null text gives the defaults with the "CONFIG" 0 overrides).
void v34_set_runtime_params_ctx(V34Context *ctx, const char *text);
// Unless a text was applied: every default into `record` ("CONFIG" 0), then
// the platform overrides on the context's own record.  Answers `record`.
v34params_obj_t *v34_set_params_default(v34params_obj_t *record);
v34params_obj_t *v34_set_params_default_ctx(V34Context *ctx, v34params_obj_t *record);
// The overrides of the current "CONFIG" value; answers that value.
int32_t v34_set_params_for_platform(void);
int32_t v34_set_params_for_platform_ctx(V34Context *ctx);

// Readers of one key in a NUL-terminated text.  A key counts where it
// begins the text or follows a blank, tab, carriage return or line feed,
// and is followed by a blank or tab; the first such occurrence is read.
// 1 when found and stored in *out; 0 (and *out unchanged) otherwise, also
// for a null text or key.  Vparser_read_float is declared in v34_pump.h.
int Vparser_read_int(const char *text, const char *key, int32_t *out);
int Vparser_check_match(const char *found, const char *text, const char *key);
// Blanks and tabs, a sign, digits, a point and digits, an exponent after
// "e" or "E" read as an integer: the nearest float to the decimal.
float myatof(const char *s);

// Control entries (the first, the computation mode and the baud offset are
// declared in v34_pump.h).
uint32_t set_auto_rate_reneg_retrain_ctx(V34Context *ctx, uint32_t control);
uint32_t V34SLifc_SetComputationMode_ctx(V34Context *ctx, uint32_t mode);
void V34SLifc_SetBaudOffset_ctx(V34Context *ctx, float rxOffset, float txOffset);
// 0 or 1 sets "ENABLE_336_OPERATION"; answers `value`.
uint32_t v34_set_336_operation(uint32_t value);
uint32_t v34_set_336_operation_ctx(V34Context *ctx, uint32_t value);

uint32_t get_v34_pexan_comp_mode(void);
uint32_t get_v34_pexan_comp_mode_demod(void);
uint32_t get_v34_pexan_comp_mode_mod(void);
uint32_t get_v34_pexan_comp_mode_echoc(void);
uint32_t get_v34_pexan_comp_mode_equ(void);
uint32_t get_v34_pexan_comp_mode_ctx(const V34Context *ctx);
uint32_t get_v34_pexan_comp_mode_demod_ctx(const V34Context *ctx);
uint32_t get_v34_pexan_comp_mode_mod_ctx(const V34Context *ctx);
uint32_t get_v34_pexan_comp_mode_echoc_ctx(const V34Context *ctx);
uint32_t get_v34_pexan_comp_mode_equ_ctx(const V34Context *ctx);

v34params_obj_t *GetV34ParamPtr(void);
v34params_obj_t *GetV34ParamPtr_ctx(V34Context *ctx);

// The keys that size arrays or index tables, read only through these: the
// record keeps what the text said, these clamp it (with a log line).
#define V34_EQU_TAPS_MIN 4
#define V34_EQU_TAPS_MAX 90 // 104-entry lines, eight symbols a call
#define V34_FAR_ECHO_C_LENGTH_MAX 100
#define V34_MAPPING_FRAME_DELAY_MAX 3 // a 16-entry survivor memory
int32_t v34_equ_taps(const v34params_obj_t *p);
int32_t v34_far_echo_c_length(const v34params_obj_t *p);
int32_t v34_mapping_frame_delay(const v34params_obj_t *p);
// The forced symbol-rate code 1 to 5, or 0 (not forced) for any other value.
int32_t v34_forced_baud_rate(const v34params_obj_t *p);

#ifdef __cplusplus
}
#endif

#endif
