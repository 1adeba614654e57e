// The Bell 103 pump against spandsp's Bell 103 modems in lockstep blocks of
// 160 samples, both roles: a minute each way without errors, errors through
// noise beside spandsp's receiver, the start-up (waiting for the answer
// mark or not), the time-outs, the padding of short bit blocks, a bad mode;
// and the pump's tables at their response points.
#include "lowspeed/fsk_tables.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/tests/progress_fakes.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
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

const double kPi = 3.14159265358979323846;
// At 8000 samples/s a block lasts 20 ms, which at 300 bit/s is 6 bits. The bit counts and block
// limits below follow from this.
const int kBlock = 160;
// The line scale of the Bell 103 record.
const float kLineScale = 4000.0f;
const float kFarDbm0 = -13.0f;
// Goes into S-register 10, from which the time-out test derives its limits: 5 x 14 = 70 blocks, or
// 1.4 s, for a lost carrier.
const int kS10 = 14;

class Bell103Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The host is booted and the registers are filled before a test body creates its first
        // pump.
        linux24::boot(linux24::BootOptions{});
        lowspeedSRegisters.reset();
        lowspeedSRegisters.values[10] = kS10;
    }
    void TearDown() override { linux24::shutdown(); }
};

// Starts from the default record and changes only the role and the second option byte. Passing 0
// for the options clears the wait for the answer mark. The caller must release the pump with
// B103_delete.
B103Modem *create(uint16_t mode, uint8_t options2 = B103_OPT2_WAIT_FOR_MARK)
{
    B103Config cfg = B103_CFG;
    cfg.mode = mode;
    cfg.options2 = options2;
    return B103_create(nullptr, &cfg);
}

// One end's pattern generator and the checker for what that end receives. Both ends use the same
// pattern, so bits generated by one stream can be checked by the other. It frees its two raw
// pointers, so it must not be copied.
struct BitStream {
    bert_state_t *tx = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 10);
    bert_state_t *rx = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 10);
    long received = 0;
    ~BitStream()
    {
        bert_free(tx);
        bert_free(rx);
    }
    int next() { return bert_get_bit(tx); }
    void put(int bit)
    {
        // The first 600 bits, 2 s at 300 bit/s, are dropped so that start-up does not count as
        // errors; bit 601 is the first one checked.
        if (++received > 600)
            bert_put_bit(rx, bit);
    }
    bert_results_t result() const
    {
        bert_results_t r{};
        bert_result(rx, &r);
        return r;
    }
};

// A pump and a spandsp modem joined in lockstep. The spandsp callbacks keep the address of this
// object, so it must stay where it was built.
struct Call {
    Call(uint16_t mode, uint8_t options2 = B103_OPT2_WAIT_FOR_MARK, float snrDb = 0)
        : pump(create(mode, options2))
    {
        const bool originate = mode == LS_ROLE_ORIGINATE;
        // Channel 1 is the answering end's, channel 2 the caller's. The far modem therefore sends
        // on 1 and listens on 2 when the pump originates, and the reverse when it answers.
        tx = fsk_tx_init(nullptr, &preset_fsk_specs[originate ? FSK_BELL103CH1 : FSK_BELL103CH2],
                         getBit, this);
        fsk_tx_power(tx, kFarDbm0);
        rx = fsk_rx_init(nullptr, &preset_fsk_specs[originate ? FSK_BELL103CH2 : FSK_BELL103CH1],
                         FSK_FRAME_MODE_SYNC, putBit, this);
        // An SNR of 0 means no noise at all. With 10 dB the noise level is -13 - 10 = -23 dBm0.
        if (snrDb > 0)
            noise = awgn_init_dbm0(nullptr, 5, kFarDbm0 - snrDb);
    }
    ~Call()
    {
        B103_delete(pump);
        fsk_tx_free(tx);
        fsk_rx_free(rx);
        if (noise)
            awgn_free(noise);
    }
    static int getBit(void *user) { return static_cast<Call *>(user)->farBits.next(); }
    static void putBit(void *user, int bit)
    {
        Call *c = static_cast<Call *>(user);
        // spandsp reports carrier changes as negative values, which are not data. Until the pump
        // has reached status 7 it is given only marks, so those bits are kept from the checker.
        if (bit >= 0 && c->ourData)
            c->farBits.put(bit);
    }

