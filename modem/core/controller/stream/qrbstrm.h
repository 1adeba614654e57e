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
typedef struct QRBPORTDATA {
    uint32_t baseIo;
    uint32_t irq;
    uint32_t devnode;
    uint32_t portNumber;
    const char *registryPath;
} QRBPORTDATA;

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
enum StrmMask {
    STRM_MASK_TX_DATA = 0x1,       // the stream layer may take transmit bytes
    STRM_MASK_RX_DATA = 0x2,       // it may hand over received bytes
    STRM_MASK_STREAM_NOTIFY = 0x4, // stream-state changes are reported
    STRM_MASK_LINE_NOTIFY = 0x8,   // line-state changes are reported
    STRM_MASK_DATA = STRM_MASK_TX_DATA | STRM_MASK_RX_DATA,
    STRM_MASK_DATA_AND_STREAM = STRM_MASK_DATA | STRM_MASK_STREAM_NOTIFY,
    STRM_MASK_ALL = STRM_MASK_DATA_AND_STREAM | STRM_MASK_LINE_NOTIFY,
};

// Stream-state codes (QrbMdmFunc.StrmNotification, the argument is the
// code's own): what the stream layer, its pumps and adapters report and
// the controller acts on.
enum StrmStreamState {
    STRM_STREAM_NONE = 0,
    STRM_STREAM_CONNECTED = 17, // data mode reached
    STRM_STREAM_CARRIER_LOST = 18,
    STRM_STREAM_LINE_ERROR = 19,   // a line error report
    STRM_STREAM_PARITY_ERROR = 20, // a parity error report
    STRM_STREAM_DISCONNECTED = 21, // carrier lost or disconnected
    STRM_STREAM_RETRAIN = 22,
    STRM_STREAM_RATE_RENEG = 23,
    STRM_STREAM_TIME_MARK = 24,
    STRM_STREAM_FAX_CONNECT = 32,
    STRM_STREAM_FAX_ERROR = 33,
    STRM_STREAM_FAX_CARRIER_LOST = 34,
    STRM_STREAM_FAX_DONE = 35, // a Class 1 operation completed
    STRM_STREAM_FAILURE = 36,
    STRM_STREAM_FAX_COMPLETE = 37, // a Class 1 operation completed
    STRM_STREAM_FAX_ANSWER = 38,   // fax answer detected
    STRM_STREAM_FAX_FAILURE = 39,
    STRM_STREAM_FAX_DATA_END = 40,
    STRM_STREAM_VOICE_ONLINE = 64, // voice online mode entered
    STRM_STREAM_VOICE_PLAY = 65,   // play mode entered
    STRM_STREAM_VOICE_RECORD = 66, // record mode entered
    STRM_STREAM_VOICE_DUPLEX = 67, // duplex mode entered
    STRM_STREAM_VOICE_ERROR = 68,
    STRM_STREAM_VOICE_BEEPS_ENDED = 69, // the beep queue ended
    STRM_STREAM_HW_NOTIFICATION = 80,   // also the caller-ID text
    STRM_STREAM_CID_ENDED = 81,
};

// Line-state codes (QrbMdmFunc.LineNotification; the argument is the
// previous line state): what ring detection, call progress and the
// interrupt path report, and what the controller answers to each.
enum StrmLineState {
    STRM_LINE_NONE = 0,
    STRM_LINE_IDLE = 1,     // the state at reset; reported: NO CARRIER
    STRM_LINE_DIALLING = 2, // call progress dials
    STRM_LINE_BUSY = 3,     // busy or congestion tone: BUSY
    STRM_LINE_RINGBACK = 5,
    STRM_LINE_ANSWERED = 6,        // the far end answered: the connection starts
    STRM_LINE_RING = 7,            // reported at every ring
    STRM_LINE_LOST = 9,            // the line or call progress failed: ERROR
    STRM_LINE_NO_DIALTONE = 10,    // no dial tone, or the line lost while dialling
    STRM_LINE_NO_CARRIER = 11,     // the answer wait timed out: NO CARRIER
    STRM_LINE_CONNECT = 12,        // the connection starts
    STRM_LINE_DIAL_CONTINUES = 13, // the dial string ended with ';': OK
    STRM_LINE_NO_ANSWER = 15,      // no ring or no answer: NO ANSWER
    STRM_LINE_LOST_BLIND = 21,     // the line lost during blind dialling
};

