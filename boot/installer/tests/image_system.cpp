/*
 * Plays a Linux machine whose one disk is an image file. where() sorts a name into the disk, its
 * partition, the mount list, a host folder or the ext2 file system in the image, and open() turns
 * that into a handle which the descriptor calls look up. Device data is read and written in the
 * image directly; names, inodes and block allocation go through separate debugfs runs. A new ext2
 * file is kept in memory until close(), though physical_block() may allocate its blocks earlier.
 * Many calls first pass fail_now(), with which a test can make a chosen one fail.
 */
#include "image_system.h"

#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool starts_with(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// debugfs splits its requests at blanks and quotes: such names are refused.
bool safe_for_debugfs(const std::string &path)
{
    for (unsigned char c : path)
        if (c <= ' ' || c == '"' || c == '\'' || c == '\\' || c == 0x7F)
            return false;
    return !path.empty();
}

// Lets a call set errno and return in one statement, in the manner of the system calls it stands
// in for.
int fail(int error)
{
    errno = error;
    return -1;
}

} // namespace

// Splits at the first '=', so a value may contain more of them. An unknown key or a missing '='
// gives false, but a value that should be a number and is not makes the std::sto functions throw.
// Device numbers are read with base 0, so "0x0301" and "769" mean the same.
bool image_settings::set(const std::string &assignment)
{
    size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        return false;
    std::string key = assignment.substr(0, eq), value = assignment.substr(eq + 1);
    if (key == "image")
        image = value;
    else if (key == "partition")
        partition = unsigned(std::stoul(value));
    else if (key == "partition_start")
        partition_start = uint32_t(std::stoul(value));
    else if (key == "heads")
        heads = unsigned(std::stoul(value));
    else if (key == "sectors")
        sectors = unsigned(std::stoul(value));
    else if (key == "disk_name")
        disk_name = value;
    else if (key == "partition_name")
        partition_name = value;
    else if (key == "disk_number")
        disk_number = std::stoull(value, nullptr, 0);
    else if (key == "partition_disk")
        partition_disk = std::stoull(value, nullptr, 0);
    else if (key == "cwd")
        cwd = value;
    else if (key == "proc_mounts")
        proc_mounts = value == "1";
    else if (key == "host_mount")
        host_mount = value;
    else if (key == "host_dir")
        host_dir = value;
    else if (key == "fail_call")
        fail_call = std::stol(value);
    else
        return false;
    return true;
}

image_system::image_system(image_settings settings) : s_(std::move(settings))
{
    // debugfs's answers are read from a pipe, never through a pager.
    setenv("DEBUGFS_PAGER", "__none__", 1);
    image_fd_ = ::open(s_.image.c_str(), O_RDWR | O_CLOEXEC);
    if (image_fd_ < 0)
        throw std::runtime_error("cannot open the disk image " + s_.image);
    uint8_t mbr[512];
    // The partition number is checked here, before it serves as an index into the table.
    if (::pread(image_fd_, mbr, sizeof mbr, 0) != 512 || s_.partition < 1 || s_.partition > 4)
        throw std::runtime_error("the disk image has no MBR");
    // Entries are 16 bytes long from byte 446, so partition 2 is at 462; its first sector is at +
    // 8 and its length at + 12.
    const uint8_t *entry = mbr + 446 + 16 * (s_.partition - 1);
    // A start given in the settings wins over the table; the length is taken from the table in
    // either case.
    partition_start_ = s_.partition_start ? s_.partition_start : get32(entry + 8);
    partition_offset_ = uint64_t(partition_start_) * 512;
    partition_length_ = uint64_t(get32(entry + 12)) * 512;
    uint8_t super[1024];
    // The ext2 superblock lies 1024 bytes into the partition whatever the block size, with its
    // magic number 0xEF53 at byte 56, low byte first.
    if (::pread(image_fd_, super, sizeof super, off_t(partition_offset_ + 1024)) != 1024 ||
        super[56] != 0x53 || super[57] != 0xEF)
        throw std::runtime_error("the partition holds no ext2 file system");
    // The field holds a shift: 0 means blocks of 1024 bytes, 2 means 4096.
    block_size_ = 1024u << get32(super + 24);
}

