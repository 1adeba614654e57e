// Services of the error-control and compression engine (V.42/V.44, the
// asynchronous packer, the V.80 in-band layer, the error analyser) as the
// stream layer calls them.  The engine moves user bytes itself: it takes
// transmit bytes from stream queue 5 and puts received bytes into queue 4.
//
// Contexts: create and delete in the pump manager (task or pump replacement
// event); main, getbits, putbits and the timer tick on the sample path.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_EC_V42_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_EC_V42_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// V42VMI_main events and the results the stream layer acts on.
#define V42VMI_REQ_STEP 1
#define V42VMI_REQ_START 3
#define V42VMI_REQ_DISCONNECT 6
#define V42VMI_RES_RELEASED 1
#define V42VMI_RES_ESTABLISHED 2
#define V42VMI_RES_RETRAIN 6
#define V42VMI_RES_RENEGOTIATE 7

#define V42VMI_VERSION_SIZE 48

typedef struct VmiInstance VmiInstance;
typedef struct V80Instance V80Instance;

// Speed code, bits per symbol, answering (1/0), V.44 general
// configuration, V.44 compression check period, V.44 factor threshold; 1.
uint32_t V42VMI_create(uint32_t speed, uint32_t bits, uint32_t answerer, uint32_t v44Config,
                       uint32_t v44Period, uint32_t v44Threshold);
// An event and new configuration words (six, or null); the adapter's mode
// after the call, or 7 to lower the line rate.  The disconnect event from
// the controller's task is carried out by the next call.
uint32_t V42VMI_main(uint32_t type, const uint32_t *config);
// Symbols of a framing handle's width; 0 when the handle has no instance
// or the count is too large (above 5360 out, 3000 or more in).  putbits
// answers the frames or bytes delivered.
uint32_t V42VMI_getbits(uint32_t *symbols, uint32_t count, uint32_t handle);
uint32_t V42VMI_putbits(const uint32_t *symbols, uint32_t count, uint32_t handle);
uint32_t V42VMI_delete(void);
// 255 when the buffer is under 31 bytes, else 0.
uint32_t V42VMIGetDetailedAsciiVersion(char *buffer, uint32_t size);
void CollectV42Statistics(uint32_t *diagnostics); // the 138-word record

// Framing handles for an error-control engine outside this module: the
// handle index (0 to 9) or -1 when none is free or the width is outside
// 1 to 21 bits.
int32_t VMI_PhysicallyCreate(uint32_t bitsPerBaud);
void VMI_PhysicallyDelete(int32_t handle);
void VMI_UpdateBitsInBaud(int32_t handle, uint32_t bitsPerBaud);

// Start-stop packing for connections without error control.  Widths
// outside 1 to 21 bits are refused and the width stays.  V14_Reset empties
// both accumulators (a new connection starts clean; a width change within
// a call keeps the bits).
int32_t V14_SetBaud(int32_t bitsPerBaud);
void V14_Reset(void);
// Stores the characters the next V14_Pack of `bits` needs (0 when it needs
// none); 0.
int32_t V14_GetRequiredCharNum(int32_t bits, uint32_t *characters);
// Packs `count` characters and fills bits / width words, with idle marks
// where characters run out; stores `bits` as the delivered count.  1 when
// characters were left over, else 0.
int32_t V14_Pack(const uint8_t *characters, int32_t count, uint32_t *bauds, int32_t *delivered,
                 int32_t bits);
// Reads bits / width words; 0, or 2 when a character had no stop bit.
int32_t V14_UnPack(const uint32_t *bauds, int32_t bits, uint8_t *characters, uint32_t *count);

V80Instance *V80_CreateInstance(void);
void V80_DeleteInstance(void);
void V80_ReportConnectionRate(uint32_t txRate, uint32_t rxRate);
void V80_V8_Set_AnswerSignalIndication(int32_t indication); // 1: answer signal seen
void V80_V8_MenuReport(const char *menu);
void V80_V8_NegotiationComplete(int32_t indication);

void TCI_timer_10ms(void);
// Starts the error analysis of a new pump from S135, S136 and S137 (S141
// for the V.34 pump); the threshold in force, 0 when the analysis is off.
uint32_t EAInit(uint32_t forV34);
void EnableErrorCounting(void);
void DisableErrorCounting(void);

#ifdef __cplusplus
}
#endif

#endif
