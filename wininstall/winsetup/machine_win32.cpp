// The Windows devices under the setup program.
#include "machine.h"

#include <winioctl.h>

#include <cstdio>
#include <shlobj.h>

namespace winsetup
{
namespace machine
{

struct Diskette {
    HANDLE handle;
};

long ReadDriveSector(unsigned drive, uint8_t *buffer)
{
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\PHYSICALDRIVE%u", drive);
    HANDLE disk = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_NO_BUFFERING, nullptr);
    if (disk == INVALID_HANDLE_VALUE)
        return -1;
    // Unbuffered reads want a sector-aligned buffer.
    void *aligned = VirtualAlloc(nullptr, kSectorSize, MEM_COMMIT, PAGE_READWRITE);
    DWORD got = 0;
    const bool read = aligned && ReadFile(disk, aligned, kSectorSize, &got, nullptr);
    if (read)
        CopyMemory(buffer, aligned, got);
    if (aligned)
        VirtualFree(aligned, 0, MEM_RELEASE);
    CloseHandle(disk);
    return read ? long(got) : -1;
}

Diskette *OpenDiskette(char letter)
{
    char name[] = "\\\\.\\A:";
    name[4] = letter;
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return new Diskette{handle};
}

unsigned DisketteSectors(Diskette *diskette)
{
    DISK_GEOMETRY geometry{};
    DWORD got = 0;
    if (!DeviceIoControl(diskette->handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry,
                         sizeof geometry, &got, nullptr))
        return 0;
    if (geometry.MediaType == FixedMedia || geometry.MediaType == RemovableMedia ||
        geometry.MediaType == Unknown || geometry.BytesPerSector != kSectorSize)
        return 0;
    return unsigned(geometry.Cylinders.QuadPart * geometry.TracksPerCylinder *
                    geometry.SectorsPerTrack);
}

bool ReadDisketteSector(Diskette *diskette, Sector *sector)
{
    DWORD got = 0;
    SetFilePointer(diskette->handle, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(diskette->handle, sector->data(), kSectorSize, &got, nullptr))
        return false;
    if (got != kSectorSize) {
        SetLastError(ERROR_HANDLE_EOF); // a short medium reads as its end
        return false;
    }
    return true;
}

bool WriteDisketteSector(Diskette *diskette, const Sector &sector)
{
    DWORD put = 0;
    SetFilePointer(diskette->handle, 0, nullptr, FILE_BEGIN);
    return WriteFile(diskette->handle, sector.data(), kSectorSize, &put, nullptr) &&
           put == kSectorSize && FlushFileBuffers(diskette->handle);
}

void CloseDiskette(Diskette *diskette)
{
    CloseHandle(diskette->handle);
    delete diskette;
}

DWORD FormatDrive(HWND owner, unsigned drive)
{
    return SHFormatDrive(owner, drive, SHFMT_ID_DEFAULT, 0);
}

bool RequestReboot()
{
    return ExitWindowsEx(EWX_REBOOT, 0);
}

} // namespace machine
} // namespace winsetup
