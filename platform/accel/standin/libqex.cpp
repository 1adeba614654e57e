// Stand-in client library libqex.so.1.
#include "qex.h"

#include "accel/qex_card.h"
#include "protocol.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace accel;
using namespace qexstandin;

namespace
{

struct Connection {
    int fd;
    std::mutex lock;
};

std::mutex g_lock;
bool g_initialized = false;
QEX_GetBigNumSize g_size = nullptr;
QEX_MakeBigNum g_make = nullptr;
QEX_ConvertBigNum g_convert = nullptr;
std::vector<std::shared_ptr<Connection>> g_connections; // handle = index + 1

std::atomic<unsigned long> g_mallocCount{0};
std::atomic<unsigned long> g_mallocFail{0};
std::once_flag g_mallocSetting;

const char *SocketPath()
{
    const char *path = std::getenv("QEX_DAEMON_SOCKET");
    return path && *path ? path : QEX_DEFAULT_SOCKET;
}

int Connect()
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint32_t SendAll(int fd, const void *data, size_t size)
{
    const uint8_t *at = static_cast<const uint8_t *>(data);
    while (size) {
        ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QEX_ERR_SOCKET;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return QEX_OK;
}

uint32_t ReceiveAll(int fd, void *data, size_t size)
{
    uint8_t *at = static_cast<uint8_t *>(data);
    while (size) {
        ssize_t n = recv(fd, at, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return QEX_ERR_SOCKET_EOF;
        if (n < 0)
            return QEX_ERR_SOCKET;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return QEX_OK;
}

std::vector<uint8_t> Request(uint32_t command, size_t dataBytes)
{
    std::vector<uint8_t> message(kHeaderBytes + dataBytes, 0);
    uint32_t pid = static_cast<uint32_t>(getpid());
    PutBigEndianWord(&message[4 * kAppIdLow], pid);
    PutBigEndianWord(&message[4 * kTransHigh], pid);
    PutBigEndianWord(&message[4 * kCommand], command);
    PutBigEndianWord(&message[4 * kDataLength], static_cast<uint32_t>(dataBytes));
    return message;
}

// One request and its reply on the socket; the reply's status as a result.
uint32_t Transact(int fd, const std::vector<uint8_t> &request, std::vector<uint8_t> &reply)
{
    uint32_t length = static_cast<uint32_t>(request.size());
    uint32_t result = SendAll(fd, &length, sizeof length);
    if (result == QEX_OK)
        result = SendAll(fd, request.data(), request.size());
    if (result == QEX_OK)
        result = ReceiveAll(fd, &length, sizeof length);
    if (result != QEX_OK)
        return result;
    if (length < kHeaderBytes || length > kMaxMessage)
        return QEX_ERR_SOCKET;
    reply.resize(length);
    result = ReceiveAll(fd, reply.data(), length);
    if (result != QEX_OK)
        return result;
    uint32_t status = BigEndianWord(&reply[4 * kStatus]);
    return status == kStatusOk ? uint32_t(QEX_OK) : status;
}

uint32_t Connected(QEX_CONNECTION handle, std::shared_ptr<Connection> &connection)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_initialized)
        return QEX_ERR_NOT_INITIALIZED;
    if (handle == 0 || handle > g_connections.size() || !g_connections[handle - 1])
        return QEX_ERR_BAD_HANDLE;
    connection = g_connections[handle - 1];
    return QEX_OK;
}

uint32_t CallCard(QEX_CONNECTION handle, const std::vector<uint8_t> &request,
                  std::vector<uint8_t> &reply)
{
    std::shared_ptr<Connection> connection;
    uint32_t result = Connected(handle, connection);
    if (result != QEX_OK)
        return result;
    std::lock_guard<std::mutex> hold(connection->lock);
    return Transact(connection->fd, request, reply);
}

// A big number's bytes through the caller's callbacks.
bool NumberBytes(void *number, std::vector<uint8_t> &bytes)
{
    uint32_t size = 0;
    if (!g_size || !g_make || g_size(number, &size) != 0 || size > kMaxMessage / 8)
        return false;
    bytes.assign(size, 0);
    return g_make(number, size, bytes.data()) == 0;
}

// The operands' lengths and bytes, then room for the result: as long as the
// named operands together.
uint32_t Exponentiate(QEX_CONNECTION handle, uint32_t command, void *const *operands, int count,
                      std::initializer_list<size_t> roomOf, void *result)
{
    std::vector<std::vector<uint8_t>> bytes(static_cast<size_t>(count));
    size_t data = 4 * static_cast<size_t>(count);
    size_t room = 0;
    for (int i = 0; i < count; ++i) {
        if (!NumberBytes(operands[i], bytes[static_cast<size_t>(i)]))
            return QEX_ERR_INVALID_ARGUMENTS;
        data += bytes[static_cast<size_t>(i)].size();
    }
    for (size_t i : roomOf)
        room += bytes[i].size();
    std::vector<uint8_t> request = Request(command, data + room);
    uint8_t *at = &request[kHeaderBytes];
    for (int i = 0; i < count; ++i)
        PutBigEndianWord(at + 4 * i, static_cast<uint32_t>(bytes[static_cast<size_t>(i)].size()));
    at += 4 * count;
    for (const auto &operand : bytes) {
        if (!operand.empty())
            std::memcpy(at, operand.data(), operand.size());
        at += operand.size();
    }
    std::vector<uint8_t> reply;
    uint32_t status = CallCard(handle, request, reply);
    if (status != QEX_OK)
        return status;
    size_t answer = kHeaderBytes + data;
    if (reply.size() < answer || !g_convert)
        return QEX_ERR_SOCKET;
    if (g_convert(result, static_cast<uint32_t>(reply.size() - answer), &reply[answer]) != 0)
        return QEX_ERR_FAILED;
    return QEX_OK;
}

} // namespace

extern "C" {

uint32_t QEX_Initialize(void *)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_initialized)
        return QEX_ERR_ALREADY_INITIALIZED;
    int fd = Connect();
    if (fd < 0)
        return QEX_ERR_GENERAL;
    std::vector<uint8_t> reply;
    uint32_t result = Transact(fd, Request(kCommandHello, 0), reply);
    close(fd);
    if (result == QEX_OK)
        g_initialized = true;
    return result == QEX_ERR_SOCKET || result == QEX_ERR_SOCKET_EOF ? uint32_t(QEX_ERR_GENERAL)
                                                                    : result;
}

