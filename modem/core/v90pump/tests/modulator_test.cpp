// The digital modem's transmitter: the phase-3 sequences read back by a
// sign detector, a differential decoder and a descrambler written here,
// the learning sequence against a generator written here, the phase-4
// sequences in order and length with MP read back through the demapper,
// the events on their blocks, and the time-outs and refusals.
#include "back_thunk_fixture.h"
#include "constellations.h"

#include "v90pump/coding/v90_demapper.h"
#include "v90pump/digital/v90_modulator.h"

#include <memory>
#include <vector>

namespace
{

using constellations::Params;

// y(n) = x(n) ^ y(n - 18) ^ y(n - 23), undone.
struct Descrambler {
    std::vector<uint8_t> y;
    uint8_t operator()(uint8_t bit)
    {
        const size_t n = y.size();
        const uint8_t a = n >= 18 ? y[n - 18] : 0, b = n >= 23 ? y[n - 23] : 0;
        y.push_back(bit);
        return uint8_t(bit ^ a ^ b);
    }
};

class Modulator : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
        phase2.reset(new V90Phase2Info(parameters.get()));
        jd.reset(new V90Jd(parameters.get()));
        jd->setRatesMask(0x0FFFFFF);
        jd->setConstelSize(1, 0);
        jd->setMaxLookahead(3);
        ASSERT_EQ(1, setDilDescriptor(&dil, 2));
        const auto rows = constellations::rows();
        training.set(rows[2], 1, 2);
        data.set(rows[1], 1, 3);
        mp.reset(new V90MP);
        mp->type = 0;
        mp->maxRate = 12;
        mp->rateMask = 0x3FFF;
        cpInfo = {};
        modulator.reset(new V90Modulator(48, phase2.get(), jd.get(), &dil, &training.p, &data.p,
                                         &cpInfo, mp.get(), parameters.get()));
        ASSERT_TRUE(modulator->ok());
    }
    // One block: its integer symbols, checked against the float output.
    std::vector<int16_t> block(const uint8_t *bits = nullptr, uint32_t *count = nullptr)
    {
        float out[48];
        uint32_t none = 0;
        modulator->progress(bits, count ? count : &none, out);
        const int16_t *s = modulator->getSymbols();
        uint8_t octets[48];
        EXPECT_EQ(0u, v90_pcm_octets(out, 48, parameters->real(V90Key::MODULATOR_OUTPUT_GAIN),
                                     PCM_MU_LAW, octets));
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(s[i] ? s[i] : 0, decodePcm(octets[i], PCM_MU_LAW));
        return std::vector<int16_t>(s, s + 48);
    }
    std::unique_ptr<V90Parameters> parameters;
    std::unique_ptr<V90Phase2Info> phase2;
    std::unique_ptr<V90Jd> jd;
    tagV90DILdescriptor dil{};
    Params training, data;
    std::unique_ptr<V90MP> mp;
    tagV90AdditionalCPinfo cpInfo{};
    std::unique_ptr<V90Modulator> modulator;
};

int16_t level(uint8_t u)
{
    return v90_ucode_level(u, PCM_MU_LAW);
}

