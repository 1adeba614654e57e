// Stand-in daemon qexd: serves the stand-in library's connections on a UNIX
// socket, one thread per connection, and hands each connection's requests
// to a card engine (/dev/pqex0 .. through the emulated devices), several at
// once.  Options set the faults that the tools' tests need:
//   --socket PATH        where to listen (default QEX_DEFAULT_SOCKET)
//   --cards N            card engines (default 2)
//   --zero-random        random bytes are all zero
//   --wrong-plain        plain exponentiation results have one bit flipped
//   --crt-fail-from N    CRT exponentiations from the N-th on fail
//   --refuse-open N      the N-th connection is refused
//   --code CALL=CODE     the call (open, random, modexp, crt, version,
//                        close) answers the code
//   --pad                results carry one more zero word
//   --odd-result         results lose their last byte
//   --exit-after-crt N   the daemon dies at the N-th CRT exponentiation
//   --empty-versions     version texts are empty
//   --full-versions      version texts fill their rooms, without their zero
// It prints "ready" when it listens, and on SIGTERM or SIGINT the counts
// "opens=N closes=N" of connections opened and closed.
#include "accel/device.h"
#include "accel/qex_card.h"
#include "protocol.h"
#include "qex.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace accel;
using namespace qexstandin;

namespace
{

struct Settings {
    std::string socket = QEX_DEFAULT_SOCKET;
    unsigned cards = 2;
    bool zeroRandom = false, wrongPlain = false, pad = false, oddResult = false;
    bool emptyVersions = false, fullVersions = false;
    unsigned long crtFailFrom = 0, refuseOpen = 0, exitAfterCrt = 0;
    std::map<uint32_t, uint32_t> codes; // command -> status
} g_settings;

EmulatedDevices g_devices;
std::atomic<unsigned long> g_opens{0}, g_closes{0}, g_crtCalls{0}, g_crtSeen{0}, g_connections{0};

bool SendAll(int fd, const void *data, size_t size)
{
    const uint8_t *at = static_cast<const uint8_t *>(data);
    while (size) {
        ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, void *data, size_t size)
{
    uint8_t *at = static_cast<uint8_t *>(data);
    while (size) {
        ssize_t n = recv(fd, at, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool Reply(int fd, std::vector<uint8_t> &message)
{
    uint32_t length = static_cast<uint32_t>(message.size());
    return SendAll(fd, &length, sizeof length) && SendAll(fd, message.data(), message.size());
}

void SetStatus(std::vector<uint8_t> &message, uint32_t status)
{
    PutBigEndianWord(&message[4 * kStatus], status);
}

// The card's answer, with the faults applied.
std::vector<uint8_t> CardAnswer(int card, const std::vector<uint8_t> &request, uint32_t command)
{
    if (command == kCommandModExpCrt && g_settings.exitAfterCrt &&
        ++g_crtSeen >= g_settings.exitAfterCrt)
        _exit(1);
    if (command == kCommandModExpCrt && g_settings.crtFailFrom &&
        ++g_crtCalls >= g_settings.crtFailFrom) {
        std::vector<uint8_t> reply = request;
        SetStatus(reply, kStatusTargetError);
        return reply;
    }
    std::vector<uint8_t> reply(request.size() + 16);
    if (g_devices.Write(card, request.data(), request.size()) !=
            static_cast<ssize_t>(request.size()) ||
        g_devices.Read(card, reply.data(), reply.size()) != static_cast<ssize_t>(request.size())) {
        reply = request;
        SetStatus(reply, QEX_ERR_DAEMON);
        return reply;
    }
    reply.resize(request.size());
    if (BigEndianWord(&reply[4 * kStatus]) != kStatusOk)
        return reply;
    uint8_t *data = &reply[kHeaderBytes];
    if (command == kCommandVersion && g_settings.emptyVersions)
        std::memset(data, 0, reply.size() - kHeaderBytes);
    if (command == kCommandVersion && g_settings.fullVersions)
        for (size_t i = 0; i < reply.size() - kHeaderBytes; ++i)
            data[i] = uint8_t('A' + i % 26);
    if (command == kCommandRandom && g_settings.zeroRandom)
        std::memset(data + 8, 0, reply.size() - kHeaderBytes - 8);
    if (command == kCommandModExp && g_settings.wrongPlain)
        reply.back() ^= 0x01; // the room ends with the result's top byte
    if ((command == kCommandModExp || command == kCommandModExpCrt) && g_settings.pad) {
        reply.insert(reply.end(), 4, 0);
        PutBigEndianWord(&reply[4 * kDataLength],
                         static_cast<uint32_t>(reply.size() - kHeaderBytes));
    }
    if ((command == kCommandModExp || command == kCommandModExpCrt) && g_settings.oddResult) {
        reply.pop_back();
        PutBigEndianWord(&reply[4 * kDataLength],
                         static_cast<uint32_t>(reply.size() - kHeaderBytes));
    }
    return reply;
}

void Serve(int fd)
{
    unsigned long number = g_connections++;
    std::string node = "/dev/pqex" + std::to_string(number % g_settings.cards);
    int card = g_devices.Open(node.c_str(), 0);
    bool open = false;
    for (;;) {
        uint32_t length;
        if (!ReceiveAll(fd, &length, sizeof length))
            break;
        if (length < kHeaderBytes || length > kMaxMessage) {
            // A message no card takes: say so and drop this connection only.
            std::vector<uint8_t> answer(kHeaderBytes, 0);
            SetStatus(answer, QEX_ERR_INVALID_ARGUMENTS);
            Reply(fd, answer);
            break;
        }
        std::vector<uint8_t> message(length);
        if (!ReceiveAll(fd, message.data(), length))
            break;
        uint32_t command = BigEndianWord(&message[4 * kCommand]);
        auto code = g_settings.codes.find(command);
        std::vector<uint8_t> answer;
        if (code != g_settings.codes.end()) {
            answer = message;
            SetStatus(answer, code->second);
            if (command == kCommandOpen)
                ++g_opens;
        } else if (command == kCommandHello) {
            answer = message;
            SetStatus(answer, kStatusOk);
        } else if (command == kCommandOpen) {
            answer = message;
            unsigned long n = ++g_opens;
            bool refused = (g_settings.refuseOpen && n == g_settings.refuseOpen) || card < 0;
            SetStatus(answer, refused ? uint32_t(QEX_ERR_NO_HANDLE) : uint32_t(kStatusOk));
            open = !refused;
        } else if (command == kCommandClose) {
            answer = message;
            SetStatus(answer, open ? uint32_t(kStatusOk) : uint32_t(QEX_ERR_BAD_HANDLE));
            if (open)
                ++g_closes;
            open = false;
        } else if (!open) {
            answer = message;
            SetStatus(answer, QEX_ERR_BAD_HANDLE);
        } else {
            answer = CardAnswer(card, message, command);
        }
        if (!Reply(fd, answer))
            break;
    }
    if (card >= 0)
        g_devices.Close(card);
    close(fd);
}

uint32_t CommandOf(const std::string &call)
{
    static const std::map<std::string, uint32_t> calls = {
        {"open", kCommandOpen},     {"close", kCommandClose},   {"random", kCommandRandom},
        {"modexp", kCommandModExp}, {"crt", kCommandModExpCrt}, {"version", kCommandVersion}};
    auto it = calls.find(call);
    return it == calls.end() ? 0 : it->second;
}

int Usage()
{
    std::fprintf(
        stderr,
        "usage: qexd [--socket PATH] [--cards N] [--zero-random] [--wrong-plain]\n"
        "            [--crt-fail-from N] [--refuse-open N] [--code CALL=CODE] [--pad]\n"
        "            [--odd-result] [--exit-after-crt N] [--empty-versions] [--full-versions]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (arg == "--zero-random") {
            g_settings.zeroRandom = true;
        } else if (arg == "--wrong-plain") {
            g_settings.wrongPlain = true;
        } else if (arg == "--pad") {
            g_settings.pad = true;
        } else if (arg == "--empty-versions") {
            g_settings.emptyVersions = true;
        } else if (arg == "--full-versions") {
            g_settings.fullVersions = true;
        } else if (arg == "--odd-result") {
            g_settings.oddResult = true;
        } else if (arg == "--socket" && (v = value())) {
            g_settings.socket = v;
        } else if (arg == "--cards" && (v = value()) && std::atoi(v) > 0) {
            g_settings.cards = static_cast<unsigned>(std::atoi(v));
        } else if (arg == "--crt-fail-from" && (v = value())) {
            g_settings.crtFailFrom = std::strtoul(v, nullptr, 10);
        } else if (arg == "--exit-after-crt" && (v = value())) {
            g_settings.exitAfterCrt = std::strtoul(v, nullptr, 10);
        } else if (arg == "--refuse-open" && (v = value())) {
            g_settings.refuseOpen = std::strtoul(v, nullptr, 10);
        } else if (arg == "--code" && (v = value()) && std::strchr(v, '=')) {
            std::string setting = v;
            uint32_t command = CommandOf(setting.substr(0, setting.find('=')));
            if (!command)
                return Usage();
            g_settings.codes[command] = static_cast<uint32_t>(
                std::strtoul(setting.c_str() + setting.find('=') + 1, nullptr, 0));
        } else {
            return Usage();
        }
    }
    for (unsigned i = 0; i < g_settings.cards; ++i) {
        uint64_t seed = 0x9E3779B97F4A7C15ull * (i + 1);
        g_devices.Add("/dev/pqex" + std::to_string(i),
                      [seed]() { return std::unique_ptr<DeviceModel>(new QexCard(seed)); });
    }

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (g_settings.socket.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "qexd: socket path too long\n");
        return 1;
    }
    std::strcpy(address.sun_path, g_settings.socket.c_str());
    unlink(address.sun_path);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 256) != 0) {
        std::fprintf(stderr, "qexd: %s: %s\n", g_settings.socket.c_str(), std::strerror(errno));
        return 1;
    }

    std::thread([&stop]() {
        int signal;
        sigwait(&stop, &signal);
        std::printf("opens=%lu closes=%lu\n", g_opens.load(), g_closes.load());
        std::fflush(stdout);
        unlink(g_settings.socket.c_str());
        _exit(0);
    }).detach();

    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            std::fprintf(stderr, "qexd: accept: %s\n", std::strerror(errno));
            return 1;
        }
        std::thread(Serve, fd).detach();
    }
}
