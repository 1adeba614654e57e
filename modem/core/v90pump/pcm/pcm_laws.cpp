// The pads as rows of operations per law and direction, the members and
// dispatchers over them, the law conversions, robbed bits and codec coding.
#include "v90pump/pcm/pcm_laws.h"

#include "lowspeed/float_utils.h"
#include "lowspeed/g711.h"
#include "v90pump/pcm/pcm_tables.h"

namespace
{

// Each pad or gain is one small operation per law, and one set of helpers runs it on a ucode, an
// octet or a linear level. The dispatchers take a pad number checked at run time, while the
// macro-built members name their row at compile time; both fetch the operation from the same rows.
// Arithmetic is done on decoded linear levels and the result is encoded again, so results land on
// levels the law can represent. Law conversions, robbed bits and codec coding are separate steps
// that the caller chains. Nothing here keeps state between calls.
enum OpKind : uint8_t {
    OP_TABLE,  // look the ucode up
    OP_SCALE,  // multiply the level by the factor
    OP_DIVIDE, // divide the level by the factor
};

// One pad or gain in one law.
struct PcmOp {
    // Selects which of the other fields count: a table operation uses the pointer and leaves the
    // factor at 0, an arithmetic one uses the factor and leaves the pointer null.
    OpKind kind;
    bool half; // add 0.5 before truncating
    float factor;
    // Not owned. It is indexed with a 7-bit ucode, so it must cover 0..127, and its entries are
    // ucodes in the same law.
    const uint8_t *table;
};

// Rows are found by the numeric PadTypes value, so their order must follow that enum. The column
// order must agree with lawIndex().
struct PadRow {
    PcmOp pad[2];  // u-law, A-law
    PcmOp gain[2]; // u-law, A-law
};

constexpr PcmOp table(const uint8_t *t)
{
    return PcmOp{OP_TABLE, false, 0.0f, t};
}
constexpr PcmOp scale(float k, bool half)
{
    return PcmOp{OP_SCALE, half, k, nullptr};
}
// Rounding is built in here, unlike scale(), where each row chooses it.
constexpr PcmOp divide(float k)
{
    return PcmOp{OP_DIVIDE, true, k, nullptr};
}

constexpr bool kHalf = true;
// The gain rows differ in rounding, and the difference shows in results: a level of 100 through
// the 2 dB gain is 125.89, which truncates to 125 but would become 126 with the half added.
constexpr bool kTruncate = false;

// Single-precision factors; the 3 dB pad is 1/sqrt(2), the 6 dB pad 1/2.
constexpr float kPad2 = 0.794328213f, kGain2 = 1.258925438f;
// One constant serves both directions in u-law: the pad divides by it and the gain multiplies by
// it. A stored single-precision reciprocal would carry its own rounding and could truncate to a
// different level.
constexpr float kFactor29 = 1.396368384f;
constexpr float kPad3 = 0.707106769f, kGain3 = 1.414213538f;
constexpr float kPad35 = 0.668343961f, kGain35 = 1.496235609f;
constexpr float kPad4 = 0.630957305f, kGain4 = 1.584893227f;
constexpr float kPad45 = 0.595662117f, kGain45 = 1.678804040f;
constexpr float kPad5 = 0.562341332f, kGain5 = 1.778279424f;
constexpr float kPad6 = 0.5f, kGain6 = 2.0f;
constexpr float kPad7 = 0.446683586f, kGain7 = 2.238721132f;
constexpr float kPad8 = 0.398107171f, kGain8 = 2.511886358f;
constexpr float kPad9 = 0.354813397f, kGain9 = 2.818382978f;

// Fills both law columns with one operation. The commas inside scale(...) are shielded by its
// parentheses, so the whole call arrives as a single macro argument.
#define SAME(op)                                                                                   \
    {                                                                                              \
        op, op                                                                                     \
    }

// Rows 1..18 (row 0, no pad, is never used).
const PadRow kPads[PAD_TYPE_COUNT] = {
    {},
    {{table(pad1dBUcodeLookUpTableMuLaw), table(pad1dBUcodeLookUpTableAMuALaw)},
     {table(gain1dBUcodeLookUpTableMuLaw), table(gain1dBUcodeLookUpTableAMuALaw)}},
    {SAME(scale(kPad2, kHalf)), SAME(scale(kGain2, kTruncate))},
    {{divide(kFactor29), table(pad29dBUcodeLookUpTableALaw)},
     {scale(kFactor29, kHalf), table(gain29dBUcodeLookUpTableALaw)}},
    {SAME(scale(kPad3, kHalf)), SAME(scale(kGain3, kHalf))},
    {{table(pad3dBUcodeLookUpTableMuLaw), scale(kPad3, kHalf)}, SAME(scale(kGain3, kHalf))},
    {SAME(table(pad3dB_Alt2_MuLaw_UcodeLookUpTable)),
     SAME(table(gain3dB_Alt2_MuLaw_UcodeLookUpTable))},
    {{scale(kPad35, kHalf), table(pad35dB_ALaw_UcodeLookUpTable)},
     {scale(kGain35, kHalf), table(gain35dB_ALaw_UcodeLookUpTable)}},
    {SAME(scale(kPad4, kHalf)), SAME(scale(kGain4, kTruncate))},
    {SAME(scale(kPad45, kHalf)), SAME(scale(kGain45, kHalf))},
    {SAME(scale(kPad5, kHalf)), SAME(scale(kGain5, kTruncate))},
    {SAME(scale(kPad6, kHalf)), SAME(scale(kGain6, kTruncate))},
    {SAME(table(pad6dB_Alt_MuLaw_UcodeLookUpTable)),
     SAME(table(gain6dB_Alt_MuLaw_UcodeLookUpTable))},
    {SAME(scale(kPad7, kHalf)), SAME(scale(kGain7, kTruncate))},
    {SAME(scale(kPad8, kHalf)), SAME(scale(kGain8, kHalf))},
    {{table(pad8dB_Alt_MuLaw_UcodeLookUpTable), scale(kPad8, kHalf)}, SAME(scale(kGain8, kHalf))},
    {SAME(scale(kPad9, kHalf)), SAME(scale(kGain9, kHalf))},
    {SAME(table(pad9dB_Alt_MuLaw_UcodeLookUpTable)),
     SAME(table(gain9dB_Alt_MuLaw_UcodeLookUpTable))},
    {SAME(table(pad12dB_MuLaw_UcodeLookUpTable)), SAME(table(gain12dB_MuLaw_UcodeLookUpTable))},
};

// Kept outside the pad rows, so the dispatchers never select these two; they are reached through
// the apply1dBMuLaw members at the end of the pad functions.
const PcmOp kMuLawPad1dB = table(pad1dB_MuLaw_UcodeLookUpTable);
const PcmOp kMuLawGain1dB = table(gain1dB_MuLaw_UcodeLookUpTable);

int lawIndex(PcmType law)
{
    return law == PCM_A_LAW ? 1 : 0;
}

// Guards every row lookup that starts from a run-time pad number. Row 0 must be refused as well:
// its empty initialiser reads as a table operation with a null table. Tuning values may also be
// negative, hence the lower bound.
bool isPad(PadTypes pad)
{
    return pad > PAD_NONE && pad < PAD_TYPE_COUNT;
}

int magnitude(int x)
{
    return x < 0 ? -x : x;
}

// The level scaled in double precision (the factor as stored), with one
// half added where asked, truncated toward zero; the sign is kept.
int scaled(int x, float factor, bool divide, bool half)
{
    // Working on the magnitude makes rounding symmetric about zero: -5 through the 6 dB pad gives
    // 2.5 + 0.5 = 3, then -3, just as +5 gives +3.
    const double m = magnitude(x);
    double p = divide ? m / (double)factor : (double)factor * m;
    if (half)
        p += 0.5;
    const int r = FltutlTruncSat32(p);
    return x < 0 ? -r : r;
}

// Snaps a level to the nearest one the law's encoder can express, so that a linear result equals
// what a decoder would produce from the transmitted octet.
int requantised(int x, PcmType law)
{
    return decodePcm(encodePcm(x, law), law);
}

int opScaled(const PcmOp &op, int x)
{
    return scaled(x, op.factor, op.kind == OP_DIVIDE, op.half);
}

// The table path drops the sign on the way to a ucode and returns a positive octet; the arithmetic
// path carries the sign through. Callers that need the sign must keep it themselves.
uint8_t opPcm(const PcmOp &op, uint8_t octet, PcmType law)
{
    if (op.kind == OP_TABLE)
        return ucodeToPcm(op.table[pcmToUcode(octet, law)], law);
    return encodePcm(opScaled(op, decodePcm(octet, law)), law);
}

uint8_t opUcode(const PcmOp &op, uint8_t ucode, PcmType law)
{
    // The mask keeps the index within 128 entries even if the caller left bit 7 set.
    if (op.kind == OP_TABLE)
        return op.table[ucode & 0x7F];
    return pcmToUcode(opPcm(op, ucodeToPcm(ucode, law), law), law);
}

// As with octets, a table operation gives a non-negative level whatever the sign of the sample,
// while an arithmetic one preserves the sign.
int opLinear(const PcmOp &op, int sample, PcmType law)
{
    if (op.kind == OP_TABLE)
        return ucodeToLinear(op.table[linearToUcode(magnitude(sample), law)], law);
    return requantised(opScaled(op, sample), law);
}

// Does no range check. Callers either test isPad() first or pass a fixed pad constant from 1 to
// 18.
const PcmOp &padOp(PadTypes pad, PcmType law)
{
    return kPads[pad].pad[lawIndex(law)];
}
const PcmOp &gainOp(PadTypes pad, PcmType law)
{
    return kPads[pad].gain[lawIndex(law)];
}

// The linear figure is input over output, 10^(dB/20), so it is 1 or more: 6.0206 dB gives 2.0,
// where the matching pad row multiplies by 0.5. It therefore fits the float overloads, which
// divide for a pad.
struct PadFacts {
    const char *name;
    float dB;
    float linear;
};

// Indexed by PadTypes value, so it must stay in step with the enum and the pad rows. Unlike there,
// row 0 is a valid entry here.
const PadFacts kPadFacts[PAD_TYPE_COUNT] = {
    {"No Pad", 0.0f, 1.0f},
    {"Pad 1dB", 1.0f, 1.12201846f},
    {"Pad 2dB", 2.0f, 1.25892544f},
    {"Pad 2.9dB - LUT", 2.9f, 1.39636838f},
    {"Pad 3dB", 3.01029992f, 1.41421354f},
    {"Pad 3dB Alt", 3.01029992f, 1.41421354f},
    {"Pad 3dB Alt2", 3.01029992f, 1.41421354f},
    {"Pad 3.5dB", 3.5f, 1.49623561f},
    {"Pad 4dB", 4.0f, 1.58489323f},
    {"Pad 4.5dB", 4.5f, 1.67880404f},
    {"Pad 5dB", 5.0f, 1.77827942f},
    {"Pad 6dB", 6.02059984f, 2.0f},
    {"Pad 6dB Alt", 6.33000612f, 2.07252741f},
    {"Pad 7dB", 7.0f, 2.23872113f},
    {"Pad 8dB", 8.0f, 2.51188636f},
    {"Pad 8dB Alt", 8.0f, 2.51188636f},
    {"Pad 9dB", 9.0f, 2.81838298f},
    {"Pad 9dB Alt", 9.0f, 2.81838298f},
    {"Pad 12dB", 12.0f, 3.98107171f},
};

} // namespace

