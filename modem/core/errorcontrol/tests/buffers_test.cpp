// The DCE receive ring and transmit staging, the line interface setting
// and the DTE chunks, on one engine over its framing instance.
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

class Buffers : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
    EngineSide s;
    EcEngine *e = &s.engine;
    EcDceRx &b = e->dce_rx_buffer;

    void SetUp() override { V42VMI_create(e, 3, 4, 0, 0, 500, 100); }

    void frames_mode() { dce_set_interface(e, EC_IF_HDLC, 3, 0x10, nullptr); }

    // One frame of `length` bytes, all `value`.
    void put_frame(uint32_t length, uint8_t value)
    {
        std::vector<uint32_t> words(1 + length, value);
        words[0] = length;
        dce_set_rx_data(e, words.data(), 1);
    }
};

// A frame that no longer fits before the end waits for the reader to free
// the start; a full second segment takes nothing more.
TEST_F(Buffers, FramesWrapWholeAndWaitForTheReader)
{
    frames_mode();
    b.R = 0;
    b.E = b.W = 1000;
    put_frame(30, 7);
    EXPECT_EQ(b.E, 1000);
    EXPECT_EQ(b.W, 0); // no room below R = 0: dropped
    b.R = 32;
    put_frame(30, 7);
    EXPECT_EQ(b.W, 32);
    EXPECT_EQ(b.data[0], 30);
    put_frame(1, 8);
    EXPECT_EQ(b.W, 32); // R = W: nothing more
    // The reader drains the first segment and turns to the second.
    b.R = b.H = 0;
    b.E = 0;
    b.W = 0;
    e->number_of_frame_ok = 0;
    put_frame(5, 1);
    put_frame(0, 0);
    put_frame(3, 2);
    EXPECT_EQ(e->number_of_frame_ok, 2u);
    EXPECT_EQ(e->number_of_frame_error, 1u);
    uint8_t *data;
    uint32_t count;
    EXPECT_EQ(dce_get_rx_data(e, &data, &count), 0u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(dce_get_rx_data(e, &data, &count), 0u); // the same until done
    EXPECT_EQ(count, 5u);
    dce_rx_data_done(e);
    dce_get_rx_data(e, &data, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(data[0], 2);
    dce_rx_data_done(e);
    EXPECT_EQ(b.R + b.E + b.W, 0);
}

TEST_F(Buffers, CharactersFillBothSegmentsThenDrop)
{
    dce_set_interface(e, EC_IF_CHARACTERS, 3, 0x10, nullptr);
    std::vector<uint32_t> words(1100);
    for (uint32_t i = 0; i < words.size(); ++i)
        words[i] = i & 0xFF;
    dce_set_rx_data(e, words.data(), 1100);
    EXPECT_EQ(b.E, 1024); // the rest had no room below R = 0
    uint8_t *data;
    uint32_t count;
    dce_get_rx_data(e, &data, &count);
    ASSERT_EQ(count, 1024u);
    b.H = 100; // the reader took 100 bytes
    dce_rx_data_done(e);
    dce_set_rx_data(e, words.data(), 200);
    EXPECT_EQ(b.W, 100); // up to R only
    dce_get_rx_data(e, &data, &count);
    EXPECT_EQ(count, 924u);
    dce_rx_data_done(e);
    dce_get_rx_data(e, &data, &count);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(data[99], 99);
}

TEST_F(Buffers, InterfaceChangesOnlyWhenCodeOrVariantDiffer)
{
    dce_set_interface(e, EC_IF_CHARACTERS, 3, 0x10, nullptr);
    uint8_t *tx;
    uint32_t room = dce_set_tx_data(e, &tx);
    ASSERT_GT(room, 10u);
    tx[0] = 'a';
    dce_tx_data_done(e, 1);
    EXPECT_FALSE(dce_tx_buff_empty(e));
    dce_set_interface(e, EC_IF_CHARACTERS, 5, 0x10, nullptr);
    EXPECT_FALSE(dce_tx_buff_empty(e)); // same code and variant: kept
    dce_set_interface(e, EC_IF_CHARACTERS, 5, 0x00, nullptr);
    EXPECT_TRUE(dce_tx_buff_empty(e));
}

TEST_F(Buffers, QueuedFrameEstimate)
{
    frames_mode();
    EXPECT_EQ(dce_get_amount_of_frames(e), 0u);
    uint8_t *tx;
    ASSERT_GT(dce_set_tx_data(e, &tx), 262u);
    dce_tx_data_done(e, 10);
    EXPECT_EQ(dce_get_amount_of_frames(e), 1u);
    for (int i = 0; i < 4; ++i)
        dce_tx_data_done(e, 100); // about 430 words queued
    EXPECT_EQ(dce_get_amount_of_frames(e), 2u);
    dce_clr_tx_buff(e);
    EXPECT_TRUE(dce_tx_buff_empty(e));
}

TEST_F(Buffers, DteChunksAreHeldUntilReleased)
{
    std::vector<uint8_t> typed(500);
    for (size_t i = 0; i < typed.size(); ++i)
        typed[i] = static_cast<uint8_t>(i);
    s.typeFromDte(typed);
    uint8_t *data;
    uint32_t count;
    ASSERT_TRUE(dte_get_rx_data(e, &data, &count));
    EXPECT_EQ(count, 300u);
    ASSERT_TRUE(dte_get_rx_data(e, &data, &count));
    EXPECT_EQ(count, 300u);
    EXPECT_EQ(data[0], 0);
    dte_rx_data_done(e);
    ASSERT_TRUE(dte_get_rx_data(e, &data, &count));
    EXPECT_EQ(count, 200u);
    EXPECT_EQ(data[0], 44); // 300 & 0xFF
    dte_rx_data_done(e);
    EXPECT_FALSE(dte_get_rx_data(e, &data, &count));

    EXPECT_TRUE(dte_tx_buff_empty(e));
    EXPECT_EQ(dte_set_tx_data(e, &data), 410u);
    data[0] = 1;
    dte_tx_data_done(e, 1);
    EXPECT_FALSE(dte_tx_buff_empty(e));
}

} // namespace
