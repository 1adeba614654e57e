/*
 * Wraps the system's file calls so that failures become exceptions carrying the file name, and
 * controls which devices may be opened for writing. create checks the descriptor with may_write
 * before it is kept, and the other methods work on that descriptor until close or finish gives it
 * up. The free functions below turn device numbers into names by way of the mount lists, which
 * get_geometry needs to open the device behind a file. Results of that search are shared through
 * the cache in the operating_system object.
 */
#include "disk_file.h"

#include "exceptions.h"

#include <cerrno>
#include <fcntl.h>

disk_file::disk_file(operating_system &os, const std::string &name, int flags) : os_(&os)
{
    create(name, flags);
}

void disk_file::create(const std::string &name, int flags)
{
    // An object can be reused: the file it held is closed first, even if the new open then fails.
    close();
    int fd = os_->open(name, flags);
    if (fd < 0)
        throw open_file_exception(name);
    // An exclusive create has made a new regular file; anything else opened
    // for writing may be a device.
    bool created = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
    // The check uses the open descriptor, so it judges the very file that would be written.
    if ((flags & O_ACCMODE) != O_RDONLY && !created) {
        file_status st;
        if (os_->fstat(fd, st) != 0) {
            // Closing may change errno, so the value from fstat is put back before the throw. fd
            // is not yet in fd_ here and has to be closed by hand.
            int error = errno;
            os_->close(fd);
            errno = error;
            throw stat_file_exception(name);
        }
        if (!may_write(*os_, name, st)) {
            os_->close(fd);
            throw device_not_permitted_exception(name);
        }
    }
    fd_ = fd;
    name_ = name;
}

void disk_file::close()
{
    if (fd_ >= 0)
        os_->close(fd_);
    fd_ = -1;
}

// Closes and reports failure, which close() ignores. Use it after writing, since some write errors
// appear only at this point. fd_ is cleared first so that the descriptor is not closed a second
// time.
void disk_file::finish()
{
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && os_->close(fd) != 0)
        throw write_file_exception(name_);
}

size_t disk_file::read(void *buffer, size_t count)
{
    long n = os_->read(fd_, buffer, count);
    if (n < 0)
        throw read_file_exception(name_);
    return size_t(n);
}

// Makes a single read and treats a short result as an error, so the end of the file inside the
// range throws too.
size_t disk_file::read_exact(void *buffer, size_t count)
{
    if (read(buffer, count) != count)
        throw read_less_exception(name_);
    return count;
}

// Reads byte by byte and consumes the whole line even if it does not fit. With capacity 4,
// "abcdef" gives "abc". An empty line returns true; false means the file ended with nothing read.
bool disk_file::read_line(char *buffer, size_t capacity)
{
    size_t i = 0;
    bool newline = false;
    char c;
    while (read(&c, 1) == 1) {
        if (c == '\n') {
            newline = true;
            break;
        }
        // As a signed char, a byte from 0x80 up is negative, so it becomes a blank just as control
        // characters do.
        if (i < capacity)
            buffer[i] = static_cast<signed char>(c) < 32 ? ' ' : c;
        ++i;
    }
    if (capacity > 0)
        buffer[i < capacity ? i : capacity - 1] = '\0';
    return i > 0 || newline;
}

size_t disk_file::write(const void *buffer, size_t count)
{
    long n = os_->write(fd_, buffer, count);
    if (n < 0)
        throw write_file_exception(name_);
    if (size_t(n) != count)
        throw write_less_exception(name_);
    return count;
}

void disk_file::seek(long offset)
{
    if (os_->seek(fd_, offset) != offset)
        throw seek_file_exception(name_);
}

file_status disk_file::status()
{
    file_status st;
    stat_by_descriptor(*os_, st, fd_, name_);
    return st;
}

int64_t disk_file::size()
{
    return status().size;
}

uint64_t disk_file::device()
{
    file_status st = status();
    return st.regular ? st.device : no_device;
}

int disk_file::block_size()
{
    int bytes = 0;
    if (os_->block_size(fd_, bytes) != 0)
        throw getblocksize_file_exception(name_);
    return bytes;
}

int disk_file::physical_block(int logical)
{
    // The variable carries the logical block in and the physical block out.
    int block = logical;
    if (os_->physical_block(fd_, block) != 0)
        throw getblock_file_exception(name_);
    return block;
}

uint32_t disk_file::sector_of(uint32_t offset, uint32_t block_size, uint32_t sector_size)
{
    uint32_t p = uint32_t(physical_block(int(offset / block_size)));
    // With blocks of 4096 and sectors of 512, offset 5000 lies in logical block 1. If that is
    // physical block 100, the result is 100 * 8 + 904 / 512 = 801.
    return p * (block_size / sector_size) + (offset % block_size) / sector_size;
}

