// The digital connection designer.
#include "v90pump/design/v90_connection_designer.h"

#include "lowspeed/float_utils.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/receiver/v90_prefilter.h"
#include "v90pump/receiver/v90_spectral_condition.h"

namespace
{

// Divides a natural logarithm to give a base 2 one, which is what turns a product of list sizes
// into bits.
const double kLn2 = 0.69314718055994530942;
// Constellation indexes per bit/s of rate below 56000 (one index is 4000/3).
const double kIndexPerRate = 0.00075018755;
// The last index of a table. A higher index holds fewer points spaced further apart, so a step up
// gives up rate for distance.
const int32_t kMostRobust = V90_CONSTELLATION_INDEXES - 1;

// Unlike v90_sizes_k, keeps the fraction of the logarithm, which redundancyAdjustment needs. It
// reads the sizes through the pointers, so it sees edits made so far. No size may be zero, since
// the logarithm would have no finite value; the caller checks this first.
double log2Product(const int32_t *const sizes[V90_FRAME_POSITIONS])
{
    double product = 1;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        product *= double(*sizes[i]);
    return fltutl_log(product) / kLn2;
}

// Turns bits per frame into bit/s: a frame is 6 symbols at 8000 symbols a second, so 42 bits give
// 56000. Multiplying before dividing keeps the precision; the rest is cut, so 41 bits give 54666.
int32_t dataRateBits(int32_t dataBitRate)
{
    return dataBitRate * 8000 / 6;
}

// An array initialised with these 111 ones gets zeros in its remaining entries, so the ucodes
// above 110 are refused without being listed.
#define GOOD_TO_110                                                                                \
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,   \
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  \
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  \
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1

} // namespace

// Gives the whole number of bits a frame can carry in its choice of points: the base 2 logarithm
// of the product of the sizes, rounded down. Six lists of 64 points give 36; one more point in one
// list still gives 36.
int32_t v90_sizes_k(const int32_t sizes[V90_FRAME_POSITIONS])
{
    double product = 1;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        // An empty list leaves its position nothing to send, so the frame carries no bits.
        // Returning here also keeps a zero out of the logarithm.
        if (sizes[i] <= 0)
            return 0;
        product *= double(sizes[i]);
    }
    // The small addend keeps an exact power of two from being cut one too low when the logarithm
    // comes out a hair under the whole number.
    return FltutlTrunc32(fltutl_log(product) / kLn2 + 0.000001);
}

// Column i is the noise at which chooseSet leaves index i for i + 1. Rows 0 and 1 are for a u-law
// far codec without and with a pad, rows 2 and 3 the same for A-law. The rows differ in the first
// nine columns at most and share the tail.
const float
    V90DigitalConnectionDesigner::noiseBoundriesTable[V90_NOISE_ROWS][V90_CONSTELLATION_INDEXES] = {
#define V90_NOISE_TAIL                                                                             \
    24.66f, 31.0f, 34.5f, 37.2f, 43.2f, 49.5f, 54.0f, 60.23f, 65.5f, 67.36f, 86.0f, 91.42f,        \
        97.42f, 1000.0f
        {0.1f, 0.2f, 8.31f, 9.0f, 14.3f, 14.5f, 15.5f, 16.8f, 21.2f, V90_NOISE_TAIL},
        {0.1f, 0.2f, 8.31f, 9.0f, 10.1f, 13.5f, 15.0f, 16.8f, 17.8f, V90_NOISE_TAIL},
        {0.1f, 0.2f, 8.31f, 13.9f, 15.5f, 15.7f, 16.0f, 17.2f, 18.8f, V90_NOISE_TAIL},
        {0.1f, 0.2f, 8.31f, 9.8f, 15.5f, 15.7f, 16.0f, 17.2f, 18.8f, V90_NOISE_TAIL},
#undef V90_NOISE_TAIL
};

// Ucodes 0 to 110 good (the rest 0), with the exceptions of each pad.
const uint8_t V90DigitalConnectionDesigner::goodUcodesTable_NoPad[V90_UCODES] = {GOOD_TO_110};
// Indexed by the ucode as it stands after the pad, not by the ucode sent. The numbers beside the
// rows are the refused ucodes.
const uint8_t V90DigitalConnectionDesigner::goodUcodesTable_3dbPad[V90_UCODES] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, // 11, 14
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, // 26, 29
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, // 42, 45
    1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, // 56, 59, 62
    1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, // 72, 76, 79
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, // 89, 92, 95
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1,    // 105, 108; 110 the last good
};
const uint8_t V90DigitalConnectionDesigner::goodUcodesTable_6dbPad[V90_UCODES] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 95 not; 110
                                                                                     // the last
                                                                                     // good
};

