// Phase 2 of both modems back to back over the two-way line: the state
// machines' traces, the measured round trip and the decisions each side
// takes into its report; faults injected on the line.
#include "v34pump/phase2/v34_phase2.h"

#include "lowspeed/tests/progress_fakes.h"
#include "v34pump/params/v34_params.h"
#include "v34pump/phase2/tests/p2_stream_fakes.h"
#include "v34pump/tests/line_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct Modem {
    std::unique_ptr<phase2_obj_t> p2{new phase2_obj_t()};
    std::vector<int> states; // each state entered, in order
    std::vector<long> at;    // the sample each was entered on
    long ended_at = -1;      // sample of the first 16 or 45
    long samples = 0;
    long start_at = 0;    // silent, not stepped, before this sample
    long retrain_at = -1; // a retrain asked for on the first block from here

    explicit Modem(int mode, int p2_56k = 0, int extra = 0)
    {
        p2_config_obj_t cfg{};
        P2_set_default_configuration(&cfg);
        P2_init(p2.get(), &cfg, mode, p2_56k, extra);
        states.push_back(p2->state);
        at.push_back(0);
    }

    int step(const float *rx, float *tx, int n)
    {
        if (samples < start_at) {
            for (int i = 0; i < n; ++i)
                tx[i] = 0;
            samples += n;
            return P2_BLOCK;
        }
        if (retrain_at >= 0 && samples >= retrain_at) {
            retrain_at = -1;
            if (p2->is_answerer)
                ANS_Initiate_Retrain(p2.get());
            else
                CALL_Initiate_Retrain(p2.get());
            ended_at = -1;
        }
        if (ended_at >= 0) {
            for (int i = 0; i < n; ++i)
                tx[i] = 0;
            return P2_BLOCK;
        }
        int trace[P2_BLOCK];
        P2_main(p2.get(), const_cast<float *>(rx), tx, trace);
        for (int s : trace) {
            if (s != states.back()) {
                states.push_back(s);
                at.push_back(samples);
            }
            ++samples;
            if ((s == P2_END_STATE || s == P2_END_STATE_TIMEOUT) && ended_at < 0)
                ended_at = samples;
        }
        return P2_BLOCK;
    }
};

std::string trace_text(const std::vector<int> &states)
{
    std::string s;
    for (int v : states)
        s += std::to_string(v) + " ";
    return s;
}

struct Call {
    Modem caller{0}, answerer{1};
    void run(v34test::LineSimulator &line, long samples)
    {
        v34test::Harness harness(line, P2_BLOCK, P2_BLOCK);
        run(harness, samples);
    }
    void run(v34test::Harness &harness, long samples)
    {
        harness.run([this](const float *rx, float *tx, int n) { return caller.step(rx, tx, n); },
                    [this](const float *rx, float *tx, int n) { return answerer.step(rx, tx, n); },
                    samples);
    }
};

class Phase2Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        v34_set_runtime_params_ctx(v34_module_context(), nullptr);
        p2Stream.clear();
        lowspeedSRegisters.values.clear();
        lowspeedSRegisters.values[10] = 14;
    }
};

v34test::LineSettings2 clean_line(int delay = 0)
{
    v34test::LineSettings2 s;
    for (auto &d : s.direction) {
        d.delay = delay;
        d.snr_db = 50;
    }
    return s;
}

