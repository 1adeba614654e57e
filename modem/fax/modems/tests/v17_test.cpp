// The V.17 transmitter and signal mapping on their own: the training's
// segment lengths (long, short, without the echo-protection tone), the
// trellis code through the Viterbi decoder at every rate, the decoder's
// rate sets, overflow, rates outside the table, allocation failures and a
// restart loop that leaves nothing behind.
#include "lowspeed/v32_tables.h"
#include "modems/tests/qam_link.h"
#include "modems/v17_modem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Checks V17TX, the SMCv17 encoder and the VTB decoder without a second modem, by reading status
// words, protocol states and decoded symbols. The transmitter tests create a modem, push it
// through blocks with send() and delete it, all inside in_float. The decoder tests feed encoder
// points or table points straight to the VTB functions. Each test runs with the USA callback in
// place, set after the base SetUp and cleared before the base TearDown.
class FaxV17 : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = qam_link::usa;
    }
    void TearDown() override
    {
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

// Blocks of our transmitter with its FIFO kept fed; answers the status
// words, and the states in the order entered into `states`.
std::vector<uint32_t> send(V17TX *m, int blocks, std::vector<int> *states = nullptr)
{
    std::vector<uint32_t> words;
    int16_t symbols[V17_SYMBOLS_PER_BLOCK] = {};
    float out[V17TX_MAX_SAMPLES];
    for (int b = 0; b < blocks; ++b) {
        // The room is measured anew for each block, since during the training the FIFO fills up
        // and takes no more; offering a fixed 48 would end in the overflow code.
        const int room = m->protocol->fifo->cfg.size - m->protocol->fifo->count;
        int n = room < V17_SYMBOLS_PER_BLOCK ? room : V17_SYMBOLS_PER_BLOCK;
        words.push_back(V17TX_modem(m, symbols, out, &n));
        // 48 symbols at 2400 per second last 20 ms, which is 160 samples at 8000 Hz; one more or
        // less is allowed for.
        EXPECT_GE(n, 159);
        EXPECT_LE(n, 161);
        // The state is looked at once, after each block, and repeats are folded. A state entered
        // and left within one block does not show up.
        if (states && (states->empty() || states->back() != m->protocol->state))
            states->push_back(m->protocol->state);
    }
    return words;
}

TEST_F(FaxV17, TheTrainingSegmentsHaveTheirLengths)
{
    // The sums are 3920, 918 and 3392 symbols. The last row lacks the 480 and a 48 of the first,
    // the tone's part; the short row has 38 in place of 2976 and no 64.
    const struct {
        int spare, tep;
        int32_t symbols;
    } kCases[] = {
        {0, 1, 48 + 480 + 48 + 256 + 2976 + 64 + 48},
        {1, 1, 48 + 480 + 48 + 256 + 38 + 48},
        {0, 0, 48 + 256 + 2976 + 64 + 48},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.symbols);
        in_float([&] {
            FAX_TX_CONFIG config = V17TX_CFG;
            config.spare = c.spare;
            config.requestedRate = c.tep;
            V17TX *m = V17TX_create(nullptr, &config);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(V17TX_status_word(m) & 0xff00u, FAX_STATUS_CREATED_TX);
            std::vector<int> states;
            // 3920 / 48 is 81, so 84 blocks run: enough to pass the end of the training and see
            // some data blocks.
            const auto words = send(m, c.symbols / 48 + 3, &states);
            EXPECT_EQ(m->signal->training, c.symbols);
            // The data bit from the block that holds the first data symbol.
            for (size_t b = 0; b < words.size(); ++b)
                EXPECT_EQ((words[b] & FAX_STATUS_DATA) != 0, b >= size_t(c.symbols / 48)) << b;
            EXPECT_EQ(words.front() & FAX_STATUS_CODE, V17TX_CODE_TRAINING);
            EXPECT_EQ(words.back() & FAX_STATUS_CODE, V17TX_CODE_DATA);
            const bool bridge =
                std::find(states.begin(), states.end(), V17TX_BRIDGE) != states.end();
            EXPECT_EQ(bridge, c.spare == 0);
            const bool tep = std::find(states.begin(), states.end(), V17TX_TEP) != states.end();
            EXPECT_EQ(tep, c.tep != 0);
            V17TX_delete(m);
        });
    }
}

