// The records of the error-control layers between bytes or frames and a
// pump's symbol words: the framing instances and their handle table, the
// error analysis, the start-stop packer and the V.80 in-band layer.  Every
// function takes the module record first; the module's one instance binds
// the same functions, under the names of ec_v42.h, to the stream layer
// (ec_instance.cpp).  Two records share nothing, so tests run two at once.
//
// What the layers need of the stream layer and the engine goes through the
// host table of the record: S-registers, the DTE queues 4 (toward the DTE)
// and 5 (from the DTE), the controller's receive path and the engine's DCE
// receive buffer.
//
// Contexts: the stream layer's per-block processing in bottom-half context
// (or the adapter, which runs there); no call may overlap another on the
// same record.  Nothing here allocates but VMI_create, through
// sysdep_malloc.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_EC_MODULE_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_EC_MODULE_H

#include "errorcontrol/ec_v42.h"

#include <stdint.h>

enum EcQueue : uint32_t {
    EC_QUEUE_TO_DTE = 4,
    EC_QUEUE_FROM_DTE = 5,
};

struct EcHost {
    void *context;
    // -1 when the controller has no registers.
    int (*getSRegister)(void *context, unsigned reg);
    int (*putSRegister)(void *context, unsigned reg, int value);
    uint32_t (*selfModemId)(void *context);
    // The controller's receive path (result texts toward the DTE).
    int (*putQData)(void *context, uint32_t modem, const uint8_t *data, uint32_t length);
    // Whole items only: without room nothing is written and the answer is 0.
    uint32_t (*putQueue)(void *context, EcQueue queue, const uint8_t *data, uint32_t length);
    // At most `length` bytes, fewer when fewer are queued.
    uint32_t (*getQueue)(void *context, EcQueue queue, uint8_t *buffer, uint32_t length);
    void (*flushQueue)(void *context, EcQueue queue);
    // The engine's DCE receive buffer: bytes one a word, or frames (length
    // word, one word a byte).
    void (*dceReceive)(void *context, const uint32_t *words, uint32_t count);
    // Free bytes of a queue.
    uint32_t (*queueFree)(void *context, EcQueue queue);
    // A break toward the DTE; none: the break is dropped.
    void (*breakToDte)(void *context);
};

enum VmiFraming : uint32_t {
    VMI_FRAMING_SIMPLE = 0,
    VMI_FRAMING_ASYNC = 1,
    VMI_FRAMING_HDLC = 2,
};

enum : uint32_t {
    VMI_HANDLE_COUNT = 10,
    VMI_STAGING_WORDS = 1024, // one block's output, or one write's bytes
    VMI_IO_SYMBOLS = 3000,    // symbols per receive call
    VMI_MIN_WIDTH = 1,
    VMI_MAX_WIDTH = 21,
    VMI_HDLC_IGNORED_FLAGS = 6,
};

// Status bits of VMI_process.
enum : uint32_t {
    VMI_STATUS_TX_DRY = 1u << 24,
    VMI_STATUS_FIFO_LOW = 1u << 25, // fewer free words than one frame
    VMI_STATUS_WRITE_REFUSED = 1u << 26,
    VMI_STATUS_RX_OVERFLOW = 1u << 27,
    VMI_STATUS_BREAK_SEEN = 1u << 28,
};

enum VmiHandleState : uint32_t {
    VMI_HANDLE_FREE = 0,
    VMI_HANDLE_OUTSIDE = 1, // claimed by an outside engine only
    VMI_HANDLE_STREAM = 2,  // created by the stream layer only
    VMI_HANDLE_BOTH = 3,
};

struct VmiConfig {
    uint32_t framing;
    uint32_t reverse;    // bytes bit-reversed in the FIFO and on output
    uint32_t fifoSize;   // words
    uint32_t maxFrame;   // frame or per-call output limit
    uint32_t rxCapacity; // receive frame buffer
    uint32_t spare[2];
};

// Control words of VMI_control, in order.
struct VmiControl {
    uint32_t clearFifo;
    uint32_t sendBreak;
    uint32_t breakLength; // bit times
    uint32_t reinitialise;
    uint32_t framing;
    uint32_t fcs32; // with reinitialise: HDLC frames carry the 32-bit FCS
    uint32_t dense;
};

struct VmiStatus {
    uint32_t freeWords;
    uint32_t writeRefused;
    uint32_t txDry;
    uint32_t rxOverflow;
    uint32_t breakSeen;
    uint32_t hdlcFlagSeen;
};

struct VmiFifo {
    uint32_t *words;
    uint32_t size;
    uint32_t read;
    uint32_t write;
    uint32_t count;
    uint32_t writeRefused;

