// The digital network's operations on one sample, as the V.90 pump models
// them: the network pads and their inverses (gains), the A-law / u-law
// conversions, robbed-bit signalling and the far codec's coding.  A sample
// is a linear level (the 16-bit scale of lowspeed/g711.h), a PCM octet as
// it travels on the network (sign bit included), or a ucode: the magnitude
// index 0..127 of a code, 0 the smallest level.
//
// Every function is stateless and never fails.  The pad and gain functions
// use floating point: callers are inside a float section (the pump's
// sample path and its create path), in any context.  Callers give the
// members non-negative levels and ucodes; a law other than PCM_A_LAW is
// u-law.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_PCM_PCM_LAWS_H
#define MEROVIA_MODEM_CORE_V90PUMP_PCM_PCM_LAWS_H

#include <stdint.h>

#include "v90pump/pcm/pcm_type.h"

// A law conversion inside the network.
enum PcmConversion {
    PCM_CONVERSION_NONE = 0,
    PCM_CONVERSION_A_TO_MU = 1,
    PCM_CONVERSION_MU_TO_A = 2,
};

enum CodecCodingType {
    CODEC_CODING_NONE = 0,
    // The far codec decodes a u-law code to the mean of it and its LSB twin.
    CODEC_CODING_BETA = 1,
};

// The robbed-bit operation that goes with a pad in one frame position.
enum RbsTypes {
    RBS_NONE = 0,
    RBS_UNKNOWN_BEFORE_PAD = 1,
    RBS_UNKNOWN_AFTER_PAD = 2,
    RBS_UNKNOWN_BEFORE_AND_AFTER_PAD = 3,
    RBS_ONE_BEFORE_PAD = 4,
    RBS_ONE_AFTER_PAD = 5,
    RBS_ONE_BEFORE_AND_AFTER_PAD = 6,
    RBS_ZERO_BEFORE_PAD = 7,
    RBS_ZERO_AFTER_PAD = 8,
    RBS_ZERO_BEFORE_AND_AFTER_PAD = 9,
    RBS_CODEC_CODING = 10,
};

// The network pads; the values are those of the tuning keys, and a key may
// hold any 32-bit value (those outside 0..18 are no pad).
enum PadTypes : int32_t {
    PAD_NONE = 0,
    PAD_1DB = 1,
    PAD_2DB = 2,
    PAD_2_9DB_LUT = 3,
    PAD_3DB = 4,
    PAD_3DB_ALT = 5,
    PAD_3DB_ALT2 = 6,
    PAD_3_5DB = 7,
    PAD_4DB = 8,
    PAD_4_5DB = 9,
    PAD_5DB = 10,
    PAD_6DB = 11,
    PAD_6DB_ALT = 12,
    PAD_7DB = 13,
    PAD_8DB = 14,
    PAD_8DB_ALT = 15,
    PAD_9DB = 16,
    PAD_9DB_ALT = 17,
    PAD_12DB = 18,
};
#define PAD_TYPE_COUNT 19

// The three forms of one sample.  A ucode's positive octet is
// (u & 0x7F) ^ 0xFF in u-law and (u & 0x7F) ^ 0xD5 in A-law.
uint8_t ucodeToPcm(uint8_t ucode, PcmType law);
uint8_t pcmToUcode(uint8_t octet, PcmType law); // the sign bit is ignored
int ucodeToLinear(uint8_t ucode, PcmType law);
uint8_t linearToUcode(int magnitude, PcmType law);
// Encoding saturates at the law's largest code.
uint8_t encodePcm(int sample, PcmType law);
int decodePcm(uint8_t octet, PcmType law);

// Dispatchers.  Pad 0 and values above 18 pass the sample through.
int applyPadToLinearSample(int sample, PadTypes pad, PcmType law);
uint8_t applyPadToUcodeSample(uint8_t ucode, PadTypes pad, PcmType law);
uint8_t applyGainToUcodeSample(uint8_t ucode, PadTypes pad, PcmType law);
// The magnitude's ucode through the pad's ucode gain, decoded positive.
int applyGainToLinearSample(int sample, PadTypes pad, PcmType law);

// A pad or gain of any factor: the level divided (pad) or multiplied
// (gain) by the factor, plus one half, truncated and encoded again.
uint8_t applyPadToUcodeSample(uint8_t ucode, float factor, PcmType law);
uint8_t applyGainToUcodeSample(uint8_t ucode, float factor, PcmType law);
int applyPadToLinearSample(int sample, float factor, PcmType law);
int applyGainToLinearSample(int sample, float factor, PcmType law);

// One set of members per pad.
int apply1DbPadToLinearSample(int sample, PcmType law);
uint8_t apply1DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply1DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply1DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply1DbGainToPcmSample(uint8_t octet, PcmType law);

int apply2DbPadToLinearSample(int sample, PcmType law);
uint8_t apply2DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply2DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply2DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply2DbGainToPcmSample(uint8_t octet, PcmType law);

int apply29DbPadToLinearSample(int sample, PcmType law);
uint8_t apply29DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply29DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply29DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply29dBGainToPcmSample(uint8_t octet, PcmType law);

int apply3DbPadToLinearSample(int sample, PcmType law);
uint8_t apply3DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply3DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply3DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply3DbGainToPcmSample(uint8_t octet, PcmType law);

// Its gain is the 3 dB gain.
int apply3DbAlternativePadToLinearSample(int sample, PcmType law);
uint8_t apply3DbAlternativePadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply3DbAlternativePadToPcmSample(uint8_t octet, PcmType law);

