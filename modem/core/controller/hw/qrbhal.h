// Service table of the hardware layer: the only way the stream layer reaches
// the hardware instance of a modem port.  The hardware layer defines the
// table `qrbhal`; every entry but HW_Get_Version, HW_Create and HW_Service
// takes the instance handle first and answers 0 for a null handle.
//
// Contexts: create, destroy, start, stop and the property calls run in the
// controller's task; read and write run on the sample path (bottom half).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_HW_QRBHAL_H
#define MEROVIA_MODEM_CORE_CONTROLLER_HW_QRBHAL_H

#include <stdint.h>

#include "controller/stream/qrbstrm.h"

#ifdef __cplusplus
extern "C" {
#endif

// Start record of HW_Start: twelve words.
typedef struct STARTPARAM {
    uint32_t baseRate;      // Hz: the pump's rate, 8000 without a pump
    uint32_t periodSamples; // samples per transfer period, 160 without a pump
    uint32_t granularity;   // periods per interrupt, 1 without a pump
    uint32_t reserved3;
    uint32_t rxRate;     // 0 = the base rate
    uint32_t rxChannels; // 1 or 2
    uint32_t reserved6;
    uint32_t txRate; // 0 = the base rate
    uint32_t txChannels;
    uint32_t reserved9;
    uint32_t primePeriods; // silent periods that prime the transmit path
    uint32_t flags;        // STARTPARAM_F_*
} STARTPARAM;

#define STARTPARAM_F_BASE_RATE 0x01
#define STARTPARAM_F_PRIME_FROM_CALLBACK 0x20
#define STARTPARAM_F_PUMP_PRIME 0x40

// Per-interrupt callback registered as hardware property 5; answers 1 while
// events are pending.  The flags are a set of QRBHAL_EVENT_*.
typedef int32_t (*QrbHalInterruptFn)(uintptr_t argument, uint32_t flags);

enum {
    QRBHAL_EVENT_RING = 0x1,
    QRBHAL_EVENT_PERIOD = 0x2, // one transfer period of samples ready
    QRBHAL_EVENT_LINE_LOST = 0x4,
    QRBHAL_EVENT_HANDSET = 0x8, // handset hook change
    QRBHAL_EVENT_OVERRUN = 0x10,
    QRBHAL_EVENT_UNDERRUN = 0x20,
    QRBHAL_EVENT_NOTIFICATION = 0x400, // hardware notification (property 86)
    QRBHAL_EVENT_LINE_LOST_2 = 0x800,  // line lost, second kind
};

typedef struct QrbHalTable {
    uint32_t (*HW_Get_Version)(void);
    void *(*HW_Create)(const QRBPORTDATA *port, uintptr_t user);
    int32_t (*HW_Destroy)(void *instance);
    int32_t (*HW_Start)(void *instance, const STARTPARAM *start);
    int32_t (*HW_Stop)(void *instance);
    uintptr_t (*HW_GetProp)(void *instance, uint32_t number);
    int32_t (*HW_SetProp)(void *instance, uint32_t number, uintptr_t value);
    int32_t (*HW_Read)(void *instance, int16_t *samples, uint32_t count);
    int32_t (*HW_Write)(void *instance, const int16_t *samples, uint32_t count);
    int32_t (*HW_PlayVoice)(void *instance, const int16_t *samples, uint32_t count);
    int32_t (*HW_Service)(void *instance, uint32_t code, void *pointer, uint32_t value);
    int32_t (*HW_CaptureVoice)(void *instance, int16_t *samples, uint32_t count);
} QrbHalTable;

extern QrbHalTable qrbhal;

#ifdef __cplusplus
}
#endif

#endif