TEST_F(FaxV17, StoppedItSendsTheTrailerAndSilenceThenIdles)
{
    in_float([&] {
        V17TX *m = V17TX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        // 90 blocks are 4320 symbols, past the 3920 of the default long training, so the stop
        // meets a modem that is sending data.
        send(m, 90);
        ASSERT_EQ(m->protocol->state, V17TX_DATA);
        FAX_MODEM_CONTROL stop = {FAX_CONTROL_STOP, 60000, 1.0f, 0, 0};
        ASSERT_EQ(V17TX_control(m, &stop), 1);
        std::vector<int> states;
        const auto words = send(m, 8, &states);
        EXPECT_EQ(states.back(), V17TX_IDLE);
        EXPECT_EQ(words.back() & FAX_STATUS_CODE, V17TX_CODE_IDLE);
        EXPECT_NE(V17TX_status_word(m) & FAX_STATUS_IDLE, 0u);
        EXPECT_EQ(V17TX_status_word(m) & FAX_STATUS_DATA, 0u);
        V17TX_delete(m);
    });
}

// Our trellis encoder's points, the carrier taken off, read back by the
// Viterbi decoder: the symbols come out exactly, 16 symbols late.
TEST_F(FaxV17, NoiselessTrellisPointsDecodeSixteenSymbolsLateAtEveryRate)
{
    for (int rate = 0; rate < 4; ++rate) {
        SCOPED_TRACE(rate);
        SMCv17 e;
        SMCv17_init(&e, nullptr);
        SMCv17_set_rate(&e, rate);
        VTB d;
        VTBv17_init(&d, rate);
        // A fixed seed per rate makes a failure repeatable.
        std::mt19937 random(rate + 1);
        std::vector<int> sent, got;
        float pointI[1], pointQ[1];
        int32_t index[1];
        for (int n = 0; n < 3000; ++n) {
            // 8 << rate is the number of symbol values: 8 at index 0 (3 bits), 64 at index 3 (6
            // bits).
            const uint16_t x = static_cast<uint16_t>(random() % (8u << rate));
            SMC_BUFFER buffer = {pointI, pointQ, index, 0, 1};
            SMCv17_encoder_tcm(&e, &buffer, &x, 1);
            // The encoder's output still carries the carrier's phase, three quarter turns more per
            // symbol: symbol 1 needs three turns back, symbol 2 two (6 % 4), symbol 3 one, symbol
            // 4 none.
            float i = pointI[0], q = pointQ[0];
            // The carrier turned the point 3 n quarters.
            for (int t = 0; t < (n * 3) % 4; ++t) {
                // One pass takes (1, 0) to (0, -1). `y` keeps the old q, which the next line
                // overwrites.
                const float y = q;
                q = -i;
                i = y;
            }
            VTBv17_scale(rate, &i, &q);
            sent.push_back(x);
            got.push_back(VTB_decoder(&d, i, q));
        }
        int errors = 0;
        // got[17] is held against sent[1]. The earlier outputs are left out, as the decoder has
        // not yet seen 16 symbols beyond them.
        for (size_t n = 17; n < got.size(); ++n)
            errors += got[n] != sent[n - 16];
        EXPECT_EQ(errors, 0);
    }
}

// The region tables find every point of every rate as its own nearest,
// and any received point, a NaN or a clipped one included, a point that
// exists.
TEST_F(FaxV17, TheRegionTablesFindTheNearestPointOfAnyReceivedPoint)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int rate = 0; rate < 4; ++rate) {
        SCOPED_TRACE(rate);
        // Twice the 8 << rate symbol values, because the trellis code adds one bit: 16 points at
        // index 0, 128 at index 3.
        const int points = 16 << rate;
        for (int n = 0; n < points; ++n) {
            float i, q;
            SMCv17_point(rate, n, &i, &q);
            VTBv17_scale(rate, &i, &q);
            // The shift is about 0.36 long, so the match has to come from the nearest region and
            // not from exact coordinates.
            EXPECT_EQ(VTB_nearest(&VTBv17_RATES[rate], i + 0.3f, q - 0.2f), n);
        }
        // For these only the range matters: the answer must still be a valid point number, 0 to
        // points - 1.
        const float hostile[][2] = {{nan, 0}, {0, nan}, {inf, -inf}, {1e30f, 3}, {-40, 40}};
        for (const auto &p : hostile) {
            const int n = VTB_nearest(&VTBv17_RATES[rate], p[0], p[1]);
            EXPECT_GE(n, 0);
            EXPECT_LT(n, points);
        }
    }
    EXPECT_EQ(VTB_nearest(nullptr, 1, 1), 0);
}

