// The scheduler's choices on part arrays and locations made by hand: how a
// file is cut, which location gets the next work, which one loses its part,
// how chains are built, and how a thread's end settles its chain.
#include "engine/vdMain.h"

#include "merovia/eventually.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

class Board : public vdMain
{
  public:
    using vdMain::BuildChain;
    using vdMain::ComposeParts;
    using vdMain::FastestLocation;
    using vdMain::m_file_parts;
    using vdMain::m_urls;
    using vdMain::SettleEndingThread;

    // size bytes cut at partSize.
    void cut(uint32_t size, uint32_t partSize)
    {
        file = vdFileInfo{};
        std::strcpy(file.name, "f.iso");
        file.remoteSize = size;
        ComposeParts(file, partSize);
    }
    // Locations given by their rates; a negative rate marks one busy.
    void mirrors(std::initializer_list<double> rates)
    {
        m_urls.clear();
        for (double rate : rates) {
            Location l;
            std::snprintf(l.host, sizeof l.host, "m%u", static_cast<unsigned>(m_urls.size()));
            l.IntegralRate = rate < 0 ? -rate : rate;
            l.Busy = rate < 0;
            m_urls.push_back(l);
        }
    }
    vdFileInfo file;
};

TEST(Scheduler, PartsOfAFile)
{
    struct Case {
        uint32_t size, partSize, parts, last;
    } cases[] = {{3 * 102400, 102400, 3, 102400},
                 {3 * 102400 + 1, 102400, 4, 1},
                 {102400, 102400, 1, 102400},
                 {50, 102400, 1, 50}};
    for (const Case &c : cases) {
        Board b;
        b.cut(c.size, c.partSize);
        ASSERT_EQ(b.Parts().size(), c.parts) << c.size;
        EXPECT_EQ(b.Parts().back().SizeOfPart, c.last) << c.size;
        EXPECT_EQ(b.Parts().back().Size, c.last) << c.size;
        EXPECT_EQ(b.Parts().back().RangeBegin, (c.parts - 1) * c.partSize) << c.size;
        EXPECT_STREQ(b.Parts()[0].Name, "f.iso");
    }
}

TEST(Scheduler, ChooseLocation)
{
    struct Case {
        const char *what;
        std::initializer_list<double> rates;
        int fastest;
        int chosen; // -1 none
    } cases[] = {
        {"all rates 0: the fastest when free", {0, 0, 0}, 1, 1},
        {"any rate beats the later zeros", {0, 2, 0, 0}, 1, 1},
        {"all busy but zeros: the last zero", {-5, 0, 0}, 0, 2},
        {"the highest rate", {3, 9, 4}, 0, 1},
        {"equal rates: the later", {4, 4, 1}, 2, 1},
        {"busy ones are not chosen", {-9, 2, -8}, 0, 1},
        {"all busy: none", {-1, -2}, 0, -1},
    };
    for (const Case &c : cases) {
        Board b;
        b.mirrors(c.rates);
        b.FastestLocation = c.fastest;
        Location *l = b.ChooseLocation();
        EXPECT_EQ(l ? static_cast<int>(l - &b.m_urls[0]) : -1, c.chosen) << c.what;
    }
    // A mirror with a server error or one that was killed is passed over.
    Board b;
    b.mirrors({7, 9, 2});
    b.m_urls[1].SrvErr = 1;
    b.m_urls[0].Killed = 1;
    b.FastestLocation = 1;
    EXPECT_EQ(b.ChooseLocation(), &b.m_urls[2]);
    // A fastest one without a rate but with a network error is passed over.
    b.mirrors({0, 0, 0});
    b.m_urls[1].NetErr = 1;
    EXPECT_EQ(b.ChooseLocation(), &b.m_urls[2]);
}