TEST_F(Phase2Test, CleanLineEndsInSixteenOnBothSides)
{
    v34test::LineSimulator line(clean_line());
    Call call;
    call.run(line, 3 * 8000);
    EXPECT_EQ(P2_END_STATE, call.caller.p2->state) << trace_text(call.caller.states);
    EXPECT_EQ(P2_END_STATE, call.answerer.p2->state) << trace_text(call.answerer.states);
    EXPECT_EQ(3429, call.caller.p2->report.words[P2_RW_TX_SYMBOL_RATE]);
    EXPECT_EQ(3429, call.answerer.p2->report.words[P2_RW_TX_SYMBOL_RATE]);
    // Both directions at the highest rate; the receive side matches the
    // other modem's transmit side.
    for (Modem *m : {&call.caller, &call.answerer}) {
        const int32_t *w = m->p2->report.words;
        EXPECT_EQ(3429, w[P2_RW_RX_SYMBOL_RATE]);
        EXPECT_EQ(33600, w[P2_RW_TX_PROJECTED_RATE]);
        EXPECT_EQ(1, w[P2_RW_INFO0_STORED]);
        EXPECT_EQ(1, w[P2_RW_INFO1_STORED]);
    }
    // The answerer heard INFO0 while still sending its own (3 at once to 4:
    // no 2 and no tone A before tone B's reversal), and waited over 1600
    // samples in 4 before its reversal.
    const std::vector<int> &a = call.answerer.states;
    const std::vector<int> opening = {P2_INFO0_INFO0, P2_A_INFO0, P2_A_B, P2_ANOT_B};
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), a.begin()) ||
                (a.size() > 3 && a[1] == P2_INFO0_B && a[2] == P2_A_B))
        << trace_text(a);
    const auto four = std::find(a.begin(), a.end(), P2_A_B) - a.begin();
    ASSERT_LT(four + 1, static_cast<long>(a.size()));
    EXPECT_GT(call.answerer.at[four + 1] - call.answerer.at[four], 1600);
    EXPECT_EQ(call.caller.p2->report.words[P2_RW_TX_PRE_EMPHASIS],
              call.answerer.p2->report.words[P2_RW_RX_PRE_EMPHASIS]);
    // The global copy is taken before INFO1a goes into the report.
    for (int w = P2_RW_FREQ_SHIFT; w < P2_REPORT_WORDS; ++w)
        EXPECT_EQ(call.caller.p2->report.words[w], p2_report_global.words[w]) << w;
    EXPECT_EQ(0, std::memcmp(&p2_report_global, &call.caller.p2->report, P2_RW_INFO1 * 4));
}

// Each side's measured delay less the line's round trip is one constant.
// Both modems end in 16 within 2.5 s plus three round trips up to 40 ms.
// Beyond that the exchange itself sets the pace: each step waits for what
// the other modem sent on hearing the step before, ten one-way trips in
// a chain (INFO0; the answerer's reversal, the caller's, the answerer's
// second; tone B after the caller's analysis; the answerer's reversal and
// the caller's in reply; tone A after the answerer's analysis; INFO1c;
// INFO1a), so the caller ends five round trips later than on a short
// line, the answerer, which sends INFO1a last, four and a half.
TEST_F(Phase2Test, RoundTripMeasuredOnBothSides)
{
    const int trips_ms[] = {0, 10, 40, 600};
    int offset[2] = {0, 0};
    long short_end[2] = {0, 0};
    for (int ms : trips_ms) {
        const int trip = ms * 8;
        v34test::LineSimulator line(clean_line(trip / 2));
        Call call;
        call.run(line, 20000 + 5 * trip + 8000);
        const Modem *m[2] = {&call.caller, &call.answerer};
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(P2_END_STATE, m[s]->p2->state) << ms << " ms " << trace_text(m[s]->states);
            if (ms <= 40) {
                EXPECT_LE(m[s]->ended_at, 20000 + 3 * trip) << ms << " ms";
            }
            if (ms == 0)
                short_end[s] = m[s]->ended_at;
            const long trips_in_chain = s == 0 ? 10 : 9; // one-way
            EXPECT_NEAR(short_end[s] + trips_in_chain * trip / 2, m[s]->ended_at, 160)
                << ms << " ms, side " << s;
            const int d = m[s]->p2->report.words[P2_RW_RTD] - trip;
            if (ms == 0)
                offset[s] = d;
            EXPECT_NEAR(offset[s], d, 2) << ms << " ms, side " << s;
        }
    }
}

TEST_F(Phase2Test, KeysAndTheLineSetTheSymbolRates)
{
    struct Case {
        const char *keys;
        v34test::Band band;
        int low_cpu;
        int most, least; // the transmit rates both sides settle on
    } cases[] = {
        {"BAUD_3429 0", v34test::Band::None, 0, 3200, 3200},
        {nullptr, v34test::Band::Telephone, 0, 3200, 2400},
        {nullptr, v34test::Band::RollOff, 0, 3200, 2400},
        {nullptr, v34test::Band::None, 1, 2400, 2400},
    };
    for (const Case &c : cases) {
        v34_set_runtime_params_ctx(v34_module_context(), c.keys);
        auto settings = clean_line();
        for (auto &d : settings.direction)
            d.band = c.band;
        v34test::LineSimulator line(settings);
        Call call;
        call.caller.p2->low_cpu = call.answerer.p2->low_cpu = c.low_cpu;
        call.run(line, 4 * 8000);
        for (Modem *m : {&call.caller, &call.answerer}) {
            ASSERT_EQ(P2_END_STATE, m->p2->state) << trace_text(m->states);
            const int rate = m->p2->report.words[P2_RW_TX_SYMBOL_RATE];
            EXPECT_LE(rate, c.most) << (c.keys ? c.keys : "-") << " " << static_cast<int>(c.band);
            EXPECT_GE(rate, c.least) << (c.keys ? c.keys : "-") << " " << static_cast<int>(c.band);
        }
    }
}

