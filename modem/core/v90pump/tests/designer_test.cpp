// The digital connection designer: the table by pad and laws, the index by
// noise, modes and rate limits, the rates it reports, the power after a
// reduction, and the robbed positions' points through the trunk's every
// robbed-bit outcome.
#include "back_thunk_fixture.h"
#include "constellations.h"

#include "v90pump/design/v90_connection_designer.h"
#include "v90pump/formats/v90_phase2_info.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/receiver/v90_prefilter.h"

#include <hw/trunk.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace
{

using constellations::Params;

// One network described twice: the law, pad and robbed fields feed model(), which the designer
// sees, and the trunk text feeds the trunk in outcomes(). Both must describe the same line, or the
// design is judged against a different network.
struct Network {
    const char *name;
    PcmType law;
    PadTypes pad;
    int robbed;     // position robbed before the pad, or -1
    char robbedBit; // '1' fixed, 'r' either value
    const char *trunk;
};

// Several tests take entry 0 as the clean mu-law line, so it has to stay first. New rows are
// picked up by the test that sends each design through the trunk.
const Network kNetworks[] = {
    {"clean u-law", PCM_MU_LAW, PAD_NONE, -1, 0, "law=mu"},
    {"3 dB pad", PCM_MU_LAW, PAD_3DB, -1, 0, "law=mu,down=pad=3"},
    {"6 dB pad", PCM_MU_LAW, PAD_6DB, -1, 0, "law=mu,down=pad=6"},
    {"robbed bit 1 in 2", PCM_MU_LAW, PAD_NONE, 2, '1', "law=mu,down=rbs=2:1"},
    {"robbed bit either in 2", PCM_MU_LAW, PAD_NONE, 2, 'r', "law=mu,down=rbs=2:r"},
    {"clean A-law", PCM_A_LAW, PAD_NONE, -1, 0, "law=a"},
};

// Builds the designer's view of a network. A fixed robbed bit is flagged both as robbed and as
// fixed, while an 'r' bit is only flagged as robbed and has its type set to either value.
std::unique_ptr<V90DigitalImpairments> model(const Network &n)
{
    std::unique_ptr<V90DigitalImpairments> m(new V90DigitalImpairments);
    m->setModulatorPcmType(n.law);
    m->setPadType(n.pad);
    if (n.robbed >= 0) {
        uint32_t flags[6] = {};
        flags[n.robbed] = 1;
        m->setRbsBeforePad(flags);
        if (n.robbedBit == '1')
            m->setRbsFixedBeforePad(flags);
    }
    m->setRbsType(n.robbed >= 0 && n.robbedBit == 'r' ? RBS_TYPE_EITHER_VALUE
                                                      : RBS_TYPE_FIXED_WHERE_KNOWN);
    return m;
}

class Designer : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
        designer.reset(new V90DigitalConnectionDesigner(parameters.get()));
        ASSERT_TRUE(designer->ok());
    }
    // Designs into p and returns the designer's result, 0 or 1. The index and mode stay in the
    // designer between calls, so a test that wants the index chosen afresh calls reset() first.
    int design(const V90DigitalImpairments &m, float noise, float reduction = 0)
    {
        return designer->evaluateDigitalConnection(3, &m, noise, 0, 0, &p.p, reduction, 0, 0, 0);
    }
    // Six symbols a frame at 8000 symbols a second: 40 bits give 53333 bit/s, rounded down. The
    // limits of 21 and 42 bits are 28000 and 56000 bit/s.
    int rate() const { return p.p.dataBitRate * 8000 / 6; }
    std::unique_ptr<V90Parameters> parameters;
    std::unique_ptr<V90DigitalConnectionDesigner> designer;
    Params p;
};

