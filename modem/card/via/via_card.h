// The VIA modem controller card (card type 2): the AC'97/MC'97 modem
// function of VIA south bridges.  AC-link bring-up through the function's
// configuration, codec access through the controller's command registers
// (register 0x54 through the GPIO shadow), two scatter-gather channels,
// interrupt decoding, the chipset's wake-up block, power-down by steps
// and a self-test.
//
// Contexts: as the AC-link card; OnHardwareInterrupt in interrupt context.
#ifndef MEROVIA_MODEM_CARD_VIA_VIA_CARD_H
#define MEROVIA_MODEM_CARD_VIA_VIA_CARD_H

#include "acl/controller_card.h"

struct tVIARegSet {
    uint16_t base = 0;
    int direct = 0; // register 0x54 over the AC-link, not the shadow
    int Initialize(uint16_t b)
    {
        base = b;
        return 1;
    }
    void Dump() {}
};

class VIAPCIChannel : public VCardChannel
{
  public:
    VIAPCIChannel(tVIARegSet &regs, uint32_t block);
    int SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period) override;
    int Start(int wait) override;
    void Stop() override;
    uint32_t GetPos(int done) override;
    int IsActive() override;
    uint8_t State() override;
    uint32_t Length() const { return m_length; }

  private:
    tVIARegSet &m_regs;
    uint32_t m_block;
    VPageBlock m_table;
    uint32_t m_period = 0, m_length = 0;
};

class tVIAPMController
{
  public:
    int Initialize();
    int EnableWakeUp();
    void DisableWakeUp();
    int ClearStatus();
    void SetEnabled(int on) { m_enabled = on; }
    int IsEnabled() const { return m_enabled; }
    uint16_t Base() const { return m_base; }

  private:
    uint16_t m_base = 0;
    int m_enabled = 0;
};

class VIA3058MOCard : public VControllerCard
{
  public:
    VIA3058MOCard(pci_dev *dev, uint32_t deviceNumber);
    ~VIA3058MOCard() override;

    uintptr_t GetProp(uint32_t n) override;
    int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card) override;
    int32_t ModemClose() override;
    int32_t OnResume() override;
    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int32_t IoControl(QRBUSBEXCHANGE *block) override;
    int32_t EnableRing(int32_t on) override;
    int32_t Enable(tagPEXANINFOSTRUCT *info) override;
    int32_t InitHw() override;
    int InitializeIOSpace(int &primaryPresent, int &secondaryPresent) override;
    const char *PlatformName() override;
    uint16_t DevIO_acRead(uint8_t reg) override;
    void DevIO_acWrite(uint8_t reg, uint16_t value) override;
    int PowerOffProcedure(uint32_t mask) override;
    int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) override;
    int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) override;

    virtual int TryToReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst);

    int InitializeRegisters();
    uint16_t ClearCodecInterruptStatus();
    // The controller's status, read and cleared (0x80: a GPIO event).
    uint32_t ClearInterruptStatus();
    const uint32_t *Counter() const { return m_counter; }
    int KeepLink() const { return m_keepLink; }

  protected:
    int RateAllowed(uint32_t rate) override;
    uint32_t ClearStatus() override { return ClearInterruptStatus(); }

  private:
    void SelectCodec();
    // Waits for `mask` of 0x83 to read `want`, at most the loop bound.
    int Wait(uint8_t mask, uint8_t want, uint32_t &worst);

    tVIARegSet m_regs;
    VIAPCIChannel m_mo;
    VIAPCIChannel m_mi;
    tVIAPMController m_pm;
    int m_keepLink = 0, m_loneSecondary = 0;
    uint32_t m_counter[7] = {};
};

#endif
