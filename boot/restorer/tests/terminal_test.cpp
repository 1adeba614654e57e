// mbrundo in a terminal (tmux) on a disk image and a diskette image made
// with mtools: every way to answer, every result, and the exit code.
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{

// A file that cannot be opened reads as an empty string, so a comparison with expected bytes fails
// instead of stopping the test.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The signature is stored low byte first: 0x12345678 becomes 78 56 34 12 at offset 440. The table
// area keeps the fill; images() gives the disk a different one.
std::string sector(char fill, uint32_t signature)
{
    std::string s(512, fill);
    for (int i = 0; i < 4; ++i)
        s[size_t(440 + i)] = char(signature >> (8 * i));
    s[510] = char(0x55);
    s[511] = char(0xAA);
    return s;
}

// Where a text stands on the screen (1-based column and row), or 0, 0.
std::pair<int, int> find(const std::string &screen, const std::string &text)
{
    std::istringstream lines(screen);
    std::string line;
    for (int row = 1; std::getline(lines, line); ++row) {
        size_t at = line.find(text);
        if (at == std::string::npos)
            continue;
        int column = 1;
        // Continuation bytes have the form 10xxxxxx and take no column. With a three-byte frame
        // character and a space before the text, at is 4 but the column is 3.
        for (size_t i = 0; i < at; ++i)
            if ((uint8_t(line[i]) & 0xC0) != 0x80)
                ++column; // count characters, not UTF-8 bytes
        return {column, row};
    }
    return {0, 0};
}

// Drives the real program through a terminal: images() writes the files, start() brings up the
// question, a key or click answers it, and finish() closes the result. The members disk and backup
// keep the bytes written, for comparison afterwards.
struct Mbrundo : ::testing::Test {
    TmuxSession tmux;
    std::string dir, disk, backup;
    void SetUp() override
    {
        ASSERT_TRUE(tmux.ok());
        char t[] = "/tmp/mbrundo_tty_XXXXXX";
        dir = mkdtemp(t);
    }
    // A disk whose partition table changed after the backup was taken.
    void images(const std::string &backup_file, uint32_t disk_signature = 0x12345678)
    {
        backup = backup_file;
        disk = sector('\x11', disk_signature) + std::string(512 * 16 * 63 - 512, '\x33');
        // The table bytes run from 190 to 253 and never equal the backup's 0x22 fill, so a table
        // taken from the backup would be noticed.
        for (int i = 446; i < 510; ++i)
            disk[size_t(i)] = char(i);
        write_file(dir + "/disk.img", disk);
        write_file(dir + "/mbrback.dat", backup);
        std::string fd = dir + "/fd.img";
        unlink(fd.c_str());
        ASSERT_EQ(run_program({"mformat", "-i", fd, "-C", "-f", "1440", "::"}).size(), 0u);
        run_program({"mcopy", "-i", fd, dir + "/mbrback.dat", "::/MBRBACK.DAT"});
    }
    void start()
    {
        // Clearing the screen removes the previous round's texts, which the waits would otherwise
        // match at once. The typed line shows EXIT=$?, so it cannot pass for the EXIT=0 that
        // finish() waits for.
        tmux.type("clear; '" + std::string(MBRUNDO) + "' --hd '" + dir + "/disk.img' --fd '" + dir +
                  "/fd.img'; echo EXIT=$?");
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_for("Do you want to restore")) << tmux.screen();
    }
    // The result box's text; closes it and checks the exit code.
    std::string finish()
    {
        std::string shown;
        // All three results contain this sentence and the question does not, so it marks the
        // result box whichever answer was given. The screen that matched is kept for the caller.
        EXPECT_TRUE(tmux.wait_until([&](const std::string &s) {
            shown = s;
            return s.find("Please remove diskette") != std::string::npos;
        })) << tmux.screen();
        tmux.keys({"Enter"});
        EXPECT_TRUE(tmux.wait_for("EXIT=0")) << tmux.screen();
        return shown;
    }
    // The offset counts from the first character of the text: 1 hits the second letter of a label,
    // and a single-character target needs 0.
    void click(const std::string &text, int offset = 1)
    {
        auto at = find(tmux.screen(), text);
        ASSERT_GT(at.first, 0) << text << "\n" << tmux.screen();
        std::string x = std::to_string(at.first + offset), y = std::to_string(at.second);
        // An SGR mouse report: button 0 with 1-based column and row, M for the press and m for the
        // release.
        tmux.type("\x1b[<0;" + x + ";" + y + "M");
        tmux.type("\x1b[<0;" + x + ";" + y + "m");
    }
    bool restored_on_disk()
    {
        std::string now = read_file(dir + "/disk.img");
        return now == backup.substr(0, 446) + disk.substr(446);
    }
};

