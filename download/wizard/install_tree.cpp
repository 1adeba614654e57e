/*
 * Turns a finished download into the files a setup program reads: a parameter line and a tree of
 * CD directories. BuildInstallTree loads the index with readLines, separates package records from
 * category text, spreads the selected packages over CDs by size and copies their records as
 * findRecord returns them. The packages placed on CD 1 then decide what editCategories leaves in
 * the description. Index lines keep their line ends from reading to writing, so copied records
 * come out byte for byte. No state outlives a call, and each file closes when its File is reset or
 * leaves scope.
 */
#include "install_tree.h"

#include "engine/vdText.h"

#include <cctype>
#include <cstdio>
#include <memory>

namespace vantor
{

namespace
{

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const std::string &path, const char *mode)
{
    return File(std::fopen(path.c_str(), mode));
}

bool writeText(std::FILE *file, const std::string &text)
{
    return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool sameIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    // tolower accepts only unsigned char values and EOF; without the cast a byte above 127 would
    // arrive negative where char is signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool holds(const std::string &line, const char *word)
{
    return line.find(word) != std::string::npos;
}

std::string join(const std::string &dir, const std::string &rest)
{
    std::string path = dir;
    path += kPathSeparator;
    // Callers write the fixed parts of a path with backslashes, which become the platform's
    // separator here. The directory in front is taken as it stands.
    for (char c : rest)
        path += c == '\\' ? kPathSeparator : c;
    return path;
}

// Whole lines with their line ends, however long.
bool readLines(const std::string &path, std::vector<std::string> *lines)
{
    File file = openFile(path, "rb");
    if (!file)
        return false;
    std::string line;
    int c;
    while ((c = std::fgetc(file.get())) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') {
            lines->push_back(line);
            line.clear();
        }
    }
    // A last line without "\n" still counts. After a read error the result is false, but the lines
    // read so far have been added.
    if (!line.empty())
        lines->push_back(line);
    return !std::ferror(file.get());
}

uint64_t fileSize(const std::string &path)
{
    File file = openFile(path, "rb");
    // A file that cannot be opened or measured counts as 0 bytes, so a missing required file does
    // not stop the build here.
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return 0;
    const long size = std::ftell(file.get());
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

// The value of an "Architecture:" line: after the word and one blank, one
// "\n" and then one "\r" taken off the end.
std::string architectureOf(const std::string &line)
{
    const char word[] = "Architecture:";
    // The minus one takes off the terminating null that sizeof counts. "Architecture: i386\r\n"
    // gives "i386". The word must occur in the line, which findRecord checks before it calls.
    std::string value = line.substr(line.find(word) + sizeof word - 1);
    if (!value.empty() && value[0] == ' ')
        value.erase(0, 1);
    if (!value.empty() && value.back() == '\n')
        value.pop_back();
    if (!value.empty() && value.back() == '\r')
        value.pop_back();
    return value;
}

// The record of the package whose architecture is the wanted one or "all";
// empty when there is none.  Only records of that name are collected.
std::vector<std::string> findRecord(const std::vector<std::string> &records,
                                    const std::string &name, const std::string &wanted)
{
    // The whole line is compared, line end included, so the name foo does not pick the record of
    // foo-devel.
    const std::string start = "Package: " + name + "\n";
    std::vector<std::string> collected;
    bool collecting = false, matched = false;
    for (const std::string &line : records) {
        // The next package line closes the record being collected. It is returned if its
        // architecture fitted, otherwise dropped so that a later record of the same name gets its
        // turn; this same line may open that record below.
        if (holds(line, "Package:") && collecting) {
            if (matched)
                return collected;
            collected.clear();
            collecting = false;
        }
        if (!collecting && sameIgnoringCase(line, start)) {
            collecting = true;
            matched = false;
        }
        if (!collecting)
            continue;
        collected.push_back(line);
        if (holds(line, "Architecture:")) {
            const std::string value = architectureOf(line);
            matched = matched || value == wanted || value == "all";
        }
    }
    // The last record of the index has no package line after it to close it, so it is judged here.
    if (collecting && matched)
        return collected;
    return {};
}

// Names of a "Packages:" line, split at commas, blanks and line ends.
std::vector<std::string> listedNames(const std::string &text)
{
    std::vector<std::string> names;
    std::string name;
    // Runs of separators produce no empty names: " a, b\r\n" gives a and b.
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.empty())
        names.push_back(name);
    return names;
}

bool listedIn(const std::vector<std::string> &list, const std::string &name)
{
    for (const std::string &entry : list)
        if (entry == name)
            return true;
    return false;
}

bool listedIgnoringCase(const std::vector<std::string> &list, const std::string &name)
{
    for (const std::string &entry : list)
        if (sameIgnoringCase(entry, name))
            return true;
    return false;
}

// Keeps the packages of CD 1 in the category description, drops the
// categories left without packages and the distribution's sets, and adds
// the user's own set.
void editCategories(std::vector<std::string> *lines, const std::vector<std::string> &first_cd,
                    const std::vector<const PackageRecord *> &selected)
{
    const char packages_word[] = "Packages:";
    for (std::string &line : *lines) {
        const size_t at = line.find(packages_word);
        if (at == std::string::npos)
            continue;
        const size_t end = at + sizeof packages_word - 1;
        // With a and c on CD 1, "Packages: a, b, c" becomes "Packages:a,c". A line that loses all
        // its names becomes a bare "\n" without the word, which is how the search below recognises
        // an empty category.
        std::string kept;
        for (const std::string &name : listedNames(line.substr(end)))
            if (listedIn(first_cd, name))
                kept += (kept.empty() ? "" : ",") + name;
        line = kept.empty() ? "\n" : line.substr(0, end) + kept + "\n";
    }

    size_t set_start = lines->size();
    for (size_t i = 0; i < lines->size(); ++i)
        if (holds((*lines)[i], "Set:")) {
            set_start = i;
            break;
        }
    if (set_start < lines->size()) {
        // A pass clears at most one category and then starts over with fresh positions. This ends,
        // because each clearing takes away a line with "}".
        for (bool changed = true; changed;) {
            changed = false;
            size_t category = 0, packages = 0;
            for (size_t i = 0; i < set_start && !changed; ++i) {
                const std::string &line = (*lines)[i];
                if (holds(line, "Category:"))
                    category = i;
                if (holds(line, "Packages:"))
                    packages = i;
                if (!holds(line, "}"))
                    continue;
                if (packages > category && packages < i)
                    continue;
                // Lines are emptied rather than erased, so set_start and the other positions stay
                // valid. BuildInstallTree leaves empty strings out when it writes, but keeps "\n"
                // lines.
                for (size_t j = category; j <= i; ++j)
                    (*lines)[j].clear();
                changed = true;
            }
        }
        for (size_t i = set_start; i < lines->size(); ++i)
            (*lines)[i].clear();
    }

    lines->push_back("Set: Custom\n");
    std::string all = "Packages:";
    bool first = true;
    // The names come from the whole selection, not just from CD 1. Two packages a and b give
    // "Packages: a, b".
    for (const PackageRecord *record : selected) {
        if (!record || !record->name)
            continue;
        all += first ? " " : ", ";
        all += record->name;
        first = false;
    }
    lines->push_back(all + "\n");
    lines->push_back("Description: set of packages selected by user in windows portion of setup\n");
    lines->push_back("\n");
}

std::string diskLabel(const std::string &distribution, int cd)
{
    return distribution + " CD" + std::to_string(cd);
}

bool writeDiskInfo(const InstallTreeJob &job, int cd)
{
    const std::string root = join(job.dir, "CD_ROM" + std::to_string(cd));
    // fopen creates no directories, so .disk has to exist before the file is opened. The label,
    // such as "Merovia CD2", is written without a line end.
    if (!job.makeDirectory(join(root, ".disk")))
        return false;
    File info = openFile(join(root, ".disk\\info"), "wb");
    return info && writeText(info.get(), diskLabel(job.distribution, cd));
}

} // namespace

