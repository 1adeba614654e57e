// The common shape of the controller cards.
#include "acl/controller_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

// Carries the streaming, line, ring and self-test work shared by the controller cards, over two
// channels and register hooks that the derived card supplies. Start checks the rates and sizes the
// ring, OnStart programs both channels, and Enable starts them. From then on DispatchEvents takes
// decoded interrupt bits, moves the lists on and hands the receive period to OnPTCInterrupt, while
// PtcDpcProc turns the receive position into finished periods. While m_test is set the same
// dispatcher counts interrupts instead, which is what DMATest measures. The channel references are
// just stored here, because a derived card's own channel members are constructed later.
VControllerCard::VControllerCard(pci_dev *dev, uint32_t deviceNumber, VCardChannel &rx,
                                 VCardChannel &tx, uint32_t pages)
    : tAmrMoCard(dev, deviceNumber), m_rxChannel(rx), m_txChannel(tx), m_rx(pages), m_tx(pages)
{
}

VControllerCard::~VControllerCard()
{
    delete m_test;
}

int VControllerCard::OnOscillatorSignaled(uint32_t)
{
    return 0;
}

// ---- streaming --------------------------------------------------------------------------------

int32_t VControllerCard::Start(tagPEXANINFOSTRUCT *info)
{
    if (info->rxRate != info->txRate || !RateAllowed(info->rxRate)) {
        info->status = kPexanNoBuffers;
        return kPexanNoBuffers;
    }
    uint32_t period = info->rxPeriodSamples * 2;
    // Samples are 16-bit, hence the factor 2 above. The ring holds a power of two periods: a
    // 16384-byte buffer with 320-byte periods has room for 51, cut to 32, so m_xfer is 10240. A
    // zero period gives 0, which GetTransferBuffers answers as a failure on the list cards.
    m_xfer = period ? DescriptorRing::Periods(m_rx.Bytes(), period) * period : 0;
    info->flags |= 0x3030;
    info->card[1] = info->card[2] = m_offset;
    return tAmrMoCard::Start(info);
}

void VControllerCard::SetupCodecForPexan(tagPEXANINFOSTRUCT *info)
{
    if (m_codec->GetSampleRate() != info->rxRate)
        m_codec->SetSampleRate(uint16_t(info->rxRate));
}

int32_t VControllerCard::OnStart(tagPEXANINFOSTRUCT *info)
{
    if (!VModemLine::OnStart(info))
        return 0;
    SetupCodecForPexan(info);
    uint32_t period = info->rxPeriodSamples * 2;
    if (!m_rxChannel.SetPhysicalAddress(m_rx.Physical(), info->rxBufferBytes, period) ||
        !m_txChannel.SetPhysicalAddress(m_tx.Physical(), info->txBufferBytes, period))
        return 0;
    m_tracer.rate = info->rxRate * 2;
    return 1;
}

int32_t VControllerCard::GetTransferBuffers(void *&rx, uint32_t &rxBytes, void *&tx,
                                            uint32_t &txBytes)
{
    rx = m_rx.Address();
    tx = m_tx.Address();
    rxBytes = m_listBuffers ? m_xfer : m_rx.Bytes();
    txBytes = m_listBuffers ? m_xfer : m_tx.Bytes();
    return rx && tx && rxBytes;
}

int32_t VControllerCard::Enable(tagPEXANINFOSTRUCT *info)
{
    if (!VModemLine::Enable(info))
        return 0;
    m_rxChannel.Start(0);
    // The callback gives the bytes left in the pass. When they do not move on, the base enable is
    // undone as well, so a failed Enable leaves neither half switched on.
    if (!WaitForReceive(
            [](tAmrMoCard *card) {
                return static_cast<VControllerCard *>(card)->m_rxChannel.GetPos(0);
            },
            64)) {
        m_rxChannel.Stop();
        VModemLine::Disable();
        return 0;
    }
    if (m_hookState == 0)
        m_txChannel.Start(0);
    return 1;
}

void VControllerCard::CallDuringPTCProcessing()
{
    // Transmit may be idle, because Enable starts it only when m_hookState is 0, so its list is
    // moved on only while it is active.
    m_rxChannel.KeepRunning();
    if (m_txChannel.IsActive())
        m_txChannel.KeepRunning();
}