TEST_F(Phase2Test, NoiseLowersTheProjectedRatesPerDirection)
{
    auto settings = clean_line();
    settings.direction[0].snr_db = 50; // caller to answerer
    settings.direction[1].snr_db = 25; // answerer to caller
    v34test::LineSimulator line(settings);
    Call call;
    call.run(line, 4 * 8000);
    ASSERT_EQ(P2_END_STATE, call.caller.p2->state) << trace_text(call.caller.states);
    ASSERT_EQ(P2_END_STATE, call.answerer.p2->state) << trace_text(call.answerer.states);
    const int32_t *c = call.caller.p2->report.words;
    EXPECT_LT(c[P2_RW_RX_PROJECTED_RATE], c[P2_RW_TX_PROJECTED_RATE]);
    EXPECT_EQ(c[P2_RW_RX_PROJECTED_RATE], call.answerer.p2->report.words[P2_RW_TX_PROJECTED_RATE]);
    // Both passes' signal-to-noise values in the report tell the two
    // directions apart (the quiet one's reading is bounded by the analysis
    // itself near 57 dB); L1, 6 dB above L2, reads higher on the noisy one.
    for (int word : {P2_RW_SNR_1, P2_RW_SNR_2}) {
        const float quiet = p2_report_float(&call.answerer.p2->report, word);
        const float noisy = p2_report_float(&call.caller.p2->report, word);
        ASSERT_GT(noisy, 0) << word;
        EXPECT_GT(10 * std::log10(quiet / noisy), 12) << word;
    }
    EXPECT_GT(p2_report_float(&call.caller.p2->report, P2_RW_SNR_1),
              2 * p2_report_float(&call.caller.p2->report, P2_RW_SNR_2));
}

// A line falling toward the top of the band (about 7.4 dB from 1050 Hz to
// 3450 Hz, 3.6 dB to 2850 Hz) in the caller's direction: the answerer's
// analysis asks the caller to pre-emphasise by the slope's estimates, the
// flat direction gets none.
TEST_F(Phase2Test, SlopedLineGetsItsPreEmphasisEstimate)
{
    auto settings = clean_line();
    settings.direction[0].band = v34test::Band::Sloped;
    v34test::LineSimulator line(settings);
    Call call;
    call.run(line, 3 * 8000);
    ASSERT_EQ(P2_END_STATE, call.caller.p2->state) << trace_text(call.caller.states);
    ASSERT_EQ(P2_END_STATE, call.answerer.p2->state) << trace_text(call.answerer.states);
    const int32_t *a = call.answerer.p2->preemphasis;
    EXPECT_EQ(2, a[P2_RATE_2400]); // 1050 Hz against 2850 Hz
    EXPECT_EQ(4, a[P2_RATE_3200]); // against 3450 Hz
    EXPECT_EQ(4, a[P2_RATE_3429]);
    for (int r = 0; r < P2_RATES; ++r)
        EXPECT_EQ(0, call.caller.p2->preemphasis[r]) << r;
    const int32_t *c = call.caller.p2->report.words;
    const int32_t *w = call.answerer.p2->report.words;
    EXPECT_EQ(3429, c[P2_RW_TX_SYMBOL_RATE]);
    EXPECT_EQ(4, c[P2_RW_TX_PRE_EMPHASIS]);
    EXPECT_EQ(4, w[P2_RW_RX_PRE_EMPHASIS]);
    EXPECT_EQ(0, c[P2_RW_RX_PRE_EMPHASIS]);
    EXPECT_EQ(0, w[P2_RW_TX_PRE_EMPHASIS]);
}

