// The boot manager's configuration language: one parser that walks the
// text line by line and reports what it finds through virtual operations.
// Each pass of the installer derives from it and overrides what it needs;
// the parser owns its copy of the text so that a pass can rewrite a file
// name in place and the walk goes on over the edited text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

enum section_kind : uint32_t {
    kind_none = 0,
    kind_entry = 1,
    kind_special = 2,
    kind_common = 3,
    kind_comment = 4,
    kind_separator = 5,
    kind_bootmgr = 6,
    kind_activator = 7,
};

class config_file
{
  public:
    // A value or line is malformed.
    struct bad_argument {
    };
    // A file value is not a DOS path.
    struct bad_filename : bad_argument {
    };

    explicit config_file(std::string text);
    virtual ~config_file() = default;

    // One walk over the whole text.  A malformed line that begins with a
    // quote throws bad_argument out of here.
    void parse();
    const std::string &text() const { return text_; }

  protected:
    virtual void section(const std::string & /*name*/, const std::string & /*title*/) {}
    virtual void keyword(const std::string & /*word*/) {}
    virtual void blank_line() {}
    virtual void linux_file_name(const std::string & /*token*/) {}
    virtual void syntax_error() {}
    virtual void unexpected_command() {}
    virtual void bootfile(const std::string & /*token*/) {}
    virtual void copy(const std::string & /*source*/, const std::string & /*destination*/) {}
    virtual void encoding(const std::string & /*value*/) {}
    virtual void language(const std::string & /*value*/) {}
    virtual void path(const std::string & /*token*/) {}
    virtual void writeboot(bool /*on*/) {}
    virtual void writembr(bool /*on*/) {}
    virtual void mbrdev(const std::string & /*token*/) {}
    virtual void biosnum(uint32_t /*number*/) {}

    unsigned line_number() const { return line_; }
    // 1-based column of the cursor, tabs advancing to the next multiple of 8.
    unsigned column() const;
    // Replaces the token read last (the one handed to linux_file_name).
    void replace_token(const std::string &value);

  private:
    void read_header();
    void dispatch(const std::string &word);
    void entry_keyword(const std::string &word, bool any_entry);
    void separator_keyword(const std::string &word);
    void bootmgr_keyword(const std::string &word);
    void activator_keyword(const std::string &word);

    bool at_end() const { return cursor_ >= line_end_; }
    void skip_blanks();
    void require_end();
    std::string read_token();
    std::string read_upper_token();
    bool read_bool();
    uint32_t read_number();
    std::string read_partition();
    bool partition_follows();
    std::string read_dos_path();
    std::string read_file();
    std::string read_text();
    void read_one_of(std::initializer_list<const char *> values);
    void read_keyboard();
    void read_mouse();
    void read_sysboot();

    uint32_t kind_ = kind_none;
    std::string text_;
    size_t line_start_ = 0;
    size_t cursor_ = 0;
    size_t line_end_ = 0;
    size_t next_line_ = 0;
    unsigned line_ = 0;
    // Extent of the token read last, for replace_token.
    size_t token_start_ = 0;
    size_t token_end_ = 0;
};
