// The installer's file and block-device layer: `disk_file` (a descriptor and
// the name it was opened with) and the free functions that find the block
// device holding a file and the whole disk of a partition.  Every failure of
// the system becomes an exception of exceptions.h carrying the name; nothing
// here prints or exits.  All calls go to the operating_system given.
#pragma once

#include "system.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint64_t no_device = ~uint64_t(0);

class disk_file
{
  public:
    explicit disk_file(operating_system &os) : os_(&os) {}
    disk_file(operating_system &os, const std::string &name, int flags);
    ~disk_file() { close(); }
    disk_file(const disk_file &) = delete;
    disk_file &operator=(const disk_file &) = delete;

    // Opens name with flags and access mode 0, closing what was open first.
    // A device opened for writing must be one that may_write permits.
    void create(const std::string &name, int flags);
    void close();
    // Closes a file that was written: a failed close (its data may not have
    // reached the disk) throws write_file_exception.
    void finish();
    bool is_open() const { return fd_ >= 0; }
    const std::string &name() const { return name_; }
    operating_system &system() const { return *os_; }

    size_t read(void *buffer, size_t count);
    size_t read_exact(void *buffer, size_t count);
    // One line without its newline, cut to capacity - 1 bytes, control
    // characters and bytes from 128 up as blanks.  False only at the end.
    bool read_line(char *buffer, size_t capacity);
    size_t write(const void *buffer, size_t count);
    void seek(long offset);
    file_status status();
    int64_t size();
    uint64_t device();
    int block_size();
    int physical_block(int logical);
    uint32_t sector_of(uint32_t offset, uint32_t block_size, uint32_t sector_size);
    // Partition start (twice), sectors per track and heads (0 given as 256)
    // of the block device that holds this file.
    void get_geometry(uint32_t &start, uint32_t &start_again, unsigned &sectors, unsigned &heads);

  private:
    operating_system *os_;
    int fd_ = -1;
    std::string name_;
};

void stat_by_descriptor(operating_system &os, file_status &status, int fd, const std::string &name);
bool file_exists(operating_system &os, const std::string &name);
void unlink_file(operating_system &os, const std::string &name);
void rename_file(operating_system &os, const std::string &from, const std::string &to);
std::string find_block_device(operating_system &os, const std::string &list, uint64_t device);
// Through a one-entry cache, "/proc/mounts" and, when that fails, "/etc/mtab".
std::string device_name_of(operating_system &os, uint64_t device);
std::string disk_device_of(operating_system &os, uint64_t device);
uint8_t bios_number_of(uint64_t device);

// Whether a run may write what name opens (status: its node): anything that
// is no device; a device the user named by that name; the block device of
// the map's partition or of the disk that partition lies on.
bool may_write(operating_system &os, const std::string &name, const file_status &status);
// Refuses a device that may_write does not permit, before it is opened; a
// name whose status cannot be read is left to the open.
void check_device_write(operating_system &os, const std::string &name);
