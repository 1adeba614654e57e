// V90DigitalImpairments: what the digital network does to the downstream
// PCM signal in each of the six positions of a V.90 data frame (a law
// conversion, a pad, another conversion, robbed bits before and after the
// pad, codec coding at the far end), and what the far modem therefore
// receives for any code the pump sends, and what the pump must send
// upstream to have a given code received.
//
// Contexts: made with its owner (the pump's create path), filled once by a
// detector and then read on the sample path, inside the stream layer's
// float section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_PCM_DIGITAL_IMPAIRMENTS_H
#define MEROVIA_MODEM_CORE_V90PUMP_PCM_DIGITAL_IMPAIRMENTS_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v90pump/pcm/pcm_laws.h"

#define V90_FRAME_POSITIONS 6

// How a robbed position is treated.
enum RbsType {
    // A position whose robbed bits all have a known value counts as fixed.
    RBS_TYPE_FIXED_WHERE_KNOWN = 0,
    // Every robbed bit may take either value.
    RBS_TYPE_EITHER_VALUE = 1,
};

class V90DigitalImpairments : public KernelObject
{
  public:
    V90DigitalImpairments();
    ~V90DigitalImpairments();
    V90DigitalImpairments(const V90DigitalImpairments &) = delete;
    V90DigitalImpairments &operator=(const V90DigitalImpairments &) = delete;

    // u-law modulator, no conversions, no pad, no robbed bits, no codec
    // coding, rbsType 1.
    void reset();
    void copyDigitalImpairments(const V90DigitalImpairments &other);

    void setModulatorPcmType(PcmType law);
    void setPcmConversionBeforePad(PcmConversion conversion);
    void setPcmConversionAfterPad(PcmConversion conversion);
    void setPadType(PadTypes pad);
    void setCodecCodingType(CodecCodingType type);
    void setRbsType(RbsType type);
    // 0 for a u-law modulator with no pad, the 3 dB or the 6 dB pad; else 1.
    void setRbsType();
    // Six flags each, one per frame position.
    void setRbsBeforePad(const uint32_t *flags);
    void setRbsFixedBeforePad(const uint32_t *flags);
    void setRbsAfterPad(const uint32_t *flags);
    void setRbsFixedAfterPad(const uint32_t *flags);
    void getRbsBeforePad(uint32_t *flags) const;
    void getRbsFixedBeforePad(uint32_t *flags) const;
    void getRbsAfterPad(uint32_t *flags) const;
    void getRbsFixedAfterPad(uint32_t *flags) const;

    RbsType getRbsType() const { return rbsType; }
    PcmType getModulatorPcmType() const { return modulatorPcmType; }
    PcmConversion getPcmConversionBeforePad() const { return pcmConversionBeforePad; }
    PcmConversion getPcmConversionAfterPad() const { return pcmConversionAfterPad; }
    PadTypes getPadType() const { return padType; }
    CodecCodingType getCodecCodingType() const { return codecCodingType; }
    PcmType getPcmTypeBeforePad() const { return pcmTypeBeforePad; }
    PcmType getPcmTypeAfterPad() const { return pcmTypeAfterPad; }

    // The treatment of one frame position (0..5): 0 where rbsType is 0 and
    // every robbed bit of a robbed position is fixed; 1 otherwise.
    RbsType getRbsType(unsigned position) const;

    // What the far modem receives for a sent ucode or level.
    uint8_t applyDigitalImpairment(uint8_t ucode, RbsTypes kind) const;
    int applyDigitalImpairment(int level, RbsTypes kind) const;
    // Whether robbed bits make the two ucodes indistinguishable.
    bool isRbsTwins(uint8_t a, uint8_t b, RbsTypes kind) const;
    // What to send so that the given code is received (no robbed bits).
    uint8_t applyDigitalImpairmentUpStream(uint8_t ucode) const;
    int applyDigitalImpairmentUpStream(int level) const;

  private:
    void recomputeLaws();
    bool muLaw1dB() const;
    int padLevel(int level) const;
    uint8_t padUcode(uint8_t ucode) const;

    RbsType rbsType;
    PcmType modulatorPcmType;
    PcmConversion pcmConversionBeforePad;
    uint32_t *rbsBeforePad;
    uint32_t *rbsFixedBeforePad;
    PadTypes padType;
    uint32_t *rbsAfterPad;
    uint32_t *rbsFixedAfterPad;
    PcmConversion pcmConversionAfterPad;
    CodecCodingType codecCodingType;
    PcmType pcmTypeBeforePad;
    PcmType pcmTypeAfterPad;
};

#endif
