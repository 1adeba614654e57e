// The SiS 7013 modem card (card type 6): the AC'97 modem function of SiS
// 630-family chipsets.  Link bring-up with its warm reset and the codec
// workaround, codec access through the controller's semaphore, two
// bus-master channels over descriptor rings, interrupt decoding, the
// activity bits it shares with the audio driver, power-off and a
// self-test.
//
// Contexts: as the AC-link card; OnHardwareInterrupt in interrupt context.
#ifndef MEROVIA_MODEM_CARD_SIS_SIS_CARD_H
#define MEROVIA_MODEM_CARD_SIS_SIS_CARD_H

#include "acl/controller_card.h"

struct tSISRegSet {
    uint16_t base = 0;
    int Initialize(uint16_t b)
    {
        base = b;
        return 1;
    }
    uint32_t dwRead(uint32_t offset);
    void dwWrite(uint32_t offset, uint32_t value);
    // Sets and clears bits of global control with interrupts off.
    void Control(uint32_t set, uint32_t clear);
    // The high half of global status (the activity bits) changed alone.
    void Activity(uint16_t set, uint16_t clear);
    // The controller's events, read and acknowledged (0x01 ring, 0x02 and
    // 0x04 receive and transmit periods, ...); 0 when none is ours.
    uint32_t ClearInterruptStatus();
};

class VSISDMAChannel : public VListChannel
{
  public:
    VSISDMAChannel(tSISRegSet &regs, uint16_t block)
        : VListChannel(regs.base, block, {0, 4, 5, true})
    {
    }
    int Reset() override;
    int Start(int wait) override;
    void Stop() override;
    uint32_t GetPos(int done) override;
    int IsActive() override { return !(_inp(Port(8)) & 1); }
    // How long a position read waits for a consistent snapshot (us).
    uint32_t m_snapshotWaitUs = 1000;
};

class VSISMOCard : public VControllerCard
{
  public:
    VSISMOCard(pci_dev *dev, uint32_t deviceNumber);
    ~VSISMOCard() override;

    uintptr_t GetProp(uint32_t n) override;
    int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card) override;
    int32_t ModemClose() override;
    int32_t OnResume() override;
    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int32_t IoControl(QRBUSBEXCHANGE *block) override;
    int32_t InitHw() override;
    int InitializeIOSpace(int &primaryPresent, int &secondaryPresent) override;
    const char *PlatformName() override { return "SiS"; }
    int PowerOffProcedure(uint32_t mask) override;
    int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) override;
    int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) override;
    void PtcDpcProc(uint32_t context) override;

    int IsAudioDriverActive();
    // Warm reset of the link (shut-off pulse, then the reset).
    void WarmReset();
    // After a warm reset, the secondary codec's power-down register pulsed.
    void CodecWorkaround();
    uint32_t SemaphoreMisses() const { return m_misses; }

  protected:
    int RateAllowed(uint32_t rate) override { return rate == 9600; }
    uint32_t ClearStatus() override { return m_regs.ClearInterruptStatus(); }
    void RingInterrupt(int on) override { m_regs.Control(on ? 1 : 0, on ? 0 : 1); }
    uint16_t RegisterBase() override { return m_regs.base; }

  private:
    // A codec access of a slot through the semaphore.
    int Access(int slot, uint8_t reg, uint16_t &value, bool write, uint32_t &worst);
    void InitializeRegisters();

    tSISRegSet m_regs;
    VSISDMAChannel m_rxc;
    VSISDMAChannel m_txc;
    uint32_t m_retry = 0, m_wrAlways = 0, m_wrOnResume = 0;
    int m_warmDone = 0, m_secondary = 0;
    uint32_t m_worstPolls = 0, m_misses = 0;
};

#endif
