// The V.90 tuning keys: the record, the defaults, the parameter text and
// the S-register adjustments.
#include "back_thunk_fixture.h"

#include "v90pump/params/v90_parameters.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{

using Parameters = WithBackThunk;

// A null text and an empty one stay different, because only null reaches the constructor as
// nullptr. The characters sit in a local string that gives the constructor a writable buffer but
// dies on return, so no test may count on the record still pointing into its text.
std::unique_ptr<V90Parameters> made(const char *text)
{
    std::string copy = text ? text : "";
    return std::unique_ptr<V90Parameters>(new V90Parameters(text ? copy.data() : nullptr));
}

TEST_F(Parameters, TheRecordIsTheKeysInOrder)
{
    // 290 keys at four bytes each make 1160 bytes, which leaves no room for padding or a virtual
    // table pointer.
    EXPECT_EQ(290u * 4, sizeof(V90Parameters));
    struct Case {
        V90Key key;
        uint32_t place;
        const char *name;
        V90KeyKind kind;
    };
    // The samples take the first key, the last one and some between. Places 14 and 15 are
    // neighbours of different kinds, so a list shifted by one there shows in the kind as well as
    // in the name.
    const Case cases[] = {
        {V90Key::PROBING_MODE, 0, "PROBING_MODE", V90_KEY_INT},
        {V90Key::ANALOG_RATE_MASK, 14, "ANALOG_RATE_MASK", V90_KEY_INT},
        {V90Key::MODULATOR_OUTPUT_GAIN, 15, "MODULATOR_OUTPUT_GAIN", V90_KEY_FLOAT},
        {V90Key::ENABLE_INITIAL_PHASE_ESTIMATOR, 25, "ENABLE_INITIAL_PHASE_ESTIMATOR", V90_KEY_INT},
        {V90Key::LINEAR_EQU_LENGTH, 78, "LINEAR_EQU_LENGTH", V90_KEY_INT},
        {V90Key::USER_DEFINED_PAD_TYPE, 133, "USER_DEFINED_PAD_TYPE", V90_KEY_FLOAT},
        {V90Key::FORCED_BAUD_RATE, 260, "FORCED_BAUD_RATE", V90_KEY_INT},
        {V90Key::TEMP_FLOAT_PARAMETER4, 289, "TEMP_FLOAT_PARAMETER4", V90_KEY_FLOAT},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.place, static_cast<uint32_t>(c.key)) << c.name;
        EXPECT_STREQ(c.name, V90Parameters::keyName(c.key));
        EXPECT_EQ(c.kind, V90Parameters::keyKind(c.key)) << c.name;
    }
}

TEST_F(Parameters, ANullTextGivesTheDefaultsAndTheAdjustments)
{
    // Has to be set before the record is built, since construction copies it into
    // LINE_CONNECTION_TYPE.
    connectionType = 3;
    auto p = made(nullptr);
    // Two defaults that come out divided by 68: 120 / 68 is about 1.765. A new default for such a
    // key must be given before the division.
    EXPECT_FLOAT_EQ(120.0f / 68, p->real(V90Key::BLL_FAST_K1));
    EXPECT_FLOAT_EQ(3e-05f / 68, p->real(V90Key::BLL_SLOW_K2));
    EXPECT_FLOAT_EQ(68.0f, p->real(V90Key::TEMP_FLOAT_PARAMETER3));
    EXPECT_FLOAT_EQ(100.0f, p->real(V90Key::GERMAN_PBX_BLL_FAST_K1)); // not divided
    EXPECT_EQ(0x0FFFFFFF, p->integer(V90Key::DIGITAL_RATE_MASK));
    EXPECT_EQ(78, p->integer(V90Key::PHASE2_INFO_UINFO));
    EXPECT_FLOAT_EQ(0.0003125f, p->real(V90Key::MODULATOR_OUTPUT_GAIN));
    EXPECT_FLOAT_EQ(1.4e+07f, p->real(V90Key::AGC_NOMINAL_ENERGY));
    EXPECT_EQ(-1, p->integer(V90Key::PAD_TYPE));
    EXPECT_FLOAT_EQ(-1.0f, p->real(V90Key::DIGITAL_POWER_REDUCTION));
    EXPECT_EQ(0, p->integer(V90Key::PROBING_MODE));
    EXPECT_EQ(3, p->integer(V90Key::LINE_CONNECTION_TYPE));
    EXPECT_EQ(0, p->integer(V90Key::DEBUG_PRINT_MAPPER_CONSTELLATIONS));
    EXPECT_EQ(240000, p->integer(V90Key::DEMAPPER_ERROR_HISTOGRAM_INTEGRATION_TIME));
    // No text was read.
    for (const fake_targets::Call &c : fake_targets::calls)
        EXPECT_TRUE(c.slot != 83 && c.slot != 84);
}

TEST_F(Parameters, PadTypeFromSRegister210)
{
    // Register value 0 leaves the key at -1, while 10 and 92 give 0. The others pass through
    // unchanged, so 9 and 91 mark the last good values before those two.
    const struct {
        uint32_t s210;
        int32_t pad;
    } cases[] = {{0, -1}, {1, 1}, {9, 9}, {10, 0}, {12, 12}, {29, 29}, {91, 91}, {92, 0}};
    for (const auto &c : cases) {
        sregs[210] = c.s210;
        EXPECT_EQ(c.pad, made(nullptr)->integer(V90Key::PAD_TYPE)) << c.s210;
    }
}

