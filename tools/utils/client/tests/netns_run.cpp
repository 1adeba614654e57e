// Runs a command in a network namespace of its own, where only loopback is
// up: nothing else answers there and name look-ups fail at once.
//   netns_run [--record PORT FILE] -- command...
// With --record a recording server answers on PORT of every loopback
// address, and the bytes of the first request go to FILE once the command
// has ended.  The exit status is the command's.
#include "http_peers.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

const char *const recorded_reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nrecorded\n";

int main(int argc, char **argv)
{
    int i = 1, port = 0;
    std::string record;
    if (i + 2 < argc && std::strcmp(argv[i], "--record") == 0) {
        port = std::atoi(argv[i + 1]);
        record = argv[i + 2];
        i += 3;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
        std::fputs("usage: netns_run [--record PORT FILE] -- command...\n", stderr);
        return 125;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("netns_run: unshare");
        return 125;
    }
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    if (ioctl(s, SIOCGIFFLAGS, &lo) != 0 ||
        (lo.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &lo)) != 0) {
        std::perror("netns_run: loopback");
        return 125;
    }
    close(s);
    std::unique_ptr<recording_server> server;
    if (!record.empty())
        server = std::make_unique<recording_server>(recorded_reply, port, "0.0.0.0");

    pid_t child = fork();
    if (child == 0) {
        execv(argv[i + 1], argv + i + 1);
        std::perror("netns_run: exec");
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (server) {
        std::vector<recorded_request> got = server->requests();
        std::ofstream(record, std::ios::binary) << (got.empty() ? std::string() : got[0].bytes);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
