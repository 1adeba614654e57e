// The FTP client: control connection, replies, file information, passive
// data connections and the abort of a transfer.
#include "ftp.h"

#include "servertime.h"
#include "stdSocket.h"
#include "stdThread.h"
#include "vdLog.h"
#include "vdText.h"

#include <cstdlib>
#include <cstring>

namespace
{

const char kSource[] = "ftp.cpp";
const size_t kReplyBuffer = 4096;
const int kReplyWaits = 30;
const unsigned kConnectSeconds = 30;
const int kAbortWaits = 10;

struct ErrorName {
    int code;
    const char *text;
};

const ErrorName kErrorNames[] = {
    {kFtpBadResponse, "Bad server response"},
    {kFtpIoError, "Server IO error"},
    {kFtpTimeout, "Server timeout expired"},
    {kFtpBadAddress, "Bad host address"},
    {kFtpBadHostName, "Bad host name"},
    {kFtpNoConnect, "Could not connect"},
    {kFtpLocalIo, "Input/output error to local file"},
    {kFtpPassive, "Error setting remote server to passive mode"},
    {kFtpNoData, "Could not open data connection"},
    {kFtpNotFound, "File not found on server"},
    {kFtpAuthorization, "Authorization failure"},
    {kFtpSend, "error sending request"},
    {kFtpRead, "error reading response"},
    {kFtpCanceled, "no ftp error, thread has been canceled"},
};

// Closes a socket made on the way unless disarmed, also when the thread
// ends during a wait.
struct SocketCloser {
    int &fd;
    bool armed = true;
    ~SocketCloser()
    {
        if (armed)
            ftpCloseSocket(fd);
    }
};

bool cancelRequested()
{
    stdThread *self = stdThread::self();
    return self && self->CancelRequested();
}

// A dotted address of four numbers 0..255.
bool dottedAddress(const char *text)
{
    int numbers = 0;
    const char *p = text;
    for (;;) {
        if (*p < '0' || *p > '9')
            return false;
        unsigned value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
            if (++digits > 3 || value > 255)
                return false;
        }
        ++numbers;
        if (*p == 0)
            return numbers == 4;
        if (*p != '.' || numbers == 4)
            return false;
        ++p;
    }
}

// A non-blocking stream socket connected to address:port, waited for in
// one-second steps that test for cancel; -1 when it cannot be had.
int connectTo(const char *address, unsigned short port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return -1;
    int fd = static_cast<int>(s);
    u_long on = 1;
    if (ioctlsocket(s, FIONBIO, &on) != 0) {
        vdLog(kSource, kLogAlways, "error ioctl");
        vdLog(kSource, kLogAlways, "sock error is: %i", WSAGetLastError());
        ftpCloseSocket(fd);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr(address);
    to.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        const int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK && code != WSAEINPROGRESS) {
            vdLog(kSource, kLogAlways, "error connect: %i (%s)", code,
                  WinsockErrorText(code).c_str());
            ftpCloseSocket(fd);
            return -1;
        }
        SocketCloser closer{fd};
        if (wait_fd(s, kWaitWrite, kConnectSeconds) != 1) {
            vdLog(kSource, kLogAlways, "error connect: %s:%u timed out", address,
                  static_cast<unsigned>(port));
            return -1;
        }
        int error = 0;
        int length = sizeof error;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) != 0 ||
            error != 0) {
            vdLog(kSource, kLogAlways, "error connect: %s:%u, error %i", address,
                  static_cast<unsigned>(port), error);
            return -1;
        }
        closer.armed = false;
    }
    return fd;
}

