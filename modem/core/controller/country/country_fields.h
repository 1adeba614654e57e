// The layout of a country's data block: every byte (or group of bytes) of
// the 194-byte block with the name a country description gives it and the
// value of the built-in United States record.  Shared by the core module
// (built-in record, accessors) and by the mkcountry tool, so both read one
// table.  Plain macros only: usable in kernel-side code and in user space.
//
// COUNTRY_FIELD(record offset, kind, key, built-in value)
//   kind: U8 one unsigned byte, S8 one signed byte, U32 four bytes
//   little-endian.  Record offset = block offset + 28.  The 65 bytes from
//   record offset 157 to the end are not read by the core; descriptions set
//   them as a byte list ("spare_157").
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_COUNTRY_FIELDS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_COUNTRY_FIELDS_H

#define COUNTRY_RECORD_BLOCK_OFFSET 28
#define COUNTRY_BLOCK_SIZE 194
#define COUNTRY_NAME_SIZE 24
#define COUNTRY_SPARE_OFFSET 157
#define COUNTRY_SPARE_SIZE 65
// Built-in contents of the spare bytes (the rest is zero).
#define COUNTRY_SPARE_BUILTIN 0x01, 0xB5, 0x00, 0x78, 0x55

#define COUNTRY_FIELDS(F)                                                                          \
    F(28, U8, pulse_make_time, 36)                                                                 \
    F(29, U8, pulse_break_time, 64)                                                                \
    F(30, U8, pulse_digit_pattern, 1)                                                              \
    F(31, U8, dtmf_high_tone_level, 6)                                                             \
    F(32, U8, dtmf_dial_speed_min, 50)                                                             \
    F(33, U8, dtmf_dial_speed_max, 150)                                                            \
    F(34, U8, call_progress_detection_threshold, 43)                                               \
    F(35, U8, dial_tone_delay, 0)                                                                  \
    F(36, U8, dial_tone_hole_time, 255)                                                            \
    F(37, U8, ring_count_reset_delay, 65)                                                          \
    F(38, U8, autoanswer_rings_min, 1)                                                             \
    F(39, U8, autoanswer_rings_max, 255)                                                           \
    F(40, U8, ring_signal_period_min, 10)                                                          \
    F(41, U8, ring_signal_period_max, 80)                                                          \
    F(42, U8, ring_on_time_min, 15)                                                                \
    F(43, U8, ring_off_time, 35)                                                                   \
    F(44, U8, busy_on_time_min, 18)                                                                \
    F(45, U8, busy_on_time_max, 60)                                                                \
    F(46, U8, busy_detection_cycles, 4)                                                            \
    F(47, U8, busy_off_time_min, 18)                                                               \
    F(48, U8, busy_off_time_max, 60)                                                               \
    F(49, U8, continuous_unavailable_detection, 0)                                                 \
    F(50, U8, answer_tone_validation_time, 10)                                                     \
    F(51, U8, blacklisting_delayed, 0)                                                             \
    F(52, U8, failed_attempts_before_blacklisting, 5)                                              \
    F(53, U8, troubled_call_delay, 1)                                                              \
    F(54, U8, ineffective_call_delay, 0)                                                           \
    F(55, U8, erroneous_call_delay, 1)                                                             \
    F(56, U8, blacklisting_duration, 120)                                                          \
    F(57, U8, loop_current_sense_wait, 0)                                                          \
    F(58, U8, calling_tone, 0)                                                                     \
    F(59, U8, blind_dial, 1)                                                                       \
    F(60, U8, busy_detect_disable, 1)                                                              \
    F(61, U8, guard_tone_type, 0)                                                                  \
    F(62, U8, bell_modes_permitted, 1)                                                             \
    F(63, U8, off_hook_restrictions, 0)                                                            \
    F(64, U8, shunt_relay_on_time, 5)                                                              \
    F(65, U8, hook_flash_time, 50)                                                                 \
    F(66, U8, dial_tone_wait_min, 2)                                                               \
    F(67, U8, dial_tone_wait_max, 65)                                                              \
    F(68, U8, no_answer_timeout_min, 1)                                                            \
    F(69, U8, no_answer_timeout_max, 255)                                                          \
    F(70, U8, dial_pause_time, 2)                                                                  \
    F(71, U8, spare_71, 65)                                                                        \
    F(72, U8, no_carrier_disconnect_1, 1)                                                          \
    F(73, U8, no_carrier_disconnect_2, 255)                                                        \
    F(74, U8, transmit_level, 10)                                                                  \
    F(75, U8, dial_modifier_validation, 0)                                                         \
    F(76, U8, tad_receive_gain, 3)                                                                 \
    F(77, U8, half_or_full_wave_ring_detection, 0)                                                 \
    F(78, U8, failed_attempts_first_stage, 1)                                                      \
    F(79, U8, failed_attempts_before_blocking, 255)                                                \
    F(80, U8, erroneous_call_increment, 1)                                                         \
    F(81, U8, dial_tone_validation_time, 25)                                                       \
    F(82, U8, busy_detection_during_dial_tone, 1)                                                  \
    F(83, U8, dtmf_level_difference, 2)                                                            \
    F(84, U8, local_phone_detection_speakerphone, 0)                                               \
    F(85, U8, pulse_dialing, 0)                                                                    \
    F(86, U8, dial_tone_filter_index, 5)                                                           \
    F(87, U8, dial_tone_detection_threshold, 43)                                                   \
    F(88, U8, abcd_dialing_permitted, 0)                                                           \
    F(89, U8, comma_pause_limit, 255)                                                              \
    F(90, U8, tad_transmit_level, 10)                                                              \
    F(91, U8, carrier_receive_threshold, 43)                                                       \
    F(92, U8, no_dial_tone_timeout, 50)                                                            \
    F(93, U8, answer_tone_detection_threshold, 43)                                                 \
    F(94, U8, dial_tone_level, 0)                                                                  \
    F(95, U8, fax_calling_tone_level, 43)                                                          \
    F(96, U8, pulse_and_tone_in_one_string, 0)                                                     \
    F(97, U8, ringer_impedance_relay, 0)                                                           \
    F(98, U8, dc_loop_vi_relay, 0)                                                                 \
    F(99, U8, dc_loop_limiting_relay, 0)                                                           \
    F(100, U8, complex_impedance, 0)                                                               \
    F(101, U8, ring_sequence_pause_min, 1)                                                         \
    F(102, U8, ring_sequence_pause_max, 4)                                                         \
    F(103, U8, first_ring_on_time_min, 30)                                                         \
    F(104, U8, first_ring_on_time_max, 25)                                                         \
    F(105, U8, first_sequence_on_time_min, 50)                                                     \
    F(106, U8, first_sequence_on_time_max, 250)                                                    \
    F(107, U8, ring_on_time_max, 250)                                                              \
    F(108, U8, sequences_in_first_ring, 1)                                                         \
    F(109, U8, sequences_in_regular_ring, 1)                                                       \
    F(110, U8, a_law, 0)                                                                           \
    F(111, U8, busy_tone_filter_index, 6)                                                          \
    F(112, U8, coefficient_table_index, 0)                                                         \
    F(113, U8, pulse_inter_digit_interval, 80)                                                     \
    F(114, U8, dial_tone_wait_time, 2)                                                             \
    F(115, U8, answer_delay, 2)                                                                    \
    F(116, U8, pulse_refresh, 0)                                                                   \
    F(117, U8, handset_gain, 19)                                                                   \
    F(118, U8, hardware_bit_mask, 0)                                                               \
    F(119, U8, dtmf_dial_speed, 100)                                                               \
    F(120, U8, no_answer_timeout, 60)                                                              \
    F(121, U8, blacklisting_timeout, 5)                                                            \
    F(122, U8, atp_command_disabled, 0)                                                            \
    F(123, U8, delay_after_far_end_disconnect, 0)                                                  \
    F(124, U8, float_mode_forced, 0)                                                               \
    F(125, U8, carrier_disconnect_threshold, 53)                                                   \
    F(126, U8, fax_transmit_level, 10)                                                             \
    F(127, U8, pulse_refresh_scheme, 0)                                                            \
    F(128, U8, ringback_on_time_min, 0)                                                            \
    F(129, U8, ringback_on_time_max, 0)                                                            \
    F(130, U8, ringback_detection_cycles, 0)                                                       \
    F(131, U8, ringback_off_time_min, 0)                                                           \
    F(132, U8, ringback_off_time_max, 0)                                                           \
    F(133, U8, ringback_filter_index, 0)                                                           \
    F(134, U8, congestion_on_time_min, 0)                                                          \
    F(135, U8, congestion_on_time_max, 0)                                                          \
    F(136, U8, congestion_detection_cycles, 0)                                                     \
    F(137, U8, congestion_off_time_min, 0)                                                         \
    F(138, U8, congestion_off_time_max, 0)                                                         \
    F(139, U8, congestion_filter_index, 0)                                                         \
    F(140, U8, call_progress_buffer_hundreds, 6)                                                   \
    F(141, U8, call_progress_buffer_units, 66)                                                     \
    F(142, U8, noise_filter_required, 0)                                                           \
    F(143, U32, digital_impairments_mask, 0x800024A0u)                                             \
    F(147, S8, beep_voice_attenuation, 0)                                                          \
    F(148, U8, dial_tone_filter_subindex, 0)                                                       \
    F(149, U8, busy_tone_diff_time, 0)                                                             \
    F(150, U8, ring_identification_timeout, 100)                                                   \
    F(151, U8, loose_busy_detection, 0)                                                            \
    F(152, U8, ring_frequency_0, 15)                                                               \
    F(153, U8, ring_frequency_1, 60)                                                               \
    F(154, U8, universal_ring_end_timeout, 22)                                                     \
    F(155, U8, universal_ring_count_reset_delay, 80)                                               \
    F(156, U8, universal_ring_detector, 0)

// Initialiser bytes of one field, in block order.
#define COUNTRY_INIT_U8(v) (unsigned char)(v),
#define COUNTRY_INIT_S8(v) (unsigned char)(v),
#define COUNTRY_INIT_U32(v)                                                                        \
    (unsigned char)((v)&0xff), (unsigned char)(((v) >> 8) & 0xff),                                 \
        (unsigned char)(((v) >> 16) & 0xff), (unsigned char)(((v) >> 24) & 0xff),
#define COUNTRY_INIT_FIELD(off, kind, key, value) COUNTRY_INIT_##kind(value)
// The whole built-in block as an initialiser list; the spare bytes that the
// list leaves out are zero.
#define COUNTRY_BUILTIN_BLOCK                                                                      \
    {                                                                                              \
        COUNTRY_FIELDS(COUNTRY_INIT_FIELD) COUNTRY_SPARE_BUILTIN                                   \
    }

#endif
