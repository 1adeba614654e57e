// The ICH modem controller card.
#include "ich/ich_card.h"

#include "base/card_sysdep.h"
#include "controller/registry/registry.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

using namespace cvamr;

namespace
{

// Drives the modem half of the ICH controller: bringing up the link, codec access, two DMA
// channels, interrupts, wake-up and a self-test. Start checks the rates, OnStart programs the
// codec and both descriptor lists, and Enable sets the channels running. From then on each
// completed receive period raises an interrupt, which moves the channels' last valid index along
// and starts period processing. Global control and status are shared with the interrupt handler,
// so their read-modify-write sequences run with interrupts off. Without a register base, reads
// through tICHRegSet answer all ones and writes do nothing.
constexpr uint32_t kGlobalControl = 0x3C;
constexpr uint32_t kGlobalStatus = 0x40;
constexpr uint32_t kSemaphore = 0x44;
constexpr uint32_t kResetWaitUs = 10000; // bound of the warm and channel resets

uint32_t now_us()
{
    return sysdep_get_utime();
}

} // namespace

// ---- registers -------------------------------------------------------------------------------

void tICHRegSet::dwWriteDirect(uint32_t offset, uint32_t value)
{
    if (!base)
        return;
    // With control16 set, global control is written as a 16-bit port, so the upper half of value
    // is dropped for this one register.
    if (control16 && offset == kGlobalControl)
        _outpw(uint16_t(base + offset), uint16_t(value));
    else
        _outpd(uint16_t(base + offset), value);
}

uint32_t tICHRegSet::dwRead(uint32_t offset)
{
    return base ? _inpd(uint16_t(base + offset)) : 0xFFFFFFFFu;
}

uint16_t tICHRegSet::ClearInterruptStatus(tModemCodec *codec)
{
    if (!base)
        return 0;
    uint32_t status = dwRead(kGlobalStatus);
    // All ones is what an absent controller reads as; taking it as events would report every
    // source at once.
    if (status == 0xFFFFFFFFu)
        return 0;
    // The codec's own ring source is cleared before the controller's status bit, so the same ring
    // does not set that bit again. The handler passes null while suspended to leave the codec
    // alone.
    if (codec)
        codec->ClearInterruptStatus();
    uint32_t control = dwRead(kGlobalControl);
    uint16_t events = 0;
    if (status & 0x0C01) {
        unsigned long flags;
        SaveFlags(flags);
        Cli();
        // Status bits are cleared by writing them back as 1; bits 5-7 are left out of the write.
        _outpd(uint16_t(base + kGlobalStatus), status & ~0xE0u);
        RestoreFlags(flags);
        // An event is reported only if its control bit enables it, though all are acknowledged.
        // Status 0x401 with control 0x01 yields just 0x01, the ring event.
        if ((status & 0x001) && (control & 0x01))
            events |= 0x01;
        if ((status & 0x400) && (control & 0x10))
            events |= 0x80;
        if ((status & 0x800) && (control & 0x20))
            events |= 0x100;
    }
    // Maps the same three channel status bits to separate event bits for receive (block 0x00) and
    // transmit (block 0x10). A transmit status of 0x18, for instance, becomes 0x10 | 0x04 = 0x14.
    struct {
        uint32_t block;
        uint16_t fifo, done, last;
    } channels[2] = {{0x00, 0x08, 0x02, 0x20}, {0x10, 0x10, 0x04, 0x40}};
    for (const auto &c : channels) {
        uint8_t sr = _inp(uint16_t(base + c.block + 6));
        if (sr & 0x1C) {
            // Writing the bits back acknowledges exactly those seen, so one that arrives after the
            // read stays pending for the next pass.
            _outp(uint16_t(base + c.block + 6), uint8_t(sr & 0x1C));
            if (sr & 0x10)
                events |= c.fifo;
            if (sr & 0x08)
                events |= c.done;
            if (sr & 0x04)
                events |= c.last;
        }
    }
    return events;
}

// ---- DMA channels
// ---------------------------------------------------------------------------------

VICHDMAChannel::VICHDMAChannel(tICHRegSet &regs, uint32_t block)
    : m_regs(regs), m_block(block), m_list(1)
{
}

VICHDMAChannel::~VICHDMAChannel() {}

