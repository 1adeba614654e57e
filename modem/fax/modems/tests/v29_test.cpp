// The V.29 halves on their own and against spandsp's transmitter where a
// real signal is needed: the training's length, carrier lost in training,
// rates outside the table, overflow, the symbol bound, the SNR limits,
// clipped input, allocation failures and restarts at the other rate.
#include "blocks/fax_tables.h"
#include "modems/tests/qam_link.h"
#include "modems/v29_modem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Exercises the V.29 transmitter and receiver separately, feeding the receiver recordings made by
// spandsp where it needs a real carrier. spandsp_v29 makes a recording, receive runs it through a
// receiver in 160-sample blocks and collects the status words, and the tests then judge those
// words together with the modem's own state and signal fields. Creating, running and deleting our
// modems happens inside in_float, while the recordings are made outside it. The fixture sets a
// global callback for each test and clears it again.
class FaxV29 : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = qam_link::usa;
    }
    void TearDown() override
    {
        // The pointer is global, so it is cleared here to keep one test's callback from reaching
        // the next.
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

// The data is all ones, which the V.29 scrambler still turns into a varied signal. Every pass
// writes a full block, so seconds * 8000 must be a multiple of 160: 1.5 s gives 12000 samples, or
// 75 blocks.
std::vector<int16_t> spandsp_v29(int rate, double seconds, bool tep = false)
{
    // spandsp keeps the address of this local as its user pointer, so it must outlive tx.
    qam_link::BitSource ones = [] { return 1; };
    typedef v29_tx_state_t S;
    S *tx = v29_tx_init(nullptr, rate, tep, qam_link::get_bit, &ones);
    std::vector<int16_t> pcm(static_cast<size_t>(seconds * 8000));
    for (size_t at = 0; at < pcm.size(); at += 160)
        v29_tx(tx, pcm.data() + at, 160);
    v29_tx_free(tx);
    return pcm;
}

// Our receiver over a recording; answers the status word of each block.
std::vector<uint32_t> receive(V29RX *m, const std::vector<int16_t> &pcm, int *most = nullptr)
{
    std::vector<uint32_t> words;
    // The eight extra entries are a guard zone. They are refilled with -7 before each block, so an
    // overrun is caught in the block that made it.
    int16_t symbols[V29RX_MAX_SYMBOLS + 8];
    // A last piece shorter than 160 samples is dropped.
    for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
        for (int16_t &s : symbols)
            s = -7;
        const std::vector<float> x = fax_test::to_float(pcm.data() + at, 160);
        // Goes in as the number of samples and comes back as the number of symbols written.
        int n = 160;
        V29RX_modem(m, symbols, x.data(), &n);
        words.push_back(V29RX_status_word(m));
        for (int i = V29RX_MAX_SYMBOLS; i < V29RX_MAX_SYMBOLS + 8; ++i)
            EXPECT_EQ(symbols[i], -7) << "written beyond the interface layer's buffer";
        if (most && n > *most)
            *most = n;
    }
    return words;
}

TEST_F(FaxV29, TheTransmitterTrainsFor608SymbolsBeforeTheFirstDataSymbol)
{
    // The 608 symbols are 48 of quiet, 128 of alternations, 384 of conditioning and 48 of
    // scrambled ones.
    in_float([&] {
        V29TX *m = V29TX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(V29TX_status_word(m) & 0xff00u, FAX_STATUS_CREATED_TX);
        int16_t symbols[V29_SYMBOLS_PER_BLOCK] = {};
        float out[V29TX_MAX_SAMPLES];
        // Blocks of 48 symbols: 12 blocks and 32 symbols of the 13th.
        const int segments[] = {V29TX_QUIET, V29TX_ALTERNATIONS, V29TX_CONDITIONING,
                                V29TX_SCRAMBLED_ONES, V29TX_DATA};
        int spent = 0, seen = 0;
        for (int block = 0; block < 14; ++block) {
            // Offering no more than the fifo has room for keeps the overflow code out of the
            // status, which has to read as training. During training the fifo only fills up.
            const int room = m->protocol->fifo->cfg.size - m->protocol->fifo->count;
            int n = room < 48 ? room : 48;
            const uint32_t status = V29TX_modem(m, symbols, out, &n);
            // 48 symbols at 2400 baud last 20 ms, which is 160 samples at 8000 Hz, give or take
            // one. The call has replaced the symbol count in n by the sample count.
            EXPECT_GE(n, 159);
            EXPECT_LE(n, 161);
            spent += 48;
            // After 12 blocks 576 symbols are spent and the status must still say training. The
            // 13th block reaches 624, past 608, so it already carries data.
            if (spent <= 48 + 128 + 384 + 48) {
                EXPECT_EQ(status & FAX_STATUS_DATA, 0u) << block;
                EXPECT_EQ(status & FAX_STATUS_CODE, V29TX_CODE_TRAINING) << block;
            } else {
                EXPECT_NE(status & FAX_STATUS_DATA, 0u) << block;
            }
            // The state is seen only once per block, so this counts each segment reached or
            // passed. It relies on the state constants rising in the order of the table.
            while (seen < 5 && m->protocol->state >= segments[seen])
                ++seen;
        }
        EXPECT_EQ(seen, 5);
        EXPECT_EQ(m->protocol->state, V29TX_DATA);
        V29TX_delete(m);
    });
}

