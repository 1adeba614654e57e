// The card interface between the modem core (cvmdm) and the card driver
// (cvamr): the abstract card `VModemLine` the core's hardware layer drives,
// the client `VPexanHWClient` the core hands to the card when it opens it,
// the start record `tagPEXANINFOSTRUCT`, the card codes and the two
// registration calls cvmdm exports.  Both modules include this one header,
// so the virtual operations keep one slot order on both sides.
//
// Contexts: the core calls the card from its task (process context) and,
// for the period path, from the card's own bottom half; the card calls the
// client's OnInterrupt from its bottom half only.
#ifndef MEROVIA_MODEM_CARD_INTERFACE_PEXAN_CARD_H
#define MEROVIA_MODEM_CARD_INTERFACE_PEXAN_CARD_H

#include <stdint.h>

// Card codes (results of the card operations).
enum PexanCardCode {
    kPexanOk = 0,
    kPexanFailure = 1,
    kPexanClientBound = 4097,  // ModemOpen: a client is bound already
    kPexanSetupFailed = 4099,  // the client refused the card's buffers
    kPexanNoBuffers = 4100,    // Start: no transfer buffers (also "starting")
    kPexanNoModemCodec = 4101, // no card, or no modem codec on it
};

// The interface version both sides speak (property 15, start record word 8).
enum { kPexanInterfaceVersion = 262 };

// Flags of OnInterrupt's second argument.
enum PexanClientFlag {
    kPexanRing = 0x1,
    kPexanPeriod = 0x2,
    kPexanLineAbsent = 0x4,
    kPexanPeriodsMissed = 0x20,
    kPexanLineAbsentAlt = 0x800,
    kPexanResendLineState = 0x100,
};

// Flags of the start record's word 9.
enum PexanStartFlag {
    kPexanTxMono = 0x10,
    kPexanRxMono = 0x20,
    kPexanFourChannel = 0x40,
    kPexanNoTxConverter = 0x100,
    kPexanLeftFirst = 0x1000,
    kPexanRightFirst = 0x2000,
};

// The start record: 16 words the core fills and the card completes.
struct tagPEXANINFOSTRUCT {
    uint32_t rxRate;          // 0: receive sample rate, Hz
    uint32_t txRate;          // 1: transmit sample rate, Hz
    uint32_t rxBufferBytes;   // 2: filled by the card
    uint32_t txBufferBytes;   // 3: filled by the card
    uint32_t rxPeriodSamples; // 4: receive samples per transfer period
    uint32_t txPeriodUnit;    // 5: transmit period unit
    void *txBuffer;           // 6: filled by the card
    void *rxBuffer;           // 7: filled by the card
    uint32_t version;         // 8: kPexanInterfaceVersion
    uint32_t flags;           // 9: PexanStartFlag
    uint32_t baseRate;        // 10: the modem's rate (cards with capability 0x800)
    uint32_t status;          // 11: 4100 while starting, 0 success, 1 failure
    uint32_t card[4];         // 12-15: the card's own
};

// The diagnostic request block of IoControl.
struct QRBUSBEXCHANGE;

class VModemLine;

// The core's side of an open card.
class VPexanHWClient
{
  public:
    virtual int32_t OnAudioOpen(uint32_t format) = 0;
    virtual int32_t OnAudioClose() = 0;
    virtual int32_t OnAudioReset() = 0;
    virtual int32_t ConfirmFormat(uint32_t format) = 0;
    virtual int32_t OnInterrupt(uint32_t context, uint32_t flags) = 0;
    virtual int32_t OnPutData(const void *data, uint32_t bytes) = 0;
    virtual int32_t OnGetData(void *data, uint32_t bytes) = 0;
    // Fills up to `size` bytes of the five-word device information record;
    // answers the bytes filled (20).
    virtual int32_t GetModemDevInfo(void *record, uint32_t size) = 0;
    // The card's buffers are ready: 0 accepted, 4099 refused.
    virtual int32_t Enable(tagPEXANINFOSTRUCT *info) = 0;
    virtual void OnCardRemoved() = 0;
    virtual int32_t AudioMuteOnOff(int32_t on) = 0;

  protected:
    ~VPexanHWClient() {}
};

