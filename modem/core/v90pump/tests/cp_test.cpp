// CP and the mapping parameters: lengths, the fixed-point fields, the mask
// forms, taking a CP into the record (and refusing one that would leave a
// list unset), and round trips of seeded random mapping parameters.
#include "sequences.h"

#include "v90pump/formats/v90_cp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{

using namespace sequences;

class Cp : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A failure here is fatal and keeps the test body from running without lists.
        ASSERT_EQ(1, createConstellations(&sent));
        ASSERT_EQ(1, createConstellations(&taken));
    }
    void TearDown() override
    {
        deleteConstellations(&sent);
        deleteConstellations(&taken);
    }
    // Position i holds the ucodes of `lists[i]`.
    static void fill(V90MappingParams &p, const std::vector<std::vector<uint8_t>> &lists)
    {
        // Both sets of lists get the same points and one shared size. A test that wants other
        // codec points must write them after this call, and as many of them.
        for (int i = 0; i < V90_FRAME_POSITIONS; ++i) {
            std::copy(lists[i].begin(), lists[i].end(), p.constellation[i]);
            std::copy(lists[i].begin(), lists[i].end(), p.codecConstellation[i]);
            p.constellationSize[i] = static_cast<int32_t>(lists[i].size());
        }
    }
    Bits pack(const tagV90AdditionalCPinfo &info, int clearDown = 0)
    {
        // The packer gets room for the longest CP and returns the length it used, to which the
        // result is cut.
        Bits out(V90_CP_MAX_BITS);
        out.resize(V90CPPacker(&sent, &info, out.data(), clearDown));
        return out;
    }
    // Feeds bits in groups of 1 to 8; the last answer that was not 0.
    static uint32_t read(tagV90CPUnPacker &r, const Bits &bits, std::mt19937 *rng = nullptr)
    {
        uint32_t answer = 0;
        for (size_t i = 0; i < bits.size();) {
            // Without a generator the bits go in one at a time. With one, the last group is cut to
            // what is left, so no bits are made up at the end.
            const uint32_t count =
                rng ? std::min<uint32_t>(1 + below(*rng, 8), static_cast<uint32_t>(bits.size() - i))
                    : 1;
            uint32_t word = 0;
            // The earliest bit of a group goes into the lowest place of the word.
            for (uint32_t j = 0; j < count; ++j)
                word |= bits[i + j] << j;
            i += count;
            const uint32_t got = V90CPUnPacker(&r, word, count, 0);
            if (got)
                answer = got;
        }
        return answer;
    }

    V90MappingParams sent = {};
    V90MappingParams taken = {};
};

const std::vector<std::vector<uint8_t>> kSixLists = {{0, 5, 127},      {1},   {2, 3},
                                                     {10, 20, 30, 40}, {100}, {64, 65, 66}};

TEST_F(Cp, LengthsWithAndWithoutCodecMasks)
{
    fill(sent, kSixLists);
    tagV90AdditionalCPinfo info = {};
    EXPECT_EQ(972u, pack(info).size());
    sent.codecConstellationsPresent = 1;
    const Bits withCodec = pack(info);
    // The codec masks add 1788 - 972 = 816 bits: six masks of 136, which is 17 bits for each of
    // the eight 16-bit words.
    EXPECT_EQ(1788u, withCodec.size());
    EXPECT_EQ(referenceCrc(dataBits(withCodec, 18, 1768)), carriedCrc(withCodec, 1769));
}

// The gain is 16 bits from 52 on, lowest first, with 13 places after the point: 1.0 is 8192 =
// 2^13, which sets bit 65 alone. A coefficient is a magnitude in 64ths with its sign above it:
// -0.5 is 32 = 2^5, which sets bit 74, and the sign sets bit 76.
TEST_F(Cp, FixedPointFields)
{
    fill(sent, kSixLists);
    sent.a1 = -0.5f;
    tagV90AdditionalCPinfo info = {};
    info.gainRatio = 1.0f;
    const Bits bits = pack(info);
    for (uint32_t p = 52; p <= 67; ++p)
        EXPECT_EQ(p == 65 ? 1u : 0u, bits[p]) << p;
    for (uint32_t p = 69; p <= 76; ++p)
        EXPECT_EQ(p == 74 || p == 76 ? 1u : 0u, bits[p]) << p;
    // Too large a gain gives all ones; a magnitude is truncated.
    info.gainRatio = 100.0f;
    // 0.999 * 64 is 63.9 and is cut to 63, so bits 94 to 99 are set and bit 100, worth 1.0, is
    // not. Rounding would give 64 and the opposite pattern.
    sent.b2 = 0.999f; // 63/64 + ... below 1
    const Bits big = pack(info);
    for (uint32_t p = 52; p <= 67; ++p)
        EXPECT_EQ(1u, big[p]) << p;
    for (uint32_t p = 94; p <= 100; ++p)
        EXPECT_EQ(p == 100 ? 0u : 1u, big[p]) << p; // 127/128 > 0.999 > 63/64
}

