// Registry emulation of the modem core: a Win32-style tree of keys and typed
// values held in memory.  It starts as the built-in default tree (the modem's
// whole default configuration) and keeps run-time changes until cvmdm is
// unloaded.
//
// Callers: the core module's start and stop (reg_init, reg_exit), the
// controller, the stream layer and the hardware layer, and, through cvmdm's
// exports, the card driver module.  All of them run in process context; the
// registry takes no lock.
//
// Handles are small numbers: 0 is HKEY_LOCAL_MACHINE and is always open while
// the registry exists; open and create hand out 1..1023, lowest free first.
// Paths are relative to a handle, components separated by "\", letters
// compared without regard to case.
//
// Every buffer handed in is bounded by the size given with it: a value that
// does not fit answers REG_ERROR_MORE_DATA with the size it needs and nothing
// is written to the buffer.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_REGISTRY_H
#define MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_REGISTRY_H

#ifdef __cplusplus
extern "C" {
#endif

// Value types
#define REG_NONE 0   // a plain key: no value
#define REG_SZ 1     // text, the terminator counted in the size
#define REG_BINARY 3 // bytes
#define REG_DWORD 4  // 32-bit number, little-endian

#define REG_HKEY_LOCAL_MACHINE 0
#define REG_HANDLE_SLOTS 1024
#define REG_ERROR_MORE_DATA 234 // the caller's buffer is too small

// 0, or -1 when the registry exists already or the built-in tree has no
// HKEY_LOCAL_MACHINE.
int reg_init(void);
// Closes every handle and frees everything allocated at run time.
void reg_exit(void);

// Answer 0; *result is the new handle, or -1 when the handle is not open,
// the path is null, a component is missing (open) or cannot be allocated
// (create), or all handles are in use.  An empty path opens the key again.
int RegOpenKey(int key, const char *path, int *result);
int RegCreateKey(int key, const char *path, int *result);
// 0; a handle that is not open is ignored.
int RegCloseKey(int key);

// A null or empty name means the key's own value.  0, -1 (bad handle, no
// such value, a plain key, data without a size), or REG_ERROR_MORE_DATA with
// *size set to the value's size.  With data null *size becomes 0.
int RegQueryValueEx(int key, const char *name, unsigned long *reserved, int *type, void *data,
                    int *size);
// Stores a copy of size bytes (none when size <= 0) under name, creating the
// value when needed; a type <= 0 stores text.  0, or -1 for a bad handle, data
// missing for size > 0, or an allocation failure (the old value then stays).
int RegSetValueEx(int key, const char *name, unsigned long reserved, int type, const void *data,
                  int size);
// The index-th child of the key that holds a value, in child-list order.
// The name (its length plus 1 goes to *name_size) and the data are bounded by
// *name_size and *size; either too small answers REG_ERROR_MORE_DATA with both
// sizes set and no buffer written.  0 or -1 as for RegQueryValueEx.
int RegEnumValue(int key, int index, char *name, int *name_size, unsigned long *reserved, int *type,
                 void *data, int *size);

// Values of the device key by number, 0..REG_VALUE_IDS-1: a table gives each
// used number its key below the device key, value name, type and default.
// Numbers the table does not use read as their default and cannot be written.
#define REG_VALUE_IDS 70
#define REG_ID_K56_MODULE 6       // text: K56flex pump module name
#define REG_ID_HAL_NAME 7         // text: hardware layer name
#define REG_ID_TEST_MODULE 8      // text: test pump module name
#define REG_ID_DC_REMOVER 21      // 32 bits: DC remover on (1) or off (0)
#define REG_ID_ACCELERATED 22     // 32 bits: short V.90 periods
#define REG_ID_CLOCK_DEVIATION 31 // 32 bits: single-precision clock deviation
#define REG_ID_INFO_AC 52         // text: AC-link codec found by the card
#define REG_ID_INFO_CHIPSET 53    // text: chipset
#define REG_ID_INFO_MC 54         // text: modem codec
#define REG_ID_INFO_MC_DETAILS 55 // text: modem codec details
#define REG_ID_CONNECTION_TYPE 60 // 32 bits: V.90 connection type

// The device key the numbered values live under (the stream layer stores the
// controller's path here); null or too long restores the built-in modem key.
void SetRegistryDevicePath(const char *path);
// Copies the text (terminated within size) and answers 1, or copies the
// table's default (truncated to fit) and answers 0.  size < 1 answers -1.
int GetRegistryString(int id, char *buffer, int size);
// The value (a text parsed as a number, else up to 4 bytes little-endian),
// or def when it is missing or longer than 4 bytes.
unsigned long GetRegistryDword(int id, unsigned long def);
// As RegQueryValueEx on the numbered value.
int GetRegistryBinary(int id, void *buffer, int *size);
// Each answers 0, or -1 for a number without a value or a failed write.
int SetRegistryString(int id, const char *text);
int SetRegistryDword(int id, unsigned long value);
int SetRegistryBinary(int id, const void *data, int size);

#ifdef __cplusplus
}

