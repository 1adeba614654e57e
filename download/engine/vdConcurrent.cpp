// The scheduler of a large file fetched from several locations at once: the
// file is cut into parts, every location runs one transfer thread on a part
// or a chain of contiguous parts, fast locations get growing chains and a
// location much slower than the best one loses its part to it.
#include "vdMain.h"

#include "vdLog.h"
#include "vdText.h"

#include <cstring>

namespace
{

const char kSource[] = "vdConcurent.cpp";

// A fast location's block grows up to this many times its size before the
// growth began.
const uint32_t kBlockGrowth = 100;
// Worst() takes locations below this share of the best one's rate.
const double kSlowShare = 0.7;
// The tail waits at most this long for a thread to end.
const unsigned long kTailWaitSeconds = 5;

} // namespace

::Location *vdMain::ChooseLocation()
{
    stdLock guard(m_partsLock);
    ::Location *F = FastestLocation >= 0 && FastestLocation < static_cast<int>(m_urls.size())
                        ? &m_urls[FastestLocation]
                        : nullptr;
    // A fastest location with a network error would be chosen, refused by
    // the tail and chosen again for ever, while the others stand idle.
    if (F && !F->Busy && F->IntegralRate == 0 && !F->SrvErr && !F->NetErr) {
        vdLog(kSource, kLogDetail, "selection's first chance used: best location is set to %s",
              F->host);
        return F;
    }
    ::Location *best = nullptr;
    for (::Location &location : m_urls) {
        if (location.Busy || location.Killed || location.SrvErr || location.NetErr)
            continue;
        if (!best || location.IntegralRate >= best->IntegralRate)
            best = &location;
    }
    if (best && best->IntegralRate != 0)
        return best;
    if (F && !F->Busy && !F->NetErr && !F->SrvErr) {
        vdLog(kSource, kLogDetail, "selection's last chance used: best location is set to %s",
              F->host);
        return F;
    }
    return best;
}

::Location *vdMain::Worst(::Location *best)
{
    if (!best)
        return nullptr;
    stdLock guard(m_partsLock);
    double threshold = best->IntegralRate;
    ::Location *worst = nullptr;
    for (::Location &location : m_urls) {
        if (&location == best || !location.Busy || location.NetErr || location.SrvErr ||
            location.Killed)
            continue;
        if (location.IntegralRate == 0 || location.IntegralRate < kSlowShare * threshold) {
            worst = &location;
            threshold = location.IntegralRate;
            vdLog(kSource, kLogDetail, "Worst(): found location: %s, criteria = %0.2f IntegralRate",
                  location.host, threshold);
        }
    }
    return worst;
}

FilePart *vdMain::FindFreePart()
{
    stdLock guard(m_partsLock);
    for (FilePart &part : m_file_parts)
        if (!part.InProgress && !part.Done) {
            vdLog(kSource, kLogThread, "RF(): fp to do found: '%s'", part.Name);
            return &part;
        }
    return nullptr;
}

FilePart *vdMain::FindUnfinishedPart()
{
    stdLock guard(m_partsLock);
    for (FilePart &part : m_file_parts)
        if (!part.Done) {
            vdLog(kSource, kLogThread, "RF(): fp to break found: '%s'", part.Name);
            return &part;
        }
    return nullptr;
}

bool vdMain::AllPartsDone()
{
    stdLock guard(m_partsLock);
    for (size_t i = 0; i < m_file_parts.size(); ++i) {
        const FilePart &part = m_file_parts[i];
        if (part.Done)
            continue;
        vdLog(kSource, kLogDetail, "part[%u] isn't done: RB=%lu, S=%lu, LS=%lu, SL=%lu",
              static_cast<unsigned>(i), static_cast<unsigned long>(part.RangeBegin),
              static_cast<unsigned long>(part.Size), static_cast<unsigned long>(part.StoredSize),
              static_cast<unsigned long>(part.SizeLoaded));
        vdLog(kSource, kLogDetail, "\tDone=%u, InProgress=%u", part.Done, part.InProgress);
        return false;
    }
    return true;
}

