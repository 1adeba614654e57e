// The catalogue's uninstall step (see uninstall.h).  The docs list is
// rewritten into a temporary file that replaces it only when every write
// succeeded; each content list is saved the same way.
#include "uninstall.h"
#include "messages.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

namespace msg = uninstall_msg;

// Paths are built in buffers of this size; one that does not fit is never
// cut short.
constexpr size_t path_room = 256;
constexpr size_t name_room = 256;  // OMF and document file names, NUL included
constexpr size_t locale_room = 32; // NUL included

struct RemovedDoc {
    int id;
    std::string locale;
};

struct DocInfo {
    std::string omf_name;
    int id;
    std::string file_name;
    long time_stamp;
    std::string locale;
};

void warn(int verbose, const char *format, const char *argument)
{
    pgl_warning(verbose, gettext(format), argument);
}

// "a/b" (or "a/b/c") into out; false when it does not fit.
bool join(char (&out)[path_room], const char *a, const char *b, const char *c = nullptr)
{
    int n = c ? std::snprintf(out, sizeof out, "%s/%s/%s", a, b, c)
              : std::snprintf(out, sizeof out, "%s/%s", a, b);
    return n >= 0 && size_t(n) < sizeof out;
}

bool with_suffix(char (&out)[path_room], const char *path, const char *suffix)
{
    int n = std::snprintf(out, sizeof out, "%s%s", path, suffix);
    return n >= 0 && size_t(n) < sizeof out;
}

bool decimal_int(const std::string &text, int &value)
{
    if (text.empty())
        return false;
    char *end;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L)
        return false;
    value = int(v);
    return true;
}

bool decimal_long(const std::string &text, long &value)
{
    if (text.empty())
        return false;
    char *end;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno != ERANGE;
}

// One docs-list line (without its line end) as its five fields: OMF file
// name, document id, document file name, time stamp, locale, separated by
// blanks or tabs.  False for a line that does not hold them within their
// rooms; such a line is kept as it is and matches nothing.
bool get_next_doc_info(const std::string &line, DocInfo &info)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 5) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        size_t end = line.find_first_of(" \t", at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    if (fields.size() < 5)
        return false;
    if (fields[0].size() >= name_room || fields[2].size() >= name_room ||
        fields[4].size() >= locale_room)
        return false;
    if (!decimal_int(fields[1], info.id) || !decimal_long(fields[3], info.time_stamp))
        return false;
    info.omf_name = fields[0];
    info.file_name = fields[2];
    info.locale = fields[4];
    return true;
}

// Step 1: the docs list without the lines of omf_name, whose (id, locale)
// pairs go to removed.  False when the list is missing or could not be
// rewritten (then it is left as it was).
bool remove_doc_from_pageloft_docs(const char *omf_name, const char *data_dir, int verbose,
                                   std::vector<RemovedDoc> &removed)
{
    char list_path[path_room], new_path[path_room];
    if (!join(list_path, data_dir, msg::docs_list) ||
        !with_suffix(new_path, list_path, msg::temporary_suffix)) {
        warn(verbose, msg::path_too_long, data_dir);
        return false;
    }
    FILE *list = std::fopen(list_path, "r");
    if (!list) {
        warn(verbose, msg::missing, list_path);
        return false;
    }
    FILE *rewritten = std::fopen(new_path, "w");
    if (!rewritten) {
        std::fclose(list);
        warn(verbose, msg::cannot_write, new_path);
        return false;
    }

    bool written = true;
    char *line = nullptr;
    size_t room = 0;
    ssize_t length;
    while ((length = getline(&line, &room, list)) >= 0) {
        std::string text(line, size_t(length));
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        DocInfo info;
        int n;
        if (!get_next_doc_info(text, info)) {
            n = std::fprintf(rewritten, "%s\n", text.c_str());
        } else if (info.omf_name == omf_name) {
            removed.push_back({info.id, info.locale});
            continue;
        } else {
            n = std::fprintf(rewritten, msg::docs_line_format, info.omf_name.c_str(), info.id,
                             info.file_name.c_str(), info.time_stamp, info.locale.c_str());
        }
        if (n < 0) {
            written = false;
            break;
        }
    }
    std::free(line);
    bool read_whole = !std::ferror(list);
    std::fclose(list);
    if (std::fflush(rewritten) != 0 || std::ferror(rewritten))
        written = false;
    if (std::fclose(rewritten) != 0)
        written = false;
    if (!written || !read_whole || std::rename(new_path, list_path) != 0) {
        warn(verbose, msg::cannot_write, new_path);
        unlink(new_path);
        removed.clear();
        return false;
    }
    return true;
}

