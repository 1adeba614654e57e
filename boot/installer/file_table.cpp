#include "file_table.h"

file_entry &file_table::add(const std::string &source, const std::string &name)
{
    std::string key = source.empty() ? std::to_string(next_key_++) + "/" : source;
    file_entry &entry = entries_[key];
    if (entry.name.empty())
        entry.name = name.empty() ? "x" + std::to_string(next_name_++) + ".bin" : name;
    return entry;
}
