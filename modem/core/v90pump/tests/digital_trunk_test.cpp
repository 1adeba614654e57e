// Data at octet level: random bits through the digital modem's transmitter
// in its data phase, its PCM octets, a digital trunk with its line card and
// the demapper that knows the network, back to the same bits.  The
// networks: a clean trunk, the 3 and 6 dB pads with lists the pad can
// deliver (sent as their upstream inverse), and a robbed bit forced to 1
// in one position, whose list keeps only the ucodes it leaves intact.
#include "back_thunk_fixture.h"
#include "constellations.h"

#include "v90pump/coding/v90_demapper.h"
#include "v90pump/digital/v90_modulator.h"

#include <hw/trunk.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using constellations::Params;
using constellations::Row;

struct Network {
    const char *name;
    const char *trunk;
    PadTypes pad;
    int robbed; // the position with its robbed bit forced to 1, or -1
};

const Network kNetworks[] = {
    {"clean", "law=mu", PAD_NONE, -1},
    {"pad3", "law=mu,down=pad=3", PAD_3DB, -1},
    {"pad6", "law=mu,down=pad=6", PAD_6DB, -1},
    {"rbs", "law=mu,down=rbs=2:1", PAD_NONE, 2},
};

std::unique_ptr<V90DigitalImpairments> model(const Network &n)
{
    std::unique_ptr<V90DigitalImpairments> r(new V90DigitalImpairments);
    r->setPadType(n.pad);
    if (n.robbed >= 0) {
        uint32_t flags[6] = {};
        flags[n.robbed] = 1;
        r->setRbsBeforePad(flags);
        r->setRbsFixedBeforePad(flags);
        r->setRbsType(RBS_TYPE_FIXED_WHERE_KNOWN);
    }
    return r;
}

// A row's lists for the network: received (codec) lists the network can
// deliver, sent lists that deliver them; K from the sizes left.
void design(const Row &row, const Network &n, const V90DigitalImpairments &m, int Sr, int ld,
            Params &p)
{
    double log2Product = 0;
    for (int j = 0; j < 6; ++j) {
        int size = 0;
        for (uint8_t u : row.list) {
            if (size == row.sizes[j])
                break;
            const uint8_t sent = m.applyDigitalImpairmentUpStream(u);
            if (m.applyDigitalImpairment(sent, RBS_NONE) != u)
                continue;
            // A robbed bit forced to 1 clears a u-law ucode's LSB.
            if (j == n.robbed && (u & 1))
                continue;
            p.lists[j][size] = sent;
            p.lists[6 + j][size] = u;
            ++size;
        }
        p.p.constellationSize[j] = size;
        log2Product += std::log2(double(size));
    }
    const int K = int(std::floor(log2Product + 1e-9));
    p.p.dataBitRate = K + 6 - Sr;
    p.p.Sr = Sr;
    p.p.ld = ld;
    p.p.a1 = 1;
    p.p.a2 = p.p.b1 = p.p.b2 = 0;
}

class DigitalTrunk : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
        phase2.reset(new V90Phase2Info(parameters.get()));
        jd.reset(new V90Jd(parameters.get()));
        mp.reset(new V90MP);
        mp->maxRate = 12;
        mp->rateMask = 0x3FFF;
    }
    void run(const Network &n, const Row &row, int Sr, int ld, size_t nbits, uint32_t seed);

    std::unique_ptr<V90Parameters> parameters;
    std::unique_ptr<V90Phase2Info> phase2;
    std::unique_ptr<V90Jd> jd;
    std::unique_ptr<V90MP> mp;
};