uint8_t ucodeToPcm(uint8_t ucode, PcmType law)
{
    return (uint8_t)((ucode & 0x7F) ^ (law == PCM_A_LAW ? 0xD5 : 0xFF));
}

// Forcing bit 7 on folds both signs onto one ucode: u-law octets 0x7F and 0xFF both give 0, and
// 0x00 and 0x80 both give 127. The result stays within 0..127.
uint8_t pcmToUcode(uint8_t octet, PcmType law)
{
    return (uint8_t)((octet | 0x80) ^ (law == PCM_A_LAW ? 0xD5 : 0xFF));
}

uint8_t encodePcm(int sample, PcmType law)
{
    // The clamp must come before the narrowing cast. A 6 dB gain can turn 20000 into 40000, which
    // would otherwise wrap to -25536 and flip the sign.
    const int16_t s = (int16_t)(sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample);
    return law == PCM_A_LAW ? linear2alaw(s) : linear2ulaw(s);
}

int decodePcm(uint8_t octet, PcmType law)
{
    return law == PCM_A_LAW ? alaw2linear(octet) : ulaw2linear(octet);
}

int ucodeToLinear(uint8_t ucode, PcmType law)
{
    return decodePcm(ucodeToPcm(ucode, law), law);
}

// Negative input becomes level 0 rather than its absolute value, so signed callers take the
// magnitude first.
uint8_t linearToUcode(int magnitude, PcmType law)
{
    return pcmToUcode(encodePcm(magnitude < 0 ? 0 : magnitude, law), law);
}

