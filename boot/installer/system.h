// Every query the installer makes of the operating system goes through this
// interface: file calls, the block-device requests (block size, block
// mapping, geometry), the status of names and which disk a partition lies
// on.  Calls answer like the system calls they stand for: -1 with errno set
// on failure.  real_system is the machine itself; the tests put an emulated
// disk behind the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct file_status {
    bool regular = false;
    bool block_device = false;
    bool character_device = false;
    uint64_t device = 0; // device that holds the file
    uint64_t inode = 0;  // with device, tells one file from every other
    uint64_t rdev = 0;   // number of a device node itself
    int64_t size = 0;
};

struct disk_geometry {
    unsigned heads = 0;   // 0 stands for 256
    unsigned sectors = 0; // per track
    unsigned cylinders = 0;
    uint32_t start = 0; // first sector of the partition on the disk
};

class operating_system
{
  public:
    virtual ~operating_system() = default;

    virtual int open(const std::string &name, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual long read(int fd, void *buffer, size_t count) = 0;
    virtual long write(int fd, const void *buffer, size_t count) = 0;
    virtual long seek(int fd, long offset) = 0; // from the start
    virtual int fstat(int fd, file_status &status) = 0;
    virtual int stat(const std::string &name, file_status &status) = 0; // links followed
    virtual int block_size(int fd, int &bytes) = 0;                     // FIGETBSZ
    virtual int physical_block(int fd, int &block) = 0;                 // FIBMAP, in and out
    virtual int geometry(int fd, disk_geometry &geometry) = 0;          // HDIO_GETGEO
    virtual int link(const std::string &from, const std::string &to) = 0;
    virtual int unlink(const std::string &name) = 0;
    virtual int rename(const std::string &from, const std::string &to) = 0;
    virtual void sync() = 0;
    // The whole disk that a partition lies on, from the system's own
    // records; false when they cannot tell.
    virtual bool disk_of(uint64_t partition, uint64_t &disk) = 0;

    // Devices that a run may open for writing, kept by every open for
    // writing (may_write in disk_file.h): the names the user gave, and the
    // partition that holds the map with the disk it lies on.
    struct {
        std::vector<std::string> named;
        uint64_t map_partition = ~uint64_t(0);
    } device_writes;

    // The last device number whose block device was looked up, and its
    // name; all bits set stands for no device, whose name is empty.
    struct {
        uint64_t device = ~uint64_t(0);
        std::string name;
    } device_name_cache;
};

// The machine this program runs on.
class real_system : public operating_system
{
  public:
    // sysfs: where the kernel lists its block devices and their partitions.
    explicit real_system(std::string sysfs = "/sys") : sysfs_(std::move(sysfs)) {}

    int open(const std::string &name, int flags) override;
    int close(int fd) override;
    long read(int fd, void *buffer, size_t count) override;
    long write(int fd, const void *buffer, size_t count) override;
    long seek(int fd, long offset) override;
    int fstat(int fd, file_status &status) override;
    int stat(const std::string &name, file_status &status) override;
    int block_size(int fd, int &bytes) override;
    int physical_block(int fd, int &block) override;
    int geometry(int fd, disk_geometry &geometry) override;
    int link(const std::string &from, const std::string &to) override;
    int unlink(const std::string &name) override;
    int rename(const std::string &from, const std::string &to) override;
    void sync() override;
    bool disk_of(uint64_t partition, uint64_t &disk) override;

  private:
    std::string sysfs_;
};
