// The Philips modem card.
#include "philips/philips_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

namespace
{

// Register offsets from the I/O base come first, then the bits of each register. A codec command
// is one 32-bit word: the register number from bit 16 up, the read flag in bit 23, and the data of
// a write in the low half.
constexpr uint16_t kControl = 0x00, kStatus = 0x02, kCodecCommand = 0x04, kCodecData = 0x08;
constexpr uint16_t kLinkOutOfReset = 1, kRingInterrupt = 2;
constexpr uint16_t kRing = 1, kCodecReady = 0x8000;
constexpr uint32_t kReadCommand = 0x800000, kDataValid = 0x10000;
constexpr uint32_t kResetWaitUs = 10000;
constexpr uint32_t kReadyWaitMs = 1000;

} // namespace

void PhilipsRegSet::Control(uint16_t set, uint16_t clear)
{
    // Until InitializeIOSpace has stored a base, the call does nothing, so no stray port near
    // address 0 is touched.
    if (base)
        PortBits16(uint16_t(base + kControl), set, clear);
}

// ---- channels ---------------------------------------------------------------------------------

int PhilipsDMAChannel::Reset()
{
    // Bit 1 requests the reset and reads back as zero once it has ended. The wait is bounded at 10
    // ms.
    _outp(Port(7), 2);
    return WaitByte(7, 2, 0, kResetWaitUs, "the register reset");
}

int PhilipsDMAChannel::Start(int)
{
    _outp(Port(7), 0x05);
    return 1;
}

void PhilipsDMAChannel::Stop()
{
    m_ring.ring = 0;
    _outp(Port(7), 0);
}

// The hardware counts bytes done in the current period, while Position takes bytes left. With a
// period of 192 and a count of 48, 144 is passed; a count at or above the period gives 0 instead
// of wrapping below zero.
uint32_t PhilipsDMAChannel::GetPos(int done)
{
    uint32_t bytes = _inpw(Port(8));
    uint32_t position =
        m_ring.Position(_inp(Port(4)), m_ring.period > bytes ? m_ring.period - bytes : 0);
    return done ? position : m_ring.ring - position;
}

// ---- the card ----------------------------------------------------------------------------------

PhilipsPCICard::PhilipsPCICard(pci_dev *dev, uint32_t deviceNumber)
    : VControllerCard(dev, deviceNumber, m_rxc, m_txc, 4), m_rxc(m_regs, 0x10), m_txc(m_regs, 0x20)
{
    m_listBuffers = 1;
    // 16 periods of 96 samples: 50 interrupts in 500 ms at 9600 Hz.
    m_testBytes = 3072;
    // 3072 / 192 gives the 16 periods. The pass window is the expected 50 interrupts, four either
    // way.
    m_testPeriod = 192;
    m_passLow = 46;
    m_passHigh = 54;
}

PhilipsPCICard::~PhilipsPCICard() {}

int PhilipsPCICard::CodecReady()
{
    return (_inpw(uint16_t(m_regs.base + kStatus)) & kCodecReady) != 0;
}

int PhilipsPCICard::InitializeIOSpace(int &primaryPresent, int &secondaryPresent)
{
    primaryPresent = secondaryPresent = 0;
    m_regs.base = uint16_t(dwIOBase1());
    m_ioBase = dwIOBase1();
    m_select = kPrimaryCodec;
    // All ones is what an absent device reads. Bit 15 is set in it too, so CodecReady would take
    // it for a ready codec; it is turned away before that question is asked.
    if (!m_regs.base || _inpw(uint16_t(m_regs.base + kStatus)) == 0xFFFF)
        return 0;
    // The link must leave reset before the ready bit is polled. The wait below ends at the first
    // ready reading, after about one second at the latest.
    m_regs.Control(kLinkOutOfReset, 0);
    for (uint32_t ms = 0; ms < kReadyWaitMs && !CodecReady(); ++ms)
        sysdep_mdelay(1);
    // A missing codec is reported through primaryPresent alone; the return value says that the
    // controller answered.
    primaryPresent = CodecReady();
    return 1;
}

// ---- codec access ------------------------------------------------------------------------------

int PhilipsPCICard::ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    if (!m_regs.base || !CodecReady()) {
        ++m_misses;
        return 0;
    }
    // Reading register 0x54 sends 0x540000 | 0x800000 = 0xD40000. The answer is awaited in the
    // data register, whose bit 16 marks the low half as valid.
    _outpd(uint16_t(m_regs.base + kCodecCommand), uint32_t(reg) << 16 | kReadCommand);
    uint32_t bound = m_loopBound > 0 ? uint32_t(m_loopBound) : 200000u;
    for (uint32_t n = 1; n <= bound; ++n) {
        uint32_t data = _inpd(uint16_t(m_regs.base + kCodecData));
        if (data & kDataValid) {
            if (n > worst)
                worst = n;
            value = uint16_t(data);
            return 1;
        }
    }
    // On a timeout value stays as the caller passed it and worst is not raised, so worst holds
    // poll counts of successful reads.
    ++m_misses;
    return 0;
}

int PhilipsPCICard::WriteACRegister(uint8_t reg, uint16_t value, uint32_t &)
{
    if (!m_regs.base || !CodecReady()) {
        ++m_misses;
        return 0;
    }
    // Register and data go out in a single port write. Completion is not awaited, so a result of 1
    // means that the command was issued.
    _outpd(uint16_t(m_regs.base + kCodecCommand), uint32_t(reg) << 16 | value);
    return 1;
}

// ---- interrupts ---------------------------------------------------------------------------------

uint32_t PhilipsPCICard::ClearInterruptStatus()
{
    if (!m_regs.base)
        return 0;
    uint16_t status = _inpw(uint16_t(m_regs.base + kStatus));
    if (status == 0xFFFF)
        return 0;
    uint32_t events = 0;
    if (status & kRing) {
        // The ring bit is acknowledged by writing it back, even when the ring interrupt is
        // disabled; the event is reported only when it is enabled.
        _outpw(uint16_t(m_regs.base + kStatus), kRing);
        if (_inpw(uint16_t(m_regs.base + kControl)) & kRingInterrupt) {
            if (!m_codec->IsStub())
                m_codec->ClearInterruptStatus();
            events |= 0x01;
        }
    }
    static const ChannelStatusBits kChannels[2] = {{0x10, 6, 0x02, 0x04, 0x08},
                                                   {0x20, 6, 0x02, 0x04, 0x08}};
    return events | ChannelEvents(m_regs.base, kChannels);
}

int32_t PhilipsPCICard::OnHardwareInterrupt(uint32_t context, uint32_t)
{
    return DispatchEvents(ClearInterruptStatus(), context);
}
