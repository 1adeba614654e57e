// The engine's top threads (configuration, download, assembling) and the
// helpers that they and the schedulers share.
#include "vdMain.h"

#include "stdSocket.h"
#include "vdLog.h"
#include "vdText.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{

const char kSource[] = "vdTopThreads.cpp";
const char kOkMarkSuffix[] = ".ok";

// The length test must come first, or the comparison would start in front of a text shorter than
// the ending.
bool endsWith(const char *text, const char *end)
{
    const size_t n = std::strlen(text), m = std::strlen(end);
    return n >= m && std::strcmp(text + n - m, end) == 0;
}

} // namespace

// Frame around the body of a top thread: whether it returns, is ended or meets an engine error,
// its transfer threads are ended too and cannot outlive it.
int vdMain::RunTopThread(int (vdMain::*body)())
{
    stdThread::PermitCancel(true);
    int result = 0;
    try {
        result = (this->*body)();
    } catch (const stdThreadExit &) {
        // Passes false so that a cancel of this thread cannot break off the cleaning up. The
        // exception is then passed on, because the thread is still meant to end.
        EndTransferThreads(false);
        throw;
    } catch (const stdError &error) {
        // An engine error must not leave the thread's body: the work ends
        // as a fatal error, which the API reports as false.
        vdLog(kSource, kLogAlways, "top thread stopped by an engine error: %s", error.what());
        // Set directly, not through SetStatus(), which could run callbacks and end this thread
        // before the cleaning up below.
        SetStatusMessage(kStatusFatal, 12);
        result = -1;
    }
    EndTransferThreads(false);
    return result;
}

// The lock can be held several levels deep, so it is left until this thread is no longer the
// holder. That also gives up levels entered by an outer caller. On a thread that does not hold it
// nothing happens, so a second call does no harm.
void vdMain::ReleaseCurFileLock()
{
    while (m_curFileLock.holder() == GetCurrentThreadId())
        m_curFileLock.leave();
}

bool vdMain::RetrieveFilesInformation()
{
    CleanUpFileDataInLocationsArray();
    if (!RunSimultaneousLogic(true)) {
        // Event 6 takes the end path while the status is still working, so the return below is
        // reached only if the thread is allowed to go on.
        SetStatus(6, 0);
        return false;
    }
    SetStatus(5, 0);
    return true;
}

// Fetches one file with it set as CurFileInfo, so that status messages name it. The lock lets one
// file at a time through; null gives false without any event.
bool vdMain::RetrieveFile(vdFileInfo *file)
{
    if (!file)
        return false;
    CheckShutdown();
    m_curFileLock.enter();
    // Let go also when the transfer logic ends this thread or raises.
    struct Release {
        vdMain *engine;
        ~Release() { engine->ReleaseCurFileLock(); }
    } release{this};
    vdFileInfo *before = CurFileInfo;
    CurFileInfo = file;
    SetStatus(49, 0);
    CleanUpFileDataInLocationsArray();
    // A large file from several locations is cut into parts; a small one
    // (or one location) is raced for whole.
    file->sizeToFetch = file->remoteSize;
    // A file of exactly m_PartSize already counts as large. With a single location, even the
    // largest file is fetched whole and its part size is its full size.
    const bool split = file->remoteSize >= m_PartSize && m_urls.size() > 1;
    file->partSize = split ? m_PartSize : file->remoteSize;
    const bool ok = split ? RunConcurentLogic(m_PartSize) : RunSimultaneousLogic(false);
    // Given up before the events below, which may run callbacks, wait or end the thread. The guard
    // above then finds nothing left to release.
    ReleaseCurFileLock();
    vdLog(kSource, kLogInfo, "RetrieveFile finished on %s file with %s", file->name,
          ok ? "success" : "ERROR");
    SetStatus(ok ? 51 : 50, 0);
    // A record of the caller's own (a checksum file) is not kept as current.
    bool listed = false;
    // Compares addresses, not names: only a record that is itself an element of m_files may stay
    // current.
    for (const vdFileInfo &f : m_files)
        listed = listed || &f == file;
    if (!listed)
        CurFileInfo = before;
    return ok;
}

