// hwmodemfarend: a far end on the exchange with spandsp's modems.
//
//   hwmodemfarend SOCKET modem=v21|v22bis|v23|bell103|v8|none
//                 role=originate|answer [offer=LIST] [ans[=am]] [answer=BLOCKS]
//                 [call[=DIGITS]] [after=BLOCKS] [send=FILE] [receive=FILE]
//                 [level=DBM0] [dtmf=KEYS] [tone=HZ[+HZ][:ON[:OFF[:TIMES]]]]
//                 [cue] [record=FILE]
//
// Takes calls and makes them as hwfarend does (answers RING after BLOCKS
// blocks, default 25; with `call` rings the PC named for this far end, or
// DIGITS, once `after` blocks have passed).  Once the call is up it runs
// the modem in its role and carries 8N1 text: it echoes every character
// it receives, or with send=FILE sends that file once the line is up; with
// receive=FILE what all its calls receive also goes to that file.
//
// modem=v8 runs spandsp's V.8 first, in its role (the originating
// side sends CM, the answering side ANSam and JM), offering the modems in
// LIST (comma-separated, default all it has), then the best modem both
// ends have.  With `ans` the answering side sends ANS (`ans=am`: ANSam)
// before its modem, as V.25 gives: two seconds of silence, the tone, 75 ms
// of silence.  modem=v22bis is spandsp's V.22bis at 2400 bit/s (1200 with
// a V.22 peer), without a guard tone.  modem=v23 is V.23 with the
// answering side forward (1200 bit/s out, 75 in), modem=bell103 Bell 103.
// The answering FSK modem sends its carrier from the start; the
// originating one waits for the far carrier.  modem=none has no modem:
// the far end only plays and records.
// Data waits behind a second of mark.
//
// dtmf=KEYS plays the keys (100 ms each, 100 ms apart) and tone= then
// plays HZ (or HZ+HZ) in TIMES bursts of ON ms (default 1000) with OFF ms
// between (default 0), both at `level` (default -10 dBm0); they start when
// a call comes up, or with `cue` at every SIGUSR1, and while they play they
// take the place of the modem's signal.  record=FILE writes everything it
// hears, 16-bit little-endian samples at 8000 Hz.
//
// Prints what happens on standard error; ends when the exchange goes.
#include "hw/exchange.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

const char kUsage[] = "usage: hwmodemfarend SOCKET modem=v21|v22bis|v23|bell103|v8|none "
                      "role=originate|answer [offer=LIST] [ans[=am]] [answer=BLOCKS] "
                      "[call[=DIGITS]] [after=BLOCKS] [send=FILE] [receive=FILE] [level=DBM0] "
                      "[dtmf=KEYS] [tone=HZ[+HZ][:ON[:OFF[:TIMES]]]] [cue] [record=FILE]\n";
const char kName[] = "hwmodemfarend";

// The data modems this far end speaks, best last: their V.8 bit (none for
// those it does not offer in V.8) and the FSK channels each role sends on
// (none for V.22bis).
struct ModemKind {
    const char *name;
    unsigned v8Bit;
    int originateTx, answerTx;
};
// spandsp's Bell 103 channel 1 is the answering side's (2025/2225 Hz).
const ModemKind kModems[] = {{"bell103", 0, FSK_BELL103CH2, FSK_BELL103CH1},
                             {"v23", 0, FSK_V23CH2, FSK_V23CH1},
                             {"v21", V8_MOD_V21, FSK_V21CH1, FSK_V21CH2},
                             {"v22bis", V8_MOD_V22, -1, -1}};

const ModemKind *modemNamed(const std::string &name)
{
    for (const ModemKind &m : kModems)
        if (name == m.name)
            return &m;
    return nullptr;
}

// tone=: one or two frequencies, played in `times` bursts.
struct ToneBursts {
    int f1 = 0, f2 = 0, onMs = 1000, offMs = 0, times = 1;
};

struct Options {
    std::string socket, modem, role, send, receive, dtmf, record;
    int answerAfter = 25, callAfter = 0;
    bool call = false, v8 = false, cue = false;
    ToneBursts tone;
    int answerTone = MODEM_CONNECT_TONES_NONE;
    unsigned offer = 0; // V.8 modulations offered
    std::string digits;
    double level = -10;
};

