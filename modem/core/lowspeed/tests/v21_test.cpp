// The V.21 pump against spandsp's V.21 modems (sync mode, in lockstep
// blocks): answering spandsp's caller and calling its answerer, bert bits
// each way clean and through noise, the originating side's silence until
// the far mark, a far end falling silent, the carrier time-out and the
// block lengths the demodulator takes.
#include "lowspeed/bfsk.h"
#include "lowspeed/lowspeed_pumps.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

// spandsp's own V.8 would clash with ours: only the parts needed here.
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/async.h>
#include <spandsp/awgn.h>
#include <spandsp/bert.h>
#include <spandsp/power_meter.h>

#include <spandsp/fsk.h>
}

namespace
{

// Used by the tests that create a pump or a generator. The table test goes without it, since it
// only reads constant arrays.
class V21Test : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

// Our transmit level, 7000 on the 16-bit scale, in spandsp's dBm0.
const float kLevelDbm0 = 20 * std::log10(7000.0f / 32767.0f) + 3.14f;
// At 300 bits a second this makes 600 mark bits per sender.
const int kMarkSeconds = 2; // of mark before the bert bits, each way

// A bit source of mark then bert bits, and a bert sink that skips the
// first bits (the mark and the start).
struct BitStream {
    // A stream belongs to one end of the line, not to one direction: next() supplies what that end
    // sends and put() checks what it receives. This works because both ends send the same pattern
    // and each checker finds its own place in it.
    bert_state_t *tx = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 10);
    bert_state_t *rx = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 10);
    long sent = 0, received = 0;
    ~BitStream()
    {
        bert_free(tx);
        bert_free(rx);
    }
    // Bits 0 to 599 are mark; the pattern starts with bit 600. The count goes up on each call,
    // whichever branch is taken.
    int next() { return sent++ < 300 * kMarkSeconds ? 1 : bert_get_bit(tx); }
    void put(int bit)
    {
        // The first 900 bits, the mark and one second more, are counted but not checked. The bits
        // seen while the receiver is still settling thus do not count as errors.
        if (++received > 300 * (kMarkSeconds + 1))
            bert_put_bit(rx, bit);
    }
    bert_results_t result() const
    {
        bert_results_t r{};
        bert_result(rx, &r);
        return r;
    }
};

// A call holds our pump and spandsp's modem at the far end, joined by two sample paths. spandsp
// keeps the object's address for its callbacks and the destructor frees raw pointers, so a Call
// must be neither copied nor moved.
struct Call {
    // An snrDb of 0 means no noise at all, not equal levels. With 10, the noise in each direction
    // is 10 dB below the signal, from two different seeds.
    explicit Call(bool oursAnswers, int block = 160, float snrDb = 0)
        : n(block), answers(oursAnswers),
          pump(V21_create(8000.0f, oursAnswers ? LS_ROLE_ANSWER : LS_ROLE_ORIGINATE))
    {
        // The caller sends on channel 1 and the answerer on channel 2, and the far end always
        // takes the role opposite to ours. When we answer, it sends on channel 1 and listens on
        // channel 2.
        const int farTx = oursAnswers ? FSK_V21CH1 : FSK_V21CH2;
        const int farRx = oursAnswers ? FSK_V21CH2 : FSK_V21CH1;
        tx = fsk_tx_init(nullptr, &preset_fsk_specs[farTx], getBit, this);
        fsk_tx_power(tx, kLevelDbm0);
        // Sync mode delivers each bit as it is, without looking for start and stop bits.
        rx = fsk_rx_init(nullptr, &preset_fsk_specs[farRx], FSK_FRAME_MODE_SYNC, putBit, this);
        if (snrDb > 0) {
            noiseToUs = awgn_init_dbm0(nullptr, 7, kLevelDbm0 - snrDb);
            noiseToFar = awgn_init_dbm0(nullptr, 11, kLevelDbm0 - snrDb);
        }
    }
    ~Call()
    {
        // The modems go first; the bit streams their callbacks use are members and are destroyed
        // only after this body.
        V21_delete(pump);
        fsk_tx_free(tx);
        fsk_rx_free(rx);
        if (noiseToUs)
            awgn_free(noiseToUs);
        if (noiseToFar)
            awgn_free(noiseToFar);
    }
    static int getBit(void *user) { return static_cast<Call *>(user)->farBits.next(); }
    static void putBit(void *user, int bit)
    {
        // spandsp reports changes such as carrier up or down as negative values through this same
        // callback. They are not data and must not reach the bit count.
        if (bit >= 0)
            static_cast<Call *>(user)->farBits.put(bit);
    }

