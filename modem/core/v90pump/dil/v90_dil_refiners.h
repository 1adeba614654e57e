// The two passes over the learning sequence that refine what the
// impairments detector found: V90RbsAfterPadDetector finds robbed bits that
// act after the pad (with their fixed value) and the far codec's coding;
// V90SpecialPadsDetector tells the 3, 8 and 9 dB pads from their
// alternative tables.  Both answer each symbol with the level they expect
// (the demodulator's decision) and work on the record the detector filled.
//
// Contexts: as v90_impairments_detector.h.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_DIL_V90_DIL_REFINERS_H
#define MEROVIA_MODEM_CORE_V90PUMP_DIL_V90_DIL_REFINERS_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/pcm/digital_impairments.h"

// The ucode whose level the robbed-bit-after-pad pass counts, by pad.
extern const uint8_t ucodeForDetection[PAD_TYPE_COUNT];

class V90RbsAfterPadDetector : public KernelObject
{
  public:
    explicit V90RbsAfterPadDetector(const V90Parameters *parameters);
    ~V90RbsAfterPadDetector();
    V90RbsAfterPadDetector(const V90RbsAfterPadDetector &) = delete;
    V90RbsAfterPadDetector &operator=(const V90RbsAfterPadDetector &) = delete;
    bool ok() const { return rbsAfterPad && rbsFixedAfterPad; }

    void reset(int16_t referenceLevel, const V90DigitalImpairments *record, uint32_t start);
    int16_t process(int16_t received, int16_t sent);
    void getRbsAfterPadPattern(uint32_t flags[6]) const;
    void getRbsFixedAfterPadPattern(uint32_t flags[6]) const;
    uint32_t getCodecCodingType() const { return codecCoding; }
    void setRbsEventThreshold(float t);
    void setRbsFixedEventThreshold(float t);
    void setCodecCodingEventThreshold(float t);
    float getRbsAfterPadDetectionScore() const;
    float getCodecCodingDetectionScore() const;
    void printRbsHistogram() const {}

    bool detectsRbs() const { return detectRbs; }
    bool detectsCodecCoding() const { return detectCodec; }
    int16_t getDetectionLevel() const { return detectionLevel; }
    uint32_t getCounted() const { return counted; }

  private:
    int32_t hypothesis(int32_t sign, int32_t level) const;
    void decide(bool isCounted);

    const V90Parameters *parameters;
    const V90DigitalImpairments *record = nullptr;
    PcmType law = PCM_MU_LAW;
    uint32_t rbsBeforePad[6] = {};
    PadTypes pad = PAD_NONE;
    uint32_t *rbsAfterPad;
    uint32_t *rbsFixedAfterPad;
    uint32_t symbols = 0, counted = 0, position = 0;
    uint32_t rbsEvents[6] = {}, fixedEvents[6] = {};
    bool detectRbs = false, detectCodec = false;
    float rbsThreshold = 0, fixedThreshold = 0;
    float normaliser = 1;
    int16_t detectionLevel = 0;
    uint32_t codecCoding = 0;
    uint32_t codecEvents = 0;
    float codecThreshold = 0;
};

// Ucodes whose level the two pads of a pair make different: row 0 the
// 3 dB pair (74, 83), row 1 the 9 dB pair (56, 64, 83, 87, 88, 90, 91,
// 94-97, 99, 101, 113), row 2 the 8 dB pair (11, 17, 27, 33, 38, 61, 66).
struct V90SpecialPadsTable {
    uint8_t flags[3][128];
};

constexpr V90SpecialPadsTable v90_make_special_pads_table()
{
    V90SpecialPadsTable t{};
    const int row0[] = {74, 83};
    const int row1[] = {56, 64, 83, 87, 88, 90, 91, 94, 95, 96, 97, 99, 101, 113};
    const int row2[] = {11, 17, 27, 33, 38, 61, 66};
    for (int u : row0)
        t.flags[0][u] = 1;
    for (int u : row1)
        t.flags[1][u] = 1;
    for (int u : row2)
        t.flags[2][u] = 1;
    return t;
}

class V90SpecialPadsDetector : public KernelObject
{
  public:
    explicit V90SpecialPadsDetector(const V90Parameters *parameters);
    ~V90SpecialPadsDetector();
    V90SpecialPadsDetector(const V90SpecialPadsDetector &) = delete;
    V90SpecialPadsDetector &operator=(const V90SpecialPadsDetector &) = delete;
    bool ok() const { return own != nullptr; }

    void reset(const V90DigitalImpairments *record, int16_t referenceLevel, uint32_t start);
    int16_t process(int16_t received, int16_t sent);
    void makeDecision();
    PadTypes getDecidedPad() const { return decidedPad; }
    bool testsAlternative() const { return alternativeUnderTest; }
    PadTypes getAlternativePad() const { return alternativePad; }
    uint32_t getCounted() const { return counted; }
    const V90Parameters *getParameters() const { return parameters; }

    static constexpr V90SpecialPadsTable SpecialPadsDetectionEnableFlag =
        v90_make_special_pads_table();

  private:
    bool alternativeUnderTest = false;
    const V90Parameters *parameters;
    const V90DigitalImpairments *record = nullptr;
    V90DigitalImpairments *own;
    PadTypes pad = PAD_NONE, alternativePad = PAD_NONE, decidedPad = PAD_NONE;
    PcmType law = PCM_MU_LAW;
    int16_t referenceLevel = 0;
    uint32_t rbsBeforePad[6] = {}, rbsAfterPad[6] = {};
    uint32_t position = 0;
    float recordNormaliser = 1, alternativeNormaliser = 1;
    uint32_t alternativeError = 0, recordError = 0;
    uint32_t counted = 0, symbols = 0;
    int32_t row = 0;
};

#endif
