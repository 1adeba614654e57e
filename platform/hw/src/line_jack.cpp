// The line jack and the PC's link to the exchange.
#include "hw/line_jack.h"

#include "linux24/host.h"
#include "linux24/machine.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hw
{

// Carries sampled line signals between an exchange on a Unix socket and code running in machine
// time. For each block the link's thread reads audio, voltage and current, hands them to the jack,
// runs the machine for the block's duration, then collects the outgoing audio and hook states and
// sends them back. In between, the accessors turn a machine time into a sample position in the
// current block. The jack's mutex guards the state that both sides touch. A link has to be
// connected before it is started, because the thread uses the socket and jack that connecting sets
// up.
long LineJack::index(uint64_t t_us) const
{
    // Takes no lock itself: the callers already hold m_, and locking a std::mutex twice on one
    // thread is undefined.
    if (!plugged_ || t_us < start_us_)
        return -1;
    // Rounds down, so a sample covers the time until the next one is due. At a rate of 8000, 250
    // us into the block gives 2.
    uint64_t i = (t_us - start_us_) * kSampleRate / 1000000u;
    // The block's end belongs to the next block, which is not here yet
    // (kernel code may run at that very microsecond): the line holds its
    // last sample.
    if (i == in_.audio.size() && i > 0)
        return long(i - 1);
    return i < in_.audio.size() ? long(i) : -1;
}

void LineJack::begin_block(uint64_t start_us, const LineBlock &block)
{
    std::lock_guard<std::mutex> g(m_);
    plugged_ = true;
    start_us_ = start_us;
    in_ = block;
    out_.assign(block.audio.size(), 0);
    // The hook state outlives blocks, so a new block starts with the state last set, even if that
    // was set while unplugged.
    hook_.assign(block.audio.size(), offhook_ ? 1 : 0);
    // A sample sent at the exact end of the previous block had no slot there; it goes in here,
    // after the fill with zeros that would have wiped it.
    if (carry_ && !out_.empty())
        out_[0] = carried_;
    carry_ = false;
}

void LineJack::end_block(LineReply &reply)
{
    std::lock_guard<std::mutex> g(m_);
    reply.audio = out_;
    reply.offhook = hook_;
}

void LineJack::unplug()
{
    std::lock_guard<std::mutex> g(m_);
    plugged_ = false;
}

bool LineJack::plugged() const
{
    std::lock_guard<std::mutex> g(m_);
    return plugged_;
}

// Reads as 0 when unplugged or when the time lies outside the block, as do the voltage and current
// readers.
int16_t LineJack::audio_at(uint64_t t_us) const
{
    std::lock_guard<std::mutex> g(m_);
    long i = index(t_us);
    return i < 0 ? 0 : in_.audio[size_t(i)];
}

int16_t LineJack::voltage_at(uint64_t t_us) const
{
    std::lock_guard<std::mutex> g(m_);
    long i = index(t_us);
    return i < 0 ? 0 : in_.voltage[size_t(i)];
}

int16_t LineJack::current_at(uint64_t t_us) const
{
    std::lock_guard<std::mutex> g(m_);
    long i = index(t_us);
    return i < 0 ? 0 : in_.current[size_t(i)];
}

void LineJack::send(uint64_t t_us, int16_t sample)
{
    std::lock_guard<std::mutex> g(m_);
    // Tested before index() is used, since index() maps this same instant back to the last sample
    // and the write would overwrite it.
    if (plugged_ && t_us >= start_us_ &&
        (t_us - start_us_) * kSampleRate / 1000000u == out_.size()) {
        // The next block's first sample.
        carry_ = true;
        carried_ = sample;
        return;
    }
    long i = index(t_us);
    if (i >= 0)
        out_[size_t(i)] = sample;
}

void LineJack::set_offhook(uint64_t t_us, bool offhook)
{
    std::lock_guard<std::mutex> g(m_);
    offhook_ = offhook;
    long i = index(t_us);
    // Fills through to the block's end, so the state holds until a later call changes the rest.
    // Going off hook at sample 30 of 80 leaves 0 to 29 as they were.
    if (i >= 0)
        std::fill(hook_.begin() + i, hook_.end(), offhook ? 1 : 0);
}

bool LineJack::offhook() const
{
    std::lock_guard<std::mutex> g(m_);
    return offhook_;
}

// ---- the link ----------------------------------------------------------------------

namespace
{
// Loops because a stream socket may deliver a record in pieces. A close by the peer (0) counts as
// failure, even between records.
bool read_all(int fd, void *p, size_t n)
{
    auto c = static_cast<char *>(p);
    while (n) {
        ssize_t r = ::recv(fd, c, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        c += r;
        n -= size_t(r);
    }
    return true;
}

bool write_all(int fd, const void *p, size_t n)
{
    auto c = static_cast<const char *>(p);
    while (n) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t w = ::send(fd, c, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        c += w;
        n -= size_t(w);
    }
    return true;
}
} // namespace

ExchangeLink::~ExchangeLink()
{
    stop();
}

bool ExchangeLink::connect(const std::string &socket_path, const std::string &number,
                           LineJack &jack, std::string &error)
{
    sockaddr_un a{};
    // The path must be shorter than sun_path, because the copy below includes its terminating
    // zero.
    if (socket_path.size() >= sizeof a.sun_path || number.empty() ||
        number.size() > kMaxCallDigits) {
        error = "bad exchange socket or number";
        return false;
    }
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, socket_path.c_str(), socket_path.size() + 1);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        // The error text is built before close(), which may change errno.
        error = socket_path + ": " + std::strerror(errno);
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        return false;
    }
    uint16_t h[2] = {kHello, uint16_t(number.size())};
    if (!write_all(fd_, h, sizeof h) || !write_all(fd_, number.data(), number.size())) {
        error = socket_path + ": the exchange went away";
        return false;
    }
    jack_ = &jack;
    return true;
}

