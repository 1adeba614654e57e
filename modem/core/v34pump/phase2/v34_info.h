// The V.34 phase-2 INFO frames as this modem builds and reads them: INFO0
// (the capabilities, short or extended), INFO1c from the call modem and
// INFO1a from the answer modem, their V.41 CRC over a register of sixteen
// cells, and the receiver's bit collector that frames the decided bits and
// checks each frame.
//
// A frame is an array of bits, one per 32-bit word, index = bit number,
// bit 0 sent first; numbers are written least significant bit first.  The
// records here are the INFO members of the phase-2 object.
//
// Callers: the phase-2 state machines and the INFO transmitter and
// receiver, once per bit on the sample path inside the float section; the
// frame writers also at phase-2 initialisation.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_INFO_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_INFO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define P2_INFO0_RX_BITS 64
#define P2_INFO0_TX_BITS 70 // the extended frame with its copy
#define P2_INFO1_RX_BITS 109
#define P2_INFO1_TX_BITS 117 // INFO1c with its copy
#define P2_MARK_BITS 110
#define P2_INFO0_EXTRA_BITS 13
#define P2_CRC_CELLS 16
#define P2_CONFIG_WORDS 15

// Frame layout.
enum P2InfoBit {
    P2_INFO_SYNC = 4, // 8 bits: 0 1 1 1 0 0 1 0
    P2_INFO_DATA = 12,
    // INFO0
    P2_INFO0_BAUD_2743 = 12,
    P2_INFO0_BAUD_2800 = 13,
    P2_INFO0_BAUD_3429 = 14,
    P2_INFO0_CARRIERS = 15, // 4 bits: 3000 low, high, 3200 low, high
    P2_INFO0_TX_3429 = 19,
    P2_INFO0_POWER_REDUCTION = 20,
    P2_INFO0_RATE_DIFFERENCE = 21, // 3 bits
    P2_INFO0_RESERVED = 24,
    P2_INFO0_1664_POINTS = 25,
    P2_INFO0_CLOCK = 26, // 2 bits
    P2_INFO0_ACK = 28,
    P2_INFO0_CRC = 29,
    P2_INFO0_EXTRA = 29,        // extended caller frame: 13 bits
    P2_INFO0_EXTENDED_CRC = 42, // and its CRC
    // INFO1c and INFO1a
    P2_INFO1_MIN_POWER_REDUCTION = 12, // 3 bits
    P2_INFO1_ADDED_POWER_REDUCTION = 15,
    P2_INFO1_MD_LENGTH = 18, // 7 bits, units of 35 ms
    P2_INFO1C_RATES = 25,    // 9 bits per symbol rate from 2400
    P2_INFO1C_PATTERN = 79,  // 10 bits: the frequency-offset field
    P2_INFO1C_CRC = 89,
    P2_INFO1A_HIGH_CARRIER = 25,
    P2_INFO1A_PRE_EMPHASIS = 26,   // 4 bits
    P2_INFO1A_PROJECTED_RATE = 30, // 4 bits, units of 2400 bit/s
    P2_INFO1A_ANSWER_TO_CALL = 34, // 3-bit symbol-rate code
    P2_INFO1A_CALL_TO_ANSWER = 37,
    P2_INFO1A_PATTERN = 40,
    P2_INFO1A_CRC = 50,
};

// The frame lengths the transmitter sends before it repeats from bit 8.
#define P2_INFO0_SENT 57
#define P2_INFO0_EXTENDED_SENT 70
#define P2_INFO1C_SENT 113
#define P2_INFO1A_SENT 78

// The phase-2 configuration (its defaults: word 0 = 0, words 1 to 8 = 1,
// words 9 to 13 = 0 and word 14 = 1.0): words 3 to 6 and 8 to 11 go into
// INFO0, 12 and 13 are cleared there.
typedef struct p2_config_obj_t {
    int32_t words[P2_CONFIG_WORDS - 1];
    float word14;
} p2_config_obj_t;

// Frame kinds of the receiver and the CRC.
enum P2InfoKind { P2_INFO_KIND_INFO0 = 0, P2_INFO_KIND_INFO1 = 1, P2_INFO_KIND_MARKS = 2 };

// The bit collector's states and the receiver's reports.
enum P2InfoDetector {
    P2_DETECT_SEARCHING = 0,
    P2_DETECT_SYNC_END = 1,
    P2_DETECT_COLLECTING = 2,
    P2_DETECT_GOOD = 3,
    P2_DETECT_CRC_ERROR = 4,
};
enum P2Report {
    P2_REPORT_IDLE = 0,
    P2_REPORT_FRAME_GOOD = 2,
    P2_REPORT_SENT = 4,
    P2_REPORT_TIME_OUT = 8,
    P2_REPORT_BUSY = 11,
    P2_REPORT_CRC_ERROR = 13,
};

typedef struct p2_info_t {
    int32_t is_caller;
    int32_t info0_extra;
    uint8_t extra_bits[P2_INFO0_EXTRA_BITS];
    uint32_t info0_rx[P2_INFO0_RX_BITS];
    uint32_t info0_confirmed[P2_INFO0_RX_BITS];
    uint32_t info0_tx[P2_INFO0_TX_BITS];
    uint32_t info1_rx[P2_INFO1_RX_BITS];
    uint32_t info1_tx[P2_INFO1_TX_BITS];
    uint32_t marks[P2_MARK_BITS];
    // The bit collector.
    int32_t detector;   // P2InfoDetector
    uint32_t shift;     // the last decided bits, newest in bit 0
    uint32_t shifted;   // bits in the register since it was cleared
    int32_t whole_sync; // 1: a repeated frame's start is awaited
    int32_t index;      // where the next bit is stored (12 after a reset)
    int32_t report;     // the last report
} p2_info_t;

// 13 extra bits, one a byte, for the caller's extended INFO0.
void P2_INFO0_SetExtraBits(p2_info_t *info, const uint8_t *bits);
void P2_INFO0_GetExtraBits(const p2_info_t *info, uint8_t *bits);

// INFO0 bits 0 to 27 (and the extra bits of an extended caller frame) from
// the keys of the module's context and the configuration; clears its
// words 12 and 13.
void Info0Init(p2_info_t *info, p2_config_obj_t *cfg);
// The acknowledge bit, the CRC, the fill and the copy of bits 0 to 7.
void Set_INFO0(p2_info_t *info, int ack);
// Fill and sync of INFO1c (caller) or INFO1a, and around the data bits
// already written the CRC, the fill and the copy of bits 0 to 7.
void Set_INFO1(p2_info_t *info);
// 1 when this modem's INFO0 goes out extended.
int P2_INFO0_IsExtended(const p2_info_t *info);

void init_CRC(uint32_t reg[P2_CRC_CELLS]);
// Runs the register over bits 12 to 28 (kind 0; to 41 when extended),
// 12 to 88 (kind 1, mode 0: INFO1c) or 12 to 49 (kind 1, mode 1: INFO1a);
// the register then holds the CRC bits in their sending order.
void calc_CRC(const uint32_t *bits, uint32_t reg[P2_CRC_CELLS], int kind, int mode, int extended);

// The receiver's bit collector from a detected start on: resets to the
// state after a start (index 12), then takes one decided bit at a time.
void P2_info_collector_start(p2_info_t *info);
// Answers the report: 11 while collecting, 2 for a frame whose CRC is
// right (INFO0: copied to the confirmed bits), 13 for a wrong one.
int info_bit_processor(p2_info_t *info, uint32_t bit, int kind);

#ifdef __cplusplus
}
#endif

#endif
