// The files the wizard hands to the setup program once a download has
// finished: the one-line ".setup_params", and in packages mode the
// installation tree (DIR\CD_ROM<n> with disk labels, package lists, index
// parts and the edited category description), plus the readers of the
// packages page's list files "Files.lst" and ".unresolved".
//
// Plain file work without windows, called by the progress page on the main
// thread (the tree) and on its first stage thread (the lists); built and
// tested in the host tree as well.
#pragma once

#include "packages/PackageIndex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantor
{

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Package data one installation CD holds (640 MiB).
constexpr uint64_t kCdCapacity = 671088640;
// The longest first line the setup program reads of ".setup_params".
constexpr size_t kSetupParamsLimit = 259;

// The name a server file gets in the download directory: the text after
// the last '/'.
std::string LocalFileName(const std::string &server_path);
// A name the setup program may open or move inside the download
// directory: a plain file name (no path, drive or blank) without "'",
// which delimits the values of ".setup_params".
bool IsHandOverName(const std::string &name);

// The line of ".setup_params": "path='DIR'" and " image<i>='NAME'" for
// each image, named as the engine stores it.  False when a name is no
// hand-over name or the line would be longer than the setup program reads.
bool SetupParamsLine(const std::string &dir, const std::vector<std::string> &image_names,
                     std::string *line);
// Replaces DIR\.setup_params with the line, committed to disk.
bool WriteSetupParamsFile(const std::string &dir, const std::string &line);

// The lines of a list file, each cut to at most `max_chars` characters and
// without its line end; empty when the file does not open.
bool ReadListFile(const std::string &path, size_t max_chars, std::vector<std::string> *lines);
constexpr size_t kFileListLineChars = 1023;
constexpr size_t kUnresolvedLineChars = 259;

// Whether a record's file (its Filename or the local name of it) is the
// one a list line names, ignoring case.
bool SameFileName(const PackageRecord &record, const std::string &line);

struct InstallTreeJob {
    std::string dir;          // the download directory
    std::string distribution; // "Merovia"
    std::vector<const PackageRecord *> selected;
    std::vector<std::string> downloadOnly;  // package names, any case
    std::vector<std::string> requiredFiles; // bare names of files in dir
    std::string fallbackArchitecture;       // this processor's
    // The record the package manager keeps for a name, or null.
    std::function<const PackageRecord *(const std::string &)> findPackage;
    // Creates a directory with its missing parents.
    std::function<bool(const std::string &)> makeDirectory;
};

// Builds the tree from dir\Packages; false at the first directory or file
// that cannot be made or opened, or at a package whose local file name is
// no hand-over name (what was written stays).
bool BuildInstallTree(const InstallTreeJob &job);

} // namespace vantor
