// Every text that mrvldr shows, in one place.  All go to standard error
// except the usage text, which goes to standard output.
#pragma once

namespace msg
{

inline constexpr const char *usage = "Usage: mrvldr [options]\n"
                                     "Options:\n"
                                     "  -b, --writeboot          Write bootsector\n"
                                     "  -c, --config FILENAME    Config file name\n"
                                     "  -d, --mbrdev DEVICENAME  MBR device name\n"
                                     "  -f, --bootfile FILENAME  Map file name\n"
                                     "  -h, --help               Display this information\n"
                                     "  -m, --writembr           Write MBR\n"
                                     "  -n, --biosnum 1...128    BIOS number of hard disk\n"
                                     "  -p, --path PATH          Path\n";

inline constexpr const char *bad_biosnum = "s\n";
inline constexpr const char *invalid_option = "Error: invalid option!\n";
inline constexpr const char *bad_encoding = "Warning: bad encoding!\n";
inline constexpr const char *not_bootable =
    "Warning: not bootable!\nMust be enabled writeboot or writembr.\n";
inline constexpr const char *syntax_error = "Warning: syntax error! Line: %u, Col: %u\n";
inline constexpr const char *unexpected_command = "Warning: unexpected command! Line: %u\n";
inline constexpr const char *bad_alloc = "Error: exception bad_alloc!\n";
inline constexpr const char *unknown_exception = "Error: unknown exception!\n";

inline constexpr const char *file_details = "File name: %s\nError message: %s\n";
inline constexpr const char *open_file = "Open file error!\n";
inline constexpr const char *getgeo_file = "Error: unable to get geometry!\n";
inline constexpr const char *getblock_file = "Error: unable to get block!\n";
inline constexpr const char *getblocksize_file = "Error: unable to get block size!\n";
inline constexpr const char *stat_file = "Error in fstat function!\n";
inline constexpr const char *seek_file = "Error in seek function!\n";
inline constexpr const char *read_file = "Read file error!\n";
inline constexpr const char *write_file = "Write file error!\n";
inline constexpr const char *read_less = "Read device %s error!\n";
inline constexpr const char *write_less = "Write device %s error!\n";
inline constexpr const char *file_not_bootsector = "Error: file %s not contain boot sector!\n";
inline constexpr const char *file_not_mbr = "Error: file %s not contain MBR!\n";
inline constexpr const char *mbr_not_contain_sign = "Error: MBR %s not contain signature 0xAA55!\n";
inline constexpr const char *file_is_map = "Error: file %s is the map file!\n";
inline constexpr const char *not_regular_file = "Error: file %s is not a regular file!\n";
inline constexpr const char *device_not_permitted =
    "Error: device %s is neither named nor the disk or partition of the map!\n";
inline constexpr const char *rename = "Error: unable to rename file %s to %s!\n";
inline constexpr const char *dev_name = "Error: unable to get device name for device %u,%u!\n";
inline constexpr const char *loader_too_large = "Error: loader too large!\n";
inline constexpr const char *overflow_FS_map = "Error: overflow file system map!\n";
inline constexpr const char *loader_damaged = "Error: loader damaged!\n";
inline constexpr const char *determine_mbr = "Warning: unable to get MBR device name!\n";
inline constexpr const char *get_bios_number = "Error: unable to get BIOS number of hard disk!\n";

} // namespace msg