// Sends all of text; false when it did not go out whole.
bool sendAll(int socket, const std::string &text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        if (wait_fd(static_cast<SOCKET>(socket), kWaitWrite, kConnectSeconds) != 1)
            return false;
        const int n = send(static_cast<SOCKET>(socket), text.data() + sent,
                           static_cast<int>(text.size() - sent), 0);
        if (n <= 0) {
            if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
                continue;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string commandText(std::initializer_list<const char *> words)
{
    std::string text;
    for (const char *word : words) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text + "\r\n";
}

// The number after the first blank of a reply line, below 4 GiB.
bool sizeOfReply(const std::string &line, uint32_t &size)
{
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank + 1 >= line.size())
        return false;
    uint64_t value = 0;
    size_t i = blank + 1;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(line[i] - '0');
        if (value > 0xffffffffull)
            return false;
    }
    if (i == blank + 1 || (i < line.size() && line[i] != ' ' && line[i] != '\r'))
        return false;
    size = static_cast<uint32_t>(value);
    return true;
}

// The six numbers of a passive reply "(h1,h2,h3,h4,p1,p2)".
bool passiveAddress(const std::string &line, std::string &address, unsigned short &port)
{
    const size_t open = line.find('(');
    const size_t close = open == std::string::npos ? open : line.find(')', open);
    if (close == std::string::npos)
        return false;
    unsigned numbers[6];
    size_t at = open + 1;
    for (int k = 0; k < 6; ++k) {
        unsigned value = 0;
        size_t digits = 0;
        while (at < close && line[at] >= '0' && line[at] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(line[at++] - '0');
            ++digits;
        }
        if (digits == 0 || value > 255)
            return false;
        numbers[k] = value;
        if (k < 5) {
            if (at >= close || line[at] != ',')
                return false;
            ++at;
        }
    }
    if (at != close)
        return false;
    address = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
              std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
    port = static_cast<unsigned short>(numbers[4] * 256 + numbers[5]);
    return port != 0;
}

} // namespace

const char kFtpAnonymousPassword[] = "torvemdequibaly@";

const char *ftpErrorName(int code)
{
    for (const ErrorName &e : kErrorNames)
        if (e.code == code)
            return e.text;
    return "Unknown download error";
}

void ftpCloseSocket(int &socket)
{
    if (socket > 0)
        closesocket(static_cast<SOCKET>(socket));
    socket = -1;
}

int ftpCheckResponse(int socket, std::string *lastLine)
{
    if (!stdThread::self())
        return kFtpCanceled;
    if (socket <= 0) {
        vdLog(kSource, kLogAlways, "bad socket param!");
        return kFtpIoError;
    }
    std::string pending; // a partial line kept for the next read
    std::string code;
    bool multiLine = false;
    bool first = true;
    int result = 0;
    int emptyWaits = 0;
    char buffer[kReplyBuffer];
    for (;;) {
        if (cancelRequested())
            return kFtpCanceled;
        const int ready = _wait_fd(static_cast<SOCKET>(socket), kWaitRead, 1);
        if (ready == 0) {
            if (++emptyWaits >= kReplyWaits) {
                vdLog(kSource, kLogAlways, "no reply in %i seconds", kReplyWaits);
                return kFtpBadResponse;
            }
            continue;
        }
        if (ready < 0)
            result = -100;
        // Peeked first, so that what follows this reply (the next reply of
        // an aborted transfer) stays in the socket.
        const size_t room = kReplyBuffer - pending.size();
        const int got = recv(static_cast<SOCKET>(socket), buffer, static_cast<int>(room), MSG_PEEK);
        if (got == 0) {
            vdLog(kSource, kLogAlways, "read %i bytes, the server closed the connection", got);
            return kFtpIoError;
        }
        if (got < 0) {
            const int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK || error == WSAEINTR) {
                vdLog(kSource, kLogSocket, "read %i bytes, going to NextTry...", got);
                continue;
            }
            vdLog(kSource, kLogAlways, "socket error: %i", error);
            return kFtpIoError;
        }
        const size_t before = pending.size();
        pending.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        size_t end;
        int verdict = 1; // 1: the reply goes on
        while (verdict == 1 && (end = pending.find('\n', start)) != std::string::npos) {
            std::string line = pending.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (lastLine)
                *lastLine = line;
            bool complete = false;
            if (first) {
                if (line.size() < 3 || line[0] < '1' || line[0] > '5' || line[1] < '0' ||
                    line[1] > '9' || line[2] < '0' || line[2] > '9') {
                    vdLog(kSource, kLogAlways, "reply line without a code: '%s'", line.c_str());
                    verdict = kFtpBadResponse;
                    break;
                }
                code = line.substr(0, 3);
                multiLine = line.size() > 3 && line[3] == '-';
                complete = !multiLine;
                first = false;
            } else {
                complete = line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' ';
            }
            if (!complete)
                continue;
            verdict = result;
            if (code[0] == '4' || code[0] == '5') {
                vdLog(kSource, kLogAlways,
                      "ftpCheckResponse(): one of error codes retrieved!\n\terrorCode = %s, "
                      "chptr='%s', start='%s'",
                      code.c_str(), line.c_str(), code.c_str());
                verdict = code == "550"   ? kFtpNotFound
                          : code == "530" ? kFtpAuthorization
                                          : kFtpBadResponse;
            }
        }
        // Takes from the socket what was read of it: all of the peek while
        // the reply goes on, up to the reply's end once it is complete.
        const size_t take = verdict == 1 ? static_cast<size_t>(got) : start - before;
        if (take > 0 && recv(static_cast<SOCKET>(socket), buffer, static_cast<int>(take), 0) !=
                            static_cast<int>(take)) {
            vdLog(kSource, kLogAlways, "socket error: %i", WSAGetLastError());
            return kFtpIoError;
        }
        if (verdict != 1)
            return verdict;
        pending.erase(0, start);
        if (pending.size() >= kReplyBuffer) {
            vdLog(kSource, kLogAlways, "reply line longer than %u bytes",
                  static_cast<unsigned>(kReplyBuffer));
            return kFtpBadResponse;
        }
    }
}