    // Transmitter: the bits of the current character, frame byte or flag,
    // sent from bit txBits - 1 down.
    uint32_t txPattern;
    uint32_t txBits;
    uint32_t txFrameLeft;   // bytes left of the current HDLC frame
    uint32_t txFlag;        // 1 while a flag goes out (no zero insertion)
    uint32_t txExtraFlags;  // flags still to send before the current frame
    uint32_t txOnes;        // consecutive frame-data ones
    uint32_t txBreak;       // break active
    uint32_t txBreakLength; // bit times left
    uint32_t txOneStopBit;  // VMI_process: dense characters whatever the flag

    // Receiver.
    uint32_t rxShift;
    uint32_t rxBits;
    uint32_t rxHunting;
    uint32_t rxBreakSeen;
    uint32_t *rxFrame;
    uint32_t rxCapacity;
    uint32_t rxLength;  // bytes stored of the current frame
    uint32_t rxWrapped; // the current frame ran past the buffer
    uint32_t rxIgnoreFlags;
    uint32_t rxOnes;
    uint32_t rxInFrame;
};

struct VmiIo {
    uint32_t *symbols; // VMI_IO_SYMBOLS words
    uint32_t count;
    uint32_t txBits;
    uint32_t rxBits;
};

struct VmiInstance {
    VmiConfig config;
    uint32_t txDry;
    uint32_t rxOverflow;
    uint32_t status;
    uint32_t dense;
    uint32_t fcs;
    uint32_t fcs32; // the FCS is the 32-bit one (else the 16-bit one)
    VmiFifo *fifo;
    VmiIo *io;
};

struct VmiHandle {
    VmiInstance *instance;
    uint32_t bits;
    uint32_t state;
};

// An outside engine's receive entry: handle index, bytes, length, a word
// for its answer.
typedef void (*VmiOutsideAccept)(int32_t handle, const uint8_t *bytes, uint32_t length,
                                 uint32_t *answer);

struct VmiWrapperQuery {
    uint32_t size;
    void **table; // five entries: create, config, status, accept, delete
};

struct EcCounters {
    uint32_t iTotalGoodBytes;
    uint32_t iTotalBadBytes;
    uint32_t iTotalGoodFrames;
    uint32_t iTotalBadFrames;
    uint32_t number_of_OK_bytes;     // since the last bad-byte report
    uint32_t number_of_thrown_bytes; // likewise
    uint32_t txDataBytes;            // HDLC frame bytes sent
    uint32_t txIdleFlags;
    uint32_t rxFlags;
    uint32_t rxV14NonMark; // bits received inside start-stop characters
};

enum : uint32_t { EA_HISTORY = 100 };

struct ErrorAnalyser {
    uint8_t history[EA_HISTORY]; // ring: 1 bad period, 0 good
    uint32_t first;
    uint32_t count;
    uint32_t enabled;
    uint32_t elapsedMs;
    uint32_t periodBad;
    uint32_t periodMs;
    uint32_t capacity;
    uint32_t threshold;
    uint32_t ignoring;
};

struct V14State {
    int32_t NumberOfBit = 8;
    uint32_t TempOutBitBuff = 0; // oldest bit in bit 31
    int32_t OutBitNum = 32;      // free positions
    uint32_t LocalBuff = 0;      // received bits, oldest in bit 31
    int32_t num_of_bit_in_q = 0;
};

enum : uint32_t {
    V80_DESCRIPTOR_BYTES = 1024,
    V80_DTE_BYTES = 2 * 1024 + 2, // a frame of special characters and its flag
    V80_INDICATION_BYTES = 152,
};

struct V80Descriptor {
    uint8_t bytes[V80_DESCRIPTOR_BYTES];
    uint32_t fill;      // raw bytes read from the DTE
    uint32_t processed; // raw bytes parsed
    uint32_t complete;  // a frame ends in the descriptor
    uint32_t produced;  // frame bytes, unescaped, at the start
};

struct V80Instance {
    uint32_t active;
    uint32_t firstFrame;
    // Reader: an in-band sequence cut off by the end of a read.
    uint32_t sequenceOpen;
    uint8_t sequence[4];
    uint32_t sequenceLength;
    uint32_t discarding; // an overlong DTE frame is dropped up to its end
    uint8_t work[V80_DESCRIPTOR_BYTES];
    V80Descriptor descriptors[2];
    uint32_t current;
    uint8_t toDte[V80_DTE_BYTES];
};

struct EcModule {
    explicit constexpr EcModule(const EcHost *h) : host(h) {}

