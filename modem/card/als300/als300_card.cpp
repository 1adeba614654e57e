// The ALS300+ card.
#include "als300/als300_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

const uint32_t TmpBs = 4096;
const uint32_t TmpStart = 1;
const uint32_t TmpOutInts = 0;
const uint32_t TmpClrAll = 0;

namespace
{

constexpr uint16_t kCommand = 0x00, kReadData = 0x04, kCodecStatus = 0x06;
constexpr uint16_t kGeneralData = 0x08, kGeneralIndex = 0x0C, kStatus = 0x0D, kStatusHigh = 0x0E;
constexpr uint16_t kReset = 0x33, kShadow = 0x38, kDmaIndex = 0x3A, kDmaData = 0x3C;
constexpr uint32_t kRing = 4096; // the transfer buffer: one page each way
constexpr int kCorrectionRounds = 500;
constexpr uint32_t kWaitUs = 1000; // a codec command takes one frame

uint32_t now_us()
{
    return sysdep_get_utime();
}

} // namespace

// ---- register banks ----------------------------------------------------------------------

// Constant-initialised: no constructor runs for them.
constexpr t300pRegSet::Bank t300pRegSet::kGeneralBank = {kGeneralIndex, kGeneralData, false};
constexpr t300pRegSet::Bank t300pRegSet::kDmaBank = {kDmaIndex, kDmaData, true};

void t300pRegSet::Select(const Bank &bank, uint16_t index)
{
    if (bank.wide)
        _outpw(uint16_t(base + bank.index), index);
    else
        _outp(uint16_t(base + bank.index), uint8_t(index));
}

uint32_t t300pRegSet::Read(const Bank &bank, uint16_t index)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    Select(bank, index);
    uint32_t v = _inpd(uint16_t(base + bank.data));
    RestoreFlags(flags);
    return v;
}

void t300pRegSet::Write(const Bank &bank, uint16_t index, uint32_t value)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    Select(bank, index);
    _outpd(uint16_t(base + bank.data), value);
    RestoreFlags(flags);
}

void t300pRegSet::Bits(const Bank &bank, uint16_t index, uint32_t set, uint32_t clear)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    Write(bank, index, (Read(bank, index) & ~clear) | set);
    RestoreFlags(flags);
}

uint32_t t300pRegSet::General(uint8_t index)
{
    return Read(kGeneralBank, index);
}

void t300pRegSet::SetGeneral(uint8_t index, uint32_t value)
{
    Write(kGeneralBank, index, value);
}

void t300pRegSet::GeneralBits(uint8_t index, uint32_t set, uint32_t clear)
{
    Bits(kGeneralBank, index, set, clear);
}

uint32_t t300pRegSet::Dma(uint16_t index)
{
    return Read(kDmaBank, index);
}

void t300pRegSet::SetDma(uint16_t index, uint32_t value)
{
    Write(kDmaBank, index, value);
}

void t300pRegSet::DmaBits(uint16_t index, uint32_t set, uint32_t clear)
{
    Bits(kDmaBank, index, set, clear);
}

// ---- channels ----------------------------------------------------------------------------

int t300pDMAChannel::SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period)
{
    uint32_t code;
    switch (bytes) {
    case 4096:
        code = 0;
        break;
    case 16384:
        code = 0x4000;
        break;
    case 65536:
        code = 0x8000;
        break;
    case 262144:
        code = 0xC000;
        break;
    default:
        return 0;
    }
    uint32_t quarter = ((period ? period : bytes) / 4) & 0x3FFF;
    uint16_t at = m_kind == kReceive ? 0x288 : 0x280;
    m_regs.SetDma(at, phys);
    m_regs.SetDma(uint16_t(at + 4), (quarter << 16) | quarter | code);
    m_length = bytes;
    return 1;
}

int t300pDMAChannel::Start(int)
{
    uint32_t bits = m_kind == kReceive ? 0x11u : 0x20000u | (m_interrupts ? 0x10000u : 0u);
    m_regs.DmaBits(0x50, bits, 0);
    return 1;
}

void t300pDMAChannel::Stop()
{
    m_regs.DmaBits(0x50, 0, m_kind == kReceive ? 0x13u : 0x130000u);
}

uint32_t t300pDMAChannel::GetPos(int done)
{
    if (!m_length)
        return 0;
    uint32_t position = m_regs.Dma(m_kind == kReceive ? 0x288 : 0x280) & (m_length - 1);
    return done ? position : m_length - position;
}

int t300pDMAChannel::IsActive()
{
    return (m_regs.Dma(0x50) & (m_kind == kReceive ? 0x01u : 0x20000u)) != 0;
}

// ---- the card ---------------------------------------------------------------------------------

