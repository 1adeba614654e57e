// The impairments record: its fields, the downstream model per robbed-bit
// kind on ucodes and levels, twins, and the upstream inverse.
#include "v90pump/pcm/digital_impairments.h"

#include "controller/os/sysdep.h"

namespace
{

const unsigned long kFlagBytes = V90_FRAME_POSITIONS * sizeof(uint32_t);

uint32_t *newFlags()
{
    uint32_t *flags = static_cast<uint32_t *>(sysdep_malloc(kFlagBytes));
    if (flags)
        sysdep_memset(flags, 0, kFlagBytes);
    return flags;
}

// A record whose allocation failed keeps no robbed bits.
void copyIn(uint32_t *to, const uint32_t *from)
{
    if (to && from)
        sysdep_memcpy(to, from, kFlagBytes);
}

void copyOut(uint32_t *to, const uint32_t *from)
{
    if (!to)
        return;
    if (from)
        sysdep_memcpy(to, from, kFlagBytes);
    else
        sysdep_memset(to, 0, kFlagBytes);
}

bool flagAt(const uint32_t *flags, unsigned position)
{
    return flags && position < V90_FRAME_POSITIONS && flags[position] != 0;
}

// The robbed-bit operations around the pad for kinds 1 to 9.
enum RbsStep { STEP_NONE, STEP_FLIP, STEP_ONE, STEP_ZERO };

struct KindSteps {
    RbsStep before, after;
};

bool stepsOf(RbsTypes kind, KindSteps &steps)
{
    static const KindSteps kSteps[] = {
        {STEP_FLIP, STEP_NONE}, {STEP_NONE, STEP_FLIP}, {STEP_FLIP, STEP_FLIP},
        {STEP_ONE, STEP_NONE},  {STEP_NONE, STEP_ONE},  {STEP_ONE, STEP_ONE},
        {STEP_ZERO, STEP_NONE}, {STEP_NONE, STEP_ZERO}, {STEP_ZERO, STEP_ZERO},
    };
    if (kind < RBS_UNKNOWN_BEFORE_PAD || kind > RBS_ZERO_BEFORE_AND_AFTER_PAD)
        return false;
    steps = kSteps[kind - RBS_UNKNOWN_BEFORE_PAD];
    return true;
}

int stepLevel(RbsStep step, int level, PcmType law)
{
    switch (step) {
    case STEP_FLIP:
        return applyRbsToLinearSample(level, law);
    case STEP_ONE:
        return applyRbs1ToLinearSample(level, law);
    case STEP_ZERO:
        return applyRbs0ToLinearSample(level, law);
    default:
        return level;
    }
}

uint8_t stepUcode(RbsStep step, uint8_t ucode, PcmType law)
{
    switch (step) {
    case STEP_FLIP:
        return applyRbsToUcodeSample(ucode, law);
    case STEP_ONE:
        return applyRbs1ToUcodeSample(ucode, law);
    case STEP_ZERO:
        return applyRbs0ToUcodeSample(ucode, law);
    default:
        return ucode;
    }
}

} // namespace

V90DigitalImpairments::V90DigitalImpairments()
    : rbsBeforePad(newFlags()), rbsFixedBeforePad(newFlags()), rbsAfterPad(newFlags()),
      rbsFixedAfterPad(newFlags())
{
    reset();
}

V90DigitalImpairments::~V90DigitalImpairments()
{
    sysdep_free(rbsBeforePad);
    sysdep_free(rbsFixedBeforePad);
    sysdep_free(rbsAfterPad);
    sysdep_free(rbsFixedAfterPad);
}

void V90DigitalImpairments::reset()
{
    rbsType = RBS_TYPE_EITHER_VALUE;
    modulatorPcmType = PCM_MU_LAW;
    pcmConversionBeforePad = PCM_CONVERSION_NONE;
    pcmConversionAfterPad = PCM_CONVERSION_NONE;
    padType = PAD_NONE;
    codecCodingType = CODEC_CODING_NONE;
    uint32_t *const all[] = {rbsBeforePad, rbsFixedBeforePad, rbsAfterPad, rbsFixedAfterPad};
    for (uint32_t *flags : all)
        if (flags)
            sysdep_memset(flags, 0, kFlagBytes);
    recomputeLaws();
}

