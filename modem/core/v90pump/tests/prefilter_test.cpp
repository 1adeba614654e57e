// The pre-filter: its rows and loop tables, the filter each setting
// loads, the loop each probing profile selects (none handed over: entry
// 0), the EIA-6 answers and keys, and the generated filters flattening
// the loops they are chosen for.
#include "back_thunk_fixture.h"

#include "v90pump/formats/v90_phase2_info.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/receiver/v90_prefilter.h"

#include <hw/trunk.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Parameters come first in SetUp because the phase 2 info and every filter are built on a pointer
// to them. The members are declared in that order too, so the info is destroyed before the
// parameters it points to.
class PreFilter : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
        info.reset(new V90Phase2Info(parameters.get()));
    }
    // The codec argument counts only while HW_CODEC_TYPE is unset, and a test that wants a key
    // seen at construction must write it before calling this.
    std::unique_ptr<V90PreFilter> make(int codec)
    {
        return std::unique_ptr<V90PreFilter>(new V90PreFilter(codec, info.get(), parameters.get()));
    }
    // A probing result whose profile is the loop's.
    void probe(const float profile[6])
    {
        // Entry k is the tone of 150 (k + 1) Hz, so entry 14 is 2250 Hz, the reference a profile
        // is measured from, and entries 15 to 20 are 2400 to 3150 Hz.
        for (float &v : levels)
            v = -20;
        // A profile holds losses in dB, so it is subtracted: 1.85 at i = 3 puts levels[18] at
        // -21.85 against the -20 of entry 14.
        for (int i = 0; i < 6; ++i)
            levels[15 + i] = levels[14] - profile[i];
        info->setProbingResults(nullptr, nullptr, levels, nullptr);
    }
    // The coefficients the filter runs, from its impulse response.
    static std::vector<float> running(V90PreFilter &f)
    {
        // The delay line must be empty or old samples would mix into the impulse response. The
        // qualified call runs the FIR's own reset and bypasses one in V90PreFilter, so the
        // coefficients under test stay loaded.
        f.FloatFIR::reset();
        std::vector<float> out;
        // Output n of a FIR fed 1, 0, 0, ... is coefficient n with zeros added, so the results can
        // be compared exactly and no tolerance is needed.
        for (int n = 0; n < f.taps(); ++n)
            out.push_back(f.process(n == 0 ? 1.0f : 0.0f));
        return out;
    }
    static std::vector<float> set(const float *c, int taps) { return {c, c + taps}; }

    std::unique_ptr<V90Parameters> parameters;
    std::unique_ptr<V90Phase2Info> info;
    float levels[25] = {};
};

TEST_F(PreFilter, RowsTablesAndTheCodecType)
{
    const char *names[] = {"Unknown",        "AD1821",        "Lucent",         "Siemens",
                           "USB_STLC_7550",  "ALS300_AD1819", "ALS300_AKM4542", "ALS300_ICE",
                           "ALS300_WOLFSON", "AMR_SILABS"};
    // Indexed by codec number: codec 2 takes the type 3 loops, codec 4 the type 2 loops, codec 9
    // the type 4 loops, and the others share type 1. The check below compares addresses, so a
    // copied table would fail it.
    const V90RefLoop *tables[] = {V90PreFilter::refLoopsType1, V90PreFilter::refLoopsType1,
                                  V90PreFilter::refLoopsType3, V90PreFilter::refLoopsType1,
                                  V90PreFilter::refLoopsType2, V90PreFilter::refLoopsType1,
                                  V90PreFilter::refLoopsType1, V90PreFilter::refLoopsType1,
                                  V90PreFilter::refLoopsType1, V90PreFilter::refLoopsType4};
    for (int c = 0; c < V90_HW_CODEC_TYPES; ++c) {
        EXPECT_STREQ(names[c], V90PreFilter::dataBase[c].name);
        EXPECT_EQ(tables[c], V90PreFilter::dataBase[c].loops);
    }
    const struct {
        int codec;
        int loops;
    } counts[] = {{1, 22}, {4, 29}, {2, 27}, {9, 29}};
    // The count includes entry 0, which must stay the flat loop with filter 0 because it is what a
    // receiver without a probing result falls back on.
    for (const auto &k : counts) {
        auto f = make(k.codec);
        EXPECT_EQ(k.loops, f->getNofRefLoops()) << k.codec;
        const V90RefLoop &null = f->loops()[0];
        EXPECT_STREQ("NULL", null.name);
        EXPECT_EQ(0, null.filterIndex);
        for (float v : null.profile)
            EXPECT_EQ(0.0f, v);
    }
    // The two loops whose profiles and filters are fixed.
    const V90RefLoop *eia3 = nullptr, *eia6 = nullptr;
    // A table ends at an entry with an empty name, so a table without that terminator would be
    // read past its end here.
    for (const V90RefLoop *l = V90PreFilter::refLoopsType1; l->name[0]; ++l) {
        if (!std::strcmp(l->name, "AscendEIA3"))
            eia3 = l;
        if (!std::strcmp(l->name, "UsrEIA6"))
            eia6 = l;
    }
    ASSERT_TRUE(eia3 && eia6);
    const float m3[6] = {-0.72f, 0.01f, 0.09f, 1.85f, 6.48f, 12.0f};
    const float m6[6] = {0.47f, 2.18f, 5.87f, 15.69f, 28.17f, 41.83f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m3[i], eia3->profile[i]);
        EXPECT_EQ(m6[i], eia6->profile[i]);
    }
    EXPECT_EQ(1, eia3->coefType);
    EXPECT_EQ(12, eia3->filterIndex);
    EXPECT_EQ(1, eia3->capability);
    EXPECT_EQ(3, eia6->coefType);
    // Index 35 with type 3 is row 15 of the type 3 coefficients, whose rows start at filter index
    // 20.
    EXPECT_EQ(35, eia6->filterIndex);
    EXPECT_EQ(2, eia6->capability);

    // HW_CODEC_TYPE, when set, decides; a value the tables lack is 0.
    const struct {
        int key, argument, codec;
    } types[] = {{-1, 4, 4}, {9, 4, 9}, {0, 4, 0}, {12, 4, 0}, {-1, 10, 0}};
    // Key -1 leaves the argument in force (4 stays 4), and key 9 overrides it. Key 0 is a real
    // choice, not "unset". Both 12 as a key and 10 as an argument lie past the last codec, 9, and
    // give 0.
    for (const auto &t : types) {
        parameters->integer(V90Key::HW_CODEC_TYPE) = t.key;
        EXPECT_EQ(t.codec, make(t.argument)->getCodecType()) << t.key << " " << t.argument;
    }
}

