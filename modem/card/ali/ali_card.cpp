// The ALi modem controller card.
#include "ali/ali_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

namespace
{

// Runs a controller with two 32-entry list channels and a command and data register pair to the
// codec, and turns its interrupts into the event bits of the common card. The card and both
// channels share m_regs, whose base InitializeIOSpace must fill first; until then codec access
// fails and interrupts report nothing. On variant 1 each primary codec transfer is bracketed by
// ForcePrimaryCodec. Writes to register 0x54 go to the GPIO data register unless the direct flag
// is set.
constexpr uint16_t kGlobalControl = 0x08, kInterruptEnable = 0x14, kInterruptStatus = 0x18;
constexpr uint16_t kCodecCommand = 0x20, kCodecData = 0x24, kGpioData = 0x28;
constexpr uint16_t kCodecStatus = 0x38;
constexpr uint32_t kCodecInterrupt = 0x10;
// The control bits of both channels together: 0x00000001 and 0x01000000 for transmit, 0x00000004
// and 0x04000000 for receive.
constexpr uint32_t kRunBits = 0x05000005u;
constexpr uint32_t kSecondarySlot = 0x80000000u, kReadCommand = 0x800000;
// The south bridge that switches the primary codec (variant 1).
constexpr uint32_t kBridgeDevice = 8, kBridgeFunction = 0;
constexpr uint32_t kResetWaitUs = 10000;
constexpr uint32_t kStopWaitMs = 1000; // a whole period at the slowest rate, and more

} // namespace

void V5457RegSet::Control(uint32_t set, uint32_t clear)
{
    if (base)
        PortBits32(uint16_t(base + kGlobalControl), set, clear);
}

// ---- channels ---------------------------------------------------------------------------------

int V5457DMAChannel::Reset()
{
    _outp(Port(0xB), 2);
    // The reset bit reads 0 again once the reset is over; a 0 answered here makes
    // SetPhysicalAddress fail.
    return WaitByte(0xB, 2, 0, kResetWaitUs, "the register reset");
}

int V5457DMAChannel::Start(int)
{
    // Cleared first, or KeepRunning would stay blocked after an earlier Stop.
    m_stopping = 0;
    m_regs.Control(m_run, 0);
    _outp(Port(0xB), uint8_t(_inp(Port(0xB)) | 0x10));
    return 1;
}

void V5457DMAChannel::KeepRunning()
{
    if (!m_stopping)
        VListChannel::KeepRunning();
}

uint32_t V5457DMAChannel::GetPos(int done)
{
    uint8_t civ = _inp(Port(4));
    uint32_t bytes = uint32_t(_inpw(Port(8))) * 2;
    // The register counts samples done within the entry while Position wants bytes left, so the
    // count is taken from the period. Entry 3 with 50 samples done and 320-byte periods gives 4 *
    // 320 - 220 = 1060. A count at or past the period leaves 0.
    uint32_t position = m_ring.Position(civ, m_ring.period > bytes ? m_ring.period - bytes : 0);
    return done ? position : m_ring.ring - position;
}

void V5457DMAChannel::Stop()
{
    // Zeroed before anything else, so that KeepRunning from an interrupt cannot move the list end
    // on again while the channel halts.
    m_ring.ring = 0;
    if (IsActive()) {
        // Paused, the end of the list moved to the current entry: the
        // channel halts once that entry is done.
        m_stopping = 1;
        _outp(Port(0xB), uint8_t(_inp(Port(0xB)) & ~0x10));
        m_regs.Control(m_pause, 0);
        // The pause keeps the current index from moving on between this read and the write.
        _outp(Port(5), _inp(Port(4)));
        m_regs.Control(0, m_pause);
        for (uint32_t ms = 0; (_inp(Port(6)) & 3) != 2; ++ms) {
            if (ms >= kStopWaitMs) {
                printk(KERN_ERR "amrmo: ALi channel %x did not halt.\n", m_block);
                break;
            }
            sysdep_mdelay(1);
        }
    }
    m_regs.Control(0, m_run);
}

// ---- the card ----------------------------------------------------------------------------------

VALI5457Card::VALI5457Card(pci_dev *dev, uint32_t deviceNumber)
    : VControllerCard(dev, deviceNumber, m_rxc, m_txc, 4),
      m_txc(m_regs, 0x40, 0x00000001u, 0x01000000u), m_rxc(m_regs, 0x50, 0x00000004u, 0x04000000u)
{
    m_listBuffers = 1;
    m_testPeriod = 128;
    // A count of 75, the middle of this window, is 75 periods of 64 samples in the 500 ms test, or
    // 9600 samples a second.
    m_passLow = 71;
    m_passHigh = 79;
}

VALI5457Card::~VALI5457Card() {}

void VALI5457Card::ForcePrimaryCodec(int toModem)
{
    if (m_variant != 1)
        return;
    uint32_t v48 = ReadPCIRegister(0, kBridgeDevice, kBridgeFunction, 0x48);
    uint32_t v54 = ReadPCIRegister(0, kBridgeDevice, kBridgeFunction, 0x54);
    if (toModem) {
        // Bits 0 and 1 change here and bits 6 and 7 at 0x54; the others are written back as read.
        WritePCIRegister(0, kBridgeDevice, kBridgeFunction, 0x48, v48 & ~3u);
        ReadPCIRegister(0, kBridgeDevice, kBridgeFunction, 0x48);
        WritePCIRegister(0, kBridgeDevice, kBridgeFunction, 0x54, v54 & ~0xC0u);
    } else {
        WritePCIRegister(0, kBridgeDevice, kBridgeFunction, 0x48, v48 | 1u);
        ReadPCIRegister(0, kBridgeDevice, kBridgeFunction, 0x48);
        WritePCIRegister(0, kBridgeDevice, kBridgeFunction, 0x54, v54 | 0x40u);
    }
}