int applyPadToLinearSample(int sample, PadTypes pad, PcmType law)
{
    return isPad(pad) ? opLinear(padOp(pad, law), sample, law) : sample;
}

// With no pad the ucode comes back untouched, bit 7 included; the pad paths mask it.
uint8_t applyPadToUcodeSample(uint8_t ucode, PadTypes pad, PcmType law)
{
    return isPad(pad) ? opUcode(padOp(pad, law), ucode, law) : ucode;
}

uint8_t applyGainToUcodeSample(uint8_t ucode, PadTypes pad, PcmType law)
{
    return isPad(pad) ? opUcode(gainOp(pad, law), ucode, law) : ucode;
}

int applyGainToLinearSample(int sample, PadTypes pad, PcmType law)
{
    if (!isPad(pad))
        return sample;
    // The sample is quantised to a code before the gain and again after it, whereas the pad
    // dispatcher scales the raw level. A negative sample comes back positive here, yet keeps its
    // sign when there is no pad.
    return ucodeToLinear(applyGainToUcodeSample(linearToUcode(magnitude(sample), law), pad, law),
                         law);
}

// Overload choice depends on the argument's type. A plain integer does not convert to PadTypes but
// does convert to float, so passing 3 divides by 3 instead of selecting pad 3; cast pad numbers to
// PadTypes.
uint8_t applyPadToUcodeSample(uint8_t ucode, float factor, PcmType law)
{
    return linearToUcode(scaled(ucodeToLinear(ucode, law), factor, true, true), law);
}

