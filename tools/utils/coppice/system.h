// Every call that the coppice routines and their programs make of the
// operating system goes through this interface: file calls, directory
// walking, the file-name length query and the start of an outside program.
// Calls answer like the system calls they stand for (-1 with errno set on
// failure).  real_system is the machine itself; the tests put a system in
// front of it that fails one chosen call.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace coppice
{

class operating_system
{
  public:
    virtual ~operating_system() = default;

    virtual int open(const char *name, int flags, mode_t mode = 0) = 0;
    virtual int close(int fd) = 0;
    virtual ssize_t read(int fd, void *buffer, size_t count) = 0;
    virtual ssize_t write(int fd, const void *buffer, size_t count) = 0;
    virtual off_t seek(int fd, off_t offset, int whence) = 0;
    virtual int truncate(int fd, off_t length) = 0;
    virtual int fstat(int fd, struct stat &status) = 0;
    virtual int stat(const char *name, struct stat &status) = 0;  // links followed
    virtual int lstat(const char *name, struct stat &status) = 0; // the name itself
    virtual int unlink(const char *name) = 0;
    virtual int rename(const char *from, const char *to) = 0;
    virtual int mkdir(const char *name, mode_t mode) = 0;
    virtual int chdir(const char *name) = 0;
    virtual int fchdir(int fd) = 0;
    virtual int chmod(const char *name, mode_t mode) = 0;
    virtual int chown(const char *name, uid_t owner, gid_t group) = 0;
    // Access and modification time.
    virtual int set_times(const char *name, const struct timespec times[2]) = 0;
    // The whole of an open file, read-only and shared; null on failure.
    virtual const void *map(int fd, size_t length) = 0;
    virtual int unmap(const void *address, size_t length) = 0;
    // The names in a directory, without "." and "..".
    virtual int list_directory(const char *name, std::vector<std::string> &names) = 0;
    // The longest file name the directory takes; -1 when it cannot tell.
    virtual long name_max(const char *directory) = 0;
    virtual mode_t set_umask(mode_t mask) = 0; // never fails
    // Starts program, found through the search path, with argv; a child
    // that cannot run it prints cannot_run with the system's reason and
    // ends with status 1.
    virtual pid_t start(const char *program, char *const argv[], const char *cannot_run) = 0;
    virtual pid_t wait(pid_t child, int &status) = 0;
};

// The machine this program runs on.
class real_system : public operating_system
{
  public:
    int open(const char *name, int flags, mode_t mode) override;
    int close(int fd) override;
    ssize_t read(int fd, void *buffer, size_t count) override;
    ssize_t write(int fd, const void *buffer, size_t count) override;
    off_t seek(int fd, off_t offset, int whence) override;
    int truncate(int fd, off_t length) override;
    int fstat(int fd, struct stat &status) override;
    int stat(const char *name, struct stat &status) override;
    int lstat(const char *name, struct stat &status) override;
    int unlink(const char *name) override;
    int rename(const char *from, const char *to) override;
    int mkdir(const char *name, mode_t mode) override;
    int chdir(const char *name) override;
    int fchdir(int fd) override;
    int chmod(const char *name, mode_t mode) override;
    int chown(const char *name, uid_t owner, gid_t group) override;
    int set_times(const char *name, const struct timespec times[2]) override;
    const void *map(int fd, size_t length) override;
    int unmap(const void *address, size_t length) override;
    int list_directory(const char *name, std::vector<std::string> &names) override;
    long name_max(const char *directory) override;
    mode_t set_umask(mode_t mask) override;
    pid_t start(const char *program, char *const argv[], const char *cannot_run) override;
    pid_t wait(pid_t child, int &status) override;
};

} // namespace coppice
