// Our V.17 halves against spandsp's at every rate: a long training with
// and without the talker-echo-protection tone both ways, TCF zeros from
// the first data bit, a short training after a long one, and the bert
// pattern error-free for 60 s.
#include "modems/tests/v17_traits.h"

#include <gtest/gtest.h>

namespace
{

// Runs V.17 signal from one modem into the other through a sample buffer and compares the bits the
// receiver delivers with those the transmitter drew. Record wraps both the bit source and the
// sink, so the two lists line up from index 0. The first two tests go through the qam_link
// helpers; the later ones drive V17TX directly through transmit(), because they set the tone, the
// zeros and the restart themselves. The callback pUFCallback is shared state: it goes in after the
// base SetUp and comes out before the base TearDown.
class V17Spandsp : public fax_test::FaxKernelTest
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

// Bits sent and received, compared from the first data bit on.
struct Record {
    std::vector<int> sent, got;
    // The returned function holds a pointer to this Record and a copy of `from`, so the Record
    // must stay where it is while the transmitter runs. A bit is logged when it is drawn, which is
    // why `sent` may end up longer than `got`.
    qam_link::BitSource source(const qam_link::BitSource &from)
    {
        return [this, from] {
            const int b = from();
            sent.push_back(b);
            return b;
        };
    }
    qam_link::BitSink sink()
    {
        return [this](int b) { got.push_back(b); };
    }
    // Answers -1, not a count, when fewer than `least` bits arrived or more arrived than were
    // drawn, so a receiver that delivered nothing cannot pass as error-free. Otherwise it counts
    // mismatches by index: a single lost bit shifts all that follows and shows as many errors.
    long errors(size_t least) const
    {
        if (got.size() < least || got.size() > sent.size())
            return -1;
        long bad = 0;
        for (size_t i = 0; i < got.size(); ++i)
            bad += got[i] != sent[i];
        return bad;
    }
};

const int kRates[] = {14400, 12000, 9600, 7200};

TEST_F(V17Spandsp, OurTransmitterTrainsSpandspAndSendsTheBertPatternWithoutError)
{
    for (int rate : kRates) {
        SCOPED_TRACE(rate);
        fax_line::Bert bert;
        Record r;
        const auto pcm =
            qam_link::ours_transmit<V17>(rate, 62, r.source([&] { return bert.get(); }));
        const auto got = qam_link::spandsp_receive<V17>(rate, pcm, r.sink());
        EXPECT_TRUE(got.trained);
        // At 14400 this asks for 864000 bits, all of them equal to what was sent.
        EXPECT_EQ(r.errors(static_cast<size_t>(60 * rate)), 0);
    }
}

TEST_F(V17Spandsp, OurReceiverTrainsOnSpandspAndDeliversFromTheFirstDataSymbol)
{
    for (int rate : kRates)
        for (bool tep : {true, false}) {
            SCOPED_TRACE(testing::Message() << rate << (tep ? " tone" : " no tone"));
            fax_line::Bert bert;
            Record r;
            const auto pcm = qam_link::spandsp_transmit<V17>(
                rate, tep ? 5 : 62, r.source([&] { return bert.get(); }), tep);
            const auto got = qam_link::ours_receive<V17>(rate, pcm, r.sink());
            ASSERT_TRUE(got.trained);
            // Codes 9, 8, 7 and 6 from 7200 to 14400 bit/s.
            EXPECT_EQ(got.trainedStatus & FAX_STATUS_CODE,
                      static_cast<uint32_t>(V17RX_CODE_TRAINED_7200 - (rate - 7200) / 2400));
            EXPECT_EQ(got.trainedStatus & FAX_STATUS_POOR_SIGNAL, 0u);
            EXPECT_GT(got.snr, 30.0f);
            // The run with the tone is the short one: at 14400 it needs 28800 bits, the run
            // without it 864000.
            EXPECT_EQ(r.errors(static_cast<size_t>((tep ? 2 : 60) * rate)), 0);
        }
}

// Our transmitter from `config`: `seconds` of data from `source`, then
// stopped and run out to idle; the samples are appended to `pcm`.
void transmit(V17TX *m, double seconds, const qam_link::BitSource &source, int bits,
              std::vector<int16_t> &pcm)
{
    float out[V17TX_MAX_SAMPLES];
    int16_t line[V17TX_MAX_SAMPLES];
    int16_t symbols[V17_SYMBOLS_PER_BLOCK];
    // A block is 20 ms, so 2 seconds are blocks 0 to 99. The second condition keeps the loop going
    // after that until the modem has sent its trailer and reached idle; the first lets it start on
    // a modem that is idle before a restart takes effect.
    for (int block = 0; block < seconds * 50 || m->protocol->state != V17TX_IDLE; ++block) {
        // Equality makes the stop go out once, at block 100 for 2 seconds, before that block is
        // computed.
        if (block == static_cast<int>(seconds * 50)) {
            FAX_MODEM_CONTROL stop = {FAX_CONTROL_STOP, 60000, 1.0f, 0, 0};
            V17TX_control(m, &stop);
        }
        // Nothing is offered once stopped.
        const int room =
            m->protocol->stop ? 0 : m->protocol->fifo->cfg.size - m->protocol->fifo->count;
        // Offering no more than the FIFO's room keeps every drawn bit: a symbol beyond it would be
        // lost and `sent` would no longer match the line.
        int n = room < V17_SYMBOLS_PER_BLOCK ? room : V17_SYMBOLS_PER_BLOCK;
        for (int i = 0; i < n; ++i)
            symbols[i] = fax_line::pack(source, bits);
        // `n` goes in as the number of symbols offered and comes back as the number of samples
        // made, so the lines below must use the new value.
        V17TX_modem(m, symbols, out, &n);
        faxdsp::UTL_scale_fix(qam_link::kLineGain, out, line, n);
        pcm.insert(pcm.end(), line, line + n);
    }
    // Silence after the carrier.
    pcm.insert(pcm.end(), 1600, 0);
}

struct Case {
    const char *name;
    int tep;
    bool zeros;
};

TEST_F(V17Spandsp, LongTrainingsWithAndWithoutTheToneAndTcfZerosFromTheFirstBit)
{
    const Case kCases[] = {{"tone", 1, false}, {"no tone", 0, false}, {"tcf", 1, true}};
    for (int rate : kRates)
        for (const Case &c : kCases) {
            SCOPED_TRACE(testing::Message() << rate << " " << c.name);
            fax_line::Bert bert;
            Record r;
            std::vector<int16_t> pcm;
            in_float([&] {
                faxdsp::tx_gain = 1.0f;
                FAX_TX_CONFIG config = V17TX_CFG;
                config.bitRate = static_cast<int16_t>(rate);
                config.requestedRate = c.tep;
                V17TX *m = V17TX_create(nullptr, &config);
                // ASSERT leaves only the lambda, so after a failed create the code below still
                // runs, with `pcm` empty.
                ASSERT_NE(m, nullptr);
                const qam_link::BitSource zero = [] { return 0; };
                transmit(m, 2, r.source(c.zeros ? zero : [&] { return bert.get(); }),
                         V17::bits(rate), pcm);
                V17TX_delete(m);
            });
            const auto got = qam_link::spandsp_receive<V17>(rate, pcm, r.sink());
            EXPECT_TRUE(got.trained);
            // All the data (then the trailer's bits).
            EXPECT_GE(r.got.size(), r.sent.size());
            // Record::errors() would answer -1 here, since the trailer makes `got` longer than
            // `sent`. The loop stops at the shorter list instead, and the length check above
            // covers missing bits.
            long bad = 0;
            for (size_t i = 0; i < r.got.size() && i < r.sent.size(); ++i)
                bad += r.got[i] != r.sent[i];
            EXPECT_EQ(bad, 0);
        }
}

// A long training, data, idle; then a restart with the short flag (the
// 74, 98, 122 and 146 controls) at the same rate; spandsp's receiver
// restarted for a short training keeps its equaliser and takes the data.
TEST_F(V17Spandsp, AShortTrainingAfterALongOneAtTheSameRate)
{
    for (int code : {74, 98, 122, 146}) {
        SCOPED_TRACE(code);
        int32_t rate = 0;
        int shortTraining = 0;
        ASSERT_EQ(V17_modulation(code, &rate, &shortTraining), 1);
        ASSERT_EQ(shortTraining, 1);
        fax_line::Bert bert;
        Record first, second;
        std::vector<int16_t> pcm;
        // Sample index at which the second transmission begins, behind the first one's carrier and
        // its 1600 zeros.
        size_t restartAt = 0;
        in_float([&] {
            faxdsp::tx_gain = 1.0f;
            FAX_TX_CONFIG config = V17TX_CFG;
            config.bitRate = static_cast<int16_t>(rate);
            V17TX *m = V17TX_create(nullptr, &config);
            ASSERT_NE(m, nullptr);
            transmit(m, 2, first.source([&] { return bert.get(); }), V17::bits(rate), pcm);
            restartAt = pcm.size();
            // The flag has to be in cfg before the restart control, which starts the training
            // over. The same modem and the same bert go on, so the second part continues the
            // pattern where the first left off.
            m->cfg.spare = shortTraining;
            FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 60000, 1.0f, 0, 0};
            V17TX_control(m, &restart);
            transmit(m, 2, second.source([&] { return bert.get(); }), V17::bits(rate), pcm);
            V17TX_delete(m);
        });
        bool trained[2] = {false, false};
        Record *records[2] = {&first, &second};
        int part = 0;
        // The callback below must convert to a plain function pointer and so can capture nothing.
        // It gets its state through this struct; `part` is a pointer so that a change in the loop
        // redirects the bits at once.
        struct Context {
            Record **records;
            int *part;
            bool *trained;
        } context = {records, &part, trained};
        const auto put = [](void *user, int bit) {
            Context *cx = static_cast<Context *>(user);
            if (bit == SIG_STATUS_TRAINING_SUCCEEDED)
                cx->trained[*cx->part] = true;
            if (bit >= 0)
                cx->records[*cx->part]->got.push_back(bit);
        };
        v17_rx_state_t *rx = v17_rx_init(nullptr, rate, put, &context);
        v17_rx_signal_cutoff(rx, -43.0f);
        // A last piece under 160 samples is dropped; it lies within the closing 1600 zeros.
        for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
            // The restart falls on the first block boundary at or after restartAt. With restartAt
            // at 20050 it comes at 20160, so 110 samples of the second transmission have already
            // gone in. `part` changes first, so whatever the restart reports lands in the second
            // record.
            if (part == 0 && at >= restartAt) {
                part = 1;
                v17_rx_restart(rx, rate, 1);
            }
            v17_rx(rx, pcm.data() + at, 160);
        }
        v17_rx_free(rx);
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(p);
            const Record &r = *records[p];
            EXPECT_TRUE(trained[p]);
            EXPECT_GE(r.got.size(), r.sent.size());
            long bad = 0;
            for (size_t i = 0; i < r.got.size() && i < r.sent.size(); ++i)
                bad += r.got[i] != r.sent[i];
            EXPECT_EQ(bad, 0);
        }
    }
}

} // namespace
