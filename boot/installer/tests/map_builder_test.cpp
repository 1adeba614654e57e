// Limits and formats of the map: directory entries and the number of
// second-level blocks the header can list.
#include "exceptions.h"
#include "map_builder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>

namespace
{

// Files of any size on the map's device, whose blocks are all allocated; the
// map itself swallows what is written.  Only what the builder asks is here.
class huge_files : public operating_system
{
  public:
    explicit huge_files(int block_size) : block_size_(block_size) {}
    int open(const std::string &name, int) override
    {
        names_.push_back(name);
        return int(names_.size()) + 2;
    }
    int close(int) override { return 0; }
    long read(int, void *, size_t) override { return 0; }
    long write(int, const void *, size_t count) override { return long(count); }
    long seek(int, long offset) override { return offset; }
    int fstat(int fd, file_status &st) override
    {
        st = file_status{};
        st.regular = true;
        st.device = 1;
        st.inode = uint64_t(fd);
        st.size = names_.at(size_t(fd - 3)) == "/map" ? 0 : INT_MAX;
        return 0;
    }
    int stat(const std::string &, file_status &) override { return errno = ENOENT, -1; }
    int block_size(int, int &bytes) override { return bytes = block_size_, 0; }
    int physical_block(int, int &block) override { return ++mapped, block += 100, 0; }
    int geometry(int, disk_geometry &) override { return errno = ENOTTY, -1; }
    int link(const std::string &, const std::string &) override { return errno = EPERM, -1; }
    int unlink(const std::string &) override { return 0; }
    int rename(const std::string &, const std::string &) override { return 0; }
    void sync() override {}
    bool disk_of(uint64_t, uint64_t &) override { return false; }

    uint64_t mapped = 0;

  private:
    int block_size_;
    std::vector<std::string> names_;
};

TEST(map_limits, with_4096_byte_blocks_the_17th_second_level_block_overflows)
{
    // 16 second-level blocks hold 16 * 1024 * 1024 block numbers; files of
    // 2 GiB - 1 have 524288 blocks each, so the 33rd file passes the limit.
    huge_files os(4096);
    disk_file map(os, "/map", O_WRONLY);
    map_builder builder(map, 4096, 63);
    file_table files;
    for (int i = 0; i < 40; ++i)
        files.add("/f" + std::to_string(100 + i));
    EXPECT_THROW(builder.build({}, "text", files), overflow_FS_map_exception);
}

TEST(map_limits, moderate_map_fits)
{
    huge_files os(4096);
    disk_file map(os, "/map", O_WRONLY);
    map_builder builder(map, 4096, 63);
    file_table files;
    for (int i = 0; i < 31; ++i)
        files.add("/f" + std::to_string(100 + i));
    EXPECT_NO_THROW(builder.build({}, "text", files));
    EXPECT_GT(os.mapped, 31u * 524288);
    EXPECT_GT(builder.header_sector(), 63u);
}

TEST(map_format, directory_entries_in_the_manner_of_fat)
{
    struct {
        file_entry entry;
        const char *name11;
        uint32_t start;
    } cases[] = {
        {{"mrvldr.cfg", 1, 300}, "MRVLDR  CFG", 3},
        {{"longfilename.text", 70000, 5}, "LONGFILETEX", 70002},
        {{"noext", 9, 0}, "NOEXT      ", 0},
        {{"a.b.c", 0, 0}, "A       B.C", 2},
    };
    for (const auto &c : cases) {
        uint8_t out[32];
        directory_entry(c.entry, out);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 11), c.name11);
        uint32_t start = uint32_t(out[20] | out[21] << 8) << 16 | uint32_t(out[26] | out[27] << 8);
        EXPECT_EQ(start, c.entry.size == 0 ? 0u : c.entry.start + 2) << c.entry.name;
        uint32_t size;
        std::memcpy(&size, out + 28, 4);
        EXPECT_EQ(size, c.entry.size);
        for (int i : {11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25})
            EXPECT_EQ(out[i], 0);
    }
}

} // namespace
