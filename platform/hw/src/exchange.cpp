// The exchange: line states, tones, ringing and caller ID, digits, routing
// with the lines' impairments, far ends and PCs on sockets, the event log
// and the WAV records.
#include "hw/exchange.h"

#include <spandsp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace hw
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Multiplies before dividing, so a rate that is no multiple of 1000 loses less than one sample. At
// 8000 samples a second ms(20) is 160.
uint64_t ms(uint64_t v)
{
    return v * kSampleRate / 1000;
}

// Line timing, in samples.
const uint64_t kHookDebounce = ms(10);   // off hook this long is an off-hook
// The pulse limits and kOnHook leave a gap: a break of 60 ms counts as one pulse, one of 200 ms
// counts as nothing, and one that reaches 300 ms hangs up.
const uint64_t kPulseBreakMin = ms(20);  // shorter breaks are contact bounce
const uint64_t kPulseBreakMax = ms(120); // longer ones are no dial pulse
// The makes between the pulses of one digit must stay below this, or process_reply closes the
// digit early and splits it in two.
const uint64_t kInterDigit = ms(150);    // a make this long ends a pulse digit
const uint64_t kOnHook = ms(300);        // a break this long is on hook
// Runs from the start of dial tone, while kNextDigitWait runs from the last digit accepted. Both
// end in reorder tone.
const uint64_t kFirstDigitWait = ms(30000);
const uint64_t kNextDigitWait = ms(10000);
// Silence between the end of the first ring burst and the first caller ID sample. In the "us" plan
// the data starts 2000 + 500 ms after ringing does, inside the 4000 ms pause.
const uint64_t kCidAfterRing = ms(500);

// kStateNames is indexed by these values, so a new state needs a name at the same place in that
// list.
enum State { Idle, DialTone, Dialling, Ringback, Ringing, Connected, Busy, Reorder };
const char *const kStateNames[] = {"idle",    "dial tone", "dialling", "ringback",
                                   "ringing", "connected", "busy",     "reorder"};

struct Tone {
    double f1, f2;     // f2 0: one frequency
    double level;      // dBm0 of each
    int on_ms, off_ms; // off 0: continuous
};

// Mixing happens in double and may pass the 16-bit range. Clamping turns a sum of 40000 into
// 32767, where a bare cast would not keep the sign or size.
int16_t clip(double v)
{
    return (int16_t)std::max(-32768.0, std::min(32767.0, std::round(v)));
}

// Socket I/O with a wall-clock deadline; false on an error, the end of the
// stream or the deadline.
bool write_all(int fd, const void *data, size_t n)
{
    auto p = static_cast<const char *>(data);
    while (n) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return. Without it SIGPIPE
        // would by default end the whole process, and with it every other line.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        // A stream socket may take part of the data, so the loop goes on from where the last send
        // stopped.
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The cases are kept apart for the drop reason in the log: Closed is an end of stream between
// records, Truncated one inside a record, and Silent means the deadline passed.
enum class ReadResult { Ok, Closed, Truncated, Silent, Error };

// Collects exactly n bytes. The deadline is a point in time and not a duration, so several calls
// that read one reply share a single time budget. Pass started as true for the body of a record:
// its header has been read by then, so an end of stream with no body byte is Truncated and not
// Closed.
ReadResult read_all(int fd, void *data, size_t n, std::chrono::steady_clock::time_point deadline,
                    bool started = false)
{
    auto p = static_cast<char *>(data);
    size_t got = 0;
    while (got < n) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        // Exactly 0 ms left still gets a poll that does not wait, so data that has already arrived
        // is taken at the deadline.
        if (left < 0)
            return ReadResult::Silent;
        pollfd pfd{fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0)
            return ReadResult::Silent;
        // A poll error other than EINTR falls through to here too, and recv then reports the state
        // of the socket.
        ssize_t rd = ::recv(fd, p + got, n - got, 0);
        if (rd < 0 && errno == EINTR)
            continue;
        if (rd < 0)
            return ReadResult::Error;
        if (rd == 0)
            return (got || started) ? ReadResult::Truncated : ReadResult::Closed;
        got += size_t(rd);
    }
    return ReadResult::Ok;
}