int VALI5457Card::InitializeIOSpace(int &primaryPresent, int &secondaryPresent)
{
    m_regs.base = uint16_t(dwIOBase1());
    m_ioBase = dwIOBase1();
    m_select = kPrimaryCodec;
    // The upper half of configuration dword 0 is the PCI device ID. The variant must be known
    // before the ForcePrimaryCodec call below, which acts for variant 1 alone.
    switch (ReadPCIConfiguration(0) >> 16) {
    case 0x5457:
        m_variant = 1;
        m_platform = "ALI 5457";
        break;
    case 0x5459:
        m_variant = 2;
        m_platform = "CV3300 PCI";
        break;
    default:
        m_variant = 0;
        m_platform = "ALI";
        break;
    }
    ForcePrimaryCodec(0);
    primaryPresent = secondaryPresent = 1;
    ValidatePCIConfiguration();
    return m_regs.base != 0;
}

// ---- codec access ------------------------------------------------------------------------------

int VALI5457Card::Wait(uint8_t mask, uint32_t &worst)
{
    return PollStatus(uint16_t(m_regs.base + kCodecStatus), 0, mask, mask, worst);
}

int VALI5457Card::ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    if (!m_regs.base)
        return 0;
    int primary = m_select == kPrimaryCodec;
    if (primary)
        ForcePrimaryCodec(1);
    int ok = 0;
    if (Wait(0x01, worst)) {
        // A read of register 0x54 is 0x00D40000 for the primary codec and 0x80D40000 for the
        // secondary.
        _outpd(uint16_t(m_regs.base + kCodecCommand),
               uint32_t(reg) << 16 | kReadCommand | (primary ? 0 : kSecondarySlot));
        if (Wait(0x02, worst)) {
            value = _inpw(uint16_t(m_regs.base + kCodecData));
            ok = 1;
        }
    }
    // The switch is given back after a timeout too; value is then left unchanged.
    if (primary)
        ForcePrimaryCodec(0);
    if (!ok)
        ++m_misses;
    return ok;
}

int VALI5457Card::WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst)
{
    if (!m_regs.base)
        return 0;
    int ok = 0;
    if (reg == 0x54 && !m_regs.direct) {
        ok = Wait(0x04, worst);
        if (ok) {
            // The value sits four bits up in this register: 0x0003 goes out as 0x30. The wait
            // after it does not change the result.
            _outpd(uint16_t(m_regs.base + kGpioData), uint32_t(value) << 4);
            Wait(0x04, worst);
        }
    } else {
        int primary = m_select == kPrimaryCodec;
        if (primary)
            ForcePrimaryCodec(1);
        ok = Wait(0x01, worst);
        if (ok) {
            _outpd(uint16_t(m_regs.base + kCodecCommand),
                   uint32_t(reg) << 16 | value | (primary ? 0 : kSecondarySlot));
            Wait(0x01, worst);
        }
        if (primary)
            ForcePrimaryCodec(0);
    }
    if (!ok)
        ++m_misses;
    return ok;
}

void VALI5457Card::DevIO_acWrite(uint8_t reg, uint16_t value)
{
    ShadowedCodecWrite(m_regs.direct, reg, value);
}

// ---- interrupts ---------------------------------------------------------------------------------

uint32_t VALI5457Card::ClearInterruptStatus()
{
    if (!m_regs.base)
        return 0;
    uint32_t status = _inpd(uint16_t(m_regs.base + kInterruptStatus));
    // All ones is what a PCI read returns when no device answers, so it is not taken as status.
    if (status == 0xFFFFFFFFu)
        return 0;
    uint32_t events = 0;
    if (status & _inpd(uint16_t(m_regs.base + kInterruptEnable))) {
        if (status & kCodecInterrupt) {
            // The codec's own status is cleared before the controller's bit is acknowledged below,
            // so the cause is gone by then.
            ClearCodecStatusDirect(m_regs.direct);
            events |= 0x01;
        }
        _outpd(uint16_t(m_regs.base + kInterruptStatus), status);
    }
    struct {
        uint16_t block;
        uint32_t event;
    } channels[2] = {{0x40, 0x04}, {0x50, 0x02}};
    for (const auto &c : channels) {
        uint8_t st = _inp(uint16_t(m_regs.base + c.block + 6));
        if (!(st & 0x08))
            continue;
        // Stop clears this 0x10 bit, so a period that ends while the channel halts is acknowledged
        // without raising an event.
        if (_inp(uint16_t(m_regs.base + c.block + 0xB)) & 0x10)
            events |= c.event;
        _outp(uint16_t(m_regs.base + c.block + 6), 0x08);
    }
    return events;
}

int32_t VALI5457Card::OnHardwareInterrupt(uint32_t context, uint32_t)
{
    return DispatchEvents(ClearInterruptStatus(), context);
}

void VALI5457Card::RingInterrupt(int on)
{
    if (m_regs.base)
        PortBits32(uint16_t(m_regs.base + kInterruptEnable), on ? kCodecInterrupt : 0,
                   on ? 0 : kCodecInterrupt);
}

// ---- properties, close, power ---------------------------------------------------------------

int32_t VALI5457Card::ModemClose()
{
    // Both channels lose their control bits before the common close stops and resets them.
    m_regs.Control(0, kRunBits);
    return VControllerCard::ModemClose();
}

int VALI5457Card::PowerOffProcedure(uint32_t mask)
{
    m_regs.Control(0, kRunBits);
    return VControllerCard::PowerOffProcedure(mask);
}
