// The diskette jobs: a diskette image of the CD written by rawrite.exe, and
// the backup MBR diskette that boots the restorer with the kept sector.
#include "machine.h"
#include "resource.h"
#include "setup.h"

#include <cctype>
#include <cstdio>

namespace winsetup
{

namespace
{

const char kBackupFile[] = "mbrback.dat";
const char kRestoreConfigFile[] = "mrvldr.cfg";

struct ImageTexts {
    const char *image;
    SetupText error, success;
};
const ImageTexts kImageTexts[] = {
    {"boot.img", kTextBootDisketteFailed, kTextBootDisketteReady},
    {"bootnet.img", kTextNetworkDisketteFailed, kTextNetworkDisketteDone},
    {"drivers.img", kTextDriversDisketteFailed, kTextDriversDisketteDone},
    {"pcmciadd.img", kTextPcmciaDisketteFailed, kTextPcmciaDisketteDone},
};

const ImageTexts *textsOf(const std::string &image)
{
    for (const ImageTexts &t : kImageTexts) {
        if (_stricmp(t.image, image.c_str()) == 0)
            return &t;
    }
    return nullptr;
}

bool bootCode(Sector *code)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(IDB_BOOT_SECTOR), "Binary");
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void *bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || SizeofResource(nullptr, found) != kSectorSize) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    CopyMemory(code->data(), bytes, kSectorSize);
    return true;
}

// Steps 2 to 6 of the backup job; false after the error was shown.
bool prepareDiskette(std::string drive)
{
    SetupState &state = Setup();
    auto fail = [](bool disk_context) {
        ShowProgress(false);
        ShowLastError("", disk_context);
        return false;
    };
    // 2.
    if (drive.empty()) {
        const DWORD drives = GetLogicalDrives();
        for (int n = 0; n < 26 && drive.empty(); ++n) {
            const std::string root = std::string(1, char('A' + n)) + ":\\";
            if ((drives & (1u << n)) && GetDriveTypeA(root.c_str()) == DRIVE_REMOVABLE)
                drive = root;
        }
    }
    if (drive.size() < 2 || drive[1] != ':') {
        SetLastError(ERROR_INVALID_DRIVE);
        return fail(false);
    }
    // 3.
    char restore[256] = {};
    LoadStringA(GetModuleHandleA(nullptr), IDS_RESTORE_CONFIG, restore, sizeof restore);
    std::FILE *config = std::fopen(kRestoreConfigFile, "w");
    if (!config)
        return fail(false);
    std::fputs(restore, config);
    if (std::fclose(config) != 0)
        return fail(false);
    // 5.
    const char letter = char(std::toupper(static_cast<unsigned char>(drive[0])));
    if (state.format_drive) {
        ShowProgress(false);
        const DWORD result = machine::FormatDrive(state.owner, unsigned(letter - 'A'));
        if (result == DWORD(-1) || result == DWORD(-3))
            return false;
        ShowProgress(true);
    }
    // 4, 6.  Only sector 0 of a formatted diskette is written.
    Sector code;
    if (!bootCode(&code))
        return fail(false);
    machine::Diskette *device = machine::OpenDiskette(letter);
    if (!device)
        return fail(true);
    Sector sector{};
    const unsigned sectors = machine::DisketteSectors(device);
    if (!machine::ReadDisketteSector(device, &sector)) {
        machine::CloseDiskette(device);
        return fail(false);
    }
    if (sectors == 0 || !IsDisketteBootSector(sector, sectors)) {
        machine::CloseDiskette(device);
        SetLastError(ERROR_INVALID_PARAMETER);
        return fail(true);
    }
    const bool written = machine::WriteDisketteSector(device, WithBootCode(sector, code));
    const DWORD error = GetLastError();
    machine::CloseDiskette(device);
    if (!written) {
        SetLastError(error);
        return fail(true);
    }
    return true;
}

} // namespace

bool WriteMbrBackup(const Sector &sector)
{
    std::FILE *f = std::fopen(kBackupFile, "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(sector.data(), kSectorSize, 1, f) == 1 && std::fflush(f) == 0;
    return std::fclose(f) == 0 && written;
}

bool BackupDiskette(const std::string &drive)
{
    SetupState &state = Setup();
    // 1.
    state.progress_text = Text(kTextCreatingBackup);
    ShowProgress(true);
    if (!prepareDiskette(drive))
        return false;
    // 7.
    const std::string root = drive.empty() ? std::string() : drive.substr(0, 2) + "\\";
    std::string target = root;
    if (target.empty()) {
        const DWORD drives = GetLogicalDrives();
        for (int n = 0; n < 26 && target.empty(); ++n) {
            const std::string r = std::string(1, char('A' + n)) + ":\\";
            if ((drives & (1u << n)) && GetDriveTypeA(r.c_str()) == DRIVE_REMOVABLE)
                target = r;
        }
    }
    for (const char *name : {kRestoreConfigFile, kBackupFile, "mbrundo.exe", "mrvldr.sys",
                             "bootmenu.exe", "mouse.com"}) {
        if (!CopyFileA(name, (target + name).c_str(), FALSE)) {
            ShowProgress(false);
            ShowText(FormatText(Text(kTextCannotCopy), name), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    // 8.
    ShowProgress(false);
    ShowText(kTextBackupDone, MB_OK | MB_ICONINFORMATION);
    return true;
}

DWORD WINAPI BackupDisketteThread(void *)
{
    return BackupDiskette(Setup().drive_text) ? 0 : 1;
}

DWORD WINAPI DisketteWriterThread(void *)
{
    SetupState &state = Setup();
    // 1.
    char cwd[MAX_PATH] = {};
    if (!GetCurrentDirectoryA(MAX_PATH, cwd)) {
        ShowText(kTextNoCurrentDir, MB_OK | MB_ICONERROR);
        return 1;
    }
    if (cwd[1] != ':') {
        ShowText(kTextNoDriveInCurrentDir, MB_OK | MB_ICONERROR);
        return 1;
    }
    const std::string drive(cwd, 2);
    // 2.
    std::string tool = drive + "\\dosutils\\rawrite.exe";
    if (!FileExists(tool, false)) {
        tool = "rawrite.exe";
        if (!FileExists(tool, true))
            return 1;
    }
    // 3.
    std::string image;
    if (!FindDisketteImage(drive, state.image_name, &image))
        return 1;
    // 4.
    const ImageTexts *texts = textsOf(state.image_name);
    ShowProgress(true);
    bool fallback = false;
    DWORD code = 0;
    const bool started = RunHidden({tool, "-f", image, "-d", state.drive_text.substr(0, 1), "-n"},
                                   {}, &fallback, &code);
    ShowProgress(false);
    // 5.
    if (!started || code != 0) {
        if (texts)
            ShowText(texts->error, MB_OK | MB_ICONERROR);
        return 1;
    }
    if (texts && texts->success == kTextBootDisketteReady) {
        state.reboot_diskette_mode = true;
        if (RunRebootDialog() == IDOK)
            RebootWindows();
        state.reboot_diskette_mode = false;
    } else if (texts) {
        ShowText(texts->success, MB_OK | MB_ICONINFORMATION);
    }
    return 0;
}

} // namespace winsetup
