// The V.22/V.22bis pump alone: our originating and answering pumps joined
// back to back (in lock step, 20-ms blocks), the local loop on itself,
// the status record and the refused block sizes.
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/v22_tables.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

// spandsp's V.8 would clash with ours: only the parts needed here (the
// V.29 receiver's header declares the QAM report type V.22bis uses).
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/async.h>
#include <spandsp/complex.h>
#include <spandsp/logging.h>
#include <spandsp/vector_int.h>

#include <spandsp/v29rx.h>

#include <spandsp/v22bis.h>
}

namespace
{

struct Pump {
    explicit Pump(const V22Config &c) : p(V22_create(nullptr, &c)) {}
    ~Pump() { V22_delete(p); }
    V22Modem *p;
    std::vector<float> tx = std::vector<float>(160), rx = std::vector<float>(160);
    std::vector<uint32_t> send = std::vector<uint32_t>(12, 15), got = std::vector<uint32_t>(16);
    uint32_t received = 0;
    int32_t word = 0;
    int connectedAt = -1;
    int32_t run()
    {
        uint32_t txCount = 12, rxCount = 160;
        word = V22_modem(p, send.data(), tx.data(), rx.data(), got.data(), &txCount, &rxCount);
        received = rxCount;
        return word;
    }
};

// The stream layer's scales: out by 15040 to the line, in by 1/32767.
const float kTxScale = 15040.0f, kRxScale = 1.0f / 32767.0f;

void line(const std::vector<float> &tx, std::vector<float> &rx)
{
    for (size_t i = 0; i < rx.size(); ++i)
        rx[i] = tx[i] * kTxScale * kRxScale;
}

uint32_t code(int32_t word)
{
    return V22_STATUS_CODE(word);
}
uint32_t flags(int32_t word)
{
    return (uint32_t(word) >> 8) & 0xFF;
}

V22Config config(int mode, int rate, bool tone)
{
    V22Config c = V22_CFG;
    c.mode = uint16_t(mode);
    c.txRate = c.rxRate = uint16_t(rate);
    c.timeoutMs = 60000;
    if (tone)
        c.options2 |= V22_OPT2_ANSWER_TONE;
    else
        c.options2 &= uint8_t(~V22_OPT2_ANSWER_TONE);
    return c;
}

// Random symbols one way and the other once both are in data mode; the
// received stream, shifted by the link's delay, must match.
size_t errorsAfter(std::vector<uint32_t> &sent, std::vector<uint32_t> &got, uint32_t mask)
{
    // Find the lag that matches best over the last 600 symbols.
    size_t best = got.size();
    for (size_t lag = 0; lag < 60 && lag < got.size(); ++lag) {
        size_t errors = 0;
        const size_t n = std::min(sent.size(), got.size() - lag);
        for (size_t i = n > 600 ? n - 600 : 0; i < n; ++i)
            errors += (sent[i] & mask) != (got[i + lag] & mask);
        best = std::min(best, errors);
    }
    return best;
}

TEST(V22, OurOriginateAndAnswerConnect)
{
    const struct {
        int rate;
        bool tone;
        uint32_t connected;
    } cases[] = {{1200, true, V22_ST_CONNECTED_1200},
                 {2400, true, V22_ST_CONNECTED_2400},
                 {2400, false, V22_ST_CONNECTED_2400},
                 {1200, true, V22_ST_CONNECTED_1200}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.tone);
        Pump caller(config(LS_ROLE_ORIGINATE, c.rate, false));
        Pump answerer(config(LS_ROLE_ANSWER, c.rate, c.tone));
        ASSERT_TRUE(caller.p && answerer.p);
        std::vector<uint32_t> sentA, gotB, sentB, gotA;
        const uint32_t mask = c.rate == 2400 ? 15 : 3;
        std::srand(7);
        for (int block = 0; block < 800; ++block) {
            line(answerer.tx, caller.rx);
            line(caller.tx, answerer.rx);
            const bool data = caller.connectedAt >= 0 && answerer.connectedAt >= 0;
            if (data)
                for (int i = 0; i < 12; ++i) {
                    caller.send[i] = uint32_t(std::rand()) & mask;
                    answerer.send[i] = uint32_t(std::rand()) & mask;
                }
            const int32_t a = caller.run(), b = answerer.run();
            if (code(a) == c.connected && caller.connectedAt < 0) {
                caller.connectedAt = block;
                EXPECT_EQ(flags(a) & 0x29u, 0x29u);
            }
            if (code(b) == c.connected && answerer.connectedAt < 0) {
                answerer.connectedAt = block;
                EXPECT_EQ(flags(b) & 0x29u, 0x29u);
            }
            if (data) {
                sentA.insert(sentA.end(), caller.send.begin(), caller.send.end());
                sentB.insert(sentB.end(), answerer.send.begin(), answerer.send.end());
                gotB.insert(gotB.end(), answerer.got.begin(),
                            answerer.got.begin() + answerer.received);
                gotA.insert(gotA.end(), caller.got.begin(), caller.got.begin() + caller.received);
                EXPECT_EQ(code(a), 0u);
                EXPECT_EQ(code(b), 0u);
            }
        }
        ASSERT_GE(caller.connectedAt, 0);
        ASSERT_GE(answerer.connectedAt, 0);
        EXPECT_EQ(errorsAfter(sentA, gotB, mask), 0u);
        EXPECT_EQ(errorsAfter(sentB, gotA, mask), 0u);
        V22Status st;
        V22_status(caller.p, &st);
        EXPECT_EQ(st.protocol, 3);
        EXPECT_EQ(st.txRate, c.rate);
        EXPECT_EQ(st.rxRate, c.rate);
        EXPECT_GT(st.snrDb, 15.0f);
        EXPECT_GT(st.quality, 0.9f);
        EXPECT_EQ(st.options & 0x40, 0x40);
    }
}

