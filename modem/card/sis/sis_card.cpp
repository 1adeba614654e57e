// The SiS 7013 modem card.
#include "sis/sis_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

namespace
{

// Offsets from the base that tSISRegSet holds; the codec registers lie in a separate window at
// m_ioBase.
constexpr uint32_t kGlobalControl = 0x3C;
constexpr uint32_t kGlobalStatus = 0x40;
constexpr uint32_t kSemaphore = 0x44;
constexpr uint32_t kResetWaitUs = 10000;    // bound of a channel's register reset
constexpr uint32_t kReadyWaitUs = 5000000;  // the codecs' ready wait at bring-up
constexpr uint16_t kModemActive = 0x0002;   // bit 17 of global status
constexpr uint32_t kCodecInterrupts = 0x30; // global control bits 4 and 5
constexpr uint32_t kSecondaryPowerDown = 0x26;
constexpr uint32_t kCapabilities = 0x1C057;
constexpr uint32_t kWarmResetRequest = 631;

uint32_t now_us()
{
    return sysdep_get_utime();
}

} // namespace

// ---- registers -------------------------------------------------------------------------------

uint32_t tSISRegSet::dwRead(uint32_t offset)
{
    // An unset base reads like an absent device, so callers need a single test against all ones.
    return base ? _inpd(uint16_t(base + offset)) : 0xFFFFFFFFu;
}

void tSISRegSet::dwWrite(uint32_t offset, uint32_t value)
{
    if (base)
        _outpd(uint16_t(base + offset), value);
}

void tSISRegSet::Control(uint32_t set, uint32_t clear)
{
    if (base)
        PortBits32(uint16_t(base + kGlobalControl), set, clear);
}

// Works on the upper 16 bits of global status by themselves, so the pending interrupt bits in the
// low half are not written back and acknowledged by accident. Bit 1 here is bit 17 of the full
// register.
void tSISRegSet::Activity(uint16_t set, uint16_t clear)
{
    if (base)
        PortBits16(uint16_t(base + kGlobalStatus + 2), set, clear);
}

uint32_t tSISRegSet::ClearInterruptStatus()
{
    if (!base)
        return 0;
    uint32_t status = dwRead(kGlobalStatus);
    // All ones means that the device does not answer; decoding it would report every event at
    // once.
    if (status == 0xFFFFFFFFu)
        return 0;
    uint32_t control = dwRead(kGlobalControl);
    uint32_t events = 0;
    if (status & 0x0C01) {
        // The low half alone: the high half holds the drivers' activity bits.
        _outpw(uint16_t(base + kGlobalStatus), uint16_t(status & 0xFF1F));
        // A pending bit becomes an event only if its enable is set in global control. Status 0x401
        // with control 0x11 gives 0x01 | 0x80 = 0x81. Disabled sources have been acknowledged
        // above all the same.
        if ((status & 0x001) && (control & 0x01))
            events |= 0x01;
        if ((status & 0x400) && (control & 0x10))
            events |= 0x80;
        if ((status & 0x800) && (control & 0x20))
            events |= 0x100;
    }
    static const ChannelStatusBits kChannels[2] = {{0x00, 8, 0x08, 0x04, 0x10},
                                                   {0x10, 8, 0x08, 0x04, 0x10}};
    return events | ChannelEvents(base, kChannels);
}

// ---- channels ---------------------------------------------------------------------------------

int VSISDMAChannel::Reset()
{
    // Run and the interrupt enables are cleared first, so the reset is requested on a stopped
    // channel.
    _outp(Port(0xB), uint8_t(_inp(Port(0xB)) & 0xE2));
    _outp(Port(0xB), 2);
    return WaitByte(0xB, 2, 0, kResetWaitUs, "the register reset");
}

int VSISDMAChannel::Start(int)
{
    // Sets bits 0, 2 and 4. Stop and Reset clear these and bit 3 with the mask 0xE2.
    _outp(Port(0xB), uint8_t(_inp(Port(0xB)) | 0x15));
    return 1;
}

