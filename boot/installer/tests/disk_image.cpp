/*
 * Builds the loader templates and partitioned disk images that tests work on, and reads results
 * back in two separate ways. make_disk_image lets mke2fs fill the partition and then lays an MBR
 * over sector 0. The file-system view goes through e2fsck and debugfs, pointed at the partition by
 * partition_spec. image_reader does without them: it loads the whole image into memory and follows
 * sector numbers from the boot record to the map header, block list, directory and loader. A link
 * that leads nowhere ends in an exception.
 */
#include "disk_image.h"

#include "run_program.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{

// The e2fsprogs tools take a byte offset after the file name, so no loop device is needed: sector
// 2048 gives "?offset=1048576".
std::string partition_spec(const fs::path &image)
{
    return image.string() + "?offset=" + std::to_string(uint64_t(image_partition_start) * 512);
}

// Lowest byte first, as the MBR wants it: 2048 (0x800) is stored as 00 08 00 00. The index is not
// checked, so b must reach to at + 3.
void put32(bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

// Uses at(), so a field beyond the end of b throws std::out_of_range.
uint32_t get32(const bytes &b, size_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

unsigned get16(const bytes &b, size_t at)
{
    return unsigned(b.at(at)) | unsigned(b.at(at + 1)) << 8;
}

// The output of std::mt19937 is fixed by the C++ standard, so one seed gives the same bytes on
// every machine and in every run.
bytes random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    bytes b(n);
    for (uint8_t &c : b)
        c = uint8_t(rng());
    return b;
}

// A file that cannot be opened reads as empty. Where the difference matters, test for existence
// first, as file_in_image does.
bytes read_host_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

void write_host_file(const fs::path &p, const bytes &data)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), long(data.size()));
}

void write_host_file(const fs::path &p, const std::string &text)
{
    write_host_file(p, bytes(text.begin(), text.end()));
}

// Every file has its own seed, so contents that were mixed up show in a comparison.
void make_loader_files(const fs::path &dir, size_t loader_size)
{
    bytes boot = random_bytes(512, 1);
    const char marker[] = "PATCH FIELDS";
    // Copies 12 characters without the closing NUL, to bytes 62 to 73. These are the same 12 bytes
    // that image_reader::follow later reads as two 4-byte and two 2-byte fields.
    std::copy(marker, marker + 12, boot.begin() + long(template_marker_offset));
    boot[510] = 0x55;
    boot[511] = 0xAA;
    write_host_file(dir / "bootsect.sys", boot);
    bytes mbr = random_bytes(512, 2);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    write_host_file(dir / "mbr.sys", mbr);
    write_host_file(dir / "mrvldr.sys", random_bytes(loader_size, 3));
    write_host_file(dir / "mouse.com", random_bytes(700, 4));
    write_host_file(dir / "bootmenu.exe", random_bytes(5000, 5));
}

void make_disk_image(const fs::path &image, const fs::path &root, unsigned block_size)
{
    fs::remove(image);
    {
        std::ofstream f(image, std::ios::binary);
        // Writing only the last byte sets the size: (2048 + 16384) * 512 is 9437184 bytes, so the
        // byte goes to 9437183 and the rest reads as zeros.
        f.seekp(long(image_partition_start + image_partition_sectors) * 512 - 1);
        f.put('\0');
    }
    // 8192 blocks of 1024 bytes. The count is passed to mke2fs because the image is larger than
    // the partition by the 2048 sectors before it.
    unsigned blocks = image_partition_sectors * 512 / block_size;
    program_result r = run_program(
        {"/usr/sbin/mke2fs", "-q", "-F", "-t", "ext2", "-b", std::to_string(block_size), "-d",
         root.string(), "-E", "offset=" + std::to_string(uint64_t(image_partition_start) * 512),
         image.string(), std::to_string(blocks)});
    if (r.status != 0)
        throw std::runtime_error("mke2fs: " + r.err);
    // An MBR with boot code, a disk signature and one Linux partition.
    bytes mbr = random_bytes(512, 9);
    // Clears the four table entries, so that the first one, filled below, is the only partition:
    // active flag at 446, type at 450, first sector at 454, length at 458.
    std::fill(mbr.begin() + 446, mbr.begin() + 510, 0);
    mbr[446] = 0x80;
    mbr[450] = 0x83;
    put32(mbr, 454, image_partition_start);
    put32(mbr, 458, image_partition_sectors);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    // Opened for reading and writing, as a stream opened for output alone would empty the image.
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.write(reinterpret_cast<const char *>(mbr.data()), 512);
}

std::string check_file_system(const fs::path &image)
{
    // -f checks even a file system marked clean, and -n answers every question with no, so the
    // check leaves the image unchanged.
    program_result r = run_program({"/usr/sbin/e2fsck", "-fn", partition_spec(image)});
    return r.status == 0 ? std::string() : r.out + r.err;
}

// Judges by the dump file and the error text, not by the exit status. The old dump is removed
// first, or it could pass for a new one.
bool file_in_image(const fs::path &image, const std::string &path, bytes &content)
{
    fs::path out = image.string() + ".dump";
    fs::remove(out);
    program_result r = run_program(
        {"/usr/sbin/debugfs", "-R", "dump " + path + " " + out.string(), partition_spec(image)});
    if (!fs::exists(out))
        return false;
    content = read_host_file(out);
    fs::remove(out);
    return r.err.find("not found") == std::string::npos;
}