// The object owns power and borrows params. The impairments, record and list pointers stay null
// until evaluateDigitalConnection sets them, so nothing that designs or measures lists can run
// before it.
V90DigitalConnectionDesigner::V90DigitalConnectionDesigner(V90Parameters *params)
    : designMode(V90_DESIGN_FIRST), constellationIndex(0), dmin(0), params(params), peakLevel(0),
      impairments(nullptr), pad(PAD_NONE), modulatorLaw(PCM_MU_LAW), farLaw(PCM_MU_LAW),
      robbedPositions(0), power(new V90ConstellationPower), referencePower(0), powerReduction(0),
      hwCodecType(0), evaluatorFlag(0), preFilter(nullptr), table(V90ConstellationDB_0dB_MuLaw),
      doneMask(0), record(nullptr), targetPosition(0), sourcePosition(0),
      highestRate(V90_HIGHEST_RATE), lowestRate(V90_LOWEST_RATE)
{
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        robbedBefore[i] = robbedAfter[i] = 0;
        codecList[i] = nullptr;
        size[i] = nullptr;
    }
}

V90DigitalConnectionDesigner::~V90DigitalConnectionDesigner()
{
    delete power;
}

// Takes the limits in bit/s and does not check them here. chooseSet puts an out-of-range limit
// back to its default in the next design; the lists already designed do not change.
void V90DigitalConnectionDesigner::setMinMaxRates(int32_t lowest, int32_t highest)
{
    lowestRate = lowest;
    highestRate = highest;
}

// Reads pad, modulatorLaw and impairments, which must be set first. For an A-law modulator the
// pair of conversions around the pad picks the path and the pad then picks the table; otherwise
// the pad alone decides. A pad without a table of its own falls back to the 0 dB table of the
// path.
const V90ConstellationSet *V90DigitalConnectionDesigner::chooseTable() const
{
    typedef V90DigitalConnectionDesigner D;
    const PcmConversion before = impairments->getPcmConversionBeforePad();
    const PcmConversion after = impairments->getPcmConversionAfterPad();
    if (modulatorLaw == PCM_A_LAW) {
        if (before == PCM_CONVERSION_NONE && after == PCM_CONVERSION_NONE) {
            if (pad == PAD_2_9DB_LUT)
                return D::V90ConstellationDB_29dB_ALaw;
            // The range test relies on the alternate 3 dB pads being numbered between PAD_3DB and
            // PAD_3DB_ALT2; the switch below names them one by one.
            if (pad >= PAD_3DB && pad <= PAD_3DB_ALT2)
                return D::V90ConstellationDB_3dB_ALaw;
            if (pad == PAD_3_5DB)
                return D::V90ConstellationDB_35dB_ALaw;
            return D::V90ConstellationDB_0dB_ALaw;
        }
        if (before == PCM_CONVERSION_A_TO_MU && after == PCM_CONVERSION_MU_TO_A)
            return pad == PAD_1DB ? D::V90ConstellationDB_1dB_AMuALaw
                                  : D::V90ConstellationDB_0dB_AMuALaw;
        if (before == PCM_CONVERSION_A_TO_MU && after == PCM_CONVERSION_NONE)
            return pad == PAD_7DB ? D::V90ConstellationDB_7dB_AMuLaw
                                  : D::V90ConstellationDB_0dB_AMuLaw;
        // The conversion comes after the pad here and before it in the case above. The received
        // law is the same, but each order has a different pad with its own table.
        if (before == PCM_CONVERSION_NONE && after == PCM_CONVERSION_A_TO_MU)
            return pad == PAD_2_9DB_LUT ? D::V90ConstellationDB_29dB_AMuLaw
                                        : D::V90ConstellationDB_0dB_AMuLaw;
        return D::V90ConstellationDB_0dB_ALaw;
    }
    switch (pad) {
    case PAD_1DB:
        return D::V90ConstellationDB_1dB_MuLaw;
    case PAD_2DB:
        return D::V90ConstellationDB_2dB_MuLaw;
    case PAD_3DB:
    case PAD_3DB_ALT:
    case PAD_3DB_ALT2:
        return D::V90ConstellationDB_3dB_MuLaw;
    case PAD_3_5DB:
        return D::V90ConstellationDB_35dB_MuLaw;
    case PAD_4DB:
        return D::V90ConstellationDB_4dB_MuLaw;
    case PAD_5DB:
        return D::V90ConstellationDB_5dB_MuLaw;
    case PAD_6DB:
        return D::V90ConstellationDB_6dB_MuLaw;
    case PAD_6DB_ALT:
        return D::V90ConstellationDB_6dBAlt_MuLaw;
    case PAD_7DB:
        return D::V90ConstellationDB_7dB_MuLaw;
    case PAD_8DB:
    case PAD_8DB_ALT:
        return D::V90ConstellationDB_8dB_MuLaw;
    case PAD_9DB:
        return D::V90ConstellationDB_9dB_MuLaw;
    case PAD_9DB_ALT:
        return D::V90ConstellationDB_9dBAlt_MuLaw;
    case PAD_12DB:
        return D::V90ConstellationDB_12dB_MuLaw;
    default:
        return D::V90ConstellationDB_0dB_MuLaw;
    }
}