TEST_F(PreFilter, EachSettingLoadsItsFilter)
{
    // A connection type of 1 or 2 loads filter 12 of the codec's own coefficient type. Otherwise
    // the gain picks the row and is held to the table: 45 ends on row 30, and with type 3 a gain
    // of 60 ends on row 30 and 5 on row 0. An unknown type such as 9, or -1, falls back to the
    // codec's type.
    const struct {
        int codec, connection, gain, type;
        int taps;
        const float *coefficients;
        int current;
    } cases[] = {
        {1, 1, -1, -1, 20, V90PreFilter::preFilterCoefType1[12], 12},
        {4, 2, -1, -1, 20, V90PreFilter::preFilterCoefType2[12], 12},
        {1, -1, 60, 3, 40, V90PreFilter::preFilterCoefType3[30], 30},
        {1, -1, 5, 3, 40, V90PreFilter::preFilterCoefType3[0], 0},
        {1, -1, 45, 1, 20, V90PreFilter::preFilterCoefType1[30], 30},
        {1, -1, 7, 2, 20, V90PreFilter::preFilterCoefType2[7], 7},
        {1, -1, 7, 9, 20, V90PreFilter::preFilterCoefType1[7], 7},
        {4, -1, 7, -1, 20, V90PreFilter::preFilterCoefType2[7], 7},
    };
    for (const auto &c : cases) {
        parameters->integer(V90Key::LINE_CONNECTION_TYPE) = c.connection;
        parameters->integer(V90Key::PRE_FILTER_GAIN) = c.gain;
        parameters->integer(V90Key::PRE_FILTER_COEF_TYPE) = c.type;
        auto f = make(c.codec);
        // Construction loads row 0 of type 1 whatever the codec and keys say; the settings take
        // effect in selectFilter().
        EXPECT_EQ(set(V90PreFilter::preFilterCoefType1[0], 20), running(*f));
        f->selectFilter();
        // A filter forced by a setting does not come from a loop, so the selected loop stays 0
        // even when the current filter is 12 or 30.
        EXPECT_EQ(0, f->getSelectedLoop());
        EXPECT_EQ(c.current, f->getCurrentFilter());
        EXPECT_EQ(set(c.coefficients, c.taps), running(*f))
            << c.codec << " " << c.connection << " " << c.gain << " " << c.type;
    }
}

