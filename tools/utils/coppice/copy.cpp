/*
 * Copies one file over another name, keeping the old destination as a backup when asked. copy
 * checks the pair with may_replace, opens the source, moves the old destination to the name from
 * backup_name or unlinks it, and has copy_data create the new file; if that fails, unbackup moves
 * the backup back. All file access goes through the operating_system passed in, and errors are
 * printed where they occur and returned as 1. get_backup_type turns a user's word or the
 * environment into the backup type that copy expects in its settings.
 */
#include "copy.h"

#include "diagnostics.h"
#include "messages.h"
#include "numbers.h"
#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <error.h>
#include <fcntl.h>
#include <vector>

namespace coppice
{

// Read at each call of backup_name, so a change applies to the backups made after it.
std::string simple_backup_suffix = "~";

namespace
{

// Entry i here goes with entry i of backup_values, and the count passed to xargmatch is taken from
// this array: keep both in the same order and length. "never" means simple backups, not none.
const char *const backup_words[] = {"none",     "off", "simple",   "never",
                                    "existing", "nil", "numbered", "t"};
const int backup_values[] = {int(backup_type::none),
                             int(backup_type::none),
                             int(backup_type::simple),
                             int(backup_type::simple),
                             int(backup_type::numbered_existing),
                             int(backup_type::numbered_existing),
                             int(backup_type::numbered),
                             int(backup_type::numbered)};

bool same_inode(const struct stat &a, const struct stat &b)
{
    // Inode numbers are unique only within one file system, so the device must match too.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether dest, one file with source when links are followed, may still be
// replaced by a copy of source.
bool may_replace(operating_system &os, const std::string &source, const struct stat &source_st,
                 const std::string &dest, const struct stat &dest_st, bool backups)
{
    if (!same_inode(source_st, dest_st))
        return true;
    struct stat s, d;
    // lstat looks at the names themselves: up to here source and dest are one file, but perhaps
    // through a symbolic link.
    if (os.lstat(source.c_str(), s) != 0 || os.lstat(dest.c_str(), d) != 0)
        return true;
    // True for one path spelled in two ways and also for two hard links; same_name tells these
    // apart by folder and last component.
    bool same_entry = same_inode(s, d);
    // Names whose folders cannot be told apart count as the same name.
    auto same_name = [&] {
        struct stat a, b;
        if (os.stat(dir_name(source).c_str(), a) != 0 || os.stat(dir_name(dest).c_str(), b) != 0)
            return true;
        return same_inode(a, b) && base_name(source) == base_name(dest);
    };
    // Taking dest away removes just a link, not the file that both lead to.
    if (S_ISLNK(s.st_mode) && S_ISLNK(d.st_mode))
        return true;
    // A backup renames the file, so its data stays; only one and the same name is refused.
    if (backups)
        return !(same_entry && same_name());
    // Without a backup dest is unlinked. That is fine for a link or for one of two hard links.
    // With source a link to the plain file dest it is refused, since the unlink would leave source
    // leading nowhere.
    return S_ISLNK(d.st_mode) || (same_entry && !same_name());
}

// Owns a descriptor, so that every early return closes it; a negative one, from a failed open, is
// left alone. The operating_system must outlive it.
class descriptor
{
  public:
    descriptor(operating_system &os, int fd) : os_(os), fd_(fd) {}
    ~descriptor()
    {
        if (fd_ >= 0)
            os_.close(fd_);
    }
    int get() const { return fd_; }
    // Closes it now: false when the close failed.
    bool close()
    {
        // fd_ is cleared first, so the destructor does not close the number again, even after a
        // failed close.
        int fd = fd_;
        fd_ = -1;
        return os_.close(fd) == 0;
    }

  private:
    operating_system &os_;
    int fd_;
};

bool all_zero(const char *p, size_t n)
{
    return std::all_of(p, p + n, [](char c) { return c == 0; });
}

// Expects dest to be gone already. Closes in itself on success; after an error the caller's
// descriptor object does it.
int copy_data(operating_system &os, descriptor &in, const struct stat &source_st,
              const std::string &source, const std::string &dest, const copy_settings &settings)
{
    // O_EXCL makes the open fail if anything, even a symbolic link, has taken the name meanwhile,
    // rather than write into it.
    descriptor out(os, os.open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL, settings.new_file_mode));
    if (out.get() < 0) {
        error(0, errno, tr(msg::cannot_create_regular), quote(dest));
        return 1;
    }
    struct stat out_st;
    if (os.fstat(out.get(), out_st) != 0) {
        error(0, errno, tr(msg::cannot_fstat), quote(dest));
        return 1;
    }
    size_t block = out_st.st_blksize < 1 ? 512 : size_t(out_st.st_blksize);
    // st_blocks counts units of 512 bytes: a source of 1048576 bytes needs 2048 of them, so fewer
    // means it has holes. A source under 512 bytes gives 0 on the right and is never taken as
    // sparse.
    bool holes = settings.sparse == SPARSE_ALWAYS ||
                 (settings.sparse == SPARSE_AUTO && S_ISREG(out_st.st_mode) &&
                  S_ISREG(source_st.st_mode) && source_st.st_blocks < source_st.st_size / 512);

    std::vector<char> buffer(block);
    off_t total = 0;
    // A seek alone does not lengthen a file. If the last block was skipped, one byte is written
    // past the end and cut off again: for 8192 zero bytes the file grows to 8193 and is truncated
    // to total, 8192.
    bool ends_in_hole = false;
    for (;;) {
        ssize_t n = os.read(in.get(), buffer.data(), block);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error(0, errno, tr(msg::reading), quote(source));
            return 1;
        }
        if (n == 0)
            break;
        total += n;
        if (holes && all_zero(buffer.data(), size_t(n))) {
            if (os.seek(out.get(), n, SEEK_CUR) < 0) {
                error(0, errno, tr(msg::cannot_lseek), quote(dest));
                return 1;
            }
            ends_in_hole = true;
        } else {
            if (full_write(os, out.get(), buffer.data(), size_t(n)) != n) {
                error(0, errno, tr(msg::writing), quote(dest));
                return 1;
            }
            ends_in_hole = false;
        }
    }
    // A hole at the end: the file still gets its whole length.
    if (ends_in_hole &&
        (full_write(os, out.get(), "", 1) != 1 || os.truncate(out.get(), total) != 0)) {
        error(0, errno, tr(msg::writing), quote(dest));
        return 1;
    }
    if (!in.close()) {
        error(0, errno, tr(msg::closing), quote(source));
        return 1;
    }
    // Closed by hand because some file systems report a failed write only at the close, and the
    // destructor drops that result.
    if (!out.close()) {
        error(0, errno, tr(msg::closing), quote(dest));
        return 1;
    }
    return 0;
}

std::string with_suffix(operating_system &os, const std::string &dest, const std::string &suffix)
{
    std::string base = base_name(dest);
    // Names up to 14 bytes are allowed on every POSIX system, so the limit need not be asked for.
    if (base.size() + suffix.size() < 15)
        return dest + suffix;
    long limit = os.name_max(dir_name(dest).c_str());
    if (limit < 1)
        limit = 255;
    if (base.size() + suffix.size() <= size_t(limit))
        return dest + suffix;
    std::string front = dest.substr(0, dest.size() - base.size());
    // The whole suffix gives way to a single "~". With a limit of 255, a base of 255 bytes and
    // ".~1~", the result is the first 254 bytes and "~".
    return front + base.substr(0, std::min(base.size(), size_t(limit) - 1)) + "~";
}

// N of a name base.~N~, 0 for any other name.
unsigned long backup_number(const std::string &name, const std::string &base)
{
    // The 4 is ".~", at least one digit and "~". For base "f", "f.~12~" gives 12, while "f.~~" is
    // too short.
    if (name.size() < base.size() + 4 || name.compare(0, base.size(), base) != 0 ||
        name.compare(base.size(), 2, ".~") != 0 || name.back() != '~')
        return 0;
    unsigned long n = 0;
    for (size_t i = base.size() + 2; i + 1 < name.size(); ++i) {
        char c = name[i];
        if (c < '0' || c > '9')
            return 0;
        // The cap keeps a long run of digits from overflowing a 64-bit value: the next step stays
        // near ten times the cap.
        n = std::min<unsigned long>(n * 10 + unsigned(c - '0'), 1000000000UL);
    }
    return n;
}

} // namespace

