// The installer's system interface over a disk-image file, for tests: an
// image with an MBR and an ext2 partition (made with mke2fs -d).  Files of
// that file system are read and written through debugfs, run with an
// argument list; block numbers come from the file system in the image, the
// geometry from the settings.  The image's disk and partition appear as
// block devices, "/proc/mounts" lists the partition, and a host directory
// can stand for a second partition whose files are always copied into the
// map.  One call can be made to fail, to test what a failure leaves behind.
#pragma once

#include "system.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct image_settings {
    std::string image;            // the disk image file
    unsigned partition = 1;       // MBR entry (1-4) of the ext2 partition
    uint32_t partition_start = 0; // first sector when not the entry's
    unsigned heads = 255;         // 256 is given as 0, as the kernel does
    unsigned sectors = 63;
    std::string disk_name = "/dev/hda";
    std::string partition_name = "/dev/hda1";
    uint64_t disk_number = 0x0300; // of the node disk_name
    uint64_t partition_number = 0x0301;
    uint64_t partition_disk = 0x0300; // the disk the partition lies on
    std::string cwd = "/";
    bool proc_mounts = true; // false: only /etc/mtab of the image lists it
    std::string host_mount;  // names under this point are host_dir's
    std::string host_dir;
    uint64_t host_number = 0x0302;
    long fail_call = 0; // this call (1-based) fails with EIO
    std::string debugfs = "/usr/sbin/debugfs";

    // key=value, as the test program takes them; false on an unknown key.
    bool set(const std::string &assignment);
};

class image_system : public operating_system
{
  public:
    explicit image_system(image_settings settings);
    ~image_system() override;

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

    // Calls that can be made to fail, counted so far.
    long calls() const { return calls_; }

  private:
    enum class kind { ext2_file, ext2_new, host_file, device, text };
    struct handle {
        kind type = kind::text;
        std::string path; // in the file system of the image
        int host_fd = -1;
        int flags = 0;
        bool directory = false;
        bool regular = true;
        int64_t size = 0;
        uint64_t inode = 0;
        int64_t position = 0;
        uint64_t offset = 0; // of a device in the image
        bool partition = false;
        std::map<uint32_t, uint32_t> blocks; // logical -> physical
        std::vector<uint8_t> content;        // a file being written, or text
        unsigned links = 1;
    };
    struct inode_facts {
        uint64_t inode = 0;
        bool directory = false;
        bool regular = false; // neither a folder nor a pipe, device or link
        int64_t size = 0;
        unsigned links = 0;
        std::map<uint32_t, uint32_t> blocks;
    };
    enum class place { ext2, host, device_disk, device_partition, proc_mounts };

    bool fail_now();
    place where(const std::string &name, std::string &resolved) const;
    // Runs debugfs with one request; false (errno set) when it reports an error.
    bool debugfs(const std::string &request, bool writable, std::string *out = nullptr);
    bool inode_of(const std::string &path, inode_facts &facts);
    bool flush(handle &h);
    bool allocate(handle &h, uint32_t logical);

    image_settings s_;
    int image_fd_ = -1;
    uint64_t partition_offset_ = 0;
    uint64_t partition_length_ = 0;
    uint32_t partition_start_ = 0;
    uint32_t block_size_ = 1024;
    std::map<int, handle> handles_;
    int next_fd_ = 3;
    long calls_ = 0;
};
