// The V.27ter halves on their own and against spandsp's transmitter where
// a real signal is needed: the short and long trainings' lengths, the
// scrambler and its guard, carrier lost in training, rates outside the
// table, overflow, the symbol bound, the SNR limits, clipped input,
// allocation failures and restarts at the other rate.
#include "blocks/fax_tables.h"
#include "modems/tests/qam_link.h"
#include "modems/v27_modem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Each test needs the callback in place before it creates a modem, so it is set after the base
// class's own set-up and cleared before the base class's tear-down.
class FaxV27 : public fax_test::FaxKernelTest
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

// A recording of spandsp's V.27ter transmitter sending ones as data, with its training in front.
// The generator writes whole blocks of 160 samples, so seconds * 8000 has to be a multiple of 160:
// 1.5 s gives 12000 samples, 75 blocks. Any other length would let the last call write past the
// vector's end.
std::vector<int16_t> spandsp_v27(int rate, double seconds)
{
    qam_link::BitSource ones = [] { return 1; };
    // The transmitter keeps the address of the local bit source as its user data, so it must be
    // freed before this function returns. The false leaves out the echo protection tone.
    v27ter_tx_state_t *tx = v27ter_tx_init(nullptr, rate, false, qam_link::get_bit, &ones);
    std::vector<int16_t> pcm(static_cast<size_t>(seconds * 8000));
    for (size_t at = 0; at < pcm.size(); at += 160)
        v27ter_tx(tx, pcm.data() + at, 160);
    v27ter_tx_free(tx);
    return pcm;
}

// Only the rate differs from the default record, and it isn't checked here: the test of a rate
// outside the table passes 9600.
FAX_RX_CONFIG rx_at(int rate)
{
    FAX_RX_CONFIG c = V27RX_CFG;
    c.bitRate = rate;
    return c;
}

// Our receiver over a recording; answers the status word of each block.
std::vector<uint32_t> receive(V27RX *m, const std::vector<int16_t> &pcm, int *most = nullptr)
{
    std::vector<uint32_t> words;
    // Eight spare entries follow the permitted maximum. Everything is refilled with -7 before each
    // block, so a symbol written past the maximum shows up in the block that wrote it.
    int16_t symbols[V27RX_MAX_SYMBOLS + 8];
    // Only whole blocks are fed; a tail shorter than 160 samples is dropped.
    for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
        for (int16_t &s : symbols)
            s = -7;
        const std::vector<float> x = fax_test::to_float(pcm.data() + at, 160);
        // On the way in n counts samples, on the way out symbols.
        int n = 160;
        V27RX_modem(m, symbols, x.data(), &n);
        words.push_back(V27RX_status_word(m));
        for (int i = V27RX_MAX_SYMBOLS; i < V27RX_MAX_SYMBOLS + 8; ++i)
            EXPECT_EQ(symbols[i], -7) << "written beyond the interface layer's buffer";
        // The largest count is only ever raised, so the caller has to start it at zero.
        if (most && n > *most)
            *most = n;
    }
    return words;
}