int VICHDMAChannel::Reset()
{
    uint16_t control = uint16_t(m_regs.base + m_block + 0x0B);
    _outp(control, 2);
    // Bit 1 clears itself when the reset is done; the wait gives up after about 10 ms.
    for (uint32_t waited = 0; _inp(control) & 2; waited += 10) {
        if (waited >= kResetWaitUs) {
            printk(KERN_ERR "amrmo: ICH channel %x: the register reset did not end.\n", m_block);
            return 0;
        }
        sysdep_udelay(10);
    }
    return 1;
}

int VICHDMAChannel::SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period)
{
    // Reset comes first because it wipes the channel registers, including the list address written
    // next. The channel is only prepared here; Start sets it running.
    if (!m_list.Address() || !Reset())
        return 0;
    _outpd(uint16_t(m_regs.base + m_block), m_list.Physical());
    m_ring.Fill(static_cast<uint32_t *>(m_list.Address()), phys, bytes, period);
    if (!m_ring.entries)
        return 0;
    // The register takes the index of the last valid descriptor, not a count: 32 entries are
    // written as 31.
    _outp(uint16_t(m_regs.base + m_block + 5), uint8_t(m_ring.entries - 1));
    return 1;
}

int VICHDMAChannel::Start()
{
    uint16_t control = uint16_t(m_regs.base + m_block + 0x0B);
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    _outp(control, uint8_t(_inp(control) | 0x15));
    RestoreFlags(flags);
    // Success means the control byte reads back as exactly 0x15; the wait is bounded at 50 steps
    // of 40 us, about 2 ms.
    for (int i = 0; i < 50; ++i) {
        if (_inp(control) == 0x15)
            return 1;
        sysdep_udelay(40);
    }
    return 0;
}

void VICHDMAChannel::Stop()
{
    // Zeroed before the hardware is halted, so an interrupt arriving in between finds
    // KeepTransferRunning inactive and does not extend the transfer.
    m_ring.ring = 0;
    uint16_t control = uint16_t(m_regs.base + m_block + 0x0B);
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    _outp(control, uint8_t(_inp(control) & 0xE2));
    RestoreFlags(flags);
}

void VICHDMAChannel::KeepTransferRunning()
{
    if (!m_ring.period || !m_ring.ring)
        return;
    uint8_t civ = _inp(uint16_t(m_regs.base + m_block + 4));
    // Puts the last valid index one behind the current one, modulo 32, so the channel never
    // catches up with it and keeps cycling. Current 5 gives 4, current 0 gives 31.
    _outp(uint16_t(m_regs.base + m_block + 5), uint8_t((civ + 31) & 31));
}

uint32_t VICHDMAChannel::GetPos(int done)
{
    uint8_t civ = _inp(uint16_t(m_regs.base + m_block + 4));
    // The register counts remaining 16-bit samples, hence the doubling to bytes below.
    uint16_t left = _inpw(uint16_t(m_regs.base + m_block + 8));
    uint32_t position = m_ring.Position(civ, uint32_t(left) * 2);
    // With done set the ring position itself is returned, otherwise the rest of the ring: position
    // 1024 in a ring of 4096 bytes gives 3072.
    return done ? position : m_ring.ring - position;
}

int VICHDMAChannel::IsActive()
{
    // Status bit 0 set means the channel is halted.
    return !(State() & 1);
}

uint8_t VICHDMAChannel::State()
{
    return _inp(uint16_t(m_regs.base + m_block + 6));
}

// ---- chipset wake-up
// ---------------------------------------------------------------------------------

int tICHPMController::Initialize(uint32_t device, uint32_t function, uint16_t status,
                                 uint16_t enable, uint16_t mask, int force)
{
    m_status = status;
    m_enable = enable;
    m_mask = mask;
    if (!m_base) {
        uint32_t v = ReadPCIRegister(0, device, function, 0x40) & 0xFFFF;
        // Accepts only a register marked as an I/O base: 0x0401 gives base 0x0400, while 0 or
        // 0x0403 leaves m_base 0 and turns the other methods into no-ops.
        if ((v & 0x7F) == 1)
            m_base = uint16_t(v & 0xFF80);
        if (m_base) {
            uint16_t en = 0;
            ReadDirect(m_enable, en);
            // Wake-up is used only if its enable bit was already set on entry, or when forced. It
            // is then switched off for as long as the card is running.
            m_enabled = (en & m_mask) || force;
            if (m_enabled)
                DisableWakeUp();
        }
    }
    return m_base && m_enabled;
}