// Fetches the configuration file with the same routines as other files, by putting a list with
// this one entry in place of m_files for a while. The outcome is told through events; the return
// value is always 0.
int vdMain::StartInit()
{
    vdLog(kSource, kLogInfo, "StartInit() thread started (retrieving configuration file).");
    const std::string okMark = std::string(kConfigFileName) + kOkMarkSuffix;
    // The mark is written only after a complete download, so the file alone could be the rest of
    // an interrupted one.
    if (FileExists(kConfigFileName) && FileExists(okMark.c_str())) {
        vdLog(kSource, kLogInfo, "SI(): vdConf has been retrieved already. returned back.");
        SetStatus(1, 0);
        return 0;
    }
    std::vector<vdFileInfo> files;
    files.swap(m_files);
    try {
        m_files.emplace_back();
    } catch (const std::bad_alloc &) {
        // The restoring guard does not exist yet at this point, so the swapped list is put back by
        // hand.
        files.swap(m_files);
        vdLog(kSource, kLogAlways, "SI(): nomem error on vdFileInfo mem allocation");
        SetStatus(0, 0);
        return 0;
    }
    CopyField(m_files[0].name, kConfigFileName);
    // Brings the real file list back on each way out, including an ended thread. CurFileInfo is
    // cleared first because it can point into the temporary list, which is about to go.
    struct Restore {
        std::vector<vdFileInfo> &files, &kept;
        vdFileInfo *&current;
        ~Restore()
        {
            current = nullptr;
            files.swap(kept);
        }
    } restore{m_files, files, CurFileInfo};
    vdFileInfo *config = &m_files[0];

    vdLog(kSource, kLogInfo, "SI(): Resolving mirrors names...");
    if (!ResolveUrlsNames())
        return 0;
    vdLog(kSource, kLogInfo, "SI(): Retrieving file's information...");
    if (!RunSimultaneousLogic(true)) {
        SetStatus(60, 0);
        return 0;
    }
    vdLog(kSource, kLogInfo, "SI(): Downloading requiered configuration files...");
    // The mark goes before the file is emptied. In the other order, a stop in between would leave
    // an incomplete file that passes as complete.
    std::remove(LocalPath(okMark.c_str()).c_str());
    if (FileExists(config->name) && !TruncateFileToSize(LocalPath(config->name).c_str(), 0)) {
        vdLog(kSource, kLogAlways, "SI(): TruncateFileIfExists() failed on the %s file",
              config->name);
        SetStatus(3, 0);
        return 0;
    }
    bool ok = false;
    // As many tries as there are locations, ending with the first success.
    for (size_t attempt = 0; attempt < m_urls.size() && !ok; ++attempt) {
        ok = RetrieveFile(config);
        if (!ok && attempt + 1 < m_urls.size())
            vdLog(kSource, kLogInfo, "SI(): Trying again on %s...", m_urls[attempt + 1].host);
    }
    if (!ok) {
        vdLog(kSource, kLogAlways, "SI(): RetrieveFile() failed on the %s file", config->name);
        SetStatus(3, 0);
        return 0;
    }
    WriteStateFile(LocalPath(okMark.c_str()), "", "Can't open file for writing: '%s'");
    {
        // Reset before event 2 is reported, so a callback that asks for the configuration at once
        // does not find it marked as parsed.
        stdLock guard(m_configLock);
        m_configParsed = 0;
    }
    SetStatus(2, 0);
    vdLog(kSource, kLogInfo, "StartInit() thread finished.");
    return 0;
}

