// The run-time parameters: every word's key, type and default; the platform
// overrides; the key readers' edge cases and texts of any content; the
// computation modes and control entries; one context beside another.
#include "v34pump/params/v34_params.h"
#include "v34pump/v34_pump.h"

#include <gtest/gtest.h>

#include "linux24/host.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Checks the parameter record as raw 32-bit words against kWords, a table giving each word's
// position, key, type and default. The helpers build an expected record from those defaults plus
// lists of overrides, and a test compares it with what a key text left in the context. The Params
// fixture gives each test its own context, so those tests do not influence one another. The record
// entry and the context test also use the module's own context, which persists between tests, and
// so apply a text to it before reading it.
enum Type { kF, kI };

// One row of the table. The default stays text so that it can be converted by the C library,
// independently of the parser under test.
struct Word {
    uint32_t word;
    const char *key;
    Type type;
    const char *value; // the decimal
};

// Every word of the record, as the tuning tables give them.
const Word kWords[] = {
    {0, "bll_K1_FAST", kF, "0.16"},
    {1, "bll_K2_FAST", kF, "0"},
    {2, "bll_K1_SLOW1", kF, "0.16"},
    {3, "bll_K2_SLOW1", kF, "0.00002"},
    {4, "bll_K1_SLOW2", kF, "0.16"},
    {5, "bll_K2_SLOW2", kF, "0.00004"},
    {6, "bll_K1_SLOW3", kF, "0.04"},
    {7, "bll_K2_SLOW3", kF, "0.00002"},
    {8, "bll_K1_DATA", kF, "0.02"},
    {9, "bll_K2_DATA", kF, "0.000005"},
    {10, "bll_K1_FREEZE", kF, "0"},
    {11, "bll_K2_FREEZE", kF, "0"},
    {12, "bll_GODARD_K", kF, "0.97"},
    {13, "equ_Kq_FAST", kF, "0.03"},
    {14, "equ_Kq_SLOW", kF, "0.01"},
    {15, "equ_Kq_DATA", kF, "0.003"},
    {16, "equ_Kw_FAST", kF, "0.0001"},
    {17, "equ_Kw_SLOW", kF, "0.00003"},
    {18, "equ_Kw_DATA", kF, "0.00001"},
    {19, "equ_EQU_K_FAST", kF, "0.003"},
    {20, "equ_EQU_K_SLOW", kF, "0.003"},
    {21, "equ_EQU_K_DATA", kF, "0.002"},
    {22, "equ_EQU_K_DATA_SLOW", kF, "0.001"},
    {23, "equ_TAPS", kI, "80"},
    {24, "USE_KNOWN_DATA", kI, "1"},
    {25, "LONG_TRN", kI, "1"},
    {26, "USE_PRE_EQU_FILTER", kI, "1"},
    {27, "USE_EQU_CONTROL_LENGTH", kI, "1"},
    {28, "ec_FAST_HDPX_NEAR_FACTOR", kF, "0.02"},
    {29, "ec_SLOW_HDPX_NEAR_FACTOR", kF, "0.008"},
    {30, "ec_FAST_HDPX_FAR_FACTOR", kF, "0.008"},
    {31, "ec_SLOW_HDPX_FAR_FACTOR", kF, "0.002"},
    {32, "ec_FAST_FDPX_NEAR_FACTOR", kF, "0"},
    {33, "ec_SLOW_FDPX_NEAR_FACTOR", kF, "0"},
    {34, "ec_FAST_FDPX_FAR_FACTOR", kF, "0"},
    {35, "ec_SLOW_FDPX_FAR_FACTOR", kF, "0"},
    {36, "ec_FAST_HDPX_PLL1_FACTOR", kF, "0"},
    {37, "ec_SLOW_HDPX_PLL1_FACTOR", kF, "0"},
    {38, "ec_FAST_HDPX_PLL2_FACTOR", kF, "0"},
    {39, "ec_SLOW_HDPX_PLL2_FACTOR", kF, "0"},
    {40, "ec_FAST_FDPX_PLL1_FACTOR", kF, "0"},
    {41, "ec_SLOW_FDPX_PLL1_FACTOR", kF, "0"},
    {42, "ec_FAST_FDPX_PLL2_FACTOR", kF, "0"},
    {43, "ec_SLOW_FDPX_PLL2_FACTOR", kF, "0"},
    {44, "ec_FAST_UPDATE_RATE", kF, "0"},
    {45, "ec_SLOW_UPDATE_RATE", kI, "20"},
    {46, "USE_FAR_EC_CANCELLER", kI, "1"},
    {47, "FAR_EC_RTD", kI, "0"},
    {48, "V34_NEAR_ECHO_LENGTH", kI, "100"},
    {49, "ec_V34_NEAR_EC_DECARY_FACTOR", kF, "0.9997"},
    {50, "ec_K56_ANS_DECAY_FACTOR", kF, "0.9999"},
    {51, "ec_FAR_EC_DECAY_FACTOR", kF, "0.9997"},
    {52, "ec_NEAR_ECHO_FACTOR_MULTIPLIER", kF, "1"},
    {53, "ec_FAR_ECHO_FACTOR_MULTIPLIER", kF, "1"},
    {54, "ec_FAR_ECHO_C_LENGTH", kI, "80"},
    {55, "ec_FAR_ECHO_C_DELTA", kI, "0"},
    {56, "ec_NEAR_ECHO_C_DELTA", kI, "0"},
    {57, "ec_ECHO_PRE_FILTER_K1", kF, "0"},
    {58, "ec_ECHO_PRE_FILTER_K2", kF, "0.8"},
    {59, "ec_ECHO_PRE_FILTER_K1_MMX", kI, "0"},
    {60, "ec_ECHO_PRE_FILTER_K2_MMX", kI, "26214"},
    {61, "MAPPING_FRAME_DELAY", kI, "3"},
    {62, "USE_PRECODER", kI, "1"},
    {63, "WANTED_PRE_EMPHASIS", kI, "0"},
    {64, "USE_POWER_REDUCTION", kI, "1"},
    {65, "S_K", kF, "0.95"},
    {66, "S_THRESH1", kF, "0.2"},
    {67, "S_THRESH2", kF, "0.2"},
    {68, "S_THRESH3", kF, "0.07"},
    {69, "S_DELAY", kI, "21"},
    {70, "ZERO_dBm_IN_RMS", kF, "15"},
    {71, "POWER_THRESH_IN_dBm", kF, "-43"},
    {72, "J_16_POINTS", kI, "0"},
    {73, "CARRIER_AUTO_SELECT", kI, "1"},
    {74, "PRE_FILTER_ENABLE", kI, "1"},
    {75, "FORCE_PRE_FILTERING", kI, "0"},
    {76, "BAUD_2743", kI, "1"},
    {77, "BAUD_2800", kI, "1"},
    {78, "BAUD_3429", kI, "1"},
    {79, "BAUD_RATE_FORCEMENT_ENABLE", kI, "0"},
    {80, "FORCED_BAUD_RATE", kI, "0"},
    {81, "DEBUG_DATA_RMS_CORRECTION", kF, "1"},
    {82, "PDSNR_MARGIN_1", kF, "0"},
    {83, "PDSNR_MARGIN_2", kF, "-3"},
    {84, "FIX_BIT_RATE", kI, "0"},
    {85, "MAX_BIT_RATE", kI, "28800"},
    {86, "MIN_BIT_RATE", kI, "28800"},
    {87, "AUTO_RENEG_ON_PDSNR_DROP", kI, "1"},
    {88, "AUTO_RETRAIN_ON_PDSNR_DROP", kI, "0"},
    {89, "DEBUG_INITIATE_RATE_RENEG", kI, "0"},
    {90, "DEBUG_INITIATE_RETRAIN", kI, "0"},
    {91, "DEBUG_BAUD_DEVIATION", kF, "0"},
    {92, "BAUD_DEVIATION_RX", kF, "0"},
    {93, "DEBUG_CARRIER_DEVIATION", kF, "0"},
    {94, "PRINT_BAUD_FREQUENCY_OFFSET", kI, "0"},
    {95, "DEBUG_TIMING_PHASE_OFFSET", kI, "0"},
    {96, "ENABLE_336_OPERATION", kI, "1"},
    {97, "USE_NON_LINEAR", kI, "1"},
    {98, "MMX_MOD_ENABLE", kI, "1"},
    {99, "MMX_DEMOD_ENABLE", kI, "1"},
    {100, "MMX_BLL_ENABLE", kI, "1"},
    {101, "MMX_EC_ENABLE", kI, "1"},
    {102, "MMX_EQ_ENABLE", kI, "1"},
    {103, "MMX_AGC_ENABLE", kI, "1"},
    {104, "MMX_VITERBI_ENABLE", kI, "1"},
    {105, "DEBUG_EQ_COEFS", kI, "0"},
    {106, "CONFIG", kI, "0"},
    {107, "TEMP_INT_PARAM", kI, "0"},
    {108, "TEMP_FLOAT_PARAM1", kF, "0"},
    {109, "TEMP_FLOAT_PARAM2", kF, "0"},
    {110, "USE_HIGH_CARRIERS", kI, "0"},
    {111, "MIN_NOF_BLOCKS_IN_DATA_BEFORE_V42_RRN", kI, "9000"},
};

