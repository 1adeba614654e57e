// mrvldr run on disk images from end to end: an independent reader follows
// MBR -> boot sector -> map header -> directory and finds every file's
// bytes; failures at every step leave the disk as it was or complete.
#include "disk_image.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Path of the program that runs the installer on an image; install() puts it first in the argument
// list.
const std::string on_image = MRVLDR_ON_IMAGE;

std::string text_of(const bytes &b)
{
    return std::string(b.begin(), b.end());
}

// The count is clamped to the size, so a result that came out too short makes the comparison fail
// instead of reading past its end.
bytes head(const bytes &b, size_t n)
{
    return bytes(b.begin(), b.begin() + long(std::min(n, b.size())));
}

// Tests change the folder tree under root_, turn it into an image with build() and then call
// install(). A change to root_ after build() does not reach the image until build() runs again, so
// configuration and extra files must be written first.
class installation : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterized test's name contains a slash, which would make a nested path here. The
        // process number in the folder name keeps test processes that run side by side apart.
        std::replace(test.begin(), test.end(), '/', '_');
        dir_ =
            fs::temp_directory_path() / ("mrvldr-install-" + std::to_string(getpid()) + "-" + test);
        // Some tests call SetUp() again for the next case of a loop, so whatever an earlier case
        // left must go first.
        fs::remove_all(dir_);
        root_ = dir_ / "root";
        image_ = dir_ / "disk.img";
        make_loader_files(root_ / "boot/mrvldr");
        // One sector with a recognizable start: the installer carries it over into MRVLDR.DAT,
        // where the tests look for it.
        bytes old_map = random_bytes(512, 20);
        std::copy_n("OLDMAP", 6, old_map.begin());
        write_host_file(root_ / "boot/mrvldr.map", old_map);
        // 30000 bytes fill 30 blocks of 1024, a number that the tests of the map's size count on.
        write_host_file(root_ / "boot/vmlinuz", random_bytes(30000, 21));
        write_host_file(root_ / "boot/initrd.img", random_bytes(2048, 22));
        // Both write modes are on, so by default the chain can be followed from the MBR. Tests
        // that drop writembr start at the partition's boot sector instead.
        write_config(
            "[linux@Linux]\nkernel /boot/vmlinuz root=/dev/hda1 ro\ninitrd /boot/initrd.img\n"
            "[BOOTMGR]\ntimeout 5\n[ACTIVATOR]\nwriteboot on\nwritembr on\n");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write_config(const std::string &text) { write_host_file(root_ / "etc/mrvldr.conf", text); }
    void build(unsigned block_size = 1024) { make_disk_image(image_, root_, block_size); }
    // The leading slash is cut off because joining a path with an absolute one would discard root_
    // and read the host's own file.
    bytes source(const std::string &path) const { return read_host_file(root_ / path.substr(1)); }

    // Builds the command line as image, settings, "--", installer arguments: what stands before
    // the dashes shapes the simulated system, what follows goes to the installer as a user would
    // type it.
    program_result install(const std::vector<std::string> &settings,
                           const std::vector<std::string> &args = {})
    {
        std::vector<std::string> a{on_image, "image=" + image_.string()};
        a.insert(a.end(), settings.begin(), settings.end());
        a.push_back("--");
        a.insert(a.end(), args.begin(), args.end());
        return run_program(a);
    }

    // What a failed run must leave exactly as it was.
    struct disk_state {
        // The names in /boot belong to the state so that a temporary map left behind counts as a
        // change even when the sectors and the old map are intact.
        bytes mbr, boot_sector, map;
        std::vector<std::string> boot_names;
        bool operator==(const disk_state &o) const
        {
            return mbr == o.mbr && boot_sector == o.boot_sector && map == o.map &&
                   boot_names == o.boot_names;
        }
    };
    disk_state state() const
    {
        disk_state s;
        image_reader r(image_);
        s.mbr = r.mbr();
        s.boot_sector = r.sectors(image_partition_start, 1);
        // The result is ignored on purpose: one case removes the old map, and the state must still
        // be comparable before and after the run.
        file_in_image(image_, "/boot/mrvldr.map", s.map);
        s.boot_names = names_in_image(image_, "/boot");
        return s;
    }

    // Every file of the map is there with its bytes.
    void expect_complete(const boot_chain &c, const std::string &kernel_name = "X1.BIN")
    {
        EXPECT_EQ(c.partition_start, image_partition_start);
        // This must be an ASSERT, since at() on the next line throws for a missing name. It leaves
        // only this helper, so the calling test goes on.
        ASSERT_EQ(c.files.count(kernel_name), 1u);
        EXPECT_EQ(c.files.at(kernel_name).content, source("/boot/vmlinuz"));
        EXPECT_EQ(c.files.at("MOUSE.COM").content, source("/boot/mrvldr/mouse.com"));
        EXPECT_EQ(c.files.at("BOOTMENU.EXE").content, source("/boot/mrvldr/bootmenu.exe"));
        bytes loader = source("/boot/mrvldr/mrvldr.sys");
        // The chain lists the loader in whole sectors, so only its first bytes can equal the file.
        // The size is rounded up: 1000 bytes give (1000 + 511) / 512 = 2 sectors, 1024 bytes.
        EXPECT_EQ(head(c.loader, loader.size()), loader);
        EXPECT_EQ(c.loader.size(), (loader.size() + 511) / 512 * 512);
    }

    // The image lies beside root_, not in it, so it never becomes part of its own contents. The
    // folder "other" of some tests is outside root_ for the same reason: the installer can reach
    // it only through host_mount.
    fs::path dir_, root_, image_;
};

