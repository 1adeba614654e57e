// Runs a program for tests: an argument list (argv[0] as given, the
// program by its path), extra environment, a working directory, standard
// output closed if asked, and collects the exit status and both streams.
#pragma once

#include <string>
#include <vector>

struct run_options {
    std::string program;          // path; argv[0] when empty
    std::vector<std::string> env; // NAME=value, added to this process's
    std::string cwd;              // empty: this process's
    bool close_stdout = false;
};

struct run_result {
    int status = -1; // exit status, or 128 + the signal
    std::string out;
    std::string err;
};

run_result run(const std::vector<std::string> &argv, const run_options &options = {});