uint32_t bitsOf(float f)
{
    // Copying the bytes lets floats and integers share one comparison, and it tells -0 from 0,
    // which == on floats would not.
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// The word's bits for a decimal of its type.
uint32_t expected(const Word &w, const char *decimal)
{
    if (w.type == kF)
        return bitsOf(std::strtof(decimal, nullptr));
    // Base 0 accepts octal and hexadecimal as well. A negative value becomes its two's complement
    // word: -1234 is 0xFFFFFB2E.
    return static_cast<uint32_t>(std::strtol(decimal, nullptr, 0));
}

const uint32_t *words(const v34params_obj_t *p)
{
    // Relies on the record being nothing but 4-byte members in the order of kWords.
    return reinterpret_cast<const uint32_t *>(p);
}

const Word &byKey(const std::string &key)
{
    for (const Word &w : kWords)
        if (key == w.key)
            return w;
    // Records a failure but still returns a valid row, so a misspelt key in a test shows up by
    // name instead of ending the run.
    ADD_FAILURE() << "no key " << key;
    return kWords[0];
}

// The record as defaults plus overrides of the form {key, decimal}.
std::vector<uint32_t>
withOverrides(const std::vector<std::pair<std::string, std::string>> &overrides)
{
    std::vector<uint32_t> r(V34_PARAMS_COUNT);
    for (const Word &w : kWords)
        r[w.word] = expected(w, w.value);
    // Applied in list order, so a later entry for the same key replaces an earlier one. The
    // callers depend on that when they concatenate lists.
    for (const auto &o : overrides)
        r[byKey(o.first).word] = expected(byKey(o.first), o.second.c_str());
    return r;
}

// What platform 0 changes from the defaults in kWords: 100 to 68, 0.9997 to 0.9998 and 1 to 1.5.
// The expected records for other platforms start from these too.
const std::vector<std::pair<std::string, std::string>> kConfig0 = {
    {"V34_NEAR_ECHO_LENGTH", "68"},
    {"ec_FAR_EC_DECAY_FACTOR", "0.9998"},
    {"ec_FAR_ECHO_FACTOR_MULTIPLIER", "1.5"},
};
// What every key text forces.
const std::vector<std::pair<std::string, std::string>> kForced = {
    {"MMX_MOD_ENABLE", "0"}, {"MMX_DEMOD_ENABLE", "0"}, {"MMX_BLL_ENABLE", "0"},
    {"MMX_EC_ENABLE", "0"},  {"MMX_EQ_ENABLE", "0"},    {"MMX_AGC_ENABLE", "0"},
    {"DEBUG_EQ_COEFS", "0"},
};

std::vector<std::pair<std::string, std::string>>
concat(std::initializer_list<std::vector<std::pair<std::string, std::string>>> parts)
{
    // Order is kept, because withOverrides lets the last entry win.
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class Params : public ::testing::Test
{
  protected:
    void SetUp() override { v34_context_init(&ctx); }
    // The context's record after a key text.
    const v34params_obj_t &apply(const char *text)
    {
        v34_set_runtime_params_ctx(&ctx, text);
        return ctx.v34params_obj;
    }
    // Returns a copy, so it stays valid after the next text rewrites the context.
    std::vector<uint32_t> record() const
    {
        const uint32_t *w = words(&ctx.v34params_obj);
        return std::vector<uint32_t>(w, w + V34_PARAMS_COUNT);
    }
    V34Context ctx;
};

TEST_F(Params, EveryWordHasItsKeyTypeAndDefault)
{
    // A word added to the record without a row here stops the test at once.
    ASSERT_EQ(V34_PARAMS_COUNT, sizeof(kWords) / sizeof(kWords[0]));
    v34params_obj_t defaults;
    // A filler pattern makes a word that the default routine fails to write stand out.
    std::memset(&defaults, 0xA5, sizeof(defaults));
    ASSERT_EQ(&defaults, v34_set_params_default_ctx(&ctx, &defaults));
    for (const Word &w : kWords)
        EXPECT_EQ(expected(w, w.value), words(&defaults)[w.word]) << w.key;
    // The overrides of "CONFIG" 0 went to the context's own record.
    EXPECT_EQ(68, ctx.v34params_obj.V34_NEAR_ECHO_LENGTH);

    // Each key reaches its word, as its type; 0.123 is no float's exact value.
    for (const Word &w : kWords) {
        // The flags that a key text forces to 0 would hide the value given here, and CONFIG would
        // bring in a platform's overrides. The prefix also skips MMX_VITERBI_ENABLE, which
        // TextsForceTheIntegerPathsOff covers.
        if (std::string(w.key).rfind("MMX_", 0) == 0 || std::string(w.key) == "DEBUG_EQ_COEFS" ||
            std::string(w.key) == "CONFIG")
            continue;
        // Neither value is a default of any word, so a key that reached the wrong word, or none,
        // changes the comparison.
        const char *value = w.type == kF ? "0.123" : "-1234";
        const std::string text = std::string("x ") + w.key + " " + value + "\n";
        // The key's own value comes last and wins, so for V34_NEAR_ECHO_LENGTH the expected word
        // is -1234 and not platform 0's 68: a key in the text beats a platform override.
        std::vector<uint32_t> want = withOverrides(concat({kConfig0, kForced, {{w.key, value}}}));
        apply(text.c_str());
        EXPECT_EQ(want, record()) << w.key;
    }
}

TEST_F(Params, EachPlatformHasItsOverrides)
{
    // A non-empty text with no overrides stands for "same record as CONFIG 9", which is how the
    // octal and hexadecimal rows are written.
    struct Case {
        const char *text;
        std::vector<std::pair<std::string, std::string>> overrides;
    } cases[] = {
        {"", {}},
        {"CONFIG 1",
         {{"CONFIG", "1"},
          {"V34_NEAR_ECHO_LENGTH", "100"},
          {"ec_FAR_ECHO_C_LENGTH", "45"},
          {"ec_FAR_ECHO_C_DELTA", "8"},
          {"ec_V34_NEAR_EC_DECARY_FACTOR", "0.99995"},
          {"ec_FAR_EC_DECAY_FACTOR", "0.99995"},
          {"ec_NEAR_ECHO_FACTOR_MULTIPLIER", "0.35"},
          {"ec_FAR_ECHO_FACTOR_MULTIPLIER", "0.35"}}},
        // The far-echo decay and multiplier of platform 0 stay.
        {"CONFIG 2", {{"CONFIG", "2"}, {"V34_NEAR_ECHO_LENGTH", "100"}}},
        {"CONFIG 3",
         {{"CONFIG", "3"},
          {"ec_NEAR_ECHO_C_DELTA", "14"},
          {"ec_NEAR_ECHO_FACTOR_MULTIPLIER", "0.6"},
          {"ec_FAR_ECHO_FACTOR_MULTIPLIER", "0.6"}}},
        {"CONFIG 9",
         {{"CONFIG", "9"},
          {"V34_NEAR_ECHO_LENGTH", "80"},
          {"ec_NEAR_ECHO_C_DELTA", "15"},
          {"ec_FAR_ECHO_C_DELTA", "15"},
          {"ec_ECHO_PRE_FILTER_K1_MMX", "2785"},
          {"ec_ECHO_PRE_FILTER_K2_MMX", "29049"},
          {"ec_FAST_HDPX_NEAR_FACTOR", "0.012"},
          {"ec_FAST_HDPX_FAR_FACTOR", "0.0053"},
          {"ec_V34_NEAR_EC_DECARY_FACTOR", "0.99978"},
          {"ec_FAR_EC_DECAY_FACTOR", "0.99972"},
          {"ec_ECHO_PRE_FILTER_K1", "0.085"},
          {"ec_ECHO_PRE_FILTER_K2", "0.8865"}}},
        // Octal and hexadecimal select platform 9 too; others override nothing.
        {"CONFIG 011", {}},
        {"CONFIG 0x9", {}},
        {"CONFIG 7", {{"CONFIG", "7"}}},
    };
    // Filled by the CONFIG 9 row, so that row has to stay ahead of the rows that compare with it.
    std::vector<uint32_t> nine;
    for (const Case &c : cases) {
        apply(c.text);
        EXPECT_EQ(1, ctx.bRuntimeEnvironmentStrucInitialized);
        if (c.overrides.empty() && c.text[0]) {
            EXPECT_EQ(nine, record()) << c.text;
            continue;
        }
        // Forced keys go last since they hold on each platform. Platform 1 lists
        // V34_NEAR_ECHO_LENGTH as 100 because platform 0's 68 would otherwise remain.
        const auto want = withOverrides(concat({kConfig0, c.overrides, kForced}));
        EXPECT_EQ(want, record()) << c.text;
        if (std::string(c.text) == "CONFIG 9")
            nine = want;
    }
    // Platform 2 comes after platform 9 and 7 here, so values left over from those would be seen.
    const v34params_obj_t &two = apply("CONFIG 2");
    EXPECT_EQ(bitsOf(0.9998f), bitsOf(two.ec_FAR_EC_DECAY_FACTOR));
    EXPECT_EQ(1.5f, two.ec_FAR_ECHO_FACTOR_MULTIPLIER);
}

TEST_F(Params, KeysCountOnlyWhole)
{
    // The shorter key's occurrence is followed by an underscore.
    const v34params_obj_t &p = apply("ec_ECHO_PRE_FILTER_K1_MMX 5");
    // K1 is a prefix of K1_MMX. If the shorter key matched inside the longer one, the float below
    // would not keep its default of 0.
    EXPECT_EQ(5, p.ec_ECHO_PRE_FILTER_K1_MMX);
    EXPECT_EQ(0.0f, p.ec_ECHO_PRE_FILTER_K1);
    // 21 in a row means the key was not accepted and the default stayed, while 0 means it was
    // accepted with no digits to read. 019 is octal and stops at the 9, giving 1; 4294967297 is
    // 2^32 + 1 and keeps its low 32 bits, also 1.
    struct Case {
        const char *text;
        int32_t sDelay; // default 21
    } cases[] = {
        {"S_DELAY", 21},    // at the very end
        {"S_DELAY\n5", 21}, // followed by a line feed
        {"XS_DELAY 5", 21}, // inside another word
        {"S_DELAY\t7", 7},
        {"a\rS_DELAY 7", 7},
        {"a\nS_DELAY 7", 7},
        {"a\tS_DELAY  \t -7", -7},
        {"S_DELAYS 3 S_DELAY 4", 4},
        {"S_DELAY 0x1f", 31},
        {"S_DELAY 0x", 0},
        {"S_DELAY 017", 15},
        {"S_DELAY 019", 1},
        {"S_DELAY abc", 0},
        {"S_DELAY 4294967297", 1},
        {"S_DELAY 8 S_DELAY 9", 8}, // the first occurrence
    };
    // Each text starts again from the defaults, so a row cannot inherit S_DELAY from the row
    // before.
    for (const Case &c : cases)
        EXPECT_EQ(c.sDelay, apply(c.text).S_DELAY) << c.text;
}

TEST_F(Params, FloatsAreTheNearestToTheDecimal)
{
    // The second column is the number that the text must mean, not always the same spelling:
    // "1e+5" has to read as 1, and a lone "-" as -0.
    struct Case {
        const char *text;
        const char *decimal;
    } cases[] = {
        {"S_K 9.5e-1", "0.95"},
        {"S_K .5", "0.5"},
        {"S_K +2.5E2", "250"},
        {"S_K -0.0000123", "-0.0000123"},
        {"S_K 1e+5", "1"}, // an exponent with "+" counts as 0
        {"S_K 1e 5", "1"}, // no blanks before the exponent
        {"S_K 12345678901234567890123", "12345678901234567890123"},
        {"S_K 0.000000000000000000000000000000000000001", "1e-39"}, // below the normal floats
        {"S_K 1e39", "inf"},
        {"S_K 3.4028234e38", "3.4028234e38"},
        {"S_K 1e-99999999999", "0"},
        {"S_K x", "0"},
        {"S_K -", "-0"},
    };
    // Compared by bits, so that -0, infinity and an error in the last place all count.
    for (const Case &c : cases)
        EXPECT_EQ(bitsOf(std::strtof(c.decimal, nullptr)), bitsOf(apply(c.text).S_K)) << c.text;
    // Decimals that have no exact float form; a parser that rounds at each digit could miss the
    // nearest one by a single bit.
    for (const char *decimal : {"0.00002", "0.000005", "0.99995", "0.0053", "0.8865", "1.99"}) {
        const std::string text = std::string("S_K ") + decimal;
        EXPECT_EQ(bitsOf(std::strtof(decimal, nullptr)), bitsOf(apply(text.c_str()).S_K))
            << decimal;
    }
}

TEST_F(Params, TextsForceTheIntegerPathsOff)
{
    // p refers to the context's record itself, so these checks must come before the next apply,
    // which rewrites it.
    const v34params_obj_t &p = apply("MMX_EQ_ENABLE 1 MMX_VITERBI_ENABLE 0 DEBUG_EQ_COEFS 1");
    EXPECT_EQ(0, p.MMX_EQ_ENABLE);
    EXPECT_EQ(0, p.DEBUG_EQ_COEFS);
    EXPECT_EQ(0, p.MMX_VITERBI_ENABLE); // keeps what the text said
    // An empty text leaves this flag at its default of 1, which shows that it is not among the
    // forced ones.
    EXPECT_EQ(1, apply("").MMX_VITERBI_ENABLE);
}

TEST_F(Params, ATextWithoutConfigReturnsToTheDefaults)
{
    // The second text names neither CONFIG nor S_DELAY, so the expected record has 0 and 21 again:
    // texts do not add up, each one rebuilds the record.
    apply("CONFIG 9 S_DELAY 3");
    apply("S_K 0.5");
    EXPECT_EQ(withOverrides(concat({kConfig0, kForced, {{"S_K", "0.5"}}})), record());
    // Once a text was applied the default routine keeps the record.
    ctx.v34params_obj.S_DELAY = 77;
    v34_set_params_default_ctx(&ctx, &ctx.v34params_obj);
    EXPECT_EQ(77, ctx.v34params_obj.S_DELAY);
}

TEST_F(Params, ComputationModes)
{
    // Order of the values: overall, demodulator, modulator, echo canceller, equalizer.
    auto modes = [this] {
        return std::vector<uint32_t>{
            get_v34_pexan_comp_mode_ctx(&ctx), get_v34_pexan_comp_mode_demod_ctx(&ctx),
            get_v34_pexan_comp_mode_mod_ctx(&ctx), get_v34_pexan_comp_mode_echoc_ctx(&ctx),
            get_v34_pexan_comp_mode_equ_ctx(&ctx)};
    };
    // No text has been applied yet, so the MMX flags still have their default of 1 and integer
    // mode reaches all five values.
    v34_set_params_default_ctx(&ctx, &ctx.v34params_obj);
    EXPECT_EQ(2u, V34SLifc_SetComputationMode_ctx(&ctx, V34_PEXAN_INTEGER));
    EXPECT_EQ((std::vector<uint32_t>{2, 2, 2, 2, 2}), modes());
    apply("");
    V34SLifc_SetComputationMode_ctx(&ctx, V34_PEXAN_INTEGER);
    // A key text zeroes the MMX flags, after which the demodulator and modulator report 0 in
    // integer mode. The echo canceller and equalizer still report 2, although their flags are
    // zeroed as well.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 0, 2, 2}), modes());
    V34SLifc_SetComputationMode_ctx(&ctx, V34_PEXAN_FLOAT);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0}), modes());
}