// New ext2 files that were never closed are not written out here; their content is lost, as only
// close() calls flush().
image_system::~image_system()
{
    for (auto &[fd, h] : handles_)
        if (h.host_fd >= 0)
            ::close(h.host_fd);
    ::close(image_fd_);
}

// Counts the calls and fails the one whose number is fail_call, once, with EIO; later calls work
// again. A call must come here once at most, or the numbers tests rely on shift. unlink() and
// sync() are not counted, and read() only on a device.
bool image_system::fail_now()
{
    ++calls_;
    if (calls_ == s_.fail_call) {
        errno = EIO;
        return true;
    }
    return false;
}

// Names are compared as text: links and ".." are not resolved. A relative name is first joined to
// cwd, which must not be empty. The order matters, as a device name or /proc/mounts is recognised
// before the host folder is tried.
image_system::place image_system::where(const std::string &name, std::string &resolved) const
{
    resolved = name;
    if (name.empty() || name[0] != '/')
        resolved = s_.cwd + (s_.cwd.back() == '/' ? "" : "/") + name;
    if (resolved == s_.disk_name)
        return place::device_disk;
    if (resolved == s_.partition_name)
        return place::device_partition;
    if (resolved == "/proc/mounts")
        return place::proc_mounts;
    // The added slash keeps "/mnt/hostile" out of a mount at "/mnt/host". With host_dir "/tmp/d",
    // the name "/mnt/host/x" becomes "/tmp/d/x".
    if (!s_.host_mount.empty() && starts_with(resolved, s_.host_mount + "/")) {
        resolved = s_.host_dir + resolved.substr(s_.host_mount.size());
        return place::host;
    }
    return place::ext2;
}

// Runs one request in a debugfs process of its own. On failure errno is set and out is left alone.
bool image_system::debugfs(const std::string &request, bool writable, std::string *out)
{
    std::vector<std::string> args{s_.debugfs};
    if (writable)
        args.push_back("-w");
    args.insert(args.end(),
                {"-R", request, s_.image + "?offset=" + std::to_string(partition_offset_)});
    program_result r = run_program(args);
    // Apart from its version line, anything on standard error is a failure.
    std::istringstream err(r.err);
    std::string line;
    while (std::getline(err, line)) {
        if (starts_with(line, "debugfs ") || line.empty())
            continue;
        // Callers depend on this difference: ENOENT means that the name is free, anything else
        // that the question was not answered.
        errno = line.find("not found") != std::string::npos ? ENOENT : EIO;
        return false;
    }
    if (r.status != 0) {
        errno = EIO;
        return false;
    }
    if (out)
        *out = r.out;
    return true;
}

// Reads the facts out of the text that debugfs prints for "stat". It returns false for a missing
// file as well as for an unsuitable name, and errno tells which: ENOENT or EINVAL.
bool image_system::inode_of(const std::string &path, inode_facts &facts)
{
    if (!safe_for_debugfs(path)) {
        errno = EINVAL;
        return false;
    }
    std::string out;
    if (!debugfs("stat " + path, false, &out))
        return false;
    std::istringstream in(out);
    std::string line;
    bool blocks = false;
    while (std::getline(in, line)) {
        size_t p;
        if (starts_with(line, "Inode: "))
            facts.inode = std::stoull(line.substr(7));
        if ((p = line.find("Type: ")) != std::string::npos) {
            facts.directory = line.compare(p + 6, 9, "directory") == 0;
            facts.regular = line.compare(p + 6, 8, "regular ") == 0;
        }
        // Other lines of the output can carry a "Size: " too; the file's own size is on the line
        // that names its user.
        if ((p = line.find("Size: ")) != std::string::npos &&
            line.find("User:") != std::string::npos)
            facts.size = std::stoll(line.substr(p + 6));
        if (starts_with(line, "Links: "))
            facts.links = unsigned(std::stoul(line.substr(7)));
        if (starts_with(line, "BLOCKS:")) {
            blocks = true;
            continue;
        }
        if (blocks && starts_with(line, "TOTAL:"))
            break;
        if (!blocks)
            continue;
        // "(0-11):1025-1036, (IND):1037, (12):1040"
        std::istringstream items(line);
        std::string item;
        while (std::getline(items, item, ',')) {
            item.erase(0, item.find_first_not_of(' '));
            // Skips items such as (IND), which are ext2's own pointer blocks and hold no file
            // data.
            if (item.size() < 4 || item[0] != '(' || !isdigit(static_cast<unsigned char>(item[1])))
                continue;
            unsigned long first = 0, last = 0, physical = 0;
            size_t close_paren = item.find(')');
            std::string range = item.substr(1, close_paren - 1);
            size_t dash = range.find('-');
            first = std::stoul(range.substr(0, dash));
            last = dash == std::string::npos ? first : std::stoul(range.substr(dash + 1));
            // Skips "):" and reads up to the dash. "(0-11):1025-1036" gives first 0, last 11 and
            // physical 1025, so logical block 5 is stored as 1030. Blocks in a hole have no item
            // and stay out of the map.
            physical = std::stoul(item.substr(close_paren + 2));
            for (unsigned long l = first; l <= last; ++l)
                facts.blocks[uint32_t(l)] = uint32_t(physical + (l - first));
        }
    }
    return true;
}

