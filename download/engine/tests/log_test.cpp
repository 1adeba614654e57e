// Log line format, log settings from the environment, and stdError.
#include "engine/vdLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Hands printf-style arguments on to FormatLogLine as a va_list, so that the cases below can
// compare whole log lines. Other cases read the level from an environment variable and build the
// log's path, and the last one installs a sink to see what a thrown stdError records. Sink,
// variable and captured list are shared by the whole process, so the cases reset what they set.
std::string line(const char *source, unsigned long thread, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatLogLine(source, thread, format, args);
    va_end(args);
    return text;
}

// Null removes the variable. On Windows an empty value removes it too, so there null and "" come
// to the same.
void setVariable(const char *name, const char *value)
{
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

TEST(LogLine, Format)
{
    EXPECT_EQ(line("stdThread.cpp", 12, "started %d", 5), "stdThread.cpp(12):\tstarted 5\n");
    EXPECT_EQ(line("C:\\src\\engine\\vd_wrapper.cpp", 0, "x\n"), "vd_wrapper.cpp(0):\tx\n");
    EXPECT_EQ(line("/src/engine/stdSocket.cpp", 7, "%s", "a"), "stdSocket.cpp(7):\ta\n");
    EXPECT_EQ(line(nullptr, 3, "none"), "NULL(3):\tnone\n");
    // A '%' in the source name is text, not a conversion.
    EXPECT_EQ(line("odd%s.cpp", 1, "ok"), "odd%s.cpp(1):\tok\n");
}

TEST(LogLine, LongTextIsCutAndStillEndsTheLine)
{
    std::string big(20000, 'z');
    std::string text = line("a.cpp", 1, "%s", big.c_str());
    const std::string prefix = "a.cpp(1):\t";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0);
    // The format "%s" is 2 long: at most 2 + 8192 bytes with the zero.
    EXPECT_EQ(text.size(), prefix.size() + 2 + 8192 - 1 + 1);
    // The line end is added after the cut: 10 bytes of prefix, 8193 of text and the newline make
    // 8204.
    EXPECT_EQ(text.back(), '\n');
}

TEST(LogSettings, LevelFromEnvironment)
{
    // 0 is a level of its own. A text that is not wholly a number, or overflows, gives the default
    // 1: "3x" is not read as 3.
    struct Case {
        const char *value;
        int level;
    } cases[] = {{nullptr, 1}, {"", 1},    {"10", 10},           {"0", 0},
                 {"3x", 1},    {"abc", 1}, {"99999999999999", 1}};
    for (const Case &c : cases) {
        setVariable("VANTOR_LOGLEVEL", c.value);
        EXPECT_EQ(LogLevelFromEnvironment(), c.level) << (c.value ? c.value : "(unset)");
    }
    setVariable("VANTOR_LOGLEVEL", nullptr);
}

TEST(LogSettings, FilePath)
{
    EXPECT_EQ(LogFilePath("C:\\Merovia"), "C:\\Merovia\\.vantor.log");
    EXPECT_EQ(LogFilePath(""), ".vantor.log");
    EXPECT_EQ(LogFilePath(nullptr), ".vantor.log");
}

struct Captured {
    std::string source;
    int level;
    std::string text;
};
std::vector<Captured> g_captured;

// The arguments are valid only during the call, so they are formatted here, with no source and
// thread 0: the text starts with "NULL(0):".
void capture(void *, const char *source, int level, const char *format, va_list args)
{
    g_captured.push_back({source, level, FormatLogLine(nullptr, 0, format, args)});
}

TEST(StdError, LogsItsTextAtLevelZero)
{
    g_captured.clear();
    SetLogSink(capture, nullptr);
    try {
        throw stdError("C:\\engine\\vd_wrapper.cpp", "Can't set up %s", "proxy!");
    } catch (const stdError &e) {
        EXPECT_STREQ(e.what(), "Can't set up proxy!");
    }
    try {
        throw stdError(nullptr, "plain");
    } catch (const stdError &) {
    }
    // Taken away before the next line is logged, so the count stays at the two errors.
    SetLogSink(nullptr, nullptr);
    vdLog("x.cpp", 0, "nobody hears this");
    ASSERT_EQ(g_captured.size(), 2u);
    EXPECT_EQ(g_captured[0].source, "stdError : vd_wrapper.cpp");
    EXPECT_EQ(g_captured[0].level, 0);
    EXPECT_EQ(g_captured[0].text, "NULL(0):\tCan't set up proxy!\n");
    EXPECT_EQ(g_captured[1].source, "stdError");
}

} // namespace