// S-registers the controller keeps and the stream layer reads and writes
// through the controller's table, by number.
enum SRegister {
    SREG_AUTO_ANSWER_RINGS = 0,          // rings before automatic answer (0 = never)
    SREG_RING_COUNT = 1,                 // rings counted (protected)
    SREG_ESCAPE_CHAR = 2,                // escape character
    SREG_LINE_END = 3,                   // line end character
    SREG_LINE_FEED = 4,                  // line feed character
    SREG_BACKSPACE = 5,                  // backspace character
    SREG_DIAL_TONE_WAIT = 6,             // wait for dial tone, seconds
    SREG_CARRIER_WAIT = 7,               // wait for carrier, seconds
    SREG_DIAL_PAUSE = 8,                 // comma pause, seconds
    SREG_DTMF_SPEED = 11,                // DTMF tone duration, milliseconds
    SREG_ESCAPE_GUARD = 12,              // escape guard time, fiftieths of a second
    SREG_ECHO = 13,                      // E: echo
    SREG_QUIET = 14,                     // Q: quiet
    SREG_VERBOSE = 15,                   // V: verbose result codes
    SREG_TONE_DIAL = 16,                 // dial mode: 1 tone, 0 pulse
    SREG_INACTIVITY = 19,                // inactivity time, minutes
    SREG_SIDE = 22,                      // the side the stream layer started: 1 originate, 2 answer
    SREG_RING_RESET_TIME = 27,           // ring-count reset time, seconds
    SREG_PULSE_RATIO = 28,               // &P: pulse ratio choice
    SREG_SPEAKER_MODE = 29,              // M: speaker mode
    SREG_SPEAKER_VOLUME = 30,            // L: speaker volume
    SREG_AUTO_MODE = 31,                 // N, +MS: automatic mode
    SREG_MODULATION = 32,                // +MS modulation; 100 fax, 200 voice, 254 test
    SREG_LOWEST_RATE = 33,               // +MS lowest rate number
    SREG_HIGHEST_RATE = 34,              // +MS highest rate number
    SREG_TX_RATE = 35,                   // transmit rate number of the connection
    SREG_PROTECTED = 36,                 // written by the stream layer only
    SREG_CONNECTION_MODULATION = 37,     // modulation id of the connection
    SREG_RX_RATE = 38,                   // receive rate number of the connection
    SREG_LINE_QUALITY = 39,              // %E: line quality control
    SREG_RX_LEVEL = 41,                  // reception attenuation level
    SREG_TX_LEVEL = 45,                  // transmit level, the stream layer's own
    SREG_ADAPTIVE_ANSWER = 49,           // 1 while adaptive answer runs
    SREG_RESULT_SET = 56,                // X: result-code set
    SREG_CARRIER_DETECT = 60,            // &C: 0 keeps carrier detect on
    SREG_RTS_OPTION = 61,                // &R
    SREG_FLOW_CONTROL = 62,              // &H: flow control
    SREG_DTR_OPTION = 63,                // &D: 1 keeps a call over a close
    SREG_DSR_OPTION = 64,                // &S: 0 keeps data set ready on
    SREG_CONNECT_REPORT = 70,            // &A: what the connect message reports
    SREG_DTE_RATE_REPORT = 71,           // &E: the connect message reports the DTE rate
    SREG_VOICE_GAIN = 74,                // #VGT
    SREG_CALLER_ID = 75,                 // #CID: caller-ID output format
    SREG_VOICE_BITS = 76,                // #VBS
    SREG_BEEP_DURATION = 77,             // #VBT
    SREG_VOICE_LINE = 78,                // #VLS
    SREG_VOICE_RING_AFTER = 79,          // #VRA
    SREG_VOICE_RING_NONE = 80,           // #VRN
    SREG_VOICE_SILENCE_DELETE = 81,      // #VSD
    SREG_VOICE_SILENCE_SENSITIVITY = 82, // #VSS
    SREG_VOICE_SILENCE_PERIOD = 83,      // #VSP
    SREG_VOICE_TONE_DETECT = 84,         // #VTD: three registers from here
    SREG_VOICE_TONE_MODE = 87,           // #VTM
    SREG_SPEAKERPHONE_MUTE = 88,         // #SPK: three registers from here
    SREG_VOICE_RATE = 91,                // #VSR: 1 7200, 2 11025 samples per second
    SREG_ANSWER_DELAY = 92,              // answer delay
    SREG_EC_MODE = 100,                  // \N: error-control mode in bits 0-2
    SREG_EC_OPTIONS = 101,               // \A in bits 4-5
    SREG_COMPRESSION = 102,              // %C, &K: bit 7 compression on
    SREG_PROTOCOL_REPORT = 124,          // negotiated protocol in bits 4-6
    SREG_COMPRESSION_REPORT = 126,       // negotiated compression in bits 6-7, V.44 bit 0
    SREG_V80_ORIGINATE = 129,            // +ES: three registers from here
    SREG_TEST_PARAMETER = 145,           // %T
    SREG_PULSE_MAKE = 146,               // pulse make percentage
    SREG_PULSE_RATE = 147,               // pulses per second
    SREG_CLASS = 150,                    // +FCLASS: 0 data, 1 fax, 8 voice
    SREG_FAX_ADAPTIVE = 151,             // +FAE
    SREG_PROFILE = 161,                  // Y: profile bare Z restores
    SREG_BLACKLIST = 200,                // blacklisting on
    SREG_BLACKLIST_ATTEMPTS = 201,       // failed attempts before blocking
    SREG_BLACKLIST_MINUTES = 202,        // block duration, minutes (255 for ever)
    SREG_BLACKLIST_PAUSE = 203,          // pause after a hang-up, seconds
    SREG_PULSE_RATIO_LOCKED = 204,       // &P refused
    SREG_DATA_MODULATION = 250,          // the data modulation +FCLASS=0 returns to
};

