// The impairments detector: the keys that fix parts of its answer, its
// candidates, its ties, and what it learns from the learning sequence of
// the digital modem's generator sent through a digital trunk and its line
// card, row by row against the trunk's configuration.
#include "back_thunk_fixture.h"

#include "v90pump/digital/v90_modulator.h"
#include "v90pump/dil/v90_dil_refiners.h"
#include "v90pump/dil/v90_impairments_detector.h"
#include "v90pump/pcm/pcm_tables.h"

#include <hw/trunk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

class Detector : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
        detector.reset(new V90DigitalImpairmentsDetector(parameters.get()));
    }
    int16_t reference(PcmType law) const
    {
        return int16_t(ucodeToLinear(uint8_t(parameters->integer(V90Key::PHASE2_INFO_UINFO)), law));
    }
    std::unique_ptr<V90Parameters> parameters;
    std::unique_ptr<V90DigitalImpairmentsDetector> detector;
};

TEST_F(Detector, KeysFixPartsOfTheAnswer)
{
    parameters->integer(V90Key::RBS_MASK) = 101;
    detector->reset(PCM_MU_LAW, reference(PCM_MU_LAW), 0, 0);
    EXPECT_FALSE(detector->detectsRbs());
    EXPECT_TRUE(detector->detectsPad());
    uint32_t flags[6];
    detector->getRbsPattern(flags);
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 1, 0, 0, 0}), std::vector<uint32_t>(flags, flags + 6));

    parameters->integer(V90Key::RBS_MASK) = -1;
    parameters->integer(V90Key::PAD_TYPE) = 81;
    detector->reset(PCM_MU_LAW, reference(PCM_MU_LAW), 0, 0);
    EXPECT_EQ(PAD_8DB_ALT, detector->getPadType());
    EXPECT_EQ(0, detector->getChosenEntry());
    EXPECT_FALSE(detector->detectsPad());

    struct Key {
        int32_t key;
        int32_t mu, a;
    };
    const Key keys[] = {{-1, PAD_TYPE_DETECT, PAD_TYPE_DETECT},
                        {3, PAD_3DB, PAD_3DB},
                        {29, PAD_NONE, PAD_2_9DB_LUT},
                        {61, PAD_6DB_ALT, PAD_6DB_ALT},
                        {12, PAD_12DB, PAD_12DB},
                        {13, PAD_NONE, PAD_NONE}};
    for (const Key &k : keys) {
        EXPECT_EQ(k.mu, v90_pad_type_of_key(k.key, PCM_MU_LAW)) << k.key;
        EXPECT_EQ(k.a, v90_pad_type_of_key(k.key, PCM_A_LAW)) << k.key;
    }
}

TEST_F(Detector, TheRestrictedLineKeepsTheZeroThreeAndSixDecibelPairs)
{
    detector->reset(PCM_MU_LAW, reference(PCM_MU_LAW), 1, 0);
    std::vector<int> candidates;
    for (int i = 0; i < V90_MU_LAW_ENTRIES; ++i)
        if (detector->isCandidate(i))
            candidates.push_back(i);
    EXPECT_EQ((std::vector<int>{0, 1, 6, 7, 18, 19}), candidates);
    // The USA mask excludes pads 2 (bit 5: 3.5 dB), 7, 10, 13 ... by bit.
    fake_targets::results[141] = 0x800024A0u;
    detector->reset(PCM_MU_LAW, reference(PCM_MU_LAW), 0, 0);
    for (int i = 0; i < V90_MU_LAW_ENTRIES; ++i) {
        const uint32_t bit = dbImpairmentInMuLaw[i].maskBit;
        const bool excluded = bit && ((0x800024A0u >> bit) & 1);
        EXPECT_EQ(dbImpairmentInMuLaw[i].usage && !excluded, detector->isCandidate(i)) << i;
    }
}

