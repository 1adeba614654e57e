// What the analogue modem learns from the first segment of the digital
// impairment learning sequence: V90DigitalImpairmentsDetector matches each
// received level against every hypothesis of a database (a pad, law
// conversions around it, robbed bits, codec coding), keeps a score per
// hypothesis and a count of robbed-bit events per frame position, and
// answers for every symbol the level it expects, the demodulator's
// training decision.  At the end of the segment the answer goes into a
// V90DigitalImpairments record.  Tuning keys may fix any part of it.
//
// Contexts: made in the pump's create path; reset and run on the sample
// path, inside the stream layer's float section.  The mask of excluded
// hypotheses is read through pBackwardThunk.  No allocation after
// construction.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_DIL_V90_IMPAIRMENTS_DETECTOR_H
#define MEROVIA_MODEM_CORE_V90PUMP_DIL_V90_IMPAIRMENTS_DETECTOR_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/pcm/digital_impairments.h"
#include "v90pump/pcm/pcm_laws.h"

#define V90_MU_LAW_ENTRIES 32
#define V90_A_LAW_ENTRIES 58
#define V90_IMPAIRMENT_NAME 32
// The mask a restricted (EIA-6) line uses: only the 0, 3 and 6 dB u-law
// pairs stay.
#define V90_RESTRICTED_IMPAIRMENTS_MASK (-531)

struct DigitalImpairmentsElement {
    char name[V90_IMPAIRMENT_NAME];
    uint32_t usage; // 0 never a candidate
    PcmConversion pcmConversionBeforePad;
    PcmType padLaw;
    uint32_t rbs; // 1: the LSB flipped before the pad
    PadTypes padType;
    PcmConversion pcmConversionAfterPad;
    uint32_t codecCoding; // 1: beta coding at the far end
    uint32_t maskBit;     // 0 never excluded
};

extern const DigitalImpairmentsElement dbImpairmentInMuLaw[V90_MU_LAW_ENTRIES];
extern const DigitalImpairmentsElement dbImpairmentInALaw[V90_A_LAW_ENTRIES];
// Only these ucodes count towards scores and events, by law: u-law 71-72,
// 76-77, 80-85, 87-94, 96-107 and 110-123; A-law 70-127.
struct V90DetectionEnableTable {
    uint8_t flags[2][128];
};

constexpr V90DetectionEnableTable v90_make_enable_table()
{
    V90DetectionEnableTable t{};
    const int mu[][2] = {{71, 72}, {76, 77}, {80, 85}, {87, 94}, {96, 107}, {110, 123}};
    for (const auto &range : mu)
        for (int u = range[0]; u <= range[1]; ++u)
            t.flags[PCM_MU_LAW][u] = 1;
    for (int u = 70; u <= 127; ++u)
        t.flags[PCM_A_LAW][u] = 1;
    return t;
}

inline constexpr V90DetectionEnableTable digitalImpairmentsDetectionEnableFlag =
    v90_make_enable_table();

// The PadTypes of a PAD_TYPE key value; PAD_TYPE_DETECT for -1.
#define PAD_TYPE_DETECT (-1)
int32_t v90_pad_type_of_key(int32_t key, PcmType law);
// A mask key (one decimal digit per position, position 0 the last; odd
// digits set) into six flags.
void v90_mask_key_flags(int32_t key, uint32_t flags[6]);

enum V90ALawAnalysis {
    V90_ALAW_FULL = 0,
    V90_ALAW_RBS_AND_CODEC = 1,
    V90_ALAW_FIXED = 2,
};

class V90DigitalImpairmentsDetector : public KernelObject
{
  public:
    explicit V90DigitalImpairmentsDetector(const V90Parameters *parameters);

