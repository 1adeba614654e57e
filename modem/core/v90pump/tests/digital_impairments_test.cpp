// The impairments record: its laws kept in step, the robbed-bit treatment
// per position, the downstream model on ucodes and levels for every kind,
// twins, and the upstream inverse.
#include "v90pump/pcm/digital_impairments.h"
#include "v90pump/pcm/pcm_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

// Checks V90DigitalImpairments, the record of what a digital network does to PCM codes, by setting
// up a fresh record in each test and comparing its answers with values worked out separately. The
// setters fill in law, conversions, pad, robbed-bit flags and codec coding; the record derives
// from them the laws around the pad and the treatment of each of six positions. The downstream and
// upstream calls then use that state on ucodes or on linear levels. Expected results come from the
// library's tables and single-step functions, chained by expectedLevel for the general downstream
// case. No state passes between tests.
std::unique_ptr<V90DigitalImpairments> record()
{
    return std::unique_ptr<V90DigitalImpairments>(new V90DigitalImpairments);
}

const uint32_t kNone[6] = {};

// The level test loops over this list, so a kind left out here is not compared with expectedLevel.
const RbsTypes kAllKinds[] = {RBS_NONE,
                              RBS_UNKNOWN_BEFORE_PAD,
                              RBS_UNKNOWN_AFTER_PAD,
                              RBS_UNKNOWN_BEFORE_AND_AFTER_PAD,
                              RBS_ONE_BEFORE_PAD,
                              RBS_ONE_AFTER_PAD,
                              RBS_ONE_BEFORE_AND_AFTER_PAD,
                              RBS_ZERO_BEFORE_PAD,
                              RBS_ZERO_AFTER_PAD,
                              RBS_ZERO_BEFORE_AND_AFTER_PAD,
                              RBS_CODEC_CODING};

TEST(DigitalImpairments, AFreshRecordIsAClearULawNetwork)
{
    auto r = record();
    EXPECT_EQ(RBS_TYPE_EITHER_VALUE, r->getRbsType());
    EXPECT_EQ(PCM_MU_LAW, r->getPcmTypeBeforePad());
    EXPECT_EQ(PCM_MU_LAW, r->getPcmTypeAfterPad());
    for (unsigned p = 0; p < 6; ++p)
        EXPECT_EQ(RBS_TYPE_EITHER_VALUE, r->getRbsType(p));
    // Without robbed bits every code arrives as sent; the robbed-bit kinds
    // still act on the position they are asked for.
    for (int u = 0; u < 128; ++u) {
        // The argument's type picks the overload: a uint8_t is taken as a ucode and gives a ucode,
        // an int is taken as a linear level and gives a level. Dropping the cast would silently
        // test the other model.
        const uint8_t v = uint8_t(u);
        const int x = ucodeToLinear(v, PCM_MU_LAW);
        for (RbsTypes k : {RBS_NONE, RBS_CODEC_CODING}) {
            EXPECT_EQ(u, r->applyDigitalImpairment(v, k));
            EXPECT_EQ(u, r->applyDigitalImpairmentUpStream(v));
            EXPECT_EQ(x, r->applyDigitalImpairmentUpStream(x));
        }
        EXPECT_EQ(x, r->applyDigitalImpairment(x, RBS_NONE));
        // An unknown robbed bit is modelled as a flip of the ucode's lowest bit, so 4 becomes 5
        // and 5 becomes 4.
        EXPECT_EQ(u ^ 1, r->applyDigitalImpairment(v, RBS_UNKNOWN_BEFORE_PAD));
        // A bit robbed to 0 sets the ucode's lowest bit, because u-law octets carry the code
        // inverted: 4 becomes 5 and 5 stays 5.
        EXPECT_EQ(u | 1, r->applyDigitalImpairment(v, RBS_ZERO_AFTER_PAD));
    }
}

