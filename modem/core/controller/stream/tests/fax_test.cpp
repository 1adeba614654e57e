// The fax adapter against a scripted fax table: registration, the queries,
// the engine's life, the Class 1 commands and the monitor's stream states.
// The module folder holds a cvfax that registers nothing, so the table the
// core finds is the test's own.
#include <vector>

#include "controller/stream/strm_proto.h"
#include "fax/fax_module.h"
#include "stream_fixture.h"

namespace
{

struct FaxScript {
    std::vector<int32_t> commandResults; // next results of the command entry
    std::vector<uint32_t> commands;      // (code, parameter) pairs
    FaxClass1Config config{};
    FaxClass1Engine *previous = reinterpret_cast<FaxClass1Engine *>(1);
    int creates = 0, deletes = 0, progresses = 0;
    UniversalFaxCallbackFn callback = nullptr;
    bool createFails = false;
    // While a command runs, one period of the pump: its status and whether
    // its transmit block was silent.
    int32_t runDuringCommand = 99;
    bool silentDuringCommand = false;
};
FaxScript script;
int engineToken;

uint32_t version()
{
    return QRBFAX_INTERFACE_VERSION;
}
FaxClass1Engine *create(FaxClass1Engine *previous, const FaxClass1Config *config)
{
    ++script.creates;
    script.previous = previous;
    script.config = *config;
    return script.createFails ? nullptr : reinterpret_cast<FaxClass1Engine *>(&engineToken);
}
int32_t command(FaxClass1Engine *, uint32_t code, uintptr_t parameter)
{
    script.commands.push_back(code);
    script.commands.push_back(static_cast<uint32_t>(parameter));
    int16_t rx[160] = {}, tx[160];
    for (int16_t &s : tx)
        s = 77;
    uint32_t rxUnits[4], txUnits[4], rxCount = 160, txCount = 0, received = 5, toSend = 0;
    script.runDuringCommand =
        STRM_FAX_DP_Run(rx, tx, rxUnits, txUnits, &rxCount, &txCount, &received, &toSend);
    bool silent = txCount == 160 && received == 0;
    for (int16_t s : tx)
        silent &= s == 0;
    script.silentDuringCommand = silent;
    if (script.commandResults.empty())
        return 0;
    int32_t r = script.commandResults.front();
    script.commandResults.erase(script.commandResults.begin());
    return r;
}
int32_t progress(FaxClass1Engine *, int16_t *, int16_t *, uint8_t *, uint8_t *, uint32_t *,
                 uint32_t *, uint32_t *, uint32_t *)
{
    ++script.progresses;
    return 0;
}
int32_t destroy(FaxClass1Engine *)
{
    ++script.deletes;
    return 1;
}
int32_t registerCallback(UniversalFaxCallbackFn callback)
{
    script.callback = callback;
    return 0;
}

const QrbFaxTable table = {version, create, command, progress, destroy, registerCallback};
const QrbFaxTable other = table;

class FaxAdapter : public WithTestModules<StreamFixture>
{
  protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        script = FaxScript{};
        in_kernel([] { InitDriverLoadStates(); });
    }
    void TearDown() override
    {
        in_kernel([] {
            STRM_FAX_DP_Delete();
            unregister_fax(&table);
            letEventsRun();
        });
        WithTestModules<StreamFixture>::TearDown();
    }
};

TEST_F(FaxAdapter, OneTableAtATime)
{
    in_kernel([] {
        EXPECT_EQ(-1, unregister_fax(&table)); // none registered
        EXPECT_EQ(0, register_fax(&table));
        EXPECT_EQ(-1, register_fax(&other));
        EXPECT_EQ(-1, unregister_fax(&other)); // the first one stays
        EXPECT_EQ(0, unregister_fax(&table));
        EXPECT_EQ(0, register_fax(&other));
        EXPECT_EQ(0, unregister_fax(&other));
    });
}

TEST_F(FaxAdapter, QueriesAnswerTheCountrysFaxLevels)
{
    in_kernel([] {
        EXPECT_EQ(43, UniversalFaxCallback(0, 0, 0));
        EXPECT_EQ(53, UniversalFaxCallback(1, 0, 0));
        EXPECT_EQ(10, UniversalFaxCallback(2, 0, 0));
        EXPECT_EQ(0, UniversalFaxCallback(3, 0, 0));
    });
}

