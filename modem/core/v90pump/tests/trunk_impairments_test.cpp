// The pump's model of the digital network against a trunk built apart:
// for networks of pads, law conversions, robbed bits and codec coding,
// what the model predicts for every ucode in positions 0, 2 and 5 is what
// the trunk delivers, and the upstream inverse's ucode, sent through the
// trunk, arrives as asked where the pad can deliver it.
#include "trunk_stages.h"
#include "v90pump/pcm/digital_impairments.h"

#include <gtest/gtest.h>
#include <hw/trunk.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

namespace
{

// One network: the far end (the pump) in `law`, conversions and a pad, the
// robbed bits of one position before or after the pad, codec coding.
struct Network {
    PcmType law;
    PcmConversion before;
    PadTypes pad;
    PcmConversion after;
    char rbsBefore; // 0 none, '1', '0' or 'r'
    char rbsAfter;
    bool coding;
};

const char *conversion_stage(PcmConversion c)
{
    return c == PCM_CONVERSION_A_TO_MU ? "a2u" : c == PCM_CONVERSION_MU_TO_A ? "u2a" : "";
}

std::string trunk_text(MapFiles &maps, const Network &n, int position)
{
    const PcmType padLaw = convertPcmType(n.law, n.before);
    std::vector<std::string> down;
    if (n.before)
        down.push_back(conversion_stage(n.before));
    if (n.rbsBefore)
        down.push_back("rbs=" + std::to_string(position) + ":" + n.rbsBefore);
    if (n.pad)
        down.push_back(pad_stage(maps, n.pad, padLaw, n.law == PCM_MU_LAW && n.pad == PAD_1DB));
    if (n.rbsAfter)
        down.push_back("rbs=" + std::to_string(position) + ":" + n.rbsAfter);
    if (n.after)
        down.push_back(conversion_stage(n.after));
    std::string text = std::string("law=") + (n.law == PCM_A_LAW ? "a" : "mu");
    if (!down.empty()) {
        text += ",down=";
        for (size_t i = 0; i < down.size(); ++i)
            text += (i ? "+" : "") + down[i];
    }
    // Upstream back into the far end's law.
    const PcmType cardLaw = convertPcmType(padLaw, n.after);
    if (cardLaw != n.law)
        text += cardLaw == PCM_MU_LAW ? ",up=u2a" : ",up=a2u";
    if (n.coding)
        text += ",coding=1";
    return text;
}

// The model's kind for a robbed position, with the bit the trunk forces
// (a random bit is one of the two forced kinds).
RbsTypes kind_of(char before, char after, char forced)
{
    const auto one = [&](char c) { return c == 'r' ? forced : c; };
    const char b = before ? one(before) : 0, a = after ? one(after) : 0;
    if (!b && !a)
        return RBS_NONE;
    const char bit = b ? b : a;
    const int base = bit == '1' ? RBS_ONE_BEFORE_PAD : RBS_ZERO_BEFORE_PAD;
    return RbsTypes(base + (b && a ? 2 : b ? 0 : 1));
}

std::unique_ptr<V90DigitalImpairments> model(const Network &n, int position)
{
    std::unique_ptr<V90DigitalImpairments> r(new V90DigitalImpairments);
    r->setModulatorPcmType(n.law);
    r->setPcmConversionBeforePad(n.before);
    r->setPadType(n.pad);
    r->setPcmConversionAfterPad(n.after);
    r->setCodecCodingType(n.coding ? CODEC_CODING_BETA : CODEC_CODING_NONE);
    uint32_t before[6] = {}, after[6] = {};
    before[position] = n.rbsBefore != 0;
    after[position] = n.rbsAfter != 0;
    r->setRbsBeforePad(before);
    r->setRbsAfterPad(after);
    return r;
}

// Every ucode in positions 0, 2 and 5 through the trunk and the model.
void check(const Network &n)
{
    MapFiles maps;
    for (int position : {0, 2, 5}) {
        const std::string text = trunk_text(maps, n, position);
        hw::TrunkSettings settings;
        std::string error;
        ASSERT_TRUE(hw::parse_trunk_settings(text, settings, error)) << text << ": " << error;
        hw::DigitalTrunk trunk(settings, 7);
        const auto r = model(n, position);
        for (int u = 0; u < 128; ++u)
            for (int p = 0; p < 6; ++p) {
                const uint8_t octet = ucodeToPcm(uint8_t(u), n.law);
                const int got =
                    trunk.card_decode(trunk.down_octet(octet, uint64_t(p)), uint64_t(p));
                const int level = ucodeToLinear(uint8_t(u), n.law);
                const bool robbed = p == position && (n.rbsBefore || n.rbsAfter);
                std::set<int> expected;
                for (char forced : {'1', '0'}) {
                    const RbsTypes k = robbed ? kind_of(n.rbsBefore, n.rbsAfter, forced) : RBS_NONE;
                    expected.insert(r->applyDigitalImpairment(level, k));
                    if (!n.coding) {
                        // The ucode form names the same level.
                        const uint8_t out = r->applyDigitalImpairment(uint8_t(u), k);
                        EXPECT_EQ(r->applyDigitalImpairment(level, k),
                                  ucodeToLinear(out, r->getPcmTypeAfterPad()))
                            << text << " ucode " << u;
                    }
                    if (n.rbsBefore != 'r' && n.rbsAfter != 'r')
                        break;
                }
                EXPECT_TRUE(expected.count(got))
                    << text << " ucode " << u << " position " << p << " got " << got << " expected "
                    << *expected.begin();
            }
    }
}

TEST(TrunkImpairments, EveryPadWithAULawAndAnALawFarEnd)
{
    for (PcmType law : {PCM_MU_LAW, PCM_A_LAW})
        for (int pad = 0; pad < PAD_TYPE_COUNT; ++pad)
            check({law, PCM_CONVERSION_NONE, PadTypes(pad), PCM_CONVERSION_NONE, 0, 0, false});
}

TEST(TrunkImpairments, ConversionsBeforeAndAfterThePad)
{
    const PadTypes pads[] = {PAD_NONE, PAD_1DB, PAD_3DB, PAD_6DB, PAD_7DB, PAD_12DB};
    for (PadTypes pad : pads) {
        check({PCM_A_LAW, PCM_CONVERSION_A_TO_MU, pad, PCM_CONVERSION_NONE, 0, 0, false});
        check({PCM_A_LAW, PCM_CONVERSION_A_TO_MU, pad, PCM_CONVERSION_MU_TO_A, 0, 0, false});
        // A u-law modulator's 1 dB pad is always its u-law table: the model
        // has no A-law segment for it.
        if (pad != PAD_1DB)
            check({PCM_MU_LAW, PCM_CONVERSION_MU_TO_A, pad, PCM_CONVERSION_A_TO_MU, 0, 0, false});
        check({PCM_MU_LAW, PCM_CONVERSION_NONE, pad, PCM_CONVERSION_MU_TO_A, 0, 0, false});
    }
}

TEST(TrunkImpairments, RobbedBitsOfEveryKindInPositionsZeroTwoAndFive)
{
    const char bits[] = {'1', '0', 'r'};
    for (PadTypes pad : {PAD_NONE, PAD_3DB, PAD_6DB, PAD_9DB_ALT})
        for (char bit : bits) {
            check({PCM_MU_LAW, PCM_CONVERSION_NONE, pad, PCM_CONVERSION_NONE, bit, 0, false});
            check({PCM_MU_LAW, PCM_CONVERSION_NONE, pad, PCM_CONVERSION_NONE, 0, bit, false});
            // Two random bits are independent; the model's kinds force one
            // value on both, so a random position is robbed once only.
            if (bit != 'r')
                check({PCM_MU_LAW, PCM_CONVERSION_NONE, pad, PCM_CONVERSION_NONE, bit, bit, false});
        }
    // An A-law call through a u-law segment with robbed bits.
    check({PCM_A_LAW, PCM_CONVERSION_A_TO_MU, PAD_3DB, PCM_CONVERSION_MU_TO_A, '1', 0, false});
}

TEST(TrunkImpairments, CodecCodingAtTheRobbedPositions)
{
    for (PadTypes pad : {PAD_NONE, PAD_6DB})
        for (char bit : {'1', '0', 'r'})
            check({PCM_MU_LAW, PCM_CONVERSION_NONE, pad, PCM_CONVERSION_NONE, bit, 0, true});
}

// Every pad of both laws: the upstream inverse's ucode, sent through the
// trunk, arrives as asked wherever the pad can deliver the ucode; the
// rest, where a gain does not invert its pad exactly, are listed.
struct Undelivered {
    PcmType law;
    PadTypes pad;
    std::set<int> ucodes;
};

std::set<int> undelivered(PcmType law, PadTypes pad)
{
    const Network n{law, PCM_CONVERSION_NONE, pad, PCM_CONVERSION_NONE, 0, 0, false};
    MapFiles maps;
    hw::TrunkSettings settings;
    std::string error;
    EXPECT_TRUE(hw::parse_trunk_settings(trunk_text(maps, n, 0), settings, error)) << error;
    hw::DigitalTrunk trunk(settings);
    const auto r = model(n, 0);
    const auto received = [&](uint8_t u) {
        return pcmToUcode(trunk.down_octet(ucodeToPcm(u, law), 0), law);
    };
    std::set<int> reachable, missed;
    for (int u = 0; u < 128; ++u)
        reachable.insert(received(uint8_t(u)));
    for (int u : reachable)
        if (received(r->applyDigitalImpairmentUpStream(uint8_t(u))) != u)
            missed.insert(u);
    return missed;
}

const Undelivered kUndelivered[] = {
    {PCM_MU_LAW, PAD_1DB, {8, 34, 49}},
    {PCM_MU_LAW, PAD_2DB, {105}},
    {PCM_MU_LAW, PAD_2_9DB_LUT, {55}},
    {PCM_MU_LAW, PAD_3DB, {11}},
    {PCM_MU_LAW, PAD_3DB_ALT, {11, 45, 59}},
    {PCM_MU_LAW, PAD_3_5DB, {101}},
    {PCM_MU_LAW, PAD_4DB, {84}},
    {PCM_MU_LAW, PAD_4_5DB, {22, 67}},
    {PCM_MU_LAW, PAD_5DB, {66}},
    {PCM_MU_LAW, PAD_6DB_ALT, {4}},
    {PCM_MU_LAW, PAD_8DB, {30}},
    {PCM_MU_LAW, PAD_8DB_ALT, {7, 15, 18, 22, 30}},
    {PCM_MU_LAW, PAD_9DB, {41, 71}},
    {PCM_A_LAW, PAD_1DB, {59}},
    {PCM_A_LAW, PAD_2DB, {25, 41, 57, 73, 89, 105}},
    {PCM_A_LAW, PAD_6DB_ALT, {4}},
    {PCM_A_LAW, PAD_8DB, {25, 41, 57, 73, 89}},
    {PCM_A_LAW, PAD_8DB_ALT, {25, 41, 57, 73, 89}},
};

TEST(TrunkImpairments, TheUpstreamInverseArrivesWhereThePadCanDeliverIt)
{
    for (PcmType law : {PCM_MU_LAW, PCM_A_LAW})
        for (int p = 0; p < PAD_TYPE_COUNT; ++p) {
            std::set<int> expected;
            for (const Undelivered &c : kUndelivered)
                if (c.law == law && c.pad == p)
                    expected = c.ucodes;
            EXPECT_EQ(expected, undelivered(law, PadTypes(p)))
                << getPadName(PadTypes(p)) << " " << (law ? "A-law" : "u-law");
        }
}

} // namespace