int tICHPMController::ReadDirect(uint16_t offset, uint16_t &value)
{
    if (!m_base)
        return 0;
    value = _inpw(uint16_t(m_base + offset));
    return 1;
}

int tICHPMController::WriteDirect(uint16_t offset, uint16_t value)
{
    if (!m_base)
        return 0;
    _outpw(uint16_t(m_base + offset), value);
    return 1;
}

int tICHPMController::EnableWakeUp()
{
    if (!m_base)
        return 0;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    int r = 0;
    uint16_t en = 0, st = 0;
    ReadDirect(m_enable, en);
    if (!(en & m_mask)) {
        ReadDirect(m_status, st);
        // A stale status bit would signal a wake-up as soon as the enable bit is set, so it is
        // cleared and checked first. If it stays set, wake-up remains off and 0 is returned, as it
        // also is when wake-up was already enabled.
        if (st & m_mask) {
            WriteDirect(m_status, m_mask);
            ReadDirect(m_status, st);
        }
        if (!(st & m_mask)) {
            WriteDirect(m_enable, uint16_t(en | m_mask));
            r = 1;
        }
    }
    RestoreFlags(flags);
    return r;
}

void tICHPMController::DisableWakeUp()
{
    if (!IsEnabled())
        return;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    uint16_t en = 0;
    ReadDirect(m_enable, en);
    if (en & m_mask)
        WriteDirect(m_enable, uint16_t(en & ~m_mask));
    RestoreFlags(flags);
}

int tICHPMController::ClearStatus()
{
    uint16_t st = 0;
    if (!ReadDirect(m_status, st) || !st)
        return 0;
    // Writing the value back clears every bit that was set, not only the one in m_mask.
    WriteDirect(m_status, st);
    return 1;
}

int tICHPMController::IsWakeUpEnabled()
{
    uint16_t en = 0;
    return IsEnabled() && ReadDirect(m_enable, en) && (en & m_mask);
}

// ---- the card
// ----------------------------------------------------------------------------------------

VICHMOCard::VICHMOCard(pci_dev *dev, uint32_t deviceNumber)
    : tAmrMoCard(dev, deviceNumber), m_mi(m_regs, 0x00), m_mo(m_regs, 0x10), m_rx(4), m_tx(4)
{
    // The variant later selects the wake-up registers in InitHw and the platform name; an unknown
    // or null device becomes 0 and gets no wake-up handling.
    switch (dev ? dev->device : 0) {
    case 0x2416:
        m_variant = 1;
        break;
    case 0x2426:
        m_variant = 2;
        break;
    case 0x7196:
        m_variant = 3;
        break;
    case 0x2446:
        m_variant = 4;
        break;
    case 0x9178:
        m_variant = 6;
        break;
    default:
        m_variant = 0;
        break;
    }
}

VICHMOCard::~VICHMOCard()
{
    delete m_test;
}

const char *VICHMOCard::PlatformName()
{
    return m_platform;
}

void VICHMOCard::GlobalControl(uint32_t set, uint32_t clear)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    uint32_t v = m_regs.dwRead(kGlobalControl);
    // Bits are cleared before others are set, so a bit named in both arguments ends up set.
    m_regs.dwWriteDirect(kGlobalControl, (v & ~clear) | set);
    RestoreFlags(flags);
}

int VICHMOCard::WaitWarmReset()
{
    // Bit 2 starts the warm reset and drops by itself when the reset is over, which is what the
    // loop waits for.
    GlobalControl(4, 0);
    for (uint32_t waited = 0; m_regs.dwRead(kGlobalControl) & 4; waited += 10) {
        if (waited >= kResetWaitUs) {
            printk(KERN_ERR "amrmo: ICH warm reset did not end.\n");
            return 0;
        }
        sysdep_udelay(10);
    }
    return 1;
}

