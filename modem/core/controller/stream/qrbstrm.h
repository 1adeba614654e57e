// Stream layer of the modem core: the boundary between the AT controller
// (clModem) and the hardware layer.  The controller drives the stream layer
// only through the QRBSTRM_ operations below and reads the status record
// SmgrStatus in place; the stream layer calls the controller back only
// through the controller's table QrbMdmFunc.
//
// Contexts: every QRBSTRM_ operation runs in the controller's task (process
// context on the event thread).  State changes made on the sample path
// (bottom half) reach the controller only as deferred notifications, so the
// QrbMdmFunc notification entries never run in interrupt context.
//
// Every operation takes the instance number first and answers -1 without
// effect when it is not the stream layer's own (GenericService type 3 and
// CommInit excepted).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_QRBSTRM_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_QRBSTRM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// The controller's table, filled by the controller at Open.  Eleven words:
// six entries in this order, then five zero words.  Each entry takes the
// modem id first.
typedef int32_t (*QrbMdmGetQDataFn)(uint32_t modemId, uint8_t *buffer, uint32_t size);
typedef int32_t (*QrbMdmPutQDataFn)(uint32_t modemId, const uint8_t *buffer, uint32_t count);
typedef int32_t (*QrbMdmNotificationFn)(uint32_t modemId, uint32_t code, uint32_t argument);
typedef int32_t (*QrbMdmGetSRegisterFn)(uint32_t modemId, uint16_t reg);
typedef int32_t (*QrbMdmPutSRegisterFn)(uint32_t modemId, uint16_t reg, uint32_t value);

typedef struct QrbMdmFunc {
    QrbMdmGetQDataFn GetQData;             // slot 0: bytes to transmit
    QrbMdmPutQDataFn PutQData;             // slot 1: received bytes
    QrbMdmNotificationFn StrmNotification; // slot 2: stream-state codes
    QrbMdmNotificationFn LineNotification; // slot 3: line-state codes
    QrbMdmGetSRegisterFn GetSRegister;     // slot 4
    QrbMdmPutSRegisterFn PutSRegister;     // slot 5
    void *reserved[5];                     // slots 6-10: 0
} QrbMdmFunc;

// The controller's data record, given to QRBSTRM_CommInit (nine words).
typedef struct QrbMdmData {
    uint32_t version;    // 2
    QrbMdmFunc *func;    // the controller's table
    uint32_t perfHandle; // 0
    uint32_t baseIo;     // port facts, 0 on this platform
    uint32_t irq;
    uint32_t devnode;
    uint32_t portNumber;
    const char *registryPath; // registry root of the device node
    uint32_t modemId;
} QrbMdmData;

// The five port words handed unchanged to the hardware layer at open.
typedef struct ModemPortData {
    uint32_t baseIo;
    uint32_t irq;
    uint32_t devnode;
    uint32_t portNumber;
    const char *registryPath;
} ModemPortData;

// ---------------------------------------------------------------------------
// Stream status record: 140 bytes, little-endian, copied out whole by
// QRBSTRM_CommGetStatus and read in place through QRBSTRM_CommGetStatusPtr.
typedef struct StreamStatus {
    uint32_t mode;                //   0: STRM_MODE_*
    uint32_t submode;             //   4: STRM_SUBMODE_*
    uint32_t reservedA[4];        //   8: elements 0, 1 cleared at reset
    uint32_t reservedB[4];        //  24: as above
    uint32_t streamRate[4];       //  40: [0] receive, [1] transmit (Hz)
    uint32_t samplesPerBlock[4];  //  56: [0] receive, [1] transmit
    uint32_t side;                //  72: STRM_SIDE_*
    uint16_t lineState;           //  76
    uint16_t streamState;         //  78
    uint16_t prevLineState;       //  80
    uint16_t prevStreamState;     //  82
    uint32_t reserved84;          //  84
    uint32_t modemActive;         //  88: a pump or call progress is active
    uint32_t hook;                //  92: read back from the hardware, 1 = on hook
    uint32_t dataPump;            //  96: record of the protocol table
    uint32_t v42;                 // 100
    uint32_t maskTxData;          // 104: may take transmit bytes
    uint32_t maskRxData;          // 108: may hand over received bytes
    uint32_t maskStreamNotify;    // 112: stream-state changes reported
    uint32_t maskLineNotify;      // 116: line-state changes reported
    uint32_t controllerPresent;   // 120
    uint32_t callProgressStarted; // 124
    uint32_t dialRequest;         // 128
    uint32_t sampleRoute;         // 132: 0 = samples from the hardware
    uint32_t injectionUnderrun;   // 136
} StreamStatus;