void DigitalTrunk::run(const Network &n, const Row &row, int Sr, int ld, size_t nbits,
                       uint32_t seed)
{
    const auto impairments = model(n);
    Params training, data;
    // The data mode keeps the training mode's frame split and shaper.
    design(constellations::rows()[2], n, *impairments, Sr, ld, training);
    design(row, n, *impairments, Sr, ld, data);
    if (n.pad != PAD_NONE) {
        // The pad moves codes: what is sent is not what arrives.
        int moved = 0;
        for (int i = 0; i < data.p.constellationSize[0]; ++i)
            moved += data.lists[0][i] != data.lists[6][i];
        ASSERT_GT(moved, 0);
    }
    if (n.robbed >= 0) {
        for (int i = 0; i < data.p.constellationSize[n.robbed]; ++i)
            ASSERT_EQ(0, data.lists[n.robbed][i] & 1);
    }
    ASSERT_EQ(V90_MAPPING_OK, v90_check_mapping(&training.p, -1));
    ASSERT_EQ(V90_MAPPING_OK, v90_check_mapping(&data.p, -1));
    tagV90AdditionalCPinfo cpInfo{};
    tagV90DILdescriptor dil{};
    std::unique_ptr<V90Modulator> modulator(new V90Modulator(48, phase2.get(), jd.get(), &dil,
                                                             &training.p, &data.p, &cpInfo,
                                                             mp.get(), parameters.get()));
    ASSERT_TRUE(modulator->ok());
    hw::TrunkSettings settings;
    std::string error;
    ASSERT_TRUE(hw::parse_trunk_settings(n.trunk, settings, error)) << error;
    hw::DigitalTrunk trunk(settings, seed);

    const float gain = parameters->real(V90Key::MODULATOR_OUTPUT_GAIN);
    std::vector<int16_t> line;
    uint64_t time = 0;
    auto block = [&](const uint8_t *bits, uint32_t *count) {
        float out[48];
        modulator->progress(bits, count, out);
        uint8_t octets[48];
        ASSERT_EQ(0u, v90_pcm_octets(out, 48, gain, PCM_MU_LAW, octets));
        for (int i = 0; i < 48; ++i, ++time)
            line.push_back(trunk.card_decode(trunk.down_octet(octets[i], time), time));
    };

    // Training, the controller's part played here.
    V90Phase4Modulator *p4 = modulator->getPhase4();
    modulator->reset();
    modulator->enterPhase4();
    uint32_t none = 0;
    block(nullptr, &none);
    modulator->exitRi();
    ASSERT_NE(0u, mp->infoToBits());
    size_t b1dStart = 0;
    for (int b = 0; b < 2000 && modulator->getPhase() != V90_PHASE_DATA; ++b) {
        if (p4->getState() == V90_P4_MP) {
            ASSERT_TRUE(modulator->acknowledgeCPReception());
        }
        if (p4->getState() == V90_P4_MP_PRIME)
            modulator->acknowledgeEReception();
        block(nullptr, &none);
        if (!b1dStart && (p4->getState() == V90_P4_B1D || p4->getState() == V90_P4_B1D_DONE))
            b1dStart = line.size() - size_t(p4->getCount());
    }
    ASSERT_EQ(V90_PHASE_DATA, modulator->getPhase());

    // Data: random bits, scrambled here too for the comparison.
    std::mt19937 rng(seed);
    std::vector<uint8_t> sent, scrambled;
    descram_t s;
    set_scrambler(&s, 0, 18, 23, 1);
    uint32_t need = modulator->nofBitsForNextTime();
    std::vector<uint8_t> bits;
    while (sent.size() < nbits + 2000) {
        bits.resize(need);
        for (uint8_t &x : bits) {
            x = uint8_t(rng() & 1);
            uint32_t y = 0;
            scrambler(&s, 1, x, &y, nullptr);
            sent.push_back(x);
            scrambled.push_back(uint8_t(y));
        }
        block(bits.data(), &need);
        ASSERT_EQ(0, HasFatalFailure());
    }

    // The far side: from TRN2d on at the training constellation, from the
    // first data-constellation frame on at the data one.
    size_t start = 0;
    {
        // Ri ends on a whole pattern and R-bar i is 24 symbols: TRN2d
        // starts at the first symbol after them, a multiple of six.
        const int16_t u = v90_ucode_level(uint8_t(phase2->uInfo), PCM_MU_LAW);
        while (start < line.size() && std::abs(line[start]) == u)
            ++start;
        start = start / 6 * 6;
    }
    const size_t switchAt =
        start + (b1dStart - start + 5) / 6 * 6 + size_t(training.p.Sr ? training.p.ld * 6 : 0);
    std::unique_ptr<V90Demapper> demapper(new V90Demapper(96, parameters.get()));
    ASSERT_EQ(V90_MAPPING_OK, demapper->reset(&training.p, impairments.get()));
    std::vector<uint8_t> got;
    for (size_t k = start; k < line.size(); ++k) {
        if (k == switchAt) {
            ASSERT_EQ(V90_MAPPING_OK, demapper->resetNoSpectral(&data.p, impairments.get()));
            got.clear();
        }
        demapper->hardDecision(line[k]);
        uint8_t out[96 * 80 / 6];
        uint32_t count = 0;
        demapper->process(out, sizeof out, &count);
        got.insert(got.end(), out, out + count);
    }
    // B1d's frames come first: find where the data begins.
    const size_t b = size_t(data.p.dataBitRate);
    size_t offset = 0;
    bool found = false;
    for (; offset + 64 < got.size() && offset < 100 * b && !found; offset += b)
        found = std::equal(scrambled.begin(), scrambled.begin() + 64, got.begin() + long(offset));
    ASSERT_TRUE(found) << n.name;
    offset -= b;
    ASSERT_GE(got.size() - offset, nbits);
    size_t errors = 0;
    for (size_t i = 0; i < nbits; ++i)
        errors += got[offset + i] != scrambled[i];
    EXPECT_EQ(0u, errors) << n.name << " index " << row.index << " Sr " << Sr << " ld " << ld;
}

