// Stand-in: the diskette writer and the backup MBR diskette are not built
// yet.  Each changes nothing and ends with failure.
#include "setup.h"

namespace winsetup
{

DWORD WINAPI DisketteWriterThread(void *)
{
    return 1;
}

DWORD WINAPI BackupDisketteThread(void *)
{
    return 1;
}

} // namespace winsetup