// Quiet, tone, quiet (a block each but the tone's ten), reversals,
// conditioning and eight scrambled ones before the first data symbol.
TEST_F(FaxV27, TheTransmitterSendsItsShortAndLongTrainingsBeforeTheFirstDataSymbol)
{
    // The first term is the twelve blocks of quiet, tone and quiet, at 32 symbols a block for 4800
    // and 24 for 2400. The long training at 4800 comes to 384 + 50 + 1074 + 8 = 1516 symbols, the
    // short one to 464; at 2400 they are 1420 and 368.
    const struct {
        int rate;
        bool shortTraining;
        int symbols;
    } cases[] = {{4800, false, 32 * 12 + 50 + 1074 + 8},
                 {4800, true, 32 * 12 + 14 + 58 + 8},
                 {2400, false, 24 * 12 + 50 + 1074 + 8},
                 {2400, true, 24 * 12 + 14 + 58 + 8}};
    for (const auto &c : cases) {
        in_float([&] {
            FAX_TX_CONFIG t = V27TX_CFG;
            t.bitRate = static_cast<int16_t>(c.rate);
            t.options = c.shortTraining ? static_cast<uint32_t>(FAX_OPTION_SHORT_TRAINING) : 0u;
            V27TX *m = V27TX_create(nullptr, &t);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(V27TX_status_word(m) & 0xff00u, FAX_STATUS_CREATED_TX);
            const int frame = V27TX_FRMSIZE[c.rate == 4800 ? 1 : 0];
            int16_t symbols[V27TX_MAX_SYMBOLS] = {};
            float out[V27TX_MAX_SAMPLES];
            int seen = 0, firstData = -1;
            // Blocks count from 0. 1516 symbols at 32 a block fill 47 blocks and part of another,
            // so block 47 sends the last one. The longest case, 1420 symbols at 24 a block, ends
            // in block 59, the last one this limit allows; a longer training needs a higher limit.
            for (int block = 0; block < 60 && firstData < 0; ++block) {
                // Data offered during the training waits in the FIFO. Offering no more than there
                // is room for keeps the overflow code from replacing the training code expected
                // below.
                const int room = m->protocol->fifo->cfg.size - m->protocol->fifo->count;
                int n = room < frame ? room : frame;
                const uint32_t status = V27TX_modem(m, symbols, out, &n);
                EXPECT_GE(n, 159) << block;
                EXPECT_LE(n, 161) << block;
                if (status & FAX_STATUS_DATA)
                    firstData = block;
                else
                    EXPECT_EQ(status & FAX_STATUS_CODE, V27TX_CODE_TRAINING) << block;
                while (seen < V27TX_DATA && m->protocol->state > seen)
                    ++seen;
            }
            EXPECT_EQ(seen, V27TX_DATA) << c.rate;
            // The block in which the training's last symbol went out.
            EXPECT_EQ(firstData, (c.symbols + frame - 1) / frame - 1)
                << c.rate << " " << c.shortTraining;
            V27TX_delete(m);
        });
    }
}

