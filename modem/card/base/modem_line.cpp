// The abstract card's own behaviour: line state, properties, the start of
// streaming and the transfer-period tracer.
#include "pexan_card.h"

#include "base/core_services.h"
#include "linux24/kernel.h"

VModemLine::VModemLine(uint32_t deviceNumber) : m_deviceNumber(deviceNumber) {}

VModemLine::~VModemLine() {}

int32_t VModemLine::SetProp(uint32_t n, uintptr_t value)
{
    int32_t v = (int32_t)value;
    switch (n) {
    case 1:
        return EnableRing(v);
    case 2:
        return SetHookOn(v);
    case 3:
        return EnableCID(v);
    case 6:
        return SetSpeakerVolume(v);
    case 8:
        return SetModemAttenuation(v);
    case 10:
        return SetModemInputGain(v);
    case 17:
        return SetAudioSource(v);
    case 19:
        return SetAudioInVolume(v);
    case 20:
        return SetAudioOutVolume(v);
    case 28:
        return GeneralHookOn(v);
    case 34:
        return OnDigitPulseDialing(v);
    case 23:
        m_prop23 = (uint32_t)value;
        return 1;
    case 46:
        m_handsetSupported = v;
        return 1;
    case 57:
        m_prop57 = (uint32_t)value;
        return 1;
    case 87:
        m_prop87 = (uint32_t)value;
        return 1;
    case 88:
        m_prop88 |= (uint32_t)value;
        return 1;
    default:
        return 0;
    }
}

uintptr_t VModemLine::GetProp(uint32_t n)
{
    switch (n) {
    case 1:
        return (uintptr_t)m_ringEnable;
    case 2:
        return (uintptr_t)m_hookState;
    case 3:
        return (uintptr_t)m_cidEnable;
    case 6:
        return (uintptr_t)m_speakerVolume;
    case 15:
        return kPexanInterfaceVersion;
    case 23:
        return 2;
    case 25:
        return (uintptr_t)IsHandsetOffHook();
    case 26:
        return m_deviceNumber;
    case 28:
        return m_generalHook;
    case 30:
        return reinterpret_cast<uintptr_t>(m_client);
    case 46:
        return (uintptr_t)m_handsetSupported;
    case 57:
        return m_prop57;
    case 88:
        return m_prop88;
    default:
        return 0;
    }
}

int32_t VModemLine::ModemOpen(VPexanHWClient *client, VModemLine *&card)
{
    if (m_client) {
        card = nullptr;
        return kPexanClientBound;
    }
    m_client = client;
    card = this;
    return kPexanOk;
}

int32_t VModemLine::ModemClose()
{
    m_client = nullptr;
    return kPexanOk;
}

int32_t VModemLine::Start(tagPEXANINFOSTRUCT *info)
{
    info->status = kPexanNoBuffers;
    void *rx = nullptr, *tx = nullptr;
    uint32_t rxBytes = 0, txBytes = 0;
    if (!GetTransferBuffers(rx, rxBytes, tx, txBytes))
        return (int32_t)info->status;
    info->status = kPexanOk;
    if (GetProp(0) & 0x4000) {
        info->rxBufferBytes = rxBytes;
        info->txBufferBytes = txBytes;
    } else {
        // Frames of four bytes, whole periods, in 16-bit arithmetic.
        uint16_t rxPeriod = (uint16_t)(info->rxPeriodSamples * 4);
        uint16_t txPeriod =
            (uint16_t)((info->rxRate == info->txRate ? info->rxPeriodSamples : info->txPeriodUnit) *
                       4);
        info->rxBufferBytes = rxPeriod ? (uint16_t)((uint16_t)rxBytes / rxPeriod * rxPeriod) : 0;
        info->txBufferBytes = txPeriod ? (uint16_t)((uint16_t)txBytes / txPeriod * txPeriod) : 0;
    }
    info->txBuffer = tx;
    info->rxBuffer = rx;
    if (info->rxBufferBytes && info->txBufferBytes && OnStart(info)) {
        if (m_client && m_client->Enable(info) == 0) {
            // A card whose own enable fails (a receive DMA that does not
            // move) must not be left half started.
            if (Enable(info)) {
                info->status = kPexanOk;
                return kPexanOk;
            }
        }
        OnStop();
    }
    info->status = kPexanFailure;
    return (int32_t)info->status;
}

