// STAND-IN: see vdStandin.h.
#include "vdStandin.h"

#include "../vdMain.h"

#include <cstdio>
#include <mutex>

namespace
{
std::mutex g_lock;
std::vector<std::pair<int, unsigned long>> g_events;
} // namespace

std::vector<std::pair<int, unsigned long>> StandinEvents()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_events;
}

void ClearStandinEvents()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.clear();
}

bool vdMain::SetStatus(int event, unsigned long argument)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.emplace_back(event, argument);
    return true;
}

void vdMain::SetStatusMessage(int statusClass, int messageId)
{
    if (statusClass != 0)
        m_status.statusClass = statusClass;
    m_status.messageId = messageId;
    m_status.params1.clear();
    m_status.params2.clear();
    std::snprintf(m_status.text, sizeof m_status.text, "engine message %d", messageId);
}

int vdMain::StartInit()
{
    SetStatusMessage(kStatusFailed, 6);
    return 0;
}

int vdMain::StartDownloadProcess()
{
    SetStatusMessage(kStatusFailed, 12);
    return 0;
}

int vdMain::StartAssembleAndVerifyProcess()
{
    SetStatusMessage(kStatusFailed, 12);
    return 0;
}
