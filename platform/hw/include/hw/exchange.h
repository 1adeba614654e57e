// The telephone exchange that joins simulated PCs and far ends in lockstep
// virtual time.
//
// Every block (a fixed number of 8000 Hz samples) the exchange sends each
// party what it hears during the block, waits for every reply, then runs
// its line logic over the replies and routes the audio: what a party sends
// in one block its peer hears in the next (plus the line's delay).
//
// Analog lines (a PC's line jack, a scripted telephone) see per sample the
// audio, the tip-ring voltage and the loop current, and answer per sample
// the audio they send and their hook state.  The exchange gives dial tone
// when a line goes off hook, takes DTMF (Q.24 limits) and pulse digits,
// and on a complete number rings the called line (ring voltage in the
// plan's cadence, caller ID between the first and second ring) or sends
// RING to a far end; the caller hears ringback, busy or reorder; answer
// joins the two; on hook ends the call.
//
// Far ends are programs on a UNIX stream socket per far-end number, in
// the record format below.  PCs reach the exchange on one UNIX stream
// socket in the PC record format below.
//
// Far-end records (little-endian): uint16 type, uint16 count, then for
// AUDIO `count` int16 samples at 8000 Hz, for CALL `count` ASCII digits.
//   1 AUDIO   exchange -> far end every block: what it hears; the far end
//             answers with one AUDIO of the same count: what it sends
//   2 RING    exchange -> far end: its number was dialled
//   3 HANGUP  either way: the call ends
//   4 ANSWER  far end -> exchange: answers the ringing call;
//             exchange -> far end: the PC it called answered
//   5 CALL    far end -> exchange: ring a PC; count 0 calls the PC named
//             when the far end was set up, else `count` digits follow
//   6 OCTETS  exchange -> digital far end every block in place of AUDIO:
//             `count` uint8 G.711 octets in the far end's law, what its
//             trunk delivers; it answers one OCTETS of the same count
//   7 DIGITAL far end -> exchange, count 1, one byte (0 u-law, 1 A-law):
//             the first record of its first reply declares the far end
//             digital (on the number's trunk); that reply ends with
//             OCTETS and the exchange sends OCTETS from the next block on
// Control records (RING, HANGUP, ANSWER) come before the block's AUDIO; a
// far end's HANGUP, ANSWER and CALL before its reply AUDIO.  Counts are at
// most kMaxRecordCount (AUDIO) and 32 (CALL digits); RING, HANGUP and
// ANSWER carry none.  A far end that sends an unknown type, another count,
// a count above the maximum, a truncated record, or nothing for the
// silence limit (wall clock) is dropped with a log line and its call hung
// up.
//
// PC records: HELLO (16) PC -> exchange with `count` ASCII digits of its
// number; BLOCK (17) exchange -> PC with `count` samples of audio, then
// `count` of voltage (10 mV), then `count` of loop current (10 uA), all
// int16; the PC answers BLOCK with `count` int16 of audio, then `count`
// bytes of hook state (1 off hook).
#ifndef MEROVIA_HW_EXCHANGE_H
#define MEROVIA_HW_EXCHANGE_H

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hw/trunk.h"

namespace hw
{

enum RecordType : uint16_t {
    kAudio = 1,
    kRing = 2,
    kHangup = 3,
    kAnswer = 4,
    kCall = 5,
    kOctets = 6,
    kDigital = 7,
    kHello = 16,
    kBlock = 17,
};
constexpr uint16_t kMaxRecordCount = 4096;
constexpr uint16_t kMaxCallDigits = 32;

constexpr int kSampleRate = 8000;

// What the exchange gives an analog line for one block.
struct LineBlock {
    std::vector<int16_t> audio;
    std::vector<int16_t> voltage; // tip-ring, 10 mV
    std::vector<int16_t> current; // loop current, 10 uA
};

// What an analog line answers.
struct LineReply {
    std::vector<int16_t> audio;
    std::vector<uint8_t> offhook;
};

// A party on an analog line; false from block() means it left.
class LineParty
{
  public:
    virtual ~LineParty() = default;
    virtual bool block(const LineBlock &in, LineReply &out) = 0;
};

// Settings of one line, applied to what that line hears.
struct LineSettings {
    double loss_db = 0;       // attenuation of the far party's audio
    double noise_dbm0 = -200; // white noise level (below -100: none)
    int delay_ms = 0;         // extra one-way delay towards this line
    double echo_db = -200;    // the line's own audio back (below -100: none)
};
// Parses "loss=6,noise=-50,delay=20,echo=-25"; false on a bad item.
bool parse_line_settings(const std::string &text, LineSettings &s, std::string &error);

struct ExchangeOptions {
    std::string plan = "us"; // "us" or "425"
    int block = 160;         // samples per block
    bool real_pace = false;  // blocks at wall-clock rate
    uint32_t seed = 1;
    int silence_limit_ms = 5000; // a far end or PC silent this long is dropped
    std::string record_dir;      // WAV per line when set
};

class Exchange
{
  public:
    explicit Exchange(const ExchangeOptions &options);
    ~Exchange();
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    // An analog line with its party (the exchange does not own it).
    void add_line(const std::string &number, LineParty *party);
    // A far-end number listening on a UNIX socket; `callee` is the PC a
    // CALL without digits rings.
    bool add_farend(const std::string &number, const std::string &socket_path,
                    const std::string &callee, std::string &error);
    // PCs connect here and name their number (HELLO).
    bool listen_for_pcs(const std::string &socket_path, std::string &error);
    // Also for a line that attaches later (a PC that connects).
    void set_line(const std::string &number, const LineSettings &settings);
    // The digital trunk of a far-end number; false when it is none.
    bool set_trunk(const std::string &number, const TrunkSettings &settings, std::string &error);

