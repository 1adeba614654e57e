// The codec objects on an AC-link: the card's codec access interface, the
// register-set base with the vendor-id read, codec type detection, the
// modem codec with its default operations, the stub and generic modem
// codecs, the line-side codec of vendor "SIL" and the audio codec that
// shares the link.  A codec object never touches hardware: every register
// access goes through the card's tAbstractDC.
//
// Contexts: process context (open, start, test) and the card's bottom
// half; register sequences that must be atomic are bracketed by the
// callers with interrupts off.
#ifndef MEROVIA_MODEM_CARD_CODEC_CODECS_H
#define MEROVIA_MODEM_CARD_CODEC_CODECS_H

#include "base/core_services.h"

#include <stddef.h>
#include <stdint.h>

// Allocation from the core's allocator; a failed one makes the
// new-expression answer null.
struct CardObject {
    static void *operator new(size_t size) noexcept { return sysdep_malloc(size); }
    static void operator delete(void *p) noexcept { sysdep_free(p); }
};

enum tSelectedCodec { kPrimaryCodec = 0, kSecondaryCodec = 1 };

// The card's codec access: reads and writes of the selected codec's
// registers through the controller.
class tAbstractDC
{
  public:
    virtual ~tAbstractDC();
    virtual int ReadACRegister(uint8_t reg, uint16_t &value, uint32_t &worst) = 0;
    virtual int WriteACRegister(uint8_t reg, uint16_t value, uint32_t &worst) = 0;
    virtual uint32_t BaseIO() = 0;
    virtual int GetSelect() = 0;
    virtual void SetSelect(int slot) = 0;
    virtual int CalibrateMaxAcRdWrLoops() = 0;
};

class tAC97RegSet : public CardObject
{
  public:
    tAC97RegSet();
    // The vendor-id read: up to 1000 ms until 0x7C and 0x7E are both
    // non-zero and neither is 0xFFFF; 1 when a pair was read.
    virtual int Initialize();
    virtual int ReadRegister(uint8_t reg, uint16_t &value) = 0;
    virtual int WriteRegister(uint8_t reg, uint16_t value) = 0;
    // Interrupts off: the register, or `def` when the read failed.
    uint16_t acRead(uint8_t reg, uint16_t def);

    char m_letters[4];
    uint32_t m_vendorId;
};

class tACLinkCodec : public tAC97RegSet
{
  public:
    explicit tACLinkCodec(tAbstractDC *dc);
    int ReadRegister(uint8_t reg, uint16_t &value) override;
    int WriteRegister(uint8_t reg, uint16_t value) override;
    virtual ~tACLinkCodec();
    // A details text (the caller frees it with sysdep_free), or 0.
    virtual int Details(char *&text);

  protected:
    tAbstractDC *m_dc;
};

class tAudioCodec : public tACLinkCodec
{
  public:
    tAudioCodec(tAbstractDC *dc, int slot);
    int ReadRegister(uint8_t reg, uint16_t &value) override;
    int WriteRegister(uint8_t reg, uint16_t value) override;
    int Slot() const { return m_slot; }

  private:
    int m_slot;
};

// Codec capabilities.
enum {
    kCodecLineSensing = 0x20,
    kCodecLoopCurrentSense = 0x1000,
};

class tModemCodec : public tACLinkCodec
{
  public:
    explicit tModemCodec(tAbstractDC *dc);
    virtual int TestUniqueRegisters(uint32_t &result) = 0;
    using tAC97RegSet::Initialize;
    virtual int Initialize(int kind);
    virtual uint16_t GetSampleRate();
    virtual int SetSampleRate(uint16_t rate);
    virtual int PowerUp() = 0;
    virtual int CheckForLinePresence();
    virtual int CheckForLineDetectFailure();
    virtual int FixAfterLineFailure();
    virtual int GetHookState() = 0;
    virtual int SetHookState(int offHook, int pulseDigitActive) = 0;
    virtual int GetCIDState() = 0;
    virtual int SetCIDState(int on) = 0;
    virtual uint32_t GetCapabilities() = 0;
    virtual int RingVoltageState();
    virtual int EnableDigitalLoopback(int on);
    virtual int SetCountryParameters(uint32_t value);
    virtual int GetCodecType();
    virtual void Dump();
    virtual int ClearInterruptStatus();
    virtual int ShallIClearInterruptStatus();
    virtual void EnableRingDetection(int on);
    virtual int SetSpeakerVolume(int level);
    virtual uint16_t GPIORingMask();
    virtual void Sleep();
    virtual int StartPulseDialing();
    virtual int StopPulseDialing();
    virtual int Calibrate(uint32_t value);
    virtual int CalibrationStatus();
    virtual uint32_t MeasureLoopCurrentSense();
    virtual int IsConcurrentCodec();
    virtual bool IsStub() const { return false; }
};

