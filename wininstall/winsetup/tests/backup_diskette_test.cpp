// The backup MBR diskette as the setup program makes it, from the sector
// the boot-manager installer replaced to the restorer putting it back: the
// snapshots of two disk images, the diskette's boot sector over its own
// parameter block, its files, and mbrundo in a terminal on both images.
#include "winsetup/start_texts.h"

#include "tmux_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

using namespace winsetup;

namespace
{

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

Sector toSector(const std::string &bytes)
{
    Sector s{};
    std::copy(bytes.begin(), bytes.begin() + long(kSectorSize), s.begin());
    return s;
}

std::string fromSector(const Sector &s)
{
    return std::string(s.begin(), s.end());
}

// A disk image of 1008 sectors: boot code of one byte, a disk signature, a
// partition table and the boot signature.
std::string diskImage(char code, uint32_t signature)
{
    std::string disk(512 * 1008, '\x44');
    for (size_t i = 0; i < 440; ++i)
        disk[i] = code;
    for (int i = 0; i < 4; ++i)
        disk[size_t(440 + i)] = char(signature >> (8 * i));
    disk[444] = disk[445] = 0;
    for (size_t i = 446; i < 510; ++i)
        disk[i] = char(i);
    disk[510] = '\x55', disk[511] = '\xAA';
    return disk;
}

} // namespace

TEST(BackupDiskette, MadeFromTheChangedDiskAndRestoredByTheRestorer)
{
    TmuxSession tmux;
    ASSERT_TRUE(tmux.ok());
    char t[] = "/tmp/backup_diskette_XXXXXX";
    const std::string dir = mkdtemp(t);
    const std::string disk0 = dir + "/disk0.img", disk1 = dir + "/disk1.img";
    writeFile(disk0, diskImage('\x11', 0x01020304));
    writeFile(disk1, diskImage('\x22', 0x0A0B0C0D));
    const std::string before = readFile(disk1);

    const std::map<unsigned, std::string> drives = {{0, disk0}, {1, disk1}};
    MbrSnapshots table(
        [&](unsigned drive, uint8_t *buffer) -> long {
            auto found = drives.find(drive);
            if (found == drives.end())
                return -1;
            const std::string bytes = readFile(found->second);
            std::copy(bytes.begin(), bytes.begin() + long(kSectorSize), buffer);
            return long(kSectorSize);
        },
        [](const std::string &text) { ADD_FAILURE() << text; });
    ASSERT_TRUE(table.SnapshotMbrs());

    // The installer replaces the boot code of the second disk and keeps its
    // signature and table; later the table changes too.
    std::string now = before;
    for (size_t i = 0; i < 440; ++i)
        now[i] = char(0xB0 + i % 7);
    writeFile(disk1, now);
    ASSERT_TRUE(table.FindChangedMbr());
    EXPECT_EQ(table.ChangedDrive(), 1u);
    EXPECT_EQ(fromSector(table.Backup()), before.substr(0, 512));
    now[446 + 4] = '\x0B'; // another partition type
    writeFile(disk1, now);

    // The diskette: formatted, its sector 0 with the boot code, the files.
    const std::string fd = dir + "/fd.img";
    int status = -1;
    run_program({"mformat", "-i", fd, "-C", "-f", "1440", "::"}, &status);
    ASSERT_EQ(status, 0);
    std::string image = readFile(fd);
    ASSERT_EQ(image.size(), 1474560u);
    const Sector own = toSector(image);
    ASSERT_TRUE(IsDisketteBootSector(own, 2880));
    const std::string code = readFile(BOOT_SECTOR);
    ASSERT_EQ(code.size(), kSectorSize);
    EXPECT_EQ(code.substr(3, 8), "MRVLDR00");
    EXPECT_EQ(code.substr(510), "\x55\xAA");
    EXPECT_NE(code.find("Non-system disk, press any key..."), std::string::npos);
    const Sector written = WithBootCode(own, toSector(code));
    EXPECT_TRUE(IsDisketteBootSector(written, 2880));
    image.replace(0, kSectorSize, fromSector(written));
    writeFile(fd, image);
    writeFile(dir + "/mbrback.dat", fromSector(table.Backup()));
    writeFile(dir + "/mrvldr.cfg", kRestoreConfig);
    run_program({"mcopy", "-i", fd, dir + "/mrvldr.cfg", dir + "/mbrback.dat", "::/"}, &status);
    ASSERT_EQ(status, 0);
    const std::string listing = run_program({"mdir", "-b", "-i", fd, "::/"});
    EXPECT_NE(listing.find("mbrback.dat"), std::string::npos) << listing;

    tmux.type("clear; '" + std::string(MBRUNDO) + "' --hd '" + disk1 + "' --fd '" + fd +
              "'; echo EXIT=$?");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Do you want to restore")) << tmux.screen();
    tmux.keys({"y"});
    ASSERT_TRUE(tmux.wait_for("MBR successfully restored.")) << tmux.screen();
    tmux.keys({"Enter"});
    EXPECT_TRUE(tmux.wait_for("EXIT=0")) << tmux.screen();
    // Bytes 0 to 445 as before the installation, the table as it is now.
    EXPECT_EQ(readFile(disk1), before.substr(0, 446) + now.substr(446));
    run_program({"rm", "-rf", dir});
}

TEST(BackupDiskette, BootSectorLoadsTheBootManagerFromTheRoot)
{
    // Root directories of 224 and 112 entries; the test boot manager writes
    // a marker sector with the boot drive and the result of its write.
    for (const char *root_sectors : {"14", "7"}) {
        SCOPED_TRACE(root_sectors);
        char t[] = "/tmp/backup_boot_XXXXXX";
        const std::string dir = mkdtemp(t);
        const std::string fd = dir + "/fd.img";
        int status = -1;
        run_program({"mformat", "-i", fd, "-C", "-f", "1440", "-r", root_sectors, "::"}, &status);
        ASSERT_EQ(status, 0);
        // Files before the boot manager push its entry past the first sector.
        for (int n = 0; n < 20; ++n) {
            const std::string name = dir + "/F" + std::to_string(n) + ".TXT";
            writeFile(name, std::string(700, char('a' + n)));
            run_program({"mcopy", "-i", fd, name, "::/"});
        }
        run_program({"mcopy", "-i", fd, MARKER_LOADER, "::/MRVLDR.SYS"}, &status);
        ASSERT_EQ(status, 0);
        std::string image = readFile(fd);
        const Sector written = WithBootCode(toSector(image), toSector(readFile(BOOT_SECTOR)));
        image.replace(0, kSectorSize, fromSector(written));
        writeFile(fd, image);
        writeFile(dir + "/dosbox.conf", "[sdl]\noutput=surface\n[cpu]\ncycles=max\n"
                                        "[autoexec]\nmount c " +
                                            dir + "\nc:\nboot fd.img\n");
        // DOSBox writes the image back only when it ends.
        std::string marker;
        for (int seconds : {4, 8, 16}) {
            run_program({"env", "HOME=" + dir, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                         "timeout", "-s", "TERM", std::to_string(seconds), DOSBOX, "-conf",
                         dir + "/dosbox.conf"});
            marker = readFile(fd).substr(2879 * kSectorSize, kSectorSize);
            if (marker.compare(64, 14, "MRVLDR.SYS RAN") == 0)
                break;
        }
        EXPECT_EQ(marker.substr(64, 14), "MRVLDR.SYS RAN");
        EXPECT_EQ(marker.substr(78, 2), std::string("\0\0", 2)); // drive A:, written
        run_program({"rm", "-rf", dir});
    }
}
