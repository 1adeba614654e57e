// The copy engine of the coppice programs: one file copied onto a name,
// with the same-file rule, backups of the file replaced, holes kept where
// the source has them, and the source's times when asked.  It follows
// symbolic links, copies special files as data and removes the old
// destination before the new one is made: the choices of install.
#pragma once

#include "system.h"

#include <string>
#include <sys/types.h>

namespace coppice
{

enum class backup_type { none, simple, numbered_existing, numbered };
enum sparse_mode { SPARSE_NEVER, SPARSE_AUTO, SPARSE_ALWAYS };

struct copy_settings {
    backup_type backup = backup_type::none;
    sparse_mode sparse = SPARSE_AUTO;
    bool keep_times = false;
    bool verbose = false;
    mode_t new_file_mode = 0600;
};

// The suffix of simple backups for the whole process: "~" unless set.
extern std::string simple_backup_suffix;

// 0 when source is copied to dest, 1 after saying why.  The name of the
// backup made, if any, is left in backup.
int copy(operating_system &os, const std::string &source, const std::string &dest,
         const copy_settings &settings, std::string *backup = nullptr);

// Puts backup back under dest's name, saying so when verbose: 0, or 1
// after saying why.
int unbackup(operating_system &os, const std::string &backup, const std::string &dest,
             bool verbose);

std::string backup_name(operating_system &os, const std::string &dest, backup_type type);

// The type a word names; an empty word or null takes $VERSION_CONTROL, and
// numbered_existing without it.  A word that names none is told with
// context (or "$VERSION_CONTROL") and failure is called.
backup_type get_backup_type(const char *context, const char *word, void (*failure)());

} // namespace coppice