int ftpRespCommand(int socket, std::string &lastLine, std::initializer_list<const char *> words)
{
    const std::string text = commandText(words);
    if (!sendAll(socket, text))
        return kFtpIoError;
    vdLog(kSource, kLogDetail, "ftpRespCommand(): command sent: %s", *words.begin());
    const int res = ftpCheckResponse(socket, &lastLine);
    if (res < 0)
        vdLog(kSource, kLogAlways, "ftpCommand(): ftpCheckResponse() returned: %s",
              ftpErrorName(res));
    return res;
}

int ftpCommand(int socket, std::initializer_list<const char *> words)
{
    std::string line;
    return ftpRespCommand(socket, line, words);
}

int ftpOpen(FtpSession &session, const char *anonymousPassword)
{
    if (!dottedAddress(session.host)) {
        vdLog(kSource, kLogAlways, "ftpOpen: %s is not a dotted address", session.host);
        return kFtpBadResponse;
    }
    const unsigned short port = static_cast<unsigned short>(session.port < 0 ? 21 : session.port);
    const char *login = session.login[0] ? session.login : "anonymous";
    const char *password = session.password[0] ? session.password : anonymousPassword;
    vdLog(kSource, kLogInfo, "ftpOpen: host %s, port %u, login %s", session.host,
          static_cast<unsigned>(port), login);
    int s = connectTo(session.host, port);
    if (s < 0)
        return kFtpNoConnect;
    SocketCloser closer{s};
    int res = ftpCheckResponse(s, nullptr);
    if (res < 0) {
        vdLog(kSource, kLogAlways, "error ftpCheckResponse()");
        return res;
    }
    if ((res = ftpCommand(s, {"USER", login})) < 0) {
        vdLog(kSource, kLogAlways, "error ftpCommand(user)");
        return res;
    }
    // The password is never logged.
    if ((res = ftpCommand(s, {"PASS", password})) < 0) {
        vdLog(kSource, kLogAlways, "error ftpCommand(pass)");
        return res;
    }
    if ((res = ftpCommand(s, {"TYPE", "I"})) < 0) {
        vdLog(kSource, kLogAlways, "error ftpCommand(type)");
        return res;
    }
    closer.armed = false;
    session.control = s;
    vdLog(kSource, kLogInfo, "ftpOpen: all done");
    return s;
}

