// Protocol table of the stream layer: one record per signal-processing mode
// (handshakes, data pumps, fax, voice, caller ID, test signals) with its
// constants, its run-time words and the adapter entries through which the
// pump manager creates, runs, watches and deletes the pump.
//
// Contexts: Create and Delete run in the controller's task or in the pump
// replacement event; Run, Monitor and Stat on the sample path.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_PROTO_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_PROTO_H

#include <stdint.h>

// Adapter entry signatures.
typedef int32_t (*DpCreateFn)(uint32_t mode, uint32_t bitRate); // 0 = created
// One period.  Records without framing exchange bytes (rxUnits and
// txUnits are byte buffers), the others bauds (32-bit entries).  In:
// the sample counts, no units received, and the units to send this period;
// out: the sample counts of the next period, the units received, and the
// units the pump asks for next period.
typedef int32_t (*DpRunFn)(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                           uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                           uint32_t *unitsToSend);
typedef void (*DpVoidFn)(void);
typedef int32_t (*DpStatusFn)(int32_t status);
typedef int32_t (*DpAttenuationFn)(uint32_t direction); // 1 transmit, 0 receive
typedef int32_t (*DpCheckFn)(void);
typedef uint32_t (*DpConstlFn)(void *points, uint32_t most);
typedef uint32_t (*DpLengthFn)(void);
typedef void (*DpStatisticsFn)(uint32_t *record);

// One record: 51 words on the i386 machine.
struct ModemProtocolRecord {
    uint32_t id;              //  0: data-pump setting of the protocol
    int32_t disconnectStatus; //  1
    uint16_t dataStatus;      //  2
    uint16_t trainingStatus;
    uint16_t defaultBitRate; //  3
    uint16_t side1Mode;
    uint16_t side2Mode; //  4
    uint16_t ptcSize;
    uint32_t sampleRate;  //  5
    uint32_t rateForcing; //  6
    uint32_t reserved7;
    uint32_t reserved8;
    uint32_t irqHandlingMode; //  9
    uint16_t ptcGap;          // 10
    uint16_t txAhead;
    uint32_t startFlags60;               // 11
    DpVoidFn UpdateTableParameters;      // 12
    DpRunFn Run;                         // 13
    DpCreateFn Create;                   // 14
    DpVoidFn Delete;                     // 15
    DpStatusFn Monitor;                  // 16
    DpStatusFn Stat;                     // 17
    DpAttenuationFn GetAttenuationValue; // 18
    DpVoidFn InitiateHangup;             // 19
    DpCheckFn CheckHangupCompletion;     // 20
    uint32_t retrainsAtNestingLimit;     // 21
    DpVoidFn InitiateRetrain;            // 22
    DpVoidFn InitiateRateRenegotiation;  // 23
    DpConstlFn GetConstl;                // 24
    DpVoidFn InitRunTimeVariables;       // 25
    DpLengthFn GetConstellationLength;   // 26
    DpStatisticsFn UpdateStatistics;     // 27
    uint32_t txScaleBits;                // 28: single precision, 0 = 16-bit samples
    uint32_t rxScaleBits;                // 29
    uint32_t framing;                    // 30: STRM_FRAMING_*
    uint32_t baudsPerPeriod;             // 31
    uint32_t deriveBitsPerBaud;          // 32
    uint32_t defaultBaud;                // 33
    uint32_t automodeClass;              // 34
    uint32_t floatSection;               // 35: Create and Delete in a float section
    uint32_t bitsPerBaud;                // 36
    uint32_t baudRate;                   // 37
    uint32_t bitRate;                    // 38
    // Run-time words, rewritten at each creation.
    uint32_t delaySamples;      // 39
    uint32_t linkPhase;         // 40: STRM_LINK_*
    uint32_t lastStatus;        // 41
    uint32_t bytesToPump;       // 42
    uint32_t ptcRequested;      // 43
    uint32_t ptcInForce;        // 44
    uint32_t baudsInForce;      // 45
    uint32_t automodeCandidate; // 46
    uint32_t createMode;        // 47
    uint32_t ecTimerCounter;    // 48
    uint32_t periodsPer160;     // 49
    uint32_t nestingRetrains;   // 50
};

