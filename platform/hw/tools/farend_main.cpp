// hwfarend: a sample far end for the exchange.
//
//   hwfarend SOCKET [answer=BLOCKS] [tone=HZ] [level=DBM0] [echo] [hangup=SECONDS]
//            [call[=DIGITS]] [after=BLOCKS]
//
// Waits for RING and answers after BLOCKS blocks (default 25, half a
// second at 160 samples), or with `call` rings a PC itself (the one the
// exchange was told for this far end, or DIGITS) once `after` blocks have
// passed.  Once the call is up it
// sends a tone (default 1000 Hz at -10 dBm0), or with `echo` sends back what
// it hears, and hangs up after SECONDS (0: never).  Prints what it gets on
// standard error; ends when the exchange goes.
#include "hw/exchange.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{

bool read_all(int fd, void *p, size_t n)
{
    auto c = static_cast<char *>(p);
    while (n) {
        ssize_t r = ::recv(fd, c, n, 0);
        if (r <= 0)
            return false;
        c += r;
        n -= size_t(r);
    }
    return true;
}

bool record(int fd, uint16_t type, uint16_t count, const void *data = nullptr, size_t bytes = 0)
{
    uint16_t h[2] = {type, count};
    return ::send(fd, h, 4, MSG_NOSIGNAL) == 4 &&
           (!bytes || ::send(fd, data, bytes, MSG_NOSIGNAL) == ssize_t(bytes));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: hwfarend SOCKET [answer=BLOCKS] [tone=HZ] [level=DBM0] [echo] "
                   "[hangup=SECONDS] [call[=DIGITS]] [after=BLOCKS]\n",
                   stderr);
        return 2;
    }
    int answer_after = 25, call_after = 0, blocks = 0;
    double tone = 1000, level = -10, hangup_s = 0;
    bool echo = false, call = false;
    std::string digits;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("answer=", 0) == 0)
            answer_after = std::atoi(a.c_str() + 7);
        else if (a.rfind("tone=", 0) == 0)
            tone = std::atof(a.c_str() + 5);
        else if (a.rfind("level=", 0) == 0)
            level = std::atof(a.c_str() + 6);
        else if (a.rfind("after=", 0) == 0)
            call_after = std::atoi(a.c_str() + 6);
        else if (a == "echo")
            echo = true;
        else if (a.rfind("hangup=", 0) == 0)
            hangup_s = std::atof(a.c_str() + 7);
        else if (a == "call")
            call = true;
        else if (a.rfind("call=", 0) == 0) {
            call = true;
            digits = a.substr(5);
        } else {
            std::fprintf(stderr, "hwfarend: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", argv[1]);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    bool ringing = false, up = false, called = false;
    int ring_blocks = 0;
    uint64_t up_samples = 0;
    double phase = 0, amp = hw::dbm0_amplitude(level);
    std::vector<int16_t> in, out;
    for (;;) {
        uint16_t h[2];
        if (!read_all(fd, h, 4))
            break;
        if (h[0] == hw::kRing) {
            std::fputs("hwfarend: RING\n", stderr);
            ringing = true;
            ring_blocks = 0;
            continue;
        }
        if (h[0] == hw::kHangup) {
            std::fputs("hwfarend: HANGUP\n", stderr);
            ringing = up = false;
            continue;
        }
        if (h[0] == hw::kAnswer) {
            std::fputs("hwfarend: ANSWER\n", stderr);
            up = true;
            up_samples = 0;
            continue;
        }
        if (h[0] != hw::kAudio || h[1] > hw::kMaxRecordCount)
            break;
        in.resize(h[1]);
        if (!read_all(fd, in.data(), in.size() * 2))
            break;
        if (call && !called && blocks++ >= call_after) {
            called = true;
            record(fd, hw::kCall, uint16_t(digits.size()), digits.data(), digits.size());
        }
        if (ringing && ++ring_blocks >= answer_after) {
            ringing = false;
            up = true;
            up_samples = 0;
            record(fd, hw::kAnswer, 0);
        }
        out.assign(in.size(), 0);
        if (up) {
            for (size_t i = 0; i < out.size(); ++i) {
                phase += 2 * 3.14159265358979323846 * tone / hw::kSampleRate;
                out[i] = echo ? in[i] : int16_t(amp * std::sin(phase));
            }
            up_samples += out.size();
            if (hangup_s > 0 && double(up_samples) >= hangup_s * hw::kSampleRate) {
                up = false;
                record(fd, hw::kHangup, 0);
            }
        }
        if (!record(fd, hw::kAudio, uint16_t(out.size()), out.data(), out.size() * 2))
            break;
    }
    return 0;
}
