// libFuzzer target for the backup diskette as mbrundo reads it: the input is
// the file mbrback.dat of any length followed by the disk's current MBR (the
// last 512 bytes, zeros when the input is shorter).  Whatever the file
// holds, the disk is written only from a signed 512-byte backup onto a
// signed MBR of the same disk, and its partition table and signature stay.
#include "system.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

struct DisketteAndDisk : restorer_system {
    std::string file, mbr;
    size_t position = 0;
    int writes = 0;
    int open(const char *name, int &handle) override
    {
        if (std::strcmp(name, "mbrback.dat") != 0)
            return 2;
        handle = 5;
        position = 0;
        return 0;
    }
    int read(int, void *buffer, unsigned count, unsigned &done) override
    {
        done = unsigned(std::min<size_t>(count, file.size() - position));
        std::memcpy(buffer, file.data() + position, done);
        position += done;
        return 0;
    }
    int close(int) override { return 0; }
    int disk(int command, void *s) override
    {
        if (command == 2) {
            std::memcpy(s, mbr.data(), 512);
            return 0;
        }
        ++writes;
        mbr.assign(static_cast<char *>(s), 512);
        return 0;
    }
};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_restore: %s\n", what);
    std::abort();
}

bool is_signed(const std::string &s)
{
    return s.size() == 512 && uint8_t(s[510]) == 0x55 && uint8_t(s[511]) == 0xAA;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    DisketteAndDisk sys;
    if (size >= 512) {
        sys.file = input.substr(0, size - 512);
        sys.mbr = input.substr(size - 512);
    } else {
        sys.file = input;
        sys.mbr.assign(512, '\0');
    }
    const std::string before = sys.mbr;
    const bool restored = restore_mbr(sys);
    if (restored != (sys.writes == 1))
        fail("the answer does not tell whether the disk was written");
    if (!restored) {
        if (sys.mbr != before)
            fail("a refused backup changed the disk");
        return 0;
    }
    if (sys.file.size() != 512 || !is_signed(sys.file) || !is_signed(before))
        fail("a backup that is no signed sector, or an unsigned MBR, was written");
    if (sys.mbr != sys.file.substr(0, 446) + before.substr(446))
        fail("the written sector is not the backup's code over the disk's table");
    const std::string was = sys.file.substr(440, 4), now = before.substr(440, 4);
    const std::string none(4, '\0');
    if (was != none && now != none && was != now)
        fail("the backup of another disk was written");
    return 0;
}
