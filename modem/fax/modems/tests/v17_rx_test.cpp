// The V.17 receiver on its own and with our transmitter: both our halves
// at every rate, a short training after a long one (ours and spandsp's
// transmitter, every bit right from the first), a short training with
// nothing stored (no unwritten memory read: the same output whatever fresh
// memory holds), the bridge's local detector, the start state's tone
// detector, rates outside the table, carrier lost in training, allocation
// failures, and the trellis decoder's gain over nearest-point decisions at
// 14400.
#include "modems/tests/v17_traits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

class FaxV17Rx : public fax_test::FaxKernelTest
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

const int kRates[] = {14400, 12000, 9600, 7200};

// Our transmitter: `seconds` of data from `source`, then stopped and run
// out to idle, and a little silence; appended to `pcm`.
void transmit(V17TX *m, double seconds, const qam_link::BitSource &source, int bits,
              std::vector<int16_t> &pcm)
{
    float out[V17TX_MAX_SAMPLES];
    int16_t line[V17TX_MAX_SAMPLES];
    int16_t symbols[V17_SYMBOLS_PER_BLOCK];
    for (int block = 0; block < seconds * 50 || m->protocol->state != V17TX_IDLE; ++block) {
        if (block == static_cast<int>(seconds * 50)) {
            FAX_MODEM_CONTROL stop = {FAX_CONTROL_STOP, 60000, 1.0f, 0, 0};
            V17TX_control(m, &stop);
        }
        const int room =
            m->protocol->stop ? 0 : m->protocol->fifo->cfg.size - m->protocol->fifo->count;
        int n = room < V17_SYMBOLS_PER_BLOCK ? room : V17_SYMBOLS_PER_BLOCK;
        for (int i = 0; i < n; ++i)
            symbols[i] = fax_line::pack(source, bits);
        V17TX_modem(m, symbols, out, &n);
        faxdsp::UTL_scale_fix(qam_link::kLineGain, out, line, n);
        pcm.insert(pcm.end(), line, line + n);
    }
    pcm.insert(pcm.end(), 1600, 0);
}

// Our receiver over samples; answers the bits and each block's status
// word.
struct Heard {
    std::vector<int> bits;
    std::vector<uint32_t> words;
    bool trained = false;
};

void receive(V17RX *m, const std::vector<int16_t> &pcm, size_t from, size_t to, int bits, Heard &h)
{
    int16_t symbols[V17RX_MAX_SYMBOLS + 8];
    for (size_t at = from; at + 160 <= to; at += 160) {
        for (int16_t &s : symbols)
            s = -7;
        const std::vector<float> x = fax_test::to_float(pcm.data() + at, 160);
        int n = 160;
        const uint32_t status = V17RX_modem(m, symbols, x.data(), &n);
        h.trained = h.trained || (status & FAX_STATUS_DATA);
        h.words.push_back(V17RX_status_word(m));
        for (int i = V17RX_MAX_SYMBOLS; i < V17RX_MAX_SYMBOLS + 8; ++i)
            EXPECT_EQ(symbols[i], -7) << "written beyond the interface layer's buffer";
        for (int i = 0; i < n; ++i)
            fax_line::unpack(symbols[i], bits, [&](int b) { h.bits.push_back(b); });
    }
}

