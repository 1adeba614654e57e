// The BIOS disk service on image files and the DOS file functions on a
// diskette image made with mtools.
#include "dos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace dos;

// Checks the disk layer against real files: raw sectors through the BIOS call, and files through
// the DOS calls on a FAT diskette image. The tests write their images into one temporary folder,
// made once per process, boot a headless machine on them and compare statuses and bytes. The Disk
// fixture halts the machine afterwards unless the test has cleared machine_up. Diskette adds a
// fresh 1.44 MB image for each test, built by the mtools programs, which must be installed.
std::string folder()
{
    static std::string f = [] {
        char t[] = "/tmp/dos_disk_XXXXXX";
        return std::string(mkdtemp(t));
    }();
    return f;
}

void write_file(const std::string &path, const std::string &bytes)
{
    // The temporary stream is destroyed at the end of the statement, so the bytes are in the file
    // when the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program with its output thrown away and returns its exit code: 127 if it cannot be
// started, -1 if a signal ended it. dos::run is another function and is called by its full name.
int run(const std::vector<std::string> &args)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    // i * 7 repeats every 256 bytes, so without i / 251 all sectors would be alike. With seed 1,
    // sector 0 begins with 13 and sector 1 with 15, which shows up a read from the wrong sector.
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + size_t(seed) * 13 + i / 251) & 0xFF);
    return s;
}

void boot_with(const std::vector<std::string> &hd, const std::string &fd)
{
    Options o;
    o.headless = true;
    o.hard_disks = hd;
    o.diskette = fd;
    machine::boot(o);
}

struct Disk : ::testing::Test {
    void TearDown() override
    {
        if (machine_up)
            machine::halt();
    }
    // A test that halts the machine itself, or expects boot to fail, clears this, so that TearDown
    // does not halt once more.
    bool machine_up = true;
};

TEST_F(Disk, SectorReadsAndWritesOnImages)
{
    std::string hd = folder() + "/hd.img", ro = folder() + "/ro.img";
    std::string bytes = pattern(16 * 63 * 512 * 2, 1); // two cylinders of 16 x 63
    write_file(hd, bytes);
    write_file(ro, bytes);
    chmod(ro.c_str(), 0444);
    boot_with({hd, ro}, "");

    uint8_t buf[1024];
    struct Case {
        int command, drive, head, cylinder, sector, count, status;
        // The offset is ((cylinder * 16 + head) * 63 + sector - 1) * 512. Cylinder 1, head 15,
        // sector 63 gives 31 * 63 + 62 = 2015, the last of the 2016 sectors.
        uint64_t offset;
    } cases[] = {
        {2, 0x80, 0, 0, 1, 1, 0x00, 0},                         // first sector
        {2, 0x80, 15, 1, 63, 1, 0x00, (2 * 16 * 63 - 1) * 512}, // last sector
        {2, 0x80, 15, 1, 63, 2, 0x04, 0},                       // runs past the end
        {2, 0x80, 0, 2, 1, 1, 0x04, 0},                         // past the last cylinder
        {2, 0x80, 0, 0, 64, 1, 0x04, 0},                        // no such sector
        {2, 0x81, 0, 0, 1, 1, 0x00, 0},                         // read-only image reads
        {3, 0x81, 0, 0, 1, 1, 0x03, 0},                         // but is write protected
        {2, 0x82, 0, 0, 1, 1, 0x01, 0},                         // no image for the drive
        {2, 0x00, 0, 0, 1, 1, 0x01, 0},                         // no diskette image
        {3, 0x80, 1, 0, 1, 2, 0x00, 63 * 512},                  // write goes to the image
    };
    for (auto &c : cases) {
        std::memset(buf, 0xEE, sizeof buf);
        if (c.command == 3)
            std::memcpy(buf, pattern(1024, 9).data(), 1024);
        int status = bios_disk(c.command, c.drive, c.head, c.cylinder, c.sector, c.count, buf);
        EXPECT_EQ(status, c.status) << c.command << " " << c.drive << " " << c.sector;
        if (status == 0 && c.command == 2) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 512), bytes.substr(c.offset, 512));
        }
    }
    // The write at head 1 covers sectors 63 and 64 of the image, counted from 0. What lies before
    // them and the whole read-only image must stay as they were.
    std::string after = read_file(hd);
    EXPECT_EQ(after.substr(63 * 512, 1024), pattern(1024, 9));
    EXPECT_EQ(after.substr(0, 63 * 512), bytes.substr(0, 63 * 512));
    EXPECT_EQ(read_file(ro), bytes);

    // Function 08h reports the geometry, here worked out from the image's size. CH holds the low 8
    // bits of the last cylinder and CL its top 2 bits above the sector count: 013Fh is cylinder 1
    // with 63 sectors.
    Regs r;
    r.ax = 0x0800;
    r.dx = 0x80;
    int86(0x13, r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.dh(), 15);
    EXPECT_EQ(r.cx & 0x3F, 63);
    EXPECT_EQ((r.cx >> 8 | (r.cx & 0xC0) << 2), 1); // last cylinder
    EXPECT_EQ(r.dl(), 2);
}