// Goertzel power of `f` Hz over the samples.
double powerAt(const std::vector<float> &x, double f)
{
    const double c = 2 * std::cos(2 * M_PI * f / 8000.0);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// An answerer that hears nothing sends unscrambled ones (their line at
// 2250 Hz) and, once 1470 ms have passed, the 2225 Hz tone instead; it
// keeps listening.
TEST(V22, SilentAnswererSwitchesTo2225HzAndKeepsListening)
{
    Pump answerer(config(LS_ROLE_ANSWER, 2400, false));
    std::vector<float> before, after;
    // Block 0 leaves state 0, block 1 is the silent block, the timer runs
    // from block 2: 1470 ms are over at block 76.
    for (int block = 0; block < 100; ++block) {
        std::fill(answerer.rx.begin(), answerer.rx.end(), 0.0f);
        const int32_t w = answerer.run();
        ASSERT_FALSE(flags(w) & 0x02u);
        std::vector<float> &into = block >= 60 && block < 70 ? before : after;
        if ((block >= 60 && block < 70) || (block >= 85 && block < 95))
            into.insert(into.end(), answerer.tx.begin(), answerer.tx.end());
    }
    EXPECT_GT(powerAt(before, 2250), 20 * powerAt(before, 2225));
    EXPECT_GT(powerAt(after, 2225), 20 * powerAt(after, 2250));
    // Still listening: the answer start-up, no failure.
    V22Status st;
    V22_status(answerer.p, &st);
    EXPECT_EQ(st.protocol, 1);
    EXPECT_EQ(code(answerer.word), uint32_t(V22_ST_HANDSHAKE));
}

// An answerer set for 1200 bit/s hears the caller's S1 but never takes
// the 2400 path: it waits for the scrambled ones and both connect at 1200.
TEST(V22, AnswererAt1200NeverTakesThe2400Path)
{
    Pump caller(config(LS_ROLE_ORIGINATE, 2400, false));
    Pump answerer(config(LS_ROLE_ANSWER, 1200, false));
    int callerAt = -1, answererAt = -1;
    for (int block = 0; block < 600 && (callerAt < 0 || answererAt < 0); ++block) {
        line(answerer.tx, caller.rx);
        line(caller.tx, answerer.rx);
        const int32_t a = caller.run(), b = answerer.run();
        ASSERT_NE(code(a), uint32_t(V22_ST_CONNECTED_2400));
        ASSERT_NE(code(b), uint32_t(V22_ST_CONNECTED_2400));
        ASSERT_FALSE((flags(a) | flags(b)) & 0x02u);
        V22Status st;
        V22_status(answerer.p, &st);
        ASSERT_EQ(st.txRate, 1200) << block;
        ASSERT_EQ(st.rxRate, 1200) << block;
        if (code(a) == V22_ST_CONNECTED_1200 && callerAt < 0)
            callerAt = block;
        if (code(b) == V22_ST_CONNECTED_1200 && answererAt < 0) {
            answererAt = block;
            EXPECT_EQ(flags(b) & 0x29u, 0x29u);
        }
    }
    EXPECT_GE(callerAt, 0);
    EXPECT_GE(answererAt, 0);
}

// The local loop hears itself, in either band.
TEST(V22, LocalLoopConnectsOnItself)
{
    for (uint32_t band : {1u, 2u}) {
        SCOPED_TRACE(band);
        V22Config c = config(LS_ROLE_LOCAL_LOOP, 2400, false);
        c.band = band;
        Pump loop(c);
        ASSERT_TRUE(loop.p);
        int connectedAt = -1;
        for (int block = 0; block < 400 && connectedAt < 0; ++block) {
            line(loop.tx, loop.rx);
            const int32_t w = loop.run();
            EXPECT_TRUE((uint32_t(w) >> 16) & 0x02u);
            if (code(w) == V22_ST_CONNECTED_2400) {
                connectedAt = block;
                EXPECT_EQ(flags(w) & 0x29u, 0x29u);
            }
            ASSERT_FALSE(flags(w) & 0x02u) << code(w);
        }
        EXPECT_GE(connectedAt, 0);
    }
}

TEST(V22, RefusesOtherBlockSizes)
{
    Pump p(config(LS_ROLE_ANSWER, 2400, false));
    uint32_t txCount = 11, rxCount = 160;
    const int32_t w =
        V22_modem(p.p, p.send.data(), p.tx.data(), p.rx.data(), p.got.data(), &txCount, &rxCount);
    EXPECT_TRUE(flags(w) & 0x02u);
}

} // namespace