t300pMOCard::t300pMOCard(pci_dev *dev, uint32_t deviceNumber)
    : VControllerCard(dev, deviceNumber, m_rxc, m_txc, 1), m_rxc(m_regs, t300pDMAChannel::kReceive),
      m_txc(m_regs, t300pDMAChannel::kTransmit)
{
    m_delayAdd = 86;
    m_testPages = 48;
    m_testBytes = TmpBs;
    m_testPeriod = 96;
    m_testSettle = 500;
    m_passLow = 96;
    m_passHigh = 104;
    m_txc.m_interrupts = TmpOutInts;
    m_ringClr.Setup(this);
}

t300pMOCard::~t300pMOCard()
{
    if (m_regs.base)
        m_regs.GeneralBits(0xFF, 0, 0x08);
    m_ringClr.Release();
}

const char *t300pMOCard::PlatformName()
{
    return "ALS300+";
}

// ---- codec access ------------------------------------------------------------------------------

int t300pMOCard::Wait(uint8_t mask, uint8_t want, uint32_t &worst)
{
    uint32_t bound = m_loopBound > 0 ? uint32_t(m_loopBound) : 200000u;
    uint32_t start = now_us();
    for (uint32_t n = 1; n <= bound; ++n) {
        if ((_inp(uint16_t(m_regs.base + kCodecStatus)) & mask) == want) {
            if (n > worst)
                worst = n;
            return 1;
        }
        if (now_us() - start >= kWaitUs)
            break;
        sysdep_udelay(1);
    }
    return 0;
}

int t300pMOCard::ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst)
{
    if (!m_regs.base)
        return 0;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    int ok = 0;
    if (Wait(0x80, 0, worst)) {
        _outpd(uint16_t(m_regs.base + kCommand),
               (uint32_t(reg) << 24) | 0x80000000u | (m_select == kSecondaryCodec ? 0x10000u : 0u));
        if (Wait(0x40, 0x40, worst)) {
            value = _inpw(uint16_t(m_regs.base + kReadData));
            ok = 1;
        }
    }
    RestoreFlags(flags);
    return ok;
}

int t300pMOCard::WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst)
{
    if (!m_regs.base)
        return 0;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    int ok = 0;
    if (reg == 0x54 && !m_regs.direct) {
        _outpw(uint16_t(m_regs.base + kShadow), value);
        ok = 1;
    } else if (Wait(0x80, 0, worst)) {
        _outpd(uint16_t(m_regs.base + kCommand),
               (uint32_t(reg) << 24) | (m_select == kSecondaryCodec ? 0x10000u : 0u) | value);
        ok = 1;
    }
    RestoreFlags(flags);
    return ok;
}

void t300pMOCard::DevIO_acWrite(uint8_t reg, uint16_t value)
{
    ShadowedCodecWrite(m_regs.direct, reg, value);
}

// ---- the link --------------------------------------------------------------------------------

int t300pMOCard::InitAC_ALS300pBugCorrection()
{
    for (int round = 0; round < kCorrectionRounds; ++round) {
        m_regs.GeneralBits(0x8D, 0x80, 0);
        _outp(uint16_t(m_regs.base + kReset), 0x80);
        _outp(uint16_t(m_regs.base + kReset), 0);
        _outp(uint16_t(m_regs.base + kReset), 0x80);
        _outp(uint16_t(m_regs.base + kReset), 0);
        m_regs.GeneralBits(0x8D, 0, 0x80);
        m_regs.GeneralBits(0x8C, 0x40, 0);
        if (CalibrateMaxAcRdWrLoops())
            return 1;
        m_loopBound = 0;
    }
    printk(KERN_ERR "amrmo: ALS300+: the AC-link did not answer after %d resets.\n",
           kCorrectionRounds);
    return 0;
}

int t300pMOCard::InitializeIOSpace(int &primaryPresent, int &secondaryPresent)
{
    m_regs.base = uint16_t(dwIOBase1());
    m_ioBase = dwIOBase1();
    m_select = kSecondaryCodec;
    primaryPresent = secondaryPresent = 1;
    m_regs.GeneralBits(0xFF, 0x08, 0);
    if (!m_corrected && !(m_regs.General(0xFF) & 0x04))
        InitAC_ALS300pBugCorrection();
    m_corrected = 1;
    m_regs.GeneralBits(0xBC, 0x0E, 0);
    m_regs.GeneralBits(0xBC, 0x20, 0);
    InitializeRhom();
    return 1;
}

