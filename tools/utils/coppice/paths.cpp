#include "paths.h"

#include "diagnostics.h"
#include "messages.h"

#include <cerrno>
#include <error.h>
#include <fcntl.h>
#include <vector>

namespace coppice
{

void strip_trailing_slashes(std::string &path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

std::string base_name(const std::string &path)
{
    std::string p = path;
    strip_trailing_slashes(p);
    if (p == "/")
        return p;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string dir_name(const std::string &path)
{
    std::string p = path;
    strip_trailing_slashes(p);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    std::string dir = p.substr(0, slash);
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir.empty() ? "/" : dir;
}

std::string join_path(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    size_t from = name.find_first_not_of('/');
    std::string n = from == std::string::npos ? std::string() : name.substr(from);
    return d == "/" ? "/" + n : d + "/" + n;
}

bool is_directory(operating_system &os, const std::string &path)
{
    struct stat st;
    return os.stat(path.c_str(), st) == 0 && S_ISDIR(st.st_mode);
}

int save_cwd(operating_system &os, saved_cwd &cwd)
{
    cwd.descriptor = os.open(".", O_RDONLY | O_DIRECTORY);
    if (cwd.descriptor < 0) {
        error(0, errno, "%s", tr(msg::cannot_open_cwd));
        return 1;
    }
    return 0;
}

int restore_cwd(operating_system &os, const saved_cwd &cwd)
{
    if (os.fchdir(cwd.descriptor) != 0) {
        error(0, errno, tr(msg::cannot_return), tr(msg::saved_cwd), "", "");
        return 1;
    }
    return 0;
}

void free_cwd(operating_system &os, saved_cwd &cwd)
{
    if (cwd.descriptor >= 0)
        os.close(cwd.descriptor);
    cwd.descriptor = -1;
}

ssize_t full_write(operating_system &os, int fd, const void *buffer, size_t count)
{
    const char *p = static_cast<const char *>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = os.write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? -1 : ssize_t(done);
        done += size_t(n);
    }
    return ssize_t(done);
}

namespace
{

// Owner and group, then the mode of an existing directory.
int fix_existing(operating_system &os, const std::string &path, mode_t mode, uid_t owner,
                 gid_t group)
{
    int failed = 0;
    if ((owner != no_owner || group != no_group) && os.chown(path.c_str(), owner, group) != 0) {
        error(0, errno, tr(msg::cannot_change_owner_group), quote(path));
        failed = 1;
    }
    if (os.chmod(path.c_str(), mode) != 0) {
        error(0, errno, tr(msg::cannot_change_permissions), quote(path));
        failed = 1;
    }
    return failed;
}

// The umask, and the working directory when it was saved, as they were
// before the directories were made, on every way out.
class make_path_state
{
  public:
    explicit make_path_state(operating_system &os) : os_(os), mask_(os.set_umask(0)) {}
    ~make_path_state()
    {
        os_.set_umask(mask_);
        restore();
    }
    bool save()
    {
        // Without a saved directory the components go by their full names.
        saved_ = save_cwd(os_, cwd_) == 0;
        return saved_;
    }
    bool saved() const { return saved_; }
    void restore_umask() { os_.set_umask(mask_); }
    int restore()
    {
        if (!saved_)
            return 0;
        int failed = restore_cwd(os_, cwd_);
        free_cwd(os_, cwd_);
        saved_ = false;
        return failed;
    }

  private:
    operating_system &os_;
    mode_t mask_;
    saved_cwd cwd_;
    bool saved_ = false;
};

// Makes one component: 0 when made now or there already as a directory
// (made is then false), 1 after saying why.
int make_component(operating_system &os, const std::string &name, const std::string &shown,
                   mode_t mode, bool &made)
{
    made = false;
    if (os.mkdir(name.c_str(), mode) == 0) {
        made = true;
        return 0;
    }
    int error_number = errno;
    struct stat st;
    if (os.stat(name.c_str(), st) == 0) {
        if (S_ISDIR(st.st_mode))
            return 0;
        error(0, 0, tr(msg::not_a_directory), quote(shown));
        return 1;
    }
    error(0, error_number, tr(msg::cannot_create_directory), quote(shown));
    return 1;
}

} // namespace

int make_path(operating_system &os, const std::string &path, mode_t mode, mode_t parent_mode,
              uid_t owner, gid_t group, bool keep_existing, const char *verbose)
{
    struct stat st;
    if (os.stat(path.c_str(), st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error(0, 0, tr(msg::not_a_directory), quote(path));
            return 1;
        }
        return keep_existing ? 0 : fix_existing(os, path, mode, owner, group);
    }

    make_path_state state(os);
    std::string dir = path;
    strip_trailing_slashes(dir);
    bool ids = owner != no_owner || group != no_group;
    bool fix_parents_later = (parent_mode & S_IWUSR) == 0 || (parent_mode & S_IXUSR) == 0 ||
                             (ids && (parent_mode & (S_ISUID | S_ISGID | S_ISVTX)) != 0);
    mode_t made_parent_mode = fix_parents_later ? mode_t(0700) : parent_mode;

    bool relative = state.save();
    if (relative && dir[0] == '/' && os.chdir("/") != 0) {
        error(0, errno, tr(msg::cannot_chdir), quote("/"));
        return 1;
    }

    std::vector<std::string> parents_to_fix;
    size_t at = dir.find_first_not_of('/');
    while (at != std::string::npos) {
        size_t end = dir.find('/', at);
        bool last =
            end == std::string::npos || dir.find_first_not_of('/', end) == std::string::npos;
        std::string component = dir.substr(at, last ? std::string::npos : end - at);
        std::string prefix = last ? dir : dir.substr(0, end);
        const std::string &name = relative ? component : prefix;
        bool made;
        if (make_component(os, name, prefix, last ? mode : made_parent_mode, made) != 0)
            return 1;
        if (last)
            state.restore_umask();
        if (made) {
            if (verbose)
                error(0, 0, verbose, quote(prefix));
            if (ids && os.chown(name.c_str(), owner, group) != 0) {
                error(0, errno, tr(msg::cannot_change_owner_group), quote(prefix));
                return 1;
            }
            if (!last && fix_parents_later)
                parents_to_fix.push_back(prefix);
        }
        if (last) {
            if ((mode & ~mode_t(0777)) != 0 && os.chmod(name.c_str(), mode) != 0) {
                error(0, errno, tr(msg::cannot_change_permissions), quote(prefix));
                return 1;
            }
            break;
        }
        if (relative && os.chdir(component.c_str()) != 0) {
            error(0, errno, tr(msg::cannot_chdir), quote(prefix));
            return 1;
        }
        at = dir.find_first_not_of('/', end);
    }
    if (state.restore() != 0)
        return 1;

    int failed = 0;
    for (const std::string &parent : parents_to_fix) {
        if (os.chmod(parent.c_str(), parent_mode) != 0) {
            error(0, errno, tr(msg::cannot_change_permissions), quote(parent));
            failed = 1;
        }
    }
    return failed;
}

} // namespace coppice
