#include "controller/at/sregs.h"

#include "controller/at/modem.h"
#include "controller/at/texts.h"
#include "controller/registry/registry.h"

namespace
{

struct RegDefault {
    unsigned char reg;
    unsigned char value;
};

// Factory values; every register not listed (outside S160-S209) is 0.
// S16 (tone dialling) and the voice registers are set apart.
const RegDefault kDefaults[] = {
    {2, 43},    {3, 13},    {4, 10},   {5, 8},     {6, 2},    {7, 60},    {8, 2},     {9, 6},
    {10, 7},    {11, 100},  {12, 50},  {13, 1},    {15, 1},   {24, 20},   {27, 8},    {29, 1},
    {30, 2},    {31, 1},    {32, 90},  {33, 9},    {34, 34},  {39, 2},    {45, 3},    {56, 4},
    {60, 1},    {62, 1},    {72, 19},  {73, 3},    {92, 2},   {100, 198}, {101, 121}, {102, 141},
    {103, 248}, {104, 128}, {105, 18}, {106, 144}, {107, 14}, {109, 127}, {110, 64},  {111, 12},
    {112, 17},  {113, 19},  {114, 17}, {115, 19},  {116, 43}, {117, 50},  {118, 20},  {119, 220},
    {129, 3},   {131, 2},   {135, 30}, {136, 10},  {137, 8},  {146, 39},  {147, 10},  {148, 80},
    {217, 1},   {218, 23},  {250, 90},
};

// S74-S91.
const unsigned char kVoiceDefaults[18] = {153, 0, 4, 10, 0, 70, 70, 0, 2,
                                          55,  0, 0, 0,  0, 1,  5,  1, 1};

const char kStatesKey[] = "States";

// "&W<p>" and "&W<p>_2".
void profile_names(unsigned profile, char *low, char *high)
{
    mdm_format(low, 8, "&W%u", profile);
    mdm_format(high, 10, "&W%u_2", profile);
}

// Reads a binary value of exactly size bytes.
int read_exact(int key, const char *name, unsigned char *data, int size)
{
    int type = 0;
    int got = size;
    if (RegQueryValueEx(key, name, 0, &type, data, &got) != 0)
        return -1;
    return got == size ? 0 : -1;
}

} // namespace

void SRegClass::Clear()
{
    for (unsigned i = 0; i < SREG_COUNT; ++i)
        reg_[i] = 0;
}

int SRegClass::set_internal(unsigned n, unsigned value)
{
    if (n >= SREG_COUNT)
        return 1;
    reg_[n] = (unsigned char)value;
    return 0;
}

int SRegClass::set(unsigned n, unsigned value)
{
    int r = set_internal(n, value);
    if (owner_)
        owner_->CallQRBSTRM_CommEscape(5, n);
    return r;
}

int SRegClass::set_extern(unsigned n, unsigned value)
{
    if (n == 1 || n == 36)
        return 1;
    return set(n, value);
}

void SRegClass::Reset0()
{
    for (unsigned i = 0; i < SREG_PROFILE_LOW; ++i)
        reg_[i] = 0;
    for (unsigned i = SREG_PROFILE_HIGH_FIRST; i < SREG_COUNT; ++i)
        reg_[i] = 0;
    for (const RegDefault &d : kDefaults)
        reg_[d.reg] = d.value;
    reg_[16] = (owner_ == 0 || owner_->DialModeAllowed('T')) ? 1 : 0;
    ResetVoiceRegs();
    ReadDefaultsFromRegistry();
    if (owner_)
        owner_->CallQRBSTRM_CommEscape(4, 0);
}

void SRegClass::ResetVoiceRegs()
{
    for (unsigned i = 0; i < sizeof(kVoiceDefaults); ++i)
        reg_[74 + i] = kVoiceDefaults[i];
}