// Runs the whole download: compose the paths, gather names, sizes and checksums, then fetch and
// verify file by file. The order matters, as each step uses what the earlier ones stored. Most
// errors leave through an event that may end the thread on the spot.
int vdMain::StartDownloadProcess()
{
    vdLog(kSource, kLogInfo, "StartDownloadProcess() thread started.");
    ResetProgress(false);
    m_packagesMode = AddRPMS;
    vdLog(kSource, kLogInfo, "SDP(): Loading saved internal information...");
    ReadFilesInfo();
    if (!m_snapshotChosen)
        GetLatestSnapshotPath();
    if (!m_snapshotPath[0])
        CopyField(m_snapshotPath, kDefaultSnapshot);
    for (Location &location : m_urls) {
        // The path as first given is kept, and each run composes from it. With base "/pub" and
        // snapshot "/x", a second run again yields "/pub/x/RPMS" instead of adding the snapshot
        // twice.
        if (!location.basePath[0])
            std::memcpy(location.basePath, location.path, sizeof location.basePath);
        std::string path = std::string(location.basePath) + m_snapshotPath;
        if (m_packagesMode) {
            vdLog(kSource, kLogDetail, "adding %s/RPMS to path %s", m_snapshotPath,
                  location.basePath);
            path += "/RPMS";
        } else {
            vdLog(kSource, kLogDetail, "adding %s to path %s", m_snapshotPath, location.basePath);
        }
        // A path that does not fit leaves location.path empty, and the run goes on.
        if (!CopyField(location.path, path))
            vdLog(kSource, kLogAlways, "path %s of %s is too long", path.c_str(), location.host);
    }
    vdLog(kSource, kLogDetail, "Paths composed are:");
    for (const Location &location : m_urls)
        vdLog(kSource, kLogDetail, "host = '%s', address = '%s', path = '%s'", location.host,
              location.address, location.path);

    vdLog(kSource, kLogInfo, "SDP(): Getting file's list...");
    // A failed listing is fatal only if no file is known at all; entries already in m_files are
    // enough to continue.
    if (!GetLocalFilesInfo() && m_files.empty()) {
        SetStatus(85, 0);
        return 0;
    }
    vdLog(kSource, kLogInfo, "SDP(): Resolving mirrors names...");
    if (!ResolveUrlsNames())
        return 0;
    vdLog(kSource, kLogInfo, "SDP(): Loading saved statistics...");
    ReadLocationStats();
    SetStatus(4, 0);
    vdLog(kSource, kLogInfo, "Loading required files information...");
    if (!RetrieveFilesInformation()) {
        vdLog(kSource, kLogAlways, "All RFI attempts finished with error");
        return 0;
    }
    // Must follow the file information, which supplies the sizes, and precede CheckFreeSpace(),
    // which reads the total.
    SetTotalFromFiles();
    vdLog(kSource, kLogInfo, "attempting to check free space...");
    CheckFreeSpace();
    vdLog(kSource, kLogInfo, "Loading checksum information...");
    // Missing checksums are logged but do not stop the download.
    if (LoadMD5Sums()) {
        if (!ReadMD5Sums())
            vdLog(kSource, kLogAlways, "Reading checksum file(s) error!");
    } else {
        vdLog(kSource, kLogAlways, "Loading checksum file(s) error!");
    }
    vdLog(kSource, kLogInfo, "SDP(): Saving internal information...");
    WriteFilesInfo();

    vdLog(kSource, kLogInfo, "SDP(): Entering files download loop...");
    bool allOk = true;
    for (vdFileInfo &file : m_files) {
        CheckShutdown();
        if (file.status == kFileInfoError) {
            vdLog(kSource, kLogInfo,
                  "SDP(): File %s wasn't queued for loading due to information error!", file.name);
            continue;
        }
        if (file.skipped) {
            vdLog(kSource, kLogInfo, "SDP(): File %s has been skipped from queue", file.name);
            continue;
        }
        // Set before the events below, whose messages can contain the name of the current file.
        CurFileInfo = &file;
        if (FileIsComplete(&file)) {
            vdLog(kSource, kLogInfo, "SDP(): file %s already downloaded!", file.name);
            SetStatus(81, 0);
            continue;
        }
        SetStatus(80, 0);
        // What is fetched now was never checked: an earlier copy's ok mark
        // must not pass it.
        std::remove(LocalPath((std::string(".") + file.name + "_ok").c_str()).c_str());
        bool fetched = false;
        // The second attempt is for a file that arrived but failed its check. If RetrieveFile()
        // itself fails, it is not repeated here.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!RetrieveFile(&file)) {
                vdLog(kSource, kLogAlways, "SDP(): RetrieveFile() failed on the %s file!",
                      file.name);
                break;
            }
            if (VerifyFile(&file)) {
                fetched = true;
                break;
            }
            if (attempt == 0) {
                vdLog(kSource, kLogAlways,
                      "SDP(): First crc check of file %s failed! Trying again...", file.name);
                RemovePartMap(&file);
            } else {
                vdLog(kSource, kLogAlways, "SDP(): Second crc check of file %s failed!", file.name);
                SetStatus(42, 0);
            }
        }
        if (!fetched) {
            allOk = false;
            // Trying further files is given up only when every location has a network or checksum
            // failure. One location without either is enough to go on, and so is an empty list,
            // for which the flag starts as false.
            bool global = !m_urls.empty();
            for (const Location &location : m_urls)
                global = global && (location.NetErr || location.CrcFailed);
            if (global) {
                vdLog(kSource, kLogAlways, "SDP(): CRC or NET global errors occured.");
                break;
            }
            continue;
        }
        if (m_forceGzip && endsWith(file.name, ".gz") && !DecompressFile(&file)) {
            vdLog(kSource, kLogAlways, "Can't perform requested decompression!");
            SetStatus(74, 0);
        }
    }
    // The diskettes of the setup program are made from the sub-images of a
    // downloaded image: they are cut here, the image left whole.
    if (allOk && !m_packagesMode) {
        bool images = false;
        for (const vdFileInfo &file : m_files)
            images = images || (file.image && !file.subImages.empty());
        if (images && !MakeSubImages())
            allOk = false;
    }
    vdLog(kSource, kLogInfo, "SDP(): Loop finished, saving statistics...");
    // Saved before the final event, because event 85 can end this thread.
    WriteLocationStats();
    vdLog(kSource, kLogInfo, "StartDownloadProcess() thread finished with... %s",
          allOk ? "success" : "ERROR");
    SetStatus(allOk ? 84 : 85, 0);
    return 0;
}

