// The codec objects of the AC-link.
#include "codec/codecs.h"

#include "base/card_sysdep.h"
#include "base/pci_device.h"
#include "linux24/kernel.h"

using namespace cvamr;

// Gives register access to the codecs on the link and builds line control on top of it. A read or
// write passes from a codec object to the tAbstractDC it was given, which first has its poll bound
// calibrated and then works on the currently selected slot. tModemCodec supplies neutral defaults,
// the SIL codec replaces them with GPIO and vendor register work, and the stub answers without a
// controller. ReadRegister and WriteRegister do not mask interrupts, so callers do that or use
// acRead.
const char *const VerboseCodecTypes[5] = {"Invalid", "Generic", "AC", "MC", "AMC"};

tAbstractDC::~tAbstractDC() {}

// ---- register sets --------------------------------------------------------------------

tAC97RegSet::tAC97RegSet() : m_letters{0, 0, 0, 0}, m_vendorId(0) {}

uint16_t tAC97RegSet::acRead(uint8_t reg, uint16_t def)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    uint16_t value = def;
    // The result code can be dropped because value starts as def and a failed access leaves it
    // untouched.
    ReadRegister(reg, value);
    RestoreFlags(flags);
    return value;
}

int tAC97RegSet::Initialize()
{
    uint32_t start = sysdep_get_utime();
    for (;;) {
        uint16_t hi = acRead(0x7C, 0), lo = acRead(0x7E, 0);
        // The id packs three ASCII letters and a low byte: 0x5349 and 0x4C27 give "SIL" and
        // m_vendorId 0x53494C27, whose last byte Details prints as revision 39.
        m_letters[0] = char(hi >> 8);
        m_letters[1] = char(hi & 0xFF);
        m_letters[2] = char(lo >> 8);
        m_letters[3] = 0;
        m_vendorId = (uint32_t(hi) << 16) | lo;
        if (hi && lo && hi != 0xFFFF && lo != 0xFFFF)
            return 1;
        // Unsigned subtraction keeps the elapsed microseconds right when the counter wraps. After
        // a timeout the letters and id hold the last pair read, so they count only when 1 is
        // returned.
        if (sysdep_get_utime() - start >= 1000000u)
            return 0;
        sysdep_mdelay(1);
    }
}

tACLinkCodec::tACLinkCodec(tAbstractDC *dc) : m_dc(dc) {}

tACLinkCodec::~tACLinkCodec() {}

int tACLinkCodec::ReadRegister(uint8_t reg, uint16_t &value)
{
    // Calibration comes before the access because the card's poll loop takes its bound from it; a
    // null controller or a failed calibration ends here with value unchanged.
    if (!m_dc || !m_dc->CalibrateMaxAcRdWrLoops())
        return 0;
    uint32_t worst = 0;
    return m_dc->ReadACRegister(reg, value, worst);
}

int tACLinkCodec::WriteRegister(uint8_t reg, uint16_t value)
{
    if (!m_dc || !m_dc->CalibrateMaxAcRdWrLoops())
        return 0;
    uint32_t worst = 0;
    return m_dc->WriteACRegister(reg, value, worst);
}

int tACLinkCodec::Details(char *&text)
{
    text = nullptr;
    return 0;
}

tAudioCodec::tAudioCodec(tAbstractDC *dc, int slot) : tACLinkCodec(dc), m_slot(slot) {}

int tAudioCodec::ReadRegister(uint8_t reg, uint16_t &value)
{
    // The slot selection is shared with the modem codec, so it is switched for one access and put
    // back even when that access fails. Interrupts must be off around this, or a handler reading
    // the modem codec in between would reach the audio slot.
    int was = m_dc->GetSelect();
    m_dc->SetSelect(m_slot);
    int r = tACLinkCodec::ReadRegister(reg, value);
    m_dc->SetSelect(was);
    return r;
}

int tAudioCodec::WriteRegister(uint8_t reg, uint16_t value)
{
    int was = m_dc->GetSelect();
    m_dc->SetSelect(m_slot);
    int r = tACLinkCodec::WriteRegister(reg, value);
    m_dc->SetSelect(was);
    return r;
}

// ---- the modem codec's defaults -------------------------------------------------------------

tModemCodec::tModemCodec(tAbstractDC *dc) : tACLinkCodec(dc) {}

int tModemCodec::Initialize(int)
{
    return 0;
}

uint16_t tModemCodec::GetSampleRate()
{
    return acRead(0x40, 0);
}

int tModemCodec::SetSampleRate(uint16_t rate)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    int r = WriteRegister(0x40, rate);
    RestoreFlags(flags);
    return r;
}