bool compare(const RemovedDoc &a, const RemovedDoc &b)
{
    return std::strcmp(a.locale.c_str(), b.locale.c_str()) < 0;
}

// The doc elements of the run [first, end) of removed, from node and its
// siblings down.  A doc element of another id is left whole: its children
// are not visited.
void remove_doc_from_content_list(xmlNodePtr node, const std::vector<RemovedDoc> &removed,
                                  size_t first, size_t end)
{
    while (node) {
        xmlNodePtr next = node->next;
        if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "doc") == 0) {
            xmlChar *docid = xmlGetProp(node, BAD_CAST "docid");
            int id;
            bool ours = false;
            if (docid && decimal_int(reinterpret_cast<const char *>(docid), id))
                for (size_t i = first; i < end && !ours; ++i)
                    ours = removed[i].id == id;
            xmlFree(docid);
            if (ours) {
                xmlUnlinkNode(node);
                xmlFreeNode(node);
            }
        } else if (node->children) {
            remove_doc_from_content_list(node->children, removed, first, end);
        }
        node = next;
    }
}

// Saves a tree under a temporary name that then replaces path.
void save(xmlDocPtr tree, const char *path, int verbose)
{
    char temporary[path_room];
    if (!with_suffix(temporary, path, msg::temporary_suffix)) {
        warn(verbose, msg::path_too_long, path);
        return;
    }
    if (xmlSaveFile(temporary, tree) < 0 || std::rename(temporary, path) != 0) {
        warn(verbose, msg::cannot_write, temporary);
        unlink(temporary);
    }
}

// A locale names a folder of the data folder: nothing that leads out of it.
bool folder_name(const std::string &locale)
{
    return !locale.empty() && locale != "." && locale != ".." &&
           locale.find('/') == std::string::npos;
}

// Step 4 for one locale's run [first, end) of the sorted list.
void remove_docs_from_content_list(const char *data_dir, const std::vector<RemovedDoc> &removed,
                                   size_t first, size_t end, int verbose)
{
    const char *locale = removed[first].locale.c_str();
    if (!folder_name(removed[first].locale)) {
        warn(verbose, msg::unsafe_locale, locale);
        return;
    }
    char list_path[path_room], extended_path[path_room];
    if (!join(list_path, data_dir, locale, msg::content_list) ||
        !join(extended_path, data_dir, locale, msg::extended_content_list)) {
        warn(verbose, msg::path_too_long, data_dir);
        return;
    }
    xmlDocPtr list = xmlParseFile(list_path);
    if (!list) {
        warn(verbose, msg::wrong_content_list, list_path);
        return;
    }
    xmlDocPtr extended = xmlParseFile(extended_path);
    if (!extended) {
        warn(verbose, msg::wrong_extended_content_list, extended_path);
        xmlFreeDoc(list);
        return;
    }
    remove_doc_from_content_list(list->children, removed, first, end);
    remove_doc_from_content_list(extended->children, removed, first, end);
    save(list, list_path, verbose);
    save(extended, extended_path, verbose);
    xmlFreeDoc(list);
    xmlFreeDoc(extended);
}

void remove_tocs_and_index(const char *data_dir, const std::vector<RemovedDoc> &removed,
                           int verbose)
{
    for (const RemovedDoc &doc : removed) {
        std::string id = std::to_string(doc.id);
        for (const char *folder : {msg::toc_folder, msg::index_folder}) {
            char path[path_room];
            if (!join(path, data_dir, folder, id.c_str())) {
                warn(verbose, msg::path_too_long, data_dir);
                continue;
            }
            unlink(path); // a document without one is no error
        }
    }
}

} // namespace

extern "C" void uninstall(const char *omf_name, const char *data_dir, int verbose)
{
    std::vector<RemovedDoc> removed;
    if (!remove_doc_from_pageloft_docs(omf_name, data_dir, verbose, removed) || removed.empty())
        return;
    std::stable_sort(removed.begin(), removed.end(), compare);
    for (size_t first = 0; first < removed.size();) {
        size_t end = first + 1;
        while (end < removed.size() && removed[end].locale == removed[first].locale)
            ++end;
        remove_docs_from_content_list(data_dir, removed, first, end, verbose);
        first = end;
    }
    remove_tocs_and_index(data_dir, removed, verbose);
}