void SRegClass::ReadDefaultsFromRegistry()
{
    if (owner_ == 0)
        return;
    char section[32];
    owner_->MyLoadString1(STR_SREGS_SECTION, section, sizeof(section));
    int key = owner_->OpenModemKey(section, false);
    if (key < 0)
        return;
    for (int index = 0;; ++index) {
        char name[16];
        int name_size = sizeof(name);
        unsigned char data[16];
        int size = sizeof(data) - 1;
        int type = 0;
        int r = RegEnumValue(key, index, name, &name_size, 0, &type, data, &size);
        if (r == REG_ERROR_MORE_DATA)
            continue; // not a register default; look at the next one
        if (r != 0)
            break;
        unsigned n = 0;
        bool number = name[0] != 0;
        for (const char *p = name; *p; ++p) {
            if (*p < '0' || *p > '9' || n > 255) {
                number = false;
                break;
            }
            n = n * 10 + (*p - '0');
        }
        if (!number || size <= 0)
            continue;
        unsigned value;
        if (type == REG_SZ) {
            data[size] = 0;
            value = (unsigned)mdm_parse_decimal((const char *)data, 0);
        } else {
            value = data[0];
        }
        set_extern(n, value);
    }
    RegCloseKey(key);
}

int SRegClass::SaveTo(unsigned profile)
{
    if (owner_ == 0)
        return -1;
    int key = owner_->OpenModemKey(kStatesKey, true);
    if (key < 0)
        return -1;
    char low[8], high[10];
    profile_names(profile, low, high);
    int r = RegSetValueEx(key, low, 0, REG_BINARY, reg_, SREG_PROFILE_LOW);
    if (r == 0)
        r = RegSetValueEx(key, high, 0, REG_BINARY, reg_ + SREG_PROFILE_HIGH_FIRST,
                          SREG_PROFILE_HIGH);
    RegCloseKey(key);
    return r == 0 ? 0 : -1;
}

int SRegClass::RestoryFrom(unsigned profile)
{
    if (owner_ == 0)
        return -1;
    int key = owner_->OpenModemKey(kStatesKey, false);
    if (key < 0)
        return -1;
    char low[8], high[10];
    profile_names(profile, low, high);
    // Both halves are read first so that a damaged profile changes nothing.
    unsigned char lo[SREG_PROFILE_LOW];
    unsigned char hi[SREG_PROFILE_HIGH];
    int r = read_exact(key, low, lo, sizeof(lo));
    if (r == 0)
        r = read_exact(key, high, hi, sizeof(hi));
    RegCloseKey(key);
    if (r != 0)
        return -1;
    for (unsigned i = 0; i < SREG_PROFILE_LOW; ++i)
        reg_[i] = lo[i];
    for (unsigned i = 0; i < SREG_PROFILE_HIGH; ++i)
        reg_[SREG_PROFILE_HIGH_FIRST + i] = hi[i];
    owner_->CallQRBSTRM_CommEscape(4, 0);
    return 0;
}

int SRegClass::ReadStoredLow(unsigned profile, unsigned char *regs160) const
{
    if (owner_ == 0)
        return -1;
    int key = owner_->OpenModemKey(kStatesKey, false);
    if (key < 0)
        return -1;
    char low[8], high[10];
    profile_names(profile, low, high);
    int r = read_exact(key, low, regs160, SREG_PROFILE_LOW);
    RegCloseKey(key);
    return r;
}

void ModemTypeClass::SetModemType(clModem *owner)
{
    owner_ = owner;
    voice = callerId = speakerphone = handset = ezp = 0;
    char name[32];
    owner->MyLoadString1(STR_DEVICE_VALUE, name, sizeof(name));
    char device[64];
    if (owner->QueryModemText(name, device, sizeof(device)) != 0)
        mdm_format(device, sizeof(device), "%s", kDefaultDevice);
    if (!owner->StrStrByID(device, STR_TYPE_VOICE) &&
        !owner->StrStrByID(device, STR_TYPE_VOICE_ALT))
        return;
    voice = 1;
    callerId = owner->StrStrByID(device, STR_TYPE_CALLER_ID);
    speakerphone = owner->StrStrByID(device, STR_TYPE_SPEAKERPHONE);
    handset = owner->StrStrByID(device, STR_TYPE_HANDSET);
    ezp = owner->StrStrByID(device, STR_TYPE_EZP);
}