uint32_t QEX_Finalize(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_initialized)
        return QEX_ERR_NOT_INITIALIZED;
    for (auto &connection : g_connections) {
        if (connection) {
            std::lock_guard<std::mutex> busy(connection->lock);
            close(connection->fd);
        }
    }
    g_connections.clear();
    g_initialized = false;
    return QEX_OK;
}

uint32_t QEX_SetBNCallBacks(QEX_GetBigNumSize size, QEX_MakeBigNum make, QEX_ConvertBigNum convert)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!size || !make || !convert)
        return QEX_ERR_INVALID_ARGUMENTS;
    g_size = size;
    g_make = make;
    g_convert = convert;
    return QEX_OK;
}

uint32_t QEX_OpenConnection(QEX_CONNECTION *handle)
{
    if (!handle)
        return QEX_ERR_INVALID_ARGUMENTS;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_initialized)
            return QEX_ERR_NOT_INITIALIZED;
    }
    int fd = Connect();
    if (fd < 0)
        return QEX_ERR_GENERAL;
    std::vector<uint8_t> reply;
    uint32_t result = Transact(fd, Request(kCommandOpen, 0), reply);
    if (result != QEX_OK) {
        close(fd);
        return result;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    g_connections.push_back(connection);
    *handle = static_cast<QEX_CONNECTION>(g_connections.size());
    return QEX_OK;
}

uint32_t QEX_CloseConnection(QEX_CONNECTION handle)
{
    std::shared_ptr<Connection> connection;
    uint32_t result = Connected(handle, connection);
    if (result != QEX_OK)
        return result;
    {
        std::lock_guard<std::mutex> busy(connection->lock);
        std::vector<uint8_t> reply;
        result = Transact(connection->fd, Request(kCommandClose, 0), reply);
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (handle <= g_connections.size() && g_connections[handle - 1] == connection) {
        close(connection->fd);
        g_connections[handle - 1].reset();
    }
    return result;
}

uint32_t QEX_GenRandom(QEX_CONNECTION handle, uint32_t count, uint32_t kind, uint8_t *buffer,
                       void *)
{
    if (!buffer || count > kMaxMessage / 2)
        return QEX_ERR_INVALID_ARGUMENTS;
    std::vector<uint8_t> request = Request(kCommandRandom, 8 + size_t(count));
    PutBigEndianWord(&request[kHeaderBytes], kind);
    PutBigEndianWord(&request[kHeaderBytes + 4], count);
    std::vector<uint8_t> reply;
    uint32_t result = CallCard(handle, request, reply);
    if (result != QEX_OK)
        return result;
    if (reply.size() < request.size())
        return QEX_ERR_SOCKET;
    std::memcpy(buffer, &reply[kHeaderBytes + 8], count);
    return QEX_OK;
}

uint32_t QEX_ModExp(QEX_CONNECTION handle, void *base, void *exponent, void *modulus, void *result,
                    void *)
{
    void *operands[] = {base, exponent, modulus};
    return Exponentiate(handle, kCommandModExp, operands, 3, {2}, result);
}

uint32_t QEX_ModExpCrt(QEX_CONNECTION handle, void *base, void *p, void *q, void *dmp1, void *dmq1,
                       void *iqmp, void *result, void *)
{
    void *operands[] = {base, p, q, dmp1, dmq1, iqmp};
    return Exponentiate(handle, kCommandModExpCrt, operands, 6, {1, 2}, result);
}

uint32_t QEX_GetVersion(QEX_CONNECTION handle, void *record)
{
    if (!record)
        return QEX_ERR_INVALID_ARGUMENTS;
    std::vector<uint8_t> request = Request(kCommandVersion, kVersionRecordBytes);
    std::vector<uint8_t> reply;
    uint32_t result = CallCard(handle, request, reply);
    if (result != QEX_OK)
        return result;
    if (reply.size() < request.size())
        return QEX_ERR_SOCKET;
    std::memcpy(record, &reply[kHeaderBytes], kVersionRecordBytes);
    return QEX_OK;
}

void QEX_StandinFailMalloc(unsigned long n)
{
    std::call_once(g_mallocSetting, [] {});
    g_mallocCount = 0;
    g_mallocFail = n;
}

void *QEX_malloc(uint32_t size)
{
    std::call_once(g_mallocSetting, [] {
        if (const char *n = std::getenv("QEX_FAIL_MALLOC"))
            g_mallocFail = std::strtoul(n, nullptr, 10);
    });
    unsigned long n = ++g_mallocCount;
    if (g_mallocFail != 0 && n == g_mallocFail)
        return nullptr;
    return std::malloc(size ? size : 1);
}

void QEX_free(void *block)
{
    std::free(block);
}

void BEndToLEnd(uint32_t *words, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        words[i] = __builtin_bswap32(words[i]);
}

void LEndToBEnd(uint32_t *words, uint32_t count)
{
    BEndToLEnd(words, count);
}

} // extern "C"