// `wanted` in `trace` in this order, other states between them allowed.
bool passes_in_order(const std::vector<int> &trace, const std::vector<int> &wanted)
{
    auto at = trace.begin();
    for (int state : wanted) {
        at = std::find(at, trace.end(), state);
        if (at == trace.end())
            return false;
        ++at;
    }
    return true;
}

// A call on a line with `setup` applied, run twice: both runs end in 16
// on both sides with equal traces, each side passing its wanted states in
// order.
void run_twice(const char *what, const v34test::LineSettings2 &settings,
               const std::function<void(v34test::LineSimulator &, Call &)> &setup,
               const std::vector<int> &caller_wants, const std::vector<int> &answerer_wants)
{
    std::vector<int> first[2];
    for (int run = 0; run < 2; ++run) {
        v34test::LineSimulator line(settings);
        Call call;
        setup(line, call);
        call.run(line, 12 * 8000);
        const Modem *m[2] = {&call.caller, &call.answerer};
        const std::vector<int> *wants[2] = {&caller_wants, &answerer_wants};
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(P2_END_STATE, m[s]->p2->state)
                << what << " side " << s << ": " << trace_text(m[s]->states);
            EXPECT_TRUE(passes_in_order(m[s]->states, *wants[s]))
                << what << " side " << s << ": " << trace_text(m[s]->states);
            if (run == 0)
                first[s] = m[s]->states;
            else
                EXPECT_EQ(first[s], m[s]->states) << what << " side " << s;
        }
    }
}

// Faults on the line: each run ends in 16 through the recovery states, and
// a second run gives the same traces.
TEST_F(Phase2Test, InjectedFaultsRecoverWithRepeatableTraces)
{
    using v34test::Impairment;
    struct Case {
        const char *what;
        int direction; // 0 caller to answerer, 1 the other way
        Impairment kind;
        long start, length;
        std::vector<int> caller, answerer; // states each side passes, in order
        bool noiseless = false;            // the impaired direction without noise
    } cases[] = {
        {"caller's first INFO0 lost", 0, Impairment::Mute, 0, 1000, {}, {P2_ANS_RECOVER_1 + 1}},
        {"answerer's first INFO0 lost",
         1,
         Impairment::Mute,
         0,
         1000,
         {P2_REPEATED_INFO_RECEIVE_TRANSMIT},
         {}},
        // The answerer hears a wrong CRC and repeats its INFO0 through its
        // recovery while the caller already sends tone B: the caller
        // repeats its own INFO0 until it is acknowledged.
        {"caller's first INFO0 corrupted",
         0,
         Impairment::Corrupt,
         300,
         100,
         {P2_B_A, P2_REPEATED_INFO_TRANSMIT, P2_FLASH_INFO, P2_FLASH2_INFO,
          P2_WAITING_FOR_END_INFO_REPEAT, P2_B_A},
         {P2_A_INFO0, P2_ANS_RECOVER_1 + 1, P2_ANS_RECOVER_1 + 2, P2_ANS_RECOVER_1 + 3,
          P2_ANS_RECOVER_1 + 4, P2_ANS_RECOVER_1 + 5, P2_A_B}},
        {"answerer's first INFO0 corrupted",
         1,
         Impairment::Corrupt,
         300,
         100,
         {P2_B_INFO0, P2_REPEATED_INFO_RECEIVE_TRANSMIT, P2_FLASH_INFO, P2_FLASH2_INFO,
          P2_WAITING_FOR_END_INFO_REPEAT, P2_B_A},
         {P2_A_B, P2_ANS_RECOVER_1 + 1, P2_ANS_RECOVER_1 + 5, P2_A_B}},
        {"tone A lost after L2", 1, Impairment::Mute, 12600, 6000, {P2_CALL_RETRAIN_SILENCE}, {}},
        {"INFO1c lost",
         0,
         Impairment::Mute,
         13300,
         3000,
         {P2_RECEIVE_INFOMARKS},
         {P2_ANS_RETRAIN_SILENCE}},
        {"tone B lost during L2",
         0,
         Impairment::Mute,
         7600,
         14000,
         {},
         {P2_RECOVERY_A_WAITING_FOR_B}},
        {"the answerer's reversal lost",
         1,
         Impairment::Mute,
         2900,
         2000,
         {P2_RECOV_ANOTNOT_TIMEOUT},
         {}},
        {"the caller's reversal lost",
         0,
         Impairment::Mute,
         2700,
         2300,
         {P2_SILENCE_ANOT, P2_RECOV_ANOTNOT_TIMEOUT},
         {P2_ANOT_B, P2_A_B, P2_ANOT_B},
         true},
        {"the second reversal lost",
         1,
         Impairment::Mute,
         7800,
         1200,
         {P2_RECOV_SECOND_ANOT_TIMEOUT},
         {}},
    };
    for (const Case &c : cases) {
        // The answer modem's detector keeps looking for a reversal while
        // anything reaches it: once the caller is silent, only a line
        // without noise lets the lost reversal stay lost.
        auto settings = clean_line(40);
        if (c.noiseless)
            settings.direction[c.direction].snr_db = 0;
        run_twice(
            c.what, settings,
            [&c](v34test::LineSimulator &line, Call &) {
                line.impair(c.direction, c.kind, c.start, c.length);
            },
            c.caller, c.answerer);
    }
}

