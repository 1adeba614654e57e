// The HTTP/1.0 transfer threads: file information with HEAD, a part of a
// file with a ranged GET, through a proxy when one is set.
#include "vdMain.h"

#include "httpText.h"
#include "servertime.h"
#include "stdSocket.h"
#include "vdLog.h"
#include "vdText.h"

#include <cerrno>
#include <cstring>
#include <io.h>
#include <memory>

namespace
{

const char kSource[] = "http_core.cpp";
const uint32_t kReceiveBuffer = 102400;
// A GET reply's header block may not grow past this.
const size_t kGetHeaderLimit = 16384;

// The connection check of a reply's header block, with its log line: true
// when the connection is to be closed after the reply.
bool checkConnectionClose(const std::string &block)
{
    if (!ConnectionMustClose(block))
        return false;
    std::string value;
    if (!HeaderValue(block, "Connection", 64, value) &&
        !HeaderValue(block, "Proxy-Connection", 64, value))
        vdLog(kSource, kLogDetail,
              "CCR(): No any 'Connection'-like header was detected! Closing connection.");
    else
        vdLog(kSource, kLogDetail, "CCR(): 'Connection: Close' header detected!");
    return true;
}

} // namespace

// One transfer thread's view of the engine and its location.
class HttpTransfer
{
  public:
    explicit HttpTransfer(vdMain *engine) : m_engine(*engine), m_start(engine->m_threadStart)
    {
        // The record is copied: the next start may fill it.
        engine->StartSemaphore.post();
        stdThread::PermitCancel(true);
    }

    void filesInfo();
    void file();

  private:
    enum Outcome { kDone, kRetry, kEnd };

    const char *host() const
    {
        return m_engine.m_proxyInUse ? m_engine.m_proxyAddress : loc().address;
    }
    unsigned short port() const { return m_engine.m_proxyInUse ? m_engine.m_proxyPort : 80; }
    ::Location &loc() const { return *m_start.location; }
    std::string baseUrl() const
    {
        if (!m_engine.m_proxyInUse)
            return loc().path;
        return std::string(loc().protocol == kProtoFtp ? "ftp" : "http") + "://" + loc().host +
               loc().path;
    }
    bool ftpThroughProxy() const { return m_engine.m_proxyInUse && loc().protocol == kProtoFtp; }
    // A socket to the location or proxy; false after reporting why not.
    bool connect(bool fresh);
    void dropSocket();
    // Sends, reconnecting once when nothing went out.
    bool send(const std::string &request, int failEvent);
    int reportReceiveFailure(int result);
    Outcome imageHeaderCheck(vdFileInfo &file);
    Outcome fetch(vdFileInfo &file, FilePart &part);

    vdMain &m_engine;
    ThreadStartRecord m_start;
};

bool HttpTransfer::connect(bool fresh)
{
    if (fresh)
        dropSocket();
    if (!loc().socket) {
        stdThread::PermitCancel(false);
        loc().socket = new (std::nothrow) stdSocket;
        stdThread::PermitCancel(true);
        if (!loc().socket) {
            m_engine.SetStatus(0, 0);
            return false;
        }
    }
    stdSocket &socket = *loc().socket;
    if (socket.Handle() == INVALID_SOCKET) {
        if (!socket.Create()) {
            const int code = WSAGetLastError();
            vdLog(kSource, kLogAlways, "RFIP(): Create failed! Reason: %i = %s", code,
                  WinsockErrorText(code).c_str());
            m_engine.SetStatus(26, 0);
            return false;
        }
        if (!socket.Connect(host(), port())) {
            m_engine.SetStatus(27, 0);
            return false;
        }
    }
    return true;
}

void HttpTransfer::dropSocket()
{
    stdThread::PermitCancel(false);
    delete loc().socket;
    loc().socket = nullptr;
    stdThread::PermitCancel(true);
}

bool HttpTransfer::send(const std::string &request, int failEvent)
{
    int sent = loc().socket->Send(request.data(), static_cast<int>(request.size()));
    if (sent < 1) {
        if (!connect(true))
            return false;
        sent = loc().socket->Send(request.data(), static_cast<int>(request.size()));
        if (sent < 1) {
            vdLog(kSource, kLogAlways, "location is disabled due to network errors is %s",
                  loc().host);
            m_engine.SetStatus(failEvent, 0);
            return false;
        }
    }
    return true;
}