// Returns a listening socket that does not block, or -1 with error set. The non-blocking flag
// matters because accept_one is called in each step and must come back at once when nobody is
// waiting.
int listen_on(const std::string &path, std::string &error)
{
    sockaddr_un addr{};
    // The path needs room for its terminating zero, hence >= and the copy of size + 1 bytes below.
    if (path.size() >= sizeof addr.sun_path) {
        error = path + ": socket path too long";
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // The file is unlinked first because bind fails on a path that exists, such as the socket file
    // of a run that ended without cleaning up.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        // The text is taken before close, which may overwrite errno.
        error = path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Returns -1 both when no connection waits and when the listener is not open, so callers need no
// check of their own. On Linux the accepted socket does not inherit the listener's non-blocking
// flag: writes to it block, and read_all waits for it with poll.
int accept_one(int listener)
{
    if (listener < 0)
        return -1;
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return fd;
}

// The four bytes in front of each record, sent as they lie in memory and so in host byte order.
// count is in samples for audio, in octets or characters for the other records that have a body,
// and 0 for those without one.
struct Header {
    uint16_t type;
    uint16_t count;
};

// A PC on the exchange's PC socket: one analog line.
class SocketLineParty : public LineParty
{
  public:
    // Takes over the descriptor, which the destructor closes. Removing the party from owned_ is
    // therefore what hangs up on the PC.
    SocketLineParty(int fd, int silence_ms) : fd_(fd), silence_ms_(silence_ms) {}
    ~SocketLineParty() override { ::close(fd_); }
    // One round trip for n samples. It sends a header and 3n 16-bit values (audio, then voltage,
    // then current) and expects a header, n audio samples and n hook bytes. With n = 160 that is 4
    // + 960 bytes out and 4 + 320 + 160 back. False makes step() remove the line.
    bool block(const LineBlock &in, LineReply &out) override
    {
        uint16_t n = uint16_t(in.audio.size());
        Header h{kBlock, n};
        std::vector<int16_t> buf;
        buf.reserve(3 * n);
        buf.insert(buf.end(), in.audio.begin(), in.audio.end());
        buf.insert(buf.end(), in.voltage.begin(), in.voltage.end());
        buf.insert(buf.end(), in.current.begin(), in.current.end());
        if (!write_all(fd_, &h, sizeof h) || !write_all(fd_, buf.data(), buf.size() * 2))
            return false;
        // One deadline covers the header and both arrays, so a PC that trickles bytes cannot
        // stretch the wait past silence_ms_.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(silence_ms_);
        Header r{};
        if (read_all(fd_, &r, sizeof r, deadline) != ReadResult::Ok || r.type != kBlock ||
            r.count != n)
            return false;
        // Sized before the reads, which write straight into the vectors.
        out.audio.resize(n);
        out.offhook.resize(n);
        return read_all(fd_, out.audio.data(), n * 2u, deadline, true) == ReadResult::Ok &&
               read_all(fd_, out.offhook.data(), n, deadline, true) == ReadResult::Ok;
    }

  private:
    int fd_;
    int silence_ms_;
};

} // namespace

// Gives the peak amplitude of a sine at a level in dBm0, where +3.14 dBm0 is full scale, 32767. A
// tone of -13 dBm0 is 16.14 dB below that, a factor of 0.156 and a peak of about 5110.
double dbm0_amplitude(double dbm0)
{
    return 32767.0 * std::pow(10.0, (dbm0 - 3.14) / 20.0);
}

// The signalling of one kind of exchange. Tone and ring cadences are in milliseconds and start
// with the on part, ring_vrms is in volts RMS, and the cid frequencies are in Hz for the 1 and 0
// bits of caller ID.
struct Exchange::Plan {
    const char *name;
    Tone dial, ringback, busy, reorder;
    double ring_hz;
    int ring_on_ms, ring_off_ms;
    double ring_vrms;
    double cid_mark, cid_space;
};

namespace
{
// The first entry is what the constructor falls back on when no name matches.
const Exchange::Plan kPlans[] = {
    {"us",
     {350, 440, -13, 0, 0},
     {440, 480, -19, 2000, 4000},
     {480, 620, -24, 500, 500},
     {480, 620, -24, 250, 250},
     20,
     2000,
     4000,
     86,
     1200,
     2200},
    {"425",
     {425, 0, -10, 0, 0},
     {425, 0, -10, 1000, 4000},
     {425, 0, -10, 480, 480},
     {425, 0, -10, 240, 240},
     25,
     1000,
     4000,
     75,
     1300,
     2100},
};
} // namespace

// All that is kept for one line, analog or far end. Lines live on the heap behind unique_ptr, so
// the peer pointers and those in step() stay valid while lines_ grows or shrinks.
struct Exchange::Line {
    std::string number;
    bool farend = false;
    // Set for analog lines and null for far ends. The line does not own it.
    LineParty *party = nullptr;
    // far end
    int listen_fd = -1;
    int fd = -1;
    std::string socket_path;
    std::string callee;
    // Record types without a body that wait to be sent at the start of the next farend_exchange.
    std::vector<uint16_t> pending;
    LineSettings settings;
    // a digital far end's trunk, and whether it declared itself digital
    std::unique_ptr<DigitalTrunk> trunk;
    bool digital = false;
    // Complete replies since the far end connected. It shows whether a DIGITAL record still comes
    // in time.
    uint64_t replies = 0;
    std::mt19937 rng;
    std::normal_distribution<double> gauss{0.0, 1.0};
    int state = Idle;
    // The sample time at which the state began. Tone and ring cadences are counted from it.
    uint64_t since = 0;
    // hook
    bool raw_offhook = false;
    bool onhook = true; // the exchange's view (debounced)
    // Start times of the latest change to on hook and to off hook, as the raw signal shows them.
    // All hook and pulse timing in process_reply is measured from these two.
    uint64_t break_start = 0, make_start = 0;
    int pulses = 0;
    // Set by a counted pulse and cleared when the digit ends or the line hangs up. It keeps a
    // plain long make from being taken for the end of a digit.
    bool digit_open = false;
    std::string digits;
    uint64_t last_digit = 0;
    DtmfReceiver dtmf;
    // The other side of a call, from ringback until the end. It is set and cleared on both lines
    // together, by dial_complete and end_call.
    Line *peer = nullptr;
    // what the line sent, by time
    std::vector<int16_t> hist = std::vector<int16_t>(1 << 15, 0);
    double phase1 = 0, phase2 = 0, ring_phase = 0;
    // ringing and caller ID
    std::string caller;
    std::vector<int16_t> cid;
    uint64_t cid_start = 0;
    // record
    FILE *wav = nullptr;
    uint32_t wav_frames = 0;
    // The block this line was given in the current step, kept until process_reply writes it beside
    // what the line sent.
    std::vector<int16_t> heard;
};

namespace
{

// Writes the 44-byte header for 16-bit stereo PCM, 4 bytes a frame, and returns to the end of the
// file so that samples can be appended. It is called with 0 frames on opening, to reserve the
// space, and again with the real count before closing.
void wav_header(FILE *f, uint32_t frames)
{
    uint32_t data = frames * 4;
    uint8_t h[44];
    // Stores the bytes one by one from the lowest, as WAV requires, whatever the byte order of the
    // host.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) {
        h[at] = uint8_t(v);
        h[at + 1] = uint8_t(v >> 8);
    };
    std::memcpy(h, "RIFF", 4);
    put32(4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, kSampleRate);
    put32(28, kSampleRate * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(40, data);
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, f);
    std::fseek(f, 0, SEEK_END);
}

} // namespace

// Reads a list such as "loss=6,delay=20" into s and leaves settings that are not named as they
// were. Items are stored as they are read, so those before a bad one have already changed s when
// it returns false.
bool parse_line_settings(const std::string &text, LineSettings &s, std::string &error)
{
    size_t i = 0;
    // The <= lets an empty text and a trailing comma through as an empty item, which is then
    // refused. After the last item i is size + 1 and the loop ends.
    while (i <= text.size()) {
        size_t end = text.find(',', i);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(i, end - i);
        size_t eq = item.find('=');
        if (item.empty() || eq == std::string::npos) {
            error = "bad line setting '" + item + "'";
            return false;
        }
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        char *stop = nullptr;
        double v = std::strtod(value.c_str(), &stop);
        // strtod must use up the whole value: "3dB" stops at the d and is refused.
        if (value.empty() || *stop != '\0') {
            error = "bad value in '" + item + "'";
            return false;
        }
        // A known key with a value out of range fails its test and falls to the last branch, so it
        // is reported like an unknown key. NaN fails the comparisons and ends there too.
        if (key == "loss" && v >= 0 && v <= 60)
            s.loss_db = v;
        else if (key == "noise" && v <= 0)
            s.noise_dbm0 = v;
        else if (key == "delay" && v >= 0 && v <= 1000)
            s.delay_ms = int(v);
        else if (key == "echo" && v <= 0)
            s.echo_db = v;
        else {
            error = "bad line setting '" + item + "'";
            return false;
        }
        i = end + 1;
    }
    return true;
}