int32_t VControllerCard::DispatchEvents(uint32_t events, uint32_t context)
{
    if (!(events & 0xFF))
        return 0;
    // One interrupt adds one to the count however many event bits it carries, and no ring or
    // period is passed on during a test.
    if (m_test) {
        // Counted, and the test's list kept going round.
        ++m_test->counter;
        if (events & 0x02)
            m_rxChannel.KeepRunning();
        if (events & 0x04)
            m_txChannel.KeepRunning();
        return 1;
    }
    if (m_suspended) {
        RingInterrupt(0);
        return 1;
    }
    if (events & 0x01)
        OnRingInterrupt(context);
    if ((events & 0x02) && m_enabled)
        m_rxChannel.KeepRunning();
    if ((events & 0x04) && m_enabled)
        m_txChannel.KeepRunning();
    // Comes after the list ends were moved on, so the channels have entries to run into before the
    // period work starts.
    if ((events & 0x02) && m_enabled)
        OnPTCInterrupt(context);
    return 1;
}

int VControllerCard::PollStatus(uint16_t port, int wide, uint16_t mask, uint16_t want,
                                uint32_t &worst)
{
    // A loop bound that is not positive falls back to 200000 polls. Success on the first read
    // counts as 1; a timeout records the whole bound in worst.
    uint32_t bound = m_loopBound > 0 ? uint32_t(m_loopBound) : 200000u;
    for (uint32_t n = 1; n <= bound; ++n)
        if (((wide ? _inpw(port) : _inp(port)) & mask) == want) {
            if (n > worst)
                worst = n;
            return 1;
        }
    if (bound > worst)
        worst = bound;
    return 0;
}

int VControllerCard::RegisterRequest(QRBUSBEXCHANGE *b, uint16_t base)
{
    // A 0 from here is not an error: IoControl then hands the request to the base card.
    if (!base)
        return 0;
    uint16_t at = uint16_t(base + b->address);
    if (b->code == kIoRead) {
        switch (b->space) {
        case 1:
            IoAnswer(b, _inp(at));
            return 1;
        case 3:
            IoAnswer(b, _inpd(at));
            return 1;
        case 10:
            if (b->address != 1 && b->address != 2)
                return 0;
            IoAnswer(b, (b->address == 1 ? m_txChannel : m_rxChannel).GetPos(1));
            return 1;
        default:
            return 0;
        }
    }
    if (b->code == kIoWrite && (b->space == 1 || b->space == 3)) {
        if (b->space == 1)
            _outp(at, uint8_t(IoValue(b)));
        else
            _outpd(at, IoValue(b));
        return 1;
    }
    return 0;
}

void VControllerCard::ValidatePCIConfiguration()
{
    // A base register of 1 holds just the PCI I/O-space flag and no address, so the recorded base
    // is written back with that flag added.
    if (m_config.ReadBaseAddress(0) == 1 && dwIOBase1()) {
        m_config.Control(0, 0);
        m_config.WriteBaseAddress(0, dwIOBase1() | 1);
        m_config.Control(0, 1);
    }
    if (m_config.ReadInterrupt() == 0 && m_interrupt.Connected())
        m_config.WriteInterrupt(uint8_t(dwIRQ()));
}

uint32_t ChannelEvents(uint16_t base, const ChannelStatusBits (&channels)[2])
{
    static const uint32_t kEvents[2][3] = {{0x02, 0x20, 0x08}, {0x04, 0x40, 0x10}};
    uint32_t events = 0;
    for (int n = 0; n < 2; ++n) {
        const ChannelStatusBits &c = channels[n];
        uint16_t port = uint16_t(base + c.block + c.status);
        uint8_t mask = uint8_t(c.period | c.last | c.fifo);
        uint8_t st = _inp(port);
        if (!(st & mask))
            continue;
        // Writes back just the handled bits that were read as set, so one that rises after the
        // read stays pending. Receive with its period and last bits set gives 0x02 | 0x20 = 0x22.
        _outp(port, uint8_t(st & mask));
        events |= (st & c.period ? kEvents[n][0] : 0) | (st & c.last ? kEvents[n][1] : 0) |
                  (st & c.fifo ? kEvents[n][2] : 0);
    }
    return events;
}

int32_t VControllerCard::EnableRing(int32_t on)
{
    VModemLine::EnableRing(0);
    if (on) {
        // The filter state is set and the codec armed before the controller's interrupt goes on,
        // so the first ring finds both ready. Switching off runs in the reverse order.
        m_ringState = 0;
        m_ringFilter = 1;
        m_codec->EnableRingDetection(1);
        RingInterrupt(1);
    } else {
        RingInterrupt(0);
        m_codec->EnableRingDetection(0);
    }
    return VModemLine::EnableRing(on);
}

