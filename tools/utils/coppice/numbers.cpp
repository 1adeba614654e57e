#include "numbers.h"

#include "diagnostics.h"
#include "messages.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <error.h>

namespace coppice
{

namespace
{

template <typename T, typename Convert>
strtol_error convert(const char *text, int base, T &value, Convert to_number, bool refuse_minus)
{
    const char *p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (refuse_minus && *p == '-')
        return strtol_error::invalid;
    char *end;
    errno = 0;
    T v = to_number(text, &end, base);
    if (end == text)
        return strtol_error::invalid;
    value = v;
    if (errno == ERANGE)
        return strtol_error::overflow;
    return *end ? strtol_error::invalid_suffix_char : strtol_error::ok;
}

} // namespace

strtol_error xstrtol(const char *text, int base, long &value)
{
    return convert(text, base, value, std::strtol, false);
}

strtol_error xstrtoul(const char *text, int base, unsigned long &value)
{
    return convert(text, base, value, std::strtoul, true);
}

int argmatch(const char *word, const char *const words[], const int values[], size_t n)
{
    size_t length = std::strlen(word);
    int found = -1;
    bool several = false;
    for (size_t i = 0; i < n; ++i) {
        if (std::strncmp(words[i], word, length) != 0)
            continue;
        if (std::strlen(words[i]) == length)
            return values[i];
        if (found == -1)
            found = int(i);
        else if (values[i] != values[found])
            several = true;
    }
    if (several)
        return -2;
    return found == -1 ? -1 : values[found];
}

int xargmatch(const char *context, const char *word, const char *const words[], const int values[],
              size_t n, void (*failure)())
{
    int value = argmatch(word, words, values, n);
    if (value >= 0)
        return value;
    error(0, 0, value == -1 ? tr(msg::invalid_argument) : tr(msg::ambiguous_argument), quote(word),
          context);
    std::fputs(tr(msg::valid_arguments), stderr);
    for (size_t i = 0; i < n; ++i)
        std::fprintf(stderr,
                     i == 0 || values[i] != values[i - 1] ? msg::first_word : msg::further_word,
                     words[i]);
    std::putc('\n', stderr);
    failure();
    return -1;
}

} // namespace coppice