void vdMain::ComposeParts(const vdFileInfo &file, uint32_t partSize)
{
    const uint32_t size = file.remoteSize;
    uint32_t count = partSize ? size / partSize : 0;
    vdLog(kSource, kLogDetail, "RCL(): length = %i, FileSize = %i, m_PartSize = %i",
          static_cast<int>(count), static_cast<int>(size), static_cast<int>(partSize));
    if (count == 0)
        count = 1;
    if (static_cast<uint64_t>(partSize) * count < size)
        ++count;
    vdLog(kSource, kLogDetail, "RCL(): Finally length = %i", static_cast<int>(count));
    vdLog(kSource, kLogDetail, "RCL(): count = %i", static_cast<int>(count));
    stdLock guard(m_partsLock);
    m_file_parts.assign(count, FilePart{});
    vdLog(kSource, kLogDetail, "RCL(): Composing parts array with SizeOfPart = %u...", partSize);
    m_nominalPartSize = partSize;
    for (uint32_t k = 0; k < count; ++k) {
        FilePart &part = m_file_parts[k];
        CopyField(part.Name, file.name);
        part.Index = static_cast<int32_t>(k);
        part.RangeBegin = k * partSize;
        part.SizeOfPart = part.Size =
            part.RangeBegin < size ? std::min(partSize, size - part.RangeBegin) : 0;
        vdLog(kSource, kLogThread, "RCL(): part(%i) info: name = '%s', RangeBegin = %i, Size = %i",
              static_cast<int>(k), part.Name, static_cast<int>(part.RangeBegin),
              static_cast<int>(part.Size));
    }
}

bool vdMain::IsFast(const ::Location &B)
{
    return B.PeakRate * 1024 >= 0.1 * B.BlockSize;
}

void vdMain::BuildChain(FilePart *P, ::Location *B)
{
    auto rateLines = [B] {
        vdLog(kSource, kLogDetail, "\tRate = %0.2f, curRate = %0.2f, PeakRate = %0.2f (Kb/s)",
              B->IntegralRate, B->curRate, B->PeakRate);
        vdLog(kSource, kLogDetail, "\tBlockSize = %i, PrevBlockSize = %i (Kb)",
              static_cast<int>(B->BlockSize), static_cast<int>(B->PrevBlockSize));
    };
    const bool enlarging = IsFast(*B);
    const uint32_t blockBefore = B->BlockSize;
    if (enlarging) {
        vdLog(kSource, kLogDetail, "RCL(): location's rate large then it's block size!");
        rateLines();
        B->PrevBlockSize = B->BlockSize;
    }
    vdLog(kSource, kLogDetail, "RCL(): enlarging fp(%u)'s number to fit in BlockSize=%u", P->Size,
          B->BlockSize);
    P->InProgress = 1;
    FilePart *N = FindFreePart();
    if (N) {
        P->Chained = 1;
        P->InChain = 1;
        P->RangeMain = P->RangeBegin;
        vdLog(kSource, kLogDetail, "RCL(): MAIN fp: RB=%lu, RM=%lu, Size=%u is added to the chain",
              static_cast<unsigned long>(P->RangeBegin), static_cast<unsigned long>(P->RangeMain),
              P->Size);
    }
    while (N && P->Size <= B->BlockSize) {
        // A resumed head holds its stored bytes in front of what is fetched.
        const uint32_t end = P->RangeBegin + P->StoredSize + P->Size;
        if (N->RangeBegin != end || N->StoredSize != 0 || std::strcmp(N->Name, P->Name) != 0) {
            const uint32_t n = P->SizeOfPart ? (P->StoredSize + P->Size) / P->SizeOfPart : 0;
            if (n <= 1) {
                P->Chained = 0;
                P->InChain = 0;
                P->RangeMain = 0;
                vdLog(kSource, kLogDetail, "Chain process canceled (no contiguous parts found)");
            } else {
                vdLog(kSource, kLogDetail,
                      "RCL(): maximum number (%i) of contiguous parts reached!",
                      static_cast<int>(n));
            }
            vdLog(kSource, kLogDetail,
                  "cfp->RangeBegin = %u, fp->Size + fp->RangeBegin = %u (fp->RangeBegin = %u)",
                  N->RangeBegin, end, P->RangeBegin);
            break;
        }
        P->Size += N->Size;
        vdLog(kSource, kLogThread, "RCL(): cfp: RB=%u, Size=%lu, SoP=%u is added to the chain",
              N->RangeBegin, static_cast<unsigned long>(P->Size), N->SizeOfPart);
        const uint32_t taken = N->Size;
        N->Size = 0;
        N->InProgress = 1;
        N->InChain = 1;
        N->RangeMain = P->RangeBegin;
        if (enlarging) {
            B->BlockSize += taken;
            vdLog(kSource, kLogThread, "adjusting BlockSize: %u ", B->BlockSize);
            if (B->BlockSize >= kBlockGrowth * static_cast<uint64_t>(B->PrevBlockSize)) {
                vdLog(kSource, kLogDetail,
                      "BlockSize adjustments finished: PrevBlockSize = %u, BlockSize = %u",
                      B->PrevBlockSize, B->BlockSize);
                break;
            }
        }
        N = FindFreePart();
    }
    if (enlarging && B->BlockSize != blockBefore)
        B->Changed = 1;
    vdLog(kSource, kLogInfo, "RCL(): Block sizes adjusted:");
    vdLog(kSource, kLogInfo, "\tBlockSize = %i, PrevBlockSize = %i (Kb)",
          static_cast<int>(B->BlockSize), static_cast<int>(B->PrevBlockSize));
}

