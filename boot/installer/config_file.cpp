/*
 * Parses the configuration text and checks each line against the grammar of the section it stands
 * in. parse cuts out a line and its comment, then a header sets kind_ while a keyword line goes
 * through dispatch to the rule set for that kind. The read functions consume tokens from cursor_
 * up to line_end_ and throw bad_argument on a mismatch, which the keyword functions turn into
 * syntax_error so the walk goes on. The offsets into text_ are shared by all these steps, and
 * replace_token moves them when an override edits the text during the walk.
 */
#include "config_file.h"

namespace
{

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}
bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_quote(char c)
{
    return c == '"' || c == '\'';
}
char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = upper(c);
    return s;
}

// An empty rest counts as no number, so "3-" fails when the part after the dash is checked.
bool all_digits(const std::string &s, size_t from = 0)
{
    if (from >= s.size())
        return false;
    for (size_t i = from; i < s.size(); ++i)
        if (!is_digit(s[i]))
            return false;
    return true;
}

// Decimal digits only, value below 2^32.
bool fits_number(const std::string &s, size_t from = 0)
{
    if (!all_digits(s, from))
        return false;
    uint32_t value = 0;
    for (size_t i = from; i < s.size(); ++i) {
        uint32_t next = value * 10u + uint32_t(s[i] - '0');
        // Unsigned arithmetic wraps, and dividing back exposes it. For 4294967296 the last step
        // computes 429496729 * 10 + 6, which wraps to 0, and 0 / 10 differs from 429496729.
        if (next / 10u != value)
            return false;
        value = next;
    }
    return true;
}

// Expects the name as read_header builds it, in capitals and without blanks, so "[Boot Mgr]"
// arrives as BOOTMGR. A name that matches none of the reserved ones is an ordinary entry.
uint32_t kind_of(const std::string &name)
{
    if (name.empty())
        return kind_none;
    if (name[0] == '$' || name[0] == '-')
        return kind_special;
    if (name == "COMMON")
        return kind_common;
    if (name == "COMMENT")
        return kind_comment;
    if (name == "SEPARATOR")
        return kind_separator;
    if (name == "BOOTMGR")
        return kind_bootmgr;
    if (name == "ACTIVATOR")
        return kind_activator;
    return kind_entry;
}

bool is_one_of(const std::string &word, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (word == w)
            return true;
    return false;
}

void trim_right(std::string &s)
{
    while (!s.empty() && is_blank(s.back()))
        s.pop_back();
}

} // namespace

config_file::config_file(std::string text) : text_(std::move(text)) {}

// Starts from the beginning each time, but on text_ as it now stands, including replacements made
// in an earlier walk.
void config_file::parse()
{
    kind_ = kind_none;
    line_start_ = cursor_ = line_end_ = next_line_ = 0;
    line_ = 0;
    while (next_line_ < text_.size()) {
        line_start_ = next_line_;
        size_t lf = text_.find('\n', line_start_);
        size_t end = lf == std::string::npos ? text_.size() : lf;
        // Set before the line is handled, because replace_token shifts it along with the rest of
        // the line. The loop tests text_.size() afresh for the same reason.
        next_line_ = lf == std::string::npos ? text_.size() : lf + 1;
        if (end > line_start_ && text_[end - 1] == '\r')
            --end;
        line_end_ = end;
        ++line_;
        cursor_ = line_start_;
        skip_blanks();
        if (at_end()) {
            blank_line();
            continue;
        }
        // Headers are recognised before comments are cut and before the kind is looked at, so a
        // header also ends a COMMENT section. read_header deals with a trailing '#' itself.
        if (text_[cursor_] == '[') {
            read_header();
            continue;
        }

        char quote = 0;
        // A '#' starts a comment only outside quotes. In KERNEL "/a#1" # old the first '#' belongs
        // to the name and the second ends the line. A doubled quote closes and reopens at once,
        // which gives the same result.
        for (size_t p = cursor_; p < line_end_; ++p) {
            char c = text_[p];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (is_quote(c)) {
                quote = c;
            } else if (c == '#') {
                line_end_ = p;
                break;
            }
        }
        // Trailing blanks go too, so values that take the rest of the line do not end with them.
        while (line_end_ > cursor_ && is_blank(text_[line_end_ - 1]))
            --line_end_;
        // Lines of a COMMENT section are reported as blank and their content is never checked.
        if (at_end() || kind_ == kind_comment) {
            blank_line();
            continue;
        }

        char first = text_[cursor_];
        if (is_letter(first)) {
            std::string word;
            while (!at_end() && is_letter(text_[cursor_]))
                word += upper(text_[cursor_++]);
            // The keyword must be followed by a blank or the end of the line, so "LBA=ON" is an
            // error with the cursor on the '='.
            if (!at_end() && !is_blank(text_[cursor_])) {
                syntax_error();
                continue;
            }
            skip_blanks();
            dispatch(word);
        } else if (is_quote(first)) {
            // Not caught here: such a line ends the whole run.
            read_token();
            require_end();
        } else {
            syntax_error();
        }
    }
}

