// The Class 1 byte streams: the DTE's frames and page data through DLE
// shielding into the byte-stream buffer, frames and page data back to the
// DTE, and the bit alignment of received page data.
#include "engine/class1_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

typedef std::vector<uint8_t> Bytes;

struct Engine {
    std::unique_ptr<FaxClass1Engine> e{new FaxClass1Engine()};
    FaxClass1Engine *operator->() { return e.get(); }
    FaxClass1Engine *get() { return e.get(); }
};

std::vector<uint16_t> frame_of(FaxClass1Engine *e)
{
    return std::vector<uint16_t>(e->stream + 1, e->stream + 1 + e->stream[0]);
}

TEST(FaxStreams, HdlcInputShieldsAndEndsFrames)
{
    struct Case {
        const char *name;
        Bytes in;
        int result;
        uint32_t consumed;
        std::vector<uint16_t> frame;
        int final;
    } cases[] = {
        {"a final frame", {0xff, 0x13, 0x80, FAX_DLE, FAX_ETX, 0x55}, 1, 5, {0xff, 0x13, 0x80}, 1},
        {"a non-final frame", {0xff, 0x03, 0x80, FAX_DLE, FAX_ETX}, 1, 5, {0xff, 0x03, 0x80}, 0},
        {"DLE DLE is one 0x10",
         {0xff, 0x13, FAX_DLE, FAX_DLE, FAX_DLE, FAX_ETX},
         1,
         6,
         {0xff, 0x13, 0x10},
         1},
        {"DLE and another byte are dropped",
         {0xff, FAX_DLE, 0x41, 0x03, FAX_DLE, FAX_ETX},
         1,
         6,
         {0xff, 0x03},
         0},
        {"an empty frame", {FAX_DLE, FAX_ETX}, 1, 2, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        _handle_hdlc_input_open(e.get());
        uint32_t count = static_cast<uint32_t>(c.in.size());
        EXPECT_EQ(_handle_hdlc_input(e.get(), c.in.data(), e->stream, &count), c.result);
        EXPECT_EQ(count, c.consumed);
        EXPECT_EQ(frame_of(e.get()), c.frame);
        EXPECT_EQ(e->finalFrame, c.final);
        EXPECT_EQ(e->hdlcOverlong, 0);
    }
}

TEST(FaxStreams, HdlcInputAcrossCallsAndOverlongFrames)
{
    Engine e;
    _handle_hdlc_input_open(e.get());
    // A frame in pieces, the DLE at the end of one piece.
    const Bytes a = {0xff, 0x03, FAX_DLE}, b = {FAX_DLE, 0x22, FAX_DLE}, c = {FAX_ETX};
    uint32_t n = 3;
    EXPECT_EQ(_handle_hdlc_input(e.get(), a.data(), e->stream, &n), 0);
    EXPECT_EQ(n, 0u);
    n = 3;
    EXPECT_EQ(_handle_hdlc_input(e.get(), b.data(), e->stream, &n), 0);
    n = 1;
    EXPECT_EQ(_handle_hdlc_input(e.get(), c.data(), e->stream, &n), 1);
    EXPECT_EQ(frame_of(e.get()), (std::vector<uint16_t>{0xff, 0x03, 0x10, 0x22}));
    // A DTE that never ends its frame: the store stops at the most a
    // frame may have, the rest is read on to DLE ETX and marked.
    _handle_hdlc_input_open(e.get());
    Bytes flood(5000, 0x41);
    n = static_cast<uint32_t>(flood.size());
    EXPECT_EQ(_handle_hdlc_input(e.get(), flood.data(), e->stream, &n), 0);
    EXPECT_EQ(e->hdlcWrite, FAX_FRAME_OCTETS + 1);
    EXPECT_EQ(e->hdlcOverlong, 1);
    const Bytes end = {FAX_DLE, FAX_ETX};
    n = 2;
    EXPECT_EQ(_handle_hdlc_input(e.get(), end.data(), e->stream, &n), 1);
    EXPECT_EQ(e->stream[0], FAX_FRAME_OCTETS);
    EXPECT_EQ(e->hdlcOverlong, 1);
    // Exactly the most is not overlong.
    _handle_hdlc_input_open(e.get());
    Bytes most(FAX_FRAME_OCTETS, 0x41);
    most.push_back(FAX_DLE);
    most.push_back(FAX_ETX);
    n = static_cast<uint32_t>(most.size());
    EXPECT_EQ(_handle_hdlc_input(e.get(), most.data(), e->stream, &n), 1);
    EXPECT_EQ(e->hdlcOverlong, 0);
}

TEST(FaxStreams, OutputToTheDteDoublesDle)
{
    Engine e;
    const Bytes octets = {0xff, FAX_DLE, 0x13};
    uint8_t dte[16];
    uint32_t n = 3;
    cTOOLS_handle_hdlc_output(e.get(), octets.data(), dte, &n, 1);
    EXPECT_EQ(Bytes(dte, dte + n), (Bytes{0xff, FAX_DLE, FAX_DLE, 0x13, FAX_DLE, FAX_ETX}));
    n = 3;
    cTOOLS_handle_hdlc_output(e.get(), octets.data(), dte, &n, 0);
    EXPECT_EQ(n, 4u);
}

TEST(FaxStreams, DataInputEndsWithTwentyZeros)
{
    Engine e;
    const Bytes in = {0x01, FAX_DLE, FAX_DLE, 0x02, FAX_DLE, FAX_ETX, 0x03};
    uint16_t out[64];
    uint32_t n = static_cast<uint32_t>(in.size());
    _handle_data_input(e.get(), in.data(), out, &n, 64);
    ASSERT_EQ(n, 3u + FAX_DATA_TAIL);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x10);
    EXPECT_EQ(out[2], 0x02);
    for (uint32_t i = 3; i < n; ++i)
        EXPECT_EQ(out[i], 0);
    EXPECT_EQ(e->etx, 1);
    EXPECT_EQ(e->lastOffered, 0x03);
    // After the end nothing more is taken.
    n = 1;
    _handle_data_input(e.get(), in.data(), out, &n, 64);
    EXPECT_EQ(n, 0u);
    // The room bounds what is produced.
    Engine f;
    Bytes many(100, 0x55);
    n = 100;
    _handle_data_input(f.get(), many.data(), out, &n, 10);
    EXPECT_EQ(n, 10u);
}

