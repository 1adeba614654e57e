#include "controller/at/commandud.h"

#include "controller/at/modem.h"
#include "controller/registry/registry.h"

namespace
{

enum {
    STR_UD_LIST_SECTION = 72,
    STR_UD_BASE_FORMAT = 73,
    STR_UD_INTERVAL = 74,
    STR_UD_MAX_LENGTH = 75,
    STR_UD_SEPARATOR = 76,
};

const char kUdLineEnd[] = "\n\r";

uint32_t little_endian(const unsigned char *p, unsigned n)
{
    uint32_t v = 0;
    for (unsigned i = n; i > 0; --i)
        v = (v << 8) | p[i - 1];
    return v;
}

// Labels come from the registry: a label is used only when it takes the
// one argument the item passes, or none.
bool label_fits(const char *label, const char *conversion)
{
    return mdm_same_conversions(label, conversion) || mdm_same_conversions(label, "");
}

} // namespace

clCommandUD::clCommandUD(clModem *owner)
    : VGlobalTimeOut(0), owner_(owner), record_(0), listSectionId_(STR_UD_LIST_SECTION),
      baseFormatId_(STR_UD_BASE_FORMAT), interval_(0), maxLength_(0),
      separatorId_(STR_UD_SEPARATOR), index_(0)
{
}

int clCommandUD::Command()
{
    uint32_t record[RECORD_SIZE / 4];
    sysdep_memset(record, 0, sizeof(record));
    if (owner_->CallQRBSTRM_CommEscape(STRM_ESC_DIAGNOSTICS, (uintptr_t)record) != 0)
        return CMD_ERROR;
    return MyStart(record) == 0 ? CMD_OK : CMD_ERROR;
}

int clCommandUD::MyStart(const void *record)
{
    MyCancel();
    record_ = (unsigned char *)sysdep_malloc(RECORD_SIZE);
    if (record_ == 0)
        return -1;
    sysdep_memcpy(record_, record, RECORD_SIZE);
    interval_ = 0;
    maxLength_ = 0;
    owner_->MyLoadStringInt(STR_UD_INTERVAL, &interval_);
    owner_->MyLoadStringInt(STR_UD_MAX_LENGTH, &maxLength_);
    if (maxLength_ > LINE_MAX)
        maxLength_ = LINE_MAX;
    index_ = 0;
    period_ = interval_;
    Set();
    return 0;
}

void clCommandUD::MyCancel()
{
    Cancel();
    sysdep_free(record_);
    record_ = 0;
    index_ = 0;
}

// value: "<offset> <type> <label>", the offset in decimal.
int clCommandUD::FormatItem(const char *value, char *item, unsigned size) const
{
    const char *p = value;
    while (*p == ' ')
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    const unsigned offset = mdm_parse_decimal(p, &p);
    while (*p == ' ')
        ++p;
    const char type = (char)sysdep_toupper((unsigned char)*p);
    if (type == 0)
        return 0;
    ++p;
    if (*p == ' ')
        ++p;
    const char *label = p;

    unsigned width = 0; // bytes of the record the item reads
    switch (type) {
    case 'B':
        width = 1;
        break;
    case 'W':
        width = 2;
        break;
    case 'I':
        width = 4;
        break;
    case 'S':
        width = 1;
        break;
    default:
        if (type >= '1' && type <= '9')
            width = 4;
        break;
    }
    if (width == 0 || offset > RECORD_SIZE - width)
        return 0;
    const unsigned char *at = record_ + offset;

    if (type == 'S') {
        if (!label_fits(label, "%s"))
            return 0;
        char text[RECORD_SIZE + 1];
        unsigned n = 0;
        while (offset + n < RECORD_SIZE && at[n])
            text[n] = (char)at[n], ++n;
        text[n] = 0;
        mdm_format(item, size, label, text);
        return 1;
    }
    if (!label_fits(label, "%u"))
        return 0;
    const uint32_t word = little_endian(at, width);
    unsigned n = mdm_format(item, size, label, word);
    if (type >= '1' && type <= '9') {
        static const char hex[] = "0123456789ABCDEF";
        for (int d = type - '1'; d >= 0 && n + 1 < size; --d)
            item[n++] = hex[(word >> (4 * d)) & 0xF];
        item[n] = 0;
    }
    return 1;
}

void clCommandUD::handler()
{
    if (record_ == 0)
        return;
    char section[64];
    char separator[16];
    owner_->MyLoadString1(listSectionId_, section, sizeof(section));
    owner_->MyLoadString1(separatorId_, separator, sizeof(separator));
    const unsigned sepLength = sysdep_strlen(separator);
    const int key = section[0] ? owner_->OpenModemKey(section, false) : -1;

    char line[LINE_MAX + 1];
    unsigned length = 0;
    line[0] = 0;
    bool more = false;
    while (key >= 0) {
        char name[32];
        char value[LINE_MAX + 1];
        int nameSize = sizeof(name);
        int valueSize = sizeof(value) - 1;
        int type = 0;
        const int r = RegEnumValue(key, index_, name, &nameSize, 0, &type, value, &valueSize);
        if (r != 0 && r != REG_ERROR_MORE_DATA)
            break; // no further value
        char item[LINE_MAX + 1];
        bool usable = r == 0 && type == REG_SZ && valueSize >= 0;
        if (usable) {
            value[valueSize] = 0;
            usable = FormatItem(value, item, sizeof(item)) != 0;
        }
        if (!usable) {
            ++index_; // a value that cannot be shown is passed over
            continue;
        }
        const unsigned itemLength = sysdep_strlen(item);
        if (length == 0) {
            // A line holds at least one item, cut to the line when longer.
            length = mdm_format(line, sizeof(line), "%s", item);
        } else if (length + sepLength + itemLength <= maxLength_) {
            length += mdm_format(line + length, sizeof(line) - length, "%s%s", separator, item);
        } else {
            more = true; // this item starts the next line
            break;
        }
        ++index_;
    }
    if (key >= 0)
        RegCloseKey(key);

    if (length) {
        char out[LINE_MAX + 64];
        owner_->MyLoadString(baseFormatId_, out, sizeof(out), line, kUdLineEnd);
        owner_->PutCommandToReceiveQueue(out);
    }
    if (more)
        Set();
    else
        MyCancel();
}