TEST_F(PreFilter, EveryLoopSelectedFromItsOwnProfile)
{
    // These four codecs reach the four loop tables between them.
    for (int codec : {1, 2, 4, 9}) {
        auto f = make(codec);
        EXPECT_EQ(20, f->getFilterLength());
        for (int n = 0; n < f->getNofRefLoops(); ++n) {
            const V90RefLoop &l = f->loops()[n];
            probe(l.profile);
            // One filter object serves the whole table, so each round starts from a reset and does
            // not lean on the loop chosen before.
            f->reset();
            f->selectFilter();
            // Selection sees just the profile, so two entries of one table with equal profiles
            // could not both pass: profiles must stay distinct within a table. The assert stops
            // here because the checks below assume that entry l was chosen.
            ASSERT_EQ(n, f->getSelectedLoop()) << codec << " " << l.name;
            const float *want = l.coefType == 2 ? V90PreFilter::preFilterCoefType2[l.filterIndex]
                                : l.coefType == 3
                                    ? V90PreFilter::preFilterCoefType3[l.filterIndex - 20]
                                    : V90PreFilter::preFilterCoefType1[l.filterIndex];
            EXPECT_EQ(l.coefType == 3 ? 40 : 20, f->getFilterLength()) << l.name;
            EXPECT_EQ(set(want, f->getFilterLength()), running(*f)) << l.name;
            // getFilterPointer() takes the index as the loop table holds it, with the type 3
            // offset of 20 still in it, and returns the row itself, not a copy.
            EXPECT_EQ(want, f->getFilterPointer(l.filterIndex)) << l.name;
            EXPECT_EQ(l.capability == 2, f->isV90WithEia6()) << l.name;
            EXPECT_EQ(1, f->getV90Capability()) << l.name;
        }
    }
}

TEST_F(PreFilter, EachExchangeLoopPicksItsEntry)
{
    // The probing profile of the exchange's loop itself (8000 Hz taps) at
    // the tones of 150 (k + 1) Hz.
    auto levelDb = [](const std::vector<double> &taps, double f) {
        // An empty tap list means a plain wire: gain 1, so 0 dB at each tone. Starting from 0
        // there would give the logarithm of zero.
        std::complex<double> h = taps.empty() ? 1.0 : 0.0;
        for (size_t k = 0; k < taps.size(); ++k)
            h += taps[k] * std::polar(1.0, -2 * M_PI * f * double(k) / 8000);
        return float(20 * std::log10(std::abs(h)));
    };
    const struct {
        hw::TrunkLoop loop;
        const char *entry;
    } cases[] = {{hw::TrunkLoop::flat, "NULL"},
                 {hw::TrunkLoop::long1, "AscendLong1"},
                 {hw::TrunkLoop::long2, "UsrLong2"}};
    for (const auto &c : cases) {
        const std::vector<double> taps = hw::trunk_loop_taps(c.loop);
        for (int k = 0; k < 25; ++k)
            levels[k] = levelDb(taps, 150.0 * (k + 1));
        // These levels are absolute, unlike the -20 base of probe(): the choice rests on the
        // differences from the 2250 Hz tone, not on the overall loss.
        info->setProbingResults(nullptr, nullptr, levels, nullptr);
        auto f = make(1);
        f->selectFilter();
        const V90RefLoop &l = f->loops()[f->getSelectedLoop()];
        EXPECT_STREQ(c.entry, l.name);
        EXPECT_EQ(l.coefType == 3 ? 40 : 20, f->taps()) << c.entry;
        EXPECT_EQ(1, f->getV90Capability()) << c.entry;
    }
}

TEST_F(PreFilter, NoProbingResultKeepsEntryZero)
{
    // No probing result is handed over in this test, so automatic selection has nothing to compare
    // and must answer 0.
    auto f = make(1);
    EXPECT_FALSE(f->isV90WithEia6());
    EXPECT_EQ(1, f->getV90Capability());
    EXPECT_EQ(0, f->getSelectedLoop());
    EXPECT_EQ(0, f->autoSelection());
    f->selectFilter();
    EXPECT_EQ(set(V90PreFilter::preFilterCoefType1[0], 20), running(*f));
    // LOOP_TYPE 6 makes any line an EIA-6 one, selected or not.
    parameters->integer(V90Key::LOOP_TYPE) = 6;
    // The key was written after the filter was built, so it is read when the question is asked;
    // neither a selection nor a reset changes the answer.
    EXPECT_TRUE(f->isV90WithEia6());
    f->reset();
    EXPECT_TRUE(f->isV90WithEia6());
    EXPECT_EQ(1, f->getV90Capability());
}

