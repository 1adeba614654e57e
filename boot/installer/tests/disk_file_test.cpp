// The file and block-device layer: lines of mount lists, exclusive create,
// device numbers and names, the texts its failures print, which devices a
// run may write and which files may go into the map.
#include "disk_file.h"
#include "disk_image.h"
#include "exceptions.h"
#include "image_system.h"
#include "map_builder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Gives each test a folder of its own, removed afterwards with all it holds, and a real_system for
// tests that work on host files.
class layer : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process number and the test's name both go into the path, so tests run side by side
        // in several processes do not meet in one folder.
        dir_ =
            fs::temp_directory_path() / ("mrvldr-layer-" + std::to_string(getpid()) + "-" + test);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Captures standard error around print(), so the tests compare the whole text, line ends
    // included, and not just part of it.
    std::string printed(const common_exception &e)
    {
        testing::internal::CaptureStderr();
        e.print();
        return testing::internal::GetCapturedStderr();
    }

    real_system os_;
    fs::path dir_;
};

TEST_F(layer, read_line_cuts_long_lines_and_blanks_control_bytes)
{
    std::string p = (dir_ / "list").string();
    // With a buffer of 128 bytes a line can hold 127 characters and the NUL. The 127 a's fit
    // exactly. Of the 200 b's the last 73 are dropped, not returned as a further line. The byte E9
    // and the tab each become one blank, so "x" and "y" end up two blanks apart. An empty line is
    // still a line, and so is the last one without a line end.
    write_host_file(p, std::string(127, 'a') + "\n" + std::string(200, 'b') + "\nx\xE9\ty\n\nlast");
    disk_file f(os_, p, O_RDONLY);
    char line[128];
    ASSERT_TRUE(f.read_line(line, sizeof line));
    EXPECT_EQ(std::string(line), std::string(127, 'a'));
    ASSERT_TRUE(f.read_line(line, sizeof line));
    EXPECT_EQ(std::string(line), std::string(127, 'b'));
    ASSERT_TRUE(f.read_line(line, sizeof line));
    EXPECT_EQ(std::string(line), "x  y");
    ASSERT_TRUE(f.read_line(line, sizeof line));
    EXPECT_EQ(std::string(line), "");
    ASSERT_TRUE(f.read_line(line, sizeof line));
    EXPECT_EQ(std::string(line), "last");
    // Only the end of the file gives false; the empty line above gave true, so callers can loop on
    // the result.
    EXPECT_FALSE(f.read_line(line, sizeof line));
}

TEST_F(layer, exclusive_create_of_an_existing_name_fails_and_leaves_it)
{
    std::string p = (dir_ / "map").string();
    write_host_file(p, "old");
    disk_file f(os_);
    try {
        f.create(p, O_EXCL | O_CREAT | O_WRONLY);
        FAIL() << "created over an existing file";
    } catch (const open_file_exception &e) {
        EXPECT_EQ(e.name(), p);
        EXPECT_EQ(e.error_number(), EEXIST);
    }
    // A failed create leaves the object as it was before: not open and without a name.
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.name(), "");
    EXPECT_EQ(read_host_file(p), bytes({'o', 'l', 'd'}));

    std::string fresh = (dir_ / "new").string();
    f.create(fresh, O_EXCL | O_CREAT | O_WRONLY);
    // A created file has no permission bits at all until someone sets them, so an ordinary user
    // cannot open it by name in the meantime.
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::none);
}

TEST_F(layer, a_device_node_lies_on_no_device)
{
    disk_file f(os_, "/dev/null", O_RDONLY);
    // /dev/null is a character device and holds no file system blocks, hence no_device, which in
    // turn has the empty string as its name.
    EXPECT_EQ(f.device(), no_device);
    EXPECT_EQ(device_name_of(os_, no_device), "");
    // 0x0801 is major 8, minor 1, the first partition of the first SCSI disk; the BIOS counts hard
    // disks from 0x80.
    EXPECT_EQ(bios_number_of(0x0801), 0x80);
}

TEST_F(layer, failures_print_their_texts)
{
    std::string p = (dir_ / "short").string();
    write_host_file(p, "abc");
    disk_file f(os_, p, O_RDONLY);
    // The file has 3 bytes and 512 are asked for: read_exact must throw and not return a short
    // count.
    char buf[512];
    try {
        f.read_exact(buf, sizeof buf);
        FAIL();
    } catch (const read_less_exception &e) {
        EXPECT_EQ(printed(e), "Read device " + p + " error!\n");
    }
    // The third line of the expected text is the system's message for this errno value, so it has
    // to be set before the exception is made and printed.
    errno = ENOENT;
    EXPECT_EQ(printed(open_file_exception("/x")),
              "Open file error!\nFile name: /x\nError message: No such file or directory\n");
    // The number is taken apart again for the text: 3 * 256 + 65 is major 3, minor 65.
    EXPECT_EQ(printed(dev_name_exception(3 * 256 + 65)),
              "Error: unable to get device name for device 3,65!\n");
    EXPECT_EQ(printed(rename_exception("/a", "/b")), "Error: unable to rename file /a to /b!\n");
    EXPECT_EQ(printed(determine_mbr_exception()), "Warning: unable to get MBR device name!\n");
    // An empty name is printed as it is, which leaves two blanks in a row.
    EXPECT_EQ(printed(file_not_mbr_exception("")), "Error: file  not contain MBR!\n");
}

