// The file and block-device layer: lines of mount lists, exclusive create,
// device numbers and names, and the texts its failures print.
#include "disk_file.h"
#include "disk_image.h"
#include "exceptions.h"
#include "image_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

class layer : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ =
            fs::temp_directory_path() / ("mrvldr-layer-" + std::to_string(getpid()) + "-" + test);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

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
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(f.name(), "");
    EXPECT_EQ(read_host_file(p), bytes({'o', 'l', 'd'}));

    std::string fresh = (dir_ / "new").string();
    f.create(fresh, O_EXCL | O_CREAT | O_WRONLY);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::none);
}

TEST_F(layer, a_device_node_lies_on_no_device)
{
    disk_file f(os_, "/dev/null", O_RDONLY);
    EXPECT_EQ(f.device(), no_device);
    EXPECT_EQ(device_name_of(os_, no_device), "");
    EXPECT_EQ(bios_number_of(0x0801), 0x80);
}

TEST_F(layer, failures_print_their_texts)
{
    std::string p = (dir_ / "short").string();
    write_host_file(p, "abc");
    disk_file f(os_, p, O_RDONLY);
    char buf[512];
    try {
        f.read_exact(buf, sizeof buf);
        FAIL();
    } catch (const read_less_exception &e) {
        EXPECT_EQ(printed(e), "Read device " + p + " error!\n");
    }
    errno = ENOENT;
    EXPECT_EQ(printed(open_file_exception("/x")),
              "Open file error!\nFile name: /x\nError message: No such file or directory\n");
    EXPECT_EQ(printed(dev_name_exception(3 * 256 + 65)),
              "Error: unable to get device name for device 3,65!\n");
    EXPECT_EQ(printed(rename_exception("/a", "/b")), "Error: unable to rename file /a to /b!\n");
    EXPECT_EQ(printed(determine_mbr_exception()), "Warning: unable to get MBR device name!\n");
    EXPECT_EQ(printed(file_not_mbr_exception("")), "Error: file  not contain MBR!\n");
}

// Whole-disk names from partition names, on an emulated disk whose nodes
// carry the names given.
TEST_F(layer, whole_disk_of_a_partition)
{
    fs::path root = dir_ / "root";
    write_host_file(root / "boot/x", "x");
    fs::path image = dir_ / "disk.img";
    make_disk_image(image, root);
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
        image_system os(s);
        EXPECT_EQ(device_name_of(os, s.partition_number), c.partition);
        if (c.found)
            EXPECT_EQ(disk_device_of(os, s.partition_number), c.disk) << c.partition;
        else
            EXPECT_THROW(disk_device_of(os, s.partition_number), determine_mbr_exception)
                << c.partition;
    }
}

} // namespace
