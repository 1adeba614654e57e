// Engine events as SetStatus gives them effect, on an engine thread: class,
// message, parameters, callbacks, questions, proxy credentials, whether the
// thread ends; the progress display on a clock the test sets, and the
// free-space question.
#include "engine/vdMain.h"

#include "engine/vdLog.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

using enginetest::FixturePath;
using enginetest::ReadFile;

namespace
{

std::atomic<int> g_status{0}, g_waiter{0}, g_error{0}, g_dialog{0}, g_proxy{0}, g_percent{0};
int g_answer = 1;
bool g_lastCancellable = true;
bool g_lastRetry = false;
std::string g_lastText;

void statusCallback(const std::string &text)
{
    ++g_status;
    g_lastText = text;
}
void waiterCallback(const std::string &)
{
    ++g_waiter;
}
void errorCallback(const std::string &)
{
    ++g_error;
}
int dialogCallback(const std::string &text, bool cancellable)
{
    ++g_dialog;
    g_lastText = text;
    g_lastCancellable = cancellable;
    return g_answer;
}
int proxyCallback(std::string &user, std::string &password, bool retry)
{
    ++g_proxy;
    g_lastRetry = retry;
    user = "Aladdin";
    password = "open sesame";
    return g_answer;
}
int percentCallback(int)
{
    ++g_percent;
    return 0;
}

void resetCounters()
{
    g_status = g_waiter = g_error = g_dialog = g_proxy = g_percent = 0;
    g_answer = 1;
}

class TestEngine : public vdMain
{
  public:
    using vdMain::CurFileInfo;
    using vdMain::m_allImagesFlagSet;
    using vdMain::m_checkFreeSpace;
    using vdMain::m_checksums;
    using vdMain::m_dialogCallback;
    using vdMain::m_files;
    using vdMain::m_firstImageOnly;
    using vdMain::m_imagesCount;
    using vdMain::m_installDir;
    using vdMain::m_loadedBytes;
    using vdMain::m_startTime;
    using vdMain::m_status;
    using vdMain::m_storedBytes;
    using vdMain::m_totalBytes;
    using vdMain::m_urls;

    TestEngine()
    {
        Init();
        m_urls.resize(1);
        std::strcpy(m_urls[0].host, "127.0.0.2");
        SetStatusCallback(statusCallback);
        SetWaiterCallback(waiterCallback);
        SetErrorCallback(errorCallback);
        SetDialogMesgFuncCallback(dialogCallback);
        SetProxyAuthCallback(proxyCallback);
        SetPercentCallback(percentCallback);
    }
    time_t Now() override { return now ? now : vdMain::Now(); }
    bool DiskFreeBytes(const std::string &, uint64_t &free) override
    {
        free = freeBytes;
        return true;
    }
    void setStatus(int statusClass, int message)
    {
        m_status.statusClass = statusClass;
        m_status.messageId = message;
    }
    time_t now = 0;
    uint64_t freeBytes = 1ull << 40;
};

// Runs f on an engine thread that is location 0's; false when the thread
// ended inside it.
bool onEngineThread(TestEngine &engine, std::function<void()> f)
{
    struct Work {
        TestEngine &engine;
        std::function<void()> f;
        bool returned = false;
    } work{engine, std::move(f)};
    auto *thread = new stdThread(
        [](void *arg) -> int {
            Work *w = static_cast<Work *>(arg);
            stdThread::PermitCancel(true);
            w->engine.m_urls[0].Thread = stdThread::self();
            w->f();
            w->returned = true;
            return 0;
        },
        &work);
    thread->start();
    WaitForSingleObject(thread->handle(), INFINITE);
    engine.m_urls[0].Thread = nullptr;
    delete thread;
    return work.returned;
}

std::string unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
            out += text[i + 1] == 'r' ? '\r' : '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(Status, MessagesAreTheTableOfTheirIds)
{
    const std::string fixture = ReadFile(FixturePath("engine_messages.txt"));
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = fixture.find('\n', start)) != std::string::npos) {
        lines.push_back(unescape(fixture.substr(start, end - start)));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), static_cast<size_t>(kEngineMessageCount));
    for (int id = 0; id < kEngineMessageCount; ++id)
        EXPECT_EQ(kEngineMessages[id], lines[id]) << id;

    TestEngine engine;
    vdFileInfo file;
    std::strcpy(file.name, "hdlist");
    engine.CurFileInfo = &file;
    engine.SetStatusMessage(kStatusWorking, 11);
    EXPECT_STREQ(engine.Status().text, "Downloading file hdlist...");
    EXPECT_EQ(engine.Status().params1, std::vector<std::string>{"hdlist"});
    engine.SetStatusMessage(0, 25);
    EXPECT_EQ(engine.Status().statusClass, kStatusWorking);
    EXPECT_TRUE(engine.Status().params1.empty());
}