Exchange::Exchange(const ExchangeOptions &options) : opts_(options), plan_(&kPlans[0])
{
    for (const Plan &p : kPlans)
        if (opts_.plan == p.name)
            plan_ = &p;
    // The block length travels in a record's count and must not pass the record maximum. A value
    // out of range becomes 160 samples.
    if (opts_.block < 8 || opts_.block > kMaxRecordCount)
        opts_.block = 160;
}

Exchange::~Exchange()
{
    for (auto &l : lines_) {
        if (l->fd >= 0)
            ::close(l->fd);
        if (l->listen_fd >= 0) {
            ::close(l->listen_fd);
            ::unlink(l->socket_path.c_str());
        }
        if (l->wav) {
            // The final frame count is known only now, so the header written when the file was
            // opened is replaced.
            wav_header(l->wav, l->wav_frames);
            std::fclose(l->wav);
        }
    }
    for (int fd : pending_pcs_)
        ::close(fd);
    if (pc_listener_ >= 0) {
        ::close(pc_listener_);
        ::unlink(pc_socket_.c_str());
    }
}

// Turns a sample time into seconds, so that the log follows the exchange's own clock and not the
// wall clock: sample 12000 at 8000 a second prints as 1.500.
void Exchange::note(uint64_t at, const std::string &text)
{
    char t[32];
    std::snprintf(t, sizeof t, "%.3f ", double(at) / kSampleRate);
    log_.push_back(t + text);
    if (sink_)
        sink_(log_.back());
}

Exchange::Line *Exchange::find(const std::string &number)
{
    for (auto &l : lines_)
        if (l->number == number)
            return l.get();
    return nullptr;
}

void Exchange::add_line(const std::string &number, LineParty *party)
{
    auto l = std::make_unique<Line>();
    l->number = number;
    l->party = party;
    // Gives lines different noise that repeats from run to run, as long as the seed and the order
    // of attaching are the same.
    l->rng.seed(opts_.seed * 1000003u + uint32_t(lines_.size()) * 7919u + 1u);
    // The loop does not stop at a match, so the setting given last for a number wins.
    for (const auto &s : settings_)
        if (s.first == number)
            l->settings = s.second;
    if (!opts_.record_dir.empty()) {
        l->wav = std::fopen((opts_.record_dir + "/" + number + ".wav").c_str(), "w+b");
        // If the file cannot be opened the line works without a record.
        if (l->wav)
            wav_header(l->wav, 0);
    }
    lines_.push_back(std::move(l));
    note(time_, number + " line attached");
}

bool Exchange::add_farend(const std::string &number, const std::string &socket_path,
                          const std::string &callee, std::string &error)
{
    // The socket is opened before the line is added, so a failure leaves no half-made line behind.
    int fd = listen_on(socket_path, error);
    if (fd < 0)
        return false;
    add_line(number, nullptr);
    // add_line appends, so the new line is the last one.
    Line &l = *lines_.back();
    l.farend = true;
    l.listen_fd = fd;
    l.socket_path = socket_path;
    l.callee = callee;
    return true;
}

bool Exchange::listen_for_pcs(const std::string &socket_path, std::string &error)
{
    pc_listener_ = listen_on(socket_path, error);
    pc_socket_ = socket_path;
    return pc_listener_ >= 0;
}

void Exchange::set_line(const std::string &number, const LineSettings &settings)
{
    // Kept as well as applied, because a PC's line comes into being only when it says its number,
    // perhaps long after this call.
    settings_.emplace_back(number, settings);
    if (Line *l = find(number))
        l->settings = settings;
}

// Stores the current block under its absolute time. It must run before step() moves time_ on, and
// once per block even for silence, or the ring would still hold sound from 32768 samples ago at
// those places.
void Exchange::push_history(Line &l, const int16_t *samples, size_t n)
{
    size_t mask = l.hist.size() - 1;
    for (size_t i = 0; i < n; ++i)
        l.hist[(time_ + i) & mask] = samples[i];
}

// Gives silence for times before the start, for samples older than the ring and for the current
// block. Leaving out the current block makes the result the same whether the other line has been
// processed in this step or not.
int16_t Exchange::history_at(const Line &l, int64_t t) const
{
    if (t < 0 || uint64_t(t) >= time_ || time_ - uint64_t(t) > l.hist.size())
        return 0;
    return l.hist[size_t(t) & (l.hist.size() - 1)];
}

void Exchange::go_state(Line &l, int state, uint64_t at)
{
    // Staying in a state changes nothing: later digits call this with Dialling again, and a tone
    // that is already playing must not start over.
    if (l.state == state)
        return;
    l.state = state;
    l.since = at;
    l.phase1 = l.phase2 = 0;
    // A new attempt to dial starts with no digits and a fresh receiver, so nothing from an earlier
    // call is carried over.
    if (state == DialTone) {
        l.digits.clear();
        l.dtmf = DtmfReceiver();
        l.last_digit = at;
    }
    if (state == Busy || state == Reorder || state == DialTone)
        note(at, l.number + " " + kStateNames[state]);
}

// ---- what a line hears ------------------------------------------------------------------

