// The SiS960 modem card (card type 7): the SiS960 PCI modem controller
// with one line-side codec on its AC-link.  Link enable and the codec's
// ready wait, codec access through the controller's codec window, two
// bus-master channels over descriptor rings, interrupt decoding,
// power-off and a self-test.
//
// Contexts: as the AC-link card; OnHardwareInterrupt in interrupt context.
#ifndef MEROVIA_MODEM_CARD_SIS960_SIS960_CARD_H
#define MEROVIA_MODEM_CARD_SIS960_SIS960_CARD_H

#include "acl/controller_card.h"

struct V960RegSet {
    uint16_t base = 0;
    uint32_t Read(uint16_t offset) { return base ? _inpd(uint16_t(base + offset)) : 0xFFFFFFFFu; }
    // Sets and clears bits of global control with interrupts off.
    void Control(uint32_t set, uint32_t clear);
};

class V960DMAChannel : public VListChannel
{
  public:
    V960DMAChannel(V960RegSet &regs, uint16_t block)
        : VListChannel(regs.base, block, {0, 4, 5, false})
    {
    }
    int Reset() override;
    int Start(int wait) override;
    void Stop() override;
    uint32_t GetPos(int done) override;
    int IsActive() override { return !(_inp(Port(6)) & 1); }
};

class V960MOCard : public VControllerCard
{
  public:
    V960MOCard(pci_dev *dev, uint32_t deviceNumber);
    ~V960MOCard() override;

    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int InitializeIOSpace(int &primaryPresent, int &secondaryPresent) override;
    const char *PlatformName() override { return "SiS960"; }
    int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) override;
    int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) override;

    uint32_t ClearInterruptStatus();
    uint32_t Misses() const { return m_misses; }

  protected:
    int RateAllowed(uint32_t rate) override
    {
        return rate == 8000 || rate == 9600 || rate == 12000 || rate == 16000;
    }
    uint32_t ClearStatus() override { return ClearInterruptStatus(); }
    void RingInterrupt(int on) override { m_regs.Control(on ? 2 : 0, on ? 0 : 2); }
    uint16_t RegisterBase() override { return m_regs.base; }

  private:
    // Waits for the codec's ready bit, at most the loop bound.
    int WaitReady(uint32_t &worst);

    V960RegSet m_regs;
    V960DMAChannel m_rxc;
    V960DMAChannel m_txc;
    uint32_t m_misses = 0;
};

#endif
