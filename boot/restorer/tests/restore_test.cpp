// Restoring the MBR from the backup: what the file and the disk must hold,
// and every call of the machine failing in turn.
#include "system.h"

#include "dos.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Builds a 512-byte sector in which the origin of a byte can be told: the fill everywhere, the
// disk signature little-endian at 440 (0x1234 gives 34 12 00 00) and 55 AA at the end unless
// signed_ is false.
std::string sector(uint8_t fill, uint32_t signature, bool signed_ = true)
{
    std::string s(512, char(fill));
    for (int i = 0; i < 4; ++i)
        s[size_t(440 + i)] = char(signature >> (8 * i));
    // Fill 0x11 gives 0x4B here and 0x22 gives 0x78, so a table copied from the backup by mistake
    // would show in the comparison.
    for (int i = 446; i < 510; ++i)
        s[size_t(i)] = char(fill ^ 0x5A); // a partition table of its own
    if (signed_) {
        s[510] = char(0x55);
        s[511] = char(0xAA);
    }
    return s;
}

// The backup's boot code and parameter block over the disk's table.
std::string restored(const std::string &backup, const std::string &disk)
{
    // The cut at 446 means the disk signature at 440 to 443 comes from the backup, while the table
    // and 55 AA come from the disk.
    return backup.substr(0, 446) + disk.substr(446);
}

// A machine in memory that can refuse any single call. The switches choose lasting conditions,
// fail_at picks one call by its number, and mbr shows afterwards what was written.
struct FakeSystem : restorer_system {
    bool has_file = true;
    std::string file, mbr;
    bool first_read_fails = false, writable = true;
    int fail_at = 0, calls = 0, reads = 0;
    size_t position = 0;

    // Counts every call, including the ones that succeed. The count is 1 at the first call, so the
    // default fail_at of 0 never matches.
    bool fail() { return ++calls == fail_at; }
    int open(const char *name, int &handle) override
    {
        // fail() stands first so that the call is counted even when the file is missing or the
        // name is wrong.
        if (fail() || !has_file || std::strcmp(name, "mbrback.dat") != 0)
            return 2;
        handle = 5;
        position = 0;
        return 0;
    }
    int read(int, void *buffer, unsigned count, unsigned &done) override
    {
        if (fail())
            return 0x1E;
        // Gives what is left, at most count. A request for 513 bytes returns 512 from a good
        // backup and 513 from one that is too long, which is how restore_mbr tells them apart.
        done = unsigned(std::min<size_t>(count, file.size() - position));
        std::memcpy(buffer, file.data() + position, done);
        position += done;
        return 0;
    }
    int close(int) override { return fail() ? 6 : 0; }
    int disk(int command, void *s) override
    {
        if (fail())
            return 0x20;
        if (command == 2) {
            // The counter goes up on each read that gets this far, so only the first can answer
            // with an error and the repeated read succeeds.
            if (reads++ == 0 && first_read_fails)
                return 0x06; // media changed, as after a reset
            std::memcpy(s, mbr.data(), 512);
            return 0;
        }
        if (!writable)
            return 0x03;
        mbr.assign(static_cast<char *>(s), 512);
        return 0;
    }
};

TEST(Restore, WhatTheBackupAndTheDiskMustHold)
{
    std::string disk = sector(0x11, 0x1234), backup = sector(0x22, 0x1234);
    // Each row is one machine and the expected answer; restores also decides whether the disk must
    // hold the merged sector or its old bytes.
    struct Case {
        const char *what;
        bool has_file;
        std::string file, mbr;
        bool first_read_fails, writable, restores;
    } cases[] = {
        {"a good backup", true, backup, disk, false, true, true},
        {"the first read fails", true, backup, disk, true, true, true},
        {"no signature on either", true, sector(0x22, 0), sector(0x11, 0), false, true, true},
        {"a signature on one side only", true, sector(0x22, 0), disk, false, true, true},
        {"another disk's backup", true, sector(0x22, 0x9999), disk, false, true, false},
        {"no file", false, "", disk, false, true, false},
        {"an empty file", true, "", disk, false, true, false},
        {"511 bytes", true, backup.substr(0, 511), disk, false, true, false},
        {"513 bytes", true, backup + "x", disk, false, true, false},
        {"no 55 AA in the file", true, sector(0x22, 0x1234, false), disk, false, true, false},
        {"no 55 AA on the disk", true, backup, sector(0x11, 0x1234, false), false, true, false},
        {"a write-protected disk", true, backup, disk, false, false, false},
    };
    for (auto &c : cases) {
        FakeSystem sys;
        sys.has_file = c.has_file;
        sys.file = c.file;
        sys.mbr = c.mbr;
        sys.first_read_fails = c.first_read_fails;
        sys.writable = c.writable;
        EXPECT_EQ(restore_mbr(sys), c.restores) << c.what;
        EXPECT_EQ(sys.mbr, c.restores ? restored(c.file, c.mbr) : c.mbr) << c.what;
    }
}