// A long training and data, then a restart of both halves for a short
// training (the 74, 98, 122 and 146 controls) and more data: our receiver
// takes both parts from our transmitter or spandsp's.
TEST_F(FaxV17Rx, LongThenShortTrainingFromOursAndSpandspsTransmitter)
{
    for (int code : {146, 122, 98, 74})
        for (bool spandsp : {false, true}) {
            SCOPED_TRACE(testing::Message() << code << (spandsp ? " spandsp" : " ours"));
            int32_t rate = 0;
            int shortTraining = 0;
            ASSERT_EQ(V17_modulation(code, &rate, &shortTraining), 1);
            const int bits = V17::bits(rate);
            fax_line::Bert bert;
            std::vector<int> sent[2];
            int part = 0;
            const qam_link::BitSource source = [&] {
                sent[part].push_back(bert.get());
                return sent[part].back();
            };
            std::vector<int16_t> pcm;
            size_t restartAt = 0;
            if (spandsp) {
                qam_link::BitSource s = source;
                v17_tx_state_t *tx = v17_tx_init(nullptr, rate, 0, qam_link::get_bit, &s);
                pcm.resize(8000 * 3);
                for (size_t at = 0; at < pcm.size(); at += 160)
                    v17_tx(tx, pcm.data() + at, 160);
                pcm.insert(pcm.end(), 1600, 0);
                restartAt = pcm.size();
                part = 1;
                v17_tx_restart(tx, rate, 0, 1);
                pcm.resize(restartAt + 8000 * 3);
                for (size_t at = restartAt; at + 160 <= pcm.size(); at += 160)
                    v17_tx(tx, pcm.data() + at, 160);
                v17_tx_free(tx);
            } else {
                in_float([&] {
                    faxdsp::tx_gain = 1.0f;
                    FAX_TX_CONFIG config = V17::tx_config();
                    config.bitRate = static_cast<int16_t>(rate);
                    V17TX *m = V17TX_create(nullptr, &config);
                    ASSERT_NE(m, nullptr);
                    transmit(m, 2.5, source, bits, pcm);
                    restartAt = pcm.size();
                    part = 1;
                    m->cfg.spare = shortTraining;
                    FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 60000, 1.0f, 0, 0};
                    V17TX_control(m, &restart);
                    transmit(m, 3, source, bits, pcm);
                    V17TX_delete(m);
                });
            }
            Heard heard[2];
            in_float([&] {
                FAX_RX_CONFIG config = V17RX_CFG;
                config.bitRate = rate;
                V17RX *m = V17RX_create(nullptr, &config);
                ASSERT_NE(m, nullptr);
                receive(m, pcm, 0, restartAt, bits, heard[0]);
                m->cfg.spare = shortTraining;
                FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 60000, 0, 0, 0};
                V17RX_control(m, &restart);
                EXPECT_EQ(m->protocol->state, V17RX_START);
                receive(m, pcm, restartAt, pcm.size(), bits, heard[1]);
                V17RX_delete(m);
            });
            for (int p = 0; p < 2; ++p) {
                SCOPED_TRACE(p);
                EXPECT_TRUE(heard[p].trained);
                // spandsp's transmitter is cut off mid-data (its last
                // symbols never leave its filter); from the first bit on
                // every bit is right, after the short training too.
                const std::vector<int> &want = sent[p];
                const std::vector<int> &got = heard[p].bits;
                const size_t tail = spandsp ? 4 * V17_SYMBOLS_PER_BLOCK * bits : 0;
                ASSERT_GE(got.size() + tail, want.size());
                ASSERT_GT(want.size(), tail + static_cast<size_t>(rate / 2));
                long bad = 0;
                for (size_t i = 0; i + tail < want.size(); ++i)
                    bad += got[i] != want[i];
                EXPECT_EQ(bad, 0);
            }
        }
}

// With nothing stored (a short training as the first receive of a call)
// the receiver keeps its initial taps: what fresh memory held changes
// nothing.
TEST_F(FaxV17Rx, AShortTrainingWithNothingStoredReadsNoUnwrittenMemory)
{
    std::vector<int16_t> pcm;
    in_float([&] {
        FAX_TX_CONFIG config = V17::tx_config();
        config.spare = 1;
        V17TX *m = V17TX_create(nullptr, &config);
        ASSERT_NE(m, nullptr);
        fax_line::Bert bert;
        transmit(
            m, 1.5, [&] { return bert.get(); }, 6, pcm);
        V17TX_delete(m);
    });
    Heard heard[2];
    for (int run = 0; run < 2; ++run) {
        fake_core_reset();
        fake_core_state.fill = run == 0 ? 0x55 : 0xaa;
        in_float([&] {
            FAX_RX_CONFIG config = V17RX_CFG;
            config.spare = 1;
            V17RX *m = V17RX_create(nullptr, &config);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->signal->stored, 0);
            receive(m, pcm, 0, pcm.size(), 6, heard[run]);
            V17RX_delete(m);
        });
    }
    fake_core_state.fill = 0;
    EXPECT_EQ(heard[0].words, heard[1].words);
    EXPECT_EQ(heard[0].bits, heard[1].bits);
}

