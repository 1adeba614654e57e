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
#include "acl/descriptor_ring.h"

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
    // Moves the end of a running list on (the list cards).
    virtual void KeepRunning() {}
    // The channel's register reset (the list cards); 0 when it does not end.
    virtual int Reset() { return 1; }

  protected:
    ~VCardChannel() {}
};

// Sets and clears bits of a controller register with interrupts off.
void PortBits16(uint16_t port, uint16_t set, uint16_t clear);
void PortBits32(uint16_t port, uint32_t set, uint32_t clear);

// Where a list channel keeps its list address (32-bit), current index and
// last valid index (bytes) in its block, and whether its list counts
// lengths in bytes (else in 16-bit samples).
struct ListLayout {
    uint8_t list, civ, lvi;
    bool lengthInBytes;
};

// A channel over a 32-entry descriptor list in a page of its own, with
// its registers in a block of the controller's I/O space.  Programming
// fills every entry (the ring's periods repeated) and ends the list one
// period before the end of the ring; keeping it running moves the end to
// one behind the current entry.
class VListChannel : public VCardChannel
{
  public:
    VListChannel(const uint16_t &base, uint16_t block, ListLayout layout)
        : m_base(base), m_block(block), m_layout(layout), m_list(1)
    {
    }
    bool HasList() const { return m_list.Address() != nullptr; }
    int Reset() override = 0;
    int SetPhysicalAddress(uint32_t phys, uint32_t bytes, uint32_t period) override;
    void KeepRunning() override;
    uint8_t State() override { return IsActive() ? 0x80 : 0; }

  protected:
    ~VListChannel() {}
    uint16_t Port(uint32_t offset) const { return uint16_t(m_base + m_block + offset); }
    // Fills the list over a buffer in periods; 0 without a list page or a
    // whole period.
    int FillList(uint32_t phys, uint32_t bytes, uint32_t period);
    // Waits up to `us` until (byte at `offset` & mask) == want; when it
    // does not, logs what did not end and answers 0.
    int WaitByte(uint32_t offset, uint8_t mask, uint8_t want, uint32_t us, const char *what);

    const uint16_t &m_base;
    uint16_t m_block;
    ListLayout m_layout;
    VPageBlock m_list;
    DescriptorRing m_ring;
};

// The events a controller's channel status bits give (0x02 and 0x04 the
// receive and transmit periods, 0x20 and 0x40 their last buffers, 0x08
// and 0x10 their FIFO errors): a channel's status byte and its bits.
struct ChannelStatusBits {
    uint16_t block;
    uint8_t status, period, last, fifo;
};
// The channels' status bytes read, acknowledged and turned into events
// (receive first).
uint32_t ChannelEvents(uint16_t base, const ChannelStatusBits (&channels)[2]);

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
    // Starts receive and waits until it moves (at most 700 ms), then
    // transmit when the line is off hook; a receive that never moves is
    // stopped and the enable fails.
    int32_t Enable(tagPEXANINFOSTRUCT *info) override;
    void CallDuringPTCProcessing() override;

    // The list cards' common operations: the controller's ring interrupt
    // switched by RingInterrupt, the register requests at RegisterBase,
    // the channels reset at close, the codec asleep at power-off.
    int32_t EnableRing(int32_t on) override;
    int32_t IoControl(QRBUSBEXCHANGE *block) override;
    int32_t ModemClose() override;
    int PowerOffProcedure(uint32_t mask) override;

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
    // The list cards' interrupt events after the register set decoded
    // them (0x01 ring, 0x02 receive period, 0x04 transmit period): the
    // self-test count, the ring interrupt off while suspended, rings and
    // periods; 0 when none is ours.
    int32_t DispatchEvents(uint32_t events, uint32_t context);
    // Polls a codec status register (16-bit with `wide`, else 8-bit) until
    // (value & mask) == want, at most the card's loop bound; the polls it
    // took raise `worst`.  1 once it read so.
    int PollStatus(uint16_t port, int wide, uint16_t mask, uint16_t want, uint32_t &worst);
    // The diagnostic register requests: byte (1) and dword (3) reads and
    // writes at an offset of `base`, and the channel positions (read 10:
    // 1 transmit, 2 receive).  1 when the request was one of them.
    int RegisterRequest(QRBUSBEXCHANGE *b, uint16_t base);
    // Switches the controller's ring interrupt (off: also for an interrupt
    // while suspended).
    virtual void RingInterrupt(int) {}
    // The base of the registers the diagnostic requests reach.
    virtual uint16_t RegisterBase() { return 0; }
    // The base address register and interrupt line a function lost,
    // written back from the kernel's record.
    void ValidatePCIConfiguration();
    // Buffers of whole descriptor rings: Start reports the ring's bytes.
    int m_listBuffers = 0;
    uint32_t m_xfer = 0;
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
