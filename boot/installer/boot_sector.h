// The partition boot sector made from the template "bootsect.sys" (patched
// at its "PATCH FIELDS" marker with where the map and the loader lie) and the
// MBR made from "mbr.sys" with its 14-byte parameter block at offset 426.
#pragma once

#include "system.h"

#include <array>
#include <cstdint>
#include <string>

using sector = std::array<uint8_t, 512>;

struct boot_patch {
    uint32_t map_header_sector = 0;
    uint32_t loader_list_sector = 0;
    unsigned heads = 0; // 256 allowed
    unsigned sectors_per_track = 0;
};

inline constexpr size_t mbr_block_offset = 426;
inline constexpr size_t mbr_block_length = 14;

// Patches the boot-sector template into target: the jump (bytes 0-2) and
// everything from the marker on come from the template, the partition's
// parameter block in between stays.
void patch_boot_sector(operating_system &os, const std::string &template_path,
                       const boot_patch &patch, sector &target);

// Reads the MBR template (checked) for build_mbr.
sector read_mbr_template(operating_system &os, const std::string &template_path);

// Lays the template's code over mbr (partition table and signature stay) and
// writes the parameter block.  mbr must carry the 0xAA55 signature.
void build_mbr(const sector &mbr_template, uint32_t boot_record, uint8_t bios_number, sector &mbr);

bool has_signature(const sector &s);
// True when the partition table of mbr has an entry that starts at first
// (a primary partition) or an extended one that encloses it (a logical one).
bool holds_partition(const sector &mbr, uint32_t first);
bool parameter_block_valid(const sector &mbr);
