#include "stdSocket.h"

#include "stdThread.h"
#include "vdLog.h"

#include <cerrno>
#include <cstring>

namespace
{

const char kSource[] = "stdSocket.cpp";

// Starts the socket system for the process and stops it at exit.
class SocketSystem
{
  public:
    SocketSystem()
    {
        WSADATA data;
        m_count = WSAStartup(MAKEWORD(2, 0), &data) == 0 ? 1 : 0;
    }
    ~SocketSystem()
    {
        if (m_count-- != 0)
            WSACleanup();
    }
    bool started() const { return m_count > 0; }

  private:
    int m_count = 0;
};

SocketSystem g_socketSystem;

int lastError()
{
    return WSAGetLastError();
}

} // namespace

bool SocketSystemStarted()
{
    return g_socketSystem.started();
}

std::string WinsockErrorText(int code)
{
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '))
        text[--n] = '\0';
    if (n == 0)
        return "Winsock error " + std::to_string(code);
    return text;
}

int _wait_fd(SOCKET socket, int direction, unsigned seconds)
{
    for (;;) {
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(socket, &ready);
        FD_SET(socket, &failed);
        timeval limit{static_cast<long>(seconds), 0};
        int res =
            select(0, direction == kWaitWrite ? nullptr : &ready,
                   direction == kWaitWrite ? &ready : nullptr, &failed, seconds ? &limit : nullptr);
        if (res == SOCKET_ERROR && lastError() == WSAEINTR)
            continue;
        if (res <= 0) {
            vdLog(kSource, kLogSocket, "wait_fd() finished: Res = %i, errno = %i, WSAerrno = %i",
                  res, errno, lastError());
            return 0;
        }
        if (FD_ISSET(socket, &failed))
            return -1;
        return 1;
    }
}

int wait_fd(SOCKET socket, int direction, unsigned seconds)
{
    stdThread *self = stdThread::self();
    if (!self)
        vdLog(kSource, kLogAlways, "ERROR! Can't get self stdThread pointer!");
    unsigned passed = 0;
    int res = 0;
    for (;;) {
        vdLog(kSource, kLogSocket,
              "wait_fd(): checking TestSelfCancel(); seconds_passed = %i, timeout = %i",
              static_cast<int>(passed), static_cast<int>(seconds));
        stdThread::TestSelfCancel();
        res = _wait_fd(socket, direction, 1);
        if (res != 0)
            break;
        if (++passed == seconds)
            return 0;
    }
    stdThread::TestSelfCancel();
    return res;
}

int SendUrgent(SOCKET socket, const void *data, int length)
{
    return send(socket, static_cast<const char *>(data), length, MSG_OOB);
}

stdSocket::stdSocket()
{
    if (!SocketSystemStarted())
        throw stdError(kSource, "SockSystem wasn't inited!\n");
}

stdSocket::~stdSocket()
{
    Destroy();
}

bool stdSocket::Create()
{
    if (m_socket != INVALID_SOCKET)
        Close();
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return false;
    BOOL on = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&on), sizeof on) ==
        SOCKET_ERROR) {
        int code = lastError();
        vdLog(kSource, kLogAlways,
              "Error while setting SO_REUSEADDR option on socket! Errno(%i), str = %s", code,
              WinsockErrorText(code).c_str());
        closesocket(s);
        return false;
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        int code = lastError();
        closesocket(s);
        throw stdError(kSource, "FATAL -> Could not set non-blocking flag, error: %i", code);
    }
    linger noLinger{1, 0};
    if (setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&noLinger),
                   sizeof noLinger) == SOCKET_ERROR) {
        int code = lastError();
        vdLog(kSource, kLogAlways,
              "Error while setting SO_LINGER option on socket! Errno(%i), str = %s", code,
              WinsockErrorText(code).c_str());
        closesocket(s);
        return false;
    }
    m_socket = s;
    vdLog(kSource, kLogSocket, "socket created");
    return true;
}

bool stdSocket::Close()
{
    vdLog(kSource, kLogSocket, "closing socket...");
    if (m_socket != INVALID_SOCKET) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
    return true;
}

void stdSocket::Destroy()
{
    if (m_socket != INVALID_SOCKET)
        Close();
}

