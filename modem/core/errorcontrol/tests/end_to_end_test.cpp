// Every protocol of the engine end to end between two engines over a bit
// pipe: LAPM with V.42bis, with V.44 and alone, Annex A with MNP class 5
// and with V.42bis, and the buffered mode, each carrying 256 KB of text
// and of random bytes both ways byte-exact, with the link's status
// registers, reports and statistics checked per row.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/v42bis_codec.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

class EndToEnd : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

struct Row {
    const char *name;
    int mode;          // S100 bits 0-2
    bool compression;  // S102 bit 7
    uint8_t s110Set;   // V.42bis in MNP
    uint32_t v44;      // V.44 configuration
    uint8_t status[6]; // S122 to S127
    uint32_t protocol, compressionCode, dictionary;
};

const Row kRows[] = {
    {"LAPM + V.42bis", 6, true, 0, 0, {5, 0xE0, 0x50, 0x88, 0xD0, 0x9F}, 1, 1, 2048},
    {"LAPM + V.44", 6, true, 0, V44_CFG_OFFER, {5, 0xE0, 0x50, 0xFC, 0xD1, 0x9F}, 1, 1, 2048},
    {"LAPM alone", 6, false, 0, 0, {5, 0xE0, 0x50, 0x88, 0, 0x9F}, 1, 0, 0},
    {"Annex A + MNP class 5", 2, true, 0, 0, {5, 0xE6, 0x40, 0, 0xC0, 0x9F}, 2, 80, 0},
    {"Annex A + V.42bis", 2, true, 0x30, 0, {5, 0xE6, 0x40, 0, 0xC0, 0x9F}, 2, 80, 0},
    {"buffered", 0, true, 0, 0, {5, 0, 0x20, 0, 0, 0}, 0, 0, 0},
};

struct Line {
    const char *name;
    uint32_t width, perBlock, speedCode, delayAB, delayBA;
};
const Line k33600 = {"33600 bit/s in 1-bit words", 1, 672, 14, 600, 470};
const Line k2400 = {"600 baud of 4 bits", 4, 12, 3, 7, 3};

void run_row(const Row &row, const Line &line, double errorRate, bool isText)
{
    const size_t kBytes = 256 * 1024;
    std::vector<uint8_t> toB, toA;
    if (isText) {
        std::vector<uint8_t> fixture = text_fixture();
        while (toB.size() < kBytes)
            toB.insert(toB.end(), fixture.begin(), fixture.end());
        toB.resize(kBytes);
        toA.assign(toB.rbegin(), toB.rend());
    } else {
        toB = random_bytes(kBytes, 11);
        toA = random_bytes(kBytes, 12);
    }
    EnginePair p;
    p.width = line.width;
    p.perBlock = line.perBlock;
    p.ab.delay = line.delayAB;
    p.ba.delay = line.delayBA;
    for (EngineSide *s : {&p.a, &p.b}) {
        s->sregs[100] = (s->sregs[100] & ~7) | row.mode;
        if (!row.compression)
            s->sregs[102] &= ~0x80;
        s->sregs[110] |= row.s110Set;
    }
    V42VMI_create(&p.a.engine, line.speedCode, line.width, 0, row.v44, 500, 100);
    V42VMI_create(&p.b.engine, line.speedCode, line.width, 1, row.v44, 500, 100);
    ASSERT_TRUE(p.settle());
    ASSERT_EQ(p.a.lastAnswer, uint32_t(V42VMI_MODE_LINK_UP));
    ASSERT_EQ(p.b.lastAnswer, uint32_t(V42VMI_MODE_LINK_UP));
    p.ab.errorRate = p.ba.errorRate = errorRate;
    // Line time for the uncompressed bytes with room for retransmissions.
    uint32_t limit = static_cast<uint32_t>((errorRate > 0 ? 16 : 2) * kBytes * 10 /
                                           (line.width * line.perBlock)) +
                     2000;
    EnginePair::Exchange x = p.exchange(toB, toA, limit);
    EXPECT_TRUE(x.up) << "released after block " << x.blocks;
    EXPECT_LT(x.blocks, limit);
    EXPECT_EQ(first_difference(x.atB, toB), "equal");
    EXPECT_EQ(first_difference(x.atA, toA), "equal");
    // The reports after 50 more blocks.
    p.run(60);
    for (EngineSide *s : {&p.a, &p.b}) {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s->sregs[122 + i], row.status[i]) << "S" << 122 + i;
        if (isText && row.compressionCode) {
            EXPECT_GT(s->sregs[132], 0) << "S132";
        } else if (!row.compressionCode) {
            EXPECT_EQ(s->sregs[132], 0) << "S132";
        }
        if (errorRate == 0) {
            EXPECT_EQ(s->sregs[133], 0) << "S133";
        }
        uint32_t record[138] = {};
        cmd_resp_to_host(&s->engine, EC_RSP_LINK_STATUS);
        CollectV42Statistics(&s->engine, record);
        EXPECT_EQ(record[EC_DIAG_PROTOCOL], row.protocol);
        EXPECT_EQ(record[EC_DIAG_COMPRESSION], row.compressionCode);
        if (row.dictionary) {
            EXPECT_EQ(record[EC_DIAG_DICTIONARY], row.dictionary);
        }
        if (errorRate == 0) {
            EXPECT_EQ(record[EC_DIAG_BAD_FRAMES], 0u);
        } else if (row.protocol) {
            EXPECT_GT(record[EC_DIAG_BAD_FRAMES], 0u);
        }
    }
}

// One row a test, so that the rows run side by side.
class EveryProtocol : public EndToEnd, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(EveryProtocol, At33600)
{
    const Row &row = kRows[GetParam()];
    for (double rate : {0.0, 1e-4}) {
        if (rate > 0 && row.protocol == 0)
            continue; // no error control: errors reach the DTE
        for (bool isText : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (isText ? ", text" : ", random") +
                         (rate > 0 ? " at 1e-4" : ""));
            run_row(row, k33600, rate, isText);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryProtocol,
                         ::testing::Range(size_t(0), sizeof kRows / sizeof kRows[0]));

TEST_F(EndToEnd, V42bisAt600Baud)
{
    for (double rate : {0.0, 1e-4}) {
        for (bool isText : {true, false}) {
            SCOPED_TRACE(std::string(isText ? "text" : "random") + (rate > 0 ? " at 1e-4" : ""));
            run_row(kRows[0], k2400, rate, isText);
        }
    }
}

} // namespace
