// The Class 1 engine's record and its byte-stream routines: DLE shielding
// of the DTE's frames and page data, frame assembly with the final-frame
// mark, and the bit alignment of received page data.  Only the engine
// includes it (and its tests).
#ifndef MEROVIA_MODEM_FAX_ENGINE_CLASS1_RECORD_H
#define MEROVIA_MODEM_FAX_ENGINE_CLASS1_RECORD_H

#include "blocks/fax_dsp.h"
#include "engine/class1_engine.h"
#include "lowspeed/k56fir.h"
#include "vmi/vmi.h"

#include <stdint.h>

enum : uint8_t { FAX_DLE = 0x10, FAX_ETX = 0x03 };

enum {
    // Entries of the byte-stream buffer.
    FAX_STREAM_ENTRIES = 2048,
    // The most octets of a frame from the DTE: what the V.21 transmitter's
    // FIFO takes with its length and FCS.
    FAX_FRAME_OCTETS = 92,
    // Zero bytes after the DTE's end of page data.
    FAX_DATA_TAIL = 20
};

// The final-frame bit of the control octet.
enum : uint8_t { FAX_FINAL_FRAME = 0x10 };

enum { FAX_STATES = 18, FAX_V21_HPF_TAPS = 51, FAX_HPF_TAPS = 141, FAX_FIFO_BYTES = 2048 };

// The engine's states (the slots of class1_state_functions).
enum FaxClass1State {
    FAX_SILENCE_BEFORE_TX = 0,
    FAX_PREAMBLE = 1,
    FAX_SEND_HDLC = 2,
    FAX_SEND_HDLC_BETWEEN = 3,
    FAX_HDLC_LOOK_CARRIER = 4,
    FAX_HDLC_RECEIVE = 5,
    FAX_HDLC_RECEIVE_BETWEEN = 6,
    FAX_IDLE = 7,
    FAX_TX_ONES = 8,
    FAX_TX_DATA = 9,
    FAX_TX_NULLS = 10,
    FAX_RX_LOOK_CARRIER = 11,
    FAX_RX_DATA = 12,
    FAX_ANSWER_TONE = 13,
    FAX_SEND_SILENCE = 14,
    FAX_RECEIVE_SILENCE = 15,
    FAX_HDLC_TX_OFF = 16,
    FAX_SILENCE_BEFORE_ONES = 17
};

enum FaxDataFamily { FAX_FAMILY_V27 = 0, FAX_FAMILY_V29 = 1, FAX_FAMILY_V17 = 2 };
enum FaxDirection { FAX_DIRECTION_NONE = 0, FAX_DIRECTION_RX = 1, FAX_DIRECTION_TX = 2 };

struct FaxClass1Engine {
    float work[FAX_CLASS1_BLOCK_SAMPLES + 16]; // scaled received block or transmit block
    // The byte-stream buffer: entry 0 the frame length, then the octets.
    uint16_t stream[FAX_STREAM_ENTRIES];
    VMI *v21tx;
    VMI *v21rx;
    VMI *data;
    VMI_CONFIG v21txConfig;
    VMI_CONFIG v21rxConfig;
    VMI_CONFIG dataConfig;
    FAX_TX_CONFIG dataTxModem;
    FAX_RX_CONFIG dataRxModem;
    int32_t state;
    int32_t previousState;
    int16_t finalFrame;
    uint32_t counter; // blocks or samples by state
    int32_t result;
    uint8_t lastOffered; // the last byte the DTE offered in transmit-data mode
    int32_t deferred;
    int32_t deferredCount;
    int16_t direction; // FaxDirection
    int16_t family;    // FaxDataFamily
    int16_t dlePending;
    int32_t hdlcWrite;    // HDLC input write index
    int16_t hdlcOverlong; // the frame being taken ran past FAX_FRAME_OCTETS
    uint32_t code;        // the current modulation code
    faxdsp::TONE *tone;
    int16_t cngOn;
    int32_t cngPhase; // samples
    int16_t cngActive;
    int32_t rate;
    int16_t onesCountdown;
    uint32_t seconds;
    int16_t hundredths;
    int16_t frameComplete;
    int16_t completeFrames;
    faxdsp::FIFO *fifo; // page data from the DTE
    int16_t trainingFinished;
    int16_t bytesPerBlock;
    int16_t trainingEndSeen;
    int16_t dataOffered;
    int16_t draining; // the page sent, the modem emptying its own FIFO
    // Receive alignment.
    int16_t aligned;
    uint32_t shiftRegister;
    int32_t shift;
    uint32_t mask;
    int16_t etx; // end of page data seen
    uint32_t s7;
    K56FIR *v21Hpf;
    float energy; // receive silence
    K56FIR *faxHpf;
    float hpfBuffer[FAX_CLASS1_BLOCK_SAMPLES];
    int16_t filtered[FAX_CLASS1_BLOCK_SAMPLES];
};

void _handle_hdlc_input_open(FaxClass1Engine *engine);
// 1 when DLE ETX ended the frame (*count: the bytes consumed), else 0
// (*count: 0, every byte taken).  Octets beyond FAX_FRAME_OCTETS are read
// on but not stored; hdlcOverlong tells.
int _handle_hdlc_input(FaxClass1Engine *engine, const uint8_t *bytes, uint16_t *buffer,
                       uint32_t *count);
// *count octets to the DTE, 0x10 doubled, DLE ETX appended with
// terminate; *count: the bytes written.  The DTE buffer holds at least
// 2 * *count + 2 bytes.
void cTOOLS_handle_hdlc_output(FaxClass1Engine *engine, const uint8_t *octets, uint8_t *dteBuffer,
                               uint32_t *count, int terminate);
// Page data from the DTE into buffer (room for `room` entries): *count
// offered, replaced by the entries produced.
void _handle_data_input(FaxClass1Engine *engine, const uint8_t *bytes, uint16_t *buffer,
                        uint32_t *count, uint32_t room);
void cTOOLS_handle_data_output_reset(FaxClass1Engine *engine);
// Received page data, aligned, to the DTE: as cTOOLS_handle_hdlc_output.
void _handle_data_output(FaxClass1Engine *engine, const uint8_t *received, uint8_t *dteBuffer,
                         uint32_t *count, int terminate);

#endif