// Checks an assembled file and, where sums of its parts are known, uses them to repair it. True
// means that the file passed the whole check and, if that alone proves too little, the check by
// parts.
bool vdMain::VerifyAndRepair(vdFileInfo *file)
{
    const bool perPart = file->hasChecksumFile && !file->partChecksums.empty();
    const std::string okMark = std::string(".") + file->name + "_ok";
    // Read before VerifyFile() so that only a mark from an earlier run counts. If the parts then
    // turn out bad, the mark is removed, and the next run cannot take it as proof.
    const bool checked = FileExists(okMark.c_str());
    if (VerifyFile(file)) {
        // Without a sum of its own the file is known good only by its parts.
        if (checked || !perPart || std::strlen(file->checksum) == 32)
            return true;
        if (CheckFileByParts(file))
            return true;
        std::remove(LocalPath(okMark.c_str()).c_str());
        return false;
    }
    // Bad parts are fetched again and patched in, then the whole is checked.
    return perPart && CheckFileByParts(file) && VerifyFile(file);
}

// Puts the fetched parts together and checks them, file by file, stopping at the first failure.
// Sub-images are cut only when all the files passed, so none is made from a bad image.
int vdMain::StartAssembleAndVerifyProcess()
{
    vdLog(kSource, kLogInfo, "StartAssembleAndVerifyProcess() thread started.");
    ResetProgress(false);
    bool ok = true;
    bool images = false;
    for (vdFileInfo &file : m_files) {
        CheckShutdown();
        if (file.skipped || file.status == kFileInfoError)
            continue;
        CurFileInfo = &file;
        images = images || file.image;
        // The order is needed: only a file that was assembled is verified, and repair works on the
        // assembled copy.
        if (!AssembleFile(&file) || !VerifyAndRepair(&file)) {
            ok = false;
            break;
        }
    }
    if (ok && images)
        ok = MakeSubImages();
    vdLog(kSource, kLogInfo, "StartAssembleAndVerifyProcess() finished with... %s",
          ok ? "success" : "ERROR");
    // Both events clear m_topThread. Event 65 keeps the message of the failure that led here.
    SetStatus(ok ? 66 : 65, 0);
    return 0;
}

void vdMain::KillAllThreads()
{
    EndTransferThreads(true);
}

// Asks the transfer threads to end, waits for them and kills them by force if they take too long.
// The calling thread is left out, since it would otherwise wait for itself.
void vdMain::EndTransferThreads(bool honourOwnCancel)
{
    std::vector<stdThread *> threads;
    {
        // Held only while the list is gathered. Waiting with it held would block a thread that
        // needs the same lock in order to finish.
        stdLock guard(m_threadLock);
        for (Location &location : m_urls)
            if (location.Thread && location.Thread != stdThread::self())
                threads.push_back(location.Thread);
    }
    if (threads.empty())
        return;
    // All requests go out before the waiting starts, so the threads end side by side and share one
    // time limit.
    for (stdThread *thread : threads) {
        thread->RequestCancel();
        vdLog(kSource, kLogDetail, "KATRT(): thread[%lu] got cancel request", thread->id());
    }
    vdLog(kSource, kLogDetail, "KATRT(): all thread's got cancel request!");
    // The unsigned difference stays right even when the tick counter wraps to zero during the
    // wait.
    const DWORD started = GetTickCount();
    for (;;) {
        unsigned running = 0;
        for (stdThread *thread : threads) {
            vdLog(kSource, kLogThread, "KATRT(): Checking thread(%lu)...", thread->id());
            if (thread->state() == stdThread::STATE_TERMINATED)
                vdLog(kSource, kLogThread, "KATRT(): thread(%lu) is done", thread->id());
            else
                ++running;
        }
        const DWORD seconds = (GetTickCount() - started) / 1000;
        vdLog(kSource, kLogThread,
              "KATRT(): check iteration done, threads checked %lu, secs elapsed: %lu",
              static_cast<unsigned long>(threads.size()), static_cast<unsigned long>(seconds));
        if (running == 0) {
            vdLog(kSource, kLogDetail, "KATRT(): done, secs elapsed: %lu",
                  static_cast<unsigned long>(seconds));
            return;
        }
        // Whole seconds are compared, so the limit is reached after six seconds, not five.
        if (seconds > 5) {
            vdLog(kSource, kLogInfo,
                  "KATRT(): wait timed out (%lu secs done), killing the rest threads...",
                  static_cast<unsigned long>(seconds));
            for (stdThread *thread : threads)
                stdThread::kill(thread);
            return;
        }
        Sleep(20);
        // A thread that waits here still ends when it is itself cancelled,
        // so no two engine threads wait for each other.
        if (honourOwnCancel)
            stdThread::TestSelfCancel();
    }
}

