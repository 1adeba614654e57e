// V.80 synchronous access between the framer and the DTE's queues, and the
// V.8 indications toward the controller.
#include "errorcontrol/tests/ec_double.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

using Bytes = std::vector<uint8_t>;

class V80 : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
    EcDouble d;
    EcModule *ec() { return d.ec.get(); }

    // Every frame the reader hands over, with up to `calls` calls.
    std::vector<Bytes> frames_from_dte(int calls = 20)
    {
        std::vector<Bytes> out;
        uint8_t frame[1024];
        for (int i = 0; i < calls; ++i) {
            uint32_t length = 99;
            if (V80_V42VMI_bDTEDataAvailable(ec(), frame, &length))
                out.emplace_back(frame, frame + length);
        }
        return out;
    }
};

TEST_F(V80, FramesTowardTheDte)
{
    d.typeFromDte({1, 2, 3});
    const uint8_t old[2] = {7, 7};
    PutQue(&d.toDte, old, 2, 0);
    V80_CreateInstance(ec());
    EXPECT_TRUE(IsQueueEmpty(&d.fromDte));
    EXPECT_TRUE(IsQueueEmpty(&d.toDte));
    struct Case {
        Bytes frame;
        Bytes toDte;
    };
    const Case cases[] = {
        {{0x01, 0x19, 0x02}, {0x19, 0xB0, 0x01, 0x19, 0x5C, 0x02, 0x19, 0xB1}},
        {{0x11, 0x13}, {0x19, 0xAC, 0x19, 0xB1}},
        {{0x99, 0x41, 0x13}, {0x19, 0x76, 0x41, 0x19, 0xA1, 0x19, 0xB1}},
        {{0x19, 0x19, 0x19}, {0x19, 0x5D, 0x19, 0x5C, 0x19, 0xB1}},
        {{}, {0x19, 0xB2}}, // a frame the receiver rejected
    };
    for (const Case &c : cases) {
        V80_V42VMI_StoreDTEData(ec(), c.frame.data(), uint32_t(c.frame.size()));
        EXPECT_EQ(d.drainToDte(), c.toDte);
    }
    V80_ReportConnectionRate(ec(), 28800, 33600);
    EXPECT_EQ(d.drainToDte(), Bytes({0x19, 0xBE, 0x2E, 0x2E}));
}

TEST_F(V80, FramesFromTheDte)
{
    V80_CreateInstance(ec());
    struct Case {
        Bytes typed;
        std::vector<Bytes> frames;
    };
    const Case cases[] = {
        {{0x41, 0x19, 0x76, 0x42, 0x19, 0xB1}, {{0x41, 0x99, 0x42}}},
        {{0x19, 0xA9, 0x19, 0xB1, 0x07, 0x19, 0xB1}, {{0x99, 0x13}, {0x07}}},
        // Indications and unknown codes are dropped; the rate takes two more.
        {{0x01, 0x19, 0xB0, 0x19, 0xB2, 0x19, 0x30, 0x19, 0xBE, 0x19, 0xB1, 0x02, 0x19, 0xB1},
         {{0x01, 0x02}}},
        {{0x05, 0x06}, {}}, // not ended yet
    };
    for (const Case &c : cases) {
        d.typeFromDte(c.typed);
        EXPECT_EQ(frames_from_dte(), c.frames);
    }
    d.typeFromDte({0x19, 0xB1});
    EXPECT_EQ(frames_from_dte(), std::vector<Bytes>({{0x05, 0x06}}));
}

TEST_F(V80, SequenceSplitAcrossReads)
{
    V80_CreateInstance(ec());
    for (Bytes first :
         {Bytes{0x33, 0x19}, Bytes{0x33, 0x19, 0xBE}, Bytes{0x33, 0x19, 0xBE, 0x01}}) {
        Bytes rest = first.size() == 2   ? Bytes{0x5C, 0x34, 0x19, 0xB1}
                     : first.size() == 3 ? Bytes{0x01, 0x02, 0x34, 0x19, 0xB1}
                                         : Bytes{0x02, 0x34, 0x19, 0xB1};
        d.typeFromDte(first);
        EXPECT_TRUE(frames_from_dte(1).empty());
        d.typeFromDte(rest);
        Bytes want = first.size() == 2 ? Bytes{0x33, 0x19, 0x34} : Bytes{0x33, 0x34};
        EXPECT_EQ(frames_from_dte(), std::vector<Bytes>({want}));
    }
    // The flag's EM at the end of one read.
    d.typeFromDte({0x44, 0x19});
    EXPECT_TRUE(frames_from_dte(1).empty());
    d.typeFromDte({0xB1});
    EXPECT_EQ(frames_from_dte(), std::vector<Bytes>({{0x44}}));
}

