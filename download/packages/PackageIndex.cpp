// The package index: reading the Packages file, the two passes over its
// records, virtual packages and the finishing checks.
#include "packages/PackageIndex.h"

#include "texts.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{

constexpr char kPackage[] = "Package: ";
constexpr char kVersion[] = "Version: ";
constexpr char kRelease[] = "Release: ";
constexpr char kPriority[] = "Priority: ";
constexpr char kArchitecture[] = "Architecture: ";
constexpr char kFilename[] = "Filename: ";
constexpr char kSize[] = "Size: ";
constexpr char kDescription[] = "Description: ";
constexpr char kInstalledSize[] = "installed-size: ";
constexpr char kDepends[] = "Depends: ";
constexpr char kRequired[] = "required";
constexpr char kAutodetect[] = "autodetect";
constexpr char kCdrom[] = "cdrom:/";
constexpr char kFile[] = "file:/";

template <size_t N> bool StartsWith(const std::string &line, const char (&prefix)[N])
{
    return line.compare(0, N - 1, prefix) == 0;
}

template <size_t N> std::string Rest(const std::string &line, const char (&)[N])
{
    return line.substr(N - 1);
}

bool EndsWith(const std::string &text, const char *suffix)
{
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string Format(const char *format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// The decimal value at the start of the text (after blanks); false when it
// does not fit 32 bits.
bool DecimalValue(const std::string &text, uint64_t &value)
{
    value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > UINT32_MAX)
            return false;
    }
    return true;
}

char *NewText(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int SameName(const void *a, const void *b)
{
    return std::strcmp(static_cast<const PackageRecord *>(a)->name,
                       static_cast<const PackageRecord *>(b)->name) == 0;
}

const char *NameOf(const void *record)
{
    return static_cast<const PackageRecord *>(record)->name;
}

const char *TextOr(const char *text)
{
    return text ? text : "";
}

// Splits whole lines out of the bytes read so far; what follows the last line
// feed waits for more.
void TakeLines(std::string &pending, const char *data, size_t size, std::vector<std::string> &lines)
{
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n')
            continue;
        pending.append(data + start, i - start);
        lines.push_back(std::move(pending));
        pending.clear();
        start = i + 1;
    }
    pending.append(data + start, size - start);
}

struct Pending {
    std::string name, version, architecture, filename, description;
    bool hasName = false, hasVersion = false, prioritySeen = false, hasArchitecture = false;
    bool hasFilename = false, sizeSeen = false, installedPending = false;
    int32_t priority = kPriorityOptional;
    uint32_t size = 0, installedSize = 0;
    size_t firstLine = 0;
};

} // namespace

PackageIndex::PackageIndex() : selection_(new SelectionSet)
{
    packages_.Init(SameName, FreePackageRecord, NameOf);
    selectionGraph_.Init(SameName, FreePackageRecord, NameOf);
}

PackageIndex::~PackageIndex()
{
    delete selection_;
    for (auto &entry : variants_)
        for (PackageRecord *record : entry.second)
            FreePackageRecord(record);
}

bool PackageIndex::SetError(const std::string &text)
{
    try {
        error_ = text;
    } catch (const std::bad_alloc &) {
        error_.clear();
    }
    return false;
}

void PackageIndex::Log(const std::string &text) const
{
    if (log_) {
        log_(text);
        return;
    }
#if defined(_WIN32)
    OutputDebugStringA(text.c_str());
#else
    std::fputs(text.c_str(), stderr);
#endif
}

bool PackageIndex::FindPackage(const std::string &name, PackageRecord *&record) const
{
    auto it = packageMap_.find(name);
    if (it == packageMap_.end())
        return false;
    record = it->second;
    return true;
}

void PackageIndex::ClearLoaded()
{
    ClearSelection();
    packageMap_.clear();
    for (auto &entry : variants_)
        for (PackageRecord *record : entry.second)
            FreePackageRecord(record);
    variants_.clear();
    virtuals_.clear();
    virtualBySet_.clear();
    packageSets_.clear();
    languageSets_.clear();
    locations_.clear();
    missing_.clear();
    packages_.Init(SameName, FreePackageRecord, NameOf);
}