namespace
{

// Gain at f (Hz) of taps at `rate`, turned to `carrier` as the pump turns
// them (a real cosine about the centre).
double bandGain(const float *h, int taps, double centre, double rate, double carrier, double f)
{
    std::complex<double> s = 0;
    for (int i = 0; i < taps; ++i)
        s += double(h[i]) * std::cos(2 * M_PI * carrier * (i - centre) / rate) *
             std::polar(1.0, -2 * M_PI * f * i / rate);
    return std::abs(s);
}

double sum(const float *h, int taps)
{
    double s = 0;
    for (int i = 0; i < taps; ++i)
        s += h[i];
    return s;
}

} // namespace

TEST(V22, TablesMeetTheirResponses)
{
    // The shaper's prototype peaks at 1 beside its centre and falls to
    // nothing at its ends; its zero crossings fall near the neighbouring
    // symbols (40 samples away).
    EXPECT_NEAR(PPSv22_COFFS[59], 1.0f, 1e-3);
    EXPECT_NEAR(PPSv22_COFFS[60], 1.0f, 1e-3);
    EXPECT_LT(std::fabs(PPSv22_COFFS[0]), 0.01f);
    EXPECT_LT(std::fabs(PPSv22_COFFS[119]), 0.01f);
    // The receive filter at 72000 Hz (9 phases): the receive carrier
    // passes with the interpolation's gain, the other band's carrier is
    // stopped.
    for (const auto &band : {std::make_pair(1200.0, 2400.0), std::make_pair(2400.0, 1200.0)}) {
        SCOPED_TRACE(band.first);
        EXPECT_NEAR(bandGain(MRFv22_COFFS, 270, 135, 72000, band.first, band.first), 9.0, 0.2);
        // The 75 % roll-off's band edge within 2 dB; 30 dB down at the other carrier.
        EXPECT_GT(bandGain(MRFv22_COFFS, 270, 135, 72000, band.first, band.first + 450), 7.1);
        EXPECT_LT(bandGain(MRFv22_COFFS, 270, 135, 72000, band.first, band.second), 0.28);
    }
    // The equaliser's start: gain 2 at its carrier, nothing at twice it.
    EXPECT_NEAR(sum(FSEv22_COFFS, 25), 2.0, 1e-5);
    EXPECT_LT(bandGain(FSEv22_COFFS, 25, 12, 7200, 0, 2400) / 2, 0.05);
    // The slicers' angles are those of the points.
    EXPECT_NEAR(DECv22_ANGL12[0], std::atan2(1.0, 3.0), 1e-6);
    EXPECT_NEAR(DECv22_ANGL12[1], std::atan2(3.0, -1.0), 1e-6);
    EXPECT_NEAR(DECv22_ANGL24[3], M_PI / 4, 1e-6);
    EXPECT_NEAR(DECv22_ANGL24[8], 5 * M_PI / 4, 1e-6);
}