    // One block each way; the pump's result.
    int step()
    {
        // Stays all zeros when the far end is not sending. Its transmitter is then not run either,
        // so its bit stream stands still.
        std::vector<int16_t> far(n, 0);
        if (farSending)
            fsk_tx(tx, far.data(), n);
        std::vector<float> in(n), out(n);
        for (int i = 0; i < n; ++i)
            in[i] = far[i] + (noiseToUs ? awgn(noiseToUs) : 0);
        // Supplies exactly the number of bits the pump asked for in its previous call. The number
        // starts at 0, so the first call brings none.
        std::vector<uint32_t> bits(asked);
        for (uint32_t &b : bits)
            b = uint32_t(ourBits.next());
        uint32_t got[64] = {};
        uint32_t count = 0;
        // The last argument works both ways: it goes in as the number of bits supplied and comes
        // back as the number wanted next time. The samples are on the 16-bit scale here, not -1 to
        // 1.
        const int32_t status =
            V21_progress(pump, in.data(), out.data(), got, bits.data(), n, n, &count, &asked);
        EXPECT_LE(count, 16u);
        for (uint32_t i = 0; i < count; ++i)
            ourBits.put(int(got[i]));
        std::vector<int16_t> back(n);
        // Summed before the noise is added, so exactly 0 means that the pump itself was silent.
        outputEnergy = 0;
        for (int i = 0; i < n; ++i) {
            outputEnergy += double(out[i]) * out[i];
            // Noise can push a sample past the 16-bit range, where the conversion from float would
            // be undefined, so it is clamped first.
            const float v = out[i] + (noiseToFar ? awgn(noiseToFar) : 0);
            back[i] = int16_t(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
        }
        // Calls putBit during the call for the bits it finds, so farBits is up to date when step
        // returns.
        fsk_rx(rx, back.data(), n);
        ++blocks;
        return status;
    }

    int n;
    bool answers;
    V21Modem *pump;
    fsk_tx_state_t *tx;
    fsk_rx_state_t *rx;
    awgn_state_t *noiseToUs = nullptr, *noiseToFar = nullptr;
    BitStream farBits, ourBits;
    uint32_t asked = 0;
    bool farSending = true;
    double outputEnergy = 0;
    long blocks = 0;
};

// Runs the call for the given seconds of line time; every result 1 once
// connected (0 before).
void run(Call &call, double seconds)
{
    // A part block at the end is dropped: 33 seconds at 160 samples make 1650 blocks.
    const long blocks = long(seconds * 8000 / call.n);
    bool connected = false;
    for (long b = 0; b < blocks; ++b) {
        // The result may go from 0 to 1 once and must then stay. Falling back to 0, or a 2 at any
        // time, fails the block. The ASSERT leaves only this function, so the calling test carries
        // on after a failure.
        const int status = call.step();
        if (status == 1)
            connected = true;
        ASSERT_EQ(status, connected ? 1 : 0) << "block " << b;
    }
    ASSERT_TRUE(connected);
}

// Response of one tabulated filter to a tone, as gain: 0 at a zero, 1 in
// the pass band (the correlators normalised by half their window's sum).
double response(const float *taps, int n, double hz)
{
    // Correlates the taps with a cosine and a sine at hz and returns the magnitude, which does not
    // depend on the filter's delay. At 0 Hz it is the absolute sum of the taps.
    double re = 0, im = 0;
    for (int k = 0; k < n; ++k) {
        re += taps[k] * std::cos(2 * M_PI * hz * k / 8000);
        im += taps[k] * std::sin(2 * M_PI * hz * k / 8000);
    }
    return std::hypot(re, im);
}

TEST(V21Tables, CorrelatorsAndPrefilterAtTheirResponsePoints)
{
    // The sum of a 40-point Hamming window, 0.54 * 40 - 0.46 = 21.14. A windowed cosine or sine
    // has half of that, 10.57, as its gain at its own tone, which is the unit for the checks
    // below.
    double window = 0;
    for (int k = 0; k < 40; ++k)
        window += 0.54 - 0.46 * std::cos(2 * M_PI * k / 39);
    // Each row names a correlator pair, its own tone and the other tone of the same V.21 channel.
    const struct {
        const float *cosine, *sine;
        double hz, other;
    } pairs[] = {{HM_filter1_coef, HM_filter2_coef, 1650, 1850},
                 {HS_filter1_coef, HS_filter2_coef, 1850, 1650},
                 {LM_filter1_coef, LM_filter2_coef, 980, 1180},
                 {LS_filter1_coef, LS_filter2_coef, 1180, 980}};
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.hz);
        // Cosine and sine each see half the window at their own tone, and
        // their energy sum is the same whatever the tone's phase.
        EXPECT_NEAR(response(p.cosine, 40, p.hz) / (window / 2), 1.0, 0.02);
        EXPECT_NEAR(response(p.sine, 40, p.hz) / (window / 2), 1.0, 0.02);
        for (double phase : {0.0, 0.7, 2.1}) {
            // For a tone of this phase the two sums are close to 10.57 times its cosine and sine,
            // up to sign, so their squares add up to 10.57 squared whatever the phase. A detector
            // can therefore use the energy without knowing the phase.
            double c = 0, s = 0;
            for (int k = 0; k < 40; ++k) {
                const double x = std::cos(2 * M_PI * p.hz * k / 8000 + phase);
                c += p.cosine[k] * x;
                s += p.sine[k] * x;
            }
            EXPECT_NEAR((c * c + s * s) / (window * window / 4), 1.0, 0.05);
        }
        // The pair's other tone gives well under a quarter of that.
        EXPECT_LT(response(p.cosine, 40, p.other) / (window / 2), 0.5);
    }
    // The prefilter must block a constant offset completely and 30 Hz by at least 20 dB, yet pass
    // 400 Hz and up within 1%.
    EXPECT_NEAR(response(dcFIRcoef, 71, 0), 0.0, 1e-6);
    for (double hz : {400.0, 1000.0, 2100.0, 3000.0})
        EXPECT_NEAR(response(dcFIRcoef, 71, hz), 1.0, 0.01) << hz;
    EXPECT_LT(response(dcFIRcoef, 71, 30), 0.1);
}