TEST(DigitalImpairments, EverySetterKeepsTheDerivedLawsInStep)
{
    auto r = record();
    r->setModulatorPcmType(PCM_A_LAW);
    EXPECT_EQ(PCM_A_LAW, r->getPcmTypeBeforePad());
    EXPECT_EQ(PCM_A_LAW, r->getPcmTypeAfterPad());
    // The modulator stays A-law; only the laws derived from it move. With no conversion after the
    // pad, the law after it follows the law before it, so both turn to u-law here.
    r->setPcmConversionBeforePad(PCM_CONVERSION_A_TO_MU);
    EXPECT_EQ(PCM_MU_LAW, r->getPcmTypeBeforePad());
    EXPECT_EQ(PCM_MU_LAW, r->getPcmTypeAfterPad());
    r->setPcmConversionAfterPad(PCM_CONVERSION_MU_TO_A);
    EXPECT_EQ(PCM_MU_LAW, r->getPcmTypeBeforePad());
    EXPECT_EQ(PCM_A_LAW, r->getPcmTypeAfterPad());
    // Taking the first conversion away must bring back the modulator's own law, which shows that
    // the derived law is worked out again from the modulator's law and not from its last value.
    r->setPcmConversionBeforePad(PCM_CONVERSION_NONE);
    EXPECT_EQ(PCM_A_LAW, r->getPcmTypeBeforePad());

    // The two patterns differ at position 5 only, robbed there but not fixed, so a getter or a
    // copy that mixed up the two arrays before the pad would fail the comparison.
    const uint32_t robbed[6] = {0, 0, 1, 0, 0, 1}, fixed[6] = {0, 0, 1, 0, 0, 0};
    r->setRbsBeforePad(robbed);
    r->setRbsFixedBeforePad(fixed);
    r->setRbsAfterPad(fixed);
    r->setPadType(PAD_6DB);
    r->setCodecCodingType(CODEC_CODING_BETA);
    r->setRbsType(RBS_TYPE_FIXED_WHERE_KNOWN);
    auto copy = record();
    copy->copyDigitalImpairments(*r);
    uint32_t got[6];
    copy->getRbsBeforePad(got);
    EXPECT_EQ(0, memcmp(robbed, got, sizeof got));
    copy->getRbsFixedBeforePad(got);
    EXPECT_EQ(0, memcmp(fixed, got, sizeof got));
    copy->getRbsAfterPad(got);
    EXPECT_EQ(0, memcmp(fixed, got, sizeof got));
    copy->getRbsFixedAfterPad(got);
    EXPECT_EQ(0, memcmp(kNone, got, sizeof got));
    EXPECT_EQ(PCM_A_LAW, copy->getModulatorPcmType());
    EXPECT_EQ(PCM_CONVERSION_MU_TO_A, copy->getPcmConversionAfterPad());
    // A fresh record has u-law here, so this holds only if the copy carries the derived law over
    // or works it out again.
    EXPECT_EQ(PCM_A_LAW, copy->getPcmTypeAfterPad());
    EXPECT_EQ(PAD_6DB, copy->getPadType());
    EXPECT_EQ(CODEC_CODING_BETA, copy->getCodecCodingType());
    EXPECT_EQ(RBS_TYPE_FIXED_WHERE_KNOWN, copy->getRbsType());
    r->reset();
    r->getRbsBeforePad(got);
    EXPECT_EQ(0, memcmp(kNone, got, sizeof got));
    EXPECT_EQ(PCM_MU_LAW, r->getPcmTypeAfterPad());
}

TEST(DigitalImpairments, RbsTypeFollowsTheLawAndThePad)
{
    struct Case {
        PcmType law;
        PadTypes pad;
        RbsType expected;
    } cases[] = {
        {PCM_MU_LAW, PAD_NONE, RBS_TYPE_FIXED_WHERE_KNOWN},
        {PCM_MU_LAW, PAD_3DB, RBS_TYPE_FIXED_WHERE_KNOWN},
        {PCM_MU_LAW, PAD_6DB, RBS_TYPE_FIXED_WHERE_KNOWN},
        {PCM_MU_LAW, PAD_3DB_ALT, RBS_TYPE_EITHER_VALUE},
        {PCM_MU_LAW, PAD_1DB, RBS_TYPE_EITHER_VALUE},
        {PCM_A_LAW, PAD_NONE, RBS_TYPE_EITHER_VALUE},
    };
    for (const Case &c : cases) {
        auto r = record();
        r->setModulatorPcmType(c.law);
        r->setPadType(c.pad);
        // Without an argument the setter chooses the type from the law and the pad, so both have
        // to be set before this call.
        r->setRbsType();
        EXPECT_EQ(c.expected, r->getRbsType()) << c.pad;
    }
}

