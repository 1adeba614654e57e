/*
 * Most methods hand their arguments straight to the system call of the same purpose and return its
 * answer with errno as the system left it, so an interrupted or short call is the caller's to deal
 * with. The others adapt a result to the interface: a failed mapping becomes null, a directory
 * stream becomes a list of names, and a fork and an exec become one start whose process id is
 * later given to wait. The class holds no state; descriptors, mappings and children belong to the
 * caller.
 */
#include "system.h"

#include <cerrno>
#include <dirent.h>
#include <error.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace coppice
{

int real_system::open(const char *name, int flags, mode_t mode)
{
    // O_CLOEXEC is added to whatever the caller asks, so a program run by start does not inherit
    // the descriptors opened here.
    return ::open(name, flags | O_CLOEXEC, mode);
}
int real_system::close(int fd)
{
    return ::close(fd);
}
ssize_t real_system::read(int fd, void *buffer, size_t count)
{
    return ::read(fd, buffer, count);
}
ssize_t real_system::write(int fd, const void *buffer, size_t count)
{
    return ::write(fd, buffer, count);
}
off_t real_system::seek(int fd, off_t offset, int whence)
{
    return ::lseek(fd, offset, whence);
}
int real_system::truncate(int fd, off_t length)
{
    return ::ftruncate(fd, length);
}
int real_system::fstat(int fd, struct stat &status)
{
    return ::fstat(fd, &status);
}
int real_system::stat(const char *name, struct stat &status)
{
    return ::stat(name, &status);
}
int real_system::lstat(const char *name, struct stat &status)
{
    return ::lstat(name, &status);
}
int real_system::unlink(const char *name)
{
    return ::unlink(name);
}
int real_system::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}
int real_system::mkdir(const char *name, mode_t mode)
{
    return ::mkdir(name, mode);
}
int real_system::chdir(const char *name)
{
    return ::chdir(name);
}
int real_system::fchdir(int fd)
{
    return ::fchdir(fd);
}
int real_system::chmod(const char *name, mode_t mode)
{
    return ::chmod(name, mode);
}
int real_system::chown(const char *name, uid_t owner, gid_t group)
{
    return ::chown(name, owner, group);
}
int real_system::set_times(const char *name, const struct timespec times[2])
{
    // Flags of 0 follow a symbolic link to its target; a relative name counts from the working
    // directory that chdir and fchdir move.
    return ::utimensat(AT_FDCWD, name, times, 0);
}

const void *real_system::map(int fd, size_t length)
{
    // A length of 0 is refused by mmap with EINVAL, so an empty file gives null here and needs its
    // own path in the caller.
    void *p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    // MAP_FAILED is not the null pointer, so it has to be translated for callers that test for
    // null.
    return p == MAP_FAILED ? nullptr : p;
}
int real_system::unmap(const void *address, size_t length)
{
    return ::munmap(const_cast<void *>(address), length);
}

int real_system::list_directory(const char *name, std::vector<std::string> &names)
{
    DIR *dir = ::opendir(name);
    if (!dir)
        return -1;
    // Cleared only once the directory is open: a failed opendir leaves the caller's list as it
    // was, while a failed readdir leaves the names read so far.
    names.clear();
    // readdir returns null both at the end and on an error; only errno, set to 0 beforehand, tells
    // them apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        std::string n = entry->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    // Kept aside because closedir may change errno, which decides the result and is handed on to
    // the caller.
    int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0 ? 0 : -1;
}

long real_system::name_max(const char *directory)
{
    // pathconf also returns -1 when there is no limit and then leaves errno alone, so an errno
    // still 0 means "no limit" and not a failure.
    errno = 0;
    return ::pathconf(directory, _PC_NAME_MAX);
}

mode_t real_system::set_umask(mode_t mask)
{
    // The answer is the previous mask, which a caller needs in order to put it back.
    return ::umask(mask);
}

// The parent gets the child's id, or -1 when fork fails. A program that cannot be run still gives
// a valid id; that failure shows only in the status from wait.
pid_t real_system::start(const char *program, char *const argv[], const char *cannot_run)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(program, argv);
        // Reached only when execvp has failed, since it does not return otherwise; errno still
        // holds its reason.
        error(0, errno, "%s", cannot_run);
        ::_exit(1);
    }
    return pid;
}

pid_t real_system::wait(pid_t child, int &status)
{
    // Blocks until the child ends. status is the raw word of waitpid, to be read with WIFEXITED
    // and WEXITSTATUS: an exit with 1 is not stored as plain 1.
    return ::waitpid(child, &status, 0);
}

} // namespace coppice