unsigned config_file::column() const
{
    unsigned col = 0;
    // col counts from 0 inside the loop. A tab after three characters takes it from 3 to 8, and
    // the result is then 9.
    for (size_t p = line_start_; p < cursor_ && p < text_.size(); ++p)
        col = text_[p] == '\t' ? (col / 8 + 1) * 8 : col + 1;
    return col + 1;
}

// Call it before another token is read, since the extent is that of the latest read_token. The
// value is written so that read_token gives it back unchanged.
void config_file::replace_token(const std::string &value)
{
    // A leading digit or '-' would be taken for a partition, number or option, because those
    // checks look at the raw first character. The quote in front prevents that, and an empty value
    // needs quotes to be a token at all.
    bool quote = value.empty() || is_digit(value[0]) || value[0] == '-';
    for (char c : value)
        if (is_blank(c) || is_quote(c) || c == '#')
            quote = true;
    std::string written;
    if (quote) {
        written += '"';
        for (char c : value) {
            // An inner double quote is doubled: a"b is written as "a""b".
            written += c;
            if (c == '"')
                written += '"';
        }
        written += '"';
    } else {
        written = value;
    }
    size_t old_length = token_end_ - token_start_;
    text_.replace(token_start_, old_length, written);
    // These offsets lie at or behind the end of the token, so they move by the change in length.
    // line_start_ and token_start_ lie before the change and stay. Without the shift the walk
    // would resume in the middle of a line.
    auto shift = [&](size_t &offset) { offset = offset - old_length + written.size(); };
    shift(cursor_);
    shift(line_end_);
    shift(next_line_);
    token_end_ = token_start_ + written.size();
}

// Splits the header into a name for matching and a title for display. "[my linux @ Home PC]" gives
// the name MYLINUX and the title "Home PC"; without an '@' the title is the name as written, with
// outer blanks removed.
void config_file::read_header()
{
    size_t p = cursor_ + 1;
    std::string name, raw;
    while (p < line_end_ && text_[p] != '@' && text_[p] != ']') {
        char c = text_[p++];
        raw += c == '\t' ? ' ' : c;
        if (!is_blank(c))
            name += upper(c);
    }
    std::string title;
    if (p < line_end_ && text_[p] == '@') {
        ++p;
        while (p < line_end_ && is_blank(text_[p]))
            ++p;
        while (p < line_end_ && text_[p] != ']') {
            char c = text_[p++];
            title += c == '\t' ? ' ' : c;
        }
    } else {
        size_t lead = 0;
        while (lead < raw.size() && raw[lead] == ' ')
            ++lead;
        title = raw.substr(lead);
    }
    trim_right(title);

    bool malformed = false;
    if (p >= line_end_ || text_[p] != ']') {
        malformed = true;
    } else {
        ++p;
        while (p < line_end_ && is_blank(text_[p]))
            ++p;
        // After the ']' only blanks or a comment may follow.
        if (p < line_end_ && text_[p] != '#')
            malformed = true;
    }
    // Leaves the cursor where scanning stopped, so column() points there when an override asks for
    // it.
    cursor_ = p;
    kind_ = kind_of(name);
    // The section is announced even when the header is malformed, and kind_ is already set, so the
    // lines below are judged by the new section. The error follows afterwards.
    section(name, title);
    if (malformed)
        syntax_error();
}

void config_file::dispatch(const std::string &word)
{
    // Reported before any argument is checked, so an override hears of the keyword even if the
    // line then proves wrong or the keyword is unknown here.
    keyword(word);
    switch (kind_) {
    case kind_entry:
        entry_keyword(word, true);
        break;
    case kind_special:
    case kind_common:
        entry_keyword(word, false);
        break;
    case kind_separator:
        separator_keyword(word);
        break;
    case kind_bootmgr:
        bootmgr_keyword(word);
        break;
    case kind_activator:
        activator_keyword(word);
        break;
    // Reached for lines before the first header, where no keyword is allowed.
    default:
        unexpected_command();
        break;
    }
}