int VICHMOCard::InitializeIOSpace(int &primaryPresent, int &secondaryPresent)
{
    primaryPresent = secondaryPresent = 0;
    m_regs.Initialize(uint16_t(dwIOBase2()));
    m_ioBase = dwIOBase1();
    m_select = kPrimaryCodec;
    uint32_t status = m_regs.dwRead(kGlobalStatus);
    uint32_t control = m_regs.dwRead(kGlobalControl);
    // Status bits 8 and 9 tell that the primary and secondary codec are ready. With neither ready,
    // a running link first gets a warm reset; if that does not help, it is shut down for 2 ms so
    // that the cold start below is taken.
    if (!(status & 0x300)) {
        if (control & 2)
            WaitWarmReset();
        if (!(m_regs.dwRead(kGlobalStatus) & 0x300)) {
            m_regs.dwWriteDirect(kGlobalControl, (control & ~2u) | 8u);
            sysdep_mdelay(2);
        }
    }
    control = m_regs.dwRead(kGlobalControl);
    // No controller answers at this address. This is the only failure; a missing codec is reported
    // through the two flags with a return of 1.
    if (control == 0xFFFFFFFFu)
        return 0;
    if (control & 8) {
        control &= ~8u;
        m_regs.dwWriteDirect(kGlobalControl, control);
    }
    // Bit 1 clear means the link is held in reset and needs a cold start; a link already running
    // gets only a warm reset.
    if (!(control & 2)) {
        m_regs.dwWriteDirect(kGlobalControl, control | 2);
        m_regs.dwRead(kGlobalControl);
        uint32_t wanted = 0x300;
        uint32_t start = now_us();
        tGenericModemCodec probe(this);
        while (now_us() - start < 1000000u) {
            uint32_t ready = m_regs.dwRead(kGlobalStatus) & 0x300;
            if ((ready & wanted) == wanted)
                break;
            // Waiting the full second for a secondary codec is pointless if the primary one can
            // already serve as modem, so types 3 and 4 lower the goal to 0x100. With an audio-only
            // primary, type 2, the wait goes on because the modem may be the secondary.
            if (ready == 0x100 && wanted == 0x300) {
                m_select = kPrimaryCodec;
                int type = DetectCodecType(&probe, nullptr);
                if (type == 3 || type == 4)
                    wanted = 0x100;
            }
            sysdep_udelay(100);
        }
    } else {
        WaitWarmReset();
    }
    status = m_regs.dwRead(kGlobalStatus);
    primaryPresent = (status & 0x100) != 0;
    secondaryPresent = (status & 0x200) != 0;
    // In mixed mode a lone secondary codec is reported as the primary one.
    if (m_mixedMode && secondaryPresent && !primaryPresent) {
        primaryPresent = 1;
        secondaryPresent = 0;
    }
    switch (m_variant) {
    case 1:
        m_platform = "ICH 82801AA";
        break;
    case 2:
        m_platform = "ICH0 82801AB";
        break;
    case 3:
        m_platform = "Banister";
        break;
    case 4:
        m_platform = "ICH2";
        break;
    case 6:
        m_platform = "Standard Microsystem";
        break;
    default:
        m_platform = "Unknown ICH";
        break;
    }
    return 1;
}

int VICHMOCard::ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    if (!m_ioBase)
        return 0;
    // Bounds the busy-wait by poll count, with 200000 standing in until a calibrated bound exists.
    // On timeout value stays untouched, which acRead relies on for its default.
    uint32_t bound = m_loopBound > 0 ? uint32_t(m_loopBound) : 200000u;
    for (uint32_t polls = 1; polls <= bound; ++polls) {
        if (!(_inp(uint16_t(m_regs.base + kSemaphore)) & 1)) {
            // worst and m_semaphoreMax only ever grow, so they keep the longest wait seen by the
            // caller and by the card.
            if (polls > worst)
                worst = polls;
            if (polls > m_semaphoreMax)
                m_semaphoreMax = polls;
            // The secondary codec's registers sit 0x80 above the primary's: register 0x40 of the
            // secondary is at offset 0xC0.
            uint16_t port = uint16_t(m_ioBase + reg + (m_select == kSecondaryCodec ? 0x80 : 0));
            value = _inpw(port);
            _outp(uint16_t(m_regs.base + kSemaphore), 0);
            return 1;
        }
    }
    ++m_semaphoreTimeouts;
    return 0;
}

int VICHMOCard::WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst)
{
    if (!m_ioBase)
        return 0;
    uint32_t bound = m_loopBound > 0 ? uint32_t(m_loopBound) : 200000u;
    for (uint32_t polls = 1; polls <= bound; ++polls) {
        if (!(_inp(uint16_t(m_regs.base + kSemaphore)) & 1)) {
            if (polls > worst)
                worst = polls;
            if (polls > m_semaphoreMax)
                m_semaphoreMax = polls;
            uint16_t port = uint16_t(m_ioBase + reg + (m_select == kSecondaryCodec ? 0x80 : 0));
            _outpw(port, value);
            return 1;
        }
    }
    ++m_semaphoreTimeouts;
    return 0;
}