void disk_file::get_geometry(uint32_t &start, uint32_t &start_again, unsigned &sectors,
                             unsigned &heads)
{
    disk_file dev(*os_, device_name_of(*os_, device()), O_RDONLY);
    disk_geometry g;
    if (os_->geometry(dev.fd_, g) != 0)
        throw getgeo_file_exception(dev.name());
    start = start_again = g.start;
    sectors = g.sectors;
    // A head count of zero is taken as 256, which is why the boot sector stores heads in two
    // bytes.
    heads = g.heads == 0 ? 256 : g.heads;
}

void stat_by_descriptor(operating_system &os, file_status &status, int fd, const std::string &name)
{
    if (os.fstat(fd, status) != 0)
        throw stat_file_exception(name);
}

bool file_exists(operating_system &os, const std::string &name)
{
    int fd = os.open(name, O_RDONLY);
    if (fd < 0)
        return false;
    os.close(fd);
    return true;
}

void unlink_file(operating_system &os, const std::string &name)
{
    os.unlink(name);
}

void rename_file(operating_system &os, const std::string &from, const std::string &to)
{
    if (os.rename(from, to) != 0)
        throw rename_exception(from, to);
}

std::string find_block_device(operating_system &os, const std::string &list, uint64_t device)
{
    disk_file mounts(os, list, O_RDONLY);
    char line[128];
    while (mounts.read_line(line, sizeof line)) {
        std::string text(line);
        size_t from = text.find_first_not_of(' ');
        if (from == std::string::npos)
            continue;
        // If no blank follows, find gives npos and the oversized length makes substr take the rest
        // of the line.
        std::string token = text.substr(from, text.find(' ', from) - from);
        if (token[0] != '/')
            continue;
        file_status st;
        // The name alone proves nothing, so the node itself must be a block device with the wanted
        // number.
        if (os.stat(token, st) != 0 || !st.block_device || st.rdev != device)
            continue;
        return token;
    }
    throw dev_name_exception(device);
}

std::string device_name_of(operating_system &os, uint64_t device)
{
    // Remembers the last device only. It is filled after a successful search, so a failed one
    // leaves the old pair intact.
    auto &cache = os.device_name_cache;
    if (device == cache.device)
        return cache.name;
    std::string name;
    try {
        name = find_block_device(os, "/proc/mounts", device);
    } catch (const common_exception &) {
        name = find_block_device(os, "/etc/mtab", device);
    }
    cache.device = device;
    cache.name = name;
    return name;
}

// Derives the disk's name from the partition's: /dev/sda1 gives /dev/sda, and a name ending in
// /part1 gives /disc. The 'p' is dropped only after a digit, so /dev/sdp1 correctly stays
// /dev/sdp. The result must exist as a block device or it throws.
std::string disk_device_of(operating_system &os, uint64_t device)
{
    std::string n = device_name_of(os, device);
    while (!n.empty() && n.back() >= '0' && n.back() <= '9')
        n.pop_back();
    const std::string part = "/part";
    if (n.size() >= part.size() && n.compare(n.size() - part.size(), part.size(), part) == 0) {
        n.replace(n.size() - part.size(), part.size(), "/disc");
    } else if (n.size() >= 2 && n.back() == 'p' && n[n.size() - 2] >= '0' &&
               n[n.size() - 2] <= '9') {
        // nvme0n1p1, mmcblk0p1, loop0p1: the disk is the name before the 'p'.
        n.pop_back();
    }
    file_status st;
    if (n.empty() || os.stat(n, st) != 0 || !st.block_device)
        throw determine_mbr_exception();
    return n;
}

uint8_t bios_number_of(uint64_t)
{
    return 0x80;
}

// Files that are not devices pass. A device passes if its name was listed exactly as given, or if
// it is a block device that is the map's partition or the disk holding it.
bool may_write(operating_system &os, const std::string &name, const file_status &status)
{
    if (!status.block_device && !status.character_device)
        return true;
    for (const std::string &named : os.device_writes.named)
        if (named == name)
            return true;
    // A character device with the partition's number is another device.
    uint64_t partition = os.device_writes.map_partition;
    if (!status.block_device || partition == no_device)
        return false;
    if (status.rdev == partition)
        return true;
    uint64_t disk;
    return os.disk_of(partition, disk) && status.rdev == disk;
}

void check_device_write(operating_system &os, const std::string &name)
{
    file_status st;
    // A name that cannot be examined passes here, for instance a file that does not exist yet.
    if (os.stat(name, st) == 0 && !may_write(os, name, st))
        throw device_not_permitted_exception(name);
}