// The DMA bank's initial state.
void t300pMOCard::InitializeRhom()
{
    m_regs.GeneralBits(0xBC, 0, 0x20);
    m_regs.GeneralBits(0xBC, 0x01, 0);
    m_regs.GeneralBits(0xBC, 0, 0x01);
    for (uint16_t i = 0x200; i <= 0x27C; ++i)
        m_regs.SetDma(i, 0);
    m_regs.SetDma(0x68, (m_regs.Dma(0x68) & ~0x10F0Fu) | 0x406);
    m_regs.SetDma(0x60, (m_regs.Dma(0x60) & 0xFF7FFFu) | 0x94008000u);
    m_regs.SetDma(0x64, (m_regs.Dma(0x64) & 0x0FFFFFFFu) | 0x50000000u);
    m_regs.SetDma(0x68, (m_regs.Dma(0x68) & 0x3FFFFu) | 0x82A40000u);
    m_regs.GeneralBits(0xBC, 0x10, 0);
    m_regs.GeneralBits(0x90, 0x2C, 0xFF);
}

// ---- interrupts --------------------------------------------------------------------------------

uint16_t t300pMOCard::ClearCodecIntStatus(int request)
{
    uint16_t r = ClearCodecStatusDirect(m_regs.direct);
    if (request && r && m_codec->ShallIClearInterruptStatus())
        m_ringClr.Request(0, 0);
    return r;
}

void t300pMOCard::OnOscillator()
{
    ClearCodecIntStatus(0);
}

uint32_t t300pMOCard::ClearInterruptStatus()
{
    if (!m_regs.base)
        return 0;
    uint32_t status = _inpd(uint16_t(m_regs.base + kStatus)) & 0xFFFFFF;
    if (status == 0 || status == 0xFFFFFF)
        return 0;
    ClearCodecIntStatus(1);
    if (status & 0x2000)
        m_regs.SetDma(0x50, m_regs.Dma(0x50) & 0x1F1F1F1Fu);
    _outp(uint16_t(m_regs.base + kStatus), 0);
    _outpw(uint16_t(m_regs.base + kStatusHigh),
           uint16_t(TmpClrAll ? status >> 8 : (status >> 8) & 0x17F));
    return status;
}

int32_t t300pMOCard::OnHardwareInterrupt(uint32_t context, uint32_t)
{
    uint32_t status = ClearInterruptStatus();
    if (!status)
        return 0;
    if (m_test) {
        ++m_test->counter;
        return 1;
    }
    if (!m_suspended) {
        if (status & 0x4000)
            OnRingInterrupt(context);
        if ((status & 0x2000) && m_enabled)
            OnPTCInterrupt(context);
    }
    _inpd(uint16_t(m_regs.base + kStatus));
    return (status & 0x17F00) != 0;
}

// ---- streaming --------------------------------------------------------------------------------

int32_t t300pMOCard::Start(tagPEXANINFOSTRUCT *info)
{
    // The ring is one page, and its size code allows no other length:
    // periods must fill it exactly (frames of four bytes, as the start
    // sizes buffers).
    uint32_t frames = info->rxPeriodSamples * 4;
    if (RateAllowed(info->rxRate) && info->rxRate == info->txRate && (!frames || kRing % frames)) {
        printk(KERN_WARNING "amrmo: ALS300+: %u-sample periods do not divide the %u-byte ring.\n",
               info->rxPeriodSamples, kRing);
        info->status = kPexanNoBuffers;
        return kPexanNoBuffers;
    }
    return VControllerCard::Start(info);
}

int32_t t300pMOCard::Enable(tagPEXANINFOSTRUCT *info)
{
    if (!VModemLine::Enable(info))
        return 0;
    m_rxc.Start(1);
    if (!WaitForReceive(
            [](tAmrMoCard *card) { return static_cast<t300pMOCard *>(card)->m_rxc.GetPos(0); },
            32)) {
        m_rxc.Stop();
        VModemLine::Disable();
        return 0;
    }
    if (m_hookState == 0)
        m_txc.Start(0);
    return 1;
}

// ---- line ------------------------------------------------------------------------------------

int32_t t300pMOCard::SetHookOn(int32_t hook)
{
    tAmrMoCard::SetHookOn(hook);
    if (hook == 0) {
        m_codec->SetHookState(1, m_pulseDigitActive);
        ConnectSpeaker(m_speakerVolume);
    } else {
        if (m_codec->GetHookState() && !m_pulseDigitActive)
            m_txc.Stop();
        m_codec->SetHookState(0, m_pulseDigitActive);
    }
    return 1;
}

int32_t t300pMOCard::EnableRing(int32_t on)
{
    if (on) {
        m_ringState = 0;
        m_ringFilter = 1;
        m_codec->EnableRingDetection(1);
    } else {
        m_codec->EnableRingDetection(0);
    }
    return VModemLine::EnableRing(on);
}

// ---- properties and diagnostics ---------------------------------------------------------------

int32_t t300pMOCard::SetProp(uint32_t n, uintptr_t value)
{
    if (n == 23)
        return 1; // the self-test always runs its whole sequence
    return VControllerCard::SetProp(n, value);
}

uintptr_t t300pMOCard::GetProp(uint32_t n)
{
    if (n == 0)
        return 0x1C057;
    return VControllerCard::GetProp(n);
}