int32_t VICHMOCard::InitHw()
{
    VParametersKey key("HWDriver");
    if (key.dwGet("Opt.IchBios", 0)) {
        if (m_variant == 1 || m_variant == 2 || m_variant == 4)
            m_pm.Initialize(31, 0, 0x28, 0x2A, 0x20, 0);
        else if (m_variant == 3)
            m_pm.Initialize(7, 3, 0x0C, 0x0E, 0x2000, 0);
    }
    // Loaded ahead of the base bring-up because InitializeIOSpace consults m_mixedMode.
    m_mixedMode = (uint32_t)key.dwGet("Opt.MixedMode", 0);
    m_disableACOff = (uint32_t)key.dwGet("Opt.DisableACOff", 0);
    int32_t r = tAmrMoCard::InitHw();
    if (r == 0)
        InitializeRegisters();
    return r;
}

int VICHMOCard::InitializeRegisters()
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    // Masking out 0x0C01 keeps this write from acknowledging pending events; the call below then
    // clears them together with the codec's own source.
    m_regs.dwWriteDirect(kGlobalStatus, m_regs.dwRead(kGlobalStatus) & ~0x20000u & ~0x0C01u);
    RestoreFlags(flags);
    m_regs.ClearInterruptStatus(m_codec);
    return 1;
}

int32_t VICHMOCard::ModemOpen(VPexanHWClient *client, VModemLine *&card)
{
    int32_t r = tAmrMoCard::ModemOpen(client, card);
    if (r == 0)
        m_pm.DisableWakeUp();
    return r;
}

int32_t VICHMOCard::ModemClose()
{
    // m_codec is used without a null check throughout, as the stub stands in when there is no
    // modem codec.
    if (m_ioBase && !m_codec->IsStub())
        m_codec->EnableRingDetection(0);
    if (m_regs.base) {
        // The interrupt enables go off before the channels are reset, so no event is reported from
        // channels being torn down.
        GlobalControl(0, 0x31);
        m_mi.Reset();
        m_mo.Reset();
    }
    if (!m_codec->IsStub()) {
        unsigned long flags;
        SaveFlags(flags);
        Cli();
        m_codec->WriteRegister(0x3C, 0);
        RestoreFlags(flags);
    }
    m_pm.ClearStatus();
    // The link is shut off only when nobody else needs it: a primary modem codec, no audio codec
    // and no option against it, or an automatic test. Clearing bit 1 makes the next bring-up a
    // cold start.
    if ((m_select == kPrimaryCodec && !m_audio && !m_codec->IsStub() && !m_disableACOff) ||
        m_autoTest)
        GlobalControl(8, 2);
    return tAmrMoCard::ModemClose();
}

// ---- streaming
// ------------------------------------------------------------------------------------

int32_t VICHMOCard::Start(tagPEXANINFOSTRUCT *info)
{
    // Both directions must run at one rate because a single codec rate register is programmed for
    // them.
    if (info->rxRate != info->txRate ||
        (info->rxRate != 8000 && info->rxRate != 9600 && info->rxRate != 12000)) {
        info->status = kPexanNoBuffers;
        return kPexanNoBuffers;
    }
    uint32_t period = info->rxPeriodSamples * 2;
    // Rounds the transfer size to whole periods within 16384 bytes. A zero period gives 0, and
    // GetTransferBuffers then fails.
    m_xfer = period ? DescriptorRing::Periods(16384, period) * period : 0;
    m_started = 1;
    info->flags |= 0x3030;
    info->card[1] = info->card[2] = m_offset;
    return tAmrMoCard::Start(info);
}

int32_t VICHMOCard::GetTransferBuffers(void *&rx, uint32_t &rxBytes, void *&tx, uint32_t &txBytes)
{
    rx = m_rx.Address();
    tx = m_tx.Address();
    rxBytes = txBytes = m_xfer;
    return rx && tx && m_xfer;
}

void VICHMOCard::SetupCodecForPexan(tagPEXANINFOSTRUCT *info)
{
    // A failed read returns 0, which differs from every accepted rate, so the rate is then
    // written.
    if (m_codec->GetSampleRate() != info->rxRate)
        m_codec->SetSampleRate(uint16_t(info->rxRate));
}

