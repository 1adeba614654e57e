// The common shape of the controller cards.
#include "acl/controller_card.h"

#include "base/card_sysdep.h"
#include "linux24/kernel.h"

using namespace cvamr;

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
    rxBytes = m_rx.Bytes();
    txBytes = m_tx.Bytes();
    return rx && tx;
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
    case 11:
        return m_addDelay + m_delayAdd;
    case 23:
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
    int was = direct;
    direct = 1;
    uint16_t r = uint16_t(m_codec->ClearInterruptStatus());
    direct = was;
    return r;
}

// ---- self-test --------------------------------------------------------------------------------

void VControllerCard::FillTestPage(uint32_t *words, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        words[i] = (i << 16) | (i & 0xFFFF);
}

uint32_t VControllerCard::DMATest(VCardChannel &channel, int)
{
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
        return count * 8000 / 500;
    default:
        return 0;
    }
}

uint32_t VControllerCard::OnTest()
{
    return RunSelfTest(
        m_test, m_testSelector, m_testPages, false, [](tAmrMoCard *card, int direction) {
            VControllerCard *self = static_cast<VControllerCard *>(card);
            return self->DMATest(direction ? self->m_txChannel : self->m_rxChannel, direction);
        });
}
