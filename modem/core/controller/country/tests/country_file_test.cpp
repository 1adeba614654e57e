// Choosing the country at module start: built-in record, selection by code
// and by name from files written by mkcountry, and damaged files.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "controller/country/country.h"
#include "country_testutil.h"

namespace
{

using namespace country_test;

// The countries are out of code order here, but the tests below count on blocks in code order in
// the file: Japan's (0), Germany's (4), then the United Kingdom's (180). The layout they assume is
// an index of 512 entries of 32 bytes, 16384 bytes in all, followed by 194 bytes per country. The
// mask has four different bytes, so a wrong byte order would show.
const char *const kDescription = R"(# three countries
country 4 GERMANY
pulse_make_time 40
pulse_break_time 60
ring_frequency_0 25
digital_impairments_mask 0x12345678
country 180 United Kingdom
dtmf_dial_speed_min 70
country 0 JAPAN
a_law 0
)";

// The code is printed in hex: 0xb5 is 181. `<6>` is the kernel's info level; a refused choice puts
// a `<3>` (error) line before this one.
const std::string kBuiltinLine = "<6>cvmdm: country set is 0xb5 (USA).\n";

// The record in force is one global object that outlives a test. SetUp brings back the built-in
// set for each test, and again() does so for each round of a loop.
class CountrySelection : public KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        // The tool runs once per program, because file_ is static and the scratch folder lasts
        // until the program ends. Tests must not write to this path; damaged copies get names of
        // their own.
        if (file_.empty())
            file_ = make_country_file("select", kDescription);
    }
    // Module start: the loader's process context.
    static void start(const std::string &file, int code, const char *name)
    {
        in_kernel([&] { init_country_set(file.c_str(), code, name); });
    }
    // Lets a test pass a null path: nullptr prefers this overload, while building a std::string
    // from null is undefined.
    static void start(const char *file, int code, const char *name)
    {
        in_kernel([&] { init_country_set(file, code, name); });
    }
    // A loop needs both steps: a country left by the previous round could pass for this round's
    // result, and old lines would break the exact log comparison.
    static void again()
    {
        restore_builtin();
        linux24::clear_kernel_log();
    }

    static std::string file_;
};
std::string CountrySelection::file_;

TEST_F(CountrySelection, BuiltInRecordNeedsNoFile)
{
    // -1 means no code given, and a null or empty name means no name. Code 181 beats the name
    // "GERMANY", so that case stays with the built-in record too.
    struct Case {
        int code;
        const char *name;
    } cases[] = {{-1, nullptr}, {-1, ""},         {-1, "usa"},
                 {-1, "USA"},   {181, "GERMANY"}, {181, nullptr}};
    for (const Case &c : cases) {
        again();
        CountrySet *set = nullptr;
        // A file that cannot be opened would show in the log.
        in_kernel([&] { set = init_country_set("/nonexistent/country.dat", c.code, c.name); });
        // The loader answers the address of the record in force, not of a copy.
        EXPECT_EQ(set, get_country_set());
        EXPECT_TRUE(is_builtin());
        EXPECT_EQ(log(), kBuiltinLine) << c.code << " " << (c.name ? c.name : "(null)");
    }
}

TEST_F(CountrySelection, BuiltInRecordHoldsTheUnitedStatesValues)
{
    const CountrySet *set = get_country_set();
    EXPECT_EQ(set->code, 181);
    EXPECT_STREQ(GetCurrentCountryName(), "USA");
    const unsigned char start[] = {36, 64, 1, 6, 50, 150, 43, 0, 255, 65};
    EXPECT_EQ(0, std::memcmp(set->data, start, sizeof start));
    // Subscripts are record offsets less 28, the offset of data[0]. The mask 0x800024A0 lies at
    // 143 to 146 as A0 24 00 80; its two end bytes are checked here.
    EXPECT_EQ(set->data[143 - 28], 0xA0); // impairment mask, little-endian
    EXPECT_EQ(set->data[146 - 28], 0x80);
    EXPECT_EQ(set->data[156 - 28], 0);
    const unsigned char spare[] = {0x01, 0xB5, 0x00, 0x78, 0x55, 0x00};
    EXPECT_EQ(0, std::memcmp(set->data + 157 - 28, spare, sizeof spare));
    // 221 - 28 = 193, the last byte of the 194-byte block.
    EXPECT_EQ(set->data[221 - 28], 0);
}

