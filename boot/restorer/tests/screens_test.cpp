// mbrundo's boxes on the headless machine against golden files (the screen
// as UTF-8 lines, then every cell), in font and in plain mode; the picture
// that was on the screen before is the background and comes back after.
#include "system.h"

#include "dos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Renders the 80 by 25 screen twice: as text lines a person can read, then after "--" as four hex
// digits per cell, so that a wrong colour under the right character fails too.
std::string picture()
{
    std::ostringstream out;
    for (int r = 0; r < 25; ++r)
        out << dos::machine::line(r) << "\n";
    out << "--\n";
    char hex[8];
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            std::snprintf(hex, sizeof hex, c ? " %04X" : "%04X", dos::machine::cell(c, r));
            out << hex;
        }
        out << "\n";
    }
    return out.str();
}

void compare_with_golden(const std::string &name, const std::string &got)
{
    std::string path = std::string(MBRUNDO_GOLDEN) + "/" + name + ".txt";
    // With the variable set the file is rewritten and nothing is compared, so such a run passes
    // whatever is on the screen.
    if (std::getenv("MBRUNDO_GOLDEN_UPDATE")) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << got;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing (MBRUNDO_GOLDEN_UPDATE=1 writes it)";
    std::string want((std::istreambuf_iterator<char>(in)), {});
    // Only the text part is printed on a mismatch; a difference in colours alone has to be looked
    // up in the cells of the golden file.
    EXPECT_TRUE(got == want) << name << ":\n" << got.substr(0, got.find("--\n"));
}

int run(const std::vector<std::string> &args)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs the whole program once per result on one adapter. All sessions of a test share the images
// made in SetUp, so a restore in the first is still on the disk in the next.
struct Screens : ::testing::TestWithParam<dos::Options::Adapter> {
    std::string dir;
    void SetUp() override
    {
        char t[] = "/tmp/mbrundo_screens_XXXXXX";
        dir = mkdtemp(t);
        // The disk signature in this MBR is zero, so the backup's 0x42 bytes do not count as
        // another disk's.
        std::string disk(512 * 16 * 63, '\0'), backup(512, '\x42');
        disk[510] = backup[510] = char(0x55);
        disk[511] = backup[511] = char(0xAA);
        std::ofstream(dir + "/disk.img", std::ios::binary) << disk;
        std::ofstream(dir + "/mbrback.dat", std::ios::binary) << backup;
        ASSERT_EQ(run({"mformat", "-i", dir + "/fd.img", "-C", "-f", "1440", "::"}), 0);
        ASSERT_EQ(run({"mcopy", "-i", dir + "/fd.img", dir + "/mbrback.dat", "::/MBRBACK.DAT"}), 0);
    }

    // Runs mbrundo: the question is captured at 1 s and answered with the
    // key, the result at 3 s and closed with Enter.
    void session(const std::string &answer, bool diskette, const std::string &result)
    {
        dos::Options o;
        o.headless = true;
        o.adapter = GetParam();
        o.hard_disks = {dir + "/disk.img"};
        if (diskette)
            o.diskette = dir + "/fd.img";
        dos::machine::boot(o);
        // A screen that was there before.
        std::vector<uint16_t> before;
        // Fills all 2000 cells with a colour from 1 to 7 in the high byte and a letter in the low
        // one: i = 27 gives 0x0762. A cell restored to the wrong place is likely to differ.
        for (int i = 0; i < 2000; ++i) {
            uint16_t cell = uint16_t((i % 7 + 1) << 8 | ('a' + i % 26));
            // A cell takes two bytes, hence the doubled offset.
            dos::pokew(0xB800, uint16_t(i * 2), cell);
            before.push_back(cell);
        }
        std::string mode = GetParam() == dos::Options::Adapter::plain ? "plain" : "font";
        // Both steps are scheduled before mbrundo is called, because it returns only after the
        // result box has been closed by the second one.
        dos::machine::at(1000, [&] {
            compare_with_golden("question_" + mode, picture());
            dos::machine::feed(answer);
        });
        dos::machine::at(3000, [&] {
            compare_with_golden(result + "_" + mode, picture());
            dos::machine::feed("\r");
        });
        EXPECT_EQ(mbrundo({}), 0);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(dos::machine::cell(i % 80, i / 80), before[size_t(i)]) << i;
        dos::machine::halt();
    }
};

TEST_P(Screens, QuestionAndTheThreeResults)
{
    session("y", true, "restored");
    // Without a diskette the backup cannot be opened, so a yes ends in the failure text.
    session("y", false, "not_restored");
    session("n", true, "remove_diskette");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Screens, ::testing::Values(dos::Options::Adapter::vga, dos::Options::Adapter::plain),
    [](const auto &info) { return info.param == dos::Options::Adapter::plain ? "Plain" : "Font"; });

} // namespace
