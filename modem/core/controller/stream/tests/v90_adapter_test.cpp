// The V.90 adapter over a scripted pump object that stands where the V.90
// pump's v90_create would put its own: created once with the back-thunk,
// created for a call with (mode, rate, 0) and its speed window, its run
// answers, the record's rate and gap by the period size, and the requests
// forwarded to it; and the back-thunk's MP operations over the V.34 pump's
// MP layer.
#include <cstring>
#include <vector>

#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_v34.h"
#include "controller/stream/strm_v90.h"
#include "controller/stream/strm_v90_adapter.h"
#include "stream_fixture.h"
#include "v90pump/v90_pump.h"

namespace
{

// The operations below are plain functions with no context of their own, so they share this one
// record. A test sets runAnswer and fallback before it calls the adapter and reads the other
// members afterwards.
struct Script {
    std::vector<uint32_t> create; // mode, rate, last argument
    std::vector<uint32_t> window; // minimum, maximum
    int32_t runAnswer = 1;
    uint32_t fallback = 0;
    int retrains = 0, renegotiations = 0, unloads = 0, made = 0, deleted = 0;
    std::vector<const char *> parameters; // each completion's parameter text
    StandAloneDPToStreamXF *backThunk = nullptr;
};
Script script;

int32_t create(V90Pump *, uint32_t mode, uint32_t rate, uint32_t last)
{
    script.create = {mode, rate, last};
    return 0;
}
int32_t run(V90Pump *, void *, void *, uint32_t *, uint32_t *, uint32_t *, uint32_t *, uint32_t *,
            uint32_t *)
{
    return script.runAnswer;
}
void unload(V90Pump *)
{
    ++script.unloads;
}
void window(V90Pump *, uint32_t minimum, uint32_t maximum)
{
    script.window = {minimum, maximum};
}
uint32_t fallback(V90Pump *)
{
    return script.fallback;
}
void retrain(V90Pump *)
{
    ++script.retrains;
}
void renegotiate(V90Pump *)
{
    ++script.renegotiations;
}
int32_t attenuation(V90Pump *)
{
    return 7;
}
uint32_t capability(V90Pump *)
{
    return 0x1234;
}
// Each word carries its own index, so a short or shifted copy is noticed: word 0 is 1000 and word
// 259 is 1259.
void phase2(V90Pump *, uint32_t *report)
{
    for (uint32_t i = 0; i < STRM_V90_PHASE2_WORDS; ++i)
        report[i] = 1000 + i;
}

void complete(V90Pump *, const char *text)
{
    script.parameters.push_back(text);
}

// Operations by slot number, filled in by v90_create. A slot that is not filled stays null, which
// is how the pump says it lacks that operation; the constellation request below depends on it.
void *slots[V90_OP_COUNT];
V90Pump fakePump = {slots};

} // namespace

// Defined here with C linkage, so the adapter's own call lands in the script. It returns the same
// static object each time, which is why v90_delete has nothing to free and just counts.
extern "C" V90Pump *v90_create(StandAloneDPToStreamXF *backThunk)
{
    ++script.made;
    script.backThunk = backThunk;
    slots[V90_OP_CREATE] = reinterpret_cast<void *>(create);
    slots[V90_OP_RUN] = reinterpret_cast<void *>(run);
    slots[V90_OP_UNLOAD] = reinterpret_cast<void *>(unload);
    slots[V90_OP_SPEED_WINDOW] = reinterpret_cast<void *>(window);
    slots[V90_OP_FALLBACK_V34] = reinterpret_cast<void *>(fallback);
    slots[V90_OP_RETRAIN] = reinterpret_cast<void *>(retrain);
    slots[V90_OP_RATE_RENEG] = reinterpret_cast<void *>(renegotiate);
    slots[V90_OP_TX_ATTENUATION] = reinterpret_cast<void *>(attenuation);
    slots[V90_OP_CAPABILITY_A] = reinterpret_cast<void *>(capability);
    slots[V90_OP_PHASE2_REPORT] = reinterpret_cast<void *>(phase2);
    slots[V90_OP_PARAMETERS] = reinterpret_cast<void *>(complete);
    return &fakePump;
}

extern "C" void v90_delete(V90Pump *)
{
    ++script.deleted;
}

