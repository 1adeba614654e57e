#include "vdServerConfig.h"

#include "vdLog.h"
#include "vdText.h"

#include <cstdio>
#include <cstdlib>

namespace
{

const char kSource[] = "vdServerConfig.cpp";

std::string key(const char *format, int a, int b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The value of a key, or false when it is missing or longer than a value
// field holds (vdConfig then yields 0 as for a missing key).
bool value(vdConfig &config, const std::string &section, const std::string &name, std::string &out)
{
    char buffer[vdConfig::kMaxValue];
    int n = config.getString(section.c_str(), name.c_str(), buffer, sizeof buffer);
    out.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    return n > 0;
}

// A count of entries: a missing or unreadable count is 0.
int count(vdConfig &config, const std::string &section)
{
    int n = config.getInt(section.c_str(), "Count");
    return n > 0 ? n : 0;
}

bool number(const std::string &text, uint32_t &out)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char *end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0' || v > 0xffffffffull)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

void markError(ConfigFile &file, const std::string &why)
{
    if (!file.infoError)
        file.error = why;
    file.infoError = true;
    vdLog(kSource, kLogAlways, "configuration: file '%s%s': %s", file.directory.c_str(),
          file.name.c_str(), why.c_str());
}

} // namespace

bool ReadConfigLocations(vdConfig &config, std::vector<ConfigLocation> &locations, int &selected)
{
    locations.clear();
    selected = 0;
    const int n = count(config, "Locations");
    if (n == 0) {
        vdLog(kSource, kLogAlways, "configuration: no locations (Locations/Count)");
        return false;
    }
    for (int i = 0; i < n; ++i) {
        std::string url;
        if (!value(config, "Locations", key("URL%d", i), url)) {
            vdLog(kSource, kLogAlways,
                  "configuration: Locations/Count is %d but URL%d is missing or too long", n, i);
            locations.clear();
            return false;
        }
        vdUrlParts parts = SplitConfigUrl(url);
        if (parts.host.empty() || parts.host.size() >= kHostSize ||
            parts.path.size() >= kPathSize) {
            vdLog(kSource, kLogAlways, "configuration: URL%d '%s' has no usable host", i,
                  url.c_str());
            locations.clear();
            return false;
        }
        ConfigLocation location;
        location.protocol = parts.protocol;
        location.host = parts.host;
        location.path = parts.path;
        if (value(config, "Locations", key("Description%d", i), location.description) &&
            location.description.size() >= kDescriptionSize) {
            vdLog(kSource, kLogAlways,
                  "configuration: Description%d is longer than %u characters, left empty", i,
                  static_cast<unsigned>(kDescriptionSize - 1));
            location.description.clear();
        }
        locations.push_back(location);
    }
    selected = config.getInt("Locations", "Selected");
    if (selected < 0 || selected >= n)
        selected = 0;
    return true;
}

bool ReadConfigSnapshots(vdConfig &config, std::vector<ConfigSnapshot> &snapshots)
{
    snapshots.clear();
    const int n = count(config, "Snapshots");
    for (int i = 0; i < n; ++i) {
        ConfigSnapshot snapshot;
        if (!value(config, "Snapshots", key("Snapshot%d", i), snapshot.path) ||
            snapshot.path.size() >= kPathSize) {
            vdLog(kSource, kLogAlways,
                  "configuration: Snapshots/Count is %d but Snapshot%d is missing or too long", n,
                  i);
            snapshots.clear();
            return false;
        }
        value(config, "Snapshots", key("Description%d", i), snapshot.description);
        snapshots.push_back(snapshot);
    }
    return true;
}

bool ReadConfigFiles(vdConfig &config, const std::string &snapshot, std::vector<ConfigFile> &files)
{
    files.clear();
    const int n = count(config, snapshot);
    if (n == 0) {
        vdLog(kSource, kLogAlways, "configuration: no files in section [%s]", snapshot.c_str());
        return false;
    }
    for (int i = 0; i < n; ++i) {
        ConfigFile file;
        std::string path;
        if (value(config, snapshot, key("Image%d", i), path)) {
            file.image = true;
        } else if (!value(config, snapshot, key("Package%d", i), path)) {
            vdLog(kSource, kLogAlways,
                  "configuration: [%s] Count is %d but Package%d/Image%d is missing or too long",
                  snapshot.c_str(), n, i, i);
            files.clear();
            return false;
        }
        SplitServerPath(path, file.directory, file.name);
        if (!IsPlainFileName(file.name))
            markError(file, "its name is not a plain file name");
        if (file.directory.size() >= kPathSize || file.name.size() >= kPathSize)
            markError(file, "its path is too long");
        if (value(config, snapshot, key("Checksum%d", i), file.checksum) &&
            !IsMd5Text(file.checksum))
            markError(file, "its checksum is not 32 hexadecimal digits");
        if (value(config, snapshot, key("ChecksumFile%d", i), file.checksumFile) &&
            !IsPlainFileName(file.checksumFile))
            markError(file, "its checksum file's name is not a plain file name");
        if (file.image) {
            const int subCount =
                config.getInt(snapshot.c_str(), key("Image%dSubImageCount", i).c_str());
            for (int j = 0; j < subCount; ++j) {
                ConfigSubImage sub;
                std::string offset, size;
                if (!value(config, snapshot, key("Image%dSubImage%d", i, j), sub.name) ||
                    !value(config, snapshot, key("Image%dSubImage%dOffset", i, j), offset) ||
                    !value(config, snapshot, key("Image%dSubImage%dSize", i, j), size) ||
                    !number(offset, sub.offset) || !number(size, sub.size)) {
                    markError(file, key("sub-image %d is missing or not a number", j));
                    break;
                }
                if (!IsPlainFileName(sub.name)) {
                    markError(file, key("sub-image %d's name is not a plain file name", j));
                    break;
                }
                file.subImages.push_back(sub);
            }
        }
        files.push_back(file);
    }
    return true;
}