// ---- against spandsp's V.22bis ---------------------------------------------------

namespace
{

// spandsp's modem with random bits to send and the bits it received.
struct Far {
    Far(int rate, bool calling)
    {
        s = v22bis_init(nullptr, rate, V22BIS_GUARD_TONE_NONE, calling, getBit, this, putBit, this);
        if (std::getenv("V22_LEVEL"))
            v22bis_tx_power(s, float(std::atof(std::getenv("V22_LEVEL"))));
    }
    ~Far() { v22bis_free(s); }
    static int getBit(void *user)
    {
        Far *f = static_cast<Far *>(user);
        const int b = (std::rand() >> 7) & 1;
        if (f->recording)
            f->sent.push_back(uint8_t(b));
        return b;
    }
    static void putBit(void *user, int bit)
    {
        Far *f = static_cast<Far *>(user);
        if (bit < 0) {
            if (bit == SIG_STATUS_TRAINING_SUCCEEDED)
                f->trained = true;
            return;
        }
        if (f->recording)
            f->got.push_back(uint8_t(bit));
    }
    void block(const float *in, float *out)
    {
        int16_t a[160], b[160];
        for (int i = 0; i < 160; ++i) {
            const float x = in[i] * kTxScale;
            const float v = x > 32767.0f ? 32767.0f : x < -32768.0f ? -32768.0f : x;
            a[i] = int16_t(v >= 0 ? v + 0.5f : v - 0.5f);
        }
        v22bis_rx(s, a, 160);
        const int n = v22bis_tx(s, b, 160);
        for (int i = 0; i < 160; ++i)
            out[i] = i < n ? b[i] * kRxScale : 0;
    }
    v22bis_state_t *s;
    bool trained = false, recording = false;
    std::vector<uint8_t> sent, got;
};

// Least bit errors between `sent` and `got` over `span` bits at the best
// lag either way (the two recordings start a block apart).
size_t bitErrors(const std::vector<uint8_t> &sent, const std::vector<uint8_t> &got, size_t span)
{
    size_t best = span;
    for (int lag = -200; lag < 200; ++lag) {
        const size_t from = lag < 0 ? size_t(-lag) : 0;
        if (from + span > sent.size() || int(from + span) + lag > int(got.size()))
            continue;
        size_t errors = 0;
        for (size_t i = from; i < from + span; ++i)
            errors += sent[i] != got[size_t(int(i) + lag)];
        best = std::min(best, errors);
    }
    return best;
}

void toBits(uint32_t symbol, int bits, std::vector<uint8_t> &out)
{
    for (int k = bits - 1; k >= 0; --k)
        out.push_back(uint8_t((symbol >> k) & 1));
}

} // namespace