// A retrain asked for by one modem alone, in the middle of phase 2: the
// other modem, still in its exchange, follows through its own time-outs
// and recovery states, and both end in 16 with repeatable traces.
TEST_F(Phase2Test, RetrainFromOneSideMidPhase)
{
    struct Case {
        int side;  // the modem that retrains: 0 caller, 1 answerer
        long at;   // sample of the request
        int state; // the state it was in
        std::vector<int> other;
    } cases[] = {
        {0, 1000, P2_B_A, {}},
        {0, 5000, P2_SILENCE_L1L2, {P2_ANS_RETRAIN_SILENCE, P2_ANS_RETRAIN_A}},
        {0, 11000, P2_L2_TRANSMIT, {P2_ANS_RETRAIN_SILENCE}},
        {1, 1000, P2_A_B, {P2_RECOV_ANOTNOT_TIMEOUT}},
        {1, 5000, P2_L2_TRANSMIT, {P2_CALL_RETRAIN_SILENCE, P2_RECOV_ANOTNOT_TIMEOUT}},
        {1,
         11000,
         P2_SILENCE_L1L2,
         {P2_RECEIVE_INFOMARKS, P2_CALL_RESPOND_TO_RETRAIN_A, P2_CALL_RESPOND_TO_RETRAIN_SILENCE}},
    };
    for (const Case &c : cases) {
        const std::string what = (c.side ? "answerer at " : "caller at ") + std::to_string(c.at);
        const int retrain = c.side ? P2_ANS_RETRAIN_SILENCE : P2_CALL_RETRAIN_SILENCE;
        const std::vector<int> own = {c.state, retrain, P2_END_STATE};
        run_twice(
            what.c_str(), clean_line(40),
            [&c](v34test::LineSimulator &, Call &call) {
                (c.side ? call.answerer : call.caller).retrain_at = c.at;
            },
            c.side ? c.other : own, c.side ? own : c.other);
    }
}

// A retrain asked for by both modems restarts phase 2 in 31 and 42 and
// ends in 16 again.
TEST_F(Phase2Test, RetrainRunsPhaseTwoAgain)
{
    v34test::LineSimulator line(clean_line(80));
    v34test::Harness harness(line, P2_BLOCK, P2_BLOCK);
    Call call;
    call.run(harness, 3 * 8000);
    ASSERT_EQ(P2_END_STATE, call.caller.p2->state);
    ASSERT_EQ(P2_END_STATE, call.answerer.p2->state);
    EXPECT_EQ(P2_retrain_response_timeout(), 14 * 800);
    for (Modem *m : {&call.caller, &call.answerer}) {
        m->ended_at = -1;
        m->states.clear();
        m->at.clear();
    }
    EXPECT_EQ(127, CALL_Initiate_Retrain(call.caller.p2.get()));
    ANS_Initiate_Retrain(call.answerer.p2.get());
    call.caller.states.push_back(call.caller.p2->state);
    call.answerer.states.push_back(call.answerer.p2->state);
    call.caller.at.push_back(0);
    call.answerer.at.push_back(0);
    call.run(harness, 5 * 8000);
    EXPECT_EQ(P2_CALL_RETRAIN_SILENCE, call.caller.states.front());
    EXPECT_EQ(P2_ANS_RETRAIN_SILENCE, call.answerer.states.front());
    EXPECT_EQ(P2_END_STATE, call.caller.p2->state) << trace_text(call.caller.states);
    EXPECT_EQ(P2_END_STATE, call.answerer.p2->state) << trace_text(call.answerer.states);
}