void Exchange::hear(Line &l, std::vector<int16_t> &audio)
{
    const int n = opts_.block;
    audio.assign(size_t(n), 0);
    const Tone *tone = nullptr;
    switch (l.state) {
    case DialTone:
        tone = &plan_->dial;
        break;
    case Ringback:
        tone = &plan_->ringback;
        break;
    case Busy:
        tone = &plan_->busy;
        break;
    case Reorder:
        tone = &plan_->reorder;
        break;
    default:
        break;
    }
    std::vector<double> mix(size_t(n), 0.0);
    if (tone) {
        double a = dbm0_amplitude(tone->level);
        for (int i = 0; i < n; ++i) {
            uint64_t t = time_ + uint64_t(i) - l.since;
            bool on = tone->off_ms == 0 ||
                      (t % ms(uint64_t(tone->on_ms + tone->off_ms))) < ms(uint64_t(tone->on_ms));
            // The phases advance through the off part of the cadence as well, and are carried from
            // block to block so that the sine has no jump at a block edge.
            l.phase1 += 2 * kPi * tone->f1 / kSampleRate;
            l.phase2 += 2 * kPi * tone->f2 / kSampleRate;
            // An f2 of 0 leaves the second sine out, and the tone is f1 alone.
            if (on)
                mix[size_t(i)] = a * (std::sin(l.phase1) + (tone->f2 ? std::sin(l.phase2) : 0));
        }
        l.phase1 = std::fmod(l.phase1, 2 * kPi);
        l.phase2 = std::fmod(l.phase2, 2 * kPi);
    }
    if (l.state == Connected && l.peer) {
        double gain = std::pow(10.0, -l.settings.loss_db / 20.0);
        // The block length is the least delay possible, since the peer's samples for this block
        // may not exist yet. With blocks of 160 and delay_ms 20 at 8000 a second, the line hears
        // what the peer sent 320 samples earlier.
        int64_t delay = int64_t(n) + int64_t(ms(uint64_t(l.settings.delay_ms)));
        for (int i = 0; i < n; ++i)
            mix[size_t(i)] += gain * history_at(*l.peer, int64_t(time_) + i - delay);
        // Levels of -100 and below switch echo off, and noise likewise further down.
        if (l.settings.echo_db > -100) {
            double eg = std::pow(10.0, l.settings.echo_db / 20.0);
            // The line's own sound travels to the far side and back, hence twice the delay.
            int64_t edelay = int64_t(n) + 2 * int64_t(ms(uint64_t(l.settings.delay_ms)));
            for (int i = 0; i < n; ++i)
                mix[size_t(i)] += eg * history_at(l, int64_t(time_) + i - edelay);
        }
    }
    // The data is placed by absolute time, so it may start in the middle of a block and run over
    // many. An answer leaves Ringing and cuts it short.
    if (l.state == Ringing && !l.cid.empty()) {
        for (int i = 0; i < n; ++i) {
            uint64_t t = time_ + uint64_t(i);
            if (t >= l.cid_start && t - l.cid_start < l.cid.size())
                mix[size_t(i)] += l.cid[size_t(t - l.cid_start)];
        }
    }
    if (l.settings.noise_dbm0 > -100) {
        // Dividing the peak by the square root of 2 gives the RMS value, so the noise has the
        // power of a sine at the same level.
        double sigma = dbm0_amplitude(l.settings.noise_dbm0) / std::sqrt(2.0);
        for (int i = 0; i < n; ++i)
            mix[size_t(i)] += sigma * l.gauss(l.rng);
    }
    for (int i = 0; i < n; ++i)
        audio[size_t(i)] = clip(mix[size_t(i)]);
}

// Works out what an analog line's terminals show: the audio from hear(), and the voltage and
// current that follow from the debounced hook state. Off hook the voltage is -8 V and current
// flows. On hook it is -48 V with no current, and ringing is added on top.
void Exchange::line_signals(Line &l, LineBlock &b)
{
    const int n = opts_.block;
    hear(l, b.audio);
    b.voltage.assign(size_t(n), 0);
    b.current.assign(size_t(n), 0);
    // For 86 V RMS this is about 12162, so with the -4800 offset the voltage swings from about
    // -16960 to 7360 and fits 16 bits.
    double vpk = plan_->ring_vrms * std::sqrt(2.0) * 100; // 10 mV units
    for (int i = 0; i < n; ++i) {
        uint64_t t = time_ + uint64_t(i);
        if (!l.onhook) {
            b.voltage[size_t(i)] = -800;
            b.current[size_t(i)] = 3000;
            continue;
        }
        double v = -4800;
        if (l.state == Ringing) {
            // Counted from the start of ringing, so the first burst begins at once and its sine
            // starts from zero.
            uint64_t in = t - l.since;
            uint64_t period = ms(uint64_t(plan_->ring_on_ms + plan_->ring_off_ms));
            if (in % period < ms(uint64_t(plan_->ring_on_ms)))
                v += vpk * std::sin(2 * kPi * plan_->ring_hz * double(in) / kSampleRate);
        }
        b.voltage[size_t(i)] = clip(v);
    }
}

// ---- digits and calls ----------------------------------------------------------------------

void Exchange::on_digit(Line &l, char digit, uint64_t at, const char *how)
{
    if (l.state != DialTone && l.state != Dialling)
        return;
    note(at, l.number + " digit " + std::string(1, digit) + " (" + how + ")");
    // Leaving DialTone silences the tone at the first digit.
    go_state(l, Dialling, at);
    l.digits += digit;
    l.last_digit = at;
    if (find(l.digits)) {
        dial_complete(l, at);
        return;
    }
    bool prefix = false;
    for (auto &other : lines_)
        if (other->number.compare(0, l.digits.size(), l.digits) == 0)
            prefix = true;
    if (!prefix || l.digits.size() >= kMaxCallDigits) {
        note(at, l.number + " no number " + l.digits);
        go_state(l, Reorder, at);
    }
}

// Starts the call to l.digits. The caller must have checked that this number exists, since target
// is used without a test. The outcome is reorder for a far end that is not connected, busy for a
// line in use, otherwise ringback here and ringing there.
void Exchange::dial_complete(Line &l, uint64_t at)
{
    Line *target = find(l.digits);
    note(at, l.number + " calls " + l.digits);
    if (target->farend && target->fd < 0) {
        note(at, target->number + " not connected");
        go_state(l, Reorder, at);
        return;
    }
    // The hook test catches an analog line that is idle but still off hook. A line that dials its
    // own number is busy too.
    if (target == &l || target->state != Idle || (!target->farend && !target->onhook)) {
        go_state(l, Busy, at);
        return;
    }
    l.peer = target;
    target->peer = &l;
    go_state(l, Ringback, at);
    go_state(*target, Ringing, at);
    if (target->farend) {
        // A far end gets no ring voltage or caller ID, so it is told by a record in its next
        // exchange.
        target->pending.push_back(kRing);
        note(at, target->number + " RING");
    } else {
        target->caller = l.number;
        // The caller ID clock is the exchange's own: it starts at midnight of 1 January and the
        // date never moves on. A call after 5400 s is sent as 01010130.
        unsigned minutes = unsigned(at / kSampleRate / 60);
        char when[16];
        std::snprintf(when, sizeof when, "0101%02u%02u", (minutes / 60) % 24, minutes % 60);
        target->cid = caller_id_fsk(caller_id_message(when, l.number), plan_->cid_mark,
                                    plan_->cid_space, -13.5);
        target->cid_start = at + ms(uint64_t(plan_->ring_on_ms)) + kCidAfterRing;
        note(at, target->number + " ringing");
    }
}

// Joins two lines that are already each other's peer. Only the caller is told by a record, since a
// far end that is called has itself sent the ANSWER.
void Exchange::connect_call(Line &caller, Line &callee, uint64_t at)
{
    go_state(caller, Connected, at);
    go_state(callee, Connected, at);
    callee.cid.clear();
    // Drops caller ID that has not been played out.
    caller.cid.clear();
    note(at, callee.number + " answer");
    note(at, caller.number + "-" + callee.number + " joined");
    if (caller.farend)
        caller.pending.push_back(kAnswer);
}

