// install run as a program: the three forms, backups, modes and owners,
// strip, the texts of bad command lines, and runs as a user who may not give
// files away.
#include "install_fixture.h"

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/time.h>

namespace
{

// Runs the install program on files in a scratch directory and compares its exit status, its
// output and the files it leaves. Most tests walk a table of cases through one loop: SetUp() for
// an empty directory, the input files, one run, then the comparisons. Texts are mostly compared
// whole, so an expected "" also demands silence. The last test starts the program through setpriv
// under another user id, which only root can do.
const std::string try_help = "Try `install --help' for more information.\n";

// One row of a run_cases() table. prepare and check may be nullptr, which leaves the std::function
// empty and skips that step. err is the whole of standard error, not a part of it.
struct install_case {
    const char *what;
    std::function<void(installing &)> prepare;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::function<void(installing &)> check;
};

class forms : public installing
{
  protected:
    // The test framework calls SetUp() once per test, not per case, so the loop calls it again;
    // otherwise a `b' or `dir' left by one case would change the meaning of the next. The
    // comparisons are EXPECTs, so one failing case does not hide the later ones.
    void run_cases(const std::vector<install_case> &cases)
    {
        for (const install_case &c : cases) {
            SetUp();
            // Written before prepare runs, so that a case can still alter `a', as the one that
            // sets its times does.
            write("a", "contents of a");
            if (c.prepare)
                c.prepare(*this);
            run_result r = install(c.args);
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_EQ(r.err, c.err) << c.what;
            if (c.check) {
                // The check functions do not know which case they serve; the trace adds its name
                // to their failures until the block ends.
                SCOPED_TRACE(c.what);
                c.check(*this);
            }
        }
    }
};

TEST_F(forms, files_and_directories)
{
    run_cases({
        {"a file to a new name",
         nullptr,
         {"a", "b"},
         0,
         "",
         [](installing &t) {
             EXPECT_EQ(t.content("b"), "contents of a");
             // No -m was given, so this is the default mode.
             EXPECT_EQ(t.mode_of("b"), 0755u);
             EXPECT_EQ(t.status("b").st_uid, geteuid());
         }},
        {"into a directory",
         [](installing &t) { fs::create_directory(t.at("dir")); },
         {"-m", "644", "a", "dir"},
         0,
         "",
         [](installing &t) { EXPECT_EQ(t.mode_of("dir/a"), 0644u); }},
        {"several into a directory",
         [](installing &t) {
             t.write("b", "b");
             fs::create_directory(t.at("dir"));
         },
         {"a", "b", "dir"},
         0,
         "",
         [](installing &t) { EXPECT_EQ(t.content("dir/b"), "b"); }},
        {"directories with their parents",
         nullptr,
         {"-d", "x/y/z"},
         0,
         "",
         [](installing &t) {
             // The parents that -d had to create must have the mode too, not just the last
             // directory.
             for (const char *d : {"x", "x/y", "x/y/z"})
                 EXPECT_EQ(t.mode_of(d), 0755u) << d;
         }},
        {"an existing directory gets the mode again",
         [](installing &t) {
             fs::create_directories(t.at("x/y/z"));
             // Sets 0700, so the 0755 found afterwards can only come from the run on the directory
             // that already existed.
             fs::permissions(t.at("x/y/z"), fs::perms::owner_all);
         },
         {"-d", "x/y/z"},
         0,
         "",
         [](installing &t) { EXPECT_EQ(t.mode_of("x/y/z"), 0755u); }},
        {"leading directories",
         nullptr,
         {"-D", "-m", "600", "a", "x/y/b"},
         0,
         "",
         [](installing &t) {
             // -m 600 is meant for the file alone. Directories made by -D keep 0755; with 0600
             // they would lack the search permission needed to reach the file.
             EXPECT_EQ(t.mode_of("x"), 0755u);
             EXPECT_EQ(t.mode_of("x/y"), 0755u);
             EXPECT_EQ(t.mode_of("x/y/b"), 0600u);
         }},
        {"times of the source",
         [](installing &t) {
             // utimes takes the access time first, then the modification time. The two lie 86400
             // seconds apart, one day, so a copy that swaps them is noticed.
             const timeval times[2] = {{978307200, 0}, {978393600, 0}};
             utimes(t.at("a").c_str(), times);
         },
         {"-p", "a", "b"},
         0,
         "",
         [](installing &t) {
             // Reading `a' for the copy may move its own access time, so `b' has to carry the
             // value from before the read.
             EXPECT_EQ(t.status("b").st_mtime, 978393600);
             EXPECT_EQ(t.status("b").st_atime, 978307200);
         }},
        {"a directory as the source",
         [](installing &t) { fs::create_directory(t.at("dir")); },
         {"dir", "b"},
         1,
         "install: `dir' is a directory\n",
         nullptr},
        {"a missing source",
         nullptr,
         {"x", "b"},
         1,
         "install: cannot stat `x': No such file or directory\n",
         nullptr},
        {"the strip option with directories",
         nullptr,
         {"-s", "-d", "x"},
         1,
         "install: the strip option may not be used when installing a directory\n",
         [](installing &t) { EXPECT_FALSE(fs::exists(t.at("x"))); }},
        {"one name", nullptr, {"a"}, 1, "install: too few arguments\n" + try_help, nullptr},
        {"no name", nullptr, {"-d"}, 1, "install: too few arguments\n" + try_help, nullptr},
        {"several names and a last that is no directory",
         [](installing &t) { t.write("b", "b"); },
         {"a", "b", "c"},
         1,
         "install: installing multiple files, but last argument, `c' is not a directory\n" +
             try_help,
         [](installing &t) { EXPECT_FALSE(fs::exists(t.at("c"))); }},
        {"a file onto itself",
         nullptr,
         {"a", "a"},
         1,
         "install: `a' and `a' are the same file\n",
         [](installing &t) { EXPECT_EQ(t.content("a"), "contents of a"); }},
    });
}

// With -C, equal contents mean that the file itself stays, while its group and mode are still
// brought to what was asked. Giving the file to group 1 needs root or membership of that group.
TEST_F(forms, identical_files_are_left_but_get_owner_group_and_mode)
{
    write("a", "same");
    write("b", "same");
    // Starts `b' at 0600, so that the 0640 asked for below shows as a change.
    fs::permissions(at("b"), fs::perms::owner_read | fs::perms::owner_write);
    // A replaced file would normally get another inode number, so an unchanged one shows that `b'
    // was kept and not written anew.
    ino_t inode = status("b").st_ino;
    run_result r = install({"-C", "-m", "640", "-g", "1", "a", "b"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(status("b").st_ino, inode);
    EXPECT_EQ(mode_of("b"), 0640u);
    EXPECT_EQ(status("b").st_gid, 1u);

    // Once the contents differ, -C copies as usual. This run has no -m, so the mode goes from 0640
    // to the default 0755.
    write("a", "different");
    ASSERT_EQ(install({"-C", "a", "b"}).status, 0);
    EXPECT_EQ(content("b"), "different");
    EXPECT_EQ(mode_of("b"), 0755u);
}

TEST_F(forms, backups_and_verbose_lines)
{
    struct {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        // Name of the file that must hold the old contents, or nullptr when no backup may be made.
        const char *backup;
        std::string out;
        std::string err;
    } cases[] = {
        {"-b", {"-b", "a", "b"}, {}, "b~", "", ""},
        {"suffix", {"-S", ".bak", "a", "b"}, {}, "b.bak", "", ""},
        {"suffix from the environment",
         {"-b", "a", "b"},
         {"SIMPLE_BACKUP_SUFFIX=.old"},
         "b.old",
         "",
         ""},
        {"numbered", {"--backup=t", "a", "b"}, {}, "b.~1~", "", ""},
        {"type from the environment",
         {"-b", "a", "b"},
         {"VERSION_CONTROL=numbered"},
         "b.~1~",
         "",
         ""},
        {"obsolete -V",
         {"-V", "nu", "a", "b"},
         {},
         "b.~1~",
         "",
         "install: warning: --version-control (-V) is obsolete;  support for it\n"
         "will be removed in some future release.  Use --backup=nu instead.\n"},
        {"verbose", {"-v", "-b", "a", "b"}, {}, "b~", "`a' -> `b' (backup: `b~')\n", ""},
        {"no backups", {"--backup=off", "-v", "a", "b"}, {}, nullptr, "`a' -> `b'\n", ""},
    };
    for (const auto &c : cases) {
        // A fresh directory matters for the numbered cases: a b.~1~ left by an earlier one would
        // make the next backup b.~2~.
        SetUp();
        write("a", "new");
        write("b", "old");
        run_result r = install(c.args, c.env);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(content("b"), "new") << c.what;
        // Without a backup the whole directory is compared, so a backup under any name would be
        // found.
        if (c.backup)
            EXPECT_EQ(content(c.backup), "old") << c.what;
        else
            EXPECT_EQ(names(), (std::set<std::string>{"a", "b"})) << c.what;
    }

    // Lines about created directories are expected on standard error, unlike the lines about
    // copies above, which go to standard output. The parent is reported before its child.
    SetUp();
    run_result r = install({"-v", "-d", "x/y"});
    EXPECT_EQ(r.err, "install: creating directory `x'\ninstall: creating directory `x/y'\n");
}

// Bad values are found before any file is touched. The mode 010000 is 4096, one above the highest,
// 07777. The id 4294967295 is 2^32 - 1, which as a 32-bit id equals -1, the value chown takes as
// "leave unchanged", so it must not pass as a user. The backup type `n' is ambiguous because none,
// never, nil and numbered all begin with it, whereas the `nu' of the backup test fits numbered
// alone.
TEST_F(forms, bad_command_lines_change_nothing)
{
    // Follows both messages about a backup type, before the hint to try --help. Bad modes, users
    // and groups get neither.
    const std::string types = "Valid arguments are:\n"
                              "  - `none', `off'\n"
                              "  - `simple', `never'\n"
                              "  - `existing', `nil'\n"
                              "  - `numbered', `t'\n";
    struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-m", "8", "a", "b"}, "install: invalid mode `8'\n"},
        {{"-m", "010000", "a", "b"}, "install: invalid mode `010000'\n"},
        {{"-m", "u+q", "a", "b"}, "install: invalid mode `u+q'\n"},
        {{"-m", "u+x,", "a", "b"}, "install: invalid mode `u+x,'\n"},
        {{"-o", "no_such_user_here", "a", "b"}, "install: invalid user `no_such_user_here'\n"},
        {{"-o", "-5", "a", "b"}, "install: invalid user `-5'\n"},
        {{"-o", "4294967295", "a", "b"}, "install: invalid user `4294967295'\n"},
        {{"-o", "12x", "a", "b"}, "install: invalid user `12x'\n"},
        {{"-g", "no_such_group_here", "a", "b"}, "install: invalid group `no_such_group_here'\n"},
        {{"-g", "-1", "a", "b"}, "install: invalid group `-1'\n"},
        {{"--backup=n", "a", "b"},
         "install: ambiguous argument `n' for `backup type'\n" + types + try_help},
        {{"--backup=x", "a", "b"},
         "install: invalid argument `x' for `backup type'\n" + types + try_help},
        {{"-x", "a", "b"}, "install: invalid option -- 'x'\n" + try_help},
        {{"--mode"}, "install: option '--mode' requires an argument\n" + try_help},
    };
    for (const auto &c : cases) {
        SetUp();
        write("a", "a");
        write("b", "b");
        // Taken before the run, so that a backup or temporary file left behind by a rejected
        // command line shows up as an extra name.
        std::set<std::string> before = names();
        run_result r = install(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(names(), before);
        EXPECT_EQ(content("b"), "b");
    }
}

TEST_F(forms, names_in_messages_are_escaped_and_whole)
{
    // 200 + 1 + 200 = 401 characters: long enough to show a message that is cut off, while each
    // part stays below the usual limit of 255 for one name, so the error remains "No such file or
    // directory".
    const std::string long_name = std::string(200, 'n') + "/" + std::string(200, 'm');
    struct {
        // name is passed as it is; shown is its escaped form in the message. A newline becomes the
        // two characters \n, and a control character without a letter of its own becomes a
        // backslash and three octal digits, so ESC gives \033.
        std::string name, shown;
    } cases[] = {
        {"a\nb", "a\\nb"},         {"tab\there", "tab\\there"},
        {"it's", "it\\'s"},        {"back\\slash", "back\\\\slash"},
        {"\x1b[31m", "\\033[31m"}, {long_name, long_name},
    };
    // No SetUp() is needed between these cases: the sources do not exist, so each run fails
    // without making a file.
    for (const auto &c : cases) {
        run_result r = install({c.name, "b"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "install: cannot stat `" + c.shown + "': No such file or directory\n");
    }
}

TEST_F(forms, help_and_version)
{
    run_result r = install({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match at the start only, so the result 0 means that the output
    // begins with this text.
    EXPECT_EQ(r.out.rfind("Usage: install [OPTION]... SOURCE DEST           (1st format)\n"
                          "  or:  install [OPTION]... SOURCE... DIRECTORY   (2nd format)\n"
                          "  or:  install -d [OPTION]... DIRECTORY...       (3rd format)\n",
                          0),
              0u);
    const std::string backups =
        "The backup suffix is `~', unless set with --suffix or SIMPLE_BACKUP_SUFFIX.\n"
        "The version control method may be selected via the --backup option or through\n"
        "the VERSION_CONTROL environment variable.  Here are the values:\n"
        "\n"
        "  none, off       never make backups (even if --backup is given)\n"
        "  numbered, t     make numbered backups\n"
        "  existing, nil   numbered if numbered backups exist, simple otherwise\n"
        "  simple, never   always make simple backups\n";
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(r.out.size(), backups.size());
    EXPECT_EQ(r.out.substr(r.out.size() - backups.size()), backups);
    // Every option but -C and -V has its line, in the order of the options.
    size_t at = 0;
    // Each search starts where the previous option was found, so an option listed too early is
    // missed and reported. The space in "-b " keeps it from matching inside "--backup".
    for (const char *option :
         {"--backup", "-b ", "-c ", "-d, --directory", "-D ", "-g, --group", "-m, --mode",
          "-o, --owner", "-p, --preserve-timestamps", "-s, --strip", "-S, --suffix",
          "-v, --verbose", "--help", "--version"}) {
        size_t found = r.out.find(option, at);
        EXPECT_NE(found, std::string::npos) << option;
        // After a miss this is npos, so the remaining options are reported as missing too.
        at = found;
    }
    EXPECT_EQ(r.out.find("-C"), std::string::npos);
    EXPECT_EQ(r.out.find("-V"), std::string::npos);

    r = install({"--version"});
    EXPECT_EQ(r.status, 0);
    // Takes the first line with its newline. Without any newline, npos + 1 wraps to 0 and the
    // empty string fails the comparison.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "install (coppice) 4.1\n");

    // Help that cannot be written must end in status 1 and a message, not in a silent success.
    r = install({"--help"}, {}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "install: write error: Bad file descriptor\n");
}

TEST_F(forms, strip_takes_the_symbol_table_out)
{
    fs::copy_file(STRIP_SAMPLE, at("prog"));
    // Makes sure the sample has symbols to lose; otherwise "no symbols" below would prove nothing.
    run_result symbols = run({"/usr/bin/nm", at("prog")});
    ASSERT_NE(symbols.out.find("main"), std::string::npos);

    // "-x" is also an option of strip, so this destination shows that the name reaches strip as a
    // file. The "--" does the same for install's own options.
    for (const char *dest : {"stripped", "-x"}) {
        run_result r = install({"-s", "--", "prog", dest});
        ASSERT_EQ(r.status, 0) << dest << ": " << r.err;
        // nm reports a missing symbol table on standard error, hence nm.err.
        run_result nm = run({"/usr/bin/nm", at(dest)});
        EXPECT_NE(nm.err.find("no symbols"), std::string::npos) << dest << ": " << nm.out;
        // Stripping must leave a program that still runs.
        run_result ran = run({at(dest)});
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out, "sample 42\n");
    }

    // strip refuses a text: the file fails.
    write("text", "no program\n");
    run_result r = install({"-s", "text", "t"});
    EXPECT_EQ(r.status, 1);
    // Searched for, not compared whole, because strip's own complaint can stand in the same
    // output.
    EXPECT_NE(r.err.find("install: strip failed for `t'\n"), std::string::npos) << r.err;
}

// Runs as the user nobody, who may not give files away nor read a file of
// root's with no permissions.
class as_a_user : public installing
{
  protected:
    // setpriv switches the user and group ids, drops the supplementary groups, which could still
    // grant access, and then runs install with the given arguments. It runs in the test directory,
    // so plain names refer to the test's files, and in the C locale, so the system's error texts
    // are in English.
    run_result install_as_nobody(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                      "--clear-groups", INSTALL_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, {"", {"LC_ALL=C"}, dir_.string(), false});
    }
};

TEST_F(as_a_user, may_not_give_files_away_nor_copy_what_it_cannot_read)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    write("a", "a");
    run_result r = install_as_nobody({"-o", "0", "a", "b"});
    EXPECT_EQ(r.status, 1);
    // The search begins at the colon and leaves open which program name stands before it.
    EXPECT_NE(r.err.find(": cannot change ownership of `b': Operation not permitted\n"),
              std::string::npos)
        << r.err;
    // The copy stays closed to others at 0600: the final 0755 is not given to a file whose owner
    // could not be set.
    EXPECT_EQ(mode_of("b"), 0600u);

    write("secret", "secret");
    // Root can read a file without permission bits, so this case needs the other user.
    fs::permissions(at("secret"), fs::perms::none);
    write("kept", "old");
    // Makes nobody the owner of the destination, so the failure comes from the source and not from
    // a lack of rights on `kept'.
    ASSERT_EQ(chown(at("kept").c_str(), 65534, 65534), 0);
    r = install_as_nobody({"secret", "kept"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": cannot open `secret' for reading: Permission denied\n"),
              std::string::npos)
        << r.err;
    // The source has to be opened before the destination is changed or removed, or the old
    // contents would be lost here.
    EXPECT_EQ(content("kept"), "old");
}

} // namespace