// Each case puts its four flags on position 2 alone. A position robbed both before and after the
// pad needs both fixed flags: {1, 1, 1, 0} falls back to either value. A fixed flag without its
// robbed flag, as in {0, 1, 0, 1}, counts for nothing.
TEST(DigitalImpairments, APositionIsFixedOnlyWhereEveryRobbedBitIsKnown)
{
    struct Case {
        uint32_t before, fixedBefore, after, fixedAfter;
        RbsType withType0;
    } cases[] = {
        {1, 1, 0, 0, RBS_TYPE_FIXED_WHERE_KNOWN}, {1, 0, 0, 0, RBS_TYPE_EITHER_VALUE},
        {0, 0, 1, 1, RBS_TYPE_FIXED_WHERE_KNOWN}, {1, 1, 1, 0, RBS_TYPE_EITHER_VALUE},
        {1, 1, 1, 1, RBS_TYPE_FIXED_WHERE_KNOWN}, {0, 1, 0, 1, RBS_TYPE_EITHER_VALUE},
    };
    for (const Case &c : cases) {
        auto r = record();
        uint32_t b[6] = {}, fb[6] = {}, a[6] = {}, fa[6] = {};
        b[2] = c.before, fb[2] = c.fixedBefore, a[2] = c.after, fa[2] = c.fixedAfter;
        r->setRbsBeforePad(b);
        r->setRbsFixedBeforePad(fb);
        r->setRbsAfterPad(a);
        r->setRbsFixedAfterPad(fa);
        r->setRbsType(RBS_TYPE_FIXED_WHERE_KNOWN);
        EXPECT_EQ(c.withType0, r->getRbsType(2u));
        EXPECT_EQ(RBS_TYPE_EITHER_VALUE, r->getRbsType(1u));
        // Positions run from 0 to 5; one past the end answers either value.
        EXPECT_EQ(RBS_TYPE_EITHER_VALUE, r->getRbsType(6u));
        // The record's overall type overrules the flags: with either value set, even a position
        // whose robbed bits are all known is not treated as fixed.
        r->setRbsType(RBS_TYPE_EITHER_VALUE);
        EXPECT_EQ(RBS_TYPE_EITHER_VALUE, r->getRbsType(2u));
    }
}

// The downstream model step by step, written out here from the library's
// operations, for a network with conversions, a pad and codec coding.
int expectedLevel(const V90DigitalImpairments &r, int s, RbsTypes k)
{
    // The pad and the robbed bits on both sides of it work in this law, since the second
    // conversion comes after all of them.
    const PcmType law = r.getPcmTypeBeforePad();
    const auto pad = [&](int x) { return applyPadToLinearSample(x, r.getPadType(), law); };
    int x = applyPcmConversion(s, r.getPcmConversionBeforePad());
    if (k == RBS_NONE || k == RBS_CODEC_CODING) {
        x = applyPcmConversion(pad(x), r.getPcmConversionAfterPad());
        // This kind applies the beta coding whatever the record's coding type says; the robbed
        // kinds below go by that type.
        return k == RBS_CODEC_CODING ? applyBetaCodecCodingToLinearSample(x, r.getPcmTypeAfterPad())
                                     : x;
    }
    int (*const ops[])(int, PcmType) = {applyRbsToLinearSample, applyRbs1ToLinearSample,
                                        applyRbs0ToLinearSample};
    // Kinds 1 to 9 are three groups of three: the group picks the operation, the place in the
    // group picks the side of the pad. Kind 5 gives (5 - 1) / 3 = 1, a bit forced to 1, and (5 -
    // 1) % 3 = 1, after the pad only. Renumbering RbsTypes would break this arithmetic.
    const auto op = ops[(k - 1) / 3];
    const int where = (k - 1) % 3; // 0 before, 1 after, 2 both
    if (where != 1)
        x = op(x, law);
    x = pad(x);
    if (where != 0)
        x = op(x, law);
    return applyCodecCodingToLinearSample(applyPcmConversion(x, r.getPcmConversionAfterPad()),
                                          r.getCodecCodingType(), PCM_MU_LAW);
}

TEST(DigitalImpairments, LevelsFollowConversionsPadRobbedBitsAndCoding)
{
    const PcmConversion conversions[] = {PCM_CONVERSION_NONE, PCM_CONVERSION_A_TO_MU,
                                         PCM_CONVERSION_MU_TO_A};
    for (PcmType law : {PCM_MU_LAW, PCM_A_LAW})
        for (PcmConversion after : conversions)
            for (CodecCodingType coding : {CODEC_CODING_NONE, CODEC_CODING_BETA}) {
                auto r = record();
                r->setModulatorPcmType(law);
                // An A-law modulator is converted to u-law first, so the pad and the robbed bits
                // see u-law in both runs, while the level sent below is still taken from the
                // modulator's own law.
                r->setPcmConversionBeforePad(law == PCM_A_LAW ? PCM_CONVERSION_A_TO_MU
                                                              : PCM_CONVERSION_NONE);
                r->setPcmConversionAfterPad(after);
                r->setPadType(PAD_3DB);
                r->setCodecCodingType(coding);
                for (RbsTypes k : kAllKinds)
                    for (int u = 0; u < 128; ++u) {
                        const int s = ucodeToLinear(uint8_t(u), law);
                        EXPECT_EQ(expectedLevel(*r, s, k), r->applyDigitalImpairment(s, k))
                            << "kind " << k << " ucode " << u;
                    }
            }
}

