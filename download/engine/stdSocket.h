// The engine's TCP client connection over Winsock 1.1.
//
// A non-blocking stream socket whose connect, send and receive wait in
// one-second steps, testing the calling stdThread's cancel request at each,
// so that a transfer thread blocked on the network can be cancelled within
// about a second.  The HTTP transfer threads use stdSocket; the FTP client
// uses its own sockets with wait_fd and SendUrgent.  One thread uses a socket
// at a time.  The socket system is started once per process before main().
#pragma once

#include <windows.h>
#include <winsock.h>

#include <string>

// Results of Recv beyond a byte count.
enum : int {
    kSockClosed = 0, // the peer closed (or the socket is closed)
    kSockError = -1,
    kSockTimedOut = -2,
    kSockNoData = -3,
};

enum SocketDirection { kWaitRead = 0, kWaitWrite = 1 };

// True when WSAStartup succeeded for this process.
bool SocketSystemStarted();

// Text of a Winsock error code.
std::string WinsockErrorText(int code);

// Waits until the socket is ready in the direction, in one-second steps with
// a cancel test before each (a cancelled thread ends here).  seconds 0 waits
// without limit.  1 ready, 0 time-out, -1 the socket is in the exception set.
int wait_fd(SOCKET socket, int direction, unsigned seconds);
// One select() of at most seconds (0: no limit), no cancel test.
int _wait_fd(SOCKET socket, int direction, unsigned seconds);

// Sends data as urgent (out-of-band) data; the send() result.
int SendUrgent(SOCKET socket, const void *data, int length);

class stdSocket
{
  public:
    static constexpr unsigned kTimeoutSeconds = 30;

    // Throws stdError when the socket system is not started.
    stdSocket();
    ~stdSocket();
    stdSocket(const stdSocket &) = delete;
    stdSocket &operator=(const stdSocket &) = delete;

    bool Create();
    bool Close();
    void Destroy();
    // host: a dotted address or a name to resolve.
    bool Connect(const char *host, unsigned short port);
    // Bytes sent, 0 when closed or the socket would block, -2 on time-out,
    // below 0 on other errors.
    int Send(const void *data, int length);
    // Bytes read, or one of kSockClosed, kSockError, kSockTimedOut, kSockNoData.
    int Recv(void *buffer, int size);
    bool ProcessingRequest();

    SOCKET Handle() const { return m_socket; }
    unsigned Timeout() const { return m_timeout; }

  private:
    SOCKET m_socket = INVALID_SOCKET;
    unsigned m_timeout = kTimeoutSeconds;
    bool m_processingRequest = false;
};
