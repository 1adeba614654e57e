/*
 * Each call first asks one shared counter whether its turn to fail has come; if so it reports
 * failure with EIO and the real system is not touched, otherwise it passes through to real_system.
 * Only close does its real work before asking. The count runs over all kinds of call together in
 * the order they are made, so a fail number points at one moment in a run and not at one kind of
 * call.
 */
#include "failing_system.h"

#include <cerrno>

// Counts the call and sets errno when it is the chosen one. With a fail number of 3, calls 1 and 2
// pass, 3 fails and 4 onwards pass again, so the caller's clean-up after the failure runs on a
// working system.
bool failing_system::fail_now()
{
    // Counting comes before comparing, so the first call is number 1 and a fail number of 0 is
    // never met.
    if (++calls_ != fail_call_)
        return false;
    errno = EIO;
    return true;
}

int failing_system::open(const char *name, int flags, mode_t mode)
{
    return fail_now() ? -1 : real_system::open(name, flags, mode);
}

// A close that fails has still let the descriptor go, as the system's does.
int failing_system::close(int fd)
{
    int result = real_system::close(fd);
    // Asked after the real close, so that EIO is what the caller finds in errno.
    return fail_now() ? -1 : result;
}

ssize_t failing_system::read(int fd, void *buffer, size_t count)
{
    // A failed read leaves both the buffer and the file position as they were.
    return fail_now() ? -1 : real_system::read(fd, buffer, count);
}

ssize_t failing_system::write(int fd, const void *buffer, size_t count)
{
    // Nothing at all is written on failure; a short write is not imitated.
    return fail_now() ? -1 : real_system::write(fd, buffer, count);
}

off_t failing_system::seek(int fd, off_t offset, int whence)
{
    return fail_now() ? -1 : real_system::seek(fd, offset, whence);
}

int failing_system::truncate(int fd, off_t length)
{
    return fail_now() ? -1 : real_system::truncate(fd, length);
}

int failing_system::fstat(int fd, struct stat &status)
{
    return fail_now() ? -1 : real_system::fstat(fd, status);
}

int failing_system::stat(const char *name, struct stat &status)
{
    return fail_now() ? -1 : real_system::stat(name, status);
}

int failing_system::lstat(const char *name, struct stat &status)
{
    return fail_now() ? -1 : real_system::lstat(name, status);
}

int failing_system::unlink(const char *name)
{
    return fail_now() ? -1 : real_system::unlink(name);
}

int failing_system::rename(const char *from, const char *to)
{
    // On failure both names keep what they had, as if the rename had not been tried.
    return fail_now() ? -1 : real_system::rename(from, to);
}

int failing_system::mkdir(const char *name, mode_t mode)
{
    return fail_now() ? -1 : real_system::mkdir(name, mode);
}

int failing_system::chdir(const char *name)
{
    return fail_now() ? -1 : real_system::chdir(name);
}

int failing_system::fchdir(int fd)
{
    return fail_now() ? -1 : real_system::fchdir(fd);
}

int failing_system::chmod(const char *name, mode_t mode)
{
    return fail_now() ? -1 : real_system::chmod(name, mode);
}

int failing_system::chown(const char *name, uid_t owner, gid_t group)
{
    return fail_now() ? -1 : real_system::chown(name, owner, group);
}

int failing_system::set_times(const char *name, const struct timespec times[2])
{
    return fail_now() ? -1 : real_system::set_times(name, times);
}

const void *failing_system::map(int fd, size_t length)
{
    // Null, not -1, is how this call reports failure.
    return fail_now() ? nullptr : real_system::map(fd, length);
}

int failing_system::unmap(const void *address, size_t length)
{
    return fail_now() ? -1 : real_system::unmap(address, length);
}

int failing_system::list_directory(const char *name, std::vector<std::string> &names)
{
    // names is not even cleared on failure, just as when the directory cannot be opened.
    return fail_now() ? -1 : real_system::list_directory(name, names);
}

long failing_system::name_max(const char *directory)
{
    // errno is EIO here, which sets this -1 apart from the -1 with errno 0 of a directory without
    // a limit.
    return fail_now() ? -1 : real_system::name_max(directory);
}

pid_t failing_system::start(const char *program, char *const argv[], const char *cannot_run)
{
    // No child is made on failure, so there is nothing to wait for.
    return fail_now() ? -1 : real_system::start(program, argv, cannot_run);
}

pid_t failing_system::wait(pid_t child, int &status)
{
    // On failure status is not filled in and the child has not been collected.
    return fail_now() ? -1 : real_system::wait(child, status);
}
