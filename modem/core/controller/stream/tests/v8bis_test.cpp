// The V.8bis adapter's state: what the statuses allow, what a new call and
// a new V.8bis run withdraw, and the record that follows a status.
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_v8bis.h"
#include "stream_fixture.h"

namespace
{

class V8bisAdapter : public StreamFixture
{
};

TEST_F(V8bisAdapter, StatusesGivePermissions)
{
    struct Case {
        int32_t status;
        uint32_t k56, v90;
    };
    // Status 1 allows K56, 4 allows V.90, and 5, which is both bits together, allows both; 2 and 0
    // allow neither.
    const Case cases[] = {{1, 1, 0}, {4, 0, 1}, {5, 1, 1}, {2, 0, 0}, {0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // 9 is neither answer, so a value the kernel block failed to set would show.
        uint32_t k56 = 9, v90 = 9, ranAfter = 0;
        in_kernel([&] {
            STRM_V8BIS_NoteCreated();
            MonitorV8BIS(c.status);
            k56 = STRM_V8BIS_IsK56Allowed();
            v90 = STRM_V8BIS_IsV90Allowed();
            ranAfter = STRM_V8BIS_HasRun();
        });
        EXPECT_EQ(c.k56, k56);
        EXPECT_EQ(c.v90, v90);
        // Having run does not depend on the outcome: it reads 1 even after statuses 2 and 0.
        EXPECT_EQ(1u, ranAfter);
    }
}

TEST_F(V8bisAdapter, OnHookWithdrawsWhatItAllowed)
{
    in_kernel([] {
        openIdle();
        STRM_V8BIS_NoteCreated();
        MonitorV8BIS(1);
        EXPECT_EQ(1u, STRM_V8BIS_IsK56Allowed());
        EXPECT_EQ(0u, STRM_V8BIS_IsV90Allowed());
        // Going on hook does not simply clear both flags: K56 drops from 1 to 0, while V.90, which
        // status 1 had refused, rises from 0 to 1.
        QRBSTRM_CommSetHook(0, 1);
        EXPECT_EQ(0u, STRM_V8BIS_IsK56Allowed());
        EXPECT_EQ(1u, STRM_V8BIS_IsV90Allowed());
        STRM_V8BIS_MarkNotRun();
        EXPECT_EQ(0u, STRM_V8BIS_HasRun());
    });
}

TEST_F(V8bisAdapter, TheTableWatchesItsPumpWithTheMonitor)
{
    EXPECT_EQ(&MonitorV8BIS, ModemProtocolDataBase[STRM_DP_V8BIS].Monitor);
}

} // namespace
