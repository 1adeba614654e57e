// Process titles over the argument and environment strings of a made-up
// process: where they go, how far, and what they leave.
#include "title.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Argument strings, then environment strings, one after another in one
// block, the last environment string elsewhere.
struct made_up_process {
    char block[64] = {};
    char elsewhere[8] = "C=3";
    char *argv[3];
    char *envp[4];
    made_up_process()
    {
        const char *strings[] = {"up", "-f5", "A=1", "B=22"};
        char *p = block;
        char **slots[] = {&argv[0], &argv[1], &envp[0], &envp[1]};
        for (int i = 0; i < 4; ++i) {
            std::strcpy(p, strings[i]);
            *slots[i] = p;
            p += std::strlen(p) + 1;
        }
        argv[2] = nullptr;
        envp[2] = elsewhere;
        envp[3] = nullptr;
    }
    std::string area() const { return std::string(block, 16); }
};

TEST(process_title, over_the_first_argument_when_it_fits)
{
    made_up_process p;
    set_process_title(2, p.argv, p.envp, "u");
    EXPECT_EQ(p.area(), std::string("u\0\0-f5\0A=1\0B=22\0", 16));
}

TEST(process_title, over_arguments_and_the_environment_that_follows_them)
{
    made_up_process p;
    set_process_title(2, p.argv, p.envp, "update (sync)");
    EXPECT_EQ(p.area(), std::string("update (sync)\0\0\0", 16));
    // The environment moved away and reads as before; the string elsewhere
    // is neither written nor moved.
    EXPECT_STREQ(p.envp[0], "A=1");
    EXPECT_STREQ(p.envp[1], "B=22");
    EXPECT_EQ(p.envp[2], p.elsewhere);
    EXPECT_STREQ(p.elsewhere, "C=3");
    std::free(p.envp[0]);
    std::free(p.envp[1]);
}

TEST(process_title, cut_to_the_area)
{
    made_up_process p;
    set_process_title(2, p.argv, p.envp, "a title far longer than the whole area");
    EXPECT_EQ(p.area(), std::string("a title far lon\0", 16));
    EXPECT_STREQ(p.elsewhere, "C=3");
    EXPECT_EQ(p.block[16], '\0');
    std::free(p.envp[0]);
    std::free(p.envp[1]);
}

} // namespace