// Ends a call from the side of l and settles both lines. Each goes to Idle if it is on hook or a
// far end, while a phone still off hook hears busy tone until it is put down.
void Exchange::end_call(Line &l, uint64_t at, const char *why)
{
    Line *p = l.peer;
    // Both peer pointers are cleared before any state changes, so neither line points to the other
    // once it is free.
    l.peer = nullptr;
    if (p) {
        p->peer = nullptr;
        p->cid.clear();
        if (p->farend) {
            // Queued before the state is set to Idle below, which the test would otherwise see.
            if (p->fd >= 0 && p->state != Idle)
                p->pending.push_back(kHangup);
            go_state(*p, Idle, at);
        } else if (p->state == Ringing) {
            go_state(*p, Idle, at);
        } else if (p->state == Connected || p->state == Ringback) {
            go_state(*p, p->onhook ? Idle : Busy, at);
        }
    }
    l.cid.clear();
    go_state(l, l.farend || l.onhook ? Idle : Busy, at);
    note(at, l.number + " " + why);
}

// ---- replies of analog lines ------------------------------------------------------------

void Exchange::process_reply(Line &l, const LineReply &r)
{
    const int n = opts_.block;
    std::vector<int16_t> sent(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        uint64_t t = time_ + uint64_t(i);
        bool off = r.offhook[size_t(i)] != 0;
        // Nothing passes from an on-hook line, so sound in a dial pulse's break does not reach the
        // peer or the record.
        if (off)
            sent[size_t(i)] = r.audio[size_t(i)];
        if (off != l.raw_offhook) {
            l.raw_offhook = off;
            if (!off) {
                l.break_start = t;
            } else {
                // A return to off hook ends a break, and its length decides whether it was a
                // pulse. Dialling 3 gives three breaks of about 60 ms, each adding one here.
                uint64_t br = t - l.break_start;
                if (!l.onhook && (l.state == DialTone || l.state == Dialling) &&
                    br >= kPulseBreakMin && br <= kPulseBreakMax) {
                    ++l.pulses;
                    l.digit_open = true;
                }
                l.make_start = t;
            }
        }
        // The exchange's view changes once the raw signal has held long enough, and a bounce
        // restarts the wait by moving make_start. The change answers a call if the line is
        // ringing, or asks for dial tone if it is idle.
        if (l.onhook && l.raw_offhook && t - l.make_start >= kHookDebounce) {
            l.onhook = false;
            note(t, l.number + " off hook");
            if (l.state == Ringing && l.peer)
                connect_call(*l.peer, l, t);
            else if (l.state == Idle)
                go_state(l, DialTone, t);
        }
        // Tested on each sample of a break, so the line goes on hook 300 ms after the break began
        // and not when the phone is next lifted.
        if (!l.onhook && !l.raw_offhook && t - l.break_start >= kOnHook) {
            l.onhook = true;
            // The hang-up itself began as a break, and pulses of an unfinished digit must not be
            // added to the next call's first digit.
            l.pulses = 0;
            l.digit_open = false;
            note(t, l.number + " on hook");
            if (l.peer)
                end_call(l, t, "hang-up");
            else
                go_state(l, Idle, t);
        }
        if (l.digit_open && l.raw_offhook && t - l.make_start >= kInterDigit) {
            l.digit_open = false;
            // Ten pulses stand for 0. More than ten are no digit and are dropped.
            if (l.pulses >= 1 && l.pulses <= 10)
                on_digit(l, char(l.pulses == 10 ? '0' : '0' + l.pulses), t, "pulse");
            l.pulses = 0;
        }
    }
    // Looked at again after the loop, since a pulse digit or a hang-up in this block may have
    // ended dialling.
    if (!l.onhook && (l.state == DialTone || l.state == Dialling)) {
        std::vector<std::pair<char, uint64_t>> digits;
        l.dtmf.feed(r.audio.data(), size_t(n), digits);
        // Several digits may come from one block. on_digit ignores the rest once one of them has
        // completed or failed the call.
        for (auto &d : digits)
            on_digit(l, d.first, time_ + uint64_t(n), "DTMF");
    }
    uint64_t end = time_ + uint64_t(n);
    // Checked after the digits, so that a digit in this very block counts as in time.
    if (l.state == DialTone && end - l.last_digit > kFirstDigitWait)
        go_state(l, Reorder, end);
    if (l.state == Dialling && end - l.last_digit > kNextDigitWait) {
        note(end, l.number + " dialling timed out");
        go_state(l, Reorder, end);
    }
    push_history(l, sent.data(), sent.size());
    if (l.wav) {
        for (int i = 0; i < n; ++i) {
            // The left channel is what the line heard and the right what it sent.
            int16_t frame[2] = {l.heard.empty() ? int16_t(0) : l.heard[size_t(i)], sent[size_t(i)]};
            std::fwrite(frame, 2, 2, l.wav);
        }
        l.wav_frames += uint32_t(n);
    }
}

// ---- far ends ----------------------------------------------------------------------------------

void Exchange::drop_party(Line &l, const std::string &why)
{
    note(time_, l.number + " dropped: " + why);
    if (l.peer)
        end_call(l, time_, "hang-up");
    if (l.fd >= 0)
        ::close(l.fd);
    l.fd = -1;
    l.pending.clear();
    l.digital = false;
    l.replies = 0;
    go_state(l, Idle, time_);
}

