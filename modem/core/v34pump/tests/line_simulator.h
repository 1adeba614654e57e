// Test support: a two-way telephone line between two modems' 8000 Hz
// streams on one sample clock.  Per direction a gain, a band, a bulk
// delay, spandsp's white noise and a sample-clock offset; at each end the
// near echo of that end's own signal through one of spandsp's G.168 echo
// paths at a set echo return loss, and the far echo (the remote hybrid's
// echo of what reached it, returning over the other direction);
// call-waiting bursts of 440 Hz in place of the far signal, and a
// direction muted or bit-corrupted for a set interval.  Everything random
// is seeded: equal settings give identical samples.  Host code for tests.
//
// The harness runs two sides on that clock, each answering the block
// length it wants next (40 or 160): a side's transmitted block goes on the
// line 160 samples after the received block it was given, as through a
// sound card's playback buffer.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_TESTS_LINE_SIMULATOR_H
#define MEROVIA_MODEM_CORE_V34PUMP_TESTS_LINE_SIMULATOR_H

#include "v34pump/tests/passband_link.h"

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace v34test
{

// spandsp's G.168 echo paths (g168models.h), D.2 to D.9.
enum class EchoPath { None, D2, D3, D4, D5, D6, D7, D8, D9 };

struct DirectionSettings {
    float gain_db = 0;
    Band band = Band::None;
    int delay = 0;       // samples
    float snr_db = 0;    // noise below the reference level; 0: no noise
    float clock_ppm = 0; // the receiving end's clock against the sender's
    int seed = 1;
};

struct EndSettings {
    EchoPath near_path = EchoPath::None;
    float near_erl_db = 12;
    int near_delay = 0; // bulk samples before the path
    // The hybrid that reflects what reaches this end back toward the other.
    EchoPath far_path = EchoPath::None;
    float far_erl_db = 12;
};

// The ends: 0 calls, 1 answers; direction d runs from end d to end 1 - d.
struct LineSettings2 {
    DirectionSettings direction[2];
    EndSettings end[2];
    float reference_rms = 1.0f; // the level the SNR is counted from
    int seed = 1;               // the corruption's
};

enum class Impairment { Mute, Corrupt };

class LineSimulator
{
  public:
    explicit LineSimulator(const LineSettings2 &settings);
    ~LineSimulator();
    // One sample period: each end's transmitted sample in, each end's
    // received sample out.
    void tick(const float tx[2], float rx[2]);
    // 440 Hz at `rms` replaces the far signal at end `end` for
    // [start, start + length) samples of the line clock.
    void add_call_waiting(int end, long start, long length, float rms);
    // Direction `direction` muted or bit-corrupted for an interval.
    void impair(int direction, Impairment kind, long start, long length);
    long now() const { return now_; }
    // A path's taps as the line uses them: unit energy, then the loss.
    static std::vector<float> echo_path(EchoPath path, float erl_db);

  private:
    struct Direction;
    struct Burst {
        int end;
        long start, length;
        float rms;
    };
    struct Interval {
        int direction;
        Impairment kind;
        long start, length;
    };
    float impaired(int direction, float x);
    LineSettings2 settings_;
    std::unique_ptr<Direction> dir_[2];
    std::vector<float> near_[2], far_[2];           // paths
    std::vector<float> near_line_[2], far_line_[2]; // their inputs, newest first
    std::deque<float> near_bulk_[2];                // bulk delay before the near path
    float arrived_[2] = {0, 0};                     // what reached each end last tick
    std::vector<Burst> bursts_;
    std::vector<Interval> intervals_;
    std::mt19937 random_;
    long now_ = 0;
};

// A modem side: given its received block, fills its transmitted block of
// the same length and answers the length it wants next.
using Side = std::function<int(const float *rx, float *tx, int n)>;

class Harness
{
  public:
    static const int kLatency = 160;
    Harness(LineSimulator &line, int first_block_a = 160, int first_block_b = 160);
    // Runs the line for `samples` sample periods.
    void run(const Side &a, const Side &b, long samples);

  private:
    LineSimulator &line_;
    std::deque<float> tx_[2], rx_[2];
    int want_[2];
};

} // namespace v34test

#endif
