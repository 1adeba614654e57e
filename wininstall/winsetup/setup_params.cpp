#include "setup_params.h"

#include <cctype>
#include <cstring>

namespace winsetup
{

namespace
{

const char *const kOptionWords[] = {"install", "image", "disk"};
const SetupJob kOptionJobs[] = {kInstallJob, kCdImagesJob, kDisketteJob};

bool startsWithNoCase(const char *text, const char *word)
{
    for (; *word; ++text, ++word) {
        if (std::tolower(static_cast<unsigned char>(*text)) !=
            std::tolower(static_cast<unsigned char>(*word)))
            return false;
    }
    return true;
}

// A key names a field when it holds the word not followed by a digit, so
// that "image10" is not read as "image1".
bool keyNames(const std::string &key, const char *word)
{
    const size_t length = std::strlen(word);
    for (size_t at = key.find(word); at != std::string::npos; at = key.find(word, at + 1)) {
        const size_t after = at + length;
        if (after >= key.size() || !std::isdigit(static_cast<unsigned char>(key[after])))
            return true;
    }
    return false;
}

} // namespace

const char *NextByte(const char *text)
{
    return *text ? text + 1 : text;
}

OptionScan ScanOptions(const char *arguments, NextChar next)
{
    OptionScan scan;
    if (!arguments)
        return scan;
    for (const char *p = arguments; *p; p = next(p)) {
        if (*p != '-' && *p != '/')
            continue;
        for (size_t w = 0; w < sizeof kOptionWords / sizeof *kOptionWords; ++w) {
            if (!startsWithNoCase(p + 1, kOptionWords[w]))
                continue;
            scan.job = kOptionJobs[w];
            // The separator, the word and the one character after it go;
            // at the very end of the text there is no character after it.
            const char *after = p + 1 + std::strlen(kOptionWords[w]);
            if (*after)
                after = next(after);
            scan.rest = std::string(arguments, p) + after;
            return scan;
        }
    }
    return scan;
}

std::vector<std::string> SplitParams(const std::string &line)
{
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    for (char c : line) {
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && (c == '=' || c == ' ')) {
            tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

SetupParams ParseParams(const std::string &line)
{
    SetupParams params;
    const std::vector<std::string> tokens =
        SplitParams(line.substr(0, std::min(line.size(), kParamsLineLimit)));
    if (tokens.size() % 2 != 0)
        return params;
    params.used = true;
    for (size_t i = 0; i < tokens.size(); i += 2) {
        const std::string &key = tokens[i];
        if (key.find("path") != std::string::npos)
            params.path = tokens[i + 1];
        else if (keyNames(key, "image1"))
            params.image1 = tokens[i + 1];
        else if (keyNames(key, "image2"))
            params.image2 = tokens[i + 1];
    }
    return params;
}

std::string BuildParamsLine(const std::string &path, const std::vector<std::string> &images)
{
    std::string line = "path='" + path + "'";
    for (size_t i = 0; i < images.size(); ++i)
        line += " image" + std::to_string(i + 1) + "='" + images[i] + "'";
    return line;
}

std::string ImageListText(const std::string &path, const std::vector<std::string> &images)
{
    std::string dir = path.size() > 2 ? path.substr(2) : std::string();
    for (char &c : dir)
        if (c == '\\')
            c = '/';
    std::string text;
    for (size_t j = 0; j < images.size(); ++j)
        text += "MeroviaImage" + std::to_string(j) + "=" + dir + "/" + images[j] + "\n";
    return text;
}

std::vector<std::string> ReadListLines(const std::string &bytes)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\r') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += bytes[i];
        }
    }
    return lines;
}

bool IsSafeListedName(const std::string &name)
{
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return name.find('\0') == std::string::npos;
}

RequiredFile SplitRequiredFile(const std::string &line)
{
    const size_t cut = line.rfind('\\');
    if (cut == std::string::npos)
        return {".\\", line};
    return {line.substr(0, cut + 1), line.substr(cut + 1)};
}

bool IsCopyOnlyName(const std::string &name)
{
    // File names on Windows are the same in any case.
    static const char *const kNames[] = {
        "boot.img",    "modules.img", "zimage",      "initrd.img",   "winsetup.exe", "loadlin.exe",
        "rawrite.exe", "mrvldr.exe",  "mrvldr.sys",  "bootmenu.exe", "bootsect.sys", "mbr.sys",
        "mouse.com",   "mbrundo.exe", "mkisofs.exe", "cygwin1.dll"};
    for (const char *known : kNames)
        if (name.size() == std::strlen(known) && startsWithNoCase(name.c_str(), known))
            return true;
    return false;
}

bool StaysInPackageFolder(const std::string &name)
{
    return name == "Files.lst" || (name.compare(0, 8, "Packages") == 0 && name.size() <= 10);
}

AddonPlan PlanAddons(uint64_t tree_size, const std::vector<Addon> &waiting, uint64_t capacity)
{
    AddonPlan plan;
    if (tree_size < capacity) {
        uint64_t left = capacity - tree_size;
        while (plan.take < waiting.size() && waiting[plan.take].size <= left) {
            left -= waiting[plan.take].size;
            plan.size += waiting[plan.take].size;
            ++plan.take;
        }
    }
    plan.oversize = plan.take < waiting.size() && waiting[plan.take].size > capacity;
    return plan;
}

} // namespace winsetup