TEST_F(FaxAdapter, MonitorTurnsResultsIntoStreamStates)
{
    struct Case {
        int32_t status;
        uint32_t state; // 0: none reported
        int32_t result;
    };
    const Case cases[] = {
        {0, 0, 1},
        {1, STRM_STREAM_FAX_DONE, 1},
        {2, STRM_STREAM_FAX_ANSWER, 1},
        {3, STRM_STREAM_FAX_COMPLETE, 1},
        {4, STRM_STREAM_FAX_FAILURE, 1},
        {5, STRM_STREAM_FAX_ANSWER, -1},
        {6, STRM_STREAM_FAX_CONNECT, 1},
        {7, STRM_STREAM_FAX_CARRIER_LOST, 1},
        {8, STRM_STREAM_FAX_DATA_END, 1},
        {9, STRM_STREAM_FAX_ANSWER, 1},
        {-3, STRM_STREAM_FAX_ANSWER, 1},
    };
    fake_ctl::sreg(SREG_MODULATION) = PUMP_FAX;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        int32_t result = 0;
        uint32_t state = 0;
        in_kernel([&] {
            SmgrStatus.maskStreamNotify = 1;
            STRM_STAT_SetStreamState(0);
            result = STRM_FAX_MonitorFax(c.status);
            state = SmgrStatus.streamState;
        });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.state, state);
    }
}

TEST_F(FaxAdapter, EngineLifeAndClass1Commands)
{
    fake_ctl::sreg(SREG_CARRIER_WAIT) = 60;
    fake_ctl::sreg(SREG_SPEAKER_MODE) = 1;
    in_kernel([] {
        ASSERT_EQ(0, register_fax(&table));
        EXPECT_EQ(-1, STRM_FAX_FaxClass1(7, 3)); // no engine yet
        ASSERT_EQ(0, STRM_FAX_DP_Create(2, 0));
    });
    EXPECT_TRUE(linux24::module_loaded("cvfax"));
    EXPECT_EQ(1, script.creates);
    EXPECT_EQ(nullptr, script.previous);
    EXPECT_EQ(2u, script.config.mode);
    EXPECT_EQ(60u, script.config.s7);
    ASSERT_NE(nullptr, script.callback);
    EXPECT_EQ(10, script.callback(2, 0, 0));

    // The controller's operations 3..8 become the engine's codes.
    const uint32_t codes[][2] = {{3, 4}, {4, 5}, {5, 1}, {6, 2}, {7, 0}, {8, 3}};
    for (const auto &op : codes) {
        SCOPED_TRACE(op[0]);
        script.commands.clear();
        int32_t answer = 0;
        in_kernel([&] { answer = STRM_FAX_FaxClass1(op[0], 96); });
        EXPECT_EQ(0, answer);
        EXPECT_EQ((std::vector<uint32_t>{op[1], 96}), script.commands);
        // A period that runs while the command is handed over is silent.
        EXPECT_EQ(0, script.runDuringCommand);
        EXPECT_TRUE(script.silentDuringCommand);
    }
    in_kernel([] {
        EXPECT_EQ(-1, STRM_FAX_FaxClass1(2, 0)); // no such operation
        // Outside a command the engine runs the period.
        int16_t rx[160] = {}, tx[160] = {};
        uint32_t units[4], rxCount = 40, txCount = 40, received = 0, toSend = 0;
        EXPECT_EQ(0, STRM_FAX_DP_Run(rx, tx, units, units, &rxCount, &txCount, &received, &toSend));
        EXPECT_EQ(160u, rxCount);
        EXPECT_EQ(160u, txCount);
    });
    EXPECT_EQ(1, script.progresses);

    in_kernel([] {
        STRM_FAX_DP_Delete();
        letEventsRun();
        int16_t block[160];
        uint32_t units[4], n = 160, m = 160, r = 0, s = 0;
        EXPECT_EQ(-1, STRM_FAX_DP_Run(block, block, units, units, &n, &m, &r, &s));
    });
    EXPECT_EQ(1, script.deletes);
    EXPECT_FALSE(linux24::module_loaded("cvfax"));
}

TEST_F(FaxAdapter, SpeakerOffForMessageDataUnlessKeptOn)
{
    in_kernel([] { ASSERT_EQ(0, QRBSTRM_CommOpen(0)); });
    for (uint8_t s29 : {1, 2}) {
        SCOPED_TRACE(int(s29));
        fake_ctl::sreg(SREG_SPEAKER_MODE) = s29;
        in_kernel([] {
            ASSERT_EQ(0, register_fax(&table));
            ASSERT_EQ(0, STRM_FAX_DP_Create(1, 0));
        });
        fake_hal::reset();
        in_kernel([] {
            STRM_FAX_FaxClass1(7, 3); // TH: speaker as it is
            STRM_FAX_FaxClass1(5, 96);
        });
        bool speakerOff = false;
        for (const auto &p : fake_hal::setProps())
            speakerOff |= p.first == STRM_HWPROP_SPEAKER && p.second == 0;
        EXPECT_EQ(s29 != 2, speakerOff);
        in_kernel([] {
            STRM_FAX_DP_Delete();
            unregister_fax(&table);
            letEventsRun();
        });
    }
}

