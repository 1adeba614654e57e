// The wizard's one seam to the system for what a test cannot arrange on
// the machine it runs on: the file-system name of a volume, the attributes
// and the compression of a new directory, and the two free-space calls.
// Every other call goes to the system directly.  The defaults are the
// system's own functions; tests replace members and restore them with
// ResetSystem.  Read on the main thread and on worker threads alike.
#pragma once

#include <windows.h>

namespace vantor
{

using FreeSpaceExCall = BOOL(WINAPI *)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

struct System {
    BOOL(WINAPI *getVolumeInformation)
    (LPCSTR root, LPSTR name, DWORD name_size, LPDWORD serial, LPDWORD max_component, LPDWORD flags,
     LPSTR file_system, DWORD file_system_size);
    DWORD(WINAPI *getFileAttributes)(LPCSTR path);
    BOOL(WINAPI *deviceIoControl)
    (HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
     LPDWORD returned, LPOVERLAPPED overlapped);
    // The extended free-space call, looked up in the system at run time;
    // null when the system has none.
    FreeSpaceExCall (*findFreeSpaceEx)();
    BOOL(WINAPI *getDiskFreeSpace)
    (LPCSTR root, LPDWORD sectors_per_cluster, LPDWORD bytes_per_sector, LPDWORD free_clusters,
     LPDWORD total_clusters);
};

System &TheSystem();
void ResetSystem();

} // namespace vantor