bool parseOffer(const std::string &list, unsigned &offer)
{
    offer = 0;
    size_t at = 0;
    while (at <= list.size()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        const ModemKind *m = modemNamed(list.substr(at, comma - at));
        if (!m || !m->v8Bit)
            return false;
        offer |= m->v8Bit;
        at = comma + 1;
    }
    return true;
}

// HZ[+HZ][:ON[:OFF[:TIMES]]], every number a whole one in range.
bool parseTone(const char *text, ToneBursts &t)
{
    const auto number = [&](int lo, int hi, int &v) {
        char *end;
        const long n = std::strtol(text, &end, 10);
        if (end == text || n < lo || n > hi)
            return false;
        v = int(n);
        text = end;
        return true;
    };
    if (!number(1, 3999, t.f1))
        return false;
    if (*text == '+' && (++text, !number(1, 3999, t.f2)))
        return false;
    int *const fields[] = {&t.onMs, &t.offMs, &t.times};
    const int lows[] = {1, 0, 1};
    for (int i = 0; i < 3 && *text == ':'; ++i)
        if (++text, !number(lows[i], 600000, *fields[i]))
            return false;
    return *text == 0;
}

bool parse(int argc, char **argv, Options &o)
{
    if (argc < 2)
        return false;
    o.socket = argv[1];
    std::string offer;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&](const char *key) -> const char * {
            const size_t n = std::char_traits<char>::length(key);
            return a.compare(0, n, key) == 0 ? a.c_str() + n : nullptr;
        };
        if (const char *v = value("modem="))
            o.modem = v;
        else if (const char *v = value("role="))
            o.role = v;
        else if (const char *v = value("offer="))
            offer = v;
        else if (a == "ans")
            o.answerTone = MODEM_CONNECT_TONES_ANS;
        else if (a == "ans=am")
            o.answerTone = MODEM_CONNECT_TONES_ANSAM;
        else if (const char *v = value("answer="))
            o.answerAfter = std::atoi(v);
        else if (const char *v = value("after="))
            o.callAfter = std::atoi(v);
        else if (const char *v = value("send="))
            o.send = v;
        else if (const char *v = value("receive="))
            o.receive = v;
        else if (const char *v = value("level="))
            o.level = std::atof(v);
        else if (const char *v = value("dtmf=")) {
            o.dtmf = v;
            // spandsp's generator queues up to 128 keys.
            if (o.dtmf.find_first_not_of("0123456789*#ABCD") != std::string::npos ||
                o.dtmf.size() > 128) {
                std::fprintf(stderr, "%s: dtmf= takes up to 128 keys 0-9, *, #, A-D\n", kName);
                return false;
            }
        } else if (const char *v = value("tone=")) {
            if (!parseTone(v, o.tone)) {
                std::fprintf(stderr, "%s: tone= takes HZ[+HZ][:ON[:OFF[:TIMES]]]\n", kName);
                return false;
            }
        } else if (a == "cue")
            o.cue = true;
        else if (const char *v = value("record="))
            o.record = v;
        else if (a == "call")
            o.call = true;
        else if (const char *v = value("call=")) {
            o.call = true;
            o.digits = v;
        } else {
            std::fprintf(stderr, "%s: unknown option %s\n", kName, a.c_str());
            return false;
        }
    }
    o.v8 = o.modem == "v8";
    if (!o.v8 && o.modem != "none" && !modemNamed(o.modem)) {
        std::fprintf(stderr,
                     "%s: modem=%s is not a modem it has (v21, v22bis, v23, bell103, v8, none)\n",
                     kName, o.modem.c_str());
        return false;
    }
    if (o.modem == "none" && o.role.empty())
        o.role = "answer";
    if (o.role != "originate" && o.role != "answer") {
        std::fprintf(stderr, "%s: role= takes originate or answer\n", kName);
        return false;
    }
    if (!offer.empty() && (!o.v8 || !parseOffer(offer, o.offer))) {
        std::fprintf(stderr, "%s: offer= takes modems it has (v21, v22bis) with modem=v8\n", kName);
        return false;
    }
    if (o.v8 && offer.empty())
        for (const ModemKind &m : kModems)
            o.offer |= m.v8Bit;
    if (o.answerTone != MODEM_CONNECT_TONES_NONE &&
        (o.v8 || o.modem == "none" || o.role != "answer")) {
        std::fprintf(stderr, "%s: ans goes with an answering data modem\n", kName);
        return false;
    }
    return true;
}