TEST(Scheduler, WorstIsSlowAndRunning)
{
    struct Case {
        const char *what;
        std::initializer_list<double> rates; // negative: running
        int best, worst;
    } cases[] = {
        {"below 70 percent", {-10, -6, -9}, 0, 1},
        {"the slowest of several", {-10, -6, -2}, 0, 2},
        {"none slow enough", {-10, -8, -9}, 0, -1},
        {"an idle slow one is left alone", {-10, 1, -9}, 0, -1},
        {"never the best itself", {-1}, 0, -1},
    };
    for (const Case &c : cases) {
        Board b;
        b.mirrors(c.rates);
        Location *w = b.Worst(&b.m_urls[c.best]);
        EXPECT_EQ(w ? static_cast<int>(w - &b.m_urls[0]) : -1, c.worst) << c.what;
    }
    // A running mirror with no rate yet is slow.
    Board b;
    b.mirrors({-10, 0, -9});
    b.m_urls[1].Busy = 1;
    EXPECT_EQ(b.Worst(&b.m_urls[0]), &b.m_urls[1]);
}

TEST(Scheduler, Chains)
{
    const uint32_t P = 102400;
    {
        // A fast mirror grows its block by every part it takes, up to 100
        // times its block before.
        Board b;
        b.cut(300 * P, P);
        b.mirrors({1000});
        Location &m = b.m_urls[0];
        m.PeakRate = 1000;
        m.BlockSize = P;
        b.BuildChain(&b.m_file_parts[0], &m);
        const FilePart &head = b.Parts()[0];
        EXPECT_EQ(head.Chained, 1);
        EXPECT_EQ(head.Size, 100 * P);
        EXPECT_EQ(m.PrevBlockSize, P);
        EXPECT_EQ(m.BlockSize, 100 * P);
        EXPECT_EQ(b.Parts()[99].InProgress, 1);
        EXPECT_EQ(b.Parts()[99].Size, 0u);
        EXPECT_EQ(b.Parts()[100].InProgress, 0);
    }
    {
        // A slow one gets a chain just longer than its block.
        Board b;
        b.cut(10 * P, P);
        b.mirrors({1});
        Location &m = b.m_urls[0];
        m.PeakRate = 0.5;
        m.BlockSize = 2 * P;
        b.m_file_parts[0].Done = 1;
        b.BuildChain(&b.m_file_parts[1], &m);
        EXPECT_EQ(b.Parts()[1].Size, 3 * P);
        EXPECT_EQ(m.BlockSize, 2 * P);
        EXPECT_EQ(b.Parts()[4].InProgress, 0);
    }
    {
        // No chain over a gap; a part without a free neighbour is no chain.
        Board b;
        b.cut(6 * P, P);
        b.mirrors({1});
        b.m_urls[0].BlockSize = 4 * P;
        b.m_file_parts[0].Done = 1;
        b.m_file_parts[3].Done = 1;
        b.BuildChain(&b.m_file_parts[1], &b.m_urls[0]);
        EXPECT_EQ(b.Parts()[1].Size, 2 * P);
        EXPECT_EQ(b.Parts()[4].InProgress, 0);
        b.m_file_parts[4].InProgress = 1;
        b.BuildChain(&b.m_file_parts[5], &b.m_urls[0]);
        EXPECT_EQ(b.Parts()[5].Chained, 0);
        EXPECT_EQ(b.Parts()[5].InChain, 0);
        EXPECT_EQ(b.Parts()[5].Size, P);
    }
}

TEST(Scheduler, AChainAtOffsetZeroEndsDoneOrFree)
{
    // A chain of parts 0..3 whose thread got parts 0 and 1 before it failed:
    // those two end done, the others free, and part 4 (no member) untouched.
    const uint32_t P = 102400;
    Board b;
    b.cut(6 * P, P);
    b.mirrors({1000});
    b.m_urls[0].PeakRate = 0.01;
    b.m_urls[0].BlockSize = 3 * P;
    b.BuildChain(&b.m_file_parts[0], &b.m_urls[0]);
    ASSERT_EQ(b.Parts()[0].Size, 4 * P);
    b.m_file_parts[4].InProgress = 1; // another thread's
    b.m_file_parts[0].StoredSize = b.m_file_parts[1].StoredSize = P;
    b.m_file_parts[2].SizeLoaded = 7;
    stdThread *thread = reinterpret_cast<stdThread *>(&b); // only compared
    b.m_file_parts[0].Thread = thread;
    b.m_urls[0].Thread = thread;
    b.m_urls[0].Busy = 1;
    b.m_urls[0].CurPart = &b.m_file_parts[0];
    const unsigned char finished = 1;
    stdCancelFrame frame{thread, &b, &finished};
    b.SettleEndingThread(&frame);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(b.Parts()[k].InProgress, 0) << k;
        EXPECT_EQ(b.Parts()[k].Done, k < 2 ? 1 : 0) << k;
        EXPECT_EQ(b.Parts()[k].Size, k < 2 ? 0 : P) << k;
    }
    EXPECT_EQ(b.Parts()[4].InProgress, 1);
    EXPECT_EQ(b.m_urls[0].Busy, 0);
    EXPECT_EQ(b.Parts()[0].Thread, nullptr);
}

