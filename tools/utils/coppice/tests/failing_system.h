// The machine's system with one call made to fail, for tests: the call
// numbered fail_call (from 1; 0 fails none) answers -1 with EIO.  Every
// call that can fail counts.
#pragma once

#include "system.h"

// A run with 0 fails nothing and leaves in calls() the number of places where a failure can
// strike; further runs with 1 up to that number reach each in turn. set_umask is not overridden,
// as it cannot fail, and so takes no number.
class failing_system : public coppice::real_system
{
  public:
    // The number is fixed for the life of the object, and counting starts afresh with each new
    // one.
    explicit failing_system(long fail_call) : fail_call_(fail_call) {}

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
    pid_t start(const char *program, char *const argv[], const char *cannot_run) override;
    pid_t wait(pid_t child, int &status) override;

    // Includes the failed call. A total below the fail number means the run ended before the
    // failure came.
    long calls() const { return calls_; }

  private:
    // To be asked exactly once in each override: a second question would use up a number and shift
    // all later ones.
    bool fail_now();

    long fail_call_;
    long calls_ = 0;
};