void VSISDMAChannel::Stop()
{
    m_ring.ring = 0;
    _outp(Port(0xB), uint8_t(_inp(Port(0xB)) & 0xE2));
}

// One 32-bit read fetches both parts together, so they belong to the same moment. For 0x00408003
// bit 15 marks the snapshot consistent, the index is 3 and 64 bytes are left. With done zero the
// result is the distance to the ring's end.
uint32_t VSISDMAChannel::GetPos(int done)
{
    // A snapshot of index and bytes left; an inconsistent one is taken as
    // it is once the short wait is over (the period bottom half reads it).
    uint32_t v = _inpd(Port(4));
    for (uint32_t waited = 0; !(v & 0x8000) && waited < m_snapshotWaitUs; waited += 10) {
        sysdep_udelay(10);
        v = _inpd(Port(4));
    }
    uint32_t position = m_ring.Position(v & 0x1F, v >> 16);
    return done ? position : m_ring.ring - position;
}

// ---- the card ----------------------------------------------------------------------------------

VSISMOCard::VSISMOCard(pci_dev *dev, uint32_t deviceNumber)
    : VControllerCard(dev, deviceNumber, m_rxc, m_txc, 4), m_rxc(m_regs, 0x00), m_txc(m_regs, 0x10)
{
    m_listBuffers = 1;
    // 128 bytes are 64 samples, which makes 75 interrupts in 500 ms at 9600 Hz; the window allows
    // four either way.
    m_testPeriod = 128;
    m_passLow = 71;
    m_passHigh = 79;
    // Nonzero lets Access go on after the semaphore wait has run out.
    m_retry = Option("Opt.Retry", 0);
}

VSISMOCard::~VSISMOCard() {}

int VSISMOCard::IsAudioDriverActive()
{
    return (m_regs.dwRead(kGlobalStatus) & 0x10000) != 0;
}

// Pulses bit 3 and leaves bit 2 set: a control value of 2 is written as 0x0A and then as 0x06.
// m_warmDone records that CodecWorkaround still has to follow.
void VSISMOCard::WarmReset()
{
    uint32_t control = m_regs.dwRead(kGlobalControl);
    m_regs.dwWrite(kGlobalControl, control | 8);
    m_regs.dwWrite(kGlobalControl, (control & ~8u) | 4);
    sysdep_mdelay(10);
    m_warmDone = 1;
}

int VSISMOCard::InitializeIOSpace(int &primaryPresent, int &secondaryPresent)
{
    // The bases and the primary selection are set up front because the codec probe further down
    // already reads registers through them.
    primaryPresent = secondaryPresent = 0;
    m_regs.Initialize(uint16_t(dwIOBase2()));
    m_ioBase = dwIOBase1();
    m_select = kPrimaryCodec;
    uint32_t control = m_regs.dwRead(kGlobalControl);
    // Also catches a missing second I/O base, since dwRead then returns all ones.
    if (control == 0xFFFFFFFFu)
        return 0;
    // The link is shared with the audio driver. The warm reset is skipped only if the link is
    // already out of reset, both codecs are ready, the audio driver is active and no reset on
    // resume is due. m_wrAlways overrides that.
    int warm = 1;
    if (control & 2) {
        uint32_t status = m_regs.dwRead(kGlobalStatus);
        int resumeReset = m_wrOnResume && m_suspended;
        if ((status & 0x300) == 0x300 && (status & 0x10000) && !resumeReset)
            warm = 0;
        if (m_wrAlways)
            warm = 1;
    } else {
        // A link still in reset is released first and given 10 ms; the warm reset then follows.
        m_regs.Control(2, 0);
        sysdep_mdelay(10);
    }
    if (warm)
        WarmReset();
    // Both codecs, or the primary alone when it is a modem codec.
    uint32_t wanted = 0x300;
    int typed = 0;
    tGenericModemCodec probe(this);
    // Unsigned subtraction keeps the five-second limit right when the microsecond clock wraps.
    for (uint32_t start = now_us(); now_us() - start < kReadyWaitUs; sysdep_udelay(100)) {
        uint32_t ready = m_regs.dwRead(kGlobalStatus) & 0x300;
        if ((ready & wanted) == wanted)
            break;
        // With the primary alone ready, its type is probed once. Type 3 or 4 lowers the demand to
        // 0x100, so the next pass ends the wait; otherwise the secondary is awaited until the
        // limit.
        if (ready == 0x100 && !typed) {
            typed = 1;
            int type = DetectCodecType(&probe, nullptr);
            if (type == 3 || type == 4)
                wanted = 0x100;
        }
    }
    // A timeout is not an error: the codecs ready at this point are reported, and m_secondary
    // later guards accesses to the second codec.
    uint32_t status = m_regs.dwRead(kGlobalStatus);
    primaryPresent = (status & 0x100) != 0;
    secondaryPresent = m_secondary = (status & 0x200) != 0;
    return 1;
}

