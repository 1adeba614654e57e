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

// One row: a trunk and what the record must say.  Flags are six digits,
// position 0 first; an empty text is six zeros.
struct Row {
    const char *trunk;
    PcmType law;
    PadTypes pad;
    PcmConversion before, after;
    const char *robbed, *fixed;
    bool coding;
    const char *rbsAfter, *fixedAfter;
};

constexpr PcmConversion NO = PCM_CONVERSION_NONE;
constexpr PcmConversion A2U = PCM_CONVERSION_A_TO_MU;
constexpr PcmConversion U2A = PCM_CONVERSION_MU_TO_A;

std::string digits(const uint32_t flags[6])
{
    std::string text;
    for (int p = 0; p < 6; ++p)
        text += char('0' + (flags[p] ? 1 : 0));
    return text;
}

std::string expected(const char *flags)
{
    return flags && *flags ? flags : "000000";
}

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
    std::string trunk(const char *law) const
    {
        return std::string("law=") + law + ",down=map=" + path;
    }
};

// The three stages of the learning sequence as the phase-3 engine runs
// them, each at the length its key gives, building the record; `scores`
// gets the first two stages' diagnostic scores.
std::unique_ptr<V90DigitalImpairments> learn(const V90Parameters *parameters,
                                             V90DigitalImpairmentsDetector &detector,
                                             const Row &row, double snrDb, std::string &why,
                                             int16_t restricted = 0, std::string *scores = nullptr)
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
    // as the demodulator's AGC does: measured on a position that no robbed
    // bit reaches, before or after the pad, on a trunk of its own.
    const int16_t ref = int16_t(ucodeToLinear(78, row.law));
    hw::DigitalTrunk probe(settings, 6);
    bool robbedAt[6] = {};
    for (const hw::TrunkStage &stage : settings.down)
        if (stage.kind == hw::TrunkStage::rbs)
            robbedAt[stage.position % 6] = true;
    int quiet = 0;
    while (quiet < 5 && robbedAt[quiet])
        ++quiet;
    const uint64_t at = uint64_t((quiet + 6 - settings.offset) % 6);
    const int16_t through = probe.card_decode(probe.down_octet(encodePcm(ref, row.law), at), at);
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
    detector.reset(row.law, ref, restricted, 0);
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
    if (scores)
        *scores = "pad " + std::to_string(detector.getPadDetectionScore()) + ", robbed bits " +
                  std::to_string(detector.getRbsDetectionScore()) + ", after the pad " +
                  std::to_string(afterPad->getRbsAfterPadDetectionScore()) + ", codec coding " +
                  std::to_string(afterPad->getCodecCodingDetectionScore());
    return record;
}

// What the record says that the row does not, with the learning stages'
// scores; empty when the record matches the trunk.
std::string mismatch(const Row &row, const V90DigitalImpairments &record, const std::string &scores)
{
    uint32_t robbed[6], fixed[6], after[6], fixedAfter[6];
    record.getRbsBeforePad(robbed);
    record.getRbsFixedBeforePad(fixed);
    record.getRbsAfterPad(after);
    record.getRbsFixedAfterPad(fixedAfter);
    std::string text;
    auto differs = [&text](const char *what, const std::string &got, const std::string &want) {
        if (got != want)
            text += std::string(" ") + what + " " + got + " (trunk " + want + ")";
    };
    differs("pad", std::to_string(record.getPadType()), std::to_string(row.pad));
    differs("conversion before", std::to_string(record.getPcmConversionBeforePad()),
            std::to_string(row.before));
    differs("conversion after", std::to_string(record.getPcmConversionAfterPad()),
            std::to_string(row.after));
    differs("robbed", digits(robbed), expected(row.robbed));
    // An A-law line's robbed bits are never fixed.
    if (row.law == PCM_MU_LAW)
        differs("fixed", digits(fixed), expected(row.fixed));
    differs("coding", std::to_string(record.getCodecCodingType()),
            std::to_string(row.coding ? CODEC_CODING_BETA : CODEC_CODING_NONE));
    differs("robbed after", digits(after), expected(row.rbsAfter));
    differs("fixed after", digits(fixedAfter), expected(row.fixedAfter));
    if (text.empty())
        return text;
    return text + "; scores: " + scores;
}

// A row and the SNR it runs at (0: no line noise).
struct NoisyRow {
    Row row;
    double snr;
};