// What a stage of a call on the line does with each block.
class Phase
{
  public:
    virtual ~Phase() = default;
    // Hears `in`, writes `out`; false once the phase is over.
    virtual bool block(const int16_t *in, int16_t *out, int n) = 0;
};

// V.25's answer: silence, the answer tone, silence.
class AnswerTone : public Phase
{
  public:
    explicit AnswerTone(int tone) : tx_(modem_connect_tones_tx_init(nullptr, tone))
    {
        std::fprintf(stderr, "%s: %s\n", kName, tone == MODEM_CONNECT_TONES_ANS ? "ANS" : "ANSAM");
    }
    ~AnswerTone() override { modem_connect_tones_tx_free(tx_); }
    bool block(const int16_t *, int16_t *out, int n) override
    {
        for (int i = 0; i < n; ++i, ++at_)
            if (at_ >= kSilence && at_ < kSilence + kTone)
                modem_connect_tones_tx(tx_, out + i, 1);
            else
                out[i] = 0;
        return at_ < kSilence + kTone + kGap;
    }

  private:
    static constexpr int kSilence = 2 * hw::kSampleRate, kTone = 33 * hw::kSampleRate / 10,
                         kGap = 75 * hw::kSampleRate / 1000;
    modem_connect_tones_tx_state_t *tx_;
    int at_ = 0;
};

// spandsp's V.8 in the call's role; `chosen` is the best modem of the
// result (the caller's: the JM; the answerer's: the CM) that this end
// offered, once it has ended; null if it failed or they share none.
class V8Phase : public Phase
{
  public:
    V8Phase(bool calling, unsigned offer) : offer_(offer)
    {
        v8_parms_t p{};
        p.modem_connect_tone = MODEM_CONNECT_TONES_ANSAM_PR;
        p.call_function = V8_CALL_V_SERIES;
        p.modulations = offer;
        p.protocol = V8_PROTOCOL_LAPM_V42;
        p.nsf = -1;
        p.t66 = -1;
        v8_ = v8_init(nullptr, calling, &p, onResult, this);
    }
    ~V8Phase() override { v8_free(v8_); }
    bool block(const int16_t *in, int16_t *out, int n) override
    {
        v8_rx(v8_, in, n);
        const int sent = drained_ ? 0 : v8_tx(v8_, out, n);
        std::fill(out + sent, out + n, 0);
        // Over once the result is in, the last message has gone out and,
        // before V.21, the far end's V.8 signal has stopped (or a second
        // has passed): its JM's tail would read as characters.  V.22bis
        // waits for its own signals and must not miss the answerer's.
        if (result_ && sent < n)
            drained_ = true;
        if (!drained_)
            return true;
        if (!chosen || chosen->v8Bit != V8_MOD_V21)
            return false;
        double energy = 0;
        for (int i = 0; i < n; ++i)
            energy += double(in[i]) * in[i];
        waited_ += n;
        return energy >= double(kQuietRms) * kQuietRms * n && waited_ < hw::kSampleRate;
    }
    const ModemKind *chosen = nullptr;

  private:
    static void onResult(void *user, v8_parms_t *r)
    {
        V8Phase *v = static_cast<V8Phase *>(user);
        if (r->status == V8_STATUS_IN_PROGRESS || r->status == V8_STATUS_V8_OFFERED)
            return;
        v->result_ = true;
        if (r->status == V8_STATUS_V8_CALL)
            for (const ModemKind &m : kModems)
                if (r->modulations & v->offer_ & m.v8Bit)
                    v->chosen = &m;
        std::fprintf(stderr, "%s: V8 %s modulations 0x%x\n", kName,
                     r->status == V8_STATUS_V8_CALL ? "CALL" : "FAILED", r->modulations);
    }
    static constexpr int kQuietRms = 200; // about -40 dBm0
    unsigned offer_;
    v8_state_t *v8_;
    bool result_ = false, drained_ = false;
    int waited_ = 0;
};