bool PackageIndex::ReadIndexLines(const std::string &path, std::vector<std::string> &lines,
                                  LocationEntry &location)
{
    Log(Format(texts::kLogFile, path.c_str()));
    std::string file = path;
    if (StartsWith(path, kCdrom)) {
        location.method = kMethodCdrom;
        size_t hostStart = sizeof kCdrom - 1;
        size_t slash = path.find('/', hostStart);
        size_t last = path.rfind('/');
        if (slash == std::string::npos) {
            location.host = path.substr(hostStart);
            location.path.clear();
        } else {
            location.host = path.substr(hostStart, slash - hostStart);
            location.path = slash == last ? std::string() : path.substr(slash + 1, last - slash);
        }
        file = cdMountDir_ + location.path + path.substr(last + 1);
    } else if (StartsWith(path, kFile)) {
        location.method = kMethodFile;
        size_t slash = sizeof kFile - 2;
        size_t last = path.rfind('/');
        location.host = last > slash ? path.substr(slash + 1, last - slash - 1) : std::string();
        location.path = path.substr(slash, last - slash);
        file = path.substr(slash);
    }

    lines.clear();
    std::string pending;
    std::vector<char> buffer(65536);
    if (EndsWith(file, ".gz")) {
        gzFile in = gzopen(file.c_str(), "rb");
        if (!in)
            return SetError(texts::kOpenError + file);
        size_t total = 0;
        int n;
        while ((n = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
            total += static_cast<size_t>(n);
            TakeLines(pending, buffer.data(), static_cast<size_t>(n), lines);
        }
        int status = Z_OK;
        gzerror(in, &status);
        // zlib passes a file that is not gzip through unchanged: that is not
        // an index either.
        bool bad =
            n < 0 || (status != Z_OK && status != Z_STREAM_END) || gzdirect(in) || total == 0;
        gzclose(in);
        if (bad) {
            lines.clear();
            return SetError(texts::kGzReadError + file);
        }
    } else {
        std::FILE *in = std::fopen(file.c_str(), "rb");
        if (!in)
            return SetError(texts::kOpenError + file);
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            TakeLines(pending, buffer.data(), n, lines);
        bool bad = std::ferror(in) != 0;
        std::fclose(in);
        if (bad) {
            lines.clear();
            return SetError(texts::kOpenError + file);
        }
    }
    // A last line without its line feed is not taken.
    return true;
}

bool PackageIndex::LoadIndex(const std::string &path, bool replace)
{
    try {
        if (replace)
            ClearLoaded();
        std::vector<std::string> lines;
        LocationEntry location;
        if (!ReadIndexLines(path, lines, location))
            return false;
        locations_.push_back(location);
        return LoadLines(lines, replace);
    } catch (const std::bad_alloc &) {
        return SetError(texts::kMemory);
    }
}

bool PackageIndex::LoadLines(const std::vector<std::string> &lines, bool replace)
{
    int32_t location = static_cast<int32_t>(locations_.size() - 1);
    std::map<std::string, size_t> firstLines;
    if (!FirstPass(lines, location, firstLines))
        return false;
    if (!SecondPass(lines, firstLines))
        return false;
    if (replace) {
        if (!ParseCategories(packageSets_, languageSets_, lines))
            return SetError(texts::kCategoriesInvalid);
        Log(Format(texts::kLogSets, static_cast<unsigned>(packageSets_.size())));
    }
    return true;
}

bool PackageIndex::FirstPass(const std::vector<std::string> &lines, int32_t location,
                             std::map<std::string, size_t> &firstLines)
{
    Pending p;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (StartsWith(line, kPackage)) {
            p.name = Rest(line, kPackage);
            p.hasName = true;
            p.firstLine = i;
        } else if (StartsWith(line, kVersion) && p.hasName) {
            p.version = Rest(line, kVersion);
            p.hasVersion = true;
        } else if (StartsWith(line, kRelease) && p.hasName && p.hasVersion) {
            p.version += "-" + Rest(line, kRelease);
        } else if (StartsWith(line, kPriority) && p.hasVersion) {
            p.priority =
                line.find(kRequired) != std::string::npos ? kPriorityRequired : kPriorityOptional;
            p.prioritySeen = true;
        } else if (StartsWith(line, kArchitecture) && p.prioritySeen) {
            p.architecture = Rest(line, kArchitecture);
            p.hasArchitecture = true;
        } else if (StartsWith(line, kFilename) && p.prioritySeen) {
            p.filename = Rest(line, kFilename);
            p.hasFilename = true;
        } else if (StartsWith(line, kSize) && p.hasFilename) {
            uint64_t value;
            if (!DecimalValue(Rest(line, kSize), value))
                return SetError(std::string(texts::kDamaged) + texts::kSizeTooLarge + p.name);
            p.size = value == 0 ? 1 : static_cast<uint32_t>(value);
            p.sizeSeen = true;
        } else if (StartsWith(line, kDescription) && p.sizeSeen) {
            p.description = " " + Rest(line, kDescription);
        } else if (!line.empty() && line[0] == ' ' && p.sizeSeen && !p.description.empty()) {
            p.description += line;
        } else if (StartsWith(line, kInstalledSize) && !p.description.empty()) {
            uint64_t value;
            if (!DecimalValue(Rest(line, kInstalledSize), value))
                return SetError(std::string(texts::kDamaged) + texts::kSizeTooLarge + p.name);
            if (value == 0)
                value = 1;
            uint64_t bytes = value * 1024;
            bytes += bytes / 5;
            if (bytes > UINT32_MAX)
                return SetError(std::string(texts::kDamaged) + texts::kSizeTooLarge + p.name);
            p.installedSize = static_cast<uint32_t>(bytes);
            p.installedPending = true;
        } else if (p.installedPending) {
            PackageRecord *record =
                static_cast<PackageRecord *>(std::calloc(1, sizeof(PackageRecord)));
            if (!record)
                return SetError(texts::kMemory);
            std::unique_ptr<PackageRecord, void (*)(void *)> owned(record, FreePackageRecord);
            record->name = NewText(p.name);
            record->version = NewText(p.version);
            record->priority = p.priority;
            record->architecture = p.hasArchitecture ? NewText(p.architecture) : nullptr;
            record->filename = NewText(p.filename);
            record->size = p.size;
            record->description = NewText(p.description);
            record->installedSize = p.installedSize;
            record->location = location;
            if (!StoreRecord(owned.release(), p.firstLine, firstLines))
                return false;
            p = Pending();
        }
    }
    return true;
}

