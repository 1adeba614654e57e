// init_xmlrpcd as the desktop calls it, each case under its own session bus
// (dbus-run-session) with its own XDG folders: "StartServer=true" starts the
// stand-in service once, with no arguments, and it owns its bus name and
// answers an XML-RPC call when init_xmlrpcd returns; every other
// configuration starts nothing; the configuration file is never created or
// changed; without the service's desktop entry the call returns quietly.
// The desktop's launcher needs an X display: the viewer's display fixture
// gives each case one.
#include "fixture/display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

std::string contents(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outcome {
    int status = -1;
    std::string said; // the loader's standard output
};

class InitModule : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char *scratch = std::getenv("MEROVIA_TEST_TMPDIR");
        std::string pattern = std::string(scratch ? scratch : "/tmp") + "/rpcstart.XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        top = pattern;
        for (const char *folder : {"config", "data", "cache", "home", "runtime"})
            fs::create_directory(top / folder);
        fs::permissions(top / "runtime", fs::perms::owner_all);
        config = top / "config/kxmlrpcdrc";
    }
    void TearDown() override
    {
        if (!top.empty())
            fs::remove_all(top);
    }

    void configure(const std::string &text) { std::ofstream(config) << text; }

    // The loader under its own session bus; with_service puts the stand-in's
    // desktop entry among the data folders.
    Outcome run(bool with_service = true)
    {
        std::string data = (top / "data").string() + ":/usr/local/share:/usr/share";
        if (with_service)
            data = std::string(SERVICE_DATA_DIR) + ":" + data;
        std::string log = (top / "kxmlrpcd.log").string();
        std::string port = (top / "kxmlrpcd.port").string();
        int out[2];
        Outcome outcome;
        if (pipe(out) != 0)
            return outcome;
        pid_t child = fork();
        if (child == 0) {
            dup2(out[1], 1);
            close(out[0]);
            setenv("HOME", (top / "home").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (top / "config").c_str(), 1);
            setenv("XDG_CONFIG_DIRS", (top / "config").c_str(), 1);
            setenv("XDG_DATA_HOME", (top / "data").c_str(), 1);
            setenv("XDG_DATA_DIRS", data.c_str(), 1);
            setenv("XDG_CACHE_HOME", (top / "cache").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (top / "runtime").c_str(), 1);
            setenv("KXMLRPCD_LOG", log.c_str(), 1);
            setenv("KXMLRPCD_PORT_FILE", port.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("DISPLAY", display.name().c_str(), 1);
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            execlp("dbus-run-session", "dbus-run-session", "--", RPCSTART_LOADER, RPCSTART_MODULE,
                   port.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char buf[512];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0)
            outcome.said.append(buf, size_t(n));
        close(out[0]);
        waitpid(child, &outcome.status, 0);
        return outcome;
    }

    std::string starts() { return contents(top / "kxmlrpcd.log"); }

    fixture::Display display{[] {
        fixture::DisplayOptions options;
        options.windowManager = false;
        return options;
    }()};
    fs::path top, config;
};

TEST_F(InitModule, StartServerTrueStartsTheServiceOnce)
{
    configure("[General]\nStartServer=true\n");
    std::string before = contents(config);
    Outcome outcome = run();
    ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.said;
    EXPECT_NE(outcome.said.find("owned=1\n"), std::string::npos) << outcome.said;
    EXPECT_NE(outcome.said.find("answer=pong\n"), std::string::npos) << outcome.said;
    EXPECT_EQ(starts(), "start\n");
    EXPECT_EQ(contents(config), before);
}

TEST_F(InitModule, EveryOtherConfigurationStartsNothing)
{
    const char *configurations[] = {
        nullptr, // no file
        "[Other]\nStartServer=true\n",
        "[General]\nSomethingElse=true\n",
        "[General]\nStartServer=false\n",
        "[General]\nStartServer=perhaps\n",
        "this is \x01 no [configuration\n[General\nStartServer=true\n",
    };
    for (const char *text : configurations) {
        SCOPED_TRACE(text ? text : "(no file)");
        fs::remove(config);
        fs::remove(top / "kxmlrpcd.log");
        if (text)
            configure(text);
        Outcome outcome = run();
        ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
        EXPECT_EQ(outcome.said, "owned=0\n");
        EXPECT_FALSE(fs::exists(top / "kxmlrpcd.log"));
        if (text)
            EXPECT_EQ(contents(config), text);
        else
            EXPECT_FALSE(fs::exists(config));
    }
}

TEST_F(InitModule, WithoutTheDesktopEntryTheCallReturnsQuietly)
{
    configure("[General]\nStartServer=true\n");
    Outcome outcome = run(false);
    ASSERT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.said;
    EXPECT_EQ(outcome.said, "owned=0\n");
    EXPECT_FALSE(fs::exists(top / "kxmlrpcd.log"));
}

TEST(Module, ExportsOnlyItsInitFunction)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execlp("nm", "nm", "-D", "--defined-only", "--format=posix", RPCSTART_MODULE,
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string listing;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        listing.append(buf, size_t(n));
    close(out[0]);
    int status;
    waitpid(child, &status, 0);
    // Functions only: the sanitizers' data symbols are not the module's.
    std::istringstream lines(listing);
    std::string name, type;
    std::vector<std::string> functions;
    while (lines >> name >> type) {
        std::string rest;
        std::getline(lines, rest);
        if (type == "T" || type == "W" || type == "i")
            functions.push_back(name);
    }
    EXPECT_EQ(functions, std::vector<std::string>{"init_xmlrpcd"}) << listing;
}

} // namespace
