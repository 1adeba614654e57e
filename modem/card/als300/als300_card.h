// The ALS300+ card (card type 1): the modem part of the ALS300+ PCI audio
// controller.  Codec access through the controller's command register,
// the general and DMA register banks, an AC-link start-up correction, two
// ring DMA channels, interrupt decoding with the ring-clear deferred call,
// power-down and a self-test.
//
// Contexts: as the AC-link card; OnHardwareInterrupt in interrupt context,
// the ring-clear call in the immediate bottom half.
#ifndef MEROVIA_MODEM_CARD_ALS300_ALS300_CARD_H
#define MEROVIA_MODEM_CARD_ALS300_ALS300_CARD_H

#include "acl/controller_card.h"

// The module's tuning values.
extern const uint32_t TmpBs;      // the self-test's buffer length
extern const uint32_t TmpStart;   // the self-test starts the channel
extern const uint32_t TmpOutInts; // transmit starts with its interrupt
extern const uint32_t TmpClrAll;  // the acknowledge clears every status bit

struct t300pRegSet {
    uint16_t base = 0;
    int direct = 0; // register 0x54 over the AC-link, not the shadow
    virtual uint32_t RegSetBase() { return base; }
    virtual ~t300pRegSet() {}
    uint32_t General(uint8_t index);
    void SetGeneral(uint8_t index, uint32_t value);
    void GeneralBits(uint8_t index, uint32_t set, uint32_t clear);
    uint32_t Dma(uint16_t index);
    void SetDma(uint16_t index, uint32_t value);
    void DmaBits(uint16_t index, uint32_t set, uint32_t clear);

  private:
    // A bank: its index and data ports and whether the index is 16-bit.
    struct Bank {
        uint16_t index, data;
        bool wide;
    };
    static const Bank kGeneralBank, kDmaBank;
    // Puts a register's number in a bank's index port.
    void Select(const Bank &bank, uint16_t index);
    // A bank's register, read, written and changed with interrupts off.
    uint32_t Read(const Bank &bank, uint16_t index);
    void Write(const Bank &bank, uint16_t index, uint32_t value);
    void Bits(const Bank &bank, uint16_t index, uint32_t set, uint32_t clear);
};

class t300pDMAChannel : public VCardChannel
{
  public:
    enum { kReceive = 1, kTransmit = 2 };
    t300pDMAChannel(t300pRegSet &regs, int kind) : m_regs(regs), m_kind(kind) {}
    int SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period) override;
    int Start(int wait) override;
    void Stop() override;
    uint32_t GetPos(int done) override;
    int IsActive() override;
    uint8_t State() override { return IsActive() ? 0x80 : 0; }
    // Whether a transmit start asks for its period interrupt.
    int m_interrupts = 0;

  private:
    t300pRegSet &m_regs;
    int m_kind;
    uint32_t m_length = 0;
};

class t300pMOCard : public VControllerCard
{
  public:
    t300pMOCard(pci_dev *dev, uint32_t deviceNumber);
    ~t300pMOCard() override;

    int32_t SetProp(uint32_t n, uintptr_t value) override;
    uintptr_t GetProp(uint32_t n) override;
    int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card) override;
    int32_t ModemClose() override;
    int32_t Start(tagPEXANINFOSTRUCT *info) override;
    int32_t OnResume() override;
    int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) override;
    int32_t IoControl(QRBUSBEXCHANGE *block) override;
    int32_t SetHookOn(int32_t state) override;
    int32_t EnableRing(int32_t on) override;
    int32_t Enable(tagPEXANINFOSTRUCT *info) override;
    int InitializeIOSpace(int &primaryPresent, int &secondaryPresent) override;
    const char *PlatformName() override;
    void DevIO_acWrite(uint8_t reg, uint16_t value) override;
    int PowerOffProcedure(uint32_t mask) override;
    int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) override;
    int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) override;
    uint32_t OnTest() override;
    void OnOscillator() override;

    // The start-up correction: at most 500 rounds; 1 once the link answers.
    int InitAC_ALS300pBugCorrection();
    void InitializeRhom();
    // The codec's interrupt status cleared; with `request`, the ring-clear
    // call asked for when the codec wants it.
    uint16_t ClearCodecIntStatus(int request);
    uint32_t ClearInterruptStatus();
    int Corrected() const { return m_corrected; }
    t300pDMAChannel &Receive() { return m_rxc; }

  protected:
    int RateAllowed(uint32_t rate) override { return rate == 9600; }
    uint32_t ClearStatus() override { return ClearInterruptStatus(); }
    // Counting words under 0xABCD.
    void FillTestPage(uint32_t *words, uint32_t count) override;

  private:
    // The close steps without the base's close.
    void CloseSequence();
    // Waits until (status & mask) == want: the loop bound, at most 1 ms.
    int Wait(uint8_t mask, uint8_t want, uint32_t &worst);

    t300pRegSet m_regs;
    t300pDMAChannel m_rxc;
    t300pDMAChannel m_txc;
    tRingClrOscillator m_ringClr;
    int m_corrected = 0;
};

#endif
