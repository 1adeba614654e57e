// The hardware instance: binding, start and stop, the period path, the
// property table and the pulse dialler.
#include "controller/hw/hw_instance.h"

#include "controller/registry/registry.h"
#include "linux24/kernel.h"

namespace
{

const uint32_t kWorkBytes = 4096;
const uint32_t kCapsForcedRates = 0x4;
const uint32_t kCapsUnequalRates = 0x8;
const uint32_t kCapsGranularity = 0x480;
const uint32_t kCapsBaseRateWord = 0x800;
const uint32_t kCapsBaseRateAllowed = 0x10800;
const uint32_t kCapsPickerProps = 0x400000;

tagAUDIOCLIENTSTRUCT side(uint32_t direction, uint32_t rate, uint32_t channels)
{
    tagAUDIOCLIENTSTRUCT c = {direction, 1, channels, rate, 16, 0, 0};
    return c;
}

} // namespace

ModemInstance::ModemInstance(const QRBPORTDATA *port, uintptr_t user, ModemInstanceEnd end)
    : m_end(end), m_port(port), m_user(user)
{
    sysdep_memset(&m_sp, 0, sizeof m_sp);
    sysdep_memset(&m_pendingSp, 0, sizeof m_pendingSp);
    sysdep_memset(&m_sampling, 0, sizeof m_sampling);
    sysdep_memset(&m_info, 0, sizeof m_info);
    VParametersKey hal("HALDriver");
    m_optTimers = hal.dwGet("Timers", 0);
    m_optTracking = hal.dwGet("Tracking", 0);
    m_optNoHWD = hal.dwGet("NoHWD", 0);
    m_optRateIn = hal.dwGet("RateIn", 0);
    m_optRateOut = hal.dwGet("RateOut", 0);
    m_optDebSignMem = hal.dwGet("DebSignMem", 0);
    m_optNoMix = hal.dwGet("NoMix", 0);
    m_optESSM = hal.dwGet("ESSM", 0);
    m_optNoMMX = hal.dwGet("NoMMX", 0);

    // "NoHWD": the port runs without a card.
    if (!m_optNoHWD && !PexanInquire()) {
        if (!m_card)
            printk(KERN_WARNING "cvmdm: no modem card is registered; the port cannot open\n");
        else
            printk(KERN_WARNING "cvmdm: the modem card refused to open\n");
        return;
    }
    if (m_bound) {
        m_caps = (uint32_t)m_card->GetProp(kHwPropCaps);
        if (!m_optRateIn && !m_optRateOut) {
            VDNKey dn;
            m_optRateIn = dn.dwGet("Modem", "RateIn", 0);
            m_optRateOut = dn.dwGet("Modem", "RateOut", 0);
        }
        if (!m_optRateIn && !m_optRateOut)
            m_optRateIn = m_optRateOut = (uint32_t)m_card->GetProp(kHwPropBaseRate);
    }
    m_work1 = static_cast<uint8_t *>(sysdep_malloc(kWorkBytes));
    m_work2 = static_cast<uint8_t *>(sysdep_malloc(kWorkBytes));
    m_task = sysdep_init_task(&ModemInstance::RunCommands, this);
    m_pulseTimer = sysdep_init_timer(&ModemInstance::PulseTimer, (unsigned long)this);
    if (!m_work1 || !m_work2 || !m_task || !m_pulseTimer) {
        printk(KERN_WARNING "cvmdm: no memory for the hardware instance\n");
        return;
    }
    m_ready = 1;
}

ModemInstance::~ModemInstance()
{
    Teardown();
    if (m_task)
        sysdep_free_task(m_task);
    if (m_pulseTimer)
        sysdep_free_timer(m_pulseTimer);
    sysdep_free(m_work1);
    sysdep_free(m_work2);
}