// The bridge after a long training, from our transmitter and spandsp's at
// every rate: the decoder's local detector recognises its pattern (the
// first twelve symbols bring its descrambler in step; a pattern a further
// eight), and its local generator gives the transmitter's bridge dibits.
TEST_F(FaxV17Rx, TheLocalDetectorRecognisesTheBridgeOfBothTransmitters)
{
    for (int rate : kRates)
        for (bool spandsp : {false, true}) {
            SCOPED_TRACE(testing::Message() << rate << (spandsp ? " spandsp" : " ours"));
            const int bits = V17::bits(rate);
            fax_line::Bert bert;
            const qam_link::BitSource source = [&] { return bert.get(); };
            std::vector<int16_t> pcm;
            if (spandsp) {
                pcm = qam_link::spandsp_transmit<V17>(rate, 2.5, source);
            } else {
                in_float([&] {
                    FAX_TX_CONFIG config = V17::tx_config();
                    config.bitRate = static_cast<int16_t>(rate);
                    V17TX *m = V17TX_create(nullptr, &config);
                    ASSERT_NE(m, nullptr);
                    transmit(m, 1, source, bits, pcm);
                    V17TX_delete(m);
                });
            }
            in_float([&] {
                FAX_RX_CONFIG config = V17RX_CFG;
                config.bitRate = rate;
                V17RX *m = V17RX_create(nullptr, &config);
                ASSERT_NE(m, nullptr);
                Heard heard;
                receive(m, pcm, 0, pcm.size(), bits, heard);
                EXPECT_TRUE(heard.trained);
                const int patterns = (V17_BRIDGE_SYMBOLS - 1 - 12) / 8;
                EXPECT_GE(m->signal->slicing.dec.bridgeFound, patterns);
                EXPECT_LE(m->signal->slicing.dec.bridgeFound, patterns + 1);
                int16_t dibits[8];
                faxdsp::SGD_symbol_gen(m->signal->slicing.dec.sgd, dibits, 8);
                for (int n = 0; n < 8; ++n)
                    EXPECT_EQ(dibits[n], (V17_BRIDGE_PATTERN >> (14 - 2 * n)) & 3) << n;
                V17RX_delete(m);
            });
        }
}

// Before the training the receiver takes no signal that lacks the
// alternations' two lines for its carrier: an answer tone, the V.21
// channel-2 flags and the echo-protection tone leave it in its start
// state with the carrier bit clear; the alternations after them train it.
TEST_F(FaxV17Rx, TheStartTakesOnlyTheAlternationsForItsCarrier)
{
    std::vector<int16_t> pcm;
    for (int n = 0; n < 8000; ++n) // 1 s of 2100 Hz
        pcm.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 2100 * n / 8000)));
    {
        int ones = 0;
        auto flags = [](void *user) {
            int &k = *static_cast<int *>(user);
            return (0x7e >> (k++ & 7)) & 1;
        };
        fsk_tx_state_t *fsk = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], flags, &ones);
        std::vector<int16_t> v21(8000);
        fsk_tx(fsk, v21.data(), static_cast<int>(v21.size()));
        fsk_tx_free(fsk);
        pcm.insert(pcm.end(), v21.begin(), v21.end());
    }
    pcm.insert(pcm.end(), 800, 0);
    const size_t foreign = pcm.size();
    fax_line::Bert bert;
    in_float([&] {
        FAX_TX_CONFIG config = V17TX_CFG; // with the echo-protection tone
        V17TX *m = V17TX_create(nullptr, &config);
        ASSERT_NE(m, nullptr);
        transmit(
            m, 1, [&] { return bert.get(); }, 6, pcm);
        V17TX_delete(m);
    });
    // The tone ends 48 + 480 symbols after the transmitter's start.
    const size_t tep = foreign + (V17_SILENCE_SYMBOLS + V17_TEP_SYMBOLS) * 10 / 3;
    in_float([&] {
        V17RX *m = V17RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        Heard heard;
        receive(m, pcm, 0, tep - tep % 160, 6, heard);
        for (uint32_t w : heard.words) {
            EXPECT_EQ(w & FAX_STATUS_CARRIER, 0u);
            EXPECT_EQ(w & FAX_STATUS_CODE, V17RX_CODE_START);
        }
        EXPECT_EQ(m->protocol->state, V17RX_START);
        receive(m, pcm, tep - tep % 160, pcm.size(), 6, heard);
        EXPECT_TRUE(heard.trained);
        V17RX_delete(m);
    });
}

