// Every text of the update daemon, in one place.
#pragma once

namespace update_msg
{

inline constexpr const char *version = "1.4";
inline constexpr const char *parameter_names[9] = {
    "Max fraction of LRU list to examine for dirty blocks",
    "Max number of dirty blocks to write each time bdflush activated",
    "Num of clean buffers to be loaded onto free list by refill_freelist",
    "Dirty block threshold for activating bdflush in refill_freelist",
    "Percentage of cache to scan for free clusters",
    "Time for data buffers to age before flushing",
    "Time for non-data (dir, bitmap, etc) buffers to age before flushing",
    "Time buffer cache load average constant",
    "LAV ratio (used to determine threshold for buffer fratricide).",
};
inline constexpr const char *usage =
    "usage: %s [-012345678] [-d] [-s sync-delay] [-f flush-delay]\n"
    "  -0  Max fraction of LRU list to examine for dirty blocks \n"
    "  -1  Max number of dirty blocks to write each time bdflush activated \n"
    "  -2  Num of clean buffers to be loaded onto free list by refill_freelist \n"
    "  -3  Dirty block threshold for activating bdflush in refill_freelist \n"
    "  -4  Percentage of cache to scan for free clusters \n"
    "  -5  Time for data buffers to age before flushing \n"
    "  -6  Time for non-data (dir, bitmap, etc) buffers to age before flushing \n"
    "  -7  Time buffer cache load average constant \n"
    "  -8  LAV ratio (used to determine threshold for buffer fratricide) \n"
    "  -d  Display kernel parameters\n"
    "  -f  Call flush this often (in seconds)\n"
    "  -h  Give this help\n"
    "  -s  If acting as update then call sync this often (in seconds)\n";
inline constexpr const char *set_failed = "bdupdate: bdflush(%d,%d)=%d %d\n";
inline constexpr const char *version_line = "bdflush version %s\n";
inline constexpr const char *parameter_line = "%d: %5d %s\n";
inline constexpr const char *read_failed = "bdupdate:(%d) bdflush(%08x,&d)=%d %d\n";
inline constexpr const char *bdflush = "bdflush";
inline constexpr const char *not_superuser =
    "%s: not run as superuser, bdflush() and sync() called.\n";
inline constexpr const char *daemon_title = "bdflush (daemon)";
inline constexpr const char *flush_title = "update (bdflush)";
inline constexpr const char *sync_title = "update (sync)";
inline constexpr const char *cannot_start = "update: cannot start a daemon";

} // namespace update_msg
