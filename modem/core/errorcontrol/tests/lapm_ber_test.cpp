// A megabyte each way between two engines over LAPM at 28800 bit/s with a
// bit error rate of 1e-3 and 64-byte frames (four in ten of them hit):
// every byte arrives in order and the link is never released.  Most of the
// line time goes in recovery, so this runs for about a minute.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

TEST(LapmBer, MegabyteEachWayAtOneInAThousand)
{
    linux24::Kernel kernel;
    const size_t kBytes = 1024 * 1024;
    EnginePair p;
    p.width = 8;
    p.perBlock = 72;
    p.ab.delay = 40;
    p.ba.delay = 33;
    for (EngineSide *s : {&p.a, &p.b}) {
        s->sregs[100] = (s->sregs[100] & ~7) | 4;
        s->sregs[101] = 0x49; // N401 64
    }
    p.create(14);
    ASSERT_TRUE(p.settle());
    ASSERT_EQ(p.a.lastAnswer, V42VMI_MODE_LINK_UP);
    ASSERT_EQ(p.b.lastAnswer, V42VMI_MODE_LINK_UP);
    p.ab.errorRate = p.ba.errorRate = 1e-3;
    std::mt19937 random(1);
    std::vector<uint8_t> toB(kBytes), toA(kBytes);
    for (uint8_t &b : toB)
        b = static_cast<uint8_t>(random());
    for (uint8_t &b : toA)
        b = static_cast<uint8_t>(random());
    EnginePair::Exchange x = p.exchange(toB, toA, 4000000);
    EXPECT_TRUE(x.up) << "released after block " << x.blocks;
    EXPECT_EQ(first_difference(x.atB, toB), "equal");
    EXPECT_EQ(first_difference(x.atA, toA), "equal");
    EXPECT_GT(p.a.engine.ec->counters.iTotalBadFrames, 0u);
    EXPECT_GT(p.b.engine.ec->counters.iTotalBadFrames, 0u);
}

} // namespace
