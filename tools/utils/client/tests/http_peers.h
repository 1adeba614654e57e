// Peers for the client's tests, all on loopback ports: a recording server
// that keeps the exact bytes of each request, nginx as the origin serving
// a folder, and squid as the caching proxy, each started with a
// configuration of its own in a folder of the test's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// A port on 127.0.0.1 that nothing listens on just now.
int free_port();
// Waits until something accepts connections on host:port; false after limit.
bool wait_for_port(const std::string &host, int port, std::chrono::milliseconds limit);

struct recorded_request {
    std::string bytes; // request line, headers and body as they came
    std::string peer;  // the client's address
    std::chrono::steady_clock::time_point accepted;
    bool client_closed = false; // with hold_open: the client closed first
};

// Accepts on address:port (port 0: any free one), reads one request per
// connection (headers, then a body of its Content-length), answers reply
// and closes; with hold_open it keeps the connection after the reply until
// the client closes it (or 20 s pass).
class recording_server
{
  public:
    explicit recording_server(std::string reply, int port = 0, const char *address = "127.0.0.1",
                              bool hold_open = false);
    ~recording_server();
    int port() const { return port_; }
    std::vector<recorded_request> requests();
    // Waits for count requests; false after limit.
    bool wait_for(size_t count, std::chrono::milliseconds limit);

  private:
    void serve();

    std::string reply_;
    bool hold_open_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<recorded_request> requests_;
    std::thread thread_;
};

// A program of the tests' own, started in the foreground and killed at the end.
class peer_process
{
  public:
    peer_process() = default;
    peer_process(const peer_process &) = delete;
    ~peer_process();
    void start(const std::vector<std::string> &argv, const std::filesystem::path &log);

  private:
    pid_t pid_ = -1;
};

// nginx serving root on a port of its own.
class nginx_origin
{
  public:
    nginx_origin(const std::filesystem::path &folder, const std::filesystem::path &root);
    int port() const { return port_; }

  private:
    int port_;
    peer_process process_;
};

// squid with a memory cache only, its logs and pid file in folder, manager
// pages for localhost.
class squid_proxy
{
  public:
    explicit squid_proxy(const std::filesystem::path &folder);
    int port() const { return port_; }

  private:
    int port_;
    peer_process process_;
};
