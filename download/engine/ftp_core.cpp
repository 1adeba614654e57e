// The FTP transfer threads (FTP locations without a proxy): file information
// with SIZE and MDTM, a part of a file with REST and RETR, ended by an abort.
#include "vdMain.h"

#include "ftp.h"
#include "stdSocket.h"
#include "vdLog.h"
#include "vdText.h"

#include <cerrno>
#include <cstring>
#include <io.h>
#include <memory>

namespace
{

const char kSource[] = "ftp_core.cpp";
const uint32_t kReceiveBuffer = 102400;
const unsigned kIdleSeconds = 5;
const int kIdleWaits = 10;

// Closes a data socket however the thread leaves.
struct DataSocket {
    int fd = -1;
    ~DataSocket() { ftpCloseSocket(fd); }
};

} // namespace

// One FTP transfer thread's view of the engine and its location.
class FtpTransfer
{
  public:
    explicit FtpTransfer(vdMain *engine) : m_engine(*engine), m_start(engine->m_threadStart)
    {
        // The record is copied: the next start may fill it.
        engine->StartSemaphore.post();
        stdThread::PermitCancel(true);
    }

    void filesInfo();
    void file();

  private:
    ::Location &loc() const { return *m_start.location; }
    FtpSession &session() const { return loc().ftp; }
    // The location's session, reused when it still answers; false after
    // reporting why there is none.
    bool openSession(const std::string &directory);
    // A failed client call: a cancel request ends the thread here, else the
    // error's event is reported.
    void failed(int code);
    // The bytes still in the data socket after the part, written into the
    // next free part when there is one.
    uint32_t leftover(vdFileInfo &file, FilePart &part, FilePart *&current, int data, long at,
                      bool readable, unsigned char &stop, unsigned char &serverError,
                      unsigned char &handled);

    vdMain &m_engine;
    ThreadStartRecord m_start;
};

bool FtpTransfer::openSession(const std::string &directory)
{
    FtpSession &s = session();
    if (s.host[0] && s.control > 0 && ftpCheckSession(s)) {
        vdLog(kSource, kLogInfo, "continuing prev ftp session with %s, ftpPort = %i", s.host,
              s.port < 0 ? 21 : s.port);
    } else {
        ftpCloseSocket(s.control);
        CopyField(s.host, loc().address);
        stdThread::TestSelfCancel();
        const int res = ftpOpen(s, m_engine.m_ftpPassword.c_str());
        if (res < 0) {
            stdThread::TestSelfCancel();
            vdLog(kSource, kLogAlways, "Can't open ftp session to %s! Poss. reason: '%s'", s.host,
                  ftpErrorName(res));
            m_engine.SetStatus(10, 0);
            return false;
        }
    }
    CopyField(s.directory, directory);
    return true;
}

void FtpTransfer::failed(int code)
{
    stdThread::TestSelfCancel();
    m_engine.ReportFtpError(code);
}

void FtpTransfer::filesInfo()
{
    vdLog(kSource, kLogInfo, "RFIP(): ftpGetFilesInfoProc() started");
    if (!openSession(loc().path))
        return;
    std::vector<vdFileInfo> &files = m_engine.m_files;
    for (size_t i = 0; i < files.size(); ++i) {
        vdFileInfo &file = files[i];
        stdThread::TestSelfCancel();
        if (file.skipped || file.status == kFileInfoError) {
            file.infoDone = 1;
            vdLog(kSource, kLogDetail, "RFIP(): File %s has been skipped from queue", file.name);
            continue;
        }
        {
            stdThread::PermitCancel(false);
            stdOrderedGuard guard(m_engine.m_curFileLock);
            m_engine.CurFileInfo = &file;
            stdThread::PermitCancel(true);
        }
        m_engine.SetStatus(8, 0);
        const std::string directory = std::string(loc().path) + file.directory;
        uint32_t size = 0;
        int64_t time = 0;
        std::string why;
        const int res = ftpGetFileInfo(session(), directory.c_str(), file.name, size, time, why);
        if (res < 0) {
            vdLog(kSource, kLogAlways, "ftpRFI(): getFileInfo failed on %s with error %s",
                  loc().host, why.c_str());
            ftpCloseSession(session());
            failed(res);
            return;
        }
        if (file.remoteSize != 0 && file.remoteSize != size) {
            vdLog(kSource, kLogAlways, "RFIP(): Size info for the file %s on location %s is wrong!",
                  file.name, loc().host);
            ftpCloseSession(session());
            m_engine.SetStatus(14, 0);
            return;
        }
        // A time that did not read is unset and disagrees with a known one.
        if (file.remoteTime != 0 ? file.remoteTime != time : time == 0) {
            vdLog(kSource, kLogAlways,
                  "RFIP(): Last-Modified info for the file %s on location %s is wrong!", file.name,
                  loc().host);
            ftpCloseSession(session());
            m_engine.SetStatus(14, 0);
            return;
        }
        file.remoteSize = size;
        file.remoteTime = time;
        file.infoDone = 1;
        vdLog(kSource, kLogInfo,
              "RFIP(): File %s (size=%lu,time=%lu) has been successfully queued for download by "
              "ftp protocol",
              file.name, static_cast<unsigned long>(size), static_cast<unsigned long>(time));
        m_engine.SetStatus(21, 0);
        uint64_t total = 0;
        for (const vdFileInfo &f : files)
            total += f.remoteSize;
        m_engine.UpdateInformationProgress(static_cast<unsigned>(i + 1), total);
    }
    ftpCloseSession(session());
    loc().Succeeded = 1;
    vdLog(kSource, kLogInfo, "ftpRFI() finished with... success!");
}

