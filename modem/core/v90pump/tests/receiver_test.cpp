// The analogue modem's receiver parts: the R and Sd detectors on patterns
// written here and on the digital modem's own Sd and Ri through a clean
// digital trunk, and the training constellation with its K.
#include "back_thunk_fixture.h"
#include "constellations.h"

#include "v90pump/digital/v90_modulator.h"
#include "v90pump/pcm/digital_impairments.h"
#include "v90pump/receiver/v90_detectors.h"
#include "v90pump/receiver/v90_resampler.h"
#include "v90pump/receiver/v90_trn2_designer.h"

#include <hw/trunk.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using constellations::Params;

// Repeats one six-symbol pattern count times, so the result has 6 * count samples; 1 and -1 become
// 1000 and -1000.
std::vector<float> groups(int count, int s0, int s1, int s2, int s3, int s4, int s5)
{
    std::vector<float> v;
    for (int g = 0; g < count; ++g)
        for (int s : {s0, s1, s2, s3, s4, s5})
            v.push_back(float(s) * 1000);
    return v;
}

TEST(RDetector, RAfterItsLengthThenTheInverseAfterItsLength)
{
    struct Case {
        int polarity;
        int rGroups; // groups before R is reported
        int rNotGroups;
    };
    // A line that inverts the signal must give the same timing, with the sign reported by
    // getPolarity().
    for (const Case c : {Case{1, 30, 4}, Case{-1, 30, 4}}) {
        V90RDetector d(nullptr);
        // 185 / 6 gives 30 groups and 25 / 6 gives 4, so R is due at sample 30 * 6 - 1 = 179 and
        // its inverse at sample 23 of its own run.
        d.reset(180 + 5, 24 + 1); // rounded down to whole groups
        // Ten groups more than needed, so a detector that went on reporting R would be caught by
        // the count below.
        const std::vector<float> r =
            c.polarity > 0 ? groups(40, 1, 1, 1, -1, -1, -1) : groups(40, -1, -1, -1, 1, 1, 1);
        int reported = 0, at = -1;
        for (size_t i = 0; i < r.size(); ++i)
            if (d.detectR(r[i])) {
                ++reported;
                at = int(i);
            }
        EXPECT_EQ(reported, 1);
        EXPECT_EQ(at, c.rGroups * 6 - 1);
        EXPECT_EQ(d.getPolarity(), c.polarity);
        // The inverse is relative to the polarity found: after an inverted R it is the plain + + +
        // - - - pattern.
        const std::vector<float> rNot =
            c.polarity > 0 ? groups(10, -1, -1, -1, 1, 1, 1) : groups(10, 1, 1, 1, -1, -1, -1);
        at = -1;
        // A second report turns the position into -2, so the check below fails on repeats as well
        // as on a wrong place.
        for (size_t i = 0; i < rNot.size(); ++i)
            if (d.detectRNot(rNot[i]))
                at = at < 0 ? int(i) : -2;
        EXPECT_EQ(at, c.rNotGroups * 6 - 1);
    }
}

TEST(RDetector, AnyOtherGroupRestartsTheRun)
{
    V90RDetector d(nullptr);
    // 60 and 12 samples are 10 groups of R and 2 of its inverse.
    d.reset(60, 12);
    // One group short of the ten needed.
    std::vector<float> s = groups(9, 1, 1, 1, -1, -1, -1);
    // A single wrong sign, in the third place, is enough to spoil the group. The nine good groups
    // on each side add up to 18, but the run must be unbroken.
    const std::vector<float> other = groups(1, 1, 1, -1, -1, -1, -1);
    s.insert(s.end(), other.begin(), other.end());
    const std::vector<float> more = groups(9, 1, 1, 1, -1, -1, -1);
    s.insert(s.end(), more.begin(), more.end());
    for (float x : s)
        EXPECT_FALSE(d.detectR(x));
    // A run of the other polarity clears it too.
    const std::vector<float> inverted = groups(9, -1, -1, -1, 1, 1, 1);
    // Nine groups are also one short of a report in this polarity, so nothing may come out here
    // either.
    for (float x : inverted)
        EXPECT_FALSE(d.detectR(x));
    // A full run still reports without a reset in between, which shows that the broken runs left
    // the detector usable.
    const std::vector<float> r = groups(10, 1, 1, 1, -1, -1, -1);
    int found = 0;
    for (float x : r)
        found += d.detectR(x);
    EXPECT_EQ(found, 1);
}