// Bits to bytes, least significant bit first.
Bytes bytes_of(const std::vector<int> &bits)
{
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        out[i / 8] |= static_cast<uint8_t>(bits[i] << (i % 8));
    return out;
}

TEST(FaxStreams, ReceivedDataStartsAtTheFirstZeroBit)
{
    const Bytes page = {0x00, 0x35, FAX_DLE, 0xa7, 0x80};
    for (int ones = 0; ones < 24; ++ones) {
        SCOPED_TRACE(testing::Message() << ones << " training ones");
        // The training's ones, then the page (whose first bit is a 0).
        std::vector<int> all(static_cast<size_t>(ones), 1);
        for (uint8_t b : page)
            for (int i = 0; i < 8; ++i)
                all.push_back((b >> i) & 1);
        for (int i = 0; i < 24; ++i)
            all.push_back(1);
        const Bytes received = bytes_of(all);
        Engine e;
        cTOOLS_handle_data_output_reset(e.get());
        uint8_t dte[128];
        uint32_t n = static_cast<uint32_t>(received.size());
        _handle_data_output(e.get(), received.data(), dte, &n, 1);
        Bytes got(dte, dte + n);
        // Leading 0xff until aligned, then the page with 0x10 doubled.
        size_t at = 0;
        while (at < got.size() && got[at] == 0xff)
            ++at;
        const Bytes want = {0x00, 0x35, FAX_DLE, FAX_DLE, 0xa7, 0x80};
        ASSERT_GE(got.size(), at + want.size());
        EXPECT_EQ(Bytes(got.begin() + at, got.begin() + at + want.size()), want);
        EXPECT_EQ(Bytes(got.end() - 2, got.end()), (Bytes{FAX_DLE, FAX_ETX}));
    }
}

} // namespace
