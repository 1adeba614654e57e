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

// V42VMI_main requests and the results the stream layer acts on.
#define V42VMI_REQ_STEP 1
#define V42VMI_REQ_START 3
#define V42VMI_REQ_DISCONNECT 6
#define V42VMI_RES_RELEASED 1
#define V42VMI_RES_ESTABLISHED 2
#define V42VMI_RES_RETRAIN 6
#define V42VMI_RES_RENEGOTIATE 7

#define V42VMI_VERSION_SIZE 48

typedef struct V42Engine V42Engine;
typedef struct V42SpeedParams V42SpeedParams; // new speed parameters of a step
typedef struct VmiInstance VmiInstance;
typedef struct V80Instance V80Instance;

// words: speed code, bits per baud, answering (1/0), V.44 general
// configuration, V.44 compression check period, V.44 factor threshold.
V42Engine *V42VMI_create(const uint32_t words[6]);
int32_t V42VMI_main(uint32_t request, const V42SpeedParams *parameters);
void V42VMI_getbits(uint32_t *bauds, uint32_t count, V42Engine *engine);
uint32_t V42VMI_putbits(const uint32_t *bauds, uint32_t count, V42Engine *engine);
void V42VMI_delete(V42Engine *engine);
void V42VMIGetDetailedAsciiVersion(char *buffer, uint32_t size);
void CollectV42Statistics(uint32_t *diagnostics); // the 138-word record

VmiInstance *VMI_PhysicallyCreate(uint32_t bitsPerBaud);
void VMI_PhysicallyDelete(VmiInstance *handle);
void VMI_UpdateBitsInBaud(VmiInstance *handle, uint32_t bitsPerBaud);

void V14_SetBaud(uint32_t bitsPerBaud);
void V14_Pack(const uint8_t *bytes, uint32_t count, uint32_t *bauds, uint32_t *consumed,
              uint32_t bits);
uint32_t V14_GetRequiredCharNum(void);
uint32_t V14_UnPack(const uint32_t *bauds, uint32_t bits, uint8_t *bytes, uint32_t *produced);

V80Instance *V80_CreateInstance(void);
void V80_DeleteInstance(void);
void V80_ReportConnectionRate(uint32_t txRate, uint32_t rxRate);
void V80_V8_Set_AnswerSignalIndication(uint32_t zero, uint32_t indication, uint32_t one);
void V80_V8_MenuReport(const char *menu);
void V80_V8_NegotiationComplete(uint32_t one);

void TCI_timer_10ms(void);
uint32_t EAInit(uint32_t forV34);
void EnableErrorCounting(void);
void DisableErrorCounting(void);

#ifdef __cplusplus
}
#endif

#endif
