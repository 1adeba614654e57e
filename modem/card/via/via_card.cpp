// The VIA modem controller card.
#include "via/via_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

namespace
{

constexpr uint16_t kCodecData = 0x80, kCodecIndex = 0x82, kCodecAccess = 0x83;
constexpr uint16_t kGlobalStatus = 0x86, kGpioShadow = 0x88, kGpioStatus = 0x8A;
constexpr uint16_t kGpioEnable = 0x8E;
// The power-management function: bus 0, device 7, function 4.
constexpr uint32_t kPmDevice = 7, kPmFunction = 4;
constexpr uint16_t kWakeEnables[2] = {0x22, 0x24};
constexpr uint16_t kChannelBlocks[2] = {0x40, 0x50};

uint32_t now_us()
{
    return sysdep_get_utime();
}

} // namespace

// ---- channels ---------------------------------------------------------------------------------

VIAPCIChannel::VIAPCIChannel(tVIARegSet &regs, uint32_t block)
    : m_regs(regs), m_block(block), m_table(1)
{
}

int VIAPCIChannel::SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period)
{
    auto *table = static_cast<uint32_t *>(m_table.Address());
    if (!table)
        return 0;
    _outpd(uint16_t(m_regs.base + m_block + 4), m_table.Physical());
    m_period = period ? period : bytes;
    uint32_t entries = m_period ? bytes / m_period : 0;
    if (entries > 512)
        entries = 512;
    for (uint32_t i = 0; i < entries; ++i) {
        table[2 * i] = phys + i * m_period;
        table[2 * i + 1] =
            (m_period & 0xFFFFFF) | 0x40000000u | (i + 1 == entries ? 0x80000000u : 0);
    }
    m_length = m_period * entries;
    return entries != 0;
}

int VIAPCIChannel::Start(int wait)
{
    uint16_t type = uint16_t(m_regs.base + m_block + 2);
    _outp(type, uint8_t(_inp(type) | 0x80));
    _outp(uint16_t(m_regs.base + m_block + 1), 0x80);
    if (!wait)
        return 1;
    for (int i = 0; i < 40; ++i) {
        if (IsActive())
            return 1;
        sysdep_udelay(100);
    }
    return IsActive();
}

void VIAPCIChannel::Stop()
{
    uint16_t type = uint16_t(m_regs.base + m_block + 2);
    _outp(type, uint8_t(_inp(type) & ~0x80));
    _outp(uint16_t(m_regs.base + m_block + 1), 0x40);
    for (int i = 0; i < 50 && IsActive(); ++i)
        sysdep_udelay(100);
}

uint32_t VIAPCIChannel::GetPos(int done)
{
    uint32_t entry = _inpd(uint16_t(m_regs.base + m_block + 4));
    uint32_t diff = entry - m_table.Physical();
    uint32_t index = diff > 7 ? diff / 8 : 1;
    uint32_t left = _inpd(uint16_t(m_regs.base + m_block + 0xC)) & 0xFFFFFF;
    uint32_t position = index * m_period - left;
    return done ? position : m_length - position;
}

int VIAPCIChannel::IsActive()
{
    return (State() & 0x80) != 0;
}

uint8_t VIAPCIChannel::State()
{
    return _inp(uint16_t(m_regs.base + m_block));
}

// ---- chipset wake-up ------------------------------------------------------------------------

int tVIAPMController::Initialize()
{
    if (!m_base) {
        uint32_t v = ReadPCIRegister(0, kPmDevice, kPmFunction, 0x48);
        if ((v & 0xFF) == 1)
            m_base = uint16_t(v & 0xFF00);
    }
    return m_base && m_enabled;
}

int tVIAPMController::ClearStatus()
{
    if (!m_base)
        return 0;
    uint16_t st = _inpw(uint16_t(m_base + 0x20));
    if (!st)
        return 0;
    _outpw(uint16_t(m_base + 0x20), st);
    return 1;
}

int tVIAPMController::EnableWakeUp()
{
    if (!m_base || !m_enabled)
        return 0;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    ClearStatus();
    for (uint16_t r : kWakeEnables)
        _outpw(uint16_t(m_base + r), uint16_t(_inpw(uint16_t(m_base + r)) | 0x2000));
    RestoreFlags(flags);
    return 1;
}