TEST_F(Designer, CleanMuLawLineBelowTheThirdThreshold)
{
    auto m = model(kNetworks[0]);
    EXPECT_EQ(0, design(*m, 5.0f));
    EXPECT_EQ(designer->constellationIndex, 2);
    EXPECT_EQ(designer->getTable(), V90DigitalConnectionDesigner::V90ConstellationDB_0dB_MuLaw);
    EXPECT_EQ(p.p.codecConstellationsPresent, 1);
    EXPECT_EQ(p.p.dataBitRate, 40); // K 35, Sr 1
    EXPECT_EQ(rate(), 53333);
    // A finished design leaves the mode at keep, so a following call does not choose by noise
    // again unless reset() or another mode asks for it.
    EXPECT_EQ(designer->designMode, V90_DESIGN_KEEP_INDEX);
}

TEST_F(Designer, TableByPadAndLaws)
{
    typedef V90DigitalConnectionDesigner D;
    struct Case {
        PcmType law;
        PcmConversion before, after;
        PadTypes pad;
        const V90ConstellationSet *table;
    };
    // Several pads share a table: 4.5 dB on mu-law and 6 dB on A-law both expect the 0 dB table of
    // their law. The conversions matter too, since the same A-law modulator and 2.9 dB pad lead to
    // another table once a conversion follows the pad.
    const Case cases[] = {
        {PCM_MU_LAW, PCM_CONVERSION_NONE, PCM_CONVERSION_NONE, PAD_4_5DB,
         D::V90ConstellationDB_0dB_MuLaw},
        {PCM_MU_LAW, PCM_CONVERSION_NONE, PCM_CONVERSION_NONE, PAD_3DB_ALT2,
         D::V90ConstellationDB_3dB_MuLaw},
        {PCM_MU_LAW, PCM_CONVERSION_NONE, PCM_CONVERSION_NONE, PAD_8DB_ALT,
         D::V90ConstellationDB_8dB_MuLaw},
        {PCM_MU_LAW, PCM_CONVERSION_NONE, PCM_CONVERSION_NONE, PAD_12DB,
         D::V90ConstellationDB_12dB_MuLaw},
        {PCM_A_LAW, PCM_CONVERSION_NONE, PCM_CONVERSION_NONE, PAD_2_9DB_LUT,
         D::V90ConstellationDB_29dB_ALaw},
        {PCM_A_LAW, PCM_CONVERSION_NONE, PCM_CONVERSION_NONE, PAD_6DB,
         D::V90ConstellationDB_0dB_ALaw},
        {PCM_A_LAW, PCM_CONVERSION_A_TO_MU, PCM_CONVERSION_MU_TO_A, PAD_1DB,
         D::V90ConstellationDB_1dB_AMuALaw},
        {PCM_A_LAW, PCM_CONVERSION_A_TO_MU, PCM_CONVERSION_NONE, PAD_7DB,
         D::V90ConstellationDB_7dB_AMuLaw},
        {PCM_A_LAW, PCM_CONVERSION_NONE, PCM_CONVERSION_A_TO_MU, PAD_2_9DB_LUT,
         D::V90ConstellationDB_29dB_AMuLaw},
    };
    for (const Case &c : cases) {
        V90DigitalImpairments m;
        m.setModulatorPcmType(c.law);
        m.setPcmConversionBeforePad(c.before);
        m.setPcmConversionAfterPad(c.after);
        m.setPadType(c.pad);
        designer->reset();
        design(m, 30.0f);
        // Compares addresses, so it checks which table was picked and not whether the contents are
        // alike.
        EXPECT_EQ(designer->getTable(), c.table) << int(c.pad);
    }
}