std::string backup_name(operating_system &os, const std::string &dest, backup_type type)
{
    if (type == backup_type::simple)
        return with_suffix(os, dest, simple_backup_suffix);
    std::string base = base_name(dest);
    // Gaps are not filled: beside f.~1~ and f.~3~ the next backup is f.~4~. A folder that cannot
    // be listed counts as having no numbered backups, which gives .~1~ for numbered and the simple
    // suffix for numbered_existing.
    unsigned long highest = 0;
    std::vector<std::string> names;
    if (os.list_directory(dir_name(dest).c_str(), names) == 0)
        for (const std::string &name : names)
            highest = std::max(highest, backup_number(name, base));
    if (type == backup_type::numbered || highest > 0)
        return with_suffix(os, dest, ".~" + std::to_string(highest + 1) + "~");
    return with_suffix(os, dest, simple_backup_suffix);
}

backup_type get_backup_type(const char *context, const char *word, void (*failure)())
{
    if (!word || !*word) {
        word = std::getenv("VERSION_CONTROL");
        if (!word || !*word)
            return backup_type::numbered_existing;
        // A complaint about a bad word then names the variable it came from.
        context = msg::version_control_variable;
    }
    return backup_type(xargmatch(context, word, backup_words, backup_values,
                                 sizeof backup_words / sizeof *backup_words, failure));
}