TEST(Status, EventTable)
{
    enum : unsigned { S = 1, W = 2, E = 4 };
    struct Row {
        int event;
        int startClass;
        int statusClass, message; // -1: as before
        unsigned callbacks;
        bool ends;
        bool result;
    } rows[] = {
        {0, 1, 4, 0, E, true, true},       {1, 1, 1, 4, S, false, true},
        {2, 1, 1, 5, S, false, true},      {3, 1, 6, 6, E, true, true},
        {3, 2, 2, -1, 0, false, true},     {4, 1, 1, 7, S, false, true},
        {5, 1, 1, 8, S, false, true},      {6, 1, 6, 12, E, true, true},
        {6, 3, 3, -1, 0, false, true},     {8, 1, 1, 9, 0, false, true},
        {9, 1, 2, 27, 0, false, true},     {13, 1, 2, 27, 0, false, true},
        {45, 1, 2, 27, 0, false, true},    {10, 1, 2, 25, 0, false, true},
        {26, 1, 2, 25, 0, false, true},    {27, 1, 2, 25, 0, false, true},
        {11, 1, 2, 49, 0, false, true},    {12, 1, 2, 49, 0, false, true},
        {41, 1, 2, 49, 0, false, true},    {43, 1, 2, 49, 0, false, true},
        {14, 1, 3, 26, 0, false, true},    {55, 1, 3, 26, 0, false, true},
        {76, 1, 3, 26, 0, false, true},    {15, 1, 1, -1, 0, false, true},
        {20, 1, 1, -1, 0, false, true},    {32, 1, 1, -1, 0, false, true},
        {36, 1, 1, -1, 0, false, true},    {39, 1, 1, -1, 0, false, true},
        {16, 1, 4, 17, E, true, true},     {28, 1, 4, 17, E, true, true},
        {17, 1, 4, 18, E, true, true},     {33, 1, 4, 18, E, true, true},
        {18, 1, 4, 19, E, true, true},     {34, 1, 4, 19, E, true, true},
        {19, 1, 4, 20, E, true, true},     {35, 1, 4, 20, E, true, true},
        {21, 1, 1, 10, 0, false, true},    {22, 1, 6, 12, E, true, true},
        {23, 1, 4, 15, 0, false, true},    {24, 1, 4, 15, 0, false, true},
        {38, 1, 4, 15, 0, false, true},    {25, 1, 1, 11, 0, false, true},
        {49, 1, 1, 11, S, false, true},    {29, 1, 1, 22, W | S, false, true},
        {31, 1, 1, 24, W | E, true, true}, {37, 1, 4, 21, E, true, true},
        {40, 1, 1, 49, 0, false, true},    {44, 1, 1, 49, 0, false, true},
        {42, 1, 5, 36, E, true, true},     {46, 1, 1, 14, 0, false, true},
        {47, 1, 1, -1, 0, false, true},    {48, 1, 6, 12, 0, false, true},
        {50, 1, 1, -1, 0, false, true},    {50, 2, 2, -1, E, true, true},
        {51, 1, 1, 14, S, false, true},    {52, 1, 7, 49, 0, false, true},
        {53, 1, 3, 28, 0, false, true},    {54, 1, 3, 28, 0, false, true},
        {56, 1, 1, 29, S, false, true},    {57, 2, 2, -1, E, true, true},
        {58, 7, 7, -1, E, true, true},     {59, 1, 1, 32, S, false, true},
        {60, 1, 7, 49, S, false, true},    {61, 1, 1, 1, S, false, true},
        {62, 1, 2, 2, E, true, true},      {63, 1, 2, 3, E, true, true},
        {64, 1, 1, 33, S, false, true},    {65, 1, 1, -1, E, true, true},
        {66, 1, 1, 35, S, false, true},    {68, 1, 1, 38, S, false, true},
        {69, 1, 5, 37, E, true, true},     {70, 1, 1, 39, S, false, true},
        {71, 1, 1, 40, S, false, true},    {72, 1, 1, 41, S, false, true},
        {73, 1, 1, 42, S, false, true},    {74, 1, 4, 43, E, true, true},
        {77, 1, 1, 51, S, false, true},    {78, 1, 1, 45, 0, false, true},
        {79, 1, 1, 45, 0, false, true},    {80, 1, 1, 46, 0, false, true},
        {81, 1, 1, 47, 0, false, true},    {83, 1, 6, 50, 0, false, true},
        {83, 2, 2, -1, 0, false, true},    {85, 1, 6, 50, E, true, true},
        {7, 1, 4, 53, 0, false, false},    {67, 1, 4, 53, 0, false, false},
        {87, 1, 4, 53, 0, false, false},   {-1, 1, 4, 53, 0, false, false},
    };
    const char *dir = "status_events";
    CreateDirectoryA(dir, nullptr);
    for (const Row &row : rows) {
        TestEngine engine;
        std::strcpy(engine.m_installDir, dir);
        vdFileInfo file;
        std::strcpy(file.name, "merovia.img1");
        engine.CurFileInfo = &file;
        engine.setStatus(row.startClass, 7);
        resetCounters();
        bool result = false;
        const bool returned =
            onEngineThread(engine, [&] { result = engine.SetStatus(row.event, 0); });
        const std::string name =
            "event " + std::to_string(row.event) + " from class " + std::to_string(row.startClass);
        EXPECT_EQ(engine.Status().statusClass, row.statusClass) << name;
        const int message = row.message < 0 ? 7 : row.message;
        EXPECT_EQ(engine.Status().messageId, message) << name;
        std::string text = kEngineMessages[message];
        const size_t at = text.find("%s");
        if (at != std::string::npos && row.message >= 0) {
            text.replace(at, 2, "merovia.img1");
            EXPECT_EQ(engine.Status().params1, std::vector<std::string>{"merovia.img1"}) << name;
        }
        if (row.message >= 0) {
            EXPECT_EQ(engine.Status().text, text) << name;
        }
        EXPECT_EQ(g_status > 0, (row.callbacks & S) != 0) << name;
        EXPECT_EQ(g_waiter > 0, (row.callbacks & W) != 0) << name;
        EXPECT_EQ(g_error > 0, (row.callbacks & E) != 0) << name;
        EXPECT_EQ(!returned, row.ends) << name;
        if (returned) {
            EXPECT_EQ(result, row.result) << name;
        }
        // The caller's location is marked whenever the class is now 2 or 3.
        const bool marks = row.result && row.event != 83 && row.event != 47;
        EXPECT_EQ(engine.Locations()[0].NetErr, marks && row.statusClass == 2) << name;
        EXPECT_EQ(engine.Locations()[0].SrvErr, marks && row.statusClass == 3) << name;
    }
    RemoveDirectoryA(dir);

    // The waiter is called twice around a wait: 29 then 30 restores.
    TestEngine engine;
    engine.setStatus(1, 11);
    resetCounters();
    onEngineThread(engine, [&] {
        engine.SetStatus(29, 0);
        EXPECT_EQ(engine.Status().messageId, 22);
        engine.SetStatus(30, 0);
    });
    EXPECT_EQ(g_waiter, 2);
    EXPECT_EQ(engine.Status().messageId, 11);
    EXPECT_EQ(engine.Status().statusClass, 1);

    // Not from an engine thread: nothing.
    EXPECT_FALSE(engine.SetStatus(1, 0));
    EXPECT_EQ(engine.Status().messageId, 11);
}

