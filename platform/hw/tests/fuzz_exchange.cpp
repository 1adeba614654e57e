// libFuzzer target for the exchange's socket records: the input is what one
// party writes to its socket, a far end's records (first byte even) or a
// PC's HELLO and block replies (first byte odd), sent all at once before the
// socket's write side is shut.  A live exchange in fast pace with two
// telephones reads it block by block; whatever the bytes, a party that
// breaks the format is dropped with its log line, and the telephones go on
// being served.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hw/exchange.h"

namespace
{

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_exchange: %s\n", what);
    std::abort();
}

// A telephone that answers when it is rung and counts the blocks it is
// served.
class Telephone : public hw::LineParty
{
  public:
    bool block(const hw::LineBlock &in, hw::LineReply &out) override
    {
        ++blocks;
        for (int16_t v : in.voltage)
            if (v > 5000 || v < -5000)
                offhook_ = true; // ring voltage
        out.audio.assign(in.audio.size(), 0);
        out.offhook.assign(in.audio.size(), offhook_ ? 1 : 0);
        return true;
    }
    int blocks = 0;

  private:
    bool offhook_ = false;
};

std::string socket_path()
{
    const char *dir = std::getenv("MEROVIA_TEST_TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_exchange." + std::to_string(::getpid());
}

int connect_to(const std::string &path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        fail("cannot connect to the exchange");
    return fd;
}

// What the exchange sent is read and dropped, so its writes never wait.
void drain(int fd)
{
    char buf[4096];
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

bool logged(const hw::Exchange &ex, const std::string &text)
{
    for (const std::string &line : ex.log())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool pc = data[0] & 1;
    ++data;
    --size;

    hw::ExchangeOptions options;
    options.silence_limit_ms = 50; // the whole input is in the socket already
    hw::Exchange ex(options);
    Telephone a, b;
    ex.add_line("301", &a);
    ex.add_line("302", &b);
    const std::string path = socket_path();
    ::unlink(path.c_str());
    std::string error;
    const bool listening =
        pc ? ex.listen_for_pcs(path, error) : ex.add_farend("900", path, "302", error);
    if (!listening)
        fail(error.c_str());
    const int fd = connect_to(path);
    // Far less than a socket's buffer: all of it goes at once.
    if (size && ::send(fd, data, size, MSG_NOSIGNAL) != ssize_t(size))
        fail("cannot send the input");
    ::shutdown(fd, SHUT_WR);

    // A far end's records last one block each at least; a PC's are read
    // on connection and then one block each.
    const int blocks = int(size / 4) + 8;
    for (int i = 0; i < blocks; ++i) {
        ex.step();
        drain(fd);
        if (pc ? logged(ex, "PC refused") || logged(ex, "line left") : logged(ex, "900 dropped"))
            break;
    }
    const int before = a.blocks;
    ex.run_blocks(3);
    if (a.blocks != before + 3)
        fail("a telephone was not served after the party's records");
    if (!pc && !logged(ex, "900 dropped") && !logged(ex, "900 far end connected"))
        fail("the far end neither connected nor was dropped");
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
}