void tVIAPMController::DisableWakeUp()
{
    if (!m_base || !m_enabled)
        return;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    for (uint16_t r : kWakeEnables) {
        uint16_t v = _inpw(uint16_t(m_base + r));
        if (v & 0x2000)
            _outpw(uint16_t(m_base + r), uint16_t(v & ~0x2000));
    }
    RestoreFlags(flags);
}

// ---- the card ----------------------------------------------------------------------------------

VIA3058MOCard::VIA3058MOCard(pci_dev *dev, uint32_t deviceNumber)
    : VControllerCard(dev, deviceNumber, m_mi, m_mo, 1), m_mo(m_regs, 0x40), m_mi(m_regs, 0x50)
{
}

VIA3058MOCard::~VIA3058MOCard() {}

const char *VIA3058MOCard::PlatformName()
{
    return "VIA";
}

int VIA3058MOCard::RateAllowed(uint32_t rate)
{
    return rate == 8000 || rate == 9600 || rate == 12000 || rate == 16000;
}

// ---- the link -------------------------------------------------------------------------------

int VIA3058MOCard::InitializeIOSpace(int &primaryPresent, int &secondaryPresent)
{
    primaryPresent = secondaryPresent = 0;
    uint32_t c40 = ReadPCIConfiguration(0x40);
    uint32_t c44 = ReadPCIConfiguration(0x44);
    if ((c44 & 0xC0) != 0xC0) {
        WritePCIConfiguration(0x44, c44 | 0xC0);
        sysdep_mdelay(2);
    }
    if (!(c40 & 0x4000)) {
        c40 |= 0x4000;
        WritePCIConfiguration(0x40, c40);
        sysdep_mdelay(100);
    }
    if (!(c40 & 0x8000)) {
        c40 |= 0x8000;
        WritePCIConfiguration(0x40, c40);
        sysdep_mdelay(100);
    }
    WritePCIConfiguration(0x40, c40 | 0x2000);
    sysdep_mdelay(2);
    WritePCIConfiguration(0x40, c40 & ~0x2000u);
    m_ioBase = dwIOBase1();
    m_select = kPrimaryCodec;
    m_regs.Initialize(uint16_t(dwIOBase1()));
    for (uint32_t start = now_us(); now_us() - start < 1000000u;) {
        uint32_t st = ReadPCIConfiguration(0x40);
        primaryPresent = (st & 1) != 0;
        secondaryPresent = (st & 4) != 0;
        if (primaryPresent)
            break;
        sysdep_mdelay(1);
    }
    return 1;
}

int32_t VIA3058MOCard::InitHw()
{
    int32_t r = tAmrMoCard::InitHw();
    if (r != 0) {
        if (m_autoTest)
            WritePCIConfiguration(0x40, ReadPCIConfiguration(0x40) & ~0x4000u);
        return r;
    }
    m_loneSecondary = 0;
    InitializeRegisters();
    if (m_audio) {
        uint32_t forceD3Cold = Option("Opt.ForceD3Cold", 0);
        m_audio->Initialize();
        m_keepLink = forceD3Cold == 0 && strcmp(m_audio->m_letters, "ICE") == 0;
    } else if (m_select == kSecondaryCodec) {
        m_loneSecondary = 1;
    }
    return 0;
}

int VIA3058MOCard::InitializeRegisters()
{
    if (!m_codec->IsStub() && m_select == kPrimaryCodec)
        WritePCIConfiguration(0x44, ReadPCIConfiguration(0x44) & ~0x40u);
    ClearInterruptStatus();
    _outp(uint16_t(m_regs.base + 0x52), 0xB3);
    _outp(uint16_t(m_regs.base + 0x42), 0xB3);
    return 1;
}

// ---- codec access ------------------------------------------------------------------------------

void VIA3058MOCard::SelectCodec()
{
    _outp(uint16_t(m_regs.base + kCodecAccess), m_select == kSecondaryCodec ? 0x4A : 0x0A);
}

int VIA3058MOCard::Wait(uint8_t mask, uint8_t want, uint32_t &worst)
{
    return PollStatus(uint16_t(m_regs.base + kCodecAccess), 0, mask, want, worst);
}

