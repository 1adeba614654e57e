// The calls themselves, for an i386 system with a Linux 2.4 kernel: bdflush
// is system call 134 there (another call on other machines).
#include "bdflush.h"

#include <sys/syscall.h>
#include <unistd.h>

#if !defined(__i386__)
#error "bdflush is system call 134 on i386 Linux 2.4 only"
#endif

int kernel_bdflush(int function, long data)
{
    return int(syscall(134, function, data));
}

void kernel_sync()
{
    sync();
}