// One block with a connected far end. It sends the queued records and then one AUDIO or OCTETS
// record, and reads records until the far end's own AUDIO or OCTETS, which ends the reply. A
// breach of the rules drops the far end, and the function must return at once after drop_party, as
// the socket is closed by then.
void Exchange::farend_exchange(Line &l)
{
    const int n = opts_.block;
    std::vector<int16_t> heard;
    if (l.state == Connected || l.state == Ringback)
        hear(l, heard);
    else
        heard.assign(size_t(n), 0);
    // Signals go out before the sound, so the far end knows of a RING or ANSWER before it handles
    // the block it belongs to. drop_party empties this list, one more reason to return straight
    // away.
    for (uint16_t type : l.pending) {
        Header h{type, 0};
        if (!write_all(l.fd, &h, sizeof h)) {
            drop_party(l, "connection lost");
            return;
        }
    }
    l.pending.clear();
    // Taken before the reply is read. A DIGITAL in the first reply therefore changes the records
    // sent from the next block on, and the first block of a connection is AUDIO.
    const bool digital = l.digital;
    const TrunkLaw law = l.trunk ? l.trunk->law() : TrunkLaw::mu;
    bool sent_ok;
    if (digital) {
        // What the trunk delivers in a call, the plan's tones encoded, else
        // the idle octet.
        std::vector<uint8_t> octets(size_t(n), law == TrunkLaw::a ? 0xD5 : 0xFF);
        if (l.state == Connected)
            l.trunk->up(heard.data(), octets.data(), size_t(n), time_, uint64_t(n));
        else if (l.state == Ringback)
            for (int i = 0; i < n; ++i)
                octets[size_t(i)] = law == TrunkLaw::a ? linear_to_alaw(heard[size_t(i)])
                                                       : linear_to_ulaw(heard[size_t(i)]);
        Header h{kOctets, uint16_t(n)};
        sent_ok = write_all(l.fd, &h, sizeof h) && write_all(l.fd, octets.data(), octets.size());
    } else {
        Header h{kAudio, uint16_t(n)};
        sent_ok = write_all(l.fd, &h, sizeof h) && write_all(l.fd, heard.data(), heard.size() * 2);
    }
    if (!sent_ok) {
        drop_party(l, "connection lost");
        return;
    }
    bool first = true;
    // One deadline for the whole reply, however many records it holds.
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(opts_.silence_limit_ms);
    std::vector<int16_t> sent(size_t(n), 0);
    for (;;) {
        Header r{};
        ReadResult rr = read_all(l.fd, &r, sizeof r, deadline);
        if (rr != ReadResult::Ok) {
            drop_party(l, rr == ReadResult::Silent      ? "silent"
                          : rr == ReadResult::Closed    ? "connection closed"
                          : rr == ReadResult::Truncated ? "truncated record"
                                                        : "connection lost");
            return;
        }
        // Checked before anything else, because the length of an unknown record's body cannot be
        // known and the stream could not be followed past it.
        if (r.type != kAudio && r.type != kHangup && r.type != kAnswer && r.type != kCall &&
            r.type != kOctets && r.type != kDigital) {
            drop_party(l, "unknown record type " + std::to_string(r.type));
            return;
        }
        const bool first_record = first;
        first = false;
        if (r.type == kDigital) {
            uint8_t byte = 0;
            if (r.count != 1) {
                drop_party(l, "DIGITAL of " + std::to_string(r.count) + " bytes, not 1");
                return;
            }
            if (read_all(l.fd, &byte, 1, deadline, true) != ReadResult::Ok) {
                drop_party(l, "truncated record");
                return;
            }
            if (l.digital) {
                drop_party(l, "second DIGITAL");
                return;
            }
            // The coding must be settled before any sound or signal arrives, so the record counts
            // only as the very first of a connection.
            if (!first_record || l.replies != 0) {
                drop_party(l, "DIGITAL not first in the first reply");
                return;
            }
            if (byte > 1) {
                drop_party(l, "DIGITAL law " + std::to_string(byte));
                return;
            }
            // The byte is the law as a number, 0 for u-law and 1 for A-law, and must agree with
            // the trunk set by set_trunk.
            if (!l.trunk || uint8_t(l.trunk->law()) != byte) {
                drop_party(l, std::string("DIGITAL ") + (byte ? "A-law" : "u-law") +
                                  (l.trunk ? " is not the trunk's law" : " without a trunk"));
                return;
            }
            l.digital = true;
            note(time_, l.number + " digital");
            continue;
        }
        if (r.type == kAudio && l.digital) {
            drop_party(l, "AUDIO from a digital far end");
            return;
        }
        if (r.type == kOctets && !l.digital) {
            drop_party(l, "OCTETS from an analogue far end");
            return;
        }
        // HANGUP and ANSWER have no body, so their maximum is 0. The limit is applied before count
        // is used to size a buffer.
        uint16_t max = r.type == kAudio || r.type == kOctets ? kMaxRecordCount
                       : r.type == kCall                     ? kMaxCallDigits
                                                             : 0;
        if (r.count > max) {
            drop_party(l, "count " + std::to_string(r.count) + " above the maximum " +
                              std::to_string(max));
            return;
        }
        if (r.type == kOctets) {
            if (r.count != n) {
                drop_party(l,
                           "OCTETS of " + std::to_string(r.count) + ", not " + std::to_string(n));
                return;
            }
            std::vector<uint8_t> octets(static_cast<size_t>(n));
            if (read_all(l.fd, octets.data(), size_t(n), deadline, true) != ReadResult::Ok) {
                drop_party(l, "truncated record");
                return;
            }
            // An ANSWER or HANGUP earlier in the same reply has already changed the state, so the
            // trunk is used from the very block in which the call is joined.
            if (l.state == Connected)
                l.trunk->down(octets.data(), sent.data(), size_t(n), time_);
            else
                for (int i = 0; i < n; ++i)
                    sent[size_t(i)] =
                        int16_t(l.trunk->law() == TrunkLaw::a ? alaw_to_linear(octets[size_t(i)])
                                                              : ulaw_to_linear(octets[size_t(i)]));
            break;
        }
        if (r.type == kAudio) {
            if (r.count != n) {
                drop_party(l, "AUDIO of " + std::to_string(r.count) + " samples, not " +
                                  std::to_string(n));
                return;
            }
            if (read_all(l.fd, sent.data(), size_t(n) * 2, deadline, true) != ReadResult::Ok) {
                drop_party(l, "truncated record");
                return;
            }
            break;
        }
        if (r.type == kHangup) {
            // A HANGUP on an idle line is ignored: both sides may hang up in the same block and
            // their records cross.
            if (l.state != Idle) {
                note(time_, l.number + " HANGUP");
                end_call(l, time_, "hang-up");
            }
        } else if (r.type == kAnswer) {
            // An ANSWER that comes after the caller has given up finds no ringing line and does
            // nothing.
            if (l.state == Ringing && l.peer) {
                note(time_, l.number + " ANSWER");
                connect_call(*l.peer, l, time_);
            }
        } else {
            // What is left is CALL. Its body is the number, and an empty one asks for the callee
            // given to add_farend.
            std::string digits(r.count, '\0');
            if (r.count &&
                read_all(l.fd, digits.data(), r.count, deadline, true) != ReadResult::Ok) {
                drop_party(l, "truncated record");
                return;
            }
            for (char c : digits)
                if (!((c >= '0' && c <= '9') || c == '*' || c == '#')) {
                    drop_party(l, "CALL with a character that is no digit");
                    return;
                }
            std::string number = r.count ? digits : l.callee;
            note(time_, l.number + " CALL " + number);
            Line *target = find(number);
            if (l.state != Idle) {
                note(time_, l.number + " CALL while busy ignored");
            } else if (!target || target->farend || target->state != Idle || !target->onhook) {
                note(time_, l.number + (target ? " callee busy" : " no number " + number));
                l.pending.push_back(kHangup);
            } else {
                // dial_complete takes the number from l.digits, just as it does after dialling.
                l.digits = number;
                dial_complete(l, time_);
            }
        }
    }
    // Counted only for a complete reply.
    ++l.replies;
    push_history(l, sent.data(), sent.size());
}