// Everything but the memory: the card closed, the instance off the list.
void ModemInstance::Teardown()
{
    if (m_tornDown)
        return;
    m_tornDown = 1;
    if (m_pulseTimer)
        sysdep_del_timer(m_pulseTimer);
    m_pulseActive = 0;
    if (m_running)
        DoStop();
    ReleaseStreams();
    if (m_bound && m_card) {
        m_card->ModemClose();
        HwCardReleased();
    }
    m_bound = 0;
    m_card = nullptr;
    if (m_end)
        m_end(this);
}

int ModemInstance::PexanInquire()
{
    m_card = HwRegisteredCard();
    if (!m_card)
        return 0;
    VModemLine *got = nullptr;
    int32_t r = m_card->ModemOpen(this, got);
    if (r < 0 || got != m_card)
        return 0;
    m_bound = 1;
    HwCardUsed();
    return 1;
}

int32_t ModemInstance::Destroy()
{
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    int queued = m_taskQueued;
    m_dying = queued;
    sysdep_restore_flags(&flags);
    Teardown();
    // A queued task cannot be withdrawn: it frees the instance when it runs.
    if (!queued)
        delete this;
    return 1;
}

// ---- commands ----------------------------------------------------------------------------------

void ModemInstance::Queue(int command)
{
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    // A newer start or stop makes the queued ones moot.
    if (m_cmdCount == sizeof m_commands / sizeof *m_commands) {
        m_cmdHead = 0;
        m_cmdCount = 0;
    }
    m_commands[(m_cmdHead + m_cmdCount) % 8] = command;
    ++m_cmdCount;
    // From the sample path the commands wait for the event thread.
    int defer = in_interrupt() != 0;
    int schedule = defer && !m_taskQueued;
    if (schedule)
        m_taskQueued = 1;
    sysdep_restore_flags(&flags);
    if (!defer)
        Drain();
    else if (schedule)
        sysdep_schedule_task(m_task);
}

void ModemInstance::RunCommands(void *self)
{
    ModemInstance *m = static_cast<ModemInstance *>(self);
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    m->m_taskQueued = 0;
    int dying = m->m_dying;
    sysdep_restore_flags(&flags);
    if (dying)
        delete m;
    else
        m->Drain();
}

void ModemInstance::Drain()
{
    for (;;) {
        unsigned long flags;
        sysdep_save_flags(&flags);
        sysdep_cli();
        if (!m_cmdCount) {
            sysdep_restore_flags(&flags);
            return;
        }
        int command = m_commands[m_cmdHead];
        m_cmdHead = (m_cmdHead + 1) % 8;
        --m_cmdCount;
        sysdep_restore_flags(&flags);
        if (command == kCmdStart)
            DoStart();
        else
            DoStop();
    }
}

int32_t ModemInstance::Start(const STARTPARAM *start)
{
    if (!start)
        return 0;
    m_pendingSp = *start;
    Queue(kCmdStart);
    return 1;
}

int32_t ModemInstance::Stop()
{
    if (m_txq)
        m_txq->flush();
    if ((m_sp.flags & 0x14) == 4 && m_hook == 1 && (m_sp.flags & 0x04))
        CardSet(kHwPropPeriod, 192);
    Queue(kCmdStop);
    return 1;
}

void ModemInstance::DoStart()
{
    if (m_running)
        DoStop();
    m_sp = m_pendingSp;
    if (m_sampling47 == 1)
        m_sp.flags |= 0x02;
    else if (m_sampling47 == 2)
        m_sp.flags |= 0x04;
    else if (m_sampling47 == 3)
        m_sp.flags |= 0x10;
    CalculateStartParameters();
    int32_t r = ReallyOpenPexan();
    if (r != 0) {
        printk(KERN_WARNING "cvmdm: the modem card did not start (%d)\n", (int)r);
        ReleaseStreams();
        m_running = 0;
    }
}

void ModemInstance::DoStop()
{
    int was = m_running;
    m_running = 0;
    if (was && m_card)
        m_card->Stop(0);
    ReleaseStreams();
}

