// Every text of the uninstall step, in one place (given to pgl_warning
// translated).
#pragma once

namespace uninstall_msg
{

// Names the catalogue's lists and folders and holds the uninstall step's warnings, each with
// exactly one %s for the single argument of pgl_warning.
inline constexpr const char *docs_list = "pageloft_docs";
inline constexpr const char *content_list = "pageloft_cl.xml";
inline constexpr const char *extended_content_list = "pageloft_extended_cl.xml";
inline constexpr const char *toc_folder = "TOC";
inline constexpr const char *index_folder = "index";
// Added to a list's name for the new copy, as in pageloft_docs.tmp.
inline constexpr const char *temporary_suffix = ".tmp";
// Five fields separated by tabs; the arguments must be a string, an int, a string, a long and a
// string, in that order.
inline constexpr const char *docs_line_format = "%s\t%d\t%s\t%ld\t%s\n";

inline constexpr const char *missing = "%s missing\n";
inline constexpr const char *wrong_content_list = "wrong content list file %s\n";
inline constexpr const char *wrong_extended_content_list = "wrong extended content list file %s\n";
inline constexpr const char *cannot_write = "cannot write %s\n";
inline constexpr const char *path_too_long = "path too long in %s\n";
inline constexpr const char *unsafe_locale = "locale %s is not a folder name, skipped\n";

} // namespace uninstall_msg