// Designs the six lists into r and returns 0, or 1 when a list buffer is missing or the rate stays
// below the lowest. It keeps m and r by pointer, so both must outlive later use of the design. It
// also writes to the parameters: the renegotiation enables and, at times, the fixed index.
int32_t V90DigitalConnectionDesigner::evaluateDigitalConnection(
    int32_t maxLookahead, const V90DigitalImpairments *m, float noise, float, float,
    V90MappingParams *r, float powerReductionDb, int32_t codecType, int32_t flag,
    int32_t spectralCondition)
{
    // Tested before any member changes, so a refused call leaves the former design state as it
    // was.
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        if (!r->constellation[i] || !r->codecConstellation[i])
            return 1;
    impairments = m;
    record = r;
    powerReduction = powerReductionDb;
    hwCodecType = codecType;
    evaluatorFlag = flag;
    pad = m->getPadType();
    modulatorLaw = m->getModulatorPcmType();
    farLaw = m->getPcmTypeAfterPad();
    m->getRbsBeforePad(robbedBefore);
    m->getRbsAfterPad(robbedAfter);
    // The lists and sizes are worked on in place in the caller's record. A change through
    // codecList or size is at once a change of r, and no copy back is needed at the end.
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        codecList[i] = r->codecConstellation[i];
        size[i] = &r->constellationSize[i];
    }
    r->codecConstellationsPresent = 1;
    // Must follow the reads of the pad and the modulator law, on which the choice rests.
    table = chooseTable();

    const bool pbx = spectralCondition == V90_SPECTRAL_CONDITION_GERMAN_PBX;
    V90Parameters &k = *params;
    const int32_t ld =
        k.integer(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_ID : V90Key::SPECTRAL_SHAPER_ID);
    r->ld = maxLookahead < ld ? maxLookahead : ld;
    r->Sr = k.integer(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_SR : V90Key::SPECTRAL_SHAPER_SR);
    r->a1 = k.real(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_A1 : V90Key::SPECTRAL_SHAPER_A1);
    r->a2 = k.real(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_A2 : V90Key::SPECTRAL_SHAPER_A2);
    r->b1 = k.real(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_B1 : V90Key::SPECTRAL_SHAPER_B1);
    r->b2 = k.real(pbx ? V90Key::GERMAN_PBX_SPECTRAL_SHAPER_B2 : V90Key::SPECTRAL_SHAPER_B2);

    // Bits per frame: K plus 6 less Sr, with K capped so that the result cannot pass 42. With Sr
    // 0, a K of 30 gives 36 bits and a K of 37 is cut to 36 and gives 42. Sr has to be set before
    // the first call, and powerAdjustment repeats this formula, so the two must change together.
    auto rate = [&]() {
        const int32_t K = currentK();
        const int32_t capped = K < r->Sr + 36 ? K : r->Sr + 36;
        return capped + 6 - r->Sr;
    };
    design(noise);
    r->dataBitRate = rate();
    // A reference into the parameters, so the decrement below changes the stored value that
    // chooseSet reads. A fixed index too robust for the lowest rate is thus lowered one by one
    // until the rate suffices; when it falls below 0 the last design stands and the call returns
    // 1.
    int32_t &index = k.integer(V90Key::DIGITAL_CONSTELLATION_INDEX);
    if (index >= 0 && index <= kMostRobust) {
        while (r->dataBitRate < V90_LOWEST_DATA_BIT_RATE) {
            --index;
            if (index < 0)
                break;
            // The last design left the mode at V90_DESIGN_KEEP_INDEX, under which chooseSet would
            // not look at the lowered parameter.
            designMode = V90_DESIGN_FIRST; // the key chooses the index
            design(noise);
            r->dataBitRate = rate();
        }
    }
    if (r->dataBitRate > V90_HIGHEST_DATA_BIT_RATE)
        r->dataBitRate = V90_HIGHEST_DATA_BIT_RATE;

    // These tests come after the design because chooseSet may have put a limit back to its
    // default. A limit that differs from the default turns the enable on; the tests further down
    // turn it off again when the rate has already reached that limit.
    if (highestRate != V90_HIGHEST_RATE)
        k.integer(V90Key::ENABLE_RRN_UP) = 1;
    if (lowestRate != V90_LOWEST_RATE)
        k.integer(V90Key::ENABLE_RRN_DOWN) = 1;
    // The limits are in bit/s and dataBitRate is in bits per frame, so it is converted before the
    // comparison.
    const int32_t bits = dataRateBits(r->dataBitRate);
    if (bits >= highestRate)
        k.integer(V90Key::ENABLE_RRN_UP) = 0;
    if (lowestRate >= bits)
        k.integer(V90Key::ENABLE_RRN_DOWN) = 0;
    return r->dataBitRate < V90_LOWEST_DATA_BIT_RATE ? 1 : 0;
}

