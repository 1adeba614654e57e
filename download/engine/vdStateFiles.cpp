#include "vdStateFiles.h"

#include "vdText.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace
{

// Splits text into lines; false when the last line has no "\n" (a write
// torn off by a crash).  "\r" before "\n" is dropped.
bool splitLines(const std::string &text, std::vector<std::string> &lines)
{
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return false;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return true;
}

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool number32(const std::string &text, uint32_t &out)
{
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > 0xffffffffull)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool infoLine(const std::string &line, InfoFileLine &file)
{
    std::vector<std::string> w = words(line);
    if (w.size() != 3 || !number32(w[1], file.remoteSize) || !number32(w[2], file.remoteTime))
        return false;
    size_t slash = w[0].rfind('/');
    file.directory = slash == std::string::npos ? "/" : w[0].substr(0, slash + 1);
    file.name = slash == std::string::npos ? w[0] : w[0].substr(slash + 1);
    return true;
}

} // namespace

std::string FormatInfoFile(const InfoFile &info)
{
    std::string text = std::to_string(info.locationCount > 0 ? info.locationCount : 3) + "\n";
    text += info.snapshot + "\n";
    for (const InfoFileLine &file : info.files)
        text += file.directory + file.name + " " + std::to_string(file.remoteSize) + " " +
                std::to_string(file.remoteTime) + "\n";
    return text;
}

bool ParseInfoFile(const std::string &text, InfoFile &info, std::string &why)
{
    info = InfoFile{};
    std::vector<std::string> lines;
    if (!splitLines(text, lines)) {
        why = "its last line is torn";
        return false;
    }
    if (lines.empty()) {
        why = "it is empty";
        return false;
    }
    uint32_t count = 0;
    if (!number32(lines[0], count) || count > 1000000) {
        why = "its first line is not a location count";
        return false;
    }
    info.locationCount = static_cast<int>(count);
    size_t first = 1;
    InfoFileLine probe;
    if (lines.size() > 1 && !infoLine(lines[1], probe)) {
        info.snapshot = lines[1];
        first = 2;
    } else {
        info.hasSnapshot = false;
    }
    for (size_t i = first; i < lines.size(); ++i) {
        InfoFileLine file;
        if (!infoLine(lines[i], file)) {
            why = "line " + std::to_string(i + 1) + " is not a file line";
            info.files.clear();
            return false;
        }
        if (IsPlainFileName(file.name))
            info.files.push_back(file);
    }
    return true;
}

std::string FormatPartMap(const std::vector<PartMapLine> &lines)
{
    std::string text;
    char line[64];
    for (const PartMapLine &l : lines) {
        std::snprintf(line, sizeof line, "%010lu %010lu %010lu %010lu %01i\n",
                      static_cast<unsigned long>(l.rangeBegin), static_cast<unsigned long>(l.size),
                      static_cast<unsigned long>(l.storedSize),
                      static_cast<unsigned long>(l.sizeLoaded), static_cast<int>(l.done));
        text += line;
    }
    return text;
}

std::string FormatCheckedPartMap(const std::vector<PartMapLine> &lines)
{
    std::string text;
    char line[64];
    for (const PartMapLine &l : lines) {
        std::snprintf(line, sizeof line, "%lu %lu %lu %lu %i\n",
                      static_cast<unsigned long>(l.rangeBegin), static_cast<unsigned long>(l.size),
                      static_cast<unsigned long>(l.storedSize),
                      static_cast<unsigned long>(l.sizeLoaded), static_cast<int>(l.done));
        text += line;
    }
    return text;
}

bool ParsePartMap(const std::string &text, std::vector<PartMapLine> &lines, std::string &why)
{
    lines.clear();
    std::vector<std::string> raw;
    if (!splitLines(text, raw)) {
        why = "its last line is torn";
        return false;
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        std::vector<std::string> w = words(raw[i]);
        PartMapLine l;
        uint32_t done = 0;
        if (w.size() != 5 || !number32(w[0], l.rangeBegin) || !number32(w[1], l.size) ||
            !number32(w[2], l.storedSize) || !number32(w[3], l.sizeLoaded) ||
            !number32(w[4], done) || done > 1) {
            why = "line " + std::to_string(i + 1) + " does not read";
            lines.clear();
            return false;
        }
        l.done = done;
        lines.push_back(l);
    }
    return true;
}

std::string FormatStats(const std::vector<StatsLine> &lines)
{
    std::string text;
    for (const StatsLine &l : lines) {
        char rate[64];
        std::snprintf(rate, sizeof rate, "%f", l.meanRate);
        text += l.host + " " + l.path + " " + rate + "\n";
    }
    return text;
}

std::vector<StatsLine> ParseStats(const std::string &text)
{
    std::vector<StatsLine> out;
    std::vector<std::string> lines;
    splitLines(text + (text.empty() || text.back() == '\n' ? "" : "\n"), lines);
    for (const std::string &line : lines) {
        std::vector<std::string> w = words(line);
        if (w.size() != 2 && w.size() != 3)
            continue;
        char *end = nullptr;
        double rate = std::strtod(w.back().c_str(), &end);
        if (!end || *end != '\0' || !(rate >= 0))
            continue;
        out.push_back(StatsLine{w[0], w.size() == 3 ? w[1] : "", rate});
    }
    return out;
}

std::vector<Md5SumLine> ParseMd5Sums(const std::string &text)
{
    std::vector<Md5SumLine> out;
    std::vector<std::string> lines;
    splitLines(text + (text.empty() || text.back() == '\n' ? "" : "\n"), lines);
    for (const std::string &line : lines) {
        size_t blank = line.find_first_of(" \t");
        if (blank == std::string::npos)
            continue;
        Md5SumLine l;
        l.md5 = line.substr(0, blank);
        size_t name = line.find_first_not_of(" \t", blank);
        if (name != std::string::npos && line[name] == '*')
            ++name;
        if (!IsMd5Text(l.md5) || name == std::string::npos || name >= line.size())
            continue;
        l.name = line.substr(name);
        out.push_back(l);
    }
    return out;
}

bool ParseChecksumFile(const std::string &text, std::vector<PartSumLine> &lines, std::string &why)
{
    lines.clear();
    std::vector<std::string> raw;
    splitLines(text + (text.empty() || text.back() == '\n' ? "" : "\n"), raw);
    for (size_t i = 0; i < raw.size(); ++i) {
        std::vector<std::string> w = words(raw[i]);
        if (w.empty())
            continue;
        PartSumLine l;
        if (w.size() != 3 || !number32(w[0], l.offset) || !number32(w[1], l.size) ||
            !IsMd5Text(w[2])) {
            why = "line " + std::to_string(i + 1) + " does not read";
            lines.clear();
            return false;
        }
        l.md5 = w[2];
        lines.push_back(l);
    }
    return true;
}
