// hwmodemfarend: a far end on the exchange with spandsp's modems.
//
//   hwmodemfarend SOCKET modem=v21 role=originate|answer [answer=BLOCKS]
//                 [call[=DIGITS]] [after=BLOCKS] [send=FILE] [receive=FILE]
//                 [level=DBM0]
//
// Takes calls and makes them as hwfarend does (answers RING after BLOCKS
// blocks, default 25; with `call` rings the PC named for this far end, or
// DIGITS, once `after` blocks have passed).  Once the call is up it runs
// the modem in its role and carries 8N1 text: it echoes every character
// it receives, or with send=FILE sends that file once the line is up; with
// receive=FILE what all its calls receive also goes to that file.  The
// answering role sends mark from the start; the originating role waits
// for the far mark.  Data waits behind a second of mark.  Prints what
// happens on standard error; ends when the exchange goes.
#include "hw/exchange.h"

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

// spandsp's parts that the modems need (its V.8 and others are not used).
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/async.h>
#include <spandsp/power_meter.h>

#include <spandsp/fsk.h>
}

namespace
{

const char kUsage[] = "usage: hwmodemfarend SOCKET modem=v21 role=originate|answer "
                      "[answer=BLOCKS] [call[=DIGITS]] [after=BLOCKS] [send=FILE] "
                      "[receive=FILE] [level=DBM0]\n";
const char kName[] = "hwmodemfarend";

struct Options {
    std::string socket, modem, role, send, receive;
    int answerAfter = 25, callAfter = 0;
    bool call = false;
    std::string digits;
    double level = -10;
};

// The modems this far end speaks: transmit and receive channel by role.
struct ModemKind {
    const char *name;
    int originateTx, answerTx;
};
const ModemKind kModems[] = {{"v21", FSK_V21CH1, FSK_V21CH2}};

const ModemKind *modemNamed(const std::string &name)
{
    for (const ModemKind &m : kModems)
        if (name == m.name)
            return &m;
    return nullptr;
}

bool parse(int argc, char **argv, Options &o)
{
    if (argc < 2)
        return false;
    o.socket = argv[1];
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
    if (!modemNamed(o.modem)) {
        std::fprintf(stderr, "%s: modem=%s is not a modem it has (v21)\n", kName, o.modem.c_str());
        return false;
    }
    if (o.role != "originate" && o.role != "answer") {
        std::fprintf(stderr, "%s: role= takes originate or answer\n", kName);
        return false;
    }
    return true;
}

// One call's modem: spandsp's FSK transmitter and receiver with the 8N1
// framing, and the text queued to send.
class Modem
{
  public:
    Modem(const Options &o, const std::vector<uint8_t> &file, std::ofstream &received)
        : echo_(o.send.empty()), answering_(o.role == "answer"), file_(file), received_(received)
    {
        const ModemKind *kind = modemNamed(o.modem);
        const int tx = answering_ ? kind->answerTx : kind->originateTx;
        const int rx = answering_ ? kind->originateTx : kind->answerTx;
        fskTx_.reset(fsk_tx_init(nullptr, &preset_fsk_specs[tx], getBit, this));
        fsk_tx_power(fskTx_.get(), float(o.level));
        fskRx_.reset(
            fsk_rx_init(nullptr, &preset_fsk_specs[rx], FSK_FRAME_MODE_SYNC, putBit, this));
        asyncTx_.reset(async_tx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, getByte, this));
        asyncRx_.reset(async_rx_init(nullptr, 8, ASYNC_PARITY_NONE, 1, 0, putByte, this));
        sending_ = answering_;
    }

    void block(const int16_t *in, int16_t *out, int n)
    {
        fsk_rx(fskRx_.get(), in, n);
        if (sending_)
            fsk_tx(fskTx_.get(), out, n);
        else
            std::fill(out, out + n, 0);
    }

  private:
    struct Free {
        void operator()(fsk_tx_state_t *s) const { fsk_tx_free(s); }
        void operator()(fsk_rx_state_t *s) const { fsk_rx_free(s); }
        void operator()(async_tx_state_t *s) const { async_tx_free(s); }
        void operator()(async_rx_state_t *s) const { async_rx_free(s); }
    };

    // Mark between characters and before the data; a character's ten bits
    // from the 8N1 framer once it has started.
    static int getBit(void *user)
    {
        Modem *m = static_cast<Modem *>(user);
        if (m->markBits_ < kLeadInBits) {
            if (++m->markBits_ == kLeadInBits && !m->echo_)
                m->queue_.insert(m->queue_.end(), m->file_.begin(), m->file_.end());
            return 1;
        }
        if (m->charBits_ == 0) {
            if (m->queue_.empty())
                return 1;
            m->charBits_ = 10;
        }
        --m->charBits_;
        return async_tx_get_bit(m->asyncTx_.get());
    }
    static int getByte(void *user)
    {
        Modem *m = static_cast<Modem *>(user);
        if (m->queue_.empty())
            return 0xFF; // not reached: a character starts only with one queued
        const int c = m->queue_.front();
        m->queue_.pop_front();
        return c;
    }
    static void putBit(void *user, int bit)
    {
        Modem *m = static_cast<Modem *>(user);
        if (bit == SIG_STATUS_CARRIER_UP) {
            std::fprintf(stderr, "%s: CARRIER UP\n", kName);
            m->sending_ = true;
        } else if (bit == SIG_STATUS_CARRIER_DOWN)
            std::fprintf(stderr, "%s: CARRIER DOWN\n", kName);
        async_rx_put_bit(m->asyncRx_.get(), bit);
    }
    static void putByte(void *user, int byte)
    {
        Modem *m = static_cast<Modem *>(user);
        if (byte < 0)
            return;
        if (m->echo_)
            m->queue_.push_back(uint8_t(byte));
        if (m->received_.is_open()) {
            m->received_.put(char(byte));
            m->received_.flush();
        }
    }

    static constexpr int kLeadInBits = 300; // a second at 300 bit/s
    bool echo_, answering_, sending_ = false;
    const std::vector<uint8_t> &file_;
    std::unique_ptr<fsk_tx_state_t, Free> fskTx_;
    std::unique_ptr<fsk_rx_state_t, Free> fskRx_;
    std::unique_ptr<async_tx_state_t, Free> asyncTx_;
    std::unique_ptr<async_rx_state_t, Free> asyncRx_;
    std::deque<uint8_t> queue_;
    int markBits_ = 0, charBits_ = 0;
    std::ofstream &received_;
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
    std::unique_ptr<Modem> modem;
    std::vector<int16_t> in, out;
    const auto up = [&] {
        modem.reset(new Modem(o, file, received));
        std::fprintf(stderr, "%s: CONNECT %s %s\n", kName, o.modem.c_str(), o.role.c_str());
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
            modem.reset();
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
        if (modem)
            modem->block(in.data(), out.data(), int(in.size()));
        if (!record(s.fd, hw::kAudio, uint16_t(out.size()), out.data(), out.size() * 2))
            break;
    }
    return 0;
}
