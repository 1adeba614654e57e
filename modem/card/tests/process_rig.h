// The programs a run test starts (kmodhost, the exchange, a far end):
// each started with its standard error to a file, and waited on through
// what it writes there or to its log.
#ifndef MEROVIA_MODEM_CARD_TESTS_PROCESS_RIG_H
#define MEROVIA_MODEM_CARD_TESTS_PROCESS_RIG_H

#include "merovia/eventually.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <unistd.h> // environ
#include <vector>

namespace proc
{

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program with its standard error to a file.
inline pid_t spawn(const std::vector<std::string> &args, const std::string &err)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Whether `text` shows up in the file at `path`.
inline bool eventually_in(const std::string &path, const std::string &text)
{
    return merovia::eventually([&] { return read_file(path).find(text) != std::string::npos; }, 10,
                               std::chrono::milliseconds(10));
}

} // namespace proc

#endif
