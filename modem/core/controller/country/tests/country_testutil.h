// Helpers of the country tests: scratch files, the mkcountry tool, and
// the built-in record as the program started with it.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_TESTS_COUNTRY_TESTUTIL_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_TESTS_COUNTRY_TESTUTIL_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/country/country.h"
#include "linux24/host.h"
#include "linux24/testing.h"

extern char **environ;

namespace country_test
{

using Bytes = std::vector<unsigned char>;

// A file in the test program's scratch folder, which goes when the program
// ends.
inline std::string scratch(const std::string &name)
{
    static linux24::testing::ScratchDir dir("country");
    return dir.path() + "/" + name;
}

inline void write_text(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline Bytes read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string &path, const Bytes &b)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct ToolResult {
    int status;
    std::string errors;
};

// Runs mkcountry with an argument list; its standard error is kept.
inline ToolResult run_mkcountry(const std::vector<std::string> &args)
{
    const std::string err_path = scratch("mkcountry.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> all{MKCOUNTRY_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ToolResult r{-1, ""};
    if (posix_spawn(&pid, MKCOUNTRY_PATH, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    const Bytes err = read_bytes(err_path);
    r.errors.assign(err.begin(), err.end());
    return r;
}

// Writes a country file from a description; fails the test when the tool does.
inline std::string make_country_file(const std::string &name, const std::string &description)
{
    const std::string desc = scratch(name + ".txt"), out = scratch(name + ".dat");
    write_text(desc, description);
    const ToolResult r = run_mkcountry({desc, out});
    EXPECT_EQ(r.status, 0) << r.errors;
    return out;
}

// The record as the module started with it: the built-in United States set.
inline const CountrySet &builtin()
{
    static const CountrySet set = *get_country_set();
    return set;
}

// Taken before main, while the record is still the one the module starts with.
inline const bool builtin_captured = (builtin(), true);

inline void restore_builtin()
{
    std::memcpy(get_country_set(), &builtin(), sizeof(CountrySet));
}

inline bool is_builtin()
{
    return std::memcmp(get_country_set(), &builtin(), sizeof(CountrySet)) == 0;
}

// A booted kernel layer whose module folder holds the stand-in optional
// modules; the code under test runs in process context through in_kernel.
class KernelTest : public linux24::testing::KernelTest
{
  protected:
    void SetUp() override
    {
        restore_builtin();
        linux24::testing::KernelTest::SetUp();
    }
    linux24::BootOptions options() const override
    {
        linux24::BootOptions o;
        o.module_dir = OPTIONAL_MODULE_DIR;
        return o;
    }
    template <typename F> static void in_kernel(F fn) { linux24::call_in_kernel(fn); }
    // The kernel log as printk was given it: "<level>text" per line.
    static std::string log() { return linux24::testing::kernel_log_text(); }
};

} // namespace country_test

#endif