int32_t VControllerCard::IoControl(QRBUSBEXCHANGE *b)
{
    if (!b)
        return -1;
    if (RegisterRequest(b, RegisterBase()))
        return 0;
    return tAmrMoCard::IoControl(b);
}

int32_t VControllerCard::ModemClose()
{
    if (!m_codec->IsStub())
        m_codec->EnableRingDetection(0);
    if (RegisterBase()) {
        RingInterrupt(0);
        m_rxChannel.Stop();
        m_txChannel.Stop();
        m_rxChannel.Reset();
        m_txChannel.Reset();
    }
    return tAmrMoCard::ModemClose();
}

int VControllerCard::PowerOffProcedure(uint32_t)
{
    // Without m_noWOR the codec's ring detection and the ring interrupt are left as they are when
    // the codec goes to sleep.
    if (m_noWOR) {
        m_codec->EnableRingDetection(0);
        RingInterrupt(0);
    }
    m_codec->Sleep();
    return 1;
}

// ---- list channels ------------------------------------------------------------------------

void PortBits16(uint16_t port, uint16_t set, uint16_t clear)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    // Clear is applied before set, so a bit given in both ends up set: 0x0013 with set 0x0004 and
    // clear 0x0003 becomes 0x0014. An interrupt between the read and the write could otherwise
    // have its own change to the register overwritten.
    _outpw(port, uint16_t((_inpw(port) & ~clear) | set));
    RestoreFlags(flags);
}

void PortBits32(uint16_t port, uint32_t set, uint32_t clear)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    _outpd(port, (_inpd(port) & ~clear) | set);
    RestoreFlags(flags);
}

int VListChannel::FillList(uint32_t phys, uint32_t bytes, uint32_t period)
{
    if (!m_list.Address())
        return 0;
    m_ring.Fill(static_cast<uint32_t *>(m_list.Address()), phys, bytes, period,
                m_layout.lengthInBytes);
    return m_ring.entries != 0;
}

int VListChannel::SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period)
{
    if (!HasList() || !Reset())
        return 0;
    _outpd(Port(m_layout.list), m_list.Physical());
    if (!FillList(phys, bytes, period))
        return 0;
    // The index counts from 0: a ring of 8 periods sets 7, so the channel ends after one pass
    // unless KeepRunning moves the end on.
    _outp(Port(m_layout.lvi), uint8_t(m_ring.entries - 1));
    return 1;
}

void VListChannel::KeepRunning()
{
    // Adding 31 modulo 32 steps back one entry: current 5 gives 4, current 0 gives 31. Before
    // programming, ring is 0 and the register is left alone.
    if (m_ring.ring)
        _outp(Port(m_layout.lvi), uint8_t((_inp(Port(m_layout.civ)) + 31) & 31));
}

int VListChannel::WaitByte(uint32_t offset, uint8_t mask, uint8_t want, uint32_t us,
                           const char *what)
{
    // The byte is tested before the first delay, so a condition that already holds costs no wait.
    for (uint32_t waited = 0; (_inp(Port(offset)) & mask) != want; waited += 10) {
        if (waited >= us) {
            printk(KERN_ERR "amrmo: channel %x: %s did not end.\n", m_block, what);
            return 0;
        }
        sysdep_udelay(10);
    }
    return 1;
}

int VControllerCard::ChangePTC(uint32_t samples)
{
    m_tracer.periodBytes = samples * 2;
    return 1;
}

void VControllerCard::PtcDpcProc(uint32_t context)
{
    DeliverLineReport(context);
    TracePeriods(m_rxChannel.GetPos(0), context);
}

void VControllerCard::OnStop()
{
    VModemLine::OnStop();
    m_rxChannel.Stop();
    m_txChannel.Stop();
}

int32_t VControllerCard::Disable()
{
    return VModemLine::Disable();
}

// ---- line ----------------------------------------------------------------------------------

int32_t VControllerCard::SetHookOn(int32_t hook)
{
    tAmrMoCard::SetHookOn(hook);
    if (hook == 0) {
        EnableRing(1);
        m_codec->SetHookState(1, m_pulseDigitActive);
        ConnectSpeaker(m_speakerVolume);
    } else {
        // Tested before SetHookState changes the state, so the channels stop just on a real change
        // from off hook to on hook. Pulse dialling switches the hook within a digit and must not
        // stop the stream.
        if (m_codec->GetHookState() && !m_pulseDigitActive) {
            m_txChannel.Stop();
            m_rxChannel.Stop();
        }
        m_codec->SetHookState(0, m_pulseDigitActive);
        if (m_codec->CheckForLineDetectFailure())
            m_codec->FixAfterLineFailure();
        ConnectSpeaker(0);
    }
    return 1;
}