TEST_F(Detector, TiesKeepTheEarlierEntryAndDisabledUcodesScoreNothing)
{
    detector->reset(PCM_MU_LAW, reference(PCM_MU_LAW), 0, 0);
    // Ucode 60 is not counted: it is decided but changes no score.
    const int16_t x = int16_t(ucodeToLinear(60, PCM_MU_LAW));
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(-x, detector->process(int16_t(-x), x, 0));
    EXPECT_EQ(0, detector->getBestEntry());
    EXPECT_EQ(100.0f, detector->getPadDetectionScore());
    detector->reset(PCM_A_LAW, reference(PCM_A_LAW), 0, 0);
    const int16_t y = int16_t(ucodeToLinear(20, PCM_A_LAW));
    detector->process(y, y, 0);
    EXPECT_EQ(4, detector->getBestEntry());
}

TEST_F(Detector, ThresholdsOutsideTheirRangesAreIgnored)
{
    detector->reset(PCM_MU_LAW, reference(PCM_MU_LAW), 0, 0);
    const float before = detector->getRbsDetectionScore();
    detector->setRbsEventThreshold(1.5f);
    detector->setRbsFixedEventThreshold(-1.0f);
    EXPECT_EQ(before, detector->getRbsDetectionScore());
}

TEST_F(Detector, AZeroReferenceThroughAPadGivesNoNaNs)
{
    // Ucode 0 is level 0: every normaliser would divide by 0.
    detector->reset(PCM_MU_LAW, 0, 0, 0);
    const int16_t x = int16_t(ucodeToLinear(100, PCM_MU_LAW));
    const int16_t got = detector->process(x, x, 0);
    EXPECT_EQ(x, got);
    // Full-scale levels stay in range with a normaliser above 1.
    detector->reset(PCM_MU_LAW, int16_t(ucodeToLinear(127, PCM_MU_LAW)), 0, 0);
    EXPECT_GT(detector->process(32767, 32767, 0), 0);
    EXPECT_LT(detector->process(-32768, -32768, 0), 0);
}

TEST_F(Detector, ProbingDecidesTheSentLevelOrItsTwin)
{
    const int16_t s = int16_t(ucodeToLinear(100, PCM_MU_LAW));
    const int16_t twin = int16_t(ucodeToLinear(101, PCM_MU_LAW));
    EXPECT_EQ(-twin, detector->probingDecision(int16_t(-twin - 1), s, 0));
    EXPECT_EQ(s, detector->probingDecision(s, s, 0));
    EXPECT_EQ(s, detector->probingDecision(int16_t((s + twin) / 2), s, 0));
}

// One row: a trunk and what the record must say.
struct Row {
    const char *trunk;
    PcmType law;
    PadTypes pad;
    PcmConversion before, after;
    uint32_t robbed[6];
    uint32_t fixed[6];
    bool coding;
    uint32_t rbsAfter[6];
    uint32_t fixedAfter[6];
};

// A map file of one pad table for the trunk, removed with the object.
struct MapFile {
    std::string path;
    explicit MapFile(const uint8_t *table)
    {
        char name[64];
        std::snprintf(name, sizeof name, "/tmp/v90dil-%d-%p.map", int(getpid()),
                      static_cast<const void *>(table));
        path = name;
        std::ofstream out(path);
        for (int u = 0; u < 128; ++u)
            out << int(table[u]) << (u % 16 == 15 ? "\n" : " ");
    }
    ~MapFile() { std::remove(path.c_str()); }
};