TEST_F(FaxAdapter, RepeatedReceiveAfterNoCarrierIsAnError)
{
    in_kernel([] {
        ASSERT_EQ(0, register_fax(&table));
        ASSERT_EQ(0, STRM_FAX_DP_Create(2, 0));
        SmgrStatus.maskStreamNotify = 1;
        // An RH that ended with a frame's OK: the next RH is taken (a DIS
        // may follow the CSI on the same carrier).
        EXPECT_EQ(0, STRM_FAX_FaxClass1(8, 3));
        STRM_FAX_MonitorFax(FAX_CLASS1_OK);
        EXPECT_EQ(0, STRM_FAX_FaxClass1(8, 3));
        // One that heard no carrier: a second would wait for nothing.
        STRM_FAX_MonitorFax(FAX_CLASS1_NO_CARRIER);
        EXPECT_EQ(-1, STRM_FAX_FaxClass1(8, 3)); // not handed to the engine
        EXPECT_EQ(-1, STRM_FAX_FaxClass1(8, 3));
        // With a frame waiting for the controller the engine takes it.
        const uint8_t frame[] = {0xff, 0x03};
        PutQue(&Que[STRM_Q_RX_DATA], frame, sizeof(frame), 0);
        EXPECT_EQ(0, STRM_FAX_FaxClass1(8, 3));
        FlushQueue(&Que[STRM_Q_RX_DATA]);
        // Another command in between clears it.
        STRM_FAX_MonitorFax(FAX_CLASS1_NO_CARRIER);
        EXPECT_EQ(0, STRM_FAX_FaxClass1(3, 10));
        EXPECT_EQ(0, STRM_FAX_FaxClass1(8, 3));
        letEventsRun();
    });
    EXPECT_EQ(2 * 5u, script.commands.size()); // (code, parameter) of the five taken
}

TEST_F(FaxAdapter, EachConnectIsReported)
{
    fake_ctl::sreg(SREG_MODULATION) = PUMP_FAX;
    in_kernel([] {
        SmgrStatus.maskStreamNotify = 1;
        STRM_STAT_SetStreamState(0);
        letEventsRun();
    });
    fake_ctl::reset_notes();
    // Frame after frame the engine answers CONNECT; each is the DTE's.
    for (int i = 0; i < 3; ++i) {
        in_kernel([] {
            EXPECT_EQ(1, STRM_FAX_MonitorFax(FAX_CLASS1_CONNECT));
            letEventsRun();
        });
    }
    int connects = 0;
    for (const fake_ctl::Note &n : fake_ctl::notes())
        connects += n.kind == 'S' && n.code == STRM_STREAM_FAX_CONNECT;
    EXPECT_EQ(connects, 3);
    in_kernel([] { EXPECT_EQ(STRM_STREAM_FAX_CONNECT, SmgrStatus.streamState); });
}

TEST_F(FaxAdapter, TheCommandsAnswerIsNoResultCode)
{
    // The engine answers 1 for a command it took: no OK yet, that comes
    // from a progress call.  A refusal is an error at once.
    fake_ctl::sreg(SREG_MODULATION) = PUMP_FAX;
    script.commandResults = {1, -2};
    uint32_t before = 0, after = 0;
    in_kernel([&] {
        ASSERT_EQ(0, register_fax(&table));
        ASSERT_EQ(0, STRM_FAX_DP_Create(2, 0));
        SmgrStatus.maskStreamNotify = 1;
        before = SmgrStatus.streamState;
        EXPECT_EQ(0, STRM_FAX_FaxClass1(3, 10)); // TS taken
        after = SmgrStatus.streamState;
        EXPECT_EQ(-1, STRM_FAX_FaxClass1(3, 10)); // the engine refused
    });
    EXPECT_EQ(before, after);
    EXPECT_NE(uint32_t(STRM_STREAM_FAX_DONE), after);
}

TEST_F(FaxAdapter, ModuleThatDoesNotRegisterFailsTheCreation)
{
    script.createFails = false;
    int32_t created = 0, command = 0;
    in_kernel([&] {
        created = STRM_FAX_DP_Create(2, 0);
        command = STRM_FAX_FaxClass1(7, 3);
        letEventsRun();
    });
    EXPECT_EQ(-1, created);
    EXPECT_EQ(-1, command);
    EXPECT_EQ(0, script.creates);
    EXPECT_TRUE(linux24::log_contains("cvmdm: fax module cvfax did not register"));
    EXPECT_FALSE(linux24::module_loaded("cvfax"));
    EXPECT_EQ(DRIVER_NOT_LOADED, aDriverLoadInfos[DRIVER_INDEX_FAX].state);
    // Asked directly, the loader answers 0 and takes the module out again.
    int loaded = 9;
    in_kernel([&] {
        loaded = LoadFaxDriver();
        letEventsRun();
    });
    EXPECT_EQ(0, loaded);
    EXPECT_FALSE(linux24::module_loaded("cvfax"));
}

TEST_F(FaxAdapter, EngineThatCannotBeMadeFailsTheCreation)
{
    script.createFails = true;
    in_kernel([] {
        ASSERT_EQ(0, register_fax(&table));
        EXPECT_EQ(-1, STRM_FAX_DP_Create(2, 0));
        EXPECT_EQ(-1, STRM_FAX_FaxClass1(7, 3));
    });
}

} // namespace
