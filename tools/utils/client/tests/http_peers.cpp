/*
 * Starts and stops the servers that the client's tests talk to. A recording_server lives in the
 * test's own process: its constructor binds the listener, then starts a thread running serve,
 * which handles one connection at a time and files each finished request under mutex_ for requests
 * and wait_for to read. nginx_origin and squid_proxy take a port from free_port, write a
 * configuration naming it, start the program through peer_process and return once wait_for_port
 * gets a connection. Destroying the objects ends the servers: a byte in a pipe stops the thread,
 * SIGKILL stops a program.
 */
#include "http_peers.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

sockaddr_in address_of(const char *host, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host, &a.sin_addr);
    return a;
}

// Content-length of a request's headers, 0 without one.
size_t body_length(const std::string &headers)
{
    std::string lower;
    for (char c : headers)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    // The leading CR LF keeps the name from matching inside another header's name; 17 is the
    // length of the whole search text, and atol skips the blanks after the colon.
    size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : size_t(std::atol(lower.c_str() + at + 17));
}

} // namespace

int free_port()
{
    // Binding to port 0 lets the kernel choose; getsockname then tells which port it was.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = address_of("127.0.0.1", 0);
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &length);
    close(s);
    return ntohs(a.sin_port);
}

bool wait_for_port(const std::string &host, int port, std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        // Each try needs a fresh socket, as one whose connect failed cannot be relied on for
        // another. A try that succeeds is a real connection: a recording_server would file it as a
        // request without bytes.
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = address_of(host.c_str(), port);
        bool up = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(s);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

recording_server::recording_server(std::string reply, int port, const char *address, bool hold_open)
    : reply_(std::move(reply)), hold_open_(hold_open)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = address_of(address, port);
    if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        listen(listener_, 16) != 0)
        throw std::runtime_error(std::string("recording server: ") + std::strerror(errno));
    socklen_t length = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &length);
    port_ = ntohs(a.sin_port);
    if (pipe2(stop_, O_CLOEXEC) != 0)
        throw std::runtime_error("recording server: pipe");
    // Started last, since serve uses listener_ and stop_ from its first step.
    thread_ = std::thread([this] { serve(); });
}

recording_server::~recording_server()
{
    // The byte wakes the poll in serve. The join comes before the closes so that the thread never
    // polls a closed descriptor; it can take a while, as serve looks at the pipe only between
    // connections.
    ssize_t ignored = write(stop_[1], "x", 1);
    (void)ignored;
    thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
}