// A retrain the remote never answers ends in 45 after the S10 time-out.
TEST_F(Phase2Test, UnansweredRetrainEndsInFortyFive)
{
    lowspeedSRegisters.values[10] = 5; // 4000 samples
    v34test::LineSimulator line(clean_line());
    Call call;
    InitStateMachine(call.caller.p2.get(), 0);
    CALL_Initiate_Retrain(call.caller.p2.get());
    ANS_Initiate_Retrain(call.answerer.p2.get());
    call.answerer.ended_at = 0; // silent
    call.run(line, 8000);
    EXPECT_EQ(P2_END_STATE_TIMEOUT, call.caller.p2->state) << trace_text(call.caller.states);
}

TEST_F(Phase2Test, StateNamesAndTheFirstStates)
{
    EXPECT_STREQ("SILENCE_INFO0", states_names[0]);
    EXPECT_STREQ("END_STATE", states_names[16]);
    EXPECT_STREQ("REPEATED_INFO_RECEIVE_INTERUPTED", states_names[35]);
    EXPECT_STREQ("END_STATE_DUE_TO_TIMEOUT_WAITING_FOR_RETRAIN_RESPONSE", states_names[45]);
    EXPECT_STREQ("RECOVER_11_2_2_2_1_ST1", states_names[46]);
    EXPECT_STREQ("RECOVER_11_2_2_1_1_ST6", states_names[57]);
    EXPECT_STREQ("MOH__END_CLRD", states_names[67]);
    // Both modems send INFO0 from their first sample.
    Modem caller(0), answerer(1);
    float rx[P2_BLOCK] = {}, tx[P2_BLOCK];
    int trace[P2_BLOCK];
    for (Modem *m : {&caller, &answerer}) {
        EXPECT_EQ(P2_INFO0_INFO0, P2_main(m->p2.get(), rx, tx, trace));
        float energy = 0;
        for (float x : tx)
            energy += x * x;
        EXPECT_GT(energy, 0);
    }
}

// A lost INFO1a: the call modem waits in 38 for the answer modem's retrain
// and answers its tone A through 33 and 34; phase 2 then ends in 16 again.
TEST_F(Phase2Test, LostInfo1aWaitsForTheAnswerersRetrain)
{
    v34test::LineSimulator line(clean_line(40));
    line.impair(1, v34test::Impairment::Mute, 14500, 3000);
    v34test::Harness harness(line, P2_BLOCK, P2_BLOCK);
    Call call;
    call.run(harness, 3 * 8000);
    ASSERT_EQ(P2_RECEIVE_INFOMARKS, call.caller.p2->state) << trace_text(call.caller.states);
    ASSERT_EQ(P2_END_STATE, call.answerer.p2->state);
    // The answer modem's pump frame finds no phase 3 and retrains.
    call.answerer.ended_at = -1;
    call.answerer.states = {P2_ANS_RETRAIN_SILENCE};
    call.answerer.at = {0};
    ANS_Initiate_Retrain(call.answerer.p2.get());
    call.run(harness, 4 * 8000);
    const std::vector<int> &t = call.caller.states;
    const std::vector<int> wanted = {P2_SILENCE_INFO1, P2_RECEIVE_INFOMARKS,
                                     P2_CALL_RESPOND_TO_RETRAIN_A,
                                     P2_CALL_RESPOND_TO_RETRAIN_SILENCE, P2_B_A};
    EXPECT_NE(t.end(), std::search(t.begin(), t.end(), wanted.begin(), wanted.end()))
        << trace_text(t);
    EXPECT_EQ(P2_END_STATE, call.caller.p2->state) << trace_text(t);
    EXPECT_EQ(P2_END_STATE, call.answerer.p2->state) << trace_text(call.answerer.states);
}

