// Engine events, status messages, progress and the free-space check.
#include "vdMain.h"

#include "vdLog.h"
#include "vdProgress.h"

#include <cstring>

namespace
{

const char kSource[] = "vdStatus.cpp";

// Bits that one event can combine. The switch in SetStatus() only collects them; questions and
// proxy requests are then handled with the status lock held, the others after it is released.
enum Effect : unsigned {
    kS = 1,        // Status_callback
    kW = 2,        // Waiter_callback
    kE = 4,        // the end path
    kQ = 8,        // a question
    kP = 16,       // proxy credentials
    kRefresh = 32, // progress refresh
};

// Only the first match is replaced, so two calls in a row fill two equal placeholders from left to
// right. A text without the placeholder stays as it is.
void replaceFirst(std::string &text, const char *what, const std::string &with)
{
    size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, std::strlen(what), with);
}

} // namespace

// Builds the current status from a class and an entry of the message table. It takes no lock and
// calls no callback itself; SetStatus() does both around it.
void vdMain::SetStatusMessage(int statusClass, int messageId)
{
    if (messageId < 0 || messageId >= kEngineMessageCount)
        messageId = 53;
    // Class 0 keeps the class that is already set and changes only the message.
    if (statusClass != 0)
        m_status.statusClass = statusClass;
    m_status.params1.clear();
    m_status.params2.clear();
    m_status.messageId = messageId;
    std::string text = kEngineMessages[messageId];
    // CheckFreeSpace() has to store both MB figures before this message is set. With 700 needed
    // and 500 free the two placeholders become 700 and 200.
    if (messageId == 13 && statusClass == kStatusFatal) {
        const unsigned long lacking =
            m_spaceNeededMB > m_spaceFreeMB ? m_spaceNeededMB - m_spaceFreeMB : 0;
        replaceFirst(text, "%lu", std::to_string(m_spaceNeededMB));
        replaceFirst(text, "%lu", std::to_string(lacking));
        m_status.params2.push_back(std::to_string(m_spaceNeededMB));
        m_status.params2.push_back(std::to_string(lacking));
    } else if (text.find("%s") != std::string::npos) {
        // Without a current file the placeholder is filled with an empty name, so CurFileInfo may
        // be null here.
        const std::string name = CurFileInfo ? CurFileInfo->name : "";
        replaceFirst(text, "%s", name);
        m_status.params1.push_back(name);
    }
    SetMessage(text.c_str());
    vdLog(kSource, 2, "Status changed. Current status class: %i, Current status message:\n\t%s",
          m_status.statusClass, m_status.text);
}

// Finds the location whose transfer thread is the calling one. A thread that no location holds
// gets nullptr, and callers have to expect that.
Location *vdMain::CallerLocation()
{
    stdThread *self = stdThread::self();
    for (Location &location : m_urls)
        if (self && location.Thread == self)
            return &location;
    return nullptr;
}

