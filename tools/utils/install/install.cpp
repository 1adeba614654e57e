/*
 * Turns the command line into one install_settings and then makes directories or copies files by
 * it. run_install checks options, ids and mode before it changes a file, so a bad argument ends
 * the process with nothing half done. After that installer::to_file does the work for one file,
 * and the other two public ways in only settle its destination or make its parents first. Ordinary
 * failures come back as status 1, which lets the loops go on with the remaining names.
 */
#include "install.h"

#include "copy.h"
#include "diagnostics.h"
#include "messages.h"
#include "modes.h"
#include "numbers.h"
#include "paths.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <error.h>
#include <fcntl.h>
#include <getopt.h>
#include <grp.h>
#include <libintl.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace coppice;

namespace
{

const char *program_name = msg::install_name;

// A nonzero status gives a short hint on standard error, zero the whole text on standard output.
// Leaving through std::exit matters, because it runs the close_stdout handler that run_install
// registers.
[[noreturn]] void usage(int status)
{
    if (status != 0) {
        std::fprintf(stderr, tr(msg::try_help), program_name);
    } else {
        std::printf(tr(msg::usage_forms), program_name, program_name, program_name);
        std::fputs(tr(msg::usage_body), stdout);
        std::fputs(tr(msg::usage_backups), stdout);
    }
    std::exit(status);
}

// Passed to get_backup_type as the action for a bad word. It does not return, so run_install needs
// no check of its own after that call.
void try_help_and_fail()
{
    usage(1);
}

// The defaults hold for options that are not given: mode 0755, and no_owner and no_group, which
// together make to_file leave out the chown.
struct install_settings {
    mode_t mode = 0755;
    uid_t owner = no_owner;
    gid_t group = no_group;
    bool strip = false;
    bool directories = false;
    bool leading = false;
    bool compare = false;
    copy_settings copy;
};

// An id by name from the database, else as a number; none for anything else.
template <typename Id> bool id_of(const char *text, Id &id, bool (*lookup)(const char *, Id &))
{
    // The name is tried first, so a user who is called 100 is found by that name and not taken as
    // id 100.
    if (lookup(text, id))
        return true;
    unsigned long v;
    // Base 0 also accepts 0x10 as 16. The value of Id(-1) is refused because chown reads it as
    // "leave unchanged"; with 32-bit ids the greatest number accepted is 4294967294.
    if (xstrtoul(text, 0, v) != strtol_error::ok || v >= Id(-1) || Id(v) != v)
        return false;
    id = Id(v);
    return true;
}

// Holds references to the system and the settings and owns neither, so both must outlive it.
class installer
{
  public:
    installer(operating_system &os, const install_settings &s) : os_(os), s_(s) {}

    int into_directory(const std::string &source, const std::string &dir)
    {
        return to_file(source, join_path(dir, base_name(source)));
    }

    int with_leading_directories(const std::string &source, const std::string &dest)
    {
        std::string dir = dir_name(dest);
        // An existing directory is passed over, because make_path called with false would set its
        // mode to 0755 again. New parents get 0755 whatever -m says, but the owner and group asked
        // for.
        if (dir != "." && !is_directory(os_, dir) &&
            make_path(os_, dir, 0755, 0755, s_.owner, s_.group, false, verbose_format()) != 0)
            return 1;
        return to_file(source, dest);
    }