int32_t VSISMOCard::InitHw()
{
    // InitializeIOSpace tests both options, so they must be loaded before the base class brings
    // the card up.
    m_wrAlways = Option("Opt.WRAlways", 0);
    m_wrOnResume = Option("Opt.WROnResume", 0);
    int32_t r = tAmrMoCard::InitHw();
    if (r != 0)
        return r;
    CodecWorkaround();
    InitializeRegisters();
    return 0;
}

void VSISMOCard::CodecWorkaround()
{
    // Needed only after a warm reset with a second codec present. Clearing the flag at the end
    // makes it run once per reset.
    if (!m_secondary || !m_warmDone)
        return;
    uint32_t worst = 0;
    uint16_t v = 0x300;
    Access(kSecondaryCodec, kSecondaryPowerDown, v, true, worst);
    sysdep_mdelay(2);
    v = 0;
    Access(kSecondaryCodec, kSecondaryPowerDown, v, true, worst);
    m_warmDone = 0;
}

void VSISMOCard::InitializeRegisters()
{
    m_regs.ClearInterruptStatus();
    // Clears the configuration bit that PowerOffProcedure sets and leaves the others alone.
    WritePCIConfiguration(0x4C, ReadPCIConfiguration(0x4C) & ~0x100u);
    // Register 0x02 of the second codec is left alone while the audio driver is active, so its
    // setting is not overwritten.
    if (m_secondary && !IsAudioDriverActive()) {
        uint32_t worst = 0;
        uint16_t v = 0;
        Access(kSecondaryCodec, 0x02, v, true, worst);
    }
}

// ---- codec access ------------------------------------------------------------------------------

int VSISMOCard::Access(int slot, uint8_t reg, uint16_t &value, bool write, uint32_t &worst)
{
    if (!m_ioBase || !m_regs.base)
        return 0;
    // The semaphore is polled a bounded number of times. A first reading with bit 0 clear counts
    // as one poll, and worst is raised only when the semaphore was found free.
    uint32_t bound = m_loopBound > 0 ? uint32_t(m_loopBound) : 200000u;
    uint32_t polls = 1;
    bool free = false;
    for (; polls <= bound; ++polls)
        if (!(_inp(uint16_t(m_regs.base + kSemaphore)) & 1)) {
            free = true;
            break;
        }
    if (free) {
        _inp(uint16_t(m_regs.base + kSemaphore));
        if (polls > worst)
            worst = polls;
        if (polls > m_worstPolls)
            m_worstPolls = polls;
    } else {
        // A timeout counts as a miss in either case. Without m_retry the access fails and value is
        // unchanged; with it the port is accessed regardless.
        ++m_misses;
        if (!m_retry)
            return 0;
    }
    // The second codec's registers start 0x80 above the first's, so its register 0x26 is at
    // m_ioBase + 0xA6.
    uint16_t port = uint16_t(m_ioBase + reg + (slot == kSecondaryCodec ? 0x80 : 0));
    if (write)
        _outpw(port, value);
    else
        value = _inpw(port);
    return 1;
}

