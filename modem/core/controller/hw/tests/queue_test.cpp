// The hardware layer's pipes (room cuts, forced writes, in-place puts and
// gets, give-backs bounded by what is queued, fill, a pipe without buffer)
// and the sample movers' rules at their edges.
#include "controller/hw/hw_movers.h"
#include "controller/hw/hw_queue.h"
#include "linux24/testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

class Pipes : public linux24::testing::KernelTest
{
};

TEST_F(Pipes, WriteIsCutToTheRoomUnlessForced)
{
    VSmallQueue q(1024);
    std::vector<uint8_t> data(1024);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    ASSERT_EQ(q.write(data.data(), 924, 0), 924u);
    EXPECT_EQ(q.write(data.data(), 300, 0), 100u) << "a partial write, never a refusal";
    EXPECT_EQ(q.AvailSpace(), 0u);
    VSmallQueue f(1024);
    ASSERT_EQ(f.write(data.data(), 924, 0), 924u);
    EXPECT_EQ(f.write(data.data(), 300, 1), 300u);
    EXPECT_EQ(f.AvailData(), 1024u);
    uint8_t first = 0;
    ASSERT_EQ(f.read(&first, 1, 0), 1u);
    EXPECT_EQ(first, 200) << "the 200 oldest bytes were dropped";
    EXPECT_EQ(q.write(data.data(), 70000, 1), 0u) << "no silent cut to 16 bits";
}

TEST_F(Pipes, InPlacePutsAndGets)
{
    VSmallQueue q(1024);
    EXPECT_EQ(q.write(nullptr, 40, 0), 0u);
    EXPECT_EQ(q.writePos(), 40u);
    EXPECT_EQ(q.AvailData(), 40u);
    q.unwrite(-40);
    EXPECT_EQ(q.writePos(), 0u);
    EXPECT_EQ(q.AvailSpace(), 1024u);
    // A give-back beyond what is queued gives back only that.
    q.write(nullptr, 10, 0);
    q.unwrite(-100);
    EXPECT_EQ(q.AvailSpace(), 1024u);
    EXPECT_EQ(q.AvailData(), 0u);
    EXPECT_EQ(q.writePos(), 0u);
    q.write(nullptr, 100, 0);
    EXPECT_EQ(q.read(nullptr, 3 * 1024, 0), 0u);
    EXPECT_EQ(q.readPos(), 0u) << "three sizes leave the read index in place";
    EXPECT_EQ(q.AvailSpace(), 1024u);
}

TEST_F(Pipes, PartialReadsAndFill)
{
    VSmallQueue q(1024);
    uint8_t buf[100];
    std::memset(buf, 7, sizeof buf);
    q.write(buf, 30, 0);
    EXPECT_EQ(q.read(buf, 100, 0), 0u);
    EXPECT_EQ(q.read(buf, 100, 1), 30u);
    q.fill(0xAB, 100, 1000);
    const uint8_t *b = q.GetLinearAddr();
    int end = 0, start = 0;
    for (int i = 1000; i < 1024; ++i)
        end += b[i] == 0xAB;
    for (int i = 0; i < 1000; ++i)
        start += b[i] == 0xAB;
    EXPECT_EQ(end, 24);
    EXPECT_EQ(start, 76);
    EXPECT_EQ(q.readPos(), 30u) << "fill moves no index";
}

TEST_F(Pipes, APipeWithoutBufferDoesNothing)
{
    linux24::fail_allocations(1);
    VSmallQueue q(1024);
    linux24::fail_allocations(0);
    uint8_t buf[16] = {};
    EXPECT_EQ(q.GetError(), 1);
    EXPECT_EQ(q.write(buf, 16, 0), 0u);
    EXPECT_EQ(q.write(nullptr, 16, 0), 0u);
    EXPECT_EQ(q.read(buf, 16, 1), 0u);
    EXPECT_EQ(q.AvailData(), 0u);
    EXPECT_EQ(q.AvailSpace(), 0u);
    EXPECT_EQ(q.flush(), 0u);
    VQueue none;
    EXPECT_EQ(none.GetError(), 1);
}

TEST_F(Pipes, MoverRules)
{
    int16_t out[4];
    uint8_t in8[2] = {255, 0};
    EXPECT_EQ(Lin8M_To16M(in8, out, 2), 4u);
    EXPECT_EQ(out[0], 32512);
    EXPECT_EQ(out[1], -32512);
    int16_t s = -32768;
    uint8_t o8 = 9;
    EXPECT_EQ(Lin16M_To8M(&s, &o8, 1), 1u);
    EXPECT_EQ(o8, 0);
    struct {
        float in;
        int16_t out;
    } floats[] = {{40000.0f, 32767}, {-40000.0f, -32767}, {-1.7f, -1}, {1.7f, 1}};
    for (auto c : floats) {
        int16_t v = 0;
        EXPECT_EQ(Float_ToLin16M(&c.in, &v, 1), 2u);
        EXPECT_EQ(v, c.out) << c.in;
    }
    int16_t frame[2] = {int16_t(0xFFFF), 0}; // (-1, 0) in either byte order
    EXPECT_EQ(Lin16S_MSB_To16M(frame, out, 1), 2u);
    EXPECT_EQ(out[0], -1);
    uint8_t pair[2] = {126, 127};
    Lin8S_To16M(pair, out, 1);
    EXPECT_EQ(out[0], -128);
    int16_t mono = 0x1234;
    Lin16M_To16S_MSB(&mono, out, 1);
    EXPECT_EQ(uint16_t(out[0]), 0x3412);
    EXPECT_EQ(uint16_t(out[1]), 0x3412);
    float two = 0;
    int16_t st[2] = {100, 301};
    EXPECT_EQ(Lin16S_ToFloat(st, &two, 1), 4u);
    EXPECT_FLOAT_EQ(two, 200.5f);
    uint8_t o2[2];
    float f = 0;
    EXPECT_EQ(Float_ToLin8S(&f, o2, 1), 2u);
    EXPECT_EQ(o2[0], 127);
    EXPECT_EQ(o2[1], 127);
}

} // namespace