std::vector<std::string> names_in_image(const fs::path &image, const std::string &dir)
{
    program_result r =
        run_program({"/usr/sbin/debugfs", "-R", "ls -p " + dir, partition_spec(image)});
    std::vector<std::string> names;
    std::istringstream in(r.out);
    std::string line;
    // "/inode/mode/uid/gid/name/size/"
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '/'))
            fields.push_back(field);
        // A line starts with a slash, so field 0 is empty and the name is field 5.
        if (fields.size() >= 6 && fields[5] != "." && fields[5] != "..")
            names.push_back(fields[5]);
    }
    return names;
}

// Takes a copy of the image as it is now; later writes to the file need a new reader.
image_reader::image_reader(const fs::path &image) : image_(read_host_file(image)) {}

bytes image_reader::sectors(uint64_t first, size_t count) const
{
    if ((first + count) * 512 > image_.size())
        throw std::runtime_error("sector " + std::to_string(first) + " lies outside the disk");
    return bytes(image_.begin() + long(first * 512), image_.begin() + long((first + count) * 512));
}

boot_chain image_reader::follow_from_mbr() const
{
    // The parameter block is the 14 bytes from 426 to 439: the boot record's sector comes first,
    // its own length last, and all bytes add up to 0 modulo 256.
    bytes mbr = this->mbr();
    if (mbr[438] != 14 || mbr[439] != 0)
        throw std::runtime_error("the MBR has no parameter block");
    unsigned sum = 0;
    for (size_t i = 426; i < 440; ++i)
        sum += mbr[i];
    if (sum % 256 != 0)
        throw std::runtime_error("the MBR's parameter block has a bad checksum");
    return follow(get32(mbr, 426));
}

boot_chain image_reader::follow(uint32_t boot_record) const
{
    boot_chain c;
    c.boot_record = boot_record;
    bytes boot = sectors(boot_record, 1);
    size_t d = template_marker_offset;
    c.header_sector = get32(boot, d);
    c.loader_sector = get32(boot, d + 4);
    c.heads = get16(boot, d + 8);
    c.sectors = get16(boot, d + 10);

    bytes header = sectors(c.header_sector, 1);
    if (std::string(header.begin(), header.begin() + 4) != "BWN1")
        throw std::runtime_error("no map header at sector " + std::to_string(c.header_sector));
    c.partition_start = get32(header, 4);
    uint32_t list_length = get32(header, 12);
    uint32_t directory_index = get32(header, 16);
    c.sectors_per_block = get16(header, 20);
    unsigned directory_blocks = get16(header, 22);
    uint32_t block = c.sectors_per_block * 512;
    // Block numbers count from the start of the partition, sectors from the start of the disk.
    // With 2 sectors per block, block 100 of a partition at 2048 is sector 2248.
    auto read_block = [&](uint32_t n) {
        return sectors(c.partition_start + uint64_t(n) * c.sectors_per_block, c.sectors_per_block);
    };

    // The list is stored in two levels: the header names blocks of pointers, these name index
    // blocks, and those hold the list itself. With blocks of 1024 bytes, one number in the header
    // covers 256 * 256 = 65536 list entries. Each loop also stops at list_length, as the last
    // blocks need not be full.
    std::vector<uint32_t> list;
    for (size_t i = 0; list.size() < list_length; ++i) {
        // From byte 24 on, the header sector has room for (512 - 24) / 4 = 122 numbers.
        if (i >= 122)
            throw std::runtime_error("the block list runs past the header");
        bytes second = read_block(get32(header, 24 + 4 * i));
        for (size_t j = 0; j < block / 4 && list.size() < list_length; ++j) {
            bytes index = read_block(get32(second, 4 * j));
            for (size_t k = 0; k < block / 4 && list.size() < list_length; ++k)
                list.push_back(get32(index, 4 * k));
        }
    }
    for (unsigned b = 0; b < directory_blocks; ++b) {
        bytes dir = read_block(list.at(directory_index + b));
        for (size_t e = 0; e < block / 32; ++e) {
            const uint8_t *p = dir.data() + e * 32;
            // A free entry is passed over, not taken as the end of the directory.
            if (p[0] == 0)
                continue;
            map_file_entry f;
            std::string base(p, p + 8), ext(p + 8, p + 11);
            // For a name of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the
            // whole string is erased.
            base.erase(base.find_last_not_of(' ') + 1);
            ext.erase(ext.find_last_not_of(' ') + 1);
            f.name = ext.empty() ? base : base + "." + ext;
            // The entries have the FAT layout: the high half of the first cluster at byte 20, the
            // low half at 26.
            uint32_t start = get16(dir, e * 32 + 20) << 16 | get16(dir, e * 32 + 26);
            f.size = get32(dir, e * 32 + 28);
            for (uint32_t at = 0; at < f.size; at += block) {
                // Cluster numbers begin at 2, so cluster 5 is entry 3 of the list, and a file's
                // clusters follow each other there.
                bytes data = read_block(list.at(start - 2 + at / block));
                f.content.insert(f.content.end(), data.begin(),
                                 data.begin() + std::min(block, f.size - at));
            }
            c.files[f.name] = f;
        }
    }
    bytes loader_list = sectors(c.loader_sector, 1);
    // Sector numbers here count from the start of the disk. A 0 ends the list, or the end of its
    // sector after 128 numbers. Whole sectors are collected, so c.loader can be longer than the
    // loader file.
    for (size_t i = 0; i < 128 && get32(loader_list, 4 * i) != 0; ++i) {
        bytes s = sectors(get32(loader_list, 4 * i), 1);
        c.loader.insert(c.loader.end(), s.begin(), s.end());
    }
    return c;
}
