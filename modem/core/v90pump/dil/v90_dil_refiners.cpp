/*
 * Two passes that refine an impairments record by replaying sent and received levels. Both predict
 * what a sent level would become under several hypotheses, scale the predictions so that the
 * reference level comes through unchanged, and answer the prediction nearest the received sample
 * among those they allow. V90RbsAfterPadDetector counts how often robbed-bit and codec hypotheses
 * win; V90SpecialPadsDetector sums the errors of two similar pads. reset() has to come first with
 * a record that outlives the pass, and symbols must then arrive without gaps, because the position
 * in the six-symbol frame advances by one per call.
 */
#include "v90pump/dil/v90_dil_refiners.h"

#include "lowspeed/dsp_templates.h"
#include "lowspeed/float_utils.h"
#include "v90pump/dil/v90_impairments_detector.h"
#include "v90pump/pcm/pcm_laws.h"

// Indexed by PadTypes: the ucode whose level counts as evidence behind that pad. detectionPad()
// decides which entries the detector uses.
const uint8_t ucodeForDetection[PAD_TYPE_COUNT] = {80, 80, 80, 80, 80, 80, 80, 82, 80, 80,
                                                   80, 80, 80, 80, 80, 80, 82, 82, 82};

namespace
{

int32_t absolute(int32_t x)
{
    // In 32 bits, so that a sample of -32768 gives 32768 and does not overflow.
    return x < 0 ? -x : x;
}

int16_t truncated16(float x)
{
    const int32_t v = FltutlTruncSat32(x);
    // Clamped symmetrically: -40000 gives -32767, so the result can be negated within 16 bits.
    return int16_t(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
}

float normaliserOf(int16_t reference, int32_t through)
{
    // A reference of 1000 that comes through as 800 gives 1.25. A reference that comes through as
    // 0 is left unscaled, which avoids dividing by zero.
    return through ? float(reference) / float(through) : 1.0f;
}

uint32_t limit(uint32_t counted, float threshold)
{
    return uint32_t(FltutlTruncSat32(float(counted) * threshold));
}

bool detectionPad(PadTypes pad)
{
    switch (pad) {
    case PAD_NONE:
    case PAD_3DB:
    case PAD_3DB_ALT:
    case PAD_3DB_ALT2:
    case PAD_3_5DB:
    case PAD_4_5DB:
    case PAD_6DB:
    case PAD_8DB:
    case PAD_8DB_ALT:
    case PAD_9DB:
    case PAD_9DB_ALT:
        return true;
    default:
        return false;
    }
}

} // namespace

V90RbsAfterPadDetector::V90RbsAfterPadDetector(const V90Parameters *parameters_)
    : parameters(parameters_), rbsAfterPad(dsp_detail::allocateArray<uint32_t>(6)),
      rbsFixedAfterPad(dsp_detail::allocateArray<uint32_t>(6))
{
}

V90RbsAfterPadDetector::~V90RbsAfterPadDetector()
{
    dsp_detail::freeArray(rbsAfterPad);
    dsp_detail::freeArray(rbsFixedAfterPad);
}

void V90RbsAfterPadDetector::setRbsEventThreshold(float t)
{
    // The sixth is there because counted covers all six frame positions while events are kept for
    // each one: t = 0.5 asks for events on about half of a position's share. A value out of range
    // leaves the earlier threshold in place.
    if (t > 0 && t < 1)
        rbsThreshold = t * 0.16666667f;
}

void V90RbsAfterPadDetector::setRbsFixedEventThreshold(float t)
{
    if (t > 0 && t < 2)
        fixedThreshold = t * 0.16666667f;
}

void V90RbsAfterPadDetector::setCodecCodingEventThreshold(float t)
{
    if (t > 0 && t < 1)
        codecThreshold = t * 0.16666667f;
}

void V90RbsAfterPadDetector::reset(int16_t referenceLevel, const V90DigitalImpairments *record_,
                                   uint32_t start)
{
    record = record_;
    law = record->getModulatorPcmType();
    pad = record->getPadType();
    codecCoding = record->getCodecCodingType() == CODEC_CODING_BETA;
    record->getRbsBeforePad(rbsBeforePad);
    bool anyBefore = false;
    for (uint32_t f : rbsBeforePad)
        anyBefore = anyBefore || f;
    const int32_t afterKey = parameters->integer(V90Key::RBS_AFTER_PAD_MASK);
    // Detection needs u-law, a pad and a key of -1; with u-law any other key is a mask that sets
    // the flags outright.
    detectRbs = law == PCM_MU_LAW && afterKey == -1 && pad != PAD_NONE;
    // Without a pad and without a robbed bit before it, the codec hypothesis is not tested.
    detectCodec = parameters->integer(V90Key::BETA_CODEC_DETECTOR_ENABLE) != 0 &&
                  !(pad == PAD_NONE && !anyBefore);
    uint32_t flags[6] = {};
    if (law == PCM_MU_LAW && afterKey != -1)
        v90_mask_key_flags(afterKey, flags);
    for (int p = 0; p < 6; ++p) {
        if (ok()) {
            rbsAfterPad[p] = flags[p];
            rbsFixedAfterPad[p] = 0;
        }
        rbsEvents[p] = fixedEvents[p] = 0;
    }
    symbols = counted = 0;
    codecEvents = 0;
    position = start % 6;
    setRbsEventThreshold(parameters->real(V90Key::RBS_AFTER_PAD_DETECTOR_THRESHOLD));
    setRbsFixedEventThreshold(parameters->real(V90Key::RBS_AFTER_PAD_FIXED_DETECTOR_THRESHOLD));
    setCodecCodingEventThreshold(parameters->real(V90Key::CODEC_CODING_DETECTOR_THRESHOLD));
    const int16_t ref = referenceLevel < 0 ? int16_t(-referenceLevel) : referenceLevel;
    normaliser = normaliserOf(ref, record->applyDigitalImpairment(int(ref), RBS_NONE));
    if (detectionPad(pad) && pad < PAD_TYPE_COUNT) {
        detectionLevel = int16_t(ucodeToLinear(ucodeForDetection[pad], law));
    } else {
        detectionLevel = 0;
        // A pad with no detection level gives nothing to count, so robbed-bit detection is
        // switched off for it.
        detectRbs = false;
    }
}

int32_t V90RbsAfterPadDetector::hypothesis(int32_t sign, int32_t level) const
{
    return truncated16(float(sign) * normaliser * float(level));
}

int16_t V90RbsAfterPadDetector::process(int16_t received, int16_t sent)
{
    // The position moves on before any early return, so the frame phase is kept even when nothing
    // is computed.
    const uint32_t p = position;
    position = (position + 1) % 6;
    ++symbols;
    if (!ok() || !record)
        return 0;
    const int32_t x = absolute(sent);
    // The predictions take the sign of the received sample, so the errors compare magnitudes on
    // one side of zero.
    const int32_t sign = received < 0 ? -1 : 1;
    const int32_t r = received;
    auto h = [&](RbsTypes kind) {
        return hypothesis(sign, record->applyDigitalImpairment(x, kind));
    };
    const int32_t H0 = h(RBS_NONE), H1 = h(RBS_UNKNOWN_BEFORE_PAD), H2 = h(RBS_UNKNOWN_AFTER_PAD),
                  H3 = h(RBS_UNKNOWN_BEFORE_AND_AFTER_PAD), HC = h(RBS_CODEC_CODING);
    const int32_t e0 = absolute(H0 - r), e1 = absolute(H1 - r), e2 = absolute(H2 - r),
                  e3 = absolute(H3 - r), eC = absolute(HC - r);
    const bool B = rbsBeforePad[p] != 0, A = rbsAfterPad[p] != 0;
    // Every symbol gets an answer, but only those sent at the detection level add to the counts.
    const bool isCounted = x == detectionLevel;
    auto event = [&]() {
        if (isCounted)
            ++rbsEvents[p];
    };
    auto codecEvent = [&]() {
        if (isCounted)
            ++codecEvents;
    };
    auto fixedAfter = [&]() {
        // Tells a robbed bit fixed at one from one fixed at zero: the count rises when the
        // forced-one level is nearer.
        const int32_t H5 = h(RBS_ONE_AFTER_PAD), H8 = h(RBS_ZERO_AFTER_PAD);
        if (isCounted && absolute(H5 - r) < absolute(H8 - r))
            ++fixedEvents[p];
    };
    auto fixedBoth = [&]() {
        const PcmType padLaw = record->getPcmTypeBeforePad();
        const int32_t J = record->applyDigitalImpairment(x, RBS_UNKNOWN_BEFORE_PAD);
        // The same test when bits are robbed on both sides of the pad: the forced-one and plain
        // levels are built from the before-pad prediction in the record's law.
        const int32_t K1 = hypothesis(sign, applyRbs1ToLinearSample(J, padLaw));
        const int32_t K0 = hypothesis(sign, ucodeToLinear(linearToUcode(J, padLaw), padLaw));
        if (isCounted && absolute(K1 - r) < absolute(K0 - r))
            ++fixedEvents[p];
    };
    int32_t out = H0;
    // With nothing to detect, the known flags limit the choice and no counter moves. With both
    // flags set and errors e0 = 5, e1 = 3, e2 = 4, e3 = 3, the tie between e1 and e3 goes to H3.
    if (!detectRbs && !detectCodec) {
        if (!B)
            out = A && e2 <= e0 ? H2 : H0;
        else if (!A)
            out = e0 < e1 ? H0 : H1;
        else if (e0 < e2 && e0 < e1 && e0 < e3)
            out = H0;
        else if (e2 < e1 && e2 < e3)
            out = H2;
        else
            out = e3 <= e1 ? H3 : H1;
        return int16_t(out);
    }
    // Codec detection alone: HC is considered only where a bit is robbed before the pad, and wins
    // a tie with H1.
    if (!detectRbs) {
        if (B && (e1 <= e0 || eC < e0)) {
            if (eC <= e1) {
                out = HC;
                codecEvent();
            } else {
                out = H1;
            }
        }
        if (isCounted) {
            ++counted;
            rbsFixedAfterPad[p] = 0;
            codecCoding = codecEvents > limit(counted, codecThreshold);
        }
        return int16_t(out);
    }
    // The codec hypothesis joins in only at positions with a robbed bit known before the pad or
    // currently found after it.
    if (!detectCodec || (!B && !A)) {
        if (!B) {
            if (e2 <= e0) {
                out = H2;
                event();
                fixedAfter();
            }
        } else if (e2 <= e0 || e1 <= e0 || e3 <= e0) {
            if (e2 < e1 && e2 < e3) {
                out = H2;
                event();
                fixedAfter();
            } else if (e3 <= e1) {
                out = H3;
                event();
                fixedBoth();
            } else {
                out = H1;
            }
        }
    } else if (!B) {
        if (e2 <= e0 || eC < e0) {
            if (e2 <= eC) {
                out = H2;
                event();
                fixedAfter();
            } else {
                out = HC;
                // HC counts as a robbed-bit event too; otherwise each win for it would pull the
                // position's share down and could clear the very flag that let it be tested.
                event();
                codecEvent();
            }
        }
    } else if (e2 <= e0 || e1 <= e0 || e3 <= e0 || eC < e0) {
        // H2 has to beat the others strictly, so ties go on to the tests below, where H3 is
        // preferred to HC and both to H1.
        if (e2 < e1 && e2 < e3 && e2 < eC) {
            out = H2;
            event();
            fixedAfter();
        } else if (e3 <= e1 || eC <= e1) {
            if (e3 <= eC) {
                out = H3;
                event();
                fixedBoth();
            } else {
                out = HC;
                event();
                codecEvent();
            }
        } else {
            out = H1;
        }
    }
    if (isCounted) {
        ++counted;
        rbsFixedAfterPad[p] = 0;
        // Decided afresh on each counted symbol, so a flag can still be withdrawn, and the flag
        // set here steers the next visit to this position. With 600 counted and a threshold of
        // 0.1, 60 events are not enough and 61 are.
        if (rbsEvents[p] > limit(counted, rbsThreshold)) {
            rbsAfterPad[p] = 1;
            rbsFixedAfterPad[p] = fixedEvents[p] > limit(counted, fixedThreshold);
        } else {
            rbsAfterPad[p] = 0;
        }
        if (detectCodec)
            codecCoding = codecEvents > limit(counted, codecThreshold);
    }
    return int16_t(out);
}

void V90RbsAfterPadDetector::getRbsAfterPadPattern(uint32_t flags[6]) const
{
    for (int p = 0; p < 6; ++p)
        flags[p] = ok() ? rbsAfterPad[p] : 0;
}

void V90RbsAfterPadDetector::getRbsFixedAfterPadPattern(uint32_t flags[6]) const
{
    for (int p = 0; p < 6; ++p)
        flags[p] = ok() ? rbsFixedAfterPad[p] : 0;
}

float V90RbsAfterPadDetector::getRbsAfterPadDetectionScore() const
{
    // The score is the distance of the position closest to its limit, as a percentage of that
    // limit: with a limit of 50 and events of 0, 0, 0, 0, 0 and 60 it is 20. Low means that one
    // flag was nearly decided the other way; with nothing counted it is 100.
    const float l = float(counted) * rbsThreshold;
    if (counted == 0 || l <= 0)
        return 100.0f;
    float smallest = 1e30f;
    for (int p = 0; p < 6; ++p) {
        const float d = float(rbsEvents[p]) - l;
        const float a = d < 0 ? -d : d;
        if (a < smallest)
            smallest = a;
    }
    return 100.0f * smallest / l;
}

float V90RbsAfterPadDetector::getCodecCodingDetectionScore() const
{
    if (!detectCodec)
        return 100.0f;
    // The truncated limit is used, as in the decision itself: 50 events against 40 score 25. The
    // score can exceed 100.
    const uint32_t t = limit(counted, codecThreshold);
    if (t == 0)
        return 100.0f;
    const int32_t d = int32_t(codecEvents) - int32_t(t);
    return float(absolute(d)) * 100.0f / float(t);
}

V90SpecialPadsDetector::V90SpecialPadsDetector(const V90Parameters *parameters_)
    : parameters(parameters_), own(new V90DigitalImpairments)
{
}

V90SpecialPadsDetector::~V90SpecialPadsDetector()
{
    delete own;
}

void V90SpecialPadsDetector::reset(const V90DigitalImpairments *record_, int16_t reference,
                                   uint32_t start)
{
    record = record_;
    if (!own)
        return;
    // The private copy differs from the record only in the pad type set below, so any difference
    // between their predictions comes from the pad.
    own->copyDigitalImpairments(*record);
    pad = alternativePad = decidedPad = record->getPadType();
    law = record->getModulatorPcmType();
    alternativeUnderTest = false;
    row = 0;
    if (law == PCM_MU_LAW) {
        struct Pair {
            PadTypes pad, alternative;
            int32_t row;
        };
        // The 9 dB pair is listed both ways round and shares a row of flags; the 3 dB and 8 dB
        // pads are tested only when the record holds the first of the pair.
        const Pair pairs[] = {{PAD_3DB, PAD_3DB_ALT, 0},
                              {PAD_8DB, PAD_8DB_ALT, 2},
                              {PAD_9DB, PAD_9DB_ALT, 1},
                              {PAD_9DB_ALT, PAD_9DB, 1}};
        for (const Pair &pr : pairs)
            if (pr.pad == pad) {
                alternativePad = pr.alternative;
                row = pr.row;
                own->setPadType(alternativePad);
                alternativeUnderTest = true;
            }
    }
    referenceLevel = reference < 0 ? int16_t(-reference) : reference;
    recordNormaliser =
        normaliserOf(referenceLevel, record->applyDigitalImpairment(int(referenceLevel), RBS_NONE));
    // Worked out after the pad type is changed, so each pad is scaled to the reference through its
    // own path and a plain difference in gain does not count as error.
    alternativeNormaliser =
        normaliserOf(referenceLevel, own->applyDigitalImpairment(int(referenceLevel), RBS_NONE));
    record->getRbsBeforePad(rbsBeforePad);
    record->getRbsAfterPad(rbsAfterPad);
    alternativeError = recordError = 0;
    counted = symbols = 0;
    position = start % 6;
}

int16_t V90SpecialPadsDetector::process(int16_t received, int16_t sent)
{
    const uint32_t p = position;
    position = (position + 1) % 6;
    ++symbols;
    if (!own || !record)
        return 0;
    const int32_t x = absolute(sent);
    const uint32_t u = linearToUcode(x, law) & 0x7F;
    const int32_t r = absolute(received);
    int32_t G[4], A[4], eG[4], eA[4];
    // The index is used below as 0 for no robbed bit, 1 for before the pad, 2 for after it and 3
    // for both.
    for (int k = 0; k < 4; ++k) {
        G[k] =
            truncated16(recordNormaliser * float(record->applyDigitalImpairment(x, RbsTypes(k))));
        A[k] =
            truncated16(alternativeNormaliser * float(own->applyDigitalImpairment(x, RbsTypes(k))));
        eG[k] = absolute(G[k] - r);
        eA[k] = absolute(A[k] - r);
    }
    const bool before = rbsBeforePad[p] != 0, after = rbsAfterPad[p] != 0;
    int32_t out;
    // Only ucodes flagged for this pair, at positions free of robbed bits, add to the totals, so a
    // robbed bit is not taken for a difference between the pads.
    if (alternativeUnderTest && SpecialPadsDetectionEnableFlag.flags[row][u] && !before && !after) {
        recordError += uint32_t(eG[0]);
        alternativeError += uint32_t(eA[0]);
        ++counted;
        out = alternativeError < recordError ? A[0] : G[0];
    } else if (alternativeError < recordError) {
        if (before && after) {
            if (eA[0] < eA[2] && eA[0] < eA[1] && eA[0] < eA[3]) {
                out = A[0];
            } else if (eA[2] >= eA[1] || eA[2] >= eA[3]) {
                out = eA[1] < eA[3] ? A[1] : A[3];
            } else {
                out = A[2];
            }
        } else if (before) {
            out = eA[0] < eA[1] ? A[0] : A[1];
        } else if (after) {
            out = eA[0] < eA[2] ? A[0] : A[2];
        } else {
            out = A[0];
        }
    } else if (before && after) {
        if (eG[0] < eG[1] && eG[0] < eG[2] && eG[0] < eG[3])
            out = G[0];
        else if (eG[2] < eG[1] && eG[2] < eG[3])
            out = G[2];
        else
            out = eG[1] < eG[3] ? G[1] : G[3];
    } else if (before) {
        out = eG[0] < eG[1] ? G[0] : G[1];
    } else if (after) {
        out = eG[0] >= eG[2] ? G[2] : G[0];
    } else {
        out = G[0];
    }
    // Everything above worked on magnitudes; the sign of the received sample is put back here.
    return int16_t(received < 0 ? -out : out);
}

void V90SpecialPadsDetector::makeDecision()
{
    // Call it after the symbols are in. With no test, no counted symbol or equal totals the
    // record's pad stands, which is also the answer reset() leaves until then.
    decidedPad = alternativeUnderTest && alternativeError < recordError ? alternativePad : pad;
}