void recording_server::serve()
{
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno == EINTR)
            continue;
        // Looked at before the listener, so a stop wins over a connection that is waiting too.
        if (fds[1].revents)
            return;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int c = accept4(listener_, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        recorded_request r;
        r.accepted = std::chrono::steady_clock::now();
        char text[INET_ADDRSTRLEN];
        r.peer = inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        char piece[4096];
        // npos stands for "end of the head not seen yet" and keeps the loop reading, as no size
        // reaches it.
        size_t wanted = std::string::npos;
        while (r.bytes.size() < wanted) {
            pollfd in{c, POLLIN, 0};
            // Five seconds of silence end the reading; what came so far is still answered and
            // recorded.
            if (poll(&in, 1, 5000) <= 0)
                break;
            ssize_t n = read(c, piece, sizeof piece);
            if (n <= 0)
                break;
            r.bytes.append(piece, size_t(n));
            size_t end = r.bytes.find("\r\n\r\n");
            // The substring keeps the last header's CR LF, where atol stops. For "POST /
            // HTTP/1.0", "Content-Length: 3" and body "abc", end is 34 and wanted is 34 + 4 + 3 =
            // 41.
            if (wanted == std::string::npos && end != std::string::npos)
                wanted = end + 4 + body_length(r.bytes.substr(0, end + 2));
        }
        for (size_t done = 0; done < reply_.size();) {
            // send may take a part only, hence the loop; MSG_NOSIGNAL turns a client that has gone
            // into an error instead of a SIGPIPE that would kill the test.
            ssize_t n = send(c, reply_.data() + done, reply_.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        if (hold_open_) {
            pollfd in{c, POLLIN, 0};
            // read gives 0 only at an orderly close; a timeout, an error or further bytes leave
            // client_closed false.
            r.client_closed = poll(&in, 1, 20000) > 0 && read(c, piece, sizeof piece) == 0;
        }
        close(c);
        // Filed after the connection is closed, so a client can have its reply before requests
        // shows the request; tests call wait_for first.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(r));
        arrived_.notify_all();
    }
}

std::vector<recorded_request> recording_server::requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool recording_server::wait_for(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so requests that came earlier count.
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void peer_process::start(const std::vector<std::string> &argv, const fs::path &log)
{
    // Built before the fork, so that the child need not allocate memory: in a process with threads
    // it could find the heap locked. The pointers lead into argv's strings.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        execv(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers inherited from the test. The parent does
        // not look at the 127; a failed start shows as a port that never opens.
        _exit(127);
    }
}

peer_process::~peer_process()
{
    // The check matters: kill with -1 would signal every process the user may signal. waitpid then
    // reaps the child.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
}

nginx_origin::nginx_origin(const fs::path &folder, const fs::path &root) : port_(free_port())
{
    fs::create_directories(folder);
    fs::path conf = folder / "nginx.conf";
    std::string f = folder.string();
    // Without a daemon or a master process, nginx stays in the one process that peer_process
    // kills. The temporary stream is closed at the end of this statement, so the file is complete
    // before nginx reads it.
    std::ofstream(conf) << "daemon off;\nmaster_process off;\npid " << f << "/nginx.pid;\n"
                        << "error_log " << f << "/nginx-error.log;\n"
                        << "events { worker_connections 64; }\n"
                        << "http {\n  access_log off;\n"
                        << "  client_body_temp_path " << f << "/body;\n"
                        << "  proxy_temp_path " << f << "/proxy;\n"
                        << "  fastcgi_temp_path " << f << "/fastcgi;\n"
                        << "  uwsgi_temp_path " << f << "/uwsgi;\n"
                        << "  scgi_temp_path " << f << "/scgi;\n"
                        << "  server { listen 127.0.0.1:" << port_ << "; root " << root.string()
                        << "; }\n}\n";
    process_.start({"/usr/sbin/nginx", "-c", conf.string(), "-e", f + "/nginx-error.log"},
                   folder / "nginx.out");
    // When this throws, process_ is already built, so its destructor still kills nginx.
    if (!wait_for_port("127.0.0.1", port_, std::chrono::seconds(20)))
        throw std::runtime_error("nginx did not start");
}

squid_proxy::squid_proxy(const fs::path &folder) : port_(free_port())
{
    fs::create_directories(folder);
    // squid drops to its own user for the logs.
    fs::permissions(folder, fs::perms::all);
    fs::path conf = folder / "squid.conf";
    std::string f = folder.string();
    std::ofstream(conf) << "http_port 127.0.0.1:" << port_ << "\n"
                        << "http_access allow localhost manager\n"
                        << "http_access allow localhost\n"
                        << "http_access deny all\n"
                        << "cache_mem 8 MB\n"
                        << "pid_filename " << f << "/squid.pid\n"
                        << "cache_log " << f << "/cache.log\n"
                        << "access_log none\ncache_store_log none\n"
                        << "coredump_dir " << f << "\n"
                        << "netdb_filename none\n"
                        << "visible_hostname merovia-test\n"
                        << "shutdown_lifetime 0 seconds\n";
    // -N keeps squid in the foreground, in the process that peer_process knows.
    process_.start({"/usr/sbin/squid", "-N", "-f", conf.string()}, folder / "squid.out");
    if (!wait_for_port("127.0.0.1", port_, std::chrono::seconds(30)))
        throw std::runtime_error("squid did not start");
}