#ifdef __cplusplus
static_assert(sizeof(uint16_t) == 2 && sizeof(uint32_t) == 4, "fixed widths");
static_assert(offsetof(StreamStatus, side) == 72, "StreamStatus layout");
static_assert(offsetof(StreamStatus, lineState) == 76, "StreamStatus layout");
static_assert(offsetof(StreamStatus, prevStreamState) == 82, "StreamStatus layout");
static_assert(offsetof(StreamStatus, modemActive) == 88, "StreamStatus layout");
static_assert(offsetof(StreamStatus, dataPump) == 96, "StreamStatus layout");
static_assert(offsetof(StreamStatus, maskLineNotify) == 116, "StreamStatus layout");
static_assert(offsetof(StreamStatus, injectionUnderrun) == 136, "StreamStatus layout");
static_assert(sizeof(StreamStatus) == 140, "StreamStatus is 140 bytes");
#endif

#define STRM_STATUS_SIZE 140

// Modes and submodes.
#define STRM_MODE_NONE 0
#define STRM_MODE_COMMAND 1 // idle line: dialling, call progress, ring
#define STRM_MODE_DATA 2    // stream
#define STRM_MODE_VOICE 3
#define STRM_MODE_PUMP 4 // pump only
#define STRM_SUBMODE_NONE 0
#define STRM_SUBMODE_IDLE 1
#define STRM_SUBMODE_RAW 2  // raw sample streaming
#define STRM_SUBMODE_PUMP 3 // data pump running

// Sides (QRBSTRM_CommStart).
#define STRM_SIDE_ORIGINATE 1
#define STRM_SIDE_ANSWER 2
#define STRM_SIDE_CALLER_ID 3

// Mask bits of QRBSTRM_CommCallEnable / QRBSTRM_CommCallDisable.
#define STRM_MASK_TX_DATA 0x1
#define STRM_MASK_RX_DATA 0x2
#define STRM_MASK_STREAM_NOTIFY 0x4
#define STRM_MASK_LINE_NOTIFY 0x8

// Stream-state codes (QrbMdmFunc.StrmNotification).
#define STRM_STREAM_CONNECTED 17
#define STRM_STREAM_DISCONNECTED 21 // carrier lost or disconnected
#define STRM_STREAM_RETRAIN 22
#define STRM_STREAM_RATE_RENEG 23
#define STRM_STREAM_FAX_CONNECT 32
#define STRM_STREAM_FAX_ANSWER 38
#define STRM_STREAM_HW_NOTIFICATION 80 // also the caller-ID text
#define STRM_STREAM_CID_ENDED 81

// Line-state codes (QrbMdmFunc.LineNotification; argument = previous state).
#define STRM_LINE_BUSY 2
#define STRM_LINE_NO_DIALTONE 3
#define STRM_LINE_RINGBACK 5
#define STRM_LINE_ANSWER_TONE 6
#define STRM_LINE_RING 7 // reported at every ring
#define STRM_LINE_LOST 9
#define STRM_LINE_LOST_DIALLING 10
#define STRM_LINE_NO_ANSWER 11
#define STRM_LINE_DIAL_CONTINUES 13 // dial string ended with ';'
#define STRM_LINE_CALLPROG_DONE 15
#define STRM_LINE_LOST_BLIND 21

// Escape request types (QRBSTRM_CommEscape).
#define STRM_ESC_DTE_SPEED 1
#define STRM_ESC_VOLUME 2
#define STRM_ESC_FCLASS 3
#define STRM_ESC_RELOAD 4
#define STRM_ESC_SREG_CHANGED 5
#define STRM_ESC_CHECK_DIAL 6  // argument: const char *
#define STRM_ESC_DIAGNOSTICS 7 // argument: uint32_t[138]
#define STRM_ESC_RING_TRAIN 8
#define STRM_ESC_RESET_RING_TRAIN 9
#define STRM_ESC_COUNTRY_NAME 10 // argument: StrmCountryNameRequest *
#define STRM_ESC_LINE_TEST 11
#define STRM_ESC_LINE_MONITOR_ON 14
#define STRM_ESC_LINE_MONITOR_OFF 15
#define STRM_ESC_UNKNOWN 65535

