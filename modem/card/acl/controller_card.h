// The common shape of the controller cards built directly on the AC-link
// card: a register set with the controller's I/O base, a receive and a
// transmit DMA channel, two transfer buffers, a test record; the start
// with the card's rates, the channels programmed at start, the period
// bottom half from the receive position, hook and caller ID, and the
// self-test with its result bits.  Each card supplies its registers,
// channels, interrupts, link bring-up and power handling.
//
// Contexts: as the AC-link card; OnHardwareInterrupt in interrupt context.
#ifndef MEROVIA_MODEM_CARD_ACL_CONTROLLER_CARD_H
#define MEROVIA_MODEM_CARD_ACL_CONTROLLER_CARD_H

#include "acl/amr_mo_card.h"

// A DMA channel of a controller card.
class VCardChannel
{
  public:
    // Programs the channel over a buffer in periods; 0 when it cannot.
    virtual int SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period) = 0;
    // Starts the channel; with `wait`, answers whether it became active.
    virtual int Start(int wait) = 0;
    virtual void Stop() = 0;
    // Bytes done in the current pass (done sense) or left in it.
    virtual uint32_t GetPos(int done) = 0;
    virtual int IsActive() = 0;
    virtual uint8_t State() = 0;

  protected:
    ~VCardChannel() {}
};

class VControllerCard : public tAmrMoCard, public VOscillatorClient
{
  public:
    // `pages` of transfer buffer each way.
    VControllerCard(pci_dev *dev, uint32_t deviceNumber, VCardChannel &rx, VCardChannel &tx,
                    uint32_t pages);
    ~VControllerCard() override;

    int32_t SetProp(uint32_t n, uintptr_t value) override;
    uintptr_t GetProp(uint32_t n) override;
    int32_t Start(tagPEXANINFOSTRUCT *info) override;
    int32_t OnStart(tagPEXANINFOSTRUCT *info) override;
    void OnStop() override;
    int32_t Disable() override;
    int32_t SetHookOn(int32_t state) override;
    void DebugQuery(int32_t c) override;
    int32_t GetTransferBuffers(void *&rx, uint32_t &rxBytes, void *&tx, uint32_t &txBytes) override;
    void PtcDpcProc(uint32_t context) override;

    virtual int OnOscillatorSignaled(uint32_t value);
    virtual uint32_t OnTest();

    int ChangePTC(uint32_t samples);
    void SetupCodecForPexan(tagPEXANINFOSTRUCT *info);
    // One channel over the ramp page for 500 ms; the selector's result.
    uint32_t DMATest(VCardChannel &channel, int direction);
    // The pass window of selector 0 for a count of interrupts.
    int TestPasses(uint32_t count) const { return count >= m_passLow && count <= m_passHigh; }
    // The interrupts the last channel test counted.
    uint32_t LastTestCount() const { return m_lastTestCount; }

  protected:
    // The card's rates (both ways equal).
    virtual int RateAllowed(uint32_t rate) = 0;
    // Reads and clears the controller's status (the self-test's).
    virtual uint32_t ClearStatus() = 0;
    // The ramp the self-test sends (word i of `words`).
    virtual void FillTestPage(uint32_t *words, uint32_t count);
    // Codec access of the cards that keep register 0x54 in a shadow of
    // their own: with `direct` set it goes over the AC-link instead.  A
    // write to 255 writes the shadow; any other write goes over the link.
    void ShadowedCodecWrite(int &direct, uint8_t reg, uint16_t value);
    // The codec's interrupt status read and cleared over the AC-link (0
    // with no codec).
    uint16_t ClearCodecStatusDirect(int &direct);
    // The delay GetProp 11 adds to the base sample delay.
    uint32_t m_delayAdd = 83;
    // The self-test: buffer pages and bytes, period, pass window.
    uint32_t m_testPages = 1, m_testBytes = 4096, m_testPeriod = 16;
    // A fixed wait after the test channel's stop (ms; 0: until it halts).
    uint32_t m_testSettle = 0;
    uint32_t m_passLow = 596, m_passHigh = 604;

    VCardChannel &m_rxChannel;
    VCardChannel &m_txChannel;
    VPageBlock m_rx;
    VPageBlock m_tx;
    VTestData *m_test = nullptr;
    uint32_t m_testSelector = 0;
    uint32_t m_lastTestCount = 0;
};

#endif
