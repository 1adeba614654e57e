// The server configuration a download fetches, read from a file of any
// content: the INI reader and the location, snapshot and file records.
// A file the engine would fetch must carry a plain name (nothing that leaves
// the download folder), and every text stays within its field.
#include "engine/vdConfig.h"
#include "engine/vdLog.h"
#include "engine/vdServerConfig.h"
#include "engine/vdText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Every log line is formatted (its texts come from the file) and dropped.
void formatAndDrop(void *, const char *source, int, const char *format, va_list args)
{
    FormatLogLine(source, 0, format, args);
}

// The reader opens a file by name: one scratch file of this process, in the
// test run's scratch folder when there is one, removed after each input
// (libFuzzer may end the process without running exit handlers).
const std::string &scratchFile()
{
    static const std::string path = [] {
        const char *dir = getenv("MEROVIA_TEST_TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_engine_config." +
               std::to_string(getpid());
    }();
    return path;
}

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SetLogSink(formatAndDrop, nullptr);
    const std::string &path = scratchFile();
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);

    vdConfig config;
    check(config.Init(nullptr, path.c_str()));
    char value[vdConfig::kMaxValue];
    for (const char *key : {"Count", "URL0", "Selected"}) {
        int n = config.getString("Locations", key, value, sizeof value);
        check(n >= 0 && static_cast<size_t>(n) < sizeof value && value[n] == '\0');
        char small[4];
        n = config.getString("Locations", key, small, sizeof small);
        check(n >= 0 && static_cast<size_t>(n) < sizeof small);
    }
    config.getInt("Snapshots", "Count");

    std::vector<ConfigLocation> locations;
    int selected = 0;
    if (ReadConfigLocations(config, locations, selected)) {
        check(selected >= 0 && static_cast<size_t>(selected) < locations.size());
        for (const ConfigLocation &l : locations)
            check(!l.host.empty() && l.host.size() < kHostSize && l.path.size() < kPathSize &&
                  l.description.size() < kDescriptionSize);
    }
    std::vector<ConfigSnapshot> snapshots;
    ReadConfigSnapshots(config, snapshots);
    for (const ConfigSnapshot &s : snapshots) {
        check(s.path.size() < kPathSize);
        std::vector<ConfigFile> files;
        if (!ReadConfigFiles(config, s.path, files))
            continue;
        for (const ConfigFile &file : files) {
            if (file.infoError)
                continue;
            check(IsPlainFileName(file.name) && file.name.size() < kPathSize &&
                  file.directory.size() < kPathSize);
            check(file.checksum.empty() || IsMd5Text(file.checksum));
            check(file.checksumFile.empty() || IsPlainFileName(file.checksumFile));
            for (const ConfigSubImage &sub : file.subImages)
                check(IsPlainFileName(sub.name));
        }
    }
    unlink(path.c_str());
    return 0;
}