// In lock step with spandsp's V.22bis (no guard tone): our answerer with
// its caller and our caller with its answerer, at 2400 and 1200 bit/s;
// random bits both ways come through without an error.
//
// spandsp's answerer starts its carrier at the first sample over its
// power threshold and decides S1 before its loop has pulled in: one
// onset sample in five leaves S1's two points astride one decision and it
// misses S1.  With our caller at the record's level that is the onset it
// finds, so the 2400 case runs at the exchange's level (about 8 dB up,
// where it hears our S1) and at 6 dB below the record's.
TEST(V22, AgainstSpandsp)
{
    const struct {
        int rate, mode;
        float lineGain;
    } cases[] = {{2400, LS_ROLE_ANSWER, 1.0f},
                 {1200, LS_ROLE_ANSWER, 1.0f},
                 {2400, LS_ROLE_ORIGINATE, 2.5f},
                 {2400, LS_ROLE_ORIGINATE, 0.5f},
                 {1200, LS_ROLE_ORIGINATE, 1.0f}};
    for (const auto &c : cases) {
        const int rate = c.rate, mode = c.mode;
        SCOPED_TRACE(rate);
        SCOPED_TRACE(mode);
        SCOPED_TRACE(c.lineGain);
        std::srand(11);
        Pump ours(config(mode, rate, false));
        Far far(rate, mode == LS_ROLE_ANSWER);
        std::vector<uint8_t> oursSent, oursGot;
        const int bits = rate == 2400 ? 4 : 2;
        const uint32_t want = rate == 2400 ? V22_ST_CONNECTED_2400 : V22_ST_CONNECTED_1200;
        int connectedAt = -1;
        std::vector<float> fromFar(160, 0.0f), toFar(160);
        for (int block = 0; block < 1500; ++block) {
            ours.rx = fromFar;
            if (connectedAt >= 0)
                for (uint32_t &s : ours.send)
                    s = uint32_t(std::rand() >> 5) & ((1u << bits) - 1);
            const int32_t w = ours.run();
            for (int i = 0; i < 160; ++i)
                toFar[size_t(i)] = ours.tx[size_t(i)] * c.lineGain;
            far.block(toFar.data(), fromFar.data());
            if (code(w) == want && connectedAt < 0) {
                connectedAt = block;
                EXPECT_EQ(flags(w) & 0x29u, 0x29u);
            }
            ASSERT_FALSE(flags(w) & 0x02u) << "failed with " << code(w) << " at " << block;
            ASSERT_TRUE(connectedAt >= 0 || code(w) != V22_ST_CONNECTED_1200 || rate == 1200)
                << "fell back to 1200 at " << block;
            if (connectedAt >= 0 && block == connectedAt + 100)
                far.recording = true;
            if (far.recording) {
                for (uint32_t s : ours.send)
                    toBits(s, bits, oursSent);
                for (uint32_t i = 0; i < ours.received; ++i)
                    toBits(ours.got[i], bits, oursGot);
            }
        }
        ASSERT_GE(connectedAt, 0);
        EXPECT_TRUE(far.trained);
        EXPECT_EQ(v22bis_get_current_bit_rate(far.s), rate);
        EXPECT_EQ(bitErrors(oursSent, far.got, 20000), 0u);
        EXPECT_EQ(bitErrors(far.sent, oursGot, 20000), 0u);
    }
}