int HttpTransfer::reportReceiveFailure(int result)
{
    return m_engine.SetStatus(result == kSockTimedOut ? 41 : 12, 0);
}

void HttpTransfer::filesInfo()
{
    vdLog(kSource, kLogInfo, "RFIP(): httpGetFilesInfoProc() started");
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
        for (;;) {
            if (!connect(!loc().socket || loc().socket->ProcessingRequest()))
                return;
            const std::string request = HeadRequest(baseUrl(), file.directory, file.name,
                                                    loc().host, m_engine.m_proxyAuthLine);
            if (!send(request, 11))
                return;
            std::string block;
            char buffer[kHeadBlockSize + 1];
            int attempts = 0;
            while (block.find("\r\n\r\n") == std::string::npos) {
                if (block.size() >= kHeadBlockSize) {
                    vdLog(kSource, kLogAlways,
                          "RFIP(): header block from %s is longer than %u bytes", loc().host,
                          static_cast<unsigned>(kHeadBlockSize));
                    dropSocket();
                    m_engine.SetStatus(14, 0);
                    return;
                }
                int got =
                    loc().socket->Recv(buffer, static_cast<int>(kHeadBlockSize - block.size()));
                if (got > 0) {
                    block.append(buffer, static_cast<size_t>(got));
                    continue;
                }
                if ((got == kSockClosed || got == kSockTimedOut || got == kSockNoData) &&
                    ++attempts <= 4) {
                    block.clear();
                    if (!connect(true) || !send(request, 11))
                        return;
                    continue;
                }
                dropSocket();
                reportReceiveFailure(got);
                return;
            }
            if (block.find("\r\n") == std::string::npos) {
                vdLog(kSource, kLogAlways,
                      "RFIP(): FATAL CONNECTION ERROR: first header hasn't been recieved in HEAD "
                      "request, aborting!");
                m_engine.SetStatus(14, 0);
                return;
            }
            if (checkConnectionClose(block))
                dropSocket();
            int major = 0, minor = 0, code = 0;
            if (!StatusLine(block, major, minor, code)) {
                vdLog(kSource, kLogAlways, "RFIP(): status line from %s does not read", loc().host);
                m_engine.SetStatus(14, 0);
                return;
            }
            if (code == 407 && m_engine.m_proxyInUse) {
                vdLog(kSource, kLogInfo,
                      "RFIP(): Error 407: Authorization required; count = %u(%u)",
                      m_engine.m_407count, m_engine.m_407answered);
                m_engine.SetStatus(75, m_engine.m_407count);
                dropSocket();
                continue;
            }
            if (code < 200 || code >= 300) {
                vdLog(kSource, kLogAlways,
                      "RFIP(): FATAL CONNECTION ERROR: Wrong HTTP ret_code: %d", code);
                m_engine.SetStatus(code == 404 ? 54 : 14, 0);
                return;
            }
            std::string value;
            uint32_t length = 0;
            if (!HeaderValue(block, "Content-Length", kLengthValueSize, value) ||
                !ContentLength(value, length)) {
                vdLog(kSource, kLogAlways, "RFIP(): no usable Content-Length for %s on %s",
                      file.name, loc().host);
                m_engine.SetStatus(14, 0);
                return;
            }
            if (file.remoteSize == 0) {
                file.remoteSize = length;
                vdLog(kSource, kLogInfo,
                      "RFIP(): Size info for the file %s on location %s accepted and set to: %lu",
                      file.name, loc().host, static_cast<unsigned long>(length));
            } else if (file.remoteSize != length) {
                vdLog(
                    kSource, kLogAlways,
                    "RFIP(): Content-Length header has wrong info for the file %s on location %s!",
                    file.name, loc().host);
                m_engine.SetStatus(14, 0);
                return;
            }
            const int64_t time = HeaderValue(block, "Last-Modified", kDateValueSize, value)
                                     ? ParseHttpDate(value)
                                     : -1;
            if (time <= 0 || (file.remoteTime != 0 && file.remoteTime != time)) {
                vdLog(kSource, kLogAlways,
                      "RFIP(): Last-Modified header has wrong info for the file %s on location %s!",
                      file.name, loc().host);
                m_engine.SetStatus(14, 0);
                return;
            }
            file.remoteTime = time;
            file.infoDone = 1;
            m_engine.SetStatus(21, 0);
            uint64_t total = 0;
            for (const vdFileInfo &f : files)
                total += f.remoteSize;
            m_engine.UpdateInformationProgress(static_cast<unsigned>(i + 1), total);
            break;
        }
    }
    loc().Succeeded = 1;
}