void ExchangeLink::start()
{
    // Set before the thread exists: serve() clears it on its way out, and setting it afterwards
    // could overwrite that.
    running_ = true;
    thread_ = std::thread([this] { serve(); });
}

void ExchangeLink::stop()
{
    stop_ = true;
    // Wakes a thread blocked in recv or send, which would otherwise keep join() waiting. The
    // descriptor is closed only after the join, so its number can't be reused while the thread
    // still holds it.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void ExchangeLink::serve()
{
    std::vector<int16_t> buf;
    while (!stop_) {
        uint16_t h[2];
        if (!read_all(fd_, h, sizeof h) || h[0] != kBlock || h[1] == 0 || h[1] > kMaxRecordCount)
            break;
        size_t n = h[1];
        // The payload is three runs of n samples one after the other: audio, voltage, current.
        buf.resize(3 * n);
        if (!read_all(fd_, buf.data(), buf.size() * 2))
            break;
        LineBlock b;
        b.audio.assign(buf.begin(), buf.begin() + long(n));
        b.voltage.assign(buf.begin() + long(n), buf.begin() + long(2 * n));
        b.current.assign(buf.begin() + long(2 * n), buf.end());
        jack_->begin_block(linux24::device_time_us(), b);
        // Machine time advances by the block's length here, so device code sees the block while it
        // is current. 80 samples at a rate of 8000 are 10000 us.
        linux24::run_for_us(uint64_t(n) * 1000000u / kSampleRate);
        LineReply r;
        jack_->end_block(r);
        ++blocks_;
        // The reply repeats the request's header, then carries n samples and n hook bytes.
        if (!write_all(fd_, h, sizeof h) || !write_all(fd_, r.audio.data(), n * 2) ||
            !write_all(fd_, r.offhook.data(), n))
            break;
    }
    jack_->unplug();
    running_ = false;
}

} // namespace hw
