// mbrundo: asks, restores the MBR's boot code from the backup diskette and
// tells how it went.
#include "system.h"

#include "messages.h"
#include "widgets.h"

#include "dos.h"

#include <cstring>

namespace
{

constexpr int mbr_size = 512;

bool signed_sector(const uint8_t *s)
{
    return s[510] == 0x55 && s[511] == 0xAA;
}

uint32_t disk_signature(const uint8_t *s)
{
    return uint32_t(s[440] | s[441] << 8 | s[442] << 16) | uint32_t(s[443]) << 24;
}

} // namespace

bool restore_mbr(restorer_system &sys)
{
    auto *work = static_cast<uint8_t *>(tk::Allocate(2 * mbr_size));
    if (!work)
        return false;
    uint8_t *backup = work, *current = work + mbr_size;
    bool restored = false;
    int handle = -1;
    unsigned got = 0;
    bool file_ok = sys.open(messages::backup_file, handle) == 0;
    if (file_ok) {
        file_ok = sys.read(handle, backup, mbr_size + 1, got) == 0 && got == mbr_size &&
                  signed_sector(backup);
        sys.close(handle);
    }
    if (file_ok) {
        sys.disk(2, current); // the first read after a reset may fail; its answer does not count
        bool mbr_ok = sys.disk(2, current) == 0 && signed_sector(current);
        // A backup of another disk: both carry a disk signature and they differ.
        uint32_t was = disk_signature(backup), now = disk_signature(current);
        if (mbr_ok && was && now && was != now)
            mbr_ok = false;
        if (mbr_ok) {
            // Boot code and parameter block from the backup; the partition
            // table and the signature stay as they are now.
            std::memcpy(current, backup, 446);
            restored = sys.disk(3, current) == 0;
        }
    }
    tk::Free(work);
    return restored;
}

int mbrundo(const std::vector<std::string> &)
{
    TApplication app;
    const char *question_buttons[] = {messages::yes, messages::no};
    int answer = MessageBox(messages::title, messages::question, 2, question_buttons);
    const char *result = messages::remove_diskette;
    if (answer == 0) {
        dos_system sys;
        result = restore_mbr(sys) ? messages::restored : messages::not_restored;
    }
    const char *ok[] = {messages::ok};
    MessageBox(messages::title, result, 1, ok);
    return 0;
}

int dos_system::open(const char *name, int &handle)
{
    return dos::dos_open(name, 0, handle);
}
int dos_system::read(int handle, void *buffer, unsigned count, unsigned &done)
{
    return dos::dos_read(handle, buffer, count, done);
}
int dos_system::close(int handle)
{
    return dos::dos_close(handle);
}
int dos_system::disk(int command, void *sector)
{
    return dos::bios_disk(command, 0x80, 0, 0, 1, 1, sector);
}
