// Words and numbers of the command line: backup-type words matched whole
// or by prefix, the list printed for a bad one, numbers by base.
#include "copy.h"
#include "numbers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace
{

// Global because note_failure takes no argument through which it could report. It is never cleared
// by itself, so each case resets it first.
bool failed;
// Unlike the handler that install passes, this one returns, so the test can go on after a bad word
// and look at the messages.
void note_failure()
{
    failed = true;
}

TEST(words, backup_types_by_word_or_prefix)
{
    using coppice::backup_type;
    // A prefix is enough when the words it could begin share one type: ne leads only to never, nu
    // only to numbered, and o only to off.
    struct {
        const char *word;
        backup_type type;
    } cases[] = {
        {"none", backup_type::none},
        {"off", backup_type::none},
        {"simple", backup_type::simple},
        {"never", backup_type::simple},
        {"ne", backup_type::simple},
        {"existing", backup_type::numbered_existing},
        {"nil", backup_type::numbered_existing},
        {"e", backup_type::numbered_existing},
        {"numbered", backup_type::numbered},
        {"nu", backup_type::numbered},
        {"t", backup_type::numbered},
        {"o", backup_type::none},
    };
    for (const auto &c : cases) {
        failed = false;
        EXPECT_EQ(coppice::get_backup_type("backup type", c.word, note_failure), c.type) << c.word;
        EXPECT_FALSE(failed) << c.word;
    }
}

TEST(words, a_word_of_no_type_is_told_with_the_valid_words)
{
    program_invocation_name = const_cast<char *>("install");
    const char *list = "Valid arguments are:\n"
                       "  - `none', `off'\n"
                       "  - `simple', `never'\n"
                       "  - `existing', `nil'\n"
                       "  - `numbered', `t'\n";
    // The letter n begins none, never, nil and numbered, which stand for four different types, so
    // it is ambiguous and not merely invalid. None fails because upper and lower case are told
    // apart.
    struct {
        const char *word;
        const char *first_line;
    } cases[] = {
        {"n", "install: ambiguous argument `n' for `backup type'\n"},
        {"x", "install: invalid argument `x' for `backup type'\n"},
        {"None", "install: invalid argument `None' for `backup type'\n"},
    };
    for (const auto &c : cases) {
        failed = false;
        testing::internal::CaptureStderr();
        coppice::get_backup_type("backup type", c.word, note_failure);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.first_line) + list);
        EXPECT_TRUE(failed);
    }

    // Without a word the environment decides, and is named when it is wrong.
    unsetenv("VERSION_CONTROL");
    // The variable was removed first, so the caller's environment cannot decide this result: with
    // neither word nor variable the type is numbered_existing.
    EXPECT_EQ(coppice::get_backup_type("backup type", nullptr, note_failure),
              coppice::backup_type::numbered_existing);
    setenv("VERSION_CONTROL", "t", 1);
    // An empty word counts like a null one, so the t from the environment is used.
    EXPECT_EQ(coppice::get_backup_type("backup type", "", note_failure),
              coppice::backup_type::numbered);
    setenv("VERSION_CONTROL", "bad", 1);
    testing::internal::CaptureStderr();
    coppice::get_backup_type("backup type", nullptr, note_failure);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("install: invalid argument `bad' for `$VERSION_CONTROL'\n") + list);
    // setenv acts on the whole process, so a bad value left here could reach tests that run later.
    unsetenv("VERSION_CONTROL");
}

TEST(words, numbers_by_base)
{
    using coppice::strtol_error;
    // The calls pass base 0, so the prefix of the text picks the base: 0x1f is 31 and 010 is octal
    // 8. The unsigned reader refuses a minus sign, even behind a blank, where plain strtoul would
    // wrap -1 round to its greatest value. An unknown suffix still delivers the number before it,
    // 12 for 12k.
    struct {
        const char *text;
        strtol_error unsigned_result;
        unsigned long unsigned_value;
        strtol_error signed_result;
        long signed_value;
    } cases[] = {
        {"12", strtol_error::ok, 12, strtol_error::ok, 12},
        {"0x1f", strtol_error::ok, 31, strtol_error::ok, 31},
        {"010", strtol_error::ok, 8, strtol_error::ok, 8},
        {"-1", strtol_error::invalid, 0, strtol_error::ok, -1},
        {" -1", strtol_error::invalid, 0, strtol_error::ok, -1},
        {"", strtol_error::invalid, 0, strtol_error::invalid, 0},
        {"abc", strtol_error::invalid, 0, strtol_error::invalid, 0},
        {"12k", strtol_error::invalid_suffix_char, 12, strtol_error::invalid_suffix_char, 12},
        {"99999999999999999999", strtol_error::overflow, 0, strtol_error::overflow, 0},
    };
    for (const auto &c : cases) {
        unsigned long u = 0;
        long l = 0;
        EXPECT_EQ(coppice::xstrtoul(c.text, 0, u), c.unsigned_result) << c.text;
        EXPECT_EQ(coppice::xstrtol(c.text, 0, l), c.signed_result) << c.text;
        // The zeros in the rows for invalid and overflow only fill the table; no value is compared
        // for those results.
        if (c.unsigned_result == strtol_error::ok ||
            c.unsigned_result == strtol_error::invalid_suffix_char) {
            EXPECT_EQ(u, c.unsigned_value) << c.text;
        }
        if (c.signed_result == strtol_error::ok) {
            EXPECT_EQ(l, c.signed_value) << c.text;
        }
    }
}

} // namespace