bool PackageIndex::StoreRecord(PackageRecord *record, size_t firstLine,
                               std::map<std::string, size_t> &firstLines)
{
    std::unique_ptr<PackageRecord, void (*)(void *)> owned(record, FreePackageRecord);
    auto existing = packageMap_.find(record->name);
    if (existing != packageMap_.end()) {
        PackageRecord *kept = existing->second;
        std::vector<PackageRecord *> &losers = variants_[record->name];
        losers.reserve(losers.size() + 1);
        if (!PreferExistingVariant(*kept, *record, kAutodetect)) {
            // The record in the map and the graph takes the new values; the
            // variants list keeps the old ones.
            firstLines[record->name] = firstLine;
            std::swap(kept->version, record->version);
            std::swap(kept->reserved, record->reserved);
            std::swap(kept->priority, record->priority);
            std::swap(kept->architecture, record->architecture);
            std::swap(kept->filename, record->filename);
            std::swap(kept->size, record->size);
            std::swap(kept->description, record->description);
            std::swap(kept->installedSize, record->installedSize);
            std::swap(kept->reservedNumber, record->reservedNumber);
            std::swap(kept->location, record->location);
        }
        losers.push_back(owned.release());
        return true;
    }
    std::string name = record->name;
    switch (packages_.AddNode(record)) {
    case 1:
        return SetError(std::string(texts::kDamaged) + texts::kDuplicated + name + texts::kInIndex);
    case -1:
        return SetError(texts::kMemory);
    default:
        break;
    }
    owned.release();
    packageMap_[name] = record;
    firstLines[name] = firstLine;
    return true;
}