TEST_F(PreFilter, FiltersFlattenTheirLoops)
{
    // The gain in dB of a filter at f (9600 samples per second).
    auto gainDb = [](const float *c, int taps, double f) {
        std::complex<double> h = 0;
        for (int k = 0; k < taps; ++k)
            h += double(c[k]) * std::polar(1.0, -2 * M_PI * f * k / 9600);
        return 20 * std::log10(std::abs(h));
    };
    // Counts the loops really compared, so that the test cannot pass by skipping nearly
    // everything.
    int checked = 0;
    for (const V90RefLoop *table : {V90PreFilter::refLoopsType1, V90PreFilter::refLoopsType2,
                                    V90PreFilter::refLoopsType3, V90PreFilter::refLoopsType4})
        for (const V90RefLoop *l = table; l->name[0]; ++l) {
            const int taps = l->coefType == 3 ? 40 : 20;
            const float *c = l->coefType == 2 ? V90PreFilter::preFilterCoefType2[l->filterIndex]
                             : l->coefType == 3
                                 ? V90PreFilter::preFilterCoefType3[l->filterIndex - 20]
                                 : V90PreFilter::preFilterCoefType1[l->filterIndex];
            double before = 0, after = 0;
            for (int i = 0; i < 6; ++i) {
                const double f = 150.0 * (16 + i);
                // Loss and gain are both taken relative to 2250 Hz, so a flat gain drops out. With
                // a loss of 12 dB and a filter that lifts the tone by 9 dB, 3 dB is left, which is
                // under the limit of 6.
                const double rest = l->profile[i] - (gainDb(c, taps, f) - gainDb(c, taps, 2250));
                before = std::max(before, std::fabs(double(l->profile[i])));
                // The absolute value makes overcorrection count as much as a loss left standing.
                after = std::max(after, std::fabs(rest));
            }
            // AscendEIA3 keeps its fixed profile and filter: a band edge
            // more than a tilt.
            if (before < 2 || !std::strcmp(l->name, "AscendEIA3"))
                continue;
            ++checked;
            EXPECT_LT(after, 0.5 * before) << l->name;
        }
    EXPECT_GT(checked, 40);
}

TEST_F(PreFilter, Eia6KeysAndTheClockDeviation)
{
    // A stored deviation of 37.5 becomes the baud offset and turns the estimator off. An offset
    // already preset to 5 is kept, with the estimator still off. A stored 0 counts as none, so the
    // estimator stays on.
    const struct {
        float deviation, presetOffset;
        int estimator;
        float offset;
        bool eia6Gains;
    } cases[] = {
        {0.0f, 0.0f, 1, 0.0f, false},
        {37.5f, 0.0f, 0, 37.5f, true},
        {37.5f, 5.0f, 0, 5.0f, true},
    };
    for (const auto &c : cases) {
        // setParamEia6() overwrites keys in the shared parameters, so each case must start again
        // from the defaults.
        parameters->setToDefault();
        parameters->real(V90Key::INITIAL_BAUD_OFFSET) = c.presetOffset;
        fake_targets::results[138] = fake_targets::raw(c.deviation);
        // Read before the call, which may copy the EIA-6 gain over BLL_FAST_K2 or replace the
        // duration; afterwards the old values would be gone.
        const float k2 = parameters->real(V90Key::BLL_FAST_K2);
        const float eia6K2 = parameters->real(V90Key::EIA6_BLL_FAST_K2);
        const int duration = parameters->integer(V90Key::BLL_TRN1D_INITIAL_TO_FAST_DURATION);
        auto f = make(1);
        f->setParamEia6();
        EXPECT_EQ(-1, parameters->integer(V90Key::DIGITAL_CONSTELLATION_INDEX));
        EXPECT_EQ(2, parameters->integer(V90Key::SPECTRAL_SHAPER_SR));
        EXPECT_EQ(-1.0f, parameters->real(V90Key::SPECTRAL_SHAPER_A2));
        EXPECT_EQ(3e-11f, parameters->real(V90Key::LINEAR_EQU_DATA_BETA));
        EXPECT_EQ(160.0f, parameters->real(V90Key::TRN1D_ERROR_FOR_V34_FALLBACK));
        EXPECT_EQ(0, parameters->integer(V90Key::BETA_CODEC_DETECTOR_ENABLE));
        EXPECT_EQ(c.estimator, parameters->integer(V90Key::ENABLE_INITIAL_BAUD_OFFSET_ESTIMATOR));
        EXPECT_EQ(c.offset, parameters->real(V90Key::INITIAL_BAUD_OFFSET));
        // The gains with a stored deviation, the durations without.
        EXPECT_EQ(c.eia6Gains ? eia6K2 : k2, parameters->real(V90Key::BLL_FAST_K2));
        // One or the other changes: with 37.5 stored the gain is replaced and the duration kept,
        // and with 0 the gain is kept and the duration becomes 1000.
        EXPECT_EQ(c.eia6Gains ? duration : 1000,
                  parameters->integer(V90Key::BLL_TRN1D_INITIAL_TO_FAST_DURATION));
    }
}

} // namespace