    void reset(PcmType law, int16_t referenceLevel, int16_t restricted, uint32_t startPosition);
    int16_t process(int16_t received, int16_t sent, int16_t unused);
    int16_t probingDecision(int16_t received, int16_t sent, int16_t unused);
    void setDigitalImairmentsInfo(V90DigitalImpairments *record) const;
    void getRbsPattern(uint32_t flags[6]) const;
    void getRbsFixedPattern(uint32_t flags[6]) const;
    float getPadDetectionScore() const;
    float getRbsDetectionScore() const;
    float getCodecCodingDetectionScore() const;
    void setRbsEventThreshold(float t);
    void setRbsFixedEventThreshold(float t);

    // The answer so far.
    PadTypes getPadType() const { return padType; }
    PcmConversion getPcmConversionBeforePad() const { return conversionBefore; }
    PcmConversion getPcmConversionAfterPad() const { return conversionAfter; }
    uint32_t getCodecCoding() const { return codecCoding; }
    int32_t getBestEntry() const { return best; }
    bool isCandidate(int32_t entry) const { return entry >= 0 && entry < n && candidate[entry]; }
    int32_t getAnalysisMode() const { return aLawMode; }
    bool detectsRbs() const { return detectRbs; }
    bool detectsPad() const { return detectPad; }
    int32_t getChosenEntry() const { return chosen; }
    // An entry's level as the hypothesis predicts it (no normaliser).
    int32_t predicted(int32_t entry, int32_t level) const;

  private:
    const DigitalImpairmentsElement &entry(int32_t i) const;
    float normaliserOf(int32_t i) const;
    int16_t scaled(float normaliser, int32_t level) const;
    int32_t padLevel(int32_t level, PadTypes pad, PcmType padLaw) const;
    int32_t bestEven(int32_t first, int32_t initial) const;
    void thresholdStep(bool markFixed);
    void fixedEvent(uint32_t u, int32_t plainErr, int32_t robbedErr);
    int32_t muRbsAndPad(uint32_t u, int32_t r, bool enabled);
    int32_t muRbsOnly(uint32_t u, int32_t r, bool enabled);
    int32_t muPadOnly(uint32_t u, int32_t r, bool enabled);
    int32_t muNeither(uint32_t u, int32_t s);
    int32_t aFull(uint32_t u, int32_t r, bool enabled);
    int32_t aRbsAndCodec(int32_t s, int32_t r, bool enabled);
    int32_t aFixed(int32_t s);
    int32_t chain(int32_t x, bool flip) const;

    const V90Parameters *parameters;
    PcmType law = PCM_MU_LAW;
    PcmConversion conversionBefore = PCM_CONVERSION_NONE;
    PadTypes padType = PAD_NONE;
    uint32_t rbsBeforePad[6] = {};
    uint32_t rbsFixed[6] = {};
    uint32_t rbsAfterPad[6] = {};
    PcmType padLaw = PCM_MU_LAW;
    PcmConversion conversionAfter = PCM_CONVERSION_NONE;
    PcmType farLaw = PCM_MU_LAW;
    uint32_t codecCoding = 0;
    int16_t referenceLevel = 0;
    int32_t aLawMode = V90_ALAW_FULL;
    uint32_t counted = 0;
    uint32_t position = 0;
    uint32_t rbsEvents[6] = {};
    uint32_t fixedEvents[6] = {};
    bool detectRbs = false, detectPad = false;
    float rbsThreshold = 0, fixedThreshold = 0;
    int32_t chosen = 0;
    float chosenNormaliser = 0;
    int32_t n = V90_MU_LAW_ENTRIES;
    float normaliser[V90_A_LAW_ENTRIES] = {};
    uint32_t score[V90_A_LAW_ENTRIES] = {};
    bool candidate[V90_A_LAW_ENTRIES] = {};
    int16_t error[V90_A_LAW_ENTRIES] = {};
    int16_t prediction[128][V90_A_LAW_ENTRIES] = {};
    int32_t best = 0;
    uint32_t codecA = 0, codecB = 0;
};

#endif
