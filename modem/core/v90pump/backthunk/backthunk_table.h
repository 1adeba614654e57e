// The operations of the pump back-thunk, one row each, in slot order.  The
// order is an interface: the loadable pump modules are built apart from the
// core and call the operations by their place.
//
//   F(slot, operation, result, target, arity, (argument types)) forwards its
//       arguments unchanged to the routine `target` and returns its result;
//   D(slot, operation, result, variable) returns the address of `variable`;
//   C(slot, operation, result, source, arity, (argument types)) computes its
//       answer from `source` (`none`: a constant), or calls `source` where
//       its types are not the operation's; bodies in the stream layer's
//       strm_v90.cpp.
//
// Argument and result types are the operation's; a routine forwarded to by
// F takes them as they are or by integer conversion.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_BACKTHUNK_BACKTHUNK_TABLE_H
#define MEROVIA_MODEM_CORE_V90PUMP_BACKTHUNK_BACKTHUNK_TABLE_H

#define V90_BACKTHUNK_SLOTS 147

#define V90_BACKTHUNK_TABLE(F, D, C)                                                               \
    D(1, get_second_TRN_ORG, trn_phase_t *, second_TRN_ORG)                                        \
    D(2, get_second_TRN_ANS, trn_phase_t *, second_TRN_ANS)                                        \
    D(3, get_initial_scilence_ORG, trn_phase_t *, initial_scilence_ORG)                            \
    D(4, get_initial_scilence_ANS, trn_phase_t *, initial_scilence_ANS)                            \
    D(5, get_first_S_ANS, trn_phase_t *, first_S_ANS)                                              \
    D(6, get_rate_reneg_S_ORG, trn_phase_t *, rate_reneg_S_ORG)                                    \
    D(7, get_rate_reneg_S_ANS, trn_phase_t *, rate_reneg_S_ANS)                                    \
    D(8, get_global_set_MP_TYPE0, int *, global_set_MP_TYPE0)                                      \
    D(9, get_p2_report_global, p2_report_t *, p2_report_global)                                    \
    F(10, get_v34_pexan_comp_mode_equ, uint32_t, get_v34_pexan_comp_mode_equ, 0, ())               \
    F(11, get_v34_pexan_comp_mode_mod, uint32_t, get_v34_pexan_comp_mode_mod, 0, ())               \
    C(12, GetFPUControlWord, short, FPUControlWord, 0, ())                                         \
    F(13, phase_3_4_data_set_default_configuration, void,                                          \
      phase_3_4_data_set_default_configuration, 2, (phase_3_4_data_cnfg_t *, int))                 \
    F(14, P2_set_default_configuration, void, P2_set_default_configuration, 1,                     \
      (p2_config_obj_t *))                                                                         \
    C(15, v34_set_params_default, void, v34_set_params_default, 1, (v34params_obj_t *))            \
    F(16, v34_p2_p3_data_flow, void, v34_p2_p3_data_flow, 2,                                       \
      (p2_report_t *, phase_3_4_data_cnfg_t *))                                                    \
    F(17, P2_init, void, P2_init, 5,                                                               \
      (phase2_obj_t *, p2_config_obj_t *, MODEM_MODE, p2contrl_controlers, int))                   \
    F(18, resample_compute_timing_deviation, float, resample_compute_timing_deviation, 1,          \
      (resample_t *))                                                                              \
    F(19, determine_rx_data_rate_due_to_pdsnr, int, determine_rx_data_rate_due_to_pdsnr, 4,        \
      (float, int, int, int))                                                                      \
    F(20, get_soft_pdsnr, float, get_soft_pdsnr, 1, (modem_rec_t *))                               \
    F(21, get_pdsnr, float, get_pdsnr, 1, (eqpll_t *))                                             \
    F(22, GetV34ParamPtr, v34params_obj_t *, GetV34ParamPtr, 0, ())                                \
    F(23, P2_main, int, P2_main, 4, (phase2_obj_t *, float *, float *, int *))                     \
    C(24, init_pre_em, void, init_pre_em, 2, (pre_em_obj_t *, phase_3_4_data_cnfg_t *))            \
    F(25, echo_canceler, void, echo_canceler, 4, (ec_obj_t *, float *, int, diagnostics_t *))      \
    F(26, set_phases_length_due_to_RTD, void, set_phases_length_due_to_RTD, 1, (int))              \
    F(27, _coef_set_for_56k_16000, void, _coef_set_for_56k_16000, 1, (ec_obj_t *))                 \
    F(28, _coef_set_for_56k_9600, void, _coef_set_for_56k_9600, 1, (ec_obj_t *))                   \
    F(29, set_echo_canceler_update_rate, void, set_echo_canceler_update_rate, 5,                   \
      (ec_obj_t *, int, int, int, int))                                                            \
    F(30, set_pll_level, void, set_pll_level, 2, (ec_obj_t *, float))                              \
    F(31, set_near_echo_level, void, set_near_echo_level, 2, (ec_obj_t *, float))                  \
    F(32, set_fardata_level, void, set_fardata_level, 2, (ec_obj_t *, float))                      \
    F(33, set_far_echo_level, void, set_far_echo_level, 2, (ec_obj_t *, float))                    \
    F(34, init_echo_canceler, int, init_echo_canceler, 6, (ec_obj_t *, float, int, int, int, int)) \
    F(35, set_local_16_point_trn, void, set_local_16_point_trn, 1, (int))                          \
    F(36, set_local_4_point_trn, void, set_local_4_point_trn, 1, (int))                            \
    F(37, set_agc_state, void, set_agc_state, 2, (agc_t *, int))                                   \
    F(38, init_tx_phase_3_4, trn_phase_t *, init_tx_phase_3_4, 2,                                  \
      (tx_phase_3_4_obj_t *, trn_phase_t *))                                                       \
    F(39, rx_phase_3_4_set_md_length, void, rx_phase_3_4_set_md_length, 2,                         \
      (rx_phase_3_4_obj_t *, float))                                                               \
    F(40, rx_phase_3_4_set_org_ans, void, rx_phase_3_4_set_org_ans, 2,                             \
      (rx_phase_3_4_obj_t *, int))                                                                 \
    F(41, init_rx_samp_sym_elements, void, init_rx_samp_sym_elements, 6,                           \
      (rx_samp_sym_obj_t *, float, float, float, float, int))                                      \
    F(42, init_mod_sym_2_samp, void, init_mod_sym_2_samp, 4,                                       \
      (symbol_2_samp_t *, float, float, float))                                                    \
    F(43, actual_baud, float, actual_baud, 1, (int))                                               \
    F(44, set_agc_level_conversion, void, set_agc_level_conversion, 2, (agc_t *, float))           \
    F(45, set_rx_params, void, set_rx_params, 6, (modem_cnfg_t *, long, long, int, float *, int))  \
    F(46, set_tx_params, void, set_tx_params, 6, (modem_cnfg_t *, long, long, int, float *, int))  \
    C(47, put_non_linear_to_mp, void, put_non_linear_to_mp, 2, (tx_phase_3_4_obj_t *, int))        \
    C(48, put_tx_rate_to_mp, void, put_tx_rate_to_mp, 3, (tx_phase_3_4_obj_t *, int, int))         \
    C(49, put_rx_rate_to_mp, void, put_rx_rate_to_mp, 3, (tx_phase_3_4_obj_t *, int, int))         \
    C(50, put_precoder_coefs_to_mp, void, put_precoder_coefs_to_mp, 3,                             \
      (tx_phase_3_4_obj_t *, int, float *))                                                        \
    F(51, v90_set_ph34_params_for_ORG, void, v90_set_ph34_params_for_ORG, 0, ())                   \
    F(52, v90_set_ph34_params_for_ANS, void, v90_set_ph34_params_for_ANS, 2,                       \
      (tagV90DILdescriptor *, unsigned char))                                                      \
    F(53, init_tx_obj, void, init_tx_obj, 1, (tx_phase_3_4_obj_t *))                               \
    F(54, DILUnPackerReset, void, DILUnPackerReset, 2, (tagDILUnPacker *, int))                    \
    F(55, set_equalizer_rate, void, set_equalizer_rate, 2, (eqpll_t *, int))                       \
    F(56, init_MP_E_detector_new, void, init_MP_E_detector_new, 1, (mp_detector_obj_t *))          \
    F(57, set_remote_4_point_trn, void, set_remote_4_point_trn, 1, (tx_phase_3_4_obj_t *))         \
    F(58, update_echo_history_buffer_with_transmit_samples, void,                                  \
      update_echo_history_buffer_with_transmit_samples, 3, (ec_obj_t *, float *, int))             \
    F(59, echo_history_buffer_iir_biquad_prefilter, void,                                          \
      echo_history_buffer_iir_biquad_prefilter, 3, (ec_obj_t *, float *, int))                     \
    F(60, pre_em_filter, void, pre_em_filter, 3, (pre_em_obj_t *, float *, int))                   \
    F(61, Integer2Float, void, Integer2Float, 4, (int *, float *, int, float))                     \
    F(62, Mmx_off, void, Mmx_off, 0, ())                                                           \
    F(63, mod_sym_2_samp_mmx, void, mod_sym_2_samp_mmx, 5,                                         \
      (symbol_2_samp_t *, short_cmplex *, int, int *, int *))                                      \
    F(64, Float2Linear, void, Float2Linear, 4, (float *, short *, int, float))                     \
    F(65, mod_sym_2_samp, void, mod_sym_2_samp, 5,                                                 \
      (symbol_2_samp_t *, float_complex *, int, int *, float *))                                   \
    F(66, init_receive_data, void, init_receive_data, 6,                                           \
      (modem_rec_t *, long, long, int, float *, char))                                             \
    F(67, tx_phase_3_4, void, tx_phase_3_4, 8,                                                     \
      (int *, float_complex *, tx_phase_3_4_obj_t *, int *, int *, ec_obj_t *, modem_cnfg_t *,     \
       eqpll_t *))                                                                                 \
    C(68, transmit_data, void, transmit_data, 7,                                                   \
      (int *, int *, int *, int *, modem_tr_t *, v34_float_pair *, int *))                         \
    F(69, echo_set_new_mode_ans, void, echo_set_new_mode_ans, 4,                                   \
      (ec_obj_t *, float, float, float))                                                           \
    F(70, CALL_Initiate_Retrain, int, CALL_Initiate_Retrain, 1, (phase2_obj_t *))                  \
    F(71, ANS_Initiate_Retrain, int, ANS_Initiate_Retrain, 1, (phase2_obj_t *))                    \
    F(72, init_transmit_data, void, init_transmit_data, 7,                                         \
      (modem_tr_t *, long, long, int, float *, char, int))                                         \
    F(73, set_remote_16_point_trn, void, set_remote_16_point_trn, 1, (tx_phase_3_4_obj_t *))       \
    C(74, receive_data, void, receive_data, 8,                                                     \
      (int *, int *, int *, int *, modem_rec_t *, v34_float_pair *, float *, float_complex *))     \
    F(75, set_timing_coefs, void, set_timing_coefs, 2, (resample_t *, int))                        \
    F(76, init_eqpll_mmx, void, init_eqpll_mmx, 1, (eqpll_t *))                                    \
    F(77, rx_phase_3_4, void, rx_phase_3_4, 12,                                                    \
      (rx_phase_3_4_obj_t *, eqpll_t *, agc_t *, resample_t *, tx_phase_3_4_obj_t *, int, int *,   \
       float_complex *, int *, int, float *, float_complex *))                                     \
    F(78, determine_transmission_rates, void, determine_transmission_rates, 8,                     \
      (int, int, int, int, int *, int, int *, int *))                                              \
    F(79, rx_samp_sym, void, rx_samp_sym, 6,                                                       \
      (rx_samp_sym_obj_t *, int, float *, int *, int *, float_complex *))                          \
    F(80, Ph34_dat_setJA, void, Ph34_dat_setJA, 1, (unsigned int))                                 \
    F(81, echo_set_new_mode_org, void, echo_set_new_mode_org, 5,                                   \
      (ec_obj_t *, float, float, float, int))                                                      \
    C(82, RegisterFPUControlWord, short, FPUControlWord, 1, (short))                               \
    F(83, Vparser_read_int, int, Vparser_read_int, 3, (const char *, const char *, int *))         \
    F(84, Vparser_read_float, int, Vparser_read_float, 3, (const char *, const char *, float *))   \
    F(85, GetDiagnosticsMode, uint32_t, GetDiagnosticsMode, 0, ())                                 \
    D(86, v34GetBitVector, unsigned char *, V90_Vector[0])                                         \
    D(87, getCPptr, trn_phase_t *, CP)                                                             \
    D(88, getCPtptr, trn_phase_t *, CPt)                                                           \
    D(89, getCPnotPtr, trn_phase_t *, CP_NOT)                                                      \
    F(90, determine_rx_rate_due_to_external_fix, int, determine_rx_rate_due_to_external_fix, 6,    \
      (int, int, int, int, int, int))                                                              \
    F(91, get_ec_margin, float, get_ec_margin, 2, (ec_obj_t *, float))                             \
    F(92, convert_precoder_coefs, float, convert_precoder_coefs, 1, (int))                         \
    F(93, SetAdaptiveBitAndBaudRate, int, STRM_MDM_SetAdaptiveBitAndBaudRate, 3,                   \
      (uint32_t, uint32_t, uint32_t))                                                              \
    F(94, _coef_set_for_56k_9600_3200_high, void, _coef_set_for_56k_9600_3200_high, 1,             \
      (ec_obj_t *))                                                                                \
    F(95, _coef_set_for_56k_9600_3429, void, _coef_set_for_56k_9600_3429, 1, (ec_obj_t *))         \
    C(96, getAdditionalDelayForPhaseIII, uint32_t, QRBSTRM_MDMuGetSamplesAddition, 0, ())          \
    F(97, _coef_set_for_56k_9600_and_baud, void, _coef_set_for_56k_9600_and_baud, 3,               \
      (ec_obj_t *, long, float))                                                                   \
    D(98, getS_RRN, trn_phase_t *, S_RRN)                                                          \
    F(99, setLocalPhase3SCR, void, setLocalPhase3SCR, 2, (unsigned char, unsigned char))           \
    F(100, SetComputationMode, uint32_t, V34SLifc_SetComputationMode, 1, (uint32_t))               \
    F(101, k56_set_ph34_params, void, k56_set_ph34_params, 0, ())                                  \
    F(102, init_descram, void, init_descram, 4, (descram_t *, int, int, int))                      \
    F(103, add_noise_to_signal, void, add_noise_to_signal, 3, (ec_obj_t *, float *, int))          \
    F(104, MP_E_detector_new, int, MP_E_detector_new, 3, (mp_detector_obj_t *, int, int))          \
    F(105, uSTRM_SREG_GetMaxSpeed, uint32_t, uSTRM_SREG_GetMaxSpeed, 0, ())                        \
    F(106, uSTRM_SREG_GetMinSpeed, uint32_t, uSTRM_SREG_GetMinSpeed, 0, ())                        \
    D(107, get_MP_vector_ORG, unsigned char *, MP_vector_ORG[0])                                   \
    C(108, set_global_rate_for_56, int, global_rate_for_56, 1, (int))                              \
    D(109, getAorMu, int *, AorMu)                                                                 \
    C(110, GetEchoDelay, uintptr_t, IsLucentHWDriverUsed, 0, ())                                   \
    F(111, HW_GetProp, uintptr_t, HW_GetProp, 1, (unsigned int))                                   \
    F(112, IsEqualizerStable, uint32_t, IsEqualizerStable, 0, ())                                  \
    F(113, RegisterEquliazerState, void, RegisterEquliazerState, 1, (uint32_t))                    \
    F(114, uSTRM_SREG_GetLineQualityControl, uint32_t, uSTRM_SREG_GetLineQualityControl, 0, ())    \
    F(115, EnableErrorCounting, void, EnableErrorCounting, 0, ())                                  \
    F(116, DisableErrorCounting, void, DisableErrorCounting, 0, ())                                \
    F(117, STRM_STAT_GetSTAT, uint32_t, STRM_STAT_GetSTAT, 1, (void *))                            \
    F(118, uSTRM_SREG_GetDebugRegValue0, uint32_t, uSTRM_SREG_GetDebugRegValue0, 0, ())            \
    F(119, uSTRM_SREG_GetDebugRegValue1, uint32_t, uSTRM_SREG_GetDebugRegValue1, 0, ())            \
    F(120, SetDPSampleRateAndPTCSize, int32_t, SetDPSampleRateAndPTCSize, 3,                       \
      (uint32_t, uint32_t, uint32_t))                                                              \
    F(121, GetActualK56PTCSize, uint32_t, GetActualK56PTCSize, 0, ())                              \
    F(122, QRBSTRM_MDMuGetTotalNearTripDelay, uint32_t, QRBSTRM_MDMuGetTotalNearTripDelay, 0, ())  \
    F(123, QRBSTRM_MDMuGetSingleSampleDelay, uint32_t, QRBSTRM_MDMuGetSingleSampleDelay, 0, ())    \
    F(124, QRBSTRM_MDMuGetSamplesAddition, uint32_t, QRBSTRM_MDMuGetSamplesAddition, 0, ())        \
    F(125, GetCodecType, int, GetCodecType, 0, ())                                                 \
    F(126, upstreamEnterSilenceRRN, void, upstreamEnterSilenceRRN, 2,                              \
      (unsigned char, unsigned int))                                                               \
    F(127, upstreamExitSilenceRRN, void, upstreamExitSilenceRRN, 0, ())                            \
    F(128, STRM_SREG_V90GetPadType, uint32_t, STRM_SREG_V90GetPadType, 0, ())                      \
    F(129, STRM_SREG_V90GetPowerReduction, uint32_t, STRM_SREG_V90GetPowerReduction, 0, ())        \
    F(130, STRM_SREG_V90GetProbingMode, uint32_t, STRM_SREG_V90GetProbingMode, 0, ())              \
    F(131, STRM_SREG_V90GetRegisterValue, uint32_t, STRM_SREG_V90GetRegisterValue, 1, (uint16_t))  \
    F(132, print_near_echo_coefs, void, print_near_echo_coefs, 1, (ec_obj_t *))                    \
    F(133, GetV90PTCPeriod, uint32_t, STRM_V90_GetV90PTCPeriod, 0, ())                             \
    F(134, init_echo_canceller_mmx, void, init_echo_canceller_mmx, 1, (ec_obj_t *))                \
    F(135, restore_echo_canceler_to_float, void, restore_echo_canceler_to_float, 1, (ec_obj_t *))  \
    C(136, get_computational_mode, uint32_t, bEnforcedComputationalMode, 0, ())                    \
    D(137, get_third_S_ANS, trn_phase_t *, third_S_ANS)                                            \
    F(138, GetClockDeviation, float, GetClockDeviation, 0, ())                                     \
    F(139, SetClockDeviation, void, SetClockDeviation, 1, (float))                                 \
    F(140, STRM_SREG_V90GetComputationalMode, uint32_t, STRM_SREG_V90GetComputationalMode, 0, ())  \
    F(141, GetDigitalImpairmentsMask, int, GetDigitalImpairmentsMask, 0, ())                       \
    C(142, IsWaitingCallDetectorEnabled, uint32_t, STRM_bModemBoosterCapsNeeded, 0, ())            \
    C(143, GetWaitingCallDetector_DetectionTime_mSec, int, none, 0, ())                            \
    C(144, GetWaitingCallDetector_DetectionThreshold, float, none, 0, ())                          \
    C(145, GetPrintingsPrefix, const char *, STRM_bSlaveModemMode, 0, ())                          \
    F(146, GetConnectionType, int, GetConnectionType, 0, ())                                       \
    F(147, SetConnectionType, int, SetConnectionType, 1, (int))

