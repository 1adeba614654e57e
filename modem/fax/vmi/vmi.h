// The modem interface layer: between the Class 1 engine and the fax
// modems.  It queues the engine's bytes, packs them into the modem's
// symbols of N bits (simple, asynchronous or HDLC framing), runs the modem
// on one block of samples and unpacks its received symbols into bytes
// again, reversing the bit order of each byte when asked.  The modems are
// reached through per-slot adapter tables, so a modulation plugs in by its
// slot alone.
//
// Callers: the Class 1 engine only, once per 160-sample block from its
// progress call, inside the core's float section; create, control and
// delete from the engine's commands, also inside a float section.
// Records come from sysdep_malloc when the caller gives none.
#ifndef MEROVIA_MODEM_FAX_VMI_VMI_H
#define MEROVIA_MODEM_FAX_VMI_VMI_H

#include "modems/fax_modem.h"

#include <stdint.h>

enum VmiPacking : int16_t { VMI_PACK_SIMPLE = 0, VMI_PACK_ASYNC = 1, VMI_PACK_HDLC = 2 };

// The adapter slots.
enum VmiSlot : int16_t {
    VMI_SLOT_NULL = 0, // 0 to 4: the null modem
    VMI_SLOT_V21_TX = 5,
    VMI_SLOT_V21_RX = 6,
    VMI_SLOT_V27_TX = 7,
    VMI_SLOT_V27_RX = 8,
    VMI_SLOT_V29_TX = 9,
    VMI_SLOT_V29_RX = 10,
    VMI_SLOT_V17_TX = 11,
    VMI_SLOT_V17_RX = 12,
    VMI_SLOTS = 13
};

enum {
    VMI_WORK_WORDS = 200,
    VMI_SYMBOLS = 50,
    // Flags sent ahead of each frame.
    VMI_HDLC_OPENING_FLAGS = 3,
    // Received zero bits that make an asynchronous break.
    VMI_BREAK_BITS = 23
};

// The HDLC frame fields the deframer repairs, in the order sent: the
// all-ones address and the control field of a final frame.
enum : uint8_t { VMI_HDLC_ADDRESS = 0xff, VMI_HDLC_FINAL_CONTROL = 0xc8 };

typedef struct VMI_CONFIG {
    int16_t packing;   // VmiPacking
    int16_t reverse;   // non-zero: reverse the bits of each byte both ways
    int16_t fifoSize;  // entries
    int16_t threshold; // most bytes delivered per call and most received frame length
    int16_t frameBufferSize;
    int16_t slot;            // VmiSlot
    const void *modemConfig; // FAX_TX_CONFIG or FAX_RX_CONFIG of the slot; null: its default
    int32_t spare;
} VMI_CONFIG;

extern const VMI_CONFIG VMI_CFG;

typedef struct VMI_PACK_STATE {
    uint16_t *fifo;
    int16_t fifoSize;
    int16_t read;
    int16_t write;
    int16_t fill;
    int16_t overflowCount;
    // Packing toward the modem.
    uint16_t txMask; // the bit of txByte sent next; 0: take the next byte
    uint16_t txByte;
    uint32_t txShift;    // HDLC: the bits of the stuffed stream still to send
    int16_t txBits;      // bits in txShift
    int16_t txOnes;      // HDLC: consecutive ones sent as frame data
    int16_t txFrameLeft; // HDLC: octets of the current frame still in the FIFO
    // Unpacking from the modem.
    uint16_t rxMask;
    uint16_t rxByte;
    // Asynchronous receive.
    int16_t waitStart;
    int16_t breakCount;
    int16_t breakFlag;
    // HDLC receive: the frame's bits as received, destuffed.
    uint8_t *frame;
    int16_t frameSize; // octets
    int32_t frameBits; // stored; a frame's data once non-zero
    int16_t flagsToSkip;
    int16_t ones;
    int16_t flagSeen;
} VMI_PACK_STATE;

typedef struct VMI_MODEM_STATE {
    float work[VMI_WORK_WORDS]; // the null modem's copy of the block
    int16_t symbols[VMI_SYMBOLS];
    int16_t symbolsPerCall;
    int16_t txBits;
    int16_t rxBits;
    void *modem;
} VMI_MODEM_STATE;

typedef struct VMI {
    VMI_CONFIG cfg;
    int16_t underrun;
    int16_t overflow;
    uint32_t status;
    int16_t owned; // allocated by create
    VMI_PACK_STATE pack;
    VMI_MODEM_STATE modem;
} VMI;

typedef struct VMI_STATUS {
    FAX_MODEM_STATUS *modemStatus; // filled by the modem when set
    int16_t fifoFree;
    int16_t overflowCount;
    int16_t underrun;
    int16_t overflow;
    int16_t breakFlag;
    int16_t flagSeen; // 1 once an HDLC flag was received
} VMI_STATUS;

typedef struct VMI_CONTROL {
    int16_t clearFifo;
    int16_t asyncParameter[2]; // kept for the modem's asynchronous mode
    int16_t changePacking;
    int16_t packing;                       // VmiPacking
    const FAX_MODEM_CONTROL *modemControl; // applied to the modem when set
} VMI_CONTROL;

// instance null: a new one; else the instance of an earlier create set up
// again, its FIFO and frame buffer keeping the sizes of the first
// creation.  config null: VMI_CFG.  Null when memory runs out, the modem
// cannot be created or the slot is outside the table (nothing kept).
VMI *VMI_create(VMI *instance, const VMI_CONFIG *config);
void VMI_delete(VMI *instance);
int VMI_status(VMI *instance, VMI_STATUS *status);
// The modem's answer, or 0.
int VMI_control(VMI *instance, const VMI_CONTROL *control);
// One block.  bytes: *byteCount offered bytes to send (HDLC: frames of
// (length, octets)), replaced by the bytes received (HDLC: frames of
// (length, octets and the two FCS octets); length 0 for a frame that
// failed its check), at most the threshold; the room at bytes must hold
// that many.  samples: *sampleCount received samples, or the sent ones on
// return (room for 176).  Answers the status word.
uint32_t VMI_process(VMI *instance, uint8_t *bytes, float *samples, int *byteCount,
                     int *sampleCount);

// The unpackers by packing (VmiPacking): the first `symbols` entries of
// the modem's symbol buffer (of rxBits bits each, at most VMI_SYMBOLS)
// into bytes, as VMI_process delivers them (at most the threshold);
// answers the bytes written.
typedef int (*VmiUnpack)(VMI *instance, uint8_t *bytes, int symbols);
extern const VmiUnpack vmi_unpack[3];

// The 16-bit frame check sequence of the frame's octets as sent (most
// significant bit first), before complementing.
uint16_t vmi_fcs(const uint8_t *octets, int n);

#endif