int tModemCodec::CheckForLinePresence()
{
    return 1;
}
int tModemCodec::CheckForLineDetectFailure()
{
    return 0;
}
int tModemCodec::FixAfterLineFailure()
{
    return 0;
}
int tModemCodec::RingVoltageState()
{
    return 0;
}
int tModemCodec::EnableDigitalLoopback(int)
{
    return 0;
}
int tModemCodec::SetCountryParameters(uint32_t)
{
    return 0;
}
int tModemCodec::GetCodecType()
{
    return 0;
}
void tModemCodec::Dump() {}
int tModemCodec::ClearInterruptStatus()
{
    return 0;
}
int tModemCodec::ShallIClearInterruptStatus()
{
    return 0;
}
void tModemCodec::EnableRingDetection(int) {}
int tModemCodec::SetSpeakerVolume(int)
{
    return 0;
}
uint16_t tModemCodec::GPIORingMask()
{
    return 0;
}

void tModemCodec::Sleep()
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    // Must run while the link is still up, since the write travels over it; the card's power-down
    // turns the link off only afterwards.
    WriteRegister(0x56, 0x1000);
    RestoreFlags(flags);
}

int tModemCodec::StartPulseDialing()
{
    return 1;
}
int tModemCodec::StopPulseDialing()
{
    return 1;
}
int tModemCodec::Calibrate(uint32_t)
{
    return 0;
}
int tModemCodec::CalibrationStatus()
{
    return 0;
}
uint32_t tModemCodec::MeasureLoopCurrentSense()
{
    return 0;
}
int tModemCodec::IsConcurrentCodec()
{
    return 0;
}

// A null controller is enough here because the stub overrides both register methods and so never
// reaches m_dc.
tBadModemCodec::tBadModemCodec() : tModemCodec(nullptr) {}

int tBadModemCodec::TestUniqueRegisters(uint32_t &result)
{
    result = 0;
    return 0;
}

int tGenericModemCodec::TestUniqueRegisters(uint32_t &result)
{
    result = 0;
    return 0;
}

int DetectCodecType(tModemCodec *codec, const char **text)
{
    int type = 0;
    // The qualified call bypasses virtual dispatch, so the real vendor-id read runs whatever the
    // codec's class overrides. It also fills the object's letters and id, and can take a full
    // second when nothing answers, which leaves type 0.
    if (codec->tAC97RegSet::Initialize()) {
        uint16_t ext_modem = codec->acRead(0x3C, 0);
        uint16_t powerdown = codec->acRead(0x26, 0);
        // Only zero or non-zero matters: 0x3C and 0x26 both set give 4, 0x26 alone 2, 0x3C alone
        // 3, neither 1. The number also indexes VerboseCodecTypes.
        type = ext_modem && powerdown ? 4 : powerdown ? 2 : ext_modem ? 3 : 1;
    }
    if (text)
        *text = VerboseCodecTypes[type];
    return type;
}

// ---- the SIL line-side codec ------------------------------------------------------------------
//
// Its GPIO pins (register 0x54): bit 0 off hook, bit 1 ring indicate, bit
// 2 caller-ID path, bit 3 loop current sense; 0x4C sets ring indicate and
// loop current sense as inputs, 0x52/0x50 make ring indicate a sticky
// wake-up pin.  Vendor registers: 0x5A ring polarity, 0x5C line voltage
// (V), 0x5E loop current (mA), 0x60 country fields.

namespace
{
constexpr uint16_t kPinOffHook = 0x0001;
constexpr uint16_t kPinRing = 0x0002;
constexpr uint16_t kPinCallerId = 0x0004;
} // namespace

tSiLabsCodec::tSiLabsCodec(tAbstractDC *dc) : tModemCodec(dc) {}

int tSiLabsCodec::Details(char *&text)
{
    // 64 bytes are ample: the longest text, with revision 255, has 31 characters. The caller owns
    // the buffer.
    text = static_cast<char *>(sysdep_malloc(64));
    if (!text)
        return 0;
    sysdep_sprintf(text, "SIL line-side DAA, revision %u", unsigned(m_vendorId & 0xFF));
    return 1;
}

int tSiLabsCodec::TestUniqueRegisters(uint32_t &result)
{
    // Writes a pattern to the country register, checks that it reads back, and restores the old
    // value so the probe leaves the country setting as it was.
    uint16_t old = acRead(0x60, 0);
    WriteRegister(0x60, 0x0015);
    result = acRead(0x60, 0) == 0x0015;
    WriteRegister(0x60, old);
    return int(result);
}

