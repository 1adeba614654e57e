// The table of files that go into the map: Linux path (or a made-up key for
// a file without one) -> 8.3 name inside the map, first block index and size.
// Filled by the configuration passes, read by the map builder.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct file_entry {
    std::string name;   // 8.3 name inside the map
    uint32_t start = 0; // index of the first block in the global block list
    uint32_t size = 0;  // bytes
};

class file_table
{
  public:
    // Enters source (empty: a made-up key "N/") and returns its entry.  An
    // entry keeps the first name it was given; without one it gets the next
    // "x%u.bin".
    file_entry &add(const std::string &source, const std::string &name = std::string());
    const std::map<std::string, file_entry> &entries() const { return entries_; }
    std::map<std::string, file_entry> &entries() { return entries_; }

  private:
    std::map<std::string, file_entry> entries_; // byte order of the keys
    unsigned next_key_ = 1;
    unsigned next_name_ = 1;
};
