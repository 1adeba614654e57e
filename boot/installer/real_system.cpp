#include "system.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace
{

// Block-device requests of Linux, with the geometry record as the kernel
// fills it on this platform.
constexpr unsigned long request_fibmap = 1;
constexpr unsigned long request_figetbsz = 2;
constexpr unsigned long request_hdio_getgeo = 0x301;

struct kernel_geometry {
    unsigned char heads;
    unsigned char sectors;
    unsigned short cylinders;
    unsigned long start;
};

void fill(file_status &out, const struct stat &st)
{
    out.regular = S_ISREG(st.st_mode);
    out.block_device = S_ISBLK(st.st_mode);
    out.character_device = S_ISCHR(st.st_mode);
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.rdev = st.st_rdev;
    out.size = st.st_size;
}

} // namespace

int real_system::open(const std::string &name, int flags)
{
    return ::open(name.c_str(), flags | O_CLOEXEC, 0);
}
int real_system::close(int fd)
{
    return ::close(fd);
}
long real_system::read(int fd, void *buffer, size_t count)
{
    return ::read(fd, buffer, count);
}
long real_system::write(int fd, const void *buffer, size_t count)
{
    return ::write(fd, buffer, count);
}
long real_system::seek(int fd, long offset)
{
    return ::lseek(fd, offset, SEEK_SET);
}

int real_system::fstat(int fd, file_status &status)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    fill(status, st);
    return 0;
}

int real_system::stat(const std::string &name, file_status &status)
{
    struct stat st;
    if (::stat(name.c_str(), &st) != 0)
        return -1;
    fill(status, st);
    return 0;
}

int real_system::block_size(int fd, int &bytes)
{
    return ::ioctl(fd, request_figetbsz, &bytes);
}
int real_system::physical_block(int fd, int &block)
{
    return ::ioctl(fd, request_fibmap, &block);
}

int real_system::geometry(int fd, disk_geometry &geometry)
{
    kernel_geometry g{};
    if (::ioctl(fd, request_hdio_getgeo, &g) != 0)
        return -1;
    geometry.heads = g.heads;
    geometry.sectors = g.sectors;
    geometry.cylinders = g.cylinders;
    geometry.start = uint32_t(g.start);
    return 0;
}

int real_system::link(const std::string &from, const std::string &to)
{
    return ::link(from.c_str(), to.c_str());
}
int real_system::unlink(const std::string &name)
{
    return ::unlink(name.c_str());
}
int real_system::rename(const std::string &from, const std::string &to)
{
    return ::rename(from.c_str(), to.c_str());
}
void real_system::sync()
{
    ::sync();
}

// sysfs lists every block device as dev/block/MAJOR:MINOR, a link to its
// folder; a partition's folder holds a file "partition" and lies in the
// folder of its disk, whose file "dev" gives the disk's number.
bool real_system::disk_of(uint64_t partition, uint64_t &disk)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path node = fs::path(sysfs_) / "dev/block" /
                    (std::to_string(major(partition)) + ":" + std::to_string(minor(partition)));
    fs::path folder = fs::canonical(node, error);
    if (error || !fs::exists(folder / "partition", error))
        return false;
    std::ifstream numbers(folder.parent_path() / "dev");
    unsigned long disk_major = 0, disk_minor = 0;
    char colon = 0;
    if (!(numbers >> disk_major >> colon >> disk_minor) || colon != ':')
        return false;
    disk = makedev(disk_major, disk_minor);
    return true;
}
