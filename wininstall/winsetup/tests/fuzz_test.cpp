// Runs the setup program's fuzz target for a bounded time on mutations of
// real parameters lines and lists; the sanitizers turn any fault into a
// failure.
#include "fuzz_params.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace
{

const char *const kSeeds[] = {
    "path='C:\\My dl' image1='merov-1.iso' image2='merov-2.iso'",
    "path=x image1",
    "-images path='E:\\dl'\r\n",
    "boot\\boot.img\r\nzimage\nMerovia\\base\\hdlist\n..\\..\\x\nC:\\y\n",
    "'''''''''=== = ='",
};

const char *const kPieces[] = {"'",       "=",     " ",    "\r\n", "\n",     "-",      "/",
                               "install", "image", "disk", "path", "image1", "image2", "\\",
                               "..",      ":",     "\x81", "\xff", ""};

std::string mutate(std::string s, std::mt19937 &rng)
{
    int steps = 1 + int(rng() % 8);
    for (int i = 0; i < steps; ++i) {
        size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 5) {
        case 0:
            s.insert(at, kPieces[rng() % (sizeof kPieces / sizeof *kPieces)]);
            break;
        case 1:
            if (!s.empty())
                s.erase(at == s.size() ? at - 1 : at, 1 + rng() % 4);
            break;
        case 2:
            if (at < s.size())
                s[at] = char(rng());
            break;
        case 3:
            s.insert(at, std::string(rng() % 300, char(rng())));
            break;
        default:
            s.insert(at, 1, char(rng()));
            break;
        }
    }
    return s;
}

} // namespace

TEST(SetupFuzz, ReadersSurviveMutatedInput)
{
    std::mt19937 rng(4711);
    std::vector<std::string> corpus(std::begin(kSeeds), std::end(kSeeds));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    unsigned runs = 0;
    while (std::chrono::steady_clock::now() < until && runs < 100000) {
        std::string input = mutate(corpus[rng() % corpus.size()], rng);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
        if (runs % 16 == 0 && corpus.size() < 256)
            corpus.push_back(input);
        ++runs;
    }
    EXPECT_GT(runs, 1000u);
}
