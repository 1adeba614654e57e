// client: one HTTP/1.0 request for a URL to a caching proxy, the raw reply
// copied to standard output (up to its end when the connection is kept
// alive, else up to the end of the stream); or, in ping mode, the request
// repeated with the time each round took.  One thread; the signal handlers
// only write a line and set a flag.
#include "messages.h"
#include "reply.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <getopt.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{

namespace msg = client_msg;

constexpr size_t buffer_size = 8192;           // URL, headers, request, each piece moved
constexpr size_t text_limit = buffer_size - 1; // and the terminating zero
constexpr unsigned io_timeout = 120;           // seconds for any one read or write

volatile sig_atomic_t interrupted = 0;

[[noreturn]] void show_usage(const char *program)
{
    std::fprintf(stderr, msg::usage, program, msg::default_port);
    std::exit(1);
}

void on_sigpipe(int)
{
    ssize_t ignored = write(2, msg::sigpipe_received, std::strlen(msg::sigpipe_received));
    (void)ignored;
}

void on_interrupt(int)
{
    ssize_t ignored = write(2, msg::interrupted, std::strlen(msg::interrupted));
    (void)ignored;
    interrupted = 1;
}

std::string format(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    va_end(again);
    return out;
}

// Every read and write of the socket and of the upload file gives up,
// with the process, when it blocks for io_timeout seconds.
ssize_t timed_read(int fd, void *buffer, size_t count)
{
    alarm(io_timeout);
    ssize_t n = read(fd, buffer, count);
    int error = errno;
    alarm(0);
    errno = error;
    return n;
}

ssize_t timed_write(int fd, const void *buffer, size_t count)
{
    alarm(io_timeout);
    ssize_t n = write(fd, buffer, count);
    int error = errno;
    alarm(0);
    errno = error;
    return n;
}

