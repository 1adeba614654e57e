// The stream layer's wrappers around the hardware table qrbhal: one
// hardware instance per open stream layer; every wrapper answers 0 and does
// nothing while no instance is open.
#include "controller/registry/registry.h"
#include "controller/stream/strm_internal.h"
#include "lowspeed/dc_remover.h"

void *g_strmHwInstance;

#if defined(__i386__)
static_assert(sizeof(uintptr_t) == sizeof(unsigned int), "property values are machine words");
#endif

namespace
{
uintptr_t hwCapabilities;
constexpr uintptr_t kCapsDcRemover = 0x80; // bit 7: DC removal wanted by default
} // namespace

// The name selects the hardware layer where it is loaded by name; here the
// table is linked into the core.
int HW_Init(const char *)
{
    if (!g_strmHwInstance) {
        if (!qrbhal.HW_Create)
            return 1;
        g_strmHwInstance = qrbhal.HW_Create(&g_strmId.port, 0);
        if (!g_strmHwInstance)
            return 1;
    }
    hwCapabilities = HW_GetProp(STRM_HWPROP_CAPS);
    STRM_SREG_SetLTConfig();
    unsigned long dcDefault = (hwCapabilities & kCapsDcRemover) ? 1 : 0;
    DCR_setActive(GetRegistryDword(REG_ID_DC_REMOVER, dcDefault) ? 1 : 0);
    return 0;
}

int HW_Release(void)
{
    if (!g_strmHwInstance)
        return 0;
    int32_t r = qrbhal.HW_Destroy ? qrbhal.HW_Destroy(g_strmHwInstance) : 0;
    g_strmHwInstance = nullptr;
    return r;
}

int HW_Start(const StartParam *start)
{
    return g_strmHwInstance && qrbhal.HW_Start ? qrbhal.HW_Start(g_strmHwInstance, start) : 0;
}

int HW_Stop(void)
{
    return g_strmHwInstance && qrbhal.HW_Stop ? qrbhal.HW_Stop(g_strmHwInstance) : 0;
}

uintptr_t HW_GetProp(unsigned int number)
{
    return g_strmHwInstance && qrbhal.HW_GetProp ? qrbhal.HW_GetProp(g_strmHwInstance, number) : 0;
}

// The software attenuation of cards without hardware levels (properties 8
// and 10) belongs to the sample path and is applied there.
int HW_SetProp(unsigned int number, uintptr_t value)
{
    return g_strmHwInstance && qrbhal.HW_SetProp
               ? qrbhal.HW_SetProp(g_strmHwInstance, number, value)
               : 0;
}

int HW_Read(int16_t *buffer, uint32_t count)
{
    return g_strmHwInstance && qrbhal.HW_Read ? qrbhal.HW_Read(g_strmHwInstance, buffer, count) : 0;
}

int HW_Write(const int16_t *buffer, uint32_t count)
{
    return g_strmHwInstance && qrbhal.HW_Write ? qrbhal.HW_Write(g_strmHwInstance, buffer, count)
                                               : 0;
}

int HW_PlayVoice(const int16_t *buffer, uint32_t count)
{
    return g_strmHwInstance && qrbhal.HW_PlayVoice
               ? qrbhal.HW_PlayVoice(g_strmHwInstance, buffer, count)
               : 0;
}

int HW_CaptureVoice(int16_t *buffer, uint32_t count)
{
    return g_strmHwInstance && qrbhal.HW_CaptureVoice
               ? qrbhal.HW_CaptureVoice(g_strmHwInstance, buffer, count)
               : 0;
}
