// The nVidia MCP modem controller card.
#include "nvidia/nvidia_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

namespace
{

constexpr uint32_t kGlobalControl = 0x3C;
constexpr uint32_t kGlobalStatus = 0x40;
constexpr uint32_t kSemaphore = 0x44;
// The audio function of the south bridge: bus 0, device 6, function 0.
constexpr uint32_t kAudioDevice = 6, kAudioFunction = 0;
// The idle receive ring that polls the ring voltage.
constexpr uint32_t kIdleRingBytes = 3072, kIdlePeriodBytes = 96;
constexpr uint32_t kSavedOffsets[5] = {0x10, 0x14, 0x18, 0x04, 0x3C};

} // namespace

VNVidiaCard::VNVidiaCard(pci_dev *dev, uint32_t deviceNumber) : VICHMOCard(dev, deviceNumber)
{
    m_platform = "Nvidia MCP AC-Link";
    m_variant = 8;
    m_regs.control16 = 1;
}

VNVidiaCard::~VNVidiaCard() {}

void VNVidiaCard::SetnTimer() {}

void VNVidiaCard::CancelnVidiaTimer() {}

// ---- codec access ------------------------------------------------------------------------------

uint16_t VNVidiaCard::CodecPort(uint8_t reg)
{
    // A register number past the primary's half already names the
    // secondary codec's half of the window.
    uint32_t at = reg >= 0x80 ? reg : reg + (m_select == kSecondaryCodec ? 0x80u : 0u);
    return uint16_t(m_ioBase + at);
}

int VNVidiaCard::ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    worst = 0;
    if (!m_ioBase)
        return 1;
    value = _inpw(CodecPort(reg));
    if (reg == 0x54)
        _outp(uint16_t(m_regs.base + kSemaphore), 0);
    return 1;
}

int VNVidiaCard::WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst)
{
    worst = 0;
    if (reg == 0x54 && m_select == kSecondaryCodec && m_audioPath && bIsAudioDeviceReady()) {
        _outpw(uint16_t(m_audioIo1 + 0x80 + 0x54), value);
        _outp(uint16_t(m_regs.base + kSemaphore), 0);
        return 1;
    }
    if (!m_ioBase)
        return 1;
    _outpw(CodecPort(reg), value);
    if (reg == 0x54)
        _outp(uint16_t(m_regs.base + kSemaphore), 0);
    return 1;
}

int VNVidiaCard::WriteModemACRegisterUsingAudio(uint8_t reg, uint16_t value, uint32_t &worst)
{
    worst = 0;
    _outpw(uint16_t(m_audioIo1 + reg), value);
    _outp(uint16_t(m_regs.base + kSemaphore), 0);
    return 1;
}

int VNVidiaCard::bIsAudioDeviceReady()
{
    if (!m_audioUsable)
        return 0;
    m_audioIo1 = ReadPCIRegister(0, kAudioDevice, kAudioFunction, 0x10) & ~1u;
    m_audioIo2 = ReadPCIRegister(0, kAudioDevice, kAudioFunction, 0x14) & ~1u;
    m_audio18 = ReadPCIRegister(0, kAudioDevice, kAudioFunction, 0x18);
    m_audioCommand = ReadPCIRegister(0, kAudioDevice, kAudioFunction, 0x04);
    m_audioInterrupt = ReadPCIRegister(0, kAudioDevice, kAudioFunction, 0x3C);
    m_audio48 = ReadPCIRegister(0, kAudioDevice, kAudioFunction, 0x48);
    return m_audioIo1 && m_audioIo2 && m_audio18 && (m_audioCommand & 7) && m_audioInterrupt &&
           !(m_audio48 & 3);
}

int VNVidiaCard::AudioPathSequence()
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    uint32_t worst = 0;
    uint16_t value = 0;
    WriteACRegister(0x50, 2, worst);
    WriteModemACRegisterUsingAudio(0xD4, 0, worst);
    ReadACRegister(0xD4, value, worst);
    int r = WriteACRegister(0x50, 0, worst);
    RestoreFlags(flags);
    return r;
}

// ---- ring detection while idle ---------------------------------------------------------------

int VNVidiaCard::RingDetectDmaInStart()
{
    // A streaming card's receive ring belongs to the stream.
    if (m_enabled)
        return 0;
    if (!m_mi.SetPhysicalAddress(m_rx.Physical(), kIdleRingBytes, kIdlePeriodBytes))
        return 0;
    m_mi.Start();
    return 1;
}

void VNVidiaCard::RingDetectDmaInStop()
{
    if (m_enabled || !m_mi.IsActive())
        return;
    m_mi.Stop();
    m_mi.Reset();
}

int32_t VNVidiaCard::EnableRing(int32_t on)
{
    if (m_ringTimer) {
        m_ringTimer = 0;
        CancelnVidiaTimer();
    }
    if (!m_enabled || on == m_ringEnable || m_hookState) {
        if (!on) {
            RingDetectDmaInStop();
        } else {
            m_ringInterrupts = 0;
            m_ringState = 0;
            m_ringFilter = 1;
            RingDetectDmaInStart();
        }
        VModemLine::EnableRing(on);
    }
    return 1;
}