bool stdSocket::Connect(const char *host, unsigned short port)
{
    if (m_socket == INVALID_SOCKET || !host)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(host);
    if (address.sin_addr.s_addr == INADDR_NONE) {
        hostent *pHost = gethostbyname(host);
        if (!pHost) {
            vdLog(kSource, kLogAlways, "pHost == NULL while resolving %s", host);
            return false;
        }
        if (!pHost->h_addr_list || !pHost->h_addr_list[0] ||
            pHost->h_length != static_cast<int>(sizeof address.sin_addr)) {
            vdLog(kSource, kLogAlways, "pHost->h_addr == NULL while resolving %s", host);
            return false;
        }
        std::memcpy(&address.sin_addr, pHost->h_addr_list[0], sizeof address.sin_addr);
    }
    int res = connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    int code = res == SOCKET_ERROR ? lastError() : 0;
    if (res != SOCKET_ERROR || code == WSAEWOULDBLOCK || code == WSAEISCONN) {
        if (code == WSAEISCONN) {
            vdLog(kSource, kLogSocket, "connect(): already connected to %s!", host);
            return true;
        }
        if (res == SOCKET_ERROR && wait_fd(m_socket, kWaitWrite, m_timeout) <= 0) {
            // A refused connect shows in the exception set; its reason is SO_ERROR.
            int error = 0;
            int size = sizeof error;
            code = getsockopt(m_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error),
                              &size) == 0 &&
                           error != 0
                       ? error
                       : lastError();
            vdLog(kSource, kLogAlways,
                  "Could not connect to %s:%i!, err(%i): %s\n\tConnection timed out", host, port,
                  code, WinsockErrorText(code).c_str());
            return false;
        }
        int error = 0;
        int size = sizeof error;
        if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size) ==
            SOCKET_ERROR)
            error = lastError();
        if (error == 0) {
            vdLog(kSource, kLogSocket, "connect(): done.");
            return true;
        }
        vdLog(kSource, kLogAlways, "Could not connect to %s:%i!, error: %i", host, port, error);
        return false;
    }
    vdLog(kSource, kLogAlways, "Could not connect to %s:%i!, err(%i): %s", host, port, code,
          WinsockErrorText(code).c_str());
    return false;
}

int stdSocket::Send(const void *data, int length)
{
    if (m_socket == INVALID_SOCKET) {
        vdLog(kSource, kLogSocket, "Send(): socket already closed!");
        return 0;
    }
    if (wait_fd(m_socket, kWaitWrite, m_timeout) <= 0) {
        vdLog(kSource, kLogAlways, "Could not send data! error: %i\n\tConnection timed out",
              lastError());
        return kSockTimedOut;
    }
    int sent = send(m_socket, static_cast<const char *>(data), length, 0);
    if (sent == SOCKET_ERROR) {
        int code = lastError();
        if (code == WSAEWOULDBLOCK) {
            vdLog(kSource, kLogSocket,
                  "send(): There is no data in socket right now... returning zero.");
            return 0;
        }
        vdLog(kSource, kLogAlways, "error occured while sending data! Code = %i", code);
        return sent;
    }
    m_processingRequest = true;
    vdLog(kSource, kLogSocket, "sending done");
    return sent;
}

int stdSocket::Recv(void *buffer, int size)
{
    if (m_socket == INVALID_SOCKET) {
        vdLog(kSource, kLogSocket, "Recv(): socket already closed!");
        return 0;
    }
    int pending = 0;
    int optSize = sizeof pending;
    if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&pending), &optSize) ==
            SOCKET_ERROR ||
        pending != 0)
        vdLog(kSource, kLogSocket, "getsockopt() error: %i", pending ? pending : lastError());
    char *out = static_cast<char *>(buffer);
    int got = recv(m_socket, out, size, 0);
    if (got == SOCKET_ERROR && lastError() == WSAEWOULDBLOCK) {
        if (wait_fd(m_socket, kWaitRead, m_timeout) <= 0) {
            vdLog(kSource, kLogAlways, "Could not read data! err: %i\n\tConnection timed out",
                  lastError());
            return kSockTimedOut;
        }
        got = recv(m_socket, out, size, 0);
    }
    if (got == SOCKET_ERROR) {
        int code = lastError();
        if (code == WSAEWOULDBLOCK) {
            vdLog(kSource, kLogSocket,
                  "recv(): There is no data in socket right now... returning zero.");
            return kSockNoData;
        }
        vdLog(kSource, kLogAlways, "error occured while reading data! Code = %i", code);
        int error = 0;
        optSize = sizeof error;
        getsockopt(m_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &optSize);
        vdLog(kSource, kLogAlways, "getsockopt() returned: %i", error);
        got = recv(m_socket, out, size, 0);
        vdLog(kSource, kLogSocket, "the last read returned %i", got);
    }
    m_processingRequest = false;
    vdLog(kSource, kLogSocket, "reading done");
    return got;
}

bool stdSocket::ProcessingRequest()
{
    vdLog(kSource, kLogSocket, "ProcessingRequest is %s", m_processingRequest ? "true" : "false");
    return m_processingRequest;
}