    // The order of the steps counts: strip rewrites the file and would disturb times set earlier,
    // so the times come last. Each step after the copy leaves through failed() when it goes wrong.
    int to_file(const std::string &source, const std::string &dest)
    {
        // The source's times as they are before this run reads it, which
        // would change its access time.
        struct stat st;
        // A failed stat does not end the work here; the times are asked for again below if they
        // are to be kept.
        bool known = os_.stat(source.c_str(), st) == 0;
        if (known && S_ISDIR(st.st_mode)) {
            error(0, 0, tr(msg::is_a_directory), quote(source));
            return 1;
        }
        // An identical destination is neither copied nor stripped, yet still gets its owner, mode
        // and times. The source is compared unstripped, so a destination that strip has changed is
        // copied anew.
        bool identical = s_.compare && same_contents(source, dest);
        std::string backup;
        if (!identical && copy(os_, source, dest, s_.copy, &backup) != 0)
            return 1;
        // From here a failure puts back the file that the copy replaced.
        auto failed = [&] {
            // The name is empty when nothing was set aside, as when the copy was skipped; then
            // only the status is returned.
            if (!backup.empty())
                unbackup(os_, backup, dest, s_.copy.verbose);
            return 1;
        };
        if (!identical && s_.strip && strip(dest) != 0)
            return failed();
        if ((s_.owner != no_owner || s_.group != no_group) &&
            os_.chown(dest.c_str(), s_.owner, s_.group) != 0) {
            error(0, errno, msg::cannot_change_ownership, quote(dest));
            return failed();
        }
        // This follows chown, which can clear the set-user-ID and set-group-ID bits: a 4755 set
        // earlier could end as 0755.
        if (os_.chmod(dest.c_str(), s_.mode) != 0) {
            error(0, errno, msg::cannot_change_mode, quote(dest));
            return failed();
        }
        if (s_.copy.keep_times) {
            // When the first stat succeeded, st still holds the times from before the copy and
            // must not be read again.
            if (!known && os_.stat(source.c_str(), st) != 0) {
                error(0, errno, tr(msg::cannot_obtain_times), quote(source));
                return failed();
            }
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (os_.set_times(dest.c_str(), times) != 0) {
                error(0, errno, tr(msg::cannot_set_times), quote(dest));
                return failed();
            }
        }
        return 0;
    }

    // Null without -v, which keeps make_path from announcing the directories it makes.
    const char *verbose_format() const
    {
        return s_.copy.verbose ? tr(msg::creating_directory) : nullptr;
    }

  private:
    // Same size and same bytes.
    bool same_contents(const std::string &a, const std::string &b)
    {
        // Every failure here answers false, which costs no more than a needless copy; true makes
        // to_file skip the copy.
        struct stat sa, sb;
        if (os_.stat(a.c_str(), sa) != 0 || os_.stat(b.c_str(), sb) != 0 ||
            sa.st_size != sb.st_size)
            return false;
        file fa(os_, a), fb(os_, b);
        if (fa.fd < 0 || fb.fd < 0)
            return false;
        size_t size = size_t(sa.st_size);
        // If either map gives null, the block loop compares the files instead. Mapping does not
        // move the read offsets, so that loop still begins at the first byte.
        if (size <= mapped_compare_limit) {
            const void *ma = os_.map(fa.fd, size);
            const void *mb = ma ? os_.map(fb.fd, size) : nullptr;
            if (ma && mb) {
                bool same = std::memcmp(ma, mb, size) == 0;
                os_.unmap(ma, size);
                os_.unmap(mb, size);
                return same;
            }
            if (ma)
                os_.unmap(ma, size);
        }
        std::vector<char> block_a(compare_block), block_b(compare_block);
        for (;;) {
            // The count read from the first file sets how much the second must deliver, and a
            // shorter read counts as a difference. Two equal files of 70000 bytes can take 65536,
            // then 4464, then 0, which ends the loop with true.
            ssize_t n = os_.read(fa.fd, block_a.data(), compare_block);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if (os_.read(fb.fd, block_b.data(), size_t(n)) != n ||
                std::memcmp(block_a.data(), block_b.data(), size_t(n)) != 0)
                return false;
        }
    }