TEST(SdDetector, PeriodicInvertedAndQuiet)
{
    // The second half of the pattern is the first half negated. Its mean square is 4 * 7000 * 7000
    // / 6, about 32.7e6, well over the energy threshold of 2.5e6.
    const float sd[6] = {7000, 0, 7000, -7000, 0, -7000};
    // In order: the energy threshold, the positive and negative correlation thresholds, and the
    // number of matches needed.
    V90SdDetector d(2.5e6f, 0.8f, 0.4f, 150);
    int detectedAt = -1;
    // A second detection turns the position into -2, so Sd must be reported once although it runs
    // on long after the 150th match.
    for (int i = 0; i < 400; ++i) {
        const int r = d.process(sd[i % 6]);
        if (r == V90_SD_DETECTED)
            detectedAt = detectedAt < 0 ? i : -2;
    }
    // The count runs once 12 samples are in: the 150th match is sample 160.
    EXPECT_EQ(detectedAt, 11 + 149);
    // The inverted half: -1 on the period that joins it to Sd (at least the
    // six samples whose correlation is exactly -1).
    int inverted = 0;
    for (int i = 0; i < 12; ++i)
        inverted += d.process(-sd[i % 6]) == V90_SD_INVERTED;
    EXPECT_GE(inverted, 6);
    // Quiet: nothing, and the count starts again.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(d.process(0), V90_SD_NONE);
    // A NaN compares false with any threshold and must end as "nothing", not as a detection or an
    // inversion.
    EXPECT_EQ(d.process(std::numeric_limits<float>::quiet_NaN()), V90_SD_NONE);
    // After a reset the count starts again; a history not yet full of the
    // period correlates below the negative threshold.
    d.reset();
    // So V90_SD_INVERTED means something only after a detection; a caller has to ignore it until
    // then.
    EXPECT_EQ(d.process(sd[0]), V90_SD_INVERTED);
    detectedAt = -1;
    // Starts at 1 because sd[0] has just been fed, which keeps i equal to the samples since the
    // reset and the expected position the same as in the first run.
    for (int i = 1; i < 200; ++i)
        if (d.process(sd[i % 6]) == V90_SD_DETECTED)
            detectedAt = i;
    EXPECT_EQ(detectedAt, 11 + 149);
}

// The digital modem's phase-3 and phase-4 signals through a clean trunk.
class DetectorsOnTheLine : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
        phase2.reset(new V90Phase2Info(parameters.get()));
        jd.reset(new V90Jd(parameters.get()));
        // The modulator below is given this descriptor, so a refused one ends the test here.
        ASSERT_EQ(1, setDilDescriptor(&dil, 2));
        const auto rows = constellations::rows();
        training.set(rows[2], 1, 2);
        data.set(rows[1], 1, 3);
        mp.reset(new V90MP);
        // The block length of 48 must match the arrays in block(). The modulator takes plain
        // pointers to the other members, so they are set up first and, being declared earlier, are
        // destroyed after it.
        modulator.reset(new V90Modulator(48, phase2.get(), jd.get(), &dil, &training.p, &data.p,
                                         &cpInfo, mp.get(), parameters.get()));
        ASSERT_TRUE(modulator->ok());
        hw::TrunkSettings settings;
        std::string error;
        // The trunk's law has to agree with the PCM_MU_LAW that block() codes with, or the line
        // card would decode the octets by the wrong table.
        ASSERT_TRUE(hw::parse_trunk_settings("law=mu", settings, error)) << error;
        trunk.reset(new hw::DigitalTrunk(settings));
        modulator->reset();
    }
    // One block through the modulator and the trunk to the line card.
    std::vector<float> block()
    {
        float out[48];
        uint32_t none = 0;
        modulator->progress(nullptr, &none, out);
        uint8_t octets[48];
        // The modulator's output is scaled by its gain key and coded to octets, because the trunk
        // carries octets and not levels; card_decode() turns them back into the samples a detector
        // sees.
        v90_pcm_octets(out, 48, parameters->real(V90Key::MODULATOR_OUTPUT_GAIN), PCM_MU_LAW,
                       octets);
        std::vector<float> line;
        // time is a member and is not restarted per block, so the trunk sees one continuous symbol
        // count over the whole test.
        for (int i = 0; i < 48; ++i, ++time)
            line.push_back(trunk->card_decode(trunk->down_octet(octets[i], time), time));
        return line;
    }
    std::unique_ptr<V90Parameters> parameters;
    std::unique_ptr<V90Phase2Info> phase2;
    std::unique_ptr<V90Jd> jd;
    tagV90DILdescriptor dil{};
    Params training, data;
    std::unique_ptr<V90MP> mp;
    tagV90AdditionalCPinfo cpInfo{};
    std::unique_ptr<V90Modulator> modulator;
    std::unique_ptr<hw::DigitalTrunk> trunk;
    uint64_t time = 0;
};