int32_t VICHMOCard::OnStart(tagPEXANINFOSTRUCT *info)
{
    if (!VModemLine::OnStart(info))
        return 0;
    SetupCodecForPexan(info);
    uint32_t period = info->rxPeriodSamples * 2;
    // Both lists use the receive period, so the directions advance in equal steps. Nothing moves
    // until Enable starts the channels.
    if (!m_mi.SetPhysicalAddress(m_rx.Physical(), info->rxBufferBytes, period) ||
        !m_mo.SetPhysicalAddress(m_tx.Physical(), info->txBufferBytes, period))
        return 0;
    return 1;
}

int32_t VICHMOCard::Enable(tagPEXANINFOSTRUCT *info)
{
    if (!VModemLine::Enable(info))
        return 0;
    m_mi.Start();
    // Receive has to show progress before the stream counts as enabled; otherwise the channel is
    // stopped and the base class's Enable undone.
    if (!WaitForReceive(
            [](tAmrMoCard *card) { return static_cast<VICHMOCard *>(card)->m_mi.GetPos(0); }, 64)) {
        m_mi.Stop();
        VModemLine::Disable();
        return 0;
    }
    // m_hookState 0 is off hook. On hook, only the receive channel runs.
    if (m_hookState == 0)
        m_mo.Start();
    return 1;
}

int VICHMOCard::ChangePTC(uint32_t samples)
{
    m_tracer.bufferBytes = 0;
    m_tracer.periodBytes = samples * 2;
    m_started = 0;
    return 1;
}

void VICHMOCard::PtcDpcProc(uint32_t context)
{
    DeliverLineReport(context);
    TracePeriods(m_mi.GetPos(0), context);
}

void VICHMOCard::CallDuringPTCProcessing()
{
    m_mi.KeepTransferRunning();
    // Transmit may be stopped while receive goes on, as it is on hook, and must not be extended
    // then.
    if (m_mo.IsActive())
        m_mo.KeepTransferRunning();
}

void VICHMOCard::OnStop()
{
    VModemLine::OnStop();
    m_mo.Stop();
    m_mi.Stop();
}

int32_t VICHMOCard::Disable()
{
    return VModemLine::Disable();
}

// ---- line state ---------------------------------------------------------------------------------

int32_t VICHMOCard::SetHookOn(int32_t hook)
{
    tAmrMoCard::SetHookOn(hook);
    // The argument is inverted against the codec's: 0 takes the line off hook, anything else puts
    // it on hook.
    if (hook == 0) {
        m_codec->SetHookState(1, m_pulseDigitActive);
        ConnectSpeaker(m_speakerVolume);
    } else {
        // Transmit stops only on a real hang-up. During a pulse digit the hook toggles many times
        // and the stream has to continue.
        if (m_codec->GetHookState() && !m_pulseDigitActive && m_prop57 == 0)
            m_mo.Stop();
        m_codec->SetHookState(0, m_pulseDigitActive);
        if (m_codec->CheckForLineDetectFailure())
            m_codec->FixAfterLineFailure();
        ConnectSpeaker(0);
    }
    return 1;
}

int32_t VICHMOCard::EnableRing(int32_t on)
{
    VModemLine::EnableRing(0);
    if (on) {
        // The ring state is reset and the codec prepared before control bit 0 lets ring events
        // through, so the first interrupt meets fresh state. Switching off goes the other way,
        // gate first.
        m_ringState = 0;
        m_ringFilter = 1;
        m_codec->EnableRingDetection(1);
        GlobalControl(1, 0);
    } else {
        GlobalControl(0, 1);
        m_codec->EnableRingDetection(0);
    }
    return VModemLine::EnableRing(on);
}

// ---- interrupts
// ---------------------------------------------------------------------------------------

int32_t VICHMOCard::OnHardwareInterrupt(uint32_t context, uint32_t)
{
    uint16_t events = m_regs.ClearInterruptStatus(m_suspended ? nullptr : m_codec);
    // Returning 0 tells that the interrupt was not from this card.
    if (!events)
        return 0;
    // During a self-test interrupts are only counted and normal stream handling is skipped.
    if (m_test) {
        OnTestingHardwareInterrupt();
        return 1;
    }
    if (m_suspended) {
        // While suspended, only the ring enable is dropped, so the source cannot keep
        // interrupting.
        GlobalControl(0, 1);
        return 1;
    }
    if (events & 0x01)
        OnRingInterrupt(context);
    // Both channels are extended before any period processing, so long processing cannot let one
    // run into its last descriptor.
    if ((events & 0x02) && m_enabled)
        m_mi.KeepTransferRunning();
    if ((events & 0x04) && m_enabled)
        m_mo.KeepTransferRunning();
    if ((events & 0x02) && m_enabled)
        OnPTCInterrupt(context);
    return 1;
}

