// Texts of the state files that let an interrupted download resume: the file
// list ".info", the part map of a file (and its form after a checksum check),
// the location statistics ".stats", the server's md5sums list and per-file
// checksum files.
//
// Only formatting and parsing live here; the engine object reads and writes
// the files under its part-map lock.  A parser refuses a damaged text as a
// whole (false and a reason), so nothing of it is trusted.  Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ".info": location count, snapshot path, one line per file.
struct InfoFileLine {
    std::string directory; // with its "/"
    std::string name;
    uint32_t remoteSize = 0;
    uint32_t remoteTime = 0;
};

struct InfoFile {
    int locationCount = 0;
    bool hasSnapshot = true;
    std::string snapshot;
    std::vector<InfoFileLine> files;
};

// Line 1 "%d\n" (0 written as 3), line 2 the snapshot path, then
// "%s%s %lu %lu\n" per file.
std::string FormatInfoFile(const InfoFile &info);
// A second line that reads as a file line means no snapshot line.  Lines whose
// name is no plain file name are left out; anything else that does not read
// is damage.
bool ParseInfoFile(const std::string &text, InfoFile &info, std::string &why);

// One line of a part map.
struct PartMapLine {
    uint32_t rangeBegin = 0;
    uint32_t size = 0;
    uint32_t storedSize = 0;
    uint32_t sizeLoaded = 0;
    unsigned done = 0;
};

// 46-byte lines "%010lu %010lu %010lu %010lu %01i\n".
std::string FormatPartMap(const std::vector<PartMapLine> &lines);
// The form after a checksum check: "%lu %lu %lu %lu %i\n" (offset, size to
// fetch again, size on disk, 0, checked-ok flag).
std::string FormatCheckedPartMap(const std::vector<PartMapLine> &lines);
// Either form: five numbers a line, the last 0 or 1, the text ending in "\n"
// (a torn last line is damage).
bool ParsePartMap(const std::string &text, std::vector<PartMapLine> &lines, std::string &why);

// ".stats": "%s %s %f\n" per location: host, path (may be empty), mean rate.
struct StatsLine {
    std::string host;
    std::string path;
    double meanRate = 0;
};
std::string FormatStats(const std::vector<StatsLine> &lines);
// Lines that do not read are left out.
std::vector<StatsLine> ParseStats(const std::string &text);

// md5sums: "<32 hex digits><blanks>[*]<name>" per line, as md5sum(1) writes
// it; lines without a 32-digit sum are left out.
struct Md5SumLine {
    std::string md5;
    std::string name;
};
std::vector<Md5SumLine> ParseMd5Sums(const std::string &text);

// A per-file checksum file: "offset size md5" per line, blanks or tabs
// between; false when a line does not read.
struct PartSumLine {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string md5;
};
bool ParseChecksumFile(const std::string &text, std::vector<PartSumLine> &lines, std::string &why);
