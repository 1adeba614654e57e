// Lets the MD5 helpers (md5.h) run on engine threads: cancellation is
// forbidden while a file is open, a cancel request is looked at before each
// block, and each block is reported as progress.
//
// On the engine's top thread a cancel request stops the engine (stopEngine)
// and the helper fails; any other engine thread ends itself there, its file
// closed by the unwinding.
#pragma once

#include "md5.h"
#include "stdThread.h"

#include <cstdint>
#include <functional>

class ThreadDigestWork : public Md5Work
{
  public:
    ThreadDigestWork(const stdThread *topThread, std::function<void()> stopEngine,
                     std::function<void(uint32_t)> progress);

    bool keepGoing() override;
    void blockDone(uint32_t length) override;
    void fileOpened() override;
    void fileClosed() override;

  private:
    const stdThread *m_topThread;
    std::function<void()> m_stopEngine;
    std::function<void(uint32_t)> m_progress;
};
