// Runs the configuration fuzz target for a bounded time on mutations of
// real configuration texts; the sanitizers turn any fault into a failure.
#include "fuzz_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// NUL and 0xFF bytes in names, headers and keywords.
const char odd_bytes[] =
    "[li\0nux]\nkernel /bo\0ot/\xff\xffvmlinuz\n\xff[ACTIVATOR]\0\nwriteboot on\n";

// The starting texts. The last one is built with an explicit length, since a plain C string would
// end at its first NUL. If the first file cannot be read its text is empty, which mutate accepts.
std::vector<std::string> seeds()
{
    std::ifstream in(MRVLDR_FIXTURES "/winsetup.conf", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return {
        ss.str(),
        "[ my os @ My OS ]\nkernel \"/boot/my kernel\" ro # c\ncopy c:\\a c:\\b -d:5\n",
        "[BOOTMGR]\nmouse on -c1 -t:ms2\nkeyboard rate=10 delay=min\n[COMMENT]\n\"x\n",
        "[ACTIVATOR]\nencoding ibm866\nlanguage ru\npath '/a''b'\n[x]\nsysboot /b -mbr\n",
        "[linux]\ninitrd 'a\"b' \r\nkernel x\tq\nhide 1 2-3 c:\n",
        std::string(odd_bytes, sizeof odd_bytes - 1),
    };
}

// Characters and words with a meaning in the configuration text, which random bytes would seldom
// produce. They are inserted as C strings, so none may contain a NUL; those come from the random
// bytes in mutate.
const char *const pieces[] = {"[",
                              "]",
                              "@",
                              "#",
                              "\"",
                              "'",
                              "\r\n",
                              "\n",
                              "\t",
                              " ",
                              "-",
                              ":",
                              "\\",
                              "kernel ",
                              "copy ",
                              "sysboot ",
                              "mouse ",
                              "\xff",
                              "\xd0",
                              "[ACTIVATOR]\n",
                              "encoding sjis\n",
                              "\"\"",
                              "''",
                              "999999999999",
                              "c:\\x"};

// Applies 1 to 8 random changes to its own copy of s. The position may equal the size: an
// insertion then appends, an erase steps back by one, and an overwrite is left out.
std::string mutate(std::string s, std::mt19937 &rng)
{
    int steps = 1 + int(rng() % 8);
    for (int i = 0; i < steps; ++i) {
        size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 4) {
        case 0:
            s.insert(at, pieces[rng() % (sizeof pieces / sizeof *pieces)]);
            break;
        case 1:
            if (!s.empty())
                s.erase(at == s.size() ? at - 1 : at, 1 + rng() % 4);
            break;
        case 2:
            if (at < s.size())
                s[at] = char(rng());
            break;
        default:
            s.insert(at, 1, char(rng()));
            break;
        }
    }
    return s;
}

TEST(config_fuzz, passes_survive_mutated_texts)
{
    // Warnings of the syntax check would flood the log.
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);

    // A fixed seed gives the same order of changes in every run; only the number reached in the
    // time depends on the machine.
    std::mt19937 rng(12345);
    // A line of 200 KB and a few of its mutations, outside the timed corpus
    // (each takes long).
    const std::string long_line = "[linux]\nkernel /boot/" + std::string(200 * 1024, 'k') + " ro\n";
    for (int i = 0; i < 8; ++i) {
        // The first pass takes the long line unchanged, the other seven take mutations of it.
        std::string input = i == 0 ? long_line : mutate(long_line, rng);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    }
    std::vector<std::string> corpus = seeds();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    unsigned runs = 0;
    while (std::chrono::steady_clock::now() < until && runs < 200000) {
        std::string input = mutate(corpus[rng() % corpus.size()], rng);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
        // Every 16th input joins the corpus, so changes build up over generations. From 6 texts it
        // reaches its limit of 256 after about 4000 runs.
        if (runs % 16 == 0 && corpus.size() < 256)
            corpus.push_back(input);
        ++runs;
    }
    dup2(saved, 2);
    close(saved);
    // Guards against a loop so slow that the test would pass while trying next to nothing.
    EXPECT_GT(runs, 1000u);
}

} // namespace
