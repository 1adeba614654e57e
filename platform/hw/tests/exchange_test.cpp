// The exchange alone, against scripted parties: telephones whose whole
// timeline (audio sent, hook) is written before the run, with spandsp's
// generators for the DTMF keys and tones and its ADSI receiver for the
// caller ID; far ends on their sockets.
#include "hw/exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <spandsp.h>
}

namespace
{

constexpr double kPi = 3.14159265358979323846;
// Turns milliseconds into samples at 8 kHz, dropping any fraction of a sample: 0.3 ms is 2
// samples.
uint64_t ms(double v)
{
    return uint64_t(v * 8);
}

// A telephone on an analog line: sends what its timeline holds, records
// what it hears.
struct Phone : hw::LineParty {
    // Silence and on hook for the whole length; 2 s is 16000 samples. The helpers below write into
    // this timeline, so they have to be called before the run.
    explicit Phone(double seconds) : send(ms(seconds * 1000), 0), hook(ms(seconds * 1000), 0) {}
    bool block(const hw::LineBlock &in, hw::LineReply &out) override
    {
        size_t n = in.audio.size();
        out.audio.assign(n, 0);
        out.offhook.assign(n, 0);
        // Past the end of the timeline the phone is silent and on hook, but it goes on recording.
        // heard, voltage and current all grow with pos, so one index means the same moment in
        // each.
        for (size_t i = 0; i < n; ++i, ++pos)
            if (pos < send.size()) {
                out.audio[i] = send[pos];
                out.offhook[i] = hook[pos];
            }
        heard.insert(heard.end(), in.audio.begin(), in.audio.end());
        voltage.insert(voltage.end(), in.voltage.begin(), in.voltage.end());
        current.insert(current.end(), in.current.begin(), in.current.end());
        return true;
    }
    void off_hook(double from_ms, double to_ms = 1e12)
    {
        // The open end of 1e12 ms is cut off by the size of the timeline, so without a second time
        // the phone stays off hook to the end.
        for (uint64_t t = ms(from_ms); t < hook.size() && t < ms(to_ms); ++t)
            hook[t] = 1;
    }
    void on_hook(double from_ms) { std::fill(hook.begin() + long(ms(from_ms)), hook.end(), 0); }
    // Keys from spandsp's DTMF generator.
    void dtmf(double at_ms, const char *keys, int on_ms = 50, int off_ms = 55)
    {
        dtmf_tx_state_t *tx = dtmf_tx_init(nullptr);
        dtmf_tx_set_timing(tx, on_ms, off_ms);
        dtmf_tx_put(tx, keys, -1);
        // Room for all the keys and 100 ms to spare: three keys at 50 + 55 ms take 315 ms, so the
        // buffer is 415 ms or 3320 samples. What counts is n, the number of samples the generator
        // made.
        std::vector<int16_t> buf(ms(double((on_ms + off_ms) * (int)strlen(keys) + 100)));
        int n = dtmf_tx(tx, buf.data(), int(buf.size()));
        dtmf_tx_free(tx);
        put(at_ms, buf.data(), size_t(n));
    }
    // A tone pair from spandsp's tone generator, each at `level` dBm0.
    void tone(double at_ms, int f1, int f2, int level, int on_ms)
    {
        // One burst: the remaining durations are 0 and the tone does not repeat. The generator
        // takes whole hertz, so callers round their frequencies.
        tone_gen_descriptor_t *d =
            tone_gen_descriptor_init(nullptr, f1, level, f2, level, on_ms, 0, 0, 0, 0);
        tone_gen_state_t *g = tone_gen_init(nullptr, d);
        std::vector<int16_t> buf(ms(on_ms));
        int n = tone_gen(g, buf.data(), int(buf.size()));
        tone_gen_free(g);
        tone_gen_descriptor_free(d);
        put(at_ms, buf.data(), size_t(n));
    }
    void sine(double at_ms, double hz, double dbm0, double len_ms)
    {
        double a = hw::dbm0_amplitude(dbm0);
        for (uint64_t i = 0; i < ms(len_ms) && ms(at_ms) + i < send.size(); ++i)
            send[ms(at_ms) + i] = int16_t(a * std::sin(2 * kPi * hz * double(i) / 8000));
    }
    // Dial pulses by breaking the loop.
    void pulses(double at_ms, int count, double break_ms, double make_ms)
    {
        // Clears the hook for each break and leaves it alone between them, so off_hook has to come
        // first or there would be no closed loop around the pulses. With 60/40 the breaks start
        // 100 ms apart.
        double t = at_ms;
        for (int i = 0; i < count; ++i) {
            for (uint64_t s = ms(t); s < ms(t + break_ms); ++s)
                hook[s] = 0;
            t += break_ms + make_ms;
        }
    }
    void put(double at_ms, const int16_t *p, size_t n)
    {
        // Replaces what the timeline held instead of mixing with it, and cuts off what goes past
        // its end.
        for (size_t i = 0; i < n && ms(at_ms) + i < send.size(); ++i)
            send[ms(at_ms) + i] = p[i];
    }
    std::vector<int16_t> send;
    std::vector<uint8_t> hook;
    std::vector<int16_t> heard, voltage, current;
    size_t pos = 0;
};

// Level in dBm0 of one frequency over a stretch of samples (Goertzel).
double level_at(const std::vector<int16_t> &x, double from_ms, double len_ms, double hz)
{
    size_t a = ms(from_ms), n = ms(len_ms);
    // Correlates the stretch with a cosine and a sine of the wanted frequency, so the tone's phase
    // does not matter. The stretch should hold whole cycles of the tones in it, or they leak into
    // each other's result; 1000 ms does so for any whole number of hertz.
    double w = 2 * kPi * hz / 8000, re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
        re += x[a + i] * std::cos(w * double(i));
        im -= x[a + i] * std::sin(w * double(i));
    }
    double amp = 2 * std::sqrt(re * re + im * im) / double(n);
    // A sine with a peak of 32767 counts as 3.14 dBm0, and half that peak as about -2.9.
    return 20 * std::log10(amp / 32767.0) + 3.14;
}