uint8_t applyGainToUcodeSample(uint8_t ucode, float factor, PcmType law)
{
    return linearToUcode(scaled(ucodeToLinear(ucode, law), factor, false, true), law);
}

int applyPadToLinearSample(int sample, float factor, PcmType law)
{
    return requantised(scaled(sample, factor, true, true), law);
}

int applyGainToLinearSample(int sample, float factor, PcmType law)
{
    return requantised(scaled(sample, factor, false, true), law);
}

// The members: Linear, Ucode and Pcm forms of a pad, Ucode and Pcm forms
// of its gain.
#define PAD_MEMBERS(name, pad)                                                                     \
    int apply##name##PadToLinearSample(int sample, PcmType law)                                    \
    {                                                                                              \
        return opLinear(padOp(pad, law), sample, law);                                             \
    }                                                                                              \
    uint8_t apply##name##PadToPcmSample(uint8_t octet, PcmType law)                                \
    {                                                                                              \
        return opPcm(padOp(pad, law), octet, law);                                                 \
    }
#define LAW_UCODE_PAD(name, pad)                                                                   \
    uint8_t apply##name##PadToUcodeSample(uint8_t ucode, PcmType law)                              \
    {                                                                                              \
        return opUcode(padOp(pad, law), ucode, law);                                               \
    }
