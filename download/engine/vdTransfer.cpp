// Transfer threads and their bookkeeping: the simultaneous logic (a race of
// locations for one whole file, and the file-information pass), the thread
// starters, the parts' accounting as blocks arrive and threads end, and the
// check of a downloaded file against its MD5 sum.
#include "vdMain.h"

#include "digestWork.h"
#include "md5.h"
#include "stdSocket.h"
#include "vdLog.h"
#include "vdText.h"

#include <cstring>
#include <strings.h>

namespace
{

// Races up to three locations for one file, each writing a copy of its own, then keeps the winner
// and deletes the other copies; the same race without parts serves the file-information pass.
// RunSimultaneousLogic sets the Current pointers under their locks, and a starter hands them to a
// new thread through m_threadStart, guarded by StartSemaphore. As blocks arrive, SyncingDataArrays
// moves the counts in m_file_parts under m_partsLock. When a thread ends, its cancel handler
// settles its part and location and then posts m_DownloadSemaphore, which wakes the race.
// VerifyFile compares a file with its MD5 sum and, on a mismatch with part sums at hand, passes on
// which parts failed.
const char kSource[] = "vdTransfer.cpp";

// Gives each racing copy its own file beside the target: "a.bin" with index 1 becomes "a.bin_.1".
// The info pass probes index 0 to find out whether a copy is under way.
std::string partFileName(const char *name, int index)
{
    return std::string(name) + "_." + std::to_string(index);
}

} // namespace

// Tells the two kinds of part apart by name alone: a racing copy has a file name of its own, while
// a part of a split file carries the name of the file itself. A null file or part gives false.
bool vdMain::IsWholeFilePart(const vdFileInfo *file, const FilePart *part)
{
    return file && part && std::strcmp(part->Name, file->name) != 0;
}

::Location *vdMain::ChooseStartLocation()
{
    ::Location *best = nullptr;
    // A location qualifies only while it is idle and carries no kill or error flag, so the result
    // can be null when all are taken or excluded.
    for (::Location &location : m_urls) {
        if (location.Busy || location.Killed || location.SrvErr || location.NetErr)
            continue;
        // With >= a tie goes to the later location: rates 0, 0, 0 leave the last free one as best.
        if (!best || location.IntegralRate >= best->IntegralRate)
            best = &location;
    }
    // A rate of 0 means the rates gave no ground to choose by, so the winner of an earlier race is
    // tried before settling for the tie's result.
    if (best && best->IntegralRate != 0)
        return best;
    // The range check matters because the index may hold no valid location before a race has been
    // won; then the tie's result, or null, is returned.
    if (FastestLocation >= 0 && FastestLocation < static_cast<int>(m_urls.size())) {
        ::Location &fastest = m_urls[FastestLocation];
        if (!fastest.Busy && !fastest.NetErr && !fastest.SrvErr) {
            vdLog(kSource, kLogDetail,
                  "best selection's last chance used: best location is set to %s", fastest.host);
            return &fastest;
        }
    }
    return best;
}

// Reports whether the race is already won. In info mode one location with Succeeded is enough. In
// file mode a part must be Done, and then this returns with m_curPartLock held and CurFilePart on
// the winner; RunSimultaneousLogic gives the lock up when it puts that copy in place.
bool vdMain::CheckFirstSuccess(bool infoMode)
{
    if (infoMode) {
        vdLog(kSource, kLogDetail, "RSL/RFI(): Checking m_urls...");
        for (const ::Location &location : m_urls)
            if (location.Succeeded)
                return true;
        return false;
    }
    vdLog(kSource, kLogDetail, "RSL(): Checking m_file_parts...");
    for (size_t i = 0; i < m_file_parts.size(); ++i) {
        if (!m_file_parts[i].Done)
            continue;
        vdLog(kSource, kLogInfo, "RSL(): m_file_parts[%i] done!", static_cast<int>(i));
        vdLog(kSource, kLogDetail, "RSL(): Locking CurFilePart pointer!");
        // The lock is entered only if this thread does not hold it yet, so the single leave in the
        // assembly loop balances it.
        if (m_curPartLock.holder() != GetCurrentThreadId())
            m_curPartLock.enter();
        CurFilePart = &m_file_parts[i];
        return true;
    }
    return false;
}

namespace
{

// Links a started thread to its part and location as the procedures expect.
void linkThread(stdThread *thread, ::Location *location, vdFileInfo *file, FilePart *part,
                time_t now)
{
    // The end handlers find their location and part by comparing these Thread pointers with the
    // ending thread, so the link must exist before the thread starts.
    location->Thread = thread;
    location->CurFile = file;
    location->CurPart = part;
    location->Busy = 1;
    // Results of the location's previous thread are wiped here, or an old Succeeded would pass for
    // a win of the new one. SrvErr is left as it is.
    location->Succeeded = location->NetErr = location->Killed = 0;
    location->firstSample = location->lastSample = now;
    location->bytes = 0;
    if (part) {
        part->Thread = thread;
        part->Location = location;
        part->InProgress = 1;
        // Only the count of this run restarts; StoredSize is kept, so a part resumed at 300 stored
        // bytes still counts from 300.
        part->SizeLoaded = 0;
    }
}

} // namespace

// Starts a download thread for CurLocation, CurFileInfo and CurFilePart. The caller must have
// entered all three Current locks; they are left here, once the record and the links hold what the
// thread needs.
void vdMain::StartPartThread(unsigned char mode)
{
    // Taking the semaphore first keeps m_threadStart from being overwritten while an earlier
    // thread is still copying its record.
    StartSemaphore.wait();
    m_threadStart = ThreadStartRecord{this, CurLocation, CurFileInfo, CurFilePart, mode};
    // The FTP procedure is used only for a direct connection; with a proxy in use, an ftp location
    // is fetched by the HTTP procedure as well.
    const bool ftp = CurLocation->protocol == kProtoFtp && !m_proxyInUse;
    stdThread *thread = new stdThread(ftp ? &vdMain::ftpGetFileProc : &vdMain::httpGetFileProc,
                                      this, &vdMain::OnCancel_GetFileProc, this);
    if (thread->state() != stdThread::STATE_INITED)
        vdLog(kSource, kLogAlways, "thread wasn't inited!");
    {
        // Both locks are held while linking, since the list of threads and the part are changed
        // together; m_threadLock is taken before m_partsLock.
        stdLock guard(m_threadLock);
        stdLock parts(m_partsLock);
        m_startedThreads.push_back(thread);
        linkThread(thread, CurLocation, CurFileInfo, CurFilePart, Now());
    }
    vdLog(kSource, kLogDetail, "unlocking Current* pointers");
    m_curLocationLock.leave();
    m_curFileLock.leave();
    m_curPartLock.leave();
    thread->start();
    if (thread->state() == stdThread::STATE_INITED)
        vdLog(kSource, kLogAlways, "Warning! Poss. can't spawn the RFP() thread!");
    else
        vdLog(kSource, kLogInfo, "RFP() thread spawned (id = %u).",
              static_cast<unsigned>(thread->id()));
    // The thread has copied its record once it lets the semaphore go.
    StartSemaphore.wait();
    // The wait above returned only because the new thread posted, so this post gives the semaphore
    // back free for the next start.
    StartSemaphore.post();
}