// The scheduler itself with transfer threads that only say where they were
// started; the test ends them.
class Wave : public Board
{
  public:
    void StartPartThread(unsigned char) override
    {
        {
            stdLock parts(m_partsLock);
            CurFilePart->InProgress = 1;
            CurFilePart->Location = CurLocation;
            CurLocation->Busy = 1;
            CurLocation->CurPart = CurFilePart;
            std::lock_guard<std::mutex> guard(m_lock);
            m_starts.emplace_back(static_cast<int>(CurLocation - &m_urls[0]), CurFilePart->Index);
        }
        m_curLocationLock.leave();
        m_curFileLock.leave();
        m_curPartLock.leave();
    }
    // The thread on part k ends with the part done.
    void finish(size_t k)
    {
        {
            stdLock parts(m_partsLock);
            FilePart &p = m_file_parts[k];
            p.Done = 1;
            p.InProgress = 0;
            p.Size = 0;
            p.StoredSize = p.SizeOfPart;
            p.Location->Busy = 0;
            p.Location->CurPart = nullptr;
            p.Location = nullptr;
        }
        m_DownloadSemaphore->post();
    }
    std::vector<std::pair<int, int>> starts()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_starts;
    }
    bool run()
    {
        m_curFileLock.enter();
        CurFileInfo = &file;
        return RunConcurentLogic(102400);
    }

  private:
    std::mutex m_lock;
    std::vector<std::pair<int, int>> m_starts;
};

TEST(Scheduler, FirstWaveStartsOneThreadPerUsableMirror)
{
    // Five parts and two usable mirrors out of three: two threads start on
    // parts 0 and 1, and every further part waits for a thread to end.
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    const std::string dir = std::string(cwd) + "\\wave_test";
    CreateDirectoryA(dir.c_str(), nullptr);
    DeleteFileA((dir + "\\f.iso").c_str());
    DeleteFileA((dir + "\\.f.iso.map").c_str());
    Wave w;
    ASSERT_TRUE(w.SetInstallDir(dir));
    w.mirrors({0, 0, 0});
    w.m_urls[0].NetErr = 1; // also the fastest: it is passed over
    w.file = vdFileInfo{};
    std::strcpy(w.file.name, "f.iso");
    w.file.remoteSize = 5 * 102400;
    bool result = false;
    std::pair<Wave *, bool *> job(&w, &result);
    stdThread *scheduler = new stdThread(
        [](void *arg) -> int {
            auto *p = static_cast<std::pair<Wave *, bool *> *>(arg);
            *p->second = p->first->run();
            return 0;
        },
        &job);
    scheduler->start();
    auto startsAre = [&](size_t n) {
        return merovia::eventually([&] { return w.starts().size() >= n; }, 30) &&
               w.starts().size() == n;
    };
    ASSERT_TRUE(startsAre(2));
    EXPECT_EQ(w.starts()[0], std::make_pair(1, 0));
    EXPECT_EQ(w.starts()[1], std::make_pair(2, 1));
    // Each end hands the next free part to the mirror let go.
    const std::pair<int, int> next[] = {{1, 2}, {2, 3}, {1, 4}};
    for (size_t k = 0; k < 3; ++k) {
        w.finish(k);
        ASSERT_TRUE(startsAre(3 + k)) << k;
        EXPECT_EQ(w.starts()[2 + k], next[k]) << k;
    }
    w.finish(3);
    w.finish(4);
    scheduler->join(nullptr);
    EXPECT_TRUE(result);
    EXPECT_EQ(w.starts().size(), 5u);
}

} // namespace
