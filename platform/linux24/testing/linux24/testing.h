// Test support for code on the kernel layer: one booted kernel per test, in
// virtual time (the default) or in real time with a tty folder, checks that
// a test left no kernel memory allocated and made no misuse the layer
// caught, and eventually(), the one wait for something that happens in real
// time.  "Not yet" is shown on the virtual clock (run_for moves it), never by
// sleeping in real time.
//
// Scratch files and tty folders go below scratch_root(): the folder named by
// MEROVIA_TEST_TMPDIR (scripts/test makes one per run), else TMPDIR, else
// /tmp.  Each test removes what it made.
#ifndef MEROVIA_LINUX24_TESTING_H
#define MEROVIA_LINUX24_TESTING_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "linux24/host.h"
#include "merovia/eventually.h"

namespace linux24::testing
{

using merovia::eventually;

inline std::string scratch_root()
{
    for (const char *name : {"MEROVIA_TEST_TMPDIR", "TMPDIR"}) {
        const char *dir = std::getenv(name);
        if (dir && *dir)
            return dir;
    }
    return "/tmp";
}

// A fresh folder below scratch_root(), removed with everything in it when
// the object goes.
class ScratchDir
{
  public:
    explicit ScratchDir(const std::string &prefix = "linux24")
    {
        std::string tmpl = scratch_root() + "/" + prefix + ".XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()))
            path_ = name.data();
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    // Empty when the folder could not be made.
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// Runs `fn` in process context, as a task or a program's system call does.
inline void in_kernel(const std::function<void()> &fn)
{
    linux24::call_in_kernel(fn);
}

// The kernel log since the test began, one "<level>text" per line.
inline std::string kernel_log_text()
{
    std::string text;
    for (const linux24::LogEntry &e : linux24::kernel_log())
        text += "<" + std::to_string(e.level) + ">" + e.text;
    return text;
}

// Boots a kernel for each test and checks at its end that the test left no
// kernel memory allocated (unless check_allocations is cleared) and made no
// misuse the layer caught.
class KernelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot(options());
        linux24::clear_kernel_log();
        linux24::clear_faults();
        live_before_ = linux24::alloc_stats().live;
    }
    void TearDown() override
    {
        linux24::fail_allocations(0, 0);
        linux24::fail_user_copies(0, 0);
        if (check_allocations) {
            EXPECT_EQ(linux24::alloc_stats().live, live_before_) << "kernel memory left behind";
        }
        const std::vector<std::string> faults = linux24::faults();
        EXPECT_TRUE(faults.empty()) << faults.front();
        linux24::shutdown();
    }
    // What the kernel boots with: virtual time and no tty folder.
    virtual linux24::BootOptions options() const { return {}; }
    // Kernel memory in use when the test began.
    unsigned long live_at_start() const { return live_before_; }

    bool check_allocations = true;

  private:
    unsigned long live_before_ = 0;
};

// A kernel whose tty devices appear in a fresh tty folder, in real time
// unless clock() says otherwise.
class TtyKernelTest : public KernelTest
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(tty_dir_.path().empty()) << "no tty folder below " << scratch_root();
        KernelTest::SetUp();
    }
    virtual linux24::Clock clock() const { return linux24::Clock::Real; }
    linux24::BootOptions options() const override
    {
        linux24::BootOptions o;
        o.clock = clock();
        o.tty_dir = tty_dir_.path();
        return o;
    }
    const std::string &tty_dir() const { return tty_dir_.path(); }
    // Where device NAME<n> ("ttyCV0") appears.
    std::string tty_path(const std::string &device) const { return tty_dir() + "/" + device; }

  private:
    ScratchDir tty_dir_{"tty"};
};

} // namespace linux24::testing

#endif