namespace
{

class V90Adapter : public StreamFixture
{
  protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        // The script outlives a single test, so its counts and answers go back to their defaults
        // here.
        script = Script{};
    }
    void TearDown() override
    {
        // The adapter keeps its pump between calls. One left loaded would make the next test's
        // LoadV90 create nothing, and its count of pumps made would stay at 0.
        in_kernel([] { MakeSureV90Unloaded(); });
        StreamFixture::TearDown();
    }
};

TEST_F(V90Adapter, MadeOnceAndCreatedWithItsSpeedWindow)
{
    fake_ctl::sreg(SREG_LOWEST_RATE) = 3;
    fake_ctl::sreg(SREG_HIGHEST_RATE) = 20;
    uint32_t low = 0, high = 0;
    in_kernel([&] {
        EXPECT_EQ(1, LoadV90());
        // The second load also answers 1 but makes no new pump; script.made is still 1 below.
        EXPECT_EQ(1, LoadV90());
        EXPECT_EQ(40u, STRM_V90_GetRequiredPTCSize());
        EXPECT_EQ(0, STRM_V90_DP_Create(1, 52000));
        // The window is compared with what the register getters return, so the test does not
        // depend on how register values 3 and 20 map to speeds.
        low = uSTRM_SREG_GetMinSpeed();
        high = uSTRM_SREG_GetMaxSpeed();
    });
    EXPECT_EQ(1, script.made);
    EXPECT_EQ(GetSADPTSXFObject(), script.backThunk);
    // Its initialisation completed once, with no parameter text: defaults.
    EXPECT_EQ((std::vector<const char *>{nullptr}), script.parameters);
    // The caller gives mode and rate; the adapter adds the 0 as the last argument.
    EXPECT_EQ((std::vector<uint32_t>{1, 52000, 0}), script.create);
    EXPECT_EQ((std::vector<uint32_t>{low, high}), script.window);
    in_kernel([] { EXPECT_EQ(0, MakeSureV90Unloaded()); });
    EXPECT_EQ(1, script.unloads);
    EXPECT_EQ(1, script.deleted);
    // Made again after the unload, it is completed again.
    in_kernel([] { EXPECT_EQ(1, LoadV90()); });
    EXPECT_EQ(2, script.made);
    EXPECT_EQ(2u, script.parameters.size());
}

TEST_F(V90Adapter, RunAnswers)
{
    in_kernel([] {
        ASSERT_EQ(0, QRBSTRM_CommOpen(0));
        ASSERT_EQ(1, LoadV90());
        ASSERT_EQ(0, STRM_V90_DP_Create(0, 56000));
    });
    // These answers pass through the adapter unchanged. Answer 2 is left out because the adapter
    // handles it itself, as the second half shows.
    for (int32_t answer : {0, 1, -1, 3}) {
        script.runAnswer = answer;
        int32_t got = 99;
        in_kernel([&] {
            uint32_t units[4], n = 40, m = 40, r = 0, s = 0;
            int16_t block[40];
            got = STRM_V90_DP_Run(block, block, units, units, &n, &m, &r, &s);
        });
        EXPECT_EQ(answer, got);
    }
    // Empties the hardware log, so a property found below was set by the run that answers 2.
    fake_hal::reset();
    script.runAnswer = 2;
    int32_t got = 99;
    in_kernel([&] {
        uint32_t units[4], n = 40, m = 40, r = 0, s = 0;
        int16_t block[40];
        got = STRM_V90_DP_Run(block, block, units, units, &n, &m, &r, &s);
    });
    // The pump's 2 reaches the caller as 0, and the adapter sets property 109 to 0 on the way.
    EXPECT_EQ(0, got);
    bool cleared = false;
    for (const auto &p : fake_hal::setProps())
        cleared |= p.first == 109 && p.second == 0;
    EXPECT_TRUE(cleared);
}