// The stand-alone decision: a frame's differential symbols after the
// reference symbol give the frame back; a flipped bit gives 13 and the
// confirmed copy stays.
TEST_F(Phase2Test, StandAloneInfoDecisionTakesAFrame)
{
    Modem sender(1), receiver(0);
    Set_INFO0(&sender.p2->info, 1);
    for (int flip : {-1, 20}) {
        phase2_obj_t *p2 = receiver.p2.get();
        init_rx_info(&p2->info_rx.previous);
        P2_info_collector_start(&p2->info);
        float_complex symbol = {0.7f, -0.2f};
        int report = -1;
        info_sym_2_bit(&p2->info_rx.previous, symbol.re, symbol.im); // the reference
        // From the sync's closing 1, 0 on, as after a detected start.
        for (int k = P2_INFO_DATA - 2; k < 49; ++k) {
            const uint32_t bit = sender.p2->info.info0_tx[k] ^ (k == flip ? 1u : 0u);
            if (bit) {
                symbol.re = -symbol.re;
                symbol.im = -symbol.im;
            }
            rx_info(p2, &symbol, &report, P2_INFO_KIND_INFO0);
            if (k < 48) {
                EXPECT_EQ(P2_REPORT_BUSY, report) << k;
            }
        }
        EXPECT_EQ(flip < 0 ? P2_REPORT_FRAME_GOOD : P2_REPORT_CRC_ERROR, report) << flip;
    }
    for (int k = P2_INFO_DATA; k < 49; ++k)
        EXPECT_EQ(sender.p2->info.info0_tx[k] & 1, receiver.p2->info.info0_confirmed[k] & 1) << k;
    float_complex state;
    init_rx_info(&state);
    EXPECT_EQ(0, info_sym_2_bit(&state, 1, 0));
    EXPECT_EQ(1, info_sym_2_bit(&state, -0.5f, 0.4f));
    EXPECT_EQ(0, info_sym_2_bit(&state, -0.1f, 0.9f)); // 51 degrees
}

// A caller that hears tone A in place of INFO0 recovers through 52: once
// its INFO0 is out it sends 322 samples of tone B, then INFO0 again.
TEST_F(Phase2Test, CallerHearingToneAFirstRecoversThroughFiftyTwo)
{
    Modem caller(0);
    p2_tones_t a{};
    a.is_answerer = 1;
    Init_AB_transmit(&a);
    std::vector<float> rx(P2_BLOCK), tx(P2_BLOCK);
    for (int block = 0; block < 100; ++block) {
        for (float &x : rx)
            AB_transmit(&a, &x, 0);
        caller.step(rx.data(), tx.data(), P2_BLOCK);
    }
    const std::vector<int> &t = caller.states;
    const std::vector<int> wanted = {P2_INFO0_INFO0, P2_CALL_RECOVER_1, P2_CALL_RECOVER_1 + 1,
                                     P2_CALL_RECOVER_1 + 2};
    ASSERT_GE(t.size(), wanted.size()) << trace_text(t);
    EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), t.begin())) << trace_text(t);
    EXPECT_NEAR(323, caller.at[3] - caller.at[2], 1);
    // INFO0's 57 bits and the reference symbol at 600 baud.
    EXPECT_NEAR(58 * 40 / 3, caller.at[2], 14);
}

// A remote that sends INFO0 forever, its tone forever or nothing: each
// modem stays within its states that have behaviour, sends a bounded
// signal and never ends as if phase 2 had passed.
TEST_F(Phase2Test, EndlessOrMissingRemoteNeverPasses)
{
    enum Remote { Info0, Tone, Nothing };
    for (int mode : {0, 1}) {
        for (Remote r : {Info0, Tone, Nothing}) {
            Modem local(mode), remote(1 - mode);
            p2_tones_t tone{};
            tone.is_answerer = 1 - mode;
            Init_AB_transmit(&tone);
            std::vector<float> rx(P2_BLOCK), tx(P2_BLOCK);
            float peak = 0;
            for (int block = 0; block < 8 * 200; ++block) {
                for (float &x : rx) {
                    int report = 0;
                    if (r == Info0)
                        INFO_transmit(&remote.p2->info, &remote.p2->info_tx, &x, P2_INFO_KIND_INFO0,
                                      &report);
                    else if (r == Tone)
                        AB_transmit(&tone, &x, 0);
                    else
                        x = 0;
                }
                local.step(rx.data(), tx.data(), P2_BLOCK);
                for (float x : tx)
                    peak = std::max(peak, std::fabs(x));
            }
            for (int st : local.states) {
                EXPECT_TRUE(st >= 0 && st < 58 && st != 35 && st != P2_END_STATE)
                    << mode << " " << r << ": " << trace_text(local.states);
            }
            EXPECT_LT(peak, 10.0f);
        }
    }
}

} // namespace

