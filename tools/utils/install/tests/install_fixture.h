// A folder of its own for each test, and install run there by its path.
#pragma once

#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Paths are built by at() from the folder, and the test process keeps its own working directory;
// only the child started by run enters the folder.
class installing : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() / ("install-" + std::to_string(getpid()) + "-" + test);
        // Clears what an earlier run left, which also lets a test call SetUp again for a fresh
        // start.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms::all); // for the runs as another user
    }
    void TearDown() override { fs::remove_all(dir_); }

  public:
    std::string at(const std::string &name) const { return (dir_ / name).string(); }
    void write(const std::string &name, const std::string &text) const
    {
        // The stream is a temporary, so the text is flushed and the file closed before the
        // statement ends and install can read it.
        std::ofstream(at(name), std::ios::binary) << text;
    }
    std::string content(const std::string &name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    struct stat status(const std::string &name) const
    {
        // Zeroed first, so a missing name gives mode 0 and time 0. lstat describes a symbolic link
        // itself and not its target.
        struct stat st {
        };
        ::lstat(at(name).c_str(), &st);
        return st;
    }
    mode_t mode_of(const std::string &name) const { return status(name).st_mode & 07777; }
    // Every name under the folder.
    std::set<std::string> names() const
    {
        std::set<std::string> all;
        for (const auto &e : fs::recursive_directory_iterator(dir_))
            all.insert(fs::relative(e.path(), dir_).string());
        return all;
    }

    // install with args in the folder, messages in the C locale.
    run_result install(const std::vector<std::string> &args, std::vector<std::string> env = {},
                       bool close_stdout = false) const
    {
        std::vector<std::string> argv{"install"};
        argv.insert(argv.end(), args.begin(), args.end());
        // Added last because run puts the entries in order, so this one wins over an LC_ALL from
        // the test.
        env.push_back("LC_ALL=C");
        // The program is found by its path while argv[0] stays plain install, the name its
        // messages begin with.
        return run(argv, {INSTALL_PROGRAM, env, dir_.string(), close_stdout});
    }

  protected:
    fs::path dir_;
};