// The abstract card.  The virtual operations are in the interface's slot
// order; card classes derive from it through the PCI device base.
class VModemLine
{
  public:
    VModemLine(uint32_t deviceNumber);

    virtual int32_t SetProp(uint32_t n, uintptr_t value);
    virtual uintptr_t GetProp(uint32_t n);
    virtual int32_t ModemOpen(VPexanHWClient *client, VModemLine *&card);
    virtual int32_t ModemClose();
    virtual int32_t Start(tagPEXANINFOSTRUCT *info);
    virtual int32_t Stop(int32_t how);
    virtual int32_t HandsetClose();
    virtual int32_t Kill();
    virtual int32_t Release();
    virtual ~VModemLine();
    virtual void DebugQuery(int32_t c);
    virtual int32_t OnSuspend();
    virtual int32_t OnResume();
    virtual int32_t OnVirtualIRET(uint32_t context, uint32_t value) = 0;
    virtual int32_t OnHardwareInterrupt(uint32_t context, uint32_t value) = 0;
    virtual int32_t IoControl(QRBUSBEXCHANGE *block) = 0;
    virtual int32_t AdjustPowerState(int32_t state);
    virtual int32_t DoOrCancelWaitWake(int32_t on);
    virtual int32_t EnableCID(int32_t on);
    virtual int32_t SetHookOn(int32_t state);
    virtual int32_t EnableRing(int32_t on);
    virtual int32_t GeneralHookOn(int32_t value);
    virtual int32_t SetSpeakerVolume(int32_t level);
    virtual int32_t OnStart(tagPEXANINFOSTRUCT *info);
    virtual int32_t Enable(tagPEXANINFOSTRUCT *info);
    virtual void OnStop();
    virtual int32_t Disable();
    virtual int32_t GetTransferBuffers(void *&rxBuffer, uint32_t &rxBytes, void *&txBuffer,
                                       uint32_t &txBytes) = 0;
    virtual int32_t SetModemInputGain(int32_t value) = 0;
    virtual int32_t SetModemAttenuation(int32_t value) = 0;
    virtual int32_t SetAudioSource(int32_t value) = 0;
    virtual int32_t SetAudioInVolume(int32_t value) = 0;
    virtual int32_t SetAudioOutVolume(int32_t value) = 0;
    virtual int32_t IsHandsetOffHook();
    virtual int32_t OnDigitPulseDialing(int32_t digit);
    virtual int32_t CallClientPTCHandler(uint32_t context);

    int32_t IsEnabled() const { return m_enabled; }
    int32_t IsRingEnabled() const { return m_ringEnable; }
    int32_t IsSuspended() const { return m_suspended; }
    int32_t IsHandsetSupported() const { return m_handsetSupported; }
    uint32_t GetDN() const { return m_deviceNumber; }

    // Turns a DMA position counting down through the buffer into finished
    // transfer periods.
    struct VInterruptTracer {
        uint32_t bufferBytes = 0;
        uint32_t periodBytes = 0;
        uint32_t lastPosition = 0;
        const char *name = "PTC clock";
        uint32_t rate = 0;     // stream bytes per second, 0 = not known
        uint32_t lastTime = 0; // milliseconds of the last finished period
        uint32_t Trace(uint32_t position, uint32_t &missed);
    };

  protected:
    uint32_t m_prop88 = 0;
    uint32_t m_prop23 = 0;
    uint32_t m_generalHook = 0;
    int32_t m_handsetSupported = 1;
    uint32_t m_prop87 = 0;
    uint32_t m_deviceNumber;
    int32_t m_cidEnable = 0;
    int32_t m_hookState = 1; // 1 on hook (line released), 0 off hook
    int32_t m_pulseDigitActive = 0;
    uint32_t m_prop57 = 0;
    int32_t m_speakerVolume = 0;
    VPexanHWClient *m_client = nullptr;
    int32_t m_ringEnable = 0;
    VInterruptTracer m_tracer;
    int32_t m_suspended = 0;
    int32_t m_enabled = 0;
};

extern "C" {
// Exported by cvmdm: 0, or -16 while another card is registered and in use.
int register_pexan_card(VModemLine *card);
// 0, or -22 for a card that is not the registered one.
int unregister_pexan_card(VModemLine *card);
}

#endif