// A data modem carrying 8N1 text, whatever its modulation: the mark
// before the data, the text queued to send, what it hears.
class TextModem : public Phase
{
  public:
    TextModem(const Options &o, int bitRate, const std::vector<uint8_t> &file,
              std::ofstream &received)
        : echo_(o.send.empty()), leadInBits_(bitRate), file_(file), received_(received)
    {
        asyncTx_ = async_tx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, getByte, this);
        asyncRx_ = async_rx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, putByte, this);
    }
    ~TextModem() override
    {
        async_tx_free(asyncTx_);
        async_rx_free(asyncRx_);
    }

  protected:
    // Mark between characters and before the data; a character's ten bits
    // from the 8N1 framer once it has started.
    static int getBit(void *user)
    {
        TextModem *m = static_cast<TextModem *>(user);
        if (m->markBits_ < m->leadInBits_) {
            if (++m->markBits_ == m->leadInBits_ && !m->echo_)
                m->queue_.insert(m->queue_.end(), m->file_.begin(), m->file_.end());
            return 1;
        }
        if (m->charBits_ == 0) {
            if (m->queue_.empty())
                return 1;
            m->charBits_ = 10;
        }
        --m->charBits_;
        return async_tx_get_bit(m->asyncTx_);
    }
    static void putBit(void *user, int bit)
    {
        TextModem *m = static_cast<TextModem *>(user);
        if (bit == SIG_STATUS_CARRIER_UP) {
            std::fprintf(stderr, "%s: CARRIER UP\n", kName);
            m->carrierUp();
        } else if (bit == SIG_STATUS_CARRIER_DOWN)
            std::fprintf(stderr, "%s: CARRIER DOWN\n", kName);
        async_rx_put_bit(m->asyncRx_, bit);
    }
    virtual void carrierUp() {}

  private:
    static int getByte(void *user)
    {
        TextModem *m = static_cast<TextModem *>(user);
        if (m->queue_.empty())
            return 0xFF; // not reached: a character starts only with one queued
        const int c = m->queue_.front();
        m->queue_.pop_front();
        return c;
    }
    static void putByte(void *user, int byte)
    {
        TextModem *m = static_cast<TextModem *>(user);
        if (byte < 0)
            return;
        if (m->echo_)
            m->queue_.push_back(uint8_t(byte));
        if (m->received_.is_open()) {
            m->received_.put(char(byte));
            m->received_.flush();
        }
    }

    bool echo_;
    int leadInBits_;
    const std::vector<uint8_t> &file_;
    async_tx_state_t *asyncTx_;
    async_rx_state_t *asyncRx_;
    std::deque<uint8_t> queue_;
    int markBits_ = 0, charBits_ = 0;
    std::ofstream &received_;
};

// spandsp's FSK transmitter and receiver on the role's channels; the
// originating side starts sending once it hears the far carrier.
class FskModem : public TextModem
{
  public:
    FskModem(const Options &o, const ModemKind &kind, bool answering,
             const std::vector<uint8_t> &file, std::ofstream &received)
        : TextModem(o, bitRate(answering ? kind.answerTx : kind.originateTx), file, received),
          sending_(answering)
    {
        const int tx = answering ? kind.answerTx : kind.originateTx;
        const int rx = answering ? kind.originateTx : kind.answerTx;
        fskTx_ = fsk_tx_init(nullptr, &preset_fsk_specs[tx], getBit, this);
        fsk_tx_power(fskTx_, float(o.level));
        fskRx_ = fsk_rx_init(nullptr, &preset_fsk_specs[rx], FSK_FRAME_MODE_SYNC, putBit, this);
    }
    ~FskModem() override
    {
        fsk_tx_free(fskTx_);
        fsk_rx_free(fskRx_);
    }
    bool block(const int16_t *in, int16_t *out, int n) override
    {
        fsk_rx(fskRx_, in, n);
        if (sending_)
            fsk_tx(fskTx_, out, n);
        else
            std::fill(out, out + n, 0);
        return true;
    }

  private:
    // A channel's bit rate (spandsp's channel table gives hundredths of a baud).
    static int bitRate(int channel) { return preset_fsk_specs[channel].baud_rate / 100; }
    void carrierUp() override { sending_ = true; }
    bool sending_;
    fsk_tx_state_t *fskTx_;
    fsk_rx_state_t *fskRx_;
};

// spandsp's V.22bis at 2400 bit/s (it falls back to 1200 with a V.22
// peer), without a guard tone.
class V22bisModem : public TextModem
{
  public:
    V22bisModem(const Options &o, bool answering, const std::vector<uint8_t> &file,
                std::ofstream &received)
        : TextModem(o, 2400, file, received)
    {
        modem_ = v22bis_init(nullptr, 2400, V22BIS_GUARD_TONE_NONE, !answering, getBit, this,
                             putV22bisBit, this);
        v22bis_tx_power(modem_, float(o.level));
    }
    ~V22bisModem() override { v22bis_free(modem_); }
    bool block(const int16_t *in, int16_t *out, int n) override
    {
        v22bis_rx(modem_, in, n);
        const int sent = v22bis_tx(modem_, out, n);
        std::fill(out + sent, out + n, 0);
        return true;
    }

