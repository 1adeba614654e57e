#include "recode.h"

#include <cerrno>
#include <iconv.h>

namespace
{

class converter
{
  public:
    converter(const std::string &from, const std::string &to)
        : cd_(iconv_open(to.c_str(), from.c_str()))
    {
    }
    ~converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    converter(const converter &) = delete;
    converter &operator=(const converter &) = delete;
    bool ok() const { return cd_ != iconv_t(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

} // namespace

bool recode(std::string &text, const std::string &from, const std::string &to)
{
    converter cv(from, to);
    if (!cv.ok())
        return false;
    std::string out;
    bool clean = true;
    char *in = text.data();
    size_t in_left = text.size();
    char piece[256];
    for (;;) {
        char *o = piece;
        size_t o_left = sizeof piece;
        // A null input at the end flushes any shift state.
        size_t r = in_left ? iconv(cv.get(), &in, &in_left, &o, &o_left)
                           : iconv(cv.get(), nullptr, nullptr, &o, &o_left);
        int err = errno;
        out.append(piece, size_t(o - piece));
        if (r != size_t(-1)) {
            if (in_left == 0)
                break;
            continue;
        }
        if (err == E2BIG)
            continue;
        if (err == EILSEQ || err == EINVAL) {
            out += '?';
            ++in;
            --in_left;
            clean = false;
            continue;
        }
        clean = false;
        break;
    }
    text.swap(out);
    return clean;
}

const char *code_page_of(const std::string &language)
{
    if (language == "RU")
        return "IBM866";
    if (language == "JP")
        return "SJIS";
    if (language == "PL")
        return "IBM852";
    return "IBM437";
}
