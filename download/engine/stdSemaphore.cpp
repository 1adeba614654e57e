#include "stdThread.h"

#include "vdLog.h"

namespace
{
const char kSource[] = "stdSemaphore.cpp";
}

stdSemaphore::stdSemaphore(int count) : m_count(count)
{
    m_handle = CreateSemaphoreA(nullptr, count, count, nullptr);
    if (!m_handle)
        vdLog(kSource, kLogAlways, "Error creating semaphore. (error %lu)", GetLastError());
}

stdSemaphore::~stdSemaphore()
{
    close();
}

void stdSemaphore::wait()
{
    if (m_handle)
        WaitForSingleObject(m_handle, INFINITE);
}

bool stdSemaphore::trywait(unsigned long seconds)
{
    return m_handle && WaitForSingleObject(m_handle, seconds * 1000) == WAIT_OBJECT_0;
}

void stdSemaphore::post()
{
    if (m_handle)
        ReleaseSemaphore(m_handle, 1, nullptr);
}

void stdSemaphore::close()
{
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
}
