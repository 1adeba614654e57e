// The socket layer against loopback peers made by the test itself.
#include "engine/stdSocket.h"

#include "engine/stdThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{

// A listening socket on 127.0.0.1 with an ephemeral port.
class Listener
{
  public:
    explicit Listener(int backlog = 5)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = inet_addr("127.0.0.1");
        address.sin_port = 0;
        bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(m_socket, backlog);
        int size = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        for (SOCKET s : m_accepted)
            closesocket(s);
        closesocket(m_socket);
    }
    unsigned short port() const { return m_port; }
    // Waits at most 10 seconds; the accepted socket's reads wait at most 10 seconds too.
    SOCKET accept()
    {
        if (_wait_fd(m_socket, kWaitRead, 10) != 1)
            return INVALID_SOCKET;
        SOCKET s = ::accept(m_socket, nullptr, nullptr);
        DWORD limitMs = 10000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&limitMs),
                   sizeof limitMs);
        m_accepted.push_back(s);
        return s;
    }

  private:
    SOCKET m_socket;
    unsigned short m_port = 0;
    std::vector<SOCKET> m_accepted;
};

// Sockets that fill a listener's queue so that the next connect is not answered.
class QueueFiller
{
  public:
    explicit QueueFiller(unsigned short port)
    {
        for (int i = 0; i < 4; ++i) {
            SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
            u_long on = 1;
            ioctlsocket(s, FIONBIO, &on);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = inet_addr("127.0.0.1");
            address.sin_port = htons(port);
            connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
            m_sockets.push_back(s);
            Sleep(50);
        }
    }
    ~QueueFiller()
    {
        for (SOCKET s : m_sockets)
            closesocket(s);
    }

  private:
    std::vector<SOCKET> m_sockets;
};

TEST(Socket, ConnectSendReceiveAndPeerClose)
{
    ASSERT_TRUE(SocketSystemStarted());
    Listener server;
    for (const char *host : {"127.0.0.1", "localhost"}) {
        stdSocket client;
        ASSERT_TRUE(client.Create());
        ASSERT_TRUE(client.Connect(host, server.port())) << host;
        SOCKET peer = server.accept();
        ASSERT_NE(peer, INVALID_SOCKET);
        EXPECT_FALSE(client.ProcessingRequest());
        EXPECT_EQ(client.Send("HEAD / HTTP/1.0\r\n\r\n", 19), 19);
        EXPECT_TRUE(client.ProcessingRequest());
        char buffer[64] = {};
        EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), 19);
        EXPECT_EQ(send(peer, "HTTP/1.0 200 OK\r\n", 17, 0), 17);
        EXPECT_EQ(client.Recv(buffer, sizeof buffer), 17);
        EXPECT_EQ(std::string(buffer, 17), "HTTP/1.0 200 OK\r\n");
        EXPECT_FALSE(client.ProcessingRequest());
        closesocket(peer);
        EXPECT_EQ(client.Recv(buffer, sizeof buffer), kSockClosed);
        EXPECT_TRUE(client.Close());
        EXPECT_TRUE(client.Close()); // closed already: still success
        EXPECT_EQ(client.Recv(buffer, sizeof buffer), 0);
        EXPECT_EQ(client.Send("x", 1), 0);
        EXPECT_FALSE(client.Connect(host, server.port())); // no handle
    }
}

TEST(Socket, RefusedAndUnresolvableEndQuickly)
{
    unsigned short port;
    {
        Listener gone;
        port = gone.port();
    }
    stdSocket client;
    ASSERT_TRUE(client.Create());
    DWORD before = GetTickCount();
    EXPECT_FALSE(client.Connect("127.0.0.1", port));
    EXPECT_LT(GetTickCount() - before, 5000u);
    ASSERT_TRUE(client.Create());
    EXPECT_FALSE(client.Connect("no-such-host.invalid", 80));
}