  private:
    // Data bits count once the receiver has trained.
    static void putV22bisBit(void *user, int bit)
    {
        V22bisModem *m = static_cast<V22bisModem *>(user);
        if (bit == SIG_STATUS_TRAINING_SUCCEEDED) {
            std::fprintf(stderr, "%s: TRAINED %d\n", kName, v22bis_get_current_bit_rate(m->modem_));
            m->trained_ = true;
            return;
        }
        if (bit >= 0 && !m->trained_)
            return;
        putBit(user, bit);
    }
    v22bis_state_t *modem_;
    bool trained_ = false;
};

// What dtmf= and tone= play: the keys, then the tone's bursts; while it
// plays, its samples take the place of the block's.
class Player
{
  public:
    explicit Player(const Options &o) : o_(o), dtmf_(dtmf_tx_init(nullptr))
    {
        const ToneBursts &t = o.tone;
        tone_ = tone_gen_descriptor_init(nullptr, t.f1, level(o), t.f2, level(o), t.onMs, t.offMs,
                                         0, 0, 0);
        gen_ = tone_gen_init(nullptr, tone_);
    }
    ~Player()
    {
        dtmf_tx_free(dtmf_);
        tone_gen_free(gen_);
        tone_gen_descriptor_free(tone_);
    }
    // From the first key again.
    void start()
    {
        if (o_.dtmf.empty() && o_.tone.f1 == 0)
            return;
        std::fprintf(stderr, "%s: PLAY\n", kName);
        dtmf_tx_init(dtmf_);
        dtmf_tx_set_level(dtmf_, level(o_), 0);
        dtmf_tx_set_timing(dtmf_, 100, 100);
        keys_ = !o_.dtmf.empty() && dtmf_tx_put(dtmf_, o_.dtmf.c_str(), -1) == 0;
        burstsLeft_ = o_.tone.f1 ? o_.tone.times : 0;
        if (burstsLeft_)
            tone_gen_init(gen_, tone_);
        playing_ = true;
    }
    void block(int16_t *out, int n)
    {
        if (!playing_)
            return;
        int done = 0;
        if (keys_) {
            done = dtmf_tx(dtmf_, out, n);
            keys_ = done == n;
        }
        while (done < n && burstsLeft_) {
            done += tone_gen(gen_, out + done, n - done);
            if (done < n && --burstsLeft_)
                tone_gen_init(gen_, tone_);
        }
        if (!keys_ && !burstsLeft_) {
            playing_ = false;
            std::fprintf(stderr, "%s: PLAYED\n", kName);
        }
    }

  private:
    // spandsp's generators take whole dBm0.
    static int level(const Options &o) { return int(std::lround(o.level)); }
    const Options &o_;
    dtmf_tx_state_t *dtmf_;
    tone_gen_descriptor_t *tone_;
    tone_gen_state_t *gen_;
    bool keys_ = false, playing_ = false;
    int burstsLeft_ = 0;
};

// One call: the answer tone or V.8 if asked for, then the data modem.
class Call
{
  public:
    Call(const Options &o, const std::vector<uint8_t> &file, std::ofstream &received)
        : o_(o), answering_(o.role == "answer"), file_(file), received_(received)
    {
        if (o.v8)
            phase_.reset(new V8Phase(!answering_, o.offer));
        else if (o.answerTone != MODEM_CONNECT_TONES_NONE)
            phase_.reset(new AnswerTone(o.answerTone));
        else if (const ModemKind *kind = modemNamed(o.modem))
            startModem(*kind);
    }
    void block(const int16_t *in, int16_t *out, int n)
    {
        if (!phase_) {
            std::fill(out, out + n, 0);
            return;
        }
        if (phase_->block(in, out, n) || dataMode_)
            return;
        const ModemKind *next = modemNamed(o_.modem);
        if (o_.v8)
            next = static_cast<V8Phase *>(phase_.get())->chosen;
        phase_.reset();
        if (next)
            startModem(*next);
    }