std::string LocalFileName(const std::string &server_path)
{
    // "pool/main/foo.rpm" gives "foo.rpm". A path without a slash comes back whole, and one that
    // ends in a slash gives an empty name.
    const size_t slash = server_path.rfind('/');
    return slash == std::string::npos ? server_path : server_path.substr(slash + 1);
}

bool IsHandOverName(const std::string &name)
{
    return IsPlainFileName(name) && name.find('\'') == std::string::npos;
}

bool SetupParamsLine(const std::string &dir, const std::vector<std::string> &image_names,
                     std::string *line)
{
    if (dir.find('\'') != std::string::npos)
        return false;
    std::string text = "path='" + dir + "'";
    // Images are numbered from 1: the directory C:\dl with x/one.iso and x/two.iso gives
    // path='C:\dl' image1='one.iso' image2='two.iso'. The result is assigned only after the last
    // check, so on false *line keeps its old value.
    int number = 1;
    for (const std::string &image : image_names) {
        const std::string name = LocalFileName(image);
        if (!IsHandOverName(name))
            return false;
        text += " image" + std::to_string(number++) + "='" + name + "'";
    }
    if (text.size() > kSetupParamsLimit)
        return false;
    *line = text;
    return true;
}

bool WriteSetupParamsFile(const std::string &dir, const std::string &line)
{
    // In Microsoft's C runtime the "c" in the mode makes fflush commit the data to disk. The
    // explicit flush is therefore needed, and its result tells whether that worked.
    File file = openFile(join(dir, ".setup_params"), "wbc");
    return file && writeText(file.get(), line) && std::fflush(file.get()) == 0;
}