#define STRM_DIAG_WORDS 138
#define STRM_DIAL_NUMBER_SIZE 128

typedef struct StrmCountryNameRequest {
    uint32_t length; // bytes available at buffer
    char *buffer;
} StrmCountryNameRequest;

// Request record of QRBSTRM_GenericService.
typedef struct StrmGenericRequest {
    uint32_t reserved;
    uint32_t property;
    uint32_t value;
} StrmGenericRequest;

// Settings record of QRBSTRM_V8 (kind 1), from the +A8E command: two
// numbers, then two optional hexadecimal values and two optional texts,
// each with its presence flag.
typedef struct StrmV8Settings {
    uint32_t originate;
    uint32_t answer;
    uint32_t hasCallFunction;
    uint32_t callFunction;
    uint32_t hasProtocols;
    uint32_t protocols;
    uint32_t hasText1;
    char text1[64];
    uint32_t hasText2;
    char text2[64];
#ifdef __cplusplus
    enum { TEXT_MAX = 63 };
#endif
} StrmV8Settings;

#define STRM_GS_NONE 0
#define STRM_GS_SET_PROPERTY 1
#define STRM_GS_GET_PROPERTY 2
#define STRM_GS_SET_INSTANCE 3
#define STRM_GS_BOOSTER 4

#define QRBSTRM_VERSION 512

// ---------------------------------------------------------------------------
// Module start and end, called when the controller is created and deleted.
int32_t QRB_INIT_Initialize(void); // 1 when all queues were created
int32_t QRB_INIT_Exit(void);       // 1

// The controller's interface, in API order.
int32_t QRBSTRM_Get_Version(uint32_t modemId);
int32_t QRBSTRM_CommInit(const QrbMdmData *data);
int32_t QRBSTRM_CommOpen(uint32_t modemId);
int32_t QRBSTRM_CommClose(uint32_t modemId);
int32_t QRBSTRM_CommSetSubmode(uint32_t modemId, uint32_t submode);
int32_t QRBSTRM_CommStart(uint32_t modemId, uint32_t side);
int32_t QRBSTRM_CommSuspend(uint32_t modemId);
int32_t QRBSTRM_CommResume(uint32_t modemId);
int32_t QRBSTRM_CommCallEnable(uint32_t modemId, uint32_t mask);
int32_t QRBSTRM_CommCallDisable(uint32_t modemId, uint32_t mask);
int32_t QRBSTRM_CommDial(uint32_t modemId, uint32_t dialMode, const char *dialString);
int32_t QRBSTRM_CommClearError(uint32_t modemId);
int32_t QRBSTRM_CommSetHook(uint32_t modemId, uint32_t onHook);
int32_t QRBSTRM_CommGetStatus(uint32_t modemId, void *buffer); // 140 bytes
StreamStatus *QRBSTRM_CommGetStatusPtr(uint32_t modemId);      // null for a foreign id
int32_t QRBSTRM_CommEscape(uint32_t modemId, uint32_t type, uintptr_t argument);
int32_t QRBSTRM_FaxClass1(uint32_t modemId, uint32_t command, uintptr_t argument);
int32_t QRBSTRM_Voice(uint32_t modemId, uint32_t command, uintptr_t a1, uintptr_t a2, uintptr_t a3);
int32_t QRBSTRM_V8(uint32_t modemId, uint32_t kind, const void *settings);
int32_t QRBSTRM_V80(uint32_t modemId);
int32_t QRBSTRM_V25(uint32_t modemId);
int32_t QRBSTRM_GenericService(uint32_t modemId, uint32_t type, StrmGenericRequest *request);

// Read by the other parts of the core.
uint32_t StrmGetSelfModemId(void);
uint32_t STRM_bSlaveModemMode(void);
uint32_t STRM_bModemBoosterCapsNeeded(void);

#ifdef __cplusplus
}
#endif

#endif