    // One block: every party hears, answers, then the lines are served.
    void step();
    void run_blocks(int n);
    // Blocks until `stop` is set (real or fast pace); for the program.
    void run(const volatile bool &stop);

    // Exchange time in samples, and the event log ("12.340 1001 off hook").
    uint64_t now() const { return time_; }
    const std::vector<std::string> &log() const { return log_; }
    // Called with each log line as it is made.
    void on_log(void (*sink)(const std::string &line)) { sink_ = sink; }
    int block() const { return opts_.block; }

    struct Line;
    struct Plan;

  private:
    void serve_sockets();
    void hear(Line &l, std::vector<int16_t> &audio);
    void line_signals(Line &l, LineBlock &b);
    void process_reply(Line &l, const LineReply &r);
    void farend_exchange(Line &l);
    void on_digit(Line &l, char digit, uint64_t at, const char *how);
    void dial_complete(Line &l, uint64_t at);
    void connect_call(Line &caller, Line &callee, uint64_t at);
    void end_call(Line &l, uint64_t at, const char *why);
    void go_state(Line &l, int state, uint64_t at);
    void drop_party(Line &l, const std::string &why);
    Line *find(const std::string &number);
    void note(uint64_t at, const std::string &text);
    void push_history(Line &l, const int16_t *samples, size_t n);
    int16_t history_at(const Line &l, int64_t t) const;

    ExchangeOptions opts_;
    const Plan *plan_;
    std::vector<std::unique_ptr<Line>> lines_;
    uint64_t time_ = 0;
    std::vector<std::string> log_;
    void (*sink_)(const std::string &) = nullptr;
    int pc_listener_ = -1;
    std::string pc_socket_;
    std::vector<int> pending_pcs_;
    std::vector<std::unique_ptr<LineParty>> owned_;
    std::vector<std::pair<std::string, LineSettings>> settings_;
};

// The DTMF receiver of the exchange's lines: 8 ms frames, the row and
// column tones' frequencies measured from their phase advance, a digit
// reported after 4 valid frames in a row.
class DtmfReceiver
{
  public:
    DtmfReceiver();
    // Feeds samples; answers the digits completed in them and their times
    // (the sample that completed the digit, counted from the first fed).
    void feed(const int16_t *samples, size_t n, std::vector<std::pair<char, uint64_t>> &digits);

  private:
    static constexpr int kFrame = 64;
    int16_t frame_[kFrame];
    int fill_ = 0;
    uint64_t n_ = 0; // samples fed
    double prev_re_[8] = {}, prev_im_[8] = {};
    char candidate_ = 0;
    int run_ = 0;
    int quiet_ = 2;
    bool reported_ = false;
};

// Frequency-shift caller-ID burst: channel seizure (300 alternating bits),
// 180 mark bits, the message bytes (start bit, 8 bits LSB first, stop
// bit), a few mark bits; 1200 bit/s, continuous phase.
std::vector<int16_t> caller_id_fsk(const std::vector<uint8_t> &message, double mark_hz,
                                   double space_hz, double level_dbm0);
// The multiple data message of a call set-up: type 0x80, date and time
// (MMDDHHMM), calling number, checksum.
std::vector<uint8_t> caller_id_message(const std::string &mmddhhmm, const std::string &number);

// Amplitude of a sine at a level in dBm0 (0 dBm0 is 3.14 dB below the
// full-scale sine).
double dbm0_amplitude(double dbm0);

} // namespace hw

#endif