TEST_F(Params, ControlEntriesChangeSingleKeys)
{
    // Control 0 clears renegotiation, 1 turns retraining on and 2 turns renegotiation on; 3 and
    // 0xFFFFFFFF change neither word.
    struct Case {
        uint32_t control;
        int32_t reneg, retrain; // from 1, 0
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}, {3, 1, 0}, {0xFFFFFFFF, 1, 0}};
    for (const Case &c : cases) {
        apply("");
        ctx.v34params_obj.AUTO_RENEG_ON_PDSNR_DROP = 1;
        // Control 2 sets the word to 1, so it has to start from 0 here; starting from 1, the check
        // would pass even if nothing were written.
        if (c.control == 2)
            ctx.v34params_obj.AUTO_RENEG_ON_PDSNR_DROP = 0;
        EXPECT_EQ(c.control, set_auto_rate_reneg_retrain_ctx(&ctx, c.control));
        EXPECT_EQ(c.reneg, ctx.v34params_obj.AUTO_RENEG_ON_PDSNR_DROP) << c.control;
        EXPECT_EQ(c.retrain, ctx.v34params_obj.AUTO_RETRAIN_ON_PDSNR_DROP) << c.control;
    }
    for (uint32_t v : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        // The 5 marks the word as untouched: 0 and 1 replace it, while 2 and 0xFFFFFFFF are
        // returned but not stored.
        apply("ENABLE_336_OPERATION 5");
        EXPECT_EQ(v, v34_set_336_operation_ctx(&ctx, v));
        EXPECT_EQ(v <= 1 ? static_cast<int32_t>(v) : 5, ctx.v34params_obj.ENABLE_336_OPERATION);
    }
    // Two different values catch swapped arguments. Both are exact in binary, so plain equality is
    // enough.
    V34SLifc_SetBaudOffset_ctx(&ctx, 12.5f, -7.0f);
    EXPECT_EQ(12.5f, ctx.v34params_obj.BAUD_DEVIATION_RX);
    EXPECT_EQ(-7.0f, ctx.v34params_obj.DEBUG_BAUD_DEVIATION);
    EXPECT_EQ(&ctx.v34params_obj, GetV34ParamPtr_ctx(&ctx));
}

