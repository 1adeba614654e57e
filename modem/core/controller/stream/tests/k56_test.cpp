// The K56flex adapter over a K56flex module of the tests, loaded by name
// from the module folder: the back-thunk handed over once, the entries
// forwarded, and the module given back at the unload.
#include "controller/stream/strm_k56.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_v90.h"
#include "stream_fixture.h"

namespace
{

struct FakeCvk56Log {
    const void *backThunk;
    uint32_t attaches, creates, runs, destroys, retrains, renegotiations;
    uint32_t mode, bitRate;
    uintptr_t sampleDelay;
    int32_t impairmentsMask;
    char printPrefix[16];
};

class K56Adapter : public WithTestModules<StreamFixture>
{
  protected:
    static const FakeCvk56Log *log()
    {
        return static_cast<const FakeCvk56Log *>(linux24::module_symbol("cvk56", "fake_cvk56_log"));
    }
};

TEST_F(K56Adapter, ModuleLoadedByNameAndTheEntriesForwarded)
{
    in_kernel([] {
        InitDriverLoadStates();
        EXPECT_EQ(0u, K56_drop2v34_on_retrain()); // no module yet
        EXPECT_EQ(-1, STRM_K56_DP_Run(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr));
        EXPECT_EQ(1, LoadK56());
        EXPECT_EQ(1, LoadK56()); // once
    });
    ASSERT_TRUE(linux24::module_loaded("cvk56"));
    const FakeCvk56Log *l = log();
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(1u, l->attaches);
    EXPECT_EQ(static_cast<const void *>(GetSADPTSXFObject()), l->backThunk);
    // The module's calls by place reached the core: the built-in country
    // record's mask, the hardware's sample delay, no second-modem prefix.
    EXPECT_EQ(static_cast<int32_t>(0x800024A0), l->impairmentsMask);
    in_kernel([&] { EXPECT_EQ(HW_GetProp(11), l->sampleDelay); });
    EXPECT_STREQ("", l->printPrefix);
    in_kernel([] {
        EXPECT_EQ(0, STRM_K56_DP_Create(1, 52000));
        uint32_t units[4], n = 192, m = 192, r = 0, s = 0;
        int16_t block[192] = {};
        EXPECT_EQ(1, STRM_K56_DP_Run(block, block, units, units, &n, &m, &r, &s));
        STRM_K56_InitiateRetrain();
        STRM_K56_InitiateRateRenegotiation();
        EXPECT_EQ(2u, K56_drop2v34_on_retrain());
        uint8_t points[8];
        EXPECT_EQ(0u, STRM_K56_DP_GetConstl(points, sizeof(points))); // the module has none
        STRM_K56_DP_Delete();
    });
    EXPECT_EQ(1u, l->creates);
    EXPECT_EQ(1u, l->mode);
    EXPECT_EQ(52000u, l->bitRate);
    EXPECT_EQ(1u, l->runs);
    EXPECT_EQ(1u, l->retrains);
    EXPECT_EQ(1u, l->renegotiations);
    EXPECT_EQ(1u, l->destroys);

    in_kernel([] {
        EXPECT_EQ(0, MakeSureK56Unloaded());
        letEventsRun();
    });
    EXPECT_FALSE(linux24::module_loaded("cvk56"));
}

TEST_F(K56Adapter, TheTableRunsTheAdapter)
{
    const ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_K56FLEX];
    EXPECT_EQ(&STRM_K56_DP_Create, r.Create);
    EXPECT_EQ(&STRM_K56_DP_Run, r.Run);
    EXPECT_EQ(&STRM_K56_DP_Delete, r.Delete);
    EXPECT_EQ(&STRM_K56_DP_UpdateTableParameters, r.UpdateTableParameters);
    EXPECT_EQ(&STRM_K56_InitRunTimeVariables, r.InitRunTimeVariables);
    EXPECT_EQ(&STRM_K56_UpdateStatistics, r.UpdateStatistics);
    // The table's rate and block stand; the statistics carry the record's
    // symbol rate both ways and leave the rest.
    in_kernel([&] {
        STRM_K56_DP_UpdateTableParameters();
        EXPECT_EQ(9600u, r.sampleRate);
        EXPECT_EQ(192u, r.ptcSize);
        uint32_t record[64] = {};
        record[33] = 7;
        STRM_K56_UpdateStatistics(record);
        EXPECT_EQ(2400u, record[44]);
        EXPECT_EQ(2400u, record[45]);
        EXPECT_EQ(7u, record[33]);
    });
}

} // namespace