// The counterpart of StartPartThread for the information pass. It needs only m_curLocationLock
// from the caller and links no file or part, so m_partsLock is not taken.
void vdMain::StartInfoThread()
{
    StartSemaphore.wait();
    m_threadStart = ThreadStartRecord{this, CurLocation, CurFileInfo, nullptr, 0};
    const bool ftp = CurLocation->protocol == kProtoFtp && !m_proxyInUse;
    stdThread *thread =
        new stdThread(ftp ? &vdMain::ftpGetFilesInfoProc : &vdMain::httpGetFilesInfoProc, this,
                      &vdMain::OnCancel_GetFilesInfoProc, this);
    // Nothing has been linked or listed yet, so the thread can be deleted at once. The location
    // lock and the semaphore must both be given back before the throw, or the next start would
    // block on them.
    if (thread->state() != stdThread::STATE_INITED) {
        delete thread;
        m_curLocationLock.leave();
        StartSemaphore.post();
        throw stdError(kSource, "thread wasn't inited!");
    }
    {
        stdLock guard(m_threadLock);
        m_startedThreads.push_back(thread);
        // With a null part, linkThread touches the location alone.
        linkThread(thread, CurLocation, nullptr, nullptr, Now());
    }
    vdLog(kSource, kLogDetail, "unlocking Current* (CurLocation only) pointers");
    m_curLocationLock.leave();
    thread->start();
    if (thread->state() == stdThread::STATE_INITED)
        vdLog(kSource, kLogAlways, "Warning! Poss. can't spawn the RFI() thread!");
    else
        vdLog(kSource, kLogInfo, "RFI() thread spawned (id = %u).",
              static_cast<unsigned>(thread->id()));
    // Holds the caller until the thread has copied its record, because CurLocation and
    // m_threadStart are set anew for the next thread.
    StartSemaphore.wait();
    StartSemaphore.post();
}