    // One block each way; the status byte.
    int step()
    {
        int16_t far[kBlock] = {};
        // When the far end is silent the block stays all zeros, and the far generator does not
        // advance.
        if (farSending)
            fsk_tx(tx, far, kBlock);
        float in[kBlock], out[kBlock];
        // Noise is added on spandsp's 16-bit scale, before the division to the pump's scale.
        for (int i = 0; i < kBlock; ++i)
            in[i] = (far[i] + (noise ? awgn(noise) : 0)) / kLineScale;
        // Both counts go in and out: rxCount enters as the room in the buffer and returns as the
        // number of bits received, so they are set afresh for every block.
        uint32_t bits[6], got[kBlock] = {}, txCount = 6, rxCount = kBlock;
        for (uint32_t &b : bits)
            b = ourData ? uint32_t(ourBits.next()) : 1u;
        const int32_t word = B103_modem(pump, bits, out, in, got, &txCount, &rxCount);
        // Twice the nominal 6 bits leaves room for timing shifts between blocks.
        EXPECT_LE(rxCount, 12u);
        for (uint32_t i = 0; i < rxCount; ++i)
            ourBits.put(int(got[i]));
        lastEnergy = 0;
        int16_t back[kBlock];
        for (int i = 0; i < kBlock; ++i) {
            // Rounds to nearest on both sides of zero: 2.6 becomes 3.1 and then 3, -2.6 becomes
            // -3.1 and then -3.
            back[i] = int16_t(out[i] * kLineScale + (out[i] < 0 ? -0.5f : 0.5f));
            lastEnergy += double(out[i]) * out[i];
        }
        fsk_rx(rx, back, kBlock);
        const int status = int(B103_STATUS_CODE(word));
        // A latch: status 7 passes, but the data phase lasts. Pattern bits start with the next
        // block, since this block's bits were already chosen.
        if (status == 7)
            ourData = true;
        // The flags are the second byte of the word: 0x0205 gives flags 0x02.
        lastFlags = (uint32_t(word) >> 8) & 0xFF;
        return status;
    }

    B103Modem *pump;
    BitStream ourBits, farBits;
    fsk_tx_state_t *tx;
    fsk_rx_state_t *rx;
    awgn_state_t *noise = nullptr;
    bool farSending = true, ourData = false;
    // Sum of squares of the pump's last block; exactly 0 means it sent nothing.
    double lastEnergy = 0;
    uint32_t lastFlags = 0;
};

TEST_F(Bell103Test, AMinuteWithoutErrorsInBothRoles)
{
    for (uint16_t mode : {LS_ROLE_ORIGINATE, LS_ROLE_ANSWER}) {
        SCOPED_TRACE(mode == LS_ROLE_ORIGINATE ? "originating" : "answering");
        Call call(mode);
        // 62 s of 50 blocks each; status 5 at any block ends the test at once.
        for (int b = 0; b < 62 * 50; ++b)
            ASSERT_NE(call.step(), 5) << b;
        EXPECT_TRUE(call.ourData);
        for (const BitStream *s : {&call.ourBits, &call.farBits}) {
            const bert_results_t r = s->result();
            // 62 s carry 18600 bits, of which 600 are dropped. Asking for more than 16500 leaves
            // about 1500 bits, or 5 s, for start-up, and keeps a checker that saw few bits from
            // passing.
            EXPECT_GT(r.total_bits, 300 * 55);
            EXPECT_EQ(r.bad_bits, 0);
        }
    }
}