// Service classes (SREG_CLASS).
enum ServiceClass {
    CLASS_DATA = 0,
    CLASS_FAX = 1,
    CLASS_VOICE = 8,
};

// Data-pump settings of SREG_MODULATION: the +MS modulation ids and the
// settings of the other services.
enum PumpSetting {
    PUMP_CALLER_ID = 1, // a start for caller-ID reception
    PUMP_V21 = 21,
    PUMP_V22 = 22,
    PUMP_V23 = 23,
    PUMP_V32 = 32,
    PUMP_V34 = 34,
    PUMP_K56FLEX = 56,
    PUMP_K56FLEX_OR_V90 = 65, // K56flex where V.8bis allows it, else V.90
    PUMP_V90 = 90,
    PUMP_V90_ALTERNATE = 91, // a second V.90 setting
    PUMP_FAX = 100,
    PUMP_BELL103 = 103,
    PUMP_V22BIS = 122,
    PUMP_V32BIS = 132,
    PUMP_V34_ALTERNATE = 134, // a second V.34 setting
    PUMP_VOICE = 200,
    PUMP_BELL212 = 212,
    PUMP_TEST = 254,
    PUMP_SINE = 255,
};

// Voice commands (QRBSTRM_Voice, with up to three arguments).
enum StrmVoiceCommand {
    STRM_VOICE_DTE_SPEED = 1,
    STRM_VOICE_TX_LEVEL = 2,      // #TL
    STRM_VOICE_STREAM = 3,        // #VRX (1), #VTX (2)
    STRM_VOICE_LINE = 4,          // #VLS
    STRM_VOICE_TONE_MODE = 7,     // #VTM
    STRM_VOICE_TONE_PAIR = 8,     // #VTS=[f1,f2,d]
    STRM_VOICE_TONE = 9,          // #VTS={c,d}, #VTS=c
    STRM_VOICE_GAIN = 10,         // #VGT
    STRM_VOICE_SPEAKERPHONE = 11, // #SPK
    STRM_VOICE_RING_GAIN = 12,    // #RG
    STRM_VOICE_STOP = 13,         // host data while voice streams
};

// Escape request types (QRBSTRM_CommEscape).
enum StrmEscape {
    STRM_ESC_DTE_SPEED = 1,
    STRM_ESC_VOLUME = 2,
    STRM_ESC_FCLASS = 3,
    STRM_ESC_RELOAD = 4,
    STRM_ESC_SREG_CHANGED = 5,
    STRM_ESC_CHECK_DIAL = 6,  // argument: const char *
    STRM_ESC_DIAGNOSTICS = 7, // argument: uint32_t[138]
    STRM_ESC_RING_TRAIN = 8,
    STRM_ESC_RESET_RING_TRAIN = 9,
    STRM_ESC_COUNTRY_NAME = 10, // argument: StrmCountryNameRequest *
    STRM_ESC_LINE_TEST = 11,
    STRM_ESC_LINE_MONITOR_ON = 14,
    STRM_ESC_LINE_MONITOR_OFF = 15,
    STRM_ESC_UNKNOWN = 65535,
};

#define STRM_DIAG_WORDS 138
// Words of the diagnostics record that error control fills (the registry's
// list names a word by its byte offset / 4): "40=" protocol (0 none,
// 1 LAPM, 2 MNP), "41=" maximum information field, two cleared words,
// "44=" compression (0 none, 1 V.42bis, 80 MNP class 5), "45=" dictionary
// size, "53=" good and "55=" bad received bytes, "57=" received frames and
// "59=" bad received frames.
#define STRM_DIAG_EC_PROTOCOL 74
#define STRM_DIAG_EC_MAX_INFO 75
#define STRM_DIAG_EC_CLEARED_1 76
#define STRM_DIAG_EC_CLEARED_2 77
#define STRM_DIAG_EC_COMPRESSION 78
#define STRM_DIAG_EC_DICTIONARY 79
#define STRM_DIAG_EC_GOOD_BYTES 93
#define STRM_DIAG_EC_BAD_BYTES 95
#define STRM_DIAG_EC_FRAMES 97
#define STRM_DIAG_EC_BAD_FRAMES 99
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