void V90DigitalImpairments::copyDigitalImpairments(const V90DigitalImpairments &other)
{
    if (&other == this)
        return;
    modulatorPcmType = other.modulatorPcmType;
    pcmConversionBeforePad = other.pcmConversionBeforePad;
    pcmConversionAfterPad = other.pcmConversionAfterPad;
    recomputeLaws();
    copyOut(rbsBeforePad, other.rbsBeforePad);
    copyOut(rbsFixedBeforePad, other.rbsFixedBeforePad);
    copyOut(rbsAfterPad, other.rbsAfterPad);
    copyOut(rbsFixedAfterPad, other.rbsFixedAfterPad);
    padType = other.padType;
    codecCodingType = other.codecCodingType;
    rbsType = other.rbsType;
}

void V90DigitalImpairments::recomputeLaws()
{
    pcmTypeBeforePad = convertPcmType(modulatorPcmType, pcmConversionBeforePad);
    pcmTypeAfterPad = convertPcmType(pcmTypeBeforePad, pcmConversionAfterPad);
}

void V90DigitalImpairments::setModulatorPcmType(PcmType law)
{
    modulatorPcmType = law;
    recomputeLaws();
}

void V90DigitalImpairments::setPcmConversionBeforePad(PcmConversion conversion)
{
    pcmConversionBeforePad = conversion;
    recomputeLaws();
}

void V90DigitalImpairments::setPcmConversionAfterPad(PcmConversion conversion)
{
    pcmConversionAfterPad = conversion;
    recomputeLaws();
}

void V90DigitalImpairments::setPadType(PadTypes pad)
{
    padType = pad;
}
void V90DigitalImpairments::setCodecCodingType(CodecCodingType type)
{
    codecCodingType = type;
}
void V90DigitalImpairments::setRbsType(RbsType type)
{
    rbsType = type;
}

void V90DigitalImpairments::setRbsType()
{
    const bool fixedPad = padType == PAD_NONE || padType == PAD_3DB || padType == PAD_6DB;
    rbsType = modulatorPcmType == PCM_MU_LAW && fixedPad ? RBS_TYPE_FIXED_WHERE_KNOWN
                                                         : RBS_TYPE_EITHER_VALUE;
}

void V90DigitalImpairments::setRbsBeforePad(const uint32_t *flags)
{
    copyIn(rbsBeforePad, flags);
}
void V90DigitalImpairments::setRbsFixedBeforePad(const uint32_t *flags)
{
    copyIn(rbsFixedBeforePad, flags);
}
void V90DigitalImpairments::setRbsAfterPad(const uint32_t *flags)
{
    copyIn(rbsAfterPad, flags);
}
void V90DigitalImpairments::setRbsFixedAfterPad(const uint32_t *flags)
{
    copyIn(rbsFixedAfterPad, flags);
}
void V90DigitalImpairments::getRbsBeforePad(uint32_t *flags) const
{
    copyOut(flags, rbsBeforePad);
}
void V90DigitalImpairments::getRbsFixedBeforePad(uint32_t *flags) const
{
    copyOut(flags, rbsFixedBeforePad);
}
void V90DigitalImpairments::getRbsAfterPad(uint32_t *flags) const
{
    copyOut(flags, rbsAfterPad);
}
void V90DigitalImpairments::getRbsFixedAfterPad(uint32_t *flags) const
{
    copyOut(flags, rbsFixedAfterPad);
}

RbsType V90DigitalImpairments::getRbsType(unsigned position) const
{
    const bool before = flagAt(rbsBeforePad, position);
    const bool after = flagAt(rbsAfterPad, position);
    if (rbsType != RBS_TYPE_FIXED_WHERE_KNOWN || !(before || after))
        return RBS_TYPE_EITHER_VALUE;
    if (before && !flagAt(rbsFixedBeforePad, position))
        return RBS_TYPE_EITHER_VALUE;
    if (after && !flagAt(rbsFixedAfterPad, position))
        return RBS_TYPE_EITHER_VALUE;
    return RBS_TYPE_FIXED_WHERE_KNOWN;
}

// A u-law modulator's 1 dB pad has tables of its own.
bool V90DigitalImpairments::muLaw1dB() const
{
    return modulatorPcmType == PCM_MU_LAW && padType == PAD_1DB;
}