// Checks one line of an entry, a special section or COMMON. any_entry admits ICON and PASSWORD,
// which the latter two reject as unexpected. Values are only checked and then dropped; what leaves
// this function is linux_file_name, called from read_file, and the error calls.
void config_file::entry_keyword(const std::string &w, bool any_entry)
{
    bool known = true;
    try {
        if (w == "ICON" && any_entry) {
            read_one_of({"FLOPPY", "DOS", "WINDOWS", "OS2", "UNIX", "LINUX"});
            if (!at_end())
                read_one_of({"0", "1", "2", "3"});
        } else if (w == "PASSWORD" && any_entry) {
            read_number();
        } else if (w == "ACTIVE") {
            // ACTIVE needs at least one partition, whereas HIDE below accepts an empty list.
            read_partition();
            while (!at_end())
                read_partition();
        } else if (is_one_of(w, {"AUTOMATIC", "LBA", "MBRCRCS", "NUMLOCK", "QUIET"})) {
            read_bool();
        } else if (w == "COPY" || w == "UPDATE") {
            read_file();
            read_dos_path();
            if (!at_end()) {
                if (text_[cursor_] != '-')
                    throw bad_argument();
                std::string option = read_token();
                // The option is "-d:" and a number, as in "-d:5": at least four characters, with
                // the digits starting at index 3.
                if (option.size() < 4 || upper(option[1]) != 'D' || option[2] != ':' ||
                    !fits_number(option, 3))
                    throw bad_argument();
            }
        } else if (is_one_of(w, {"DELETE", "TOFILE", "PATH"})) {
            read_dos_path();
        } else if (w == "ECHO" || w == "LILO") {
            // Takes the rest of the line unchecked by moving the cursor to its end, which also
            // satisfies require_end.
            cursor_ = line_end_;
        } else if (w == "FORCE" || w == "IGNORE") {
            read_text();
        } else if (w == "HIDE") {
            while (!at_end())
                read_partition();
        } else if (w == "INITRD") {
            read_file();
        } else if (w == "KERNEL" || w == "RUN") {
            read_file();
            cursor_ = line_end_;
        } else if (w == "KEYBOARD") {
            read_keyboard();
        } else if (w == "MAKEFIRST" || w == "RENAME") {
            read_dos_path();
            read_dos_path();
        } else if (w == "RESTART") {
        } else if (w == "SETLFN") {
            read_dos_path();
            if (at_end() || text_[cursor_] == '-')
                throw bad_argument();
            read_token();
        } else if (w == "SYSBOOT") {
            read_sysboot();
        } else if (w == "VGA") {
            if (!at_end() && is_digit(text_[cursor_]))
                read_number();
            else
                read_one_of({"ASK", "NORMAL", "EXTENDED"});
        } else {
            known = false;
        }
        if (known)
            require_end();
    } catch (const bad_argument &) {
        syntax_error();
        return;
    }
    if (!known)
        unexpected_command();
}

void config_file::separator_keyword(const std::string &w)
{
    if (w != "ICON") {
        unexpected_command();
        return;
    }
    // ICON follows the same rule as in an entry, so that check is reused with any_entry set.
    entry_keyword(w, true);
}

void config_file::bootmgr_keyword(const std::string &w)
{
    bool known = true;
    try {
        if (is_one_of(w, {"ADMPASS", "DELAY", "PASSWORD"})) {
            read_number();
        } else if (w == "ALIGN") {
            read_one_of({"LEFT", "RIGHT", "CENTER"});
        } else if (is_one_of(w, {"AUTOMATIC", "ICONS", "IDTCHK", "LOGO", "MENU", "NUMBERS",
                                 "NUMLOCK", "QUIET", "SAVELAST"})) {
            read_bool();
        } else if (w == "CLOCK") {
            // A leading digit selects the 12 or 24 form; otherwise the value must be a switch such
            // as ON or OFF.
            if (!at_end() && is_digit(text_[cursor_]))
                read_one_of({"12", "24"});
            else
                read_bool();
        } else if (w == "DEFAULT" || w == "IGNORE") {
            read_text();
        } else if (w == "ECHO") {
            cursor_ = line_end_;
        } else if (w == "KEYBOARD") {
            read_keyboard();
        } else if (w == "MOUSE") {
            read_mouse();
        } else if (w == "PALETTE") {
            read_one_of({"BLUE", "GREY", "GRAY"});
        } else if (w == "PATH") {
            read_dos_path();
        } else if (w == "TIMEOUT") {
            if (!at_end() && is_digit(text_[cursor_]))
                read_number();
            else
                read_bool();
        } else if (w == "VIDEO") {
            read_one_of({"PSEUDOGRAPHICS", "TEXT", "GRAPHICS"});
        } else {
            known = false;
        }
        // Skipped for an unknown keyword, whose arguments would otherwise turn it into a syntax
        // error instead of an unexpected command.
        if (known)
            require_end();
    } catch (const bad_argument &) {
        syntax_error();
        return;
    }
    if (!known)
        unexpected_command();
}