TEST_F(CountrySelection, ByCodeAndByName)
{
    // Code 0 is a real country, which is why "no code" has to be -1. Names match in any case but
    // are reported as the file spells them: "UNITED KINGDOM" gives "United Kingdom".
    struct Case {
        int code;
        const char *name;
        int want_code;
        const char *want_name;
    } cases[] = {
        {4, nullptr, 4, "GERMANY"},    {4, "JAPAN", 4, "GERMANY"}, // the code wins
        {-1, "germany", 4, "GERMANY"}, {-1, "UNITED KINGDOM", 180, "United Kingdom"},
        {0, nullptr, 0, "JAPAN"},      {-1, "Japan", 0, "JAPAN"},
    };
    for (const Case &c : cases) {
        again();
        start(file_, c.code, c.name);
        EXPECT_EQ(get_country_set()->code, c.want_code);
        EXPECT_STREQ(GetCurrentCountryName(), c.want_name);
        char line[128];
        std::snprintf(line, sizeof line, "<6>cvmdm: country set is 0x%x (%s).\n", c.want_code,
                      c.want_name);
        EXPECT_EQ(log(), line);
    }
    // Germany's own values come through the accessors.
    again();
    start(file_, 4, nullptr);
    EXPECT_EQ(get_country_set()->data[0], 40);
    EXPECT_EQ(GetRingFreqValueInHz(0), 25);
    EXPECT_EQ(static_cast<unsigned int>(GetDigitalImpairmentsMask()), 0x12345678u);
}

TEST_F(CountrySelection, SameNameTwiceSelectsTheLowerCode)
{
    Bytes b = read_bytes(file_);
    // Entry 180 starts at 180 * 32, with its name 4 bytes in. The field is cleared first because
    // the new name is shorter: 7 bytes written over "United Kingdom" would leave "GermanyKingdom".
    // The zeros also end the new name.
    std::memset(&b[180 * 32 + 4], 0, 24);
    std::memcpy(&b[180 * 32 + 4], "Germany", 7);
    const std::string twice = scratch("twice.dat");
    write_bytes(twice, b);
    start(twice, -1, "GERMANY");
    EXPECT_EQ(get_country_set()->code, 4);
}