// Copies the chosen set, reworks the robbed positions, trims the lists for power and redundancy,
// and then derives the ucodes to send. codecList holds what the far codec receives and
// record->constellation what is sent; both run from the largest point down.
void V90DigitalConnectionDesigner::design(float noise)
{
    // Counted before chooseSet, which treats index 5 differently when no position is robbed.
    robbedPositions = 0;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        if (robbedBefore[i] || robbedAfter[i])
            ++robbedPositions;
    chooseSet(noise);

    const V90ConstellationSet &set = table[constellationIndex];
    peakLevel = 0;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        *size[i] = set.constellationSize[i];
        for (int32_t j = 0; j < set.constellationSize[i]; ++j) {
            codecList[i][j] = set.constellation[i][j];
            record->constellation[i][j] = set.constellation[i][j];
        }
        // The lists start with their largest point, so the first entries give the peak of the set.
        // fixedRbsRebuild accepts no point above it.
        if (set.constellationSize[i] > 0 && level(set.constellation[i][0]) > peakLevel)
            peakLevel = level(set.constellation[i][0]);
    }

    // Marks the positions whose lists were built for their robbed bit, so that a later position
    // does not choose them as the target and overwrite them.
    doneMask = 0;
    for (int32_t k = 0; k < V90_FRAME_POSITIONS; ++k) {
        if (!robbedBefore[k] && !robbedAfter[k])
            continue;
        // Unless the robbed bit is fixed, its value is open and the points must stay apart either
        // way, so an existing list is thinned. A position robbed on both sides gets both passes,
        // the second working on what the first left.
        if (impairments->getRbsType(unsigned(k)) != RBS_TYPE_FIXED_WHERE_KNOWN) {
            if (robbedBefore[k])
                alternateRbsBeforePad(k);
            if (robbedAfter[k])
                alternateRbsAfterPad(k);
        } else {
            fixedRbsRebuild(k);
        }
    }

    // Power goes first: redundancyAdjustment takes the K that is left here as the one to keep or
    // raise.
    if (params->integer(V90Key::ENABLE_DIGITAL_POWER_REDUCTION))
        powerAdjustment();
    if (params->integer(V90Key::ENABLE_REDUNDANCY_OPTIMIZATION))
        redundancyAdjustment();

    // Runs last because the steps above edit codecList, from which these sent ucodes are derived.
    // Positions with a fixed robbed bit are skipped: fixedRbsRebuild stored the sent ucode beside
    // each received one, and deriving it anew would lose that pairing.
    for (int32_t k = 0; k < V90_FRAME_POSITIONS; ++k) {
        const bool fixedRobbed = (robbedBefore[k] || robbedAfter[k]) &&
                                 impairments->getRbsType(unsigned(k)) == RBS_TYPE_FIXED_WHERE_KNOWN;
        if (fixedRobbed)
            continue;
        for (int32_t j = 0; j < *size[k]; ++j)
            record->constellation[k][j] =
                impairments->applyDigitalImpairmentUpStream(codecList[k][j]);
    }
}

// The index at which the noise search begins, and the floor below which V90_DESIGN_FASTER does not
// step. The preFilter pointer may be null.
int32_t V90DigitalConnectionDesigner::startIndex() const
{
    if (preFilter && preFilter->isV90WithEia6())
        return 10;
    if (impairments->getPcmConversionBeforePad() == PCM_CONVERSION_A_TO_MU && pad == PAD_1DB) {
        if (hwCodecType != 4)
            return 4;
        return evaluatorFlag ? 7 : 5;
    }
    return pad == PAD_2_9DB_LUT || pad == PAD_9DB_ALT ? 3 : 2;
}