TEST_F(FaxV17Rx, ARateOutsideTheTableIsCodeThreeAndRunsAt14400)
{
    in_float([&] {
        FAX_RX_CONFIG config = V17RX_CFG;
        config.bitRate = 4800;
        V17RX *m = V17RX_create(nullptr, &config);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(V17RX_status_word(m) & FAX_STATUS_CODE, V17RX_CODE_BAD_STATE);
        EXPECT_NE(V17RX_status_word(m) & FAX_STATUS_EVENT, 0u);
        EXPECT_EQ(V17RX_status_word(m) & 0xff00u, FAX_STATUS_CREATED_RX | FAX_STATUS_EVENT);
        FAX_MODEM_STATUS st;
        EXPECT_EQ(V17RX_status(m, &st), 1);
        EXPECT_EQ(st.rxRate, 14400);
        EXPECT_EQ(V17RX_status(m, nullptr), 0);
        EXPECT_EQ(V17RX_control(m, nullptr), 0);
        V17RX_delete(m);
    });
}

// The SNR estimate is held to 0 … 100 dB whatever the equaliser's error
// measure holds, and clipped full-scale input leaves it a number.
TEST_F(FaxV17Rx, TheSnrEstimateIsHeldToZeroToAHundredDecibels)
{
    in_float([&] {
        V17RX *m = V17RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        float &mse = m->signal->slicing.equaliser.mse;
        const float cases[][2] = {{std::numeric_limits<float>::quiet_NaN(), 0},
                                  {std::numeric_limits<float>::infinity(), 0},
                                  {1e9f, 0},
                                  {0, 100},
                                  {-1, 100}};
        for (const auto &c : cases) {
            mse = c[0];
            EXPECT_EQ(GetSNRV17(m), c[1]) << c[0];
        }
        mse = 0.4f; // 20 dB below the 14400 points' mean power of about 41
        EXPECT_NEAR(GetSNRV17(m), 20, 0.2);
        std::vector<int16_t> clipped(8000 * 2);
        for (size_t i = 0; i < clipped.size(); ++i)
            clipped[i] = (i / 3) % 2 ? 32767 : -32768;
        Heard h;
        receive(m, clipped, 0, clipped.size(), 6, h);
        FAX_MODEM_STATUS st;
        V17RX_status(m, &st);
        EXPECT_TRUE(std::isfinite(st.snr));
        EXPECT_GE(st.snr, 0.0f);
        EXPECT_LE(st.snr, 100.0f);
        V17RX_delete(m);
    });
}