TEST_F(FaxV17, TheDecodersRateSetsAreV32bisTablesWithV17sValues)
{
    const int32_t bounds[4] = {VTB_BOUND_7200, VTB_BOUND_9600, VTB_BOUND_12000, VTB_BOUND_14400};
    for (int r = 0; r < 4; ++r) {
        // From r = 0 to 3 the masks are 7, 15, 31 and 63, one less than the symbol count, and the
        // symbol sizes 3 to 6 bits, of which all but two are uncoded.
        EXPECT_EQ(VTBv17_RATES[r].uncoded, r + 1);
        EXPECT_EQ(VTBv17_RATES[r].mask, (8 << r) - 1);
        EXPECT_EQ(VTBv17_RATES[r].reserved, 2 * (r + 1));
        EXPECT_EQ(VTBv17_RATES[r].bound, bounds[r]);
        EXPECT_EQ(V17TX_SYM_SIZE[r], r + 3);
    }
    VTB d;
    // An index outside 0 to 3 falls back to the last entry, the 14400 one, so d.rate points into
    // the table.
    for (int other : {-1, 4, 99}) {
        VTBv17_init(&d, other);
        EXPECT_EQ(d.rate, &VTBv17_RATES[3]);
    }
    int32_t rate = 0;
    int shortTraining = -1;
    EXPECT_EQ(V17_modulation(122, &rate, &shortTraining), 1);
    EXPECT_EQ(rate, 12000);
    EXPECT_EQ(shortTraining, 1);
    EXPECT_EQ(V17_modulation(73, &rate, &shortTraining), 1);
    EXPECT_EQ(rate, 7200);
    EXPECT_EQ(shortTraining, 0);
    EXPECT_EQ(V17_modulation(96, &rate, &shortTraining), 0);
}

TEST_F(FaxV17, SymbolsBeyondTheFifoAreLostWithCodeNine)
{
    in_float([&] {
        V17TX *m = V17TX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        // 150 symbols are more than the FIFO holds. The first block is all training and takes none
        // out, so afterwards the count equals the size.
        std::vector<int16_t> symbols(150, 5);
        float out[V17TX_MAX_SAMPLES];
        int n = 150;
        const uint32_t status = V17TX_modem(m, symbols.data(), out, &n);
        EXPECT_EQ(status & FAX_STATUS_CODE, V17TX_CODE_OVERFLOW);
        EXPECT_NE(status & FAX_STATUS_EVENT, 0u);
        EXPECT_EQ(m->protocol->fifo->count, m->protocol->fifo->cfg.size);
        V17TX_delete(m);
    });
}

TEST_F(FaxV17, ARateOutsideTheTableIsAnErrorAndRunsAt14400)
{
    in_float([&] {
        FAX_TX_CONFIG t = V17TX_CFG;
        t.bitRate = 4800;
        V17TX *m = V17TX_create(nullptr, &t);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(V17TX_status_word(m) & FAX_STATUS_CODE, V17TX_CODE_BAD_STATE);
        EXPECT_NE(V17TX_status_word(m) & FAX_STATUS_EVENT, 0u);
        // The error is reported, yet the modem exists and its status gives the rate it really
        // uses.
        FAX_MODEM_STATUS st;
        EXPECT_EQ(V17TX_status(m, &st), 1);
        EXPECT_EQ(st.txRate, 14400);
        EXPECT_EQ(V17TX_status(m, nullptr), 0);
        EXPECT_EQ(V17TX_control(m, nullptr), 0);
        V17TX_delete(m);
    });
}

TEST_F(FaxV17, AFailedAllocationAtEachStepAnswersNullAndFreesWhatItTook)
{
    for (int k = 0; k < 10; ++k) {
        // The reset comes before failAfter is set, so each round counts its own allocations and
        // frees.
        fake_core_reset();
        fake_core_state.failAfter = k;
        // Delete gets either null or a whole modem. At a k that no allocation reaches, the create
        // succeeds and the count checks delete alone.
        in_float([&] { V17TX_delete(V17TX_create(nullptr, nullptr)); });
        EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << k;
    }
    fake_core_reset();
}

// Create, long training, short training, restart and delete in a loop:
// nothing is left behind (the fixture counts, the sanitizers watch).
TEST_F(FaxV17, LongAndShortTrainingsAndRestartsLeaveNothingBehind)
{
    in_float([&] {
        for (int round = 0; round < 3; ++round) {
            V17TX *m = V17TX_create(nullptr, nullptr);
            ASSERT_NE(m, nullptr);
            // 85 blocks are 4080 symbols, so the restart hits a modem in the data state, with no
            // stop before it.
            send(m, 85);
            m->cfg.spare = 1;
            FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 60000, 1.0f, 0, 0};
            ASSERT_EQ(V17TX_control(m, &restart), 1);
            EXPECT_EQ(m->protocol->state, V17TX_START);
            send(m, 22);
            // 22 blocks are 1056 symbols, enough for the short training's 918. The value is 918
            // and not 3920 + 918, so the restart counts from zero.
            EXPECT_EQ(m->signal->training, 918);
            V17TX_delete(m);
        }
    });
}

} // namespace