// Whole-disk names from partition names, on an emulated disk whose nodes
// carry the names given.
TEST_F(layer, whole_disk_of_a_partition)
{
    fs::path root = dir_ / "root";
    write_host_file(root / "boot/x", "x");
    // The image lies beside root, not below it, as the tree under root is copied into the image.
    fs::path image = dir_ / "disk.img";
    make_disk_image(image, root);
    // Names ending in a letter and digits lose the digits, "part5" becomes "disc", and disks whose
    // own name ends in a digit lose the "p" and what follows. A plain loop0 or md0 has no
    // partition part, so the search must fail even though the emulated machine does have a disk,
    // /dev/sda.
    struct {
        const char *partition;
        const char *disk;
        bool found;
    } cases[] = {
        {"/dev/hda1", "/dev/hda", true},
        {"/dev/sdb12", "/dev/sdb", true},
        {"/dev/discs/disc0/part5", "/dev/discs/disc0/disc", true},
        {"/dev/nvme0n1p1", "/dev/nvme0n1", true},
        {"/dev/mmcblk0p2", "/dev/mmcblk0", true},
        {"/dev/loop0p1", "/dev/loop0", true},
        {"/dev/loop0", "/dev/sda", false},
        {"/dev/md0", "/dev/sda", false},
    };
    for (const auto &c : cases) {
        image_settings s;
        s.image = image.string();
        s.partition_name = c.partition;
        s.disk_name = c.disk;
        // Names are settled when the system is made, so every case gets a new one on the same
        // image.
        image_system os(s);
        EXPECT_EQ(device_name_of(os, s.partition_number), c.partition);
        if (c.found)
            EXPECT_EQ(disk_device_of(os, s.partition_number), c.disk) << c.partition;
        else
            EXPECT_THROW(disk_device_of(os, s.partition_number), determine_mbr_exception)
                << c.partition;
    }
}

// Which devices a run may write, decided on the status of what a name
// opens; the emulated disk says which disk its partition lies on.
TEST_F(layer, devices_a_run_may_write)
{
    fs::path root = dir_ / "root";
    write_host_file(root / "boot/x", "x");
    fs::path image = dir_ / "disk.img";
    make_disk_image(image, root);
    image_settings settings;
    settings.image = image.string(); // partition 3,1 on disk 3,0
    image_system os(settings);
    // This permission goes by name alone; the table below checks that the same device number under
    // another name does not inherit it.
    os.device_writes.named = {"/dev/sdb"};

    // Builds the status of a device node with just its kind and number, so may_write can be asked
    // about devices that need not exist.
    auto node = [](bool block, uint64_t rdev) {
        file_status st;
        st.block_device = block;
        st.character_device = !block;
        st.rdev = rdev;
        return st;
    };
    file_status file;
    file.regular = true;
    // Major and minor are the two bytes of the number: 0x0300 is disk 3,0, 0x0340 is disk 3,64 and
    // 0x0810 is disk 8,16. The map's partition and its disk are permitted by number, so /dev/disk0
    // passes with 0x0300. The number counts for block devices only: a character device with 0x0301
    // is refused unless its name is listed.
    struct {
        const char *what;
        const char *name;
        file_status status;
        bool map_known;
        bool permitted;
    } cases[] = {
        {"a file", "/boot/mrvldr.map", file, true, true},
        {"the map's partition", "/dev/hda1", node(true, 0x0301), true, true},
        {"the disk it lies on", "/dev/hda", node(true, 0x0300), true, true},
        {"that disk by another name", "/dev/disk0", node(true, 0x0300), true, true},
        {"another disk", "/dev/hdb", node(true, 0x0340), true, false},
        {"another disk, named", "/dev/sdb", node(true, 0x0810), true, true},
        {"the named disk by another name", "/dev/sdb0", node(true, 0x0810), true, false},
        {"a character device with the partition's number", "/dev/ttyp1", node(false, 0x0301), true,
         false},
        {"a character device, named", "/dev/sdb", node(false, 0x0810), true, true},
        {"the disk while the map's partition is unknown", "/dev/hda", node(true, 0x0300), false,
         false},
    };
    for (const auto &c : cases) {
        // With no_device there is nothing to derive the disk from, so even the right disk is
        // refused.
        os.device_writes.map_partition = c.map_known ? 0x0301 : no_device;
        EXPECT_EQ(may_write(os, c.name, c.status), c.permitted) << c.what;
    }

    // Opened for writing, a device that is not permitted is closed again and
    // refused; for reading it opens.
    os.device_writes.map_partition = 0x0341;
    // Partition 0x0341 is unknown to the emulated system, whose disk_of answers for 0x0301 only.
    // So /dev/hda is no longer tied to the map and is refused for writing.
    disk_file f(os);
    EXPECT_THROW(f.create("/dev/hda", O_RDWR), device_not_permitted_exception);
    EXPECT_FALSE(f.is_open());
    EXPECT_THROW(check_device_write(os, "/dev/hda"), device_not_permitted_exception);
    // The same object is used again after the refusal, which shows that the failed create left
    // nothing behind.
    EXPECT_NO_THROW(f.create("/dev/hda", O_RDONLY));
}

