/*
 * Builds the partition boot sector and the MBR in memory from template files and checks sectors
 * already read. Templates pass through read_template, which demands a full sector with the
 * signature before a byte of them is used. The builders change only the sector passed in by the
 * caller and do not write it to disk. Offsets are fixed except in the boot sector, where the
 * marker's position decides them.
 */
#include "boot_sector.h"

#include "disk_file.h"
#include "exceptions.h"

#include <cstring>
#include <fcntl.h>

namespace
{

const char marker[] = "PATCH FIELDS";
// Leaves out the terminating NUL, so the search compares the 12 visible characters only.
constexpr size_t marker_length = sizeof marker - 1;

// Exactly 512 bytes ending with the signature, or nothing.
bool read_template(operating_system &os, const std::string &path, sector &out)
{
    disk_file f(os, path, O_RDONLY);
    size_t got = 0;
    // A read may return fewer bytes than asked for, so it repeats until the sector is full or the
    // file ends.
    while (got < out.size()) {
        size_t n = f.read(out.data() + got, out.size() - got);
        if (n == 0)
            break;
        got += n;
    }
    return got == out.size() && has_signature(out);
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

bool has_signature(const sector &s)
{
    return s[510] == 0x55 && s[511] == 0xAA;
}

bool holds_partition(const sector &mbr, uint32_t first)
{
    for (size_t entry = 446; entry < 510; entry += 16) {
        const uint8_t type = mbr[entry + 4];
        uint32_t start = 0, length = 0;
        for (int i = 3; i >= 0; --i) {
            start = start << 8 | mbr[entry + 8 + i];
            length = length << 8 | mbr[entry + 12 + i];
        }
        if (type == 0 || length == 0)
            continue;
        if (start == first)
            return true;
        const bool extended = type == 0x05 || type == 0x0F || type == 0x85;
        // Subtracting keeps the test free of overflow, which start + length could hit. With start
        // 1000 and length 500, 1499 is inside (499 < 500) and 1500 is not.
        if (extended && first > start && first - start < length)
            return true;
    }
    return false;
}

bool parameter_block_valid(const sector &mbr)
{
    if (mbr[438] != mbr_block_length || mbr[439] != 0)
        return false;
    unsigned sum = 0;
    for (size_t i = mbr_block_offset; i < mbr_block_offset + mbr_block_length; ++i)
        sum += mbr[i];
    return sum % 256 == 0;
}

void patch_boot_sector(operating_system &os, const std::string &template_path,
                       const boot_patch &patch, sector &target)
{
    sector t;
    if (!read_template(os, template_path, t))
        throw file_not_bootsector_exception(template_path);
    const uint8_t *found =
        static_cast<const uint8_t *>(memmem(t.data(), t.size(), marker, marker_length));
    if (!found)
        throw file_not_bootsector_exception(template_path);
    // The marker is text, so it ends before the signature at 510.
    size_t d = size_t(found - t.data());
    // The four fields take 4 + 4 + 2 + 2 bytes, exactly the 12 of the marker they overwrite.
    put32(&t[d], patch.map_header_sector);
    put32(&t[d + 4], patch.loader_list_sector);
    t[d + 8] = uint8_t(patch.heads);
    t[d + 9] = uint8_t(patch.heads >> 8);
    t[d + 10] = uint8_t(patch.sectors_per_track);
    t[d + 11] = uint8_t(patch.sectors_per_track >> 8);
    // The target is first touched here, so a rejected template leaves it unchanged.
    std::memcpy(target.data(), t.data(), 3);
    std::memcpy(target.data() + d, t.data() + d, t.size() - d);
}

sector read_mbr_template(operating_system &os, const std::string &template_path)
{
    sector t;
    if (!read_template(os, template_path, t))
        throw file_not_mbr_exception(template_path);
    return t;
}

void build_mbr(const sector &mbr_template, uint32_t boot_record, uint8_t bios_number, sector &mbr)
{
    // Must be judged before the fields below are overwritten. Bytes 430 to 433 survive only from a
    // block that was already valid; otherwise they start at zero.
    bool keep = parameter_block_valid(mbr);
    std::memcpy(mbr.data(), mbr_template.data(), mbr_block_offset);
    if (!keep)
        put32(&mbr[430], 0);
    put32(&mbr[426], boot_record);
    mbr[434] = bios_number;
    mbr[435] = mbr[436] = mbr[437] = 0;
    mbr[438] = mbr_block_length;
    mbr[439] = 0;
    unsigned sum = 0;
    for (size_t i = mbr_block_offset; i < mbr_block_offset + mbr_block_length; ++i)
        sum += mbr[i];
    // Byte 437 was zero while summing, so adding this makes the total a multiple of 256. A sum of
    // 300 gives 212, and 300 + 212 = 512.
    mbr[437] = uint8_t(256 - sum % 256);
}