TEST_F(V90Adapter, RecordRateAndGapFollowThePeriodSize)
{
    in_kernel([] {
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V90];
        // The record belongs to the global protocol table, so it is copied here and put back at
        // the end for the tests that follow.
        const ModemProtocolRecord saved = r;
        const uint32_t steady = STRM_MDM_uSteadyStateV90PTCSize();
        // The steady size selects 9600 samples a second with rate forcing on and the steady gap;
        // size 40 selects 8000 with forcing off and a gap of 2. The requested size has no effect
        // on the record until the update is called.
        SetRequiredPTCSizeForV90(steady);
        STRM_V90_DP_UpdateTableParameters();
        EXPECT_EQ(9600u, r.sampleRate);
        EXPECT_EQ(1u, r.rateForcing);
        EXPECT_EQ(STRM_MDM_uSteadyStateV90PTCsNo(), uint32_t(r.ptcGap));
        EXPECT_EQ(steady, uint32_t(r.ptcSize));
        SetRequiredPTCSizeForV90(40);
        STRM_V90_DP_UpdateTableParameters();
        EXPECT_EQ(8000u, r.sampleRate);
        EXPECT_EQ(0u, r.rateForcing);
        EXPECT_EQ(2u, uint32_t(r.ptcGap));
        // Samples turned into whole milliseconds at 9600 a second: 96 samples would give 96 * 1000
        // / 9600 = 10. The result follows the steady size even though 40 is the size requested at
        // this point.
        EXPECT_EQ(steady * 1000 / 9600, STRM_V90_GetV90PTCPeriod());
        r = saved;
    });
}

TEST_F(V90Adapter, RequestsReachThePump)
{
    script.fallback = 0x301; // only the low byte counts
    in_kernel([] {
        EXPECT_EQ(0u, STRM_V90_IsFallbackToV34Requested()); // no pump yet
        EXPECT_EQ(0u, STRM_V90_Get_Capability());
        ASSERT_EQ(1, LoadV90());
        // 0x301 is 769 as a whole but 0x01 in its low byte, hence the answer 1.
        EXPECT_EQ(1u, STRM_V90_IsFallbackToV34Requested());
        EXPECT_EQ(0x1234u, STRM_V90_Get_Capability());
        EXPECT_EQ(7, STRM_V90_GetAttenuationValue(1));
        // The argument matters: with 0 the result is 0, although the pump's operation would answer
        // 7.
        EXPECT_EQ(0, STRM_V90_GetAttenuationValue(0));
        STRM_V90_InitiateRetrain();
        STRM_V90_InitiateRateRenegotiation();
        uint8_t points[16];
        EXPECT_EQ(0u, STRM_V90_DP_GetConstl(points, sizeof(points))); // no such slot
    });
    EXPECT_EQ(1, script.retrains);
    EXPECT_EQ(1, script.renegotiations);
}

TEST_F(V90Adapter, PeriodGrowthWithTheFallBackAskedGoesToV34KeepingPhase2)
{
    script.fallback = 1;
    uint32_t dataPump = 0;
    const uint32_t *kept = nullptr;
    in_kernel([&] {
        ASSERT_EQ(0, QRBSTRM_CommOpen(0));
        ASSERT_EQ(1, LoadV90());
        // Drops any report kept from earlier, so one found after the activation was taken from
        // this pump.
        STRM_V34_ForgetPhaseIIReport();
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V90];
        const ModemProtocolRecord saved = r;
        // The state of a V.90 call in its data phase is set up by hand, since the activation below
        // decides from these globals and from the record.
        CurrentModemProtocol = STRM_DP_V90;
        DPCreated = 1;
        SmgrStatus.modemActive = 1;
        r.linkPhase = STRM_LINK_DATA;
        r.lastStatus = 1;
        // 40 samples were requested and 48 are in force. That growth, together with the pump's
        // fallback answer of 1, makes the activation choose V.34.
        r.ptcRequested = 40;
        r.ptcInForce = 48; // the pump asks for longer periods
        STRM_MDM_ActivateDataPumpProcess();
        dataPump = SmgrStatus.dataPump;
        kept = STRM_V34_GetPhaseIIReport();
        // The globals and the record are put back before the events run, so pending work does not
        // meet a half-built V.90 call.
        DPCreated = 0;
        CurrentModemProtocol = 0;
        SmgrStatus.modemActive = 0;
        r = saved;
        letEventsRun();
    });
    EXPECT_EQ(uint32_t(STRM_DP_V34), dataPump);
    ASSERT_NE(nullptr, kept);
    // Checking the first and last words shows that the whole report was copied: 1000 + 259 = 1259
    // for the last of 260 words.
    EXPECT_EQ(1000u, kept[0]);
    EXPECT_EQ(1259u, kept[STRM_V34_PHASE2_WORDS - 1]);
}

TEST_F(V90Adapter, TheTableRunsTheAdapter)
{
    const ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V90];
    EXPECT_EQ(&STRM_V90_DP_Create, r.Create);
    EXPECT_EQ(&STRM_V90_DP_Run, r.Run);
    EXPECT_EQ(&STRM_V90_DP_Delete, r.Delete);
    EXPECT_EQ(&STRM_V90_DP_UpdateTableParameters, r.UpdateTableParameters);
}