TEST_F(Bell103Test, ErrorsThroughNoiseStayNearSpandsps)
{
    // The far end's answer channel at falling SNR into ours and into
    // spandsp's receiver: ours makes at most 1e-4 2 dB above the lowest
    // SNR at which spandsp's does.
    struct Rates {
        double ours, theirs;
    };
    // Runs one SNR with fresh modems and returns both error rates. Both receivers get the same
    // noisy 16-bit samples, so the comparison does not depend on the noise drawn.
    const auto errors = [](float snr) {
        BitStream source, ours, theirs;
        fsk_tx_state_t *tx = fsk_tx_init(
            nullptr, &preset_fsk_specs[FSK_BELL103CH1],
            [](void *u) { return static_cast<BitStream *>(u)->next(); }, &source);
        fsk_tx_power(tx, kFarDbm0);
        fsk_rx_state_t *rx = fsk_rx_init(
            nullptr, &preset_fsk_specs[FSK_BELL103CH1], FSK_FRAME_MODE_SYNC,
            [](void *u, int bit) {
                if (bit >= 0)
                    static_cast<BitStream *>(u)->put(bit);
            },
            &theirs);
        // The seed depends only on the SNR, so each run repeats the same noise.
        awgn_state_t *noise = awgn_init_dbm0(nullptr, 300 + int(snr), kFarDbm0 - snr);
        B103Modem *pump = create(LS_ROLE_ORIGINATE, 0);
        // 2200 blocks carry 13200 bits, at most 12600 of them checked. At that length one bad bit
        // is about 8e-5 and meets the 1e-4 limit, while two do not.
        for (int b = 0; b < 12000 / 6 + 200; ++b) {
            int16_t far[kBlock];
            fsk_tx(tx, far, kBlock);
            float in[kBlock], out[kBlock];
            for (int i = 0; i < kBlock; ++i) {
                far[i] = int16_t(far[i] + awgn(noise));
                in[i] = far[i] / kLineScale;
            }
            fsk_rx(rx, far, kBlock);
            uint32_t bits[6] = {1, 1, 1, 1, 1, 1}, got[kBlock], txCount = 6, rxCount = kBlock;
            B103_modem(pump, bits, out, in, got, &txCount, &rxCount);
            for (uint32_t i = 0; i < rxCount; ++i)
                ours.put(int(got[i]));
        }
        B103_delete(pump);
        fsk_tx_free(tx);
        fsk_rx_free(rx);
        awgn_free(noise);
        const bert_results_t o = ours.result(), t = theirs.result();
        // A receiver that delivered nothing to check counts as all errors, which also avoids
        // dividing by zero.
        return Rates{o.total_bits ? double(o.bad_bits) / o.total_bits : 1.0,
                     t.total_bits ? double(t.bad_bits) / t.total_bits : 1.0};
    };
    std::vector<Rates> table;
    int spandspAt = -1;
    for (int snr = 20; snr >= 0; snr -= 2) {
        table.push_back(errors(float(snr)));
        std::printf("SNR %2d dB: ours %.2e, spandsp %.2e\n", snr, table.back().ours,
                    table.back().theirs);
        // Overwritten at every SNR that meets the limit, so the loop ends with the lowest one.
        if (table.back().theirs <= 1e-4)
            spandspAt = snr;
    }
    ASSERT_GE(spandspAt, 0);
    // The row 2 dB higher must exist, and the table starts at 20 dB.
    ASSERT_LE(spandspAt, 18);
    // Row i holds 20 - 2i dB. If spandsp's lowest is 10 dB, the index is (20 - 12) / 2 = 4, the
    // row for 12 dB.
    EXPECT_LE(table[(20 - (spandspAt + 2)) / 2].ours, 1e-4) << "at " << spandspAt + 2 << " dB";
}

