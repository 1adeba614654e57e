// The Realtek modem card.
#include "realtek/realtek_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

namespace
{

// The two top bits of the command register form the access state, and 01 (0x4000) is idle. An
// all-ones reading gives 0xC000 and so does not pass for idle.
constexpr uint16_t kGlobalControl = 0x20, kCodecCommand = 0x22, kCodecData = 0x24;
constexpr uint16_t kGpioData = 0x26, kInterruptStatus = 0x2A;
constexpr uint16_t kAccessState = 0xC000, kIdle = 0x4000;
constexpr uint16_t kReadError = 0x2000, kReadValid = 0x1000, kGpioBusy = 0x0200;
constexpr uint32_t kResetWaitUs = 10000;
constexpr uint32_t kReadyWaitMs = 1000;
constexpr int kReadAttempts = 4;

} // namespace

void RTL8197RegSet::Control(uint16_t set, uint16_t clear)
{
    // Never bit 1: written, it resets the link.
    if (base)
        PortBits16(uint16_t(base + kGlobalControl), set, uint16_t(clear | 2));
}

// ---- channels ---------------------------------------------------------------------------------

int RTL8197DMAChannel::Reset()
{
    // The word write also drops the run and interrupt enable bits. Bit 7 is then polled until the
    // hardware clears it.
    _outpw(Port(4), 0x80);
    return WaitByte(4, 0x80, 0, kResetWaitUs, "the register reset");
}

// Prepares a stopped channel. The list address is zeroed while the descriptors are rewritten and
// set again once they are complete, so the hardware does not point at a half-filled list. Index 31
// makes the 32 entries valid. On failure the channel must not be started.
int RTL8197DMAChannel::SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period)
{
    if (!HasList() || !Reset())
        return 0;
    _outpd(Port(0xC), 0);
    if (!FillList(phys, bytes, period))
        return 0;
    _outpd(Port(0xC), m_list.Physical());
    _outp(Port(2), 31);
    _outp(Port(0), 0);
    return 1;
}

// Bit 0 runs the channel, and bits 2 and 3 enable the period and last-entry events that
// ClearInterruptStatus decodes. Success needs the register to read back as exactly 13, so a
// further bit left set counts as failure.
int RTL8197DMAChannel::Start(int)
{
    _outp(Port(4), uint8_t(_inp(Port(4)) | 0x0D));
    return _inpw(Port(4)) == 13;
}

void RTL8197DMAChannel::Stop()
{
    // Zeroing the ring size first makes KeepRunning return at once, so it no longer moves the last
    // valid index. The mask 0xFFE2 then clears run and the three event enables, bits 0, 2, 3 and
    // 4.
    m_ring.ring = 0;
    _outpw(Port(4), uint16_t(_inpw(Port(4)) & 0xFFE2));
}

// Moves the last valid index along behind the current one so that the channel does not reach the
// end of its list. At index 10 it becomes (10 + 24) & 31 = 2.
void RTL8197DMAChannel::KeepRunning()
{
    if (!m_ring.ring)
        return;
    // Eight entries behind the current one: every entry is filled.
    _outp(Port(2), uint8_t((_inp(Port(1)) + 24) & 31));
}

// The count register holds 16-bit samples left, hence the doubling. Zero left is taken as a full
// period, and a position at the ring's end wraps to 0. After Stop the ring size is 0, so both
// forms return 0.
uint32_t RTL8197DMAChannel::GetPos(int done)
{
    uint8_t civ = _inp(Port(1));
    uint32_t left = uint32_t(_inpw(Port(6))) * 2;
    uint32_t position = m_ring.Position(civ, left ? left : m_ring.period);
    if (position >= m_ring.ring)
        position = 0;
    return done ? position : m_ring.ring - position;
}

// ---- the card ----------------------------------------------------------------------------------