TEST_F(Modulator, PhaseThreeSendsSdTrn1dAndAJdTheReaderTakes)
{
    ASSERT_EQ(78, phase2->uInfo);
    modulator->reset();
    EXPECT_EQ(std::vector<int16_t>(48, 0), block());
    modulator->enterPhase3();
    std::vector<int16_t> line;
    std::vector<int> events;
    for (int b = 0; b < 400; ++b) {
        const auto s = block();
        line.insert(line.end(), s.begin(), s.end());
        events.push_back(modulator->getEvent());
    }
    // Sd and S-bar d: ucodes 94 and 0.
    const int16_t up = level(94), zero = level(0);
    const int16_t sd[6] = {up, zero, up, int16_t(-up), int16_t(-zero), int16_t(-up)};
    for (int i = 0; i < 384 + 48; ++i)
        ASSERT_EQ(i < 384 ? sd[i % 6] : -sd[i % 6], line[size_t(i)]) << i;
    // TRN1d from symbol 432: scrambled ones at the level of ucode 78.
    Descrambler d;
    const int16_t u = level(78);
    for (int i = 432; i < 432 + 15996; ++i) {
        ASSERT_EQ(u, std::abs(line[size_t(i)]));
        ASSERT_EQ(1, d(line[size_t(i)] > 0)) << i;
    }
    // Jd: the sign changes carry the scrambled bits.
    std::unique_ptr<V90Jd> reader(new V90Jd(parameters.get()));
    reader->unPackReset();
    bool taken = false;
    uint8_t last = line[432 + 15995] > 0;
    for (size_t i = 432 + 15996; i < line.size() && !taken; ++i) {
        const uint8_t sign = line[i] > 0;
        taken = reader->unPackData(d(uint8_t(sign ^ last)));
        last = sign;
    }
    EXPECT_TRUE(taken);
    EXPECT_EQ(0x0FFFFFFu, reader->getRatesMask());
    EXPECT_EQ(3u, reader->getMaxLookahead());
    // Event 1 on the block of TRN1d's first symbol, 2 on Jd's.
    for (size_t b = 0; b < events.size(); ++b) {
        const int expected = b == 431 / 48 ? 1 : b == (432 + 15995) / 48 ? 2 : 0;
        EXPECT_EQ(expected, events[b]) << "block " << b;
    }
}

TEST_F(Modulator, JdEndsOnAWholeJdThenJPrimeAndTheLearningSequence)
{
    V90Phase3Modulator p3(parameters.get());
    p3.reset(PCM_MU_LAW, 78, V90_P3_JD, 0, jd.get(), &dil, 0);
    for (int i = 0; i < 100; ++i)
        p3.generateSymbol();
    p3.exitJd();
    EXPECT_EQ(V90_P3_JD_ENDING, p3.getState());
    int n = 0;
    while (p3.getState() == V90_P3_JD_ENDING && n < 1000) {
        p3.generateSymbol();
        ++n;
    }
    EXPECT_EQ(44, n); // to 144, two whole Jds
    EXPECT_EQ(V90_P3_JD_PRIME, p3.getState());
    for (int i = 0; i < 12; ++i)
        p3.generateSymbol();
    EXPECT_EQ(V90_P3_DIL, p3.getState());
}

TEST_F(Modulator, AJdTimeOutLeavesTheLineSilent)
{
    V90Phase3Modulator p3(parameters.get());
    p3.reset(PCM_MU_LAW, 78, V90_P3_JD, 0, jd.get(), &dil, 100);
    for (int i = 0; i < 100 + 24804; ++i)
        ASSERT_NE(0, p3.generateSymbol());
    EXPECT_EQ(V90_P3_JD_TIMEOUT, p3.getState());
    p3.exitJd();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(0, p3.generateSymbol());
}

// The learning sequence from the descriptor's rules.
std::vector<int16_t> learningSequence(const tagV90DILdescriptor &d, PcmType law)
{
    const int32_t *bounds = V90Phase3Modulator::codeSegmentsBoundriesLookupTable[law];
    std::vector<int16_t> out;
    for (int i = 0; i < d.N; ++i) {
        const int16_t l = v90_ucode_level(d.TO[i], law);
        int s = 0;
        while (s < 7 && bounds[s] < l)
            ++s;
        for (int j = 0; j < 6 * (d.H[s] + 1); ++j) {
            const int16_t x = d.TP[j % d.Ltp] ? l : v90_ucode_level(d.REF[s], law);
            out.push_back(d.SP[j % d.Lsp] ? x : int16_t(-x));
        }
    }
    return out;
}

