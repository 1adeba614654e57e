// Value objects over the registry emulation for the card driver and the
// hardware layer: parameter groups and the device key.
#include "controller/registry.h"
#include "controller/sysdep.h"

namespace {

// Longest path the value objects build, leaving room in their 512 bytes.
const unsigned long max_path = 510;

// Appends "\" and part to the path when the result stays within max_path;
// answers whether it did.  A null or empty part appends nothing.
bool append_part(char *path, const char *part)
{
    if (!part || !*part)
        return true;
    unsigned long len = sysdep_strlen(path);
    if (len + 1 + sysdep_strlen(part) > max_path)
        return false;
    path[len] = '\\';
    sysdep_strcpy(path + len + 1, part);
    return true;
}

unsigned long read_dword(const char *path, const char *name, unsigned long def)
{
    int key = -1;
    RegOpenKey(REG_HKEY_LOCAL_MACHINE, path, &key);
    if (key < 0)
        return def;
    unsigned char bytes[4] = {0, 0, 0, 0};
    int size = sizeof(bytes);
    int rc = RegQueryValueEx(key, name, 0, 0, bytes, &size);
    RegCloseKey(key);
    if (rc != 0)
        return def;
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<unsigned long>(bytes[3]) << 24);
}

// Appends the parts to path for one lookup and cuts it back afterwards.
class PathExtension {
public:
    PathExtension(char *path, const char *first, const char *second)
        : path_(path), len_(sysdep_strlen(path))
    {
        ok_ = append_part(path, first) && append_part(path, second);
    }
    ~PathExtension() { path_[len_] = 0; }
    bool ok() const { return ok_; }

private:
    char *path_;
    unsigned long len_;
    bool ok_;
};

}  // namespace

VParametersKey::VParametersKey(const char *group)
{
    sysdep_strcpy(path_, REG_MODEM_KEY_PATH);
    static const char parameters[] = "HostBasedModemData\\Parameters\\";
    unsigned long group_len = group ? sysdep_strlen(group) : 0;
    if (sizeof(parameters) - 1 + group_len <= max_path) {
        sysdep_strcpy(group_, parameters);
        if (group)
            sysdep_strcpy(group_ + sizeof(parameters) - 1, group);
    } else {
        group_[0] = 0;  // a group that does not fit reads no values
    }
}

unsigned long VParametersKey::dwGet(const char *name, unsigned long def, const char *subkey)
{
    if (!group_[0])
        return def;
    PathExtension ext(path_, group_, subkey);
    if (!ext.ok())
        return def;
    return read_dword(path_, name, def);
}

VDNKey::VDNKey()
{
    sysdep_strcpy(path_, REG_MODEM_KEY_PATH);
}

unsigned long VDNKey::dwGet(const char *subkey, const char *name, unsigned long def)
{
    PathExtension ext(path_, subkey, 0);
    if (!ext.ok())
        return def;
    return read_dword(path_, name, def);
}

bool VDNKey::sWrite(const char *subkey, const char *name, const char *text)
{
    if (!text)
        return false;
    PathExtension ext(path_, subkey, 0);
    if (!ext.ok())
        return false;
    int key = -1;
    RegCreateKey(REG_HKEY_LOCAL_MACHINE, path_, &key);
    if (key < 0)
        return false;
    int rc = RegSetValueEx(key, name, 0, REG_BINARY, text, static_cast<int>(sysdep_strlen(text) + 1));
    RegCloseKey(key);
    return rc == 0;
}