RTL8197Card::RTL8197Card(pci_dev *dev, uint32_t deviceNumber)
    : VControllerCard(dev, deviceNumber, m_rxc, m_txc, 4), m_txc(m_regs, 0x00), m_rxc(m_regs, 0x10)
{
    m_listBuffers = 1;
    // 2048 / 64 is 32 periods, as many as the descriptors that SetPhysicalAddress makes valid.
    m_testBytes = 2048;
    m_testPeriod = 64;
    // 64-byte periods at 9600 Hz: 150 interrupts in 500 ms.
    m_passLow = 146;
    m_passHigh = 154;
    // Configuration dword 0 carries the vendor in its low half and the device in its high half, so
    // the shift leaves the device number.
    if ((ReadPCIConfiguration(0) >> 16) == 0x8197)
        m_name = "RTL 8101L";
    m_ringClr.Setup(this);
}

RTL8197Card::~RTL8197Card()
{
    // Undoes the constructor's Setup while the card's members still exist.
    m_ringClr.Release();
}

int RTL8197Card::InitializeIOSpace(int &primaryPresent, int &secondaryPresent)
{
    primaryPresent = secondaryPresent = 0;
    ValidatePCIConfiguration();
    m_regs.base = uint16_t(dwIOBase1());
    m_ioBase = dwIOBase1();
    m_select = kPrimaryCodec;
    if (!m_regs.base)
        return 0;
    // Starts the link reset with a direct write, because Control masks bit 1 out. The hardware
    // clears the bit at the end; the loop checks it every 10 us and gives up after 10 ms.
    _outpw(uint16_t(m_regs.base + kGlobalControl), 2);
    for (uint32_t waited = 0; _inpw(uint16_t(m_regs.base + kGlobalControl)) & 2; waited += 10) {
        if (waited >= kResetWaitUs) {
            printk(KERN_ERR "amrmo: %s: the link reset did not end.\n", m_name);
            return 0;
        }
        sysdep_udelay(10);
    }
    sysdep_mdelay(20);
    for (uint32_t ms = 0; ms < kReadyWaitMs; ++ms) {
        if ((_inpw(uint16_t(m_regs.base + kCodecCommand)) & kAccessState) == kIdle)
            break;
        sysdep_mdelay(1);
    }
    // The state is read afresh after the wait. No idle state within the second means no codec, yet
    // the return is still 1, since the controller itself came up.
    primaryPresent = (_inpw(uint16_t(m_regs.base + kCodecCommand)) & kAccessState) == kIdle;
    return 1;
}

// ---- codec access ------------------------------------------------------------------------------

int RTL8197Card::WaitIdle(uint32_t &worst)
{
    return PollStatus(uint16_t(m_regs.base + kCodecCommand), 1, kAccessState, kIdle, worst);
}

// Makes up to four attempts, and a timed-out wait uses one up. The first wait frees the command
// register, the second lets the requested read finish. Failure leaves value unchanged and counts
// one miss for the whole call.
int RTL8197Card::ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    if (!m_regs.base)
        return 0;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        if (!WaitIdle(worst))
            continue;
        // Bit 7 marks a read; WriteACRegister sends the bare register number.
        _outpw(uint16_t(m_regs.base + kCodecCommand), uint16_t(reg | 0x80));
        if (!WaitIdle(worst))
            continue;
        uint16_t st = _inpw(uint16_t(m_regs.base + kCodecCommand));
        // The data counts only with the valid bit set and the error bit clear: 0x5000 is accepted,
        // 0x7000 leads to another attempt.
        if (!(st & kReadError) && (st & kReadValid)) {
            value = _inpw(uint16_t(m_regs.base + kCodecData));
            return 1;
        }
    }
    ++m_misses;
    return 0;
}

int RTL8197Card::WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst)
{
    if (!m_regs.base)
        return 0;
    // Register 0x54 has its own data port and busy bit, so this path does not wait for the idle
    // state. With direct set it takes the ordinary route below.
    if (reg == 0x54 && !m_regs.direct) {
        if (!PollStatus(uint16_t(m_regs.base + kCodecCommand), 1, kGpioBusy, 0, worst)) {
            ++m_misses;
            return 0;
        }
        _outpw(uint16_t(m_regs.base + kGpioData), value);
        return 1;
    }
    if (!WaitIdle(worst)) {
        ++m_misses;
        return 0;
    }
    // The data must be in place first, because the command write starts the transfer.
    _outpw(uint16_t(m_regs.base + kCodecData), value);
    _outpw(uint16_t(m_regs.base + kCodecCommand), reg);
    WaitIdle(worst);
    return 1;
}