void t300pMOCard::FillTestPage(uint32_t *words, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        words[i] = 0xABCD0000u | (i & 0xFFFF);
}

uint32_t t300pMOCard::OnTest()
{
    m_txc.m_interrupts = 1;
    uint32_t r = VControllerCard::OnTest();
    m_txc.m_interrupts = TmpOutInts;
    return r;
}

int32_t t300pMOCard::IoControl(QRBUSBEXCHANGE *b)
{
    if (!b)
        return -1;
    uint32_t value = IoValue(b);
    uint16_t at = uint16_t(m_regs.base + b->address);
    if (b->code == kIoRead && m_regs.base) {
        switch (b->space) {
        case 5:
            IoAnswer(b, _inp(at));
            return 0;
        case 6:
            IoAnswer(b, _inpw(at));
            return 0;
        case 7:
            IoAnswer(b, _inpd(at) & 0xFFFFFF);
            return 0;
        case 8:
            IoAnswer(b, _inpd(at));
            return 0;
        case 9:
            IoAnswer(b, m_regs.General(uint8_t(b->address)));
            return 0;
        case 110:
            IoAnswer(b, m_regs.Dma(b->address));
            return 0;
        case 100:
            if (b->address == 1 || b->address == 2) {
                IoAnswer(b, (b->address == 1 ? m_txc : m_rxc).GetPos(1));
                return 0;
            }
            break;
        default:
            break;
        }
    } else if (b->code == kIoWrite && m_regs.base) {
        switch (b->space) {
        case 5:
            _outp(at, uint8_t(value));
            return 0;
        case 6:
            _outpw(at, uint16_t(value));
            return 0;
        case 7:
            _outpw(at, uint16_t(value));
            _outp(uint16_t(at + 2), uint8_t(value >> 16));
            return 0;
        case 8:
            _outpd(at, value);
            return 0;
        case 9:
            m_regs.SetGeneral(uint8_t(b->address), value);
            return 0;
        case 110:
            m_regs.SetDma(b->address, value);
            return 0;
        case 116:
            // Only a card no client holds is closed; its open was closed
            // already, so the module's use count stays as it is.
            if (m_client)
                return -1;
            CloseSequence();
            DeinitHw();
            SetStubCodec();
            return 0;
        case 117:
        case 118:
            CloseSequence();
            return 0;
        default:
            break;
        }
    }
    return tAmrMoCard::IoControl(b);
}

// ---- open, close, power ---------------------------------------------------------------------

int32_t t300pMOCard::ModemOpen(VPexanHWClient *client, VModemLine *&card)
{
    int32_t r = tAmrMoCard::ModemOpen(client, card);
    if (r != 0)
        return r;
    m_regs.GeneralBits(0xFF, 0x02, 0);
    m_regs.GeneralBits(0x8C, 0x8000, 0);
    return 0;
}

void t300pMOCard::CloseSequence()
{
    if (!m_regs.base)
        return;
    m_codec->EnableRingDetection(0);
    m_regs.GeneralBits(0xFF, 0, 0x02);
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    m_codec->WriteRegister(0x3C, 0);
    RestoreFlags(flags);
}

int32_t t300pMOCard::ModemClose()
{
    CloseSequence();
    return tAmrMoCard::ModemClose();
}

int t300pMOCard::PowerOffProcedure(uint32_t)
{
    m_regs.GeneralBits(0x8C, 0, 0x8000);
    m_codec->Sleep();
    uint32_t ff = m_regs.General(0xFF);
    if (m_select == kSecondaryCodec && !(ff & 1) && m_audio) {
        unsigned long flags;
        SaveFlags(flags);
        Cli();
        m_audio->WriteRegister(0x26, 0x3F00);
        RestoreFlags(flags);
    }
    m_corrected = 0;
    if (!m_noWOR) {
        WritePCIConfiguration(0xE0, ReadPCIConfiguration(0xE0) | 0x100);
        m_regs.GeneralBits(0xFF, 0, 0x02);
    }
    if (!(m_select == kSecondaryCodec && (ff & 1)))
        WritePCIConfiguration(0xE0, ReadPCIConfiguration(0xE0) | 0x02);
    return 1;
}

int32_t t300pMOCard::OnResume()
{
    WritePCIConfiguration(0xE0, ReadPCIConfiguration(0xE0) & ~0x103u);
    m_regs.GeneralBits(0xFF, 0x02, 0);
    if (!(m_select == kSecondaryCodec && (m_regs.General(0xFF) & 1))) {
        if (!m_corrected)
            InitAC_ALS300pBugCorrection();
        m_regs.GeneralBits(0x8C, 0x40, 0);
    }
    m_corrected = 1;
    int32_t r = tAmrMoCard::OnResume();
    m_regs.GeneralBits(0x8C, 0x8000, 0);
    return r;
}
