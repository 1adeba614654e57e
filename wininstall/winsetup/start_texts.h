// What the installation start and the diskette jobs write that needs no
// Windows: the default video mode, the boot-manager configuration per mode,
// the start files of Windows 9x, the backup diskette's configuration and
// boot sector, and the table of MBR snapshots that finds the sector the
// boot-manager installer changed.
//
// Plain C++, called from the installation worker and the diskette job
// threads (one at a time); also built and tested on Linux.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace winsetup
{

constexpr int kVideoModeCount = 14;
constexpr int kTextVideoMode = 13;

// The list text of video mode 1..14 (modes 6, 13 and 14 take a text of the
// message table: the interlaced word, "Text Mode", "Recovery Console").
std::string VideoModeRow(int mode, const std::string &interlaced, const std::string &text_mode,
                         const std::string &recovery);

// The mode that fits the screen: width in pixels, refresh rate in Hz; the
// text mode when the display settings could not be read.
int DefaultVideoMode(bool readable, int width, int refresh);

// "mrvldr.conf" for the mode, each line ended by eol.
std::string LoaderConfig(int videomode, const char *eol = "\n");

// The start files of Windows 9x.  dir is the installation directory in its
// short (8.3) form, e.g. "C:\MEROVIA~1"; the attributes are those of the
// user's autoexec.bat and config.sys before they were put aside.
struct KeptAttributes {
    bool hidden = false, system = false, read_only = false;
};
std::string StartAutoexec(const std::string &dir, const char *eol = "\r\n");
std::string StartBatch(const std::string &dir, int videomode, KeptAttributes autoexec,
                       KeptAttributes config, const char *eol = "\r\n");

// The backup diskette's boot-manager configuration (string resource 1).
extern const char kRestoreConfig[];

constexpr size_t kSectorSize = 512;
using Sector = std::array<uint8_t, kSectorSize>;

// True when sector 0 of a diskette of total_sectors sectors holds a FAT12
// parameter block for that medium (512-byte sectors, the medium's sector
// count, a media byte, the boot signature).
bool IsDisketteBootSector(const Sector &sector, unsigned total_sectors);
// Sector 0 with the boot code of the backup diskette: bytes 0..10 and
// 62..511 from boot_code, the diskette's own parameter block (11..61) kept.
Sector WithBootCode(const Sector &sector, const Sector &boot_code);

// Sector 0 of every physical drive 0..99 before the boot-manager installer
// runs, and the first one found changed afterwards.
class MbrSnapshots
{
  public:
    static constexpr unsigned kDrives = 100;
    // Reads sector 0 of the drive into the buffer: the bytes read, or -1
    // when the drive cannot be opened or read.
    using Reader = std::function<long(unsigned drive, uint8_t *buffer)>;
    // Shown when a drive gives fewer (or more) bytes than a sector.
    using Report = std::function<void(const std::string &text)>;

    MbrSnapshots(Reader reader, Report report)
        : reader_(std::move(reader)), report_(std::move(report))
    {
    }
    // True when at least one drive's sector was read.
    bool SnapshotMbrs();
    // True when a drive read by SnapshotMbrs now holds another sector; its old
    // sector becomes the backup.  A drive SnapshotMbrs could not read is never
    // changed.
    bool FindChangedMbr();
    const Sector &Backup() const { return backup_; }
    std::optional<unsigned> ChangedDrive() const { return changed_; }

  private:
    Reader reader_;
    Report report_;
    std::array<std::optional<Sector>, kDrives> slots_;
    Sector backup_{};
    std::optional<unsigned> changed_;
};

} // namespace winsetup