// The modem's device key, below HKEY_LOCAL_MACHINE.
#define REG_MODEM_KEY_PATH "SYSTEM\\CurrentControlSet\\Services\\Class\\Modem\\0000"

#include "controller/os/sysdep.h"

// The value objects are inline so that every module using them (the card
// driver too) carries its own copy; they reach the registry only through the
// exported functions above.
namespace registry_detail
{

// Longest path the value objects build, leaving room in their 512 bytes.
const unsigned long max_path = 510;

// Appends "\" and part when the result stays within max_path; a null or empty
// part appends nothing.  Answers whether the path is whole.
inline bool append_part(char *path, const char *part)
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

inline unsigned long read_dword(const char *path, const char *name, unsigned long def)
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
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
           (static_cast<unsigned long>(bytes[3]) << 24);
}

// Extends a path buffer for one lookup and cuts it back afterwards.
class PathExtension
{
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

} // namespace registry_detail

// Options of one parameter group, "HostBasedModemData\Parameters\<group>"
// under the device key, read by the card driver and the hardware layer.
class VParametersKey
{
  public:
    explicit VParametersKey(const char *group)
    {
        static const char parameters[] = "HostBasedModemData\\Parameters\\";
        sysdep_strcpy(path_, REG_MODEM_KEY_PATH);
        unsigned long group_len = group ? sysdep_strlen(group) : 0;
        group_[0] = 0; // a group that does not fit reads no values
        if (sizeof(parameters) - 1 + group_len <= registry_detail::max_path) {
            sysdep_strcpy(group_, parameters);
            if (group)
                sysdep_strcpy(group_ + sizeof(parameters) - 1, group);
        }
    }

    // The 32-bit value name under the group (or its subkey), zero-extended
    // when shorter; def when it is missing, longer than 4 bytes or its path
    // does not fit.
    unsigned long dwGet(const char *name, unsigned long def, const char *subkey = 0)
    {
        if (!group_[0])
            return def;
        registry_detail::PathExtension ext(path_, group_, subkey);
        return ext.ok() ? registry_detail::read_dword(path_, name, def) : def;
    }

  private:
    char path_[512];
    char group_[512];
};

// Values of the device key itself (null or empty subkey) or of a key below it.
class VDNKey
{
  public:
    VDNKey() { sysdep_strcpy(path_, REG_MODEM_KEY_PATH); }

    unsigned long dwGet(const char *subkey, const char *name, unsigned long def)
    {
        registry_detail::PathExtension ext(path_, subkey, 0);
        return ext.ok() ? registry_detail::read_dword(path_, name, def) : def;
    }

    // Stores the text with its terminator as a binary value, creating the
    // subkey when needed; true on success.
    bool sWrite(const char *subkey, const char *name, const char *text)
    {
        registry_detail::PathExtension ext(path_, subkey, 0);
        if (!text || !ext.ok())
            return false;
        int key = -1;
        RegCreateKey(REG_HKEY_LOCAL_MACHINE, path_, &key);
        if (key < 0)
            return false;
        int rc = RegSetValueEx(key, name, 0, REG_BINARY, text,
                               static_cast<int>(sysdep_strlen(text) + 1));
        RegCloseKey(key);
        return rc == 0;
    }

  private:
    char path_[512];
};

#endif

#endif