void ModemInstance::CalculateStartParameters()
{
    m_sampling.rate = m_sp.baseRate ? m_sp.baseRate : 8000;
    m_sampling.channels = 1;
    m_sampling.bytesPerSample = 2;
    m_sampling.basePeriodFrames = m_sp.periodSamples ? m_sp.periodSamples : 160;
    uint32_t granularity = m_sp.granularity ? m_sp.granularity : 1;
    m_sampling.periodFrames = (m_caps & kCapsGranularity)
                                  ? m_sampling.basePeriodFrames
                                  : m_sampling.basePeriodFrames * granularity;
    m_sampling.bufferFrames = 0;
    m_sampling.name = "modem";
    CalculateSampling(m_sampling, m_sampling);
    m_ptcSize = m_sampling.periodFrames;

    uint32_t rx = m_optRateIn ? m_optRateIn : m_sp.rxRate;
    uint32_t tx = m_optRateOut ? m_optRateOut : m_sp.txRate;
    bool forced = (m_caps & kCapsForcedRates) && (rx == tx || (m_caps & kCapsUnequalRates));
    if ((m_sp.flags & STARTPARAM_F_BASE_RATE) && !(m_caps & kCapsBaseRateAllowed))
        forced = false;
    // A rate that gives no whole number of samples a period would lose
    // time every period.
    uint64_t frames = m_sampling.periodFrames;
    if (forced && rx && tx && ((frames * rx) % m_sampling.rate || (frames * tx) % m_sampling.rate))
        forced = false;
    if (!forced || !rx || !tx)
        rx = tx = m_sampling.rate;
    m_rxRate = rx;
    m_txRate = tx;
    m_rxChannels = m_sp.rxChannels == 2 ? 2 : 1;
    m_txChannels = 2;
}

int32_t ModemInstance::ReallyOpenPexan()
{
    if (!m_bound || !m_card)
        return kPexanNoModemCodec;
    sysdep_memset(&m_info, 0, sizeof m_info);
    m_info.rxRate = m_rxRate;
    m_info.txRate = m_txRate;
    m_info.rxPeriodSamples =
        (uint32_t)((uint64_t)m_sampling.periodFrames * m_rxRate / m_sampling.rate);
    m_info.txPeriodUnit =
        (uint32_t)((uint64_t)m_sampling.periodFrames * m_txRate / m_sampling.rate);
    m_info.version = kPexanInterfaceVersion;
    m_info.flags = (m_rxChannels == 1 ? kPexanRxMono : 0) | (m_txChannels == 1 ? kPexanTxMono : 0);
    if (m_caps & kCapsBaseRateWord)
        m_info.baseRate = m_sampling.rate;
    m_running = 0;
    int32_t r = m_card->Start(&m_info);
    return r;
}