    // strip on the copy, waited for; a name that begins with '-' gets "./"
    // in front, so that strip cannot take it for an option.
    int strip(const std::string &dest)
    {
        std::string name = dest[0] == '-' ? "./" + dest : dest;
        std::string program = "strip";
        char *argv[] = {program.data(), name.data(), nullptr};
        pid_t child = os_.start("strip", argv, tr(msg::cannot_run_strip));
        // error with status 1 does not return, so the loop below always waits for a real child.
        if (child < 0)
            error(1, errno, "%s", tr(msg::cannot_fork));
        int status = 0;
        while (os_.wait(child, status) < 0) {
            // EINTR only means that a signal cut the wait short; the child has not been collected
            // yet, so wait again.
            if (errno != EINTR) {
                error(0, errno, tr(msg::strip_failed), quote(dest));
                return 1;
            }
        }
        // Death by a signal is a failure just like a nonzero exit. errno says nothing about the
        // child, hence the 0 passed to error.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error(0, 0, tr(msg::strip_failed), quote(dest));
            return 1;
        }
        return 0;
    }

    // Closes its descriptor on every way out of same_contents. A failed open leaves fd negative,
    // and the destructor then closes nothing. A copy of this object would close the same
    // descriptor twice.
    struct file {
        file(operating_system &os, const std::string &name)
            : os(os), fd(os.open(name.c_str(), O_RDONLY))
        {
        }
        ~file()
        {
            if (fd >= 0)
                os.close(fd);
        }
        operating_system &os;
        int fd;
    };

    static constexpr size_t mapped_compare_limit = 0x400005;
    static constexpr size_t compare_block = 65536;

    operating_system &os_;
    const install_settings &s_;
};

// Leaves id untouched when the name is unknown, and id_of then goes on to read the text as a
// number.
bool user_by_name(const char *name, uid_t &id)
{
    const passwd *pw = getpwnam(name);
    if (pw)
        id = pw->pw_uid;
    return pw != nullptr;
}

bool group_by_name(const char *name, gid_t &id)
{
    const group *gr = getgrnam(name);
    if (gr)
        id = gr->gr_gid;
    return gr != nullptr;
}

// The values start above the range of a character, so they cannot collide with an option letter
// that getopt_long returns.
enum long_only { backup_option = 256, help_option, version_option };

} // namespace

