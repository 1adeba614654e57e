// The ALi modem controller card (card type 5): the AC'97 modem controllers
// of ALi south bridges (5457, and the 5459 of several vendors).  Codec
// access through the controller's command registers with the primary
// codec switched to the modem controller around each access (5457),
// register 0x54 through the GPIO data register, two bus-master channels
// over descriptor rings with a pause-and-halt stop, interrupt decoding,
// the PCI configuration repair and a self-test.
//
// Contexts: as the AC-link card; OnHardwareInterrupt in interrupt context.
#ifndef MEROVIA_MODEM_CARD_ALI_ALI_CARD_H
#define MEROVIA_MODEM_CARD_ALI_ALI_CARD_H

#include "acl/controller_card.h"

struct V5457RegSet {
    uint16_t base = 0;
    int direct = 0; // register 0x54 over the AC-link, not the GPIO register
    // Sets and clears bits of global control with interrupts off.
    void Control(uint32_t set, uint32_t clear);
};

class V5457DMAChannel : public VListChannel
{
  public:
    V5457DMAChannel(V5457RegSet &regs, uint16_t block, uint32_t run, uint32_t pause)
        : VListChannel(regs.base, block, {0, 4, 5, false}), m_regs(regs), m_run(run), m_pause(pause)
    {
    }
    int Reset() override;
    int Start(int wait) override;
    void Stop() override;
    void KeepRunning() override;
    uint32_t GetPos(int done) override;
    int IsActive() override { return (_inp(Port(6)) & 3) == 1; }

  private:
    V5457RegSet &m_regs;
    uint32_t m_run, m_pause;
    int m_stopping = 0;
};

class VALI5457Card : public VControllerCard
{
  public:
    VALI5457Card(pci_dev *dev, uint32_t deviceNumber);
    ~VALI5457Card() override;

    int32_t ModemClose() override;
    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int InitializeIOSpace(int &primaryPresent, int &secondaryPresent) override;
    const char *PlatformName() override { return m_platform; }
    void DevIO_acWrite(uint8_t reg, uint16_t value) override;
    int PowerOffProcedure(uint32_t mask) override;
    int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) override;
    int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) override;

    // Switches the primary codec to the modem controller, or back.
    void ForcePrimaryCodec(int toModem);
    uint32_t ClearInterruptStatus();
    uint32_t Variant() const { return m_variant; }
    uint32_t Misses() const { return m_misses; }

  protected:
    int RateAllowed(uint32_t rate) override
    {
        return rate == 8000 || rate == 9600 || rate == 12000;
    }
    uint32_t ClearStatus() override { return ClearInterruptStatus(); }
    void RingInterrupt(int on) override;
    uint16_t RegisterBase() override { return m_regs.base; }

  private:
    // Waits for `mask` of the codec status, at most the loop bound.
    int Wait(uint8_t mask, uint32_t &worst);

    V5457RegSet m_regs;
    V5457DMAChannel m_txc;
    V5457DMAChannel m_rxc;
    uint32_t m_variant = 0;
    const char *m_platform = "ALI";
    uint32_t m_misses = 0;
};

#endif