TEST_F(Designer, IndexByNoiseModesAndLimits)
{
    auto m = model(kNetworks[0]);
    struct Case {
        float noise;
        int index;
    };
    // Comparisons with a NaN are false, so it has no natural place among the thresholds and needs
    // its own expected index.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 14.4 passes the thresholds to index 5, which becomes 6 without robbed
    // positions; a failed measurement takes the most robust index.
    for (const Case c :
         {Case{0.0f, 2}, Case{8.31f, 3}, Case{14.4f, 6}, Case{2000.0f, 22}, Case{nan, 22}}) {
        designer->reset();
        design(*m, c.noise);
        // 8.31 is itself the third threshold, as GoodUcodes checks, and gives index 3: a noise
        // equal to a threshold already counts as past it.
        EXPECT_EQ(designer->constellationIndex, c.index) << c.noise;
        EXPECT_GE(p.p.dataBitRate, 21);
        EXPECT_LE(p.p.dataBitRate, 42);
    }
    // A lowest rate of 40000 keeps the index at most 12 (trunc(12.0) = 12, +1).
    designer->reset();
    // 40000 bit/s is 30 bits a frame. The NaN that follows would otherwise lead to index 22, so
    // the 13 shows the rate limit at work.
    designer->setMinMaxRates(40000, 56000);
    design(*m, nan);
    EXPECT_EQ(designer->constellationIndex, 13);
    EXPECT_EQ(rate(), 40000); // at the lowest rate: no renegotiation down
    EXPECT_EQ(parameters->integer(V90Key::ENABLE_RRN_DOWN), 0);

    // Faster from 6: 4 with the start index 2; down on a renegotiation.
    designer->setMinMaxRates(28000, 56000);
    designer->constellationIndex = 6;
    designer->designMode = V90_DESIGN_FASTER;
    design(*m, 0);
    EXPECT_EQ(designer->constellationIndex, 4);
    // The mode is set again before each step because a design does not leave a request standing.
    // The steps run from 4 to 5 and then from 5 to 7, passing over 6.
    designer->designMode = V90_DESIGN_RRN_DOWN;
    design(*m, 0);
    EXPECT_EQ(designer->constellationIndex, 5);
    designer->designMode = V90_DESIGN_RRN_DOWN;
    design(*m, 0);
    EXPECT_EQ(designer->constellationIndex, 7);
    // Noise 0 would give index 2 on a fresh start, so staying at 7 shows that the noise is not
    // consulted in this mode.
    designer->designMode = V90_DESIGN_KEEP_INDEX;
    design(*m, 0);
    EXPECT_EQ(designer->constellationIndex, 7);

    // A fixed index from the key.
    parameters->integer(V90Key::DIGITAL_CONSTELLATION_INDEX) = 9;
    designer->reset();
    design(*m, 0);
    EXPECT_EQ(designer->constellationIndex, 9);
}

TEST_F(Designer, AnEia6LineStartsAtIndex10)
{
    auto m = model(kNetworks[0]);
    V90Phase2Info info(parameters.get());
    V90PreFilter filter(1, &info, parameters.get());
    designer->setPreFilter(&filter);
    design(*m, 0);
    EXPECT_EQ(designer->constellationIndex, 2); // a loop that is not EIA-6
    // The pre-filter's own EIA-6 loop from its profile, then by the key.
    const V90RefLoop *eia6 = filter.loops();
    // The search stops only at a match, so the filter's loop table must contain this name.
    while (std::strcmp(eia6->name, "UsrEIA6"))
        ++eia6;
    // The profile is fed back as if it had been measured, with its sign turned, in entries 15 to
    // 20. The other entries stay at zero.
    float levels[25] = {};
    for (int i = 0; i < 6; ++i)
        levels[15 + i] = -eia6->profile[i];
    info.setProbingResults(nullptr, nullptr, levels, nullptr);
    filter.selectFilter();
    ASSERT_TRUE(filter.isV90WithEia6());
    // The design above left index 2 in the designer with the mode at keep, so without a reset the
    // filter's new choice would not show.
    designer->reset();
    design(*m, 0);
    EXPECT_EQ(designer->constellationIndex, 10);
    filter.reset();
    parameters->integer(V90Key::LOOP_TYPE) = 6;
    designer->reset();
    design(*m, 0);
    EXPECT_EQ(designer->constellationIndex, 10);
}