bool PackageIndex::PreferExistingVariant(const PackageRecord &existing,
                                         const PackageRecord &candidate,
                                         const std::string &setting) const
{
    const ProcessorRecord &cpu = DetectCpu();
    std::string wanted = setting;
    if (setting == kAutodetect) {
        wanted = cpu.architecture;
        if (cpu.longName.find("Athlon") != std::string::npos)
            wanted = "athlon";
    }
    std::string kept = TextOr(existing.architecture);
    std::string offered = TextOr(candidate.architecture);
    if (wanted == kept)
        return true;
    if (wanted == offered)
        return false;
    bool takeOffered = kept < offered && !(offered > cpu.architecture);
    return !takeOffered;
}

bool PackageIndex::SecondPass(const std::vector<std::string> &lines,
                              const std::map<std::string, size_t> &firstLines)
{
    std::string current;
    bool hasCurrent = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (StartsWith(line, kPackage)) {
            current = Rest(line, kPackage);
            auto first = firstLines.find(current);
            // A losing variant's lines, and a record that was never stored,
            // carry no dependencies.
            hasCurrent = first != firstLines.end() && first->second == i;
            continue;
        }
        if (!hasCurrent || !StartsWith(line, kDepends))
            continue;
        std::vector<std::string> collected;
        std::string token;
        bool skipping = false;
        for (size_t c = sizeof kDepends - 1; c < line.size(); ++c) {
            char ch = line[c];
            if (ch == '(') {
                skipping = true;
            } else if (ch == ')') {
                skipping = false;
            } else if (skipping) {
                continue;
            } else if (ch == ' ' || ch == ',') {
                if (!AddDependencyToken(token, collected))
                    return false;
                token.clear();
            } else {
                token += ch;
            }
        }
        if (!AddDependencyToken(token, collected))
            return false;

        PackageRecord *from = packageMap_[current];
        for (const std::string &name : collected) {
            PackageRecord key{};
            key.name = const_cast<char *>(name.c_str());
            if (packages_.AddEdge(from, &key) >= 0)
                continue;
            GraphNode *node;
            if (packages_.FindNode(&key, &node) == 0)
                return SetError(texts::kMemory);
            missing_[name].insert(current);
        }
    }
    return true;
}