TEST_F(DetectorsOnTheLine, SdFoundAfterItsCountThenItsInverse)
{
    // The thresholds are the ones held in the parameters, so the position expected below also pins
    // the default match count to 150.
    V90SdDetector d(parameters->real(V90Key::SD_DETECTOR_ENERGY_THRESHOLD),
                    parameters->real(V90Key::SD_DETECTOR_POSITIVE_CORR_THRESHOLD),
                    parameters->real(V90Key::SD_DETECTOR_NEGATIVE_CORR_THRESHOLD),
                    parameters->integer(V90Key::SD_DETECTOR_DETECTION_COUNTER_THRESHOLD));
    modulator->enterPhase3();
    int sample = 0, detectedAt = -1, invertedAt = -1;
    // 12 * 48 = 576 samples, which covers the 384 of Sd and 192 after it.
    for (int b = 0; b < 12; ++b)
        for (float x : block()) {
            const int r = d.process(x);
            if (r == V90_SD_DETECTED && detectedAt < 0)
                detectedAt = sample;
            // Inversions before the detection are skipped, since a history that is still filling
            // can read as inverted.
            if (r == V90_SD_INVERTED && detectedAt >= 0 && invertedAt < 0)
                invertedAt = sample;
            ++sample;
        }
    // Sd is 384 symbols, then its inverse, told within a period.
    EXPECT_EQ(detectedAt, 11 + 149);
    // The first inverted symbol is sample 384, so anything earlier would be a false alarm inside
    // Sd.
    EXPECT_GE(invertedAt, 384);
    EXPECT_LT(invertedAt, 384 + 12);
}

TEST_F(DetectorsOnTheLine, RiFoundAfterItsLengthThenRBarI)
{
    V90RDetector d(parameters.get());
    d.reset(180, 24);
    modulator->enterPhase4();
    int sample = 0, rAt = -1, rNotAt = -1;
    // R and its inverse are looked for one after the other: detectRNot() is first called on the
    // sample after R was reported.
    bool inR = true;
    for (int b = 0; b < 8; ++b) {
        // Asked for before block 5 is made. Five blocks are 240 symbols, or 40 whole patterns, so
        // the change falls on a pattern boundary and the inverse completes its 24 symbols at 240 +
        // 23 = 263.
        if (b == 5)
            modulator->exitRi();
        for (float x : block()) {
            if (inR) {
                if (d.detectR(x)) {
                    rAt = sample;
                    inR = false;
                }
            } else if (rNotAt < 0 && d.detectRNot(x)) {
                rNotAt = sample;
            }
            ++sample;
        }
    }
    // 30 groups of six end at sample 179, inside block 3, well before Ri is left.
    EXPECT_EQ(rAt, 179);
    EXPECT_EQ(d.getPolarity(), 1);
    // R-bar i: 24 symbols after Ri's last whole pattern (at the end of block 4).
    EXPECT_EQ(rNotAt, 5 * 48 + 23);
}

struct Impairments {
    std::unique_ptr<V90DigitalImpairments> m{new V90DigitalImpairments};
};