int unbackup(operating_system &os, const std::string &backup, const std::string &dest, bool verbose)
{
    // The rename also replaces a partly written dest.
    if (os.rename(backup.c_str(), dest.c_str()) != 0) {
        error(0, errno, tr(msg::cannot_unbackup), quote(dest));
        return 1;
    }
    if (verbose)
        std::printf(tr(msg::unbackup), quote_n(0, backup), quote_n(1, dest));
    return 0;
}

int copy(operating_system &os, const std::string &source, const std::string &dest,
         const copy_settings &settings, std::string *backup_made)
{
    // A value outside the enumeration is a caller's error and stops the program before any file is
    // touched.
    switch (settings.backup) {
    case backup_type::none:
    case backup_type::simple:
    case backup_type::numbered_existing:
    case backup_type::numbered:
        break;
    default:
        std::abort();
    }
    if (settings.sparse != SPARSE_NEVER && settings.sparse != SPARSE_AUTO &&
        settings.sparse != SPARSE_ALWAYS)
        std::abort();
    // Cleared early and set only at the end, so it stays empty after a failure and when no backup
    // was made.
    if (backup_made)
        backup_made->clear();

    struct stat source_st, dest_st;
    if (os.stat(source.c_str(), source_st) != 0) {
        error(0, errno, tr(msg::cannot_stat), quote(source));
        return 1;
    }
    bool dest_exists = true;
    if (os.stat(dest.c_str(), dest_st) != 0) {
        if (errno != ENOENT) {
            error(0, errno, tr(msg::cannot_stat), quote(dest));
            return 1;
        }
        dest_exists = false;
    }
    if (dest_exists) {
        if (!may_replace(os, source, source_st, dest, dest_st,
                         settings.backup != backup_type::none)) {
            error(0, 0, tr(msg::same_file), quote_n(0, source), quote_n(1, dest));
            return 1;
        }
        // stat follows links, so a link to a directory is refused as well.
        if (S_ISDIR(dest_st.st_mode)) {
            error(0, 0, tr(msg::cannot_overwrite_directory), quote(dest));
            return 1;
        }
    }

    // The source is opened before the destination is touched: one that
    // cannot be read leaves the old destination as it was.
    descriptor in(os, os.open(source.c_str(), O_RDONLY));
    if (in.get() < 0) {
        error(0, errno, tr(msg::cannot_open_reading), quote(source));
        return 1;
    }

    std::string backup;
    if (dest_exists) {
        if (settings.backup != backup_type::none) {
            backup = backup_name(os, dest, settings.backup);
            // With suffix "~", copying "f~" to "f" would rename "f" onto the source.
            if (backup == source) {
                error(0, 0, tr(msg::would_destroy_source), quote_n(0, dest), quote_n(1, source));
                return 1;
            }
            if (os.rename(dest.c_str(), backup.c_str()) != 0) {
                // dest vanished since the stat: there is nothing to keep, and the copy goes on
                // without a backup.
                if (errno != ENOENT) {
                    error(0, errno, tr(msg::cannot_backup), quote(dest));
                    return 1;
                }
                backup.clear();
            }
        } else if (os.unlink(dest.c_str()) != 0 && errno != ENOENT) {
            error(0, errno, tr(msg::cannot_remove), quote(dest));
            return 1;
        }
    }

    if (settings.verbose) {
        std::printf(tr(msg::copied), quote_n(0, source), quote_n(1, dest));
        if (!backup.empty())
            std::printf(tr(msg::copied_backup), quote_n(2, backup));
        std::putchar('\n');
    }

    if (copy_data(os, in, source_st, source, dest, settings) != 0) {
        // Its result is not needed: it prints its own error, and the copy has failed either way.
        if (!backup.empty())
            unbackup(os, backup, dest, settings.verbose);
        return 1;
    }
    if (settings.keep_times) {
        // Taken from the stat made before reading, so the access time is not the one this copy
        // caused. Set after copy_data has closed dest, as writing would change them again; a
        // failure is reported but the copy still counts as done.
        const struct timespec times[2] = {source_st.st_atim, source_st.st_mtim};
        if (os.set_times(dest.c_str(), times) != 0)
            error(0, errno, tr(msg::preserving_times), quote(dest));
    }
    if (backup_made)
        *backup_made = backup;
    return 0;
}

} // namespace coppice