int VIA3058MOCard::TryToReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    if (reg == 0x54 && !m_regs.direct) {
        value = _inpw(uint16_t(m_regs.base + kGpioShadow));
        return 1;
    }
    if (!m_regs.base)
        return 0;
    SelectCodec();
    int ok = 0;
    uint8_t valid = m_select == kSecondaryCodec ? 0x08 : 0x02;
    if (Wait(0x01, 0, worst)) {
        _outp(uint16_t(m_regs.base + kCodecIndex), uint8_t(reg | 0x80));
        if (Wait(valid, valid, worst)) {
            value = _inpw(uint16_t(m_regs.base + kCodecData));
            ok = 1;
        }
    }
    _outp(uint16_t(m_regs.base + kCodecAccess), 0x0A);
    return ok;
}

int VIA3058MOCard::ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    for (int i = 0; i < 4; ++i)
        if (TryToReadACRegister(reg, value, worst))
            return 1;
    return 0;
}

int VIA3058MOCard::WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst)
{
    if (reg == 0x54 && !m_regs.direct) {
        _outpw(uint16_t(m_regs.base + kGpioShadow), value);
        return 1;
    }
    if (!m_regs.base)
        return 0;
    SelectCodec();
    // A link that stays busy takes no command.
    int ok = Wait(0x01, 0, worst);
    if (ok) {
        _outpw(uint16_t(m_regs.base + kCodecData), value);
        _outp(uint16_t(m_regs.base + kCodecIndex), uint8_t(reg & 0x7F));
        Wait(0x01, 0, worst);
    }
    _outp(uint16_t(m_regs.base + kCodecAccess), 0x0A);
    return ok;
}

uint16_t VIA3058MOCard::DevIO_acRead(uint8_t reg)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    m_regs.direct = 1;
    uint16_t v = tAmrMoCard::DevIO_acRead(reg);
    m_regs.direct = 0;
    RestoreFlags(flags);
    return v;
}

void VIA3058MOCard::DevIO_acWrite(uint8_t reg, uint16_t value)
{
    ShadowedCodecWrite(m_regs.direct, reg, value);
}

uint16_t VIA3058MOCard::ClearCodecInterruptStatus()
{
    uint16_t r = ClearCodecStatusDirect(m_regs.direct);
    return r;
}

// ---- interrupts -----------------------------------------------------------------------------

uint32_t VIA3058MOCard::ClearInterruptStatus()
{
    if (!m_regs.base)
        return 0;
    uint32_t status = _inp(uint16_t(m_regs.base + kGlobalStatus));
    for (uint16_t block : kChannelBlocks) {
        uint8_t s = _inp(uint16_t(m_regs.base + block));
        if (s & 3)
            _outp(uint16_t(m_regs.base + block), uint8_t(s & 3));
    }
    uint16_t gpio = _inpw(uint16_t(m_regs.base + kGpioStatus));
    if (gpio) {
        _outpw(uint16_t(m_regs.base + kGpioStatus), gpio);
        ClearCodecInterruptStatus();
        status |= 0x80;
    }
    return status;
}

int32_t VIA3058MOCard::OnHardwareInterrupt(uint32_t context, uint32_t)
{
    uint32_t status = ClearInterruptStatus();
    if (!(status & 0xFF))
        return 0;
    if (m_test) {
        ++m_test->counter;
        return 1;
    }
    if (m_suspended) {
        _outpw(uint16_t(m_regs.base + kGpioEnable), 0);
        return 1;
    }
    if (status & 0x80)
        OnRingInterrupt(context);
    if ((status & 0x02) && m_enabled)
        OnPTCInterrupt(context);
    return 1;
}

int32_t VIA3058MOCard::EnableRing(int32_t on)
{
    VModemLine::EnableRing(0);
    m_ringState = 0;
    m_ringFilter = 1;
    if (m_regs.base)
        _outpw(uint16_t(m_regs.base + kGpioEnable), on ? m_codec->GPIORingMask() : 0);
    m_codec->EnableRingDetection(0);
    VModemLine::EnableRing(on);
    return 1;
}

// ---- streaming --------------------------------------------------------------------------------

