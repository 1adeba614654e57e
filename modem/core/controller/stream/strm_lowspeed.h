// Decision rules of the handshake and low-speed pump adapters: how each
// pump's status becomes the protocol table's convention (1 data, 0 still
// training, other values disconnection), which record a data-pump setting
// runs, and the automode detector's start codes, answers and flags.  The
// adapters' create, run and delete entries call them around their pumps.
//
// Context: the sample path (the status rules) and the pump manager.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_LOWSPEED_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_LOWSPEED_H

#include <stdint.h>

// A status rule's previous status, cleared at each pump creation so that
// the first report of a connection's rate is made once.
struct StrmStatusWatch {
    uint32_t ratesReported;
    uint32_t failed; // V.32: the pump failed, its last status stays
    int32_t lastStatus;
};
void STRM_LS_ResetWatch(StrmStatusWatch *watch);

// V.32 and V.32bis (records 2, 3): 0 data, 12, 14, 16-23 and 29 up
// disconnection (255, the pump marked failed), others training.
#define STRM_V32_DISCONNECTED 255
int32_t STRM_V32_Status(StrmStatusWatch *watch, int32_t status);
// Bell 103 (record 8): 0 and 7 data (rates 300/300 once), 5 and 6
// disconnection, others training.
int32_t STRM_BELL_Status(StrmStatusWatch *watch, int32_t status);
// V.21 (record 16): 1 data (rates 300/300 once), 0 training, others -1.
int32_t STRM_V21_Status(StrmStatusWatch *watch, int32_t status);
// V.23 (record 14): 0 data (rate 75 on side 2, else 1200, once), 1
// training, others -1.
int32_t STRM_V23_Status(StrmStatusWatch *watch, int32_t status, uint32_t side);

// The entries of records 2, 3 and 8 as the table calls them, and their
// watches, which the adapters clear at each creation.
int32_t V32Stat(int32_t status);
int32_t STRM_BELL_Stat(int32_t status);
StrmStatusWatch *STRM_V32_Watch(void);
StrmStatusWatch *STRM_BELL_Watch(void);

// The V.22 transmit mute after a stream stop: samples zeroed at the start of
// a 160-sample block for the milliseconds left.
#define STRM_V22_MUTE_MS 68
uint32_t STRM_V22_MutedSamples(uint32_t msLeft);

// The record a data-pump setting runs without automode; 65 is K56flex when
// V.8bis allowed it, else V.90.
uint32_t DPLookup(uint32_t setting, uint32_t k56Allowed);

// Automode detector: its start code for a data-pump setting (255 after an
// answer-delay silence with adaptive answer), the record its answer starts,
// and what its flags ask for.
uint32_t STRM_AUTO_StartCode(uint32_t setting);
uint32_t STRM_AUTO_FirstRecord(int32_t answer);
struct StrmAutoFlags {
    int32_t record;           // next record, -1 none
    uint32_t answerTone;      // 0x80
    uint32_t resetCandidates; // 0x8
    uint32_t disconnect;      // 0x40 or 0x2000
};
StrmAutoFlags STRM_AUTO_DecodeFlags(uint32_t flags);

// V.8bis: what a status allows and the record that follows it.
#define STRM_V8BIS_ALLOWS_K56 1u
#define STRM_V8BIS_ALLOWS_V90 2u
uint32_t STRM_V8BIS_Permissions(int32_t status);
uint32_t STRM_V8BIS_NextRecord(uint32_t automode);

// The V.8 adapter's choice of the next record from the remote's report
// (seven words: V.34, V.32, V.22, V.17, V.23, V.21, V.90).
enum {
    STRM_V8_REPORT_V34 = 0,
    STRM_V8_REPORT_V32,
    STRM_V8_REPORT_V22,
    STRM_V8_REPORT_V17,
    STRM_V8_REPORT_V23,
    STRM_V8_REPORT_V21,
    STRM_V8_REPORT_V90,
    STRM_V8_REPORT_WORDS
};
struct StrmV8Situation {
    uint32_t report[STRM_V8_REPORT_WORDS];
    uint32_t automode;
    uint32_t setting;    // the data-pump setting
    uint32_t k56Allowed; // by V.8bis
    uint32_t v90Offered; // V.90 was offered from this side
    uint32_t maxSpeed;   // bit/s
};
struct StrmV8Choice {
    int32_t record;       // -1: nothing usable, disconnection (21) is reported
    uint32_t registerK56; // the K56flex module is needed
};
StrmV8Choice STRM_V8_ChooseRecord(const StrmV8Situation *s);
// Periods of idle time before the replacement, for a period of periodMs
// milliseconds and the record's gap.
uint32_t STRM_V8_IdlePeriods(uint32_t periodMs, uint32_t gap);

// The low-speed pump adapters: the protocol table's entries around the
// V.22 (records 0, 1, 5), V.32 (2, 3), Bell 103 (8), V.23 (14) and V.21
// (16) pumps.  Create and Delete run inside a float section, Run on the
// sample path inside the period's.
int32_t STRM_V22_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_V22_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_V22_DP_Delete(void);
int32_t V22Stat(int32_t status);
uint32_t STRM_V22_DP_GetConstl(void *points, uint32_t most);

int32_t STRM_V32_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_V32_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_V32_DP_Delete(void);
uint32_t STRM_V32_DP_GetConstl(void *points, uint32_t most);

int32_t STRM_BELL_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_BELL_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                         uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                         uint32_t *unitsToSend);
void STRM_BELL_DP_Delete(void);

int32_t STRM_V23_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_V23_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_V23_DP_Delete(void);

int32_t STRM_V21_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_V21_main(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                      uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                      uint32_t *unitsToSend);
void STRM_V21_Delete(void);

#endif