// On and off stretches (ms) of the signal's envelope in 5 ms steps.
std::vector<int> cadence(const std::vector<int16_t> &x, double from_ms, double len_ms,
                         double threshold = 300)
{
    // Stretches alternate, on as positive and off as negative milliseconds: a tone of 500 on and
    // 500 off gives 500, -500, 500 and so on.
    std::vector<int> runs;
    bool on = false;
    int run = 0;
    for (double t = from_ms; t < from_ms + len_ms; t += 5) {
        double e = 0;
        for (size_t i = ms(t); i < ms(t + 5); ++i)
            e = std::max(e, std::fabs(double(x[i])));
        bool now = e > threshold;
        // The test on run keeps an empty stretch out of the result when the signal is already on
        // in the first 5 ms step.
        if (now != on && run) {
            runs.push_back(on ? run : -run);
            run = 0;
        }
        on = now;
        run += 5;
    }
    // The last stretch ends with the window and not with the signal, and the first may have begun
    // before it. Tests on exact lengths therefore look at the stretches in between.
    runs.push_back(on ? run : -run);
    return runs;
}

bool log_has(const hw::Exchange &ex, const std::string &text)
{
    for (const auto &l : ex.log())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

// Joins the digits logged for one line in order. " digit " has 7 characters, so the digit stands
// at + number.size() + 7. The number is found anywhere in a line, so a test should not have a
// second dialling line whose number ends in this one.
std::string digits_logged(const hw::Exchange &ex, const std::string &number)
{
    std::string d;
    for (const auto &l : ex.log()) {
        size_t at = l.find(number + " digit ");
        if (at != std::string::npos)
            d += l[at + number.size() + 7];
    }
    return d;
}

void run_seconds(hw::Exchange &ex, double s)
{
    // Whole blocks, rounded down: 20 s in blocks of 160 samples is 1000 blocks.
    ex.run_blocks(int(s * 8000 / ex.block()));
}

// What a tone plan should sound like: hertz, dBm0 and milliseconds. A second frequency of 0 means
// a single tone. Busy and reorder have one time each, since their on and off stretches are equally
// long.
struct Plan {
    const char *name;
    double dial1, dial2, dial_level;
    double busy1, busy2, busy_level;
    int busy_on, reorder_on;
    double ring1, ring2, ringback_level;
    int ringback_on, ringback_off;
    double ring_hz;
    int ring_on, ring_off;
};
const Plan kPlans[] = {
    {"us", 350, 440, -13, 480, 620, -24, 500, 250, 440, 480, -19, 2000, 4000, 20, 2000, 4000},
    {"425", 425, 0, -10, 425, 0, -10, 480, 240, 425, 0, -10, 1000, 4000, 25, 1000, 4000},
};

TEST(Exchange, TonesAtThePlansFrequenciesLevelsAndCadences)
{
    for (const Plan &p : kPlans) {
        SCOPED_TRACE(p.name);
        hw::ExchangeOptions o;
        o.plan = p.name;
        hw::Exchange ex(o);
        Phone a(20), b(20), c(20), d(20);
        ex.add_line("201", &a);
        ex.add_line("202", &b);
        ex.add_line("203", &c);
        ex.add_line("204", &d);
        // Three calls run in one exchange, so that one run of 20 s covers every tone. The first
        // key comes at 3000 ms, which leaves the dial tone windows below (up to 2700 ms)
        // undisturbed.
        a.off_hook(100); // dial tone, then busy: it calls itself
        a.dtmf(3000, "201");
        b.off_hook(100); // reorder: no such number
        b.dtmf(1000, "9");
        c.off_hook(100); // ringback: calls the idle 204
        c.dtmf(1000, "204");
        run_seconds(ex, 20);
        EXPECT_NEAR(level_at(a.heard, 500, 1000, p.dial1), p.dial_level, 0.3);
        if (p.dial2) {
            EXPECT_NEAR(level_at(a.heard, 500, 1000, p.dial2), p.dial_level, 0.3);
        }
        EXPECT_EQ(cadence(a.heard, 200, 2500), std::vector<int>{2500}) << "continuous";
        ASSERT_TRUE(log_has(ex, "201 busy"));
        double busy_from = 4000, busy_start = 0;
        // Log lines start with the time in seconds, and stod stops at the first character that is
        // no part of the number.
        for (const auto &l : ex.log())
            if (l.find("201 busy") != std::string::npos)
                busy_start = std::stod(l) * 1000;
        // The first burst starts with the busy state (plus the block the
        // party hears it in).
        EXPECT_NEAR(level_at(a.heard, busy_start + 60, 160, p.busy1), p.busy_level, 0.5);
        auto busy = cadence(a.heard, busy_from, 4000);
        ASSERT_GE(busy.size(), 6u);
        // Leaves out the first and last stretch, which the window cuts short. The sign is dropped
        // because on and off last equally long.
        for (size_t i = 1; i + 1 < busy.size(); ++i)
            EXPECT_NEAR(std::abs(busy[i]), p.busy_on, 10) << i;
        auto reorder = cadence(b.heard, 2000, 4000);
        ASSERT_GE(reorder.size(), 10u);
        for (size_t i = 1; i + 1 < reorder.size(); ++i)
            EXPECT_NEAR(std::abs(reorder[i]), p.reorder_on, 10) << i;
        ASSERT_TRUE(log_has(ex, "203 calls 204"));
        auto ringback = cadence(c.heard, 1500, 13000);
        ASSERT_GE(ringback.size(), 3u);
        // Index 0 is the rest of the first burst, already under way at 1500 ms, so the first whole
        // silence is at 1 and the first whole burst at 2.
        EXPECT_NEAR(ringback[1], -p.ringback_off, 25);
        EXPECT_NEAR(ringback[2], p.ringback_on, 25);
        double first_ring = 0;
        for (const auto &l : ex.log())
            if (l.find("204 ringing") != std::string::npos)
                first_ring = std::stod(l) * 1000;
        EXPECT_NEAR(level_at(c.heard, first_ring + 100, 400, p.ring1), p.ringback_level, 0.5);
        // The ring at the called jack: bursts of the plan's frequency on
        // the -48 V battery, both polarities.
        std::vector<int16_t> ring(d.voltage.size());
        // Voltages are in hundredths of a volt, so adding 4800 takes the -48 V battery away and
        // leaves the ringing alone, centred on zero. The threshold of 2000 used below is then 20
        // V.
        for (size_t i = 0; i < ring.size(); ++i)
            ring[i] = int16_t(d.voltage[i] + 4800);
        auto bursts = cadence(ring, first_ring, 12000, 2000);
        ASSERT_GE(bursts.size(), 3u);
        EXPECT_NEAR(bursts[0], p.ring_on, 25);
        EXPECT_NEAR(bursts[1], -p.ring_off, 25);
        int crossings = 0, positive = 0;
        for (uint64_t i = ms(first_ring + 100); i < ms(first_ring + 900); ++i) {
            // Two sign changes make a cycle: 20 Hz gives about 32 in the 0.8 s looked at, and 32 /
            // 2 / 0.8 is 20 again.
            crossings += (ring[i] > 0) != (ring[i - 1] > 0);
            // Counts the line's real voltage, battery included, so the ring's peak has to exceed
            // 48 V for any sample to be positive.
            positive += d.voltage[i] > 0;
        }
        EXPECT_NEAR(crossings / 2 / 0.8, p.ring_hz, 1.5);
        EXPECT_GT(positive, 0) << "the ring swings the line's polarity";
        EXPECT_EQ(d.voltage[ms(first_ring + p.ring_on + 1000)], -4800) << "battery between rings";
    }
}

TEST(Exchange, SixteenDtmfKeysAndTheirLimits)
{
    hw::ExchangeOptions o;
    hw::Exchange ex(o);
    Phone a(6), b(6);
    ex.add_line("5", &a);
    // The second line's number is the whole sequence of 16 keys, so a missed, doubled or wrong key
    // shows twice: in the logged digits and in a line that does not ring.
    ex.add_line("147*2580369#ABCD", &b);
    a.off_hook(100);
    a.dtmf(500, "147*2580369#ABCD");
    run_seconds(ex, 6);
    EXPECT_EQ(digits_logged(ex, "5"), "147*2580369#ABCD");
    EXPECT_TRUE(log_has(ex, "147*2580369#ABCD ringing"));

    // Frequency and duration limits of Q.24: each key alone on a fresh
    // line of a long number.
    struct Case {
        double scale_row, scale_col;
        int on_ms;
        bool accepted;
    } cases[] = {
        {1.015, 1.015, 50, true}, {0.985, 0.985, 50, true}, {1.015, 0.985, 50, true},
        {1.035, 1.0, 50, false},  {1.0, 0.965, 50, false},  {0.965, 1.035, 50, false},
        {1.0, 1.0, 40, true},     {1.0, 1.0, 23, false},    {1.0, 1.0, 20, false},
    };
    const int rows[] = {697, 770, 852, 941}, cols[] = {1209, 1336, 1477, 1633};
    for (const Case &c : cases) {
        // Steps of 5 walk the keypad's diagonal: k = 0, 5, 10, 15 gives 697+1209, 770+1336,
        // 852+1477 and 941+1633, so four keys cover each row and column frequency once.
        for (int k = 0; k < 16; k += 5) {
            hw::Exchange e2(o);
            Phone p(2), q(2);
            e2.add_line("1", &p);
            e2.add_line("99999", &q);
            p.off_hook(100);
            // The 0.5 rounds to the nearest hertz: 697 * 1.015 = 707.455 becomes 707.
            p.tone(500, int(rows[k / 4] * c.scale_row + 0.5), int(cols[k % 4] * c.scale_col + 0.5),
                   -10, c.on_ms);
            run_seconds(e2, 2);
            EXPECT_EQ(!digits_logged(e2, "1").empty(), c.accepted)
                << rows[k / 4] * c.scale_row << "+" << cols[k % 4] * c.scale_col << " " << c.on_ms
                << " ms";
        }
    }
}

TEST(Exchange, AMinuteOfSeededNoiseGivesNoDigit)
{
    // Fed directly, without an exchange or a line. One receiver takes all 60 seconds, so what it
    // keeps from one call to the next is tested too.
    hw::DtmfReceiver rx;
    std::mt19937 rng(4242);
    // Divided by the square root of 2 because a sine's amplitude is its peak, while a normal
    // distribution is given by its effective value.
    std::normal_distribution<double> g(0, hw::dbm0_amplitude(-15) / std::sqrt(2.0));
    std::vector<int16_t> noise(8000);
    std::vector<std::pair<char, uint64_t>> digits;
    for (int s = 0; s < 60; ++s) {
        for (auto &v : noise)
            v = int16_t(std::max(-32768.0, std::min(32767.0, g(rng))));
        rx.feed(noise.data(), noise.size(), digits);
    }
    EXPECT_TRUE(digits.empty());
}

TEST(Exchange, PulseDigitsAtTheirTimingLimits)
{
    struct Case {
        double break_ms, make_ms;
        int pulses;
        const char *digit;
    } cases[] = {
        {60, 40, 3, "3"},   {21, 21, 10, "0"},
        {119, 140, 2, "2"}, {18, 40, 3, ""}, // bounces, not pulses
        {130, 40, 2, ""},                    // too long for a pulse, too short for on hook
    };
    for (const Case &c : cases) {
        hw::Exchange ex(hw::ExchangeOptions{});
        Phone a(4), b(4);
        ex.add_line("1", &a);
        ex.add_line("77", &b);
        a.off_hook(100);
        a.pulses(1000, c.pulses, c.break_ms, c.make_ms);
        run_seconds(ex, 4);
        EXPECT_EQ(digits_logged(ex, "1"), c.digit) << c.break_ms << "/" << c.make_ms;
        EXPECT_FALSE(log_has(ex, "1 on hook")) << "a pulse break is no hang-up";
    }
    // Two pulse digits and a hang-up.
    hw::Exchange ex(hw::ExchangeOptions{});
    Phone a(5), b(5);
    ex.add_line("1", &a);
    ex.add_line("72", &b);
    // Hangs up at 4000 ms, a second before the run ends: a break that lasts, in contrast to the
    // pulses.
    a.off_hook(100, 4000);
    a.pulses(1000, 7, 60, 40);
    // The last break of the 7 ends at 1660 ms, so the loop stays closed for 340 ms before this
    // train. That pause is what separates the digits; with a 40 ms gap the pulses would run on as
    // in the train before.
    a.pulses(2000, 2, 60, 40);
    run_seconds(ex, 5);
    EXPECT_EQ(digits_logged(ex, "1"), "72");
    EXPECT_TRUE(log_has(ex, "72 ringing"));
    EXPECT_TRUE(log_has(ex, "1 on hook"));
    EXPECT_TRUE(log_has(ex, "1 hang-up"));
}

TEST(Exchange, CallerIdBetweenTheFirstAndSecondRingDecodes)
{
    struct Case {
        const char *plan;
        // The receiver has to be set to the signalling of the plan under test, CLASS for "us" and
        // CLIP for "425".
        int standard;
    } cases[] = {{"us", ADSI_STANDARD_CLASS}, {"425", ADSI_STANDARD_CLIP}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plan);
        hw::ExchangeOptions o;
        o.plan = c.plan;
        hw::Exchange ex(o);
        Phone a(12), b(12);
        ex.add_line("5551234", &a);
        ex.add_line("42", &b);
        a.off_hook(100);
        a.dtmf(500, "42");
        run_seconds(ex, 12);
        struct Got {
            std::string number, when;
            int messages = 0;
        } got;
        adsi_rx_state_t *rx = adsi_rx_init(
            nullptr, c.standard,
            [](void *user, const uint8_t *msg, int len) {
                auto *g = static_cast<Got *>(user);
                ++g->messages;
                uint8_t type;
                const uint8_t *body;
                // Starts behind the message's own type and length bytes.
                int flen, pos = 2;
                // The fields of a call set-up message: type 0x80, length.
                if (len < 2 || msg[0] != 0x80)
                    return;
                while (pos + 2 <= len - 1) {
                    type = msg[pos];
                    flen = msg[pos + 1];
                    body = msg + pos + 2;
                    if (type == 0x02)
                        g->number.assign((const char *)body, size_t(flen));
                    if (type == 0x01)
                        g->when.assign((const char *)body, size_t(flen));
                    // A field is a type byte, a length byte and that many bytes of content; the 7
                    // digits of 5551234 take 9 bytes in all.
                    pos += 2 + flen;
                }
            },
            &got);
        // Only what the on-hook line heard before the second ring.
        size_t first_ring = 0;
        for (size_t i = 0; i < b.voltage.size(); ++i)
            if (b.voltage[i] > 0) {
                first_ring = i;
                break;
            }
        ASSERT_GT(first_ring, 0u);
        // 5000 ms from the start of the first ring. With "us" the second ring comes after 2000 +
        // 4000 ms and with "425" after 1000 + 4000, so the stretch ends before it or just as it
        // begins.
        std::vector<int16_t> gap(b.heard.begin() + long(first_ring),
                                 b.heard.begin() + long(first_ring + ms(5000)));
        adsi_rx(rx, gap.data(), int(gap.size()));
        adsi_rx_free(rx);
        EXPECT_EQ(got.messages, 1);
        EXPECT_EQ(got.number, "5551234");
        // Eight characters, two each for month, day, hour and minute. The test expects 1 January
        // on whatever day it is run, so the date cannot be the host's.
        EXPECT_EQ(got.when.size(), 8u);
        EXPECT_EQ(got.when.substr(0, 4), "0101");
    }
}

