// The installer's passes over the configuration text, run in this order:
// get_encoding, syntax_check, active_params, replace_filenames.  Each is
// made from a copy of the text and parses it once.
#pragma once

#include "config_file.h"
#include "file_table.h"

#include <cstdint>
#include <optional>
#include <string>

class get_encoding : public config_file
{
  public:
    using config_file::config_file;
    const std::string &value() const { return encoding_; }

  protected:
    void encoding(const std::string &value) override { encoding_ = value; }

  private:
    std::string encoding_;
};

// Prints a warning for every malformed line and keyword out of place.
class syntax_check : public config_file
{
  public:
    using config_file::config_file;
    unsigned warnings() const { return warnings_; }

  protected:
    void syntax_error() override;
    void unexpected_command() override;

  private:
    unsigned warnings_ = 0;
};

// The installer's own settings from the ACTIVATOR section; a later line
// replaces an earlier one.  COPY lines go into the file table at once.
class active_params : public config_file
{
  public:
    active_params(std::string text, file_table &files) : config_file(std::move(text)), files_(files)
    {
    }

    std::optional<std::string> bootfile_value, language_value, path_value, mbrdev_value;
    std::optional<bool> writeboot_value, writembr_value;
    std::optional<uint8_t> biosnum_value; // the number plus 127

  protected:
    void bootfile(const std::string &t) override { bootfile_value = t; }
    void copy(const std::string &source, const std::string &destination) override
    {
        files_.add(source, destination);
    }
    void language(const std::string &v) override { language_value = v; }
    void path(const std::string &t) override { path_value = t; }
    void writeboot(bool on) override { writeboot_value = on; }
    void writembr(bool on) override { writembr_value = on; }
    void mbrdev(const std::string &t) override { mbrdev_value = t; }
    void biosnum(uint32_t n) override { biosnum_value = uint8_t(n + 127); }

  private:
    file_table &files_;
};

// Puts every Linux file named in the text into the file table and writes its
// map-internal name over it.
class replace_filenames : public config_file
{
  public:
    replace_filenames(std::string text, file_table &files)
        : config_file(std::move(text)), files_(files)
    {
    }

  protected:
    void linux_file_name(const std::string &token) override
    {
        replace_token(files_.add(token).name);
    }

  private:
    file_table &files_;
};