int ftpGetFileInfo(FtpSession &session, const char *directory, const char *name, uint32_t &size,
                   int64_t &time, std::string &errorText)
{
    if (session.control <= 0)
        return kFtpBadResponse;
    struct Step {
        const char *command;
        const char *argument;
        const char *shown; // in the log
        const char *used;
    } steps[] = {{"CWD", directory, "cwd", "cwd"},
                 {"SIZE", name, "size", "size"},
                 {"MDTM", name, "mdtm", "quote mdtm"}};
    for (const Step &step : steps) {
        std::string line;
        int res = ftpRespCommand(session.control, line, {step.command, step.argument});
        if (res >= 0 && step.command[0] == 'S' && !sizeOfReply(line, size)) {
            vdLog(kSource, kLogAlways, "ftpGetFileInfo(): size reply '%s' does not read",
                  line.c_str());
            res = kFtpBadResponse;
        }
        if (res < 0) {
            errorText = ftpErrorName(res);
            vdLog(kSource, kLogAlways, "ftpGetFileInfo error while %s cmd is %s\n", step.shown,
                  errorText.c_str());
            vdLog(kSource, kLogAlways, "command used is '%s %s'\n", step.used, step.argument);
            vdLog(kSource, kLogAlways, "response is '%s'\n", line.c_str());
            ftpCloseSocket(session.control);
            return res;
        }
        if (step.command[0] == 'M') {
            const int64_t t = line.find(' ') == std::string::npos ? -1 : ParseMdtmReply(line);
            if (t <= 0)
                vdLog(kSource, kLogAlways,
                      "ftpGetFileInfo(): conversion of time (%s) to tm failed!", line.c_str());
            else
                time = t;
        }
    }
    return 0;
}

int ftpGetFileDesc(int control, const char *host, const std::string &path, uint32_t offset)
{
    std::string line;
    if (!sendAll(control, "PASV\r\n"))
        return kFtpIoError;
    int res = ftpCheckResponse(control, &line);
    if (res < 0) {
        vdLog(kSource, kLogAlways, "ftpGetFileDesc() failed while PASV transfering, resp = '%s'",
              line.c_str());
        return res == kFtpCanceled ? res : kFtpPassive;
    }
    std::string address;
    unsigned short port = 0;
    if (!passiveAddress(line, address, port)) {
        vdLog(kSource, kLogAlways, "ftpGetFileDesc(): passive reply '%s' does not read",
              line.c_str());
        return kFtpPassive;
    }
    // Data comes only from the host of the control connection.
    if (address != host) {
        vdLog(kSource, kLogAlways,
              "ftpGetFileDesc(): passive reply names %s, not the server %s: refused",
              address.c_str(), host);
        return kFtpPassive;
    }
    if (offset != 0) {
        const std::string rest = "REST " + std::to_string(offset) + "\r\n";
        if (!sendAll(control, rest))
            return kFtpIoError;
        if ((res = ftpCheckResponse(control, &line)) < 0) {
            vdLog(kSource, kLogAlways, "REST cmd failed: '%s'\n", line.c_str());
            return res;
        }
    }
    const bool rooted = !path.empty() && (path[0] == '~' || path[0] == '/');
    if (!sendAll(control, "RETR " + std::string(rooted ? "" : "/") + path + "\r\n"))
        return kFtpIoError;
    int data = connectTo(address.c_str(), port);
    if (data < 0)
        return kFtpNoData;
    SocketCloser closer{data};
    if ((res = ftpCheckResponse(control, &line)) < 0) {
        vdLog(kSource, kLogAlways, "ftpGetFileDesc() retr cmd failed, resp='%s'", line.c_str());
        return res;
    }
    vdLog(kSource, kLogDetail, "ftpGetFileDesc() retr cmd ok, resp='%s'", line.c_str());
    closer.armed = false;
    return data;
}