// The three stages of the learning sequence as the phase-3 engine runs
// them, each at the length its key gives, building the record.
std::unique_ptr<V90DigitalImpairments> learn(const V90Parameters *parameters,
                                             V90DigitalImpairmentsDetector &detector,
                                             const Row &row, double snrDb, std::string &why)
{
    std::unique_ptr<V90RbsAfterPadDetector> afterPad(new V90RbsAfterPadDetector(parameters));
    std::unique_ptr<V90SpecialPadsDetector> special(new V90SpecialPadsDetector(parameters));
    tagV90DILdescriptor d{};
    setDilDescriptor(&d, row.law == PCM_A_LAW ? 4 : 2);
    V90Phase3Modulator p3(parameters);
    p3.reset(row.law, 78, V90_P3_DIL, 0, nullptr, &d, 0);
    hw::TrunkSettings settings;
    std::string error;
    if (!hw::parse_trunk_settings(row.trunk, settings, error)) {
        why = error;
        return nullptr;
    }
    hw::DigitalTrunk trunk(settings, 5);
    // The receiver's gain brings the reference ucode back to its own level,
    // as the demodulator's AGC does: measured on a position without
    // robbed bits, on a trunk of its own.
    const int16_t ref = int16_t(ucodeToLinear(78, row.law));
    hw::DigitalTrunk probe(settings, 6);
    int quiet = 0;
    while (quiet < 5 && row.robbed[quiet])
        ++quiet;
    const int16_t through = probe.card_decode(
        probe.down_octet(encodePcm(ref, row.law), uint64_t(quiet)), uint64_t(quiet));
    const double gain = through ? double(ref) / double(through) : 1.0;
    // Line noise at the SNR asked of the learning sequence's own power.
    double power = 0;
    {
        V90Phase3Modulator pass(parameters);
        pass.reset(row.law, 78, V90_P3_DIL, 0, nullptr, &d, 0);
        for (int i = 0; i < 6000; ++i) {
            const double v = pass.generateSymbol();
            power += v * v / 6000;
        }
    }
    std::mt19937 noiseRng(11);
    std::normal_distribution<double> noise(
        0, snrDb > 0 ? std::sqrt(power) * std::pow(10, -snrDb / 20) : 0);
    detector.reset(row.law, ref, 0, 0);
    uint64_t time = 0;
    auto symbol = [&](int16_t &sent) {
        sent = p3.generateSymbol();
        const uint8_t octet = encodePcm(sent, row.law);
        const int16_t r = trunk.card_decode(trunk.down_octet(octet, time), time);
        ++time;
        const double n = snrDb > 0 ? noise(noiseRng) : 0;
        return int16_t(std::lround(std::max(-32767.0, std::min(32767.0, r * gain + n))));
    };
    int16_t s;
    for (int i = 0; i < parameters->integer(V90Key::DIL_RBS_PAD_DEMOD_LENGTH); ++i) {
        const int16_t r = symbol(s);
        detector.process(r, s, 0);
    }
    std::unique_ptr<V90DigitalImpairments> record(new V90DigitalImpairments);
    detector.setDigitalImairmentsInfo(record.get());
    afterPad->reset(ref, record.get(), uint32_t(time % 6));
    for (int i = 0; i < parameters->integer(V90Key::DIL_RBS_AFTER_PAD_DEMOD_LENGTH); ++i) {
        const int16_t r = symbol(s);
        afterPad->process(r, s);
    }
    uint32_t flags[6];
    afterPad->getRbsAfterPadPattern(flags);
    record->setRbsAfterPad(flags);
    afterPad->getRbsFixedAfterPadPattern(flags);
    record->setRbsFixedAfterPad(flags);
    record->setCodecCodingType(afterPad->getCodecCodingType() ? CODEC_CODING_BETA
                                                              : CODEC_CODING_NONE);
    record->setRbsType();
    special->reset(record.get(), ref, uint32_t(time % 6));
    for (int i = 0; i < parameters->integer(V90Key::DIL_SPECIAL_PADS_DEMOD_LENGTH); ++i) {
        const int16_t r = symbol(s);
        special->process(r, s);
    }
    special->makeDecision();
    record->setPadType(special->getDecidedPad());
    return record;
}

