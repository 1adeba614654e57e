// The AC-link modem card: the common card of the controllers whose modem
// codec sits on an AC'97/MC'97 link.  It finds and identifies the codecs,
// makes the codec object, reads the card's options, runs the per-period
// processing that calls the core, checks line presence, reports rings,
// suspends and resumes, and answers diagnostic requests.  The controller
// classes derive from it and supply register access, DMA and interrupts.
//
// Contexts: open, close, start and the diagnostics in process context; the
// period and ring work in the immediate bottom half; OnPTCInterrupt and
// OnRingInterrupt from the controller's interrupt service.
#ifndef MEROVIA_MODEM_CARD_ACL_AMR_MO_CARD_H
#define MEROVIA_MODEM_CARD_ACL_AMR_MO_CARD_H

#include "base/pci_device.h"
#include "codec/codecs.h"

// The diagnostic request of IoControl.
struct QRBUSBEXCHANGE {
    uint32_t code;      // 0: 0xF0000000 read, 0xF0000001 write, 0xF0000005 name
    uint32_t length;    // 4: in and out
    uint32_t spare[2];  // 8
    uint32_t space;     // 16
    uint16_t address;   // 20: a register number uses its low byte
    uint16_t spare2;    // 22
    uint32_t spare3[2]; // 24
    uint8_t data[256];  // 32: value or text
};

enum {
    kIoRead = 0xF0000000u,
    kIoWrite = 0xF0000001u,
    kIoName = 0xF0000005u,
};

// The 32-bit value a request carries in its data (low byte first).
inline uint32_t IoValue(const QRBUSBEXCHANGE *b)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(b->data[i]) << (8 * i);
    return value;
}

// Answers a 32-bit value in a request's data (low byte first).
inline void IoAnswer(QRBUSBEXCHANGE *b, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b->data[i] = uint8_t(value >> (8 * i));
}

// The codec access sub-object: the selected slot and the codec I/O base.
class tAbstractAMRDC : public tAbstractDC
{
  public:
    uint32_t BaseIO() override { return m_ioBase; }
    int GetSelect() override { return m_select; }
    void SetSelect(int slot) override { m_select = slot; }

  protected:
    int m_select = kPrimaryCodec;
    uint32_t m_ioBase = 0;
};

class tAmrMoCard : public tAmrPciMoDevice, public tAbstractAMRDC
{
  public:
    tAmrMoCard(pci_dev *dev, uint32_t deviceNumber);
    ~tAmrMoCard() override;

    int32_t SetProp(uint32_t n, uintptr_t value) override;
    uintptr_t GetProp(uint32_t n) override;
    int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card) override;
    int32_t ModemClose() override;
    int32_t Start(tagPEXANINFOSTRUCT *info) override;
    int32_t OnSuspend() override;
    int32_t OnResume() override;
    int32_t OnVirtualIRET(uint32_t context, uint32_t value) override;
    int32_t IoControl(QRBUSBEXCHANGE *block) override;
    int32_t SetHookOn(int32_t state) override;
    int32_t EnableCID(int32_t on) override;
    int32_t SetSpeakerVolume(int32_t level) override;
    int32_t SetModemInputGain(int32_t value) override;
    int32_t SetModemAttenuation(int32_t value) override;
    int32_t SetAudioSource(int32_t value) override;
    int32_t SetAudioInVolume(int32_t value) override;
    int32_t SetAudioOutVolume(int32_t value) override;
    int32_t OnDigitPulseDialing(int32_t digit) override;
    int32_t InitHw() override;
    int32_t OnPTCInterrupt(uint32_t context) override;
    int32_t OnRingInterrupt(uint32_t context) override;
    void RingDpcProc(uint32_t context) override;
    void DeinitHw() override;

    virtual int InitializeIOSpace(int &primaryPresent, int &secondaryPresent);
    virtual int PrepareForAutomaticTest();
    virtual const char *PlatformName();
    virtual uint16_t DevIO_acRead(uint8_t reg);
    virtual void DevIO_acWrite(uint8_t reg, uint16_t value);
    virtual void PowerAudioOn();
    virtual int PowerAudioOff();
    virtual int PowerOffProcedure(uint32_t mask) = 0;
    virtual void ProcessPTCInterrupts(uint32_t count, uint32_t context);
    virtual void CallDuringPTCProcessing();
    virtual int SetCountryParameters(uint32_t value);
    virtual void OnWin2KHibernationRequired();

    int CalibrateMaxAcRdWrLoops() override;

    tModemCodec *ModemCodec() const { return m_codec; }
    tAudioCodec *AudioCodec() const { return m_audio; }

  protected:
    // One channel's run of the self-test (0 receive, 1 transmit) over the
    // test record; the selector's result.
    typedef uint32_t (*TestChannelRun)(tAmrMoCard *card, int direction);
    // The self-test of the controller cards: a test record (held in
    // `record` while the channels run) over `pages` of ramp buffer, the
    // selectors that answer without a run (5 and 6), the absent-codec and
    // line checks, the line taken off hook for the runs and given back,
    // and the channel runs with their result bits.  `txBitOnSelector1`
    // also sets the transmit failure bit under selector 1.
    uint32_t RunSelfTest(VTestData *&record, uint32_t selector, uint32_t pages,
                         bool txBitOnSelector1, TestChannelRun run);
    // The bytes the receive channel has left in its pass.
    typedef uint32_t (*ReceiveLeft)(tAmrMoCard *card);
    // Waits, once the receive channel is started, until it has moved on by
    // more than `bytes`: at most 700 ms, with the codec switched to digital
    // loopback every 100 ms while it sees no line.  1 once it moved, 0
    // when it did not.
    int WaitForReceive(ReceiveLeft left, uint32_t bytes);
    // The period bottom half's work from the receive channel's bytes left
    // in its pass: the periods done since the last call are processed.
    void TracePeriods(uint32_t position, uint32_t context);
    // Reads the options of the card's parameter group.
    uint32_t Option(const char *name, uint32_t def);
    void ConnectSpeaker(int level);
    // A line-absent report waiting for the period's bottom half.
    void DeliverLineReport(uint32_t context);
    void SetStubCodec();

    tModemCodec *m_codec;
    tAudioCodec *m_audio = nullptr;
    tBadModemCodec m_stub;
    uint32_t m_powerState = 0;
    uint32_t m_lineCheck = 0; // "Opt.LineCheck"
    uint32_t m_lineCheckSetting = 0;
    uint32_t m_lineCheckPeriod = 0;
    uint32_t m_nextLineCheck = 0;
    uint32_t m_offset = 0, m_addDelay = 0, m_noWOR = 0, m_audioOpt = 0, m_redDelay = 0;
    uint32_t m_noD3Cold = 0, m_keepState = 0, m_simulateS4 = 0;
    int m_ringState = 0;
    int m_ringFilter = 0;
    int m_pulseStarted = 0;
    int m_autoTest = 0;
    uint32_t m_longestMs = 0;
    int32_t m_loopBound = 0;
    uint16_t m_savedAudio[12] = {};
    int m_savedAudioValid = 0;
    uint32_t m_prop103 = 0, m_prop120 = 0;
    volatile uint32_t m_lineReport = 0;
    char m_hwVersion[96] = {};
};

#endif
