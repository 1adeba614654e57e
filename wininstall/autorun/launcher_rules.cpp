/*
 * Decides, without calling Windows, where the installation files go, whether the disk has room and
 * which files are copied; installStart asks in that order and does the disk work itself.
 */
#include "launcher_rules.h"

#include <cctype>
#include <cstring>

namespace autorun
{

namespace
{

bool sameDrive(const std::string &path, const std::string &drive)
{
    return path.size() >= 2 && drive.size() >= 2 && path[1] == ':' && drive[1] == ':' &&
           std::toupper(static_cast<unsigned char>(path[0])) ==
               std::toupper(static_cast<unsigned char>(drive[0]));
}

} // namespace

TempFolder ChooseTempFolder(const std::string &temp, const std::string &cd_drive,
                            const std::string &windows_dir)
{
    TempFolder folder;
    // 259 characters are MAX_PATH without the ending null: a temp of 251 plus the 8 of \MRVBoot
    // fits, 252 does not.
    if (temp.size() + std::strlen(kBootFolder) > 259) {
        folder.check = TempCheck::kTooLong;
        return folder;
    }
    folder.dir = temp;
    if (sameDrive(temp, cd_drive))
        folder.dir = windows_dir.substr(0, 3);
    if (!folder.dir.empty() && folder.dir.back() == '\\')
        folder.dir.pop_back();
    // \\server\tmp ends here. dir stays filled, so a caller has to look at check first.
    if (folder.dir.size() < 2 || folder.dir[1] != ':')
        folder.check = TempCheck::kNoDrive;
    return folder;
}

bool EnoughFreeSpace(uint64_t free_bytes)
{
    return free_bytes > (uint64_t(1) << 20);
}

std::vector<InstallFile> InstallFiles(const wininstall::WindowsFamily &family)
{
    if (family.nt)
        return {{"\\winutils", "zimage"},       {"\\winutils", "initrd.img"},
                {"\\winutils", "winsetup.exe"}, {"\\winutils", "mrvldr.exe"},
                {"\\winutils", "mrvldr.sys"},   {"\\winutils", "bootmenu.exe"},
                {"\\winutils", "bootsect.sys"}, {"\\winutils", "mbr.sys"},
                {"\\winutils", "mouse.com"},    {"\\winutils", "mbrundo.exe"}};
    return {{"\\winutils", "zimage"},
            {"\\winutils", "initrd.img"},
            {"\\winutils", "winsetup.exe"},
            {"\\dosutils", "loadlin.exe"}};
}

} // namespace autorun
