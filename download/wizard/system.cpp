/*
 * Keeps one table of system functions for the whole program: TheSystem hands it out by reference,
 * so a replaced member reaches later callers until ResetSystem assigns the defaults again.
 */
#include "system.h"

namespace vantor
{

namespace
{

FreeSpaceExCall lookUpFreeSpaceEx()
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    // Looked up by name, so a system without the function yields null here.
    return kernel ? reinterpret_cast<FreeSpaceExCall>(
                        reinterpret_cast<void *>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")))
                  : nullptr;
}

System systemDefaults()
{
    return System{GetVolumeInformationA, GetFileAttributesA, DeviceIoControl, lookUpFreeSpaceEx,
                  GetDiskFreeSpaceA};
}

System g_system = systemDefaults();

} // namespace

System &TheSystem()
{
    return g_system;
}

void ResetSystem()
{
    g_system = systemDefaults();
}

} // namespace vantor
