/*
 * Turns received line samples into two verdicts. The verifier gathers one block, takes its
 * spectrum in decibels and compares peak levels with a null to set a condition. The distortion
 * detector predicts each received level through an impairments record, returns the nearest
 * prediction and sums squared errors by sent ucode. Its decision step then derives a
 * signal-to-distortion figure and looks up a power reduction, which the verifier's condition can
 * override. Reset the detector before giving it the record, because the record's gain is measured
 * at the reference level, and let the verifier finish its block before the decision.
 */
#include "v90pump/dil/v90_line_measures.h"

#include "lowspeed/dsp_templates.h"
#include "lowspeed/float_utils.h"
#include "v90pump/pcm/pcm_laws.h"

namespace
{

int32_t absolute(int32_t x)
{
    return x < 0 ? -x : x;
}

// The range is symmetric, so -40000 becomes -32767 and the result can be negated within 16 bits.
int16_t truncated16(float x)
{
    const int32_t v = FltutlTruncSat32(x);
    return int16_t(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

} // namespace

// Members initialise in declaration order, so the bin width and buffer sizes can use the lengths
// set before them. An FFT length that is not positive gives a bin width of 1 instead of a division
// by zero.
V90SpectralVerifier::V90SpectralVerifier(const V90Parameters *parameters_)
    : parameters(parameters_),
      psd(new Psd(parameters_->integer(V90Key::SPECTRAL_VERIFIER_FFT_LEN),
                  parameters_->integer(V90Key::SPECTRAL_VERIFIER_FFT_WINDOW),
                  parameters_->integer(V90Key::SPECTRAL_VERIFIER_PSD_OVERLAP_LEN))),
      sampleRate(parameters_->real(V90Key::SPECTRAL_VERIFIER_SAMPLE_FREQ)),
      fftLength(parameters_->integer(V90Key::SPECTRAL_VERIFIER_FFT_LEN)),
      blockLength(uint32_t(parameters_->integer(V90Key::SPECTRAL_VERIFIER_PSD_LEN))),
      binWidth(fftLength > 0 ? sampleRate / float(fftLength) : 1.0f),
      samples(dsp_detail::allocateArray<float>(int(blockLength))),
      spectrum(dsp_detail::allocateArray<float>(fftLength / 2))
{
}

V90SpectralVerifier::~V90SpectralVerifier()
{
    delete psd;
    dsp_detail::freeArray(samples);
    dsp_detail::freeArray(spectrum);
}

// The old spectrum stays readable after this; samples are ignored until startAccumulation.
void V90SpectralVerifier::reset()
{
    state = V90_VERIFIER_IDLE;
    collected = 0;
    condition = V90_SPECTRAL_NONE;
}

void V90SpectralVerifier::startAccumulation()
{
    // A second start during a block must not throw away what is collected. From the done state a
    // new block begins, and the last condition stands until that block completes.
    if (state == V90_VERIFIER_ACCUMULATING ||
        !parameters->integer(V90Key::SPECTRAL_VERIFIER_ENABLE))
        return;
    state = V90_VERIFIER_ACCUMULATING;
    collected = 0;
}

int V90SpectralVerifier::process(const float *in, uint32_t n)
{
    if (state != V90_VERIFIER_ACCUMULATING || !ok())
        return 0;
    // Input beyond the block's end is dropped: with 990 of 1000 samples held, a call with 40 takes
    // 10.
    for (uint32_t i = 0; i < n && collected < blockLength; ++i)
        samples[collected++] = in[i];
    if (collected < blockLength)
        return 0;
    // Leaving the accumulating state makes later calls return 0, so a completed block is reported
    // once.
    state = V90_VERIFIER_DONE;
    psd->process(samples, int(blockLength), spectrum, Psd::Decibels);
    checkConditions();
    return 1;
}

// Truncation gives the bin at or below a non-negative frequency. With bins 31.25 Hz wide, 1020 Hz
// is 32.64: left 32, right 33, nearest 33.
int32_t V90SpectralVerifier::freqToLeftBin(float f) const
{
    return FltutlTruncSat32(f / binWidth);
}

// A frequency exactly on a bin still gets the next one: 1000 Hz at 31.25 Hz per bin gives 33, not
// 32.
int32_t V90SpectralVerifier::freqToRightBin(float f) const
{
    return freqToLeftBin(f) + 1;
}

int32_t V90SpectralVerifier::freqToNearestBin(float f) const
{
    return FltutlTruncSat32(f / binWidth + 0.5f);
}

float V90SpectralVerifier::getSpectrumOfBin(int32_t bin) const
{
    // The 0 returned here is also an ordinary decibel level, so callers can't use it to detect a
    // bad bin.
    if (!spectrum || bin < 0 || bin >= fftLength / 2)
        return 0;
    return spectrum[bin];
}

float V90SpectralVerifier::getSpectrumOfNearestBin(float f) const
{
    return getSpectrumOfBin(freqToNearestBin(f));
}

// Both peaks above the null by their deltas; a difference that cannot be
// ordered passes.
bool V90SpectralVerifier::shows(float nullFreq, float leftFreq, float rightFreq, float leftDelta,
                                float rightDelta) const
{
    // Levels are in decibels, so subtracting gives a ratio. A peak must exceed its delta: -50
    // against a null of -60 fails a delta of 10.
    const float null = getSpectrumOfNearestBin(nullFreq);
    const volatile float left = getSpectrumOfNearestBin(leftFreq) - null;
    const volatile float right = getSpectrumOfNearestBin(rightFreq) - null;
    return !(left <= leftDelta) && !(right <= rightDelta);
}

void V90SpectralVerifier::checkConditions()
{
    condition = V90_SPECTRAL_NONE;
    const V90Parameters &k = *parameters;
    if (shows(k.real(V90Key::SPECTRAL_VERIFIER_ISDN_NULL_FREQ),
              k.real(V90Key::SPECTRAL_VERIFIER_ISDN_LEFT_PEAK_FREQ),
              k.real(V90Key::SPECTRAL_VERIFIER_ISDN_RIGHT_PEAK_FREQ),
              k.real(V90Key::SPECTRAL_VERIFIER_ISDN_LEFT_PEAK_DELTA),
              k.real(V90Key::SPECTRAL_VERIFIER_ISDN_RIGHT_PEAK_DELTA)))
        condition = V90_SPECTRAL_ISDN;
    // Tested even after an ISDN match, so the PBX result wins when both patterns fit.
    if (shows(k.real(V90Key::SPECTRAL_VERIFIER_GERMAN_PBX_NULL_FREQ),
              k.real(V90Key::SPECTRAL_VERIFIER_GERMAN_PBX_LEFT_PEAK_FREQ),
              k.real(V90Key::SPECTRAL_VERIFIER_GERMAN_PBX_RIGHT_PEAK_FREQ),
              k.real(V90Key::SPECTRAL_VERIFIER_GERMAN_PBX_LEFT_PEAK_DELTA),
              k.real(V90Key::SPECTRAL_VERIFIER_GERMAN_PBX_RIGHT_PEAK_DELTA)))
        condition = V90_SPECTRAL_GERMAN_PBX;
}

#define V90_NLD_MIN_ROW 16, 16, 16, 19, 19, 19, 19, 19, 19, 19, 24, 24, 24, 29, 29, 29, 29, 29, 29
#define V90_NLD_MAX_ROW                                                                            \
    97, 97, 97, 104, 104, 104, 104, 104, 104, 104, 104, 113, 113, 113, 113, 113, 113, 113, 113
const uint8_t V90NonLinearDistortionDetector::minUcodeForDetection[2][PAD_TYPE_COUNT] = {
    {V90_NLD_MIN_ROW}, {V90_NLD_MIN_ROW}};
const uint8_t V90NonLinearDistortionDetector::maxUcodeForDetection[2][PAD_TYPE_COUNT] = {
    {V90_NLD_MAX_ROW}, {V90_NLD_MAX_ROW}};
#undef V90_NLD_MIN_ROW
#undef V90_NLD_MAX_ROW

// Pad threshold, then (SNLR threshold, reduction) pairs ended by -1; a row
// whose pad threshold is -1 ends the table.
const float V90NonLinearDistortionDetector::powerReductionDB[4][21] = {
    {0.0f, 40.0f, 6.5f, 50.5f, 5.0f, 53.5f, 3.0f, 58.5f, 1.0f, 62.5f, 0.0f, -1.0f},
    {2.0f, 40.0f, 6.5f, 53.0f, 5.0f, 56.0f, 3.0f, 60.0f, 1.0f, 63.5f, 0.0f, -1.0f},
    {5.0f, 40.0f, 6.5f, 54.5f, 5.0f, 56.5f, 3.0f, 60.0f, 1.0f, 65.0f, 0.0f, -1.0f},
    {-1.0f},
};
const float V90NonLinearDistortionDetector::powerReductionForAnalogSaturation = 0.5f;

V90NonLinearDistortionDetector::V90NonLinearDistortionDetector(V90Parameters *parameters_,
                                                               const V90SpectralVerifier *verifier_)
    : parameters(parameters_), verifier(verifier_)
{
}

void V90NonLinearDistortionDetector::reset(PcmType law_, int16_t reference, uint32_t start)
{
    law = law_ == PCM_A_LAW ? PCM_A_LAW : PCM_MU_LAW;
    // A-law is not measured. The enabled flag outlives stopAccumulating, so a decision can still
    // use the sums gathered before the stop.
    enabled = accumulating = law == PCM_MU_LAW;
    referenceLevel = reference < 0 ? int16_t(-reference) : reference;
    position = start % 6;
    for (int u = 0; u < 128; ++u) {
        errorSum[u] = 0;
        count[u] = 0;
    }
    powerReduction = 0;
    snlr = 0;
}

void V90NonLinearDistortionDetector::setDigitalImpairments(const V90DigitalImpairments *record_)
{
    // The record is kept by pointer and read for each symbol, so it must not be null and must
    // outlive its use here. The robbed-bit flags are copied now, and later changes to them go
    // unseen.
    record = record_;
    pad = record->getPadType();
    record->getRbsBeforePad(rbsBeforePad);
    record->getRbsAfterPad(rbsAfterPad);
    const int32_t through = record->applyDigitalImpairment(int(referenceLevel), RBS_NONE);
    // Undoes the record's gain at the reference level: 8000 coming through as 4000 gives 2.0.
    normaliser = through ? float(referenceLevel) / float(through) : 1.0f;
}

int16_t V90NonLinearDistortionDetector::process(int16_t received, int16_t sent)
{
    const uint32_t p = position;
    // Advances even without a record, so the robbed-bit flags stay aligned with the six-symbol
    // frame.
    position = (position + 1) % 6;
    if (!record)
        return 0;
    const int32_t x = absolute(sent);
    const float sign = received < 0 ? -1.0f : 1.0f;
    const int32_t r = received;
    // Predictions use the sent magnitude with the received sign, so a polarity difference adds no
    // error.
    auto h = [&](RbsTypes kind) {
        return truncated16(sign * normaliser * float(record->applyDigitalImpairment(x, kind)));
    };
    const int32_t W = h(RBS_NONE), B = h(RBS_UNKNOWN_AFTER_PAD), C = h(RBS_UNKNOWN_BEFORE_PAD),
                  I = h(RBS_UNKNOWN_BEFORE_AND_AFTER_PAD);
    const int32_t eW = absolute(W - r), eB = absolute(B - r), eC = absolute(C - r),
                  eI = absolute(I - r);
    // Only the hypotheses this frame position allows compete. Ties go to a robbed level: if the
    // plain and after-pad predictions are 104 and 96 and 100 arrives, 96 is chosen.
    int32_t out;
    if (rbsBeforePad[p] && rbsAfterPad[p]) {
        if (eW < eB && eW < eC && eW < eI)
            out = W;
        else if (eB < eC && eB < eI)
            out = B;
        else
            out = eC < eI ? C : I;
    } else if (rbsBeforePad[p]) {
        out = eW >= eC ? C : W;
    } else if (rbsAfterPad[p]) {
        out = eW < eB ? W : B;
    } else {
        out = W;
    }
    const uint32_t u = linearToUcode(x, law) & 0x7F;
    if (accumulating && NonLinearDetectionEnableFlag.flags[law][u]) {
        const float d = float(out - r);
        errorSum[u] += d * d;
        ++count[u];
    }
    return int16_t(out);
}

float V90NonLinearDistortionDetector::snlrToPowerReduction(float s) const
{
    const float attenuation = getPadAttenuationDB(pad);
    int row = 0;
    // The last row whose threshold does not exceed the attenuation wins: 3 dB selects the 2 dB
    // row.
    for (int i = 0; i < 4 && powerReductionDB[i][0] >= 0; ++i)
        if (powerReductionDB[i][0] <= attenuation)
            row = i;
    const float *r = powerReductionDB[row];
    if (s < r[1])
        return powerReductionForAnalogSaturation;
    float reduction = r[2];
    // The last threshold reached decides: in the 2 dB row, 57 passes 40, 53 and 56 and gives 3 dB.
    // The -1 must end the pairs, since the zeros filling the rest of the row would otherwise count
    // as thresholds.
    for (int i = 1; i + 1 < 21 && r[i] >= 0; i += 2)
        if (r[i] <= s)
            reduction = r[i + 1];
    return reduction;
}

void V90NonLinearDistortionDetector::makeDecision()
{
    // A negative key means measure; zero or more fixes the reduction.
    const float key = parameters->real(V90Key::DIGITAL_POWER_REDUCTION);
    if (!enabled) {
        powerReduction = key >= 0 ? key : 0.0f;
        return;
    }
    const int p = pad >= 0 && pad < PAD_TYPE_COUNT ? pad : 0;
    // Takes the lowest counted ucode from the minimum up and the highest from the maximum down. If
    // none is found, low stays -1 and its mean is 0.
    int low = -1, high = 0;
    for (int u = 0; u < 128; ++u)
        if (count[u] && u >= minUcodeForDetection[law][p]) {
            low = u;
            break;
        }
    for (int u = 127; u >= 0; --u)
        if (count[u] && u <= maxUcodeForDetection[law][p]) {
            high = u;
            break;
        }
    const float ML = low >= 0 && count[low] ? errorSum[low] / float(count[low]) : 0.0f;
    const float MH = count[high] ? errorSum[high] / float(count[high]) : 0.0f;
    // Subtracting the low-level mean leaves the error that grows with level. If it does not grow,
    // -100 stands in for the logarithm and yields a high ratio.
    const float NL = MH > ML ? float(10.0 * fltutl_log10(double(MH - ML))) : -100.0f;
    const int32_t top =
        record ? record->applyDigitalImpairment(ucodeToLinear(uint8_t(high), law), RBS_NONE)
               : ucodeToLinear(uint8_t(high), law);
    // A top level of 0 (no ucode counted) is below every threshold.
    snlr = top > 0 ? float(20.0 * fltutl_log10(double(top))) - NL + 20.0f : -1000.0f;
    // This write stays in the shared parameters, so the key must be read again below; the value
    // read on entry may be out of date.
    if (pad == PAD_12DB)
        parameters->real(V90Key::DIGITAL_POWER_REDUCTION) = 0.0f;
    const float now = parameters->real(V90Key::DIGITAL_POWER_REDUCTION);
    powerReduction = now >= 0 ? now : snlrToPowerReduction(snlr);
    // Comes last so that either condition forces 0 even over a fixed key.
    if (verifier && (verifier->getCondition() == V90_SPECTRAL_ISDN ||
                     verifier->getCondition() == V90_SPECTRAL_GERMAN_PBX))
        powerReduction = 0;
}