TEST_F(installation, writes_a_chain_that_the_boot_manager_can_follow)
{
    build();
    // The old sectors are read before the installer runs, because it overwrites them in place.
    bytes old_mbr = image_reader(image_).mbr();
    bytes old_boot = image_reader(image_).sectors(image_partition_start, 1);
    bytes old_map = source("/boot/mrvldr.map");

    program_result r = install({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    image_reader reader(image_);
    boot_chain c = reader.follow_from_mbr();
    // With writeboot on, the MBR leads to the partition's first sector; with it off, the record
    // points into the map.
    EXPECT_EQ(c.boot_record, image_partition_start);
    EXPECT_EQ(c.heads, 255u);
    EXPECT_EQ(c.sectors, 63u);
    EXPECT_EQ(c.sectors_per_block, 2u);
    expect_complete(c);
    EXPECT_EQ(c.files.at("X2.BIN").content, source("/boot/initrd.img"));
    EXPECT_EQ(c.files.at("MRVLDR.DAT").size, 1024u);
    EXPECT_EQ(head(c.files.at("MRVLDR.DAT").content, 512), old_map);
    // Paths in the text become the names the files have inside the map, while kernel arguments,
    // titles and the other sections stay as they were.
    EXPECT_EQ(text_of(c.files.at("MRVLDR.CFG").content),
              "[linux@Linux]\nkernel x1.bin root=/dev/hda1 ro\ninitrd x2.bin\n"
              "[BOOTMGR]\ntimeout 5\n[ACTIVATOR]\nwriteboot on\nwritembr on\n");
    // The six are X1.BIN, X2.BIN, MOUSE.COM, BOOTMENU.EXE, MRVLDR.DAT and MRVLDR.CFG. The loader
    // is reached through its own sector list and is not counted here.
    EXPECT_EQ(c.files.size(), 6u);

    // MBR: template code, the parameter block, the old partition table.
    bytes mbr = reader.mbr();
    bytes mbr_template = source("/boot/mrvldr/mbr.sys");
    EXPECT_TRUE(std::equal(mbr.begin(), mbr.begin() + 426, mbr_template.begin()));
    // From byte 440 on come the disk signature, the partition table at 446 and the mark 0xAA55.
    // Replacing any of them by template bytes would lose the disk's partitions or identity.
    EXPECT_TRUE(std::equal(mbr.begin() + 440, mbr.end(), old_mbr.begin() + 440));
    EXPECT_EQ(mbr[434], 0x80);
    EXPECT_EQ(mbr[435], 0);
    EXPECT_EQ(mbr[436], 0);
    EXPECT_EQ(mbr[438], 14);
    EXPECT_EQ(mbr[439], 0);

    // Boot sector: the template's jump and code, the partition's own block.
    bytes boot = reader.sectors(image_partition_start, 1);
    bytes boot_template = source("/boot/mrvldr/bootsect.sys");
    EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 3, boot_template.begin()));
    // Bytes 3 to 61 describe the file system and must stay the partition's own. Bytes 62 to 73
    // belong to neither comparison, as they match neither the template nor the old sector for
    // certain.
    EXPECT_TRUE(std::equal(boot.begin() + 3, boot.begin() + 62, old_boot.begin() + 3));
    EXPECT_TRUE(std::equal(boot.begin() + 74, boot.end(), boot_template.begin() + 74));

    EXPECT_EQ(check_file_system(image_), "");
    std::vector<std::string> names = names_in_image(image_, "/boot");
    // The order of names in an ext2 folder is not fixed, so they are sorted before the comparison.
    // The exact list also proves that no temporary map remains.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"initrd.img", "mrvldr", "mrvldr.map", "vmlinuz"}));
}