// The octet form has its own name parameter because the 2.9 dB pair is declared with different
// capitals: apply29DbGainToUcodeSample but apply29dBGainToPcmSample.
#define LAW_GAIN_MEMBERS(name, pcmName, pad)                                                       \
    uint8_t apply##name##GainToUcodeSample(uint8_t ucode, PcmType law)                             \
    {                                                                                              \
        return opUcode(gainOp(pad, law), ucode, law);                                              \
    }                                                                                              \
    uint8_t apply##pcmName##GainToPcmSample(uint8_t octet, PcmType law)                            \
    {                                                                                              \
        return opPcm(gainOp(pad, law), octet, law);                                                \
    }
#define LAW_MEMBERS(name, pad)                                                                     \
    PAD_MEMBERS(name, pad)                                                                         \
    LAW_UCODE_PAD(name, pad)                                                                       \
    LAW_GAIN_MEMBERS(name, name, pad)
// Pads with one table for both laws: the Ucode forms take no law.
#define ONE_TABLE_MEMBERS(name, pad)                                                               \
    PAD_MEMBERS(name, pad)                                                                         \
    uint8_t apply##name##PadToUcodeSample(uint8_t ucode)                                           \
    {                                                                                              \
        return opUcode(padOp(pad, PCM_MU_LAW), ucode, PCM_MU_LAW);                                 \
    }                                                                                              \
    uint8_t apply##name##GainToUcodeSample(uint8_t ucode)                                          \
    {                                                                                              \
        return opUcode(gainOp(pad, PCM_MU_LAW), ucode, PCM_MU_LAW);                                \
    }                                                                                              \
    uint8_t apply##name##GainToPcmSample(uint8_t octet, PcmType law)                               \
    {                                                                                              \
        return opPcm(gainOp(pad, law), octet, law);                                                \
    }

// The macro must suit the pad's row. ONE_TABLE_MEMBERS fits rows whose two law columns share a
// table, since its Ucode forms read the u-law column; giving such a row a separate A-law table
// would leave those forms on the u-law one.
LAW_MEMBERS(1Db, PAD_1DB)
LAW_MEMBERS(2Db, PAD_2DB)
PAD_MEMBERS(29Db, PAD_2_9DB_LUT)
LAW_UCODE_PAD(29Db, PAD_2_9DB_LUT)
LAW_GAIN_MEMBERS(29Db, 29dB, PAD_2_9DB_LUT)
LAW_MEMBERS(3Db, PAD_3DB)
PAD_MEMBERS(3DbAlternative, PAD_3DB_ALT)
LAW_UCODE_PAD(3DbAlternative, PAD_3DB_ALT)
ONE_TABLE_MEMBERS(3DbAlt2, PAD_3DB_ALT2)
LAW_MEMBERS(35Db, PAD_3_5DB)
LAW_MEMBERS(4Db, PAD_4DB)
LAW_MEMBERS(45Db, PAD_4_5DB)
LAW_MEMBERS(5Db, PAD_5DB)
LAW_MEMBERS(6Db, PAD_6DB)
ONE_TABLE_MEMBERS(6DbAlt, PAD_6DB_ALT)
LAW_MEMBERS(7Db, PAD_7DB)
LAW_MEMBERS(8Db, PAD_8DB)
PAD_MEMBERS(8DbAlt, PAD_8DB_ALT)
LAW_UCODE_PAD(8DbAlt, PAD_8DB_ALT)
LAW_MEMBERS(9Db, PAD_9DB)
ONE_TABLE_MEMBERS(9DbAlt, PAD_9DB_ALT)
ONE_TABLE_MEMBERS(12Db, PAD_12DB)