uint32_t FtpTransfer::leftover(vdFileInfo &file, FilePart &part, FilePart *&current, int data,
                               long at, bool readable, unsigned char &stop,
                               unsigned char &serverError, unsigned char &handled)
{
    FilePart *next = nullptr;
    {
        // Checked and claimed at once, so that no other mirror is handed
        // the same part meanwhile.
        stdThread::PermitCancel(false);
        stdLock guard(m_engine.m_partsLock);
        FilePart *n = current;
        const uint32_t end = part.RangeBegin + part.StoredSize + part.Size;
        if (n && n != &part && !vdMain::IsWholeFilePart(&file, &part) && n->Index > part.Index &&
            !n->Done && !n->InProgress && !n->InChain && n->StoredSize == 0 && n->SizeLoaded == 0 &&
            n->RangeBegin == end && std::strcmp(n->Name, part.Name) == 0) {
            part.Chained = part.InChain = 1;
            part.RangeMain = part.RangeBegin;
            n->InChain = 1;
            n->RangeMain = part.RangeBegin;
            n->InProgress = 1;
            next = n;
        }
        stdThread::PermitCancel(true);
    }
    if (!next || !readable)
        return 0;
    vdLog(kSource, kLogDetail, "seems something left in the socket, reading up...");
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReceiveBuffer]);
    uint32_t extra = 0;
    const uint32_t limit = next->SizeOfPart;
    while (extra < limit && !stop) {
        const int got = recv(static_cast<SOCKET>(data), reinterpret_cast<char *>(buffer.get()),
                             static_cast<int>(std::min(kReceiveBuffer, limit - extra)), 0);
        if (got <= 0)
            break;
        stdThread::PermitCancel(false);
        const bool written = std::fseek(part.hFile, at + static_cast<long>(extra), SEEK_SET) == 0 &&
                             std::fwrite(buffer.get(), 1, static_cast<size_t>(got), part.hFile) ==
                                 static_cast<size_t>(got) &&
                             std::fflush(part.hFile) == 0;
        stdThread::PermitCancel(true);
        if (!written)
            break;
        extra += static_cast<uint32_t>(got);
        m_engine.SyncingDataArrays(&file, &loc(), &part, current, buffer.get(),
                                   static_cast<uint32_t>(got), stop, serverError, handled);
        vdLog(kSource, kLogDetail, "extra data wrote to file, size = %lu",
              static_cast<unsigned long>(got));
    }
    return extra;
}

