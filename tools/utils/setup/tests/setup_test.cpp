// setup on a real terminal (tmux) over the fixture tool folders: the menu
// lists the installed tools in table order, Enter and "Run Tool" run the
// current one and the menu comes back, "Quit" ends with the terminal in
// cooked mode, an empty list runs nothing, and a normal user is refused.
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Types commands and keys into a tmux session and reads the screen back to see what setup shows.
// The Menu tests begin with start(), and go on only when an awaited text has appeared, since the
// program draws in its own time. Most end with quit(), which counts on the focus being on the
// list. The refusal test needs no screen and uses pipes.
const std::string menu_title = "Choose a Tool";

bool has(const std::string &screen, const std::string &text)
{
    return screen.find(text) != std::string::npos;
}

// n counts from 0: the loop reads n + 1 lines and leaves the last one in l.
std::string line(const std::string &screen, int n)
{
    std::istringstream lines(screen);
    std::string l;
    for (int i = 0; i <= n && std::getline(lines, l); ++i) {
    }
    return l;
}

class Menu : public ::testing::Test
{
  protected:
    // A skip or a failed ASSERT here also keeps the test's body from running.
    void SetUp() override
    {
        if (getuid() != 0)
            GTEST_SKIP() << "setup runs as root only";
        ASSERT_TRUE(tmux.ok());
    }
    void start(const std::string &program)
    {
        // The shell prints the exit status once the menu has ended. The typed line shows
        // "status=$?", so waiting for "status=0" cannot match the command itself.
        tmux.type(program + "; echo status=$?");
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_for(menu_title)) << tmux.screen();
    }
    // With the focus already on "Run Tool" two Tabs would go past "Quit", so such tests send their
    // own keys.
    void quit()
    {
        // From the list: Tab to "Run Tool", Tab to "Quit".
        tmux.keys({"Tab"});
        tmux.keys({"Tab"});
        tmux.keys({"Enter"});
        ASSERT_TRUE(tmux.wait_for("status=0")) << tmux.screen();
    }
    TmuxSession tmux;
};

TEST_F(Menu, ListsTheInstalledToolsInTableOrder)
{
    start(SETUP_FIXTURE);
    std::string s = tmux.screen();
    EXPECT_EQ(line(s, 0).rfind("Text Mode Setup Utility 1.8", 0), 0u) << s;
    EXPECT_TRUE(has(line(s, 0), "Merovia")) << s;
    EXPECT_TRUE(has(s, "<Tab>/<Alt-Tab> between elements  |    Use <Enter> to edit a selection"))
        << s;
    EXPECT_TRUE(has(s, "Run Tool")) << s;
    EXPECT_TRUE(has(s, "Quit")) << s;
    // These four and the six absent captions below account for all ten rows of the tool table.
    const char *listed[] = {"Authentication configuration", "Keyboard configuration",
                            "Network configuration", "X configuration"};
    size_t at = 0;
    for (const char *caption : listed) {
        size_t found = s.find(caption);
        ASSERT_NE(found, std::string::npos) << caption << "\n" << s;
        EXPECT_GT(found, at) << caption << " out of order\n" << s;
        at = found;
    }
    // Missing tools and the one that is not executable.
    for (const char *caption :
         {"Firewall", "Mouse", "Printer", "System services", "Sound card", "Timezone"})
        EXPECT_FALSE(has(s, caption)) << caption << "\n" << s;
    quit();
}

TEST_F(Menu, EnterRunsTheCurrentToolAndTheMenuReturns)
{
    start(SETUP_FIXTURE);
    // One Down goes from Authentication to Keyboard, because the missing Firewall row takes no
    // place in the list.
    tmux.keys({"Down"});
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("keyboardsetup is running; press Enter")) << tmux.screen();
    // The menu must have left the screen while the tool has it.
    EXPECT_FALSE(has(tmux.screen(), menu_title));
    // This Enter is read by the tool, which ends and lets the menu return.
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for(menu_title)) << tmux.screen();
    quit();
}

TEST_F(Menu, RunToolButtonRunsTheCurrentTool)
{
    start(SETUP_FIXTURE);
    // Two steps down from Authentication lead to Network, the third tool listed.
    tmux.keys({"Down"});
    tmux.keys({"Down"});
    tmux.keys({"Tab"});
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("networksetup is running; press Enter")) << tmux.screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for(menu_title)) << tmux.screen();
    // Focus stays on the button: Enter runs the same tool again.
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("networksetup is running; press Enter")) << tmux.screen();
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for(menu_title)) << tmux.screen();
    // The focus is still on "Run Tool", so a single Tab reaches "Quit".
    tmux.keys({"Tab"});
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("status=0")) << tmux.screen();
}

TEST_F(Menu, QuitRestoresTheTerminal)
{
    start(SETUP_FIXTURE);
    quit();
    // The screen is cleared because the command typed by start() contains the word echo, which the
    // search below would take for a terminal mode.
    tmux.type("clear; stty -a");
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("speed")) << tmux.screen();
    // Whole words are compared because stty shows a mode that is off as "-icanon" or "-echo",
    // which a plain text search would accept.
    std::istringstream words(tmux.screen());
    std::string w;
    bool icanon = false, echo = false;
    while (words >> w) {
        icanon = icanon || w == "icanon";
        echo = echo || w == "echo";
    }
    EXPECT_TRUE(icanon && echo) << tmux.screen();
}

TEST_F(Menu, AnEmptyListRunsNothing)
{
    start(SETUP_NO_TOOLS);
    // Enter is tried on the empty list and then on "Run Tool"; neither may start the tool of row
    // 0.
    tmux.keys({"Enter"});
    tmux.keys({"Tab"});
    tmux.keys({"Enter"});
    // The Quit button still ends the menu, and nothing ran in between.
    tmux.keys({"Tab"});
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for("status=0")) << tmux.screen();
    EXPECT_FALSE(has(tmux.screen(), "is running")) << tmux.screen();
}

TEST(Setup, RefusesANormalUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to switch to a normal user";
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
               SETUP_FIXTURE, static_cast<char *>(nullptr));
        _exit(127);
    }
    // The parent's copies of the write ends must be closed, or read would never see the end of the
    // output.
    close(out[1]);
    close(err[1]);
    auto drain = [](int fd) {
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            text.append(buf, size_t(n));
        close(fd);
        return text;
    };
    // Standard output is read to its end first. That cannot block the child, because the short
    // refusal fits into the other pipe's buffer.
    std::string drawn = drain(out[0]);
    std::string said = drain(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said, "\nERROR - You must be root to run setup.\n");
    // The refusal comes before newt is started, so not even a control sequence may be written.
    EXPECT_EQ(drawn, "");
}

} // namespace