TEST_F(Parameters, PowerReductionAndProbingMode)
{
    // 0 means no setting and reads -1, which differs from 4, a reduction of exactly 0. The codes
    // follow no single factor: 5 gives 0.5 but 14 gives 1.0.
    const struct {
        uint32_t s211;
        float reduction;
    } cases[] = {{0, -1.0f}, {4, 0.0f}, {5, 0.5f}, {14, 1.0f}, {30, 3.0f}};
    for (const auto &c : cases) {
        sregs[211] = c.s211;
        EXPECT_FLOAT_EQ(c.reduction, made(nullptr)->real(V90Key::DIGITAL_POWER_REDUCTION))
            << c.s211;
    }
    sregs[212] = 2;
    EXPECT_EQ(2, made(nullptr)->integer(V90Key::PROBING_MODE));
}

TEST_F(Parameters, UpstreamRateMaskFromSRegisters217And218)
{
    // S217 holds the minimum and S218 the maximum. A rate's bit is its multiple of 2400 less two,
    // so 4800 is bit 0, 12000 (5 x 2400) is bit 3 and 33600 (14 x 2400) is bit 12.
    const struct {
        uint32_t s217, s218, mask;
    } cases[] = {
        {14, 23, 0x1FF8}, // 12000 to 33600: bits 3 to 12
        {23, 14, 0x1FFF}, // the maximum below the minimum: all 13 rates
        {12, 12, 0x0001}, // 4800 only
        {11, 11, 0x1FFF}, // 2400 lies below the mask: its maximum below the minimum
        {27, 13, 0x1FFF}, // 9600 (code 27) above 7200
        {0, 0, 0x0001},   // codes not in the table count as 4800's place
    };
    for (const auto &c : cases) {
        sregs[217] = c.s217;
        sregs[218] = c.s218;
        auto p = made(nullptr);
        EXPECT_EQ(c.mask, static_cast<uint32_t>(p->integer(V90Key::ANALOG_RATE_MASK)))
            << c.s217 << " " << c.s218;
        // Running the defaults again on the same record returns the mask, and it must match while
        // the registers are unchanged.
        EXPECT_EQ(c.mask, p->setToDefault());
    }
    // The result is the rate as a multiple of 2400: code 27 gives 4, which is 9600.
    EXPECT_EQ(1u, V90Parameters::findRealDataRate(11));
    EXPECT_EQ(4u, V90Parameters::findRealDataRate(27));
    EXPECT_EQ(14u, V90Parameters::findRealDataRate(23));
    EXPECT_EQ(2u, V90Parameters::findRealDataRate(24));
}

TEST_F(Parameters, ATextChangesExactlyTheKeysItNames)
{
    auto defaults = made(nullptr);
    // Tab and space both separate entries. XPAD_TYPE ends in a real key name, so matching must
    // take whole words or the 9 would replace the 35.
    auto p = made("PAD_TYPE 35\tAGC_K 0.25 NO_SUCH_KEY 7 XPAD_TYPE 9");
    for (uint32_t i = 0; i < V90_PARAMETER_COUNT; ++i) {
        const V90Key key = static_cast<V90Key>(i);
        if (key == V90Key::PAD_TYPE)
            EXPECT_EQ(35, p->integer(key));
        else if (key == V90Key::AGC_K)
            EXPECT_FLOAT_EQ(0.25f, p->real(key));
        else
            EXPECT_EQ(defaults->integer(key), p->integer(key)) << V90Parameters::keyName(key);
    }
    // Every key is looked for, integers and floats through their reader.
    std::string all;
    // Each key gets a value made from its own place, such as 1014 for place 14 and 15.5 for place
    // 15, so a value stored in the wrong slot is caught. Halves are exact in a float.
    for (uint32_t i = 0; i < V90_PARAMETER_COUNT; ++i) {
        const V90Key key = static_cast<V90Key>(i);
        all += V90Parameters::keyName(key);
        all += V90Parameters::keyKind(key) == V90_KEY_INT ? " " + std::to_string(1000 + i)
                                                          : " " + std::to_string(i) + ".5";
        all += '\n';
    }
    // Loading alone runs no adjustments: the keys divided by 68 during construction keep their
    // text value here.
    defaults->loadParams(all.data());
    for (uint32_t i = 0; i < V90_PARAMETER_COUNT; ++i) {
        const V90Key key = static_cast<V90Key>(i);
        if (V90Parameters::keyKind(key) == V90_KEY_INT)
            EXPECT_EQ(static_cast<int32_t>(1000 + i), defaults->integer(key))
                << V90Parameters::keyName(key);
        else
            EXPECT_FLOAT_EQ(static_cast<float>(i) + 0.5f, defaults->real(key))
                << V90Parameters::keyName(key);
    }
}

TEST_F(Parameters, TextValuesAndTheAdjustmentsAfterThem)
{
    connectionType = 5;
    // The text wins over the connection type of 5, and 68.0 read back as 1.0 shows that the
    // division comes after the text.
    auto p = made("LINE_CONNECTION_TYPE 2 MORVALEK_REVERSE_SESSION 1 BLL_FAST_K1 68.0 "
                  "DIL_TYPE x");
    EXPECT_EQ(2, p->integer(V90Key::LINE_CONNECTION_TYPE));
    EXPECT_EQ(1, p->integer(V90Key::DEBUG_PRINT_MAPPER_CONSTELLATIONS));
    EXPECT_FLOAT_EQ(1.0f, p->real(V90Key::BLL_FAST_K1));
    EXPECT_EQ(0, p->integer(V90Key::DIL_TYPE)); // a value without digits reads 0
    sregs[210] = 12;
    // Starting again without a text drops the earlier text values and reads the connection type
    // and registers afresh.
    p->reInit(nullptr);
    EXPECT_EQ(5, p->integer(V90Key::LINE_CONNECTION_TYPE));
    EXPECT_EQ(12, p->integer(V90Key::PAD_TYPE));
}

} // namespace