bool PackageIndex::AddDependencyToken(const std::string &token, std::vector<std::string> &collected)
{
    auto isCollected = [&collected](const std::string &name) {
        for (const std::string &have : collected)
            if (have == name)
                return true;
        return false;
    };
    if (token.empty() || isCollected(token))
        return true;
    if (token.find('|') == std::string::npos) {
        collected.push_back(token);
        return true;
    }
    NameSet alternatives;
    bool found = false;
    size_t start = 0;
    for (;;) {
        size_t bar = token.find('|', start);
        std::string piece = token.substr(start, bar == std::string::npos ? bar : bar - start);
        if (isCollected(piece))
            return true;
        if (packageMap_.count(piece))
            found = true;
        else
            SetError(std::string(texts::kDamaged) + texts::kBrokenDependence + piece);
        alternatives.insert(piece);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    if (!found)
        return false;
    std::string name;
    if (!AddVirtualPackage(token, alternatives, name))
        return false;
    if (!isCollected(name))
        collected.push_back(name);
    return true;
}

bool PackageIndex::AddVirtualPackage(const std::string &token, const NameSet &alternatives,
                                     std::string &name)
{
    auto existing = virtualBySet_.find(alternatives);
    if (existing != virtualBySet_.end()) {
        name = texts::kVirtualName + UnsignedText(existing->second);
        return true;
    }
    uint32_t n = static_cast<uint32_t>(virtuals_.size());
    name = texts::kVirtualName + UnsignedText(n);
    PackageRecord *record = static_cast<PackageRecord *>(std::calloc(1, sizeof(PackageRecord)));
    if (!record)
        return SetError(texts::kMemory);
    std::unique_ptr<PackageRecord, void (*)(void *)> owned(record, FreePackageRecord);
    record->name = NewText(name);
    record->version = NewText("1");
    record->priority = kPriorityOptional;
    record->filename = NewText("unknown");
    record->description = NewText(token);
    record->location = static_cast<int32_t>(locations_.size()) - 1;
    switch (packages_.AddNode(record)) {
    case 1:
        return SetError(std::string(texts::kDamaged) + texts::kDuplicated + name + texts::kInIndex);
    case -1:
        return SetError(texts::kMemory);
    default:
        break;
    }
    owned.release();
    packageMap_[name] = record;
    virtuals_[n] = alternatives;
    virtualBySet_[alternatives] = n;
    return true;
}

bool PackageIndex::CheckVirtualPackages()
{
    try {
        bool empty = false;
        for (auto &entry : virtuals_) {
            NameSet &alternatives = entry.second;
            for (auto it = alternatives.begin(); it != alternatives.end();) {
                if (packageMap_.count(*it)) {
                    ++it;
                    continue;
                }
                Log(Format(texts::kLogRemoving, __FILE__, __LINE__, it->c_str()));
                it = alternatives.erase(it);
            }
            if (alternatives.empty()) {
                Log(Format(texts::kLogVirtualEmpty, __FILE__, __LINE__, entry.first));
                empty = true;
            }
        }
        if (empty)
            return SetError(texts::kVirtualEmpty);
        Log(texts::kLogVirtualOk);

        for (const auto &entry : missing_) {
            for (const std::string &needing : entry.second) {
                PackageRecord from{}, to{};
                from.name = const_cast<char *>(needing.c_str());
                to.name = const_cast<char *>(entry.first.c_str());
                if (packages_.AddEdge(&from, &to) < 0)
                    return SetError(std::string(texts::kDamaged) + texts::kPackagePrefix + needing +
                                    texts::kHasBroken + entry.first);
            }
        }
        missing_.clear();

        for (const SetRecord &set : packageSets_) {
            for (const std::string &name : set.packages) {
                if (!packageMap_.count(name))
                    return SetError(texts::kFailedToFind + name);
            }
        }
        if (!selection_->MainRoot())
            return SetError(texts::kNoTree);
        if (!FillMainTree())
            return false;
        selection_->SetMode(kModeView);
        return true;
    } catch (const std::bad_alloc &) {
        return SetError(texts::kMemory);
    }
}

bool PackageIndex::FillMainTree()
{
    std::vector<PackageTreeItem *> pending{selection_->MainRoot()};
    while (!pending.empty()) {
        PackageTreeItem *item = pending.back();
        pending.pop_back();
        if (item->NextSibling())
            pending.push_back(item->NextSibling());
        if (item->FirstChild())
            pending.push_back(item->FirstChild());
        if (!item->IsPackage())
            continue;
        PackageRecord *record;
        if (!FindPackage(item->Name(), record))
            return SetError(texts::kFailedToFind + item->Name());
        if (record->priority == kPriorityRequired) {
            item->SetSelected(true);
            item->SetRequired(true);
            if (item->Parent())
                item->Parent()->CountRequired();
        }
        item->SetSize(record->size);
        for (PackageTreeItem *up = item->Parent(); up; up = up->Parent()) {
            uint32_t sum = up->Size() + record->size;
            up->SetSize(sum < record->size ? UINT32_MAX : sum); // held at the top, not wrapped
        }
        item->SetDescription(TextOr(record->description));
        item->SetVersion(TextOr(record->version));
        if (record->location >= 0 && static_cast<size_t>(record->location) < locations_.size())
            item->SetLocationText(locations_[static_cast<size_t>(record->location)].host);
    }
    return true;
}