int V90DigitalImpairments::padLevel(int level) const
{
    return muLaw1dB() ? apply1dBMuLawPadToLinearSample(level)
                      : applyPadToLinearSample(level, padType, pcmTypeBeforePad);
}

uint8_t V90DigitalImpairments::padUcode(uint8_t ucode) const
{
    return muLaw1dB() ? apply1dBMuLawPadToUcodeSample(ucode)
                      : applyPadToUcodeSample(ucode, padType, pcmTypeBeforePad);
}

int V90DigitalImpairments::applyDigitalImpairment(int level, RbsTypes kind) const
{
    int x = applyPcmConversion(level, pcmConversionBeforePad);
    KindSteps steps;
    if (stepsOf(kind, steps)) {
        x = stepLevel(steps.before, x, pcmTypeBeforePad);
        x = padLevel(x);
        x = stepLevel(steps.after, x, pcmTypeBeforePad);
        // The far codec's coding follows the u-law rule here.
        return applyCodecCodingToLinearSample(applyPcmConversion(x, pcmConversionAfterPad),
                                              codecCodingType, PCM_MU_LAW);
    }
    x = applyPcmConversion(padLevel(x), pcmConversionAfterPad);
    if (kind == RBS_CODEC_CODING && !muLaw1dB())
        return applyBetaCodecCodingToLinearSample(x, pcmTypeAfterPad);
    return x;
}

uint8_t V90DigitalImpairments::applyDigitalImpairment(uint8_t ucode, RbsTypes kind) const
{
    uint8_t x = applyPcmConversion(ucode, pcmConversionBeforePad);
    KindSteps steps;
    if (stepsOf(kind, steps)) {
        x = stepUcode(steps.before, x, pcmTypeBeforePad);
        x = padUcode(x);
        x = stepUcode(steps.after, x, pcmTypeBeforePad);
    } else {
        x = padUcode(x);
    }
    return (uint8_t)(applyPcmConversion(x, pcmConversionAfterPad) & 0xFF);
}

bool V90DigitalImpairments::isRbsTwins(uint8_t a, uint8_t b, RbsTypes kind) const
{
    const uint8_t ca = applyPcmConversion(a, pcmConversionBeforePad);
    const uint8_t cb = applyPcmConversion(b, pcmConversionBeforePad);
    const PcmType law = pcmTypeBeforePad;
    const bool before = cb == applyRbsToUcodeSample(ca, law);
    const bool after = applyPadToUcodeSample(cb, padType, law) ==
                       applyRbsToUcodeSample(applyPadToUcodeSample(ca, padType, law), law);
    switch (kind) {
    case RBS_UNKNOWN_BEFORE_PAD:
        return before;
    case RBS_UNKNOWN_AFTER_PAD:
        return after;
    case RBS_UNKNOWN_BEFORE_AND_AFTER_PAD:
        return before || after;
    default:
        return false;
    }
}

uint8_t V90DigitalImpairments::applyDigitalImpairmentUpStream(uint8_t ucode) const
{
    // An A-law connection with a u-law segment carrying a 1 dB pad.
    if (pcmConversionBeforePad == PCM_CONVERSION_A_TO_MU && padType == PAD_1DB &&
        pcmConversionAfterPad == PCM_CONVERSION_MU_TO_A)
        return apply1DbGainToUcodeSample(ucode, PCM_A_LAW);
    if (muLaw1dB())
        return apply1dBMuLawGainToUcodeSample(ucode);
    const uint8_t atFar = applyOppositePcmConversion(ucode, pcmConversionAfterPad);
    return applyOppositePcmConversion(applyGainToUcodeSample(atFar, padType, pcmTypeBeforePad),
                                      pcmConversionBeforePad);
}

int V90DigitalImpairments::applyDigitalImpairmentUpStream(int level) const
{
    if (muLaw1dB())
        return apply1dBMuLawGainToLinearSample(level);
    const int atFar = applyOppositePcmConversion(level, pcmConversionAfterPad);
    return applyOppositePcmConversion(applyGainToLinearSample(atFar, padType, pcmTypeBeforePad),
                                      pcmConversionBeforePad);
}