// The card's stub: answers 0 to everything (no modem codec yet).
class tBadModemCodec : public tModemCodec
{
  public:
    tBadModemCodec();
    int Initialize() override { return 0; }
    int ReadRegister(uint8_t, uint16_t &) override { return 0; }
    int WriteRegister(uint8_t, uint16_t) override { return 0; }
    int TestUniqueRegisters(uint32_t &result) override;
    int Initialize(int) override { return 0; }
    uint16_t GetSampleRate() override { return 0; }
    int SetSampleRate(uint16_t) override { return 0; }
    int PowerUp() override { return 0; }
    int CheckForLinePresence() override { return 0; }
    int GetHookState() override { return 0; }
    int SetHookState(int, int) override { return 0; }
    int GetCIDState() override { return 0; }
    int SetCIDState(int) override { return 0; }
    uint32_t GetCapabilities() override { return 0; }
    void Sleep() override {}
    int StartPulseDialing() override { return 0; }
    int StopPulseDialing() override { return 0; }
    bool IsStub() const override { return true; }
};

// A modem codec of another vendor: the defaults of tModemCodec, with
// hook, ring and caller ID doing nothing (as the stub).
class tGenericModemCodec : public tModemCodec
{
  public:
    explicit tGenericModemCodec(tAbstractDC *dc) : tModemCodec(dc) {}
    int TestUniqueRegisters(uint32_t &result) override;
    int PowerUp() override { return 0; }
    int GetHookState() override { return 0; }
    int SetHookState(int, int) override { return 0; }
    int GetCIDState() override { return 0; }
    int SetCIDState(int) override { return 0; }
    uint32_t GetCapabilities() override { return 0; }
};

// The line-side codec of vendor "SIL" (registers of the SIL model: GPIO
// pins for hook, ring and caller-ID path, vendor registers for ring
// polarity, line voltage, loop current, country and pulse dialling).
class tSiLabsCodec : public tModemCodec
{
  public:
    explicit tSiLabsCodec(tAbstractDC *dc);
    int Details(char *&text) override;
    int TestUniqueRegisters(uint32_t &result) override;
    int Initialize(int kind) override;
    int PowerUp() override;
    int CheckForLinePresence() override;
    int GetHookState() override;
    int SetHookState(int offHook, int pulseDigitActive) override;
    int GetCIDState() override;
    int SetCIDState(int on) override;
    uint32_t GetCapabilities() override;
    int RingVoltageState() override;
    int SetCountryParameters(uint32_t value) override;
    int GetCodecType() override { return 1; }
    int ClearInterruptStatus() override;
    int ShallIClearInterruptStatus() override { return 1; }
    void EnableRingDetection(int on) override;
    int SetSpeakerVolume(int level) override;
    uint16_t GPIORingMask() override { return 0x0002; }
    int StartPulseDialing() override { return 1; }
    int StopPulseDialing() override { return 1; }
    uint32_t MeasureLoopCurrentSense() override;

  private:
    int SetPin(uint16_t mask, int on);
};

// 0 "Invalid", 1 "Generic", 2 "AC", 3 "MC", 4 "AMC".
extern const char *const VerboseCodecTypes[5];
// The type of the selected slot's codec (and its text when asked).
int DetectCodecType(tModemCodec *codec, const char **text);

#endif
