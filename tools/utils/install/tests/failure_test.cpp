// Each system call of an install run fails in turn: the run then ends with
// status 1 and leaves the old file (or puts it back from its backup), or it
// completes with status 0; status 0 only for a complete run, and the
// sanitizers see no fault or leak.
#include "install_fixture.h"

#include <sys/time.h>

namespace
{

// A first run without a failure counts the calls that could fail; the tests then repeat the same
// command once for each number, failing that call alone.
class failure_at_every_step : public installing
{
  protected:
    long count_calls(const std::vector<std::string> &args)
    {
        // The count goes beside the test's folder and not into it, so it cannot change what
        // install finds there.
        std::string count = (dir_.parent_path() / (dir_.filename().string() + ".calls")).string();
        run_result r = failing(args, "count=" + count);
        EXPECT_EQ(r.status, 0) << r.err;
        long calls = 0;
        std::ifstream(count) >> calls;
        fs::remove(count);
        return calls;
    }
    run_result failing(const std::vector<std::string> &args, const std::string &setting)
    {
        // The helper reads what stands before "--"; install gets the rest, beginning with its own
        // program name.
        std::vector<std::string> argv{"install_failing", setting, "--", "install"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, {INSTALL_FAILING, {"LC_ALL=C"}, dir_.string(), false});
    }
    static void expect_no_sanitizer_report(const run_result &r, const std::string &where)
    {
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << where << r.err;
        // An abort also shows here, since run reports a signal as 128 plus its number, 134 for
        // SIGABRT.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << where << r.err;
    }
};

TEST_F(failure_at_every_step, backup_copy_with_mode_and_times)
{
    const std::vector<std::string> args{"-b", "-p", "-m", "644", "a", "b"};
    auto prepare = [this] {
        // SetUp empties the folder, so every run starts from the same two files and not from what
        // the run before it left.
        SetUp();
        write("a", "new contents");
        write("b", "old contents");
        fs::permissions(at("b"), fs::perms(0640));
        // Each pair is access time, then modification time. All four lie far in the past and
        // differ, so a time left by the run itself cannot pass for either file's.
        const timeval a_times[2] = {{978307200, 0}, {978393600, 0}};
        const timeval b_times[2] = {{1009843200, 0}, {1009929600, 0}};
        utimes(at("a").c_str(), a_times);
        utimes(at("b").c_str(), b_times);
    };
    prepare();
    long calls = count_calls(args);
    // A count that could not be read stays 0, and the loop would then pass without a single run.
    ASSERT_GT(calls, 10);
    int failed = 0;
    for (long n = 1; n <= calls; ++n) {
        prepare();
        run_result r = failing(args, "fail_call=" + std::to_string(n));
        std::string where = "failing call " + std::to_string(n) + ": ";
        expect_no_sanitizer_report(r, where);
        bool complete = content("b") == "new contents" && mode_of("b") == 0644 &&
                        status("b").st_mtime == 978393600 && content("b~") == "old contents" &&
                        names() == std::set<std::string>{"a", "b", "b~"};
        bool as_before = content("b") == "old contents" && mode_of("b") == 0640 &&
                         status("b").st_mtime == 1009929600 &&
                         names() == std::set<std::string>{"a", "b"};
        // No state in between is accepted. Comparing the whole set of names also catches a
        // leftover temporary file or a stray b~.
        EXPECT_TRUE(complete || as_before) << where << r.err;
        EXPECT_EQ(r.status, complete ? 0 : 1) << where << r.err;
        failed += r.status == 1;
    }
    // Guards against failures that never reach install: with 30 calls at least 16 runs must end
    // with status 1.
    EXPECT_GT(failed, calls / 2);
}

TEST_F(failure_at_every_step, directories_with_their_parents)
{
    const std::vector<std::string> args{"-d", "-m", "700", "x/y/z"};
    long calls = count_calls(args);
    ASSERT_GT(calls, 5);
    for (long n = 1; n <= calls; ++n) {
        SetUp();
        run_result r = failing(args, "fail_call=" + std::to_string(n));
        std::string where = "failing call " + std::to_string(n) + ": ";
        expect_no_sanitizer_report(r, where);
        bool complete = true;
        // The parents are expected at 0700 too, because run_install hands the -m mode to make_path
        // for both parents and last directory. After a failure some of them may remain, so only
        // status 0 demands the full set.
        for (const char *d : {"x", "x/y", "x/y/z"})
            complete = complete && fs::is_directory(at(d)) && mode_of(d) == 0700;
        if (r.status == 0) {
            EXPECT_TRUE(complete) << where;
        }
    }
}

} // namespace
