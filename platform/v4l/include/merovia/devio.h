// The device-I/O seam of the TV viewer and its tools: open, close, ioctl,
// mmap, munmap and read on device paths, answering like the system calls
// (-1 or MAP_FAILED with errno set on failure).
//
// Without the environment variable MEROVIA_MACHINE these are the system
// calls.  When it names an emulated-machine description (see README.md),
// every path goes to that machine's emulated devices instead and none
// reaches the system: a path the machine does not have, or an empty one,
// gives ENOENT.  The choice is made at the first call of the process.
//
// Callers: the viewer's device classes (video, mixer, sound capture) and
// tunerprep, from any thread.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace devio
{

int open(const char *path, int flags);
int close(int fd);
int ioctl(int fd, unsigned long request, void *arg);
void *mmap(void *addr, std::size_t length, int prot, int flags, int fd, off_t offset);
int munmap(void *addr, std::size_t length);
ssize_t read(int fd, void *buffer, std::size_t count);

// True when the devices of this process are emulated.
bool emulated();

} // namespace devio