TEST_F(Params, SizingKeysAreReadThroughBounds)
{
    // The rows sit on and just outside each range: taps 4 to 90, far length 0 to 100, delay 0 to
    // 3, forced rate 0 to 5. The first three are cut to the nearer end, but a forced rate out of
    // range becomes 0, so 6 does not turn into 5.
    struct Case {
        const char *text;
        int32_t taps, farLength, delay, forced;
        bool logged;
    } cases[] = {
        {"", 80, 80, 3, 0, false},
        {"CONFIG 1", 80, 45, 3, 0, false},
        {"equ_TAPS 90 ec_FAR_ECHO_C_LENGTH 100 MAPPING_FRAME_DELAY 0 FORCED_BAUD_RATE 5", 90, 100,
         0, 5, false},
        {"equ_TAPS 4 ec_FAR_ECHO_C_LENGTH 0 FORCED_BAUD_RATE 1", 4, 0, 3, 1, false},
        {"equ_TAPS 91", 90, 80, 3, 0, true},
        {"equ_TAPS 3", 4, 80, 3, 0, true},
        {"equ_TAPS -2147483648", 4, 80, 3, 0, true},
        {"ec_FAR_ECHO_C_LENGTH 101", 80, 100, 3, 0, true},
        {"ec_FAR_ECHO_C_LENGTH -1", 80, 0, 3, 0, true},
        {"MAPPING_FRAME_DELAY 4", 80, 80, 3, 0, true},
        {"MAPPING_FRAME_DELAY -1", 80, 80, 0, 0, true},
        {"FORCED_BAUD_RATE 6", 80, 80, 3, 0, true},
        {"FORCED_BAUD_RATE -1", 80, 80, 3, 0, true},
    };
    for (const Case &c : cases) {
        // Cleared for each row, so a message found at the end belongs to this text.
        linux24::clear_kernel_log();
        const v34params_obj_t &p = apply(c.text);
        EXPECT_EQ(c.taps, v34_equ_taps(&p)) << c.text;
        EXPECT_EQ(c.farLength, v34_far_echo_c_length(&p)) << c.text;
        EXPECT_EQ(c.delay, v34_mapping_frame_delay(&p)) << c.text;
        EXPECT_EQ(c.forced, v34_forced_baud_rate(&p)) << c.text;
        // A message is expected exactly in the rows where a value was out of range; values on the
        // limits must stay silent.
        EXPECT_EQ(c.logged, !linux24::kernel_log().empty()) << c.text;
    }
    // The record keeps what the text said.
    EXPECT_EQ(-1, apply("FORCED_BAUD_RATE -1").FORCED_BAUD_RATE);
}