TEST(DigitalImpairments, KindZeroNeverCodesAndRobbedKindsDo)
{
    auto r = record();
    r->setCodecCodingType(CODEC_CODING_BETA);
    int coded = 0;
    for (int u = 1; u < 128; ++u) {
        const int s = ucodeToLinear(uint8_t(u), PCM_MU_LAW);
        EXPECT_EQ(s, r->applyDigitalImpairment(s, RBS_NONE));
        const int flipped = applyRbsToLinearSample(s, PCM_MU_LAW);
        EXPECT_EQ(applyBetaCodecCodingToLinearSample(flipped, PCM_MU_LAW),
                  r->applyDigitalImpairment(s, RBS_UNKNOWN_BEFORE_PAD));
        // Counts the levels that the coding really changes. The equality above would also hold if
        // the coding did nothing; the count rules that out by asking for more than 100 of the 127
        // codes.
        coded += r->applyDigitalImpairment(s, RBS_UNKNOWN_BEFORE_PAD) != flipped;
    }
    EXPECT_GT(coded, 100);
}

TEST(DigitalImpairments, AULawModulatorsOneDbPadUsesItsOwnTables)
{
    auto r = record();
    r->setPadType(PAD_1DB);
    for (int u = 0; u < 128; ++u) {
        const uint8_t v = uint8_t(u);
        EXPECT_EQ(pad1dB_MuLaw_UcodeLookUpTable[u], r->applyDigitalImpairment(v, RBS_NONE));
        EXPECT_EQ(gain1dB_MuLaw_UcodeLookUpTable[u], r->applyDigitalImpairmentUpStream(v));
        const int x = ucodeToLinear(v, PCM_MU_LAW);
        EXPECT_EQ(apply1dBMuLawPadToLinearSample(x), r->applyDigitalImpairment(x, RBS_NONE));
        // Kind 10 is kind 0 here.
        EXPECT_EQ(apply1dBMuLawPadToLinearSample(x),
                  r->applyDigitalImpairment(x, RBS_CODEC_CODING));
        EXPECT_EQ(apply1dBMuLawGainToLinearSample(x), r->applyDigitalImpairmentUpStream(x));
    }
}

TEST(DigitalImpairments, AnALawCallWithAULawOneDbSegment)
{
    auto r = record();
    r->setModulatorPcmType(PCM_A_LAW);
    r->setPcmConversionBeforePad(PCM_CONVERSION_A_TO_MU);
    r->setPadType(PAD_1DB);
    r->setPcmConversionAfterPad(PCM_CONVERSION_MU_TO_A);
    for (int u = 0; u < 128; ++u) {
        const uint8_t v = uint8_t(u);
        // Upstream, a single table takes an A-law ucode to an A-law ucode, with both conversions
        // and the gain already in it. Downstream is checked as three separate steps.
        EXPECT_EQ(gain1dBUcodeLookUpTableAMuALaw[u], r->applyDigitalImpairmentUpStream(v));
        const uint8_t inMu = applyPcmConversion(v, PCM_CONVERSION_A_TO_MU);
        EXPECT_EQ(applyPcmConversion(pad1dBUcodeLookUpTableMuLaw[inMu], PCM_CONVERSION_MU_TO_A),
                  r->applyDigitalImpairment(v, RBS_NONE));
    }
}

TEST(DigitalImpairments, TwinsAreTheCodesRobbedBitsMerge)
{
    auto r = record();
    r->setPadType(PAD_6DB);
    for (int a = 0; a < 128; ++a)
        for (int b = 0; b < 128; ++b) {
            const uint8_t ua = uint8_t(a), ub = uint8_t(b);
            const bool before = b == (a ^ 1);
            // The twin after the pad is judged on the padded codes, not on the sent ones, so two
            // ucodes can be twins here without differing in just their lowest bit.
            const bool after = applyPadToUcodeSample(ub, PAD_6DB, PCM_MU_LAW) ==
                               (applyPadToUcodeSample(ua, PAD_6DB, PCM_MU_LAW) ^ 1);
            EXPECT_EQ(before, r->isRbsTwins(ua, ub, RBS_UNKNOWN_BEFORE_PAD));
            EXPECT_EQ(after, r->isRbsTwins(ua, ub, RBS_UNKNOWN_AFTER_PAD));
            EXPECT_EQ(before || after, r->isRbsTwins(ua, ub, RBS_UNKNOWN_BEFORE_AND_AFTER_PAD));
            // A forced bit has one known value, so this kind reports no twins, not even for pairs
            // such as 40 and 41.
            EXPECT_FALSE(r->isRbsTwins(ua, ub, RBS_ONE_BEFORE_PAD));
        }
    // In A-law nothing is robbed: a code is its own twin only.
    r->setModulatorPcmType(PCM_A_LAW);
    // In u-law the loop above expects a code not to be its own twin before the pad, since a never
    // equals a ^ 1; A-law turns that answer round.
    EXPECT_TRUE(r->isRbsTwins(40, 40, RBS_UNKNOWN_BEFORE_PAD));
    EXPECT_FALSE(r->isRbsTwins(40, 41, RBS_UNKNOWN_BEFORE_PAD));
}

} // namespace