int32_t ModemInstance::FinishPexanSetup(tagPEXANINFOSTRUCT *info)
{
    ReleaseStreams();
    if (info->flags & kPexanFourChannel)
        return kPexanSetupFailed;
    uint32_t rxFrame = (info->flags & kPexanRxMono) ? 2 : 4;
    uint32_t txFrame = (info->flags & kPexanTxMono) ? 2 : 4;
    if (m_caps & kCapsPickerProps) {
        // The card names its channel layout itself.
        rxFrame = CardGet(116) == 1 ? 2 : rxFrame;
        txFrame = CardGet(117) == 1 ? 2 : txFrame;
    }
    m_rxPeriodBytes = info->rxPeriodSamples * rxFrame;
    m_txPeriodBytes = info->txPeriodUnit * txFrame;
    if (!m_rxPeriodBytes || !m_txPeriodBytes || !info->rxBuffer || !info->txBuffer ||
        !info->rxBufferBytes || !info->txBufferBytes || info->rxBufferBytes % m_rxPeriodBytes ||
        info->txBufferBytes % m_txPeriodBytes || m_rxPeriodBytes > kWorkBytes ||
        m_txPeriodBytes > kWorkBytes)
        return kPexanSetupFailed;
    if (!VConverter::Test(info->rxRate, m_sampling.rate, 1) ||
        !VConverter::Test(m_sampling.rate, info->txRate, 1))
        return kPexanSetupFailed;
    uint32_t base = m_sampling.rate;
    tagAUDIOCLIENTSTRUCT cardRx = side(1, info->rxRate, rxFrame / 2);
    tagAUDIOCLIENTSTRUCT modemOut = side(0, base, 1);
    tagAUDIOCLIENTSTRUCT modemIn = side(1, base, 1);
    tagAUDIOCLIENTSTRUCT cardTx = side(0, info->txRate, txFrame / 2);
    int mmx = 0; // the vector-unit filters are never ready
    m_mi = new VModemConverter(cardRx, modemOut, "MI", mmx);
    if (info->flags & kPexanNoTxConverter)
        m_mo = new VDummyConverter(modemIn, cardTx, "MO");
    else
        m_mo = new VModemConverter(modemIn, cardTx, "MO", mmx);
    m_vi = new VModemConverter(cardRx, modemOut, "VI", mmx);
    m_vo = new VModemConverter(modemIn, cardTx, "VO", mmx);
    m_rxq = new VQueue(info->rxBuffer, info->rxBufferBytes);
    m_txq = new VQueue(info->txBuffer, info->txBufferBytes);
    if (!m_mi || !m_mi->IsValid() || !m_mo || !m_mo->IsValid() || !m_vi || !m_vi->IsValid() ||
        !m_vo || !m_vo->IsValid() || !m_rxq || m_rxq->GetError() || !m_txq || m_txq->GetError()) {
        ReleaseStreams();
        return kPexanSetupFailed;
    }
    if (m_optDebSignMem)
        m_rxq->fill((uint8_t)m_optDebSignMem, info->rxBufferBytes, 0);
    // A period that is not whole passes of the receive converter leaves part
    // of a pass behind each time: one pass of silence ahead keeps every
    // read whole.
    uint32_t pass = m_mi->InputFormat().framesPerPass;
    if (pass && info->rxPeriodSamples % pass) {
        uint32_t bytes = m_mi->OutputFormat().framesPerPass * 2;
        sysdep_memset(m_work1, 0, bytes);
        m_mi->OutputPipe()->write(m_work1, bytes, 0);
    }
    if (!(m_sp.flags & STARTPARAM_F_PRIME_FROM_CALLBACK))
        PrimeTransmit();
    return kPexanOk;
}

void ModemInstance::PrimeTransmit()
{
    if (!m_txq)
        return;
    uint32_t granularity = m_sp.granularity ? m_sp.granularity : 1;
    uint32_t periods = m_sp.primePeriods * ((m_caps & kCapsGranularity) ? granularity : 1);
    uint32_t bytes = periods * m_txPeriodBytes;
    if (bytes > m_txq->AvailSpace())
        bytes = m_txq->AvailSpace();
    m_txq->fill(0, bytes, m_txq->writePos());
    m_txq->write(nullptr, bytes, 0);
}

void ModemInstance::ReleaseStreams()
{
    VConverter *c[4] = {m_mi, m_mo, m_vi, m_vo};
    VQueue *q[2] = {m_rxq, m_txq};
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    m_mi = m_mo = m_vi = m_vo = nullptr;
    m_rxq = m_txq = nullptr;
    sysdep_restore_flags(&flags);
    for (VConverter *x : c)
        delete x;
    for (VQueue *x : q)
        delete x;
}

