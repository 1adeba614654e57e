// The logger: file lines tagged with the stdThread number, the level
// threshold, appending, and a file that cannot be opened.
#include "engine/stdLogger.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using enginetest::ReadFile;
using enginetest::WriteFile;

namespace
{

// Logs through vdLogger into real files and reads them back, partly while the logger is still open
// and partly after its scope has ended. vdLog takes no logger argument: a vdLogger serves the
// calls made while it lives, and its end leaves no sink behind. That is why the cases put loggers
// into blocks of their own. This thread function stands for a thread that stdThread did not
// create.
DWORD WINAPI plainThread(void *)
{
    vdLog("plain.cpp", 0, "plain thread");
    return 0;
}

// The log is a text file: "\r\n" line ends on Windows.
std::string readLog(const std::string &path)
{
    std::string text = ReadFile(path);
    std::string lines;
    for (char c : text)
        if (c != '\r')
            lines += c;
    return lines;
}

// A name for each case, so that cases run side by side in one folder do not write to the same
// file.
std::string fileFor(const char *name)
{
    return std::string("logger_") + name + ".log";
}

TEST(Logger, LinesLevelsAndThreadNumbers)
{
    const std::string path = fileFor("lines");
    {
        // The first thread is numbered once the first stdThread exists.
        delete new stdThread(nullptr, nullptr, nullptr, nullptr);
        // With threshold 3 a line of level 3 is written and one of level 4 is dropped.
        vdLogger log(vdLogger::kFileOutput, 3, path.c_str(), false);
        ASSERT_FALSE(log.FileFailed());
        vdLog("C:\\engine\\vd_wrapper.cpp", 1, "Logger created.");
        vdLog("vd_wrapper.cpp", 3, "level %d", 3);
        vdLog("vd_wrapper.cpp", 4, "too detailed");
        // Even a threshold below zero lets level 0 through, while level 1 is dropped.
        log.SetLevel(-1);
        vdLog("vd_wrapper.cpp", 1, "below the threshold");
        vdLog("vd_wrapper.cpp", 0, "level 0 always");
        log.SetLevel(8);
        // Static, because a lambda without captures is needed for the thread's plain function
        // argument. It is read only after join, when the worker has set it.
        static unsigned long workerId = 0;
        auto *t = new stdThread(
            [](void *) -> int {
                workerId = stdThread::self()->id();
                vdLog("worker.cpp", 2, "from a worker");
                return 0;
            },
            nullptr);
        t->start();
        t->join(nullptr);
        // The logger is still open here, so a line must be readable in the file as soon as vdLog
        // has returned.
        const std::string text = readLog(path);
        const std::string main = std::to_string(stdThread::self()->id());
        const std::string worker = std::to_string(workerId);
        EXPECT_NE(text.find("vd_wrapper.cpp(" + main + "):\tLogger created.\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("vd_wrapper.cpp(" + main + "):\tlevel 3\n"), std::string::npos);
        EXPECT_EQ(text.find("too detailed"), std::string::npos);
        EXPECT_EQ(text.find("below the threshold"), std::string::npos);
        EXPECT_NE(text.find("level 0 always\n"), std::string::npos);
        EXPECT_NE(text.find("worker.cpp(" + worker + "):\tfrom a worker\n"), std::string::npos)
            << text;
        // A thread not made by stdThread is number 0.
        HANDLE plain = CreateThread(nullptr, 0, plainThread, nullptr, 0, nullptr);
        // The line must be in the file before it is read again, so the thread is waited for first.
        WaitForSingleObject(plain, INFINITE);
        CloseHandle(plain);
        EXPECT_NE(readLog(path).find("plain.cpp(0):\tplain thread\n"), std::string::npos);
    }
    EXPECT_FALSE(HasLogSink()); // the logger is gone: nothing is written any more
    std::remove(path.c_str());
}

TEST(Logger, AppendKeepsEarlierLinesRewriteDoesNot)
{
    const std::string path = fileFor("append");
    ASSERT_TRUE(WriteFile(path, "earlier run\n"));
    {
        vdLogger log(vdLogger::kFileOutput, 1, path.c_str(), true);
        vdLog("a.cpp", 1, "appended");
    }
    std::string text = ReadFile(path);
    // Position 0 shows that the old text was kept in front, not merely kept.
    EXPECT_EQ(text.find("earlier run\n"), 0u);
    EXPECT_NE(text.find("a.cpp("), std::string::npos);
    {
        vdLogger log(vdLogger::kFileOutput, 1, path.c_str(), false);
        vdLog("b.cpp", 1, "fresh");
    }
    text = ReadFile(path);
    EXPECT_EQ(text.find("earlier run"), std::string::npos);
    EXPECT_EQ(text.find("appended"), std::string::npos);
    EXPECT_NE(text.find("fresh"), std::string::npos);
    std::remove(path.c_str());
}

TEST(Logger, UnopenableFileTurnsFileOutputOff)
{
    vdLogger log(vdLogger::kFileOutput, 1, nullptr, false);
    // The folder does not exist, so the open fails. The failure must also clear the file output
    // flag, or later lines would go to a file that is not there.
    EXPECT_FALSE(log.SetFile("no-such-dir\\sub\\.vantor.log", false));
    EXPECT_TRUE(log.FileFailed());
    EXPECT_FALSE(log.FileOutput());
    vdLog("a.cpp", 0, "goes nowhere"); // must not crash
    const std::string path = fileFor("again");
    EXPECT_TRUE(log.SetFile(path.c_str(), false));
    EXPECT_FALSE(log.FileFailed());
    // The failed open switched file output off, so the flag is set again before the next line is
    // logged.
    log.SetFlags(vdLogger::kFileOutput);
    vdLog("a.cpp", 1, "now written");
    EXPECT_NE(ReadFile(path).find("now written"), std::string::npos);
    log.SetFlags(0); // file output off closes the file
    // Windows does not delete a file that is held open without delete sharing, so success here
    // shows that the handle was closed.
    EXPECT_EQ(std::remove(path.c_str()), 0);
}

} // namespace