TEST_F(Modulator, TheLearningSequenceFollowsItsDescriptor)
{
    for (int type : {2, 4, 6})
        for (PcmType law : {PCM_MU_LAW, PCM_A_LAW}) {
            tagV90DILdescriptor d{};
            ASSERT_EQ(1, setDilDescriptor(&d, type));
            ASSERT_GT(d.N, 0);
            const auto expected = learningSequence(d, law);
            V90Phase3Modulator p3(parameters.get());
            p3.reset(law, 78, V90_P3_DIL, 0, nullptr, &d, 0);
            // One whole pass and the start of the next (or the time-out).
            const size_t n = std::min<size_t>(expected.size() + 100, 40000);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(expected[i % expected.size()], p3.generateSymbol())
                    << "type " << type << " law " << law << " symbol " << i;
        }
}

TEST_F(Modulator, ALearningSequenceEndingMidBlockSwitchesToRiInThatBlock)
{
    // Three ucodes of 18 symbols each.
    dil = {};
    dil.N = 3;
    dil.Lsp = dil.Ltp = 5;
    for (int i = 0; i < 5; ++i)
        dil.SP[i] = dil.TP[i] = uint8_t(i & 1);
    for (uint8_t &h : dil.H)
        h = 2;
    for (int s = 0; s < 8; ++s)
        dil.REF[s] = uint8_t(16 * s + 4);
    dil.TO[0] = 40, dil.TO[1] = 70, dil.TO[2] = 100;
    modulator->reset();
    modulator->enterPhase3();
    for (int b = 0; b < 2000 && modulator->getPhase3()->getState() != V90_P3_JD; ++b)
        block();
    modulator->exitJd();
    for (int b = 0; b < 10 && modulator->getPhase3()->getState() != V90_P3_DIL; ++b)
        block();
    ASSERT_EQ(V90_P3_DIL, modulator->getPhase3()->getState());
    while (modulator->getPhase3()->getCount() % 18 == 0)
        block();
    modulator->exitDIL();
    ASSERT_EQ(V90_P3_DIL_ENDING, modulator->getPhase3()->getState());
    const auto s = block();
    EXPECT_EQ(V90_EVENT_PHASE3_END, modulator->getEvent());
    EXPECT_EQ(V90_PHASE_4, modulator->getPhase());
    const int ri = modulator->getPhase4()->getCount();
    ASSERT_GT(ri, 0);
    ASSERT_LT(ri, 48);
    const int16_t u = level(78);
    for (int j = 0; j < ri; ++j)
        EXPECT_EQ(j % 6 < 3 ? u : -u, s[size_t(48 - ri + j)]);
    EXPECT_NE(0, s[size_t(47 - ri)]);
    EXPECT_EQ(-1, modulator->initiateRRN()); // not in the data phase
    EXPECT_EQ(V90_PHASE_4, modulator->getPhase());
}

// Phase 4 block by block: the symbols and the state each block began in.
struct Phase4Line {
    std::vector<int32_t> states;
    std::vector<int16_t> symbols;
};

