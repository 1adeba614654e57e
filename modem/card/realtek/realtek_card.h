// The Realtek modem card (card type 10): the Realtek PCI modem controller
// 8197 with one codec on its AC-link.  The PCI configuration repair, link
// reset, codec access through the command register (register 0x54
// through the GPIO data register), two bus-master channels over
// descriptor rings, interrupt decoding with the ring-clear deferred call,
// power-off and a self-test.
//
// Contexts: as the AC-link card; OnHardwareInterrupt in interrupt context,
// the ring-clear call in the immediate bottom half.
#ifndef MEROVIA_MODEM_CARD_REALTEK_REALTEK_CARD_H
#define MEROVIA_MODEM_CARD_REALTEK_REALTEK_CARD_H

#include "acl/controller_card.h"

struct RTL8197RegSet {
    uint16_t base = 0;
    int direct = 0; // register 0x54 over the AC-link, not the GPIO register
    void Control(uint16_t set, uint16_t clear);
};

class RTL8197DMAChannel : public VListChannel
{
  public:
    RTL8197DMAChannel(RTL8197RegSet &regs, uint16_t block)
        : VListChannel(regs.base, block, {0x0C, 1, 2, false})
    {
    }
    int Reset() override;
    int SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period) override;
    int Start(int wait) override;
    void Stop() override;
    void KeepRunning() override;
    uint32_t GetPos(int done) override;
    int IsActive() override { return !(_inp(Port(3)) & 1); }
};

class RTL8197Card : public VControllerCard
{
  public:
    RTL8197Card(pci_dev *dev, uint32_t deviceNumber);
    ~RTL8197Card() override;

    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int32_t Enable(tagPEXANINFOSTRUCT *info) override;
    int InitializeIOSpace(int &primaryPresent, int &secondaryPresent) override;
    const char *PlatformName() override { return m_name; }
    void DevIO_acWrite(uint8_t reg, uint16_t value) override;
    int PowerOffProcedure(uint32_t mask) override;
    int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) override;
    int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) override;
    void OnOscillator() override;

    // The codec's interrupt cleared; with `request`, the ring-clear call
    // asked for while the codec reports ring.
    uint16_t ClearCodecIntStatus(int request);
    uint32_t ClearInterruptStatus();
    uint32_t Misses() const { return m_misses; }

  protected:
    int RateAllowed(uint32_t rate) override
    {
        return rate == 8000 || rate == 9600 || rate == 12000;
    }
    uint32_t ClearStatus() override { return ClearInterruptStatus(); }
    void RingInterrupt(int on) override { m_regs.Control(on ? 1 : 0, on ? 0 : 1); }
    uint16_t RegisterBase() override { return m_regs.base; }

  private:
    // Waits for the idle access state, at most the loop bound.
    int WaitIdle(uint32_t &worst);

    RTL8197RegSet m_regs;
    RTL8197DMAChannel m_txc;
    RTL8197DMAChannel m_rxc;
    tRingClrOscillator m_ringClr;
    const char *m_name = "Unknown REALTEK";
    uint32_t m_misses = 0;
};

#endif