int32_t ModemInstance::Enable(tagPEXANINFOSTRUCT *info)
{
    if (!info || FinishPexanSetup(info) != kPexanOk)
        return kPexanSetupFailed;
    CardSet(kHwPropTxLevel, m_txLevel);
    CardSet(kHwPropRxLevel, m_rxLevel);
    CardSet(kHwPropSpeaker, m_speaker);
    m_countdown = m_sp.granularity ? m_sp.granularity : 1;
    m_running = 1;
    if (m_sp.flags & STARTPARAM_F_PRIME_FROM_CALLBACK) {
        if (m_callback)
            m_callback(m_user, kPexanPeriod);
        for (uint32_t i = 0; i < m_sp.primePeriods; ++i)
            PutModemData();
    }
    return kPexanOk;
}

// ---- the period path ---------------------------------------------------------------------------

int32_t ModemInstance::OnInterrupt(uint32_t, uint32_t flags)
{
    if (flags & kPexanResendLineState) {
        CardSet(kHwPropHook, m_hook);
        CardSet(kHwPropRing, m_ring);
        flags &= ~(uint32_t)kPexanResendLineState;
    }
    if (!m_running)
        flags &= ~(uint32_t)kPexanPeriod;
    if (!m_ring)
        flags &= ~(uint32_t)kPexanRing;
    if (m_pulseActive)
        flags &= ~(uint32_t)QRBHAL_EVENT_HANDSET;
    if (!flags)
        return 0;
    if ((flags & kPexanPeriodsMissed) && m_running) {
        // The card went on without us: our places in its rings are lost, so
        // the stream starts again from the rings' start, outside the bottom
        // half.
        m_running = 0;
        Queue(kCmdStart);
    }
    if (flags & kPexanPeriod) {
        ServicePeriod(flags);
        return 1;
    }
    if (m_callback)
        m_callback(m_user, flags);
    return 1;
}

void ModemInstance::ServicePeriod(uint32_t flags)
{
    if (!m_rxq || !m_txq)
        return;
    // The card wrote one period into its receive ring and took one from
    // its transmit ring, both in place.
    m_rxq->write(nullptr, m_rxPeriodBytes, 0);
    if (m_txq->AvailData() >= m_txPeriodBytes)
        m_txq->read(nullptr, m_txPeriodBytes, 0);
    while (m_rxq->AvailData()) {
        uint32_t n = m_rxq->read(
            m_work1, m_rxq->AvailData() < kWorkBytes ? m_rxq->AvailData() : kWorkBytes, 1);
        if (!n)
            break;
        if (m_mi->Put(m_work1, n) < n)
            ++m_overruns;
        if (m_voice)
            m_vi->Put(m_work1, n);
    }
    if (m_optTracking)
        CardGet(kHwPropTxPosition);
    if (m_caps & kCapsGranularity) {
        if (--m_countdown)
            return;
        m_countdown = m_sp.granularity ? m_sp.granularity : 1;
    }
    if (m_callback)
        m_callback(m_user, flags);
    PutModemData();
}

void ModemInstance::PutModemData()
{
    if (!m_mo || !m_txq)
        return;
    uint32_t avail = m_mo->AvailData();
    if (!m_optNoMix && m_voice && m_vo && m_vo->OutputPipe()) {
        // Voice played through the line rides on the modem's samples.
        uint32_t mixed = m_mo->Mix(m_vo, avail / 2);
        m_vo->OutputPipe()->read(nullptr, mixed * 2, 0);
    }
    while (avail) {
        uint32_t room = m_txq->AvailSpace();
        uint32_t n = avail < kWorkBytes ? avail : kWorkBytes;
        if (n > room) {
            ++m_overruns;
            n = room;
        }
        if (!n)
            break;
        n = m_mo->Get(m_work2, n);
        if (!n)
            break;
        m_txq->write(m_work2, n, 0);
        avail = m_mo->AvailData();
    }
}

uint32_t ModemInstance::TxQueued()
{
    return m_txq ? m_txq->AvailData() : 0;
}