TEST_F(FaxV29, TheConditioningSequenceStartsFromItsSeed)
{
    uint16_t reg = V29_EQCOND_SEED, out[10];
    // 11 is the value written for a one bit. The first seven outputs are the seed's own bits,
    // 0101010, and the next three are feedback: 0 XOR 1, 1 XOR 0 and 0 XOR 1, all ones.
    GenEQTrnSequenceV29(&reg, 11, out, 10);
    // 0101010: bit 0 first, then bit 0 XOR bit 1 into bit 6.
    const uint16_t want[10] = {0, 11, 0, 11, 0, 11, 0, 11, 11, 11};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], want[i]) << i;
}

TEST_F(FaxV29, SymbolsBeyondTheFifoAreLostWithCodeSeven)
{
    in_float([&] {
        V29TX *m = V29TX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        std::vector<int16_t> symbols(150, 5);
        float out[V29TX_MAX_SAMPLES];
        int n = 150;
        const uint32_t status = V29TX_modem(m, symbols.data(), out, &n);
        EXPECT_EQ(status & FAX_STATUS_CODE, V29TX_CODE_OVERFLOW);
        EXPECT_NE(status & FAX_STATUS_EVENT, 0u);
        // A fifo still full after the call shows that this block, being training, took no data
        // symbols from it.
        EXPECT_EQ(m->protocol->fifo->count, m->protocol->fifo->cfg.size);
        V29TX_delete(m);
    });
}

TEST_F(FaxV29, ARateOutsideTheTableIsAnErrorAndRunsAtTheFirstRow)
{
    in_float([&] {
        // A copy is changed, so the shared default configuration stays as it was for other tests.
        FAX_TX_CONFIG t = V29TX_CFG;
        t.bitRate = 4800;
        V29TX *tx = V29TX_create(nullptr, &t);
        ASSERT_NE(tx, nullptr);
        EXPECT_EQ(V29TX_status_word(tx) & FAX_STATUS_CODE, V29TX_CODE_BAD_STATE);
        EXPECT_NE(V29TX_status_word(tx) & FAX_STATUS_EVENT, 0u);
        FAX_MODEM_STATUS st;
        // The error does not stop creation, so the rate really in use has to be read back from the
        // status.
        ASSERT_EQ(V29TX_status(tx, &st), 1);
        EXPECT_EQ(st.txRate, 9600);
        V29TX_delete(tx);
        FAX_RX_CONFIG r = V29RX_CFG;
        r.bitRate = 14400;
        V29RX *rx = V29RX_create(nullptr, &r);
        ASSERT_NE(rx, nullptr);
        EXPECT_EQ(V29RX_status_word(rx) & FAX_STATUS_CODE, V29RX_CODE_BAD_STATE);
        EXPECT_NE(V29RX_status_word(rx) & FAX_STATUS_EVENT, 0u);
        ASSERT_EQ(V29RX_status(rx, &st), 1);
        EXPECT_EQ(st.rxRate, 9600);
        EXPECT_EQ(V29RX_status(rx, nullptr), 0);
        EXPECT_EQ(V29RX_control(rx, nullptr), 0);
        EXPECT_EQ(V29RX_status(nullptr, &st), 0);
        V29RX_delete(rx);
    });
}

TEST_F(FaxV29, TheSnrEstimateIsHeldToZeroToAHundredDecibels)
{
    in_float([&] {
        V29RX *m = V29RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        // The expected values fit 10 log10((13.5 - e) / e). An error of 1.35 gives a ratio of 9,
        // or 9.54 dB, while 12 gives 0.125, about -9 dB, which is held to 0. At 40 the ratio is
        // negative and has no logarithm, and an error of 0 would be infinite, hence the upper
        // limit.
        const struct {
            float e, snr;
        } cases[] = {{0.0f, 100.0f}, {13.5f, 0.0f}, {40.0f, 0.0f},
                     {NAN, 0.0f},    {12.0f, 0.0f}, {1.35f, 9.54f}};
        for (const auto &c : cases) {
            m->signal->equaliser.mse = c.e;
            const float snr = GetSNRV29(m);
            EXPECT_FALSE(std::isnan(snr)) << c.e;
            EXPECT_NEAR(snr, c.snr, 0.01f) << c.e;
        }
        V29RX_delete(m);
    });
}