int image_system::open(const std::string &name, int flags)
{
    if (fail_now())
        return -1;
    std::string path;
    handle h;
    h.flags = flags;
    switch (where(name, path)) {
    case place::device_disk:
    case place::device_partition:
        h.type = kind::device;
        h.partition = path == s_.partition_name;
        h.offset = h.partition ? partition_offset_ : 0;
        // The partition's size comes from its table entry, the disk's from the length of the image
        // file.
        h.size = h.partition ? int64_t(partition_length_) : lseek(image_fd_, 0, SEEK_END);
        break;
    case place::proc_mounts: {
        if (!s_.proc_mounts || (flags & O_ACCMODE) != O_RDONLY)
            return fail(ENOENT);
        h.type = kind::text;
        // The made-up mount list shows the partition as the root file system, so names on it need
        // no prefix.
        std::string text = s_.partition_name + " / ext2 rw 0 0\nproc /proc proc rw 0 0\n";
        if (!s_.host_mount.empty())
            text += "hostfs " + s_.host_mount + " hostfs rw 0 0\n";
        h.content.assign(text.begin(), text.end());
        h.size = int64_t(text.size());
        break;
    }
    case place::host:
        h.type = kind::host_file;
        // Mode 0, so a file created on the host starts without permissions, like one created in
        // the image.
        h.host_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0);
        if (h.host_fd < 0)
            return -1;
        break;
    case place::ext2: {
        h.path = path;
        inode_facts facts;
        bool exists = inode_of(path, facts);
        // errno means something only when inode_of failed; any error but ENOENT ends the call, so
        // a failed query never passes for a free name.
        if (!exists && errno != ENOENT)
            return -1;
        if (flags & O_CREAT) {
            if (exists && (flags & O_EXCL))
                return fail(EEXIST);
            if (exists || (flags & O_ACCMODE) != O_WRONLY)
                return fail(EROFS); // only new files are written
            std::string empty_file = "/dev/null";
            // Copying in /dev/null makes an empty file. Its mode is then set to a regular file
            // without permission bits, and only after that can its inode number be asked for.
            if (!debugfs("write " + empty_file + " " + path, true) ||
                !debugfs("sif " + path + " mode 0100000", true) || !inode_of(path, facts))
                return -1;
            h.type = kind::ext2_new;
            h.inode = facts.inode;
            break;
        }
        if (!exists)
            return fail(ENOENT);
        if ((flags & O_ACCMODE) != O_RDONLY)
            return fail(EROFS);
        h.type = kind::ext2_file;
        h.inode = facts.inode;
        h.directory = facts.directory;
        h.regular = facts.regular;
        h.size = facts.size;
        h.blocks = facts.blocks;
        break;
    }
    }
    // These descriptors are keys of handles_, not descriptors of the host, and mean nothing to the
    // real system calls.
    int fd = next_fd_++;
    handles_[fd] = std::move(h);
    return fd;
}

// "bmap -a" allocates the block if needed and prints its number. The number is kept in h.blocks,
// so what physical_block() reported is the place flush() writes to.
bool image_system::allocate(handle &h, uint32_t logical)
{
    if (h.blocks.count(logical))
        return true;
    std::string out;
    if (!debugfs("bmap -a " + h.path + " " + std::to_string(logical), true, &out))
        return false;
    h.blocks[logical] = uint32_t(std::stoul(out));
    return true;
}