TEST_F(Bell103Test, TheCallerWaitsForTheAnswerMarkUnlessToldNotTo)
{
    {
        Call call(LS_ROLE_ORIGINATE);
        call.farSending = false;
        // For 2 s without a far signal the pump must hold status 2 and send exact silence.
        for (int b = 0; b < 100; ++b) {
            EXPECT_EQ(call.step(), 2);
            ASSERT_EQ(call.lastEnergy, 0.0) << b;
        }
        call.farSending = true;
        std::vector<int> seen;
        for (int b = 0; b < 100; ++b) {
            const int s = call.step();
            // Repeats are dropped, so the list shows the order of the states and not how long each
            // lasted.
            if (seen.empty() || seen.back() != s)
                seen.push_back(s);
        }
        // The mark is heard in the block it starts.
        EXPECT_EQ(seen, (std::vector<int>{3, 4, 7, 0}));
    }
    {
        Call call(LS_ROLE_ORIGINATE, 0);
        call.farSending = false;
        // Without the wait the pump is already sending in its first block, though it hears
        // nothing.
        EXPECT_EQ(call.step(), 4);
        EXPECT_GT(call.lastEnergy, 0.0);
    }
}

TEST_F(Bell103Test, TimeOutsAndABadMode)
{
    // No answer mark within the wait limit (700 blocks at S10 = 14).
    {
        Call call(LS_ROLE_ORIGINATE);
        call.farSending = false;
        int b = 0;
        // Counts the blocks that still report status 2. A count of 699 means that the 700th block,
        // at 14 s, reports the time-out. The bound of 2000 ends the loop if no time-out comes.
        while (call.step() == 2 && b < 2000)
            ++b;
        EXPECT_EQ(b, 699);
        EXPECT_EQ(call.lastFlags & 0x02, 0x02u);
    }
    // The far carrier lost for 5 x S10 blocks.
    {
        Call call(LS_ROLE_ANSWER);
        // 4 s are enough to reach the data phase, which the carrier must be lost from.
        for (int b = 0; b < 200; ++b)
            call.step();
        ASSERT_TRUE(call.ourData);
        call.farSending = false;
        int b = 0;
        int status = 0;
        while ((status = call.step()) != 6 && b < 1000)
            ++b;
        EXPECT_EQ(status, 6);
        // The block that reports status 6 is not in b, hence b + 1. The pump may take up to 3
        // blocks beyond the 70 to notice the loss.
        EXPECT_GE(b + 1, 5 * kS10);
        EXPECT_LE(b + 1, 5 * kS10 + 3);
    }
    // A mode that does not exist: status 5 and flags 0x02, then a local loop.
    {
        B103Modem *pump = create(7);
        uint32_t bits[6] = {1, 1, 1, 1, 1, 1}, got[kBlock], txCount = 6, rxCount = kBlock;
        float in[kBlock] = {}, out[kBlock];
        const int32_t word = B103_modem(pump, bits, out, in, got, &txCount, &rxCount);
        EXPECT_EQ(word & 0xFF, 5);
        EXPECT_EQ((word >> 8) & 0x02, 0x02);
        // The first call may have changed both counts, so they are set again.
        txCount = 6;
        rxCount = kBlock;
        EXPECT_EQ(B103_modem(pump, bits, out, in, got, &txCount, &rxCount) & 0xFF, 2);
        B103_delete(pump);
    }
}

// Two pumps with equal settings must give identical samples when one gets six bits and the other
// only the first of them. That bit is a space, so padding by repeating the last bit would show up
// as a difference.
TEST_F(Bell103Test, ShortBitBlocksArePaddedWithMarks)
{
    B103Modem *a = create(LS_ROLE_ORIGINATE, 0), *b = create(LS_ROLE_ORIGINATE, 0);
    float in[kBlock] = {};
    for (int block = 0; block < 60; ++block) {
        uint32_t full[6] = {0, 1, 1, 1, 1, 1}, shortBits[1] = {0};
        uint32_t got[kBlock], txA = 6, txB = 1, rxA = kBlock, rxB = kBlock;
        float outA[kBlock], outB[kBlock];
        B103_modem(a, full, outA, in, got, &txA, &rxA);
        B103_modem(b, shortBits, outB, in, got, &txB, &rxB);
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(outA[i], outB[i]) << block << " " << i;
    }
    B103_delete(a);
    B103_delete(b);
}