TEST_F(Disk, OnlyRegularFilesAreOpened)
{
    machine_up = false;
    std::string link = folder() + "/zero.img";
    unlink(link.c_str());
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    for (std::string path : {std::string("/dev/null"), link, folder(), folder() + "/missing"}) {
        try {
            boot_with({path}, "");
            machine::halt();
            ADD_FAILURE() << path << " was opened";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        }
    }
    const char *argv[] = {"p", "--hd", "/dev/null"};
    EXPECT_EQ(
        dos::run(3, const_cast<char **>(argv), [](const std::vector<std::string> &) { return 0; }),
        2);
}

struct Diskette : Disk {
    std::string image = folder() + "/fd.img";
    void SetUp() override
    {
        // Removes the image of the test before, so each test starts from an empty disk.
        unlink(image.c_str());
        ASSERT_EQ(run({"mformat", "-i", image, "-C", "-f", "1440", "-v", "BACKUP", "::"}), 0);
    }
    void put(const std::string &name, const std::string &bytes)
    {
        std::string src = folder() + "/src";
        write_file(src, bytes);
        ASSERT_EQ(run({"mcopy", "-o", "-i", image, src, "::/" + name}), 0);
    }
    int read_back(const char *name, std::string &out)
    {
        int handle = 0;
        if (int e = dos_open(name, 0, handle))
            return e;
        out.clear();
        // 700 is no multiple of 512, so reads cross sector borders. The 40000-byte file takes 57
        // full reads and one of 100 bytes; a short read means the end.
        char buf[700];
        for (;;) {
            unsigned done = 0;
            if (int e = dos_read(handle, buf, sizeof buf, done))
                return e;
            out.append(buf, done);
            if (done < sizeof buf)
                break;
        }
        return dos_close(handle);
    }
};

TEST_F(Diskette, FilesReadBackByteForByte)
{
    put("mbrback.dat", pattern(512, 2));
    put("big.dat", pattern(513, 3));
    put("long.bin", pattern(40000, 4));
    // The long name takes extra directory entries, which the search has to pass over.
    put("A Long Name.txt", "long");
    put("empty", "");
    boot_with({}, image);
    // The errors are DOS codes: 2 is file not found, 3 path not found and 0Fh invalid drive.
    struct Case {
        const char *name;
        int error;
        std::string bytes;
    } cases[] = {
        {"mbrback.dat", 0, pattern(512, 2)},
        {"MBRBACK.DAT", 0, pattern(512, 2)},
        {"A:\\MbrBack.Dat", 0, pattern(512, 2)},
        {"\\big.dat", 0, pattern(513, 3)},
        {"long.bin", 0, pattern(40000, 4)},
        {"empty", 0, ""},
        {"missing.dat", 2, ""},
        {"BACKUP", 2, ""}, // the label is no file
        {"sub\\mbrback.dat", 3, ""},
        {"C:mbrback.dat", 0x0F, ""},
        {"toolongname.dat", 2, ""},
        {"a*.dat", 2, ""},
    };
    for (auto &c : cases) {
        std::string got;
        EXPECT_EQ(read_back(c.name, got), c.error) << c.name;
        if (!c.error) {
            EXPECT_EQ(got, c.bytes) << c.name;
        }
    }
    int handle;
    EXPECT_EQ(dos_open("mbrback.dat", 2, handle), 5); // read-only here
    EXPECT_EQ(dos_close(17), 6);
}

