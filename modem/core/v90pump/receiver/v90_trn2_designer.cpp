// The training constellation.
#include "v90pump/receiver/v90_trn2_designer.h"

#include "lowspeed/float_utils.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/pcm/digital_impairments.h"

namespace
{

// The points of a robbed position on an A-law network converted to u-law
// before the pad.
const uint8_t kRobbedAToMuPoints[V90_TRN2D_POINTS] = {86, 80, 68, 46};
// Dividing a natural logarithm by this gives the base-2 logarithm in maxK().
const double kLn2 = 0.69314718055994530942;

// Turns the robbing flags of one frame position into the kind that applyDigitalImpairment() takes.
// The alternate flag picks the UNKNOWN variant over the ONE variant, and has no effect when
// neither side of the pad is robbed.
RbsTypes robbedKind(bool before, bool after, bool alternate)
{
    if (before && after)
        return alternate ? RBS_UNKNOWN_BEFORE_AND_AFTER_PAD : RBS_ONE_BEFORE_AND_AFTER_PAD;
    if (before)
        return alternate ? RBS_UNKNOWN_BEFORE_PAD : RBS_ONE_BEFORE_PAD;
    if (after)
        return alternate ? RBS_UNKNOWN_AFTER_PAD : RBS_ONE_AFTER_PAD;
    return RBS_NONE;
}

} // namespace

// Thresholds must rise from row to row, because the design takes the first one that is not below
// the distortion. A distortion of 1.5 passes over 1.0 and takes the second row.
const V90TRN2dRow V90TRN2Designer::TRN2dConstellationNoPad[V90_TRN2D_ROWS] = {
    {{87, 81, 69, 47}, 1.0f},
    {{83, 74, 64, 37}, 2.0f},
    {{81, 74, 64, 37}, 4.0f},
    {{74, 68, 58, 33}, 100.0f},
};

int32_t maxK(const V90MappingParams *params)
{
    // Six sizes are multiplied in floating point, so large constellations cannot overflow an
    // integer.
    double product = 1;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        if (params->constellationSize[i] <= 0)
            return 0;
        product *= double(params->constellationSize[i]);
    }
    // The small addend keeps an exact power of two from being truncated one too low. Six positions
    // of 4 points give 4096, whose logarithm may come out just under 12 and must still yield 12.
    return FltutlTrunc32(fltutl_log(product) / kLn2 + 0.000001);
}

int32_t V90TRN2Designer::V90TRN2Design(V90MappingParams *p, const V90DigitalImpairments *m,
                                       int32_t jdLookahead, float distortion, int32_t condition)
{
    // Checked before the first write, which is what leaves the record untouched when 0 is
    // returned.
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        if (!p->constellation[i] || !p->codecConstellation[i])
            return 0;

    // The last row is the fallback for a distortion above its threshold of 100, and for a NaN,
    // which fails each comparison.
    int32_t row = V90_TRN2D_ROWS - 1;
    for (int32_t r = 0; r < V90_TRN2D_ROWS; ++r)
        if (TRN2dConstellationNoPad[r].threshold >= distortion) {
            row = r;
            break;
        }

    p->codecConstellationsPresent = 1;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        // The sizes must be in place before maxK() reads them for the bit rate below.
        p->constellationSize[i] = V90_TRN2D_POINTS;
        p->constellationIndex[i] = 0;
    }

    const bool pbx = condition == V90_SPECTRAL_CONDITION_GERMAN_PBX;
    const V90Parameters &k = *params;
    p->Sr = k.integer(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_SR : V90Key::SPECTRAL_SHAPER_SR);
    p->a1 = k.real(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_A1 : V90Key::SPECTRAL_SHAPER_A1);
    p->a2 = k.real(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_A2 : V90Key::SPECTRAL_SHAPER_A2);
    p->b1 = k.real(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_B1 : V90Key::SPECTRAL_SHAPER_B1);
    p->b2 = k.real(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_B2 : V90Key::SPECTRAL_SHAPER_B2);
    const int32_t ld =
        k.integer(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_ID : V90Key::SPECTRAL_SHAPER_ID);
    // The look-ahead is the smaller of the caller's value and the configured one.
    p->ld = jdLookahead < ld ? jdLookahead : ld;
    // With 4 points in each position maxK() gives 12, so an Sr of 1 makes this 17.
    p->dataBitRate = maxK(p) + 6 - p->Sr;

    uint32_t before[V90_FRAME_POSITIONS], after[V90_FRAME_POSITIONS];
    m->getRbsBeforePad(before);
    m->getRbsAfterPad(after);
    bool anyBefore = false;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        anyBefore = anyBefore || before[i] != 0;
    // The special points need all three: A-law to u-law conversion before the pad, none after it,
    // and at least one position robbed before it. Even then, only the positions robbed there take
    // them.
    const bool aToMuRobbed = m->getPcmConversionBeforePad() == PCM_CONVERSION_A_TO_MU &&
                             m->getPcmConversionAfterPad() == PCM_CONVERSION_NONE && anyBefore;

    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        const uint8_t *points =
            aToMuRobbed && before[i] ? kRobbedAToMuPoints : TRN2dConstellationNoPad[row].ucodes;
        for (int32_t j = 0; j < V90_TRN2D_POINTS; ++j) {
            p->codecConstellation[i][j] = points[j];
            // Both lists keep the same order: entry j here is the chosen point j after the
            // upstream impairments.
            p->constellation[i][j] = m->applyDigitalImpairmentUpStream(points[j]);
        }
    }

    // This pass replaces the plain points in the codec lists with the impaired form of the
    // constellation entries, so it has to follow the loop that fills them.
    if (m->getRbsType() == RBS_TYPE_FIXED_WHERE_KNOWN) {
        for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
            const RbsTypes kind =
                robbedKind(before[i] != 0, after[i] != 0, m->getRbsType(unsigned(i)) != 0);
            for (int32_t j = 0; j < V90_TRN2D_POINTS; ++j)
                p->codecConstellation[i][j] =
                    m->applyDigitalImpairment(p->constellation[i][j], kind);
        }
    }
    return 1;
}