// Turns an event into a new status, then runs the callbacks and, for an error, the end path. It
// returns false for a thread that is not the engine's own, for an unknown event and for an
// outdated proxy report. On the end path it may not return at all, because the calling thread is
// ended, so callers must not hold anything that only later code would release.
bool vdMain::SetStatus(int event, unsigned long argument)
{
    stdThread *self = stdThread::self();
    if (!self || !self->wrapped())
        return false;
    // A pending cancel is honoured before the lock is taken, and cancelling is then off while it
    // is held. A thread ended in between would leave the status lock taken for good.
    stdThread::TestSelfCancel();
    stdThread::PermitCancel(false);
    m_statusLock.enter();
    // Each way out has to pass here once. The lock goes first and cancelling comes back second, so
    // no cancel can strike while the lock is held.
    auto leave = [&] {
        m_statusLock.leave();
        stdThread::PermitCancel(true);
    };
    // 7 and 67 lie inside the range but have no meaning in the switch, so they are refused like
    // numbers outside it.
    if (event < 0 || event > 86 || event == 7 || event == 67) {
        SetStatusMessage(kStatusFatal, 53);
        leave();
        return false;
    }
    // Once the work has ended with a reported error, its status names that
    // error: later reports of the ending threads change nothing.
    if (m_errorReported && event != 47) {
        leave();
        return true;
    }
    // Read before the switch changes the class. General failure events use it to leave an earlier,
    // more exact error in place: event 3 after event 10 keeps message 25 and only refreshes the
    // progress.
    const bool working = m_status.statusClass == kStatusWorking;
    unsigned effect = 0;
    // Without a third argument the event is only recorded: the status changes, but no callback
    // hears of it.
    auto set = [&](int statusClass, int message, unsigned more = 0) {
        SetStatusMessage(statusClass, message);
        effect |= more;
    };
    switch (event) {
    case 0:
        set(4, 0, kE);
        break;
    case 1:
        set(1, 4, kS);
        break;
    case 2:
        set(1, 5, kS | kRefresh);
        break;
    case 3:
        if (working)
            set(6, 6, kE);
        effect |= kRefresh;
        break;
    case 4:
        set(1, 7, kS);
        break;
    case 5:
        set(1, 8, kS);
        break;
    case 6:
        if (working)
            set(6, 12, kE);
        break;
    case 8:
        set(1, 9);
        break;
    case 9:
    case 13:
    case 45:
        set(2, 27);
        break;
    case 10:
    case 26:
    case 27:
        set(2, 25);
        break;
    case 11:
    case 12:
    case 41:
    case 43:
        set(2, 49);
        break;
    case 14:
    case 55:
    case 76:
        set(3, 26);
        break;
    // Accepted events that leave both status and effects as they are.
    case 15:
    case 20:
    case 32:
    case 36:
    case 39:
        break;
    case 86:
        effect |= kQ;
        break;
    case 16:
    case 28:
        set(4, 17, kE);
        break;
    case 17:
    case 33:
        set(4, 18, kE);
        break;
    case 18:
    case 34:
        set(4, 19, kE);
        break;
    case 19:
    case 35:
        set(4, 20, kE);
        break;
    case 21:
        set(1, 10);
        break;
    case 22:
        // While work is going on this is a plain failure. Otherwise, if message 28 from event 53
        // or 54 stands and names a second image, the user is asked whether to go on with the first
        // image alone.
        if (working)
            set(6, 12, kE);
        else if (m_status.messageId == 28 && FindSecondImageFileNameInStatusMesg())
            set(1, 52, kQ);
        break;
    case 23:
    case 24:
    case 38:
        set(4, 15);
        break;
    case 25:
        set(1, 11);
        break;
    case 49:
        set(1, 11, kS);
        break;
    case 29:
        // Event 29 puts the present status aside and event 30 brings it back, so they must come in
        // pairs: a second 29 before the 30 would save the interim status over the real one.
        m_savedClass = m_status.statusClass;
        m_savedMessage = m_status.messageId;
        set(1, 22, kW | kS);
        break;
    case 30:
        set(m_savedClass, m_savedMessage, kW | kS);
        break;
    case 31:
        set(1, 24, kW | kE);
        break;
    case 37:
        set(4, 21, kE);
        break;
    case 40:
    case 44:
        set(1, 49);
        break;
    case 42:
        set(5, 36, kE);
        break;
    case 46:
        set(1, 14);
        break;
    case 47:
        // The lock is given up first because ProgressDisplay() can come back into SetStatus() with
        // event 82 when the disk is too small.
        leave();
        ProgressDisplay(argument, 0);
        return true;
    case 48:
        set(6, 12);
        break;
    case 50:
        // A failed file ends the work only if an error already stands as the status; while the
        // class is still working, the caller may go on.
        if (!working)
            effect |= kE;
        break;
    case 51:
        set(1, 14, kS);
        break;
    case 52:
        set(7, 49);
        break;
    case 53:
    case 54:
        set(3, 28);
        break;
    case 56:
        set(1, 29, kS);
        break;
    case 57:
    case 58:
        // After a network failure the checksum question would be pointless, so the work ends with
        // the error already set.
        if (m_status.statusClass == kStatusNetError || m_status.statusClass == kStatusUnreachable)
            effect |= kE;
        else
            set(3, event == 57 ? 30 : 31, kQ);
        break;
    case 59:
        set(1, 32, kS);
        break;
    case 60:
        set(7, 49, kRefresh | kS);
        break;
    case 61:
        set(1, 1, kS);
        break;
    case 62:
        set(2, 2, kE);
        break;
    case 63:
        set(2, 3, kE);
        break;
    case 64:
        set(1, 33, kS);
        break;
    case 65:
        // With the top thread forgotten, the end path neither waits nor calls Shutdown() for this
        // thread when an error callback exists. The message is left alone, so the error reported
        // is the one set before.
        m_topThread = nullptr;
        effect |= kE;
        break;
    case 66:
        m_topThread = nullptr;
        set(1, m_checksums ? 34 : 35, kRefresh | kS);
        break;
    case 68:
        set(1, 38, kS);
        break;
    case 69:
        set(5, 37, kE);
        break;
    // The four events map onto consecutive messages: 70 gives 39, 72 gives 41 and 73 gives 42.
    case 70:
    case 71:
    case 72:
    case 73:
        set(1, 39 + (event - 70), kS);
        break;
    case 74:
        set(4, 43, kE);
        break;
    case 75:
        // Keeps several threads from asking for the same refused credentials. If two threads both
        // report 0 while the count is 0, the first raises it to 1 and asks, and the second finds 0
        // < 1 and gets false. Arguments up to 2 lead to a request, 3 ends the work.
        if (argument < m_407count) {
            leave();
            return false;
        }
        ++m_407count;
        if (argument > 2) {
            vdLog(kSource, kLogAlways, "RFIP(): All authorization attemps are exhausted(%u)!",
                  static_cast<unsigned>(argument));
            set(2, 44, kE);
        } else
            set(1, 44, kP);
        break;
    case 77:
        set(1, 51, kS);
        break;
    case 78:
    case 79:
        set(1, 45);
        break;
    case 80:
        set(1, 46);
        break;
    case 81:
        set(1, 47);
        break;
    case 82:
        set(4, 13, kQ);
        break;
    case 83:
        // An error already set is kept; only a status still at work is replaced.
        if (working)
            SetStatusMessage(6, 50);
        m_topThread = nullptr;
        leave();
        ProgressDisplay(0, 0);
        return true;
    case 84:
        set(1, 48, kRefresh | kS);
        // Done before Status_callback runs further down, so the marker has been dealt with when
        // the user interface hears of the success.
        WriteFinishedMarker();
        m_topThread = nullptr;
        break;
    case 85:
        m_topThread = nullptr;
        set(6, 50, kE);
        break;
    }

    // Tests the status as it now stands, not the event, so an event that changed nothing also
    // marks the caller's location while such a class is set. StartDownloadProcess() later reads
    // NetErr to decide whether further files are worth trying.
    if (m_status.statusClass == kStatusNetError || m_status.statusClass == kStatusServerError) {
        for (size_t i = 0; i < m_urls.size(); ++i) {
            Location &location = m_urls[i];
            if (location.Thread != self)
                continue;
            vdLog(kSource, kLogDetail, "SetStatus(): located itself in m_urls[%i] (%lu).",
                  static_cast<int>(i), self->id());
            if (m_status.statusClass == kStatusNetError) {
                location.NetErr = 1;
                vdLog(kSource, kLogInfo, "SetStatus(): NetErr occured on location %s.",
                      location.host);
            } else {
                location.SrvErr = 1;
                vdLog(kSource, kLogInfo, "SetStatus(): SrvErr occured on location %s.",
                      location.host);
            }
        }
    }

    bool userBreak = false;
    // Copied under the lock, because the callbacks below run after its release, when another
    // thread may already have set a new text.
    const std::string text = m_status.text;
    if (m_shutdown && (effect & (kQ | kP))) {
        // While shutting down nobody is asked anything.
        leave();
        return true;
    }
    // The dialog runs with the status lock held. Other threads that report an event wait until it
    // is answered, so two questions never stand open together.
    if (effect & kQ) {
        if (self == m_topThread)
            m_topThreadWaits = 0;
        int answer = 1;
        if (m_dialogCallback)
            answer = m_dialogCallback(text, event != 86);
        else
            vdLog(
                kSource, kLogInfo,
                "\n\tCalling DialogMesgFunc_callback skipped, using default answer 'YES'; msg: %s",
                text.c_str());
        // 1 and above means yes, 0 and -1 mean no. Anything lower decides nothing: the settings
        // stay and the work goes on, so the same question can come again.
        if (answer >= -1) {
            switch (event) {
            case 22:
                if (answer < 1) {
                    vdLog(kSource, kLogInfo, "User decided to break the download");
                    userBreak = true;
                } else {
                    vdLog(kSource, kLogInfo,
                          "User decided to download only the first cd-rom image");
                    SetImagesChoice(true);
                }
                break;
            case 57:
            case 58:
                if (answer < 1) {
                    vdLog(kSource, kLogInfo,
                          "Download has been breaked by user due to md5sums warning");
                    userBreak = true;
                } else {
                    vdLog(kSource, kLogInfo, "User ignored 'md5sums warning' message, continuing");
                    // Later checksum steps see the setting as off; event 66, for example, then
                    // reports message 35 instead of 34.
                    m_checksums = 0;
                    for (Location &location : m_urls)
                        location.SrvErr = 0;
                }
                break;
            case 82:
                if (answer < 1) {
                    vdLog(kSource, kLogInfo,
                          "Download has been breaked by user due to 'space needed' question");
                    userBreak = true;
                } else {
                    vdLog(kSource, kLogInfo, "User ignored 'space needed' question, continuing");
                    // Makes CheckFreeSpace() return at once from now on, so the user is not asked
                    // again at the next progress display.
                    m_checkFreeSpace = 0;
                }
                break;
            case 86:
                if (answer < 1) {
                    // Here a no does not break the work; it only limits it to the first image.
                    SetImagesChoice(true);
                } else {
                    vdLog(kSource, kLogInfo,
                          "User decided to download all the cd-roms available (%u images)",
                          static_cast<unsigned>(m_imagesCount));
                    SetImagesChoice(false);
                }
                break;
            }
        }
        // A refusal by the user takes the end path, and further down it ends the thread even when
        // m_endThreadOnError is off.
        if (userBreak)
            effect |= kE;
    }
    if (effect & kP) {
        std::string user, password;
        // Set once an earlier request was answered, so the first one asks
        // for credentials afresh and the next ones say the last were wrong.
        const bool retry = m_407answered != 0;
        // Without new credentials the work ends as the third refused answer
        // does, not as a success.
        auto refuse = [&] {
            SetStatusMessage(kStatusNetError, 44);
            effect |= kE;
        };
        if (!m_proxyAuthCallback) {
            vdLog(kSource, kLogInfo,
                  "\n\tCalling ProxyAuth_callback skipped, calling error callback instead; msg: "
                  "%s",
                  text.c_str());
            refuse();
        } else if (m_proxyAuthCallback(user, password, retry) < 1) {
            vdLog(kSource, kLogInfo,
                  "Calling error_callbacks due to user canceled username/password dialog.");
            refuse();
        } else {
            // Counted only for credentials really given, so a cancelled dialog does not turn the
            // next request into a retry.
            ++m_407answered;
            SetProxy(m_proxyHost, m_proxyPort, user, password);
        }
    }
    // From here on the thread can be cancelled again, and callbacks may cause new events without
    // meeting a lock held by this thread.
    leave();

    if (effect & kS) {
        if (m_statusCallback)
            m_statusCallback(text);
        else
            vdLog(kSource, kLogDetail, "\n\tCalling Status_callback is skipped");
    }
    if (effect & kW) {
        if (m_waiterCallback)
            m_waiterCallback(text);
        else
            vdLog(kSource, kLogDetail, "\n\tCalling Waiter_callback is skipped");
    }
    if (effect & kRefresh)
        ProgressDisplay(0, 0);
    if (!(effect & kE))
        return true;

    // The end path.
    ProgressDisplay(0, 0);
    if (m_errorCallback) {
        // Set before the callback, so that reports arriving from other threads while it runs no
        // longer change the status it was given.
        m_errorReported = 1;
        m_errorCallback(text);
    }
    // With thread ending switched off, the caller gets control back after an error and must cope
    // with it, unless the user broke off the work.
    if (!m_endThreadOnError && !userBreak)
        return true;
    vdLog(kSource, kLogInfo, "Killing this thread...");
    // Without an error callback nobody outside learns of the failure, so the engine shuts itself
    // down. With one, only the top thread waits or shuts down; a transfer thread just ends.
    if (!m_errorCallback) {
        Shutdown();
    } else if (self == m_topThread) {
        vdLog(kSource, kLogInfo, "Thread called SetStatus() is detected as top(%lu)...",
              self->id());
        if (m_waitMode) {
            vdLog(kSource, kLogInfo, "Waiting for external shutdown...");
            m_topThreadWaits = 1;
            // m_shutdown has to be set by another thread, because this one does nothing but look
            // at it every 50 ms.
            while (!m_shutdown)
                Sleep(50);
            stdThread::TestSelfCancel();
        } else {
            Shutdown();
        }
    }
    vdLog(kSource, kLogInfo, "Thread called SetStatus() is going to exit...");
    stdThread::exit(0);
    return true;
}

