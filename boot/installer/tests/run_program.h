// Runs a program with an argument list and collects its exit status and
// both output streams; for tests that drive mrvldr from outside.
#pragma once

#include <string>
#include <vector>

struct program_result {
    int status = -1;
    std::string out;
    std::string err;
};

program_result run_program(const std::vector<std::string> &args,
                           const std::string &input = std::string());