#if defined(__i386__)
static_assert(sizeof(ModemProtocolRecord) == 51 * 4, "protocol record is 51 words");
#endif

#define STRM_FRAMING_NONE 0
#define STRM_FRAMING_V14 1
#define STRM_FRAMING_EC 2

// Link phases (word 40).
#define STRM_LINK_DATA 0              // data mode reached
#define STRM_LINK_EC_STARTING 1       // error control starting
#define STRM_LINK_EC_ESTABLISHED 2    // established with error control
#define STRM_LINK_LOCAL_RELEASE 3     // local disconnection started
#define STRM_LINK_REMOTE_RELEASE 4    // remote disconnection
#define STRM_LINK_RETRAIN 5           // retrain or renegotiation in progress
#define STRM_LINK_ESTABLISHED_NO_EC 6 // established without error control
#define STRM_LINK_NOT_CREATED 0x8000
#define STRM_LINK_CREATED 0x8001

// The period buffers hold this many samples; larger periods are refused.
#define STRM_PERIOD_SAMPLES_MAX 1500

// Record indices.
enum {
    STRM_DP_V22 = 0,
    STRM_DP_V22BIS = 1,
    STRM_DP_V32 = 2,
    STRM_DP_V32BIS = 3,
    STRM_DP_V34 = 4,
    STRM_DP_V22_AFTER_V8 = 5,
    STRM_DP_V8 = 6,
    STRM_DP_FAX = 7,
    STRM_DP_BELL103 = 8,
    STRM_DP_SINE = 9,
    STRM_DP_VOICE = 10,
    STRM_DP_CALLER_ID = 11,
    STRM_DP_K56FLEX = 12,
    STRM_DP_V8BIS = 13,
    STRM_DP_V23 = 14,
    STRM_DP_V90 = 15,
    STRM_DP_V21 = 16,
    STRM_DP_TEST = 17,
    STRM_DP_NIL = 18,
    STRM_DP_COUNT = 19,
    STRM_DP_AUTOMODE = 19 // pseudo-record: automode answer-tone detection
};

extern ModemProtocolRecord ModemProtocolDataBase[STRM_DP_COUNT];

// Entry of the records whose pump is not part of this build: creation fails.
int32_t STRM_DP_CannotCreate(uint32_t mode, uint32_t bitRate);

// The silent pump (record 18).
int32_t STRM_NIL_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_NIL_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_NIL_DP_Delete(void);

// The manager's status watch, the Monitor entry of the records that name
// no other.
int32_t MonitorModem(int32_t status);

// The sine generator (record 9), also the answer-delay silence.
void STRM_SIN_DP_UpdateTableParameters(void);
int32_t STRM_SIN_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_SIN_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_SIN_DP_Delete(void);
int32_t STRM_SIN_MonitorWrapper(int32_t status);

// The test pump (record 17): the loadable test module.
void STRM_TEST_DP_UpdateTableParameters(void);
int32_t STRM_TEST_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_TEST_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                         uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                         uint32_t *unitsToSend);
void STRM_TEST_DP_Delete(void);
// The voice adapter's entries.
int32_t STRM_VCE_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_VCE_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
int32_t STRM_VCE_MonitorVCE(int32_t status);
void STRM_VCE_DP_Delete(void);
void STRM_VCE_Exit(void);
// The voice record's diagnostics entry: the speakerphone's report into the
// record (1), or 0 without a speakerphone or for a record too small.
uint32_t bFDSP_DP_GetDiagnosticsEntry(void *record, uint32_t);
// The stream layer's environment record: for the voice record (second
// word 200) the 16-bit echo delay of its fifth word becomes the
// speakerphone's near and far echo delays.
void STRM_VCE_SetEnvironmentalParams(const uint32_t *record);
// Those delays (0 until a record sets them).
void STRM_VCE_GetEchoDelays(uint32_t *nearDelay, uint32_t *farDelay);
// The caller-ID adapter's entries.
int32_t STRM_CID_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_CID_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
int32_t STRM_CID_MonitorCID(int32_t result);
void STRM_CID_DP_Delete(void);

#endif