int apply1dBMuLawPadToLinearSample(int sample)
{
    return opLinear(kMuLawPad1dB, sample, PCM_MU_LAW);
}
uint8_t apply1dBMuLawPadToUcodeSample(uint8_t ucode)
{
    return opUcode(kMuLawPad1dB, ucode, PCM_MU_LAW);
}
uint8_t apply1dBMuLawPadToPcmSample(uint8_t octet)
{
    return opPcm(kMuLawPad1dB, octet, PCM_MU_LAW);
}
int apply1dBMuLawGainToLinearSample(int sample)
{
    return opLinear(kMuLawGain1dB, sample, PCM_MU_LAW);
}
uint8_t apply1dBMuLawGainToUcodeSample(uint8_t ucode)
{
    return opUcode(kMuLawGain1dB, ucode, PCM_MU_LAW);
}

// The returned ucode belongs to the other law, so later steps must use the law given by
// convertPcmType(). An unknown conversion value acts as none.
uint8_t applyPcmConversion(uint8_t ucode, PcmConversion conversion)
{
    switch (conversion) {
    case PCM_CONVERSION_A_TO_MU:
        return pcmToUcode(alaw2ulaw(ucodeToPcm(ucode, PCM_A_LAW)), PCM_MU_LAW);
    case PCM_CONVERSION_MU_TO_A:
        return pcmToUcode(ulaw2alaw(ucodeToPcm(ucode, PCM_MU_LAW)), PCM_A_LAW);
    default:
        return ucode;
    }
}

int applyPcmConversion(int sample, PcmConversion conversion)
{
    switch (conversion) {
    case PCM_CONVERSION_A_TO_MU:
        // Encoding in the source law first quantises the level there, so a sample between codes is
        // rounded before it is converted. Without a conversion the sample is not quantised at all.
        return ulaw2linear(alaw2ulaw(encodePcm(sample, PCM_A_LAW)));
    case PCM_CONVERSION_MU_TO_A:
        return alaw2linear(ulaw2alaw(encodePcm(sample, PCM_MU_LAW)));
    default:
        return sample;
    }
}

namespace
{
// Reverses the direction, not the loss: the two laws have different levels, so several codes can
// share one counterpart and a round trip may not return the starting code.
PcmConversion opposite(PcmConversion conversion)
{
    switch (conversion) {
    case PCM_CONVERSION_A_TO_MU:
        return PCM_CONVERSION_MU_TO_A;
    case PCM_CONVERSION_MU_TO_A:
        return PCM_CONVERSION_A_TO_MU;
    default:
        return PCM_CONVERSION_NONE;
    }
}
} // namespace

uint8_t applyOppositePcmConversion(uint8_t ucode, PcmConversion conversion)
{
    return applyPcmConversion(ucode, opposite(conversion));
}

int applyOppositePcmConversion(int sample, PcmConversion conversion)
{
    return applyPcmConversion(sample, opposite(conversion));
}

// The conversion alone decides the result when there is one; the incoming law is not checked
// against the conversion's source law.
PcmType convertPcmType(PcmType law, PcmConversion conversion)
{
    switch (conversion) {
    case PCM_CONVERSION_A_TO_MU:
        return PCM_MU_LAW;
    case PCM_CONVERSION_MU_TO_A:
        return PCM_A_LAW;
    default:
        return law;
    }
}