// p is reused from one design to the next, so each design must write every field the tests read.
class Trn2Design : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
        designer.reset(new V90TRN2Designer(parameters.get()));
    }
    std::unique_ptr<V90Parameters> parameters;
    std::unique_ptr<V90TRN2Designer> designer;
    Params p;
};

TEST_F(Trn2Design, RowByDistortionAndTheShaper)
{
    struct Case {
        float distortion;
        int condition;
        int jdLookahead;
        uint8_t row[4];
        int Sr, ld;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // More distortion picks a row with lower codes: 1.0 still takes the first row, 1.5 the second,
    // 3.0 the third, and 50 or more the last. NaN takes the last row too. Condition 2 sets Sr to 3
    // and holds the lookahead to 1, so 3 becomes 1 while 0 stays 0; otherwise the lookahead from
    // Jd is used as it is.
    const Case cases[] = {
        {0.5f, 0, 3, {87, 81, 69, 47}, 1, 3},  {1.0f, 0, 2, {87, 81, 69, 47}, 1, 2},
        {1.5f, 0, 3, {83, 74, 64, 37}, 1, 3},  {3.0f, 0, 3, {81, 74, 64, 37}, 1, 3},
        {50.0f, 2, 3, {74, 68, 58, 33}, 3, 1}, {1e6f, 0, 3, {74, 68, 58, 33}, 1, 3},
        {nan, 2, 0, {74, 68, 58, 33}, 3, 0},
    };
    Impairments clean;
    clean.m->setRbsType();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.distortion);
        ASSERT_EQ(1, designer->V90TRN2Design(&p.p, clean.m.get(), c.jdLookahead, c.distortion,
                                             c.condition));
        EXPECT_EQ(p.p.codecConstellationsPresent, 1);
        EXPECT_EQ(p.p.Sr, c.Sr);
        EXPECT_EQ(p.p.ld, c.ld);
        // Four points in each of six positions give 4^6 = 4096 = 2^12 combinations.
        EXPECT_EQ(maxK(&p.p), 12);
        // K bits plus the 6 - Sr sign bits left for data: 17 with Sr = 1 and 15 with Sr = 3.
        EXPECT_EQ(p.p.dataBitRate, 12 + 6 - c.Sr);
        EXPECT_EQ(p.p.a2, c.condition == 2 ? -1.0f : 0.0f);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(p.p.constellationSize[i], 4);
            EXPECT_EQ(p.p.constellationIndex[i], 0);
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(p.p.codecConstellation[i][j], c.row[j]);
                // On a clean network a code arrives as it was sent, so both lists are the row
                // itself.
                EXPECT_EQ(p.p.constellation[i][j], c.row[j]);
            }
        }
    }
}

TEST_F(Trn2Design, PaddedAndRobbedNetworks)
{
    // A 6 dB pad: the sent lists are what the pad turns into the row.
    Impairments pad;
    pad.m->setPadType(PAD_6DB);
    pad.m->setRbsType();
    ASSERT_EQ(1, designer->V90TRN2Design(&p.p, pad.m.get(), 3, 1.5f, 0));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) {
            // Here the codec side holds the wanted points, and the sent codes are checked by
            // running them forward through the pad.
            EXPECT_EQ(p.p.codecConstellation[i][j],
                      pad.m->applyDigitalImpairment(p.p.constellation[i][j], RBS_NONE));
            // The pad lowers the level, so each sent code must be higher than the one that
            // arrives.
            EXPECT_GT(p.p.constellation[i][j], p.p.codecConstellation[i][j]);
        }

    // A-law sent, converted to u-law before the pad, a robbed bit before it
    // in position 2: that position takes its own four points.
    Impairments a;
    a.m->setModulatorPcmType(PCM_A_LAW);
    a.m->setPcmConversionBeforePad(PCM_CONVERSION_A_TO_MU);
    // One flag for each of the six positions in the frame; position 2 is the robbed one.
    uint32_t flags[6] = {0, 0, 1, 0, 0, 0};
    a.m->setRbsBeforePad(flags);
    a.m->setRbsType(RBS_TYPE_EITHER_VALUE);
    ASSERT_EQ(1, designer->V90TRN2Design(&p.p, a.m.get(), 3, 1.5f, 0));
    const uint8_t robbed[4] = {86, 80, 68, 46}, row[4] = {83, 74, 64, 37};
    // The other five positions must keep the common row: a robbed bit in one position may not move
    // the points of its neighbours.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(p.p.codecConstellation[i][j], i == 2 ? robbed[j] : row[j]);

    // Fixed robbed bits: the codec lists are what the robbed bit leaves of
    // the sent ones.
    Impairments fixed;
    fixed.m->setRbsBeforePad(flags);
    // The same flags go in twice: first which positions are robbed, then which of those have a
    // known, fixed bit.
    fixed.m->setRbsFixedBeforePad(flags);
    fixed.m->setRbsType(RBS_TYPE_FIXED_WHERE_KNOWN);
    ASSERT_EQ(1, designer->V90TRN2Design(&p.p, fixed.m.get(), 3, 1.5f, 0));
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(p.p.codecConstellation[2][j],
                  fixed.m->applyDigitalImpairment(p.p.constellation[2][j], RBS_ONE_BEFORE_PAD));
        // Position 0 is not robbed, so it still gets the row for a distortion of 1.5, as in the
        // case above.
        EXPECT_EQ(p.p.codecConstellation[0][j], row[j]);
    }
}