TEST(Restore, EveryCallFailingInTurnLeavesTheDiskOrRestoresIt)
{
    std::string disk = sector(0x11, 0x1234), backup = sector(0x22, 0x1234);
    // A full restore makes six calls: open, read, close, two disk reads and the write. At n = 7
    // the count stays at 6, below n, and the loop ends.
    for (int n = 1;; ++n) {
        FakeSystem sys;
        sys.file = backup;
        sys.mbr = disk;
        sys.fail_at = n;
        bool done = restore_mbr(sys);
        if (sys.calls < n)
            break; // every call has failed once
        // The first disk read may fail; closing the file may fail.
        bool harmless = n == 3 || n == 4;
        EXPECT_EQ(done, harmless) << n;
        EXPECT_EQ(sys.mbr, done ? restored(backup, disk) : disk) << n;
    }
}

// The same on the DOS machine with image files made with mtools.
struct OnImages : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
        char t[] = "/tmp/mbrundo_XXXXXX";
        dir = mkdtemp(t);
    }
    void write(const std::string &name, const std::string &bytes)
    {
        std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const std::string &name)
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int run(const std::vector<std::string> &args)
    {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> argv;
            for (auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // _exit leaves the child without running the test program's exit handlers or flushing
            // its buffers a second time; 127 reports that the tool did not start.
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::string diskette(const std::string &backup)
    {
        std::string fd = dir + "/fd.img";
        // An image left from an earlier call goes first, so the new one holds only this backup.
        unlink(fd.c_str());
        EXPECT_EQ(run({"mformat", "-i", fd, "-C", "-f", "1440", "::"}), 0);
        write("mbrback.dat", backup);
        EXPECT_EQ(run({"mcopy", "-i", fd, dir + "/mbrback.dat", "::/MBRBACK.DAT"}), 0);
        return fd;
    }
    bool restore(const std::vector<std::string> &hd, const std::string &fd)
    {
        dos::Options o;
        o.headless = true;
        o.hard_disks = hd;
        o.diskette = fd;
        // dos_system reaches the machine through the dos functions, so the restore has to run
        // between boot and halt.
        dos::machine::boot(o);
        dos_system sys;
        bool done = restore_mbr(sys);
        dos::machine::halt();
        return done;
    }
};

TEST_F(OnImages, RestoresOnlyWhatPassedItsChecks)
{
    // One cylinder of 16 heads and 63 sectors, 516096 bytes; the 0x33 after the first sector shows
    // whether a write strayed beyond the MBR.
    std::string disk = sector(0x11, 0x1234) + std::string(512 * 16 * 63 - 512, '\x33');
    std::string backup = sector(0x22, 0x1234);
    write("disk.img", disk);
    std::string fd = diskette(backup);
    EXPECT_TRUE(restore({dir + "/disk.img"}, fd));
    EXPECT_TRUE(read("disk.img") == restored(backup, disk.substr(0, 512)) + disk.substr(512));

    write("disk.img", disk);
    chmod((dir + "/disk.img").c_str(), 0444);
    EXPECT_FALSE(restore({dir + "/disk.img"}, fd)); // write protected
    EXPECT_TRUE(read("disk.img") == disk);
    // The later cases need a writable image again, so that their refusals come from the missing
    // disk, the missing diskette or the damage.
    chmod((dir + "/disk.img").c_str(), 0644);

    EXPECT_FALSE(restore({}, fd));                  // no disk image at all
    EXPECT_FALSE(restore({dir + "/disk.img"}, "")); // no diskette
    std::string damaged = read("fd.img");
    // Only 10240 bytes stay, and the file area of a 1440K diskette starts after that, so the
    // backup's content is gone.
    damaged.resize(512 * 20); // the root directory cut off
    write("damaged.img", damaged);
    EXPECT_FALSE(restore({dir + "/disk.img"}, dir + "/damaged.img"));
    EXPECT_TRUE(read("disk.img") == disk);
}

} // namespace