  private:
    void startModem(const ModemKind &kind)
    {
        std::fprintf(stderr, "%s: CONNECT %s %s\n", kName, kind.name, o_.role.c_str());
        if (kind.v8Bit == V8_MOD_V22)
            phase_.reset(new V22bisModem(o_, answering_, file_, received_));
        else
            phase_.reset(new FskModem(o_, kind, answering_, file_, received_));
        dataMode_ = true;
    }
    const Options &o_;
    bool answering_, dataMode_ = false;
    const std::vector<uint8_t> &file_;
    std::ofstream &received_;
    std::unique_ptr<Phase> phase_;
};

bool readAll(int fd, void *p, size_t n)
{
    auto c = static_cast<char *>(p);
    while (n) {
        const ssize_t r = ::recv(fd, c, n, 0);
        if (r <= 0)
            return false;
        c += r;
        n -= size_t(r);
    }
    return true;
}

bool record(int fd, uint16_t type, uint16_t count, const void *data = nullptr, size_t bytes = 0)
{
    const uint16_t h[2] = {type, count};
    return ::send(fd, h, 4, MSG_NOSIGNAL) == 4 &&
           (!bytes || ::send(fd, data, bytes, MSG_NOSIGNAL) == ssize_t(bytes));
}

volatile std::sig_atomic_t g_cued = 0;

void onCue(int)
{
    g_cued = 1;
}

struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<uint8_t> file;
    if (!o.send.empty()) {
        std::ifstream in(o.send, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", kName, o.send.c_str());
            return 1;
        }
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Socket s;
    s.fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", o.socket.c_str());
    if (s.fd < 0 || ::connect(s.fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::perror(o.socket.c_str());
        return 1;
    }
    bool ringing = false, called = false;
    int ringBlocks = 0, blocks = 0;
    // What the calls receive, one after the other.
    std::ofstream received;
    if (!o.receive.empty()) {
        received.open(o.receive, std::ios::binary | std::ios::trunc);
        if (!received) {
            std::fprintf(stderr, "%s: cannot write %s\n", kName, o.receive.c_str());
            return 1;
        }
    }
    // Everything it hears, one block after the other.
    std::ofstream recording;
    if (!o.record.empty()) {
        recording.open(o.record, std::ios::binary | std::ios::trunc);
        if (!recording) {
            std::fprintf(stderr, "%s: cannot write %s\n", kName, o.record.c_str());
            return 1;
        }
    }
    if (o.cue) {
        // Restarted: a cue never breaks off the reading of a record.
        struct sigaction sa = {};
        sa.sa_handler = onCue;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR1, &sa, nullptr);
    }
    Player player(o);
    std::unique_ptr<Call> call;
    std::vector<int16_t> in, out;
    const auto up = [&] {
        call.reset(new Call(o, file, received));
        if (!o.cue)
            player.start();
    };
    for (;;) {
        uint16_t h[2];
        if (!readAll(s.fd, h, 4))
            break;
        if (h[0] == hw::kRing) {
            std::fprintf(stderr, "%s: RING\n", kName);
            ringing = true;
            ringBlocks = 0;
            continue;
        }
        if (h[0] == hw::kHangup) {
            std::fprintf(stderr, "%s: HANGUP\n", kName);
            ringing = false;
            call.reset();
            continue;
        }
        if (h[0] == hw::kAnswer) {
            std::fprintf(stderr, "%s: ANSWER\n", kName);
            up();
            continue;
        }
        if (h[0] != hw::kAudio || h[1] > hw::kMaxRecordCount)
            break;
        in.resize(h[1]);
        if (!readAll(s.fd, in.data(), in.size() * 2))
            break;
        if (recording.is_open()) {
            // As the record brought them: little-endian.
            recording.write(reinterpret_cast<const char *>(in.data()),
                            std::streamsize(in.size() * 2));
            recording.flush();
        }
        if (o.call && !called && blocks++ >= o.callAfter) {
            called = true;
            record(s.fd, hw::kCall, uint16_t(o.digits.size()), o.digits.data(), o.digits.size());
        }
        if (ringing && ++ringBlocks >= o.answerAfter) {
            ringing = false;
            record(s.fd, hw::kAnswer, 0);
            up();
        }
        out.assign(in.size(), 0);
        if (call)
            call->block(in.data(), out.data(), int(in.size()));
        if (g_cued) {
            g_cued = 0;
            player.start();
        }
        player.block(out.data(), int(out.size()));
        if (!record(s.fd, hw::kAudio, uint16_t(out.size()), out.data(), out.size() * 2))
            break;
    }
    return 0;
}