TEST_F(FaxV17Rx, CarrierLostInTrainingEndsInTheErrorState)
{
    qam_link::BitSource ones = [] { return 1; };
    auto pcm = qam_link::spandsp_transmit<V17>(14400, 1.2, ones);
    pcm.insert(pcm.end(), 8000, 0); // cut inside the conditioning
    Heard h;
    in_float([&] {
        V17RX *m = V17RX_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        receive(m, pcm, 0, pcm.size(), 6, h);
        EXPECT_EQ(m->protocol->state, V17RX_ERROR);
        EXPECT_EQ(V17RX_status_word(m) & FAX_STATUS_CODE, V17RX_CODE_CARRIER_LOST);
        EXPECT_NE(V17RX_status_word(m) & FAX_STATUS_EVENT, 0u);
        V17RX_delete(m);
    });
    EXPECT_FALSE(h.trained);
}

TEST_F(FaxV17Rx, AFailedAllocationAtEachStepAnswersNullAndFreesWhatItTook)
{
    for (int k = 0; k < 12; ++k) {
        fake_core_reset();
        fake_core_state.failAfter = k;
        in_float([&] { V17RX_delete(V17RX_create(nullptr, nullptr)); });
        EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << k;
    }
    fake_core_reset();
}

// At 14400 over white noise, the Viterbi decoder against nearest-point
// decisions with the same differential decoding of the top bits: at the
// SNR where the nearest point reaches a symbol error rate of 1e-3 the
// decoder is at 1e-3 or better 2 dB lower.
TEST_F(FaxV17Rx, TheTrellisDecoderGainsTwoDecibelsAt14400)
{
    const auto rate_at = [](double snrDb, bool viterbi) {
        SMCv17 e;
        SMCv17_init(&e, nullptr);
        SMCv17_set_rate(&e, 3);
        VTB d;
        VTBv17_init(&d, 3);
        // Mean point power of the 128 points.
        double power = 0;
        for (int n = 0; n < 128; ++n) {
            float i, q;
            SMCv17_point(3, n, &i, &q);
            power += i * i + q * q;
        }
        power /= 128;
        const double sigma = std::sqrt(power / std::pow(10.0, snrDb / 10) / 2);
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0, sigma);
        std::vector<int> sent, got;
        int top = 0;
        float pi[1], pq[1];
        int32_t index[1];
        for (int n = 0; n < 20000; ++n) {
            const uint16_t x = static_cast<uint16_t>(random() & 63);
            SMC_BUFFER b = {pi, pq, index, 0, 1};
            SMCv17_encoder_tcm(&e, &b, &x, 1);
            float i = pi[0], q = pq[0];
            for (int t = 0; t < (n * 3) % 4; ++t) {
                const float y = q;
                q = -i;
                i = y;
            }
            i += static_cast<float>(noise(random));
            q += static_cast<float>(noise(random));
            sent.push_back(x);
            if (viterbi) {
                got.push_back(VTB_decoder(&d, i, q));
                continue;
            }
            // The nearest point's index, its top bits differentially decoded.
            int best = 0;
            float bestD = 1e30f;
            for (int p = 0; p < 128; ++p) {
                float a, c;
                SMCv17_point(3, p, &a, &c);
                const float dd = (i - a) * (i - a) + (q - c) * (q - c);
                if (dd < bestD) {
                    bestD = dd;
                    best = p;
                }
            }
            const int now = (best >> 4) & 3;
            got.push_back((VTB_DIFF_TBL[top * 4 + now] << 4) | (best & 15));
            top = now;
        }
        const int delay = viterbi ? 16 : 0;
        long bad = 0;
        for (size_t n = 100; n < got.size(); ++n)
            bad += got[n] != sent[n - delay];
        return static_cast<double>(bad) / static_cast<double>(got.size() - 100);
    };
    double snr = 30;
    while (snr > 10 && rate_at(snr, false) <= 1e-3)
        snr -= 0.5;
    const double decoder = rate_at(snr - 2, true);
    std::printf("14400: nearest point %.1e at %.1f dB; decoder %.1e at %.1f dB\n",
                rate_at(snr, false), snr, decoder, snr - 2);
    EXPECT_LE(decoder, 1e-3);
}

} // namespace