TEST(Exchange, ToneAcrossACallWithImpairments)
{
    hw::ExchangeOptions o;
    hw::Exchange ex(o);
    Phone a(8), b(8);
    ex.add_line("10", &a);
    ex.add_line("20", &b);
    hw::LineSettings s20, s10;
    std::string error;
    ASSERT_TRUE(hw::parse_line_settings("loss=6,delay=40,noise=-60", s20, error)) << error;
    ex.set_line("20", s20);
    ASSERT_TRUE(hw::parse_line_settings("echo=-20", s10, error));
    ex.set_line("10", s10);
    // The first item is good and the second is not: the parse fails as a whole, and the message
    // names the item at fault.
    EXPECT_FALSE(hw::parse_line_settings("loss=6,gain=3", s10, error));
    EXPECT_EQ(error, "bad line setting 'gain=3'");
    a.off_hook(100);
    a.dtmf(300, "20");
    b.off_hook(3000); // answers after the first ring
    a.sine(4000, 1000, -10, 2000);
    run_seconds(ex, 8);
    ASSERT_TRUE(log_has(ex, "20 answer"));
    ASSERT_TRUE(log_has(ex, "10-20 joined"));
    EXPECT_NEAR(level_at(b.heard, 4500, 1000, 1000), -16, 0.2) << "6 dB of loss";
    EXPECT_NEAR(level_at(a.heard, 4500, 1000, 1000), -30, 0.3) << "the echo, 20 dB down";
    // Onset: one block plus the line's 40 ms.
    size_t onset = 0;
    // The tone arrives with a peak of about 3600, far above the noise, so the first sample over
    // 1000 marks its start to within a sample or so.
    for (size_t i = ms(3900); i < b.heard.size(); ++i)
        if (std::abs(b.heard[i]) > 1000) {
            onset = i;
            break;
        }
    // Sent at 4000 ms, plus a block of 20 ms and the line's delay of 40 ms: 4060 ms.
    EXPECT_NEAR(double(onset) / 8, 4000 + 20 + 40, 1.5);
    // The noise floor: 1 kHz tone at -16 dBm0 over noise at -60 dBm0.
    EXPECT_LT(level_at(b.heard, 3400, 500, 1000), -55);
    EXPECT_TRUE(log_has(ex, "10 off hook"));
}