TEST(Socket, OutOfBandDataArrivesAsUrgent)
{
    Listener server;
    stdSocket client;
    ASSERT_TRUE(client.Create());
    ASSERT_TRUE(client.Connect("127.0.0.1", server.port()));
    SOCKET peer = server.accept();
    const unsigned char iac[] = {255, 244, 255};
    EXPECT_EQ(SendUrgent(client.Handle(), iac, 3), 3);
    // Urgent data shows in the exception set.
    EXPECT_EQ(_wait_fd(peer, kWaitRead, 5), -1);
    char byte = 0;
    EXPECT_EQ(recv(peer, &byte, 1, MSG_OOB), 1); // the urgent byte is the last one sent
    EXPECT_EQ(static_cast<unsigned char>(byte), 255);
}

// A blocked connect or receive in a worker, ended by a cancel.
struct Blocked {
    unsigned short port;
    bool receive; // else connect
    std::atomic<bool> waiting{false};
    std::atomic<int> result{99};
    std::atomic<int> handlerRuns{0};
    std::atomic<DWORD> tookMs{0};
};

void blockedBody(void *arg)
{
    Blocked *b = static_cast<Blocked *>(arg);
    stdThread::PermitCancel(true);
    stdSocket client;
    if (!client.Create())
        return;
    if (b->receive && !client.Connect("127.0.0.1", b->port))
        return;
    b->waiting = true;
    DWORD start = GetTickCount();
    char buffer[16];
    b->result = b->receive ? client.Recv(buffer, sizeof buffer)
                           : (client.Connect("127.0.0.1", b->port) ? 1 : 0);
    b->tookMs = GetTickCount() - start;
}

void blockedEnd(stdCancelFrame *frame)
{
    ++static_cast<Blocked *>(frame->arg)->handlerRuns;
}

TEST(Socket, CancelEndsBlockedWaitsWithinASecond)
{
    for (bool receive : {true, false}) {
        Listener server(receive ? 5 : 0);
        QueueFiller *filler = receive ? nullptr : new QueueFiller(server.port());
        Blocked b;
        b.port = server.port();
        b.receive = receive;
        auto *t = new stdThread(blockedBody, &b, blockedEnd, &b);
        t->start();
        for (int i = 0; i < 500 && !b.waiting; ++i)
            Sleep(10);
        ASSERT_TRUE(b.waiting);
        SOCKET peer = receive ? server.accept() : INVALID_SOCKET;
        Sleep(1500); // well inside the wait
        EXPECT_EQ(b.result, 99) << "the wait ended by itself";
        DWORD before = GetTickCount();
        EXPECT_TRUE(stdThread::cancel(t, false));
        DWORD took = GetTickCount() - before;
        EXPECT_LT(took, 1600u) << (receive ? "receive" : "connect");
        EXPECT_EQ(b.handlerRuns, 1);
        EXPECT_EQ(b.result, 99);
        if (receive) {
            // The worker's socket went with its stack: the peer sees the end.
            char byte;
            EXPECT_EQ(_wait_fd(peer, kWaitRead, 5), 1);
            EXPECT_LE(recv(peer, &byte, 1, 0), 0);
        }
        delete filler;
    }
}

// The full 30-second limits of connect and receive, side by side.
TEST(Socket, SilentPeersTimeOutAfterThirtySeconds)
{
    Listener silent;
    Listener full(0);
    QueueFiller filler(full.port());
    Blocked receiving;
    receiving.port = silent.port();
    receiving.receive = true;
    Blocked connecting;
    connecting.port = full.port();
    connecting.receive = false;
    auto *r = new stdThread(blockedBody, &receiving, blockedEnd, &receiving);
    auto *c = new stdThread(blockedBody, &connecting, blockedEnd, &connecting);
    r->start();
    c->start();
    silent.accept();
    while (r->state() != stdThread::STATE_TERMINATED || c->state() != stdThread::STATE_TERMINATED)
        Sleep(50);
    EXPECT_EQ(receiving.result, kSockTimedOut);
    EXPECT_EQ(connecting.result, 0);
    for (Blocked *b : {&receiving, &connecting}) {
        EXPECT_GE(b->tookMs, 29000u) << (b->receive ? "receive" : "connect");
        EXPECT_LE(b->tookMs, 36000u) << (b->receive ? "receive" : "connect");
        EXPECT_EQ(b->handlerRuns, 1);
    }
    delete r;
    delete c;
}

} // namespace