TEST_F(V21Test, CarriesBertBitsCleanBothWaysAgainstSpandsp)
{
    for (bool answers : {true, false})
        for (float snr : {0.0f, 10.0f}) {
            SCOPED_TRACE(testing::Message()
                         << (answers ? "answering" : "originating") << " snr " << snr);
            Call call(answers, 160, snr);
            // 33 seconds: the mark, the second that put() skips, and 30 seconds of pattern, about
            // 9000 bits. The 8000 asked for below leaves room for the time to connect.
            run(call, 30 + kMarkSeconds + 1);
            // farBits holds the errors in what we sent, ourBits those in what we received.
            for (const BitStream *s : {&call.farBits, &call.ourBits}) {
                const bert_results_t r = s->result();
                EXPECT_GT(r.total_bits, 8000);
                // With at most about 9000 checked bits, a rate below 1e-4 allows less than one bad
                // bit. The noisy calls must thus be free of bit errors too, and only resyncs go
                // unchecked there.
                if (snr == 0) {
                    EXPECT_EQ(r.bad_bits, 0);
                    EXPECT_EQ(r.resyncs, 0);
                } else
                    EXPECT_LT(double(r.bad_bits) / r.total_bits, 1e-4);
            }
        }
}

TEST_F(V21Test, OriginatingSideIsSilentUntilFifteenBlocksOfFarMark)
{
    Call call(false);
    call.farSending = false;
    // One second without a far end: no connection, exact zeros on the line and no request for
    // bits.
    for (int b = 0; b < 50; ++b) {
        ASSERT_EQ(call.step(), 0);
        ASSERT_EQ(call.outputEnergy, 0.0);
        ASSERT_EQ(call.asked, 0u);
    }
    call.farSending = true;
    int first = -1;
    // The far end opens with two seconds of mark, so these 30 blocks, 0.6 seconds, contain nothing
    // else.
    for (int b = 0; b < 30 && first < 0; ++b) {
        call.step();
        if (call.outputEnergy > 0)
            first = b;
    }
    // The index starts at 0, so 15 means that fifteen blocks with mark passed in silence. The
    // upper limit allows two blocks more.
    EXPECT_GE(first, 15);
    EXPECT_LE(first, 17);
}

TEST_F(V21Test, AnsweringSideSendsMarkFromItsFirstCall)
{
    Call call(true);
    call.farSending = false;
    EXPECT_EQ(call.step(), 0);
    // A sine of amplitude 7000 has a mean square of 7000 * 7000 / 2. Over 160 samples that is
    // 3.92e9, of which 90% is required.
    EXPECT_GT(call.outputEnergy, 160 * 7000.0 * 7000.0 / 2 * 0.9);
    // Sending alone must not count as a connection, however long it goes on.
    for (int b = 0; b < 100; ++b)
        ASSERT_EQ(call.step(), 0);
}