TEST(Status, QuestionsAndTheirAnswers)
{
    struct Case {
        int event;
        int answer;
        bool ends;
        int checkFreeSpace, checksums; // after the answer
    } cases[] = {
        {82, 1, false, 0, 1}, {82, 0, true, 1, 1},  {82, -2, false, 1, 1}, {57, 1, false, 1, 0},
        {57, 0, true, 1, 1},  {58, 1, false, 1, 0}, {58, -5, false, 1, 1},
    };
    for (const Case &c : cases) {
        TestEngine engine;
        engine.m_checksums = 1;
        engine.m_urls[0].SrvErr = 1;
        engine.setStatus(1, 11);
        resetCounters();
        g_answer = c.answer;
        const bool returned = onEngineThread(engine, [&] { engine.SetStatus(c.event, 0); });
        const std::string name =
            "event " + std::to_string(c.event) + " answered " + std::to_string(c.answer);
        EXPECT_EQ(g_dialog, 1) << name;
        EXPECT_TRUE(g_lastCancellable) << name;
        EXPECT_EQ(!returned, c.ends) << name;
        EXPECT_EQ(engine.m_checkFreeSpace, c.checkFreeSpace) << name;
        EXPECT_EQ(engine.m_checksums, c.checksums) << name;
        if (c.event != 82 && c.answer == 1) {
            EXPECT_EQ(engine.m_urls[0].SrvErr, 0) << name;
        }
    }

    // The all-images question may not be cancelled; the second image's
    // question follows a "not found" message that names it.
    TestEngine engine;
    engine.m_files.resize(2);
    std::strcpy(engine.m_files[0].name, "merovia.img1");
    std::strcpy(engine.m_files[1].name, "merovia.img2");
    engine.m_files[0].image = engine.m_files[1].image = 1;
    engine.m_imagesCount = 2;
    engine.m_allImagesFlagSet = 1;
    engine.CurFileInfo = &engine.m_files[1];
    resetCounters();
    g_answer = 1;
    onEngineThread(engine, [&] { engine.SetStatus(86, 0); });
    EXPECT_FALSE(g_lastCancellable);
    EXPECT_EQ(engine.m_firstImageOnly, 0);
    engine.setStatus(3, 0);
    onEngineThread(engine, [&] {
        engine.SetStatus(53, 0); // "The file merovia.img2 has not been found..."
        engine.SetStatus(22, 0);
    });
    EXPECT_EQ(engine.Status().messageId, 52);
    EXPECT_EQ(engine.m_firstImageOnly, 1);
    EXPECT_EQ(engine.m_files[1].skipped, 1);

    // No question callback: yes.
    TestEngine silent;
    silent.SetDialogMesgFuncCallback(nullptr);
    silent.setStatus(1, 11);
    resetCounters();
    EXPECT_TRUE(onEngineThread(silent, [&] { silent.SetStatus(82, 0); }));
    EXPECT_EQ(silent.m_checkFreeSpace, 0);
}

