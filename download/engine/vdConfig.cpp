#include "vdConfig.h"

#include "vdLog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

const char kSource[] = "vdConfig.cpp";

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// Longest line read in one piece, its "\n" included.  A longer line is read
// whole but marked over-long: its value counts as too long, so no cut value
// is handed out and its rest never counts as a line of its own.
constexpr size_t kMaxLine = 254;

// One physical line without its "\n"; false at the end of the file.
bool readLine(std::FILE *f, std::string &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            return true;
        line += static_cast<char>(c);
    }
    return !line.empty();
}

bool startsWith(const std::string &line, const std::string &prefix)
{
    return line.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

vdConfig::vdConfig()
{
    vdLog(kSource, kLogConfig, "vdConfig constructor called");
}

bool vdConfig::Init(const char *dir, const char *name)
{
    vdLog(kSource, kLogConfig, "vdConfig::Init() called");
    if (!name || !*name)
        return false;
    std::string full = (dir && *dir) ? std::string(dir) + "\\" + name : std::string(name);
    if (full.size() + 1 > kMaxPath)
        return false;
    cfgFullName = full;
    vdLog(kSource, kLogConfig, "cfgFullName composed, %s", cfgFullName.c_str());
    return true;
}

// From the current position up to the next section: the line of key.
bool vdConfig::SearchForKeyName(std::FILE *file, const char *key, std::string &line)
{
    const std::string keyText = std::string(key) + "=";
    vdLog(kSource, kLogConfig, "searching for key '%s'", key);
    for (;;) {
        long position = std::ftell(file);
        if (!readLine(file, line) || startsWith(line, "["))
            return false;
        if (startsWith(line, keyText)) {
            vdLog(kSource, kLogConfig, "\t\tkey found, line = '%s', filepos = %li.", line.c_str(),
                  position);
            return true;
        }
    }
}

bool vdConfig::lookup(const char *section, const char *key, std::string &value)
{
    if (cfgFullName.empty() || !section || !key)
        return false;
    vdLog(kSource, kLogConfig, "opening file, type '%s'...", "r");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(cfgFullName.c_str(), "r"));
    if (!file)
        return false;
    vdLog(kSource, kLogConfig, "\t\tok, file opened");

    const std::string sectionText = std::string("[") + section + "]";
    vdLog(kSource, kLogConfig, "searching for section '%s'", section);
    std::string line;
    bool inSection = false;
    while (readLine(file.get(), line)) {
        if (startsWith(line, sectionText)) {
            inSection = true;
            break;
        }
    }
    if (!inSection) {
        vdLog(kSource, kLogConfig, "Warning! Section was not found!");
        return false;
    }
    vdLog(kSource, kLogConfig, "\t\tsectoin found (%s)", sectionText.c_str());

    if (!SearchForKeyName(file.get(), key, line)) {
        vdLog(kSource, kLogConfig, "\tERROR!!!\tERROR!!!\t\t SearchForKeyName() failed!!!");
        return false;
    }
    if (line.size() + 1 > kMaxLine) {
        vdLog(kSource, kLogConfig, "\tline of key '%s' is longer than %u characters", key,
              static_cast<unsigned>(kMaxLine));
        return false;
    }
    value = line.substr(line.find('=') + 1);
    if (!value.empty() && value.back() == '\r')
        value.pop_back();
    vdLog(kSource, kLogConfig, "value stored, '%s'", value.c_str());
    vdLog(kSource, kLogConfig, "closing file...");
    if (std::fclose(file.release()) != 0)
        return false;
    vdLog(kSource, kLogConfig, "\t\tfile closed!");
    return true;
}

int vdConfig::getString(const char *section, const char *key, char *out, uint32_t outSize)
{
    int ret = 0;
    if (out && outSize > 0)
        std::memset(out, 0, outSize);
    vdLog(kSource, kLogConfig, "\tgetString(): entered");
    std::string value;
    if (out && lookup(section, key, value)) {
        vdLog(kSource, kLogConfig, "\tgetString(): KEY_FOUND");
        // The value field holds at most kMaxValue bytes with its zero.
        if (value.size() + 1 <= outSize && value.size() + 1 <= kMaxValue) {
            vdLog(kSource, kLogConfig, "\tgetString(): strlen() call passed");
            std::memcpy(out, value.c_str(), value.size() + 1);
            ret = static_cast<int>(value.size());
        }
    }
    vdLog(kSource, kLogConfig, "getString done, ret = %i", ret);
    return ret;
}

int vdConfig::getInt(const char *section, const char *key)
{
    int ret = 0;
    std::string value;
    if (lookup(section, key, value) && value.size() + 1 <= kMaxValue) {
        const char *text = value.c_str();
        char *end = nullptr;
        errno = 0;
        long number = std::strtol(text, &end, 10);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (end != text && *end == '\0' && errno == 0 && number >= INT_MIN && number <= INT_MAX)
            ret = static_cast<int>(number);
    }
    vdLog(kSource, kLogConfig, "getInt done, ret = %i", ret);
    return ret;
}

bool vdConfig::IsConfigFileExist()
{
    if (cfgFullName.empty()) {
        vdLog(kSource, kLogAlways, "cfgFullName isn't supposed to be inited! (error %i: %s)", errno,
              std::strerror(errno));
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(cfgFullName.c_str(), "r"));
    if (!file)
        return false;
    vdLog(kSource, kLogConfig, "IsConfigFileExist() check OK");
    return true;
}