TEST_F(installation, second_run_keeps_the_carried_over_block_and_the_mbr_value_at_430)
{
    build();
    // An old parameter block with a bad checksum: its value at 430 is not kept.
    {
        // Opening for both reading and writing keeps the image's contents; opening for writing
        // alone would truncate it. The enclosing block closes the stream, so the bytes are in the
        // file before the installer starts.
        std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
        // The fourteen bytes add up to 547, which is 35 modulo 256 and not 0, so the block does
        // not count as valid. Bytes 4 to 7 land at 430 and would read as 0x12345678 if they were
        // kept.
        const uint8_t block[14] = {1, 2, 3, 4, 0x78, 0x56, 0x34, 0x12, 0x80, 0, 0, 0x77, 14, 0};
        f.seekp(426);
        f.write(reinterpret_cast<const char *>(block), 14);
    }
    bytes old_map = source("/boot/mrvldr.map");
    ASSERT_EQ(install({}).status, 0);
    EXPECT_EQ(get32(image_reader(image_).mbr(), 430), 0u);

    // What the boot manager stores at 430 at boot time survives the next run.
    {
        bytes mbr = image_reader(image_).mbr();
        mbr[430] = 0x11;
        mbr[431] = 0x22;
        unsigned sum = 0;
        // The checksum byte is cleared before summing, then set so that bytes 426 to 439 add up to
        // a multiple of 256. When the sum already is one, 256 - 0 wraps to 0 in the byte, which is
        // right too.
        mbr[437] = 0;
        for (size_t i = 426; i < 440; ++i)
            sum += mbr[i];
        mbr[437] = uint8_t(256 - sum % 256);
        std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
        f.write(reinterpret_cast<const char *>(mbr.data()), 512);
    }
    program_result r = install({});
    ASSERT_EQ(r.status, 0) << r.err;
    image_reader reader(image_);
    // Bytes 0x11 and 0x22 read low byte first give 0x2211; the two bytes above them are still zero
    // from the first run.
    EXPECT_EQ(get32(reader.mbr(), 430), 0x2211u);
    boot_chain c = reader.follow_from_mbr();
    expect_complete(c);
    // After two runs the block must still be the one from before the first: the second run takes
    // it out of the existing map's MRVLDR.DAT contents instead of wrapping the new map's own
    // header in it.
    EXPECT_EQ(head(c.files.at("MRVLDR.DAT").content, 512), old_map);
    EXPECT_EQ(check_file_system(image_), "");
}

TEST_F(installation, without_writeboot_the_boot_sector_lives_in_the_map)
{
    write_config("[linux]\nkernel /boot/vmlinuz\n[ACTIVATOR]\nwritembr on\nwriteboot off\n");
    build();
    bytes old_boot = image_reader(image_).sectors(image_partition_start, 1);
    // The simulated system reports 256 heads as 0, as the kernel does, so this also checks that
    // the installer turns 0 back into 256.
    program_result r = install({"heads=256", "sectors=32"});
    ASSERT_EQ(r.status, 0) << r.err;
    image_reader reader(image_);
    EXPECT_EQ(reader.sectors(image_partition_start, 1), old_boot);
    boot_chain c = reader.follow_from_mbr();
    EXPECT_GT(c.boot_record, image_partition_start);
    EXPECT_EQ(c.heads, 256u);
    EXPECT_EQ(c.sectors, 32u);
    // One block of 1024 bytes is two sectors, hence the 2.
    expect_complete(c);
    // The stored boot sector is the map's last block: after the loader list.
    EXPECT_EQ(c.boot_record, c.loader_sector + 2);
    bytes boot = reader.sectors(c.boot_record, 1);
    // A boot sector kept in the map belongs to no partition start, so its bytes 3 to 61 stay zero
    // instead of being copied from the partition.
    EXPECT_TRUE(std::all_of(boot.begin() + 3, boot.begin() + 62, [](uint8_t b) { return b == 0; }));
}

