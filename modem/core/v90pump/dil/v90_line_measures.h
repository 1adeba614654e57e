// Two measurements of the line during V.90 training: V90SpectralVerifier
// looks in the spectrum of a block of received samples for the notch and
// peaks of an ISDN NT1 box or a German PBX; V90NonLinearDistortionDetector
// measures over the last learning-sequence segments how the error grows
// from low to high ucodes, turns that into a signal-to-non-linearity ratio
// and chooses a downstream power reduction.
//
// Contexts: made in the pump's create path (ok() says whether the buffers
// were had); run on the sample path, inside the stream layer's float
// section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_DIL_V90_LINE_MEASURES_H
#define MEROVIA_MODEM_CORE_V90PUMP_DIL_V90_LINE_MEASURES_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "lowspeed/resampler.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/pcm/digital_impairments.h"

enum V90SpecialSpectralConditions {
    V90_SPECTRAL_NONE = 0,
    V90_SPECTRAL_ISDN = 1,
    V90_SPECTRAL_GERMAN_PBX = 2,
};

enum V90SpectralVerifierState {
    V90_VERIFIER_IDLE = 0,
    V90_VERIFIER_ACCUMULATING = 1,
    V90_VERIFIER_DONE = 2,
};

class V90SpectralVerifier : public KernelObject
{
  public:
    explicit V90SpectralVerifier(const V90Parameters *parameters);
    ~V90SpectralVerifier();
    V90SpectralVerifier(const V90SpectralVerifier &) = delete;
    V90SpectralVerifier &operator=(const V90SpectralVerifier &) = delete;
    bool ok() const { return psd && psd->ok() && samples && spectrum; }

    void reset();
    void startAccumulation();
    // 1 when the block completed with this call.
    int process(const float *in, uint32_t n);
    float getSpectrumOfBin(int32_t bin) const;
    float getSpectrumOfNearestBin(float f) const;
    int32_t freqToLeftBin(float f) const;
    int32_t freqToRightBin(float f) const;
    int32_t freqToNearestBin(float f) const;
    V90SpecialSpectralConditions getCondition() const { return condition; }
    int32_t getState() const { return state; }

  private:
    bool shows(float nullFreq, float leftFreq, float rightFreq, float leftDelta,
               float rightDelta) const;
    void checkConditions();

    const V90Parameters *parameters;
    Psd *psd;
    float sampleRate;
    int32_t fftLength;
    uint32_t blockLength;
    float binWidth;
    float *samples;
    float *spectrum;
    int32_t state = V90_VERIFIER_IDLE;
    uint32_t collected = 0;
    V90SpecialSpectralConditions condition = V90_SPECTRAL_NONE;
};

class V90NonLinearDistortionDetector : public KernelObject
{
  public:
    // The parameters are shared: the 12 dB pad writes DIGITAL_POWER_REDUCTION.
    V90NonLinearDistortionDetector(V90Parameters *parameters, const V90SpectralVerifier *verifier);

    void reset(PcmType law, int16_t referenceLevel, uint32_t start);
    void setDigitalImpairments(const V90DigitalImpairments *record);
    int16_t process(int16_t received, int16_t sent);
    void makeDecision();
    float snlrToPowerReduction(float snlr) const;
    float getPowerReduction() const { return powerReduction; }
    float getSnlr() const { return snlr; }
    void stopAccumulating() { accumulating = false; }
    bool isAccumulating() const { return accumulating; }

    static const uint8_t minUcodeForDetection[2][PAD_TYPE_COUNT];
    static const uint8_t maxUcodeForDetection[2][PAD_TYPE_COUNT];
    static const float powerReductionDB[4][21];
    static const float powerReductionForAnalogSaturation;

  private:
    bool enabled = false;
    V90Parameters *parameters;
    const V90SpectralVerifier *verifier;
    const V90DigitalImpairments *record = nullptr;
    PadTypes pad = PAD_NONE;
    PcmType law = PCM_MU_LAW;
    int16_t referenceLevel = 0;
    uint32_t rbsBeforePad[6] = {}, rbsAfterPad[6] = {};
    uint32_t position = 0;
    float normaliser = 1;
    float powerReduction = 0;
    float snlr = 0;
    bool accumulating = false;
    float errorSum[128] = {};
    uint32_t count[128] = {};
};

// Ucodes the non-linear detector measures, by law: u-law 1-9, 13, 16-19,
// 21-25, 28-29, 31-40, 43-44, 47-51, 53-54, 57-58, 61, 64-71, 74, 77-78,
// 82-87, 90-91, 94 and 96-120; no A-law ucode.
struct V90NonLinearTable {
    uint8_t flags[2][128];
};

constexpr V90NonLinearTable v90_make_non_linear_table()
{
    V90NonLinearTable t{};
    const int ranges[][2] = {{1, 9},   {13, 13}, {16, 19}, {21, 25}, {28, 29}, {31, 40},
                             {43, 44}, {47, 51}, {53, 54}, {57, 58}, {61, 61}, {64, 71},
                             {74, 74}, {77, 78}, {82, 87}, {90, 91}, {94, 94}, {96, 120}};
    for (const auto &r : ranges)
        for (int u = r[0]; u <= r[1]; ++u)
            t.flags[PCM_MU_LAW][u] = 1;
    return t;
}

inline constexpr V90NonLinearTable NonLinearDetectionEnableFlag = v90_make_non_linear_table();

#endif
