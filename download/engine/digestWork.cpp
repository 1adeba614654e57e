#include "digestWork.h"

#include <utility>

ThreadDigestWork::ThreadDigestWork(const stdThread *topThread, std::function<void()> stopEngine,
                                   std::function<void(uint32_t)> progress)
    : m_topThread(topThread), m_stopEngine(std::move(stopEngine)), m_progress(std::move(progress))
{
}

bool ThreadDigestWork::keepGoing()
{
    stdThread *self = stdThread::self();
    if (!self || !self->CancelRequested())
        return true;
    if (self == m_topThread) {
        if (m_stopEngine)
            m_stopEngine();
        return false;
    }
    stdThread::SelfCancel();
    return false;
}

void ThreadDigestWork::blockDone(uint32_t length)
{
    if (m_progress)
        m_progress(length);
}

void ThreadDigestWork::fileOpened()
{
    stdThread::PermitCancel(false);
}

void ThreadDigestWork::fileClosed()
{
    stdThread::PermitCancel(true);
}
