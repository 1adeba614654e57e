// Permission modes from text: octal and symbolic clauses, applied without
// a umask.
#include "modes.h"

#include <gtest/gtest.h>

namespace
{

// Clauses apply from left to right, each to the result of the one before. "u+r-w=x" on 0600 goes
// through 0600 and 0400 to 0100; "+x,g-x" on 0 goes through 0111 to 0101. X adds execute only for
// a directory or where some execute bit is already set, so 0644 stays as a file but becomes 0755
// as a directory.
TEST(modes, texts_applied_to_a_mode)
{
    struct {
        const char *text;
        mode_t from;
        bool directory;
        mode_t expected;
    } cases[] = {
        {"u+s,go=rx", 0, false, 04055}, {"a=rwx", 0, false, 0777},      {"644", 0, false, 0644},
        {"07777", 0, false, 07777},     {"0", 07777, false, 0},         {"go-w", 0777, false, 0755},
        {"=r", 0777, false, 0444},      {"u=rw,o=", 0777, false, 0670}, {"a+s", 0, false, 06000},
        {"o+t", 0, false, 01000},       {"u+t", 0, false, 0},           {"g+s", 0, false, 02000},
        {"a+X", 0644, false, 0644},     {"a+X", 0644, true, 0755},      {"a+X", 0744, false, 0755},
        {"u=g", 0750, false, 0550},     {"go=u", 0700, false, 0777},    {"o-u", 0777, false, 0770},
        {"u+r-w=x", 0600, false, 0100}, {"+x,g-x", 0, false, 0101},
    };
    for (const auto &c : cases) {
        std::vector<coppice::mode_change> changes;
        ASSERT_TRUE(coppice::compile_mode(c.text, changes)) << c.text;
        EXPECT_EQ(coppice::adjust_mode(c.from, c.directory, changes), c.expected) << c.text;
    }
}

// Digits outside octal, a value above 07777, empty clauses, a missing operator, unknown letters
// and a space must all be refused.
TEST(modes, texts_that_are_no_mode)
{
    for (const char *text : {"8", "010000", "0800", "u+q", "u+x,", ",u+x", "", "u", "ug", "+ur",
                             "u+x,,g+x", "u +x", "rwx"}) {
        std::vector<coppice::mode_change> changes;
        EXPECT_FALSE(coppice::compile_mode(text, changes)) << '"' << text << '"';
    }
}

} // namespace