// Robbed bits.  The ucode is the complement of the u-law octet, so forcing
// the octet's LSB to 1 clears the ucode's and forcing it to 0 sets it.
namespace
{
// The names refer to the octet's bit, so a ucode moves the other way. Ucode 5 is octet 0xFA: set
// gives 0xFB, ucode 4; clear leaves 5; flip gives 4.
enum RbsOp { RBS_FLIP, RBS_SET, RBS_CLEAR };

uint8_t rbsOctet(uint8_t octet, RbsOp op)
{
    switch (op) {
    case RBS_FLIP:
        return (uint8_t)(octet ^ 1);
    case RBS_SET:
        return (uint8_t)(octet | 1);
    default:
        return (uint8_t)(octet & 0xFE);
    }
}

// In u-law the level is encoded first, so it is quantised even if the robbed bit already had the
// forced value. The sign bit survives. In A-law the raw level returns unquantised.
int rbsLinear(int sample, RbsOp op, PcmType law)
{
    if (law == PCM_A_LAW)
        return sample;
    return ulaw2linear(rbsOctet(encodePcm(sample, PCM_MU_LAW), op));
}

uint8_t rbsUcode(uint8_t ucode, RbsOp op, PcmType law)
{
    if (law == PCM_A_LAW)
        return (uint8_t)(ucode & 0x7F);
    return (uint8_t)(rbsOctet((uint8_t)((ucode & 0x7F) ^ 0xFF), op) ^ 0xFF);
}

uint8_t rbsPcm(uint8_t octet, RbsOp op, PcmType law)
{
    return law == PCM_A_LAW ? octet : rbsOctet(octet, op);
}
} // namespace

// An unknown bit is modelled by its changed outcome: the result is the other member of the pair,
// 2k with 2k+1, and the unchanged code is the other possibility.
int applyRbsToLinearSample(int sample, PcmType law)
{
    return rbsLinear(sample, RBS_FLIP, law);
}
uint8_t applyRbsToUcodeSample(uint8_t ucode, PcmType law)
{
    return rbsUcode(ucode, RBS_FLIP, law);
}
uint8_t applyRbsToPcmSample(uint8_t octet, PcmType law)
{
    return rbsPcm(octet, RBS_FLIP, law);
}
// Forcing the bit to 1 leaves an even ucode, the smaller magnitude of its pair.
int applyRbs1ToLinearSample(int sample, PcmType law)
{
    return rbsLinear(sample, RBS_SET, law);
}
uint8_t applyRbs1ToUcodeSample(uint8_t ucode, PcmType law)
{
    return rbsUcode(ucode, RBS_SET, law);
}
uint8_t applyRbs1ToPcmSample(uint8_t octet, PcmType law)
{
    return rbsPcm(octet, RBS_SET, law);
}
// Forcing the bit to 0 leaves an odd ucode, the larger magnitude of its pair.
int applyRbs0ToLinearSample(int sample, PcmType law)
{
    return rbsLinear(sample, RBS_CLEAR, law);
}
uint8_t applyRbs0ToUcodeSample(uint8_t ucode, PcmType law)
{
    return rbsUcode(ucode, RBS_CLEAR, law);
}
uint8_t applyRbs0ToPcmSample(uint8_t octet, PcmType law)
{
    return rbsPcm(octet, RBS_CLEAR, law);
}

int applyCodecCodingToLinearSample(int sample, CodecCodingType type, PcmType law)
{
    return type == CODEC_CODING_BETA ? applyBetaCodecCodingToLinearSample(sample, law) : sample;
}

int applyBetaCodecCodingToLinearSample(int sample, PcmType law)
{
    if (law == PCM_A_LAW)
        return sample;
    // The mean generally falls between two u-law levels, so encoding it again would lose the
    // effect. In the lowest segment, level 40 has the twin 32 and yields 36. The sample itself is
    // not quantised, only its twin, so the input should already be a u-law level.
    return (sample + applyRbsToLinearSample(sample, PCM_MU_LAW)) / 2;
}

const char *getPadName(PadTypes pad)
{
    // Both bounds matter because the enum's underlying type is signed and can hold a negative
    // tuning value.
    return pad >= PAD_NONE && pad < PAD_TYPE_COUNT ? kPadFacts[pad].name : "Unsupported Pad";
}

float getPadAttenuationDB(PadTypes pad)
{
    return pad >= PAD_NONE && pad < PAD_TYPE_COUNT ? kPadFacts[pad].dB : 0.0f;
}

float getPadAttenuationLinear(PadTypes pad)
{
    return pad >= PAD_NONE && pad < PAD_TYPE_COUNT ? kPadFacts[pad].linear : 1.0f;
}
