// Jd and MP: layout, CRC, the readers' hunting and refusals, and round
// trips of seeded random fields.
#include "back_thunk_fixture.h"
#include "sequences.h"

#include "v90pump/formats/v90_jd.h"
#include "v90pump/formats/v90_mp.h"
#include "v90pump/formats/v90_phase2_info.h"

#include <memory>

namespace
{

using namespace sequences;

class Jd : public WithBackThunk
{
  protected:
    // The parameters are built only after the base set-up, and afresh for each test, so no test
    // sees another's changes.
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
    }
    Bits written(V90Jd &jd)
    {
        const uint8_t *v = jd.getBitVector();
        return Bits(v, v + V90_JD_BITS);
    }
    // The bit positions at which the reader answered true.
    static std::vector<size_t> taken(V90Jd &reader, const Bits &bits)
    {
        std::vector<size_t> at;
        for (size_t i = 0; i < bits.size(); ++i)
            if (reader.unPackData(bits[i]))
                at.push_back(i);
        return at;
    }
    std::unique_ptr<V90Parameters> parameters;
};

TEST_F(Jd, TheDefaultJdAndItsLayout)
{
    V90Jd writer(parameters.get());
    const Bits bits = written(writer);
    // Seventeen ones and a zero open the Jd. Further zeros at 34 and 51 part the 16-bit groups 18
    // to 33, 35 to 50 and 52 to 67, and 68 to 71 are fill.
    for (uint32_t p = 0; p < 17; ++p)
        EXPECT_EQ(1u, bits[p]) << p;
    for (uint32_t p : {17u, 34u, 51u, 68u, 69u, 70u, 71u})
        EXPECT_EQ(0u, bits[p]) << p;
    // Positions 18 to 46 are 29 bits, less the zero at 34: 28 rates, matching the mask 0x0FFFFFFF
    // read back below.
    for (uint32_t p = 18; p <= 46; ++p)
        EXPECT_EQ(p == 34 ? 0u : 1u, bits[p]) << p; // the 28 rates
    EXPECT_EQ(0u, bits[47]);                        // four-point trainings
    EXPECT_EQ(0u, bits[48]);
    EXPECT_EQ(1u, bits[49]); // lookahead 3
    EXPECT_EQ(1u, bits[50]);
    EXPECT_EQ(referenceCrc(dataBits(bits, 18, 51)), carriedCrc(bits, 52));

    V90Jd reader(parameters.get());
    // The reader answers on index 71, the last fill bit, and not as soon as the CRC is complete.
    EXPECT_EQ(std::vector<size_t>{71}, taken(reader, bits));
    EXPECT_EQ(0x0FFFFFFFu, reader.getRatesMask());
    EXPECT_EQ(3u, reader.getMaxLookahead());
}

TEST_F(Jd, EighteenOnesBeforeAJdLoseItButNotTheNextRepetition)
{
    V90Jd writer(parameters.get());
    writer.setRatesMask(0x0123456);
    const Bits jd = written(writer);
    // The extra one makes a run of eighteen, which the reader does not accept as a start. The
    // first Jd ends in zeros, so the second begins with exactly seventeen ones and is taken on its
    // last bit, at index 1 + 2 * 72 - 1 = 144.
    Bits line = {1};
    line.insert(line.end(), jd.begin(), jd.end());
    line.insert(line.end(), jd.begin(), jd.end());
    V90Jd reader(parameters.get());
    EXPECT_EQ(std::vector<size_t>{1 + 2 * V90_JD_BITS - 1}, taken(reader, line));
    EXPECT_EQ(0x0123456u, reader.getRatesMask());
}