int ftpStartDataTransfer(FtpSession &session, uint32_t offset, const char *name,
                         std::string &errorText)
{
    if (session.control <= 0) {
        errorText = ftpErrorName(kFtpBadResponse);
        vdLog(kSource, kLogAlways, "ftpOpen error %s\n", errorText.c_str());
        return kFtpBadResponse;
    }
    std::string path = session.directory;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    const int res = ftpGetFileDesc(session.control, session.host, path, offset);
    if (res < 0) {
        errorText = ftpErrorName(res);
        vdLog(kSource, kLogAlways, "error GetFileDesc(): %s\n", errorText.c_str());
    }
    return res;
}

bool ftpAbort(int control, int data)
{
    if (data > 0) {
        u_long on = 1;
        ioctlsocket(static_cast<SOCKET>(data), FIONBIO, &on);
    }
    static const char interrupt[] = {'\xff', '\xf4', '\xff'};
    vdLog(kSource, kLogDetail, "sending IAC...");
    if (SendUrgent(static_cast<SOCKET>(control), interrupt, sizeof interrupt) !=
        static_cast<int>(sizeof interrupt))
        vdLog(kSource, kLogAlways, "abort error while send IAC...");
    vdLog(kSource, kLogDetail, "sending ABOR...");
    if (!sendAll(control, std::string("\xf2") + "ABOR\r\n"))
        vdLog(kSource, kLogAlways, "abort error while send ABOR w/MSG_OOB...");
    vdLog(kSource, kLogDetail, "Perform some fd waiting...");
    for (int k = 0; k < kAbortWaits; ++k) {
        stdThread::TestSelfCancel();
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(static_cast<SOCKET>(control), &ready);
        if (data > 0)
            FD_SET(static_cast<SOCKET>(data), &ready);
        timeval second{1, 0};
        if (select(0, &ready, nullptr, nullptr, &second) > 0)
            return true;
    }
    vdLog(kSource, kLogAlways, "abort error!");
    return false;
}

void ftpAbortDone(int control, int &data)
{
    if (data > 0) {
        vdLog(kSource, kLogDetail, "closing data socket...");
        ftpCloseSocket(data);
        vdLog(kSource, kLogDetail, "data socket closed!");
    }
    vdLog(kSource, kLogDetail, "abort: all done!");
    std::string line;
    ftpCheckResponse(control, &line);
    vdLog(kSource, kLogDetail, "first resp recieved = '%s'", line.c_str());
    // A transfer reply (426, 451) is followed by the abort's own; a 2xx one
    // ("225 ABOR command successful.", "226 Abort successful") ends it.
    if (!line.empty() && line[0] == '2')
        return;
    vdLog(kSource, kLogDetail, "reading second response...");
    ftpCheckResponse(control, &line);
    vdLog(kSource, kLogDetail, "final data resp recieved = '%s'", line.c_str());
}

int ftpCloseSession(FtpSession &session)
{
    if (session.control > 0) {
        std::string line;
        if (ftpRespCommand(session.control, line, {"QUIT"}) >= 0)
            vdLog(kSource, kLogDetail, "session socket gracefully closed, resp = '%s'",
                  line.c_str());
        else
            vdLog(kSource, kLogDetail,
                  "attempt to close control socket gracefully is failed, resp = '%s'",
                  line.c_str());
    }
    ftpCloseSocket(session.control);
    return 0;
}

bool ftpCheckSession(FtpSession &session)
{
    vdLog(kSource, kLogDetail, "checking control connection...");
    if (session.control <= 0)
        return false;
    std::string line;
    int res = ftpRespCommand(session.control, line, {"NOOP"});
    // Replies left over from an aborted transfer come before NOOP's own.
    for (int k = 0; k < 3 && res >= 0 && line.compare(0, 3, "200") != 0; ++k)
        res = ftpCheckResponse(session.control, &line);
    if (res >= 0 && line.compare(0, 3, "200") == 0) {
        vdLog(kSource, kLogDetail, "control connection is ok, resp = '%s'", line.c_str());
        return true;
    }
    vdLog(kSource, kLogDetail, "control connection test failed, resp = '%s'", line.c_str());
    ftpCloseSocket(session.control);
    return false;
}
