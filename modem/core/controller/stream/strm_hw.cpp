// The stream layer's wrappers around the hardware table qrbhal: one
// hardware instance per open stream layer; every wrapper answers 0 and does
// nothing while no instance is open.
#include "controller/registry/registry.h"
#include "controller/stream/strm_internal.h"
#include "lowspeed/dc_remover.h"
#include "lowspeed/float_section.h"
#include "lowspeed/float_utils.h"

void *g_strmHwInstance;

#if defined(__i386__)
static_assert(sizeof(uintptr_t) == sizeof(unsigned int), "property values are machine words");
#endif

namespace
{
uintptr_t hwCapabilities;
constexpr uintptr_t kCapsSoftwareAttenuation = 0x40; // bit 6: levels are the core's
constexpr uintptr_t kCapsDcRemover = 0x80;           // bit 7: DC removal wanted by default
constexpr uint32_t kCapsUnread = 0xFFFF;
constexpr uint32_t kScaleChunk = 320;        // transmit samples scaled per hardware write
constexpr uint32_t kSubmodeUnscaledGain = 7; // a gain above 1 is not applied here

// Software levels of cards without hardware attenuation (0 = off).
float txFactor;
float rxFactor;
uint32_t softwareAttenuation = kCapsUnread;

bool usesSoftwareAttenuation()
{
    if (softwareAttenuation == kCapsUnread)
        softwareAttenuation = (HW_GetProp(STRM_HWPROP_CAPS) & kCapsSoftwareAttenuation) ? 1 : 0;
    return softwareAttenuation != 0;
}

} // namespace

int16_t STRM_FloatToSample(float value)
{
    if (value >= 32767.0f)
        return 32767;
    if (value <= -32767.0f)
        return -32767;
    return static_cast<int16_t>(FltutlTrunc32(value));
}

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
    softwareAttenuation = kCapsUnread;
    txFactor = 0;
    rxFactor = 0;
    return r;
}

int HW_Start(const STARTPARAM *start)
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

// On cards that leave the levels to the core (bit 6 of property 0), a
// transmit or receive attenuation in dB becomes a factor on the samples and
// the card is given 0.
int HW_SetProp(unsigned int number, uintptr_t value)
{
    if (!g_strmHwInstance || !qrbhal.HW_SetProp)
        return 0;
    if ((number == STRM_HWPROP_TX_ATTEN || number == STRM_HWPROP_RX_ATTEN) &&
        usesSoftwareAttenuation()) {
        uint8_t area[FLOAT_SAVE_AREA_SIZE];
        unsigned int token = FloatPrefix(area);
        float magnitude = fDbToMagnitudeValue(static_cast<int32_t>(value));
        if (number == STRM_HWPROP_TX_ATTEN)
            txFactor = 1.0f / magnitude;
        else
            rxFactor = magnitude;
        FloatSuffix(token, area);
        value = 0;
    }
    return qrbhal.HW_SetProp(g_strmHwInstance, number, value);
}

// The sample path runs inside a float section.
int HW_Read(int16_t *buffer, uint32_t count)
{
    if (!g_strmHwInstance || !qrbhal.HW_Read)
        return 0;
    int r = qrbhal.HW_Read(g_strmHwInstance, buffer, count);
    DCR_progress(buffer, static_cast<int>(count));
    if (rxFactor != 0.0f)
        for (uint32_t i = 0; i < count; ++i)
            buffer[i] = STRM_FloatToSample(static_cast<float>(buffer[i]) * rxFactor);
    return r;
}

int HW_Write(const int16_t *buffer, uint32_t count)
{
    if (!g_strmHwInstance || !qrbhal.HW_Write)
        return 0;
    float factor = txFactor;
    if (factor != 0.0f && !(factor < 1.0f || SmgrStatus.submode != kSubmodeUnscaledGain))
        factor = 1.0f;
    if (factor == 0.0f || factor == 1.0f)
        return qrbhal.HW_Write(g_strmHwInstance, buffer, count);
    int16_t scaled[kScaleChunk];
    int written = 0;
    for (uint32_t done = 0; done < count;) {
        uint32_t n = count - done < kScaleChunk ? count - done : kScaleChunk;
        for (uint32_t i = 0; i < n; ++i)
            scaled[i] = STRM_FloatToSample(static_cast<float>(buffer[done + i]) * factor);
        written += qrbhal.HW_Write(g_strmHwInstance, scaled, n);
        done += n;
    }
    return written;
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
