// Every text of the coppice routines and of the install program, in one
// place.  Messages go to standard error through the C library's error
// routine (program name, ": ", the text and, for a system error, ": " and
// the system's text) after a look-up in the message catalogue "coppice";
// the help and version texts and the verbose copy lines go to standard
// output.
#pragma once

namespace coppice::msg
{

inline constexpr const char *domain = "coppice";
inline constexpr const char *locale_directory = "/usr/share/locale";

// Quoting of names.
inline constexpr const char *left_quote = "`";
inline constexpr const char *right_quote = "'";

// Support routines.
inline constexpr const char *not_a_directory = "%s exists but is not a directory";
inline constexpr const char *cannot_change_owner_group = "cannot change owner and/or group of %s";
inline constexpr const char *cannot_change_permissions = "cannot change permissions of %s";
inline constexpr const char *cannot_chdir = "cannot chdir to directory, %s";
inline constexpr const char *cannot_create_directory = "cannot create directory %s";
inline constexpr const char *cannot_open_cwd = "cannot open current directory";
inline constexpr const char *cannot_return = "cannot return to %s%s%s";
inline constexpr const char *saved_cwd = "saved working directory";
inline constexpr const char *write_error = "write error";
inline constexpr const char *memory_exhausted = "memory exhausted";
inline constexpr const char *invalid_argument = "invalid argument %s for `%s'";
inline constexpr const char *ambiguous_argument = "ambiguous argument %s for `%s'";
inline constexpr const char *valid_arguments = "Valid arguments are:";
inline constexpr const char *first_word = "\n  - `%s'";
inline constexpr const char *further_word = ", `%s'";

// Copy engine.
inline constexpr const char *cannot_stat = "cannot stat %s";
inline constexpr const char *same_file = "%s and %s are the same file";
inline constexpr const char *cannot_overwrite_directory =
    "cannot overwrite directory %s with non-directory";
inline constexpr const char *would_destroy_source =
    "backing up %s would destroy source;  %s not copied";
inline constexpr const char *cannot_backup = "cannot backup %s";
inline constexpr const char *cannot_remove = "cannot remove %s";
inline constexpr const char *copied = "%s -> %s";
inline constexpr const char *copied_backup = " (backup: %s)";
inline constexpr const char *cannot_unbackup = "cannot un-backup %s";
inline constexpr const char *unbackup = "%s -> %s (unbackup)\n";
inline constexpr const char *preserving_times = "preserving times for %s";
inline constexpr const char *cannot_open_reading = "cannot open %s for reading";
inline constexpr const char *cannot_create_regular = "cannot create regular file %s";
inline constexpr const char *cannot_fstat = "cannot fstat %s";
inline constexpr const char *reading = "reading %s";
inline constexpr const char *cannot_lseek = "cannot lseek %s";
inline constexpr const char *writing = "writing %s";
inline constexpr const char *closing = "closing %s";
inline constexpr const char *version_control_variable = "$VERSION_CONTROL";

// install.
inline constexpr const char *install_name = "install";
inline constexpr const char *package = "coppice";
inline constexpr const char *version_number = "4.1";
inline constexpr const char *usage_forms =
    "Usage: %s [OPTION]... SOURCE DEST           (1st format)\n"
    "  or:  %s [OPTION]... SOURCE... DIRECTORY   (2nd format)\n"
    "  or:  %s -d [OPTION]... DIRECTORY...       (3rd format)\n";
inline constexpr const char *usage_body =
    "Forms 1 and 2 copy SOURCE to the file DEST, or each SOURCE into DIRECTORY,\n"
    "and give the copies their mode, owner and group; form 3 makes each\n"
    "DIRECTORY with the directories missing above it.\n"
    "\n"
    "      --backup[=CONTROL]  back up each destination file that is replaced\n"
    "  -b                      like --backup, without an argument\n"
    "  -c                      (ignored)\n"
    "  -d, --directory         take every argument as a directory to make\n"
    "  -D                      make the missing leading directories of DEST,\n"
    "                            then copy SOURCE to DEST\n"
    "  -g, --group=GROUP       give the copies this group\n"
    "  -m, --mode=MODE         give the copies this mode (octal or symbolic)\n"
    "                            instead of rwxr-xr-x\n"
    "  -o, --owner=OWNER       give the copies this owner (superuser only)\n"
    "  -p, --preserve-timestamps  give the copies their sources' access and\n"
    "                            modification times\n"
    "  -s, --strip             take the symbol tables out of the copies\n"
    "  -S, --suffix=SUFFIX     end the names of backups with SUFFIX\n"
    "  -v, --verbose           name each directory made and each file copied\n"
    "      --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "\n";
inline constexpr const char *usage_backups =
    "The backup suffix is `~', unless set with --suffix or SIMPLE_BACKUP_SUFFIX.\n"
    "The version control method may be selected via the --backup option or through\n"
    "the VERSION_CONTROL environment variable.  Here are the values:\n"
    "\n"
    "  none, off       never make backups (even if --backup is given)\n"
    "  numbered, t     make numbered backups\n"
    "  existing, nil   numbered if numbered backups exist, simple otherwise\n"
    "  simple, never   always make simple backups\n";
inline constexpr const char *try_help = "Try `%s --help' for more information.\n";
inline constexpr const char *version = "%s (%s) %s\n";
inline constexpr const char *version_notice =
    "Written by the coppice developers.\n"
    "\n"
    "This is free software: you may copy, change and pass it on.  It comes with\n"
    "no warranty, as far as the law allows.\n";
inline constexpr const char *obsolete_version_control =
    "warning: --version-control (-V) is obsolete;  support for it\n"
    "will be removed in some future release.  Use --backup=%s instead.";
inline constexpr const char *strip_with_directory =
    "the strip option may not be used when installing a directory";
inline constexpr const char *too_few_arguments = "too few arguments";
inline constexpr const char *invalid_mode = "invalid mode %s";
inline constexpr const char *invalid_user = "invalid user %s";
inline constexpr const char *invalid_group = "invalid group %s";
inline constexpr const char *creating_directory = "creating directory %s";
inline constexpr const char *last_not_directory =
    "installing multiple files, but last argument, %s is not a directory";
inline constexpr const char *is_a_directory = "%s is a directory";
inline constexpr const char *cannot_fork = "cannot fork";
inline constexpr const char *cannot_run_strip = "cannot run strip";
inline constexpr const char *strip_failed = "strip failed for %s";
// These two are shown as they stand, never looked up in the catalogue.
inline constexpr const char *cannot_change_ownership = "cannot change ownership of %s";
inline constexpr const char *cannot_change_mode = "cannot change permissions of %s";
inline constexpr const char *cannot_obtain_times = "cannot obtain time stamps for %s";
inline constexpr const char *cannot_set_times = "cannot set time stamps for %s";
inline constexpr const char *backup_type_context = "backup type";

} // namespace coppice::msg