// Every damaged file or unknown choice leaves the whole built-in record and
// prints the reason, then the chosen set.
TEST_F(CountrySelection, DamagedFilesKeepTheWholeBuiltInRecord)
{
    const Bytes good = read_bytes(file_);
    auto variant = [&](const std::string &name, auto change) {
        Bytes b = good;
        change(b);
        const std::string path = scratch(name + ".dat");
        write_bytes(path, b);
        return path;
    };
    // Stores a value low byte first, as the index holds it. The tests use it on the block offset,
    // 28 bytes into an entry, which counts from the end of the index.
    auto put32 = [](Bytes &b, size_t at, unsigned int v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // Japan's block is whole and Germany's stops after 100 of its 194 bytes.
    const std::string cut_block =
        variant("cut_block", [](Bytes &b) { b.resize(16384 + 194 + 100); });
    // 1000 bytes hold entries 0 to 30 whole; entry 180 would start at 5760, so its code is unknown
    // rather than unreadable.
    const std::string cut_index = variant("cut_index", [](Bytes &b) { b.resize(1000); });
    // Germany's entry at 128 survives, so the lookup succeeds and the failure comes at the block.
    const std::string cut_entry = variant("cut_entry", [](Bytes &b) { b.resize(16384 - 10); });
    const std::string empty = variant("empty", [](Bytes &b) { b.clear(); });
    // 16384 + 194000 is past the end but still a valid file position: the seek passes and the read
    // fails.
    const std::string past_end =
        variant("past_end", [&](Bytes &b) { put32(b, 4 * 32 + 28, 1000 * 194); });
    // 0x7fffc000 + 0x4000 (the index) is 0x80000000, one more than a signed 32-bit position can
    // hold, so the seek itself must fail.
    const std::string beyond_2g =
        variant("beyond_2g", [&](Bytes &b) { put32(b, 4 * 32 + 28, 0x7fffc000u); });
    // In 32 bits this plus 16384 would wrap to 16383, a position inside the index; the seek error
    // expected below rules that out.
    const std::string far_past =
        variant("far_past", [&](Bytes &b) { put32(b, 4 * 32 + 28, 0xffffffffu); });
    // Fills the 24 name bytes and leaves the block offset after them intact.
    const std::string unterminated =
        variant("unterminated", [](Bytes &b) { std::memset(&b[4 * 32 + 4], 'X', 24); });
    // 28 bytes also cover the block offset and run to the last byte of the index (16352 + 4 + 28 =
    // 16384), so a search for the name's end without a limit would leave the index.
    const std::string last_unterminated =
        variant("last_unterminated", [](Bytes &b) { std::memset(&b[511 * 32 + 4], 'Z', 28); });
    const std::string missing = scratch("missing.dat");

    // error is the one line expected before the built-in set's line. Codes in it are hex: 512 is
    // 200, 300 is 12c, 511 is 1ff.
    struct Case {
        const char *what;
        std::string path;
        int code;
        const char *name;
        std::string error;
    } cases[] = {
        {"missing file", missing, 4, nullptr,
         "<3>cvmdm: cannot open country file `" + missing + "'.\n"},
        {"empty path", "", 4, nullptr, "<3>cvmdm: cannot open country file `'.\n"},
        {"code above the index", file_, 512, nullptr, "<3>cvmdm: unknown country code 200.\n"},
        {"code above 255", file_, 300, nullptr, "<3>cvmdm: unknown country code 12c.\n"},
        {"empty entry", file_, 5, nullptr, "<3>cvmdm: unknown country code 5.\n"},
        {"unknown name", file_, -1, "ATLANTIS", "<3>cvmdm: unknown country name `ATLANTIS'.\n"},
        {"name longer than an entry", file_, -1, "GERMANYGERMANYGERMANYGERMANY",
         "<3>cvmdm: unknown country name `GERMANYGERMANYGERMANYGERMANY'.\n"},
        {"block cut short", cut_block, 4, nullptr,
         "<3>cvmdm: cannot read set from `" + cut_block + "'.\n"},
        {"index cut short", cut_index, 180, nullptr, "<3>cvmdm: unknown country code b4.\n"},
        {"index cut after the entry", cut_entry, 4, nullptr,
         "<3>cvmdm: cannot read set from `" + cut_entry + "'.\n"},
        {"empty file", empty, 4, nullptr, "<3>cvmdm: unknown country code 4.\n"},
        {"empty file by name", empty, -1, "GERMANY", "<3>cvmdm: unknown country name `GERMANY'.\n"},
        {"block past the end", past_end, 4, nullptr,
         "<3>cvmdm: cannot read set from `" + past_end + "'.\n"},
        {"block beyond 2 GB", beyond_2g, 4, nullptr,
         "<3>cvmdm: cannot seek `" + beyond_2g + "'.\n"},
        {"block far past the end", far_past, 4, nullptr,
         "<3>cvmdm: cannot seek `" + far_past + "'.\n"},
        {"name without its zero", unterminated, 4, nullptr,
         "<3>cvmdm: bad name of country code 4 in `" + unterminated + "'.\n"},
        {"unterminated name by name", unterminated, -1, "XXXXXXXXXXXXXXXXXXXXXXXX",
         "<3>cvmdm: unknown country name `XXXXXXXXXXXXXXXXXXXXXXXX'.\n"},
        {"last entry without its zero", last_unterminated, -1, "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ",
         "<3>cvmdm: unknown country name `ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ'.\n"},
        {"last entry by code", last_unterminated, 511, nullptr,
         "<3>cvmdm: bad name of country code 1ff in `" + last_unterminated + "'.\n"},
    };
    for (const Case &c : cases) {
        again();
        start(c.path, c.code, c.name);
        EXPECT_TRUE(is_builtin()) << c.what;
        EXPECT_EQ(log(), c.error + kBuiltinLine) << c.what;
        // Each way out has to free the loader's buffers, the early failures included.
        EXPECT_EQ(linux24::alloc_stats().live, 0u) << c.what;
    }

    again();
    start(nullptr, 4, nullptr);
    EXPECT_TRUE(is_builtin());
    EXPECT_EQ(log(), "<3>cvmdm: cannot open country file `'.\n" + kBuiltinLine);
}

// An allocation that fails anywhere on the way leaves a whole record: the
// built-in one with the reason, or the chosen one when the failure did not
// matter.  The index buffer is one of them.
TEST_F(CountrySelection, AllocationFailuresKeepAWholeRecord)
{
    bool out_of_mem = false;
    // Each round moves the failing allocation one further along. Either outcome is accepted, but
    // never a mixture of the two records.
    for (unsigned int skip = 0; skip < 4; ++skip) {
        again();
        linux24::fail_allocations(1, skip);
        start(file_, 4, nullptr);
        // Disarmed before the checks, so that a failure not yet used up cannot hit a later
        // allocation.
        linux24::fail_allocations(0);
        if (get_country_set()->code == 4) {
            EXPECT_STREQ(GetCurrentCountryName(), "GERMANY") << skip;
            EXPECT_EQ(log(), "<6>cvmdm: country set is 0x4 (GERMANY).\n") << skip;
        } else {
            EXPECT_TRUE(is_builtin()) << skip;
            const std::string lines = log();
            EXPECT_EQ(lines.rfind("<3>cvmdm: ", 0), 0u) << skip << lines;
            // Exactly one error line may come before the built-in set's line: what follows the
            // first newline must equal it.
            EXPECT_EQ(lines.substr(lines.find('\n') + 1), kBuiltinLine) << skip << lines;
            out_of_mem = out_of_mem ||
                         lines == "<3>cvmdm: out of mem loading `" + file_ + "'.\n" + kBuiltinLine;
        }
        EXPECT_EQ(linux24::alloc_stats().live, 0u) << skip;
    }
    // Without this the loop could pass with no round reaching the out-of-memory message.
    EXPECT_TRUE(out_of_mem);
}

// A file that failed once changes nothing: a later good choice still works.
TEST_F(CountrySelection, FailedReadLeavesNoTrace)
{
    Bytes b = read_bytes(file_);
    b.resize(16384 + 2 * 194 + 20); // Germany's block whole, the UK's cut
    const std::string cut = scratch("cut_uk.dat");
    write_bytes(cut, b);
    start(cut, 180, nullptr);
    EXPECT_TRUE(is_builtin());
    // No again() in between: this choice has to work on whatever the failed one left behind.
    start(cut, 4, nullptr);
    EXPECT_EQ(get_country_set()->code, 4);
    EXPECT_STREQ(GetCurrentCountryName(), "GERMANY");
}

} // namespace