TEST(MaxK, FloorOfLog2OfTheProduct)
{
    Params p;
    // 72^6 is just above 2^37, and 26^3 * 25^3 = 274625000 is just above 2^28 = 268435456, so a
    // small rounding error would show. 128^6 = 2^42 does not fit in 32 bits. An empty position
    // makes the product 0, which must give 0 and not the logarithm of zero.
    const int cases[][7] = {
        {4, 4, 4, 4, 4, 4, 12},
        {72, 72, 72, 72, 72, 72, 37},
        {26, 26, 26, 25, 25, 25, 28},
        {7, 7, 7, 6, 6, 6, 16},
        {1, 1, 1, 1, 1, 1, 0},
        {4, 4, 0, 4, 4, 4, 0},
        {128, 128, 128, 128, 128, 128, 42},
    };
    for (const auto &c : cases) {
        for (int i = 0; i < 6; ++i)
            p.p.constellationSize[i] = c[i];
        EXPECT_EQ(maxK(&p.p), c[6]);
    }
}

} // namespace

namespace
{

class Resampler : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
    }
    // The second argument is the input that makes 32 output samples: 32 * 9600 / 16000 = 19.2. ppm
    // is the timing offset to start from.
    std::unique_ptr<V90Resampler> make(float ppm)
    {
        // 9600 samples a second in, 16000 out.
        std::unique_ptr<V90Resampler> r(
            new V90Resampler(32, 32 * 9600.0f / 16000.0f, 16, 0.9f, 0, parameters.get(), ppm));
        EXPECT_TRUE(r->ok());
        return r;
    }
    std::unique_ptr<V90Parameters> parameters;
};