// Gives a far end its digital trunk, replacing any earlier one. The line must have been added by
// add_farend before, and the trunk must be there when the far end sends DIGITAL, or it is dropped.
bool Exchange::set_trunk(const std::string &number, const TrunkSettings &settings,
                         std::string &error)
{
    Line *l = find(number);
    if (!l || !l->farend) {
        error = "trunk for " + number + ", which is no far end";
        return false;
    }
    l->trunk.reset(new DigitalTrunk(settings, opts_.seed));
    return true;
}

// ---- sockets -----------------------------------------------------------------------------------

void Exchange::serve_sockets()
{
    for (auto &l : lines_) {
        if (!l->farend)
            continue;
        int fd = accept_one(l->listen_fd);
        if (fd < 0)
            continue;
        // The connected far end keeps the line and the newcomer is closed. It must be accepted
        // first, or it would stay in the queue.
        if (l->fd >= 0) {
            note(time_, l->number + " second far end refused");
            ::close(fd);
        } else {
            l->fd = fd;
            l->digital = false;
            l->replies = 0;
            note(time_, l->number + " far end connected");
        }
    }
    for (int fd; (fd = accept_one(pc_listener_)) >= 0;)
        pending_pcs_.push_back(fd);
    for (auto it = pending_pcs_.begin(); it != pending_pcs_.end();) {
        int fd = *it;
        pollfd p{fd, POLLIN, 0};
        // A PC that has connected but said nothing waits for a later step. Without this poll the
        // read below would hold up the other lines for as long as a second.
        if (::poll(&p, 1, 0) == 0) {
            ++it;
            continue;
        }
        it = pending_pcs_.erase(it);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        Header h{};
        std::string number;
        // HELLO carries the line's number as its body. The count is limited before the string is
        // sized by it.
        if (read_all(fd, &h, sizeof h, deadline) == ReadResult::Ok && h.type == kHello &&
            h.count > 0 && h.count <= kMaxCallDigits) {
            number.resize(h.count);
            if (read_all(fd, number.data(), h.count, deadline, true) != ReadResult::Ok)
                number.clear();
        }
        // Digits only, since no other number could be reached by pulse dialling. add_line also
        // builds the record's file name from it.
        bool digits = !number.empty() && std::all_of(number.begin(), number.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || find(number)) {
            note(time_, "PC refused: " + (digits ? "number " + number + " is taken" : "bad HELLO"));
            ::close(fd);
            continue;
        }
        // The party goes into owned_ first and add_line gets a plain pointer, which stays valid
        // when owned_ grows because the party itself does not move.
        owned_.push_back(std::make_unique<SocketLineParty>(fd, opts_.silence_limit_ms));
        add_line(number, owned_.back().get());
    }
}

// ---- one block ----------------------------------------------------------------------------------

void Exchange::step()
{
    serve_sockets();
    const int n = opts_.block;
    std::vector<Line *> gone;
    std::vector<LineReply> replies(lines_.size());
    std::vector<bool> answered(lines_.size(), false);
    // Every party hears its block and answers before any line logic runs.
    for (size_t k = 0; k < lines_.size(); ++k) {
        Line &l = *lines_[k];
        if (l.farend)
            continue;
        LineBlock b;
        line_signals(l, b);
        l.heard = b.audio;
        LineReply &r = replies[k];
        // A reply of the wrong length counts as a failure, because process_reply indexes both
        // arrays up to n without a check.
        if (!l.party->block(b, r) || r.audio.size() != size_t(n) || r.offhook.size() != size_t(n)) {
            gone.push_back(&l);
            continue;
        }
        answered[k] = true;
    }
    for (size_t k = 0; k < lines_.size(); ++k) {
        Line &l = *lines_[k];
        if (l.farend) {
            if (l.fd >= 0)
                farend_exchange(l);
            else
                push_history(l, std::vector<int16_t>(size_t(n), 0).data(), size_t(n));
        } else if (answered[k]) {
            process_reply(l, replies[k]);
        }
    }
    // Removal waits until here because replies and answered are matched to lines_ by index.
    for (Line *l : gone) {
        note(time_, l->number + " line left");
        // The call must end before the line is destroyed, or the peer would keep a pointer to it.
        if (l->peer)
            end_call(*l, time_, "hang-up");
        for (auto it = lines_.begin(); it != lines_.end(); ++it)
            if (it->get() == l) {
                if (l->wav) {
                    wav_header(l->wav, l->wav_frames);
                    std::fclose(l->wav);
                }
                // Finds the party among the PCs' own and destroys it, which closes its socket. A
                // party passed to add_line from outside is not in this list and is left to its
                // owner.
                for (auto o = owned_.begin(); o != owned_.end(); ++o)
                    if (o->get() == l->party) {
                        owned_.erase(o);
                        break;
                    }
                lines_.erase(it);
                break;
            }
    }
    time_ += uint64_t(n);
}

// Runs without any pacing, as fast as the parties answer.
void Exchange::run_blocks(int n)
{
    for (int i = 0; i < n; ++i)
        step();
}

