// Run settings of one installer run: defaults, then the command line, then
// the ACTIVATOR section of the configuration for what the command line left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct run_settings {
    std::string config = "/etc/mrvldr.conf";
    std::string bootfile = "/boot/mrvldr.map";
    std::string path = "/boot/mrvldr";
    std::string mbrdev;
    std::string language = "EN";
    std::optional<uint8_t> biosnum; // the number plus 127
    bool writeboot = false;
    bool writembr = false;

    bool bootfile_given = false;
    bool path_given = false;
    bool mbrdev_given = false;
    bool mode_given = false;
};