TEST_F(Params, TextsOfAnyContent)
{
    const std::vector<uint32_t> plain = withOverrides(concat({kConfig0, kForced}));
    // 64 KB of six-letter words separated by single blanks: many possible key starts and no key.
    std::string big(64 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 7)
        big[i] = ' ';
    apply(big.c_str());
    EXPECT_EQ(plain, record());
    // A key at the very end of a long text, and one with its value there.
    std::string ending = big + " S_DELAY";
    apply(ending.c_str());
    EXPECT_EQ(plain, record());
    // The same key now has its value as the last character of the text, which must still be read.
    ending += " 9";
    EXPECT_EQ(9, apply(ending.c_str()).S_DELAY);
    // 64 KB of digits as one value.
    std::string digits = "S_K " + std::string(64 * 1024, '7');
    // The digits mean a number far beyond the float range, so the result is infinity.
    EXPECT_EQ(bitsOf(INFINITY), bitsOf(apply(digits.c_str()).S_K));
    // The exponent is far too long for any integer type. The test asks only that the text is
    // processed to the end, not for a particular S_K.
    std::string exponent = "S_K 1e" + std::string(64 * 1024, '9');
    apply(exponent.c_str());
    EXPECT_NE(0, ctx.bRuntimeEnvironmentStrucInitialized);
    // Null texts and keys.
    apply(nullptr);
    // A null text acts like an empty one and gives platform 0's record, not the record of the text
    // before.
    EXPECT_EQ(plain, record());
    // Both start at 5, so the checks after the failed reads show that a reader returning 0 leaves
    // its output alone.
    int32_t i = 5;
    float f = 5;
    EXPECT_EQ(0, Vparser_read_int(nullptr, "S_K", &i));
    EXPECT_EQ(0, Vparser_read_int("S_K 1", nullptr, &i));
    EXPECT_EQ(0, Vparser_read_int("S_K 1", "", &i));
    EXPECT_EQ(0, Vparser_read_float(nullptr, "S_K", &f));
    EXPECT_EQ(0, Vparser_read_float("S_KS 1", "S_K", &f));
    EXPECT_EQ(5, i);
    EXPECT_EQ(5.0f, f);
    // A key that is the very first thing in the text counts, and the reader answers 1 when it
    // found a value.
    EXPECT_EQ(1, Vparser_read_float("V90_KEY 2.5", "V90_KEY", &f));
    EXPECT_EQ(2.5f, f);
}