// Every frame split with the lookaheads `lds`, 10^6 bits each.
#define V90_TRUNK_CASES(network, rowIndex, lds)                                                    \
    for (const Row &row : constellations::rows())                                                  \
        for (int Sr = 0; Sr <= 3 && row.index == (rowIndex); ++Sr)                                 \
            for (int ld : lds) {                                                                   \
                if (Sr == 0 && ld > 0)                                                             \
                    continue;                                                                      \
                SCOPED_TRACE(testing::Message() << "Sr " << Sr << " ld " << ld);                   \
                run(network, row, Sr, ld, 1000000, uint32_t(100 + Sr * 4 + ld));                   \
                if (HasFatalFailure())                                                             \
                    return;                                                                        \
            }

const std::vector<int> kEveryLookahead = {0, 1, 2, 3};
const std::vector<int> kTwoLookaheads = {0, 3};

TEST_F(DigitalTrunk, CleanIndex0)
{
    V90_TRUNK_CASES(kNetworks[0], 0, kEveryLookahead);
}
TEST_F(DigitalTrunk, CleanIndex10)
{
    V90_TRUNK_CASES(kNetworks[0], 10, kEveryLookahead);
}
TEST_F(DigitalTrunk, CleanIndex22)
{
    V90_TRUNK_CASES(kNetworks[0], 22, kEveryLookahead);
}
TEST_F(DigitalTrunk, Pad3dBIndex10)
{
    V90_TRUNK_CASES(kNetworks[1], 10, kTwoLookaheads);
}
TEST_F(DigitalTrunk, Pad3dBIndex22)
{
    V90_TRUNK_CASES(kNetworks[1], 22, kTwoLookaheads);
}
TEST_F(DigitalTrunk, Pad6dBIndex10)
{
    V90_TRUNK_CASES(kNetworks[2], 10, kTwoLookaheads);
}
TEST_F(DigitalTrunk, Pad6dBIndex22)
{
    V90_TRUNK_CASES(kNetworks[2], 22, kTwoLookaheads);
}
TEST_F(DigitalTrunk, RobbedBitIndex0)
{
    V90_TRUNK_CASES(kNetworks[3], 0, kTwoLookaheads);
}
TEST_F(DigitalTrunk, RobbedBitIndex22)
{
    V90_TRUNK_CASES(kNetworks[3], 22, kTwoLookaheads);
}

} // namespace