bool image_system::flush(handle &h)
{
    // Rounds up: 2500 bytes in blocks of 1024 take 3 blocks, the last one filled with zeros. An
    // empty file takes none and just has its size set.
    uint32_t count = uint32_t((h.content.size() + block_size_ - 1) / block_size_);
    for (uint32_t l = 0; l < count; ++l) {
        if (!allocate(h, l))
            return false;
        std::vector<uint8_t> block(block_size_, 0);
        size_t from = size_t(l) * block_size_;
        std::copy_n(h.content.begin() + long(from),
                    std::min<size_t>(block_size_, h.content.size() - from), block.begin());
        off_t at = off_t(partition_offset_ + uint64_t(h.blocks[l]) * block_size_);
        if (::pwrite(image_fd_, block.data(), block.size(), at) != long(block.size()))
            return false;
    }
    // The size is set after the data is in place; until then the inode in the image still
    // describes an empty file.
    return debugfs("sif " + h.path + " size " + std::to_string(h.content.size()), true);
}

int image_system::close(int fd)
{
    auto it = handles_.find(fd);
    if (it == handles_.end())
        return fail(EBADF);
    handle &h = it->second;
    // An injected failure loses what a new file still held.
    bool ok = !fail_now();
    if (ok && h.type == kind::ext2_new)
        ok = flush(h);
    if (h.host_fd >= 0)
        ::close(h.host_fd);
    // The handle goes even if flushing failed, so a second close of the same descriptor gives
    // EBADF.
    handles_.erase(it);
    return ok ? 0 : -1;
}

long image_system::read(int fd, void *buffer, size_t count)
{
    auto it = handles_.find(fd);
    if (it == handles_.end())
        return fail(EBADF);
    handle &h = it->second;
    if (h.type == kind::device && fail_now())
        return -1;
    if ((h.flags & O_ACCMODE) == O_WRONLY)
        return fail(EBADF);
    auto *out = static_cast<uint8_t *>(buffer);
    switch (h.type) {
    case kind::host_file:
        return ::read(h.host_fd, buffer, count);
    case kind::text: {
        // Beyond the end the difference is negative and is raised to 0, which reads as end of
        // file.
        size_t n =
            size_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(count), h.size - h.position)));
        std::copy_n(h.content.begin() + long(h.position), n, out);
        h.position += int64_t(n);
        return long(n);
    }
    case kind::device: {
        size_t n =
            size_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(count), h.size - h.position)));
        // pread and pwrite take the position from the handle, so several open devices can share
        // image_fd_.
        long got = ::pread(image_fd_, out, n, off_t(h.offset + uint64_t(h.position)));
        if (got > 0)
            h.position += got;
        return got;
    }
    case kind::ext2_file: {
        if (h.directory)
            return fail(EISDIR);
        size_t n =
            size_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(count), h.size - h.position)));
        for (size_t done = 0; done < n;) {
            uint32_t logical = uint32_t(h.position / block_size_);
            size_t within = size_t(h.position % block_size_);
            // Goes no further than the current block, as the next one may be stored elsewhere.
            // With blocks of 1024, 100 bytes from position 1000 are read as 24 and 76.
            size_t piece = std::min(n - done, size_t(block_size_) - within);
            auto b = h.blocks.find(logical);
            if (b == h.blocks.end()) {
                // A logical block without a physical one is a hole and reads as zeros.
                std::fill_n(out + done, piece, 0);
            } else {
                off_t at = off_t(partition_offset_ + uint64_t(b->second) * block_size_ + within);
                if (::pread(image_fd_, out + done, piece, at) != long(piece))
                    return fail(EIO);
            }
            done += piece;
            h.position += int64_t(piece);
        }
        return long(n);
    }
    case kind::ext2_new:
        break;
    }
    return fail(EBADF);
}