TEST(Status, ProxyCredentialsOnEach407)
{
    TestEngine engine;
    engine.SetProxy("proxy.example.org", 3128, "", "");
    engine.setStatus(1, 11);
    resetCounters();
    bool returned = onEngineThread(engine, [&] {
        engine.SetStatus(75, 1);
        EXPECT_FALSE(g_lastRetry); // the first request asks afresh
        engine.SetStatus(75, 2);
        EXPECT_TRUE(g_lastRetry);
        EXPECT_FALSE(engine.SetStatus(75, 1)); // below the count: nothing
        engine.SetStatus(75, 3);
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(g_proxy, 2);
    EXPECT_EQ(engine.Status().messageId, 44);
    EXPECT_EQ(engine.Status().statusClass, 2);
    EXPECT_EQ(engine.ProxyAuthLine(),
              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");

    // A cancelled dialog ends the work through the error callback.
    TestEngine cancelled;
    cancelled.setStatus(1, 11);
    resetCounters();
    g_answer = 0;
    EXPECT_FALSE(onEngineThread(cancelled, [&] { cancelled.SetStatus(75, 0); }));
    EXPECT_EQ(g_error, 1);
}

TEST(Status, ProgressOnATestClock)
{
    TestEngine engine;
    engine.now = 1000;
    engine.ResetProgress(true);
    engine.AddToTotal(1000);
    resetCounters();
    // Bytes within the same second refresh nothing; the next second does.
    engine.ProgressDisplay(100, 0);
    EXPECT_EQ(g_percent, 1);
    engine.ProgressDisplay(100, 0);
    EXPECT_EQ(g_percent, 1);
    engine.now = 1001;
    engine.ProgressDisplay(795, 0);
    EXPECT_EQ(g_percent, 2);
    EXPECT_EQ(engine.Progress().position, 99); // 995 of 1000
    EXPECT_NEAR(engine.Progress().rateKBps, 995.0 / 1024, 1e-9);
    EXPECT_EQ(engine.Progress().seconds, 1);
    engine.now = 1002;
    engine.ProgressDisplay(5, 0);
    EXPECT_EQ(engine.Progress().position, 100);
    engine.ProgressDisplay(0, 600); // taken back
    EXPECT_EQ(engine.LoadedBytes(), 400u);
    EXPECT_EQ(engine.Progress().position, 40);
    EXPECT_EQ(engine.Progress().seconds, 3); // 600 to go at 200 B/s

    // Stored bytes that, with this run's, pass the total: loaded only.
    engine.m_storedBytes = 900;
    engine.now = 1010;
    engine.ProgressDisplay(0, 0);
    EXPECT_EQ(engine.Progress().position, 40);
}

TEST(Status, SpaceQuestionBelowOnePointOneTimesTheNeed)
{
    for (uint64_t freeMB : {100ull, 109ull, 111ull}) {
        TestEngine engine;
        engine.m_totalBytes = 100ull << 20;
        engine.freeBytes = freeMB << 20;
        engine.setStatus(1, 11);
        resetCounters();
        onEngineThread(engine, [&] { engine.CheckFreeSpace(); });
        const bool asked = freeMB < 110;
        EXPECT_EQ(g_dialog, asked ? 1 : 0) << freeMB;
        EXPECT_EQ(engine.SpaceNeededMB(), 110u) << freeMB;
        if (asked) {
            EXPECT_EQ(engine.Status().messageId, 13);
            EXPECT_EQ(engine.Status().params2,
                      (std::vector<std::string>{"110", std::to_string(110 - freeMB)}));
            EXPECT_NE(std::string(engine.Status().text).find("approximately 110Mb"),
                      std::string::npos);
        }
    }
}

} // namespace