// The number sent is the rate less 20 in a data CP and less 8 in a training CP: 62 - 20 = 42 and
// 14 - 8 = 6. The setter adds the same offset back.
TEST_F(Cp, DrnOfTheTwoCpKinds)
{
    sent.dataBitRate = 62;
    EXPECT_EQ(42, getDataBitRate(&sent, 1));
    sent.dataBitRate = 14;
    EXPECT_EQ(6, getDataBitRate(&sent, 0));
    int32_t rate = 0;
    setDataBitRate(&rate, 1, 42);
    EXPECT_EQ(62, rate);
    setDataBitRate(&rate, 0, 6);
    EXPECT_EQ(14, rate);
    // A clear-down CP sends drn 0.
    fill(sent, kSixLists);
    sent.dataBitRate = 62;
    tagV90AdditionalCPinfo info = {};
    info.dataCP = 1;
    const Bits clear = pack(info, 1);
    for (uint32_t p = 20; p <= 24; ++p)
        EXPECT_EQ(0u, clear[p]);
}

// The two directions order the bits of a word differently. The getter puts ucode u at bit u % 16
// of word u / 16, so 0 and 5 give 0x21. The setters take the top bit as the word's first ucode, so
// 0x8000 in word 0 is ucode 0 and 0x0001 in word 7 is 127. A mask from the getter cannot be handed
// to a setter as it is.
TEST_F(Cp, MaskForms)
{
    fill(sent, kSixLists);
    uint16_t mask[V90_MASK_WORDS];
    getConstellationMask(&sent, 0, mask); // 0, 5, 127
    EXPECT_EQ(0x21u, mask[0]);
    EXPECT_EQ(0x8000u, mask[7]);
    const uint16_t first[V90_MASK_WORDS] = {0x8000, 0, 0, 0, 0, 0, 0, 0};
    setConstellationMask(&taken, 2, first);
    EXPECT_EQ(1, taken.constellationSize[2]);
    EXPECT_EQ(0, taken.constellation[2][0]);
    const uint16_t last[V90_MASK_WORDS] = {0, 0, 0, 0, 0, 0, 0, 0x0001};
    setConstellationMask(&taken, 2, last);
    EXPECT_EQ(1, taken.constellationSize[2]);
    EXPECT_EQ(127, taken.constellation[2][0]);
    const uint16_t some[V90_MASK_WORDS] = {0xC000, 0, 0, 0, 0, 0, 0, 0x0001};
    // The codec setter also writes the size that both lists of the position share.
    setCodecConstellationMask(&taken, 4, some);
    EXPECT_EQ(3, taken.constellationSize[4]);
    EXPECT_EQ(127, taken.codecConstellation[4][0]); // highest first
    EXPECT_EQ(1, taken.codecConstellation[4][1]);
    EXPECT_EQ(0, taken.codecConstellation[4][2]);
}

// A reader's state as if a data CP with six masks had come in, one point in each. Its drn of 30
// stands for a rate of 30 + 20 = 50. The codec masks are filled but not announced, as codecFlag
// stays 0.
tagV90CPUnPacker receivedWithMasks()
{
    tagV90CPUnPacker r = {};
    r.largestIndex = 5;
    for (int i = 0; i < V90_FRAME_POSITIONS; ++i) {
        r.constellationIndex[i] = i;
        r.masks[i][0] = static_cast<uint16_t>(0x8000 >> i);      // ucode i
        r.codecMasks[i][1] = static_cast<uint16_t>(0x8000 >> i); // ucode 16 + i
    }
    r.drn = 30;
    r.received.dataCP = 1;
    return r;
}

TEST_F(Cp, AReceivedCpIntoTheRecord)
{
    tagV90CPUnPacker r = receivedWithMasks();
    // Positions refer to masks by index and may share one: positions 0 and 3 now both use mask 3.
    r.constellationIndex[0] = 3;
    r.Sr = 2;
    r.a2 = -0.25f;
    ASSERT_EQ(1, setParamsInfoFromCPUnPck(&taken, &r));
    EXPECT_EQ(3, taken.constellationIndex[0]);
    EXPECT_EQ(3, taken.constellation[0][0]);      // the fourth mask
    EXPECT_EQ(3, taken.codecConstellation[0][0]); // no codec masks: the same
    EXPECT_EQ(5, taken.constellation[5][0]);
    EXPECT_EQ(50, taken.dataBitRate);
    EXPECT_EQ(2, taken.Sr);
    EXPECT_FLOAT_EQ(-0.25f, taken.a2);
    EXPECT_EQ(0, taken.codecConstellationsPresent);

    // The codec masks were there all along, and just the flag makes them count. They are found
    // through the same index, so position 0 gets ucode 16 + 3 = 19.
    r.codecFlag = 1;
    ASSERT_EQ(1, setParamsInfoFromCPUnPck(&taken, &r));
    EXPECT_EQ(16 + 3, taken.codecConstellation[0][0]);
    EXPECT_EQ(1, taken.codecConstellationsPresent);
}