TEST_F(installation, command_line_mode_overrides_the_configuration)
{
    build();
    bytes old_mbr = image_reader(image_).mbr();
    program_result r = install({}, {"-b", "-n", "128"});
    ASSERT_EQ(r.status, 0) << r.err;
    image_reader reader(image_);
    EXPECT_EQ(reader.mbr(), old_mbr); // -b alone: WRITEMBR of the text is ignored
    // The MBR was not written, so the chain has to be followed from the partition's boot sector.
    expect_complete(reader.follow(image_partition_start));

    ASSERT_EQ(install({}, {"-m", "--biosnum=1", "-p", "/boot/mrvldr/"}).status, 0);
    // The number counts disks from 1 and is stored as 0x7F plus it: 1 gives 0x80 and 128, the
    // highest a byte can hold, gives 0xFF.
    EXPECT_EQ(image_reader(image_).mbr()[434], 0x80);
    ASSERT_EQ(install({}, {"-m", "-n", "128"}).status, 0);
    EXPECT_EQ(image_reader(image_).mbr()[434], 0xFF);
    EXPECT_EQ(check_file_system(image_), "");
}

TEST_F(installation, text_written_by_the_windows_setup_program_installs)
{
    fs::create_directories(root_ / "win");
    fs::copy_file(MRVLDR_FIXTURES "/winsetup.conf", root_ / "win/mrvldr.conf");
    // The kernel has the same bytes as /boot/vmlinuz because expect_complete() compares X1.BIN
    // with that file.
    write_host_file(root_ / "win/zimage", source("/boot/vmlinuz"));
    write_host_file(root_ / "win/initrd.img", random_bytes(4000, 30));
    build();
    // The configuration's name is relative, so it is found only through the simulated current
    // folder /win.
    program_result r = install({"cwd=/win"}, {"-c", "mrvldr.conf"});
    ASSERT_EQ(r.status, 0) << r.err;
    boot_chain c = image_reader(image_).follow_from_mbr();
    expect_complete(c);
    EXPECT_EQ(c.files.at("X2.BIN").content, source("/win/initrd.img"));
    std::string cfg = text_of(c.files.at("MRVLDR.CFG").content);
    // The line ends of the text, carriage return included, must come through the rewriting of the
    // names.
    EXPECT_NE(cfg.find("kernel x1.bin root=/dev/ramdisk rw\r\n"), std::string::npos);
    EXPECT_NE(cfg.find("sysboot *nt*\r\n"), std::string::npos);
}