TEST_F(Designer, RateLimitsAndRenegotiationPermissions)
{
    auto m = model(kNetworks[0]);
    // Both permissions start at 1, so a 0 found later was written by the design.
    parameters->integer(V90Key::ENABLE_RRN_UP) = 1;
    parameters->integer(V90Key::ENABLE_RRN_DOWN) = 1;
    parameters->integer(V90Key::DIGITAL_CONSTELLATION_INDEX) = 0;
    EXPECT_EQ(0, design(*m, 0.05f));
    // The frame holds K + 6 - Sr bits, so the limit of 42 means K may be at most Sr + 36. At Sr 1
    // that is 37, and 37 + 5 = 42.
    EXPECT_EQ(p.p.dataBitRate, 42); // K 37 capped at Sr + 36
    // At the highest rate there is nothing to go up to, so only that permission is withdrawn. The
    // lowest rate below does the same to the other one.
    EXPECT_EQ(parameters->integer(V90Key::ENABLE_RRN_UP), 0);
    EXPECT_EQ(parameters->integer(V90Key::ENABLE_RRN_DOWN), 1);
    // A value of -1 hands the choice back to the noise. The reset then drops the index 0 that the
    // key had fixed.
    parameters->integer(V90Key::DIGITAL_CONSTELLATION_INDEX) = -1;
    designer->reset();
    EXPECT_EQ(0, design(*m, 5000.0f));
    EXPECT_EQ(rate(), 28000);
    EXPECT_EQ(parameters->integer(V90Key::ENABLE_RRN_DOWN), 0);
}

TEST_F(Designer, PowerReduction)
{
    auto m = model(kNetworks[0]);
    V90ConstellationPower power;
    design(*m, 5.0f, 0);
    int32_t unreduced[6];
    for (int i = 0; i < 6; ++i)
        unreduced[i] = p.p.constellationSize[i];
    // Noise 5.0 on the clean line gives index 2, so with no reduction the design must have the
    // sizes of that table entry.
    const V90ConstellationSet &set = designer->getTable()[2];
    EXPECT_EQ(std::vector<int32_t>(unreduced, unreduced + 6),
              std::vector<int32_t>(set.constellationSize, set.constellationSize + 6));
    const int i0 = getPowerIndexForPower(power.getPower(&set, PCM_MU_LAW));
    for (float r : {1.0f, 3.0f, 6.0f}) {
        designer->reset();
        design(*m, 5.0f, r);
        const float after = power.getPower(&p.p, V90_TX_POWER_AT_FAR_CODEC, PCM_MU_LAW);
        // Two entries of the limit table for each unit of reduction, rounded: 1 moves 2 entries, 3
        // moves 6 and 6 moves 12. The index is held at 34.
        const int t = std::min(i0 + int(2 * r + 0.5f), 34);
        EXPECT_LE(after, float(averagePowerLimits[t])) << r;
        EXPECT_GE(p.p.dataBitRate, 21);
    }
}

// The received levels of a sent ucode at a position, in every outcome the
// trunk's robbed bit can take there.
std::vector<int> outcomes(const Network &n, uint8_t sent, int position)
{
    std::vector<int> levels;
    const std::string base = n.trunk;
    std::vector<std::string> texts;
    if (n.robbedBit == 'r') {
        // These texts name mu-law and no pad, and the row's own trunk text is not used, so an 'r'
        // row must have that law and no pad.
        const std::string p = std::to_string(n.robbed);
        texts = {"law=mu,down=rbs=" + p + ":1", "law=mu,down=rbs=" + p + ":0"};
    } else {
        texts = {base};
    }
    for (const std::string &t : texts) {
        hw::TrunkSettings s;
        std::string error;
        // An ASSERT cannot be used in a function that returns a value, so a bad text is reported
        // here and the run goes on.
        EXPECT_TRUE(hw::parse_trunk_settings(t, s, error)) << error;
        hw::DigitalTrunk trunk(s);
        const PcmType law = n.law;
        const uint8_t octet = ucodeToPcm(sent, law);
        // The position also serves as the symbol's time, which puts the octet in the robbed slot
        // when the two agree. Only the size of the level is kept, so points are compared without
        // their sign.
        levels.push_back(std::abs(
            trunk.card_decode(trunk.down_octet(octet, uint64_t(position)), uint64_t(position))));
    }
    return levels;
}