// Sets constellationIndex according to designMode, then dmin and referencePower from the chosen
// set. The rate limits become index bounds, c the lowest index and a the highest, which are
// applied in the V90_DESIGN_FIRST case.
void V90DigitalConnectionDesigner::chooseSet(float noise)
{
    const int32_t s = startIndex();
    if (lowestRate < V90_LOWEST_RATE || lowestRate > V90_HIGHEST_RATE)
        lowestRate = V90_LOWEST_RATE;
    if (highestRate > V90_HIGHEST_RATE || highestRate < V90_LOWEST_RATE)
        highestRate = V90_HIGHEST_RATE;
    // The factor is slightly above 3/4000, so a whole number of rate steps does not fall short
    // when cut: 4000 bit/s gives 3.0008 and so 3. Indexes 5 and 6 have the same K, so results past
    // that pair move up by one: a lowest rate of 48000 gives 6, then 7.
    int32_t a = FltutlTrunc32(double(V90_HIGHEST_RATE - lowestRate) * kIndexPerRate);
    if (a > 4)
        ++a;
    // The test is for 5 here and for 4 above so that both indexes of the equal pair stay allowed.
    // A limit of 49333 gives 5 either way, which becomes 6 as the upper bound and stays 5 as the
    // lower one.
    int32_t c = FltutlTrunc32(double(V90_HIGHEST_RATE - highestRate) * kIndexPerRate);
    if (c > 5)
        ++c;
    if (a > kMostRobust) {
        lowestRate = V90_LOWEST_RATE;
        a = kMostRobust;
    }
    if (c > kMostRobust) {
        highestRate = V90_HIGHEST_RATE;
        c = 0;
    }
    // Happens when the lowest rate asked for lies above the highest. Neither bound can then be
    // honoured, so the whole table is opened.
    if (a < c) {
        a = kMostRobust;
        c = 0;
    }

    int32_t &index = constellationIndex;
    switch (designMode) {
    case V90_DESIGN_FIRST: {
        // A 1 dB pad ahead of a u-law codec uses the thresholds of a line without a pad.
        const bool padded = !(pad == PAD_NONE || (pad == PAD_1DB && farLaw == PCM_MU_LAW));
        const float *row = noiseBoundriesTable[(farLaw == PCM_A_LAW ? 2 : 0) + (padded ? 1 : 0)];
        index = s;
        // A failed measurement (not a number) takes the most robust index.
        if (!(noise == noise))
            index = kMostRobust;
        // With noise 16.0 on row 0 and a start at 2, the thresholds 8.31, 9.0, 14.3, 14.5 and 15.5
        // are passed and 16.8 is not, so the search stops at index 7. The bound on the index ends
        // it at the last set.
        while (index <= kMostRobust - 1 && noise >= row[index])
            ++index;
        // Both indexes have a K of 32 and so the same points in a table; this moves the index and
        // leaves the rate alone.
        if (index == 5 && robbedPositions == 0)
            index = 6;
        const int32_t fixedIndex = params->integer(V90Key::DIGITAL_CONSTELLATION_INDEX);
        // A fixed index skips the delta and the bounds from the rate limits.
        if (fixedIndex >= 0 && fixedIndex <= kMostRobust) {
            index = fixedIndex;
        } else {
            const int32_t delta = params->integer(V90Key::DIGITAL_INDEX_CONSTELLATION_DELTA);
            if (delta) {
                index += delta;
                if (index < 0)
                    index = 0;
                if (index > kMostRobust)
                    index = kMostRobust;
            }
            // Set again because the delta may have moved the index; without a noise figure the
            // most robust set the rate limits allow is taken.
            if (!(noise == noise))
                index = a;
            if (index < c)
                index = c;
            if (index > a)
                index = a;
        }
        break;
    }
    case V90_DESIGN_FASTER:
        // One step towards a higher rate, but not below s. From 6 it goes to 4, as 5 would bring
        // no gain in K; 5 is taken when the start index forbids 4.
        if (s < index)
            index = index == 6 ? (s > 4 ? 5 : 4) : index - 1;
        break;
    case V90_DESIGN_RRN_DOWN: {
        const int32_t n = params->integer(V90Key::NOF_RATES_DOWN_ON_RRN_DOWN);
        // When the full number of steps would leave the table, a single step is taken instead, or
        // none from the last index.
        if (index + n > kMostRobust) {
            if (index <= kMostRobust - 1)
                ++index;
        } else {
            // One step from 5 would land on 6, which has the same K, so it goes on to 7 to lower
            // the rate.
            index = index == 5 && n == 1 ? 7 : index + n;
        }
        break;
    }
    default:
        break;
    }
    if (index < 0)
        index = 0;
    if (index > kMostRobust)
        index = kMostRobust;
    // Both come from the table's set before any list is changed. The later steps hold the points
    // to this distance and measure the power reduction from this power.
    dmin = table[index].getDmin(farLaw);
    referencePower = FltutlTrunc32(power->getPower(&table[index], farLaw));
    // A mode works for one design. Until the mode is set again, further designs keep this index,
    // whatever the noise.
    designMode = V90_DESIGN_KEEP_INDEX;
}

// Compares with the plain 3 dB and 6 dB pads, so their alternates get the table without
// exceptions.
const uint8_t *V90DigitalConnectionDesigner::goodUcodes() const
{
    if (pad == PAD_3DB)
        return goodUcodesTable_3dbPad;
    if (pad == PAD_6DB)
        return goodUcodesTable_6dbPad;
    return goodUcodesTable_NoPad;
}

int32_t V90DigitalConnectionDesigner::level(uint8_t ucode) const
{
    return ucodeToLinear(ucode, farLaw);
}

// The level at which the far codec sees a sent ucode when the robbed bit acts as kind says.
int32_t V90DigitalConnectionDesigner::received(uint8_t sent, RbsTypes kind) const
{
    return level(impairments->applyDigitalImpairment(sent, kind));
}

// The target is the shortest list not yet marked in doneMask, the source the longest list other
// than the target, marked or not. Ties go to the lowest position: sizes 40, 38, 40, 38, 38, 38
// with none marked give target 1 and source 0.
void V90DigitalConnectionDesigner::chooseTargetAndSource()
{
    targetPosition = -1;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        if (doneMask & (1u << i))
            continue;
        if (targetPosition < 0 || *size[i] < *size[targetPosition])
            targetPosition = i;
    }
    if (targetPosition < 0)
        targetPosition = 0;
    sourcePosition = -1;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        if (i == targetPosition)
            continue;
        if (sourcePosition < 0 || *size[i] > *size[sourcePosition])
            sourcePosition = i;
    }
    if (targetPosition == 0 && (sourcePosition < 0 || *size[sourcePosition] <= *size[0]))
        sourcePosition = 1;
}