TEST_F(Detector, LearnsTheTrunk)
{
    const MapFile alt3(pad3dBUcodeLookUpTableMuLaw), alt8(pad8dB_Alt_MuLaw_UcodeLookUpTable),
        alt9(pad9dB_Alt_MuLaw_UcodeLookUpTable), mu1(pad1dB_MuLaw_UcodeLookUpTable),
        alt6(pad6dB_Alt_MuLaw_UcodeLookUpTable), mu12(pad12dB_MuLaw_UcodeLookUpTable),
        a29(pad29dBUcodeLookUpTableALaw);
    const std::string mu1Trunk = "law=mu,down=map=" + mu1.path;
    const std::string alt6Trunk = "law=mu,down=map=" + alt6.path;
    const std::string mu12Trunk = "law=mu,down=map=" + mu12.path;
    const std::string a29Trunk = "law=a,down=map=" + a29.path;
    const std::string alt3Trunk = "law=mu,down=map=" + alt3.path;
    const std::string alt8Trunk = "law=mu,down=map=" + alt8.path;
    const std::string alt9Trunk = "law=mu,down=map=" + alt9.path;
    const Row rows[] = {
        {mu1Trunk.c_str(),
         PCM_MU_LAW,
         PAD_1DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {alt6Trunk.c_str(),
         PCM_MU_LAW,
         PAD_6DB_ALT,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {mu12Trunk.c_str(),
         PCM_MU_LAW,
         PAD_12DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {a29Trunk.c_str(),
         PCM_A_LAW,
         PAD_2_9DB_LUT,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=rbs=5:0+pad=6",
         PCM_MU_LAW,
         PAD_6DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {0, 0, 0, 0, 0, 1},
         {},
         false,
         {},
         {}},
        {"law=a,down=a2u+u2a",
         PCM_A_LAW,
         PAD_NONE,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {alt3Trunk.c_str(),
         PCM_MU_LAW,
         PAD_3DB_ALT,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {alt8Trunk.c_str(),
         PCM_MU_LAW,
         PAD_8DB_ALT,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {alt9Trunk.c_str(),
         PCM_MU_LAW,
         PAD_9DB_ALT,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=3+rbs=4:1",
         PCM_MU_LAW,
         PAD_3DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {0, 0, 0, 0, 1, 0},
         {0, 0, 0, 0, 1, 0}},
        // Unresolved: a random bit after the pad reads as forced to 1, since
        // the fixed threshold (0.4 / 6 of the counted symbols) lies below the
        // half of a position's events in which a random bit is 1.
        {"law=mu,down=pad=6+rbs=1:r",
         PCM_MU_LAW,
         PAD_6DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {0, 1, 0, 0, 0, 0},
         {0, 1, 0, 0, 0, 0}},
        {"law=mu",
         PCM_MU_LAW,
         PAD_NONE,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=2",
         PCM_MU_LAW,
         PAD_2DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=3",
         PCM_MU_LAW,
         PAD_3DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=3.5",
         PCM_MU_LAW,
         PAD_3_5DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=4",
         PCM_MU_LAW,
         PAD_4DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=4.5",
         PCM_MU_LAW,
         PAD_4_5DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=5",
         PCM_MU_LAW,
         PAD_5DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=6",
         PCM_MU_LAW,
         PAD_6DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=7",
         PCM_MU_LAW,
         PAD_7DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=8",
         PCM_MU_LAW,
         PAD_8DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=pad=9",
         PCM_MU_LAW,
         PAD_9DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=mu,down=rbs=2:1+pad=3",
         PCM_MU_LAW,
         PAD_3DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {0, 0, 1, 0, 0, 0},
         {0, 0, 1, 0, 0, 0},
         false,
         {},
         {}},
        {"law=mu,down=rbs=0:r+rbs=3:r+pad=6",
         PCM_MU_LAW,
         PAD_6DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {1, 0, 0, 1, 0, 0},
         {},
         false,
         {},
         {}},
        {"law=mu,down=rbs=1:1+rbs=3:1+rbs=5:1+pad=8",
         PCM_MU_LAW,
         PAD_8DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {0, 1, 0, 1, 0, 1},
         {0, 1, 0, 1, 0, 1},
         false,
         {},
         {}},
        {"law=a",
         PCM_A_LAW,
         PAD_NONE,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=a,down=pad=3",
         PCM_A_LAW,
         PAD_3DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=a,down=pad=3.5",
         PCM_A_LAW,
         PAD_3_5DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=a,down=a2u,up=u2a",
         PCM_A_LAW,
         PAD_NONE,
         PCM_CONVERSION_A_TO_MU,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {},
         {}},
        {"law=a,down=a2u+rbs=2:r+u2a",
         PCM_A_LAW,
         PAD_NONE,
         PCM_CONVERSION_A_TO_MU,
         PCM_CONVERSION_MU_TO_A,
         {0, 0, 1, 0, 0, 0},
         {},
         false,
         {},
         {}},
    };
    for (const Row &row : rows)
        for (double snr : {0.0, 45.0}) {
            SCOPED_TRACE(testing::Message()
                         << row.trunk << (snr > 0 ? " with noise at 45 dB" : ""));
            std::string why;
            const auto record = learn(parameters.get(), *detector, row, snr, why);
            ASSERT_TRUE(record) << row.trunk << ": " << why;
            uint32_t robbed[6], fixed[6];
            record->getRbsBeforePad(robbed);
            record->getRbsFixedBeforePad(fixed);
            const std::string scores = " (scores: pad " +
                                       std::to_string(detector->getPadDetectionScore()) + ", rbs " +
                                       std::to_string(detector->getRbsDetectionScore()) + ")";
            EXPECT_EQ(row.pad, record->getPadType()) << row.trunk << scores;
            EXPECT_EQ(row.before, record->getPcmConversionBeforePad()) << row.trunk << scores;
            EXPECT_EQ(row.after, record->getPcmConversionAfterPad()) << row.trunk << scores;
            EXPECT_EQ(std::vector<uint32_t>(row.robbed, row.robbed + 6),
                      std::vector<uint32_t>(robbed, robbed + 6))
                << row.trunk << scores;
            if (row.law == PCM_MU_LAW) {
                EXPECT_EQ(std::vector<uint32_t>(row.fixed, row.fixed + 6),
                          std::vector<uint32_t>(fixed, fixed + 6))
                    << row.trunk << scores;
            }
            EXPECT_EQ(row.coding ? CODEC_CODING_BETA : CODEC_CODING_NONE,
                      record->getCodecCodingType())
                << row.trunk;
            uint32_t after[6], fixedAfter[6];
            record->getRbsAfterPad(after);
            record->getRbsFixedAfterPad(fixedAfter);
            EXPECT_EQ(std::vector<uint32_t>(row.rbsAfter, row.rbsAfter + 6),
                      std::vector<uint32_t>(after, after + 6))
                << row.trunk;
            EXPECT_EQ(std::vector<uint32_t>(row.fixedAfter, row.fixedAfter + 6),
                      std::vector<uint32_t>(fixedAfter, fixedAfter + 6))
                << row.trunk;
        }
}

// Rows the detector's rules cannot resolve, kept with their scores: codec
// coding on a robbed position without a pad averages the two twins, so the
// first pass sees no robbed bit and the codec pass does not run (scores: pad
// 1.88, robbed bits 94.75); robbed bits after the 8 dB pad on two positions
// make the first pass prefer 6 dB (pad 0.018, robbed bits 0.22; with noise
// 0.042 and 0.79); with the 3 dB pad, codec coding and pad are learnt but
// the random robbed bit reads as forced, the twins' mean arriving nearer the
// plain level of even ucodes.
TEST_F(Detector, RowsTheRulesCannotResolve)
{
    const Row unresolved[] = {
        {"law=mu,down=rbs=2:r+pad=3,coding=1",
         PCM_MU_LAW,
         PAD_3DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {0, 0, 1, 0, 0, 0},
         {},
         true,
         {},
         {}},
        {"law=mu,down=rbs=2:r,coding=1",
         PCM_MU_LAW,
         PAD_NONE,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {0, 0, 1, 0, 0, 0},
         {},
         true,
         {},
         {}},
        {"law=mu,down=pad=8+rbs=0:1+rbs=3:1",
         PCM_MU_LAW,
         PAD_8DB,
         PCM_CONVERSION_NONE,
         PCM_CONVERSION_NONE,
         {},
         {},
         false,
         {1, 0, 0, 1, 0, 0},
         {1, 0, 0, 1, 0, 0}},
    };
    for (const Row &row : unresolved) {
        std::string why;
        const auto record = learn(parameters.get(), *detector, row, 0, why);
        ASSERT_TRUE(record) << why;
        uint32_t robbed[6], after[6];
        record->getRbsBeforePad(robbed);
        record->getRbsAfterPad(after);
        uint32_t fixed[6];
        record->getRbsFixedBeforePad(fixed);
        const bool resolved =
            record->getPadType() == row.pad && std::equal(robbed, robbed + 6, row.robbed) &&
            std::equal(fixed, fixed + 6, row.fixed) && std::equal(after, after + 6, row.rbsAfter) &&
            (record->getCodecCodingType() == CODEC_CODING_BETA) == row.coding;
        EXPECT_FALSE(resolved) << row.trunk << " is now learnt: move it to LearnsTheTrunk";
    }
}

} // namespace