// Each row without line noise and with noise at 45 dB.
template <size_t N> void atBothNoises(std::vector<NoisyRow> &runs, const Row (&rows)[N])
{
    for (const Row &row : rows)
        for (double snr : {0.0, 45.0})
            runs.push_back({row, snr});
}

// Learns the row's trunk and expects the record to match it.
void expectLearnt(const V90Parameters *parameters, V90DigitalImpairmentsDetector &detector,
                  const NoisyRow &run, int16_t restricted = 0)
{
    SCOPED_TRACE(testing::Message() << run.row.trunk << (run.snr > 0 ? " with noise at 45 dB" : "")
                                    << (restricted ? ", restricted" : ""));
    std::string why;
    std::string scores;
    const auto record = learn(parameters, detector, run.row, run.snr, why, restricted, &scores);
    ASSERT_TRUE(record) << why;
    EXPECT_EQ("", mismatch(run.row, *record, scores));
}

// Robbed bits after the pad at one to three positions, forced and random.
const Row forcedAfterPad[] = {
    {"law=mu,down=pad=3+rbs=4:1", PCM_MU_LAW, PAD_3DB, NO, NO, "", "", false, "000010", "000010"},
    {"law=mu,down=pad=6+rbs=0:1+rbs=3:1", PCM_MU_LAW, PAD_6DB, NO, NO, "", "", false, "100100",
     "100100"},
    {"law=mu,down=pad=3+rbs=0:1+rbs=2:1+rbs=4:1", PCM_MU_LAW, PAD_3DB, NO, NO, "", "", false,
     "101010", "101010"},
};
const Row randomAfterPad[] = {
    {"law=mu,down=pad=6+rbs=1:r", PCM_MU_LAW, PAD_6DB, NO, NO, "", "", false, "010000", ""},
    {"law=mu,down=pad=3+rbs=1:r+rbs=4:r", PCM_MU_LAW, PAD_3DB, NO, NO, "", "", false, "010010", ""},
    {"law=mu,down=pad=8+rbs=0:r+rbs=2:r+rbs=4:r", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", false,
     "101010", ""},
};

