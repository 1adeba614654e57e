// Reader of single values from an INI-style file: lines "[Section]" open a
// section, lines "Key=Value" hold its values.
//
// The engine reads the server configuration it downloaded with it.  Every
// lookup opens the file, scans it from the start and closes it again, so the
// file may be replaced between lookups.  Matching is case-sensitive and by
// prefix: "[Locations]" also matches "[Locations] old"; "Count=" must stand at
// the start of the line with no blank before "=".  A key is looked for only
// between its section's line and the next line that begins with "[".  One
// object per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class vdConfig
{
  public:
    // Longest path, and longest value with its terminating zero.
    static constexpr size_t kMaxPath = 260;
    static constexpr size_t kMaxValue = 252;

    vdConfig();

    // dir + "\" + name (name alone when dir is empty or null); false when the
    // name is empty or the path is too long.
    bool Init(const char *dir, const char *name);

    // Copies the value into out (zeroed first) and returns its length; 0 when
    // the file, the section or the key is missing or the value with its zero
    // does not fit into outSize bytes.
    int getString(const char *section, const char *key, char *out, uint32_t outSize);

    // The value as a decimal integer; 0 when missing or not a number.
    int getInt(const char *section, const char *key);

    bool IsConfigFileExist();

    const char *FullName() const { return cfgFullName.c_str(); }

  private:
    // Finds the key's value; false when the file, section or key is missing.
    bool lookup(const char *section, const char *key, std::string &value);
    static bool SearchForKeyName(std::FILE *file, const char *key, std::string &line);

    std::string cfgFullName;
};