TEST_F(FaxV29, CarrierLostInTrainingEndsInTheErrorState)
{
    // The cuts fall at samples 880 and 1600. Training takes 608 symbols at 2400 baud, about 0.253
    // s, so both come before any data.
    for (double cut : {0.11, 0.2}) { // in the epoch search, in the training
        std::vector<int16_t> pcm = spandsp_v29(9600, 1.0);
        for (size_t i = static_cast<size_t>(cut * 8000); i < pcm.size(); ++i)
            pcm[i] = 0;
        in_float([&] {
            V29RX *m = V29RX_create(nullptr, nullptr);
            ASSERT_NE(m, nullptr);
            const auto words = receive(m, pcm);
            // The loss is looked for in every block's word because later words need not repeat the
            // event, whereas the error state must last to the end.
            bool lost = false;
            for (uint32_t w : words)
                if ((w & FAX_STATUS_CODE) == V29RX_CODE_CARRIER_LOST && (w & FAX_STATUS_EVENT))
                    lost = true;
            EXPECT_TRUE(lost) << cut;
            EXPECT_EQ(m->protocol->state, V29RX_ERROR) << cut;
            EXPECT_EQ(words.back() & (FAX_STATUS_CARRIER | FAX_STATUS_DATA), 0u) << cut;
            V29RX_delete(m);
        });
    }
}

TEST_F(FaxV29, NoBlockGivesMoreThanTheInterfaceLayersFiftySymbols)
{
    const std::vector<int16_t> pcm = spandsp_v29(9600, 3.0);
    in_float([&] {
        V29RX *m = V29RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        int most = 0;
        receive(m, pcm, &most);
        // The lower bound proves that full blocks of symbols did arrive; without it a receiver
        // that never trained would pass.
        EXPECT_GE(most, 48);
        EXPECT_LE(most, V29RX_MAX_SYMBOLS);
        V29RX_delete(m);
    });
}

TEST_F(FaxV29, ClippedFullScaleInputGivesNoNan)
{
    std::vector<int16_t> pcm = spandsp_v29(9600, 2.0);
    // Zero samples become -32768 too, so even the silence before the training turns into
    // full-scale input.
    for (int16_t &v : pcm)
        v = static_cast<int16_t>(v > 0 ? 32767 : -32768);
    in_float([&] {
        V29RX *m = V29RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        receive(m, pcm);
        FAX_MODEM_STATUS st;
        ASSERT_EQ(V29RX_status(m, &st), 1);
        EXPECT_FALSE(std::isnan(st.snr));
        EXPECT_FALSE(std::isnan(st.level));
        // The gain and the coefficients carry over from block to block, so a NaN that got into
        // them would still show after the last one.
        EXPECT_FALSE(std::isnan(m->signal->agc.gain));
        EXPECT_FALSE(std::isnan(m->signal->equaliser.mse));
        for (int i = 0; i < faxdsp::V29RX_FSE_FILT_LEN; ++i)
            EXPECT_FALSE(std::isnan(m->signal->equaliser.coefI[i])) << i;
        V29RX_delete(m);
    });
}

TEST_F(FaxV29, AFailedAllocationAtEachStepAnswersNullAndFreesWhatItTook)
{
    for (int k = 0; k < 12; ++k) {
        // Clears the counts and the previous failure point, so each k is balanced by itself.
        fake_core_reset();
        fake_core_state.failAfter = k;
        in_float([&] {
            V29RX *rx = V29RX_create(nullptr, nullptr);
            V29TX *tx = V29TX_create(nullptr, nullptr);
            // Whatever the creates answered is passed on, so both deletes have to accept null.
            V29RX_delete(rx);
            V29TX_delete(tx);
        });
        EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << k;
    }
    // Leaves no pending allocation failure for the teardown or the next test.
    fake_core_reset();
}

// Create, train, data, restart and delete in a loop: nothing is left
// behind (the fixture counts, the sanitizers watch).
TEST_F(FaxV29, ARestartAtTheOtherRateTrainsAgainAtIt)
{
    std::vector<int16_t> first = spandsp_v29(9600, 1.5), second = spandsp_v29(7200, 1.5);
    in_float([&] {
        V29RX *m = V29RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        for (int round = 0; round < 2; ++round) {
            const auto a = receive(m, first);
            // The recording ends with the carrier still on, so the last block must still be in
            // data. The restart therefore interrupts a running receiver.
            EXPECT_NE(a.back() & FAX_STATUS_DATA, 0u);
            FAX_MODEM_CONTROL c = {};
            c.flags = FAX_CONTROL_RESTART;
            c.requestedRate = 7200;
            ASSERT_EQ(V29RX_control(m, &c), 1);
            EXPECT_EQ(m->protocol->state, V29RX_START);
            EXPECT_EQ(V29RX_status_word(m) & FAX_STATUS_CODE, V29RX_CODE_START);
            const auto b = receive(m, second);
            EXPECT_NE(b.back() & FAX_STATUS_DATA, 0u);
            FAX_MODEM_STATUS st;
            V29RX_status(m, &st);
            EXPECT_EQ(st.rxRate, 7200);
            EXPECT_GT(st.snr, 30.0f);
            // Creating on the existing record returns the receiver to the default configuration,
            // ready for the 9600 recording of the second round. The record is reused, so the
            // single delete after the loop is enough.
            m = V29RX_create(m, &V29RX_CFG); // a new create on the record
            ASSERT_NE(m, nullptr);
        }
        V29RX_delete(m);
    });
}

} // namespace