// Runs one race and returns true when it was won and, in file mode, the winning copy also got the
// file's name. File mode expects CurFileInfo to be set, with its lock held on entry. In info mode
// the locations race for the file information and no part is used.
bool vdMain::RunSimultaneousLogic(bool infoMode)
{
    vdLog(kSource, kLogInfo, "RunSimultaneousLogic() started.");
    stdThread *self = stdThread::self();
    // Cancelling and its handlers work on a wrapped stdThread, so another kind of caller is turned
    // away, with the file lock given up.
    if (!self || !self->wrapped()) {
        ReleaseCurFileLock();
        return false;
    }
    size_t limit = 3;
    vdFileInfo *F = nullptr;
    CurFilePart = nullptr;
    if (!infoMode) {
        // The file is kept in F because the lock is released straight away; later steps use F and
        // not the shared pointer.
        F = CurFileInfo;
        vdLog(kSource, kLogDetail, "Unlocking CurFileInfo pointer");
        ReleaseCurFileLock();
        stdThread::PermitCancel(true);
        CheckShutdown();
        // One copy per location, at most three: five locations give three copies, two give two.
        const size_t count = std::min<size_t>(m_urls.size(), 3);
        vdLog(kSource, kLogDetail, "RSL(): parts (==urls) count = %i", static_cast<int>(count));
        m_file_parts.assign(count, FilePart{});
        m_nominalPartSize = F->remoteSize;
        for (size_t k = 0; k < count; ++k) {
            FilePart &part = m_file_parts[k];
            // The name with its suffix is what makes IsWholeFilePart true for these parts, which
            // keeps them out of the part-by-part checks and the chains.
            CopyField(part.Name, partFileName(F->name, static_cast<int>(k)));
            part.Index = static_cast<int32_t>(k);
            // Each copy spans the whole file, so its part size is the remote size and nothing is
            // divided between the locations.
            part.SizeOfPart = part.Size = F->remoteSize;
            vdLog(kSource, kLogDetail,
                  "RSL(): part(%i) info: name = '%s', RangeBegin = %i, Size = %i",
                  static_cast<int>(k), part.Name, 0, static_cast<int>(part.Size));
        }
        vdLog(kSource, kLogDetail, "RSL(): Reading file's map information...");
        // A readable map restores the progress of an earlier run into the parts; without one, a
        // map is written from the fresh parts.
        if (ReadPartMap(F)) {
            // A copy whose file is gone starts afresh.
            for (FilePart &part : m_file_parts)
                if (!FileExists(part.Name)) {
                    part.Done = 0;
                    part.StoredSize = part.SizeLoaded = 0;
                    part.Size = part.SizeOfPart;
                }
            for (FilePart &part : m_file_parts) {
                if (!part.Done || !FileExists(part.Name))
                    continue;
                // A copy finished before a stop: it is put in place, as after
                // a race, and the others go.
                vdLog(kSource, kLogInfo, "RSL(): One of parts is downloaded already!");
                // The lock is entered here just as CheckFirstSuccess would do it, so the assembly
                // loop can leave it in the same way after a race or without one.
                m_curPartLock.enter();
                CurFilePart = &part;
                break;
            }
        } else {
            WritePartMap(F);
        }
        if (!CurFilePart) {
            // Without a finished copy, the file of every racing part must exist before a thread
            // writes to it. If one cannot be created the race is given up, and the parts are
            // cleared by hand because Cleanup does not exist yet.
            for (size_t k = 0; k < m_file_parts.size(); ++k) {
                vdLog(kSource, kLogDetail, "RSL(): Creating file...");
                if (!CreateFileWithSize(m_file_parts[k].Name, F->remoteSize, k == 0)) {
                    m_file_parts.clear();
                    return false;
                }
            }
            CheckFreeSpace();
        }
    } else {
        for (vdFileInfo &file : m_files) {
            // A file with a copy under way counts as present: its part map
            // is what a resume starts from.
            if (FileExists(file.name) || FileExists(partFileName(file.name, 0).c_str()))
                continue;
            // What was known of the remote file is dropped for files not on disk, and its part map
            // goes too unless the file has a checksum file.
            file.remoteSize = 0;
            file.remoteTime = 0;
            if (!file.hasChecksumFile)
                std::remove(PartMapPath(&file).c_str());
        }
        // The information pass may race all locations at once, as no copy has to be kept for each
        // of them.
        limit = m_urls.size();
    }

    // Whatever way this thread leaves (also ended by a shutdown), the threads
    // it started are waited for and deleted, then the semaphore.  In a
    // shutdown they are cancelled first: one of them may be the thread that
    // runs the shutdown, waiting for this one to end.
    struct Cleanup {
        // Its destructor runs on each return below and also when an exception unwinds, so no path
        // needs its own clean-up.
        vdMain &engine;
        bool infoMode;
        ~Cleanup()
        {
            if (engine.ShuttingDown())
                for (stdThread *thread : engine.m_startedThreads)
                    if (thread->state() == stdThread::STATE_RUNNING)
                        thread->RequestCancel();
            // The order matters: an ending thread posts m_DownloadSemaphore from its cancel
            // handler, so the semaphore may be deleted only after the last thread has been waited
            // for. The parts go last for the same reason, as the handler settles them.
            for (stdThread *thread : engine.m_startedThreads) {
                WaitForSingleObject(thread->handle(), INFINITE);
                delete thread;
            }
            engine.m_startedThreads.clear();
            delete engine.m_DownloadSemaphore;
            engine.m_DownloadSemaphore = nullptr;
            if (!infoMode)
                engine.m_file_parts.clear();
        }
    } cleanup{*this, infoMode};
    // Already true when a finished copy was found in the map; the race is then skipped and only
    // the assembly runs. In info mode it starts false.
    bool success = CurFilePart != nullptr;
    bool failed = false;
    unsigned started = 0;
    if (!success) {
        CheckShutdown();
        size_t levels = 0;
        for (const ::Location &location : m_urls) {
            if (location.SrvErr || location.NetErr)
                vdLog(kSource, kLogInfo, "RSL/I(): Url %s excluded due to %s error", location.host,
                      location.SrvErr ? "server" : "network");
            else
                ++levels;
        }
        // Example: five locations, one of them with NetErr, count as 4; file mode caps that at 3.
        // As the number of copies has the same cap, k below stays within m_file_parts.
        levels = std::min(levels, limit);
        if (levels == 0) {
            vdLog(kSource, kLogAlways, "RSL/I(): FATAL: Wrong overall urls number: %i!",
                  static_cast<int>(levels));
            return false;
        }
        vdLog(kSource, kLogDetail, "RSL/I(): Creating m_DownloadSemaphore with %i levels",
              static_cast<int>(levels));
        // The semaphore serves two purposes: each start takes a level, and each ending thread
        // gives one back. Once all starting levels are used up, every further level means one
        // ended thread.
        m_DownloadSemaphore = new stdSemaphore(static_cast<int>(levels));

        for (unsigned k = 0; k < levels && !success; ++k) {
            CheckShutdown();
            ::Location *location = ChooseStartLocation();
            if (!location) {
                vdLog(kSource, kLogInfo, "RSL/I(): Spawned %u locations only!", k);
                break;
            }
            vdLog(kSource, kLogInfo, "RSL/I(): Using location: '%s%s'", location->host,
                  location->path);
            vdLog(kSource, kLogDetail, "RSL/I(): waiting for semaphore...");
            // Does not block here, since the loop takes at most as many levels as the semaphore
            // was created with.
            m_DownloadSemaphore->wait();
            vdLog(kSource, kLogDetail, "RSL/I(): Continue spawning threads...");
            // A cancel between entering the Current locks and the starter leaving them would leave
            // them held, so it is put off until the thread runs.
            stdThread::PermitCancel(false);
            if (!infoMode) {
                vdLog(kSource, kLogDetail, "RSL/I(): locking Current pointers");
                // The order is location, file, part; the starter leaves them once the new thread
                // is linked.
                m_curLocationLock.enter();
                m_curFileLock.enter();
                m_curPartLock.enter();
                CurLocation = location;
                CurFileInfo = F;
                // The copy goes by the order of starting, not by the location's index: if location
                // 2 is chosen first, it fills copy 0.
                CurFilePart = &m_file_parts[k];
                StartPartThread(0);
                // Cleared so that it stands for a winner only: CheckFirstSuccess sets it again
                // when a part is Done, and the assembly loop finds the winning copy by it.
                CurFilePart = nullptr;
            } else {
                vdLog(kSource, kLogDetail, "RSL/I(): locking Current* (CurLocation only) pointers");
                m_curLocationLock.enter();
                CurLocation = location;
                StartInfoThread();
            }
            ++started;
            stdThread::PermitCancel(true);
            // A small file may be complete before all threads are started; the remaining locations
            // are then left alone.
            success = CheckFirstSuccess(infoMode);
        }
        vdLog(kSource, kLogDetail, "RSL/I(): Spawn loop passed!");
        // Levels that no thread took would read as threads that ended.
        for (unsigned k = started; k < levels && !success; ++k)
            m_DownloadSemaphore->wait();

        unsigned running = started;
        while (running > 0 && !success) {
            CheckShutdown();
            vdLog(kSource, kLogDetail, "RSL(): waiting for the time out or semaphore...");
            // The wait has a time limit so that CheckShutdown is reached again even while no
            // thread ends. A time-out leaves the running count as it was.
            if (!m_DownloadSemaphore->trywait(5)) {
                vdLog(kSource, kLogDetail, "RSL(): timed out!");
                continue;
            }
            vdLog(kSource, kLogDetail, "RSL(): Some thread finished!");
            CheckShutdown();
            --running;
            vdLog(kSource, kLogDetail, "RSL/I(): A thread finished. Count decremented: %i",
                  static_cast<int>(running));
            success = CheckFirstSuccess(infoMode);
            if (success)
                break;
            vdLog(kSource, kLogDetail, "RSL/I(): thread didn't succeed! continuing...");
            // Reached with no thread left and no winner. The status depends on the cause: three
            // started and three locations with NetErr give 52, while three started and two with
            // NetErr give 22.
            if (running == 0) {
                unsigned netErrors = 0;
                for (const ::Location &location : m_urls)
                    if (location.NetErr) {
                        vdLog(kSource, kLogInfo,
                              "RSL/I(): Location is disabled due to NetError signal is %s",
                              location.host);
                        ++netErrors;
                    }
                vdLog(kSource, kLogInfo, "RSL/I(): Overall net_err_count is %i",
                      static_cast<int>(netErrors));
                failed = true;
                if (netErrors == started) {
                    vdLog(kSource, kLogAlways,
                          "RSL/I(): All connection attempts finished with network error!");
                    SetStatus(52, 0);
                } else {
                    vdLog(kSource, kLogAlways,
                          "RSL/I(): FATAL ERROR! No one thread finished with success!");
                    SetStatus(22, 0);
                }
            }
        }
        vdLog(kSource, kLogDetail, "RSL/I(): Done! Killing other threads, if any...");
        // The other threads are stopped before the assembly, because their copies are about to be
        // removed from disk.
        KillAllThreads();
        vdLog(kSource, kLogDetail, "RSL/I(): All threads killed");
        CheckShutdown();
        if (success) {
            // Remembers the first location that succeeded; ChooseStartLocation falls back on it
            // when no location has a rate yet.
            for (size_t i = 0; i < m_urls.size(); ++i)
                if (m_urls[i].Succeeded) {
                    FastestLocation = static_cast<int>(i);
                    vdLog(kSource, kLogInfo, "RSL/I(): Fastest (nearest) locaton saved, index = %i",
                          static_cast<int>(i));
                    break;
                }
        }
        CheckShutdown();
    }

    if (!infoMode && success) {
        SetStatus(47, F->remoteSize);
        // The winner is renamed and every other copy is removed, wherever the winner stands in the
        // array. After the pointer is reset, the comparison fails for the parts that follow, so
        // they take the removing branch.
        for (FilePart &part : m_file_parts) {
            if (&part == CurFilePart) {
                vdLog(kSource, kLogDetail, "RSL(): Unlocking CurFilePart pointer here!");
                CurFilePart = nullptr;
                m_curPartLock.leave();
                const std::string target = LocalPath(F->name);
                vdLog(kSource, kLogInfo, "RSL(): Assembling %s file", F->name);
                SetStatus(15, 0);
                // A cancel after the old file is removed but before the rename would leave no file
                // under the final name, so the two steps run with cancelling off.
                stdThread::PermitCancel(false);
                if (FileExists(F->name) && std::remove(target.c_str()) != 0) {
                    vdLog(kSource, kLogAlways, "RSL(): Error removing file %s. (%lu)",
                          target.c_str(), GetLastError());
                    failed = true;
                } else {
                    vdLog(kSource, kLogInfo, "using part's file '%s' to substitute main file %s",
                          part.Name, F->name);
                    if (std::rename(LocalPath(part.Name).c_str(), target.c_str()) != 0) {
                        vdLog(kSource, kLogAlways, "RSL(): Error renaming (moving) file %s.",
                              part.Name);
                        failed = true;
                    }
                }
                stdThread::PermitCancel(true);
                // A failed removal or rename makes the whole call fail, and the part map is then
                // written below instead of removed.
                if (failed)
                    SetStatus(20, 0);
                continue;
            }
            // A copy that is not there is normal, for instance one whose location was never
            // started after its file had gone; it is only logged.
            if (FileExists(part.Name)) {
                vdLog(kSource, kLogInfo,
                      "Assembling(): Removing file wich didn't fully downloaded: %s.", part.Name);
                stdThread::PermitCancel(false);
                if (std::remove(LocalPath(part.Name).c_str()) != 0)
                    vdLog(kSource, kLogAlways, "Error removing %s file!", part.Name);
                stdThread::PermitCancel(true);
            } else {
                vdLog(kSource, kLogDetail,
                      "Partially downloaded file %s does not exist, continue searching", part.Name);
            }
        }
    }
    if (!infoMode) {
        // A file in place needs no part map; an unfinished one keeps it to
        // resume from.
        vdLog(kSource, kLogDetail, "RSL/I(): Writing final parts info into map file...");
        if (success && !failed)
            RemovePartMap(F);
        else
            WritePartMap(F);
        vdLog(kSource, kLogDetail, "Deleting array of parts...");
    }
    vdLog(kSource, kLogDetail, "Deleting m_DownloadSemaphore...");
    const bool result = success && !failed;
    vdLog(kSource, kLogInfo, "Succeded. Exiting from RetrieveFilesInfo() now with... %s",
          result ? "success" : "ERROR");
    return result;
}