// spandsp asks for a retrain in data mode at 2400 bit/s (it sends S1):
// our answerer reports 9 with the receiver clamped and runs the retrain
// (code 2 every block).  spandsp's caller then waits for an S1 in reply,
// which this retrain does not send, and never returns to data of its own;
// our retrain, seeing no second S1 in state 3, ends after 1300 ms with
// code 3 and flag 0x01 at 1200 bit/s, as its sequence has it, and stays in
// data mode.
TEST(V22, RetrainAskedForBySpandsp)
{
    std::srand(5);
    Pump ours(config(LS_ROLE_ANSWER, 2400, false));
    Far far(2400, true);
    std::vector<float> fromFar(160, 0.0f);
    int connectedAt = -1, askedAt = -1, sawNine = -1, backAt = -1, retraining = 0;
    for (int block = 0; block < 800; ++block) {
        ours.rx = fromFar;
        for (uint32_t &s : ours.send)
            s = connectedAt >= 0 ? uint32_t(std::rand() >> 5) & 15u : 15u;
        const int32_t w = ours.run();
        far.block(ours.tx.data(), fromFar.data());
        ASSERT_FALSE(flags(w) & 0x02u) << "failed with " << code(w) << " at " << block;
        if (code(w) == V22_ST_CONNECTED_2400 && connectedAt < 0)
            connectedAt = block;
        if (connectedAt >= 0 && askedAt < 0 && block == connectedAt + 200) {
            askedAt = block;
            ASSERT_EQ(0, v22bis_request_retrain(far.s, 2400));
        }
        if (askedAt >= 0 && code(w) == V22_ST_REMOTE_RETRAIN && sawNine < 0) {
            sawNine = block;
            EXPECT_EQ(ours.received, 12u);
            EXPECT_EQ(ours.got[0], 15u); // clamped
        }
        if (sawNine >= 0 && backAt < 0) {
            retraining += code(w) == V22_ST_RETRAIN;
            if (code(w) == V22_ST_CONNECTED_2400) {
                backAt = block;
                EXPECT_EQ(flags(w) & 0x01u, 0x01u);
            }
        }
        if (backAt >= 0 && block > backAt) {
            EXPECT_EQ(flags(w) & 0x05u, 0x05u) << block; // data mode
        }
    }
    ASSERT_GE(connectedAt, 0);
    ASSERT_GE(sawNine, 0) << "no retrain request seen";
    EXPECT_LT(sawNine - askedAt, 10);
    ASSERT_GE(backAt, 0) << "no return to data mode";
    EXPECT_EQ(retraining, backAt - sawNine - 1);
    // S1 ends a few blocks after the request; then 1300 ms of state 3.
    EXPECT_GE(backAt - sawNine, 65);
    V22Status st;
    V22_status(ours.p, &st);
    EXPECT_EQ(st.protocol, 3);
    EXPECT_EQ(st.txRate, 1200);
    EXPECT_EQ(st.rxRate, 1200);
}

// A silent line ends each start-up in its own code after the phase's
// time-out; clipped noise leaves no NaN in the status record.
TEST(V22, SilenceAndNoiseEndInTheirCodes)
{
    const struct {
        int mode;
        uint32_t code;
    } cases[] = {{LS_ROLE_ORIGINATE, 17}, {LS_ROLE_ANSWER, 21}, {LS_ROLE_LOCAL_LOOP, 22}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        V22Config cfg = config(c.mode, 2400, false);
        cfg.timeoutMs = 1000;
        Pump p(cfg);
        int failedAt = -1;
        for (int block = 0; block < 200 && failedAt < 0; ++block) {
            std::fill(p.rx.begin(), p.rx.end(), 0.0f);
            const int32_t w = p.run();
            if (flags(w) & 0x02u) {
                failedAt = block;
                EXPECT_EQ(code(w), c.code);
            }
        }
        // 1000 ms of the phase (the answerer's first block is its silence).
        EXPECT_GE(failedAt, 49);
        EXPECT_LE(failedAt, 52);
    }
    Pump p(config(LS_ROLE_ANSWER, 2400, false));
    std::srand(3);
    for (int block = 0; block < 300; ++block) {
        for (float &v : p.rx)
            v = std::rand() & 1 ? 1.0f : -1.0f;
        p.run();
    }
    V22Status st;
    V22_status(p.p, &st);
    EXPECT_TRUE(std::isfinite(st.quality) && std::isfinite(st.snrDb) &&
                std::isfinite(st.rxLevelDb));
}