// Progress while file information is gathered, measured in files and not in bytes: index 3 of 12
// files shows 25. Threads may finish out of order, so an index not above the highest one seen is
// dropped and the display never runs backwards. After a reset, index 0 is dropped too.
void vdMain::UpdateInformationProgress(unsigned index, uint64_t bytes)
{
    if (m_shutdown || index <= m_highestInfoIndex)
        return;
    m_highestInfoIndex = index;
    m_totalBytes = bytes;
    m_progress.totalKB = static_cast<double>(bytes) / 1024;
    m_progress.loadedKB = m_progress.totalKB;
    m_progress.position = m_files.empty() ? 0 : static_cast<int32_t>(index * 100 / m_files.size());
    vdLog(kSource, kLogDetail, "Calling Percent_callback with pos = %i", m_progress.position);
    if (m_percentCallback)
        m_percentCallback(m_progress.position);
}

// Clears the counters before a new stage. Both top threads that call it here pass false, which
// keeps m_allocatedBytes, the disk space CheckFreeSpace() counts as already taken.
void vdMain::ResetProgress(bool all)
{
    stdLock guard(m_progressLock);
    m_loadedBytes = m_storedBytes = 0;
    m_totalBytes = 0;
    if (all)
        m_allocatedBytes = 0;
    m_startTime = Now();
    // Zero makes the next ProgressDisplay() show at once, whatever the time.
    m_lastDisplay = 0;
    m_highestInfoIndex = 0;
    m_progress = ProgressRecord{};
    for (Location &location : m_urls) {
        location.bytes = 0;
        // With no samples left the old IntegralRate gets weight 0 at the next sample, so it needs
        // no clearing. PeakRate survives the reset.
        location.samples = 0;
        location.firstSample = location.lastSample = 0;
    }
}