// Builds the list of position k from nothing, keeping the sent and received ucodes as pairs. The
// bit's effect is known here, so each sent ucode has one received value and a single distance test
// per point is enough.
void V90DigitalConnectionDesigner::fixedRbsRebuild(int32_t k)
{
    const uint8_t *good = goodUcodes();
    chooseTargetAndSource();
    const int32_t t = targetPosition;
    // The list of k is about to be replaced, so it is handed to the position with the shortest
    // list. What is lost is then the shortest list and not a longer one. The sent ucodes of t are
    // not copied, as they are rebuilt or derived later.
    if (t != k) {
        for (int32_t j = 0; j < *size[k]; ++j)
            codecList[t][j] = codecList[k][j];
        *size[t] = *size[k];
    }
    uint8_t chosenSent[V90_UCODES], chosenCodec[V90_UCODES];
    int32_t n = 0;
    int32_t last = 0;
    for (int32_t i = 0; i < V90_UCODES && n < V90_UCODES; ++i) {
        uint8_t x, before;
        const uint8_t u = uint8_t(i);
        // The order of the steps follows the line: the bit robbed before the pad, then the path,
        // then the bit robbed after it. before is the ucode ahead of that last robbing, and it is
        // the one looked up in the table of good ucodes.
        if (robbedBefore[k] && robbedAfter[k]) {
            before =
                impairments->applyDigitalImpairment(applyRbs1ToUcodeSample(u, farLaw), RBS_NONE);
            x = applyRbs1ToUcodeSample(before, farLaw);
        } else if (robbedAfter[k]) {
            before = impairments->applyDigitalImpairment(u, RBS_NONE);
            x = applyRbs1ToUcodeSample(before, farLaw);
        } else {
            before =
                impairments->applyDigitalImpairment(applyRbs1ToUcodeSample(u, farLaw), RBS_NONE);
            x = before;
        }
        if (!good[before & (V90_UCODES - 1)])
            continue;
        const int32_t l = level(x);
        if (l > peakLevel)
            continue;
        // The first point needs half of dmin, since its negative twin lies as far on the other
        // side of zero. With dmin 100 the first level is at least 50 and the next at least 100
        // above the one taken.
        if (n == 0 ? 2 * l >= dmin : l - last >= dmin) {
            chosenSent[n] = u;
            chosenCodec[n] = x;
            last = l;
            ++n;
        }
    }
    // The scan ran upwards, while the other methods expect the largest point first, so both lists
    // are stored in reverse.
    for (int32_t j = 0; j < n; ++j) {
        codecList[k][j] = chosenCodec[n - 1 - j];
        record->constellation[k][j] = chosenSent[n - 1 - j];
    }
    *size[k] = n;
    doneMask |= 1u << k;
}

// Tells whether two received points stay dmin apart when the bit before the pad may or may not be
// robbed in either symbol. Both are traced back to their sent ucodes, and the four pairings of
// their possible levels are compared.
bool V90DigitalConnectionDesigner::checkBeforePad(uint8_t a, uint8_t c) const
{
    const uint8_t A = impairments->applyDigitalImpairmentUpStream(a);
    const uint8_t C = impairments->applyDigitalImpairmentUpStream(c);
    const int32_t r0a = received(A, RBS_NONE), r1a = received(A, RBS_UNKNOWN_BEFORE_PAD);
    const int32_t r0c = received(C, RBS_NONE), r1c = received(C, RBS_UNKNOWN_BEFORE_PAD);
    if (impairments->getPcmConversionBeforePad() == PCM_CONVERSION_A_TO_MU &&
        impairments->getPcmConversionAfterPad() == PCM_CONVERSION_NONE && r1a < int32_t(a))
        return false;
    if (impairments->isRbsTwins(A, C, RBS_UNKNOWN_BEFORE_PAD))
        return false;
    const int32_t d[4] = {r0c - r0a, r1c - r0a, r0c - r1a, r1c - r1a};
    for (int32_t i = 0; i < 4; ++i)
        if ((d[i] < 0 ? -d[i] : d[i]) < dmin)
            return false;
    return true;
}

// As checkBeforePad, for a bit robbed after the pad. If position k is also robbed before it, each
// point has four possible levels and 16 pairings are tested; otherwise two levels and 4 pairings.
bool V90DigitalConnectionDesigner::checkAfterPad(int32_t k, uint8_t a, uint8_t c) const
{
    const uint8_t A = impairments->applyDigitalImpairmentUpStream(a);
    const uint8_t C = impairments->applyDigitalImpairmentUpStream(c);
    static const RbsTypes kBoth[4] = {RBS_NONE, RBS_UNKNOWN_BEFORE_PAD, RBS_UNKNOWN_AFTER_PAD,
                                      RBS_UNKNOWN_BEFORE_AND_AFTER_PAD};
    static const RbsTypes kAfter[2] = {RBS_NONE, RBS_UNKNOWN_AFTER_PAD};
    const bool before = robbedBefore[k] != 0;
    if (impairments->isRbsTwins(A, C,
                                before ? RBS_UNKNOWN_BEFORE_AND_AFTER_PAD : RBS_UNKNOWN_AFTER_PAD))
        return false;
    const RbsTypes *kinds = before ? kBoth : kAfter;
    const int32_t n = before ? 4 : 2;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const int32_t d = received(C, kinds[i]) - received(A, kinds[j]);
            if ((d < 0 ? -d : d) < dmin)
                return false;
        }
    return true;
}