// With a proxy only its own name is looked up, since the proxy is the one host connected to.
// Otherwise a single location that resolves is enough.
bool vdMain::ResolveUrlsNames()
{
    vdLog(kSource, kLogInfo, "ResolveUrlsNames() started");
    SetStatus(61, 0);
    auto resolve = [this](const char *host, char *address) { return LookUpHost(host, address); };
    if (m_proxyInUse) {
        if (!resolve(m_proxyHost, m_proxyAddress)) {
            vdLog(kSource, kLogAlways, "Proxy hostname is failed to resolve.");
            SetStatus(63, 0);
            return false;
        }
    } else {
        size_t failed = 0;
        for (Location &location : m_urls) {
            CheckShutdown();
            if (!resolve(location.host, location.address)) {
                // Marked as failed in both ways, but the other locations are still tried.
                location.NetErr = location.SrvErr = 1;
                ++failed;
            }
        }
        // An empty location list also ends here, since 0 equals 0.
        if (failed == m_urls.size()) {
            vdLog(kSource, kLogAlways, "All mirrors hostnames are failed to resolve.");
            SetStatus(62, 0);
            return false;
        }
    }
    vdLog(kSource, kLogInfo, "ResolveUrlsNames() done");
    return true;
}

// Writes the IPv4 address of a host as text. The buffer behind address must have kAddressSize
// bytes.
bool vdMain::LookUpHost(const char *host, char *address)
{
    // A dotted address is taken as it stands, without asking a name server.
    if (inet_addr(host) != INADDR_NONE) {
        CopyField(address, kAddressSize, host);
        vdLog(kSource, kLogInfo, "server's hostname is %s, address is: %s", host, address);
        return true;
    }
    vdLog(kSource, kLogInfo, "Resolving server %s...", host);
    // Cancelling is off until the lookup has returned and its error code has been read, so the
    // thread is not ended in the middle of the Winsock call.
    stdThread::PermitCancel(false);
    hostent *found = gethostbyname(host);
    // Fetched at once, because a later Winsock call on this thread could replace the code.
    const int code = WSAGetLastError();
    stdThread::PermitCancel(true);
    if (!found) {
        vdLog(kSource, kLogAlways, "gethostbyname error %i: %s", code,
              WinsockErrorText(code).c_str());
        return false;
    }
    // Only 4-byte addresses fit the in_addr filled below.
    if (!found->h_addr_list || !found->h_addr_list[0] || found->h_length != 4) {
        vdLog(kSource, kLogAlways, "pHost->h_addr == NULL, error %i: %s", code,
              WinsockErrorText(code).c_str());
        return false;
    }
    in_addr a;
    // The result lies in memory owned by Winsock that the next lookup reuses, so it is copied and
    // never freed.
    std::memcpy(&a, found->h_addr_list[0], sizeof a);
    CopyField(address, kAddressSize, inet_ntoa(a));
    vdLog(kSource, kLogInfo, "server's hostname is %s, address is: %s", host, address);
    return true;
}

// Chooses the event, and with it the status class, for an FTP error code; codes not listed are
// reported as 40. 40 and 44 only change the message, while 27, 41 and 43 set the class that marks
// the caller's location with NetErr. 54 leaves message 28, the one event 22 looks for.
void vdMain::ReportFtpError(int code)
{
    int event = 40;
    switch (code) {
    case -13:
    case -8:
    case -7:
        event = 44;
        break;
    case -12:
        event = 43;
        break;
    case -10:
        event = 54;
        break;
    case -9:
    case -6:
    case -5:
    case -4:
        event = 27;
        break;
    case -3:
        event = 41;
        break;
    case -2:
    case -1:
        event = 76;
        break;
    }
    SetStatus(event, 0);
}