TEST_F(Jd, RandomFieldsSurviveAndABitFlippedIsRefused)
{
    // The seed is fixed, so each run draws the same fields and the n printed on a failure leads
    // back to the same case.
    std::mt19937 rng(62);
    for (int n = 0; n < 1000; ++n) {
        V90Jd writer(parameters.get());
        const uint32_t mask = rng() & V90_JD_RATE_MASK;
        const uint32_t phase4 = rng() & 1, rrn = rng() & 1, lookahead = rng() & 3;
        writer.setRatesMask(mask);
        writer.setConstelSize(phase4, rrn);
        writer.setMaxLookahead(lookahead);
        const Bits jd = written(writer);
        EXPECT_EQ(referenceCrc(dataBits(jd, 18, 51)), carriedCrc(jd, 52));

        Bits line = randomBits(rng, 200);
        line.insert(line.end(), jd.begin(), jd.end());
        line.insert(line.end(), jd.begin(), jd.end());
        V90Jd reader(parameters.get());
        // Only some acceptance is asked for, not a position: the random bits may end in ones or in
        // a false start and cost the first copy. The fields compared below are those of the last
        // Jd taken.
        ASSERT_FALSE(taken(reader, line).empty()) << n;
        uint32_t gotPhase4, gotRrn;
        reader.getConstelationSize(&gotPhase4, &gotRrn);
        EXPECT_EQ(mask, reader.getRatesMask());
        EXPECT_EQ(phase4, gotPhase4);
        EXPECT_EQ(rrn, gotRrn);
        EXPECT_EQ(lookahead, reader.getMaxLookahead());

        // The fill is not looked at: any other bit refuses it.
        Bits flipped = jd;
        // The draw gives 0 to 67, which spares the fill at 68 to 71. A single copy is sent, as a
        // second, intact one would be accepted.
        flipped[below(rng, 68)] ^= 1;
        V90Jd refuser(parameters.get());
        EXPECT_TRUE(taken(refuser, flipped).empty()) << n;
    }
}

// Bits of a written MP.
Bits written(V90MP &mp)
{
    const uint8_t *v;
    uint32_t length;
    mp.getBitVector(&v, &length);
    return Bits(v, v + length);
}

// Keeps only the answers that mean an MP was accepted, so an empty result still allows for silence
// or other answers along the way.
std::vector<uint32_t> answers(V90MP &reader, const Bits &bits)
{
    std::vector<uint32_t> got;
    for (uint32_t b : bits) {
        const uint32_t r = reader.bitsToInfo(b);
        if (r == V90_MP_TAKEN || r == V90_MP_ACK)
            got.push_back(r);
    }
    return got;
}

TEST(Mp, Mp0CarriesItsCrcInBits69To84AndZerosAfter)
{
    V90MP mp;
    mp.setBitsPerFrame(30);
    mp.type = 0;
    mp.maxRate = 13;
    mp.rateMask = 0x2AAA;
    mp.coefs[0] = 1234; // not sent in MP0
    // The CRC ends at bit 84, so 85 bits are needed, and three frames of 30 are the fewest that
    // hold them.
    ASSERT_EQ(90u, mp.infoToBits());
    const Bits bits = written(mp);
    ASSERT_EQ(90u, bits.size());
    EXPECT_EQ(referenceCrc(dataBits(bits, 18, 68)), carriedCrc(bits, 69));
    for (uint32_t p = 52; p < 68; ++p)
        EXPECT_EQ(0u, bits[p]) << p;
    for (uint32_t p = 85; p < 90; ++p)
        EXPECT_EQ(0u, bits[p]) << p;
    EXPECT_EQ(1u, bits[24] & bits[26] & bits[27]); // 13 = 1101b from bit 24
    EXPECT_EQ(0u, bits[25]);
}

TEST(Mp, Mp1LayoutAndLengths)
{
    V90MP mp;
    mp.type = 1;
    mp.setBitsPerFrame(0);
    EXPECT_EQ(0u, mp.infoToBits()); // no frame size
    mp.setBitsPerFrame(90);
    EXPECT_EQ(0u, mp.infoToBits()); // 270 bits do not fit
    // The CRC runs from 171 to 186, and four frames of 47 make 188 bits, which leaves bit 187 as a
    // zero of fill.
    mp.setBitsPerFrame(47);
    ASSERT_EQ(188u, mp.infoToBits());
    const Bits bits = written(mp);
    EXPECT_EQ(referenceCrc(dataBits(bits, 18, 170)), carriedCrc(bits, 171));
    EXPECT_EQ(0u, bits[187]);
    // A reader whose frame size makes MP1 too long, or is 0, takes none.
    for (uint32_t frame : {0u, 90u}) {
        V90MP reader;
        reader.setBitsPerFrame(frame);
        Bits line = bits;
        line.insert(line.end(), bits.begin(), bits.end());
        EXPECT_TRUE(answers(reader, line).empty()) << frame;
    }
    // Two frames of 128 bits are accepted where three of 90 were not, so the longest MP allowed
    // lies from 256 to 269 bits.
    mp.setBitsPerFrame(128);
    EXPECT_EQ(256u, mp.infoToBits());
}

