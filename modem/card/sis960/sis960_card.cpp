// The SiS960 modem card.
#include "sis960/sis960_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

namespace
{

// Runs the controller through two I/O windows: the first holds global control and status plus the
// channel blocks at 0x00 and 0x10, the second the codec's registers. InitializeIOSpace has to come
// first, since it fills the m_regs.base and m_ioBase that the later accesses add their offsets to.
// Codec reads and writes wait for the ready bit before they touch the second window. An interrupt
// goes through ClearInterruptStatus, which acknowledges it and builds an event mask for
// DispatchEvents.
constexpr uint16_t kGlobalControl = 0x20, kGlobalStatus = 0x24;
constexpr uint32_t kLinkEnabled = 1, kGpioInterrupt = 2;
constexpr uint32_t kCodecReady = 1, kGpioEvent = 2;
constexpr uint32_t kResetWaitUs = 10000;
constexpr uint32_t kReadyWaitMs = 1000;

} // namespace

void V960RegSet::Control(uint32_t set, uint32_t clear)
{
    // base is 0 until InitializeIOSpace has run, and an earlier call then touches no port.
    if (base)
        PortBits32(uint16_t(base + kGlobalControl), set, clear);
}

// ---- channels ---------------------------------------------------------------------------------

int V960DMAChannel::Reset()
{
    // A whole write of 2, not an OR, so the bits Start sets (0x0D) drop as the reset bit rises.
    _outp(Port(0xA), 2);
    return WaitByte(0xA, 2, 0, kResetWaitUs, "the register reset");
}

int V960DMAChannel::Start(int)
{
    // 0x0D is bits 0, 2 and 3; the reset bit, bit 1, is left as it reads.
    _outp(Port(0xA), uint8_t(_inp(Port(0xA)) | 0x0D));
    return 1;
}

void V960DMAChannel::Stop()
{
    m_ring.ring = 0;
    _outp(Port(0xA), uint8_t(_inp(Port(0xA)) & ~0x0D));
}

uint32_t V960DMAChannel::GetPos(int done)
{
    uint32_t position = m_ring.Position(_inp(Port(4)), uint32_t(_inpw(Port(8))) * 2);
    // With a ring of 4096 and a position of 1024, done gives 1024, otherwise 3072.
    return done ? position : m_ring.ring - position;
}

// ---- the card ----------------------------------------------------------------------------------

V960MOCard::V960MOCard(pci_dev *dev, uint32_t deviceNumber)
    : VControllerCard(dev, deviceNumber, m_rxc, m_txc, 4), m_rxc(m_regs, 0x00), m_txc(m_regs, 0x10)
{
    m_listBuffers = 1;
    // At 9600 Hz and two bytes a sample, 500 ms is 9600 bytes or 75 periods of 128, the middle of
    // the 71 to 79 window.
    m_testPeriod = 128;
    m_passLow = 71;
    m_passHigh = 79;
}

V960MOCard::~V960MOCard() {}

int V960MOCard::InitializeIOSpace(int &primaryPresent, int &secondaryPresent)
{
    primaryPresent = secondaryPresent = 0;
    m_regs.base = uint16_t(dwIOBase1());
    m_ioBase = dwIOBase2();
    m_select = kPrimaryCodec;
    uint32_t control = m_regs.Read(kGlobalControl);
    // Read gives all ones for a base of 0 as well as for a device that does not answer, so one
    // test covers both.
    if (control == 0xFFFFFFFFu || !m_ioBase)
        return 0;
    if (!(control & kLinkEnabled))
        m_regs.Control(kLinkEnabled, 0);
    for (uint32_t ms = 0; ms < kReadyWaitMs && !(m_regs.Read(kGlobalStatus) & kCodecReady); ++ms)
        sysdep_mdelay(1);
    // A codec that never became ready is not a failure here: the result is still 1, with
    // primaryPresent 0.
    primaryPresent = (m_regs.Read(kGlobalStatus) & kCodecReady) != 0;
    return 1;
}

// ---- codec access ------------------------------------------------------------------------------

int V960MOCard::WaitReady(uint32_t &worst)
{
    if (PollStatus(uint16_t(m_regs.base + kGlobalStatus), 1, kCodecReady, kCodecReady, worst))
        return 1;
    ++m_misses;
    return 0;
}

int V960MOCard::ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    // Without a codec window nothing is polled; on either failure value keeps what the caller had
    // in it.
    if (!m_ioBase || !WaitReady(worst))
        return 0;
    value = _inpw(uint16_t(m_ioBase + reg));
    return 1;
}

int V960MOCard::WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst)
{
    if (!m_ioBase || !WaitReady(worst))
        return 0;
    _outpw(uint16_t(m_ioBase + reg), value);
    return 1;
}

// ---- interrupts ---------------------------------------------------------------------------------

uint32_t V960MOCard::ClearInterruptStatus()
{
    uint32_t status = m_regs.Read(kGlobalStatus);
    if (status == 0xFFFFFFFFu)
        return 0;
    uint32_t events = 0;
    if (status & kGpioEvent) {
        _outpd(uint16_t(m_regs.base + kGlobalStatus), kGpioEvent);
        // The event is acknowledged even while masked, but counts as a ring only if RingInterrupt
        // has set bit 1 of global control.
        if (m_regs.Read(kGlobalControl) & kGpioInterrupt) {
            if (!m_codec->IsStub())
                m_codec->ClearInterruptStatus();
            events |= 0x01;
        }
    }
    static const ChannelStatusBits kChannels[2] = {{0x00, 6, 0x02, 0x04, 0x08},
                                                   {0x10, 6, 0x02, 0x04, 0x08}};
    return events | ChannelEvents(m_regs.base, kChannels);
}

int32_t V960MOCard::OnHardwareInterrupt(uint32_t context, uint32_t)
{
    return DispatchEvents(ClearInterruptStatus(), context);
}
