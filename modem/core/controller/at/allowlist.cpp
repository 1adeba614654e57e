#include "controller/at/allowlist.h"

#include "controller/at/textfmt.h"
#include "controller/os/sysdep.h"

namespace
{

// The module's settings: no restriction.
const uint32_t kAllowedNumbersEnabled = 0;
const uint32_t kAllowedNumbers[] = {0};

// The digits of text; when there are more than the buffer holds, the last
// ones, since the end of a number is what the list is compared with.
// Answers their count.
unsigned digits_of(const char *text, char *out, unsigned size)
{
    unsigned n = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            continue;
        if (n + 1 == size) {
            for (unsigned i = 1; i < n; ++i)
                out[i - 1] = out[i];
            --n;
        }
        out[n++] = *text;
    }
    out[n] = 0;
    return n;
}

} // namespace

void clAllowedNumbers::Free()
{
    sysdep_free(list_);
    list_ = 0;
    count_ = 0;
}

void clAllowedNumbers::Open()
{
    Build(kAllowedNumbersEnabled, kAllowedNumbers);
}

void clAllowedNumbers::Build(uint32_t enabled, const uint32_t *numbers)
{
    Free();
    enabled_ = enabled;
    unsigned n = 0;
    while (numbers && numbers[n])
        ++n;
    if (n == 0)
        return;
    list_ = (char(*)[ENTRY])sysdep_malloc((unsigned long)n * ENTRY);
    if (list_ == 0)
        return;
    for (unsigned i = 0; i < n; ++i)
        mdm_format(list_[i], ENTRY, "%u", numbers[i]);
    count_ = n;
}

int clAllowedNumbers::IsAllowed(const char *dialString)
{
    if (!enabled_ || dialString == 0 || dialString[0] == 0)
        return 1;
    char digits[ENTRY];
    const unsigned nd = digits_of(dialString, digits, sizeof(digits));
    const unsigned long len = sysdep_strlen(dialString);

    if (dialString[len - 1] == ';') {
        // The newest digits stay when the parts outgrow the buffer.
        unsigned have = sysdep_strlen(partial_);
        if (have + nd > ENTRY - 1) {
            const unsigned drop = have + nd - (ENTRY - 1);
            for (unsigned i = 0; i + drop <= have; ++i)
                partial_[i] = partial_[i + drop];
            have -= drop;
        }
        sysdep_memcpy(partial_ + have, digits, nd + 1);
        return 1;
    }

    char number[2 * ENTRY];
    const unsigned nl = mdm_format(number, sizeof(number), "%s%s", partial_, digits);
    partial_[0] = 0;
    for (unsigned i = 0; i < count_; ++i) {
        const unsigned el = sysdep_strlen(list_[i]);
        if (el <= nl && sysdep_strcmp(number + nl - el, list_[i]) == 0)
            return 1;
    }
    return 0;
}
