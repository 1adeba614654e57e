// The digital network's laws: the pad tables, the formula pads against our
// own computation over spandsp's G.711, the three forms of every pad, the
// dispatchers at their edges, law conversions, robbed bits and codec
// coding.
#include "v90pump/pcm/pcm_laws.h"

#include "lowspeed/g711.h"
#include "v90pump/pcm/pcm_tables.h"

#include <gtest/gtest.h>
#include <spandsp.h>

#include <cmath>
#include <set>

namespace
{

// The helpers below test a law as true or false, so they rely on PCM_MU_LAW being zero and
// PCM_A_LAW being nonzero.
const PcmType kLaws[] = {PCM_MU_LAW, PCM_A_LAW};

const char *lawName(PcmType law)
{
    return law == PCM_A_LAW ? "A-law" : "u-law";
}

// spandsp's G.711 on ucodes.
uint8_t refOctet(int u, PcmType law)
{
    // A ucode is a seven-bit magnitude, and the XOR turns it into the octet sent on the line with
    // the positive sign bit set. Ucode 0 becomes 0xFF in u-law and 0xD5 in A-law; ucode 127
    // becomes 0x80 and 0xAA.
    return uint8_t((u & 0x7F) ^ (law ? 0xD5 : 0xFF));
}
int refDecode(uint8_t o, PcmType law)
{
    return law ? alaw_to_linear(o) : ulaw_to_linear(o);
}
int refLinear(int u, PcmType law)
{
    // The octet built here is a positive one, so the level is never negative.
    return refDecode(refOctet(u, law), law);
}
int refUcode(long m, PcmType law)
{
    // Products of a gain can pass the 16-bit range, so they are clipped before encoding: 64248
    // becomes 32767 and ends as ucode 127. Only the top is clipped, because callers pass levels
    // that are zero or above.
    if (m > 32767)
        m = 32767;
    const uint8_t o = law ? linear_to_alaw(int(m)) : linear_to_ulaw(int(m));
    // The same XOR undoes refOctet. A negative level would leave bit 7 set and give a result above
    // 127.
    return (o ^ (law ? 0xD5 : 0xFF)) & 0xFF;
}

TEST(PcmLaws, UcodesOctetsAndLevelsAreSpandspsG711)
{
    for (PcmType law : kLaws)
        for (int u = 0; u < 128; ++u) {
            EXPECT_EQ(refOctet(u, law), ucodeToPcm(uint8_t(u), law));
            EXPECT_EQ(u, pcmToUcode(refOctet(u, law), law));
            EXPECT_EQ(refLinear(u, law), ucodeToLinear(uint8_t(u), law));
            // Every positive level must encode to the ucode it came from, or the comparisons by
            // level further down would prove nothing about ucodes.
            EXPECT_EQ(u, linearToUcode(refLinear(u, law), law)) << lawName(law) << " " << u;
        }
    // 40000 does not fit 16 bits; it must stop at the top code instead of wrapping to a negative
    // level.
    EXPECT_EQ(127, linearToUcode(40000, PCM_MU_LAW));
    EXPECT_EQ(127, linearToUcode(40000, PCM_A_LAW));
}

// One pad or gain that the dispatchers answer from a table, for one law.
struct TableCase {
    PadTypes pad;
    PcmType law;
    bool gain;
    // Points at 128 entries indexed by ucode; the row does not own them.
    const uint8_t *table;
    // The expected entry for ucode 127, which tells similar tables apart: a pad ends lower the
    // stronger it is, down to 94 for 12 dB, while a gain ends at 127.
    int last;
};

// Whether a pad uses a table depends on the law and the direction too. PAD_3DB_ALT has a table for
// the u-law pad only, and its A-law pad and both gains stand in kFormulaCases. Tables with MuLaw
// in their name also serve A-law in several rows.
const TableCase kTableCases[] = {
    {PAD_1DB, PCM_MU_LAW, false, pad1dBUcodeLookUpTableMuLaw, 124},
    {PAD_1DB, PCM_MU_LAW, true, gain1dBUcodeLookUpTableMuLaw, 127},
    {PAD_1DB, PCM_A_LAW, false, pad1dBUcodeLookUpTableAMuALaw, 124},
    {PAD_1DB, PCM_A_LAW, true, gain1dBUcodeLookUpTableAMuALaw, 127},
    {PAD_2_9DB_LUT, PCM_A_LAW, false, pad29dBUcodeLookUpTableALaw, 120},
    {PAD_2_9DB_LUT, PCM_A_LAW, true, gain29dBUcodeLookUpTableALaw, 127},
    {PAD_3DB_ALT, PCM_MU_LAW, false, pad3dBUcodeLookUpTableMuLaw, 118},
    {PAD_3DB_ALT2, PCM_MU_LAW, false, pad3dB_Alt2_MuLaw_UcodeLookUpTable, 118},
    {PAD_3DB_ALT2, PCM_A_LAW, false, pad3dB_Alt2_MuLaw_UcodeLookUpTable, 118},
    {PAD_3DB_ALT2, PCM_MU_LAW, true, gain3dB_Alt2_MuLaw_UcodeLookUpTable, 127},
    {PAD_3DB_ALT2, PCM_A_LAW, true, gain3dB_Alt2_MuLaw_UcodeLookUpTable, 127},
    {PAD_3_5DB, PCM_A_LAW, false, pad35dB_ALaw_UcodeLookUpTable, 117},
    {PAD_3_5DB, PCM_A_LAW, true, gain35dB_ALaw_UcodeLookUpTable, 127},
    {PAD_6DB_ALT, PCM_MU_LAW, false, pad6dB_Alt_MuLaw_UcodeLookUpTable, 111},
    {PAD_6DB_ALT, PCM_A_LAW, true, gain6dB_Alt_MuLaw_UcodeLookUpTable, 127},
    {PAD_8DB_ALT, PCM_MU_LAW, false, pad8dB_Alt_MuLaw_UcodeLookUpTable, 105},
    {PAD_9DB_ALT, PCM_A_LAW, false, pad9dB_Alt_MuLaw_UcodeLookUpTable, 102},
    {PAD_9DB_ALT, PCM_MU_LAW, true, gain9dB_Alt_MuLaw_UcodeLookUpTable, 127},
    {PAD_12DB, PCM_MU_LAW, false, pad12dB_MuLaw_UcodeLookUpTable, 94},
    {PAD_12DB, PCM_A_LAW, true, gain12dB_MuLaw_UcodeLookUpTable, 127},
};

TEST(PcmLaws, TablePadsAreTheirTables)
{
    for (const TableCase &c : kTableCases) {
        const uint8_t *t = c.table;
        EXPECT_EQ(0, t[0]);
        EXPECT_EQ(c.last, t[127]) << getPadName(c.pad);
        for (int u = 0; u < 128; ++u) {
            // Ucode 0 has no entry before it to compare with. Equal neighbours are allowed,
            // because a pad maps several ucodes onto one.
            if (u) {
                EXPECT_LE(t[u - 1], t[u]) << getPadName(c.pad) << " at " << u;
            }
            const uint8_t got = c.gain ? applyGainToUcodeSample(uint8_t(u), c.pad, c.law)
                                       : applyPadToUcodeSample(uint8_t(u), c.pad, c.law);
            EXPECT_EQ(t[u], got) << getPadName(c.pad) << " " << lawName(c.law) << " " << u;
        }
    }
    // The 1 dB pad of u-law modems has tables of its own.
    for (int u = 0; u < 128; ++u) {
        // These functions take no law and are not reached through PAD_1DB, whose u-law rows above
        // use other tables.
        EXPECT_EQ(pad1dB_MuLaw_UcodeLookUpTable[u], apply1dBMuLawPadToUcodeSample(uint8_t(u)));
        EXPECT_EQ(gain1dB_MuLaw_UcodeLookUpTable[u], apply1dBMuLawGainToUcodeSample(uint8_t(u)));
    }
    EXPECT_EQ(124, pad1dB_MuLaw_UcodeLookUpTable[127]);
    // Entry 22 of the 9 dB Alt gain is 39, the lower ucode the pad turns
    // into 22; its run keeps rising either side.
    EXPECT_EQ(38, gain9dB_Alt_MuLaw_UcodeLookUpTable[21]);
    EXPECT_EQ(39, gain9dB_Alt_MuLaw_UcodeLookUpTable[22]);
    EXPECT_EQ(41, gain9dB_Alt_MuLaw_UcodeLookUpTable[23]);
    // Two ucodes fall onto 22, so the gain cannot undo the pad for both of them.
    EXPECT_EQ(22, pad9dB_Alt_MuLaw_UcodeLookUpTable[39]);
    EXPECT_EQ(22, pad9dB_Alt_MuLaw_UcodeLookUpTable[40]);
}

TEST(PcmLaws, EveryGainTableEndsInARunOf127)
{
    for (const TableCase &c : kTableCases)
        if (c.gain) {
            // With entry 127 checked by the test above, this makes the run at least two long:
            // ucodes 126 and 127 both saturate and cannot be told apart after a gain.
            EXPECT_EQ(127, c.table[126]) << getPadName(c.pad);
        }
    // This table is not in kTableCases, so the loop does not reach it.
    EXPECT_EQ(127, gain1dB_MuLaw_UcodeLookUpTable[126]);
}

TEST(PcmLaws, TheTableA35dBPadIsTheFormulaWithoutTheHalf)
{
    for (int u = 0; u < 128; ++u) {
        // The factor is written as a float and then widened, so the product uses the rounded
        // single-precision value. A plain double constant could move a product across a code
        // boundary.
        const double p = double(0.668343961f) * refLinear(u, PCM_A_LAW);
        // The conversion to long drops the fraction. The u-law 3.5 dB pad has the same factor but
        // adds one half first, so the two laws must not be merged into one formula.
        EXPECT_EQ(refUcode(long(p), PCM_A_LAW), pad35dB_ALaw_UcodeLookUpTable[u]) << u;
    }
}

// The formula pads as this test computes them: the single-precision
// factor, the product in double, one half where marked, truncation.
struct FormulaCase {
    PadTypes pad;
    PcmType law;
    bool gain;
    // Multiplies the level unless divide is set.
    float factor;
    // Adds 0.5 before truncation, which rounds to the nearest integer because levels here are not
    // negative.
    bool half;
    // Set only for the u-law 2.9 dB pad, which divides by the very factor its gain multiplies by.
    bool divide;
};

// Expands to two rows, one for each law, with divide off. It holds a bare comma between two braced
// groups, so it works only inside an initialiser list.
#define BOTH(pad, gain, k, half)                                                                   \
    {pad, PCM_MU_LAW, gain, k, half, false},                                                       \
    {                                                                                              \
        pad, PCM_A_LAW, gain, k, half, false                                                       \
    }

// Every pad row adds the half, but the gains of 2, 4, 5, 6 and 7 dB do not. For 6 dB the choice
// has no effect, since doubling an integer leaves no fraction.
const FormulaCase kFormulaCases[] = {
    BOTH(PAD_2DB, false, 0.794328213f, true),
    BOTH(PAD_2DB, true, 1.258925438f, false),
    {PAD_2_9DB_LUT, PCM_MU_LAW, false, 1.396368384f, true, true},
    {PAD_2_9DB_LUT, PCM_MU_LAW, true, 1.396368384f, true, false},
    BOTH(PAD_3DB, false, float(1 / std::sqrt(2.0)), true),
    BOTH(PAD_3DB, true, float(std::sqrt(2.0)), true),
    {PAD_3DB_ALT, PCM_A_LAW, false, float(1 / std::sqrt(2.0)), true, false},
    BOTH(PAD_3DB_ALT, true, float(std::sqrt(2.0)), true),
    {PAD_3_5DB, PCM_MU_LAW, false, 0.668343961f, true, false},
    {PAD_3_5DB, PCM_MU_LAW, true, 1.496235609f, true, false},
    BOTH(PAD_4DB, false, 0.630957305f, true),
    BOTH(PAD_4DB, true, 1.584893227f, false),
    BOTH(PAD_4_5DB, false, 0.595662117f, true),
    BOTH(PAD_4_5DB, true, 1.678804040f, true),
    BOTH(PAD_5DB, false, 0.562341332f, true),
    BOTH(PAD_5DB, true, 1.778279424f, false),
    BOTH(PAD_6DB, false, 0.5f, true),
    BOTH(PAD_6DB, true, 2.0f, false),
    BOTH(PAD_7DB, false, 0.446683586f, true),
    BOTH(PAD_7DB, true, 2.238721132f, false),
    BOTH(PAD_8DB, false, 0.398107171f, true),
    BOTH(PAD_8DB, true, 2.511886358f, true),
    {PAD_8DB_ALT, PCM_A_LAW, false, 0.398107171f, true, false},
    BOTH(PAD_8DB_ALT, true, 2.511886358f, true),
    BOTH(PAD_9DB, false, 0.354813397f, true),
    BOTH(PAD_9DB, true, 2.818382978f, true),
};

TEST(PcmLaws, FormulaPadsAreTheirFactorsForEveryUcode)
{
    for (const FormulaCase &c : kFormulaCases)
        for (int u = 0; u < 128; ++u) {
            const double x = refLinear(u, c.law);
            // For u-law ucode 127 and the 6 dB pad, the level 32124 times 0.5 plus 0.5 is 16062.5,
            // cut to 16062, which encodes as ucode 111. The 6 dB gain of the same ucode gives
            // 64248, which is clipped to 127.
            double p = c.divide ? x / double(c.factor) : double(c.factor) * x;
            if (c.half)
                p += 0.5;
            const int expected = refUcode(long(p), c.law);
            const uint8_t got = c.gain ? applyGainToUcodeSample(uint8_t(u), c.pad, c.law)
                                       : applyPadToUcodeSample(uint8_t(u), c.pad, c.law);
            EXPECT_EQ(expected, got) << getPadName(c.pad) << (c.gain ? " gain " : " pad ")
                                     << lawName(c.law) << " ucode " << u;
        }
}

TEST(PcmLaws, GainsWithTheHalfRoundAndOthersTruncate)
{
    // The 9 dB gain of ucode 120 passes the top of either law.
    for (PcmType law : kLaws)
        EXPECT_EQ(127, applyGainToUcodeSample(120, PAD_9DB, law));
    // Where the half moves the ucode, the 4 dB gain (no half) truncates
    // and the 4.5 dB gain (with it) rounds up.
    int truncatedAway = 0, roundedUp = 0;
    for (int u = 0; u < 128; ++u) {
        const double x = refLinear(u, PCM_MU_LAW);
        const double p = double(1.584893227f) * x;
        // For most levels the half changes the integer but not the ucode. Only ucodes where it
        // crosses a code boundary can show which rule is used, so the others are passed over.
        if (refUcode(long(p), PCM_MU_LAW) != refUcode(long(p + 0.5), PCM_MU_LAW)) {
            ++truncatedAway;
            EXPECT_EQ(refUcode(long(p), PCM_MU_LAW),
                      applyGainToUcodeSample(uint8_t(u), PAD_4DB, PCM_MU_LAW));
        }
        // The same search for a gain that adds the half; here the expected ucode is the one
        // computed with it.
        const double q = double(1.678804040f) * x;
        if (refUcode(long(q), PCM_MU_LAW) != refUcode(long(q + 0.5), PCM_MU_LAW)) {
            ++roundedUp;
            EXPECT_EQ(refUcode(long(q + 0.5), PCM_MU_LAW),
                      applyGainToUcodeSample(uint8_t(u), PAD_4_5DB, PCM_MU_LAW));
        }
    }
    // Without a single such ucode the loop would have compared nothing and the test would pass
    // empty.
    EXPECT_GT(truncatedAway + roundedUp, 0);
}

// Every member set: its Linear, Ucode and Pcm forms agree, and the
// dispatchers answer with them.
struct Members {
    // In each row exactly one of ucode and ucodeOneTable is set, and the other is null.
    PadTypes pad;
    int (*linear)(int, PcmType);
    uint8_t (*ucode)(uint8_t, PcmType);
    // Takes no law because one table answers for both.
    uint8_t (*ucodeOneTable)(uint8_t);
    uint8_t (*pcm)(uint8_t, PcmType);
    uint8_t (*gainUcode)(uint8_t, PcmType);
    uint8_t (*gainUcodeOneTable)(uint8_t);
    // Null marks a pad without gain members of its own; the loop below tests this field before
    // touching either gain ucode pointer.
    uint8_t (*gainPcm)(uint8_t, PcmType);
};

// The name is pasted behind "apply", so it may begin with a digit: 35Db gives
// apply35DbPadToLinearSample. A pad whose functions are spelled differently cannot use the macro.
#define LAW_SET(p, name)                                                                           \
    {                                                                                              \
        p, apply##name##PadToLinearSample, apply##name##PadToUcodeSample, nullptr,                 \
            apply##name##PadToPcmSample, apply##name##GainToUcodeSample, nullptr,                  \
            apply##name##GainToPcmSample                                                           \
    }
// For pads whose ucode functions ignore the law. The linear and PCM forms still take it, since
// they must decode and encode in that law.
#define ONE_TABLE_SET(p, name)                                                                     \
    {                                                                                              \
        p, apply##name##PadToLinearSample, nullptr, apply##name##PadToUcodeSample,                 \
            apply##name##PadToPcmSample, nullptr, apply##name##GainToUcodeSample,                  \
            apply##name##GainToPcmSample                                                           \
    }
// Leaves all three gain pointers null.
#define PAD_ONLY_SET(p, name)                                                                      \
    {                                                                                              \
        p, apply##name##PadToLinearSample, apply##name##PadToUcodeSample, nullptr,                 \
            apply##name##PadToPcmSample, nullptr, nullptr, nullptr                                 \
    }

// The 2.9 dB row is written out because its PCM gain is spelled with a small d, which the macro
// would not produce.
const Members kMembers[] = {
    LAW_SET(PAD_1DB, 1Db),
    LAW_SET(PAD_2DB, 2Db),
    {PAD_2_9DB_LUT, apply29DbPadToLinearSample, apply29DbPadToUcodeSample, nullptr,
     apply29DbPadToPcmSample, apply29DbGainToUcodeSample, nullptr, apply29dBGainToPcmSample},
    LAW_SET(PAD_3DB, 3Db),
    PAD_ONLY_SET(PAD_3DB_ALT, 3DbAlternative),
    ONE_TABLE_SET(PAD_3DB_ALT2, 3DbAlt2),
    LAW_SET(PAD_3_5DB, 35Db),
    LAW_SET(PAD_4DB, 4Db),
    LAW_SET(PAD_4_5DB, 45Db),
    LAW_SET(PAD_5DB, 5Db),
    LAW_SET(PAD_6DB, 6Db),
    ONE_TABLE_SET(PAD_6DB_ALT, 6DbAlt),
    LAW_SET(PAD_7DB, 7Db),
    LAW_SET(PAD_8DB, 8Db),
    PAD_ONLY_SET(PAD_8DB_ALT, 8DbAlt),
    LAW_SET(PAD_9DB, 9Db),
    ONE_TABLE_SET(PAD_9DB_ALT, 9DbAlt),
    ONE_TABLE_SET(PAD_12DB, 12Db),
};

TEST(PcmLaws, EachPadsLinearUcodeAndPcmMembersAgree)
{
    for (const Members &m : kMembers)
        for (PcmType law : kLaws)
            for (int u = 0; u < 128; ++u) {
                const uint8_t v = uint8_t(u);
                // This ucode result is the reference for the pad: the linear and PCM forms are
                // compared with it after conversion to their own domain.
                const uint8_t out = m.ucode ? m.ucode(v, law) : m.ucodeOneTable(v);
                // Builds the label only when a check fails, since the streamed part of an
                // expectation is not evaluated on success. That matters in a loop over every pad,
                // law and ucode.
                const auto where = [&] {
                    return std::string(getPadName(m.pad)) + " " + lawName(law) + " " +
                           std::to_string(u);
                };
                EXPECT_EQ(applyPadToUcodeSample(v, m.pad, law), out) << where();
                // A linear member takes a level and must return an exact G.711 level, not the raw
                // product.
                EXPECT_EQ(ucodeToLinear(out, law), m.linear(ucodeToLinear(v, law), law)) << where();
                EXPECT_EQ(ucodeToLinear(out, law),
                          applyPadToLinearSample(ucodeToLinear(v, law), m.pad, law))
                    << where();
                EXPECT_EQ(ucodeToPcm(out, law), m.pcm(ucodeToPcm(v, law), law)) << where();
                // Skips 3 dB Alt and 8 dB Alt; the next test covers their gains through the
                // dispatcher.
                if (m.gainPcm) {
                    const uint8_t g = m.gainUcode ? m.gainUcode(v, law) : m.gainUcodeOneTable(v);
                    EXPECT_EQ(applyGainToUcodeSample(v, m.pad, law), g) << where();
                    EXPECT_EQ(ucodeToPcm(g, law), m.gainPcm(ucodeToPcm(v, law), law)) << where();
                    // No linear gain pointer is kept in the row, so the dispatcher alone is
                    // checked for this form.
                    EXPECT_EQ(ucodeToLinear(g, law),
                              applyGainToLinearSample(ucodeToLinear(v, law), m.pad, law))
                        << where();
                }
            }
    // The u-law 1 dB functions have no law argument and no dispatcher entry, so their forms are
    // compared only with each other.
    for (int u = 0; u < 128; ++u) {
        const int x = ucodeToLinear(uint8_t(u), PCM_MU_LAW);
        const uint8_t p = apply1dBMuLawPadToUcodeSample(uint8_t(u));
        const uint8_t g = apply1dBMuLawGainToUcodeSample(uint8_t(u));
        EXPECT_EQ(ucodeToLinear(p, PCM_MU_LAW), apply1dBMuLawPadToLinearSample(x));
        EXPECT_EQ(ucodeToPcm(p, PCM_MU_LAW),
                  apply1dBMuLawPadToPcmSample(ucodeToPcm(uint8_t(u), PCM_MU_LAW)));
        EXPECT_EQ(ucodeToLinear(g, PCM_MU_LAW), apply1dBMuLawGainToLinearSample(x));
    }
}

TEST(PcmLaws, AlternativePadsBorrowTheirNeighbours)
{
    for (PcmType law : kLaws)
        for (int u = 0; u < 128; ++u) {
            const uint8_t v = uint8_t(u);
            const int x = ucodeToLinear(v, law);
            // The Alt pads have no gain of their own and must give the same result as the plain
            // pad in both laws.
            EXPECT_EQ(applyGainToUcodeSample(v, PAD_8DB, law),
                      applyGainToUcodeSample(v, PAD_8DB_ALT, law));
            EXPECT_EQ(applyGainToUcodeSample(v, PAD_3DB, law),
                      applyGainToUcodeSample(v, PAD_3DB_ALT, law));
            // Limited to A-law because the u-law 8 dB Alt pad reads its own table, which ends at
            // 105.
            if (law == PCM_A_LAW) {
                EXPECT_EQ(apply8DbPadToUcodeSample(v, law), apply8DbAltPadToUcodeSample(v, law));
                EXPECT_EQ(apply8DbPadToLinearSample(x, law), apply8DbAltPadToLinearSample(x, law));
                EXPECT_EQ(apply8DbPadToPcmSample(ucodeToPcm(v, law), law),
                          apply8DbAltPadToPcmSample(ucodeToPcm(v, law), law));
            }
        }
}

TEST(PcmLaws, NoPadAndUnknownPadsPassSamplesThrough)
{
    // Values such as -1 and 1000 would fall outside a table indexed by pad, so the dispatchers
    // have to fall through to the unchanged sample.
    const PadTypes pads[] = {PAD_NONE, PadTypes(19), PadTypes(25), PadTypes(-1), PadTypes(1000)};
    for (PadTypes pad : pads)
        for (PcmType law : kLaws) {
            for (int u = 0; u < 128; ++u) {
                EXPECT_EQ(u, applyPadToUcodeSample(uint8_t(u), pad, law));
                EXPECT_EQ(u, applyGainToUcodeSample(uint8_t(u), pad, law));
            }
            // 777, 1 and -3 are not G.711 levels. Getting them back shows that the sample is not
            // even decoded and encoded again on this path.
            for (int s : {-20000, -3, 0, 1, 777, 32124}) {
                EXPECT_EQ(s, applyPadToLinearSample(s, pad, law));
                EXPECT_EQ(s, applyGainToLinearSample(s, pad, law));
            }
        }
    EXPECT_STREQ("No Pad", getPadName(PAD_NONE));
    EXPECT_STREQ("Pad 2.9dB - LUT", getPadName(PAD_2_9DB_LUT));
    EXPECT_STREQ("Pad 12dB", getPadName(PAD_12DB));
    EXPECT_STREQ("Unsupported Pad", getPadName(PadTypes(19)));
    // The two fallbacks agree with each other, as 0 dB is a factor of 1.
    EXPECT_EQ(0.0f, getPadAttenuationDB(PadTypes(19)));
    EXPECT_EQ(1.0f, getPadAttenuationLinear(PadTypes(19)));
    // 6.0206 dB is a factor of 2, whereas the Alt pad has 2.0725, about 6.33 dB. The two pads are
    // not interchangeable.
    EXPECT_FLOAT_EQ(6.02059984f, getPadAttenuationDB(PAD_6DB));
    EXPECT_FLOAT_EQ(2.07252741f, getPadAttenuationLinear(PAD_6DB_ALT));
    // The linear factor is 10^(dB/20) for every pad.
    for (int p = 0; p < PAD_TYPE_COUNT; ++p)
        EXPECT_NEAR(std::pow(10.0, getPadAttenuationDB(PadTypes(p)) / 20),
                    getPadAttenuationLinear(PadTypes(p)), 1e-5)
            << p;
}

TEST(PcmLaws, FormulaLinearMembersKeepTheSignAndTableOnesDoNot)
{
    const int x = ucodeToLinear(90, PCM_MU_LAW);
    // Ucode 90 is the level 6652. Halved and encoded again it becomes 3388, so -6652 must give
    // -3388.
    EXPECT_EQ(-applyPadToLinearSample(x, PAD_6DB, PCM_MU_LAW),
              applyPadToLinearSample(-x, PAD_6DB, PCM_MU_LAW));
    // A table is indexed by ucode, which carries no sign, so a negative level comes back positive.
    EXPECT_EQ(applyPadToLinearSample(x, PAD_12DB, PCM_MU_LAW),
              applyPadToLinearSample(-x, PAD_12DB, PCM_MU_LAW));
    // The 6 dB gain drops the sign although it is a formula: 6652 and -6652 both give 13436.
    // Callers that need the sign must restore it themselves.
    EXPECT_EQ(applyGainToLinearSample(x, PAD_6DB, PCM_MU_LAW),
              applyGainToLinearSample(-x, PAD_6DB, PCM_MU_LAW));
}

TEST(PcmLaws, ConversionsAreSpandspsForEveryOctet)
{
    for (int o = 0; o < 256; ++o) {
        const uint8_t c = uint8_t(o);
        // An int argument selects the overload for levels and a uint8_t the one for ucodes, so the
        // casts decide which function is tested.
        EXPECT_EQ(ulaw_to_linear(alaw_to_ulaw(c)),
                  applyPcmConversion(int(alaw_to_linear(c)), PCM_CONVERSION_A_TO_MU));
        // u-law has two zeros; a level is encoded as its own code.
        const uint8_t u = linear_to_ulaw(ulaw_to_linear(c));
        // Octet 0x7F decodes to 0 and encodes again as 0xFF. Comparing with the conversion of the
        // raw octet would expect the negative side for it.
        EXPECT_EQ(alaw_to_linear(ulaw_to_alaw(u)),
                  applyPcmConversion(int(ulaw_to_linear(c)), PCM_CONVERSION_MU_TO_A));
        // The opposite of a u-law to A-law conversion is A-law to u-law, hence the same expected
        // value as the first check.
        EXPECT_EQ(ulaw_to_linear(alaw_to_ulaw(c)),
                  applyOppositePcmConversion(int(alaw_to_linear(c)), PCM_CONVERSION_MU_TO_A));
        // Ucodes describe positive octets only, which are those with bit 7 set.
        if (o & 0x80) {
            EXPECT_EQ(pcmToUcode(alaw_to_ulaw(c), PCM_MU_LAW),
                      applyPcmConversion(pcmToUcode(c, PCM_A_LAW), PCM_CONVERSION_A_TO_MU));
            EXPECT_EQ(pcmToUcode(ulaw_to_alaw(c), PCM_A_LAW),
                      applyPcmConversion(pcmToUcode(c, PCM_MU_LAW), PCM_CONVERSION_MU_TO_A));
        }
    }
    EXPECT_EQ(PCM_MU_LAW, convertPcmType(PCM_A_LAW, PCM_CONVERSION_A_TO_MU));
    EXPECT_EQ(PCM_A_LAW, convertPcmType(PCM_MU_LAW, PCM_CONVERSION_MU_TO_A));
    EXPECT_EQ(PCM_A_LAW, convertPcmType(PCM_A_LAW, PCM_CONVERSION_NONE));
    EXPECT_EQ(77, applyPcmConversion(uint8_t(77), PCM_CONVERSION_NONE));
}

TEST(PcmLaws, AConversionAndItsOppositeChangeOnlyTheKnownUcodes)
{
    std::set<int> aChanged, uChanged;
    for (int u = 0; u < 128; ++u) {
        const uint8_t v = uint8_t(u);
        // Both calls name the same direction; the second one turns it round itself, so the pair is
        // a round trip.
        if (applyOppositePcmConversion(applyPcmConversion(v, PCM_CONVERSION_A_TO_MU),
                                       PCM_CONVERSION_A_TO_MU) != u)
            aChanged.insert(u);
        if (applyOppositePcmConversion(applyPcmConversion(v, PCM_CONVERSION_MU_TO_A),
                                       PCM_CONVERSION_MU_TO_A) != u)
            uChanged.insert(u);
    }
    // G.711's tables change A-law ucode 80 (u-law 80 maps to A-law 79,
    // the nearer level), not 79.
    EXPECT_EQ((std::set<int>{25, 27, 29, 31, 44, 46, 62, 80}), aChanged);
    // Near zero u-law steps by 8 and A-law by 16, so ucodes 0 and 1 share one A-law code, which
    // comes back as 1. The same happens up to the pair 14 and 15.
    EXPECT_EQ((std::set<int>{0, 2, 4, 6, 8, 10, 12, 14}), uChanged);
}

TEST(PcmLaws, RobbedBitsActOnTheULawLsbOnly)
{
    // The u-law octet is the inverse of the ucode, so a line bit forced to 1 clears the ucode's
    // last bit: ucode 5 is octet 0xFA, which becomes 0xFB, ucode 4.
    EXPECT_EQ(4, applyRbs1ToUcodeSample(5, PCM_MU_LAW));
    EXPECT_EQ(5, applyRbs0ToUcodeSample(4, PCM_MU_LAW));
    EXPECT_EQ(4, applyRbsToUcodeSample(5, PCM_MU_LAW));
    for (int o = 0; o < 256; ++o) {
        const uint8_t c = uint8_t(o);
        const int s = ulaw_to_linear(c);
        const uint8_t e = linear_to_ulaw(s); // the level's own code (two zeros)
        EXPECT_EQ(c ^ 1, applyRbsToPcmSample(c, PCM_MU_LAW));
        EXPECT_EQ(c | 1, applyRbs1ToPcmSample(c, PCM_MU_LAW));
        EXPECT_EQ(c & 0xFE, applyRbs0ToPcmSample(c, PCM_MU_LAW));
        // The linear form encodes the level first and so sees 0xFF for either zero. Using c in
        // place of e would fail for octet 0x7F.
        EXPECT_EQ(ulaw_to_linear(e ^ 1), applyRbsToLinearSample(s, PCM_MU_LAW));
        EXPECT_EQ(ulaw_to_linear(e | 1), applyRbs1ToLinearSample(s, PCM_MU_LAW));
        EXPECT_EQ(ulaw_to_linear(e & 0xFE), applyRbs0ToLinearSample(s, PCM_MU_LAW));
        // A-law samples must come through all three variants unchanged, in PCM and linear form
        // alike.
        EXPECT_EQ(c, applyRbsToPcmSample(c, PCM_A_LAW));
        EXPECT_EQ(c, applyRbs1ToPcmSample(c, PCM_A_LAW));
        EXPECT_EQ(c, applyRbs0ToPcmSample(c, PCM_A_LAW));
        const int a = alaw_to_linear(c);
        EXPECT_EQ(a, applyRbsToLinearSample(a, PCM_A_LAW));
        EXPECT_EQ(a, applyRbs1ToLinearSample(a, PCM_A_LAW));
        EXPECT_EQ(a, applyRbs0ToLinearSample(a, PCM_A_LAW));
        EXPECT_EQ(a, applyBetaCodecCodingToLinearSample(a, PCM_A_LAW));
        // Even where A-law leaves the bit alone, the ucode form drops bit 7: an input of 200
        // returns 72.
        EXPECT_EQ(o & 0x7F, applyRbs1ToUcodeSample(c, PCM_A_LAW));
    }
    for (int u = 0; u < 128; ++u) {
        // On the line: the ucode's octet with its LSB changed.
        const uint8_t o = ucodeToPcm(uint8_t(u), PCM_MU_LAW);
        EXPECT_EQ(pcmToUcode(o | 1, PCM_MU_LAW), applyRbs1ToUcodeSample(uint8_t(u), PCM_MU_LAW));
        EXPECT_EQ(pcmToUcode(o & 0xFE, PCM_MU_LAW), applyRbs0ToUcodeSample(uint8_t(u), PCM_MU_LAW));
    }
}

TEST(PcmLaws, CodecCodingHalvesTheSumTowardZero)
{
    for (int o = 0; o < 256; ++o) {
        const int s = ulaw_to_linear(uint8_t(o));
        // The twin is the level whose octet differs only in the last bit. For 32124 it is 31100,
        // and the coded result is their mean, 31612, which is not itself a G.711 level.
        const int twin = ulaw_to_linear(uint8_t(linear_to_ulaw(s) ^ 1));
        EXPECT_EQ(int(std::trunc((s + twin) / 2.0)),
                  applyBetaCodecCodingToLinearSample(s, PCM_MU_LAW))
            << o;
        // The dispatcher must match the direct call for beta coding and return the sample
        // untouched for none.
        EXPECT_EQ(applyBetaCodecCodingToLinearSample(s, PCM_MU_LAW),
                  applyCodecCodingToLinearSample(s, CODEC_CODING_BETA, PCM_MU_LAW));
        EXPECT_EQ(s, applyCodecCodingToLinearSample(s, CODEC_CODING_NONE, PCM_MU_LAW));
    }
}

TEST(PcmLaws, GenericFactorFormsDivideOrMultiplyAndRoundHalfUp)
{
    for (PcmType law : kLaws)
        for (int u = 0; u < 128; ++u) {
            const double x = refLinear(u, law);
            // A float as the second argument selects the overload with a free factor instead of a
            // pad type. The factor is linear, not in dB.
            EXPECT_EQ(refUcode(long(x / double(1.25f) + 0.5), law),
                      applyPadToUcodeSample(uint8_t(u), 1.25f, law));
            // For u-law ucode 127 the product is 40155, so this case also covers clipping at the
            // top.
            EXPECT_EQ(refUcode(long(x * double(1.25f) + 0.5), law),
                      applyGainToUcodeSample(uint8_t(u), 1.25f, law));
            // A negative level is requantised with its sign, through the
            // core's G.711 (its negative A-law side differs from spandsp's).
            const int r = int(x / double(1.25f) + 0.5);
            EXPECT_EQ(law ? alaw2linear(linear2alaw(int16_t(-r)))
                          : -refLinear(refUcode(r, law), law),
                      applyPadToLinearSample(-int(x), 1.25f, law));
            // Only positive levels are given to the linear gain here.
            EXPECT_EQ(refLinear(refUcode(long(x * double(1.25f) + 0.5), law), law),
                      applyGainToLinearSample(int(x), 1.25f, law));
        }
}

} // namespace