int tSiLabsCodec::Initialize(int kind)
{
    // Other kinds count as success without a register being touched.
    if (kind != 2)
        return 1;
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    int ok = WriteRegister(0x4C, 0x000A); // ring indicate, loop current sense in
    // The write stands to the left of &&, so it is made even after an earlier one failed, while ok
    // still remembers the failure.
    ok = WriteRegister(0x4E, 0) && ok;
    ok = WriteRegister(0x54, 0) && ok; // on hook, caller-ID path off
    RestoreFlags(flags);
    return ok;
}

int tSiLabsCodec::PowerUp()
{
    {
        // Interrupts are off for this one write only; the wait below can last about 100 ms and
        // must not run with them masked.
        unsigned long flags;
        SaveFlags(flags);
        Cli();
        WriteRegister(0x3E, 0); // every part powered
        RestoreFlags(flags);
    }
    for (int i = 0; i < 100; ++i) {
        if ((acRead(0x3E, 0) & 0xF) == 0xF)
            return 1;
        sysdep_mdelay(1);
    }
    return 0;
}

int tSiLabsCodec::SetPin(uint16_t mask, int on)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    uint16_t pins = 0;
    int ok = ReadRegister(0x54, pins);
    // Inputs read back their state; writing them 1 keeps them.
    pins = uint16_t(on ? pins | mask : pins & ~mask);
    // Ring indicate is written as 1 because a 0 there is how ClearInterruptStatus clears it; a
    // hook change must not wipe a pending ring. If the read failed nothing is written, as the
    // other pins would be lost.
    ok = ok && WriteRegister(0x54, pins | kPinRing | 0x0008);
    RestoreFlags(flags);
    return ok;
}

int tSiLabsCodec::GetHookState()
{
    return (acRead(0x54, 0) & kPinOffHook) ? 1 : 0;
}

int tSiLabsCodec::SetHookState(int offHook, int)
{
    return SetPin(kPinOffHook, offHook);
}

int tSiLabsCodec::GetCIDState()
{
    return (acRead(0x54, 0) & kPinCallerId) ? 1 : 0;
}

int tSiLabsCodec::SetCIDState(int on)
{
    return SetPin(kPinCallerId, on);
}

uint32_t tSiLabsCodec::GetCapabilities()
{
    return kCodecLineSensing | kCodecLoopCurrentSense;
}

int tSiLabsCodec::RingVoltageState()
{
    uint16_t v = acRead(0x5A, 0);
    // Values other than 1 and 2, and a failed read, are reported as 0.
    return v == 1 || v == 2 ? v : 0;
}

int tSiLabsCodec::CheckForLinePresence()
{
    // Off hook the line is judged by its current, at least 10 mA; on hook by its voltage, since no
    // loop current is drawn then.
    if (GetHookState())
        return acRead(0x5E, 0) >= 10 ? 1 : 0;
    // The sign matters because the line may have either polarity: 0xFFD0 is -48 V and counts as
    // present, while 0xFFF6 is -10 V and does not. A failed read gives 0, hence no line.
    int16_t volts = int16_t(acRead(0x5C, 0));
    return volts <= -20 || volts >= 20 ? 1 : 0;
}

int tSiLabsCodec::SetCountryParameters(uint32_t value)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    int ok = WriteRegister(0x60, uint16_t(value & 0x1F));
    RestoreFlags(flags);
    return ok;
}

int tSiLabsCodec::ClearInterruptStatus()
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    uint16_t sticky = 0;
    ReadRegister(0x50, sticky);
    int ring = (sticky & kPinRing) != 0;
    if (ring) {
        uint16_t pins = 0;
        ReadRegister(0x54, pins);
        WriteRegister(0x54, uint16_t(pins & ~kPinRing));
    }
    RestoreFlags(flags);
    return ring;
}

void tSiLabsCodec::EnableRingDetection(int on)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    WriteRegister(0x52, on ? kPinRing : 0);
    WriteRegister(0x50, on ? kPinRing : 0);
    RestoreFlags(flags);
}

int tSiLabsCodec::SetSpeakerVolume(int level)
{
    unsigned long flags;
    SaveFlags(flags);
    Cli();
    uint16_t levels = 0;
    ReadRegister(0x46, levels);
    // DAC attenuation in bits 0-4: level 3 loudest, 0 muted (31 steps down).
    uint16_t att = level <= 0 ? 31 : uint16_t((3 - (level > 3 ? 3 : level)) * 4);
    // Level 2 gives attenuation 4, level 1 gives 8, and level 5 is capped to 3 and gives 0. Bits
    // 8-12 keep the register's other level; the remaining bits are written as 0.
    int ok = WriteRegister(0x46, uint16_t((levels & 0x1F00) | att));
    RestoreFlags(flags);
    return ok;
}

uint32_t tSiLabsCodec::MeasureLoopCurrentSense()
{
    return acRead(0x5E, 0);
}