TEST_F(Designer, EveryNetworksDesignKeepsItsPointsApartThroughTheTrunk)
{
    std::printf("%-24s %6s %4s %8s\n", "network", "index", "K", "bit/s");
    for (const Network &n : kNetworks) {
        SCOPED_TRACE(n.name);
        auto m = model(n);
        designer->reset();
        const int result = design(*m, 5.0f);
        // A result of 1 goes with a design below 21 bits a frame, that is below 28000 bit/s.
        EXPECT_EQ(result, p.p.dataBitRate < 21 ? 1 : 0);
        EXPECT_LE(rate(), 56000);
        std::printf("%-24s %6d %4d %8d\n", n.name, designer->constellationIndex,
                    v90_sizes_k(p.p.constellationSize), rate());
        for (int k = 0; k < 6; ++k) {
            // One list for each point, with two levels where the bit may take either value and one
            // otherwise.
            std::vector<std::vector<int>> levels;
            for (int j = 0; j < p.p.constellationSize[k]; ++j)
                levels.push_back(outcomes(n, p.p.constellation[k][j], k));
            // Each pair of different points is compared once, in every combination of their
            // outcomes. Two outcomes of the same point may lie close together, since both stand
            // for the same point.
            for (size_t a = 0; a < levels.size(); ++a)
                for (size_t b = a + 1; b < levels.size(); ++b)
                    for (int x : levels[a])
                        for (int y : levels[b])
                            EXPECT_GE(std::abs(x - y), designer->dmin)
                                << "position " << k << " points " << a << ", " << b << ": "
                                << int(p.p.constellation[k][a]) << " "
                                << int(p.p.constellation[k][b]) << " codec "
                                << int(p.p.codecConstellation[k][a]) << " "
                                << int(p.p.codecConstellation[k][b]);
        }
    }
}

TEST_F(Designer, ARecordWithoutListsIsNotDesigned)
{
    auto m = model(kNetworks[0]);
    // Starts with everything zero, so the refusal must return 1 and leave the rate at 0.
    V90MappingParams empty{};
    EXPECT_EQ(1, designer->evaluateDigitalConnection(3, m.get(), 5.0f, 0, 0, &empty, 0, 0, 0, 0));
    EXPECT_EQ(empty.dataBitRate, 0);
}

// Reads static tables only and so needs no fixture.
TEST(DesignerTables, GoodUcodes)
{
    typedef V90DigitalConnectionDesigner D;
    // Returns the ucodes up to 110 that a table marks as unusable, and checks on the way that
    // those from 111 to 127 are all marked so. An empty result therefore means that 0 to 110 are
    // all usable.
    auto bad = [](const uint8_t *t) {
        std::vector<int> v;
        for (int u = 0; u <= 110; ++u)
            if (!t[u])
                v.push_back(u);
        for (int u = 111; u < 128; ++u)
            EXPECT_EQ(t[u], 0) << u;
        return v;
    };
    EXPECT_EQ(bad(D::goodUcodesTable_NoPad), std::vector<int>{});
    EXPECT_EQ(bad(D::goodUcodesTable_6dbPad), std::vector<int>{95});
    EXPECT_EQ(bad(D::goodUcodesTable_3dbPad), (std::vector<int>{11, 14, 26, 29, 42, 45, 56, 59, 62,
                                                                72, 76, 79, 89, 92, 95, 105, 108}));
    EXPECT_FLOAT_EQ(D::noiseBoundriesTable[0][2], 8.31f);
    EXPECT_FLOAT_EQ(D::noiseBoundriesTable[3][22], 1000.0f);
}

} // namespace