void VICHMOCard::OnTestingHardwareInterrupt()
{
    ++m_test->counter;
}

void VICHMOCard::RingDpcProc(uint32_t context)
{
    tAmrMoCard::RingDpcProc(context);
    m_pm.ClearStatus();
}

void VICHMOCard::OnPowerRequestComplete(uint32_t) {}

int VICHMOCard::OnOscillatorSignaled(uint32_t)
{
    return 0;
}

void VICHMOCard::DebugQuery(int32_t c)
{
    VModemLine::DebugQuery(c);
    if (c == 'R' || c == 'r') {
        m_regs.Dump();
        m_codec->Dump();
    }
}

// ---- properties and diagnostics
// ---------------------------------------------------------------------------

int32_t VICHMOCard::SetProp(uint32_t n, uintptr_t value)
{
    if (n == 4)
        return ChangePTC((uint32_t)value);
    // Stores what the self-test should report and then still passes the value on to the base
    // class; reading property 23 runs the test.
    if (n == 23)
        m_testSelector = (uint32_t)value;
    if (n == 99) {
        unsigned long flags;
        SaveFlags(flags);
        Cli();
        // The event bits are masked out so that switching 0x20000 does not acknowledge pending
        // interrupts.
        uint32_t st = m_regs.dwRead(kGlobalStatus) & ~0x0C01u;
        m_regs.dwWriteDirect(kGlobalStatus, value ? st | 0x20000 : st & ~0x20000u);
        RestoreFlags(flags);
        return 1;
    }
    return tAmrMoCard::SetProp(n, value);
}

uintptr_t VICHMOCard::GetProp(uint32_t n)
{
    switch (n) {
    case 0:
        return tAmrMoCard::GetProp(0) | 0x4000;
    case 11:
        return m_addDelay + 83;
    case 23:
        // Reading this property runs the whole DMA test and blocks for at least half a second per
        // channel tested.
        return OnTest();
    case 24:
        return 51;
    case 76:
        return m_mo.GetPos(1);
    case 77:
        return m_mi.GetPos(1);
    case 99:
        return (uintptr_t)m_pm.IsWakeUpEnabled();
    default:
        return tAmrMoCard::GetProp(n);
    }
}

int32_t VICHMOCard::IoControl(QRBUSBEXCHANGE *b)
{
    if (!b)
        return -1;
    uint32_t value = IoValue(b);
    uint16_t at = uint16_t(m_regs.base + b->address);
    if (b->code == kIoRead && m_regs.base) {
        switch (b->space) {
        case 1:
            IoAnswer(b, _inp(at));
            return 0;
        case 3:
            IoAnswer(b, _inpd(at));
            return 0;
        case 10:
            if (b->address == 1 || b->address == 2) {
                // Address 1 answers the transmit position and 2 the receive position, the reverse
                // of the channels' register order.
                IoAnswer(b, (b->address == 1 ? m_mo : m_mi).GetPos(1));
                return 0;
            }
            break;
        case 200: {
            uint16_t v = 0;
            if (m_pm.ReadDirect(uint16_t(b->address & 0xFF), v)) {
                IoAnswer(b, v);
                return 0;
            }
            break;
        }
        default:
            break;
        }
    } else if (b->code == kIoWrite && m_regs.base) {
        switch (b->space) {
        case 1:
            _outp(at, uint8_t(value));
            return 0;
        case 3:
            // Goes through dwWriteDirect rather than straight to the port, so the 16-bit rule for
            // global control also holds here.
            m_regs.dwWriteDirect(b->address, value);
            return 0;
        case 200:
            if (m_pm.WriteDirect(uint16_t(b->address & 0xFF), uint16_t(value)))
                return 0;
            break;
        default:
            break;
        }
    }
    return tAmrMoCard::IoControl(b);
}

// ---- suspend, resume, power-down
// ----------------------------------------------------------------------

