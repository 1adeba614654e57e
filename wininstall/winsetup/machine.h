// The machine under the setup program: sector 0 of the physical drives and
// of a diskette, the shell's format dialog and the reboot request.  The
// shipped program links the Windows devices (machine_win32.cpp); the test
// link (machine_images.cpp) has image files in their place.
#pragma once

#include "start_texts.h"

#include <windows.h>

namespace winsetup
{
namespace machine
{

// Sector 0 of "\\.\PHYSICALDRIVE<drive>": the bytes read, or -1 when the
// drive cannot be opened or read.
long ReadDriveSector(unsigned drive, uint8_t *buffer);

// A diskette device ("\\.\A:"), open for reading and writing.  On failure
// the functions leave the system error set.
struct Diskette;
Diskette *OpenDiskette(char letter);
// Sectors of the medium in the drive; 0 when it is no diskette medium.
unsigned DisketteSectors(Diskette *diskette);
bool ReadDisketteSector(Diskette *diskette, Sector *sector);
bool WriteDisketteSector(Diskette *diskette, const Sector &sector);
void CloseDiskette(Diskette *diskette);

// The shell's format dialog for drive 0 (A:), 1 (B:) ...; its result.
DWORD FormatDrive(HWND owner, unsigned drive);
// Asks Windows to reboot (reboot flag only).
bool RequestReboot();

} // namespace machine
} // namespace winsetup
