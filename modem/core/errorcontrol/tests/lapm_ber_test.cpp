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
    ASSERT_TRUE(p.lapm_link_64());
    p.ab.errorRate = p.ba.errorRate = 1e-3;
    std::vector<uint8_t> toB = random_bytes(kBytes, 1), toA = random_bytes(kBytes, 2);
    EnginePair::Exchange x = p.exchange(toB, toA, 4000000);
    EXPECT_TRUE(x.up) << "released after block " << x.blocks;
    EXPECT_EQ(first_difference(x.atB, toB), "equal");
    EXPECT_EQ(first_difference(x.atA, toA), "equal");
    EXPECT_GT(p.a.engine.ec->counters.iTotalBadFrames, 0u);
    EXPECT_GT(p.b.engine.ec->counters.iTotalBadFrames, 0u);
}

// The same with selective reject agreed, 256 KB each way.
TEST(LapmBer, SelectiveRejectAtOneInAThousand)
{
    linux24::Kernel kernel;
    const size_t kBytes = 256 * 1024;
    EnginePair p;
    p.a.sregs[108] |= 0x80;
    p.b.sregs[108] |= 0x80;
    ASSERT_TRUE(p.lapm_link_64());
    ASSERT_EQ(p.a.engine.lapm.s_rej, 4);
    p.ab.errorRate = p.ba.errorRate = 1e-3;
    std::vector<uint8_t> toB = random_bytes(kBytes, 3), toA = random_bytes(kBytes, 4);
    EnginePair::Exchange x = p.exchange(toB, toA, 1000000);
    EXPECT_TRUE(x.up) << "released after block " << x.blocks;
    EXPECT_EQ(first_difference(x.atB, toB), "equal");
    EXPECT_EQ(first_difference(x.atA, toA), "equal");
}

} // namespace
