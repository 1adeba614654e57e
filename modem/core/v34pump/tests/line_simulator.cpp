/*
 * Simulates a two-way line sample by sample, with echoes, band limits, delay, noise, clock offset
 * and impairments, and drives two modem callbacks over it. Harness::run collects received samples
 * until a side has its block, queues what the side sends, and passes one sample from each end to
 * LineSimulator::tick. The tick sends both through their Direction, then adds each end's near echo
 * to what arrives. Lines, queues and the tick counter persist, so successive runs continue the
 * same call.
 */
#include "v34pump/tests/line_simulator.h"

#include <cmath>

extern "C" {
#include <spandsp.h>
#include <spandsp/g168models.h>
}

namespace v34test
{

namespace
{

// Margin of the resampled stream ahead of its reader when the clocks
// differ (the direction is then this much longer).
const int kClockMargin = 64;
// The float sample of full scale in the 16-bit image a corrupted sample
// is flipped in.
const float kCorruptionFullScale = 8.0f;

// N is deduced from the table, so its length is never written out. The values stay unscaled;
// echo_path() sets their level.
template <size_t N> std::vector<float> taps(const int32_t (&c)[N])
{
    return std::vector<float>(c, c + N);
}

} // namespace

// One direction: gain, band, bulk delay, noise, and the receiving clock.
struct LineSimulator::Direction {
    float gain;
    std::vector<float> band, band_line; // newest first
    std::deque<float> delay;
    // Null when snr_db is 0 or less, which means no noise.
    std::unique_ptr<UnitNoise> noise;
    // Relative to the reference level, not to the actual signal: reference 1 and 20 dB give 0.1.
    float noise_rms;
    double step;
    std::vector<float> clocked; // the sender's clock's samples
    // Fractional position in `clocked`, advanced by `step` for each output sample.
    double read = 0;

    // band_line takes its size from band, so band has to stay declared before it.
    Direction(const DirectionSettings &s, float reference)
        : gain(std::pow(10.0f, s.gain_db / 20)), band(band_taps(s.band)),
          band_line(band.size(), 0.0f), delay(static_cast<size_t>(s.delay), 0.0f),
          noise(s.snr_db > 0 ? new UnitNoise(s.seed) : nullptr),
          noise_rms(reference * std::pow(10.0f, -s.snr_db / 20)), step(1 + s.clock_ppm * 1e-6)
    {
        // The zeros give the interpolation its two samples ahead from the first call, when only
        // one real sample has been pushed.
        if (s.clock_ppm != 0)
            clocked.assign(kClockMargin, 0.0f);
    }

