// Names and directories: the parts of a path, the working directory saved
// and restored, a whole buffer written, and a directory made with the
// directories missing above it.  All system calls go to the
// operating_system given.
#pragma once

#include "system.h"

#include <string>
#include <sys/types.h>

namespace coppice
{

// Trailing slashes are ignored: the part after the last '/' ("/" for a name
// of slashes only).
std::string base_name(const std::string &path);
// Everything before the last '/' without its trailing slashes; "/" for a
// name right under the root, "." for a name without '/'.
std::string dir_name(const std::string &path);
// One '/' between the two (none when dir is empty).
std::string join_path(const std::string &dir, const std::string &name);
void strip_trailing_slashes(std::string &path);
bool is_directory(operating_system &os, const std::string &path);

struct saved_cwd {
    int descriptor = -1;
};
// 0, or 1 after saying why.
int save_cwd(operating_system &os, saved_cwd &cwd);
int restore_cwd(operating_system &os, const saved_cwd &cwd);
void free_cwd(operating_system &os, saved_cwd &cwd);

// Writes all of buffer, again after an interrupted write: the count, or -1.
ssize_t full_write(operating_system &os, int fd, const void *buffer, size_t count);

inline constexpr uid_t no_owner = uid_t(-1);
inline constexpr gid_t no_group = gid_t(-1);

// Makes path with mode and every missing directory above it with
// parent_mode, owner and group (no_owner, no_group leave them); an existing
// path must be a directory and, unless keep_existing, gets owner, group and
// mode.  verbose (a format for one quoted name, or null) tells of each
// directory made.  0, or 1 after saying why.
int make_path(operating_system &os, const std::string &path, mode_t mode, mode_t parent_mode,
              uid_t owner, gid_t group, bool keep_existing, const char *verbose);

} // namespace coppice