TEST_F(Resampler, TheLoopsGainsFollowItsState)
{
    auto r = make(0);
    EXPECT_EQ(r->getBllState(), V90_BLL_OFF);
    EXPECT_EQ(r->K1, 0);
    EXPECT_EQ(r->K2, 0);
    struct Row {
        int state;
        V90Key k1, k2;
    };
    // V90_BLL_HOLD_OFFSET is not listed because it has no keys of its own; its gains depend on the
    // state before it and are checked separately below.
    const Row rows[] = {
        {V90_BLL_INITIAL, V90Key::BLL_INITIAL_K1, V90Key::BLL_INITIAL_K2},
        {V90_BLL_FAST, V90Key::BLL_FAST_K1, V90Key::BLL_FAST_K2},
        {V90_BLL_MEDIUM, V90Key::BLL_MEDIUM_K1, V90Key::BLL_MEDIUM_K2},
        {V90_BLL_SLOW, V90Key::BLL_SLOW_K1, V90Key::BLL_SLOW_K2},
        {V90_BLL_TRN2_INITIAL, V90Key::BLL_TRN2_INITIAL_K1, V90Key::BLL_TRN2_INITIAL_K2},
        {V90_BLL_STEADY_STATE, V90Key::BLL_STEADY_STATE_K1, V90Key::BLL_STEADY_STATE_K2},
    };
    for (const Row &row : rows) {
        r->setBllState(row.state);
        EXPECT_EQ(r->getBllState(), row.state);
        EXPECT_EQ(r->K1, parameters->real(row.k1));
        EXPECT_EQ(r->K2, parameters->real(row.k2));
    }
    // The gains as loaded: divided by 68 (the fast state's 120).
    EXPECT_FLOAT_EQ(parameters->real(V90Key::BLL_FAST_K1), 120.0f / 68);
    // Entered first so that the hold has a known K1 to keep; the loop above ended in the steady
    // state.
    r->setBllState(V90_BLL_FAST);
    // Holding keeps the K1 in use and sets K2 to 0.
    r->setBllState(V90_BLL_HOLD_OFFSET);
    EXPECT_EQ(r->K1, parameters->real(V90Key::BLL_FAST_K1));
    EXPECT_EQ(r->K2, 0);

    // The counter runs on the input; the same state does not restart it.
    float in[96] = {}, out[200];
    int n = 0;
    // 96 samples in make about 160 out, so out has room to spare. The counter must show the 96.
    r->resample(in, 96, out, &n);
    EXPECT_EQ(r->getBllStateCounter(), 96u);
    r->setBllState(V90_BLL_HOLD_OFFSET);
    EXPECT_EQ(r->getBllStateCounter(), 96u);
    r->setBllState(V90_BLL_SLOW);
    EXPECT_EQ(r->getBllStateCounter(), 0u);
    // An unknown state is ignored: the loop stays in the state it was in.
    r->setBllState(99);
    EXPECT_EQ(r->getBllState(), V90_BLL_SLOW);
    r->reset();
    EXPECT_EQ(r->getBllState(), V90_BLL_OFF);
    EXPECT_EQ(r->K1, 0);
}

TEST_F(Resampler, TheHistoryHoldsTheOffsetEveryPeriod)
{
    // The loop starts in the off state with both gains 0, so the offset stays at 100 ppm and each
    // history entry should hold that same value.
    auto r = make(100);
    EXPECT_NEAR(r->getTimingOffsetPPM(), 100, 0.01);
    const int period = parameters->integer(V90Key::TIMING_HISTORY_EVALUATION_PERIOD);
    const int length = parameters->integer(V90Key::TIMING_HISTORY_EVALUATION_BUFFER_LENGTH);
    // Each call feeds half a period, so two calls make one history entry. The output is 5/3 of the
    // input, so twice the input plus 8 is enough.
    std::vector<float> in(size_t(period) / 2, 0), out(in.size() * 2 + 8);
    int n = 0;
    // Half the ring: the mean over the whole ring is half the offset.
    for (int i = 0; i < length; ++i)
        r->resample(in.data(), int(in.size()), out.data(), &n);
    // Half the entries are 100 and half are still 0, so the mean is 50 and each entry lies 50 from
    // it, which makes the deviation 50 as well.
    EXPECT_NEAR(r->getTimingHistoryMean(), 50, 0.01);
    EXPECT_NEAR(r->getTimingHistoryStd(), 50, 0.01);
    // As many calls again fill the other half of the ring, and the zeros are gone.
    for (int i = 0; i < length; ++i)
        r->resample(in.data(), int(in.size()), out.data(), &n);
    EXPECT_NEAR(r->getTimingHistoryMean(), 100, 0.01);
    EXPECT_NEAR(r->getTimingHistoryStd(), 0, 0.05);
    // Off: nothing more is written.
    parameters->integer(V90Key::TIMING_HISTORY_EVALUATION_ENABLED) = 0;
    r->reset();
    // The offset is put back after the reset so that the mean of 0 below can be due only to the
    // history being off, not to an offset of 0.
    r->setTimingOffset(100);
    for (int i = 0; i < 2 * length; ++i)
        r->resample(in.data(), int(in.size()), out.data(), &n);
    // The mean was 100 before, so this also shows that the reset emptied the ring.
    EXPECT_EQ(r->getTimingHistoryMean(), 0);
}

} // namespace