namespace
{

// A part to be fetched again from its start.
void reopenPart(FilePart &p)
{
    p.Done = 0;
    p.Size = p.SizeOfPart;
    // Clearing RangeMain and InChain also takes the part out of its chain, so later walks pass
    // over it. The buffer is not touched.
    p.StoredSize = p.SizeLoaded = p.RangeMain = 0;
    p.InChain = 0;
    p.InProgress = 0;
}

// A step from one part of the array to the next, at detail level.
void logPartMove(const char *format, const FilePart &p)
{
    vdLog(kSource, kLogDetail, format, static_cast<unsigned long>(p.Index),
          static_cast<unsigned>(p.InProgress), static_cast<unsigned long>(p.RangeBegin),
          static_cast<unsigned long>(p.Size), static_cast<unsigned long>(p.StoredSize),
          static_cast<unsigned long>(p.SizeLoaded));
}

// p belongs to the chain whose head starts at main.
bool chainMember(const FilePart &p, uint32_t main)
{
    // The flag is needed besides the offset: a head at offset 0 has the same value as the cleared
    // RangeMain of a free part, and the offset alone would draw free parts into that chain.
    return p.InChain && p.RangeMain == main;
}

} // namespace

// Called for a block of length bytes that belongs at the current part's position. head is the part
// the thread was started for and stays the same, while current moves along the chain as parts fill
// up. stop, serverError and handled are set only when the location is given up after its second
// failed part check.
void vdMain::SyncingDataArrays(vdFileInfo *file, ::Location *location, FilePart *head,
                               FilePart *&current, const uint8_t *data, uint32_t length,
                               unsigned char &stop, unsigned char &serverError,
                               unsigned char &handled)
{
    stdThread *self = stdThread::self();
    if (!self || !current)
        return;
    // What to report once the parts lock is let go.
    bool crcExcluded = false;
    uint32_t completed = 0;
    {
        stdLock guard(m_partsLock);
        FilePart *cfp = current;
        vdLog(kSource, kLogThread, "SyncingDataArrays started: RB = %u, S = %u, LS = %u, SL = %u",
              cfp->RangeBegin, cfp->Size, cfp->StoredSize, cfp->SizeLoaded);
        // A whole-file copy (and a repair part) is checked as a whole.
        const bool perPart = !file->partChecksums.empty() && !IsWholeFilePart(file, head);
        // The part is gathered in memory so that its sum can be checked the moment it is full,
        // without reading the file again.
        if (perPart && !cfp->buffer) {
            vdLog(kSource, kLogThread, "creating(1) cfp->buffer.");
            cfp->buffer = new uint8_t[cfp->SizeOfPart]();
            // A resumed part: what is stored already comes from the file.
            if (cfp->StoredSize > 0) {
                std::FILE *f = std::fopen(LocalPath(cfp->Name).c_str(), "rb");
                if (f) {
                    if (std::fseek(f, static_cast<long>(cfp->RangeBegin), SEEK_SET) == 0 &&
                        std::fread(cfp->buffer, 1, cfp->StoredSize, f) != cfp->StoredSize)
                        vdLog(kSource, kLogAlways, "stored bytes of part at %u could not be read",
                              cfp->RangeBegin);
                    std::fclose(f);
                }
            }
        }
        // The counts from before this block are kept, because the steps below may reset them while
        // the overflow still has to be worked out from them.
        const uint32_t oldLoaded = cfp->SizeLoaded;
        const uint32_t oldStored = cfp->StoredSize;
        if (cfp->buffer) {
            // A block can run past the part's end, so the copy is cut there. Example: part size
            // 1000, nothing stored, 900 loaded, block of 300: position is 900 and n is 100.
            const uint32_t position = std::min(oldStored + oldLoaded, cfp->SizeOfPart);
            const uint32_t n = std::min(length, cfp->SizeOfPart - position);
            vdLog(kSource, kLogDetail, "memmoving(1) to: SL=%lu, LS=%lu...",
                  static_cast<unsigned long>(oldLoaded), static_cast<unsigned long>(oldStored));
            std::memcpy(cfp->buffer + position, data, n);
            vdLog(kSource, kLogDetail, "... filling(1) with %i bytes at offset %i (SL=%lu, cb=%i.",
                  static_cast<int>(n), static_cast<int>(position),
                  static_cast<unsigned long>(oldLoaded), static_cast<int>(length));
        }
        // The whole block is counted, also the bytes beyond the part's end; the count is put right
        // below once the part is seen to be full.
        cfp->SizeLoaded += length;
        bool partFailed = false;
        // The check runs only on a full part and only when m_checksums is set; without it a full
        // part counts as good.
        if (perPart && cfp->StoredSize + cfp->SizeLoaded >= cfp->SizeOfPart && m_checksums &&
            !VerifyPartFromMemory(file, cfp)) {
            vdLog(kSource, kLogAlways,
                  "RFP(): Integrity check of part at offset %u with size %u FAILED!",
                  cfp->RangeBegin, cfp->SizeOfPart);
            partFailed = true;
            // The thread's own head stays in progress: its cancel handler
            // settles it, so no other thread can take it meanwhile.
            auto reset = [head](FilePart &p) {
                // The flag has to be worked out apart from reopenPart, which clears InProgress for
                // each part it is given.
                const unsigned char own = &p == head;
                reopenPart(p);
                p.InProgress = own;
            };
            const uint32_t main = head->RangeBegin;
            reset(*cfp);
            // The first failed check costs the location a mark and the part is fetched again; the
            // second one excludes the location and opens its whole chain again.
            if (location->CrcFailed) {
                vdLog(kSource, kLogAlways,
                      "RFP(): url %s is excluding due to second failed download(crc)",
                      location->host);
                bool found = false;
                // The walk begins at the head's index, since the members of a chain lie behind
                // their head in the array.
                for (size_t i = static_cast<size_t>(head->Index); i < m_file_parts.size(); ++i) {
                    FilePart &p = m_file_parts[i];
                    if (&p != head && !chainMember(p, main))
                        continue;
                    if (!found)
                        vdLog(kSource, kLogDetail,
                              "part is found as begin of chain to be cleaned is: cfp->RangeBegin = "
                              "%u, fp->RangeBegin = %u, fp->SizeLoaded = %u",
                              p.RangeBegin, head->RangeBegin, head->SizeLoaded);
                    found = true;
                    vdLog(kSource, kLogDetail, "part is cleaned from the chain is: RangeBegin = %u",
                          p.RangeBegin);
                    delete[] p.buffer;
                    p.buffer = nullptr;
                    reset(p);
                }
                crcExcluded = true;
                // These flags go back to the caller through references, and the part handling
                // below is skipped because crcExcluded is set.
                stop = serverError = handled = 1;
            } else {
                vdLog(kSource, kLogAlways,
                      "RFP(): url %s is marked as failed due to failed download(crc)",
                      location->host);
                location->CrcFailed = location->Changed = 1;
            }
        }
        // A part that failed its check for the first time takes this path as well: it is open
        // again, but the stream has gone on, so the thread must move to the next part.
        if (!crcExcluded && (partFailed || cfp->StoredSize + cfp->SizeLoaded >= cfp->SizeOfPart)) {
            if (!partFailed) {
                cfp->SizeLoaded = 0;
                cfp->StoredSize = cfp->SizeOfPart;
                vdLog(kSource, kLogDetail, "marking fp->RB = %u as done (LS = %u) ",
                      cfp->RangeBegin, cfp->StoredSize);
                completed = cfp->StoredSize;
            }
            vdLog(kSource, kLogDetail, "calculating tsize: SL=%lu, LS=%lu, SoP=%lu",
                  static_cast<unsigned long>(oldLoaded), static_cast<unsigned long>(oldStored),
                  static_cast<unsigned long>(cfp->SizeOfPart));
            // Bytes of this block that belong to the next part. With 900 loaded, 0 stored and a
            // block of 300 the total is 1200, so a part of 1000 leaves an overflow of 200. The sum
            // is 64 bits wide so that it cannot wrap.
            const uint64_t total = static_cast<uint64_t>(oldLoaded) + oldStored + length;
            const uint32_t overflow =
                total > cfp->SizeOfPart ? static_cast<uint32_t>(total - cfp->SizeOfPart) : 0;
            vdLog(kSource, kLogDetail, "tsize calculated: tsize = %lu",
                  static_cast<unsigned long>(overflow));
            if (cfp->buffer) {
                delete[] cfp->buffer;
                cfp->buffer = nullptr;
                vdLog(kSource, kLogDetail, "cfp->buffer deleted.");
            }
            // Stays on the same part when this is the last one or a whole-file copy, as neither
            // has a following part to go on with.
            FilePart *next = cfp;
            if (cfp->Index + 1 < static_cast<int>(m_file_parts.size()) &&
                !IsWholeFilePart(file, head)) {
                next = &m_file_parts[cfp->Index + 1];
                logPartMove("from part[%lu](%u), RB=%lu, S=%lu, LS=%lu, SL=%lu", *cfp);
                logPartMove("moved to part[%lu](%u), RB=%lu, S=%lu, LS=%lu, SL=%lu", *next);
            }
            current = next;
            if (overflow != 0 && next != cfp) {
                // The overflow is credited only if this thread still owns the head and the next
                // part is an unfinished member of its chain. Otherwise the bytes would be counted
                // for a part that is complete or belongs to another thread.
                if (head->Thread != self || next->Done || !chainMember(*next, head->RangeBegin)) {
                    vdLog(kSource, kLogDetail,
                          "LOGIC WARNING(2): tsize=%lu, done=%u, thread=%lu, me=%lu, "
                          "fp->Chained=%u, cfp->inProgress=%u",
                          static_cast<unsigned long>(overflow), next->Done,
                          head->Thread ? head->Thread->id() : 0ul, self->id(), head->Chained,
                          next->InProgress);
                } else {
                    if (perPart) {
                        if (!next->buffer) {
                            vdLog(kSource, kLogDetail, "creating(2) cfp->buffer");
                            next->buffer = new uint8_t[next->SizeOfPart]();
                        }
                        // Continues behind what the next part already holds. In the example above,
                        // 200 bytes starting at data + 100 go to offset 0 of an empty part, and
                        // the lengths are cut to the room left.
                        const uint32_t at = next->SizeLoaded + next->StoredSize;
                        const uint32_t n =
                            std::min(std::min(overflow, next->SizeOfPart), next->SizeOfPart - at);
                        vdLog(kSource, kLogDetail, "memmoving(2) to: SL=%lu, LS=%lu; tsize=%lu...",
                              static_cast<unsigned long>(next->SizeLoaded),
                              static_cast<unsigned long>(next->StoredSize),
                              static_cast<unsigned long>(overflow));
                        std::memcpy(next->buffer + at, data + length - overflow, n);
                        vdLog(kSource, kLogDetail,
                              "... filling(2) with %i bytes at offset = %i from offset = %i (cb = "
                              "%i, tsize = %i)",
                              static_cast<int>(n), static_cast<int>(at),
                              static_cast<int>(length - overflow), static_cast<int>(length),
                              static_cast<int>(overflow));
                    }
                    next->SizeLoaded += overflow;
                }
            }
        }
        // A finished part of a split file is in the map at once: its bytes
        // have reached the system (the caller flushed them), so a process
        // killed now still keeps it.
        if (completed && !IsWholeFilePart(file, head))
            WritePartMap(file);
    }
    // Statuses are raised after the block has released m_partsLock, because telling one may end
    // the thread, and the lock must not be held then.
    if (crcExcluded) {
        SetStatus(76, 0);
        return;
    }
    if (completed) {
        CheckShutdown();
        // A whole-file copy is reported as a whole when it is put in place.
        if (!IsWholeFilePart(file, head))
            SetStatus(47, completed);
    }
}