int32_t VIA3058MOCard::Enable(tagPEXANINFOSTRUCT *info)
{
    if (!VModemLine::Enable(info))
        return 0;
    m_mi.Start(1);
    if (!WaitForReceive(
            [](tAmrMoCard *card) { return static_cast<VIA3058MOCard *>(card)->m_mi.GetPos(0); },
            64)) {
        m_mi.Stop();
        VModemLine::Disable();
        return 0;
    }
    if (m_hookState)
        return 1;
    // MO in step with MI: started just before MI moves on by a frame pair.
    for (int attempt = 1; attempt <= 6; ++attempt) {
        m_mo.Start(0);
        uint32_t from = m_mi.GetPos(1);
        for (uint32_t t0 = now_us(); now_us() - t0 < 4000u;) {
            uint32_t at = m_mi.GetPos(1);
            if ((at >= from ? at - from : at + m_mi.Length() - from) >= 4)
                break;
            sysdep_udelay(20);
        }
        if (m_mo.IsActive()) {
            ++m_counter[attempt];
            return 1;
        }
        m_mo.Stop();
    }
    ++m_counter[0];
    m_mi.Stop();
    VModemLine::Disable();
    return 0;
}

// ---- properties and diagnostics ---------------------------------------------------------------

uintptr_t VIA3058MOCard::GetProp(uint32_t n)
{
    return VControllerCard::GetProp(n);
}

int32_t VIA3058MOCard::IoControl(QRBUSBEXCHANGE *b)
{
    if (!b)
        return -1;
    if (RegisterRequest(b, m_regs.base))
        return 0;
    if (b->code == kIoWrite && b->space == 9 && m_regs.base) {
        PowerOffProcedure(IoValue(b));
        return 0;
    }
    return tAmrMoCard::IoControl(b);
}

// ---- open, close, power ---------------------------------------------------------------------

int32_t VIA3058MOCard::ModemOpen(VPexanHWClient *client, VModemLine *&card)
{
    int32_t r = tAmrMoCard::ModemOpen(client, card);
    // A refused open (another client bound) leaves the open card alone;
    // the base closes a card whose bring-up failed.
    if (r != 0)
        return r;
    if (Option("Opt.PMCAware", 0)) {
        m_pm.SetEnabled(1);
        m_pm.Initialize();
        if (!m_pm.Base()) {
            m_pm.DisableWakeUp();
            m_pm.SetEnabled(0);
        }
    }
    return 0;
}

int32_t VIA3058MOCard::ModemClose()
{
    if (m_regs.base)
        _outpw(uint16_t(m_regs.base + kGpioEnable), 0);
    if (m_pm.IsEnabled())
        m_pm.DisableWakeUp();
    m_pm.SetEnabled(0);
    if (m_autoTest)
        WritePCIConfiguration(0x40, ReadPCIConfiguration(0x40) & ~0x4000u);
    return tAmrMoCard::ModemClose();
}

int VIA3058MOCard::PowerOffProcedure(uint32_t mask)
{
    if (m_loneSecondary) {
        m_codec->EnableRingDetection(0);
        _outpw(uint16_t(m_regs.base + kGpioEnable), 0);
        return 1;
    }
    if (mask & 0x01)
        m_pm.EnableWakeUp();
    if (mask & 0x02)
        _outpw(uint16_t(m_regs.base + kGpioEnable), 0);
    if (mask & 0x04)
        m_codec->EnableRingDetection(1);
    if (mask & 0x08)
        for (int round = 0; round < 10; ++round) {
            ClearCodecInterruptStatus();
            sysdep_mdelay(200);
            if (!ClearCodecInterruptStatus())
                break;
        }
    if (mask & 0x10) {
        m_codec->Sleep();
        sysdep_mdelay(2);
    }
    if (mask & 0x20) {
        if (m_select == kSecondaryCodec && m_audio) {
            unsigned long flags;
            SaveFlags(flags);
            Cli();
            uint16_t r26 = m_audio->acRead(0x26, 0);
            if (m_powerState == 1 || m_powerState == 2 || !(r26 & 0xF))
                m_audio->WriteRegister(0x26, m_keepLink ? 0x1000 : 0x3F00);
            RestoreFlags(flags);
        }
        if (!m_keepLink)
            WritePCIConfiguration(0x40, ReadPCIConfiguration(0x40) & ~0xC000u);
    }
    return 1;
}

int32_t VIA3058MOCard::OnResume()
{
    m_pm.DisableWakeUp();
    m_pm.ClearStatus();
    return tAmrMoCard::OnResume();
}