// A far end of the tests on its socket, run by a thread.
class FarEnd
{
  public:
    explicit FarEnd(const std::string &path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, path.c_str());
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~FarEnd()
    {
        // The flag and the shutdown work together: the shutdown ends a recv that is waiting, the
        // flag ends a loop that is between two of them. The thread is joined only if run() was
        // called.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    bool connected() const { return connected_; }
    // script(records seen so far, block index, what it heard) fills what to send.
    template <typename F> void run(F script)
    {
        // The script is copied into the thread and called there for each AUDIO block, after heard
        // has grown by that block. What it sends is thus paced by the exchange. A script that
        // returns false ends the thread but leaves the socket open, so the exchange sees a silent
        // far end and not a closed one.
        thread_ = std::thread([this, script] {
            std::vector<int16_t> in;
            int block = 0;
            while (!stop_) {
                uint16_t h[2];
                if (::recv(fd_, h, 4, MSG_WAITALL) != 4)
                    return;
                if (h[0] != hw::kAudio) {
                    // Only the type is kept. RING, ANSWER and the like are taken as bare headers,
                    // with nothing to read behind them.
                    seen.push_back(h[0]);
                    continue;
                }
                in.resize(h[1]);
                if (::recv(fd_, in.data(), h[1] * 2u, MSG_WAITALL) != h[1] * 2)
                    return;
                heard.insert(heard.end(), in.begin(), in.end());
                if (!script(*this, block++, in.size()))
                    return;
            }
        });
    }
    void send_record(uint16_t type, uint16_t count, const void *data = nullptr, size_t bytes = 0)
    {
        uint16_t h[2] = {type, count};
        ::send(fd_, h, 4, MSG_NOSIGNAL);
        if (bytes)
            ::send(fd_, data, bytes, MSG_NOSIGNAL);
    }
    void send_audio(const std::vector<int16_t> &s)
    {
        send_record(hw::kAudio, uint16_t(s.size()), s.data(), s.size() * 2);
    }
    // Shuts the connection down but keeps the descriptor, which the destructor still has to close.
    void close_now() { ::shutdown(fd_, SHUT_RDWR); }
    std::vector<uint16_t> seen;
    std::vector<int16_t> heard;

  private:
    int fd_ = -1;
    bool connected_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::string socket_path(const char *name)
{
    return "/tmp/hwex-" + std::to_string(::getpid()) + "-" + name;
}

TEST(Exchange, FarEndsAnswerCallAndHangUp)
{
    hw::ExchangeOptions o;
    hw::Exchange ex(o);
    Phone a(10), b(10);
    ex.add_line("301", &a);
    ex.add_line("302", &b);
    std::string error;
    std::string path = socket_path("fe");
    ASSERT_TRUE(ex.add_farend("900", path, "302", error)) << error;
    FarEnd fe(path);
    ASSERT_TRUE(fe.connected());
    // Answers one block after RING with a 1 kHz tone; at block 150 hangs
    // up, then calls 302 and answers nothing more.
    fe.run([](FarEnd &f, int block, size_t n) {
        std::vector<int16_t> out(n, 0);
        // Looks through all records so far, so it stays true once RING has come; answered is what
        // limits the reply to one ANSWER.
        bool ringing = std::find(f.seen.begin(), f.seen.end(), hw::kRing) != f.seen.end();
        // The thread holds the script as a constant copy, so its state cannot sit in the captures.
        // Block 0 resets it in case the test is repeated in one process.
        static bool answered;
        if (block == 0)
            answered = false;
        if (ringing && !answered) {
            f.send_record(hw::kAnswer, 0);
            answered = true;
        }
        if (answered && block < 150)
            for (size_t i = 0; i < n; ++i)
                out[i] = int16_t(7000 * std::sin(2 * kPi * 1000 * double(block * n + i) / 8000));
        if (block == 150)
            f.send_record(hw::kHangup, 0);
        if (block == 200)
            f.send_record(hw::kCall, 0);
        f.send_audio(out);
        return true;
    });
    // The far end hangs up at block 150, 3000 ms, and the caller only at 3500, which leaves half a
    // second in which it can get busy.
    a.off_hook(100, 3500);
    a.dtmf(300, "900");
    b.off_hook(6000);
    run_seconds(ex, 10);
    ASSERT_TRUE(log_has(ex, "900 RING"));
    ASSERT_TRUE(log_has(ex, "900 ANSWER"));
    EXPECT_TRUE(log_has(ex, "301-900 joined"));
    // A peak of 7000 is about -10.3 dBm0.
    EXPECT_GT(level_at(a.heard, 1500, 500, 1000), -12) << "the far end's tone reached the caller";
    EXPECT_TRUE(log_has(ex, "900 HANGUP"));
    EXPECT_TRUE(log_has(ex, "301 busy")) << "the caller hears busy after the far end hung up";
    EXPECT_TRUE(log_has(ex, "900 CALL 302"));
    EXPECT_TRUE(log_has(ex, "302 ringing"));
    EXPECT_TRUE(log_has(ex, "900-302 joined"));
    EXPECT_NE(std::find(fe.seen.begin(), fe.seen.end(), hw::kAnswer), fe.seen.end())
        << "the PC's answer went to the far end";
    ::unlink(path.c_str());
}

TEST(Exchange, BadFarEndRecordsDropOnlyThatFarEnd)
{
    struct Case {
        const char *what;
        // Gets the block size so that a record can be wrong relative to it: half of 160 gives the
        // 80 samples named in the log.
        std::function<void(FarEnd &, size_t n)> bad;
        const char *logged;
    } cases[] = {
        {"unknown type", [](FarEnd &f, size_t) { f.send_record(9, 0); },
         "dropped: unknown record type 9"},
        {"another count", [](FarEnd &f, size_t n) { f.send_audio(std::vector<int16_t>(n / 2, 0)); },
         "dropped: AUDIO of 80 samples, not 160"},
        {"above the maximum", [](FarEnd &f, size_t) { f.send_record(hw::kAudio, 5000); },
         "dropped: count 5000 above the maximum 4096"},
        {"counted hangup", [](FarEnd &f, size_t) { f.send_record(hw::kHangup, 3); },
         "dropped: count 3 above the maximum 0"},
        {"truncated",
         [](FarEnd &f, size_t) {
             int16_t few[10] = {};
             // The header promises 160 samples, 320 bytes, but 20 bytes follow before the
             // connection ends.
             f.send_record(hw::kAudio, 160, few, sizeof few);
             f.close_now();
         },
         "dropped: truncated record"},
        {"silent", [](FarEnd &, size_t) {}, "dropped: silent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hw::ExchangeOptions o;
        // 15 blocks without a record are enough for the drop, well within the 4 s of the run.
        o.silence_limit_ms = 300;
        hw::Exchange ex(o);
        Phone a(4), b(4), d(4);
        ex.add_line("301", &a);
        ex.add_line("302", &b);
        ex.add_line("303", &d);
        std::string error, path = socket_path("bad");
        ASSERT_TRUE(ex.add_farend("900", path, "", error)) << error;
        FarEnd fe(path);
        auto bad = c.bad;
        fe.run([bad](FarEnd &f, int block, size_t n) {
            bool ringing = std::find(f.seen.begin(), f.seen.end(), hw::kRing) != f.seen.end();
            // Answers once: seen holds just the RING at that moment, and the 0 pushed afterwards
            // makes its size 2, so the condition does not hold again.
            if (ringing && block > 0 && f.seen.size() == 1) {
                f.send_record(hw::kAnswer, 0);
                f.seen.push_back(0);
            }
            // Block 60 is 1.2 s, when 301's call to 900 is already up. After the bad record the
            // script ends, so in the "silent" case the missing audio is the whole fault.
            if (block == 60) {
                bad(f, n);
                return false;
            }
            f.send_audio(std::vector<int16_t>(n, 0));
            return true;
        });
        a.off_hook(100);
        a.dtmf(300, "900");
        // A second call between two other lines, there to show that dropping 900 disturbs nobody
        // else.
        b.off_hook(100); // another call going on
        b.dtmf(300, "303");
        d.off_hook(1200);
        run_seconds(ex, 4);
        EXPECT_TRUE(log_has(ex, "301-900 joined"));
        EXPECT_TRUE(log_has(ex, std::string("900 ") + c.logged));
        EXPECT_TRUE(log_has(ex, "301 busy")) << "its call was hung up";
        EXPECT_TRUE(log_has(ex, "302-303 joined")) << "the others go on";
        EXPECT_FALSE(log_has(ex, "303 hang-up"));
        ::unlink(path.c_str());
    }
}

TEST(Exchange, SameScenarioGivesTheSameLog)
{
    auto scenario = [] {
        hw::ExchangeOptions o;
        o.seed = 77;
        hw::Exchange ex(o);
        Phone a(8), b(8);
        ex.add_line("10", &a);
        ex.add_line("20", &b);
        hw::LineSettings s;
        // Noise on both lines, so the seed has something to decide; without it, equal samples
        // would say nothing about the random source.
        s.noise_dbm0 = -40;
        ex.set_line("10", s);
        ex.set_line("20", s);
        a.off_hook(100, 7000);
        a.dtmf(400, "20");
        b.off_hook(2500);
        a.sine(3000, 1200, -10, 1000);
        run_seconds(ex, 8);
        return std::make_pair(ex.log(), b.heard);
    };
    auto first = scenario();
    auto second = scenario();
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second) << "the seeded noise too";
    // Two empty logs would be equal as well, so the scenario must have logged something.
    EXPECT_GT(first.first.size(), 8u);
}

} // namespace

namespace
{

TEST(Exchange, RecordsAWavFilePerLine)
{
    std::string dir = "/tmp/hwwav-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    {
        // The exchange lives in a scope of its own and is gone before the file is opened, so the
        // sizes in the header and the last samples have been written.
        hw::ExchangeOptions o;
        o.record_dir = dir;
        hw::Exchange ex(o);
        Phone a(2), b(2);
        ex.add_line("10", &a);
        ex.add_line("20", &b);
        a.off_hook(100);
        a.sine(500, 700, -10, 500);
        run_seconds(ex, 2);
    }
    FILE *f = std::fopen((dir + "/10.wav").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char h[44];
    ASSERT_EQ(std::fread(h, 1, 44, f), 44u);
    EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(h[22], 2) << "stereo";
    // The length of the data, stored with the low byte first. The top byte is made unsigned before
    // the shift so that it cannot run into an int's sign bit.
    uint32_t data = h[40] | (h[41] << 8) | (h[42] << 16) | (uint32_t(h[43]) << 24);
    // 2 s of 8000 frames at 4 bytes, two 16-bit channels, is 64000 bytes.
    EXPECT_EQ(data, 2u * 8000 * 4);
    std::vector<int16_t> frames(2 * 8000 * 2);
    ASSERT_EQ(std::fread(frames.data(), 4, 2 * 8000, f), 2u * 8000);
    std::fclose(f);
    // Frame i has its left sample at 2 * i and its right one at 2 * i + 1. Frames 4200 and 4300
    // lie within the sine, which runs from 4000 to 8000; two are added up because a single sample
    // might fall on a zero.
    EXPECT_GT(std::abs(frames[2 * 4200 + 1]) + std::abs(frames[2 * 4300 + 1]), 0)
        << "the right channel holds what the line sent";
    EXPECT_GT(std::abs(frames[2 * 2000]) + std::abs(frames[2 * 2001]), 0) << "left: dial tone";
    ::unlink((dir + "/10.wav").c_str());
    ::unlink((dir + "/20.wav").c_str());
    ::rmdir(dir.c_str());
}

} // namespace