// Steps until stop is seen, which is tested between blocks. With real_pace a block of 160 samples
// takes 20 ms at 8000 a second.
void Exchange::run(const volatile bool &stop)
{
    auto start = std::chrono::steady_clock::now();
    uint64_t first = time_;
    while (!stop) {
        bool anyone = false;
        for (auto &l : lines_)
            anyone = anyone || !l->farend || l->fd >= 0;
        step();
        if (opts_.real_pace) {
            // The due time is counted from the start and not from the last block, so late wake-ups
            // do not add up, and after a slow block the next ones run without sleep until they
            // have caught up.
            auto due = start + std::chrono::microseconds((time_ - first) * 1000000 / kSampleRate);
            std::this_thread::sleep_until(due);
        } else if (!anyone) {
            // With no line to wait for, step() returns at once, and the short sleep keeps the loop
            // from using a whole processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// ---- DTMF -------------------------------------------------------------------------------------

namespace
{
const double kDtmfFreq[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
const char kDtmfKeys[4][4] = {
    {'1', '2', '3', 'A'}, {'4', '5', '6', 'B'}, {'7', '8', '9', 'C'}, {'*', '0', '#', 'D'}};
constexpr double kFreqTolerance = 0.025; // between Q.24's 1.5 % accept and 3.5 % reject
constexpr double kMinTone = 4.0e6;       // about -36 dBm0 per tone
} // namespace

DtmfReceiver::DtmfReceiver() = default;

// Collects samples into frames of kFrame, which may span calls, and judges each full frame. A key
// is reported once, when four frames in a row show it, and again only after at least two frames in
// a row without a key.
void DtmfReceiver::feed(const int16_t *samples, size_t n,
                        std::vector<std::pair<char, uint64_t>> &digits)
{
    for (size_t s = 0; s < n; ++s) {
        frame_[fill_++] = samples[s];
        if (fill_ < kFrame)
            continue;
        fill_ = 0;
        // n_ is the count before this call, so this is the absolute index of the frame's first
        // sample.
        uint64_t first = n_ + s + 1 - kFrame;
        // The DFT of the frame at each frequency, on the absolute sample
        // index, so that a steady tone's phase advances by 2 pi df N / fs.
        double re[8], im[8], energy = 0;
        for (int i = 0; i < kFrame; ++i)
            energy += double(frame_[i]) * frame_[i];
        for (int k = 0; k < 8; ++k) {
            double w = 2 * kPi * kDtmfFreq[k] / kSampleRate;
            double r = 0, q = 0;
            for (int i = 0; i < kFrame; ++i) {
                // The frequencies are whole numbers of Hz, so at 8000 samples a second their phase
                // repeats after 8000 samples. The remainder keeps the angle small and exact in a
                // long run.
                double ph = w * double((first + uint64_t(i)) % 8000);
                r += frame_[i] * std::cos(ph);
                q -= frame_[i] * std::sin(ph);
            }
            re[k] = r;
            im[k] = q;
        }
        // Scaled so that a sine of amplitude A gives about A * A * kFrame / 2, which is its share
        // of energy. The two can then be compared directly.
        auto power = [&](int k) { return 2 * (re[k] * re[k] + im[k] * im[k]) / kFrame; };
        // Indexes 0 to 3 are the row frequencies and 4 to 7 the columns. The strongest of each
        // group is taken.
        int row = 0, col = 4;
        for (int k = 1; k < 4; ++k)
            if (power(k) > power(row))
                row = k;
        for (int k = 5; k < 8; ++k)
            if (power(k) > power(col))
                col = k;
        double pr = power(row), pc = power(col);
        // Both tones must be loud enough and of similar strength, and together make up over 60 %
        // of the frame's energy, which speech and noise seldom do.
        bool valid = pr > kMinTone && pc > kMinTone && pr < pc * 6.3 &&
                     pc < pr * 6.3 && // twist within 8 dB
                     pr + pc > 0.6 * energy;
        if (valid) {
            for (int k : {row, col}) {
                // The product of this frame's value with the conjugate of the last one's. Its
                // angle is the phase gained in one frame, from which df, the tone's distance from
                // the nominal frequency, follows. For 697 Hz up to about 17 Hz is accepted.
                double dr = re[k] * prev_re_[k] + im[k] * prev_im_[k];
                double di = im[k] * prev_re_[k] - re[k] * prev_im_[k];
                double df = std::atan2(di, dr) * kSampleRate / (2 * kPi * kFrame);
                if (std::fabs(df) > kFreqTolerance * kDtmfFreq[k])
                    valid = false;
            }
        }
        // Stored for frames without a key too, because the phase step means something only between
        // neighbouring frames.
        for (int k = 0; k < 8; ++k) {
            prev_re_[k] = re[k];
            prev_im_[k] = im[k];
        }
        char key = valid ? kDtmfKeys[row][col - 4] : 0;
        // A different key starts a new run at 1, and a frame without one sets it to 0.
        if (key && key == candidate_) {
            ++run_;
        } else {
            candidate_ = key;
            run_ = key ? 1 : 0;
        }
        if (!key) {
            // A single bad frame within a long press does not make the same key count twice.
            if (++quiet_ >= 2)
                reported_ = false;
        } else {
            quiet_ = 0;
        }
        if (key && run_ >= 4 && !reported_) {
            reported_ = true;
            digits.emplace_back(key, n_ + s + 1);
        }
    }
    n_ += n;
}

// ---- caller ID ------------------------------------------------------------------------------

std::vector<uint8_t> caller_id_message(const std::string &mmddhhmm, const std::string &number)
{
    std::vector<uint8_t> m = {0x80, 0};
    m.push_back(0x01);
    m.push_back(uint8_t(mmddhhmm.size()));
    m.insert(m.end(), mmddhhmm.begin(), mmddhhmm.end());
    m.push_back(0x02);
    m.push_back(uint8_t(number.size()));
    m.insert(m.end(), number.begin(), number.end());
    // Counts what follows the length byte, without the checksum. For a number of two digits it is
    // 2 + 8 + 2 + 2 = 14.
    m[1] = uint8_t(m.size() - 2);
    unsigned sum = 0;
    for (uint8_t b : m)
        sum += b;
    // Makes the sum of all bytes a multiple of 256. If the bytes before it add up to 644, the
    // checksum is 124 and the total 768.
    m.push_back(uint8_t(-sum));
    return m;
}

// Turns the message into sound at 1200 bits a second: 300 alternating bits and 180 ones for the
// receiver to settle on, then the bytes, then ten ones so that the last byte does not end at the
// edge.
std::vector<int16_t> caller_id_fsk(const std::vector<uint8_t> &message, double mark_hz,
                                   double space_hz, double level_dbm0)
{
    std::vector<int> bits;
    for (int i = 0; i < 300; ++i)
        bits.push_back(i & 1);
    for (int i = 0; i < 180; ++i)
        bits.push_back(1);
    for (uint8_t b : message) {
        // Each byte is framed by a 0 before it and a 1 after it, with the lowest bit first: 0x01
        // goes out as 0 10000000 1.
        bits.push_back(0);
        for (int i = 0; i < 8; ++i)
            bits.push_back((b >> i) & 1);
        bits.push_back(1);
    }
    for (int i = 0; i < 10; ++i)
        bits.push_back(1);
    std::vector<int16_t> out;
    double a = dbm0_amplitude(level_dbm0), phase = 0;
    double samples_per_bit = double(kSampleRate) / 1200.0, due = 0;
    for (int bit : bits) {
        // A bit is 6.67 samples long at 8000 a second. Adding up the exact end of each bit gives
        // some bits 7 samples and some 6, so the rounding never builds up over the message.
        due += samples_per_bit;
        while (double(out.size()) < due) {
            // The phase runs on across bits and only its speed changes, which avoids clicks where
            // mark and space meet.
            phase += 2 * kPi * (bit ? mark_hz : space_hz) / kSampleRate;
            out.push_back(clip(a * std::sin(phase)));
        }
    }
    return out;
}

} // namespace hw