// The record entry reads 160 bytes at most: one without a NUL sits at the
// end of its allocation, so a read past it is caught.
TEST(ParamsRecord, ReadsTheRecordToItsEnd)
{
    // The first tail has its digit in the last byte of the record, the second ends right after the
    // key and so has no value, and in the third a letter ends the number.
    struct Case {
        std::string tail;
        int32_t sDelay;
    } cases[] = {{"S_DELAY 7", 7}, {" S_DELAY", 21}, {"S_DELAY 7x", 7}};
    for (const Case &c : cases) {
        std::unique_ptr<char[]> record(new char[V34_RUNTIME_PARAMS_SIZE]);
        std::memset(record.get(), ' ', V34_RUNTIME_PARAMS_SIZE);
        // Places the tail flush with the end of the allocation, with blanks before it, so the key
        // starts after a separator.
        std::memcpy(record.get() + V34_RUNTIME_PARAMS_SIZE - c.tail.size(), c.tail.data(),
                    c.tail.size());
        v34_set_runtime_params(record.get());
        EXPECT_EQ(c.sDelay, GetV34ParamPtr()->S_DELAY) << c.tail;
    }
    // The last row left 7 in the module's context, so reading 21 shows that a null record restores
    // the default.
    v34_set_runtime_params(nullptr);
    EXPECT_EQ(21, GetV34ParamPtr()->S_DELAY);
}