TEST_F(Cp, ACpThatWouldLeaveAListUnsetIsNotTaken)
{
    tagV90CPUnPacker good = receivedWithMasks();
    ASSERT_EQ(1, setParamsInfoFromCPUnPck(&taken, &good));
    // Copies the pointers to the lists and not their points, so both records see the same arrays.
    // That is why the points are compared with plain numbers at the end and not with this copy.
    const V90MappingParams before = taken;

    tagV90CPUnPacker empty = receivedWithMasks();
    empty.masks[2][0] = 0;
    // A different rate in each refused CP shows whether anything was written before the refusal.
    empty.drn = 1;
    EXPECT_EQ(0, setParamsInfoFromCPUnPck(&taken, &empty));

    tagV90CPUnPacker counts = receivedWithMasks();
    counts.codecFlag = 1;
    // Both lists of a position share one size, so a codec mask with two points cannot go with a
    // mask of one.
    counts.codecMasks[4][1] = 0x0003; // two codec points against one
    counts.drn = 2;
    EXPECT_EQ(0, setParamsInfoFromCPUnPck(&taken, &counts));

    EXPECT_EQ(before.dataBitRate, taken.dataBitRate);
    for (int i = 0; i < V90_FRAME_POSITIONS; ++i) {
        EXPECT_EQ(before.constellationSize[i], taken.constellationSize[i]);
        EXPECT_EQ(i, taken.constellation[i][0]);
    }
    // A record whose lists were not created has nowhere to put the points and is refused even with
    // a good CP.
    V90MappingParams unallocated = {};
    EXPECT_EQ(0, setParamsInfoFromCPUnPck(&unallocated, &good));
}

// Once a CP is complete the reader gives the same answer to whatever bits follow, until it is
// reset. The caller can therefore ask late without losing it, but has to reset before the next CP.
TEST_F(Cp, TheReaderKeepsItsAnswerUntilReset)
{
    fill(sent, kSixLists);
    tagV90AdditionalCPinfo info = {};
    info.dataCP = 1;
    info.acknowledge = 1;
    const Bits bits = pack(info);
    tagV90CPUnPacker r = {};
    EXPECT_EQ(uint32_t{V90_CP_DATA_ACK}, read(r, bits));
    EXPECT_EQ(uint32_t{V90_CP_DATA_ACK}, V90CPUnPacker(&r, 0xFF, 8, 0));
    EXPECT_EQ(uint32_t{V90_CP_DATA_ACK}, V90CPUnPacker(&r, 0x00, 3, 0));
    V90CPUnPackerReset(&r, 1);
    EXPECT_EQ(0u, V90CPUnPacker(&r, 0x00, 8, 0));
    // E: twenty ones, when looked for.
    EXPECT_EQ(0u, read(r, Bits(20, 1)));
    V90CPUnPackerReset(&r, 1);
    uint32_t e = 0;
    // The last argument turns on the search for E. The same twenty ones passed through read, which
    // gives 0 there, count for nothing.
    for (int i = 0; i < 20; ++i)
        e = V90CPUnPacker(&r, 1, 1, 1);
    EXPECT_EQ(uint32_t{V90_CP_E}, e);
}

