// Entry points of the low-speed data pumps (V.21, V.22/V.22bis, V.23,
// V.32/V.32bis, Bell 103) and of the handshakes (V.8, V.8bis, automode, in
// their own section at the end) as the stream layer's pump adapters call
// them.
// Every pump works on single-precision samples at 8000 Hz on the 16-bit
// scale, one call per block; bits and symbols pass one per 32-bit word.
// The objects are the pumps' own; the configuration and status records
// below are shared with the adapters, which start from the built-in
// configurations (V22_CFG, V32_CFG, B103_CFG) and change what the call
// needs.
//
// Contexts: create and delete in the pump manager (inside a float section
// when the protocol record asks for one); the per-block calls on the sample
// path inside the period's float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_LOWSPEED_PUMPS_H
#define MEROVIA_MODEM_CORE_LOWSPEED_LOWSPEED_PUMPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct V22Modem V22Modem;
typedef struct V32Modem V32Modem;
typedef struct V32Control V32Control;
typedef struct V23Modem V23Modem;
typedef struct B103Modem B103Modem;
typedef struct V21Modem V21Modem;

// Roles of the V.22, V.32 and Bell 103 configurations.
#define LS_ROLE_ORIGINATE 0
#define LS_ROLE_ANSWER 1
#define LS_ROLE_LOCAL_LOOP 2

// V.22 and V.22bis configuration (24 bytes).
#define V22_OPT_SCRAMBLER 0x01
#define V22_OPT_DESCRAMBLER 0x02
#define V22_OPT_CLOCK_FOLLOWS 0x04
#define V22_OPT2_ANSWER_TONE 0x04 // the answerer and the local loop send 2100 Hz first
typedef struct V22Config {
    uint16_t mode;   // LS_ROLE_*
    uint16_t txRate; // 1200 or 2400
    uint16_t rxRate; // the handshake takes this one as the rate
    uint16_t pad;
    uint32_t timeoutMs; // of each handshake phase
    float txGain;       // on every output sample
    uint8_t options;
    uint8_t options2;
    uint16_t pad2;
    uint32_t band; // local loop: 1 low band, 2 high band
} V22Config;
extern const V22Config V22_CFG;

// The status word of V22_modem: status byte, flags byte, second flags byte.
#define V22_STATUS_CODE(word) ((uint32_t)(word)&0xFFu)
enum {
    V22_ST_DATA = 0,
    V22_ST_HANDSHAKE = 1,
    V22_ST_RETRAIN = 2,
    V22_ST_CONNECTED_2400 = 3,
    V22_ST_CONNECTED_1200 = 4,
    V22_ST_REMOTE_RETRAIN = 9,
    V22_ST_FAILURE_BIT = 0x10 // 16 and up: carrier lost, handshake time-outs
};

// V22_status's record.
typedef struct V22Status {
    uint16_t protocol; // 0 originate, 1 answer, 2 local loop, 3 data, 5 retrain
    uint16_t txRate;
    uint16_t rxRate;
    uint16_t pad;
    float quality;
    float snrDb;
    uint32_t zero1;
    float rxLevelDb;
    float txGainDb;
    uint32_t zero2[2];
    uint8_t options;
    uint8_t answerTone; // bit 0
    uint16_t pad2;
} V22Status;

// V.32 and V.32bis configuration (32 bytes).
#define V32_OPT2_ANSWER_TONE 0x01 // the answerer starts with its 2100 Hz tone
#define V32_OPT2_LONG_AC 0x02
#define V32_OPT2_NOT_ARMED 0x04
typedef struct V32Config {
    uint16_t mode;   // 0 originate, 1 answer, other local loop
    uint16_t txRate; // 4800, 7200, 9600, 12000 or 14400
    uint16_t rxRate;
    uint16_t pad;
    uint32_t timeoutMs;
    float txGain;
    uint8_t options; // bit 0 scrambler, 1 descrambler, 2 clock follows, 7 retrain detection
    uint8_t options2;
    int16_t echoDelay;
    uint16_t blockIndex;  // 0: blocks of 40 samples (12 symbols), 1: 160 (48)
    uint16_t symbolIndex; // the same for the data path
    uint16_t trellis9600; // nonzero: 9600 bit/s trellis-coded
    uint16_t pad2;
    uint32_t shared;
} V32Config;
extern const V32Config V32_CFG;
// The status word of V32_modem: status byte first.
#define V32_STATUS_CODE(word) ((uint32_t)(word)&0xFFu)

// Bell 103 configuration (24 bytes).
typedef struct B103Config {
    uint16_t mode; // LS_ROLE_*
    uint16_t txRate;
    uint16_t rxRate;
    uint16_t pad;
    uint32_t timeoutMs; // replaced at creation by the no-carrier disconnect time
    float txLevel;
    uint8_t options;
    uint8_t options2; // bit 2: the originating modem waits for the answer mark
    uint16_t pad2;
    uint32_t band; // local loop: nonzero high band
} B103Config;
#define B103_OPT2_WAIT_FOR_MARK 0x04
extern const B103Config B103_CFG;
#define B103_STATUS_CODE(word) ((uint32_t)(word)&0xFFu)

