// The setup program's words and one-line files that need no Windows: the
// option word of its command line, the parameters line ".setup_params", the
// image list file "\merovia.$$$", the file lists that come with a download
// (".req_files_list", "Files.lst", ".unresolved") and the plan that fills a
// CD tree with additional packages.
//
// Plain C++, called from the program's main thread (and its CD image job);
// also built and tested on Linux.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace winsetup
{

// Jobs of the setup program (the process-wide `state`).
enum SetupJob { kNoJob = 0, kInstallJob = 1, kCdImagesJob = 2, kDisketteJob = 3 };

// The option word and what is left of the command line behind it.
struct OptionScan {
    SetupJob job = kNoJob;
    std::string rest; // a parameters text when not empty
};

// Steps to the next character of a multibyte text (CharNextA on Windows).
using NextChar = const char *(*)(const char *);
const char *NextByte(const char *text);

// Scans the argument text of the program (without the program's own path)
// for "-" or "/" followed by "install", "image" or "disk" (any case).
OptionScan ScanOptions(const char *arguments, NextChar next = NextByte);

// Longest first line of ".setup_params" that is read.
constexpr size_t kParamsLineLimit = 259;

// Tokens of a parameters line: split at '=' and ' ' outside single quotes.
std::vector<std::string> SplitParams(const std::string &line);

// What a parameters line sets; a field is empty when the line leaves it.
struct SetupParams {
    bool used = false; // false for an odd token count
    std::string path, image1, image2;
};
SetupParams ParseParams(const std::string &line);

// "path='<dir>' image1='<file>' image2=..." for the image names given.
std::string BuildParamsLine(const std::string &path, const std::vector<std::string> &images);

// Lines of the image list file "\merovia.$$$" (before text-mode writing):
// "MeroviaImage<j>=<path without drive, '/' separators>/<image>\n".
std::string ImageListText(const std::string &path, const std::vector<std::string> &images);

// Lines of a list file with their line ends (LF, CR LF or CR) removed;
// empty lines are left out.
std::vector<std::string> ReadListLines(const std::string &bytes);

// A listed name names a place inside the working directory: not empty, not
// absolute, no drive, no ".." part (between '\' or '/').
bool IsSafeListedName(const std::string &name);

// A line of ".req_files_list": the directory up to and including the last
// backslash (".\" without one) and the file name.
struct RequiredFile {
    std::string directory, name;
};
RequiredFile SplitRequiredFile(const std::string &line);

// Files of the CD that are copied into the first tree instead of moved.
bool IsCopyOnlyName(const std::string &name);

// Files of a tree's package folder that stay there when packages move back:
// "Files.lst" and names beginning with "Packages" of at most 10 characters.
bool StaysInPackageFolder(const std::string &name);

// Capacity of one CD tree.
constexpr uint64_t kCdCapacity = 0x28000000;

// An additional package waiting for a tree.
struct Addon {
    std::string name;
    uint64_t size = 0;
};

// What the additional packages do for one tree of `tree_size` bytes: the
// count taken from the front of `waiting` (in order, while each fits into
// what the tree has left) and whether the first one left can never fit a
// tree (then the trees end with this one).
struct AddonPlan {
    size_t take = 0;
    uint64_t size = 0; // bytes taken
    bool oversize = false;
};
AddonPlan PlanAddons(uint64_t tree_size, const std::vector<Addon> &waiting,
                     uint64_t capacity = kCdCapacity);

} // namespace winsetup