int32_t ModemInstance::Read(int16_t *samples, uint32_t count)
{
    if (!samples || count > 0x7FFF)
        return 0;
    uint32_t got = m_mi ? m_mi->Get(samples, count * 2) / 2 : 0;
    if (got < count && m_running)
        ++m_gaps;
    for (uint32_t i = got; i < count; ++i)
        samples[i] = 0;
    return (int32_t)count;
}

int32_t ModemInstance::Write(const int16_t *samples, uint32_t count)
{
    if (!samples || count > 0x7FFF)
        return 0;
    if (!m_mo)
        return (int32_t)count;
    uint32_t put = m_mo->Put(samples, count * 2) / 2;
    if (put < count)
        ++m_overruns;
    return (int32_t)put;
}

int32_t ModemInstance::PlayVoice(const int16_t *samples, uint32_t count)
{
    if (!samples || !m_vo || count > 0x7FFF)
        return 0;
    return (int32_t)(m_vo->Put(samples, count * 2) / 2);
}

int32_t ModemInstance::CaptureVoice(int16_t *samples, uint32_t count)
{
    if (!samples || !m_vi || count > 0x7FFF)
        return 0;
    return (int32_t)(m_vi->Get(samples, count * 2) / 2);
}

// ---- properties --------------------------------------------------------------------------------

uintptr_t ModemInstance::CardGet(uint32_t n)
{
    return m_bound && m_card ? m_card->GetProp(n) : 0;
}

int32_t ModemInstance::CardSet(uint32_t n, uintptr_t value)
{
    return m_bound && m_card ? m_card->SetProp(n, value) : kPexanNoModemCodec;
}

uintptr_t ModemInstance::GetProp(uint32_t n)
{
    switch (n) {
    case kHwPropRing:
        return m_ring;
    case kHwPropHook:
        return m_hook;
    case kHwPropCallerId:
        return m_cid;
    case kHwPropPeriod:
        return m_ptcSize;
    case kHwPropCallback:
        return reinterpret_cast<uintptr_t>(m_callback);
    case kHwPropSpeaker:
        return m_speaker;
    case kHwPropBaseRate:
        return m_sampling.rate ? m_sampling.rate : 8000;
    case kHwPropTxLevel:
        return m_txLevel;
    case kHwPropRxLevel:
        return m_rxLevel;
    case kHwPropCardDelay:
        if (!m_bound || !m_card)
            return 100;
        if ((m_sp.flags & 0xA) == 0xA)
            return CardGet(kHwPropCardDelay) - CardGet(kHwPropCardDelayOffset);
        return CardGet(kHwPropCardDelay);
    case 12:
    case 13:
    case 14:
        return 0;
    case kHwPropVoice:
        return m_voice;
    case 17:
    case 18:
    case 19:
    case 20:
        return m_audio[n - kHwPropAudioFirst];
    case kHwPropPulseMake:
        return m_pulseMake;
    case kHwPropPulseBreak:
        return m_pulseBreak;
    case kHwPropPulseDigit:
        return m_pulseActive ? 1 : 0;
    case kHwPropKept35:
        return m_kept35;
    case kHwPropKept36:
        return m_kept36;
    case kHwPropKept37:
        return m_kept37;
    default:
        return CardGet(n);
    }
}