void RTL8197Card::DevIO_acWrite(uint8_t reg, uint16_t value)
{
    ShadowedCodecWrite(m_regs.direct, reg, value);
}

// ---- interrupts ---------------------------------------------------------------------------------

uint16_t RTL8197Card::ClearCodecIntStatus(int request)
{
    unsigned long flags;
    // Interrupts are off because this runs both from the interrupt handler and from OnOscillator.
    // The deferred call is requested after they are restored.
    SaveFlags(flags);
    Cli();
    uint16_t r = ClearCodecStatusDirect(m_regs.direct);
    RestoreFlags(flags);
    if (request && r && m_codec->ShallIClearInterruptStatus())
        m_ringClr.Request(0, 0);
    return r;
}

void RTL8197Card::OnOscillator()
{
    // Passing 0 keeps the deferred pass from requesting another one.
    ClearCodecIntStatus(0);
}

uint32_t RTL8197Card::ClearInterruptStatus()
{
    if (!m_regs.base)
        return 0;
    uint16_t port = uint16_t(m_regs.base + kInterruptStatus);
    uint16_t status = _inpw(port);
    if (status == 0xFFFF)
        return 0;
    uint32_t events = 0;
    if (status & 1) {
        if (_inpw(uint16_t(m_regs.base + kGlobalControl)) & 1) {
            events |= 0x01;
            // The codec is cleared before the controller's ring bit is acknowledged, so that the
            // source is gone by then.
            ClearCodecIntStatus(1);
        }
        _outpw(port, 1);
    }
    // Acknowledges the snapshot before it is decoded; an event arriving later sets its bit again
    // and is left for the next interrupt.
    _outpw(port, status);
    // Receive block first, then transmit. Status 0x44 with both controls at 0x0D yields 0x02 |
    // 0x04 = 0x06. FIFO events need control bit 0x10, which Start leaves clear.
    struct {
        uint16_t block;
        uint16_t period, fifo, last;
        uint32_t periodEvent, fifoEvent, lastEvent;
    } channels[2] = {{0x10, 0x40, 0x80, 0x20, 0x02, 0x08, 0x20},
                     {0x00, 0x04, 0x08, 0x02, 0x04, 0x10, 0x40}};
    for (const auto &c : channels) {
        uint16_t control = _inpw(uint16_t(m_regs.base + c.block + 4));
        if ((status & c.period) && (control & 0x04))
            events |= c.periodEvent;
        if ((status & c.fifo) && (control & 0x10))
            events |= c.fifoEvent;
        if ((status & c.last) && (control & 0x08))
            events |= c.lastEvent;
    }
    return events;
}

int32_t RTL8197Card::OnHardwareInterrupt(uint32_t context, uint32_t)
{
    return DispatchEvents(ClearInterruptStatus(), context);
}

int32_t RTL8197Card::Enable(tagPEXANINFOSTRUCT *info)
{
    // Drops events left over from before, so that the first interrupt after enabling does not
    // report them.
    ClearInterruptStatus();
    return VControllerCard::Enable(info);
}

// ---- properties, close, power ---------------------------------------------------------------

int RTL8197Card::PowerOffProcedure(uint32_t)
{
    // With m_keepState set, the codec's ring detection stays as it is through power-off.
    if (!m_keepState)
        m_codec->EnableRingDetection(0);
    m_regs.Control(0, 1);
    m_codec->Sleep();
    sysdep_mdelay(3);
    // Written whole instead of through Control, so the other bits of the register become zero.
    if (m_regs.base)
        _outpw(uint16_t(m_regs.base + kGlobalControl), 0x28);
    WritePCIConfiguration(0x4C, ReadPCIConfiguration(0x4C) | 0x100u);
    return 1;
}