TEST_F(installation, files_elsewhere_are_copied_holes_filled_and_shared_names_kept)
{
    fs::path other = dir_ / "other";
    write_host_file(other / "vmlinuz", source("/boot/vmlinuz"));
    {
        // Sparse: one block, a hole of five, one block.
        std::ofstream f(root_ / "boot/sparse.img", std::ios::binary);
        bytes b = random_bytes(1024, 40);
        f.write(reinterpret_cast<const char *>(b.data()), 1024);
        // Seeking past the end before writing leaves blocks 1 to 5 without storage. A hole has no
        // block number to refer to, so the map must supply zero blocks in its place.
        f.seekp(6 * 1024);
        f.write(reinterpret_cast<const char *>(b.data()), 1024);
    }
    write_config(
        "[a]\nkernel /mnt/other/vmlinuz\ninitrd /boot/sparse.img\n[b]\nkernel /mnt/other/vmlinuz\n"
        "[ACTIVATOR]\nwriteboot on\n");
    build();
    program_result r = install({"host_mount=/mnt/other", "host_dir=" + other.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    boot_chain c = image_reader(image_).follow(image_partition_start);
    expect_complete(c);
    EXPECT_EQ(c.files.at("X2.BIN").content, source("/boot/sparse.img"));
    // Both sections name the same kernel, so it is stored once and [b] gets x1.bin as well; a
    // third name would mean a second copy.
    EXPECT_EQ(c.files.count("X3.BIN"), 0u);
    EXPECT_NE(text_of(c.files.at("MRVLDR.CFG").content).find("[b]\nkernel x1.bin\n"),
              std::string::npos);
    // The map holds block 0, the text, the copied kernel (30 blocks), the
    // five zero blocks of the hole, directory, index, second-level block,
    // header and the loader list.
    bytes map;
    ASSERT_TRUE(file_in_image(image_, "/boot/mrvldr.map", map));
    // That is 42 blocks or 43008 bytes. The two stored blocks of the sparse file are not among
    // them, since they are used where they lie on the partition.
    EXPECT_EQ(map.size(), (1 + 1 + 30 + 5 + 5) * 1024u);
    EXPECT_EQ(check_file_system(image_), "");
}

TEST_F(installation, loader_directory_on_another_partition_is_copied_into_the_map)
{
    fs::path other = dir_ / "other";
    make_loader_files(other / "loader", 1000);
    write_config(
        "[linux]\nkernel /boot/vmlinuz\n[ACTIVATOR]\npath /mnt/other/loader\nwriteboot on\n");
    build();
    program_result r = install({"host_mount=/mnt/other", "host_dir=" + other.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    boot_chain c = image_reader(image_).follow(image_partition_start);
    // The comparison is with the files under "other"; expect_complete() would take the loader
    // files under root_, which this configuration does not use.
    EXPECT_EQ(c.files.at("MOUSE.COM").content, read_host_file(other / "loader/mouse.com"));
    bytes loader = read_host_file(other / "loader/mrvldr.sys");
    EXPECT_EQ(head(c.loader, loader.size()), loader);
    EXPECT_EQ(c.loader.size(), 1024u);
    bytes boot = image_reader(image_).sectors(image_partition_start, 1);
    bytes boot_template = read_host_file(other / "loader/bootsect.sys");
    EXPECT_TRUE(std::equal(boot.begin() + 74, boot.end(), boot_template.begin() + 74));
}

TEST_F(installation, language_picks_code_page_menu_and_font)
{
    // A plain bootmenu.exe exists one folder up, so the test also shows that the language's own
    // version is preferred.
    write_host_file(root_ / "boot/mrvldr/JP/bootmenu.exe", random_bytes(3000, 50));
    write_host_file(root_ / "boot/mrvldr/japanese.fnt", random_bytes(2000, 51));
    // "\xc6\xfc\xcb\xdc" is Japanese in EUC-JP; the boot menu reads Shift JIS.
    write_config("[ACTIVATOR]\nencoding euc-jp\nlanguage jp\nwriteboot on\n"
                 "[linux@\xc6\xfc\xcb\xdc]\nkernel /boot/vmlinuz\n");
    build();
    program_result r = install({});
    ASSERT_EQ(r.status, 0) << r.err;
    boot_chain c = image_reader(image_).follow(image_partition_start);
    EXPECT_EQ(c.files.at("BOOTMENU.EXE").content, source("/boot/mrvldr/JP/bootmenu.exe"));
    EXPECT_EQ(c.files.at("JAPANESE.FNT").content, source("/boot/mrvldr/japanese.fnt"));
    // A hex escape in a string takes in as many hex digits as follow, so the character after the
    // title must not be one; the bracket ends it here.
    EXPECT_NE(
        text_of(c.files.at("MRVLDR.CFG").content).find("[linux@\x93\xfa\x96\x7b]\nkernel x1.bin\n"),
        std::string::npos);
}

TEST_F(installation, kernel_on_the_map_partition_is_referenced_in_place)
{
    build();
    ASSERT_EQ(install({}).status, 0);
    bytes map;
    ASSERT_TRUE(file_in_image(image_, "/boot/mrvldr.map", map));
    // Block 0, the text, directory, index, second-level block, header and
    // the loader list: no file's data.
    EXPECT_EQ(map.size(), 7 * 1024u);
}

TEST_F(installation, larger_blocks_and_mount_list_fallback)
{
    // Two lines mount the root. The first names no device, so the search has to go on to the line
    // whose node has the partition's device number.
    write_host_file(root_ / "etc/mtab", "rootfs / rootfs rw 0 0\n/dev/hda1 / ext2 rw 0 0\n");
    build(4096);
    program_result r = install({"proc_mounts=0"});
    ASSERT_EQ(r.status, 0) << r.err;
    boot_chain c = image_reader(image_).follow_from_mbr();
    EXPECT_EQ(c.sectors_per_block, 8u);
    expect_complete(c);
}

TEST_F(installation, modern_device_names)
{
    build();
    program_result r = install({"disk_name=/dev/nvme0n1", "partition_name=/dev/nvme0n1p1"});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_complete(image_reader(image_).follow_from_mbr());
    r = install({"disk_name=/dev/mmcblk0", "partition_name=/dev/mmcblk0p1"});
    ASSERT_EQ(r.status, 0) << r.err;

    // A partition whose disk cannot be told by its name is refused.
    disk_state before = state();
    r = install({"disk_name=/dev/sdz", "partition_name=/dev/loop0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Warning: unable to get MBR device name!\n");
    EXPECT_TRUE(state() == before);
}

struct failing_run {
    const char *what;
    std::vector<std::string> settings;
    // Changes the folder tree before the image is made from it; empty when the settings alone
    // cause the failure.
    std::function<void(const fs::path &root)> prepare;
    std::string err;
};

TEST_F(installation, refused_runs_leave_the_disk_as_it_was)
{
    const failing_run cases[] = {
        {"no old map",
         {},
         [](const fs::path &root) { fs::remove(root / "boot/mrvldr.map"); },
         "Open file error!\nFile name: /boot/mrvldr.map\nError message: No such file or "
         "directory\n"},
        {"no mount list",
         {"proc_mounts=0"},
         nullptr,
         "Open file error!\nFile name: /etc/mtab\nError message: No such file or directory\n"},
        {"device in no mount list",
         {"proc_mounts=0"},
         [](const fs::path &root) {
             // The only entry names another disk's partition, so nothing matches device 3,1, which
             // is partition_number 0x0301.
             write_host_file(root / "etc/mtab", "/dev/hdb1 / ext2 rw 0 0\n");
         },
         "Error: unable to get device name for device 3,1!\n"},
        {"boot-sector template without marker",
         {},
         [](const fs::path &root) {
             // The file has the full length of a sector, so only its contents can be the reason
             // for the refusal.
             write_host_file(root / "boot/mrvldr/bootsect.sys", bytes(512, 0x55));
         },
         "Error: file /boot/mrvldr/bootsect.sys not contain boot sector!\n"},
        {"short MBR template",
         {},
         [](const fs::path &root) { write_host_file(root / "boot/mrvldr/mbr.sys", bytes(100, 0)); },
         "Error: file /boot/mrvldr/mbr.sys not contain MBR!\n"},
        {"loader too large",
         {},
         [](const fs::path &root) {
             // One byte more than 128 sectors, 65537 bytes, which would need a 129th sector.
             write_host_file(root / "boot/mrvldr/mrvldr.sys", random_bytes(128 * 512 + 1, 7));
         },
         "Error: loader too large!\n"},
        {"empty loader",
         {},
         [](const fs::path &root) { write_host_file(root / "boot/mrvldr/mrvldr.sys", bytes()); },
         "Error: loader damaged!\n"},
        {"missing kernel",
         {},
         [](const fs::path &root) { fs::remove(root / "boot/vmlinuz"); },
         "Open file error!\nFile name: /boot/vmlinuz\nError message: No such file or directory\n"},
    };
    for (const failing_run &c : cases) {
        // Called by hand to give the case a fresh tree, because the previous case damaged its own.
        // The folder's name stays the same, so one TearDown() at the end removes it.
        SetUp();
        // Calling an empty std::function throws, so the cases without a preparation must be
        // skipped.
        if (c.prepare)
            c.prepare(root_);
        build();
        disk_state before = state();
        program_result r = install(c.settings);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_TRUE(state() == before) << c.what;
        EXPECT_EQ(check_file_system(image_), "") << c.what;
    }
}

TEST_F(installation, mbr_without_signature_is_refused)
{
    build();
    {
        std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(510);
        // The length is given because the zero bytes would otherwise end the string at once.
        f.write("\0\0", 2);
    }
    disk_state before = state();
    program_result r = install({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: MBR /dev/hda not contain signature 0xAA55!\n");
    EXPECT_TRUE(state() == before);
}

TEST_F(installation, disk_whose_partition_table_lacks_the_partition_is_refused)
{
    // The mount list's name leads to a disk whose table describes other
    // partitions: its MBR is not the one of the map's partition.
    build();
    {
        std::fstream f(image_, std::ios::in | std::ios::out | std::ios::binary);
        const uint32_t elsewhere = image_partition_start + 8;
        const char start[4] = {char(elsewhere), char(elsewhere >> 8), char(elsewhere >> 16),
                               char(elsewhere >> 24)};
        // The first partition entry starts at 446 and holds its first sector at offset 8, low byte
        // first. Writing a start eight sectors further on makes the table describe another
        // partition.
        f.seekp(446 + 8);
        f.write(start, sizeof start);
    }
    // The simulated system would otherwise take the partition's start from the entry just changed,
    // and the two would agree again.
    const std::string at = "partition_start=" + std::to_string(image_partition_start);
    disk_state before = state();
    program_result r = install({at});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Warning: unable to get MBR device name!\n");
    EXPECT_TRUE(state() == before);

    // Named on the command line, the same disk is the user's choice.
    r = install({at}, {"-d", "/dev/hda"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(installation, what_cannot_go_into_the_map_is_refused_before_anything_is_written)
{
    // Both modes are on in these cases, so a refusal that came too late would show in the boot
    // sector or the MBR.
    const std::string modes = "[ACTIVATOR]\nwriteboot on\nwritembr on\n";
    struct {
        const char *what;
        std::string config;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"the map itself",
         "[linux]\nkernel /boot/mrvldr.map\n",
         {},
         "Error: file /boot/mrvldr.map is the map file!\n"},
        {"the map by another name",
         "[linux]\nkernel /boot/vmlinuz\ninitrd /boot/map.lnk\n",
         {},
         "Error: file /boot/map.lnk is the map file!\n"},
        {"the map as a file to copy",
         "[ACTIVATOR]\ncopy /boot/mrvldr.map saved.map\n",
         {},
         "Error: file /boot/mrvldr.map is the map file!\n"},
        {"the loader as the map",
         "[linux]\nkernel /boot/vmlinuz\n",
         {"-f", "/boot/mrvldr/mrvldr.sys"},
         "Error: file /boot/mrvldr/mrvldr.sys is the map file!\n"},
        {"the disk as a kernel",
         "[linux]\nkernel /dev/hda\n",
         {},
         "Error: file /dev/hda is not a regular file!\n"},
        {"the partition as an initrd",
         "[linux]\nkernel /boot/vmlinuz\ninitrd /dev/hda1\n",
         {},
         "Error: file /dev/hda1 is not a regular file!\n"},
        {"a folder", "[linux]\nkernel /boot\n", {}, "Error: file /boot is not a regular file!\n"},
        {"a pipe",
         "[linux]\nkernel /boot/pipe\n",
         {},
         "Error: file /boot/pipe is not a regular file!\n"},
        {"a device as the map",
         "[linux]\nkernel /boot/vmlinuz\n",
         {"-f", "/dev/hda1"},
         "Error: file /dev/hda1 is not a regular file!\n"},
    };
    for (const auto &c : cases) {
        SetUp();
        write_config(c.config + modes);
        // A hard link is a second name for the same inode, so comparing names cannot find it; the
        // installer has to recognize the file itself.
        fs::create_hard_link(root_ / "boot/mrvldr.map", root_ / "boot/map.lnk");
        ASSERT_EQ(mkfifo((root_ / "boot/pipe").c_str(), 0600), 0);
        build();
        // The whole image is compared, which is stricter than state(): a temporary file made and
        // removed again would leave traces in the file system's tables.
        bytes before = read_host_file(image_);
        program_result r = install({}, c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_TRUE(read_host_file(image_) == before) << c.what;
    }
}

TEST_F(installation, disk_that_nobody_named_and_that_holds_no_file_of_the_map_is_not_written)
{
    // The disk's name is made from the partition's, and a node of that name
    // exists, but it is another device than the disk the partition lies on.
    build();
    // Dropping the digit from data1 gives the disk's name, but its number 0xfd00 differs from
    // partition_disk, which keeps its default 0x0300.
    const std::vector<std::string> nodes{"partition_name=/dev/mapper/data1",
                                         "disk_name=/dev/mapper/data", "disk_number=0xfd00"};
    bytes before = read_host_file(image_);
    program_result r = install(nodes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: device /dev/mapper/data is neither named nor the disk or partition "
                     "of the map!\n");
    EXPECT_TRUE(read_host_file(image_) == before);

    // Named on the command line or in the configuration, it is written.
    r = install(nodes, {"-d", "/dev/mapper/data"});
    EXPECT_EQ(r.status, 0) << r.err;
    write_config("[linux]\nkernel /boot/vmlinuz\n[ACTIVATOR]\nwriteboot on\nwritembr on\n"
                 "mbrdev /dev/mapper/data\n");
    // The new configuration reaches the disk only with a new image, which also discards what the
    // run before installed. The chain found below is therefore the work of the last run.
    build();
    r = install(nodes);
    EXPECT_EQ(r.status, 0) << r.err;
    expect_complete(image_reader(image_).follow_from_mbr());
}

// Every call to the system in turn fails once: the disk is then as before
// the run or completely installed, the file system is sound and no
// temporary map is left.  The calls are shared out in ranges among the
// cases, which run side by side.
constexpr long step_ranges = 5;

struct failing_steps {
    const char *mode;
    const char *config;
    long range; // 0 .. step_ranges - 1
};

// GoogleTest finds this function through the argument's namespace, so it must stay beside the
// struct. Without it the parameter would be printed as raw bytes, pointers included.
void PrintTo(const failing_steps &steps, std::ostream *out)
{
    *out << steps.mode << ", calls part " << steps.range + 1;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class failure_at_every_step : public installation, public testing::WithParamInterface<failing_steps>
{
};

TEST_P(failure_at_every_step, leaves_the_disk_as_it_was_or_complete)
{
    const char *config = GetParam().config;
    write_config(std::string("[linux]\nkernel /boot/vmlinuz\n[ACTIVATOR]\n") + config);
    build();
    fs::path baseline = dir_ / "baseline.img";
    fs::copy_file(image_, baseline);
    disk_state before = state();
    fs::path count_file = dir_ / "calls";
    // A run without a failure writes down how many calls it made, which bounds the numbers to try.
    // This works because a run on the same image repeats the same calls up to the one that fails.
    ASSERT_EQ(install({"count=" + count_file.string()}).status, 0);
    long calls = 0;
    std::ifstream(count_file) >> calls;
    // The limit is 25, so with five ranges none is empty. A count file that could not be read
    // leaves 0 and stops the test here instead of letting the loop pass without a run.
    ASSERT_GT(calls, 20 * step_ranges / 4);

    // Neighbouring ranges meet without gap or overlap: with 103 calls the first is 1 to 20, the
    // second 21 to 41 and the last 83 to 103.
    const long first = calls * GetParam().range / step_ranges + 1;
    const long last = calls * (GetParam().range + 1) / step_ranges;
    int failed_runs = 0;
    for (long n = first; n <= last; ++n) {
        // The previous run may have installed everything, so each call is tried on the untouched
        // image again.
        fs::copy_file(baseline, image_, fs::copy_options::overwrite_existing);
        program_result r = install({"fail_call=" + std::to_string(n)});
        std::string where =
            std::string(config) + " failing call " + std::to_string(n) + ": " + r.err;
        disk_state after = state();
        // The exit status must agree with the disk: a changed disk needs a complete chain and
        // status 0, an unchanged one status 1. An installation that is complete but reported as
        // failed does not pass.
        if (!(after == before)) {
            boot_chain c;
            try {
                c = image_reader(image_).follow_from_mbr();
            } catch (const std::exception &e) {
                // A broken chain makes the reader throw. Catching it here records the failing call
                // and lets the loop go on to the next one.
                ADD_FAILURE() << where << " half-written: " << e.what();
                continue;
            }
            expect_complete(c);
            EXPECT_EQ(r.status, 0) << where;
        } else {
            EXPECT_EQ(r.status, 1) << where;
            ++failed_runs;
        }
        // Temporary maps have names that begin with two underscores.
        for (const std::string &name : after.boot_names)
            EXPECT_NE(name.compare(0, 2, "__"), 0) << where << " left " << name;
        EXPECT_EQ(check_file_system(image_), "") << where;
    }
    // Failures that do not matter (a look that is made again, a close of a
    // file only read) still leave many that stop the run.
    EXPECT_GT(failed_runs, (last - first + 1) / 4);
}

std::vector<failing_steps> every_step()
{
    std::vector<failing_steps> all;
    // Deduction turns the string literals into pointers, so both pairs have one type despite their
    // different lengths. The pointers stay valid in the returned cases because literals last as
    // long as the program.
    for (auto [mode, config] : {std::pair{"boot_and_mbr", "writeboot on\nwritembr on\n"},
                                std::pair{"mbr_only", "writeboot off\nwritembr on\n"}})
        for (long range = 0; range < step_ranges; ++range)
            all.push_back({mode, config, range});
    return all;
}

INSTANTIATE_TEST_SUITE_P(modes, failure_at_every_step, testing::ValuesIn(every_step()),
                         [](const testing::TestParamInfo<failing_steps> &info) {
                             // Names of cases may hold only letters, digits and underscores and
                             // must differ, so mode and range are both part of them, as in
                             // boot_and_mbr_calls_part_1_of_5.
                             return std::string(info.param.mode) + "_calls_part_" +
                                    std::to_string(info.param.range + 1) + "_of_" +
                                    std::to_string(step_ranges);
                         });

} // namespace