// The kernel's own record of which disk a partition lies on, in a sysfs
// tree made up for the test.
TEST_F(layer, disk_of_a_partition_from_sysfs)
{
    fs::path sys = dir_ / "sys";
    fs::create_directories(sys / "dev/block");
    // Makes one device as sysfs shows it: a folder with its numbers in "dev", and a link to that
    // folder under dev/block. A partition's folder lies inside its disk's, so 8:1 leads to
    // sda/sda1, and the folder above it says 8:0.
    auto device = [&](const std::string &folder, const std::string &numbers, bool partition) {
        fs::path p = sys / "devices/pci0000:00/block" / folder;
        write_host_file(p / "dev", numbers + "\n");
        // The "partition" file tells a partition from a whole disk; without it 8:0 must not be
        // given a parent disk.
        if (partition)
            write_host_file(p / "partition", "1\n");
        // The link's target is relative to dev/block, where the link lies, so it climbs two levels
        // to reach devices.
        fs::create_directory_symlink(fs::path("../../devices/pci0000:00/block") / folder,
                                     sys / "dev/block" / numbers);
    };
    device("sda", "8:0", false);
    device("sda/sda1", "8:1", true);
    device("nvme0n1", "259:0", false);
    device("nvme0n1/nvme0n1p3", "259:3", true);
    // The root of the made-up tree replaces the real one, so the result does not depend on the
    // machine's disks.
    real_system os(sys.string());
    struct {
        unsigned major, minor;
        bool found;
        unsigned disk_major, disk_minor;
    } cases[] = {
        {8, 1, true, 8, 0},
        {259, 3, true, 259, 0},
        {8, 0, false, 0, 0}, // a whole disk
        {8, 2, false, 0, 0}, // no such device
    };
    for (const auto &c : cases) {
        uint64_t disk = 0;
        EXPECT_EQ(os.disk_of(makedev(c.major, c.minor), disk), c.found)
            << c.major << ":" << c.minor;
        if (c.found) {
            EXPECT_EQ(disk, makedev(c.disk_major, c.disk_minor));
        }
    }
}

// Files for the map: a regular file, and none of the map's own by any name;
// a pipe is refused without waiting for a writer.
TEST_F(layer, only_regular_files_other_than_the_map_go_into_it)
{
    std::string map = (dir_ / "mrvldr.map").string();
    write_host_file(map, "old map");
    write_host_file(dir_ / "vmlinuz", "kernel");
    // A hard link shares the map's inode and a symbolic link leads to it. Comparing names would
    // miss both; comparing the status of the opened file finds them.
    fs::create_hard_link(map, dir_ / "map.lnk");
    fs::create_symlink(map, dir_ / "map.sym");
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
    // The list of files to refuse is empty here, so the old map itself can be opened; its status
    // is then what each case is compared with.
    file_status old = open_map_source(os_, map, {}).status;

    enum class outcome { taken, is_map, not_regular, no_file };
    struct {
        const char *name;
        outcome expected;
    } cases[] = {
        {"vmlinuz", outcome::taken},    {"mrvldr.map", outcome::is_map},
        {"map.lnk", outcome::is_map},   {"map.sym", outcome::is_map},
        {"pipe", outcome::not_regular}, {"folder", outcome::not_regular},
        {"missing", outcome::no_file},
    };
    for (const auto &c : cases) {
        std::string p = (dir_ / c.name).string();
        // Stays "taken" unless an exception says otherwise; an exception of another kind is not
        // caught and fails the test.
        outcome got = outcome::taken;
        try {
            map_source source = open_map_source(os_, p, {old});
            EXPECT_TRUE(source.file->is_open());
        } catch (const file_is_map_exception &e) {
            got = outcome::is_map;
            EXPECT_EQ(printed(e), "Error: file " + p + " is the map file!\n");
        } catch (const not_regular_file_exception &e) {
            got = outcome::not_regular;
            EXPECT_EQ(printed(e), "Error: file " + p + " is not a regular file!\n");
        } catch (const open_file_exception &) {
            got = outcome::no_file;
        }
        EXPECT_EQ(int(got), int(c.expected)) << c.name;
    }

    // The map being built is refused as well.
    std::string fresh = (dir_ / "__fresh").string();
    disk_file built(os_);
    built.create(fresh, O_EXCL | O_CREAT | O_WRONLY);
    // The new file was created without permissions. They are set here so that opening it by name
    // can succeed and the refusal comes from its identity, not from access rights.
    fs::permissions(fresh, fs::perms::owner_read | fs::perms::owner_write);
    map_builder builder(built, 1024, 0, old);
    EXPECT_THROW(builder.record_loader(fresh), file_is_map_exception);
}

} // namespace