long image_system::write(int fd, const void *buffer, size_t count)
{
    if (fail_now())
        return -1;
    auto it = handles_.find(fd);
    if (it == handles_.end() || (it->second.flags & O_ACCMODE) == O_RDONLY)
        return fail(EBADF);
    handle &h = it->second;
    const auto *in = static_cast<const uint8_t *>(buffer);
    switch (h.type) {
    case kind::host_file:
        return ::write(h.host_fd, buffer, count);
    case kind::device: {
        size_t n =
            size_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(count), h.size - h.position)));
        // At the end of the device nothing fits and the call fails; just before it, a shorter
        // count is returned, as from a real device.
        if (n == 0 && count > 0)
            return fail(ENOSPC);
        long put = ::pwrite(image_fd_, in, n, off_t(h.offset + uint64_t(h.position)));
        if (put > 0)
            h.position += put;
        return put;
    }
    case kind::ext2_new:
        // Grows the content when needed; a gap left by an earlier seek is filled with zeros.
        if (h.content.size() < size_t(h.position) + count)
            h.content.resize(size_t(h.position) + count);
        std::copy_n(in, count, h.content.begin() + long(h.position));
        h.position += int64_t(count);
        return long(count);
    default:
        return fail(EBADF);
    }
}

// Offsets count from the start only. A host file keeps its position in the host's descriptor, all
// others in the handle.
long image_system::seek(int fd, long offset)
{
    if (fail_now())
        return -1;
    auto it = handles_.find(fd);
    if (it == handles_.end() || offset < 0)
        return fail(EBADF);
    if (it->second.type == kind::host_file)
        return ::lseek(it->second.host_fd, offset, SEEK_SET);
    it->second.position = offset;
    return offset;
}

// Device and inode together identify a file, so for a file in the image they must be the same here
// as in stat().
int image_system::fstat(int fd, file_status &status)
{
    if (fail_now())
        return -1;
    auto it = handles_.find(fd);
    if (it == handles_.end())
        return fail(EBADF);
    handle &h = it->second;
    status = file_status{};
    switch (h.type) {
    case kind::host_file: {
        struct stat st;
        if (::fstat(h.host_fd, &st) != 0)
            return -1;
        status.regular = S_ISREG(st.st_mode);
        status.device = s_.host_number;
        status.inode = st.st_ino;
        status.size = st.st_size;
        return 0;
    }
    case kind::device:
        status.block_device = true;
        status.device = 0x0005; // the device file system's own
        status.rdev = h.partition ? s_.partition_number : s_.disk_number;
        // Two different inode numbers, so that the disk and its partition are not taken for one
        // file.
        status.inode = h.partition ? 2 : 1;
        return 0;
    case kind::text:
        status.regular = true;
        status.device = 0x0004;
        status.inode = 1;
        status.size = h.size;
        return 0;
    case kind::ext2_file:
    case kind::ext2_new:
        status.regular = h.regular;
        status.device = s_.partition_number;
        status.inode = h.inode;
        // A new file's size is that of the content in memory; stat() asks the image and sees the
        // size set by flush().
        status.size = h.type == kind::ext2_new ? int64_t(h.content.size()) : h.size;
        return 0;
    }
    return fail(EBADF);
}

int image_system::stat(const std::string &name, file_status &status)
{
    std::string path;
    status = file_status{};
    if (fail_now())
        return -1;
    switch (where(name, path)) {
    case place::device_disk:
    case place::device_partition:
        status.block_device = true;
        status.device = 0x0005;
        status.rdev = path == s_.partition_name ? s_.partition_number : s_.disk_number;
        status.inode = path == s_.partition_name ? 2 : 1;
        return 0;
    case place::proc_mounts:
        if (!s_.proc_mounts)
            return fail(ENOENT);
        status.regular = true;
        return 0;
    case place::host: {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return -1;
        status.regular = S_ISREG(st.st_mode);
        status.device = s_.host_number;
        status.inode = st.st_ino;
        status.size = st.st_size;
        return 0;
    }
    case place::ext2: {
        inode_facts facts;
        if (!inode_of(path, facts))
            return -1;
        status.regular = facts.regular;
        status.device = s_.partition_number;
        status.inode = facts.inode;
        status.size = facts.size;
        return 0;
    }
    }
    return fail(ENOENT);
}

int image_system::block_size(int fd, int &bytes)
{
    if (fail_now())
        return -1;
    auto it = handles_.find(fd);
    if (it == handles_.end())
        return fail(EBADF);
    // A block size and block numbers are given for files in the image only; the error is the one a
    // real ioctl has for an unsuitable descriptor.
    if (it->second.type != kind::ext2_file && it->second.type != kind::ext2_new)
        return fail(ENOTTY);
    bytes = int(block_size_);
    return 0;
}

