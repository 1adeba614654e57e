// The handle table and the wrappers an outside engine would use, with a
// small outside engine of the test's own; and where received data goes.
#include "errorcontrol/tests/line.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

struct OutsideEngine {
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> got;
};
OutsideEngine *outside = nullptr;

void outside_accept(int32_t handle, const uint8_t *bytes, uint32_t length, uint32_t *)
{
    outside->got.emplace_back(handle, std::vector<uint8_t>(bytes, bytes + length));
}

class Handles : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
    EcDouble d;
    OutsideEngine engine;
    void SetUp() override { outside = &engine; }
    void TearDown() override { outside = nullptr; }
};

TEST_F(Handles, StreamAndOutsideSidesMeetInOneHandle)
{
    EcModule *ec = d.ec.get();
    int32_t index = -2;
    VMI_Create(ec, &index); // the outside engine first
    EXPECT_EQ(index, 0);
    EXPECT_EQ(ec->aVMIHandles[0].state, uint32_t(VMI_HANDLE_OUTSIDE));
    EXPECT_EQ(VMI_PhysicallyCreate(ec, 6), 0);
    EXPECT_EQ(ec->aVMIHandles[0].state, uint32_t(VMI_HANDLE_BOTH));
    EXPECT_EQ(ec->aVMIHandles[0].bits, 6u);
    EXPECT_EQ(ec->aVMIHandles[0].instance->config.maxFrame, 262u);
    EXPECT_EQ(VMI_PhysicallyCreate(ec, 7), 1);
    EXPECT_EQ(ec->aVMIHandles[1].state, uint32_t(VMI_HANDLE_STREAM));
    VMI_Create(ec, &index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(VMI_PhysicallyCreate(ec, 0), -1);
    EXPECT_EQ(VMI_PhysicallyCreate(ec, 22), -1);
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(VMI_PhysicallyCreate(ec, 8), i);
    EXPECT_EQ(VMI_PhysicallyCreate(ec, 8), -1);
    VMI_Create(ec, &index); // joins the first the stream layer created alone
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ec->aVMIHandles[2].state, uint32_t(VMI_HANDLE_BOTH));

    VMI_UpdateBitsInBaud(ec, 1, 9);
    VMI_UpdateBitsInBaud(ec, 1, 30);
    VMI_UpdateBitsInBaud(ec, 10, 9);
    EXPECT_EQ(ec->aVMIHandles[1].bits, 9u);
    VMI_PhysicallyDelete(ec, 10);
    VMI_PhysicallyDelete(ec, -1);
    VMI_PhysicallyDelete(ec, 3);
    EXPECT_EQ(ec->aVMIHandles[3].state, uint32_t(VMI_HANDLE_FREE));
    EXPECT_EQ(ec->aVMIHandles[3].instance, nullptr);
    VMI_PhysicallyDelete(ec, 3); // free already: nothing
    EXPECT_EQ(VMI_Delete(ec), 0u);

    // Wrappers on a handle in the wrong state do nothing.
    uint32_t status[4] = {9, 9, 9, 9};
    const uint32_t hdlc[4] = {6, 0, 0, 1};
    uint32_t accepted = 5;
    const uint8_t byte = 1;
    EXPECT_EQ(VMI_Config(ec, 3, 0, hdlc), 1u);
    EXPECT_EQ(VMI_Status(ec, 3, 0, status), 1u);
    EXPECT_EQ(VMI_AcceptData(ec, 3, &byte, 1, &accepted), 1u);
    EXPECT_EQ(accepted, 0u);
    EXPECT_EQ(VMI_Config(ec, 12, 0, hdlc), 1u);
    EXPECT_EQ(status[0], 9u);
}

TEST_F(Handles, OutsideEngineFramesAndBytes)
{
    EcModule *ec = d.ec.get();
    ASSERT_EQ(VMI_PhysicallyCreate(ec, 8), 0);
    int32_t index = -1;
    VMI_Create(ec, &index);
    ASSERT_EQ(index, 0);
    VMI_ReportExternalV42AcceptDataAddress(ec, outside_accept);
    VmiInstance *line = ec->aVMIHandles[0].instance;

    // Start-stop: every byte of a block in one call.
    uint32_t status[4];
    EXPECT_EQ(VMI_Status(ec, 0, 0, status), 0u);
    EXPECT_EQ(status[0], 520u - 12);
    uint32_t accepted = 0;
    const uint8_t text[3] = {'a', 'b', 'c'};
    EXPECT_EQ(VMI_AcceptData(ec, 0, text, 3, &accepted), 0u);
    EXPECT_EQ(accepted, 3u);
    EXPECT_EQ(VMI_AcceptData(ec, 0, text, 0, &accepted), 1u);
    std::vector<int> bits = sent_bits(d, line, 6);
    feed(d, line, bits);
    ASSERT_EQ(engine.got.size(), 1u);
    EXPECT_EQ(engine.got[0].second, std::vector<uint8_t>(text, text + 3));

    // HDLC with FCS, dense: frames one call each, empty ones not at all.
    const uint32_t hdlc[4] = {6, 0, 0, 1};
    EXPECT_EQ(VMI_Config(ec, 0, 0, hdlc), 0u);
    EXPECT_EQ(line->config.framing, uint32_t(VMI_FRAMING_HDLC));
    EXPECT_EQ(line->fcs, 1u);
    engine.got.clear();
    EXPECT_EQ(VMI_AcceptData(ec, 0, text, 2, &accepted), 0u);
    EXPECT_EQ(accepted, 2u);
    std::vector<int> line_bits;
    put_flags(line_bits, 6);
    std::vector<int> sent = sent_bits(d, line, 64, 1);
    while (line->fifo->txBits != 0) // up to the end of a flag
        sent.push_back(sent_bits(d, line, 1, 1)[0]);
    line_bits.insert(line_bits.end(), sent.begin(), sent.end());
    std::vector<uint8_t> bad = with_fcs({1, 2, 3});
    bad[0] ^= 1;
    put_frame_bytes(line_bits, bad);
    put_flags(line_bits, 1);
    feed(d, line, line_bits);
    ASSERT_EQ(engine.got.size(), 1u);
    EXPECT_EQ(engine.got[0].first, 0);
    EXPECT_EQ(engine.got[0].second, std::vector<uint8_t>(text, text + 2));
    EXPECT_TRUE(d.dceFrames.empty());

    // Refused when the FIFO has no room for the bytes and ten more.
    std::vector<uint8_t> big(510, 7);
    EXPECT_EQ(VMI_AcceptData(ec, 0, big.data(), uint32_t(big.size()), &accepted), 1u);
    EXPECT_EQ(accepted, 0u);
}

// In synchronous access every frame the receiver delivers, bad ones as
// length 0 included, goes to the V.80 layer.
TEST_F(Handles, SynchronousAccessFramesGoToV80)
{
    VmiInstance *line = engine_line(d, VMI_FRAMING_HDLC, 8, 2);
    V80_CreateInstance(d.ec.get());
    std::vector<int> bits;
    put_flags(bits, 6);
    put_frame_bytes(bits, {0x01, 0x19, 0x02});
    put_flags(bits, 1);
    feed(d, line, bits);
    const std::vector<uint8_t> want = {0x19, 0xB0, 0x01, 0x19, 0x5C, 0x02, 0x19, 0xB1};
    EXPECT_EQ(d.drainToDte(), want);
    EXPECT_TRUE(d.dceFrames.empty());
}

} // namespace
