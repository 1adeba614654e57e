// Values of the device key by number, for the stream layer and the general
// driver parameters.
#include "controller/os/sysdep.h"
#include "controller/registry/registry.h"

namespace
{

struct NumberedValue {
    int id;
    const char *key; // below the device key; "" is the device key itself
    const char *name;
    int type;
    const char *text_default;
};

const char hal[] = "HostBasedModemData\\Parameters\\HALDriver";
const char dp[] = "HostBasedModemData\\Parameters\\DPDriver";
const char device[] = "";

// The numbers in use; the others read as an empty default.  The card driver
// writes the "Info." texts with their terminator as binary values.
const NumberedValue numbered[] = {
    {REG_ID_K56_MODULE, dp, "K56ModuleName", REG_SZ, "cvk56"},
    {REG_ID_HAL_NAME, hal, "ModuleName", REG_SZ, "cvmdm"},
    {REG_ID_TEST_MODULE, dp, "TestModuleName", REG_SZ, "cvtest"},
    {REG_ID_DC_REMOVER, hal, "DcRemover", REG_BINARY, ""},
    {REG_ID_ACCELERATED, dp, "AcceleratedResponsiveness", REG_BINARY, ""},
    {REG_ID_CLOCK_DEVIATION, dp, "ClockDeviation", REG_BINARY, ""},
    {REG_ID_INFO_AC, device, "Info.AC", REG_BINARY, "Generic"},
    {REG_ID_INFO_CHIPSET, device, "Info.Chipset", REG_BINARY, "Unknown"},
    {REG_ID_INFO_MC, device, "Info.MC", REG_BINARY, "Generic"},
    {REG_ID_INFO_MC_DETAILS, device, "Info.MC.Details", REG_BINARY, "Unknown"},
    {REG_ID_CONNECTION_TYPE, dp, "LineConnectionType", REG_BINARY, ""},
};

const unsigned long max_path = 510;
char device_path[max_path + 1] = REG_MODEM_KEY_PATH;

const NumberedValue *entry_of(int id)
{
    for (const NumberedValue &v : numbered)
        if (v.id == id)
            return &v;
    return 0;
}

// Opens the key of a numbered value (creating it for writes); -1 when the
// number is unused, the path does not fit or the key cannot be had.
int open_entry(const NumberedValue *v, bool create)
{
    if (!v)
        return -1;
    char path[max_path + 1];
    unsigned long len = sysdep_strlen(device_path);
    unsigned long key_len = sysdep_strlen(v->key);
    if (len + 1 + key_len > max_path)
        return -1;
    sysdep_strcpy(path, device_path);
    if (key_len) {
        path[len] = '\\';
        sysdep_strcpy(path + len + 1, v->key);
    }
    int key = -1;
    if (create)
        RegCreateKey(REG_HKEY_LOCAL_MACHINE, path, &key);
    else
        RegOpenKey(REG_HKEY_LOCAL_MACHINE, path, &key);
    return key;
}

int set_entry(int id, const void *data, int size)
{
    const NumberedValue *v = entry_of(id);
    int key = open_entry(v, true);
    if (key < 0)
        return -1;
    int rc = RegSetValueEx(key, v->name, 0, v->type, data, size);
    RegCloseKey(key);
    return rc == 0 ? 0 : -1;
}

} // namespace

extern "C" {

void SetRegistryDevicePath(const char *path)
{
    if (!path || sysdep_strlen(path) > max_path)
        path = REG_MODEM_KEY_PATH;
    sysdep_strcpy(device_path, path);
}

int GetRegistryBinary(int id, void *buffer, int *size)
{
    const NumberedValue *v = entry_of(id);
    int key = open_entry(v, false);
    if (key < 0)
        return -1;
    int rc = RegQueryValueEx(key, v->name, 0, 0, buffer, size);
    RegCloseKey(key);
    return rc;
}

int GetRegistryString(int id, char *buffer, int size)
{
    if (!buffer || size < 1)
        return -1;
    // One byte is kept back so that a value stored without its terminator
    // still ends within the buffer.
    int got = size - 1;
    if (GetRegistryBinary(id, buffer, &got) == 0) {
        buffer[got] = 0;
        return 1;
    }
    const NumberedValue *v = entry_of(id);
    const char *text = v ? v->text_default : "";
    sysdep_strncpy(buffer, text, static_cast<unsigned long>(size - 1));
    buffer[size - 1] = 0;
    return 0;
}

unsigned long GetRegistryDword(int id, unsigned long def)
{
    const NumberedValue *v = entry_of(id);
    int key = open_entry(v, false);
    if (key < 0)
        return def;
    unsigned char bytes[16];
    int size = sizeof(bytes) - 1;
    int type = 0;
    int rc = RegQueryValueEx(key, v->name, 0, &type, bytes, &size);
    RegCloseKey(key);
    if (rc != 0)
        return def;
    if (type == REG_SZ) {
        bytes[size] = 0;
        return static_cast<unsigned long>(sysdep_atoi(reinterpret_cast<char *>(bytes)));
    }
    if (size > 4)
        return def;
    unsigned long value = 0;
    for (int i = size - 1; i >= 0; i--)
        value = (value << 8) | bytes[i];
    return value;
}

int SetRegistryString(int id, const char *text)
{
    if (!text)
        return -1;
    return set_entry(id, text, static_cast<int>(sysdep_strlen(text) + 1));
}

int SetRegistryDword(int id, unsigned long value)
{
    unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return set_entry(id, bytes, sizeof(bytes));
}

int SetRegistryBinary(int id, const void *data, int size)
{
    return set_entry(id, data, size);
}

} // extern "C"