// block carries the logical number in and the physical one out, with 0 for a hole or a block past
// the end.
int image_system::physical_block(int fd, int &block)
{
    if (fail_now())
        return -1;
    auto it = handles_.find(fd);
    if (it == handles_.end())
        return fail(EBADF);
    handle &h = it->second;
    if (h.type != kind::ext2_file && h.type != kind::ext2_new)
        return fail(EINVAL);
    if (block < 0)
        return fail(EINVAL);
    uint32_t logical = uint32_t(block);
    // A new file's block is allocated on demand, but only within its content. With 1500 bytes in
    // blocks of 1024, block 1 is allocated, while block 2 would start at 2048 and gives 0.
    if (h.type == kind::ext2_new && uint64_t(logical) * block_size_ < h.content.size() &&
        !allocate(h, logical))
        return -1;
    auto b = h.blocks.find(logical);
    block = b == h.blocks.end() ? 0 : int(b->second);
    return 0;
}

int image_system::geometry(int fd, disk_geometry &geometry)
{
    if (fail_now())
        return -1;
    auto it = handles_.find(fd);
    if (it == handles_.end())
        return fail(EBADF);
    if (it->second.type != kind::device)
        return fail(ENOTTY);
    // Keeps the low byte only, so 256 heads are reported as 0.
    geometry.heads = s_.heads % 256;
    geometry.sectors = s_.sectors;
    geometry.cylinders = 0;
    geometry.start = it->second.partition ? partition_start_ : 0;
    return 0;
}

int image_system::link(const std::string &from, const std::string &to)
{
    if (fail_now())
        return -1;
    std::string a, b;
    if (where(from, a) != place::ext2 || where(to, b) != place::ext2)
        return fail(EXDEV);
    inode_facts facts, target;
    if (!inode_of(a, facts))
        return -1;
    if (inode_of(b, target))
        return fail(EEXIST);
    // inode_of() also fails for a name debugfs cannot take, so its false does not yet prove that b
    // is a usable new name.
    if (!safe_for_debugfs(b))
        return fail(EINVAL);
    // The "ln" of debugfs adds the directory entry but leaves the link count alone, so the count
    // is raised in a second request.
    if (!debugfs("ln " + a + " " + b, true) ||
        !debugfs("sif " + b + " links_count " + std::to_string(facts.links + 1), true))
        return -1;
    return 0;
}

int image_system::unlink(const std::string &name)
{
    std::string path;
    switch (where(name, path)) {
    case place::host:
        return ::unlink(path.c_str());
    case place::ext2: {
        inode_facts facts;
        if (!inode_of(path, facts))
            return -1;
        // "rm" lowers the link count and frees the inode when no link is left, whereas the
        // "unlink" used in rename() removes just the name.
        return debugfs("rm " + path, true) ? 0 : -1;
    }
    default:
        return fail(EPERM);
    }
}

int image_system::rename(const std::string &from, const std::string &to)
{
    if (fail_now())
        return -1;
    std::string a, b;
    if (where(from, a) != place::ext2 || where(to, b) != place::ext2)
        return fail(EXDEV);
    inode_facts facts, target;
    if (!inode_of(a, facts))
        return -1;
    if (!safe_for_debugfs(b))
        return fail(EINVAL);
    // Unlike link(), this replaces an existing target. It has to be removed first, as "ln" does
    // not overwrite.
    if (inode_of(b, target) && !debugfs("rm " + b, true))
        return -1;
    // One name is added and one removed, neither request touching the link count, so it is still
    // right afterwards.
    if (!debugfs("ln " + a + " " + b, true) || !debugfs("unlink " + a, true))
        return -1;
    return 0;
}

// Covers what has reached the image; the content of a new file that is still open is not part of
// that.
void image_system::sync()
{
    ::fsync(image_fd_);
}

bool image_system::disk_of(uint64_t partition, uint64_t &disk)
{
    // An injected failure and a partition other than the emulated one look the same to the caller:
    // false, with disk untouched.
    if (fail_now() || partition != s_.partition_number)
        return false;
    // A setting separate from disk_number, so a test can put the partition on a disk other than
    // the one that disk_name opens.
    disk = s_.partition_disk;
    return true;
}