// V90BT_MAP(M, arity, (types)) gives M(type, index) for each argument type,
// separated by commas: the parameter list, the call's arguments and the
// tests' argument values all come from it.
#define V90BT_EXPAND(...) __VA_ARGS__
#define V90BT_APPLY(macro, args) macro args
#define V90BT_MAP(M, N, TYPES) V90BT_APPLY(V90BT_MAP_##N, (M, V90BT_EXPAND TYPES))
#define V90BT_MAP_0(M, ...)
#define V90BT_MAP_1(M, a) M(a, 1)
#define V90BT_MAP_2(M, a, b) M(a, 1), M(b, 2)
#define V90BT_MAP_3(M, a, b, c) V90BT_MAP_2(M, a, b), M(c, 3)
#define V90BT_MAP_4(M, a, b, c, d) V90BT_MAP_3(M, a, b, c), M(d, 4)
#define V90BT_MAP_5(M, a, b, c, d, e) V90BT_MAP_4(M, a, b, c, d), M(e, 5)
#define V90BT_MAP_6(M, a, b, c, d, e, f) V90BT_MAP_5(M, a, b, c, d, e), M(f, 6)
#define V90BT_MAP_7(M, a, b, c, d, e, f, g) V90BT_MAP_6(M, a, b, c, d, e, f), M(g, 7)
#define V90BT_MAP_8(M, a, b, c, d, e, f, g, h) V90BT_MAP_7(M, a, b, c, d, e, f, g), M(h, 8)
#define V90BT_MAP_9(M, a, b, c, d, e, f, g, h, i) V90BT_MAP_8(M, a, b, c, d, e, f, g, h), M(i, 9)
#define V90BT_MAP_10(M, a, b, c, d, e, f, g, h, i, j)                                              \
    V90BT_MAP_9(M, a, b, c, d, e, f, g, h, i), M(j, 10)
#define V90BT_MAP_11(M, a, b, c, d, e, f, g, h, i, j, k)                                           \
    V90BT_MAP_10(M, a, b, c, d, e, f, g, h, i, j), M(k, 11)
#define V90BT_MAP_12(M, a, b, c, d, e, f, g, h, i, j, k, l)                                        \
    V90BT_MAP_11(M, a, b, c, d, e, f, g, h, i, j, k), M(l, 12)
// A parameter `pN` of its type, and its name in a call.
#define V90BT_PARAM(type, index) type p##index
#define V90BT_ARG(type, index) p##index

#endif