// Damaged images: each gives a DOS error, never a read outside the image.
TEST_F(Diskette, DamagedImagesGiveErrors)
{
    put("mbrback.dat", pattern(3000, 5));
    std::string good = read_file(image);
    // Offsets of the first FAT, the root directory and the file's entry.
    const size_t fat = 512, root = 512 * 19;
    size_t entry = root;
    // Entries are 32 bytes long and begin with the name padded to 11 characters. The first cluster
    // stands at byte 26, low byte first.
    while (good.compare(entry, 11, "MBRBACK DAT") != 0)
        entry += 32;
    uint16_t first = uint16_t(uint8_t(good[entry + 26]) | uint8_t(good[entry + 27]) << 8);
    auto set_fat = [&](std::string &img, uint16_t cluster, uint16_t value) {
        // FAT12 packs two 12-bit entries into three bytes. Cluster 2 has the low 12 bits of the
        // word at byte 3, cluster 3 the high 12 bits of the word at byte 4; the 4 bits of the
        // neighbour are kept.
        size_t o = fat + cluster * 3 / 2;
        uint16_t v = uint16_t(uint8_t(img[o]) | uint8_t(img[o + 1]) << 8);
        v = cluster & 1 ? uint16_t((v & 0x000F) | value << 4) : uint16_t((v & 0xF000) | value);
        img[o] = char(v);
        img[o + 1] = char(v >> 8);
    };
    // Each damage is done to a copy of the good image. Byte 30 of the entry set to 1 raises the
    // size from 3000 to 68536, far beyond the file's six clusters.
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
    } cases[] = {
        {"truncated", [](std::string &img) { img.resize(512 * 30); }},
        {"not a multiple of 512", [](std::string &img) { img.resize(512 * 33 + 100); }},
        {"chain loops", [&](std::string &img) { set_fat(img, uint16_t(first + 1), first); }},
        {"chain leaves the image", [&](std::string &img) { set_fat(img, first, 0xFF0); }},
        {"cluster 0 in the chain", [&](std::string &img) { set_fat(img, first, 0); }},
        {"cluster 1 in the chain", [&](std::string &img) { set_fat(img, first, 1); }},
        {"first cluster 1", [&](std::string &img) { img[entry + 26] = 1, img[entry + 27] = 0; }},
        {"size beyond the chain", [&](std::string &img) { img[entry + 30] = 1; }},
        {"huge size", [&](std::string &img) { img[entry + 31] = char(0x7F); }},
        {"zero bytes per sector", [](std::string &img) { img[11] = img[12] = 0; }},
        {"zero sectors per cluster", [](std::string &img) { img[13] = 0; }},
        {"zero sectors per FAT", [](std::string &img) { img[22] = img[23] = 0; }},
        {"zero root entries", [](std::string &img) { img[17] = img[18] = 0; }},
    };
    for (auto &c : cases) {
        std::string img = good;
        c.damage(img);
        write_file(image, img);
        boot_with({}, image);
        int asked = 0;
        setvect(0x24, far_handler([&](Regs &r) {
                    ++asked;
                    // The one retry tests that path too; after it each call answers fail, so a
                    // lasting error cannot loop.
                    r.set_al(asked == 1 ? 1 : 3); // retry once, then fail
                }));
        std::string got;
        int e = read_back("mbrback.dat", got);
        EXPECT_NE(e, 0) << c.what << " read " << got.size();
        // Halted within the round, while asked, which the handler refers to, still exists.
        machine::halt();
    }
    machine_up = false;
}

TEST_F(Diskette, ReadErrorGoesToTheCriticalErrorHandler)
{
    put("mbrback.dat", pattern(512, 6));
    std::string img = read_file(image);
    // 33 sectors hold the boot sector, two FATs of 9 and 14 of root directory, so the file can be
    // found but not read.
    img.resize(512 * 33); // the file's data lies beyond
    write_file(image, img);
    boot_with({}, image);
    int asked = 0;
    uint16_t code = 0;
    setvect(0x24, far_handler([&](Regs &r) {
                ++asked;
                code = r.di;
                r.set_al(3);
            }));
    std::string got;
    // The critical error code 8 plus 13h gives the DOS error 1Bh; in the same way 2, drive not
    // ready, gives the 15h below.
    EXPECT_EQ(read_back("mbrback.dat", got), 0x1B); // sector not found, handed back
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(code, 0x08);

    machine::halt();
    boot_with({}, "");
    int handle;
    EXPECT_EQ(dos_open("mbrback.dat", 0, handle), 0x15); // drive not ready
}

} // namespace
