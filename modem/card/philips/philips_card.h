// The Philips modem card (card type 12): the Philips PCI modem controller
// 1131:3400 with one line-side codec on its AC-link.  The link out of
// reset and the codec's ready wait, codec access through the command and
// data registers, two bus-master channels over descriptor rings,
// interrupt decoding, power-off and a self-test.
//
// Contexts: as the AC-link card; OnHardwareInterrupt in interrupt context.
#ifndef MEROVIA_MODEM_CARD_PHILIPS_PHILIPS_CARD_H
#define MEROVIA_MODEM_CARD_PHILIPS_PHILIPS_CARD_H

#include "acl/controller_card.h"

struct PhilipsRegSet {
    uint16_t base = 0;
    // Sets and clears bits of the control register with interrupts off.
    void Control(uint16_t set, uint16_t clear);
};

class PhilipsDMAChannel : public VListChannel
{
  public:
    PhilipsDMAChannel(PhilipsRegSet &regs, uint16_t block)
        : VListChannel(regs.base, block, {0, 4, 5, true})
    {
    }
    int Reset() override;
    int Start(int wait) override;
    void Stop() override;
    uint32_t GetPos(int done) override;
    int IsActive() override { return !(_inp(Port(6)) & 1); }
};

class PhilipsPCICard : public VControllerCard
{
  public:
    PhilipsPCICard(pci_dev *dev, uint32_t deviceNumber);
    ~PhilipsPCICard() override;

    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int InitializeIOSpace(int &primaryPresent, int &secondaryPresent) override;
    const char *PlatformName() override { return "Philips"; }
    int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) override;
    int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) override;

    uint32_t ClearInterruptStatus();
    uint32_t Misses() const { return m_misses; }

  protected:
    int RateAllowed(uint32_t rate) override { return rate == 8000 || rate == 9600; }
    uint32_t ClearStatus() override { return ClearInterruptStatus(); }
    void RingInterrupt(int on) override { m_regs.Control(on ? 2 : 0, on ? 0 : 2); }
    uint16_t RegisterBase() override { return m_regs.base; }

  private:
    int CodecReady();

    PhilipsRegSet m_regs;
    PhilipsDMAChannel m_rxc;
    PhilipsDMAChannel m_txc;
    uint32_t m_misses = 0;
};

#endif