TEST_F(Modulator, PhaseFourSendsRiTrn2dMpEAndB1dInOrderAndLength)
{
    modulator->reset();
    modulator->enterPhase4();
    V90Phase4Modulator *p4 = modulator->getPhase4();
    Phase4Line run;
    std::vector<int> events;
    size_t b1dStart = 0;
    auto step = [&]() {
        const int32_t before = p4->getState();
        const auto s = block();
        events.push_back(modulator->getEvent());
        run.symbols.insert(run.symbols.end(), s.begin(), s.end());
        run.states.push_back(before);
        if (!b1dStart && (p4->getState() == V90_P4_B1D || p4->getState() == V90_P4_B1D_DONE))
            b1dStart = run.symbols.size() - size_t(p4->getCount());
    };
    for (int b = 0; b < 3; ++b)
        step();
    // exitRi mid-Ri: the Ri in hand ends on a whole pattern.
    modulator->exitRi();
    ASSERT_NE(0u, mp->infoToBits()); // as the controller does once Ri ends
    size_t trn2dStart = 0;
    for (int b = 0; b < 2000 && p4->getState() != V90_P4_MP; ++b)
        step();
    ASSERT_EQ(V90_P4_MP, p4->getState());
    for (int b = 0; b < 3; ++b)
        step();
    ASSERT_TRUE(modulator->acknowledgeCPReception());
    for (int b = 0; b < 50 && p4->getState() != V90_P4_MP_PRIME; ++b)
        step();
    ASSERT_EQ(V90_P4_MP_PRIME, p4->getState());
    for (int b = 0; b < 3; ++b)
        step();
    modulator->acknowledgeEReception();
    for (int b = 0; b < 100 && modulator->getPhase() != V90_PHASE_DATA; ++b)
        step();
    ASSERT_EQ(V90_PHASE_DATA, modulator->getPhase());
    EXPECT_EQ(V90_EVENT_DATA, events.back());
    for (size_t b = 0; b + 1 < events.size(); ++b)
        EXPECT_EQ(0, events[b]) << b;

    // Ri and R-bar i: whole patterns, R-bar i 24 symbols.
    const int16_t u = level(78);
    size_t i = 0;
    while (run.symbols[i] == (i % 6 < 3 ? u : -u))
        ++i;
    EXPECT_EQ(0u, i % 6);
    EXPECT_GE(i, 3u * 48);
    for (size_t j = 0; j < 24; ++j)
        EXPECT_EQ(j % 6 < 3 ? -u : u, run.symbols[i + j]);
    trn2dStart = i + 24;

    // Everything after R-bar i through the demapper at the training
    // constellation, then from B1d's first frame on at the data one, then
    // descrambled.  The mapper's data frames reach the line after what its
    // buffer and its trellis held of E: the training symbols on the line
    // are those of whole frames, 12 of them the lookahead's.
    ASSERT_GT(b1dStart, trn2dStart);
    const size_t switchAt = trn2dStart + (b1dStart - trn2dStart + 5) / 6 * 6 + 12;
    std::unique_ptr<V90DigitalImpairments> impairments(new V90DigitalImpairments);
    std::unique_ptr<V90Demapper> demapper(new V90Demapper(96, parameters.get()));
    ASSERT_EQ(V90_MAPPING_OK, demapper->reset(&training.p, impairments.get()));
    Descrambler d;
    std::vector<uint8_t> bits;
    size_t switchBit = 0;
    for (size_t k = trn2dStart; k < run.symbols.size(); ++k) {
        if (k == switchAt) {
            ASSERT_EQ(V90_MAPPING_OK, demapper->resetNoSpectral(&data.p, impairments.get()));
            switchBit = bits.size();
            d = Descrambler(); // B1d's scrambler starts cleared
        }
        ASSERT_EQ(run.symbols[k], demapper->hardDecision(run.symbols[k])) << k;
        uint8_t out[96 * 80 / 6];
        uint32_t n = 0;
        demapper->process(out, sizeof out, &n);
        for (uint32_t j = 0; j < n; ++j)
            bits.push_back(d(out[j]));
    }
    // TRN2d: 15996 symbols of ones.
    const size_t b = 21;
    const size_t trn2dBits = 15996 / 6 * b;
    for (size_t k = 0; k < trn2dBits; ++k)
        ASSERT_EQ(1, bits[k]) << k;
    // MP, then MP' (acknowledged), read by the MP reader.
    std::unique_ptr<V90MP> reader(new V90MP);
    reader->reset();
    reader->setBitsPerFrame(uint32_t(b));
    int firstMp = -1, firstAck = -1;
    for (size_t k = trn2dBits; k < switchBit && firstAck < 0; ++k) {
        const uint32_t r = reader->bitsToInfo(bits[k]);
        if (r == V90_MP_TAKEN && firstMp < 0)
            firstMp = int(k);
        if (r == V90_MP_ACK)
            firstAck = int(k);
    }
    EXPECT_GT(firstMp, 0);
    EXPECT_GT(firstAck, firstMp);
    EXPECT_EQ(12u, reader->maxRate);
    EXPECT_EQ(105 * 6 / 21, p4->getMpSymbols());
    // E: the lookahead's symbols and 12 more, of scrambled zeros; B1d: ones
    // at the data frame's 33 bits.
    EXPECT_EQ(12 + 12, p4->getEdLength());
    for (size_t k = switchBit - 3 * b; k < switchBit; ++k)
        EXPECT_EQ(0, bits[k]) << k;
    EXPECT_EQ(0u, (bits.size() - switchBit) % 33);
    EXPECT_GE(bits.size() - switchBit, (288 - 12 - 6) / 6 * 33u);
    for (size_t k = switchBit; k < bits.size(); ++k)
        EXPECT_EQ(1, bits[k]) << k;
}