// A frame that does not end within 1024 bytes is dropped up to its end;
// the next one comes through.
TEST_F(V80, OverlongDteFrameIsDropped)
{
    V80_CreateInstance(ec());
    Bytes longFrame(1500, 0x61);
    for (size_t at = 0; at < longFrame.size(); at += 500) {
        d.typeFromDte(Bytes(longFrame.begin() + at, longFrame.begin() + at + 500));
        EXPECT_TRUE(frames_from_dte(2).empty());
    }
    d.typeFromDte({0x19, 0xB1, 0x62, 0x19, 0xB1});
    EXPECT_EQ(frames_from_dte(), std::vector<Bytes>({{0x62}}));
}

// The longest frame the receiver delivers, every other byte special,
// leaves its own buffer whole; a shorter one reads back the same.
TEST_F(V80, GrowthHasRoomAndRoundTrips)
{
    V80_CreateInstance(ec());
    for (size_t size : {size_t(1024), size_t(600)}) {
        Bytes frame(size);
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = i % 2 ? 0x41 : 0x99;
        V80_V42VMI_StoreDTEData(ec(), frame.data(), uint32_t(frame.size()));
        Bytes toDte = d.drainToDte();
        size_t mark = size == 1024 ? 2 : 0;
        ASSERT_EQ(toDte.size(), mark + size / 2 * 3 + 2);
        if (size == 1024)
            continue;
        d.typeFromDte(toDte);
        EXPECT_EQ(frames_from_dte(), std::vector<Bytes>({frame}));
    }
}

TEST_F(V80, FullQueueLosesAWholeItem)
{
    V80_CreateInstance(ec());
    Bytes filler(2048 - 5, 0x20);
    PutQue(&d.toDte, filler.data(), uint32_t(filler.size()), 0);
    const Bytes frame = {0x01, 0x02, 0x03, 0x04};
    // The mark fits (2 bytes); the frame and its flag (6) do not.
    EXPECT_EQ(V80_V42VMI_StoreDTEData(ec(), frame.data(), 4), 0u);
    Bytes all = d.drainToDte();
    EXPECT_EQ(Bytes(all.begin() + long(filler.size()), all.end()), Bytes({0x19, 0xB0}));
    EXPECT_EQ(V80_V42VMI_StoreDTEData(ec(), frame.data(), 4), 6u);
}

TEST_F(V80, InactiveDoesNothingButIndications)
{
    uint8_t frame[1024];
    uint32_t length = 7;
    d.typeFromDte({0x41, 0x19, 0xB1});
    EXPECT_EQ(V80_V42VMI_bDTEDataAvailable(ec(), frame, &length), 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(V80_V42VMI_StoreDTEData(ec(), frame, 3), 0u);
    V80_ReportConnectionRate(ec(), 1, 2);
    EXPECT_TRUE(IsQueueEmpty(&d.toDte));
    V80_CreateInstance(ec());
    V80_DeleteInstance(ec());
    V80_ReportConnectionRate(ec(), 1, 2);
    EXPECT_TRUE(IsQueueEmpty(&d.toDte));

    d.modemId = 2;
    V80_V8_Set_AnswerSignalIndication(ec(), 1);
    V80_V8_MenuReport(ec(), "E0C1");
    V80_V8_NegotiationComplete(ec(), 1);
    EXPECT_EQ(d.controllerTexts, std::vector<std::string>(
                                     {"\r\n+A8A: 1\r\n", "\r\n+A8M: E0C1\r\n", "\r\n+A8J: 1\r\n"}));
    // A menu too long for the 152-byte buffer is cut; the line still ends.
    d.controllerTexts.clear();
    V80_V8_MenuReport(ec(), std::string(400, 'A').c_str());
    ASSERT_EQ(d.controllerTexts.size(), 1u);
    const std::string &text = d.controllerTexts[0];
    EXPECT_EQ(text.size(), 151u);
    EXPECT_EQ(text.substr(0, 8), "\r\n+A8M: ");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

} // namespace