void config_file::activator_keyword(const std::string &w)
{
    // The operation is called only once the whole line has checked out.
    try {
        if (w == "BIOSNUM") {
            uint32_t n = read_number();
            require_end();
            biosnum(n);
        } else if (w == "BOOTFILE" || w == "MBRDEV" || w == "PATH") {
            std::string t = read_token();
            require_end();
            if (w == "BOOTFILE")
                bootfile(t);
            else if (w == "MBRDEV")
                mbrdev(t);
            else
                path(t);
        } else if (w == "COPY") {
            std::string source = read_token();
            std::string destination = read_token();
            require_end();
            copy(source, destination);
        } else if (w == "ENCODING" || w == "LANGUAGE") {
            std::string t = read_upper_token();
            require_end();
            if (w == "ENCODING")
                encoding(t);
            else
                language(t);
        } else if (w == "WRITEBOOT" || w == "WRITEMBR") {
            bool on = read_bool();
            require_end();
            if (w == "WRITEBOOT")
                writeboot(on);
            else
                writembr(on);
        } else {
            unexpected_command();
        }
    } catch (const bad_argument &) {
        syntax_error();
    }
}

void config_file::skip_blanks()
{
    while (cursor_ < line_end_ && is_blank(text_[cursor_]))
        ++cursor_;
}

void config_file::require_end()
{
    if (!at_end())
        throw bad_argument();
}

