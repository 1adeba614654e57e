// The screen layer on a real terminal (tmux): the frame in font and plain
// mode, keys as toolkit codes, the title, and the terminal in cooked mode
// again after a normal end and after SIGTERM.
#include "merovia/eventually.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{

// stty -a lists "icanon" and "echo" (not "-icanon", "-echo") in cooked mode.
bool cooked(const std::string &screen)
{
    std::istringstream words(screen);
    std::string w;
    bool icanon = false, echo = false;
    while (words >> w) {
        icanon = icanon || w == "icanon";
        echo = echo || w == "echo";
    }
    return icanon && echo;
}

// The shell's prompt "$ " on a line of its own or before a command; the
// capture drops the trailing space of a bare prompt.
bool prompt_shown(const std::string &screen)
{
    std::istringstream lines(screen);
    std::string line;
    while (std::getline(lines, line))
        if (line == "$" || line.rfind("$ ", 0) == 0)
            return true;
    return false;
}

int pid_in(const std::string &file)
{
    int pid = 0;
    merovia::eventually(
        [&] {
            std::ifstream in(file);
            in >> pid;
            return pid != 0;
        },
        10, std::chrono::milliseconds(50));
    return pid;
}

TEST(Terminal, FrameKeysTitleAndCookedModeAfterwards)
{
    TmuxSession tmux;
    ASSERT_TRUE(tmux.ok());
    std::string pidfile = "layer_demo.pid";
    unlink(pidfile.c_str());
    tmux.type(std::string("'") + LAYER_DEMO + "' --adapter vga " + pidfile);
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Layer demo: font mode")) << tmux.screen();
    std::string s = tmux.screen();
    EXPECT_NE(s.find("┌▔▔▔"), std::string::npos) << s;
    EXPECT_NE(s.find("▁▁▁┘"), std::string::npos) << s;
    EXPECT_TRUE(
        tmux.wait_until([&](const std::string &) { return tmux.title() == "Layer demo\n"; }));

    struct Case {
        const char *key;
        const char *shown;
    } cases[] = {{"C-F4", "key 0x507"},    {"M-F4", "key 0x907"}, {"F10", "key 0x10D"},
                 {"M-Space", "key 0x820"}, {"M-_", "key 0x85F"},  {"BTab", "key 0x301"},
                 {"Up", "key 0x118"},      {"C-a", "key 0x461"},  {"Escape", "key 0x103"}};
    for (auto &c : cases) {
        tmux.keys({c.key});
        EXPECT_TRUE(tmux.wait_for(c.shown)) << c.key << "\n" << tmux.screen();
    }
    tmux.type("q");
    ASSERT_TRUE(tmux.wait_until(prompt_shown)) << tmux.screen();
    tmux.type("stty -a");
    tmux.keys({"Enter"});
    EXPECT_TRUE(tmux.wait_until(cooked)) << tmux.screen();

    // Plain mode, ended by SIGTERM (the host's Close).
    tmux.type("clear");
    tmux.keys({"Enter"});
    unlink(pidfile.c_str());
    tmux.type(std::string("'") + LAYER_DEMO + "' --adapter plain " + pidfile);
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Layer demo: plain mode")) << tmux.screen();
    s = tmux.screen();
    EXPECT_NE(s.find("█▀▀▀"), std::string::npos) << s;
    int pid = pid_in(pidfile);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    ASSERT_TRUE(tmux.wait_until([](const std::string &s) {
        return s.find("Layer demo") == std::string::npos && prompt_shown(s);
    })) << tmux.screen();
    tmux.type("clear; stty -a");
    tmux.keys({"Enter"});
    EXPECT_TRUE(tmux.wait_until(cooked)) << tmux.screen();
}

TEST(Terminal, SmallTerminalGetsAMessageUntilItGrows)
{
    TmuxSession tmux;
    ASSERT_TRUE(tmux.ok());
    tmux.run({"resize-window", "-t", "t", "-x", "60", "-y", "20"});
    tmux.type(std::string("'") + LAYER_DEMO + "'");
    tmux.keys({"Enter"});
    EXPECT_TRUE(tmux.wait_for("needs at least 80x25")) << tmux.screen();
    tmux.run({"resize-window", "-t", "t", "-x", "80", "-y", "25"});
    EXPECT_TRUE(tmux.wait_for("Layer demo: font mode")) << tmux.screen();
    tmux.type("q");
    EXPECT_TRUE(tmux.wait_until(prompt_shown)) << tmux.screen();
}

} // namespace