void write_out(const char *p, size_t n)
{
    while (n > 0) {
        ssize_t put = write(1, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        p += put;
        n -= size_t(put);
    }
}

std::string error_text(int error)
{
    const char *text = std::strerror(error);
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return format(msg::unknown_error, error);
    return format(msg::error_text, error, text);
}

bool resolve(const char *host, sockaddr_in &address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    address = *reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    freeaddrinfo(found);
    return true;
}

struct settings {
    std::string method = "GET";
    std::string host = msg::default_host;
    int port = msg::default_port;
    const char *local = nullptr;
    bool if_modified_since = false;
    time_t ims = 0;
    bool max_forwards = false;
    int forwards = 0;
    bool reload = false;
    bool no_accept = false;
    bool keep_alive = false;
    bool silent = false;
    int verbose = 0;
    std::string extra;
    const char *upload = nullptr;
    bool ping = false;
    int ping_count = 0;
    long interval_ms = 1000;
};

std::string request_of(const settings &s, const std::string &url, off_t upload_size)
{
    std::string r = format(msg::request_line, s.method.c_str(), url.c_str());
    if (s.reload)
        r += msg::pragma;
    if (s.upload)
        r += format(msg::content_length, int(upload_size));
    if (!s.no_accept)
        r += msg::accept;
    if (s.if_modified_since) {
        char date[64];
        std::tm t;
        gmtime_r(&s.ims, &t);
        std::strftime(date, sizeof date, msg::date_format, &t);
        r += format(msg::if_modified_since, date);
    }
    if (s.max_forwards)
        r += format(msg::max_forwards, s.forwards);
    if (s.keep_alive)
        r += s.port == 80 ? msg::connection_keep_alive : msg::proxy_keep_alive;
    r += s.extra;
    r += msg::end_of_headers;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    const char *program = argv[0];
    if (argc < 2 || argv[argc - 1][0] == '-')
        show_usage(program);
    std::string url = argv[argc - 1];

    settings s;
    int c;
    opterr = 0; // the usage text says what is wrong
    while ((c = getopt(argc - 1, argv, "ah:l:P:i:km:p:rsvt:g:p:I:H:?")) != -1) {
        switch (c) {
        case 'a':
            s.no_accept = true;
            break;
        case 'h':
            s.host = optarg;
            break;
        case 'l':
            s.local = optarg;
            break;
        case 'P':
            s.upload = optarg;
            break;
        case 'i':
            s.if_modified_since = true;
            s.ims = time_t(std::atol(optarg));
            break;
        case 'k':
            s.keep_alive = true;
            break;
        case 'm':
            s.method = optarg;
            break;
        case 'p':
            s.port = std::atoi(optarg);
            if (s.port < 1)
                s.port = msg::default_port;
            break;
        case 'r':
            s.reload = true;
            break;
        case 's':
            s.silent = true;
            break;
        case 'v':
            ++s.verbose;
            break;
        case 't':
            s.method = "TRACE";
            s.max_forwards = true;
            s.forwards = std::atoi(optarg);
            break;
        case 'g':
            s.ping = true;
            s.ping_count = std::atoi(optarg);
            break;
        case 'I': {
            double seconds = std::strtod(optarg, nullptr);
            if (!(seconds * 1000 >= 1))
                show_usage(program);
            s.interval_ms = long(seconds * 1000);
            break;
        }
        case 'H':
            for (const char *p = optarg; *p; ++p) {
                if (p[0] == '\\' && p[1] == 'n') {
                    s.extra += "\r\n";
                    ++p;
                } else {
                    s.extra += *p;
                }
            }
            break;
        default:
            show_usage(program);
        }
    }

    if (url.compare(0, 4, "mgr:") == 0)
        url = format(msg::manager_url, s.host.c_str(), url.c_str() + 4);
    if (url.size() > text_limit) {
        std::fprintf(stderr, msg::url_too_long, int(text_limit));
        return 1;
    }
    if (s.extra.size() > text_limit) {
        std::fprintf(stderr, msg::headers_too_long, int(text_limit));
        return 1;
    }

    int upload = -1;
    off_t upload_size = 0;
    if (s.upload) {
        upload = open(s.upload, O_RDONLY | O_CLOEXEC);
        if (upload < 0) {
            std::fprintf(stderr, msg::cannot_open_file, program, error_text(errno).c_str());
            return 255;
        }
        struct sigaction pipe_action {
        };
        pipe_action.sa_handler = on_sigpipe;
        pipe_action.sa_flags = SA_RESTART;
        sigemptyset(&pipe_action.sa_mask);
        if (sigaction(SIGPIPE, &pipe_action, nullptr) != 0) {
            std::fputs(msg::cannot_set_pipe, stderr);
            return 255;
        }
        struct stat st;
        if (fstat(upload, &st) == 0)
            upload_size = st.st_size;
    }

    std::string request = request_of(s, url, upload_size);
    if (request.size() > text_limit) {
        std::fprintf(stderr, msg::request_too_long, int(text_limit));
        return 1;
    }
    if (s.verbose)
        std::fprintf(stderr, msg::headers, request.c_str());

    if (s.ping) {
        struct sigaction old {
        };
        sigaction(SIGINT, nullptr, &old);
        if (old.sa_handler == SIG_DFL) {
            struct sigaction action {
            };
            action.sa_handler = on_interrupt;
            sigemptyset(&action.sa_mask);
            sigaction(SIGINT, &action, nullptr);
        }
    }

    sockaddr_in proxy{}, local{};
    bool proxy_known = false, local_known = false;
    long min_ms = 0, max_ms = 0, sum_ms = 0;
    int rounds = 0;
    char piece[buffer_size];
    const int count = s.ping ? s.ping_count : 1; // 0: until interrupted
    for (int round = 0; count == 0 || round < count; ++round) {
        int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (sock < 0) {
            std::perror(msg::socket);
            return 1;
        }
        if (s.local) {
            if (!local_known && !(local_known = resolve(s.local, local))) {
                std::fprintf(stderr, msg::cannot_bind, s.local);
                return 1;
            }
            local.sin_port = 0;
            if (bind(sock, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
                std::perror(msg::bind);
                return 1;
            }
        }
        if (!proxy_known && !(proxy_known = resolve(s.host.c_str(), proxy))) {
            std::fprintf(stderr, msg::host_unknown, s.host.c_str(), s.port);
            return 1;
        }
        proxy.sin_port = htons(uint16_t(s.port));
        timeval start{}, end{};
        gettimeofday(&start, nullptr);
        if (connect(sock, reinterpret_cast<sockaddr *>(&proxy), sizeof proxy) != 0) {
            std::perror(format(msg::cannot_connect, s.host.c_str(), s.port).c_str());
            return 1;
        }

        ssize_t sent = timed_write(sock, request.data(), request.size());
        if (sent < 0) {
            std::perror(msg::write_failed);
            return 1;
        }
        if (size_t(sent) != request.size()) {
            std::fprintf(stderr, msg::short_write, request.c_str());
            return 1;
        }
        if (upload >= 0) {
            lseek(upload, 0, SEEK_SET);
            for (;;) {
                ssize_t n = timed_read(upload, piece, sizeof piece);
                if (n == 0)
                    break;
                if (n < 0 || timed_write(sock, piece, size_t(n)) != n) {
                    std::fputs(msg::cannot_send_file, stderr);
                    break;
                }
            }
        }

        // A server that keeps the connection open ends the reply where
        // its head says, not by closing; without keep-alive it closes.
        long bytes = 0;
        client_reply::reader reply(s.method == "HEAD");
        for (;;) {
            ssize_t n = timed_read(sock, piece, sizeof piece);
            if (n <= 0)
                break;
            size_t mine = s.keep_alive ? reply.feed(piece, size_t(n)) : size_t(n);
            bytes += long(mine);
            if (!s.silent && !s.ping)
                write_out(piece, mine);
            if (s.keep_alive && reply.complete())
                break;
        }
        close(sock);
        if (interrupted)
            break;

        if (s.ping) {
            gettimeofday(&end, nullptr);
            long ms = (end.tv_sec - start.tv_sec) * 1000 + (end.tv_usec - start.tv_usec) / 1000;
            std::tm t;
            time_t now = end.tv_sec;
            localtime_r(&now, &t);
            std::fprintf(stderr, msg::ping_line, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                         t.tm_hour, t.tm_min, t.tm_sec, round + 1, ms / 1000, ms % 1000,
                         ms ? double(bytes) / double(ms) : -1.0);
            if (rounds == 0 || ms < min_ms)
                min_ms = ms;
            if (rounds == 0 || ms > max_ms)
                max_ms = ms;
            sum_ms += ms;
            ++rounds;
            bool more = count == 0 || round + 1 < count;
            if (more && ms < s.interval_ms) {
                long rest = s.interval_ms - ms;
                timespec wait{rest / 1000, (rest % 1000) * 1000000};
                while (nanosleep(&wait, &wait) != 0 && errno == EINTR && !interrupted) {
                }
                if (interrupted)
                    break;
            }
        }
    }
    if (s.ping && rounds > 0) {
        long avg = sum_ms / rounds;
        std::fprintf(stderr, msg::ping_summary, rounds, min_ms / 1000, min_ms % 1000, avg / 1000,
                     avg % 1000, max_ms / 1000, max_ms % 1000);
    }
    return 0;
}