// The module's entries act on its own context; a text given to one context
// leaves another as it was.
TEST(ParamsContext, ContextsAreApart)
{
    V34Context a, b;
    v34_context_init(&a);
    v34_context_init(&b);
    v34_set_runtime_params_ctx(&b, "CONFIG 3");
    V34SLifc_SetComputationMode_ctx(&b, V34_PEXAN_MMX);
    // Taken after b has its text and its mode, so that whatever happens to a and to the module's
    // context can be compared with it.
    V34Context before = b;
    v34_set_runtime_params_ctx(&a, "CONFIG 9 S_DELAY 4");
    V34SLifc_SetComputationMode_ctx(&a, V34_PEXAN_INTEGER);
    set_auto_rate_reneg_retrain_ctx(&a, 0);
    // Compares the whole context, so a stray write to any part of it is noticed, not just one to
    // the parameters.
    EXPECT_EQ(0, std::memcmp(&before, &b, sizeof(b)));
    EXPECT_EQ(4, a.v34params_obj.S_DELAY);

    V34Context *module = v34_module_context();
    EXPECT_EQ(GetV34ParamPtr(), &module->v34params_obj);
    // From here on the entries without a context argument are used; they must act on the module's
    // context and leave b as it was.
    v34_set_runtime_params("CONFIG 1");
    set_auto_rate_reneg_retrain(1);
    V34SLifc_SetBaudOffset(3.0f, 4.0f);
    v34_set_336_operation(0);
    V34SLifc_SetComputationMode(V34_PEXAN_INTEGER);
    EXPECT_EQ(0, std::memcmp(&before, &b, sizeof(b)));
    EXPECT_EQ(1, GetV34ParamPtr()->CONFIG);
    EXPECT_EQ(1, GetV34ParamPtr()->AUTO_RETRAIN_ON_PDSNR_DROP);
    EXPECT_EQ(3.0f, GetV34ParamPtr()->BAUD_DEVIATION_RX);
    EXPECT_EQ(4.0f, GetV34ParamPtr()->DEBUG_BAUD_DEVIATION);
    EXPECT_EQ(0, GetV34ParamPtr()->ENABLE_336_OPERATION);
    // The same pattern as for a separate context after a key text: 2 overall, 0 for demodulator
    // and modulator, 2 for echo canceller and equalizer.
    EXPECT_EQ(2u, get_v34_pexan_comp_mode());
    EXPECT_EQ(0u, get_v34_pexan_comp_mode_demod());
    EXPECT_EQ(0u, get_v34_pexan_comp_mode_mod());
    EXPECT_EQ(2u, get_v34_pexan_comp_mode_echoc());
    EXPECT_EQ(2u, get_v34_pexan_comp_mode_equ());
    EXPECT_EQ(1, v34_set_params_for_platform());
    v34params_obj_t copy = *GetV34ParamPtr();
    EXPECT_EQ(&copy, v34_set_params_default(&copy)); // a text was applied: nothing changes
    EXPECT_EQ(0, std::memcmp(&copy, GetV34ParamPtr(), sizeof(copy)));
}

} // namespace