// Runs when a download thread ends, whether it returned or was cancelled; frame->finished tells
// the two apart. Without an engine or a semaphore it settles nothing and returns.
void vdMain::OnCancel_GetFileProc(stdCancelFrame *frame)
{
    vdMain *engine = static_cast<vdMain *>(frame->arg);
    if (!engine) {
        vdLog(kSource, kLogAlways, "Warning! Main api pointer is NULL! (%lu)", GetLastError());
        return;
    }
    if (!engine->m_DownloadSemaphore) {
        vdLog(kSource, kLogAlways,
              "Can't continue: m_DownloadSemaphore semaphore was deleted until all threads dead!");
        return;
    }
    {
        // An event told on the way (a part map that cannot be written) must
        // not end the thread inside its own end, with the parts lock held.
        stdThread::PermitCancel(false);
        // Held over the whole settlement, so other threads that take this lock see the part either
        // as still running or as completely settled.
        stdLock guard(engine->m_partsLock);
        engine->SettleEndingThread(frame);
        stdThread::PermitCancel(true);
    }
    // The last step, so that the scheduler never sees a half-settled part.
    engine->m_DownloadSemaphore->post();
}

// Turns the state of an ending thread into one from which the part can be scheduled again. The
// caller must hold m_partsLock and have cancelling switched off. The part ends as done, as open
// from its start, or as open with its stored bytes kept.
void vdMain::SettleEndingThread(stdCancelFrame *frame)
{
    FilePart *part = nullptr;
    for (size_t i = 0; i < m_file_parts.size(); ++i)
        if (m_file_parts[i].Thread == frame->thread) {
            part = &m_file_parts[i];
            vdLog(kSource, kLogDetail,
                  "OnCancel_GetFileProc(): located itself in m_file_parts[%i] (%lu)",
                  static_cast<int>(i), frame->thread->id());
        }
    ::Location *location = nullptr;
    for (size_t i = 0; i < m_urls.size(); ++i)
        if (m_urls[i].Thread == frame->thread) {
            location = &m_urls[i];
            vdLog(kSource, kLogDetail, "OnCancel_GetFileProc(): located itself in m_urls[%i] (%lu)",
                  static_cast<int>(i), frame->thread->id());
        }
    // Without a part there is nothing to account for, but the location must still be freed or it
    // would stay Busy and never be chosen again.
    if (!part) {
        vdLog(kSource, kLogDetail, "OnCancel_GetFileProc(): finished due to CurPart == NULL");
        if (location) {
            location->Busy = 0;
            location->Thread = nullptr;
            location->CurFile = nullptr;
            location->CurPart = nullptr;
        }
        return;
    }
    // The reverse case: the part is released, while its counts stay as they are.
    if (!location) {
        vdLog(kSource, kLogDetail, "OnCancel_GetFileProc(): finished due to CurLocation == NULL");
        part->Thread = nullptr;
        part->InProgress = 0;
        return;
    }
    // Not finished means the thread was cut off. Killed then keeps ChooseStartLocation's search
    // for the best rate from taking the location.
    if (!*frame->finished) {
        vdLog(kSource, kLogInfo, "OnCancel_GetFileProc(): location %s has been killed, id = %lu",
              location->host, frame->thread->id());
        location->Killed = location->Changed = 1;
        // Its connections are in the middle of a reply: the next thread of
        // the location must not read the rest of it as its own.
        delete location->socket;
        location->socket = nullptr;
        ftpCloseSocket(location->ftp.control);
    }
    if (part->hFile) {
        vdLog(kSource, kLogDetail, "OnCancel_GetFileProc(): Cleaning hFile handler for %s name",
              part->Name);
        // The file is flushed and closed before the part map is updated further down, so the map
        // does not run ahead of bytes still held in the stream's buffer.
        std::fflush(part->hFile);
        std::fclose(part->hFile);
        part->hFile = nullptr;
    }
    // Every part of the chain ends done or free, also a chain whose head is
    // at offset 0.
    auto walkChain = [&](bool succeeded) {
        // Settles the head and the members of its chain one by one; parts in between that belong
        // to no chain, or to another, are left alone.
        part->Chained = 0;
        const uint32_t main = part->RangeBegin;
        vdLog(kSource, kLogDetail,
              "OnCancel_GetFileProc(): Chain detected starting from part[%i]: CurPart->RB=%lu, "
              "cfp->RB=%lu, cfp->RM=%lu, cfp->InProgress=%u",
              part->Index, static_cast<unsigned long>(part->RangeBegin),
              static_cast<unsigned long>(part->RangeBegin),
              static_cast<unsigned long>(part->RangeMain), part->InProgress);
        for (size_t i = static_cast<size_t>(part->Index); i < m_file_parts.size(); ++i) {
            FilePart &p = m_file_parts[i];
            if (&p != part && !chainMember(p, main))
                continue;
            // After success a part may still have its bytes counted as loaded, so either count
            // proves it whole. After a failure only StoredSize does, as SyncingDataArrays sets it
            // to the full size once the part is complete.
            const bool whole = p.StoredSize == p.SizeOfPart || p.SizeLoaded == p.SizeOfPart;
            if (succeeded ? whole : (p.StoredSize == p.SizeOfPart)) {
                p.SizeLoaded = p.Size = 0;
                p.Done = 1;
                p.StoredSize = p.SizeOfPart;
            } else {
                // Partial progress inside a chain is dropped. Example: a killed chain of three
                // parts of 1000, with 1000 stored, 500 loaded and 0 loaded, ends as one done part
                // and two to be fetched from their start.
                p.StoredSize = p.SizeLoaded = 0;
                p.Size = p.SizeOfPart;
                p.Done = 0;
                if (succeeded) {
                    vdLog(kSource, kLogAlways,
                          "OnCancel_GetFileProc(): WARNING!!! Final done but sizes mismatch!");
                    vdLog(kSource, kLogDetail, "Part RB=%u, RM=%u, S=%u, LS=%u, SL=%u ",
                          p.RangeBegin, p.RangeMain, p.Size, p.StoredSize, p.SizeLoaded);
                    vdLog(kSource, kLogDetail, "\tis marked as done = %i, InProgress = %i", p.Done,
                          p.InProgress);
                }
            }
            // The chain fields are cleared for done and open parts alike, so that no part still
            // points to a head whose thread is gone.
            p.RangeMain = 0;
            p.InChain = 0;
            p.InProgress = 0;
            p.Touched = 1;
            vdLog(kSource, kLogDetail,
                  succeeded ? "Part RB=%u, S=%u, LS=%u, SL=%u is marked as done = %i, "
                              "InProgress = %i"
                            : "Part RB=%u, S=%u, LS=%u, SL=%u is marked as failed (done = %i, "
                              "InProgress = %i)",
                  p.RangeBegin, p.Size, p.StoredSize, p.SizeLoaded, p.Done, p.InProgress);
            if (succeeded)
                vdLog(kSource, kLogDetail, "cfp reassigned, idx=%i, count=%u", static_cast<int>(i),
                      static_cast<unsigned>(m_file_parts.size()));
        }
        vdLog(kSource, kLogDetail, "while done");
    };
    if (location->Succeeded) {
        vdLog(kSource, kLogInfo, "OnCancel_GetFileProc(): Thread finished with success, id = %lu",
              frame->thread->id());
        if (part->Chained) {
            walkChain(true);
        } else {
            vdLog(kSource, kLogDetail,
                  "OnCancel_GetFileProc(): chain hasn't been used, dealing with current part's "
                  "ptr marking it done");
            // A part whose check failed on the way is fetched again.
            const bool whole = IsWholeFilePart(location->CurFile, part) ||
                               part->StoredSize == part->SizeOfPart ||
                               part->SizeLoaded == part->SizeOfPart || part->Size == 0;
            // A whole-file copy counts as complete on the thread's success alone; a split part
            // must also show its full size in one of the counts, or have nothing left to fetch.
            if (whole) {
                part->Done = 1;
                part->SizeLoaded = part->Size = 0;
                part->StoredSize = part->SizeOfPart;
            } else {
                reopenPart(*part);
            }
            part->RangeMain = 0;
            part->InChain = 0;
            part->InProgress = 0;
            part->Touched = 1;
        }
    } else {
        vdLog(kSource, kLogInfo, "OnCancel_GetFileProc(): Thread finished with error, id = %lu",
              frame->thread->id());
        if (part->Chained) {
            walkChain(false);
        } else {
            vdLog(kSource, kLogDetail,
                  "OnCancel_GetFileProc(): chain hasn't been used, dealing with current part's "
                  "ptr marking it failed");
            // What arrived stays stored, so a later run resumes after it.
            part->Done = 0;
            // Example: part size 1000, 300 stored and 200 loaded give 500 stored, and the
            // remaining Size becomes 500. The minimum keeps an overfull count from making Size
            // wrap below zero.
            part->StoredSize = std::min(part->StoredSize + part->SizeLoaded, part->SizeOfPart);
            part->SizeLoaded = 0;
            part->Size = part->SizeOfPart - part->StoredSize;
            // All bytes are there and yet the thread did not succeed, so the content cannot be
            // relied on and the part starts from zero.
            if (part->Size == 0) {
                part->StoredSize = 0;
                part->Size = part->SizeOfPart;
            }
            part->RangeMain = 0;
            part->InChain = 0;
            part->InProgress = 0;
            part->Touched = 1;
        }
    }
    vdLog(kSource, kLogDetail, "OnCancel_GetFileProc(): data part finished");
    vdFileInfo *file = location->CurFile;
    // An end of m_topThread additionally writes the full map; the update of the changed parts
    // follows in either case.
    if (frame->thread == m_topThread && file) {
        vdLog(kSource, kLogDetail,
              "OnCancel_GetFileProc(): Writing full final parts info into map file...");
        WriteFullPartMap(file);
    }
    if (!m_file_parts.empty() && file) {
        vdLog(kSource, kLogDetail,
              "OnCancel_GetFileProc(): Writing updated parts info into map file...");
        UpdateChangedParts(file);
    }
    // The links are cut last, because the steps above still read the file and part through them.
    // With Busy at 0 the location can be chosen again, unless a kill or error flag excludes it.
    location->Busy = 0;
    location->Thread = nullptr;
    location->CurFile = nullptr;
    location->CurPart = nullptr;
    part->Thread = nullptr;
    part->Location = nullptr;
}