// At 12 bits a frame, two frames end on the 24th zero; i counts from 0, hence the i + 1.
TEST(Mp, TwoFramesOfZerosBeforeAnyMp)
{
    V90MP reader;
    reader.setBitsPerFrame(12);
    uint32_t silence = 0;
    for (int i = 0; i < 24; ++i)
        if (reader.bitsToInfo(0) == V90_MP_SILENCE)
            silence = static_cast<uint32_t>(i + 1);
    EXPECT_EQ(24u, silence);
}

TEST(Mp, RandomFieldsSurviveAndABitFlippedIsRefused)
{
    std::mt19937 rng(620);
    for (int n = 0; n < 1000; ++n) {
        V90MP writer;
        writer.type = rng() & 1;
        writer.maxRate = rng() & 15;
        writer.trellis = rng() & 3;
        writer.nonLinear = rng() & 1;
        writer.shaping = rng() & 1;
        writer.acknowledge = rng() & 1;
        writer.rateMask = rng() & 0x3FFF;
        // MP0 does not carry the coefficients, so they stay 0 there; random ones would fail the
        // comparison with the reader below.
        for (int16_t &c : writer.coefs)
            c = writer.type ? static_cast<int16_t>(rng()) : 0;
        const uint32_t frame = 1 + below(rng, 128);
        writer.setBitsPerFrame(frame);
        // An MP1 at 90 bits a frame, for one, is passed over here, so fewer than 1000 cases go
        // through the reader.
        if (!writer.infoToBits())
            continue; // too long at this frame size
        const Bits mp = written(writer);

        V90MP reader;
        reader.setBitsPerFrame(frame);
        Bits line = randomBits(rng, 200);
        line.insert(line.end(), mp.begin(), mp.end());
        line.insert(line.end(), mp.begin(), mp.end());
        ASSERT_FALSE(answers(reader, line).empty()) << n;
        // This feeds one more copy to the same reader, right after a whole MP, and it must be
        // taken without a repetition. The fields checked next come from this copy.
        EXPECT_EQ(writer.acknowledge ? uint32_t{V90_MP_ACK} : uint32_t{V90_MP_TAKEN},
                  answers(reader, mp).at(0));
        EXPECT_EQ(writer.type, reader.type);
        EXPECT_EQ(writer.maxRate, reader.maxRate);
        EXPECT_EQ(writer.trellis, reader.trellis);
        EXPECT_EQ(writer.nonLinear, reader.nonLinear);
        EXPECT_EQ(writer.shaping, reader.shaping);
        EXPECT_EQ(writer.rateMask, reader.rateMask);
        for (int i = 0; i < V90_MP_COEFS; ++i)
            EXPECT_EQ(writer.coefs[i], reader.coefs[i]);

        Bits flipped = mp;
        // Unlike the Jd test, the draw covers the whole length: a one among the closing zeros
        // refuses the MP too.
        flipped[below(rng, static_cast<uint32_t>(mp.size()))] ^= 1;
        V90MP refuser;
        refuser.setBitsPerFrame(frame);
        EXPECT_TRUE(answers(refuser, flipped).empty()) << n;
    }
}

} // namespace

namespace
{

using Phase2Info = WithBackThunk;

TEST_F(Phase2Info, ValuesFromTheParametersAndTheProbingResultsKept)
{
    V90Parameters parameters(nullptr);
    V90Phase2Info info(&parameters);
    EXPECT_EQ(0u, info.aOrMu);
    EXPECT_EQ(78, info.uInfo);
    EXPECT_EQ(23, info.maxTxPower);
    EXPECT_EQ(1u, info.txPowerMeasurePoint);
    float a[21], b[21], c[21], d[21];
    // The info keeps the four pointers, not the values, and only addresses are compared below, so
    // the arrays need no contents.
    info.setProbingResults(a, b, c, d);
    // A parameter of 5 comes back as 1: the field holds 0 or 1, not the raw number.
    parameters.integer(V90Key::PHASE2_INFO_A_OR_MU) = 5;
    parameters.integer(V90Key::PHASE2_INFO_RTD) = 40;
    parameters.integer(V90Key::PHASE2_INFO_TX_POWER_MEASURE_POINT) = 0;
    // Changed parameters reach the info only through this call, which must leave the probing
    // pointers as they were set.
    info.setToDefault();
    EXPECT_EQ(1u, info.aOrMu);
    EXPECT_EQ(40, info.rtd);
    EXPECT_EQ(0u, info.txPowerMeasurePoint);
    const float *want[] = {a, b, c, d};
    for (int i = 0; i < V90_PROBING_RESULTS; ++i)
        EXPECT_EQ(want[i], info.probingResults[i]);
}

} // namespace