// The remote sizes must be known before this runs. Skipped files and those whose information
// failed are left out, because their bytes would never arrive.
void vdMain::SetTotalFromFiles()
{
    stdLock guard(m_progressLock);
    m_totalBytes = 0;
    for (const vdFileInfo &file : m_files)
        if (!file.skipped && file.status != kFileInfoError)
            m_totalBytes += file.remoteSize;
}

void vdMain::AddToTotal(uint64_t bytes)
{
    stdLock guard(m_progressLock);
    m_totalBytes += bytes;
}

// Counts the parts already done as stored bytes; the total itself is not touched. The sizes are
// added to what is there, so a second call for the same parts would count them twice.
void vdMain::SetTotalFromParts()
{
    stdLock guard(m_progressLock);
    for (const FilePart &part : m_file_parts)
        if (part.Done)
            m_storedBytes += part.SizeOfPart;
}

// Adds received bytes, takes back those that no longer count, and refreshes the overall figures
// and the calling thread's location. With 0 bytes it is a pure refresh. It returns false for a
// caller without a location, otherwise true or the result of the space check.
bool vdMain::ProgressDisplay(uint64_t bytes, uint64_t correction)
{
    bool refreshed = false;
    {
        stdLock guard(m_progressLock);
        m_loadedBytes += bytes;
        if (correction) {
            // Takes from the loaded bytes first and then from the stored ones, never below zero,
            // as the counters are unsigned. With 100 loaded and 50 stored, a correction of 120
            // leaves 0 and 30; 150 or more clears both.
            if (correction >= m_loadedBytes + m_storedBytes) {
                m_loadedBytes = m_storedBytes = 0;
            } else if (correction > m_loadedBytes) {
                m_storedBytes -= correction - m_loadedBytes;
                m_loadedBytes = 0;
            } else {
                m_loadedBytes -= correction;
            }
        }
        // No percentage exists without a total. The bytes stay counted and show up once the total
        // is set.
        if (m_totalBytes == 0) {
            vdLog(kSource, kLogDetail, "Calling Initial Percent_callback");
            if (m_percentCallback)
                m_percentCallback(0);
            return true;
        }
        const time_t now = Now();
        // Now() counts whole seconds, so the display is renewed at most once per second however
        // many blocks arrive. A call with 0 bytes always gets through.
        if (difftime(now, m_lastDisplay) > 0.33 || bytes == 0) {
            const ProgressFigures f = ComputeProgress(m_totalBytes, m_loadedBytes, m_storedBytes,
                                                      difftime(now, m_startTime));
            m_lastDisplay = now;
            m_progress.position = f.position;
            m_progress.totalKB = static_cast<double>(m_totalBytes) / 1024;
            m_progress.loadedKB = static_cast<double>(f.counted) / 1024;
            m_progress.rateKBps = f.rate / 1024;
            // 3725 seconds left become 1 hour, 2 minutes and 5 seconds.
            m_progress.hours = static_cast<int32_t>(f.secondsLeft / 3600);
            m_progress.minutes = static_cast<int32_t>(f.secondsLeft / 60 % 60);
            m_progress.seconds = static_cast<int32_t>(f.secondsLeft % 60);
            refreshed = true;
            // Called with m_progressLock held, so a slow callback holds up the other threads that
            // report progress.
            if (m_percentCallback)
                m_percentCallback(f.position);
        }
    }
    // The lock is no longer held here; the record changed below is the one belonging to the
    // calling thread.
    Location *location = CallerLocation();
    if (!location) {
        vdLog(kSource, kLogDetail,
              "locations-based part of ProgressDisplay() disabled: CurLocation = NULL.");
        return false;
    }
    const time_t now = Now();
    location->bytes += static_cast<uint32_t>(bytes);
    if (location->firstSample == 0)
        location->firstSample = now;
    if (difftime(now, location->lastSample) >= 1) {
        const double seconds = difftime(now, location->firstSample);
        // The average in KB per second since the first sample, not the speed of the last second.
        // The very first sample has no time behind it and is entered as 1 instead of dividing by
        // zero.
        location->curRate = seconds > 0 ? location->bytes / seconds / 1024 : 1;
        if (location->curRate > location->PeakRate)
            location->PeakRate = location->curRate;
        // Running mean of the samples: 40 over three samples followed by 80 gives (120 + 80) / 4 =
        // 50.
        location->IntegralRate = (location->IntegralRate * location->samples + location->curRate) /
                                 (location->samples + 1);
        ++location->samples;
        location->lastSample = now;
        location->Changed = 1;
    }
    // Only a display that received bytes looks at the disk: a refresh on an
    // error's way out asks no space question.
    if (refreshed && bytes > 0)
        return CheckFreeSpace();
    return true;
}