#if defined(__cplusplus) && defined(__i386__)
static_assert(sizeof(V22Config) == 24, "V.22 configuration is 24 bytes");
static_assert(sizeof(V32Config) == 32, "V.32 configuration is 32 bytes");
static_assert(sizeof(B103Config) == 24, "Bell 103 configuration is 24 bytes");
#endif

// V.23 configuration words.
enum { V23_CFG_ANSWER_TONE = 0, V23_CFG_SAMPLE_RATE = 1, V23_CFG_WORDS = 2 };

// V.22 and V.22bis: a null object allocates, an object is re-initialised;
// a null configuration means the built-in one.
V22Modem *V22_create(V22Modem *object, const V22Config *configuration);
int32_t V22_modem(V22Modem *object, const uint32_t *txSymbols, float *txSamples,
                  const float *rxSamples, uint32_t *rxSymbols, uint32_t *txCount,
                  uint32_t *rxCount);
void V22_status(V22Modem *object, V22Status *status);
void V22_delete(V22Modem *object);

typedef struct V32Status V32Status;

// V.32 and V.32bis; the parameter text may carry equaliser step sizes.
V32Modem *V32_create(V32Modem *object, const V32Config *configuration, const char *parameters);
int32_t V32_modem(V32Modem *object, const uint32_t *txSymbols, float *txSamples,
                  const float *rxSamples, uint32_t *rxSymbols, uint32_t *txCount,
                  uint32_t *rxCount);
void V32_status(V32Modem *object, V32Status *status);
void V32_control(V32Modem *object, const V32Control *control);
void V32_delete(V32Modem *object);

// V.23: configuration word 0 asks for the answer tone first, word 1 is the
// sample rate (single precision).
V23Modem *CreateV23Modem(V23Modem *object, uint32_t side, const uint32_t *configuration);
int32_t V23ModemMain(V23Modem *object, const uint32_t *txBits, uint32_t *txBitsUsed,
                     float *txSamples, uint32_t txCount, const float *rxSamples, uint32_t rxCount,
                     uint32_t *rxBits, uint32_t *rxBitCount);
void DeleteV23Modem(V23Modem *object);

// Bell 103.
B103Modem *B103_create(B103Modem *object, const B103Config *configuration);
int32_t B103_modem(B103Modem *object, const uint32_t *txBits, float *txSamples,
                   const float *rxSamples, uint32_t *rxBits, uint32_t *txCount, uint32_t *rxCount);
void B103_delete(B103Modem *object);

// V.21: 0 nothing yet, 1 running, 2 failed.  Side 0 originates (silent
// until the far mark), 1 answers (mark from the first call).  At most 50
// transmit bits are taken per call, at most 16 bits come in; blocks of
// 40 to 256 samples.  *txBitCount gives the bits the next call must bring.
V21Modem *V21_create(float sampleRate, uint32_t side);
int32_t V21_progress(V21Modem *object, const float *rxSamples, float *txSamples, uint32_t *rxBits,
                     const uint32_t *txBits, uint32_t rxCount, uint32_t txCount,
                     uint32_t *rxBitCount, uint32_t *txBitCount);
void V21_delete(V21Modem *object);

// ---- Handshakes: V.8 negotiation, V.8bis signalling, automode answer-tone
// detection.

// V.8 negotiation.  One negotiation exists at a time; its caller owns the
// object, the configuration record and a copy of the report as statics.
// Blocks hold at most V8_BLOCK_MAX samples.
#define V8_BLOCK_MAX 256
#define V8_OBJECT_BYTES 32768
typedef struct V8Negotiation {
    uint64_t storage[V8_OBJECT_BYTES / 8]; // the negotiation's own record
} V8Negotiation;

// Configuration record: 1 = the modulation is available.
typedef struct V8Config {
    uint32_t v90;
    uint32_t v34;
    uint32_t v32;
    uint32_t v22;
    uint32_t v17;
    uint32_t v23;
    uint32_t v21;
    float answerTimeout; // seconds without CM (or CJ) before the answerer gives up
    float ansamTimeout;  // seconds the caller waits for ANSam
    float sampleRate;
    int32_t callFunction; // negative: the default call-function octet
    uint32_t v8bisRan;
} V8Config;

#define V8_ROLE_CALLER 0
#define V8_ROLE_ANSWERER 1

// What v8_main reports after each block.
enum {
    V8_STATUS_IDLE = 0,          // caller pausing before CM, answerer's first silence
    V8_STATUS_SENDING_ANSAM = 1, // answerer waiting for CM
    V8_STATUS_SENDING_JM = 2,    // answerer waiting for CJ
    V8_STATUS_NO_CM = 3,         // answerer: no CM within its timeout
    V8_STATUS_NO_CJ = 4,         // answerer: no CJ within its timeout
    V8_STATUS_WAITING_ANSAM = 5, // caller
    V8_STATUS_SENDING_CM = 6,    // caller
    V8_STATUS_SENDING_CJ = 7,    // caller
    V8_STATUS_NO_ANSAM = 8,      // caller: no ANSam within its timeout
    V8_STATUS_DONE = 10          // negotiation finished
};