    float process(float x)
    {
        x *= gain;
        if (!band.empty()) {
            band_line.insert(band_line.begin(), x);
            band_line.pop_back();
            x = 0;
            for (size_t k = 0; k < band.size(); ++k)
                x += band[k] * band_line[k];
        }
        // Pushing before popping makes the delay exactly the queue's length; an empty queue means
        // no delay.
        if (!delay.empty()) {
            delay.push_back(x);
            x = delay.front();
            delay.pop_front();
        }
        // Added after the gain and band filter, so neither changes the noise level.
        if (noise)
            x += static_cast<float>(noise->next() * noise_rms);
        if (step == 1)
            return x;
        // The receiving clock reads the sender's samples by cubic
        // interpolation.
        clocked.push_back(x);
        const size_t i = static_cast<size_t>(read);
        const double t = read - i;
        // The very first read has no earlier sample, so p0 repeats p1.
        const double p0 = i > 0 ? clocked[i - 1] : clocked[i], p1 = clocked[i], p2 = clocked[i + 1],
                     p3 = clocked[i + 2];
        // A Catmull-Rom cubic: it gives p1 at t = 0 and approaches p2 as t nears 1, so the output
        // is continuous from one sample pair to the next.
        const double v =
            p1 +
            0.5 * t *
                (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
        read += step;
        if (read > 1000) {
            // Keeps two samples before the read position so that p0 still exists: read 1000.4
            // drops 998 and becomes 2.4, with its fraction intact.
            const size_t drop = static_cast<size_t>(read) - 2;
            clocked.erase(clocked.begin(), clocked.begin() + static_cast<long>(drop));
            read -= drop;
        }
        return static_cast<float>(v);
    }
};

std::vector<float> LineSimulator::echo_path(EchoPath path, float erl_db)
{
    std::vector<float> h;
    switch (path) {
    case EchoPath::None:
        return h;
    case EchoPath::D2:
        h = taps(line_model_d2_coeffs);
        break;
    case EchoPath::D3:
        h = taps(line_model_d3_coeffs);
        break;
    case EchoPath::D4:
        h = taps(line_model_d4_coeffs);
        break;
    case EchoPath::D5:
        h = taps(line_model_d5_coeffs);
        break;
    case EchoPath::D6:
        h = taps(line_model_d6_coeffs);
        break;
    case EchoPath::D7:
        h = taps(line_model_d7_coeffs);
        break;
    case EchoPath::D8:
        h = taps(line_model_d8_coeffs);
        break;
    case EchoPath::D9:
        h = taps(line_model_d9_coeffs);
        break;
    }
    double energy = 0;
    for (float v : h)
        energy += static_cast<double>(v) * v;
    // Makes the sum of squared taps 10^(-erl_db/10), whatever the table's own scale: 6 dB gives
    // about 0.25.
    const double scale = std::pow(10.0, -erl_db / 20) / std::sqrt(energy);
    for (float &v : h)
        v = static_cast<float>(v * scale);
    return h;
}

LineSimulator::LineSimulator(const LineSettings2 &settings)
    : settings_(settings), random_(static_cast<unsigned>(settings.seed))
{
    for (int k = 0; k < 2; ++k) {
        dir_[k].reset(new Direction(settings.direction[k], settings.reference_rms));
        const EndSettings &e = settings.end[k];
        near_[k] = echo_path(e.near_path, e.near_erl_db);
        far_[k] = echo_path(e.far_path, e.far_erl_db);
        // Each line must be as long as its path, because through() indexes both with the same k.
        near_line_[k].assign(near_[k].size(), 0.0f);
        far_line_[k].assign(far_[k].size(), 0.0f);
        near_bulk_[k].assign(static_cast<size_t>(e.near_delay > 0 ? e.near_delay : 0), 0.0f);
    }
}

// Defaulted here, where Direction is complete, as deleting the objects held by dir_ requires.
LineSimulator::~LineSimulator() = default;

// start and length count ticks from the simulator's creation; the end tick is excluded.
void LineSimulator::add_call_waiting(int end, long start, long length, float rms)
{
    bursts_.push_back({end, start, length, rms});
}

void LineSimulator::impair(int direction, Impairment kind, long start, long length)
{
    intervals_.push_back({direction, kind, start, length});
}

float LineSimulator::impaired(int direction, float x)
{
    // Intervals apply in the order they were added: overlapping corruptions each flip a bit, and a
    // mute ends the search with silence.
    for (const Interval &i : intervals_) {
        if (i.direction != direction || now_ < i.start || now_ >= i.start + i.length)
            continue;
        if (i.kind == Impairment::Mute)
            return 0;
        // One random bit of the sample's 16-bit image flipped.
        long v = std::lround(x / kCorruptionFullScale * 32767);
        // Clamped first so that the flip acts on a valid 16-bit value. For x = 1 the image is
        // 4096: flipping bit 0 gives 4097, flipping bit 15 gives -28672, about -7.
        v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
        const int16_t image = static_cast<int16_t>(v ^ (1L << (random_() % 16)));
        x = image * kCorruptionFullScale / 32767;
    }
    return x;
}

namespace
{

// The path's output for a new input, its line newest first.
float through(const std::vector<float> &h, std::vector<float> &line, float x)
{
    if (h.empty())
        return 0;
    line.insert(line.begin(), x);
    line.pop_back();
    float y = 0;
    for (size_t k = 0; k < h.size(); ++k)
        y += h[k] * line[k];
    return y;
}

} // namespace

void LineSimulator::tick(const float tx[2], float rx[2])
{
    float out[2];
    for (int d = 0; d < 2; ++d) {
        // What the far hybrid at end d reflects of what reached it joins
        // this end's signal.
        const float reflected = through(far_[d], far_line_[d], arrived_[d]);
        // Direction d carries end d's signal to end 1 - d. Impairments come after process(), so a
        // mute also silences the noise while the delay and filter lines keep moving.
        out[d] = impaired(d, dir_[d]->process(tx[d] + reflected));
    }
    // A separate loop, so that both directions above used arrived_ from the previous tick; the far
    // reflection is therefore one sample late.
    for (int e = 0; e < 2; ++e) {
        float far = out[1 - e];
        arrived_[e] = far;
        // A burst replaces the far signal instead of adding to it, and since arrived_ is already
        // stored, the hybrid does not reflect it. The factor sqrt(2) turns the RMS into the sine's
        // peak.
        for (const Burst &b : bursts_)
            if (b.end == e && now_ >= b.start && now_ < b.start + b.length)
                far = static_cast<float>(b.rms * std::sqrt(2.0) *
                                         std::sin(2 * M_PI * 440.0 * (now_ - b.start) / 8000));
        float own = tx[e];
        if (!near_bulk_[e].empty()) {
            near_bulk_[e].push_back(own);
            own = near_bulk_[e].front();
            near_bulk_[e].pop_front();
        }
        rx[e] = far + through(near_[e], near_line_[e], own);
    }
    ++now_;
}

Harness::Harness(LineSimulator &line, int first_block_a, int first_block_b)
    : line_(line), want_{first_block_a, first_block_b}
{
    // The initial zeros fix the loop delay: a side's answer to a sample received at tick t goes
    // out at tick t + kLatency.
    for (auto &q : tx_)
        q.assign(kLatency, 0.0f);
}

void Harness::run(const Side &a, const Side &b, long samples)
{
    const Side *sides[2] = {&a, &b};
    std::vector<float> in, out;
    for (long t = 0; t < samples; ++t) {
        for (int s = 0; s < 2; ++s) {
            const int n = want_[s];
            // A block completed on the last tick of a run waits for the next run: with blocks of
            // 160, a first run of 160 ticks never calls the side.
            if (static_cast<int>(rx_[s].size()) < n)
                continue;
            in.assign(rx_[s].begin(), rx_[s].begin() + n);
            rx_[s].erase(rx_[s].begin(), rx_[s].begin() + n);
            // Zeroed, so a side that writes nothing sends silence.
            out.assign(static_cast<size_t>(n), 0.0f);
            const int next = (*sides[s])(in.data(), out.data(), n);
            tx_[s].insert(tx_[s].end(), out.begin(), out.end());
            // Each tick moves one sample out of tx_ and one into rx_, so their sizes add up to
            // kLatency. A block no longer than that is therefore answered before tx_ runs dry.
            want_[s] = next < 1 ? 1 : next > kLatency ? kLatency : next;
        }
        float tx[2], rx[2];
        for (int s = 0; s < 2; ++s) {
            // Silence covers a first block longer than kLatency, which is not limited as later
            // ones are.
            tx[s] = tx_[s].empty() ? 0.0f : tx_[s].front();
            if (!tx_[s].empty())
                tx_[s].pop_front();
        }
        line_.tick(tx, rx);
        for (int s = 0; s < 2; ++s)
            rx_[s].push_back(rx[s]);
    }
}

} // namespace v34test