// A far end that falls silent in data mode: code 16 every block, the
// receiver clamped to marks.
TEST(V22, SilentFarEndInDataModeGives16)
{
    Pump caller(config(LS_ROLE_ORIGINATE, 2400, false));
    Pump answerer(config(LS_ROLE_ANSWER, 2400, false));
    bool data = false;
    for (int block = 0; block < 600 && !data; ++block) {
        line(answerer.tx, caller.rx);
        line(caller.tx, answerer.rx);
        const int32_t a = caller.run();
        answerer.run();
        data = code(a) == V22_ST_CONNECTED_2400;
    }
    ASSERT_TRUE(data);
    int lost = 0;
    for (int block = 0; block < 50; ++block) {
        std::fill(caller.rx.begin(), caller.rx.end(), 0.0f);
        const int32_t w = caller.run();
        if (code(w) == 16) {
            ++lost;
            EXPECT_EQ(caller.received, 12u);
            EXPECT_EQ(caller.got[0], 15u);
        }
    }
    EXPECT_GE(lost, 45);
}

// Through loss and the exchange's noise floor: an answerer that has heard
// only noise while waiting still trains at 2400 and both directions carry
// random symbols error-free.
TEST(V22, ConnectAt2400ThroughLossAndNoise)
{
    for (const double lossDb : {0.0, 10.0, 20.0}) {
        SCOPED_TRACE(lossDb);
        const float g = float(std::pow(10.0, -lossDb / 20));
        const float sigma = float(std::pow(10.0, (-50.0 - 3.17) / 20)); // -50 dBm0
        std::srand(3);
        const auto noise = [sigma] {
            double s = 0;
            for (int k = 0; k < 12; ++k)
                s += std::rand() / double(RAND_MAX);
            return sigma * float(s - 6);
        };
        Pump caller(config(LS_ROLE_ORIGINATE, 2400, false));
        Pump answerer(config(LS_ROLE_ANSWER, 2400, true));
        ASSERT_TRUE(caller.p && answerer.p);
        std::vector<uint32_t> sentA, gotB, sentB, gotA;
        for (int block = 0; block < 600; ++block) {
            for (int i = 0; i < 160; ++i) {
                caller.rx[i] = answerer.tx[i] * kTxScale * kRxScale * g + noise();
                answerer.rx[i] = caller.tx[i] * kTxScale * kRxScale * g + noise();
            }
            const bool data = caller.connectedAt >= 0 && answerer.connectedAt >= 0;
            if (data)
                for (int i = 0; i < 12; ++i) {
                    caller.send[i] = uint32_t(std::rand()) & 15;
                    answerer.send[i] = uint32_t(std::rand()) & 15;
                }
            const int32_t a = caller.run(), b = answerer.run();
            if (code(a) == V22_ST_CONNECTED_2400 && caller.connectedAt < 0)
                caller.connectedAt = block;
            if (code(b) == V22_ST_CONNECTED_2400 && answerer.connectedAt < 0)
                answerer.connectedAt = block;
            if (data) {
                sentA.insert(sentA.end(), caller.send.begin(), caller.send.end());
                sentB.insert(sentB.end(), answerer.send.begin(), answerer.send.end());
                gotB.insert(gotB.end(), answerer.got.begin(),
                            answerer.got.begin() + answerer.received);
                gotA.insert(gotA.end(), caller.got.begin(), caller.got.begin() + caller.received);
            }
        }
        ASSERT_GE(caller.connectedAt, 0);
        ASSERT_GE(answerer.connectedAt, 0);
        EXPECT_EQ(errorsAfter(sentA, gotB, 15), 0u);
        EXPECT_EQ(errorsAfter(sentB, gotA, 15), 0u);
    }
}