int32_t VICHMOCard::OnSuspend()
{
    m_keepState = 0;
    return tAmrMoCard::OnSuspend();
}

int32_t VICHMOCard::OnResume()
{
    m_pm.DisableWakeUp();
    m_pm.ClearStatus();
    return tAmrMoCard::OnResume();
}

int VICHMOCard::PowerOffProcedure(uint32_t)
{
    m_pm.ClearStatus();
    m_pm.DisableWakeUp();
    if (m_noWOR)
        m_codec->EnableRingDetection(0);
    GlobalControl(0x8000, 0);
    // A secondary modem codec without these audio options is left awake unless the power state is
    // 3; only the interrupt enables are cleared.
    if (m_powerState != 3 && m_select == kSecondaryCodec && m_audioOpt != 1 && m_audioOpt != 2) {
        GlobalControl(0, 0x31);
        return 1;
    }
    m_codec->Sleep();
    // Sampled before the write below because bit 16 is needed later to decide about the audio
    // codec.
    uint32_t status = m_regs.dwRead(kGlobalStatus);
    {
        unsigned long flags;
        SaveFlags(flags);
        Cli();
        m_regs.dwWriteDirect(kGlobalStatus, (status & ~0x0C01u) | 0x20000);
        RestoreFlags(flags);
    }
    if (m_select == kPrimaryCodec) {
        // Gives the codec 2 ms to act on Sleep before the link it listens on is turned off.
        sysdep_mdelay(2);
        GlobalControl(0, 0x31);
        if (!m_noD3Cold)
            GlobalControl(8, 2);
        return 1;
    }
    GlobalControl(0, 0x31);
    if (!m_audio || (m_audioOpt != 1 && m_audioOpt != 2 && !(status & 0x10000)))
        return 1;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    // The audio codec shares the link and must get its power-down value before the link goes off.
    // tAudioCodec switches the slot for this write, hence interrupts off.
    m_audio->WriteRegister(0x26, m_noD3Cold ? 0x1000 : 0x3F00);
    RestoreFlags(flags);
    if (!m_noD3Cold) {
        sysdep_mdelay(2);
        GlobalControl(8, 2);
    }
    // Old status is cleared first, because EnableWakeUp refuses to arm while its status bit stays
    // set.
    m_pm.ClearStatus();
    if (m_audioOpt == 1)
        m_pm.EnableWakeUp();
    return 1;
}

// ---- self-test
// -----------------------------------------------------------------------------------------

uint32_t VICHMOCard::DMATest(VICHDMAChannel &channel, int)
{
    m_test->counter = 0;
    m_regs.ClearInterruptStatus(nullptr);
    VPageBlock *page = m_test->pages;
    uint32_t *words = static_cast<uint32_t *>(page->Address());
    for (uint32_t i = 0; i < 1024; ++i)
        words[i] = (i << 16) | i;
    channel.SetPhysicalAddress(page->Physical(), 4096, 128);
    channel.Start();
    for (int ms = 0; ms < 500; ++ms) {
        sysdep_mdelay(1);
        // Extended from here because the test branch of the interrupt handler only counts and does
        // not keep the channel going.
        channel.KeepTransferRunning();
        channel.GetPos(1);
    }
    channel.Stop();
    for (int ms = 0; ms < 500 && channel.State() != 0; ++ms) {
        m_regs.ClearInterruptStatus(nullptr);
        // Bit 0 only says the channel is halted, so the drain is over once no other status bit
        // remains.
        if ((channel.State() & ~1u) == 0)
            break;
        sysdep_mdelay(1);
    }
    m_regs.ClearInterruptStatus(nullptr);
    uint32_t count = m_test->counter;
    switch (m_testSelector) {
    case 0:
        // A 128-byte period holds 64 samples, so 9600 samples per second complete 75 periods in
        // 500 ms; the test accepts four either way.
        return count >= 71 && count <= 79;
    case 1:
        return count;
    case 2:
    case 3:
        // Scales the count by 16, so 75 interrupts are reported as 1200.
        return count * 8000 / 500;
    default:
        return 0;
    }
}

uint32_t VICHMOCard::OnTest()
{
    return RunSelfTest(m_test, m_testSelector, 1, true, [](tAmrMoCard *card, int direction) {
        VICHMOCard *self = static_cast<VICHMOCard *>(card);
        return self->DMATest(direction ? self->m_mo : self->m_mi, direction);
    });
}