int32_t VModemLine::Stop(int32_t)
{
    Disable();
    OnStop();
    return kPexanOk;
}

int32_t VModemLine::HandsetClose()
{
    return 0;
}

int32_t VModemLine::Kill()
{
    if (m_client)
        m_client->OnCardRemoved();
    m_client = nullptr;
    return 1;
}

int32_t VModemLine::Release()
{
    return m_enabled == 0;
}

void VModemLine::DebugQuery(int32_t) {}

int32_t VModemLine::OnSuspend()
{
    m_suspended = 1;
    return 1;
}

int32_t VModemLine::OnResume()
{
    m_suspended = 0;
    return 1;
}

int32_t VModemLine::AdjustPowerState(int32_t)
{
    return 1;
}

int32_t VModemLine::DoOrCancelWaitWake(int32_t)
{
    return 1;
}

int32_t VModemLine::EnableCID(int32_t on)
{
    m_cidEnable = on;
    return 1;
}

int32_t VModemLine::SetHookOn(int32_t state)
{
    m_hookState = state;
    return 1;
}

int32_t VModemLine::EnableRing(int32_t on)
{
    m_ringEnable = on;
    return 1;
}

int32_t VModemLine::GeneralHookOn(int32_t value)
{
    m_generalHook = (uint32_t)value;
    return 1;
}

int32_t VModemLine::SetSpeakerVolume(int32_t level)
{
    m_speakerVolume = level < 0 ? 0 : level > 3 ? 3 : level;
    return 1;
}

int32_t VModemLine::OnStart(tagPEXANINFOSTRUCT *info)
{
    uint32_t frame = (info->flags & kPexanRxMono) ? 2 : (info->flags & kPexanFourChannel) ? 8 : 4;
    m_tracer.periodBytes = info->rxPeriodSamples * frame;
    if (info->rxBufferBytes) {
        m_tracer.bufferBytes = info->rxBufferBytes;
        m_tracer.lastPosition = info->rxBufferBytes - 1;
        m_tracer.rate = 0;
        m_tracer.lastTime = 0;
    }
    return 1;
}

int32_t VModemLine::Enable(tagPEXANINFOSTRUCT *)
{
    m_enabled = 1;
    return 1;
}

void VModemLine::OnStop() {}

int32_t VModemLine::Disable()
{
    m_enabled = 0;
    return 1;
}

int32_t VModemLine::IsHandsetOffHook()
{
    return 0;
}

int32_t VModemLine::OnDigitPulseDialing(int32_t digit)
{
    m_pulseDigitActive = digit != -1;
    return 0;
}

int32_t VModemLine::CallClientPTCHandler(uint32_t context)
{
    return m_client ? m_client->OnInterrupt(context, kPexanPeriod) : 0;
}

uint32_t VModemLine::VInterruptTracer::Trace(uint32_t position, uint32_t &missed)
{
    uint32_t now = sysdep_get_utime() / 1000;
    unsigned long flags;
    save_flags(flags);
    cli();
    uint32_t elapsed = 0;
    if (position <= bufferBytes) {
        if (lastPosition < position)
            lastPosition += bufferBytes;
        elapsed = lastPosition - position;
    }
    if (rate && lastTime && lastTime < now && (int32_t)(now - lastTime - elapsed * 1000 / rate) > 2)
        ++missed;
    uint32_t periods = periodBytes ? elapsed / periodBytes : 0;
    lastPosition -= periods * periodBytes;
    restore_flags(flags);
    if (periods > 0)
        lastTime = now;
    return periods;
}