int run_install(int argc, char **argv, operating_system &os)
{
    program_name = argv[0];
    // error() puts this name in front of its messages.
    program_invocation_name = argv[0];
    std::setlocale(LC_ALL, "");
    bindtextdomain(msg::domain, msg::locale_directory);
    textdomain(msg::domain);
    std::atexit(close_stdout);
    // Without a mask the modes given when files and directories are made arrive whole: 0775 is not
    // cut to 0755.
    os.set_umask(0);
    // Read before the options so that -S can replace it. The variable alone does not turn backups
    // on, whereas -S does.
    const char *suffix = std::getenv("SIMPLE_BACKUP_SUFFIX");

    static const option long_options[] = {
        {"backup", optional_argument, nullptr, backup_option},
        {"directory", no_argument, nullptr, 'd'},
        {"group", required_argument, nullptr, 'g'},
        {"mode", required_argument, nullptr, 'm'},
        {"owner", required_argument, nullptr, 'o'},
        {"preserve-timestamps", no_argument, nullptr, 'p'},
        {"strip", no_argument, nullptr, 's'},
        {"suffix", required_argument, nullptr, 'S'},
        {"verbose", no_argument, nullptr, 'v'},
        {"version-control", required_argument, nullptr, 'V'},
        {"help", no_argument, nullptr, help_option},
        {"version", no_argument, nullptr, version_option},
        {nullptr, 0, nullptr, 0},
    };
    install_settings s;
    bool make_backups = false;
    const char *control = nullptr;
    const char *mode_text = nullptr, *owner_text = nullptr, *group_text = nullptr;
    int c;
    while ((c = getopt_long(argc, argv, "bcCsDdg:m:o:pvV:S:", long_options, nullptr)) != -1) {
        switch (c) {
        case 'b':
            make_backups = true;
            break;
        case backup_option:
            make_backups = true;
            // A bare --backup leaves control as it was; if that is null, get_backup_type looks at
            // VERSION_CONTROL.
            if (optarg)
                control = optarg;
            break;
        case 'c':
            break;
        case 'C':
            s.compare = true;
            break;
        case 's':
            s.strip = true;
            break;
        case 'D':
            s.leading = true;
            break;
        case 'd':
            s.directories = true;
            break;
        case 'g':
            group_text = optarg;
            break;
        case 'm':
            mode_text = optarg;
            break;
        case 'o':
            owner_text = optarg;
            break;
        case 'p':
            s.copy.keep_times = true;
            break;
        case 'v':
            s.copy.verbose = true;
            break;
        case 'V':
            error(0, 0, tr(msg::obsolete_version_control), optarg);
            make_backups = true;
            control = optarg;
            break;
        case 'S':
            make_backups = true;
            suffix = optarg;
            break;
        case help_option:
            usage(0);
        case version_option:
            std::printf(msg::version, msg::install_name, msg::package, msg::version_number);
            std::fputs(tr(msg::version_notice), stdout);
            std::exit(0);
        default:
            usage(1);
        }
    }

    // Checked after the loop, so the order in which -d and -s were given does not matter.
    if (s.directories && s.strip)
        error(1, 0, "%s", tr(msg::strip_with_directory));
    if (suffix)
        simple_backup_suffix = suffix;
    // The type is looked up only when backups are wanted, so a bad VERSION_CONTROL does not
    // disturb other runs.
    s.copy.backup = make_backups
                        ? get_backup_type(tr(msg::backup_type_context), control, try_help_and_fail)
                        : backup_type::none;
    // getopt_long has moved the names behind the options by now, so they fill argv from optind on.
    // Copying needs at least two of them, -d only one.
    int names = argc - optind;
    if (names == 0 || (names == 1 && !s.directories)) {
        error(0, 0, "%s", tr(msg::too_few_arguments));
        usage(1);
    }
    if (mode_text) {
        std::vector<mode_change> changes;
        if (!compile_mode(mode_text, changes))
            error(1, 0, tr(msg::invalid_mode), quote(mode_text));
        // The changes start from 0 and not from the default 0755, so u+x asks for mode 0100.
        s.mode = adjust_mode(0, false, changes);
    }
    if (owner_text && !id_of<uid_t>(owner_text, s.owner, user_by_name))
        error(1, 0, tr(msg::invalid_user), quote(owner_text));
    if (group_text && !id_of<gid_t>(group_text, s.group, group_by_name))
        error(1, 0, tr(msg::invalid_group), quote(group_text));

    installer install(os, s);
    std::vector<std::string> args(argv + optind, argv + argc);
    int errors = 0;
    if (s.directories) {
        for (const std::string &dir : args) {
            // Once a failure has set the status it stays set, while the directories that follow
            // are still tried.
            errors |= make_path(os, dir, s.mode, s.mode, s.owner, s.group, false,
                                install.verbose_format());
            if (errors == 0 && os.chmod(dir.c_str(), s.mode) != 0) {
                error(0, errno, tr(msg::cannot_change_permissions), quote(dir));
                errors = 1;
            }
        }
        return errors;
    }
    if (args.size() == 2) {
        // -D is asked first: the last name is then taken as the file itself, even if a directory
        // has that name.
        if (s.leading)
            return install.with_leading_directories(args[0], args[1]);
        if (is_directory(os, args[1]))
            return install.into_directory(args[0], args[1]);
        return install.to_file(args[0], args[1]);
    }
    // With three or more names the last must be a directory, and the loop below stops one short of
    // it.
    const std::string &dir = args.back();
    if (!is_directory(os, dir)) {
        error(0, 0, tr(msg::last_not_directory), quote(dir));
        usage(1);
    }
    for (size_t i = 0; i + 1 < args.size(); ++i)
        errors |= install.into_directory(args[i], dir);
    return errors;
}