TEST_F(Modulator, DataThenARateRenegotiation)
{
    modulator->reset();
    modulator->enterPhase4();
    block();
    modulator->exitRi();
    ASSERT_NE(0u, mp->infoToBits());
    for (int b = 0; b < 2000 && modulator->getPhase4()->getState() != V90_P4_MP; ++b)
        block();
    ASSERT_TRUE(modulator->acknowledgeCPReception());
    for (int b = 0; b < 50 && modulator->getPhase4()->getState() != V90_P4_MP_PRIME; ++b)
        block();
    modulator->acknowledgeEReception();
    for (int b = 0; b < 100 && modulator->getPhase() != V90_PHASE_DATA; ++b)
        block();
    ASSERT_EQ(V90_PHASE_DATA, modulator->getPhase());
    uint32_t need = modulator->nofBitsForNextTime();
    std::vector<uint8_t> bits(2000, 1);
    for (int b = 0; b < 10; ++b) {
        ASSERT_LE(need, bits.size());
        block(bits.data(), &need);
        EXPECT_EQ(0, modulator->getEvent());
    }
    // The renegotiation drains the buffered data, then Rd at the first
    // ucodes of the data lists.
    ASSERT_EQ(0, modulator->initiateRRN());
    EXPECT_EQ(V90_PHASE_4, modulator->getPhase());
    std::vector<int16_t> line;
    for (int b = 0; b < 12; ++b) {
        const auto s = block();
        line.insert(line.end(), s.begin(), s.end());
    }
    const int16_t rd = level(90);
    size_t i = 0;
    while (i < line.size() && !(line[i] == rd && line[i + 3] == -rd))
        ++i;
    ASSERT_LT(i, 48u);
    for (size_t j = 0; j < 384; ++j)
        ASSERT_EQ(j % 6 < 3 ? rd : -rd, line[i + j]) << j;
    for (size_t j = 384; j < 384 + 24; ++j)
        ASSERT_EQ(j % 6 < 3 ? -rd : rd, line[i + j]) << j;
    EXPECT_EQ(V90_P4_TRN2D, modulator->getPhase4()->getState());
}

TEST_F(Modulator, ACpTheMapperRefusesIsNotAcknowledged)
{
    modulator->reset();
    modulator->enterPhase4();
    block();
    modulator->exitRi();
    ASSERT_NE(0u, mp->infoToBits());
    for (int b = 0; b < 2000 && modulator->getPhase4()->getState() != V90_P4_MP; ++b)
        block();
    ASSERT_EQ(V90_P4_MP, modulator->getPhase4()->getState());
    // A training CP asking for one bit more than its lists carry.
    ++training.p.dataBitRate;
    EXPECT_FALSE(modulator->acknowledgeCPReception());
    EXPECT_EQ(0u, mp->acknowledge);
    EXPECT_EQ(V90_P4_MP, modulator->getPhase4()->getState());
}

} // namespace