TEST_F(V21Test, FarEndFallingSilentFailsWithinTwoBlocks)
{
    for (bool answers : {true, false}) {
        Call call(answers);
        run(call, 3);
        call.farSending = false;
        int status = 1;
        // The loop ends at the first result other than 1 or after two blocks, so status must be 2
        // by then. The extra step shows that the failure lasts.
        int b = 0;
        for (; b < 2 && status == 1; ++b)
            status = call.step();
        EXPECT_EQ(status, 2) << answers;
        EXPECT_EQ(call.step(), 2);
        EXPECT_EQ(call.outputEnergy, 0.0) << "a failed pump sends silence";
    }
}

TEST_F(V21Test, FailsAfter255SecondsWithoutTheFarTone)
{
    Call call(false);
    call.farSending = false;
    // 12750 blocks of 20 ms. Each of them must still give 0, and the failure has to come in one of
    // the two blocks after them.
    const long limit = 255L * 8000 / 160;
    for (long b = 0; b < limit; ++b)
        ASSERT_EQ(call.step(), 0) << b;
    int status = 0;
    for (int b = 0; b < 2 && status == 0; ++b)
        status = call.step();
    EXPECT_EQ(status, 2);
}

TEST_F(V21Test, BlockLengthsTheDemodulatorTakes)
{
    // 40 and 256 are the shortest and longest lengths that work; 39 and 257 lie one sample
    // outside.
    const struct {
        int n;
        bool works;
    } cases[] = {{40, true}, {160, true}, {256, true}, {39, false}, {257, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.n);
        Call call(true, c.n);
        const long blocks = long(6.0 * 8000 / c.n);
        int last = 0;
        bool connected = false;
        for (long b = 0; b < blocks; ++b) {
            last = call.step();
            connected = connected || last == 1;
            if (last == 2)
                break;
        }
        // Six seconds carry at most 1800 bits each way. The received counts include the bits that
        // put() does not check, so these limits show that data flows, not that it is right.
        if (c.works) {
            EXPECT_EQ(last, 1);
            EXPECT_GT(call.ourBits.received, 300 * 5);
            EXPECT_GT(call.farBits.received, 300 * 3);
        } else {
            // A wrong length does not show at creation or during the tone search. The pump
            // connects first and then fails.
            EXPECT_EQ(last, 2);
            EXPECT_TRUE(connected) << "the tone was found before the first data block";
        }
    }
}

TEST_F(V21Test, GeneratorTakesOnlyTheBitsItsBufferHolds)
{
    // One bit lasts 8000 / 300 = 26 2/3 samples, so 160 samples take exactly 6 bits.
    BFskSamplesGenerator<float> g(7000.0f, 1180.0f, 980.0f, 300.0f, 8000.0, 400);
    ASSERT_TRUE(g.ok());
    std::vector<uint8_t> bits(1000, 1);
    std::vector<float> out(160);
    // Twice the 400-sample size holds 30 bits of 26 2/3 samples.
    EXPECT_EQ(g.process(bits.data(), 1000, out.data(), 160), 0);
    // More than one block is still stored, so no bits are wanted.
    EXPECT_EQ(g.nofNeededBits(160), 0);
    // Counts the blocks that are filled completely, starting with the one above. 30 bits are 800
    // samples, or five blocks of 160.
    int full = 1;
    while (g.process(bits.data(), 0, out.data(), 160) == 0)
        ++full;
    EXPECT_GE(full, 4);
    EXPECT_LE(full, 5);
    // The underrun block ends in zeros and the buffer is empty.
    EXPECT_EQ(out[159], 0.0f);
    EXPECT_EQ(g.nofNeededBits(160), 6);
    // With nothing stored and no bits given, the result is -1 and the whole block is written as
    // zeros, so old samples do not stay in it.
    EXPECT_EQ(g.process(bits.data(), 0, out.data(), 160), -1);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(V21Test, TakesAtMostFiftyTransmitBits)
{
    V21Modem *pump = V21_create(8000.0f, LS_ROLE_ANSWER);
    ASSERT_NE(pump, nullptr);
    std::vector<float> in(160, 0.0f), out(160);
    std::vector<uint32_t> bits(1000, 1);
    // asked goes in as 1000 bits on offer, far more than one block of 160 samples can use.
    uint32_t got[16], count = 0, asked = 1000;
    EXPECT_EQ(V21_progress(pump, in.data(), out.data(), got, bits.data(), 160, 160, &count, &asked),
              0);
    // What the pump took lasts beyond the next block, so it wants no more for now.
    EXPECT_EQ(asked, 0u);
    V21_delete(pump);
    // Deleting null has to be accepted.
    V21_delete(nullptr);
}

} // namespace
