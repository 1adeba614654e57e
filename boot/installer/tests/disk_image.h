// Test disk images: an MBR with one ext2 partition made with mke2fs -d from
// a directory of files, and an independent reader that follows MBR -> boot
// sector -> map header -> directory the way the boot manager does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

inline constexpr uint32_t image_partition_start = 2048;
inline constexpr uint32_t image_partition_sectors = 16384; // 8 MiB
inline constexpr size_t template_marker_offset = 62;

bytes random_bytes(size_t n, uint32_t seed);
bytes read_host_file(const std::filesystem::path &p);
void write_host_file(const std::filesystem::path &p, const bytes &data);
void write_host_file(const std::filesystem::path &p, const std::string &text);

// A boot-sector template with the marker at template_marker_offset, an MBR
// template, a loader and the boot menu's programs, in dir.
void make_loader_files(const std::filesystem::path &dir, size_t loader_size = 3000);

// Builds image from the files under root (block size in bytes).
void make_disk_image(const std::filesystem::path &image, const std::filesystem::path &root,
                     unsigned block_size = 1024);

// e2fsck -fn on the partition; "" when clean, else its output.
std::string check_file_system(const std::filesystem::path &image);
// The content of a file in the partition's file system, through debugfs.
bool file_in_image(const std::filesystem::path &image, const std::string &path, bytes &content);
std::vector<std::string> names_in_image(const std::filesystem::path &image, const std::string &dir);

struct map_file_entry {
    std::string name; // "NAME.EXT" as stored, blanks removed
    uint32_t size = 0;
    bytes content;
};

struct boot_chain {
    uint32_t boot_record = 0;   // from the MBR's parameter block
    uint32_t header_sector = 0; // from the boot sector's patch fields
    uint32_t loader_sector = 0;
    unsigned heads = 0, sectors = 0;
    uint32_t partition_start = 0; // from the map header
    unsigned sectors_per_block = 0;
    std::map<std::string, map_file_entry> files;
    bytes loader; // the sectors the loader list names, in order
};

class image_reader
{
  public:
    explicit image_reader(const std::filesystem::path &image);
    bytes sectors(uint64_t first, size_t count) const;
    bytes mbr() const { return sectors(0, 1); }
    // Follows the chain from the MBR (or, without one, from the sector
    // given); throws std::runtime_error naming the first broken link.
    boot_chain follow(uint32_t boot_record) const;
    boot_chain follow_from_mbr() const;

  private:
    bytes image_;
};

uint32_t get32(const bytes &b, size_t at);
unsigned get16(const bytes &b, size_t at);
