#include "diagnostics.h"

#include "messages.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <error.h>
#include <libintl.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace coppice
{

const char *tr(const char *text)
{
    return dgettext(msg::domain, text);
}

std::string quoted(const std::string &name)
{
    const std::string left = tr(msg::left_quote);
    const std::string right = tr(msg::right_quote);
    std::string out = left;
    std::mbstate_t state{};
    for (size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!right.empty() && name.compare(i, right.size(), right) == 0) {
            out += '\\';
            out += right;
            i += right.size();
            continue;
        }
        const char *escape = nullptr;
        switch (c) {
        case '\\':
            escape = "\\\\";
            break;
        case '\a':
            escape = "\\a";
            break;
        case '\b':
            escape = "\\b";
            break;
        case '\f':
            escape = "\\f";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        case '\t':
            escape = "\\t";
            break;
        case '\v':
            escape = "\\v";
            break;
        }
        if (escape) {
            out += escape;
            ++i;
            continue;
        }
        wchar_t wc;
        size_t n = std::mbrtowc(&wc, name.data() + i, name.size() - i, &state);
        if (n != 0 && n != size_t(-1) && n != size_t(-2) && std::iswprint(wc)) {
            out.append(name, i, n);
            i += n;
            continue;
        }
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        out += octal;
        state = std::mbstate_t{};
        ++i;
    }
    return out + right;
}

const char *quote_n(int slot, const std::string &name)
{
    static std::array<std::string, 4> slots;
    std::string &s = slots.at(size_t(slot));
    s = quoted(name);
    return s.c_str();
}

void close_stdout()
{
    bool pending = __fpending(stdout) != 0;
    bool failed_before = std::ferror(stdout) != 0;
    if (pending && std::fclose(stdout) != 0) {
        error(0, errno, "%s", tr(msg::write_error));
        _exit(1);
    }
    if (failed_before) {
        error(0, 0, "%s", tr(msg::write_error));
        _exit(1);
    }
}

void memory_exhausted()
{
    error(1, 0, "%s", tr(msg::memory_exhausted));
    std::abort(); // not reached
}

} // namespace coppice