// The back-thunk's MP operations reach the V.34 pump's MP layer: the
// writers fill the templates inside the transmitter's object, and the
// detector takes what they wrote.
TEST_F(V90Adapter, TheBackThunksMpOperationsReachTheV34MpLayer)
{
    tx_phase_3_4_obj_t tx;
    init_mp_templates(&tx.mp_templates);
    // Three sets of templates are compared at the end: the untouched initial one, the one filled
    // by direct calls to the MP layer, and the one filled through the back-thunk.
    const mp_templates_t initial = tx.mp_templates;
    mp_templates_t want = initial;
    float coefs[V34_MP_COEFS] = {0.5f, -0.25f, 1.0f, 0.125f, -1.5f, 3.0f};
    float wantCoefs[V34_MP_COEFS];
    // Each path gets its own coefficient array, because the arrays are compared afterwards too:
    // whatever the MP layer does to its input must be the same either way.
    std::memcpy(wantCoefs, coefs, sizeof(coefs));
    put_tx_rate_to_mp(&want, 1, 12000);
    put_rx_rate_to_mp(&want, 1, 21600);
    put_non_linear_to_mp(&want, 1);
    put_precoder_coefs_to_mp(&want, 0, wantCoefs);

    mp_detector_obj_t detector = {};
    // Preset to 1 so that the detector's initialisation is seen to clear it.
    detector.mp_seen = 1;
    std::vector<int> results;
    float half = 0.0f;
    in_kernel([&] {
        EXPECT_EQ(1, LoadV90());
        StandAloneDPToStreamXF *thunk = GetSADPTSXFObject();
        if (!thunk)
            return;
        thunk->put_tx_rate_to_mp(&tx, 1, 12000);
        thunk->put_rx_rate_to_mp(&tx, 1, 21600);
        thunk->put_non_linear_to_mp(&tx, 1);
        thunk->put_precoder_coefs_to_mp(&tx, 0, coefs);
        // The CRC goes in last because it covers the fields written before it; the directly filled
        // templates get theirs after the block.
        v34_mp_put_crc(tx.mp_templates.mp);
        thunk->init_MP_E_detector_new(&detector);
        EXPECT_EQ(0u, detector.mp_seen);
        // Four zeros, the MP and four zeros, four bits a call.
        std::vector<uint32_t> bits(4, 0);
        // The template holds one bit in each word, so V34_MP_BITS words are copied.
        bits.insert(bits.end(), tx.mp_templates.mp, tx.mp_templates.mp + V34_MP_BITS);
        bits.insert(bits.end(), 4, 0);
        // The first bit of a group goes to the lowest position: 1, 0, 1, 1 becomes 1 + 4 + 8 = 13.
        // A short last group is filled up with zeros.
        for (size_t n = 0; n < bits.size(); n += 4) {
            int value = 0;
            for (size_t i = 0; i < 4 && n + i < bits.size(); ++i)
                value |= static_cast<int>(bits[n + i] << i);
            // Zero answers are skipped, so the list must end up with exactly one entry, the
            // completed MP.
            if (const int r = thunk->MP_E_detector_new(&detector, value, 4))
                results.push_back(r);
        }
        // 0x2000 is 8192, and 8192 / 16384 = 0.5, so the fixed-point input has 14 fraction bits.
        half = thunk->convert_precoder_coefs(0x2000);
    });
    v34_mp_put_crc(want.mp);
    EXPECT_EQ(0, std::memcmp(&want, &tx.mp_templates, sizeof(want)));
    EXPECT_NE(0, std::memcmp(&initial, &want, sizeof(want)));
    EXPECT_EQ(0, std::memcmp(wantCoefs, coefs, sizeof(coefs)));
    EXPECT_EQ(std::vector<int>{V34_MP_DONE}, results);
    // The codes count steps of 2400 bit/s: 12000 / 2400 = 5 and 21600 / 2400 = 9. With a first
    // argument of 1, the transmit rate lands in the answer-to-call field and the receive rate in
    // the call-to-answer field.
    EXPECT_EQ(5u, detector.answer_to_call_code); // 12000 bit/s
    EXPECT_EQ(9u, detector.call_to_answer_code); // 21600 bit/s
    EXPECT_EQ(1u, detector.non_linear);
    EXPECT_EQ(0.5f, half);
}

} // namespace