TEST_F(Cp, RandomMappingParametersSurviveAndABitFlippedIsRefused)
{
    std::mt19937 rng(6201);
    for (int n = 0; n < 1000; ++n) {
        std::vector<std::vector<uint8_t>> lists(V90_FRAME_POSITIONS), codec(V90_FRAME_POSITIONS);
        for (int i = 0; i < V90_FRAME_POSITIONS; ++i) {
            std::vector<uint8_t> all(128);
            for (int u = 0; u < 128; ++u)
                all[u] = static_cast<uint8_t>(u);
            std::shuffle(all.begin(), all.end(), rng);
            // One count for both lists of a position, since a CP with differing counts would be
            // refused.
            const uint32_t points = 1 + below(rng, 128);
            lists[i].assign(all.begin(), all.begin() + points);
            std::shuffle(all.begin(), all.end(), rng);
            codec[i].assign(all.begin(), all.begin() + points);
        }
        fill(sent, lists);
        sent.codecConstellationsPresent = static_cast<int32_t>(rng() & 1);
        // The codec lists are filled even when they are not announced, so the comparison below
        // also shows that the receiver then falls back on the main lists.
        for (int i = 0; i < V90_FRAME_POSITIONS; ++i)
            std::copy(codec[i].begin(), codec[i].end(), sent.codecConstellation[i]);
        tagV90AdditionalCPinfo info = {};
        info.dataCP = static_cast<int32_t>(rng() & 1);
        info.acknowledge = static_cast<int32_t>(rng() & 1);
        info.rrnSilence = static_cast<int32_t>(rng() & 1);
        info.pcmType = static_cast<int32_t>(rng() & 1);
        info.upstreamRateMask = static_cast<uint16_t>(rng() & 0x1FFF);
        // Multiples of 1/8192 up to 65535/8192 fit the 16-bit field and a float exactly, so the
        // result can be compared for equality.
        info.gainRatio = static_cast<float>(rng() & 0xFFFF) / 8192;
        sent.Sr = static_cast<int32_t>(rng() & 3);
        sent.ld = static_cast<int32_t>(rng() & 3);
        float *coefs[] = {&sent.a1, &sent.a2, &sent.b1, &sent.b2};
        // Multiples of 1/64 with a magnitude of at most 127/64, again exact in the field.
        for (float *c : coefs)
            *c = static_cast<float>(rng() & 127) / 64 * (rng() & 1 ? -1 : 1);
        setDataBitRate(&sent.dataBitRate, info.dataCP, static_cast<int32_t>(rng() & 31));
        const Bits cp = pack(info);

        // Random bits come first, so the reader must find where the CP begins. The second copy is
        // there for a reader that misses the first, and one that took the first must keep its
        // answer through it.
        Bits line = randomBits(rng, 200);
        line.insert(line.end(), cp.begin(), cp.end());
        line.insert(line.end(), cp.begin(), cp.end());
        tagV90CPUnPacker r = {};
        tagV90AdditionalCPinfo got = {};
        r.info = &got;
        const uint32_t want = !info.dataCP       ? V90_CP_TRAINING
                              : info.acknowledge ? V90_CP_DATA_ACK
                                                 : V90_CP_DATA;
        ASSERT_EQ(want, read(r, line, &rng)) << n;
        EXPECT_EQ(info.dataCP, got.dataCP);
        EXPECT_EQ(info.acknowledge, got.acknowledge);
        EXPECT_EQ(info.rrnSilence, got.rrnSilence);
        EXPECT_EQ(info.pcmType, got.pcmType);
        EXPECT_EQ(info.upstreamRateMask, got.upstreamRateMask);
        EXPECT_EQ(info.gainRatio, got.gainRatio);
        // The reader fills r and the record is taken from it, so this covers the whole way from
        // bits to lists.
        ASSERT_EQ(1, setParamsInfoFromCPUnPck(&taken, &r));
        EXPECT_EQ(sent.dataBitRate, taken.dataBitRate);
        EXPECT_EQ(sent.Sr, taken.Sr);
        EXPECT_EQ(sent.ld, taken.ld);
        EXPECT_EQ(sent.a1, taken.a1);
        EXPECT_EQ(sent.b2, taken.b2);
        EXPECT_EQ(sent.codecConstellationsPresent, taken.codecConstellationsPresent);
        for (int i = 0; i < V90_FRAME_POSITIONS; ++i) {
            const std::vector<uint8_t> &want2 =
                sent.codecConstellationsPresent ? codec[i] : lists[i];
            // Fatal, as the sizes bound the reads below. The points are compared as sets because
            // the lists were sent shuffled and come back highest first.
            ASSERT_EQ(lists[i].size(), size_t(taken.constellationSize[i]));
            EXPECT_EQ(std::set<uint8_t>(lists[i].begin(), lists[i].end()),
                      std::set<uint8_t>(taken.constellation[i],
                                        taken.constellation[i] + taken.constellationSize[i]));
            EXPECT_EQ(std::set<uint8_t>(want2.begin(), want2.end()),
                      std::set<uint8_t>(taken.codecConstellation[i],
                                        taken.codecConstellation[i] + taken.constellationSize[i]));
        }

        // Everything up to the CRC is looked at.
        Bits flipped = cp;
        // Hits any bit except the last three, which come after the CRC. A single copy goes to a
        // new reader, so there is no second CP that could give an answer in place of the damaged
        // one.
        flipped[below(rng, static_cast<uint32_t>(cp.size()) - 3)] ^= 1;
        tagV90CPUnPacker refuser = {};
        EXPECT_EQ(0u, read(refuser, flipped)) << n;
    }
}

} // namespace