TEST_F(Mbrundo, EveryWayOfSayingYesRestores)
{
    struct Case {
        const char *what;
        std::vector<std::string> keys;
        bool click_yes;
    } cases[] = {{"y", {"y"}, false},
                 {"Alt-y", {"M-y"}, false},
                 {"Enter on Yes", {"Left", "Enter"}, false},
                 {"a click on Yes", {}, true}};
    for (auto &c : cases) {
        // Fresh images in every round, or the restore of an earlier case would make a later one
        // pass without writing anything.
        images(sector('\x22', 0x12345678));
        start();
        if (c.click_yes)
            click("Yes");
        if (!c.keys.empty())
            tmux.keys(c.keys);
        std::string shown = finish();
        EXPECT_NE(shown.find("MBR successfully restored."), std::string::npos) << c.what << shown;
        EXPECT_TRUE(restored_on_disk()) << c.what;
    }
}

TEST_F(Mbrundo, NoEscAndTheCloseBoxLeaveTheDisk)
{
    struct Case {
        const char *what;
        std::vector<std::string> keys;
    } cases[] = {{"n", {"n"}}, {"Esc", {"Escape"}}, {"close box", {}}};
    for (auto &c : cases) {
        images(sector('\x22', 0x12345678));
        start();
        if (c.keys.empty())
            click("×", 0);
        else
            tmux.keys(c.keys);
        std::string shown = finish();
        // Both the success and the failure text contain "restore"; the plain reminder does not,
        // and the title's capital R does not match.
        EXPECT_EQ(shown.find("restore"), std::string::npos) << c.what << shown;
        EXPECT_TRUE(read_file(dir + "/disk.img") == disk) << c.what;
    }
}

TEST_F(Mbrundo, BackupsThatDoNotFit)
{
    struct Case {
        const char *what;
        // One byte too many, and a nonzero signature that differs from the disk's; each must be
        // refused before anything is written.
        std::string backup;
    } cases[] = {{"513 bytes", sector('\x22', 0x12345678) + "x"},
                 {"another disk's backup", sector('\x22', 0x0BADF00D)}};
    for (auto &c : cases) {
        images(c.backup);
        start();
        tmux.keys({"y"});
        std::string shown = finish();
        EXPECT_NE(shown.find("Unable to restore MBR."), std::string::npos) << c.what << shown;
        EXPECT_TRUE(read_file(dir + "/disk.img") == disk) << c.what;
    }
}

TEST_F(Mbrundo, TerminatedDuringTheQuestionRestoresNothing)
{
    images(sector('\x22', 0x12345678));
    start();
    std::string shell = tmux.run({"display-message", "-p", "-t", "t", "#{pane_pid}"});
    // The trailing newline would otherwise end up inside the /proc path.
    shell = shell.substr(0, shell.find('\n'));
    // The pane's process is the shell; its children file lists process numbers, and atoi takes the
    // first, the running mbrundo.
    std::string children = read_file("/proc/" + shell + "/task/" + shell + "/children");
    int pid = std::atoi(children.c_str());
    // An empty list gives 0, and kill with 0 would signal the test's own process group.
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    // The signal ends the question without a yes, yet the reminder still appears, is closed with
    // Enter, and the exit code is 0.
    std::string shown = finish();
    EXPECT_EQ(shown.find("restore"), std::string::npos) << shown;
    EXPECT_TRUE(read_file(dir + "/disk.img") == disk);
}

} // namespace
