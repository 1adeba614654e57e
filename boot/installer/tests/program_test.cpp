// mrvldr run as a program: command line, configuration checks and the
// exact messages on broken input.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string mrvldr = MRVLDR_PROGRAM;

const char *const usage = "Usage: mrvldr [options]\n"
                          "Options:\n"
                          "  -b, --writeboot          Write bootsector\n"
                          "  -c, --config FILENAME    Config file name\n"
                          "  -d, --mbrdev DEVICENAME  MBR device name\n"
                          "  -f, --bootfile FILENAME  Map file name\n"
                          "  -h, --help               Display this information\n"
                          "  -m, --writembr           Write MBR\n"
                          "  -n, --biosnum 1...128    BIOS number of hard disk\n"
                          "  -p, --path PATH          Path\n";

class program : public testing::Test
{
  protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("mrvldr-program-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string &name, const std::string &text)
    {
        std::string p = (dir_ / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    fs::path dir_;
};

TEST_F(program, help_prints_usage_on_standard_output)
{
    for (const char *option : {"-h", "--help"}) {
        program_result r = run_program({mrvldr, option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(program, bare_call_without_configuration_prints_usage_and_touches_nothing)
{
    if (fs::exists("/etc/mrvldr.conf"))
        GTEST_SKIP() << "this machine has a boot-manager configuration";
    program_result r = run_program({mrvldr});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
}

TEST_F(program, bad_command_lines_end_with_status_1)
{
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-n", "0"}, "s\n"},
        {{"-n", "256"}, "s\n"},
        {{"--biosnum=512"}, "s\n"},
        {{"-n", "two"}, "s\n"},
        {{"-n", "5x"}, "s\n"},
        {{"-n", "-1"}, "s\n"},
        {{"-b", "extra"}, "Error: invalid option!\n"},
    };
    for (auto &c : cases) {
        std::vector<std::string> args{mrvldr};
        args.insert(args.end(), c.args.begin(), c.args.end());
        program_result r = run_program(args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        EXPECT_EQ(r.out, "");
    }
    program_result r = run_program({mrvldr, "-x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("invalid option"), std::string::npos);
}

TEST_F(program, missing_configuration_prints_the_open_failure)
{
    std::string missing = (dir_ / "none.conf").string();
    program_result r = run_program({mrvldr, "-c", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Open file error!\nFile name: " + missing +
                         "\nError message: No such file or directory\n");
}

TEST_F(program, configuration_that_is_a_directory_is_a_read_failure)
{
    program_result r = run_program({mrvldr, "-c", dir_.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Read file error!\nFile name: " + dir_.string() +
                         "\nError message: Is a directory\n");
}

TEST_F(program, unreadable_configuration_is_an_open_failure)
{
    std::string p;
    if (geteuid() != 0) {
        p = write("locked.conf", "[ACTIVATOR]\nwritembr on\n");
        fs::permissions(p, fs::perms::none);
    } else {
        // Root reads every file of ours; a write-only kernel setting refuses
        // even root (only an open for reading is tried).
        p = "/proc/sys/vm/drop_caches";
        int fd = ::open(p.c_str(), O_RDONLY);
        if (fd >= 0 || errno != EACCES) {
            if (fd >= 0)
                ::close(fd);
            GTEST_SKIP() << "no file here that root cannot read";
        }
    }
    program_result r = run_program({mrvldr, "-c", p});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Open file error!\nFile name: " + p + "\nError message: Permission denied\n");
}

TEST_F(program, not_bootable_without_writeboot_or_writembr)
{
    std::string p = write("plain.conf", "[linux]\nkernel /vmlinuz\n[ACTIVATOR]\nwritembr off\n");
    program_result r = run_program({mrvldr, "-c", p});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Warning: not bootable!\nMust be enabled writeboot or writembr.\n");
    EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "plain.conf");
}

TEST_F(program, broken_lines_are_all_reported_and_stop_the_run)
{
    std::string p = write("broken.conf",
                          "[linux]\r\nicon beos\r\nfrobnicate\r\n[ACTIVATOR]\r\nwritembr on extra");
    program_result r = run_program({mrvldr, "-c", p, "-m"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Warning: syntax error! Line: 2, Col: 10\n"
                     "Warning: unexpected command! Line: 3\n"
                     "Warning: syntax error! Line: 5, Col: 13\n");
}

TEST_F(program, malformed_quote_line_is_an_unknown_exception)
{
    std::string p = write("quote.conf", "[linux]\n\"a\" b\n[ACTIVATOR]\nwritembr on\n");
    program_result r = run_program({mrvldr, "-c", p});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: unknown exception!\n");
}

TEST_F(program, bytes_invalid_in_the_declared_code_page_stop_the_run)
{
    std::string p =
        write("enc.conf", "[ACTIVATOR]\nencoding utf8\nwritembr on\n[linux]\necho \xff\xfe\n");
    program_result r = run_program({mrvldr, "-c", p});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Warning: bad encoding!\n");
}

} // namespace