void FtpTransfer::file()
{
    m_engine.SetStatus(25, 0);
    FilePart &part = *m_start.part;
    vdFileInfo &file = *m_start.file;
    if (part.Size == 0 || part.StoredSize == part.SizeOfPart) {
        vdLog(kSource, kLogInfo,
              "RFP(): exited from ftpGetFileProc() for the file has been downloaded already!");
        loc().Succeeded = 1;
        m_engine.SetStatus(46, 0);
        return;
    }
    if (!openSession(std::string(loc().path) + file.directory))
        return;
    if (stdThread::self() && stdThread::self()->CancelRequested()) {
        vdLog(kSource, kLogInfo, "RFP(): breaking due to thread's cancel requested");
        ftpCloseSession(session());
        stdThread::TestSelfCancel();
        return;
    }
    // Exactly the bytes the part (or chain) lacks, from where it stopped.
    const uint32_t offset = part.RangeBegin + part.StoredSize;
    const uint32_t wanted = part.Size;
    std::string why;
    DataSocket data;
    data.fd = ftpStartDataTransfer(session(), offset, file.name, why);
    if (data.fd < 0) {
        vdLog(kSource, kLogAlways, "ftpRFI(): ftpStartDataTransfer failed on %s with error %s",
              loc().host, why.c_str());
        const int code = data.fd;
        ftpCloseSession(session());
        failed(code);
        return;
    }
    vdLog(kSource, kLogInfo, "RFP(): attempting to use ftp download: %s, offset %lu, size %lu",
          file.name, static_cast<unsigned long>(offset), static_cast<unsigned long>(wanted));

    // The file itself takes the bytes at their offset; a file of the part's
    // own (a copy of a race, a repair part) holds the part from its start.
    const bool ownFile = std::strcmp(part.Name, file.name) != 0;
    const long writeAt = static_cast<long>(ownFile ? part.StoredSize : offset);
    stdThread::PermitCancel(false);
    part.hFile = std::fopen(m_engine.LocalPath(part.Name).c_str(), "r+bc");
    const bool opened = part.hFile != nullptr;
    const bool sought = opened && std::fseek(part.hFile, writeAt, SEEK_SET) == 0;
    stdThread::PermitCancel(true);
    if (!opened || !sought) {
        vdLog(kSource, kLogAlways, opened ? "error fseekign %s to %u" : "Can't open %s file!",
              part.Name, offset);
        if (opened) {
            std::fclose(part.hFile);
            part.hFile = nullptr;
        }
        ftpCloseSocket(session().control);
        m_engine.SetStatus(28, 0);
        return;
    }

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReceiveBuffer]);
    uint32_t stored = 0;
    FilePart *current = &part;
    unsigned char stop = 0, serverError = 0, handled = 0;
    int writeError = 0;
    int idle = 0;
    bool networkFailed = false;
    while (stored < wanted && idle < kIdleWaits && !stop) {
        // A stop ends the thread within a second of this wait.
        const int ready = wait_fd(static_cast<SOCKET>(data.fd), kWaitRead, kIdleSeconds);
        if (ready == 0) {
            ++idle;
            vdLog(kSource, kLogInfo, "waiting on the ftp data socket, count = %i", idle);
            continue;
        }
        // Never more than the part: what follows it stays in the socket.
        const int got = recv(static_cast<SOCKET>(data.fd), reinterpret_cast<char *>(buffer.get()),
                             static_cast<int>(std::min(kReceiveBuffer, wanted - stored)), 0);
        if (got == 0) {
            vdLog(kSource, kLogAlways, "read 0 bytes! going out...\n");
            networkFailed = true;
            break;
        }
        if (got < 0) {
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            Sleep(100);
            vdLog(kSource, kLogAlways, "socket error occured! going out...\n");
            networkFailed = true;
            break;
        }
        idle = 0;
        stdThread::PermitCancel(false);
        const bool written = std::fwrite(buffer.get(), 1, static_cast<size_t>(got), part.hFile) ==
                                 static_cast<size_t>(got) &&
                             std::fflush(part.hFile) == 0;
        writeError = written ? 0 : errno;
        stdThread::PermitCancel(true);
        if (!written)
            break;
        stored += static_cast<uint32_t>(got);
        m_engine.SyncingDataArrays(&file, &loc(), &part, current, buffer.get(),
                                   static_cast<uint32_t>(got), stop, serverError, handled);
        stdThread::TestSelfCancel();
    }
    const bool ok = stored == wanted && !serverError && !writeError && !networkFailed;
    if (!ok) {
        vdLog(kSource, kLogAlways, "RFP(): ftp download FAILED: %s, %lu-%lu, got %lu", file.name,
              static_cast<unsigned long>(offset), static_cast<unsigned long>(offset + wanted),
              static_cast<unsigned long>(stored));
        stdThread::PermitCancel(false);
        std::fclose(part.hFile);
        part.hFile = nullptr;
        stdThread::PermitCancel(true);
        // The control connection still has the transfer's replies to come:
        // the next part opens a fresh session.
        ftpCloseSocket(session().control);
        if (writeError == ENOSPC) {
            m_engine.SetStatus(37, 0);
        } else if (handled) {
            return;
        } else if (writeError) {
            vdLog(kSource, kLogAlways, "RFP(): some file write error occured");
            m_engine.SetStatus(19, 0);
        } else if (serverError) {
            m_engine.SetStatus(76, 0);
        } else {
            m_engine.SetStatus(40, 0);
        }
        return;
    }
    vdLog(kSource, kLogInfo, "RFP(): ftp download ok: %s, %lu-%lu, got %lu", file.name,
          static_cast<unsigned long>(offset), static_cast<unsigned long>(offset + wanted),
          static_cast<unsigned long>(stored));
    const bool readable = ftpAbort(session().control, data.fd);
    const uint32_t extra =
        leftover(file, part, current, data.fd, writeAt + static_cast<long>(stored), readable, stop,
                 serverError, handled);
    ftpAbortDone(session().control, data.fd);
    vdLog(kSource, kLogDetail, "RFP(): ftpFinishDataTransfer finished, overall size wrote = %lu",
          static_cast<unsigned long>(stored + extra + part.StoredSize));
    stdThread::PermitCancel(false);
    // On the disk before the thread's end settles the part.
    _commit(_fileno(part.hFile));
    std::fclose(part.hFile);
    part.hFile = nullptr;
    stdThread::PermitCancel(true);
    stdThread::TestSelfCancel();
    loc().Succeeded = 1;
    m_engine.SetStatus(46, 0);
}

void vdMain::ftpGetFilesInfoProc(void *engine)
{
    FtpTransfer(static_cast<vdMain *>(engine)).filesInfo();
}

void vdMain::ftpGetFileProc(void *engine)
{
    FtpTransfer(static_cast<vdMain *>(engine)).file();
}