time_t vdMain::Now()
{
    return time(nullptr);
}

// Gives the free bytes of a drive root such as "C:\"; freeBytes is left unchanged when false is
// returned.
bool vdMain::DiskFreeBytes(const std::string &root, uint64_t &freeBytes)
{
    using FreeSpaceEx = BOOL(WINAPI *)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    // Looked up at run time, so the program still starts on a Windows whose kernel32 lacks the
    // newer call. The handle is not counted and needs no release.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FreeSpaceEx ex = kernel ? reinterpret_cast<FreeSpaceEx>(reinterpret_cast<void *>(
                                  GetProcAddress(kernel, "GetDiskFreeSpaceExA")))
                            : nullptr;
    if (ex) {
        ULARGE_INTEGER available, total, free;
        if (!ex(root.c_str(), &available, &total, &free))
            return false;
        // The amount open to this user, which a disk quota can make smaller than the free space of
        // the volume.
        freeBytes = available.QuadPart;
        return true;
    }
    vdLog(kSource, kLogInfo, "Old GetDiskFreeSpace() has been used");
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                           &clusters))
        return false;
    // The cast comes first so that the product is formed in 64 bits: 2,000,000 clusters of 8
    // sectors of 512 bytes are 8,192,000,000 bytes, too many for 32.
    freeBytes = static_cast<uint64_t>(freeClusters) * sectorsPerCluster * bytesPerSector;
    return true;
}