TEST_F(FaxV27, TheScramblerAndDescramblerUndoEachOtherThroughTheGuard)
{
    // All zeros from a cleared register: the scrambler's output would stay
    // zero; the guard inverts a bit after every 33 repeating ones.
    for (int bits : {2, 3}) {
        const SDMv27_CONFIG c = {static_cast<int16_t>(bits), 0};
        SDMv27 tx, rx;
        ASSERT_EQ(SDMv27_init(&tx, &c), bits);
        ASSERT_EQ(SDMv27_init(&rx, &c), bits);
        // Both calls work in place on words, so the scrambled form is copied out before the
        // descrambler overwrites it.
        std::vector<uint16_t> words(200, 0), sent;
        SDMv27_scrambler(&tx, words.data(), static_cast<int>(words.size()));
        sent = words;
        int ones = 0;
        for (uint16_t w : sent)
            ones += (w & 1) + ((w >> 1) & 1) + ((w >> 2) & 1);
        // Without this check, a scrambler that left the zeros alone would pass the round trip too.
        EXPECT_GT(ones, 0) << bits;
        SDMv27_descrambler(&rx, words.data(), static_cast<int>(words.size()));
        for (size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ(words[i], 0) << bits << " " << i;
    }
    SDMv27 s;
    // Four bits a symbol and a missing record are both refused with 0, where a good record answers
    // its bit count.
    const SDMv27_CONFIG bad = {4, 0};
    EXPECT_EQ(SDMv27_init(&s, &bad), 0);
    EXPECT_EQ(SDMv27_init(&s, nullptr), 0);
}

TEST_F(FaxV27, TheConditioningSequenceIsHalfTurnsAndNoneByTheScrambler)
{
    // Here rate is the row of the pattern tables, not a bit rate.
    for (int rate : {0, 1}) {
        const SDMv27_CONFIG seed = {3, V27_EQCOND_SEED};
        SDMv27 a, b;
        SDMv27_init(&a, &seed);
        SDMv27_init(&b, &seed);
        uint16_t out[64];
        GenEQTrnSequenceV27(&a, rate, out, 64);
        int turns = 0;
        // The second scrambler, from the same seed, is fed one word of three ones per symbol, and
        // bit 2 of its output picks the pattern: 5 (101) expects the alternate one, 3 (011) the
        // carrier. Both registers must advance by three bits a symbol or the sequences part.
        for (int i = 0; i < 64; ++i) {
            uint16_t w = 7;
            SDMv27_scrambler(&b, &w, 1);
            EXPECT_EQ(out[i], (w & 4) ? V27TX_PATTERN_ALT[rate] : V27TX_PATTERN_CARR[rate]);
            turns += out[i] == V27TX_PATTERN_ALT[rate];
        }
        // The turns should be about half of the 64 symbols; 17 to 47 are accepted.
        EXPECT_GT(turns, 16);
        EXPECT_LT(turns, 48);
    }
}

TEST_F(FaxV27, SymbolsBeyondTheFifoAreLostWithCodeSeven)
{
    in_float([&] {
        V27TX *m = V27TX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        std::vector<int16_t> symbols(150, 5);
        float out[V27TX_MAX_SAMPLES];
        int n = 150;
        const uint32_t status = V27TX_modem(m, symbols.data(), out, &n);
        EXPECT_EQ(status & FAX_STATUS_CODE, V27TX_CODE_OVERFLOW);
        EXPECT_NE(status & FAX_STATUS_EVENT, 0u);
        // The first block belongs to the training and draws nothing from the FIFO, so it is still
        // full after the call.
        EXPECT_EQ(m->protocol->fifo->count, m->protocol->fifo->cfg.size);
        V27TX_delete(m);
    });
}

// The default transmit record asks for 9600, which the interface layer
// narrows: on its own the transmitter reports it and runs at 2400.
TEST_F(FaxV27, ARateOutsideTheTableIsAnErrorAndRunsAtTheFirstRow)
{
    in_float([&] {
        V27TX *tx = V27TX_create(nullptr, nullptr);
        ASSERT_NE(tx, nullptr);
        EXPECT_EQ(V27TX_status_word(tx) & FAX_STATUS_CODE, V27TX_CODE_BAD_STATE);
        EXPECT_NE(V27TX_status_word(tx) & FAX_STATUS_EVENT, 0u);
        FAX_MODEM_STATUS st;
        ASSERT_EQ(V27TX_status(tx, &st), 1);
        EXPECT_EQ(st.txRate, 2400);
        V27TX_delete(tx);
        const FAX_RX_CONFIG r = rx_at(9600);
        V27RX *rx = V27RX_create(nullptr, &r);
        ASSERT_NE(rx, nullptr);
        EXPECT_EQ(V27RX_status_word(rx) & FAX_STATUS_CODE, V27RX_CODE_BAD_STATE);
        EXPECT_NE(V27RX_status_word(rx) & FAX_STATUS_EVENT, 0u);
        ASSERT_EQ(V27RX_status(rx, &st), 1);
        EXPECT_EQ(st.rxRate, 2400);
        EXPECT_EQ(V27RX_status(rx, nullptr), 0);
        EXPECT_EQ(V27RX_control(rx, nullptr), 0);
        EXPECT_EQ(V27RX_status(nullptr, &st), 0);
        V27RX_delete(rx);
    });
}

TEST_F(FaxV27, TheSnrEstimateIsHeldToZeroToAHundredDecibels)
{
    in_float([&] {
        V27RX *m = V27RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        // The expected values fit 10 * log10((9 - e) / e). An error of 0.9 gives 8.1 / 0.9 = 9, or
        // 9.54 dB; 8 gives 1 / 8, about -9 dB, held to 0; at 9 and above no positive ratio is
        // left. A NaN has to come out as 0 and not pass through.
        const struct {
            float e, snr;
        } cases[] = {{0.0f, 100.0f}, {9.0f, 0.0f}, {40.0f, 0.0f},
                     {NAN, 0.0f},    {8.0f, 0.0f}, {0.9f, 9.54f}};
        for (const auto &c : cases) {
            m->signal->equaliser.mse = c.e;
            const float snr = GetSNRV27(m);
            EXPECT_FALSE(std::isnan(snr)) << c.e;
            EXPECT_NEAR(snr, c.snr, 0.01f) << c.e;
        }
        V27RX_delete(m);
    });
}

TEST_F(FaxV27, CarrierLostInTrainingEndsInTheErrorState)
{
    // The cuts fall at samples 480 and 2400, the starts of blocks 3 and 15.
    for (double cut : {0.06, 0.3}) { // in the reversals, in the conditioning
        std::vector<int16_t> pcm = spandsp_v27(4800, 1.5);
        for (size_t i = static_cast<size_t>(cut * 8000); i < pcm.size(); ++i)
            pcm[i] = 0;
        in_float([&] {
            V27RX *m = V27RX_create(nullptr, nullptr);
            ASSERT_NE(m, nullptr);
            const auto words = receive(m, pcm);
            bool lost = false;
            // The code and the event bit have to appear in the same status word. Any block will
            // do, as the loss is noticed some time after the cut.
            for (uint32_t w : words)
                if ((w & FAX_STATUS_CODE) == V27RX_CODE_CARRIER_LOST && (w & FAX_STATUS_EVENT))
                    lost = true;
            EXPECT_TRUE(lost) << cut;
            EXPECT_EQ(m->protocol->state, V27RX_ERROR) << cut;
            EXPECT_EQ(words.back() & (FAX_STATUS_CARRIER | FAX_STATUS_DATA), 0u) << cut;
            V27RX_delete(m);
        });
    }
}

TEST_F(FaxV27, NoBlockGivesMoreThanTheInterfaceLayersFiftySymbols)
{
    const std::vector<int16_t> pcm = spandsp_v27(4800, 3.0);
    in_float([&] {
        V27RX *m = V27RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        int most = 0;
        receive(m, pcm, &most);
        // At 4800 bit/s and three bits a symbol, 20 ms holds 32 symbols. The lower bound proves
        // that data was delivered, so the upper one isn't met by a receiver that stayed silent.
        EXPECT_GE(most, 32);
        EXPECT_LE(most, V27RX_MAX_SYMBOLS);
        V27RX_delete(m);
    });
}

TEST_F(FaxV27, ClippedFullScaleInputGivesNoNan)
{
    for (int rate : {4800, 2400}) {
        std::vector<int16_t> pcm = spandsp_v27(rate, 2.0);
        // Zero samples go to -32768 as well, so even silence becomes full scale.
        for (int16_t &v : pcm)
            v = static_cast<int16_t>(v > 0 ? 32767 : -32768);
        in_float([&] {
            const FAX_RX_CONFIG c = rx_at(rate);
            V27RX *m = V27RX_create(nullptr, &c);
            ASSERT_NE(m, nullptr);
            receive(m, pcm);
            FAX_MODEM_STATUS st;
            ASSERT_EQ(V27RX_status(m, &st), 1);
            EXPECT_FALSE(std::isnan(st.snr));
            EXPECT_FALSE(std::isnan(st.level));
            // The gain and the equaliser's coefficients carry over from block to block, so a
            // single NaN in them would spoil every later one.
            EXPECT_FALSE(std::isnan(m->signal->agc.gain));
            EXPECT_FALSE(std::isnan(m->signal->equaliser.mse));
            for (int i = 0; i < faxdsp::V27RX_FSE_FILT_LEN; ++i)
                EXPECT_FALSE(std::isnan(m->signal->equaliser.coefI[i])) << i;
            V27RX_delete(m);
        });
    }
}

TEST_F(FaxV27, AFailedAllocationAtEachStepAnswersNullAndFreesWhatItTook)
{
    // The failure is armed once for both creates. Whichever create fails hands null to its delete,
    // so both deletes have to accept null.
    for (int k = 0; k < 12; ++k) {
        fake_core_reset();
        fake_core_state.failAfter = k;
        in_float([&] {
            V27RX *rx = V27RX_create(nullptr, nullptr);
            V27TX *tx = V27TX_create(nullptr, nullptr);
            V27RX_delete(rx);
            V27TX_delete(tx);
        });
        EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << k;
    }
    fake_core_reset();
}

// Create, train, data, restart and delete in a loop: nothing is left
// behind (the fixture counts, the sanitizers watch).
TEST_F(FaxV27, ARestartAtTheOtherRateTrainsAgainAtIt)
{
    std::vector<int16_t> first = spandsp_v27(4800, 1.5), second = spandsp_v27(2400, 1.5);
    in_float([&] {
        V27RX *m = V27RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        // The second round starts from a record that has already been restarted and created again,
        // so state left over from the first round would show here.
        for (int round = 0; round < 2; ++round) {
            const auto a = receive(m, first);
            EXPECT_NE(a.back() & FAX_STATUS_DATA, 0u);
            // Everything but the restart flag and the new rate stays zero.
            FAX_MODEM_CONTROL c = {};
            c.flags = FAX_CONTROL_RESTART;
            c.requestedRate = 2400;
            ASSERT_EQ(V27RX_control(m, &c), 1);
            EXPECT_EQ(m->protocol->state, V27RX_START);
            EXPECT_EQ(V27RX_status_word(m) & FAX_STATUS_CODE, V27RX_CODE_START);
            const auto b = receive(m, second);
            EXPECT_NE(b.back() & FAX_STATUS_DATA, 0u);
            FAX_MODEM_STATUS st;
            V27RX_status(m, &st);
            EXPECT_EQ(st.rxRate, 2400);
            EXPECT_GT(st.snr, 20.0f);
            const FAX_RX_CONFIG again = rx_at(4800);
            // Creating on an existing record reuses it, so there is one delete at the end, after
            // both rounds.
            m = V27RX_create(m, &again); // a new create on the record
            ASSERT_NE(m, nullptr);
        }
        V27RX_delete(m);
    });
}

} // namespace