// Swaps lists so that k gives its own to the position with the shortest, then fills k with a
// thinned copy of the longest other list. The robbed position thus costs the shortest list, and
// the thinning starts from the most points on offer.
void V90DigitalConnectionDesigner::alternateRbsBeforePad(int32_t k)
{
    chooseTargetAndSource();
    const int32_t t = targetPosition;
    if (t != k) {
        uint8_t tmp[V90_UCODES];
        const int32_t nk = *size[k], nt = *size[t];
        for (int32_t j = 0; j < nk; ++j)
            tmp[j] = codecList[k][j];
        for (int32_t j = 0; j < nt; ++j)
            codecList[k][j] = codecList[t][j];
        for (int32_t j = 0; j < nk; ++j)
            codecList[t][j] = tmp[j];
        *size[k] = nt;
        *size[t] = nk;
        // The swap moved the sizes, so the source chosen before it may no longer hold the longest
        // list.
        chooseTargetAndSource();
    }
    const int32_t s = sourcePosition == k ? (k == 0 ? 1 : 0) : sourcePosition;
    uint8_t list[V90_UCODES];
    int32_t n = 0;
    for (int32_t j = 0; j < *size[s]; ++j) {
        const uint8_t p = codecList[s][j];
        // Compares with the last kept point, which suffices because the list runs downwards. The
        // first point is taken untested.
        if (n == 0 || checkBeforePad(p, list[n - 1]))
            list[n++] = p;
    }
    for (int32_t j = 0; j < n; ++j)
        codecList[k][j] = list[j];
    *size[k] = n;
    doneMask |= 1u << k;
}

void V90DigitalConnectionDesigner::alternateRbsAfterPad(int32_t k)
{
    // Thins the list in place: n never passes j, so no unread point is overwritten. The first
    // point stays, and an empty list stays empty.
    int32_t n = *size[k] > 0 ? 1 : 0;
    for (int32_t j = 1; j < *size[k]; ++j)
        if (checkAfterPad(k, codecList[k][j], codecList[k][n - 1]))
            codecList[k][n++] = codecList[k][j];
    *size[k] = n;
}

int32_t V90DigitalConnectionDesigner::currentK() const
{
    int32_t sizes[V90_FRAME_POSITIONS];
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        sizes[i] = *size[i];
    return v90_sizes_k(sizes);
}

// Measures the lists as they stand now, by the received ucodes, so the result follows removals and
// insertions.
float V90DigitalConnectionDesigner::currentPower()
{
    V90ConstellationSet set;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        set.constellationSize[i] = *size[i];
        for (int32_t j = 0; j < *size[i]; ++j)
            set.constellation[i][j] = codecList[i][j];
    }
    return power->getPower(&set, farLaw);
}

// Finds the list with the largest first ucode, the longer list winning a tie, so that removals are
// spread over the positions. Returns -1 when all lists are empty.
int32_t V90DigitalConnectionDesigner::highestFirstPosition() const
{
    int32_t best = -1;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        if (*size[i] <= 0)
            continue;
        if (best < 0 || codecList[i][0] > codecList[best][0] ||
            (codecList[i][0] == codecList[best][0] && *size[i] > *size[best]))
            best = i;
    }
    return best;
}

// Shifts the sent and received lists together, since entry i of one belongs to entry i of the
// other. The list must not be empty.
void V90DigitalConnectionDesigner::removeFirst(int32_t j)
{
    for (int32_t i = 1; i < *size[j]; ++i) {
        codecList[j][i - 1] = codecList[j][i];
        record->constellation[j][i - 1] = record->constellation[j][i];
    }
    --*size[j];
}

// The caller must make sure that the list has room and that the point is larger than the present
// first one, or the downward order is lost. Copying from the end keeps entries from being
// overwritten before they move.
void V90DigitalConnectionDesigner::insertFirst(int32_t j, uint8_t sent, uint8_t codec)
{
    for (int32_t i = *size[j]; i > 0; --i) {
        codecList[j][i] = codecList[j][i - 1];
        record->constellation[j][i] = record->constellation[j][i - 1];
    }
    codecList[j][0] = codec;
    record->constellation[j][0] = sent;
    ++*size[j];
}