// Compares what is still to be written with the free space and asks through event 82 if it does
// not fit. True also stands for a check that is off or impossible. A no from the user ends the
// calling thread inside SetStatus().
bool vdMain::CheckFreeSpace()
{
    if (!m_checkFreeSpace)
        return true;
    // Space already allocated is gone from the free figure, so it must not be asked for twice; the
    // test keeps the unsigned difference from wrapping.
    uint64_t lacking = m_totalBytes > m_allocatedBytes ? m_totalBytes - m_allocatedBytes : 0;
    // Sub-images are cut out while the image stays whole, so they need room of their own.
    for (const vdFileInfo &file : m_files)
        if (!file.skipped)
            for (const SubImage &sub : file.subImages)
                lacking += sub.size;
    // In MB with a tenth added as reserve: 1000 MB lacking asks for 1100.
    const double needed = static_cast<double>(lacking) / 1048576 * 1.1;
    const std::string root = std::string(m_installDir).substr(0, 2) + "\\";
    uint64_t freeBytes = 0;
    if (!DiskFreeBytes(root, freeBytes)) {
        vdLog(kSource, kLogInfo, "CheckFreeSpace(): free space of %s unknown, check off",
              root.c_str());
        // Stays off for the later displays too, so a drive that cannot be read is tried only once.
        m_checkFreeSpace = 0;
        return true;
    }
    // Rounded down for the message text only; the comparison below uses the unrounded values.
    m_spaceNeededMB = static_cast<unsigned long>(needed);
    m_spaceFreeMB = static_cast<unsigned long>(freeBytes / 1048576);
    vdLog(kSource, kLogInfo, "CheckFreeSpace(): Mb_SpaceNeeded=%lu, Mb_FreeSpaceLeft=%lu",
          m_spaceNeededMB, m_spaceFreeMB);
    if (static_cast<double>(freeBytes) / 1048576 < needed)
        return SetStatus(82, 0);
    return true;
}