int apply3DbAlt2PadToLinearSample(int sample, PcmType law);
uint8_t apply3DbAlt2PadToUcodeSample(uint8_t ucode);
uint8_t apply3DbAlt2PadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply3DbAlt2GainToUcodeSample(uint8_t ucode);
uint8_t apply3DbAlt2GainToPcmSample(uint8_t octet, PcmType law);

int apply35DbPadToLinearSample(int sample, PcmType law);
uint8_t apply35DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply35DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply35DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply35DbGainToPcmSample(uint8_t octet, PcmType law);

int apply4DbPadToLinearSample(int sample, PcmType law);
uint8_t apply4DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply4DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply4DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply4DbGainToPcmSample(uint8_t octet, PcmType law);

int apply45DbPadToLinearSample(int sample, PcmType law);
uint8_t apply45DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply45DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply45DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply45DbGainToPcmSample(uint8_t octet, PcmType law);

int apply5DbPadToLinearSample(int sample, PcmType law);
uint8_t apply5DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply5DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply5DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply5DbGainToPcmSample(uint8_t octet, PcmType law);

int apply6DbPadToLinearSample(int sample, PcmType law);
uint8_t apply6DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply6DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply6DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply6DbGainToPcmSample(uint8_t octet, PcmType law);

int apply6DbAltPadToLinearSample(int sample, PcmType law);
uint8_t apply6DbAltPadToUcodeSample(uint8_t ucode);
uint8_t apply6DbAltPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply6DbAltGainToUcodeSample(uint8_t ucode);
uint8_t apply6DbAltGainToPcmSample(uint8_t octet, PcmType law);

int apply7DbPadToLinearSample(int sample, PcmType law);
uint8_t apply7DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply7DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply7DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply7DbGainToPcmSample(uint8_t octet, PcmType law);

int apply8DbPadToLinearSample(int sample, PcmType law);
uint8_t apply8DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply8DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply8DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply8DbGainToPcmSample(uint8_t octet, PcmType law);

// A-law: the 8 dB pad; its gain is the 8 dB gain.
int apply8DbAltPadToLinearSample(int sample, PcmType law);
uint8_t apply8DbAltPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply8DbAltPadToPcmSample(uint8_t octet, PcmType law);

int apply9DbPadToLinearSample(int sample, PcmType law);
uint8_t apply9DbPadToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply9DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply9DbGainToUcodeSample(uint8_t ucode, PcmType law);
uint8_t apply9DbGainToPcmSample(uint8_t octet, PcmType law);

int apply9DbAltPadToLinearSample(int sample, PcmType law);
uint8_t apply9DbAltPadToUcodeSample(uint8_t ucode);
uint8_t apply9DbAltPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply9DbAltGainToUcodeSample(uint8_t ucode);
uint8_t apply9DbAltGainToPcmSample(uint8_t octet, PcmType law);

int apply12DbPadToLinearSample(int sample, PcmType law);
uint8_t apply12DbPadToUcodeSample(uint8_t ucode);
uint8_t apply12DbPadToPcmSample(uint8_t octet, PcmType law);
uint8_t apply12DbGainToUcodeSample(uint8_t ucode);
uint8_t apply12DbGainToPcmSample(uint8_t octet, PcmType law);

// The 1 dB pad of u-law modems (its own tables, always u-law).
int apply1dBMuLawPadToLinearSample(int sample);
uint8_t apply1dBMuLawPadToUcodeSample(uint8_t ucode);
uint8_t apply1dBMuLawPadToPcmSample(uint8_t octet);
int apply1dBMuLawGainToLinearSample(int sample);
uint8_t apply1dBMuLawGainToUcodeSample(uint8_t ucode);

// Law conversions: 1 reads an A-law sample and gives u-law, 2 the reverse;
// the opposite forms exchange 1 and 2 (they undo a conversion upstream).
uint8_t applyPcmConversion(uint8_t ucode, PcmConversion conversion);
int applyPcmConversion(int sample, PcmConversion conversion);
uint8_t applyOppositePcmConversion(uint8_t ucode, PcmConversion conversion);
int applyOppositePcmConversion(int sample, PcmConversion conversion);
// The law behind a conversion.
PcmType convertPcmType(PcmType law, PcmConversion conversion);

// Robbed-bit signalling on the u-law octet's LSB: unknown (flipped),
// forced to 1 (a ucode's LSB cleared) and forced to 0 (set).  A-law
// samples pass unchanged (ucodes masked to 7 bits).
int applyRbsToLinearSample(int sample, PcmType law);
uint8_t applyRbsToUcodeSample(uint8_t ucode, PcmType law);
uint8_t applyRbsToPcmSample(uint8_t octet, PcmType law);
int applyRbs1ToLinearSample(int sample, PcmType law);
uint8_t applyRbs1ToUcodeSample(uint8_t ucode, PcmType law);
uint8_t applyRbs1ToPcmSample(uint8_t octet, PcmType law);
int applyRbs0ToLinearSample(int sample, PcmType law);
uint8_t applyRbs0ToUcodeSample(uint8_t ucode, PcmType law);
uint8_t applyRbs0ToPcmSample(uint8_t octet, PcmType law);

// Codec coding: in u-law the mean, truncated toward zero, of the level and
// its LSB twin; in A-law the level itself.
int applyCodecCodingToLinearSample(int sample, CodecCodingType type, PcmType law);
int applyBetaCodecCodingToLinearSample(int sample, PcmType law);

// "Unsupported Pad", 0 dB and a factor of 1 outside 0..18.
const char *getPadName(PadTypes pad);
float getPadAttenuationDB(PadTypes pad);
float getPadAttenuationLinear(PadTypes pad);

#endif
