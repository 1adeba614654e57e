// The records of the server configuration that the engine downloads before
// it fetches anything: the locations (mirrors), the snapshots (server
// sub-paths of one release each) and the files of a snapshot with their
// checksums and CD sub-images.
//
// Read through vdConfig, one lookup per value; the engine object (vdMain)
// calls these on the API's or the top thread.  Every failure is a log line
// and false (a broken section) or a file marked with an information error
// (a file whose entry cannot be used); no text is cut to fit a field.
// Plain C++.
#pragma once

#include "vdConfig.h"

#include <cstdint>
#include <string>
#include <vector>

// Field sizes with the terminating zero.
constexpr size_t kHostSize = 260;
constexpr size_t kPathSize = 260;
constexpr size_t kDescriptionSize = 128;
constexpr size_t kAddressSize = 16;

struct ConfigLocation {
    int protocol = 0;
    std::string host;
    std::string path;
    std::string description;
};

// [Locations] Count, URL<i>, Description<i>, Selected (i from 0).
bool ReadConfigLocations(vdConfig &config, std::vector<ConfigLocation> &locations, int &selected);

struct ConfigSnapshot {
    std::string path;
    std::string description;
};

// [Snapshots] Count, Snapshot<i>, Description<i>.
bool ReadConfigSnapshots(vdConfig &config, std::vector<ConfigSnapshot> &snapshots);

struct ConfigSubImage {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct ConfigFile {
    std::string directory; // on the server, with its "/"
    std::string name;      // the local file's name
    bool image = false;
    std::string checksum; // 32 hexadecimal digits or empty
    std::string checksumFile;
    std::vector<ConfigSubImage> subImages;
    // The entry cannot be used (a name that is no plain file name, a
    // checksum that is no MD5 text): the file is not fetched.
    bool infoError = false;
    std::string error;
};

// [<snapshot>] Count, Package<i> or Image<i>, Image<i>SubImageCount,
// Image<i>SubImage<j>[Offset|Size], Checksum<i>, ChecksumFile<i>.
// False when the section or an entry that Count promises is missing.
bool ReadConfigFiles(vdConfig &config, const std::string &snapshot, std::vector<ConfigFile> &files);