// Frequency response of a cascade of second-order sections, five coefficients each. In each group
// c[4], c[3] and c[1] weigh the input now, one and two samples back; c[2] and c[0] weigh the
// output one and two samples back. The feedback terms are subtracted in the denominator because
// the filter adds them.
std::complex<double> response(const float *c, int sections, double hz, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * hz / rate);
    std::complex<double> h = 1;
    for (int s = 0; s < sections; ++s, c += 5)
        h *= (double(c[4]) + double(c[3]) * z1 + double(c[1]) * z1 * z1) /
             (1.0 - double(c[2]) * z1 - double(c[0]) * z1 * z1);
    return h;
}

double db(std::complex<double> h)
{
    return 20 * std::log10(std::abs(h));
}

TEST_F(Bell103Test, TablesMeetTheirResponsePoints)
{
    // Each band-pass passes its channel and stops the other.
    for (double hz : {2025.0, 2225.0})
        EXPECT_NEAR(db(response(B103_HI_IIR_BPF, 4, hz, 8000)), 0, 1.0) << hz;
    for (double hz : {1070.0, 1270.0})
        EXPECT_NEAR(db(response(B103_LO_IIR_BPF, 4, hz, 8000)), 0, 1.0) << hz;
    for (double hz : {1070.0, 1270.0})
        EXPECT_LT(db(response(B103_HI_IIR_BPF, 4, hz, 8000)), -40) << hz;
    for (double hz : {2025.0, 2225.0})
        EXPECT_LT(db(response(B103_LO_IIR_BPF, 4, hz, 8000)), -40) << hz;
    // The demodulator's low-pass keeps 300 bit/s and stops the sum tones.
    EXPECT_NEAR(std::abs(response(B103_IIR_LPF, 3, 0, 7200)), 1, 1e-4);
    // The demodulator's tables are checked at 7200 samples/s, not at the line's 8000.
    EXPECT_LT(db(response(B103_IIR_LPF, 3, 2000, 7200)), -50);
    // The channel filters' delay-and-multiply: marks positive, spaces
    // negative, at the delay each is made for.
    const struct {
        const float *taps;
        int delay;
        double mark, space;
    } channels[] = {{B103_CHAN_HI_INTRP, 6, 2225, 2025}, {B103_CHAN_LO_INTRP, 5, 1270, 1070}};
    for (const auto &c : channels) {
        // Filters a tone through the 32 taps, multiplies it by the same tone delayed, and
        // averages. For a filter of gain 1 the result is half the cosine of the phase between the
        // two, so 0.25 allows 60 degrees of error.
        const auto product = [&](double hz) {
            double sum = 0;
            // 7200 terms are one second, a whole number of cycles for these tones, so the
            // double-frequency part averages to zero.
            for (int n = 100; n < 7300; ++n) {
                double y = 0;
                for (int k = 0; k < 32; ++k)
                    y += c.taps[k] * std::sin(2 * kPi * hz * (n - k) / 7200);
                sum += y * std::sin(2 * kPi * hz * (n - c.delay) / 7200);
            }
            return sum / 7200;
        };
        EXPECT_GT(product(c.mark), 0.25) << c.mark;
        EXPECT_LT(product(c.space), -0.25) << c.space;
    }
    // The resampler: each of its 10 transmit phases has gain 0.9 and each
    // of its 9 receive phases gain 1 in the band.
    for (int phases : {10, 9})
        for (int p = 0; p < phases; ++p) {
            // The taps of one phase lie a stride apart, and their sum is its gain at 0 Hz. The
            // same 90 taps serve both directions: 10 phases of 9 taps at 0.9 and 9 phases of 10
            // taps at 1 both total 9.
            double sum = 0;
            for (int k = p; k < 90; k += phases)
                sum += B103_MRF_FILT[k];
            EXPECT_NEAR(sum, phases == 10 ? 0.9 : 1.0, 0.02) << phases << " " << p;
        }
    EXPECT_EQ(AGCb103_CFG.target, 1.0f);
}

} // namespace
