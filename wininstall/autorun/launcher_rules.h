// The CD launcher's rules that need no Windows: the temporary folder the
// installation files go to, the free space it needs and the files copied
// for each Windows family.  Plain C++, also built and tested on Linux.
#pragma once

#include "language.h"

#include <cstdint>
#include <string>
#include <vector>

namespace autorun
{

// The folder under the temporary folder that receives the files.
constexpr char kBootFolder[] = "\\MRVBoot";

enum class TempCheck { kOk, kTooLong, kNoDrive };

// The temporary folder T without its trailing backslash, moved to the drive
// of the Windows directory when it lies on the CD drive ("X:").
struct TempFolder {
    TempCheck check = TempCheck::kOk;
    std::string dir;
};
TempFolder ChooseTempFolder(const std::string &temp, const std::string &cd_drive,
                            const std::string &windows_dir);

// More than 1 MiB free is needed.
bool EnoughFreeSpace(uint64_t free_bytes);

// A file copied for the installation: its folder on the CD and its name.
struct InstallFile {
    const char *folder; // "\winutils" or "\dosutils"
    const char *name;
};
std::vector<InstallFile> InstallFiles(const wininstall::WindowsFamily &family);

} // namespace autorun