// The remote's modes, one word each (1 or 0), in this order.
enum {
    V8_REPORT_V34 = 0,
    V8_REPORT_V32,
    V8_REPORT_V22,
    V8_REPORT_V17,
    V8_REPORT_V23,
    V8_REPORT_V21,
    V8_REPORT_V90,
    V8_REPORT_WORDS
};

V8Config *v8_set_default_params(V8Config *config);
// Only the modulation of a data-pump setting is available (90: V.90 and
// V.34; an unknown setting leaves V.17).
uint32_t v8_set_one_default_modem(V8Config *config, uint32_t code);
uint32_t EnableV90Availability(V8Config *config, uint32_t value);
// Starts a negotiation; 0 once it runs, -1 when it cannot be started.
int32_t v8_init(V8Negotiation *object, uint32_t role, const V8Config *config);
uint32_t GetV90Availability(const V8Negotiation *object);
// One block: the input is filtered in place, count samples go out.
int32_t v8_main(V8Negotiation *object, float *input, float *output, uint32_t count, uint32_t role);
// V8_REPORT_WORDS words.
const uint32_t *v8_get_report(V8Negotiation *object);
// The remote's call-function octet and first modulation-modes octet.
int32_t v8_get_information(V8Negotiation *object, uint32_t role, uint8_t *callFunction,
                           uint8_t *modulation);

// V.8bis signalling, carried out by the calling side (side 0); the answering
// side (1) only keeps time.  "56K" is V.90, the second mode K56flex.  One
// exchange exists at a time.  The calling side looks at the first 256
// samples of a received block; a message goes out at most 400 samples per
// transmit block (the rest of a longer block is silence).
typedef struct V8bisSession V8bisSession;
enum {
    V8BIS_RUNNING = 0,
    V8BIS_SECOND_MODE = 1, // only the second mode agreed
    V8BIS_NEITHER = 2,
    V8BIS_TIMEOUT = 3, // nothing heard for 15 s
    V8BIS_56K = 4,     // only 56K agreed
    V8BIS_BOTH = 5
};
// Null when the exchange cannot be started.
V8bisSession *V8bis_create(uint32_t side, uint32_t allow56K, uint32_t allowSecondMode);
int32_t V8bis_progress(const float *rxSamples, uint32_t rxCount, float *txSamples,
                       uint32_t txCount);
void V8bis_delete(void);

// Automode answer-tone detection.  Roles: 0 originating, else answering.
// amode_create rewrites *mode with the mode it accepted (AMODE_MODE_*);
// blocks hold at most AMODE_BLOCK_MAX samples, scaled by gain / 32767.
typedef struct AmodeDetector AmodeDetector;
#define AMODE_BLOCK_MAX 160
enum {
    AMODE_MODE_AUTOMODE = 0,
    AMODE_MODE_V32BIS = 1,
    AMODE_MODE_V32 = 2,
    AMODE_MODE_V22BIS = 3,
    AMODE_MODE_V22 = 4,
    AMODE_MODE_BELL103 = 5,
    AMODE_MODE_V21 = 6,
    AMODE_MODE_V23 = 7,
    AMODE_MODE_SILENCE = 10
};
// The flags word of amode_process: decision bits, then status bits.
#define AMODE_V22_CHOSEN 0x01u
#define AMODE_V32_CHOSEN 0x02u
#define AMODE_V21_CHOSEN 0x04u
#define AMODE_DECISION_COMPLETE 0x08u
#define AMODE_BELL103_CHOSEN 0x10u
#define AMODE_V23_CHOSEN 0x20u
#define AMODE_NOTHING_PERMITTED 0x40u
#define AMODE_ANSWER_TONE_REQUIRED 0x80u
#define AMODE_ANSWER_SIGNAL_HEARD 0x100u
#define AMODE_BLOCK_REFUSED 0x200u
#define AMODE_V8BIS_HEARD 0x800u
#define AMODE_CALLING_TONE_HEARD 0x1000u
#define AMODE_CARRIER_WAIT_EXPIRED 0x2000u
#define AMODE_BACK_TO_V8 0x4000u
// Null when the detector cannot be made.
AmodeDetector *amode_create(uint32_t role, uint32_t *mode, uint32_t v8bisOption);
// indication: the running pump's status word.
uint32_t amode_process(AmodeDetector *object, const float *samples, uint32_t *count,
                       uint32_t indication, uint32_t gain);
void amode_enable_2100_multiple(AmodeDetector *object);
void amode_delete(AmodeDetector *object);

#ifdef __cplusplus
}
#endif

#endif
