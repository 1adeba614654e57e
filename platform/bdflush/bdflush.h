// The kernel's buffer-flush call and sync, as the update daemon makes them:
// bdflush(function, data) of Linux 2.4 (0 or more on success, -1 with errno
// set on failure) and sync().  On a Linux 2.4 system these are the system
// calls themselves; the host build links the stand-in in standin/, since
// this machine's kernel has no such call.
#pragma once

int kernel_bdflush(int function, long data);
void kernel_sync();