int VSISMOCard::ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    // Uses the selected codec; code that needs the second one calls Access with the slot and
    // leaves m_select alone.
    return Access(m_select, reg, value, false, worst);
}

int VSISMOCard::WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst)
{
    return Access(m_select, reg, value, true, worst);
}

// ---- interrupts and streaming -------------------------------------------------------------

int32_t VSISMOCard::OnHardwareInterrupt(uint32_t context, uint32_t)
{
    return DispatchEvents(m_regs.ClearInterruptStatus(), context);
}

void VSISMOCard::PtcDpcProc(uint32_t context)
{
    DeliverLineReport(context);
    uint32_t position = m_rxc.GetPos(0);
    // The bytes left are reduced by one for TracePeriods; the test keeps 0 from wrapping to a huge
    // value.
    TracePeriods(position ? position - 1 : 0, context);
}

// ---- properties and diagnostics ---------------------------------------------------------------

uintptr_t VSISMOCard::GetProp(uint32_t n)
{
    if (n == 0)
        return kCapabilities;
    return VControllerCard::GetProp(n);
}

int32_t VSISMOCard::IoControl(QRBUSBEXCHANGE *b)
{
    if (!b)
        return -1;
    // A requested warm reset needs the same codec follow-up as the one at bring-up. A null request
    // has been refused above, and other codes go to the base class.
    if (b->code == kIoWrite && b->space == kWarmResetRequest && m_regs.base) {
        WarmReset();
        CodecWorkaround();
        return 0;
    }
    return VControllerCard::IoControl(b);
}

// ---- open, close, power ---------------------------------------------------------------------

int32_t VSISMOCard::ModemOpen(VPexanHWClient *client, VModemLine *&card)
{
    int32_t r = tAmrMoCard::ModemOpen(client, card);
    // The activity bit is raised only after a successful open, so a failed one does not leave the
    // modem marked as in use.
    if (r == 0)
        m_regs.Activity(kModemActive, 0);
    return r;
}

int32_t VSISMOCard::ModemClose()
{
    if (!m_codec->IsStub()) {
        m_codec->EnableRingDetection(0);
        unsigned long flags;
        SaveFlags(flags);
        Cli();
        m_codec->WriteRegister(0x3C, 0);
        RestoreFlags(flags);
    }
    if (m_regs.base) {
        // Interrupt sources are disabled before the channels are reset, and the base class close
        // comes last.
        m_regs.Control(0, 1 | kCodecInterrupts);
        m_regs.Activity(0, kModemActive);
        m_rxc.Reset();
        m_txc.Reset();
    }
    return tAmrMoCard::ModemClose();
}

int32_t VSISMOCard::OnResume()
{
    int32_t r = tAmrMoCard::OnResume();
    // Power-off cleared the activity bit; it is restored only if a client still has the modem
    // open.
    if (m_client)
        m_regs.Activity(kModemActive, 0);
    return r;
}

int VSISMOCard::PowerOffProcedure(uint32_t)
{
    m_regs.Activity(0, kModemActive);
    m_regs.Control(0, 1 | kCodecInterrupts);
    m_codec->Sleep();
    if (m_secondary) {
        int audio = IsAudioDriverActive();
        // While the audio driver is active or the state is to be kept, bit 12 alone is set;
        // otherwise bits 8 to 13 are.
        uint16_t v = audio || m_keepState ? 0x1000 : 0x3F00;
        uint32_t worst = 0;
        Access(kSecondaryCodec, kSecondaryPowerDown, v, true, worst);
        if (audio) {
            // Pulses the warm reset bit when the audio driver is active, after the modem codec has
            // been put to sleep.
            m_regs.Control(8, 0);
            m_regs.Control(0, 8);
        }
    }
    WritePCIConfiguration(0x4C, ReadPCIConfiguration(0x4C) | 0x100u);
    return 1;
}