int32_t VNVidiaCard::OnHardwareInterrupt(uint32_t context, uint32_t value)
{
    int handled = 0;
    if (!m_enabled && !m_suspended && m_ringEnable && !m_test) {
        uint16_t events = m_regs.ClearInterruptStatus(m_codec);
        handled = events != 0;
        if (events & 0x02) {
            if (m_select == kSecondaryCodec)
                ++m_ringInterrupts;
            m_mi.KeepTransferRunning();
            OnRingInterrupt(context);
            if (m_ringInterrupts >= 61) {
                m_ringInterrupts = 0;
                if (bIsAudioDeviceReady())
                    AudioPathSequence();
            }
        }
    }
    int32_t r = VICHMOCard::OnHardwareInterrupt(context, value);
    return r || handled;
}

int32_t VNVidiaCard::OnStart(tagPEXANINFOSTRUCT *info)
{
    if (m_ringEnable)
        RingDetectDmaInStop();
    return VICHMOCard::OnStart(info);
}

int32_t VNVidiaCard::Stop(int32_t how)
{
    VModemLine::Stop(how);
    if (how && m_ringEnable)
        RingDetectDmaInStart();
    return 0;
}

uint32_t VNVidiaCard::OnTest()
{
    if (!m_enabled && m_mi.IsActive()) {
        m_mi.Stop();
        m_mi.Reset();
    }
    uint32_t r = VICHMOCard::OnTest();
    if (m_ringEnable)
        RingDetectDmaInStart();
    return r;
}

// ---- open and close -------------------------------------------------------------------------

int32_t VNVidiaCard::ModemOpen(VPexanHWClient *client, VModemLine *&card)
{
    int32_t r = tAmrMoCard::ModemOpen(client, card);
    if (r != 0)
        return r;
    m_audioUsable = (ReadPCIRegister(0, kAudioDevice, kAudioFunction, 0x48) & 3) == 0;
    bIsAudioDeviceReady();
    m_bar0 = ReadPCIConfiguration(0x10) & ~1u;
    return 0;
}

int32_t VNVidiaCard::ModemClose()
{
    if (m_ringTimer) {
        m_ringTimer = 0;
        CancelnVidiaTimer();
    }
    if (m_ringEnable)
        RingDetectDmaInStop();
    return VICHMOCard::ModemClose();
}

// ---- power ------------------------------------------------------------------------------------

int VNVidiaCard::WakeAllowed()
{
    return DoOrCancelWaitWake(1) && !m_noWOR;
}

int VNVidiaCard::CardQueryPowerProcedure()
{
    if (!WakeAllowed() || !m_hookState)
        return 0;
    if (!bIsAudioDeviceReady())
        return 0;
    return AudioPathSequence();
}

int VNVidiaCard::PowerOffProcedure(uint32_t)
{
    if (m_mi.IsActive()) {
        m_mi.Stop();
        m_mi.Reset();
    }
    GlobalControl(0, 0x31);
    if (WakeAllowed()) {
        m_codec->EnableRingDetection(1);
        sysdep_mdelay(3);
        if ((m_codec->acRead(0x54, 0xFFFF) & 2) && m_audioIo1 && m_audioIo2)
            m_audioPath = 1;
    }
    m_codec->Sleep();
    if (WakeAllowed() && (m_codec->acRead(0x54, 0xFFFF) & 2))
        m_codec->EnableRingDetection(0);
    m_audioPath = 0;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    m_regs.dwWriteDirect(kGlobalStatus, (m_regs.dwRead(kGlobalStatus) & ~0x0C01u) | 0x20000);
    RestoreFlags(flags);
    sysdep_mdelay(2);
    if (!m_noD3Cold) {
        if (m_select == kSecondaryCodec && m_audio) {
            SaveFlags(flags);
            Cli();
            m_audio->WriteRegister(0x26, 0x3F00);
            RestoreFlags(flags);
        }
        sysdep_mdelay(2);
        GlobalControl(0, 2);
        sysdep_mdelay(2);
        GlobalControl(8, 0);
    } else if (m_select == kSecondaryCodec && m_audio) {
        SaveFlags(flags);
        Cli();
        m_audio->WriteRegister(0x26, 0x1000);
        RestoreFlags(flags);
    }
    for (int i = 0; i < 5; ++i)
        m_saved[i] = ReadPCIConfiguration(kSavedOffsets[i]);
    m_savedValid = 1;
    WritePCIConfiguration(0x48, ReadPCIConfiguration(0x48) | 0x8103);
    sysdep_mdelay(2);
    return 1;
}

int32_t VNVidiaCard::OnResume()
{
    uint32_t v = ReadPCIConfiguration(0x48);
    WritePCIConfiguration(0x48, v & 0x7FFC);
    sysdep_mdelay(2);
    WritePCIConfiguration(0x48, v & ~0x103u);
    if (ReadPCIConfiguration(0x10) < 2 && m_savedValid)
        for (int i = 0; i < 5; ++i)
            WritePCIConfiguration(kSavedOffsets[i], m_saved[i]);
    m_resumeCount = 0;
    int32_t ring = m_ringEnable;
    GlobalControl(0, 2);
    sysdep_mdelay(2);
    GlobalControl(2, 0);
    sysdep_mdelay(2);
    EnableRing(0);
    int32_t r = tAmrMoCard::OnResume();
    // The line stays as it was (on hook); only the ring enable comes back.
    if (ring)
        EnableRing(1);
    m_ringTimer = ring;
    return r;
}