void VControllerCard::DebugQuery(int32_t c)
{
    VModemLine::DebugQuery(c);
    if (c == 'R' || c == 'r')
        m_codec->Dump();
}

// ---- properties ---------------------------------------------------------------------------

int32_t VControllerCard::SetProp(uint32_t n, uintptr_t value)
{
    if (n == 4)
        return ChangePTC((uint32_t)value);
    if (n == 23)
        m_testSelector = (uint32_t)value;
    return tAmrMoCard::SetProp(n, value);
}

uintptr_t VControllerCard::GetProp(uint32_t n)
{
    switch (n) {
    case 0:
        // The list cards' buffers are whole rings, not rounded to periods.
        return tAmrMoCard::GetProp(0) | (m_listBuffers ? 0x4000u : 0u);
    case 11:
        return m_addDelay + m_delayAdd;
    case 23:
        // Reading this property runs the self-test, with the selector last stored through SetProp
        // 23.
        return OnTest();
    case 24:
        return 51;
    case 76:
        return m_txChannel.GetPos(1);
    case 77:
        return m_rxChannel.GetPos(1);
    default:
        return tAmrMoCard::GetProp(n);
    }
}

// ---- the codec past the shadow ---------------------------------------------------------------

void VControllerCard::ShadowedCodecWrite(int &direct, uint8_t reg, uint16_t value)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    // Register 255 goes out as 0x54 without direct being set, which selects the shadow; 0x54
    // itself goes out with direct set and reaches the codec. Interrupts are off because the
    // interrupt path can change the same flag through ClearCodecStatusDirect.
    if (reg == 255) {
        tAmrMoCard::DevIO_acWrite(0x54, value);
    } else {
        direct = 1;
        tAmrMoCard::DevIO_acWrite(reg, value);
        direct = 0;
    }
    RestoreFlags(flags);
}

uint16_t VControllerCard::ClearCodecStatusDirect(int &direct)
{
    if (m_codec->IsStub())
        return 0;
    // The earlier value is put back rather than 0, so a caller already working in direct mode
    // keeps it.
    int was = direct;
    direct = 1;
    uint16_t r = uint16_t(m_codec->ClearInterruptStatus());
    direct = was;
    return r;
}

// ---- self-test --------------------------------------------------------------------------------

void VControllerCard::FillTestPage(uint32_t *words, uint32_t count)
{
    // Both 16-bit halves carry the index: word 3 is 0x00030003.
    for (uint32_t i = 0; i < count; ++i)
        words[i] = (i << 16) | (i & 0xFFFF);
}

uint32_t VControllerCard::DMATest(VCardChannel &channel, int)
{
    // Needs m_test, which RunSelfTest holds while the channels run. Leftover status is
    // acknowledged before the channel starts, so that it is not counted as part of this run.
    m_test->counter = 0;
    ClearStatus();
    VPageBlock *page = m_test->pages;
    FillTestPage(static_cast<uint32_t *>(page->Address()), page->Bytes() / 4);
    channel.SetPhysicalAddress(page->Physical(), m_testBytes, m_testPeriod);
    channel.Start(1);
    for (int ms = 0; ms < 500; ++ms) {
        sysdep_mdelay(1);
        if (channel.IsActive())
            channel.GetPos(1);
    }
    channel.Stop();
    if (m_testSettle)
        sysdep_mdelay(m_testSettle);
    // A list channel reports 0x80 while it is active, so this waits for the halt, at most another
    // 500 ms.
    for (int ms = 0; ms < 500 && (channel.State() & 0xC0); ++ms)
        sysdep_mdelay(1);
    ClearStatus();
    uint32_t count = m_test->counter;
    m_lastTestCount = count;
    switch (m_testSelector) {
    case 0:
        return TestPasses(count);
    case 1:
        return count;
    case 2:
    case 3:
        // With the default 16-byte period an interrupt stands for 8 samples, so count * 8 * 1000 /
        // 500 is samples a second: 600 interrupts give 9600.
        return count * 8000 / 500;
    default:
        return 0;
    }
}

uint32_t VControllerCard::OnTest()
{
    // m_test is passed by reference so that the record becomes visible to DispatchEvents for the
    // length of the runs.
    return RunSelfTest(
        m_test, m_testSelector, m_testPages, false, [](tAmrMoCard *card, int direction) {
            VControllerCard *self = static_cast<VControllerCard *>(card);
            return self->DMATest(direction ? self->m_txChannel : self->m_rxChannel, direction);
        });
}
