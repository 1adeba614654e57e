// Builds the map file: a small read-only file system of 8.3-named files that
// the real-mode boot manager reads by sector.  Block numbers are file-system
// blocks of the partition that holds the map; the header gives the partition
// start and the sectors per block.  Called by the installer once the
// configuration passes are done, with the new (temporary) map file open.
#pragma once

#include "disk_file.h"
#include "file_table.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr char map_signature[4] = {'B', 'W', 'N', '1'};
inline constexpr uint32_t max_second_level = 122;
inline constexpr uint32_t max_loader_sectors = 128;

// A file for the map, opened and looked at before anything is written.
struct map_source {
    std::unique_ptr<disk_file> file;
    file_status status;
};
// By Linux path, as the keys of the file table.
using map_sources = std::map<std::string, map_source>;

// Opens path read-only as a file for the map: it must be a regular file (a
// device, folder or pipe is refused before it is opened) and none of maps.
map_source open_map_source(operating_system &os, const std::string &path,
                           const std::vector<file_status> &maps);

class map_builder
{
  public:
    // map: the new map file, open for writing and empty; old_map: the map it
    // replaces, which no file of the map may be; sources: files of the map
    // opened already (the others are opened when they are added).
    map_builder(disk_file &map, uint32_t block_size, uint32_t partition_start,
                const file_status &old_map = file_status{}, map_sources sources = {});

    // Block 0 (the first bytes of the old map), the configuration text,
    // every file of the table, the directory, the block lists and the header.
    void build(const std::vector<uint8_t> &first_block, const std::string &config_text,
               file_table &files);
    // The loader's own sector list.
    void record_loader(const std::string &loader);
    // Appends one block (at most block_size bytes, zero-padded) and gives its
    // absolute sector on the disk.
    uint32_t append_sector_block(const void *data, size_t size);

    uint32_t header_sector() const { return header_sector_; }
    uint32_t loader_sector() const { return loader_sector_; }

  private:
    uint32_t append_block(const void *data, size_t size);
    void record(uint32_t block);
    void flush_index();
    void flush_second_level();
    map_source &source(const std::string &path);
    void add_file(const std::string &path, file_entry &entry);
    void write_directory(const file_table &files);
    void finish(const file_table &files);
    uint32_t absolute(uint32_t block) const
    {
        return block * (block_size_ / 512) + partition_start_;
    }

    disk_file &map_;
    operating_system &os_;
    uint64_t map_device_;
    std::vector<file_status> maps_; // the new map and the old one
    map_sources sources_;
    uint32_t block_size_;
    uint32_t partition_start_;
    uint32_t map_blocks_ = 0; // blocks written to the map so far
    std::vector<uint32_t> index_;
    std::vector<uint32_t> second_level_;
    std::vector<uint32_t> header_list_;
    uint32_t list_length_ = 0; // entries of the global block list
    uint32_t highest_block_ = 0;
    uint32_t header_sector_ = 0;
    uint32_t loader_sector_ = 0;
};

// The 32-byte directory entry of a file in the map.
void directory_entry(const file_entry &entry, uint8_t out[32]);