    const EcHost *host;
    VmiHandle aVMIHandles[VMI_HANDLE_COUNT] = {};
    uint32_t staging[VMI_STAGING_WORDS] = {};
    uint8_t frameBytes[VMI_STAGING_WORDS] = {}; // one frame for a byte sink
    VmiConfig defaultConfig = {VMI_FRAMING_ASYNC, 0, 512, 512, 512, {0, 0}};
    EcCounters counters = {};
    ErrorAnalyser oErrorAnalyser = {};
    V14State v14;
    V80Instance GlobalV80Object = {};
    uint32_t v42vmi_submode = 1; // 1 the V.42 engine, 2 V.80 synchronous access
    VmiOutsideAccept outsideAccept = nullptr;
};

// Framing instances.
VmiInstance *VMI_create(EcModule *ec, VmiInstance *instance, const VmiConfig *config);
void VMI_delete(EcModule *ec, VmiInstance *instance);
int32_t VMI_control(EcModule *ec, VmiInstance *instance, const VmiControl *control);
int32_t VMI_status(EcModule *ec, VmiInstance *instance, VmiStatus *status);
uint32_t VMI_data_in(EcModule *ec, VmiInstance *instance, const uint8_t *bytes, uint32_t length);
uint32_t VMI_symbols_pack(EcModule *ec, VmiInstance *instance, uint32_t *symbols, uint32_t count,
                          uint32_t bits);
uint32_t VMI_symbols_unpack(EcModule *ec, VmiInstance *instance, const uint32_t *symbols,
                            uint32_t count, uint32_t bits);
void CV_V42_AcceptData(EcModule *ec, VmiInstance *instance, const uint32_t *output, uint32_t count);
uint32_t VMI_process(EcModule *ec, VmiInstance *instance, uint32_t *data, uint32_t ignored,
                     uint32_t *length);
uint32_t VMI_message(EcModule *ec);

// The handle table and the outside-engine wrappers.
int32_t VMI_PhysicallyCreate(EcModule *ec, uint32_t bits);
void VMI_PhysicallyDelete(EcModule *ec, int32_t index);
void VMI_UpdateBitsInBaud(EcModule *ec, int32_t index, uint32_t bits);
void VMI_ReportExternalV42AcceptDataAddress(EcModule *ec, VmiOutsideAccept accept);
void VMI_Create(EcModule *ec, int32_t *index);
uint32_t VMI_Delete(EcModule *ec);
uint32_t VMI_Config(EcModule *ec, int32_t index, uint32_t selector, const uint32_t *config);
uint32_t VMI_Status(EcModule *ec, int32_t index, uint32_t selector, uint32_t *status);
uint32_t VMI_AcceptData(EcModule *ec, int32_t index, const uint8_t *bytes, uint32_t length,
                        uint32_t *accepted);

// Error analysis.
uint32_t EAInit(EcModule *ec, uint32_t forV34);
void EAResumeCountingErrors(ErrorAnalyser *analyser);
void EAIgnoreErrors(ErrorAnalyser *analyser);
void EARegisterBadSubUnit(ErrorAnalyser *analyser);
void EARegister10MSPeriod(ErrorAnalyser *analyser);
uint32_t EAMustDecreaseRate(ErrorAnalyser *analyser);

// Start-stop packing.
int32_t V14_SetBaud(V14State *v14, int32_t bits);
void V14_Reset(V14State *v14);
int32_t V14_GetRequiredCharNum(V14State *v14, int32_t bits, uint32_t *characters);
int32_t V14_Pack(V14State *v14, const uint8_t *characters, int32_t count, uint32_t *bauds,
                 int32_t *delivered, int32_t bits);
int32_t V14_UnPack(V14State *v14, const uint32_t *bauds, int32_t bits, uint8_t *characters,
                   uint32_t *count);

// V.80 synchronous access.
V80Instance *V80_CreateInstance(EcModule *ec);
void V80_DeleteInstance(EcModule *ec);
uint32_t V80_V42VMI_StoreDTEData(EcModule *ec, const uint8_t *frame, uint32_t length);
uint32_t V80_V42VMI_bDTEDataAvailable(EcModule *ec, uint8_t *frame, uint32_t *length);
void V80_ReportConnectionRate(EcModule *ec, uint32_t txRate, uint32_t rxRate);
void V80_V8_Set_AnswerSignalIndication(EcModule *ec, int32_t indication);
void V80_V8_MenuReport(EcModule *ec, const char *menu);
void V80_V8_NegotiationComplete(EcModule *ec, int32_t indication);

// Offered to an outside engine, over the module's one instance.
extern "C" void VMI_QueryVMIWrappersAddresses(VmiWrapperQuery *query);
extern "C" void VMI_ReportExternalV42AcceptDataAddress(VmiOutsideAccept accept);

#endif
