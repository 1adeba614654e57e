/*
 * Finds which pad, robbed bits, law conversions and codec coding lie on the line, by comparing
 * each received level with what every hypothesis in the tables makes of the sent one. reset()
 * reads the parameters, selects the candidates and precomputes their scaled predictions; it must
 * run before a new sequence. process() then hands each symbol to one handler, chosen by law and by
 * what is left to detect, which adds up errors and returns the closest expected level. All
 * handlers share the position in the six-symbol robbed-bit cycle, and setDigitalImairmentsInfo()
 * finally copies the result to a record.
 */
#include "v90pump/dil/v90_impairments_detector.h"

#include "lowspeed/float_utils.h"
#include "v90pump/backthunk/backthunk.h"

namespace
{

// Callers pass 16-bit values widened to 32 bits, so -32768 becomes 32768 without overflow.
int32_t absolute(int32_t x)
{
    return x < 0 ? -x : x;
}

int32_t smaller(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

// A product truncated toward zero, held to the 16-bit range.
int16_t truncated16(float x)
{
    // The lower bound is -32767, not -32768, so that the result can change sign and still fit 16
    // bits. For example 40000.7 gives 32767.
    const int32_t v = FltutlTruncSat32(x);
    return int16_t(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

// key value -> PadTypes, -1 -> detect.
struct PadKey {
    // Half steps are written without the decimal point: 35 is 3.5 dB and 45 is 4.5 dB, while 12 is
    // a whole 12 dB.
    int32_t key;
    PadTypes pad;
};
const PadKey kPadKeys[] = {
    {1, PAD_1DB},        {2, PAD_2DB},      {3, PAD_3DB},       {4, PAD_4DB},    {5, PAD_5DB},
    {6, PAD_6DB},        {7, PAD_7DB},      {8, PAD_8DB},       {9, PAD_9DB},    {12, PAD_12DB},
    {29, PAD_2_9DB_LUT}, {31, PAD_3DB_ALT}, {32, PAD_3DB_ALT2}, {35, PAD_3_5DB}, {45, PAD_4_5DB},
    {61, PAD_6DB_ALT},   {81, PAD_8DB_ALT}, {91, PAD_9DB_ALT},
};

} // namespace

// The result is an int32_t because it can also be the detect marker. A key that is not in the
// table, 0 included, means no pad and so switches pad detection off. Key 29 counts only in A-law.
int32_t v90_pad_type_of_key(int32_t key, PcmType law)
{
    if (key == -1)
        return PAD_TYPE_DETECT;
    if (key == 29 && law != PCM_A_LAW)
        return PAD_NONE;
    for (const PadKey &k : kPadKeys)
        if (k.key == key)
            return k.pad;
    return PAD_NONE;
}

// Reads the key as decimal digits, lowest digit first, one for each position; an odd digit sets
// the flag. Key 100101 sets positions 0, 2 and 5. A negative key clears all six.
void v90_mask_key_flags(int32_t key, uint32_t flags[6])
{
    uint32_t v = key < 0 ? 0 : uint32_t(key);
    for (int p = 0; p < 6; ++p, v /= 10)
        flags[p] = (v % 10) & 1;
}

// Resets at once so that the object starts with valid tables. The parameters are read there and
// again at each later reset, so the pointer must not be null and must outlive the detector.
V90DigitalImpairmentsDetector::V90DigitalImpairmentsDetector(const V90Parameters *parameters_)
    : parameters(parameters_)
{
    reset(PCM_MU_LAW, int16_t(ucodeToLinear(64, PCM_MU_LAW)), 0, 0);
}

const DigitalImpairmentsElement &V90DigitalImpairmentsDetector::entry(int32_t i) const
{
    return law == PCM_A_LAW ? dbImpairmentInALaw[i] : dbImpairmentInMuLaw[i];
}

// The dedicated 1 dB routine depends on the law of the whole run, not on inLaw: a 1 dB pad behind
// an A-to-mu conversion still takes the general routine.
int32_t V90DigitalImpairmentsDetector::padLevel(int32_t x, PadTypes pad, PcmType inLaw) const
{
    if (law != PCM_A_LAW && pad == PAD_1DB)
        return apply1dBMuLawPadToLinearSample(x);
    return applyPadToLinearSample(x, pad, inLaw);
}

// Gives the raw level before scaling. The steps follow the signal path and cannot be swapped,
// since a bit flipped before the pad gives another level than one flipped after it.
int32_t V90DigitalImpairmentsDetector::predicted(int32_t i, int32_t x) const
{
    const DigitalImpairmentsElement &e = entry(i);
    x = applyPcmConversion(x, e.pcmConversionBeforePad);
    if (e.rbs)
        x = applyRbsToLinearSample(x, e.padLaw);
    x = padLevel(x, e.padType, e.padLaw);
    x = applyPcmConversion(x, e.pcmConversionAfterPad);
    if (e.codecCoding)
        x = applyBetaCodecCodingToLinearSample(x, PCM_MU_LAW);
    return x;
}

// reference / what the hypothesis makes of it; 1 where it makes 0.
float V90DigitalImpairmentsDetector::normaliserOf(int32_t i) const
{
    // With reference 8000 and a prediction of 4000 the factor is 2. Once scaled, the plain
    // hypotheses agree at the reference level, so they are told apart by how they shift the other
    // levels and not by overall gain.
    const int32_t p = predicted(i, referenceLevel);
    return p ? float(referenceLevel) / float(p) : 1.0f;
}

int16_t V90DigitalImpairmentsDetector::scaled(float norm, int32_t level) const
{
    return truncated16(norm * float(level));
}

// Events are counted for each position but symbols for all six together, hence the sixth. With t =
// 0.5 and 600 counted symbols the limit is about 50 events. A value outside the open range leaves
// the old threshold in place.
void V90DigitalImpairmentsDetector::setRbsEventThreshold(float t)
{
    if (t > 0 && t < 1)
        rbsThreshold = t * 0.16666667f;
}

void V90DigitalImpairmentsDetector::setRbsFixedEventThreshold(float t)
{
    if (t > 0 && t < 2)
        fixedThreshold = t * 0.16666667f;
}

void V90DigitalImpairmentsDetector::reset(PcmType law_, int16_t referenceLevel_, int16_t restricted,
                                          uint32_t startPosition)
{
    int32_t mask = pBackwardThunk ? pBackwardThunk->GetDigitalImpairmentsMask() : 0;
    // -1 stands for no mask. Taken as bits it would remove every entry that has a mask bit. A
    // restricted run replaces the mask in either case.
    if (mask == -1)
        mask = 0;
    if (restricted)
        mask = V90_RESTRICTED_IMPAIRMENTS_MASK;
    law = law_ == PCM_A_LAW ? PCM_A_LAW : PCM_MU_LAW;
    referenceLevel = referenceLevel_ < 0 ? int16_t(-referenceLevel_) : referenceLevel_;
    n = law == PCM_A_LAW ? V90_A_LAW_ENTRIES : V90_MU_LAW_ENTRIES;
    counted = 0;
    // The start position sets the phase, so that each flag belongs to the same place in the
    // six-symbol cycle throughout the run.
    position = startPosition % 6;
    codecCoding = 0;
    codecA = codecB = 0;
    chosenNormaliser = 0;
    conversionBefore = conversionAfter = PCM_CONVERSION_NONE;
    padLaw = farLaw = law;
    aLawMode = V90_ALAW_FULL;
    padType = PAD_NONE;
    chosen = 0;
    best = 0;
    for (int32_t i = 0; i < n; ++i) {
        const DigitalImpairmentsElement &e = entry(i);
        // Mask bit 0 marks an entry that no mask can remove. With mask 0x20, bit 5 is set and the
        // mu-law 3.5 dB pair drops out.
        candidate[i] = e.usage != 0 && (e.maskBit == 0 || ((uint32_t(mask) >> e.maskBit) & 1) == 0);
        score[i] = 0;
        error[i] = 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        // A twin is scaled by its plain entry's factor, since one of its own would absorb part of
        // the flip at the reference level. Entry 7 uses entry 6; A-law entry 1 uses entry 2
        // instead of the dummy.
        const int32_t even = (law == PCM_A_LAW && i == 1) ? 2 : (i & ~1);
        normaliser[i] = normaliserOf(even);
    }
    // Every entry, candidate or not: the restricted A-law analysis answers
    // from entry 4, which is then no candidate.
    for (int u = 0; u < 128; ++u) {
        // Needs all normalisers ready. From here on most handlers only look up the level by ucode
        // and entry.
        const int32_t x = ucodeToLinear(uint8_t(u), law);
        for (int32_t i = 0; i < n; ++i)
            prediction[u][i] = scaled(normaliser[i], predicted(i, x));
    }
    for (int p = 0; p < 6; ++p)
        rbsEvents[p] = fixedEvents[p] = rbsFixed[p] = rbsBeforePad[p] = 0;

    const int32_t rbsMask = parameters->integer(V90Key::RBS_MASK);
    const int32_t padKey = parameters->integer(V90Key::PAD_TYPE);
    if (law != PCM_A_LAW) {
        // -1 asks for detection; any other value is taken as the known pattern, and the handlers
        // without detection leave it untouched.
        detectRbs = rbsMask == -1;
        if (!detectRbs)
            v90_mask_key_flags(rbsMask, rbsBeforePad);
        const int32_t afterKey = parameters->integer(V90Key::RBS_AFTER_PAD_MASK);
        v90_mask_key_flags(afterKey == -1 ? 0 : afterKey, rbsAfterPad);
        const int32_t pad = v90_pad_type_of_key(padKey, law);
        detectPad = pad == PAD_TYPE_DETECT;
        codecCoding = parameters->integer(V90Key::CODEC_CODING_TYPE) == 1;
        if (!detectPad) {
            padType = PadTypes(pad);
            // Searches the plain entries without asking whether they are candidates, so a
            // configured pad works even if usage or mask excludes it. Key 32, for instance,
            // selects entry 8.
            for (int32_t i = 0; i < n; i += 2)
                if (entry(i).padType == padType)
                    chosen = i;
            chosenNormaliser = normaliserOf(chosen);
            conversionBefore = entry(chosen).pcmConversionBeforePad;
            conversionAfter = entry(chosen).pcmConversionAfterPad;
        }
        // The thresholds are loaded on the mu-law path only. An A-law reset keeps those of the
        // last mu-law one, which the constructor's reset guarantees, or those given through the
        // setters.
        setRbsEventThreshold(parameters->real(V90Key::RBS_DETECTOR_THRESHOLD));
        setRbsFixedEventThreshold(parameters->real(V90Key::RBS_FIXED_DETECTOR_THRESHOLD));
        return;
    }
    // Entry 4, plain A-law without a pad, is the starting answer. In A-law process() goes by
    // aLawMode and not by these two flags.
    best = 4;
    detectRbs = detectPad = true;
    for (uint32_t &f : rbsAfterPad)
        f = 0;
    const int32_t pad = v90_pad_type_of_key(padKey, law);
    // With the pad to be detected, the conversion, robbed-bit and codec parameters are not used at
    // all.
    if (pad == PAD_TYPE_DETECT) {
        aLawMode = V90_ALAW_FULL;
        return;
    }
    padType = PadTypes(pad);
    const int32_t before = parameters->integer(V90Key::PCM_CONVERSION_BEFORE_PAD);
    if (before == PCM_CONVERSION_A_TO_MU) {
        conversionBefore = PCM_CONVERSION_A_TO_MU;
        padLaw = PCM_MU_LAW;
    } else if (before == PCM_CONVERSION_MU_TO_A) {
        conversionBefore = PCM_CONVERSION_MU_TO_A;
        padLaw = PCM_A_LAW;
    }
    const int32_t after = parameters->integer(V90Key::PCM_CONVERSION_AFTER_PAD);
    if (after == PCM_CONVERSION_A_TO_MU) {
        conversionAfter = PCM_CONVERSION_A_TO_MU;
        farLaw = PCM_MU_LAW;
    } else if (after == PCM_CONVERSION_MU_TO_A) {
        conversionAfter = PCM_CONVERSION_MU_TO_A;
        farLaw = PCM_A_LAW;
    } else {
        // Without a conversion after the pad, the level keeps the law it had in the pad.
        farLaw = padLaw;
    }
    // chain() uses the pad type, conversions and pad law set above, so this must come after them.
    const int32_t through = chain(referenceLevel, false);
    chosenNormaliser = through ? float(referenceLevel) / float(through) : 1.0f;
    if (rbsMask == -1) {
        aLawMode = V90_ALAW_RBS_AND_CODEC;
    } else {
        aLawMode = V90_ALAW_FIXED;
        v90_mask_key_flags(rbsMask, rbsBeforePad);
        codecCoding = parameters->integer(V90Key::CODEC_CODING_TYPE) == 1;
    }
}

// conv-after(pad(flip?(conv-before(x)))) of a fixed A-law answer.
int32_t V90DigitalImpairmentsDetector::chain(int32_t x, bool flip) const
{
    // The flip sits between the first conversion and the pad and therefore uses the pad's law, not
    // that of the sent level.
    x = applyPcmConversion(x, conversionBefore);
    if (flip)
        x = applyRbsToLinearSample(x, padLaw);
    x = applyPadToLinearSample(x, padType, padLaw);
    return applyPcmConversion(x, conversionAfter);
}

// A negative initial value means nothing has been chosen yet, so the first candidate is taken
// whatever its score. Scores 50, 30, 30 at entries 0, 2, 4 give 2, as a tie stays with the earlier
// one. Without any candidate the answer is 0.
int32_t V90DigitalImpairmentsDetector::bestEven(int32_t first, int32_t initial) const
{
    int32_t b = initial;
    for (int32_t i = first; i < n; i += 2) {
        if (!candidate[i])
            continue;
        if (b < 0 || score[i] < score[b])
            b = i;
    }
    return b < 0 ? 0 : b;
}

// Revises only the current position, on every symbol, so a flag can still fall back to 0. With a
// limit of 50, 51 events set it and 50 do not. While few symbols are counted the limit truncates
// to 0 and a single event is enough.
void V90DigitalImpairmentsDetector::thresholdStep(bool markFixed)
{
    const uint32_t p = position;
    if (float(rbsEvents[p]) > float(FltutlTruncSat32(float(counted) * rbsThreshold))) {
        rbsBeforePad[p] = 1;
        if (markFixed)
            rbsFixed[p] =
                float(fixedEvents[p]) > float(FltutlTruncSat32(float(counted) * fixedThreshold));
    } else {
        rbsBeforePad[p] = 0;
        rbsFixed[p] = 0;
    }
}

// The line's robbed bit forced to 1 clears the LSB: an odd ucode arrives as
// its twin, an even one as itself.
void V90DigitalImpairmentsDetector::fixedEvent(uint32_t u, int32_t plainErr, int32_t robbedErr)
{
    // Equal errors count for neither side, so a ucode whose two predictions coincide adds nothing.
    if ((u & 1) ? robbedErr < plainErr : plainErr < robbedErr)
        ++fixedEvents[position];
}

// Finds pad and robbed bits together. A pair's score grows by its better half, so a robbed bit
// does not count against the right pad: errors 40 plain and 8 flipped add 8. Events already
// counted stay when the leading pair changes.
int32_t V90DigitalImpairmentsDetector::muRbsAndPad(uint32_t u, int32_t r, bool enabled)
{
    for (int32_t i = 0; i < n; ++i)
        if (candidate[i]) {
            // The plain error at i - 1 was refreshed one step earlier in this loop, which is why
            // the pair is scored at the odd index.
            error[i] = int16_t(smaller(absolute(prediction[u][i] - r), 32767));
            if (enabled && (i & 1) && candidate[i - 1])
                score[i - 1] += uint32_t(smaller(error[i - 1], error[i]));
        }
    best = bestEven(0, -1);
    padType = entry(best).padType;
    const int32_t b = best;
    const bool twin = b + 1 < n && candidate[b + 1];
    int32_t answer = prediction[u][b];
    if (twin && error[b + 1] < error[b]) {
        answer = prediction[u][b + 1];
        if (enabled)
            ++rbsEvents[position];
    }
    if (enabled && twin) {
        fixedEvent(u, error[b], error[b + 1]);
        // Symbols whose flip leaves the level unchanged say nothing about robbed bits and would
        // only raise the limit.
        if (prediction[u][b + 1] != prediction[u][b])
            ++counted;
    }
    thresholdStep(true);
    return answer;
}

// The pad is known, so just its two predictions compete. A tie goes to the plain level and is no
// event.
int32_t V90DigitalImpairmentsDetector::muRbsOnly(uint32_t u, int32_t r, bool enabled)
{
    const int32_t plain = prediction[u][chosen], robbed = prediction[u][chosen + 1];
    const int32_t ep = absolute(plain - r), er = absolute(robbed - r);
    int32_t answer = plain;
    if (er < ep) {
        answer = robbed;
        if (enabled)
            ++rbsEvents[position];
    }
    if (enabled) {
        fixedEvent(u, ep, er);
        if (plain != robbed)
            ++counted;
    }
    thresholdStep(true);
    return answer;
}

// The robbed positions are known, so each pair is scored by the one half that applies here: the
// twin at a flagged position, the plain entry elsewhere.
int32_t V90DigitalImpairmentsDetector::muPadOnly(uint32_t u, int32_t r, bool enabled)
{
    const bool robbed = rbsBeforePad[position] != 0;
    for (int32_t i = 1; i < n; i += 2)
        if (candidate[i] && enabled && candidate[i - 1])
            score[i - 1] += uint32_t(absolute(prediction[u][robbed ? i : i - 1] - r));
    if (enabled)
        ++counted;
    best = bestEven(0, -1);
    padType = entry(best).padType;
    return robbed ? prediction[u][best + 1] : prediction[u][best];
}

int32_t V90DigitalImpairmentsDetector::muNeither(uint32_t u, int32_t s)
{
    const float norm = chosenNormaliser;
    auto pad = [this](int32_t x) { return padLevel(x, padType, PCM_MU_LAW); };
    auto rbs1 = [](int32_t x) { return applyRbs1ToLinearSample(x, PCM_MU_LAW); };
    auto beta = [](int32_t x) { return applyBetaCodecCodingToLinearSample(x, PCM_MU_LAW); };
    const uint32_t p = position;
    // At such a position codec coding takes precedence over a robbed bit after the pad.
    if (rbsBeforePad[p]) {
        if (codecCoding)
            return scaled(norm, beta(pad(rbs1(s))));
        if (rbsAfterPad[p])
            return scaled(norm, rbs1(pad(rbs1(s))));
        return scaled(norm, pad(rbs1(s)));
    }
    if (rbsAfterPad[p])
        return codecCoding ? scaled(norm, beta(pad(rbs1(s)))) : scaled(norm, rbs1(pad(s)));
    // With no flag at this position the precomputed level already is the answer.
    return prediction[u][chosen];
}

int32_t V90DigitalImpairmentsDetector::aFull(uint32_t u, int32_t r, bool enabled)
{
    // Errors 1 to 3 are read below without a candidate check, so they must be fresh even when
    // masked out.
    for (int32_t i = 1; i < n; ++i)
        if (i <= 3 || candidate[i])
            error[i] = int16_t(smaller(absolute(prediction[u][i] - r), 32767));
    if (enabled) {
        score[2] += uint32_t(smaller(error[1], smaller(error[2], error[3])));
        for (int32_t i = 5; i < n; i += 2)
            if (candidate[i] && candidate[i - 1])
                score[i - 1] += uint32_t(smaller(error[i - 1], error[i]));
        ++counted;
    }
    // The search restarts from entry 4 each time, and another entry must score strictly lower. If
    // entry 4 is masked out its score stays 0, nothing can get below that, and it remains the
    // answer.
    best = 4;
    for (int32_t i = 2; i < n; i += 2)
        if (candidate[i] && score[i] < score[best])
            best = i;
    const uint32_t p = position;
    int32_t answer;
    if (best == 2) {
        bool chooseBeta = false;
        // Codec coding is judged at flagged positions only. Errors of 3 with coding, 20 plain and
        // 10 flipped add 10 to codecA and 3 to codecB; the smaller total wins.
        if (rbsBeforePad[p]) {
            if (enabled) {
                codecA += uint32_t(smaller(error[2], error[3]));
                codecB += uint32_t(error[1]);
            }
            chooseBeta = codecB < codecA;
        }
        if (chooseBeta) {
            codecCoding = 1;
            answer = prediction[u][1];
            if (enabled)
                ++rbsEvents[p];
        } else {
            // A position without a robbed bit leaves the earlier codec verdict standing.
            if (rbsBeforePad[p])
                codecCoding = 0;
            answer = prediction[u][2];
            if (error[3] < error[2]) {
                answer = prediction[u][3];
                if (enabled)
                    ++rbsEvents[p];
            }
        }
    } else {
        codecCoding = 0;
        const int32_t b = best;
        answer = prediction[u][b];
        if (b + 1 < n && candidate[b + 1] && error[b + 1] < error[b]) {
            answer = prediction[u][b + 1];
            if (enabled)
                ++rbsEvents[p];
        }
    }
    thresholdStep(false);
    // Must follow the threshold step, which may just have changed a flag. One robbed position is
    // enough to report entry 5, whose conversions to mu-law and back differ from entry 4's. The
    // next symbol starts from 4 again.
    if (best == 4)
        for (int q = 0; q < 6; ++q)
            if (rbsBeforePad[q]) {
                best = 5;
                break;
            }
    const DigitalImpairmentsElement &e = entry(best);
    padType = e.padType;
    conversionBefore = e.pcmConversionBeforePad;
    conversionAfter = e.pcmConversionAfterPad;
    return answer;
}

// Pad and conversions are given; plain, flipped and codec-coded levels compete. The coded one
// enters only at a position already flagged, and choosing it counts as a robbed-bit event, which
// keeps the flag alive.
int32_t V90DigitalImpairmentsDetector::aRbsAndCodec(int32_t s, int32_t r, bool enabled)
{
    const float norm = chosenNormaliser;
    const int32_t P = scaled(norm, chain(s, false));
    const int32_t R = scaled(norm, chain(s, true));
    const int32_t C = scaled(norm, applyBetaCodecCodingToLinearSample(chain(s, false), farLaw));
    const int32_t ep = absolute(P - r), er = absolute(R - r);
    const uint32_t p = position;
    int32_t answer = P;
    bool event = false;
    if (rbsBeforePad[p]) {
        if (enabled) {
            codecA += uint32_t(smaller(ep, er));
            codecB += uint32_t(absolute(C - r));
        }
        if (codecB < codecA) {
            codecCoding = 1;
            answer = C;
            event = true;
        } else {
            codecCoding = 0;
            if (er < ep) {
                answer = R;
                event = true;
            }
        }
    } else if (er < ep) {
        answer = R;
        event = true;
    }
    if (enabled) {
        if (event)
            ++rbsEvents[p];
        ++counted;
    }
    thresholdStep(false);
    return answer;
}

// Everything is configured, so no counter moves and the received level plays no part. At a flagged
// position codec coding replaces the flip instead of adding to it.
int32_t V90DigitalImpairmentsDetector::aFixed(int32_t s)
{
    const float norm = chosenNormaliser;
    if (!rbsBeforePad[position])
        return scaled(norm, chain(s, false));
    if (codecCoding)
        return scaled(norm, applyBetaCodecCodingToLinearSample(chain(s, false), farLaw));
    return scaled(norm, chain(s, true));
}

int16_t V90DigitalImpairmentsDetector::process(int16_t received, int16_t sent, int16_t)
{
    // Detection works on magnitudes. The sign put back at the end is the received one, not the
    // sent one: received -500 with a level of 480 answers -480.
    const int32_t s = absolute(sent);
    const int32_t r = absolute(received);
    const uint32_t u = linearToUcode(s, law) & 0x7F;
    // Ucodes that are not enabled still get an answer but leave scores and event counts alone.
    const bool enabled = digitalImpairmentsDetectionEnableFlag.flags[law][u] != 0;
    int32_t answer;
    if (law == PCM_A_LAW) {
        answer = aLawMode == V90_ALAW_FULL            ? aFull(u, r, enabled)
                 : aLawMode == V90_ALAW_RBS_AND_CODEC ? aRbsAndCodec(s, r, enabled)
                                                      : aFixed(s);
    } else if (detectRbs && detectPad) {
        answer = muRbsAndPad(u, r, enabled);
    } else if (detectRbs) {
        answer = muRbsOnly(u, r, enabled);
    } else if (detectPad) {
        answer = muPadOnly(u, r, enabled);
    } else {
        answer = muNeither(u, s);
    }
    // Advances once for each symbol and only after the handler has used it; a skipped call would
    // shift the robbed-bit pattern.
    position = (position + 1) % 6;
    return int16_t(received < 0 ? -answer : answer);
}

// Chooses between the sent level and its flipped twin without scaling or learning, but still moves
// the position so that the phase holds. A tie keeps the sent level.
int16_t V90DigitalImpairmentsDetector::probingDecision(int16_t received, int16_t sent, int16_t)
{
    const int32_t s = absolute(sent), r = absolute(received);
    const int32_t twin = applyRbsToLinearSample(s, PCM_MU_LAW);
    const int32_t answer = absolute(twin - r) < absolute(s - r) ? twin : s;
    position = (position + 1) % 6;
    return int16_t(received < 0 ? -answer : answer);
}

void V90DigitalImpairmentsDetector::setDigitalImairmentsInfo(V90DigitalImpairments *record) const
{
    // The fixed bit value is reported as known only in mu-law and only for no pad, 3 dB or 6 dB.
    if (law == PCM_A_LAW)
        record->setRbsType(RBS_TYPE_EITHER_VALUE);
    else
        record->setRbsType(padType == PAD_NONE || padType == PAD_3DB || padType == PAD_6DB
                               ? RBS_TYPE_FIXED_WHERE_KNOWN
                               : RBS_TYPE_EITHER_VALUE);
    record->setModulatorPcmType(law);
    record->setPcmConversionBeforePad(conversionBefore);
    record->setRbsBeforePad(rbsBeforePad);
    record->setRbsFixedBeforePad(rbsFixed);
    record->setPadType(padType);
    record->setPcmConversionAfterPad(conversionAfter);
    record->setCodecCodingType(codecCoding ? CODEC_CODING_BETA : CODEC_CODING_NONE);
}

void V90DigitalImpairmentsDetector::getRbsPattern(uint32_t flags[6]) const
{
    for (int p = 0; p < 6; ++p)
        flags[p] = rbsBeforePad[p];
}

void V90DigitalImpairmentsDetector::getRbsFixedPattern(uint32_t flags[6]) const
{
    for (int p = 0; p < 6; ++p)
        flags[p] = rbsFixed[p];
}

// Shows how far the runner-up lies behind the best pair: scores 200 and 300 give 0.5. The result
// is 100 when the best score is 0, as before the first symbol, or when fewer than two candidates
// exist.
float V90DigitalImpairmentsDetector::getPadDetectionScore() const
{
    uint32_t first = 0xFFFFFFFFu, second = 0xFFFFFFFFu;
    const int32_t from = law == PCM_A_LAW ? 2 : 0;
    for (int32_t i = from; i < n; i += 2) {
        if (!candidate[i])
            continue;
        if (score[i] < first) {
            second = first;
            first = score[i];
        } else if (score[i] < second) {
            second = score[i];
        }
    }
    if (first == 0 || first == 0xFFFFFFFFu || second == 0xFFFFFFFFu)
        return 100.0f;
    return float(second) / float(first) - 1.0f;
}

// Takes the position closest to the limit, as a percentage of that limit. With a limit of 50 and
// the closest count at 60 the score is 20. It is 100 if nothing was to be detected or counted.
float V90DigitalImpairmentsDetector::getRbsDetectionScore() const
{
    if (!detectRbs)
        return 100.0f;
    const float limit = float(counted) * rbsThreshold;
    if (limit <= 0)
        return 100.0f;
    float smallest = 1e30f;
    for (int p = 0; p < 6; ++p) {
        const float d = float(rbsEvents[p]) - limit;
        const float a = d < 0 ? -d : d;
        if (a < smallest)
            smallest = a;
    }
    return 100.0f * smallest / limit;
}

// Totals of 100 and 300 give 2. In mu-law both stay 0, which gives 100.
float V90DigitalImpairmentsDetector::getCodecCodingDetectionScore() const
{
    const uint32_t lo = codecA < codecB ? codecA : codecB;
    const uint32_t hi = codecA < codecB ? codecB : codecA;
    if (lo == 0)
        return 100.0f;
    return float(hi) / float(lo) - 1.0f;
}