HttpTransfer::Outcome HttpTransfer::imageHeaderCheck(vdFileInfo &file)
{
    const std::string url = baseUrl() + file.directory + file.name;
    const std::string request =
        ImageHeaderRequest(url, loc().host, m_engine.m_proxyAuthLine, loc().ProxyForceThrough != 0);
    if (!send(request, 43))
        return kEnd;
    std::string reply;
    char buffer[4096];
    size_t headerEnd = std::string::npos;
    while (headerEnd == std::string::npos || reply.size() < headerEnd + 4 + kImageHeaderSize) {
        int got = loc().socket->Recv(buffer, sizeof buffer);
        if (got < 1) {
            dropSocket();
            m_engine.SetStatus(got == kSockTimedOut ? 41 : 40, 0);
            return kEnd;
        }
        reply.append(buffer, static_cast<size_t>(got));
        if (headerEnd == std::string::npos) {
            headerEnd = reply.find("\r\n\r\n");
            if (headerEnd == std::string::npos && reply.size() > kGetHeaderLimit) {
                m_engine.SetStatus(76, 0);
                return kEnd;
            }
        }
    }
    int major, minor, code;
    std::string value;
    uint32_t length = 0;
    if (!StatusLine(reply, major, minor, code) || code != 206 ||
        !HeaderValue(reply, "Content-Length", kLengthValueSize, value) ||
        !ContentLength(value, length) || length != kImageHeaderSize ||
        !HeaderValue(reply, "Last-Modified", kDateValueSize, value) ||
        ParseHttpDate(value) != file.remoteTime) {
        vdLog(kSource, kLogAlways, "RFP(): image header reply of %s from %s is not usable",
              file.name, loc().host);
        m_engine.SetStatus(code == 404 ? 54 : 76, 0);
        return kEnd;
    }
    if (reply.size() > headerEnd + 4 + kImageHeaderSize) {
        if (!ftpThroughProxy()) {
            m_engine.SetStatus(76, 0);
            return kEnd;
        }
        dropSocket();
    }
    if (checkConnectionClose(reply))
        dropSocket();
    const std::string header = reply.substr(headerEnd + 4, kImageHeaderSize);
    const std::string path = m_engine.LocalPath((std::string(".") + file.name + "_header").c_str());
    stdThread::PermitCancel(false);
    stdLock guard(m_engine.m_headerLock);
    std::FILE *f = std::fopen(path.c_str(), "rb");
    int event = 0;
    if (f) {
        char stored[kImageHeaderSize];
        if (std::fread(stored, 1, sizeof stored, f) != sizeof stored)
            event = 33;
        else if (std::memcmp(stored, header.data(), sizeof stored) != 0)
            event = 55;
        if (std::fclose(f) != 0 && !event)
            event = 35;
    } else {
        // Written beside and moved into place, so that a process killed
        // meanwhile never leaves a short header to compare with.
        const std::string fresh = path + ".new";
        if ((f = std::fopen(fresh.c_str(), "wbc")) != nullptr) {
            if (std::fwrite(header.data(), 1, header.size(), f) != header.size())
                event = 34;
            if (std::fclose(f) != 0 && !event)
                event = 35;
            if (!event && !MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
                event = 36;
            if (event)
                std::remove(fresh.c_str());
        } else {
            event = 28;
        }
    }
    stdThread::PermitCancel(true);
    if (event == 55)
        vdLog(kSource, kLogAlways, "RFP(): FATAL IMAGE ERROR: ImageHeaders mismatch!");
    else if (!event)
        vdLog(kSource, kLogInfo, "RFP(): Ok, ImageHeaders check successfully passed.");
    if (event) {
        m_engine.SetStatus(event, 0);
        return kEnd;
    }
    return kDone;
}

HttpTransfer::Outcome HttpTransfer::fetch(vdFileInfo &file, FilePart &part)
{
    // Exactly the bytes the part (or chain) lacks, from where it stopped.
    const uint32_t offset = part.RangeBegin + part.StoredSize;
    const uint32_t wanted = part.Size;
    const bool ranged = offset != 0 || wanted < file.remoteSize;
    const std::string range = ranged ? RangeHeader(offset, offset + wanted - 1) : "";
    const std::string url = baseUrl() + file.directory + file.name;
    if (!send(GetRequest(url, loc().host, range, m_engine.m_proxyAuthLine,
                         loc().ProxyForceThrough != 0),
              43))
        return kEnd;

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
        m_engine.SetStatus(28, 0);
        return kEnd;
    }

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReceiveBuffer]);
    std::string header;
    bool headerDone = false;
    uint32_t stored = 0;
    FilePart *current = &part;
    unsigned char stop = 0, serverError = 0, handled = 0;
    int lastResult = 1;
    int softFailures = 0;
    int writeError = 0;
    bool closeAfter = false;
    while (stored < wanted && !stop) {
        int got = loc().socket->Recv(buffer.get(), static_cast<int>(kReceiveBuffer));
        if (got < 1) {
            if ((got == kSockTimedOut || got == kSockNoData) && ++softFailures <= 4) {
                Sleep(100);
                continue;
            }
            lastResult = got;
            break;
        }
        const uint8_t *data = buffer.get();
        size_t length = static_cast<size_t>(got);
        if (!headerDone) {
            header.append(reinterpret_cast<const char *>(data), length);
            const size_t end = header.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (header.find("\r\n") == std::string::npos)
                    vdLog(kSource, kLogThread,
                          "RFP(): first header hasn't been recieved (read %i bytes), continuing...",
                          static_cast<int>(length));
                vdLog(kSource, kLogThread,
                      "RFP(): CONNECTION INFO: full header hasn't been recieved, continuing...");
                if (header.size() > kGetHeaderLimit) {
                    serverError = 1;
                    break;
                }
                continue;
            }
            headerDone = true;
            if (checkConnectionClose(header))
                closeAfter = true;
            int major, minor, code = 0;
            if (!StatusLine(header, major, minor, code)) {
                vdLog(kSource, kLogAlways, "RFP(): status line from %s does not read", loc().host);
                serverError = 1;
                break;
            }
            if (code == 407 && m_engine.m_proxyInUse) {
                vdLog(kSource, kLogInfo, "RFP(): Error 407: Authorization required; count = %u",
                      m_engine.m_407count);
                std::fclose(part.hFile);
                part.hFile = nullptr;
                dropSocket();
                m_engine.SetStatus(75, m_engine.m_407count);
                return kRetry;
            }
            if (code != (ranged ? 206 : 200)) {
                vdLog(kSource, kLogAlways, "RFP(): FATAL CONNECTION ERROR: Wrong HTTP ret_code: %d",
                      code);
                std::fclose(part.hFile);
                part.hFile = nullptr;
                dropSocket();
                m_engine.SetStatus(code == 404 ? 54 : 76, 0);
                return kEnd;
            }
            std::string value;
            uint32_t contentLength = 0;
            if (!HeaderValue(header, "Content-Length", kLengthValueSize, value) ||
                !ContentLength(value, contentLength)) {
                vdLog(kSource, kLogAlways,
                      "RFP(): FATAL CONNECTION ERROR: Content-Length header hasn't been found!");
                serverError = 1;
                break;
            }
            if (contentLength != wanted) {
                vdLog(kSource, kLogAlways,
                      "RFP(): Content-Length %lu from %s is not the %lu bytes asked for",
                      static_cast<unsigned long>(contentLength), loc().host,
                      static_cast<unsigned long>(wanted));
                serverError = 1;
                break;
            }
            if (ranged) {
                uint32_t first, last, total;
                if (!HeaderValue(header, "Content-Range", kDateValueSize, value) ||
                    !ContentRange(value, first, last, total) || first != offset ||
                    last != offset + wanted - 1 || total != file.remoteSize) {
                    vdLog(kSource, kLogAlways,
                          "RFP(): Content-Range from %s is not the one asked for", loc().host);
                    serverError = 1;
                    break;
                }
            }
            if (!HeaderValue(header, "Last-Modified", kDateValueSize, value)) {
                vdLog(kSource, kLogAlways,
                      "RFP(): FATAL CONNECTION ERROR: Last-Modified header hasn't been found!");
                serverError = 1;
                break;
            }
            if (ParseHttpDate(value) != file.remoteTime) {
                vdLog(kSource, kLogAlways,
                      "RFP(): FATAL CONNECTION ERROR: Last-modified times mismatch!");
                if (m_engine.m_proxyInUse && !loc().ProxyForceThrough) {
                    loc().ProxyForceThrough = 1;
                    ++loc().ForceThroughCount;
                    vdLog(kSource, kLogInfo, "ProxyForceThrough turned on for the %s", loc().host);
                    std::fclose(part.hFile);
                    part.hFile = nullptr;
                    dropSocket();
                    return kRetry;
                }
                serverError = 1;
                break;
            }
            const size_t body = end + 4;
            data = reinterpret_cast<const uint8_t *>(header.data()) + body;
            length = header.size() - body;
        }
        if (length == 0)
            continue;
        if (stored + length > wanted) {
            vdLog(kSource, kLogAlways, "RFP(): Warning! Break due to sizes mismatch!");
            if (!ftpThroughProxy()) {
                serverError = 1;
                break;
            }
            length = wanted - stored;
        }
        stdThread::PermitCancel(false);
        const bool written =
            std::fwrite(data, 1, length, part.hFile) == length && std::fflush(part.hFile) == 0;
        writeError = written ? 0 : errno;
        stdThread::PermitCancel(true);
        if (!written)
            break;
        stored += static_cast<uint32_t>(length);
        m_engine.SyncingDataArrays(&file, &loc(), &part, current, data,
                                   static_cast<uint32_t>(length), stop, serverError, handled);
        header.clear();
    }
    if (stored == wanted && !serverError && !writeError) {
        stdThread::PermitCancel(false);
        // On the disk before the thread's end settles the part.
        _commit(_fileno(part.hFile));
        std::fclose(part.hFile);
        part.hFile = nullptr;
        stdThread::PermitCancel(true);
        if (closeAfter || ftpThroughProxy())
            dropSocket();
        loc().Succeeded = 1;
        vdLog(kSource, kLogInfo, "RFP(): Download finished. size = %i, size_todo = %i",
              static_cast<int>(stored), static_cast<int>(wanted));
        m_engine.SetStatus(46, 0);
        return kDone;
    }
    vdLog(kSource, kLogAlways, "RFP(): Download breaked with %s error. size = %i, size_todo = %i",
          writeError ? "file" : "network", static_cast<int>(stored), static_cast<int>(wanted));
    stdThread::PermitCancel(false);
    std::fclose(part.hFile);
    part.hFile = nullptr;
    stdThread::PermitCancel(true);
    dropSocket();
    if (writeError == ENOSPC) {
        m_engine.SetStatus(37, 0);
    } else if (writeError) {
        vdLog(kSource, kLogAlways, "RFP(): some file write error occured");
        m_engine.SetStatus(19, 0);
    } else if (serverError) {
        m_engine.SetStatus(76, 0);
    } else if (lastResult == kSockTimedOut) {
        m_engine.SetStatus(41, 0);
    } else if (lastResult < 0) {
        m_engine.SetStatus(44, 0);
    } else {
        m_engine.SetStatus(40, 0);
    }
    return kEnd;
}

void HttpTransfer::file()
{
    m_engine.SetStatus(25, 0);
    FilePart &part = *m_start.part;
    vdFileInfo &file = *m_start.file;
    if (part.Size == 0 || part.StoredSize == part.SizeOfPart) {
        vdLog(kSource, kLogInfo,
              "RFP(): exited from httpGetFileProc() for the file has been downloaded already!");
        loc().Succeeded = 1;
        m_engine.SetStatus(46, 0);
        return;
    }
    for (;;) {
        if (!connect(!loc().socket || loc().socket->ProcessingRequest()))
            return;
        if (file.image) {
            Outcome header = imageHeaderCheck(file);
            if (header != kDone)
                return;
            if (!connect(!loc().socket))
                return;
        }
        if (fetch(file, part) != kRetry)
            return;
    }
}

void vdMain::httpGetFilesInfoProc(void *engine)
{
    HttpTransfer(static_cast<vdMain *>(engine)).filesInfo();
}

void vdMain::httpGetFileProc(void *engine)
{
    HttpTransfer(static_cast<vdMain *>(engine)).file();
}
