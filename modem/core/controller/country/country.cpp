// The country record and its selection at module start.
#include "controller/country/country.h"

#include "controller/country/country_file.h"
#include "controller/os/sysdep.h"
#include "linux24/kernel.h"

namespace
{

constexpr unsigned long kIndexEntries = 512;
constexpr unsigned long kIndexEntrySize = 32;
constexpr unsigned long kIndexSize = kIndexEntries * kIndexEntrySize; // 16384
constexpr unsigned long kEntryNameOffset = 4;
constexpr unsigned long kEntryBlockOffset = 28;
constexpr int kBuiltinCode = 181;
constexpr unsigned long long kLargestOffset = 0x7fffffff;

// The kernel log lines of the country selection.
constexpr char kMsgCannotOpen[] = "<3>cvmdm: cannot open country file `%s'.\n";
constexpr char kMsgOutOfMemory[] = "<3>cvmdm: out of mem loading `%s'.\n";
constexpr char kMsgCannotReadIndex[] = "<3>cvmdm: cannot read file `%s'.\n";
constexpr char kMsgUnknownCode[] = "<3>cvmdm: unknown country code %x.\n";
constexpr char kMsgUnknownName[] = "<3>cvmdm: unknown country name `%s'.\n";
constexpr char kMsgBadName[] = "<3>cvmdm: bad name of country code %x in `%s'.\n";
constexpr char kMsgCannotSeek[] = "<3>cvmdm: cannot seek `%s'.\n";
constexpr char kMsgCannotReadSet[] = "<3>cvmdm: cannot read set from `%s'.\n";
constexpr char kMsgCountrySet[] = "<6>cvmdm: country set is 0x%x (%s).\n";

// The field table must cover record offsets 28..156 without a gap, so that
// the built-in initialiser lines up with the record offsets.
constexpr int kWidthU8 = 1, kWidthS8 = 1, kWidthU32 = 4;
#define COUNTRY_CHECK_FIELD(off, kind, key, value)                                                 \
    &&(pos == (off) ? (pos += kWidth##kind, true) : false)
constexpr bool fields_contiguous()
{
    int pos = 28;
    return true COUNTRY_FIELDS(COUNTRY_CHECK_FIELD) && pos == COUNTRY_SPARE_OFFSET;
}
#undef COUNTRY_CHECK_FIELD
static_assert(fields_contiguous(), "country field table has a gap or an overlap");
static_assert(COUNTRY_SPARE_OFFSET + COUNTRY_SPARE_SIZE ==
                  COUNTRY_RECORD_BLOCK_OFFSET + COUNTRY_BLOCK_SIZE,
              "spare bytes end the block");

} // namespace

static_assert(__builtin_offsetof(CountrySet, name) == 4, "i386 record layout");
static_assert(__builtin_offsetof(CountrySet, data) == COUNTRY_RECORD_BLOCK_OFFSET,
              "i386 record layout");

// Constant-initialised: no code runs before the module starts.
static CountrySet this_country_set = {kBuiltinCode, "USA", COUNTRY_BUILTIN_BLOCK};

namespace
{

int fold(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Equal without regard to ASCII case when both texts end together; `b` is
// bounded to `b_size` bytes, so a name without its terminator never matches.
bool same_name(const char *a, const char *b, unsigned long b_size)
{
    for (unsigned long i = 0; i < b_size; ++i) {
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
        if (a[i] == '\0')
            return true;
    }
    return false;
}

bool name_terminated(const char *name, unsigned long size)
{
    return sysdep_memchr(name, 0, size) != nullptr;
}

const unsigned char *entry_at(const unsigned char *index, unsigned long code)
{
    return index + code * kIndexEntrySize;
}

const char *entry_name(const unsigned char *entry)
{
    return reinterpret_cast<const char *>(entry + kEntryNameOffset);
}

unsigned long entry_block_offset(const unsigned char *entry)
{
    const unsigned char *p = entry + kEntryBlockOffset;
    return static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
           static_cast<unsigned long>(p[2]) << 16 | static_cast<unsigned long>(p[3]) << 24;
}

// Reads the chosen country into `out`; false (with the error line printed)
// when anything is missing.  `out` is only a candidate: the caller commits it.
bool read_country(const char *path, int code, const char *name, CountrySet *out)
{
    country_file file;
    country_file *const f = &file;
    if (country_file_open(f, path) < 0) {
        printk(kMsgCannotOpen, path ? path : "");
        return false;
    }
    bool ok = false;
    unsigned char *index = static_cast<unsigned char *>(country_vmalloc(kIndexSize));
    if (!index) {
        printk(kMsgOutOfMemory, path);
        country_file_close(f);
        return false;
    }
    long got = country_file_read(f, index, kIndexSize);
    if (got < 0) {
        printk(kMsgCannotReadIndex, path);
        goto done;
    }
    // Entries beyond the end of a short file count as empty.
    sysdep_memset(index + got, 0, kIndexSize - static_cast<unsigned long>(got));

    if (code >= 0) {
        if (static_cast<unsigned long>(code) >= kIndexEntries ||
            entry_name(entry_at(index, code))[0] == '\0') {
            printk(kMsgUnknownCode, code);
            goto done;
        }
    } else {
        code = -1;
        for (unsigned long k = 0; k < kIndexEntries; ++k) {
            const char *entry = entry_name(entry_at(index, k));
            if (entry[0] != '\0' && same_name(name, entry, COUNTRY_NAME_SIZE)) {
                code = static_cast<int>(k);
                break;
            }
        }
        if (code < 0) {
            printk(kMsgUnknownName, name);
            goto done;
        }
    }
    {
        const unsigned char *entry = entry_at(index, code);
        if (!name_terminated(entry_name(entry), COUNTRY_NAME_SIZE)) {
            printk(kMsgBadName, code, path);
            goto done;
        }
        out->code = code;
        sysdep_memcpy(out->name, entry_name(entry), COUNTRY_NAME_SIZE);
        // The file is opened without large-file support: nothing lies beyond 2 GB.
        const unsigned long long pos =
            kIndexSize + static_cast<unsigned long long>(entry_block_offset(entry));
        if (pos > kLargestOffset || country_file_seek(f, pos) < 0) {
            printk(kMsgCannotSeek, path);
            goto done;
        }
        if (country_file_read(f, out->data, COUNTRY_BLOCK_SIZE) != COUNTRY_BLOCK_SIZE) {
            printk(kMsgCannotReadSet, path);
            goto done;
        }
        ok = true;
    }
done:
    country_vfree(index);
    country_file_close(f);
    return ok;
}

} // namespace

extern "C" CountrySet *init_country_set(const char *file, int code, const char *name)
{
    const bool have_name = name && name[0] != '\0';
    const bool keep = (code < 0 && !have_name) || code == this_country_set.code ||
                      (code < 0 && same_name(name, this_country_set.name, COUNTRY_NAME_SIZE));
    if (!keep) {
        // The record changes only once the whole entry has been read, so a bad
        // file leaves the set as it was.
        CountrySet candidate;
        if (read_country(file, code, name, &candidate))
            sysdep_memcpy(&this_country_set, &candidate, sizeof candidate);
    }
    printk(kMsgCountrySet, this_country_set.code, this_country_set.name);
    return &this_country_set;
}

extern "C" CountrySet *get_country_set(void)
{
    return &this_country_set;
}

extern "C" const char *GetCurrentCountryName(void)
{
    return this_country_set.name;
}