// The counterpart for information threads. There is no part to settle, so only the location is
// freed, without taking m_partsLock.
void vdMain::OnCancel_GetFilesInfoProc(stdCancelFrame *frame)
{
    vdMain *engine = static_cast<vdMain *>(frame->arg);
    if (!engine) {
        vdLog(kSource, kLogAlways, "Warning! Main api pointer is NULL! (%lu)", GetLastError());
        return;
    }
    if (!engine->m_DownloadSemaphore) {
        vdLog(kSource, kLogAlways,
              "Can't continue: m_DownloadSemaphore semaphore was deleted until all threads dead!");
        return;
    }
    ::Location *location = nullptr;
    for (size_t i = 0; i < engine->m_urls.size(); ++i)
        if (engine->m_urls[i].Thread == frame->thread) {
            location = &engine->m_urls[i];
            vdLog(kSource, kLogDetail,
                  "OnCancel_GetFilesInfoProc(): located itself in m_urls[%i] (%lu)",
                  static_cast<int>(i), frame->thread->id());
        }
    if (!location) {
        vdLog(kSource, kLogConfig,
              "OnCancel_GetFilesInfoProc(): exited due to CurLocation == NULL");
        // The post is due even when no location matches: RunSimultaneousLogic counts posts, and
        // without this one it would go on waiting for a thread that has ended.
        engine->m_DownloadSemaphore->post();
        return;
    }
    if (!*frame->finished) {
        vdLog(kSource, kLogInfo,
              "OnCancel_GetFilesInfoProc(): location %s has been killed, id = %lu", location->host,
              frame->thread->id());
        location->Killed = location->Changed = 1;
    }
    vdLog(kSource, kLogInfo,
          location->Succeeded
              ? "OnCancel_GetFilesInfoProc(): Thread returned with success, id = %lu"
              : "OnCancel_GetFilesInfoProc(): Thread returned with error, id = %lu",
          frame->thread->id());
    location->Busy = 0;
    location->Thread = nullptr;
    // Posted after the location is settled, so the woken race reads its final flags.
    engine->m_DownloadSemaphore->post();
}