int32_t ModemInstance::SetProp(uint32_t n, uintptr_t value)
{
    switch (n) {
    case kHwPropRing:
        CardSet(n, value);
        m_ring = m_bound && m_card ? CardGet(n) : value;
        return 1;
    case kHwPropHook:
        CardSet(n, value);
        m_hook = m_bound && m_card ? CardGet(n) : value;
        return 1;
    case kHwPropCallerId:
        CardSet(n, value);
        m_cid = m_bound && m_card ? CardGet(n) : value;
        return 1;
    case kHwPropPeriod:
        m_ptcSize = value;
        return 1;
    case kHwPropCallback:
        m_callback = reinterpret_cast<QrbHalInterruptFn>(value);
        return 1;
    case kHwPropSpeaker:
        m_speaker = value;
        CardSet(n, value);
        return 1;
    case kHwPropTxLevel:
        m_txLevel = value;
        CardSet(n, value);
        return 1;
    case kHwPropRxLevel:
        m_rxLevel = value;
        if (m_running)
            CardSet(n, value);
        return 1;
    case kHwPropRxAccepted:
        return 1;
    case kHwPropVoice:
        m_voice = value;
        for (uint32_t i = 0; i < 4; ++i)
            CardSet(kHwPropAudioFirst + i, m_audio[i]);
        return 1;
    case 17:
    case 18:
    case 19:
    case 20:
        m_audio[n - kHwPropAudioFirst] = value;
        return 1;
    case kHwPropPulseMake:
        m_pulseMake = value;
        CardSet(n, value);
        return 1;
    case kHwPropPulseBreak:
        m_pulseBreak = value;
        CardSet(n, value);
        return 1;
    case kHwPropPulseDigit: {
        int digit = (int)value;
        if (digit < 0 || digit > 9 || m_pulseActive)
            return 0;
        m_pulsesLeft = digit ? digit : 10;
        m_pulseActive = 1;
        m_pulseInBreak = 0;
        PulseStep();
        return 1;
    }
    case kHwPropKept35:
        m_kept35 = value;
        return 1;
    case kHwPropSampling:
        if (value > 3 || ((value == 1 || value == 2) && !(m_optESSM & 1)))
            return 0;
        m_sampling47 = (uint32_t)value;
        return 1;
    case kHwPropRefillSilence:
        if (m_txq) {
            m_txq->flush();
            PrimeTransmit();
        }
        return 1;
    default:
        return CardSet(n, value);
    }
}

// ---- pulse dialler -----------------------------------------------------------------------------

void ModemInstance::PulseTimer(unsigned long self)
{
    reinterpret_cast<ModemInstance *>(self)->PulseStep();
}

// Each pulse is a break (the line released) followed by a make; the last
// make ends the digit.
void ModemInstance::PulseStep()
{
    if (!m_pulseActive)
        return;
    if (!m_pulseInBreak) {
        if (!m_pulsesLeft) {
            m_pulseActive = 0;
            return;
        }
        --m_pulsesLeft;
        m_pulseInBreak = 1;
        CardSet(kHwPropHook, 1);
        sysdep_add_timer(m_pulseTimer, m_pulseBreak);
    } else {
        m_pulseInBreak = 0;
        CardSet(kHwPropHook, 0);
        sysdep_add_timer(m_pulseTimer, m_pulseMake);
    }
}

// ---- the rest of the client --------------------------------------------------------------------

int32_t ModemInstance::OnAudioOpen(uint32_t)
{
    return kPexanFailure;
}
int32_t ModemInstance::OnAudioClose()
{
    return kPexanOk;
}
int32_t ModemInstance::OnAudioReset()
{
    return kPexanOk;
}
int32_t ModemInstance::ConfirmFormat(uint32_t)
{
    return kPexanFailure;
}
int32_t ModemInstance::OnPutData(const void *, uint32_t)
{
    return 0;
}
int32_t ModemInstance::OnGetData(void *, uint32_t)
{
    return 0;
}

int32_t ModemInstance::GetModemDevInfo(void *record, uint32_t size)
{
    uint32_t info[5] = {m_rxRate, m_txRate, m_sampling.periodFrames, m_sampling.rate, 1};
    if (!record)
        return 0;
    sysdep_memcpy(record, info, size < sizeof info ? size : sizeof info);
    return sizeof info;
}

void ModemInstance::OnCardRemoved()
{
    m_running = 0;
    ReleaseStreams();
    m_card = nullptr;
    m_bound = 0;
}

int32_t ModemInstance::AudioMuteOnOff(int32_t)
{
    return 0;
}