namespace
{

// A remote's INFO0 into a modem put straight into its tone-exchange state
// 4 or 19: with `skip_info_in_ab` 1 (as a recovery leaves it) the frame is
// ignored, with 0 it moves the modem to repeat its INFO0 exchange.
TEST_F(Phase2Test, SkipInfoInToneExchangeIgnoresARepeatedInfo0)
{
    struct Case {
        int mode, skip, want;
    } cases[] = {
        {1, 1, P2_A_B},
        {1, 0, P2_ANS_RECOVER_1 + 1},
        {0, 1, P2_B_A},
        {0, 0, P2_REPEATED_INFO_TRANSMIT},
    };
    for (const Case &c : cases) {
        Modem local(c.mode), remote(1 - c.mode);
        Set_INFO0(&remote.p2->info, 1);
        phase2_obj_t *p2 = local.p2.get();
        p2->state = c.mode ? P2_A_B : P2_B_A;
        p2->skip_info_in_ab = c.skip;
        local.states = {p2->state};
        std::vector<float> rx(P2_BLOCK), tx(P2_BLOCK);
        for (int block = 0; block < 30; ++block) {
            for (float &x : rx) {
                int report = 0;
                INFO_transmit(&remote.p2->info, &remote.p2->info_tx, &x, P2_INFO_KIND_INFO0,
                              &report);
            }
            local.step(rx.data(), tx.data(), P2_BLOCK);
        }
        EXPECT_EQ(c.want, local.states.size() > 1 ? local.states[1] : local.states[0])
            << c.mode << " " << c.skip << ": " << trace_text(local.states);
        if (c.skip) {
            EXPECT_EQ(1u, local.states.size()) << trace_text(local.states);
        }
    }
}

// The answerer starting 200 samples after the caller hears the whole INFO0
// while still sending its own: 3, then 4 once its INFO0 is out, never 2.
// With its own INFO0 advanced so that both land on one sample, it goes
// from 1 to 4 at once.
TEST_F(Phase2Test, AnswererHearingInfo0WhileSendingGoesThroughThree)
{
    const auto run = [](int delay, int advanced) {
        auto settings = clean_line();
        settings.direction[0].delay = delay;
        v34test::LineSimulator line(settings);
        std::unique_ptr<Call> call(new Call());
        call->answerer.start_at = 200;
        phase2_obj_t *p2 = call->answerer.p2.get();
        for (int i = 0; i < advanced; ++i) {
            float x = 0;
            int report = 0;
            INFO_transmit(&p2->info, &p2->info_tx, &x, P2_INFO_KIND_INFO0, &report);
        }
        call->run(line, 1400);
        return call;
    };
    for (int delay = 0; delay <= 30; delay += 3) {
        const auto call = run(delay, 0);
        const std::vector<int> &a = call->answerer.states;
        ASSERT_GE(a.size(), 3u) << delay;
        EXPECT_EQ(P2_INFO0_INFO0, a[0]);
        EXPECT_EQ(P2_INFO0_B, a[1]) << delay << ": " << trace_text(a);
        EXPECT_EQ(P2_A_B, a[2]) << delay << ": " << trace_text(a);
        // Its own INFO0 is out 773 samples after it started.
        EXPECT_EQ(200 + 773, call->answerer.at[2]) << delay;
        EXPECT_EQ(1, call->answerer.p2->report.words[P2_RW_INFO0_STORED]) << delay;
    }
    // Its INFO0 ending earlier and earlier: 3 while the remote's frame is
    // taken first, 4 at once on the one sample where both fall together,
    // then 2.
    std::string seconds;
    for (int advanced = 0; advanced < 20; ++advanced) {
        const auto call = run(20, advanced);
        const std::vector<int> &a = call->answerer.states;
        ASSERT_GE(a.size(), 2u) << advanced;
        seconds += std::to_string(a[1]) + " ";
        if (a[1] == P2_A_B) {
            EXPECT_EQ(200 + 773 - advanced, call->answerer.at[1]) << advanced;
            EXPECT_EQ(1, call->answerer.p2->report.words[P2_RW_INFO0_STORED]) << advanced;
        }
    }
    EXPECT_EQ("3 3 3 3 3 3 3 3 3 3 4 2 2 2 2 2 2 2 2 2 ", seconds);
}

} // namespace