void vdMain::CancelTransferThread(stdThread *thread)
{
    if (!thread || thread == stdThread::self())
        return;
    // The object lives until the scheduler deletes its threads, so a thread
    // that has ended meanwhile is only looked at.
    if (thread->state() != stdThread::STATE_RUNNING)
        return;
    vdLog(kSource, kLogDetail, "RCL(): canceling thread (%i)...", static_cast<int>(thread->id()));
    thread->RequestCancel();
    while (thread->state() == stdThread::STATE_RUNNING)
        if (WaitForSingleObject(thread->handle(), 20) == WAIT_TIMEOUT)
            CheckShutdown();
}

bool vdMain::RunConcurentLogic(uint32_t partSize)
{
    vdLog(kSource, kLogInfo, "RunConcurentLogic() started.");
    vdLog(kSource, kLogDetail, "RCL(): Unlocking CurFileInfo pointer");
    vdFileInfo *F = CurFileInfo;
    ReleaseCurFileLock();
    stdThread *self = stdThread::self();
    if (!self || !self->wrapped() || !F)
        return false;
    stdThread::PermitCancel(true);
    CheckShutdown();

    // Whatever way this thread leaves (also ended by a shutdown), the threads
    // it started end and are deleted before the parts and the semaphore go.
    struct Cleanup {
        vdMain &engine;
        ~Cleanup()
        {
            std::vector<stdThread *> threads;
            {
                stdLock guard(engine.m_threadLock);
                threads.swap(engine.m_startedThreads);
            }
            for (stdThread *thread : threads)
                if (thread->state() == stdThread::STATE_RUNNING)
                    thread->RequestCancel();
            for (stdThread *thread : threads) {
                if (thread->state() != stdThread::STATE_INITED)
                    WaitForSingleObject(thread->handle(), INFINITE);
                delete thread;
            }
            {
                stdLock guard(engine.m_partsLock);
                engine.m_file_parts.clear();
            }
            delete engine.m_DownloadSemaphore;
            engine.m_DownloadSemaphore = nullptr;
            engine.m_repairPass = 0;
        }
    } cleanup{*this};

    if (partSize != 0) {
        vdLog(kSource, kLogDetail, "RCL(): Composing file parts array...");
        ComposeParts(*F, partSize);
        vdLog(kSource, kLogDetail, "RCL(): Reading file's map information...");
        if (!ReadPartMap(F))
            WritePartMap(F);
    } else {
        vdLog(kSource, kLogInfo, "RCL(): Redownload process detected (_partSize == 0)");
        m_repairPass = 1;
    }
    // The map comes first: a file at its full size without a map would read
    // as complete to a run that starts after a kill.
    vdLog(kSource, kLogInfo, "RCL(): Creating file...");
    if (!CreateFileOfRecord(F, true))
        return false;
    CheckFreeSpace();
    CheckShutdown();

    size_t usable = 0;
    for (const ::Location &location : m_urls)
        if (!location.NetErr && !location.SrvErr)
            ++usable;
    const size_t count = std::min(m_file_parts.size(), usable);
    if (count == 0) {
        vdLog(kSource, kLogAlways, "RCL(): FATAL: Wrong overall urls number: %i! (%lu)",
              static_cast<int>(count), GetLastError());
        return false;
    }
    vdLog(kSource, kLogDetail, "RCL(): Creating m_DownloadSemaphore with %i levels",
          static_cast<int>(count));
    m_DownloadSemaphore = new stdSemaphore(static_cast<int>(count));
    vdLog(kSource, kLogInfo, "RCL(): Entering download loop...");

    auto startOn = [this, F](::Location *location, FilePart *part, const char *lockText) {
        stdThread::PermitCancel(false);
        vdLog(kSource, kLogDetail, "%s", lockText);
        m_curLocationLock.enter();
        m_curFileLock.enter();
        m_curPartLock.enter();
        CurLocation = location;
        CurFileInfo = F;
        CurFilePart = part;
        StartPartThread(1);
        CurFilePart = nullptr;
        stdThread::PermitCancel(true);
    };

    size_t next = 0;
    for (size_t i = 0; i < count; ++i) {
        ::Location *location = nullptr;
        for (; next < m_urls.size() && !location; ++next) {
            ::Location &l = m_urls[next];
            if (l.SrvErr)
                vdLog(kSource, kLogInfo, "RCL(): Location %s%s excluded due to SrvErr", l.host,
                      l.path);
            else if (l.NetErr)
                vdLog(kSource, kLogInfo, "RCL(): Location %s%s excluded due to NetErr", l.host,
                      l.path);
            else
                location = &l;
        }
        if (!location)
            break;
        vdLog(kSource, kLogInfo, "RCL(): New location selected: '%s%s'", location->host,
              location->path);
        vdLog(kSource, kLogDetail, "RCL(): waiting for semaphore...");
        m_DownloadSemaphore->wait();
        vdLog(kSource, kLogDetail, "RCL(): Continue spawning threads...");
        if (location->BlockSize == 0) {
            location->BlockSize = partSize ? partSize : m_PartSize;
            location->PrevBlockSize = 0;
        }
        {
            stdLock guard(m_partsLock);
            m_file_parts[i].InProgress = 1;
        }
        startOn(location, &m_file_parts[i], "RCL(): locking Current* pointres");
    }

    m_DownloadSemaphore->wait();
    vdLog(kSource, kLogDetail, "RCL(): Continue RF() logic...");
    vdLog(kSource, kLogDetail, "RCL(): Dealing with the tail now...");
    bool success = AllPartsDone();
    while (!success) {
        CheckShutdown();
        ::Location *B = ChooseLocation();
        if (!B || B->Busy || B->NetErr || B->SrvErr) {
            vdLog(kSource, kLogDetail, "RCL(): all locations are busy.");
        } else {
            vdLog(kSource, kLogDetail, "RCL(): new best location chosen: '%s'", B->host);
            if (B->BlockSize == 0) {
                B->BlockSize = m_nominalPartSize ? m_nominalPartSize : m_PartSize;
                B->PrevBlockSize = 0;
            }
            FilePart *P = nullptr;
            {
                stdLock guard(m_partsLock);
                P = FindFreePart();
                if (P) {
                    vdLog(kSource, kLogDetail,
                          "RCL(): Part RB=%u, S=%u, LS=%u, SL=%u is found as free (done = %i)",
                          P->RangeBegin, P->Size, P->StoredSize, P->SizeLoaded, P->Done);
                    vdLog(kSource, kLogDetail, "RCL(): CurLocation's stats are: \n");
                    vdLog(kSource, kLogDetail,
                          "\tRate = %0.2f, curRate = %0.2f, PeakRate = %0.2f (Kb/s)",
                          B->IntegralRate, B->curRate, B->PeakRate);
                    vdLog(kSource, kLogDetail, "\tBlockSize = %i, PrevBlockSize = %i (Kb)",
                          static_cast<int>(B->BlockSize), static_cast<int>(B->PrevBlockSize));
                    if ((P->RangeBegin != 0 && P->Size < B->BlockSize) || IsFast(*B))
                        BuildChain(P, B);
                    else
                        vdLog(kSource, kLogDetail,
                              "RCL(): running new location on new FilePart...");
                    P->InProgress = 1;
                }
            }
            if (P) {
                startOn(B, P, "locking Current pointers");
            } else {
                ::Location *W = Worst(B);
                if (!W) {
                    vdLog(kSource, kLogDetail,
                          "worst than 70 percent of IntegralRate of best location hasn't been "
                          "found.");
                } else {
                    vdLog(kSource, kLogInfo, "RCL(): worst location to kill has been found: '%s'",
                          W->host);
                    CheckShutdown();
                    stdThread *thread = nullptr;
                    FilePart *broken = nullptr;
                    {
                        stdLock guard(m_partsLock);
                        thread = W->Thread;
                        broken = W->CurPart;
                    }
                    if (thread) {
                        CancelTransferThread(thread);
                        stdLock guard(m_partsLock);
                        if (W->Thread == thread)
                            W->Thread = nullptr;
                    }
                    bool free = false;
                    if (thread && broken) {
                        stdLock guard(m_partsLock);
                        // Only a part that the cancel handler let go.
                        free = !broken->InProgress;
                        if (free)
                            broken->InProgress = 1;
                    }
                    if (free) {
                        vdLog(kSource, kLogInfo, "RCL(): running new location on breaked FilePart");
                        startOn(B, broken, "locking Current* pointers");
                    } else {
                        vdLog(kSource, kLogDetail,
                              "fp of worst location is NULL, i.e. its already finished");
                    }
                }
            }
        }
        CheckShutdown();
        size_t errors = 0, serverErrors = 0;
        for (const ::Location &location : m_urls) {
            if (location.NetErr) {
                vdLog(kSource, kLogDetail, "RCL(): Location is disabled due to NetErr signal is %s",
                      location.host);
                ++errors;
            } else if (location.Killed) {
                vdLog(kSource, kLogDetail, "RCL(): Location is disabled due to Killed signal is %s",
                      location.host);
                ++errors;
            } else if (location.SrvErr) {
                vdLog(kSource, kLogDetail, "RCL(): Location is disabled due to SrvErr signal is %s",
                      location.host);
                ++serverErrors;
            }
        }
        vdLog(kSource, kLogDetail, "RCL(): Overall net_err_count is %i", static_cast<int>(errors));
        if (serverErrors == m_urls.size()) {
            vdLog(kSource, kLogAlways,
                  "RCL(): All connection attempts finished with server error! Killing the rest "
                  "RFP() threads... (%lu)",
                  GetLastError());
            break;
        }
        bool running = false;
        for (const ::Location &location : m_urls)
            running = running || location.Busy;
        if (errors == m_urls.size() - serverErrors && !running) {
            vdLog(kSource, kLogAlways,
                  "RCL(): All connection attempts finished with network error! Killing the rest "
                  "RFP() threads...");
            SetStatus(52, 0);
            break;
        }
        vdLog(kSource, kLogDetail, "RCL(): waiting for the time out or semaphore...");
        const bool ended = m_DownloadSemaphore->trywait(kTailWaitSeconds);
        vdLog(kSource, kLogDetail, ended ? "RCL(): Some thread finished!" : "RCL(): timed out!");
        CheckShutdown();
        vdLog(kSource, kLogDetail, "RCL(): Continue dealing with tail...");
        success = AllPartsDone();
    }

    vdLog(kSource, kLogDetail, "RCL(): Loop done! Killing others thread, if any...");
    CheckShutdown();
    for (::Location &location : m_urls) {
        stdThread *thread = nullptr;
        {
            stdLock guard(m_partsLock);
            thread = location.Thread;
        }
        CancelTransferThread(thread);
    }
    vdLog(kSource, kLogDetail, "RCL(): All threads killed");
    vdLog(kSource, kLogDetail, "RCL(): Writing final parts info into map file...");
    WritePartMap(F);
    vdLog(kSource, kLogDetail, "RCL(): Deleting array of parts...");
    vdLog(kSource, kLogDetail, "RCL(): Deleting m_DownloadSemaphore...");
    vdLog(kSource, kLogInfo, "RCL(): Succeded. Exiting from RunConcurentLogic() now... with %s",
          success ? "success" : "ERROR");
    return success;
}
