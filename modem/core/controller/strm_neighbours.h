// What the stream layer's connection control calls in the other parts of
// the core: the pump manager, the interrupt path, ring detection, call
// progress, the handshake, fax and voice adapters, the DC remover and the
// dialler's validation, each defined by its own part of the core (until a
// part exists, a marked stand-in in standin/ answers for it); and, from
// their own headers, the country record, the general parameters, the
// registry values by number, optional-module loading, the deferred events
// and the float sections.
//
// Contexts: all of these are called from the controller's task unless noted.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STRM_NEIGHBOURS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STRM_NEIGHBOURS_H

#include <stdint.h>

#include "controller/country.h"
#include "controller/events.h"
#include "controller/general_params.h"
#include "controller/optmod.h"
#include "controller/optmod_peers.h"
#include "controller/registry.h"
#include "controller/strm_proto.h"

// Pump manager.
extern uint32_t CurrentModemProtocol;
extern uint32_t DPCreated;
uint32_t STRM_MDM_Init(void);
int32_t STRM_MDM_CreateDP(uint32_t side, uint32_t record);
int32_t STRM_MDM_RemoveDP(void);
void STRM_MDM_ControlledOnhook(void); // hang the pump up in a controlled way
void STRM_MDM_ReportDisconnection(void);
void STRM_MDM_InitStatistics(void);
void EnableV42Deletion(void);
void ClearDisconnectionDelayFlag(void);
void SetForceStreamModeOnCreateDPFlag(uint32_t value);
void RequestUnnecessaryDriversUnloading(void);
void CancelDriversUnloadingRequests(void);
uint32_t IsFaxActive(void);
void TryUpdatingStatistics(uint32_t record);
void QRB_HW_StartStream(void);
void QRB_HW_StopStream(uint32_t direction);

// Interrupt path (bottom half).
int32_t STRM_IRQ_OnInterrupt(uintptr_t argument, uint32_t flags);
void STRM_IRQ_ResetVars(void);

// Ring detection.
void STRM_RING_Init(void);
void STRM_RING_Close(void);
void STRM_RING_ResetRingTrain(void);
void STRM_RING_GetRingTrain(void *record);

// Call progress.  The context of STRM_CALL_Create is the dial's parameter
// list; its first word is the dial mode ('T' tone, 'P' pulse).
#define STRM_DIAL_PARAMS 4
int32_t STRM_CALL_Create(uint32_t length, const char *number, void *context);
// STRM_CALL_Clear (events.h) takes the event's argument, null when called
// directly.
uint32_t IsV8BisRequired(void);
void AcknowledgeV8BisRequirement(void);

// Fax, voice and V.8 adapters reached through the controller's interface.
int32_t STRM_FAX_FaxClass1(uint32_t command, uintptr_t argument);
int32_t STRM_VCE_Command(uint32_t command, uintptr_t a1, uintptr_t a2, uintptr_t a3);
void StrmV8ProccessATCommand(const void *settings);

// Handshake adapters.
void STRM_V8BIS_WithdrawAssumptions(void); // no K56flex needed, V.90 allowed
void STRM_V8BIS_MarkNotRun(void);
void STRM_AUTO_RequireAnswerTone(void);
void STRM_V34_ClearRetrainOccurred(void);

// Float sections: FloatPrefix and FloatSuffix (optmod_peers.h); the save
// area is at least 108 bytes.
#define FLOAT_SAVE_AREA_SIZE 128

extern "C" {
// DC remover and dialler.
void DCR_setActive(int on);
void DCR_reset(int skip, int window, int skipAfterRemoval, int threshold, int mode, int seconds);
int IsDialStringInvalid(const char *number);
}

#endif
