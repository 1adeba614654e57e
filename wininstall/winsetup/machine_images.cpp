// The machine of the setup program's test link: the devices are image
// files that the environment names, and every other device is missing.
//   MEROVIA_DISK<n>           image of physical drive n (a Windows path)
//   MEROVIA_DISKETTE_<L>      image of the diskette in drive L; its size
//                             gives the medium (1.44 MB, 720 KB, ...)
//   MEROVIA_MACHINE_LOG       "format <L>:" and "reboot" lines appended
//   MEROVIA_FORMAT_RESULT     what the format dialog answers (default -2)
//   MEROVIA_REBOOT_FAILS      set: the reboot request fails
#include "machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace winsetup
{
namespace machine
{

namespace
{

void logLine(const std::string &line)
{
    const char *log = std::getenv("MEROVIA_MACHINE_LOG");
    if (!log)
        return;
    if (std::FILE *f = std::fopen(log, "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

} // namespace

struct Diskette {
    HANDLE handle;
};

long ReadDriveSector(unsigned drive, uint8_t *buffer)
{
    const char *image = std::getenv(("MEROVIA_DISK" + std::to_string(drive)).c_str());
    if (!image)
        return -1;
    HANDLE disk = CreateFileA(image, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (disk == INVALID_HANDLE_VALUE)
        return -1;
    DWORD got = 0;
    const bool read = ReadFile(disk, buffer, kSectorSize, &got, nullptr);
    CloseHandle(disk);
    return read ? long(got) : -1;
}

Diskette *OpenDiskette(char letter)
{
    const char *image = std::getenv((std::string("MEROVIA_DISKETTE_") + letter).c_str());
    if (!image) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE handle = CreateFileA(image, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return new Diskette{handle};
}

unsigned DisketteSectors(Diskette *diskette)
{
    switch (GetFileSize(diskette->handle, nullptr)) {
    case 368640:
        return 720;
    case 737280:
        return 1440;
    case 1228800:
        return 2400;
    case 1474560:
        return 2880;
    case 2949120:
        return 5760;
    }
    return 0;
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
           put == kSectorSize;
}

void CloseDiskette(Diskette *diskette)
{
    CloseHandle(diskette->handle);
    delete diskette;
}

DWORD FormatDrive(HWND, unsigned drive)
{
    logLine(std::string("format ") + char('A' + drive) + ":");
    const char *result = std::getenv("MEROVIA_FORMAT_RESULT");
    return result ? DWORD(std::atol(result)) : DWORD(-2);
}

bool RequestReboot()
{
    logLine("reboot");
    return std::getenv("MEROVIA_REBOOT_FAILS") == nullptr;
}

} // namespace machine
} // namespace winsetup
