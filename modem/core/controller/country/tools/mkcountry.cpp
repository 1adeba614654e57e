// mkcountry: writes a country file for the modem core from a readable
// description.
//
//   mkcountry DESCRIPTION OUTPUT
//
// The description is text; '#' starts a comment.  "country CODE NAME"
// starts a country (T.35 code 0..255, name of 1..23 characters, unique
// without regard to case); every setting starts at the built-in United
// States value and the lines that follow, "KEY VALUE", change it.  Values
// are decimal or 0x-hexadecimal; "spare_157" takes a list of up to 65 bytes.
// The output is written only when the whole description is valid.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controller/country/country_fields.h"

namespace
{

constexpr const char *kUsage = "usage: mkcountry DESCRIPTION OUTPUT\n";
// Codes end at 255, so the upper half of the 512 entries stays zero; the file still carries it,
// and the blocks start at byte 16384.
constexpr std::size_t kIndexEntries = 512;
constexpr std::size_t kIndexEntrySize = 32;
constexpr int kMaxCode = 255;

// Decides both the accepted range and the number of bytes stored, see set_field.
enum class Kind { U8, S8, U32 };

struct Field {
    int offset; // record offset
    Kind kind;
    const char *key;
};

// Makes one table row from each entry of the shared field list, with the setting's identifier as
// its key text. The default value is dropped, since defaults come from kBuiltin as a whole.
#define MKCOUNTRY_FIELD(off, kind, key, value) {off, Kind::kind, #key},
constexpr Field kFields[] = {COUNTRY_FIELDS(MKCOUNTRY_FIELD)};
#undef MKCOUNTRY_FIELD

using Block = std::array<unsigned char, COUNTRY_BLOCK_SIZE>;
constexpr Block kBuiltin = COUNTRY_BUILTIN_BLOCK;

struct Country {
    int code;
    std::string name;
    Block block;
};

// Thrown with the bare message; parse puts the line number in front and main the tool's name.
struct Error {
    std::string text;
};

std::string lower(std::string s)
{
    // tolower is undefined for negative values other than EOF, so each character goes in as
    // unsigned char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Gives no value for empty text, overflow or trailing characters such as the g in "1g". Range
// checks are left to the callers.
std::optional<long long> number(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would spoil
    // a good number.
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return v;
}

// Checks the text against the range of the field's kind before touching the block. A missing value
// arrives as empty text and is refused as a bad value.
void set_field(Block &block, const Field &f, const std::string &text)
{
    const auto v = number(text);
    long long low = 0, high = 255;
    if (f.kind == Kind::S8)
        low = -128, high = 127;
    if (f.kind == Kind::U32)
        high = 0xFFFFFFFFLL;
    if (!v || *v < low || *v > high)
        throw Error{"bad value `" + text + "' for " + f.key + " (" + std::to_string(low) + ".." +
                    std::to_string(high) + ")"};
    // Field offsets count from the start of the record, while the block begins further in: with a
    // block offset of 28, field 153 goes to byte 125.
    const std::size_t at = static_cast<std::size_t>(f.offset - COUNTRY_RECORD_BLOCK_OFFSET);
    // Wraps negative values to two's complement: -3 becomes 0xFFFFFFFD, whose low byte 0xFD is
    // what is stored.
    const auto u = static_cast<std::uint32_t>(*v);
    block[at] = static_cast<unsigned char>(u & 0xff);
    if (f.kind == Kind::U32)
        for (int i = 1; i < 4; ++i)
            block[at + i] = static_cast<unsigned char>((u >> (8 * i)) & 0xff);
}

// Reads the rest of the line as hexadecimal bytes, with or without 0x. They are collected first,
// so a bad byte or too long a list throws before the block is changed.
void set_spare(Block &block, std::istringstream &words)
{
    std::vector<unsigned char> bytes;
    for (std::string w; words >> w;) {
        const auto v = number(w.rfind("0x", 0) == 0 ? w : "0x" + w);
        if (!v || *v < 0 || *v > 255)
            throw Error{"bad byte `" + w + "' in spare_157 (hexadecimal 00..ff)"};
        bytes.push_back(static_cast<unsigned char>(*v));
    }
    if (bytes.size() > COUNTRY_SPARE_SIZE)
        throw Error{"spare_157 takes at most 65 bytes"};
    auto at = block.begin() + (COUNTRY_SPARE_OFFSET - COUNTRY_RECORD_BLOCK_OFFSET);
    // Clears the whole spare area, which runs to the end of the block, so a short list leaves
    // zeros behind it and not built-in values. An empty list clears it all.
    std::fill(at, block.end(), 0);
    std::copy(bytes.begin(), bytes.end(), at);
}

// Reads the code and name after the "country" word and checks both against the countries already
// read. The new country starts with a full copy of the built-in block, never with settings of the
// one before.
Country start_country(std::istringstream &words, const std::vector<Country> &done)
{
    std::string code_text;
    words >> code_text;
    const auto code = number(code_text);
    if (!code || *code < 0 || *code > kMaxCode)
        throw Error{"bad country code `" + code_text + "' (0..255)"};
    std::string name;
    // The name is the rest of the line, so it may hold spaces inside; those around it are dropped.
    std::getline(words >> std::ws, name);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.pop_back();
    // One byte of the name field is kept for the ending zero, so 23 characters is the longest name
    // in a field of 24.
    if (name.empty() || name.size() >= COUNTRY_NAME_SIZE)
        throw Error{"country name must have 1..23 characters"};
    // The file keeps the name up to its first zero byte and the kernel log
    // prints it: a control character would lose or garble the rest.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; }))
        throw Error{"country name holds a control character"};
    for (const Country &c : done) {
        if (c.code == *code)
            throw Error{"country code " + code_text + " given twice"};
        if (lower(c.name) == lower(name))
            throw Error{"country name `" + name + "' given twice"};
    }
    return Country{static_cast<int>(*code), name, kBuiltin};
}

// Works line by line: a country line adds an entry to the list, and each setting line changes the
// last entry. A setting given twice keeps its later value. Errors are caught once per line to add
// the line number, counted from 1 with blank and comment lines included.
std::vector<Country> parse(std::istream &in)
{
    std::map<std::string, const Field *> by_key;
    for (const Field &f : kFields)
        by_key[f.key] = &f;
    std::vector<Country> countries;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        try {
            // Without a '#', find answers npos and substr keeps the whole line. With one,
            // everything after it goes, even inside a name.
            line = line.substr(0, line.find('#'));
            std::istringstream words(line);
            std::string key;
            if (!(words >> key))
                continue;
            if (key == "country") {
                countries.push_back(start_country(words, countries));
                continue;
            }
            if (countries.empty())
                throw Error{"`" + key + "' before the first country line"};
            Block &block = countries.back().block;
            if (key == "spare_157") {
                set_spare(block, words);
                continue;
            }
            const auto f = by_key.find(key);
            if (f == by_key.end())
                throw Error{"unknown setting `" + key + "'"};
            std::string value, extra;
            words >> value;
            if (words >> extra)
                throw Error{"one value expected after " + key};
            set_field(block, *f->second, value);
        } catch (const Error &e) {
            throw Error{"line " + std::to_string(n) + ": " + e.text};
        }
    }
    // Outside the loop, so this message carries no line number.
    if (countries.empty())
        throw Error{"no country in the description"};
    return countries;
}

// Stores the lowest byte first, whatever the host's byte order. The four bytes must already exist
// in `out`.
void put32(std::vector<unsigned char> &out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

// Takes the list by value because it sorts it; the caller's order stays as it was. Codes are
// unique after parse, so the sort has a single result.
std::vector<unsigned char> country_file(std::vector<Country> countries)
{
    std::sort(countries.begin(), countries.end(),
              [](const Country &a, const Country &b) { return a.code < b.code; });
    std::vector<unsigned char> out(kIndexEntries * kIndexEntrySize, 0);
    std::uint32_t offset = 0;
    for (const Country &c : countries) {
        // The code itself picks the entry: 180 goes to byte 180 * 32 = 5760.
        const std::size_t entry = static_cast<std::size_t>(c.code) * kIndexEntrySize;
        put32(out, entry, static_cast<std::uint32_t>(c.code));
        // Needs no ending zero of its own: the index was filled with zeros, and at most 23
        // characters go into bytes 4 to 27.
        std::copy(c.name.begin(), c.name.end(), out.begin() + entry + 4);
        // Counted from the end of the index, so the first block has offset 0.
        put32(out, entry + 28, offset);
        out.insert(out.end(), c.block.begin(), c.block.end());
        offset += COUNTRY_BLOCK_SIZE;
    }
    return out;
}

// Written beside the output and renamed over it, so a failed write leaves
// any earlier file untouched.
void write_file(const std::string &path, const std::vector<unsigned char> &bytes)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so a full disk may show only now; the stream has
        // to be tested after this.
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            throw Error{"cannot write `" + path + "'"};
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw Error{"cannot write `" + path + "'"};
    }
}

} // namespace

// Parsing ends before write_file is called, so a refused description never touches the output.
// Answers 2 for wrong usage, 1 for an Error and 0 when the file was written.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in)
            throw Error{std::string("cannot read `") + argv[1] + "'"};
        const std::vector<Country> countries = parse(in);
        write_file(argv[2], country_file(countries));
    } catch (const Error &e) {
        std::cerr << "mkcountry: " << e.text << "\n";
        return 1;
    }
    return 0;
}