// Lowers the average power by dropping the largest points until it meets the limit that lies
// powerReduction below the start. Each removal also costs some K, and the lowest data rate takes
// precedence over the power limit.
void V90DigitalConnectionDesigner::powerAdjustment()
{
    // Written as a negation so that a value that is not a number also leaves the lists alone.
    if (!(powerReduction > 0))
        return;
    float p = currentPower();
    if (p < float(referencePower))
        p = float(referencePower);
    int32_t i0 = getPowerIndexForPower(p);
    // Two power indexes for each unit of reduction, rounded to the nearest: 3 gives 6 steps and
    // 1.3 gives 3. A target beyond the table becomes its last index.
    int32_t t = i0 + FltutlTrunc32(2 * powerReduction + 0.5f);
    if (!isLegalPowerIndex(t))
        t = V90_POWER_INDEXES - 1;
    const float limit = float(averagePowerLimits[t]);
    float current = currentPower();
    while (current > limit) {
        // Points go in batches while the target is far off, so the power is measured less often.
        // i0 is refreshed after each batch, and the batches shrink from 20 to 10 to 1 as it nears
        // t. Above index 13 the lists are short, and points go one at a time.
        int32_t n = t - i0 < 4 ? 1 : t - i0 < 8 ? 10 : 20;
        if (constellationIndex > 13)
            n = 1;
        int32_t last = -1;
        uint8_t lastCodec = 0, lastSent = 0;
        bool stuck = false;
        for (int32_t r = 0; r < n; ++r) {
            const int32_t j = highestFirstPosition();
            // A list keeps its last point: an empty one would bring K to 0.
            if (j < 0 || *size[j] <= 1) {
                stuck = true;
                break;
            }
            last = j;
            lastCodec = codecList[j][0];
            lastSent = record->constellation[j][0];
            removeFirst(j);
        }
        const int32_t K = currentK();
        const int32_t rate = (K < record->Sr + 36 ? K : record->Sr + 36) + 6 - record->Sr;
        if (rate <= V90_LOWEST_DATA_BIT_RATE - 1) {
            if (last >= 0)
                insertFirst(last, lastSent, lastCodec);
            break;
        }
        // No list can lose another point: the power stays where it is.
        if (stuck)
            break;
        current = currentPower();
        i0 = getPowerIndexForPower(current);
    }
}

// Finds the lowest ucode to send whose received value is good and at least dmin above the first
// point of list j, so the list grows upwards by the smallest step. On false, sent and codec are
// left unset.
bool V90DigitalConnectionDesigner::nextUcodeToAdd(int32_t j, uint8_t &sent, uint8_t &codec) const
{
    // A full list has no room for another point.
    if (*size[j] >= V90_UCODES || *size[j] <= 0)
        return false;
    const uint8_t *good = goodUcodes();
    const uint8_t c = codecList[j][0];
    const RbsTypes kind = robbedBefore[j] ? RBS_ONE_BEFORE_PAD : RBS_NONE;
    for (int32_t h = 0; h < V90_UCODES; ++h) {
        const uint8_t l = impairments->applyDigitalImpairment(uint8_t(h), kind);
        if (!good[l & (V90_UCODES - 1)] || l <= c || level(l) - level(c) < dmin)
            continue;
        sent = uint8_t(h);
        codec = l;
        return true;
    }
    return false;
}

// K is rounded down, so part of the product of the sizes carries no bits. This either adds points
// until K rises by one or drops points that K does not need, which lowers the power at no cost in
// rate.
void V90DigitalConnectionDesigner::redundancyAdjustment()
{
    int32_t saved[V90_FRAME_POSITIONS];
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        saved[i] = *size[i];
        if (*size[i] <= 0)
            return;
    }
    const int32_t K = currentK();
    // The unused fraction of a bit. Sizes of 65, 65 and four times 64 have a logarithm of about
    // 36.045, so K is 36 and F about 0.045.
    const double F = log2Product(size) + 0.000000001 - K;
    int32_t robbedAfterCount = 0;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        robbedAfterCount += robbedAfter[i] ? 1 : 0;

    bool roundDown = true;
    if (F > params->real(V90Key::UP_ROUND_K) &&
        impairments->getRbsType() == RBS_TYPE_FIXED_WHERE_KNOWN && robbedAfterCount < 4) {
        roundDown = false;
        // Adding may run out of usable ucodes before K rises. The lists then have to go back as
        // they were, since the added points would cost power and bring no bit.
        uint8_t savedCodec[V90_FRAME_POSITIONS][V90_UCODES],
            savedSent[V90_FRAME_POSITIONS][V90_UCODES];
        for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
            for (int32_t j = 0; j < saved[i]; ++j) {
                savedCodec[i][j] = codecList[i][j];
                savedSent[i][j] = record->constellation[i][j];
            }
        while (currentK() <= K) {
            int32_t best = -1;
            for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
                if (robbedAfter[i])
                    continue;
                // The list with the lowest first ucode grows first, which keeps the new points,
                // and so the power, as low as possible.
                if (best < 0 || codecList[i][0] < codecList[best][0] ||
                    (codecList[i][0] == codecList[best][0] && *size[i] > *size[best]))
                    best = i;
            }
            uint8_t sent, codec;
            if (best < 0 || !nextUcodeToAdd(best, sent, codec)) {
                for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
                    *size[i] = saved[i];
                    for (int32_t j = 0; j < saved[i]; ++j) {
                        codecList[i][j] = savedCodec[i][j];
                        record->constellation[i][j] = savedSent[i][j];
                    }
                }
                roundDown = true;
                break;
            }
            insertFirst(best, sent, codec);
        }
    }
    if (!roundDown)
        return;
    // Drops the largest points while K holds. With sizes 65, 65 and four times 64, the product
    // stays at 2^36 or more until both extra points are gone; the removal that would bring K down
    // to 35 is undone and ends the loop.
    for (;;) {
        const int32_t j = highestFirstPosition();
        if (j < 0 || *size[j] <= 1)
            break;
        const uint8_t codec = codecList[j][0], sent = record->constellation[j][0];
        removeFirst(j);
        if (currentK() < K) {
            if (*size[j] != 1)
                insertFirst(j, sent, codec);
            break;
        }
    }
}
