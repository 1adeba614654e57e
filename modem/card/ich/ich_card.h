// The ICH modem controller card (card type 8): the AC'97 modem function of
// the Intel ICH family, the 440MX and compatible controllers.  AC-link
// bring-up and shut-off, codec access through the controller's semaphore,
// the two bus-master DMA channels over their descriptor lists, interrupt
// decoding, the chipset's wake-up logic, power-down and a self-test.
//
// Contexts: as the AC-link card; OnHardwareInterrupt in interrupt context.
#ifndef MEROVIA_MODEM_CARD_ICH_ICH_CARD_H
#define MEROVIA_MODEM_CARD_ICH_ICH_CARD_H

#include "acl/amr_mo_card.h"
#include "acl/descriptor_ring.h"

// The controller's bus-master registers.
struct tICHRegSet {
    int control16 = 0; // 16-bit writes of global control (the nVidia card)
    uint16_t base = 0;
    int Initialize(uint16_t b)
    {
        base = b;
        return 1;
    }
    void Dump() {}
    void dwWriteDirect(uint32_t offset, uint32_t value);
    uint32_t dwRead(uint32_t offset);
    // The events of the controller's status (and the codec's), cleared.
    uint16_t ClearInterruptStatus(tModemCodec *codec);
};

class VICHDMAChannel
{
  public:
    VICHDMAChannel(tICHRegSet &regs, uint32_t block);
    ~VICHDMAChannel();
    int Reset();
    int SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period);
    int Start();
    void Stop();
    void KeepTransferRunning();
    uint32_t GetPos(int done);
    int IsActive();
    uint8_t State();
    bool HasList() const { return m_list.Address() != nullptr; }

  private:
    tICHRegSet &m_regs;
    uint32_t m_block;
    VPageBlock m_list;
    DescriptorRing m_ring;
};

class tICHPMController
{
  public:
    int Initialize(uint32_t device, uint32_t function, uint16_t status, uint16_t enable,
                   uint16_t mask, int force);
    int EnableWakeUp();
    void DisableWakeUp();
    int ClearStatus();
    int IsWakeUpEnabled();
    int IsEnabled() { return m_base && m_enabled; }
    int ReadDirect(uint16_t offset, uint16_t &value);
    int WriteDirect(uint16_t offset, uint16_t value);
    uint16_t Base() const { return m_base; }

  private:
    uint16_t m_base = 0;
    uint32_t m_enabled = 0;
    uint16_t m_status = 0, m_enable = 0, m_mask = 0;
};

class VICHMOCard : public tAmrMoCard, public VOscillatorClient
{
  public:
    VICHMOCard(pci_dev *dev, uint32_t deviceNumber);
    ~VICHMOCard() override;

    int32_t SetProp(uint32_t n, uintptr_t value) override;
    uintptr_t GetProp(uint32_t n) override;
    int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card) override;
    int32_t ModemClose() override;
    int32_t Start(tagPEXANINFOSTRUCT *info) override;
    void DebugQuery(int32_t c) override;
    int32_t OnSuspend() override;
    int32_t OnResume() override;
    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int32_t IoControl(QRBUSBEXCHANGE *block) override;
    int32_t SetHookOn(int32_t state) override;
    int32_t EnableRing(int32_t on) override;
    int32_t OnStart(tagPEXANINFOSTRUCT *info) override;
    int32_t Enable(tagPEXANINFOSTRUCT *info) override;
    void OnStop() override;
    int32_t Disable() override;
    int32_t GetTransferBuffers(void *&rx, uint32_t &rxBytes, void *&tx, uint32_t &txBytes) override;
    int32_t InitHw() override;
    void PtcDpcProc(uint32_t context) override;
    void RingDpcProc(uint32_t context) override;
    int InitializeIOSpace(int &primaryPresent, int &secondaryPresent) override;
    const char *PlatformName() override;
    int PowerOffProcedure(uint32_t mask) override;
    void CallDuringPTCProcessing() override;
    int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) override;
    int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) override;

    virtual void OnPowerRequestComplete(uint32_t state);
    virtual int OnOscillatorSignaled(uint32_t value);
    virtual uint32_t OnTest();

    int InitializeRegisters();
    int ChangePTC(uint32_t samples);
    void SetupCodecForPexan(tagPEXANINFOSTRUCT *info);
    uint32_t DMATest(VICHDMAChannel &channel, int direction);
    void OnTestingHardwareInterrupt();
    uint32_t Variant() const { return m_variant; }

  protected:
    // Sets and clears bits of global control with interrupts off.
    void GlobalControl(uint32_t set, uint32_t clear);
    int WaitWarmReset();

    tICHRegSet m_regs;
    VICHDMAChannel m_mi;
    VICHDMAChannel m_mo;
    VPageBlock m_rx;
    VPageBlock m_tx;
    uint32_t m_xfer = 0;
    int m_started = 0;
    tICHPMController m_pm;
    VTestData *m_test = nullptr;
    uint32_t m_testSelector = 0;
    const char *m_platform = "Unknown ICH";
    uint32_t m_variant = 0;
    uint32_t m_mixedMode = 0, m_disableACOff = 0;
    uint32_t m_semaphoreMax = 0, m_semaphoreTimeouts = 0;
};

#endif