TEST_F(Detector, LearnsTheTrunk)
{
    const MapFile alt3(pad3dBUcodeLookUpTableMuLaw), alt8(pad8dB_Alt_MuLaw_UcodeLookUpTable),
        alt9(pad9dB_Alt_MuLaw_UcodeLookUpTable), mu1(pad1dB_MuLaw_UcodeLookUpTable),
        alt6(pad6dB_Alt_MuLaw_UcodeLookUpTable), mu12(pad12dB_MuLaw_UcodeLookUpTable),
        a29(pad29dBUcodeLookUpTableALaw), a35(pad35dB_ALaw_UcodeLookUpTable);
    const std::string mu1Trunk = mu1.trunk("mu"), alt6Trunk = alt6.trunk("mu"),
                      mu12Trunk = mu12.trunk("mu"), a29Trunk = a29.trunk("a"),
                      a35Trunk = a35.trunk("a"), alt3Trunk = alt3.trunk("mu"),
                      alt8Trunk = alt8.trunk("mu"), alt9Trunk = alt9.trunk("mu");
    // Every row runs without line noise and with noise at 45 dB.
    const Row rows[] = {
        // The u-law pads alone.
        {"law=mu", PCM_MU_LAW, PAD_NONE, NO, NO, "", "", false, "", ""},
        {mu1Trunk.c_str(), PCM_MU_LAW, PAD_1DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=2", PCM_MU_LAW, PAD_2DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=3", PCM_MU_LAW, PAD_3DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=3.5", PCM_MU_LAW, PAD_3_5DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=4", PCM_MU_LAW, PAD_4DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=4.5", PCM_MU_LAW, PAD_4_5DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=5", PCM_MU_LAW, PAD_5DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=6", PCM_MU_LAW, PAD_6DB, NO, NO, "", "", false, "", ""},
        {alt6Trunk.c_str(), PCM_MU_LAW, PAD_6DB_ALT, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=7", PCM_MU_LAW, PAD_7DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=8", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=9", PCM_MU_LAW, PAD_9DB, NO, NO, "", "", false, "", ""},
        {mu12Trunk.c_str(), PCM_MU_LAW, PAD_12DB, NO, NO, "", "", false, "", ""},
        // The alternative tables against their twins.
        {alt3Trunk.c_str(), PCM_MU_LAW, PAD_3DB_ALT, NO, NO, "", "", false, "", ""},
        {alt8Trunk.c_str(), PCM_MU_LAW, PAD_8DB_ALT, NO, NO, "", "", false, "", ""},
        {alt9Trunk.c_str(), PCM_MU_LAW, PAD_9DB_ALT, NO, NO, "", "", false, "", ""},
        // Robbed bits before the pad, forced and random.
        {"law=mu,down=rbs=2:1+pad=3", PCM_MU_LAW, PAD_3DB, NO, NO, "001000", "001000", false, "",
         ""},
        {"law=mu,down=rbs=5:0+pad=6", PCM_MU_LAW, PAD_6DB, NO, NO, "000001", "", false, "", ""},
        {"law=mu,down=rbs=0:r+rbs=3:r+pad=6", PCM_MU_LAW, PAD_6DB, NO, NO, "100100", "", false, "",
         ""},
        {"law=mu,down=rbs=1:1+rbs=3:1+rbs=5:1+pad=8", PCM_MU_LAW, PAD_8DB, NO, NO, "010101",
         "010101", false, "", ""},
        {"law=mu,down=rbs=4:r+pad=3", PCM_MU_LAW, PAD_3DB, NO, NO, "000010", "", false, "", ""},
        {"law=mu,down=rbs=0:1+rbs=3:1+pad=3", PCM_MU_LAW, PAD_3DB, NO, NO, "100100", "100100",
         false, "", ""},
        {"law=mu,down=rbs=0:r+rbs=2:r+rbs=4:r+pad=3", PCM_MU_LAW, PAD_3DB, NO, NO, "101010", "",
         false, "", ""},
        {"law=mu,down=rbs=1:1+rbs=4:1+pad=6", PCM_MU_LAW, PAD_6DB, NO, NO, "010010", "010010",
         false, "", ""},
        {"law=mu,down=rbs=1:r+rbs=3:r+rbs=5:r+pad=6", PCM_MU_LAW, PAD_6DB, NO, NO, "010101", "",
         false, "", ""},
        {"law=mu,down=rbs=3:1+pad=8", PCM_MU_LAW, PAD_8DB, NO, NO, "000100", "000100", false, "",
         ""},
        {"law=mu,down=rbs=1:r+pad=8", PCM_MU_LAW, PAD_8DB, NO, NO, "010000", "", false, "", ""},
        {"law=mu,down=rbs=0:r+rbs=3:r+pad=8", PCM_MU_LAW, PAD_8DB, NO, NO, "100100", "", false, "",
         ""},
        // A forced bit after the 8 dB pad (more rows after the pad below).
        {"law=mu,down=pad=8+rbs=0:1", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", false, "100000",
         "100000"},
        // Codec coding on a position robbed after the pad, and behind a
        // law conversion.
        {"law=mu,down=pad=6+rbs=2:r,coding=1", PCM_MU_LAW, PAD_6DB, NO, NO, "", "", true, "001000",
         ""},
        {"law=a,down=a2u+rbs=2:r,up=u2a,coding=1", PCM_A_LAW, PAD_NONE, A2U, NO, "001000", "", true,
         "", ""},
        {"law=a,down=a2u+rbs=2:r+rbs=5:r,up=u2a,coding=1", PCM_A_LAW, PAD_NONE, A2U, NO, "001001",
         "", true, "", ""},
        // A-law, its pads, and the conversions to u-law.
        {"law=a", PCM_A_LAW, PAD_NONE, NO, NO, "", "", false, "", ""},
        {a29Trunk.c_str(), PCM_A_LAW, PAD_2_9DB_LUT, NO, NO, "", "", false, "", ""},
        {"law=a,down=pad=3", PCM_A_LAW, PAD_3DB, NO, NO, "", "", false, "", ""},
        {"law=a,down=pad=3.5", PCM_A_LAW, PAD_3_5DB, NO, NO, "", "", false, "", ""},
        {a35Trunk.c_str(), PCM_A_LAW, PAD_3_5DB, NO, NO, "", "", false, "", ""},
        {"law=a,down=a2u+u2a", PCM_A_LAW, PAD_NONE, NO, NO, "", "", false, "", ""},
        {"law=a,down=a2u,up=u2a", PCM_A_LAW, PAD_NONE, A2U, NO, "", "", false, "", ""},
        {"law=a,down=a2u+rbs=2:r+u2a", PCM_A_LAW, PAD_NONE, A2U, U2A, "001000", "", false, "", ""},
    };
    // Rows learnt at one of the two only; the other is in
    // RowsTheRulesCannotResolve.
    const NoisyRow once[] = {
        {{"law=mu,down=pad=8+rbs=3:1", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", false, "000100",
          "000100"},
         0},
        {{"law=mu,down=pad=8+rbs=0:1+rbs=3:1", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", false, "100100",
          "100100"},
         0},
        {{"law=mu,down=rbs=2:r,coding=1", PCM_MU_LAW, PAD_NONE, NO, NO, "001000", "", true, "", ""},
         45},
        {{"law=mu,down=rbs=1:r+rbs=4:r,coding=1", PCM_MU_LAW, PAD_NONE, NO, NO, "010010", "", true,
          "", ""},
         45},
        {{"law=mu,down=pad=8+rbs=1:r+rbs=4:r,coding=1", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", true,
          "010010", ""},
         45},
    };
    std::vector<NoisyRow> runs(std::begin(once), std::end(once));
    atBothNoises(runs, rows);
    atBothNoises(runs, forcedAfterPad);
    for (const NoisyRow &run : runs)
        expectLearnt(parameters.get(), *detector, run);
}

// Rows the detectors' rules cannot resolve, each with what keeps it apart
// from the trunk:
// - Codec coding with no pad: the card's level is the exact mean of a
//   level and its twin, as near to the one as to the other; the first pass
//   counts a robbed bit only where the twin is strictly nearer, so it finds
//   none, and the second pass looks for codec coding only where the pad or
//   a robbed position is found.  Line noise breaks the ties and the rows
//   are then learnt.
// - Codec coding on a position robbed before the pad: pad, robbed bit and
//   coding are learnt, but every codec-coded symbol also counts as a robbed
//   bit after the pad, so the position reads robbed after as well (the
//   levels the record predicts are the same).
// - Codec coding with a forced bit after the pad: the card's mean does not
//   depend on the bit, and a codec-coded symbol gets no fixed-bit check,
//   so the bit reads as random.
// - Codec coding after the 8 dB pad, no noise: the mean lies midway
//   between the plain and the robbed hypothesis, and their truncation to
//   whole levels leaves the plain one nearer by one level on every counted
//   symbol (4013 against 4093 and 3932); no robbed bit after the pad is
//   counted, and codec coding is looked for only on a position found
//   robbed.  Line noise breaks the tie and the row is then learnt.
// - A forced bit after the 8 dB pad on position 3, with noise: the first
//   pass has no hypothesis of a bit after the pad, and the bit makes its
//   robbed-bit events of position 3 come within 0.67 % of the threshold
//   (robbed-bit score 0.67; 27 without noise, 8 on position 0 with noise),
//   so noise takes them over it and the position reads robbed before the
//   pad as well.
// - A random bit after the pad reads as forced to 1: the fixed-bit check
//   runs only on a robbed-bit event, and at these pads' detection level an
//   event happens only when the bit is 1, so every event of a random bit is
//   also a fixed-bit event, on half a position's symbols against all of
//   them for a forced bit.  The default fixed threshold (0.4 of a
//   position's share) lies below that half (see
//   RandomBitsAfterThePadNeedAFixedThresholdAboveHalf).
TEST_F(Detector, RowsTheRulesCannotResolve)
{
    const NoisyRow unresolved[] = {
        {{"law=mu,down=rbs=2:r,coding=1", PCM_MU_LAW, PAD_NONE, NO, NO, "001000", "", true, "", ""},
         0},
        {{"law=mu,down=rbs=1:r+rbs=4:r,coding=1", PCM_MU_LAW, PAD_NONE, NO, NO, "010010", "", true,
          "", ""},
         0},
        {{"law=mu,down=rbs=2:r+pad=3,coding=1", PCM_MU_LAW, PAD_3DB, NO, NO, "001000", "", true, "",
          ""},
         0},
        {{"law=mu,down=rbs=2:1+pad=3,coding=1", PCM_MU_LAW, PAD_3DB, NO, NO, "001000", "001000",
          true, "", ""},
         45},
        {{"law=mu,down=rbs=1:r+rbs=3:r+rbs=5:r+pad=8,coding=1", PCM_MU_LAW, PAD_8DB, NO, NO,
          "010101", "", true, "", ""},
         0},
        {{"law=mu,down=pad=3+rbs=2:1,coding=1", PCM_MU_LAW, PAD_3DB, NO, NO, "", "", true, "001000",
          "001000"},
         0},
        {{"law=mu,down=pad=8+rbs=1:r+rbs=4:r,coding=1", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", true,
          "010010", ""},
         0},
        {{"law=mu,down=pad=8+rbs=0:1+rbs=3:1", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", false, "100100",
          "100100"},
         45},
        {{"law=mu,down=pad=8+rbs=3:1", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", false, "000100",
          "000100"},
         45},
    };
    std::vector<NoisyRow> runs(std::begin(unresolved), std::end(unresolved));
    atBothNoises(runs, randomAfterPad);
    for (const NoisyRow &run : runs) {
        std::string why;
        std::string scores;
        const auto record = learn(parameters.get(), *detector, run.row, run.snr, why, 0, &scores);
        ASSERT_TRUE(record) << why;
        const std::string differs = mismatch(run.row, *record, scores);
        EXPECT_NE("", differs) << run.row.trunk << " is now learnt: move it to LearnsTheTrunk";
        std::printf("%s%s:%s\n", run.row.trunk, run.snr > 0 ? " (45 dB)" : "", differs.c_str());
    }
}

// With the fixed threshold after the pad above the half of a position's
// symbols, random bits after the pad read as random and forced ones still
// as forced.
TEST_F(Detector, RandomBitsAfterThePadNeedAFixedThresholdAboveHalf)
{
    parameters->real(V90Key::RBS_AFTER_PAD_FIXED_DETECTOR_THRESHOLD) = 0.65f;
    std::vector<NoisyRow> runs;
    atBothNoises(runs, randomAfterPad);
    atBothNoises(runs, forcedAfterPad);
    for (const NoisyRow &run : runs)
        expectLearnt(parameters.get(), *detector, run);
}

// The USA mask (0x800024A0) takes the 3.5, 4.5, 7 and 12 dB pairs out:
// trunks with those pads get some other answer, the rest are learnt as
// before.  A restricted line answers only 0, 3 or 6 dB.
TEST_F(Detector, MasksKeepTheirPadsOutOverATrunk)
{
    const MapFile mu12(pad12dB_MuLaw_UcodeLookUpTable);
    const std::string mu12Trunk = mu12.trunk("mu");
    const PadTypes excluded[] = {PAD_3_5DB, PAD_4_5DB, PAD_7DB, PAD_12DB};
    struct Masked {
        const char *trunk;
        int16_t restricted;
    };
    const Masked masked[] = {
        {"law=mu,down=pad=3.5", 0}, {"law=mu,down=pad=4.5", 0}, {"law=mu,down=pad=7", 0},
        {mu12Trunk.c_str(), 0},     {"law=mu,down=pad=1", 1},   {"law=mu,down=pad=2", 1},
        {"law=mu,down=pad=4", 1},   {"law=mu,down=pad=8", 1},   {"law=mu,down=pad=9", 1},
    };
    fake_targets::results[141] = 0x800024A0u;
    for (const Masked &m : masked)
        for (double snr : {0.0, 45.0}) {
            SCOPED_TRACE(testing::Message() << m.trunk << (snr > 0 ? " with noise at 45 dB" : ""));
            const Row row{m.trunk, PCM_MU_LAW, PAD_NONE, NO, NO, "", "", false, "", ""};
            std::string why;
            const auto record = learn(parameters.get(), *detector, row, snr, why, m.restricted);
            ASSERT_TRUE(record) << why;
            const PadTypes pad = record->getPadType();
            if (m.restricted) {
                const float db = getPadAttenuationDB(pad);
                EXPECT_TRUE(db == 0 || db == getPadAttenuationDB(PAD_3DB) ||
                            db == getPadAttenuationDB(PAD_6DB))
                    << getPadName(pad);
            } else {
                EXPECT_EQ(std::end(excluded),
                          std::find(std::begin(excluded), std::end(excluded), pad))
                    << getPadName(pad);
            }
        }
    const Row kept[] = {
        {"law=mu", PCM_MU_LAW, PAD_NONE, NO, NO, "", "", false, "", ""},
        {"law=mu,down=pad=3", PCM_MU_LAW, PAD_3DB, NO, NO, "", "", false, "", ""},
        {"law=mu,down=rbs=2:1+pad=6", PCM_MU_LAW, PAD_6DB, NO, NO, "001000", "001000", false, "",
         ""},
        {"law=mu,down=pad=8", PCM_MU_LAW, PAD_8DB, NO, NO, "", "", false, "", ""},
    };
    for (int16_t restricted : {0, 1})
        for (const Row &row : kept)
            if (!restricted || row.pad != PAD_8DB)
                expectLearnt(parameters.get(), *detector, {row, 45}, restricted);
}

} // namespace