// Compares the part's file on disk with the expected Size. For a Size of 1000, a file of 1000
// bytes is ready, one of 400 is not, and one of 1200 is cut to 1000 and then counts as ready.
bool vdMain::PartIsReady(FilePart *part)
{
    if (!part || !FileExists(part->Name))
        return false;
    const int64_t size = LocalFileSize(part->Name);
    // The size found is noted even when the answer is false, so a short file leaves its length in
    // StoredSize; a size of zero or below is noted as 0.
    part->StoredSize = size > 0 ? static_cast<uint32_t>(size) : 0;
    if (size > static_cast<int64_t>(part->Size)) {
        vdLog(kSource, kLogInfo,
              "PartIsReady(): Warning! Sizes for the %s part mismatch!\n\tawaiting size is %lu, "
              "real (on disk) size is %lu.",
              part->Name, static_cast<unsigned long>(part->Size), static_cast<unsigned long>(size));
        vdLog(kSource, kLogInfo, "PartIsReady(): Truncating file %s to it's destination size...",
              part->Name);
        TruncateFileToSize(LocalPath(part->Name).c_str(), part->Size);
        return true;
    }
    // An empty file is never ready, not even when the expected Size is 0.
    return size != 0 && size == static_cast<int64_t>(part->Size);
}

// Returns true when the sum matches, when an earlier run left its mark, or when there is no sum of
// MD5 length to compare with. A missing file or a sum that cannot be computed gives false.
bool vdMain::VerifyFile(vdFileInfo *file)
{
    vdLog(kSource, kLogInfo, "VerifyFile() started.");
    if (!file)
        return false;
    CheckShutdown();
    vdLog(kSource, kLogInfo, "VF(): Checksum verification is started on the %s file", file->name);
    // CurFileInfo points to the file while it is checked; both returns below put the previous
    // pointer back.
    vdFileInfo *before = CurFileInfo;
    CurFileInfo = file;
    SetStatus(68, 0);
    // For "a.bin" the mark is ".a.bin_ok". While it exists, the file is accepted without reading
    // it again.
    const std::string okMark = std::string(".") + file->name + "_ok";
    bool ok = true;
    if (!FileExists(file->name)) {
        ok = false;
    } else if (FileExists(okMark.c_str())) {
        vdLog(kSource, kLogInfo, "VF(): %s file is detected, skip checking", okMark.c_str());
        SetStatus(70, 0);
        CurFileInfo = before;
        return true;
    } else if (std::strlen(file->checksum) == 32) {
        vdLog(kSource, kLogInfo, "VF(): Calculating MD5 checksum for the %s file...", file->name);
        ThreadDigestWork work(
            m_topThread, [this] { Shutdown(); }, nullptr);
        std::string md5;
        std::vector<Md5Block> blocks;
        bool computed;
        // With part sums at hand, the block sums are gathered along with the sum of the whole
        // file, so that a mismatch can be narrowed down to parts.
        if (!file->partChecksums.empty()) {
            vdLog(kSource, kLogInfo, "VF(): GetMD5WithParts started");
            computed = Md5OfFileBlocks(LocalPath(file->name), md5, blocks, &work);
        } else {
            computed = Md5OfFile(LocalPath(file->name), md5, &work);
        }
        vdLog(kSource, kLogInfo, "VF(): Checksum local returned: '%s', fi->Checksum is '%s'",
              md5.c_str(), file->checksum);
        if (!computed) {
            // A sum that could not be computed says nothing about the content, so no part is
            // marked as failed here.
            ok = false;
        } else if (strcasecmp(md5.c_str(), file->checksum) != 0) {
            vdLog(kSource, kLogAlways, "VF(): Checksum verification FAILED on the %s file!",
                  file->name);
            vdLog(kSource, kLogAlways, "\tsum awaiting: '%s', sum calculated: '%s'", file->checksum,
                  md5.c_str());
            if (!file->partChecksums.empty()) {
                std::vector<bool> failed;
                for (const PartChecksum &sum : file->partChecksums) {
                    // A part counts as bad until a block with the same offset and size proves
                    // otherwise, so a sum without a matching block is treated as failed.
                    bool bad = true;
                    for (const Md5Block &block : blocks)
                        if (block.offset == sum.offset && block.size == sum.size)
                            bad = strcasecmp(block.md5.c_str(), sum.md5.c_str()) != 0;
                    // The entries follow the order of partChecksums. Three sums of which only the
                    // middle one differs give false, true, false.
                    failed.push_back(bad);
                }
                WritePartMapByChecksums(file, failed);
            }
            ok = false;
        }
    } else {
        vdLog(kSource, kLogInfo, "VF(): Checksum info for the %s file is absent, continuing...",
              file->name);
    }
    if (ok) {
        SetStatus(70, 0);
        // The mark is also written when no usable sum was given, so that case is skipped on the
        // next call too.
        WriteStateFile(LocalPath(okMark.c_str()), "", "Can't open file for writing: '%s'");
        vdLog(kSource, kLogInfo, "VerifyFile() done.");
    }
    CurFileInfo = before;
    return ok;
}