bool ReadListFile(const std::string &path, size_t max_chars, std::vector<std::string> *lines)
{
    std::vector<std::string> whole;
    if (!readLines(path, &whole))
        return false;
    // Nothing is added to the caller's list unless the file was read to its end without error.
    // Taking off "\n" and then "\r" handles both kinds of line end, and blank lines stay as empty
    // strings.
    for (std::string &line : whole) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > max_chars)
            line.resize(max_chars);
        lines->push_back(line);
    }
    return true;
}

bool SameFileName(const PackageRecord &record, const std::string &line)
{
    // Without the test for an empty line, a Filename ending in '/' would match it, as its local
    // name is empty too.
    if (!record.filename || line.empty())
        return false;
    const std::string name = record.filename;
    return sameIgnoringCase(name, line) || sameIgnoringCase(LocalFileName(name), line);
}

bool BuildInstallTree(const InstallTreeJob &job)
{
    const std::string rpms = job.distribution + "\\RPMS";
    const std::string first_rpms = join(job.dir, "CD_ROM1\\" + rpms);
    if (!job.makeDirectory(first_rpms) ||
        !job.makeDirectory(join(job.dir, "CD_ROM1\\" + job.distribution + "\\base")) ||
        !writeDiskInfo(job, 1))
        return false;

    std::vector<std::string> lines, records, categories;
    if (!readLines(join(job.dir, "Packages"), &lines))
        return false;
    // A "Package:" line switches to records, and a "Set:" or "Category:" line switches back and
    // itself goes to the category text. "Packages:" does not contain "Package:", so a category's
    // own list opens no record.
    bool in_record = false;
    for (const std::string &line : lines) {
        if (in_record && (holds(line, "Set:") || holds(line, "Category:")))
            in_record = false;
        else if (!in_record && holds(line, "Package:"))
            in_record = true;
        (in_record ? records : categories).push_back(line);
    }

    // The required files take up room on CD 1 only; the count for a later CD starts from its first
    // package.
    uint64_t cd_size = 0;
    for (const std::string &name : job.requiredFiles)
        cd_size += fileSize(join(job.dir, name));

    int cd = 1;
    File packages = openFile(join(first_rpms, "Packages1"), "wb");
    File list = openFile(join(first_rpms, "Files.lst"), "wb");
    if (!packages || !list)
        return false;
    std::vector<std::string> first_cd;
    for (const PackageRecord *record : job.selected) {
        if (!record || !record->name || listedIgnoringCase(job.downloadOnly, record->name))
            continue;
        const std::string name = record->name;
        const std::string file = LocalFileName(record->filename ? record->filename : "");
        if (!IsHandOverName(file))
            return false;
        cd_size += record->size;
        // A total equal to the capacity still fits. With 600000000 bytes used, a package of
        // 80000000 makes 680000000, over 671088640, so it opens the next CD and the count restarts
        // at 80000000.
        if (cd_size > kCdCapacity) {
            packages.reset();
            list.reset();
            ++cd;
            const std::string root = join(job.dir, "CD_ROM" + std::to_string(cd));
            if (!writeDiskInfo(job, cd) || !job.makeDirectory(join(root, rpms)))
                return false;
            // Each index part goes into CD 1's directory under the number of its CD, while
            // Files.lst lies on the CD it describes.
            packages = openFile(join(first_rpms, "Packages" + std::to_string(cd)), "wb");
            list = openFile(join(root, rpms + "\\Files.lst"), "wb");
            if (!packages || !list)
                return false;
            cd_size = record->size;
        }
        if (cd == 1)
            first_cd.push_back(name);
        // The index can hold several records of one name, so the architecture of the package
        // manager's record chooses between them. Without such a record the fallback decides.
        const PackageRecord *known = job.findPackage ? job.findPackage(name) : nullptr;
        const std::string wanted =
            known && known->architecture ? known->architecture : job.fallbackArchitecture;
        const std::vector<std::string> found = findRecord(records, name, wanted);
        // A package without a fitting record gets neither a Files.lst line nor index text, and the
        // build goes on.
        if (found.empty())
            continue;
        bool written = writeText(list.get(), file + "\n");
        for (const std::string &line : found)
            written = written && writeText(packages.get(), line);
        if (!written)
            return false;
    }
    packages.reset();
    list.reset();
    // When everything fits on one CD, an empty Packages2 is created all the same; the temporary
    // File closes it at once.
    if (cd == 1 && !openFile(join(first_rpms, "Packages2"), "wb"))
        return false;

    // This has to follow the loop, since first_cd is complete only then.
    editCategories(&categories, first_cd, job.selected);
    File description = openFile(join(first_rpms, "Packages"), "wb");
    if (!description)
        return false;
    for (const std::string &line : categories)
        if (!line.empty() && !writeText(description.get(), line))
            return false;
    return true;
}

} // namespace vantor
