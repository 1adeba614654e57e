#include "map_builder.h"

#include "exceptions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>

namespace
{

void put32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Reads up to count bytes, across short reads, stopping at the end.
size_t read_full(disk_file &f, uint8_t *buffer, size_t count)
{
    size_t got = 0;
    while (got < count) {
        size_t n = f.read(buffer + got, count - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace

void directory_entry(const file_entry &entry, uint8_t out[32])
{
    std::memset(out, 0, 32);
    std::memset(out, ' ', 11);
    size_t dot = entry.name.find('.');
    std::string base = entry.name.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : entry.name.substr(dot + 1);
    for (size_t i = 0; i < base.size() && i < 8; ++i)
        out[i] = uint8_t(upper(base[i]));
    for (size_t i = 0; i < ext.size() && i < 3; ++i)
        out[8 + i] = uint8_t(upper(ext[i]));
    uint32_t start = entry.size == 0 ? 0 : entry.start + 2;
    put16(out + 20, start >> 16);
    put16(out + 26, start & 0xFFFF);
    put32(out + 28, entry.size);
}

namespace
{

void check_not_map(const std::string &path, const file_status &status,
                   const std::vector<file_status> &maps)
{
    for (const file_status &map : maps)
        if (map.regular && map.device == status.device && map.inode == status.inode)
            throw file_is_map_exception(path);
}

} // namespace

map_source open_map_source(operating_system &os, const std::string &path,
                           const std::vector<file_status> &maps)
{
    file_status named;
    if (os.stat(path, named) == 0 && !named.regular)
        throw not_regular_file_exception(path);
    // Not blocking: a pipe put in the file's place since is refused below,
    // not waited for.
    map_source source{std::make_unique<disk_file>(os, path, O_RDONLY | O_NONBLOCK), {}};
    source.status = source.file->status();
    if (!source.status.regular)
        throw not_regular_file_exception(path);
    check_not_map(path, source.status, maps);
    return source;
}

map_builder::map_builder(disk_file &map, uint32_t block_size, uint32_t partition_start,
                         const file_status &old_map, map_sources sources)
    : map_(map), os_(map.system()), sources_(std::move(sources)), block_size_(block_size),
      partition_start_(partition_start)
{
    file_status own = map.status();
    map_device_ = own.regular ? own.device : no_device;
    maps_ = {own, old_map};
}

map_source &map_builder::source(const std::string &path)
{
    auto it = sources_.find(path);
    if (it == sources_.end())
        it = sources_.emplace(path, open_map_source(os_, path, maps_)).first;
    // Opened before the new map existed: it may be that one by now.
    check_not_map(path, it->second.status, maps_);
    return it->second;
}

uint32_t map_builder::append_block(const void *data, size_t size)
{
    std::vector<uint8_t> block(block_size_, 0);
    std::memcpy(block.data(), data, std::min<size_t>(size, block_size_));
    map_.write(block.data(), block.size());
    uint32_t physical = uint32_t(map_.physical_block(int(map_blocks_++)));
    highest_block_ = std::max(highest_block_, physical);
    return physical;
}

uint32_t map_builder::append_sector_block(const void *data, size_t size)
{
    return absolute(append_block(data, size));
}

void map_builder::record(uint32_t block)
{
    if (index_.size() == block_size_ / 4)
        flush_index();
    index_.push_back(block);
    ++list_length_;
    highest_block_ = std::max(highest_block_, block);
}

void map_builder::flush_index()
{
    uint32_t block = append_block(index_.data(), index_.size() * 4);
    index_.clear();
    second_level_.push_back(block);
    if (second_level_.size() == block_size_ / 4)
        flush_second_level();
}

void map_builder::flush_second_level()
{
    if (header_list_.size() > max_second_level - 1 ||
        uint64_t(header_list_.size()) * block_size_ > 65535)
        throw overflow_FS_map_exception();
    uint32_t block = append_block(second_level_.data(), second_level_.size() * 4);
    second_level_.clear();
    header_list_.push_back(block);
}

void map_builder::add_file(const std::string &path, file_entry &entry)
{
    map_source &src = source(path);
    disk_file &f = *src.file;
    const file_status &st = src.status;
    // Only a file on the map's own partition can be read in place.
    bool copy = st.device != map_device_;
    entry.start = list_length_;
    std::vector<uint8_t> piece(block_size_);
    if (copy) {
        f.seek(0); // the loader may have been read from it already
        uint64_t total = 0;
        size_t n;
        while ((n = read_full(f, piece.data(), block_size_)) > 0) {
            total += n;
            if (total > uint64_t(INT32_MAX))
                throw overflow_FS_map_exception();
            record(append_block(piece.data(), n));
            if (n < block_size_)
                break;
        }
        entry.size = uint32_t(total);
        return;
    }
    int64_t size = st.size;
    if (size > INT32_MAX)
        throw overflow_FS_map_exception();
    entry.size = uint32_t(size);
    uint32_t pieces = uint32_t((uint64_t(size) + block_size_ - 1) / block_size_);
    for (uint32_t i = 0; i < pieces; ++i) {
        uint32_t block = uint32_t(f.physical_block(int(i)));
        if (block == 0) {
            // A hole: its zeros go into the map.
            std::fill(piece.begin(), piece.end(), 0);
            f.seek(long(i) * long(block_size_));
            read_full(f, piece.data(), block_size_);
            block = append_block(piece.data(), piece.size());
        }
        record(block);
    }
}

void map_builder::write_directory(const file_table &files)
{
    std::vector<uint8_t> block(block_size_, 0);
    size_t per_block = block_size_ / 32, used = 0;
    for (const auto &[key, entry] : files.entries()) {
        directory_entry(entry, block.data() + used * 32);
        if (++used == per_block) {
            record(append_block(block.data(), block.size()));
            std::fill(block.begin(), block.end(), 0);
            used = 0;
        }
    }
    if (used > 0)
        record(append_block(block.data(), block.size()));
}

void map_builder::finish(const file_table &files)
{
    if (list_length_ == 0)
        return;
    uint32_t directory_index = list_length_;
    write_directory(files);
    uint32_t directory_blocks = list_length_ - directory_index;
    flush_index();
    if (!second_level_.empty())
        flush_second_level();

    std::vector<uint8_t> header(block_size_, 0);
    std::memcpy(header.data(), map_signature, 4);
    put32(&header[4], partition_start_);
    put32(&header[8], highest_block_ + 1);
    put32(&header[12], list_length_);
    put32(&header[16], directory_index);
    put16(&header[20], block_size_ / 512);
    put16(&header[22], directory_blocks);
    for (size_t i = 0; i < header_list_.size(); ++i)
        put32(&header[24 + 4 * i], header_list_[i]);
    header_sector_ = absolute(append_block(header.data(), header.size()));
}

void map_builder::build(const std::vector<uint8_t> &first_block, const std::string &config_text,
                        file_table &files)
{
    std::vector<uint8_t> first(block_size_, 0);
    std::copy_n(first_block.begin(), std::min<size_t>(first_block.size(), 512), first.begin());
    file_entry &dat = files.add("", "mrvldr.dat");
    dat.start = list_length_;
    dat.size = block_size_;
    record(append_block(first.data(), first.size()));

    file_entry &cfg = files.add("", "mrvldr.cfg");
    cfg.start = list_length_;
    cfg.size = uint32_t(config_text.size());
    size_t padded = (config_text.size() / block_size_ + 1) * block_size_;
    std::vector<uint8_t> text(padded, 0);
    std::memcpy(text.data(), config_text.data(), config_text.size());
    for (size_t at = 0; at < padded; at += block_size_)
        record(append_block(text.data() + at, block_size_));

    for (auto &[key, entry] : files.entries())
        if (key.back() != '/')
            add_file(key, entry);
    finish(files);
}

void map_builder::record_loader(const std::string &loader)
{
    map_source &src = source(loader);
    disk_file &f = *src.file;
    const file_status &st = src.status;
    bool copy = st.device != map_device_;
    std::vector<uint32_t> sectors;
    auto add_sector = [&](uint32_t sector) {
        if (sectors.size() == max_loader_sectors)
            throw loader_too_large_exception();
        sectors.push_back(sector);
    };
    std::vector<uint8_t> piece(block_size_);
    if (copy) {
        f.seek(0); // it may be a file of the map as well
        size_t n;
        while ((n = read_full(f, piece.data(), block_size_)) > 0) {
            uint32_t block = append_block(piece.data(), n);
            for (uint32_t k = 0; k * 512 < n; ++k)
                add_sector(absolute(block) + k);
            if (n < block_size_)
                break;
        }
    } else {
        int64_t size = st.size;
        uint64_t pieces = (uint64_t(size) + 511) / 512;
        for (uint64_t i = 0; i < pieces; ++i) {
            uint32_t offset = uint32_t(i * 512);
            uint32_t block = uint32_t(f.physical_block(int(offset / block_size_)));
            if (block == 0) {
                std::fill(piece.begin(), piece.end(), 0);
                f.seek(long(offset));
                read_full(f, piece.data(), 512);
                add_sector(absolute(append_block(piece.data(), 512)));
            } else {
                add_sector(f.sector_of(offset, block_size_, 512) + partition_start_);
            }
        }
    }
    if (sectors.empty())
        throw loader_damaged_exception();
    std::vector<uint8_t> list(block_size_, 0);
    for (size_t i = 0; i < sectors.size(); ++i)
        put32(&list[4 * i], sectors[i]);
    loader_sector_ = absolute(append_block(list.data(), list.size()));
}