// Reads one word or quoted string and moves on to the next one. Inside quotes a doubled quote
// stands for one, so 'it''s' yields it's. The cursor and the token extent change only on success,
// so after a throw column() still points at the start of the bad token.
std::string config_file::read_token()
{
    if (at_end())
        throw bad_argument();
    size_t start = cursor_;
    size_t p = cursor_;
    char q = text_[p];
    std::string value;
    if (is_quote(q)) {
        ++p;
        for (;;) {
            if (p >= line_end_)
                throw bad_argument();
            if (text_[p] == q) {
                if (p + 1 < line_end_ && text_[p + 1] == q) {
                    value += q;
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            value += text_[p++];
        }
        // A closing quote must be followed by a blank or the end, so "a"b is refused rather than
        // split in two.
        if (p < line_end_ && !is_blank(text_[p]))
            throw bad_argument();
    } else {
        while (p < line_end_ && !is_blank(text_[p])) {
            if (is_quote(text_[p]))
                throw bad_argument();
            value += text_[p++];
        }
    }
    cursor_ = p;
    token_start_ = start;
    token_end_ = p;
    skip_blanks();
    return value;
}

std::string config_file::read_upper_token()
{
    return upper(read_token());
}

bool config_file::read_bool()
{
    // Tests the raw character, so a quoted "ON" is not accepted.
    if (at_end() || !is_letter(text_[cursor_]))
        throw bad_argument();
    std::string t = read_upper_token();
    if (t == "ON" || t == "YES")
        return true;
    if (t == "OFF" || t == "NO")
        return false;
    throw bad_argument();
}

uint32_t config_file::read_number()
{
    // The raw first character must be a digit, which keeps out quoted numbers and signs before the
    // value is converted.
    if (at_end() || !is_digit(text_[cursor_]))
        throw bad_argument();
    std::string t = read_token();
    if (!fits_number(t))
        throw bad_argument();
    return uint32_t(std::stoul(t));
}

// Accepts a drive such as "C:", a plain number such as "5", or two numbers joined by a dash such
// as "0-1". Quoted forms fail on the first character.
std::string config_file::read_partition()
{
    if (at_end())
        throw bad_argument();
    char first = text_[cursor_];
    if (!is_letter(first) && !is_digit(first))
        throw bad_argument();
    std::string t = read_token();
    if (is_letter(first)) {
        if (t.size() != 2 || t[1] != ':')
            throw bad_argument();
        return t;
    }
    size_t dash = t.find('-');
    if (dash == std::string::npos) {
        if (!all_digits(t))
            throw bad_argument();
    } else if (!all_digits(t.substr(0, dash)) || !all_digits(t, dash + 1)) {
        throw bad_argument();
    }
    return t;
}

// Looks ahead for a partition and consumes it if there is one. On failure it puts back the cursor
// and the token extent, so the same text can be read as something else. At the end of the line the
// answer is false.
bool config_file::partition_follows()
{
    size_t saved_cursor = cursor_, saved_start = token_start_, saved_end = token_end_;
    try {
        read_partition();
        return true;
    } catch (const bad_argument &) {
        cursor_ = saved_cursor;
        token_start_ = saved_start;
        token_end_ = saved_end;
        return false;
    }
}

std::string config_file::read_dos_path()
{
    if (at_end() || text_[cursor_] == '-')
        throw bad_argument();
    std::string t = read_token();
    if (t.size() < 3 || !is_letter(t[0]) || t[1] != ':' || t[2] != '\\')
        throw bad_filename();
    return t;
}

std::string config_file::read_file()
{
    size_t saved = cursor_;
    try {
        return read_dos_path();
    } catch (const bad_filename &) {
        cursor_ = saved;
    }
    std::string t = read_token();
    // A file without a name cannot be put into the map.
    if (t.empty())
        throw bad_argument();
    // The token was read just now, so an override may call replace_token here. The value returned
    // stays the old one.
    linux_file_name(t);
    return t;
}

// A quoted text must be the only thing left on the line. An unquoted one runs to the end with its
// inner blanks and may hold no quote. The unquoted form does not set the token extent.
std::string config_file::read_text()
{
    if (at_end())
        throw bad_argument();
    if (is_quote(text_[cursor_])) {
        std::string t = read_token();
        require_end();
        return t;
    }
    std::string t = text_.substr(cursor_, line_end_ - cursor_);
    for (char c : t)
        if (is_quote(c))
            throw bad_argument();
    cursor_ = line_end_;
    return t;
}

void config_file::read_one_of(std::initializer_list<const char *> values)
{
    if (!is_one_of(read_upper_token(), values))
        throw bad_argument();
}

// Takes RATE= and DELAY= in either order, each at most once and at least one of them, with MIN,
// MAX or a number as the value. A repeated setting matches neither branch and ends in the error.
void config_file::read_keyboard()
{
    bool rate = false, delay = false;
    if (at_end())
        throw bad_argument();
    while (!at_end()) {
        std::string t = read_upper_token();
        size_t from;
        if (t.compare(0, 5, "RATE=") == 0 && !rate) {
            rate = true;
            from = 5;
        } else if (t.compare(0, 6, "DELAY=") == 0 && !delay) {
            delay = true;
            from = 6;
        } else {
            throw bad_argument();
        }
        std::string value = t.substr(from);
        if (value != "MIN" && value != "MAX" && !fits_number(value))
            throw bad_argument();
    }
}

void config_file::read_mouse()
{
    if (!at_end() && is_letter(text_[cursor_])) {
        // After OFF or NO nothing more may follow. After ON or YES, or with no switch at all,
        // options are read.
        if (!read_bool()) {
            require_end();
            return;
        }
    }
    bool port = false, type = false;
    while (!at_end()) {
        if (text_[cursor_] != '-')
            throw bad_argument();
        std::string t = read_upper_token().substr(1);
        if (t == "C1" || t == "C2") {
            if (port)
                throw bad_argument();
            port = true;
        } else if (is_one_of(t, {"T:MS2", "T:MS3", "T:MSI", "T:LOG", "T:PCM"})) {
            if (type)
                throw bad_argument();
            type = true;
        } else if (t == "T:PS2" || t == "T:PS3") {
            // These types fill both places, so neither a port nor another type can stand before or
            // after them.
            if (port || type)
                throw bad_argument();
            port = type = true;
        } else {
            throw bad_argument();
        }
    }
}

// Takes a partition, or a file with an optional partition, and then options. Which options fit
// depends on what came before: -W needs both, -OS2 and -MS71 need a partition, and -MBR needs a
// file without one.
void config_file::read_sysboot()
{
    bool file = false, partition = false;
    if (partition_follows()) {
        partition = true;
    } else {
        // A name with wildcards is a pattern that the boot manager resolves
        // among the systems it finds; it is no Linux file for the map.
        size_t saved = cursor_;
        std::string t = read_token();
        if (t.empty() || t[0] == '-' || t.find_first_of("*?") == std::string::npos) {
            // Not a pattern, so the token is read again as a file name, this time with the call to
            // linux_file_name.
            cursor_ = saved;
            read_file();
        }
        file = true;
        partition = partition_follows();
    }
    while (!at_end()) {
        if (text_[cursor_] != '-')
            throw bad_argument();
        std::string option = read_upper_token();
        if (option == "-W") {
            if (!file || !partition)
                throw bad_argument();
        } else if (option == "-OS2" || option == "-MS71") {
            if (!partition)
                throw bad_argument();
        } else if (option == "-MBR") {
            if (!file || partition)
                throw bad_argument();
        } else {
            throw bad_argument();
        }
    }
}
